// The well database through a real Firebird server on the loopback, one
// started for each case with the helper script scripts/test uses.
#include "DbWorker.h"
#include "MainThreadWatch.h"
#include "StallingRelay.h"
#include "TestFirebirdServer.h"
#include "UIServices.h"
#include "WKServices.h"
#include "WellDatabaseSupport.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {
class WellServer : public ::testing::Test {
protected:
    void SetUp() override {
        // A server of each case's own: test programs run side by side (whole
        // and shuffled at once, ctest's cases in parallel), and cases sharing
        // one database would meet each other's wells, locks and stalls.
        if (!FirebirdServerInstalled())
            GTEST_SKIP() << "The Firebird server (firebird3.0-server) is not installed: the well database "
                            "is not tested through a server.";
        FOwnServer.emplace();
        FOwnServer->Start();
        if (HasFatalFailure()) return;
        FServer = FOwnServer->Address();
        InitAsWorkstation();
        TdmWells::SetRemoteComputerName(FServer);
    }

    void TearDown() override {
        InitAsWorkstation();
        FOwnServer.reset();
    }

    QString Database() const { return FServer + ":Boremont"; }

    TTempXdgHome FHome;
    std::optional<TTestFirebirdServer> FOwnServer;
    QString FServer;
};

TEST_F(WellServer, ModuleOnAServerWithEventsLogAndRetry) {
    EXPECT_EQ(WellDatabaseName(), Database());
    TdmWells wells;
    ASSERT_TRUE(wells.Connected());
    EXPECT_FALSE(QFile::exists(EmbeddedWellDatabasePath())) << "no embedded file when a server is named";

    // A new well written by another workstation is announced and becomes current.
    const int next = OtherAttachment(Database()).Scalar("select coalesce(max(WELLID), 0) + 1 from WELLS").toInt();
    QStringList events;
    QObject::connect(&wells, &TdmWells::DatabaseEvent, [&events](const QString& name) { events << name; });
    RunSql({QString("insert into WELLS values (%1)").arg(next),
            QString("insert into RUNS (WELLID, RUNNO, CLOSED) values (%1, 1, 0)").arg(next)},
           Database());
    ASSERT_TRUE(WaitForEvents([&] { return events.contains("WELLS") && events.contains("RUNS"); }));
    wells.UpdateCurrentObjects();
    EXPECT_EQ(wells.FCurrentWell, next);
    EXPECT_EQ(wells.FCurrentRun, 1);
    EXPECT_TRUE(wells.FRunActive);

    wells.LogMessage(1, 2, 3, "через сервер");
    EXPECT_EQ(OtherAttachment(Database())
                  .Scalar("select MESSAGEID from LOG where WELLID = ? and MESSAGETEXT = 'через сервер'", {next})
                  .toInt(),
              65536 + 2 * 1048576 + 3);

    // A wrong server at start: the user names the right one and it is kept.
    wells.CloseDatabase();
    TdmWells::SetRemoteComputerName("127.0.0.1/1");
    auto ui = std::make_shared<TScriptedUIServices>();
    ui->InputAnswers = {FServer};
    const auto previous = SetUIServices(ui);
    wells.OpenDatabase(true);
    SetUIServices(previous);
    EXPECT_TRUE(wells.Connected());
    EXPECT_EQ(TdmWells::GetRemoteComputerName(), FServer);
    // The newest well is current again: this test's, or one that another test
    // on the shared server inserted since.
    EXPECT_GE(wells.FCurrentWell, next);
}
// Message-log rows written while the server stops answering: the write
// returns, the row waits, and once the server answers again the module opens
// the database by itself (paced by its clock) and writes the row, once.
TEST_F(WellServer, LogRowsWaitForAStalledServer) {
    TStallingRelay relay(quint16(FServer.mid(FServer.indexOf('/') + 1).toUInt()));
    ASSERT_NE(relay.Port(), 0);
    const QString throughRelay = QStringLiteral("127.0.0.1/%1").arg(relay.Port());
    TdmWells::SetRemoteComputerName(throughRelay);
    InitAsAcquisitionProgram();
    TdmWells wells;
    ASSERT_TRUE(wells.Connected());
    TDateTime now = Now();
    int clockAsked = 0;
    wells.SetRetryClock([&now, &clockAsked] {
        ++clockAsked;
        return now;
    });
    const QString text = QStringLiteral("ждёт сервер %1").arg(QDateTime::currentMSecsSinceEpoch());
    const auto stored = [&] {
        return OtherAttachment(Database()).Scalar("select count(*) from LOG where MESSAGETEXT = ?", {text}).toInt();
    };

    relay.Stall(true);
    QElapsedTimer took;
    took.start();
    wells.LogMessage(1, 2, 3, text);
    ASSERT_TRUE(WaitForEvents([&] { return wells.Lost(); }));
    EXPECT_LT(took.elapsed(), 5000) << "the write waited for the stalled server";
    EXPECT_EQ(wells.HeldLogRows(), 1);

    // Forwarding again, but no attempt is due yet: the row waits while the
    // retry timer (once a second) looks at the clock twice.
    relay.Stall(false);
    const int asked = clockAsked;
    ASSERT_TRUE(WaitForEvents([&] { return clockAsked >= asked + 2 || wells.Connected(); }))
        << "the retry timer does not run";
    EXPECT_FALSE(wells.Connected()) << "opened again before the attempt was due";
    EXPECT_EQ(wells.HeldLogRows(), 1);
    now += (WellReconnectSeconds + 1) / 86400.0;
    ASSERT_TRUE(WaitForEvents([&] { return wells.Connected(); }));
    ASSERT_TRUE(WaitForLog(wells));
    EXPECT_EQ(wells.HeldLogRows(), 0);
    EXPECT_EQ(stored(), 1);
    // Later rows go straight in.
    wells.LogMessage(1, 2, 3, text);
    ASSERT_TRUE(WaitForLog(wells));
    EXPECT_EQ(stored(), 2);
    InitAsWorkstation();
}

