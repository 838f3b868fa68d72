// Settings files as a careless hand or a broken disk leaves them: lines that
// are no settings, folders that cannot be written, a disk without space. The
// registration program runs as a child process, as a user runs it.
#include "Mapex_TLB.h"
#include "SensMapFixture.h"

#include "ComServer.h"
#include "RegIniFile.h"
#include "SafeSave.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
// The workstation's settings, as the programs name them.
const QString WKRegistryKey = QStringLiteral("Software\\Tessaline\\Boremont2");

QByteArray Bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// What a write of the settings said when it failed; empty when it went through.
std::string WriteFails(TRegIniFile& ini) {
    try {
        ini.WriteString(QStringLiteral("TCPClient"), QStringLiteral("RemoteIP"), QStringLiteral("127.0.0.1"));
    } catch (const EFileWriteError& e) {
        EXPECT_EQ(e.FileName(), ini.FileName());
        return e.Reason().toStdString();
    }
    return {};
}

TEST(RegIniFile, StrayLineIsToldAndWritesGoOn) {
    struct TCase {
        const char* What;
        QByteArray Text;
        QList<int> BadLines;  // as an editor numbers them
        QMap<QString, QString> Kept;
    };
    const TCase cases[] = {
        {"a line without '='", "[TCPClient]\nPort=4151\nstray line\nCode=x\n[UDP]\nPort=5000\n", {3},
         {{"TCPClient/Port", "4151"}, {"TCPClient/Code", "x"}, {"UDP/Port", "5000"}}},
        {"a comment after '#', CR LF lines", "[TCPClient]\r\n# the rig's server\r\nPort=4151\r\n", {2},
         {{"TCPClient/Port", "4151"}}},
        {"a value that goes on in the next line, then two stray lines",
         "[TCPClient]\nCode=a\\\nb\nnonsense\n\n  ; a comment\nmore nonsense\nPort=4151\n", {4, 7},
         {{"TCPClient/Code", "ab"}, {"TCPClient/Port", "4151"}}},
        {"a section without its ']'", "[UDP\nPort=5000\n", {1}, {{"UDP/Port", "5000"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TTempXdgHome home;
        TRegIniFile ini(WKRegistryKey);
        Write(ini.FileName(), c.Text);

        const QStringList errors = ini.FormatErrors();
        ASSERT_EQ(errors.size(), c.BadLines.size()) << errors.join('\n').toStdString();
        for (int i = 0; i < errors.size(); ++i) {
            EXPECT_TRUE(errors[i].startsWith(QStringLiteral("Файл настроек %1, строка %2: ")
                                                 .arg(ini.FileName()).arg(c.BadLines[i])))
                << errors[i].toStdString();
        }
        EXPECT_TRUE(TRegIniFile::FormatErrorsMessage({WKRegistryKey}).contains(errors.first()));

        // Reads keep the lines that can be read; a write goes through and keeps them.
        for (auto it = c.Kept.begin(); it != c.Kept.end(); ++it)
            EXPECT_EQ(ini.ReadString(it.key().section('/', 0, 0), it.key().section('/', 1)), it.value()) << it.key().toStdString();
        EXPECT_EQ(WriteFails(ini), "");
        TRegIniFile again(WKRegistryKey);
        EXPECT_EQ(again.ReadString("TCPClient", "RemoteIP"), "127.0.0.1");
        for (auto it = c.Kept.begin(); it != c.Kept.end(); ++it)
            EXPECT_EQ(again.ReadString(it.key().section('/', 0, 0), it.key().section('/', 1)), it.value()) << it.key().toStdString();
        // The old text, lines left out included, stays beside the file.
        EXPECT_EQ(Bytes(ini.FileName() + ".bak"), c.Text);
        EXPECT_TRUE(again.FormatErrors().isEmpty()) << again.FormatErrors().join('\n').toStdString();
    }

    // A damaged Classes.ini without the catalogue's registration: the tool
    // the workstation recommends tells the line and registers.
    TTempXdgHome home;
    TRegIniFile classes(ComClassesKey);
    const QByteArray damaged = "[Other.Class]\nDefault=kept\noops\n";
    Write(classes.FileName(), damaged);
    const TProgramRun run = RunProgram(QStringLiteral("wkregsvr"), {MapexModule()});
    EXPECT_TRUE(run.Succeeded()) << run.Err.toStdString();
    const QString said = QString::fromUtf8(run.Err);
    EXPECT_TRUE(said.contains(QStringLiteral("Файл настроек %1, строка 3: «oops»").arg(classes.FileName())))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("нет места"))) << said.toStdString();
    EXPECT_EQ(ComClassModule(CLASS_SensMap), MapexModule());
    EXPECT_EQ(classes.ReadString("Other.Class", "Default"), "kept");
    EXPECT_EQ(Bytes(classes.FileName() + ".bak"), damaged);
}

// The real reason, not a missing folder or a cut-off write.
TEST(RegIniFile, UnwritableFolderAndFullDiskAreToldWithTheirReason) {
    {
        SCOPED_TRACE("no rights on the configuration folder");
        TTempXdgHome home;
        ASSERT_TRUE(QFile::setPermissions(home.Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                          QFileDevice::ExeOther));
        ASSERT_TRUE(QFile::setPermissions(home.ConfigHome(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                                 QFileDevice::ReadOther | QFileDevice::ExeOther));
        TRegIniFile ini(WKRegistryKey);
        std::string reason;
        {
            const TAsOrdinaryUser user;
            reason = WriteFails(ini);
        }
        EXPECT_EQ(reason, "нет прав на запись");
        QFile::setPermissions(home.ConfigHome(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    {
        SCOPED_TRACE("a file where the folder should be");
        TTempXdgHome home;
        Write(home.ConfigHome() + "/Tessaline", "not a folder");
        TRegIniFile ini(WKRegistryKey);
        EXPECT_EQ(WriteFails(ini), "путь к файлу проходит через файл, а не папку");
    }
    {
        SCOPED_TRACE("a full disk under a damaged file");
        TTempXdgHome home;
        TRegIniFile ini(WKRegistryKey);
        const QByteArray old = "[TCPClient]\nPort=4151\nstray\n";
        Write(ini.FileName(), old);
        SetSaveSpaceForTesting(0);
        const std::string reason = WriteFails(ini);
        SetSaveSpaceForTesting(-1);
        EXPECT_EQ(reason, "на диске нет места");
        EXPECT_EQ(Bytes(ini.FileName()), old) << "kept byte for byte";
    }
}
}  // namespace
