// Where the workstation keeps what the user makes: the program itself runs as
// a child process, as a new user, from a program folder it cannot write.
#include "ReadOnlyMount.h"
#include "TestSupport.h"
#include "WellDatabaseHolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <unistd.h>

namespace {
// The user and group id the child takes in the AnotherOwner case; the temporary home is given to
// it so the child can still write its data there.
constexpr uid_t Nobody = 65534;

// Gives an empty array when the file cannot be opened, so a missing bundled database stops the
// test at the first assertion.
QByteArray FileBytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Symlinks are changed with lchown and never followed; ok sits on the right of &&, so every entry
// is still tried after a failure, and the result is false if any one failed.
bool ChownTree(const QString& root, uid_t uid) {
    bool ok = ::chown(QFile::encodeName(root).constData(), uid, uid) == 0;
    QDir dir(root);
    for (const QFileInfo& e : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        ok = (e.isDir() && !e.isSymLink() ? ChownTree(e.absoluteFilePath(), uid)
                                            : ::lchown(QFile::encodeName(e.absoluteFilePath()).constData(), uid, uid) == 0) &&
             ok;
    return ok;
}

// ReadOnlyDisk mounts the program folder read-only in the child; AnotherOwner runs the child as
// Nobody against a folder that user cannot write.
enum class TProgramFolder { ReadOnlyDisk, AnotherOwner };

TEST(WorkstationStart, ReadOnlyProgramFolderStarts) {
    const QString bin = BinDir();
    const QString bundled = bin + QStringLiteral("/LocalDB/WK.db");
    const QByteArray bundledBytes = FileBytes(bundled);
    ASSERT_FALSE(bundledBytes.isEmpty());
    const struct {
        const char* What;
        TProgramFolder Folder;
    } cases[] = {{"the program folder on a read-only disk", TProgramFolder::ReadOnlyDisk},
                 {"the program folder of another owner", TProgramFolder::AnotherOwner}};
    int ran = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TTempXdgHome home;
        const bool asNobody = c.Folder == TProgramFolder::AnotherOwner;
        // This case needs root, both to chown the home and to drop to another user; without it the
        // case is skipped rather than failed.
        if (asNobody && (::geteuid() != 0 || !ChownTree(home.Path(), Nobody))) continue;
        const QByteArray binPath = QFile::encodeName(bin);
        const QByteArray program = QFile::encodeName(bin + QStringLiteral("/Welvista2"));
        QProcess p;
        // Runs in the child between fork and exec; any setup failure ends it with NoSetupExit,
        // which the check after ReadUntil treats as a skipped case.
        p.setChildProcessModifier([asNobody, binPath, program] {
            if (asNobody) {
                // The order matters: once setuid drops root, setgroups and setgid are no longer
                // permitted.
                if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) ::_exit(NoSetupExit);
                if (::access(program.constData(), X_OK) != 0) ::_exit(NoSetupExit);
                // The folder must really be out of this user's reach.
                if (::access(binPath.constData(), W_OK) == 0) ::_exit(NoSetupExit);
                return;
            }
            if (!MountReadOnlyInChild(binPath)) ::_exit(NoSetupExit);
        });
        p.start(bin + QStringLiteral("/Welvista2"), {QStringLiteral("-DEBUG")});
        ASSERT_TRUE(p.waitForStarted(60000)) << p.errorString().toStdString();
        QByteArray said;
        const bool shown = ReadUntil(p, QProcess::StandardError, "Welvista: FormShow exit", said);
        // Only a child that stopped with NoSetupExit before showing its form counts as unrun; any
        // other silence fails below.
        if (!shown && p.state() == QProcess::NotRunning && p.exitCode() == NoSetupExit) continue;
        ++ran;
        EXPECT_TRUE(shown) << said.toStdString();
        // The program is stopped with SIGTERM, yet it must still exit normally with code 0.
        if (p.state() == QProcess::Running) ::kill(pid_t(p.processId()), SIGTERM);
        EXPECT_TRUE(p.waitForFinished(120000));
        said += p.readAllStandardError();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << said.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << said.toStdString();
        // The user's own database was made from the bundled one, which stays as it was.
        const QString own = home.DataHome() + QStringLiteral("/Tessaline/WK.db");
        EXPECT_TRUE(QFileInfo(own).isFile()) << said.toStdString();
        EXPECT_TRUE(said.contains("WKMain opening local database: " + QFile::encodeName(own))) << said.toStdString();
        EXPECT_FALSE(said.contains("Message: ")) << "a start without a word to the user:\n" << said.toStdString();
        EXPECT_EQ(FileBytes(bundled), bundledBytes);
        if (asNobody) ChownTree(home.Path(), 0);  // the temporary home is removed by root
    }
    // The test passes only if at least one case really ran.
    if (ran == 0) GTEST_SKIP() << "neither a mount namespace nor an unprivileged user is available here";
}
}  // namespace
