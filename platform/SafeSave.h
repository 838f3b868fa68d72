#pragma once
// Replacing a user's file without ever losing it. The new contents go to a
// temporary file in the same folder; every write, the flush to the disk and
// the close are checked before the temporary file takes the old one's name.
// Any failure removes the temporary file, leaves the old file as it was byte
// for byte and raises EFileWriteError naming the file and the reason.
// QSaveFile is not enough: a write that fails at its final flush (a full
// disk) still renames a cut-off file over the old one.
#include "Exceptions.h"

#include <QByteArray>
#include <functional>

#pragma GCC visibility push(default)

class EFileWriteError : public Exception {
public:
    EFileWriteError(const QString& fileName, const QString& reason);
    const QString& FileName() const { return FFileName; }
    const QString& Reason() const { return FReason; }

private:
    QString FFileName;
    QString FReason;
};

// The reason of a failed system call, in the user's words.
QString FileErrorReason(int error);

// Writes bytes as the whole new contents of fileName (symbolic links are
// followed to the file; a file that exists keeps its permissions; a name
// that leads to a device, pipe or socket is refused).
void SaveFileSafely(const QString& fileName, const QByteArray& bytes);
// The same for contents made piece by piece: produce hands every piece to
// the sink, which raises when it cannot be written. beforeReplace, when
// given, runs once the new contents are on the disk, just before they take
// the old file's place; what it raises leaves the old file as it was.
using TSaveSink = std::function<void(const QByteArray&)>;
void SaveFileSafely(const QString& fileName, const std::function<void(const TSaveSink&)>& produce,
                    const std::function<void()>& beforeReplace = {});

// Makes the folder of fileName with every missing parent; raises
// EFileWriteError naming fileName and the real reason (no rights, a
// read-only disk, a file in the way) when it cannot.
void MakeFolderFor(const QString& fileName);

// Why nothing can be written into folder (no rights, a read-only or full
// disk), found by writing a small file there and removing it again; empty
// when it can.
QString FolderWriteProblem(const QString& folder);

// Tests that cannot mount a small file system: while set (>= 0), every save
// can write at most this many bytes before failing as a full disk would.
void SetSaveSpaceForTesting(qint64 bytes);

#pragma GCC visibility pop
