#include "SafeRead.h"

#include "SafeSave.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// What a name leads to when it is not a regular file, in the user's words.
QString NotAFileReason(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("под этим именем папка, а не файл");
    if (S_ISFIFO(mode)) return QStringLiteral("под этим именем не файл, а именованный канал");
    if (S_ISSOCK(mode)) return QStringLiteral("под этим именем не файл, а сокет");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("под этим именем не файл, а устройство");
    return QStringLiteral("под этим именем не обычный файл");
}

QString ReadErrorReason(int error) {
    switch (error) {
    case ENOENT: return QStringLiteral("файл не найден");
    case EACCES:
    case EPERM: return QStringLiteral("нет прав на чтение");
    case ELOOP: return QStringLiteral("ссылки на файл замкнуты в кольцо");
    default: return FileErrorReason(error);
    }
}
}  // namespace

EFileReadError::EFileReadError(const QString& fileName, const QString& reason)
    : Exception(QStringLiteral("Не удалось прочитать файл %1: %2").arg(fileName, reason)),
      FFileName(fileName),
      FReason(reason) {}

void RefuseNonRegularFile(const QString& fileName) {
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0) return;
    if (!S_ISREG(st.st_mode)) throw EFileReadError(fileName, NotAFileReason(st.st_mode));
}

void OpenFileForReading(QFile& file, const QString& fileName) {
    // Without O_NONBLOCK the open itself would wait on a pipe; on a regular
    // file the flag means nothing and is cleared anyway.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // A socket cannot be opened at all: told as what it is.
        RefuseNonRegularFile(fileName);
        throw EFileReadError(fileName, ReadErrorReason(error));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        throw EFileReadError(fileName, ReadErrorReason(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EFileReadError(fileName, NotAFileReason(st.st_mode));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.setFileName(fileName);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EFileReadError(fileName, file.errorString());
    }
}

QByteArray ReadFileWhole(const QString& fileName) {
    QFile file;
    OpenFileForReading(file, fileName);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw EFileReadError(fileName, file.errorString());
    return bytes;
}
