// The workstation started as a child process with a buffer setting no memory
// can hold: it clamps the capacity, tells the value it uses, and takes the
// simulator's records.
#include "ComServer.h"
#include "WellDatabaseHolder.h"
#include "WorkstationHome.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <csignal>

namespace {

// Sets the period of a stream in the local configuration as a hand edit of WK.db would.
bool SetStreamPeriod(const QString& db, const QString& stream, double periodMs, QString& error) {
    const QString name = QStringLiteral("buffer-setting");
    bool ok = false;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(db);
        if (c.open()) {
            QSqlQuery q(c);
            q.prepare(QStringLiteral("UPDATE Streams SET Period = ? WHERE ID = ?"));
            q.addBindValue(periodMs);
            q.addBindValue(stream);
            ok = q.exec() && q.numRowsAffected() == 1;
            if (!ok) error = q.lastError().text();
        } else {
            error = c.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

TEST(WorkstationStart, HugeBufferSettingIsClampedAndTold) {
    WorkstationHome home;
    ASSERT_TRUE(home.Ready);
    ASSERT_EQ(RegisterComServer(BinDir() + QStringLiteral("/Mapex.so")), S_OK);
    // 596523 hours of one-second records no longer fit an int; a period of
    // 0.0009 ms makes even a day's buffer billions of records.
    TRegIniFile(WKRegistryKey).WriteInteger("TCPClient", "BufferSize", 596523);
    home.Module.reset();
    QString error;
    ASSERT_TRUE(SetStreamPeriod(home.Home.DataHome() + QStringLiteral("/Tessaline/WK.db"), "Time1s", 0.0009, error))
        << error.toStdString();

    QProcess p;
    p.start(BinDir() + QStringLiteral("/Welvista2"), {QStringLiteral("-DEBUG"), QStringLiteral("-VERBOSE")});
    ASSERT_TRUE(p.waitForStarted(60000));
    QByteArray err;
    // Records of the time stream reach its arrays: the history the server
    // holds, then, once its clock has gone on, the new ones (the program
    // lives on after the first records).
    const QByteArray poll = "TWKTCPClientService.Poll Time1s.1001: ";
    bool taken = ReadUntil(p, QProcess::StandardError, poll, err);
    if (taken) {
        home.Sim.SetTime(kStart + 90.5 / 86400);
        const qsizetype after = err.lastIndexOf(poll) + poll.size();
        QByteArray more;
        taken = err.indexOf(poll, after) >= 0 || ReadUntil(p, QProcess::StandardError, poll, more);
        err += more;
    }
    const bool running = p.state() == QProcess::Running;
    if (running) ::kill(pid_t(p.processId()), SIGTERM);
    const bool ended = p.waitForFinished(60000);
    if (!ended) p.kill(), p.waitForFinished();
    err += p.readAllStandardError();
    const std::string log = err.toStdString();
    ASSERT_TRUE(taken) << log;
    ASSERT_TRUE(running) << log;
    EXPECT_TRUE(ended) << log;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << log;
    EXPECT_EQ(p.exitCode(), 0) << log;

    // Told: the hours used, and the stream's capacity with the period it was sized for.
    const QString text = QString::fromUtf8(err);
    EXPECT_TRUE(text.contains(QStringLiteral("Размер буфера в настройках (596523 ч) вне пределов 1–36 ч: "
                                             "данные хранятся 36 ч")))
        << log;
    // 36 hours of 1 ms records, unless the computer holds fewer.
    const QRegularExpression told(QStringLiteral("Буфер потока [^\\n]*: период 0.0009 мс меньше 1 мс, взято 1 мс"
                                                 "[^\\n]*; используется (\\d+) записей"));
    const QRegularExpressionMatch m = told.match(text);
    ASSERT_TRUE(m.hasMatch()) << log;
    const qint64 used = m.captured(1).toLongLong();
    EXPECT_GT(used, 0);
    EXPECT_LE(used, 36LL * 3600 * 1000);
    EXPECT_TRUE(text.contains(QStringLiteral("buffer capacity Данные по времени (1 с) = %1").arg(used))) << log;
}

}  // namespace