// A workstation's module listens to the database's events; leaving a server
// that stopped answering (the program closing, or the module opened again)
// waits no longer than a call on it.
TEST_F(WellServer, ClosingAModuleThatListensOnAStalledServerIsBounded) {
    TStallingRelay relay(quint16(FServer.mid(FServer.indexOf('/') + 1).toUInt()));
    ASSERT_NE(relay.Port(), 0);
    TdmWells::SetRemoteComputerName(QStringLiteral("127.0.0.1/%1").arg(relay.Port()));
    auto wells = std::make_unique<TdmWells>();
    ASSERT_TRUE(wells->Connected());
    // Listening: a change made elsewhere arrives.
    bool seen = false;
    QObject::connect(wells.get(), &TdmWells::DatabaseEvent, [&seen] { seen = true; });
    const int next = OtherAttachment(Database()).Scalar("select coalesce(max(WELLID), 0) + 1 from WELLS").toInt();
    RunSql({QString("insert into WELLS values (%1)").arg(next)}, Database());
    ASSERT_TRUE(WaitForEvents([&] { return seen; }));

    relay.Stall(true);
    QElapsedTimer took;
    took.start();
    wells.reset();
    // Each of the module's two connections may take one call's time-out.
    EXPECT_LT(took.elapsed(), 2 * WellAnswerTimeoutMs + 2000) << "closing waited for the stalled server";
    relay.Stall(false);
}

// A rig computer's clock set back (by an hour, say) while the server is away
// does not put off the next attempt by as long: it comes at once.
TEST_F(WellServer, ReconnectingSurvivesAClockSteppedBack) {
    TStallingRelay relay(quint16(FServer.mid(FServer.indexOf('/') + 1).toUInt()));
    ASSERT_NE(relay.Port(), 0);
    TdmWells::SetRemoteComputerName(QStringLiteral("127.0.0.1/%1").arg(relay.Port()));
    InitAsAcquisitionProgram();
    TdmWells wells;
    ASSERT_TRUE(wells.Connected());
    TDateTime now = Now();
    wells.SetRetryClock([&now] { return now; });
    relay.Stall(true);
    wells.LogMessage(1, 2, 3, QStringLiteral("часы переведены назад"));
    ASSERT_TRUE(WaitForEvents([&] { return wells.Lost(); }));
    relay.Stall(false);
    now -= 1.0 / 24;
    ASSERT_TRUE(WaitForEvents([&] { return wells.Connected(); }));
    ASSERT_TRUE(WaitForLog(wells));
    EXPECT_EQ(wells.HeldLogRows(), 0);
    InitAsWorkstation();
}
}  // namespace

