#pragma once
// Reading a user's file without hanging on what is not a file. Opening a
// named pipe for reading waits for a writer that may never come, and a device
// may never end: every file the suite reads is opened here, and a name that
// leads (after its links) to anything but a regular file is refused with an
// error that names the file and what is there instead.
#include "Exceptions.h"

#include <QByteArray>
#include <QString>

class QFile;

#pragma GCC visibility push(default)

class EFileReadError : public Exception {
public:
    EFileReadError(const QString& fileName, const QString& reason);
    const QString& FileName() const { return FFileName; }
    const QString& Reason() const { return FReason; }

private:
    QString FFileName;
    QString FReason;
};

// Raises EFileReadError when the name exists (after links) and is not a
// regular file. A missing name passes: callers that read through another
// library (settings, databases, modules) treat it as they always did.
void RefuseNonRegularFile(const QString& fileName);
// Opens file, named by fileName, for reading; raises EFileReadError naming
// it when it is missing, cannot be opened or is not a regular file. The
// check and the open are one step: a pipe put in the file's place meanwhile
// is refused as well.
void OpenFileForReading(QFile& file, const QString& fileName);
// The whole contents of a regular file; raises EFileReadError as above and
// when the reading fails.
QByteArray ReadFileWhole(const QString& fileName);

#pragma GCC visibility pop
