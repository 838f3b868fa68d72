// What the workstation's start tells when a file it needs cannot be used:
// the file by name and the real reason, in the user's words. The program
// runs as a child process as a new user; the well database's hint is made in
// process, by the function the start calls.
#include "DataAccess.h"
#include "ReadOnlyMount.h"
#include "TestSupport.h"
#include "WKHints.h"
#include "WellDatabase.h"
#include "WellDatabaseHolder.h"
#include "dm_Wells.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {
struct TStartRun {
    bool Started = false;  // the child ran (it was not refused its setup)
    bool Reached = false;  // the awaited text was written
    QByteArray Said;
};

// Runs the workstation of the build with its debug output until it writes
// `until` or ends, then stops it as a session's end does. readOnly, when
// given, is a folder the child sees on a read-only disk.
TStartRun RunWorkstationUntil(const QByteArray& until, const QString& readOnly = {}) {
    QProcess p;
    if (!readOnly.isEmpty()) {
        const QByteArray folder = QFile::encodeName(readOnly);
        p.setChildProcessModifier([folder] {
            if (!MountReadOnlyInChild(folder)) ::_exit(NoSetupExit);
        });
    }
    p.start(BinDir() + QStringLiteral("/Welvista2"), {QStringLiteral("-DEBUG")});
    TStartRun run;
    if (!p.waitForStarted(60000)) {
        run.Said = p.errorString().toUtf8();
        return run;
    }
    run.Reached = ReadUntil(p, QProcess::StandardError, until, run.Said);
    if (p.state() == QProcess::Running) ::kill(pid_t(p.processId()), SIGTERM);
    p.waitForFinished(120000);
    run.Said += p.readAllStandardError();
    run.Started = !(p.exitStatus() == QProcess::NormalExit && p.exitCode() == NoSetupExit);
    return run;
}

QString UserDatabase(const TTempXdgHome& home) { return home.DataHome() + QStringLiteral("/Tessaline/WK.db"); }

TEST(StartMessages, NameTheFileAndTheRealReason) {
    struct TCase {
        const char* What;
        // Prepares the home and returns what the user is told (empty: nothing).
        std::function<QString(TTempXdgHome&, bool& skipped)> Told;
        QStringList Names;    // the file and the reason, each in what is told
        QStringList NotSaid;  // the wrong causes
    };
    const QString config = QStringLiteral("<config>"), data = QStringLiteral("<data>");
    const TCase cases[] = {
        {"the settings folder is a link to /dev/null",
         [](TTempXdgHome& home, bool&) {
             QDir().mkpath(home.ConfigHome());
             EXPECT_TRUE(QFile::link(QStringLiteral("/dev/null"), home.ConfigHome() + QStringLiteral("/Tessaline")));
             const TStartRun run = RunWorkstationUntil("Message: ");
             EXPECT_TRUE(run.Reached) << run.Said.toStdString();
             return QString::fromUtf8(run.Said.mid(run.Said.indexOf("Message: ")));
         },
         {config + QStringLiteral("/Tessaline/Classes.ini"), QStringLiteral("проходит через файл, а не папку")},
         {QStringLiteral("wkregsvr"), QStringLiteral("Class not registered")}},
        {"the user's data folder on a read-only disk",
         [](TTempXdgHome& home, bool& skipped) {
             QDir().mkpath(home.DataHome());
             const TStartRun run = RunWorkstationUntil("Message: ", home.DataHome());
             skipped = !run.Started;
             if (skipped) return QString();
             EXPECT_TRUE(run.Reached) << run.Said.toStdString();
             return QString::fromUtf8(run.Said.mid(run.Said.indexOf("Message: ")));
         },
         {data + QStringLiteral("/Tessaline/WK.db"), QStringLiteral("диск доступен только для чтения")},
         {QStringLiteral("Нет прав"), QStringLiteral("нет прав")}},
        {"the well database of another on-disk version",
         [](TTempXdgHome&, bool&) {
             const QString file = EmbeddedWellDatabasePath();
             EnsureEmbeddedWellDatabase(file);
             QFile f(file);
             EXPECT_TRUE(f.open(QIODevice::ReadWrite));
             const QByteArray original = f.readAll();
             // The header page's on-disk version (ODS), after the page's own header and its size.
             EXPECT_TRUE(f.seek(18));
             const QByteArray ods = f.read(2);
             const int next = ((uchar(ods[0]) | uchar(ods[1]) << 8) & 0x7FFF) + 1;
             EXPECT_TRUE(f.seek(18));
             f.write(QByteArray(1, char(next & 0xFF)) + char(((next >> 8) & 0x7F) | 0x80));
             f.close();
             Hints().ClearHints();
             EXPECT_EQ(CreateWellsModule(), nullptr);
             const QString told = Hints().GetCount() > 0 ? Hints().GetHint(0).Message : QString();
             // Available again, as the start finds it next time: the next failure is told again.
             EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             EXPECT_EQ(f.write(original), original.size());
             f.close();
             EXPECT_NE(CreateWellsModule(), nullptr);
             Hints().ClearHints();
             return told;
         },
         {QStringLiteral("<wells>"), QStringLiteral("файл другой версии")},
         {QStringLiteral("повреждён")}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TTempXdgHome home;
        bool skipped = false;
        const QString told = c.Told(home, skipped);
        if (skipped) {
            std::printf("[  SKIPPED ] %s: no mount namespace here\n", c.What);
            continue;
        }
        for (QString name : c.Names) {
            name.replace(config, home.ConfigHome()).replace(data, home.DataHome()).replace(QStringLiteral("<wells>"),
                                                                                          EmbeddedWellDatabasePath());
            EXPECT_TRUE(told.contains(name)) << "not named: " << name.toStdString() << "\n" << told.toStdString();
        }
        for (const QString& wrong : c.NotSaid) EXPECT_FALSE(told.contains(wrong)) << told.toStdString();
    }

    {
        SCOPED_TRACE("the user's local database of an older build");
        TTempXdgHome home;
        QDir().mkpath(home.DataHome() + QStringLiteral("/Tessaline"));
        ASSERT_TRUE(QFile::copy(BinDir() + QStringLiteral("/LocalDB/WK.db"), UserDatabase(home)));
        QFile::setPermissions(UserDatabase(home), QFile::ReadOwner | QFile::WriteOwner);
        TDataConnection::OpenSQLite(UserDatabase(home)).Exec(QStringLiteral("DROP TABLE Controls"));
        // Brought up to the program's own at the start, which goes on without a word.
        const TStartRun run = RunWorkstationUntil("Welvista: FormShow exit");
        EXPECT_TRUE(run.Reached) << run.Said.toStdString();
        EXPECT_FALSE(run.Said.contains("Message: ")) << run.Said.toStdString();
        EXPECT_FALSE(run.Said.contains("no such table")) << run.Said.toStdString();
        EXPECT_GT(TDataConnection::OpenSQLite(UserDatabase(home)).Scalar(QStringLiteral("SELECT count(*) FROM Controls")).toInt(), 0);
    }
}
}  // namespace
