/*
 * Replaces a file by writing a temporary file beside it and renaming that over the target, and
 * turns errno values into the reasons shown to the user. SaveFileSafely follows the link chain to
 * the real file and refuses folders and special files. It then creates a TTempFile, copies the old
 * permissions, streams the producer's pieces through WriteAll, fsyncs, closes, runs the optional
 * hook, renames, and finally fsyncs the folder. Every failure goes through Fail as
 * EFileWriteError, and the TTempFile destructor unlinks the temporary file unless the rename
 * succeeded. GSaveSpace is a process-wide byte cap that WriteAll reads and SetSaveSpaceForTesting
 * sets.
 */
#include "SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Byte cap for test saves; -1 means no cap. It is atomic, so setting it and reading it from
// different threads do not race.
std::atomic<qint64> GSaveSpace{-1};
// As many links as the system follows in one path.
constexpr int MaxSymLinks = 40;
// Reason given when the target exists but is neither a folder nor a regular file.
const QString SNotAPlainFile = QStringLiteral("под этим именем не файл, а устройство, канал или сокет");

// Closes the temporary file and removes it unless it was renamed.
class TTempFile {
public:
    // Tries up to 100 random names of the form "<folder>/.<name>.<8 hex digits>.tmp". O_EXCL makes
    // creation fail on a name that already exists, so only EEXIST leads to another try. Any other
    // failure, or 100 collisions, leaves FFd at -1 with errno set for the caller. Staying in the
    // target's folder keeps the later rename on one file system.
    TTempFile(const QString& target) {
        const QFileInfo info(target);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString name = info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                 QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                               QLatin1Char('0'));
            FName = QFile::encodeName(name);
            FFd = ::open(FName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            FCreated = FFd >= 0;
            if (FCreated || errno != EEXIST) return;
        }
    }
    // Runs on every way out of SaveFileSafely, exceptions included, so a failed save leaves no
    // temporary file behind. After a successful rename the file carries the target's name and is
    // kept.
    ~TTempFile() {
        if (FFd >= 0) ::close(FFd);
        if (FCreated && !FRenamed) ::unlink(FName.constData());
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    bool Opened() const { return FFd >= 0; }
    int Fd() const { return FFd; }
    // Closes and reports close's own failure (NFS and some others report
    // write errors only here).
    bool Close() {
        // FFd is reset before closing, so the destructor never closes the same descriptor twice,
        // even when close fails.
        const int fd = FFd;
        FFd = -1;
        return ::close(fd) == 0;
    }
    bool RenameTo(const QByteArray& target) {
        // rename replaces an existing target in one step, so readers see either the old contents
        // or the new ones.
        FRenamed = ::rename(FName.constData(), target.constData()) == 0;
        return FRenamed;
    }
private:
    QByteArray FName;
    int FFd = -1;
    bool FCreated = false;
    bool FRenamed = false;
};

// written counts the bytes of the whole file so far, for the test limit.
bool WriteAll(int fd, const QByteArray& bytes, qint64& written) {
    // Loops until every byte is written, since write may accept only part of a buffer; EINTR
    // retries, and a zero-byte write counts as a full disk. Under a test cap each chunk is cut to
    // what remains. With space 10, written 8 and a 5-byte piece, 2 bytes go out; the next pass
    // finds 0 left and fails with ENOSPC. errno is left set for Fail.
    const qint64 space = GSaveSpace.load();
    qint64 done = 0;
    while (done < bytes.size()) {
        qint64 chunk = bytes.size() - done;
        if (space >= 0) {
            chunk = std::min(chunk, space - written);
            if (chunk <= 0) {
                errno = ENOSPC;
                return false;
            }
        }
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(chunk));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += n;
        written += n;
    }
    return true;
}

[[noreturn]] void Fail(const QString& fileName, int error) { throw EFileWriteError(fileName, FileErrorReason(error)); }
}  // namespace

EFileWriteError::EFileWriteError(const QString& fileName, const QString& reason)
    : Exception(QStringLiteral("Не удалось сохранить файл %1: %2").arg(fileName, reason)),
      FFileName(fileName),
      FReason(reason) {}

