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
    TLASFileStamp Stamp;
};

// The whole file as it stood at one moment: a read during which the file
// changed is done again. Raises Exception naming the file and the system's
// reason when the file cannot be read, or when it kept changing.
TLASFileSnapshot ReadFileSnapshot(const QString& fileName);
// True when the file under that name is no longer the one stamped (written,
// cut, replaced or removed since).
bool FileChangedSince(const QString& fileName, const TLASFileStamp& stamp);