namespace {
// A database worker on the well database behind a link that freezes: the
// main thread stays live while a job waits, the job's answer is the lost
// connection once the answer time-out runs out, and stopping a worker whose
// job waits on the frozen link aborts the attachment instead of waiting.
TEST_F(WellServer, AWorkerOnAFrozenLinkAnswersALostConnectionAndStopsAtOnce) {
    TStallingRelay relay(quint16(FServer.mid(FServer.indexOf('/') + 1).toUInt()));
    ASSERT_NE(relay.Port(), 0);
    TdmWells::SetRemoteComputerName(QStringLiteral("127.0.0.1/%1").arg(relay.Port()));
    TdmWells wells;
    ASSERT_TRUE(wells.Connected());
    const TConnectionSettings settings = wells.dbWells().Settings();
    ASSERT_EQ(settings.AnswerTimeout, WellAnswerTimeoutMs);
    QObject context;
    const auto count = [](const TDataConnection& c) { return c.Scalar("select count(*) from RDB$DATABASE").toInt(); };

    TDbWorker worker(settings);
    std::optional<TDbAnswer<int>> answer;
    worker.Post(&context, count, [&](const TDbAnswer<int>& a) { answer = a; });
    ASSERT_TRUE(WaitForEvents([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->Value(), 1);

    relay.Stall(true);
    answer.reset();
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    worker.Post(&context, count, [&](const TDbAnswer<int>& a) { answer = a; });
    ASSERT_TRUE(WaitForEvents([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->Ok());
    EXPECT_TRUE(IsWellDatabaseConnectionError(answer->Error())) << answer->Error().toStdString();
    EXPECT_GT(ticks, 10) << "the main thread waited with the job";

    // A worker with a long time-out, its job waiting on the frozen link.
    relay.Stall(false);
    TConnectionSettings patient = settings;
    patient.AnswerTimeout = 120000;
    TDbWorker stopped(patient);
    answer.reset();
    stopped.Post(&context, count, [&](const TDbAnswer<int>& a) { answer = a; });
    ASSERT_TRUE(WaitForEvents([&] { return answer.has_value(); }));
    std::atomic<bool> waiting = false;
    relay.Stall(true);
    stopped.Post(&context, [&](const TDataConnection& c) {
        waiting = true;
        return count(c);
    }, [&](const TDbAnswer<int>& a) { answer = a; });
    ASSERT_TRUE(WaitUntil([&] { return waiting.load(); }, std::chrono::seconds(60), TWaitPolicy::Sleep));
    answer.reset();
    QElapsedTimer took;
    took.start();
    stopped.Stop();
    EXPECT_LT(took.elapsed(), patient.AnswerTimeout / 4) << "the stop waited for the frozen link";
    ProcessEventsUntil([] { return false; }, 20);
    EXPECT_FALSE(answer.has_value()) << "an answer after the stop";
    relay.Stall(false);
}

// The link freezes right after the server accepted the connection, while
// the attachment is being made: the opening is bounded as every call is, its
// jobs are answered with a lost connection, and the worker stops at once.
TEST_F(WellServer, AnOpeningOnALinkThatFreezesAfterTheConnectIsBounded) {
    TStallingRelay relay(quint16(FServer.mid(FServer.indexOf('/') + 1).toUInt()));
    ASSERT_NE(relay.Port(), 0);
    const TConnectionSettings settings{QStringLiteral("QIBASE"), QStringLiteral("127.0.0.1/%1:Boremont").arg(relay.Port()),
                                       WellDatabaseUser, WellDatabasePassword(), WellAnswerTimeoutMs};
    relay.StallAfterNextAnswer();
    QObject context;
    std::optional<TDbAnswer<int>> answer;
    auto worker = std::make_unique<TDbWorker>(settings);
    worker->Post(&context, [](const TDataConnection& c) { return c.Scalar("select count(*) from RDB$DATABASE").toInt(); },
                 [&](const TDbAnswer<int>& a) { answer = a; });
    const bool answered = WaitForEvents([&] { return answer.has_value(); });
    // Let an opening that waits for ever go on, so that the case can end.
    if (!answered) relay.Stall(false);
    ASSERT_TRUE(answered) << "the opening waited on the frozen link";
    EXPECT_TRUE(relay.Stalled()) << "the link froze under the opening";
    EXPECT_FALSE(answer->Ok());
    EXPECT_TRUE(IsWellDatabaseConnectionError(answer->Error())) << answer->Error().toStdString();
    worker.reset();
    relay.Stall(false);

    // A worker with a long time-out, stopped while its opening waits on the link.
    TConnectionSettings patient = settings;
    patient.AnswerTimeout = 120000;
    relay.StallAfterNextAnswer();
    answer.reset();
    worker = std::make_unique<TDbWorker>(patient);
    worker->Post(&context, [](const TDataConnection& c) { return c.Scalar("select count(*) from RDB$DATABASE").toInt(); },
                 [&](const TDbAnswer<int>& a) { answer = a; });
    ASSERT_TRUE(WaitUntil([&] { return relay.Stalled(); }, std::chrono::seconds(60), TWaitPolicy::Sleep));
    QElapsedTimer took;
    took.start();
    worker.reset();
    EXPECT_LT(took.elapsed(), WellAnswerTimeoutMs) << "the stop waited for the opening on the frozen link";
    ProcessEventsUntil([] { return false; }, 20);
    EXPECT_FALSE(answer.has_value()) << "an answer after the stop";
    relay.Stall(false);
}

// On a slow link (200 ms each way, 30 KB/s) the module's log and its
// attempts to open the database again never hold up the main thread: a
// message written, the database lost under the next one, opened again when
// the attempt is due, the held row written and the log read whole again.
TEST_F(WellServer, OnASlowLinkTheLogAndTheReconnectLeaveTheMainThreadFree) {
    TStallingRelay relay(quint16(FServer.mid(FServer.indexOf('/') + 1).toUInt()));
    ASSERT_NE(relay.Port(), 0);
    relay.SetLink(200, 30 * 1024);
    TdmWells::SetRemoteComputerName(QStringLiteral("127.0.0.1/%1").arg(relay.Port()));
    TdmWells wells;
    ASSERT_TRUE(wells.Connected());
    TDateTime now = Now();
    wells.SetRetryClock([&now] { return now; });
    ASSERT_TRUE(WaitForLog(wells));
    const QString before = QStringLiteral("до обрыва %1").arg(QDateTime::currentMSecsSinceEpoch());
    const QString held = QStringLiteral("во время обрыва %1").arg(QDateTime::currentMSecsSinceEpoch());
    const auto shown = [&wells](const QString& text) {
        for (int r = 0; r < wells.tblLog().rowCount(); ++r)
            if (wells.tblLog().record(r).value("MESSAGETEXT").toString() == text) return true;
        return false;
    };
    TMainThreadWatch watch;

    wells.LogMessage(1, 2, 3, before);
    ASSERT_TRUE(WaitForLog(wells));
    EXPECT_TRUE(shown(before));
    relay.Stall(true);
    wells.LogMessage(1, 2, 3, held);
    ASSERT_TRUE(WaitForEvents([&] { return wells.Lost(); }));
    EXPECT_EQ(wells.HeldLogRows(), 1);
    EXPECT_EQ(wells.tblLog().rowCount(), 0) << "a log no longer read is not shown as current";
    relay.Stall(false);
    now += (WellReconnectSeconds + 1) / 86400.0;
    ASSERT_TRUE(WaitForEvents([&] { return wells.Connected() && wells.HeldLogRows() == 0 && wells.LogJobs() == 0; }));
    EXPECT_TRUE(shown(before));
    EXPECT_TRUE(shown(held));
    EXPECT_EQ(OtherAttachment(Database()).Scalar("select count(*) from LOG where MESSAGETEXT = ?", {held}).toInt(), 1);
    EXPECT_LE(watch.Longest(), 500) << "the main thread stood still (ms)";
}
}  // namespace

namespace {
// A service of the secondary group: what the well module says is current when
// it hears of a changed well or run.
class TCurrentWellListener : public QObject, public IWKNotification {
public:
    struct THeard {
        QString Event;
        int Well, Run;
        bool RunActive;
    };
    void OnDBChange(const QString& name) override {
        if (const TdmWells* wells = dmWells(); wells && (name == "WELLS" || name == "RUNS"))
            Heard.push_back({name, wells->FCurrentWell, wells->FCurrentRun, wells->FRunActive});
    }
    std::vector<THeard> Heard;
};

// The workstation's service groups (with no services of their own) for as long as it lives.
struct TServiceGroups {
    TServiceLoader Previous = SetServiceLoader({[] { return std::vector<TServiceRow>{}; }, nullptr, nullptr});
    TServiceGroups() { SecondaryServices = std::make_unique<TSecondaryServices>(QStringLiteral("Welvista"), false); }
    ~TServiceGroups() {
        FreeServicesAndNetwork();
        SetServiceLoader(Previous);
    }
};

// Another workstation opens a well and its run while this one's link is slow
// (200 ms each way, 30 KB/s): the current well is read on the module's worker
// while the main thread goes on, a run opened while that read is under way
// is read too, and the services hear of each change only once the new well
// and run are current.
TEST_F(WellServer, CurrentWellOnAnEventLeavesTheMainThreadFree) {
    TStallingRelay relay(quint16(FServer.mid(FServer.indexOf('/') + 1).toUInt()));
    ASSERT_NE(relay.Port(), 0);
    relay.SetLink(200, 30 * 1024);
    TdmWells::SetRemoteComputerName(QStringLiteral("127.0.0.1/%1").arg(relay.Port()));
    TServiceGroups groups;
    TdmWells wells;
    wells.RegisterService();
    ASSERT_TRUE(wells.Connected());
    TCurrentWellListener services;
    SecondaryServices->AddNotification(&services);
    QStringList emitted;
    QObject::connect(&wells, &TdmWells::DatabaseEvent, [&](const QString& name) {
        if (name == "WELLS") emitted << QStringLiteral("WELLS %1").arg(wells.FCurrentWell);
        if (name == "RUNS") emitted << QStringLiteral("RUNS %1/%2").arg(wells.FCurrentWell).arg(wells.FCurrentRun);
    });
    ASSERT_TRUE(WaitForLog(wells));
    const int next = OtherAttachment(Database()).Scalar("select coalesce(max(WELLID), 0) + 1 from WELLS").toInt();
    TMainThreadWatch watch;

    RunSql({QString("insert into WELLS values (%1)").arg(next)}, Database());
    ASSERT_TRUE(WaitForEvents([&] { return wells.ReadingCurrentObjects() || !services.Heard.empty(); }));
    RunSql({QString("insert into RUNS (WELLID, RUNNO, CLOSED) values (%1, 1, 0)").arg(next)}, Database());
    ASSERT_TRUE(WaitForEvents([&] {
        return std::any_of(services.Heard.begin(), services.Heard.end(), [](const auto& h) { return h.Event == "RUNS"; });
    }));
    ASSERT_TRUE(WaitForEvents([&] { return !wells.ReadingCurrentObjects(); }));

    EXPECT_EQ(wells.FCurrentWell, next);
    EXPECT_EQ(wells.FCurrentRun, 1);
    EXPECT_TRUE(wells.FRunActive);
    ASSERT_EQ(services.Heard.size(), 2u);
    EXPECT_EQ(services.Heard[0].Event, "WELLS");
    EXPECT_EQ(services.Heard[0].Well, next) << "the services heard of the well before it was current";
    EXPECT_EQ(services.Heard[1].Event, "RUNS");
    EXPECT_EQ(services.Heard[1].Well, next);
    EXPECT_EQ(services.Heard[1].Run, 1) << "the services heard of the run before it was current";
    EXPECT_TRUE(services.Heard[1].RunActive);
    EXPECT_EQ(emitted, QStringList({QStringLiteral("WELLS %1").arg(next), QStringLiteral("RUNS %1/1").arg(next)}));
    EXPECT_LE(watch.Longest(), 500) << "the main thread stood still (ms)";
    SecondaryServices->RemoveNotification(&services);
}
}  // namespace
