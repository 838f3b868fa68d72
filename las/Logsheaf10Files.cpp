#include "Logsheaf10Files.h"

#include "Exceptions.h"
#include "Logsheaf10Lines.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TLASFileStamp StampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    return S_ISREG(mode) ? QString() : QStringLiteral("no plain file");
}

class TReadFd {
public:
    // Without blocking: a pipe put under the name meanwhile must not hold
    // the reading up (a plain file reads the same either way).
    explicit TReadFd(const QByteArray& name) : FFd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~TReadFd() {
        if (FFd >= 0) ::close(FFd);
    }
    TReadFd(const TReadFd&) = delete;
    TReadFd& operator=(const TReadFd&) = delete;
    int Fd() const { return FFd; }

private:
    int FFd;
};

// Reads size bytes from offset into bytes; false with errno on a failure,
// true with fewer bytes when the file ended sooner.
bool ReadAt(int fd, qint64 offset, qint64 size, QByteArray& bytes) {
    bytes = QByteArray(qsizetype(size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        done += n;
    }
    bytes.truncate(done);
    return true;
}

// True when the file still begins with bytes: it only grew since they were read.
bool StillBegins(int fd, const QByteArray& bytes) {
    constexpr qint64 Chunk = qint64(1) << 22;
    QByteArray now;
    for (qint64 at = 0; at < bytes.size(); at += Chunk) {
        const qint64 n = std::min(Chunk, qint64(bytes.size()) - at);
        if (!ReadAt(fd, at, n, now) || now.size() != n) return false;
        if (std::memcmp(now.constData(), bytes.constData() + at, size_t(n)) != 0) return false;
    }
    return true;
}

}  // namespace

TLASFileSnapshot ReadFileSnapshot(const QString& fileName) {
    const QByteArray name = QFile::encodeName(fileName);
    // Readings of a file changed in place before it counts as unreadable.
    constexpr int ReadAttempts = 5;
    for (int attempt = 0; attempt < ReadAttempts; ++attempt) {
        const TReadFd file(name);
        struct stat before {}, after {};
        if (file.Fd() < 0 || ::fstat(file.Fd(), &before) != 0)
            throw Exception(SCannotOpenFile.arg(fileName, SystemReason(errno)));
        if (!S_ISREG(before.st_mode)) throw Exception(SNotAFile.arg(fileName, KindOf(before.st_mode)));
        TLASFileSnapshot snapshot;
        // The file as large as it was when the reading began: what a logger
        // appends meanwhile is left for the next reading.
        if (!ReadAt(file.Fd(), 0, qint64(before.st_size), snapshot.Bytes) || ::fstat(file.Fd(), &after) != 0)
            throw Exception(SCannotReadFile.arg(fileName, SystemReason(errno)));
        snapshot.Stamp = StampOf(after);
        const bool read = snapshot.Bytes.size() == before.st_size;
        if (read && StampOf(before) == snapshot.Stamp) return snapshot;
        // Written meanwhile. Appended to only, the bytes read are the file as
        // it stood: its whole lines stand, the line a writer was in the
        // middle of is left out. Bytes read while another program cut or
        // rewrote the file may belong to neither its old nor its new
        // contents: such a reading is not used.
        if (read && after.st_size >= before.st_size && StillBegins(file.Fd(), snapshot.Bytes)) {
            qsizetype end = snapshot.Bytes.size();
            while (end > 0 && snapshot.Bytes[end - 1] != '\n' && snapshot.Bytes[end - 1] != '\r') --end;
            snapshot.Bytes.truncate(end);
            snapshot.Whole = false;
            return snapshot;
        }
    }
    throw Exception(SFileChanging.arg(fileName));
}

QString NonFileKind(const QString& fileName) {
    const QByteArray name = QFile::encodeName(fileName);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0) return KindOf(st.st_mode);
    const int error = errno;
    if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
    return error == ELOOP ? QStringLiteral("a link in a loop of links") : QStringLiteral("a link to nothing");
}

bool FileChangedSince(const QString& fileName, const TLASFileStamp& stamp) {
    struct stat now {};
    return ::stat(QFile::encodeName(fileName).constData(), &now) != 0 || !(StampOf(now) == stamp);
}
