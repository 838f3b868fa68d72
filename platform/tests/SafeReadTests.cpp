// Reading files: what is not a regular file is refused by name, at once.
#include "SafeRead.h"

#include "ComServer.h"
#include "PackageLoader.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// The reason ReadFileWhole gives, or the file's contents after "read: ".
QString ReadOutcome(const QString& file) {
    // On success, the outcome is "read: " plus the contents decoded as UTF-8. On EFileReadError,
    // it checks that the error names the path as given (a link is not replaced by its target) and
    // that the message wraps the reason in the Russian sentence. It then returns only the reason,
    // so the table compares reasons.
    try {
        return QStringLiteral("read: ") + QString::fromUtf8(ReadFileWhole(file));
    } catch (const EFileReadError& e) {
        EXPECT_EQ(e.FileName(), file);
        EXPECT_EQ(e.Message(), QStringLiteral("Не удалось прочитать файл %1: %2").arg(file, e.Reason()));
        return e.Reason();
    }
}
}  // namespace

// One entry is made for each kind of name: a regular file, links, a FIFO, a bound Unix socket, a
// device, a folder, a missing name and a loop of links. Links are followed, so a link takes the
// outcome of its target.
TEST(SafeRead, OnlyRegularFilesAreRead) {
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.txt");
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("text");
    }
    const QString pipe = dir.filePath("pipe");
    // Opening a FIFO for reading blocks until a writer appears, so reading it must be refused
    // before any open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString socketFile = dir.filePath("sock");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(socketFile);
    // sun_path needs room for the terminating zero; the zero-initialised addr supplies it.
    ASSERT_LT(size_t(socketName.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, socketName.constData(), size_t(socketName.size()));
    // Binding is what creates the socket file at that path.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_TRUE(QFile::link(plain, dir.filePath("link")));
    ASSERT_TRUE(QFile::link(pipe, dir.filePath("link-to-pipe")));
    // loop-a and loop-b point at each other, so resolving either never ends in a file.
    ASSERT_TRUE(QFile::link(dir.filePath("loop-b"), dir.filePath("loop-a")));
    ASSERT_TRUE(QFile::link(dir.filePath("loop-a"), dir.filePath("loop-b")));

    struct TCase {
        const char* What;
        QString File;
        QString Outcome;
        // A missing name and a loop of links pass this pre-check and fail only when read, as the
        // table's false entries show.
        bool RefusedUnread;  // RefuseNonRegularFile raises
    };
    const TCase cases[] = {
        {"a regular file", plain, "read: text", false},
        {"a link to it", dir.filePath("link"), "read: text", false},
        {"a named pipe", pipe, "под этим именем не файл, а именованный канал", true},
        {"a link to the pipe", dir.filePath("link-to-pipe"), "под этим именем не файл, а именованный канал", true},
        {"a socket", socketFile, "под этим именем не файл, а сокет", true},
        {"a device", "/dev/zero", "под этим именем не файл, а устройство", true},
        {"a folder", dir.path(), "под этим именем папка, а не файл", true},
        {"a missing file", dir.filePath("none"), "файл не найден", false},
        {"a loop of links", dir.filePath("loop-a"), "ссылки на файл замкнуты в кольцо", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(ReadOutcome(c.File), c.Outcome);
        if (c.RefusedUnread) EXPECT_THROW(RefuseNonRegularFile(c.File), EFileReadError);
        else EXPECT_NO_THROW(RefuseNonRegularFile(c.File));
    }
    ::close(sock);
}

// A FIFO named like a shared library, registered as a COM server module and loaded as a package,
// must be refused with its path and kind named, not waited on.
TEST(SafeRead, ModulesThatAreNoFilesAreRefusedByName) {
    TTempXdgHome home;
    QTemporaryDir dir;
    const QString pipe = dir.filePath("Module.so");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // An in-process server registered to a pipe: the loader would wait on it.
    TComClassRegistration reg;
    reg.ClassID = QUuid::createUuid();
    reg.ModuleFile = pipe;
    reg.ThreadingModel = QStringLiteral("Apartment");
    RegisterComClass(reg);
    ASSERT_TRUE(Succeeded(CoInitialize()));
    void* object = nullptr;
    // Creation fails with CO_E_ERRORINDLL, and the details are left for GetErrorInfo.
    EXPECT_EQ(CoCreateInstance(reg.ClassID, nullptr, IClassFactory::IID, &object), CO_E_ERRORINDLL);
    QString source, description;
    ASSERT_TRUE(GetErrorInfo(source, description));
    EXPECT_TRUE(description.contains(pipe)) << description.toStdString();
    EXPECT_TRUE(description.contains(QStringLiteral("именованный канал"))) << description.toStdString();
    CoUninitialize();
    // A package by class name, the same.
    try {
        // Loading must throw; reaching the next line means the pipe was accepted.
        LoadPackage(pipe);
        ADD_FAILURE() << "a pipe was loaded as a package";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(pipe)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("именованный канал"))) << e.Message().toStdString();
    }
}
