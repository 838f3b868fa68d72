#pragma once
// Reading a LAS file whole while other programs may write it. The table
// parses its own copy of the bytes: a file cut or rewritten underneath can
// then change nothing the table has read (a mapping of the file would raise
// SIGBUS on pages past a new, shorter end). Internal to the library.
#include <QByteArray>
#include <QString>

#include <sys/types.h>

// What tells one state of a file from another: another program's write
// changes the size or the times, a replacement the file itself.
struct TLASFileStamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    qint64 Size = -1;
    qint64 ModifiedNs = 0, ChangedNs = 0;
    bool operator==(const TLASFileStamp&) const = default;
};

struct TLASFileSnapshot {
    QByteArray Bytes;
    // The file when the reading ended.
    TLASFileStamp Stamp;
    // False when the file grew while it was read: Bytes are its whole lines
    // up to the size it had when the reading began, and it holds more now.
    bool Whole = true;
};

// The file as it stood at one moment. A file that only grew while it was
// read (a log being recorded: its earlier bytes unchanged) gives every whole
// line up to the size it had when the reading began, the cut last line left
// out; a file changed in place meanwhile is read again. Raises Exception
// naming the file and the system's reason when it cannot be read, when it is
// no plain file (a folder, pipe, device or socket), or when it kept changing.
TLASFileSnapshot ReadFileSnapshot(const QString& fileName);
// What a name leads to, when it is no plain file: "a folder", "a named pipe",
// "a link to nothing", ... (empty for a plain file or a name that is not there).
QString NonFileKind(const QString& fileName);
// True when the file under that name is no longer the one stamped (written,
// cut, replaced or removed since).
bool FileChangedSince(const QString& fileName, const TLASFileStamp& stamp);
