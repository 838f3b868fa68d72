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

class TReadFd {
public:
    explicit TReadFd(const QByteArray& name) : FFd(::open(name.constData(), O_RDONLY | O_CLOEXEC)) {}
    ~TReadFd() {
        if (FFd >= 0) ::close(FFd);
    }
    TReadFd(const TReadFd&) = delete;
    TReadFd& operator=(const TReadFd&) = delete;
    int Fd() const { return FFd; }

private:
    int FFd;
};

// Reads to the end of the file; a file that grew meanwhile is read on.
bool ReadToEnd(int fd, qint64 expected, QByteArray& bytes) {
    bytes = QByteArray(qsizetype(expected) + 1, Qt::Uninitialized);
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size()) bytes.resize(bytes.size() + std::max<qsizetype>(bytes.size() / 2, 1 << 16));
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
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

}  // namespace

TLASFileSnapshot ReadFileSnapshot(const QString& fileName) {
    const QByteArray name = QFile::encodeName(fileName);
    // Readings of a changing file before it counts as unreadable.
    constexpr int ReadAttempts = 5;
    for (int attempt = 0; attempt < ReadAttempts; ++attempt) {
        const TReadFd file(name);
        struct stat before {}, after {};
        if (file.Fd() < 0 || ::fstat(file.Fd(), &before) != 0)
            throw Exception(QStringLiteral("Cannot open file %1. %2").arg(fileName, SystemReason(errno)));
        TLASFileSnapshot snapshot;
        if (!ReadToEnd(file.Fd(), qint64(before.st_size), snapshot.Bytes) || ::fstat(file.Fd(), &after) != 0)
            throw Exception(QStringLiteral("Cannot read file %1. %2").arg(fileName, SystemReason(errno)));
        // Bytes read while another program cut or wrote the file may belong
        // to neither its old nor its new contents: such a reading is not used.
        snapshot.Stamp = StampOf(after);
        if (StampOf(before) == snapshot.Stamp && snapshot.Bytes.size() == before.st_size) return snapshot;
    }
    throw Exception(SFileChanging.arg(fileName));
}

bool FileChangedSince(const QString& fileName, const TLASFileStamp& stamp) {
    struct stat now {};
    return ::stat(QFile::encodeName(fileName).constData(), &now) != 0 || !(StampOf(now) == stamp);
}