// Common errno values get fixed texts; any other value falls back to the system's strerror text,
// decoded in the local 8-bit encoding.
QString FileErrorReason(int error) {
    switch (error) {
    case ENOSPC: return QStringLiteral("на диске нет места");
    case EDQUOT: return QStringLiteral("превышена дисковая квота");
    case EROFS: return QStringLiteral("диск доступен только для чтения");
    case EACCES:
    case EPERM: return QStringLiteral("нет прав на запись");
    case ENOENT: return QStringLiteral("папка не существует");
    case ENOTDIR: return QStringLiteral("путь к файлу проходит через файл, а не папку");
    case EISDIR: return QStringLiteral("под этим именем уже есть папка");
    case EIO: return QStringLiteral("ошибка ввода-вывода");
    case ENAMETOOLONG: return QStringLiteral("слишком длинное имя файла");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

void SaveFileSafely(const QString& fileName, const QByteArray& bytes) {
    // The whole buffer goes to the sink as one piece. Capturing bytes by reference holds because
    // produce runs before this call returns.
    SaveFileSafely(fileName, [&bytes](const TSaveSink& write) { write(bytes); });
}

void SaveFileSafely(const QString& fileName, const std::function<void(const TSaveSink&)>& produce,
                    const std::function<void()>& beforeReplace) {
    // The file the name leads to: every link of a chain is followed, since
    // renaming over a link in the middle would replace that link and leave
    // the file itself as it was.
    QString target = QFileInfo(fileName).absoluteFilePath();
    // Follows links one hop at a time, at most MaxSymLinks hops, then fails with ELOOP.
    // symLinkTarget gives an absolute path, so a relative link is resolved against its own folder.
    for (int links = 0; QFileInfo(target).isSymLink(); ++links) {
        if (links == MaxSymLinks) Fail(fileName, ELOOP);
        target = QFileInfo(target).symLinkTarget();
    }
    const QByteArray targetName = QFile::encodeName(target);
    struct stat old {};
    // A missing target is not an error: exists stays false and the file is created fresh, with no
    // permissions copied.
    const bool exists = ::stat(targetName.constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) Fail(fileName, EISDIR);
    // A device, pipe or socket would be replaced by a plain file.
    if (exists && !S_ISREG(old.st_mode)) throw EFileWriteError(fileName, SNotAPlainFile);

    // The temporary file sits in the target's own folder, so the final rename never crosses file
    // systems.
    TTempFile temp(target);
    if (!temp.Opened()) Fail(fileName, errno);
    // Copies the old file's permission bits, so the replacement keeps them instead of getting 0666
    // reduced by the umask.
    if (exists && ::fchmod(temp.Fd(), old.st_mode & 07777) != 0) Fail(fileName, errno);
    qint64 written = 0;
    // Each piece is written as soon as it is handed over. The first failing write throws from
    // inside produce and unwinds through it, and the destructor then removes the partial temporary
    // file.
    produce([&](const QByteArray& piece) {
        if (!WriteAll(temp.Fd(), piece, written)) Fail(fileName, errno);
    });
    // fsync comes before close and rename, so the new name never points at contents that have not
    // yet reached the disk.
    if (::fsync(temp.Fd()) != 0) Fail(fileName, errno);
    if (!temp.Close()) Fail(fileName, errno);
    // beforeReplace runs once the data is durable and closed. If it throws, the rename never
    // happens and the temporary file is removed.
    if (beforeReplace) beforeReplace();
    if (!temp.RenameTo(targetName)) Fail(fileName, errno);
    // The new name itself reaches the disk with the folder's entry.
    const int dir = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Walks the absolute folder path from the root and creates each component, for example "/a" and
// then "/a/b" for "/a/b/c.ini". When mkdir fails, stat decides: an existing folder passes,
// anything else in the way fails as ENOTDIR, and if nothing is there the mkdir error is reported.
void MakeFolderFor(const QString& fileName) {
    const QString folder = QFileInfo(fileName).absolutePath();
    QString path;
    for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(path);
        if (::mkdir(name.constData(), 0777) == 0) continue;
        const int error = errno;
        struct stat st {};
        if (::stat(name.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            Fail(fileName, ENOTDIR);
        }
        Fail(fileName, error);
    }
}

QString FolderWriteProblem(const QString& folder) {
    // Probes with a real save, so the answer covers everything SaveFileSafely needs: create,
    // write, fsync and rename. The process id in the name keeps two processes probing one folder
    // from colliding. Only EFileWriteError is turned into a reason; other exceptions pass through.
    const QString probe = QDir(folder).filePath(QStringLiteral(".write-test-%1").arg(::getpid()));
    try {
        SaveFileSafely(probe, QByteArrayLiteral("probe"));
    } catch (const EFileWriteError& e) {
        return e.Reason();
    }
    ::unlink(QFile::encodeName(probe).constData());
    return {};
}

// Any negative value lifts the cap.
void SetSaveSpaceForTesting(qint64 bytes) { GSaveSpace = bytes; }
