// Tubing statistics through the real default configuration: the service
// groups load the acquisition client, pipe counting and the statistics by
// class name from their packages (this program links none of them); the
// simulator on loopback runs a string into the well stand by stand while the
// rig runs in, drills with and without rotation, makes connections and
// circulates; ticks driven by hand. The rows in the embedded well database
// must hold, per element, the times of the records that element was current.
#include "AcqSim.h"
#include "AcqSimTripping.h"
#include "AcquisitionTestSupport.h"
#include "MainThreadWatch.h"
#include "RegIniFile.h"
#include "StallingRelay.h"
#include "TestFirebirdServer.h"
#include "TrippingWell.h"
#include "WKConsts.h"
#include "WKHints.h"
#include "WKServices.h"
#include "WellDatabaseSupport.h"
#include "dm_Service.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <set>
#include <functional>
#include <map>
#include <atomic>
#include <cmath>
#include <optional>
#include <iostream>
#include <thread>

namespace {
const TDateTime kStart = EncodeDate(2026, 12, 9) + EncodeTime(8, 0, 0, 0);
TDateTime At(double seconds) { return kStart + seconds / 86400.0; }

// The rig's operation, rotary and top-drive speeds at record k: running in,
// drilling with the rotary turning, sliding, a connection, circulation.
struct TOps {
    static int Phase(int64_t k) { return int(k % 40); }
    static float Op(int64_t k) {
        const int p = Phase(k);
        return p < 10 ? 1 : p < 20 ? 7 : p < 30 ? 3 : p < 35 ? 4 : 5;
    }
    static float Rotary(int64_t k) { return Phase(k) >= 10 && Phase(k) < 20 ? 60 : 0; }
    static float TopDrive(int64_t) { return 0; }
};

// Sum indexes: 0 common, 1 circulation, 2 drilling, 3 slide, 4 rotary, 5 connection, 6 pulling out, 7 running in.
std::array<double, 8> StepOf(int op, double rotary) {
    std::array<double, 8> t{};
    const double h = 1.0 / 3600;
    t[0] = h;
    if (op == 1) t[7] = h;
    if (op == 2) t[6] = h;
    if (op == 3 || op == 7) t[2] = h;
    if (op == 4) t[5] = h;
    if (op == 3 || op == 5 || op == 7) t[1] = h;
    if (op == 3 || op == 7) t[rotary > 0 ? 4 : 3] = h;
    return t;
}

const char* const kTimeColumns[] = {"COMMONTIME",      "MUDCIRCULATIONTIME", "DRILLTIME",   "SLIDEDRILLTIME",
                                    "ROTARYDRILLTIME", "CONNECTIONTIME",     "PULLOUTTIME", "RUNINTIME"};

class TubingStatEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { Start(false); }

    // The trip's own operation codes and speeds, or the rig cycle of TOps.
    virtual bool TripOperations() const { return false; }
    // The well database the program is set up to use: the embedded file, or
    // a server named in the settings before Start.
    virtual QString WellDatabase() const { return EmbeddedWellDatabasePath(); }

    // workstationOrder: the service groups first, then the well module, as
    // the workstation starts them; else the well module first. After Close,
    // a start again finds the well written.
    void Start(bool workstationOrder) {
        InitWKConsts({}, BinDir() + "/Welvista2");
        QFile::remove(Dir.path() + "/WK.db");
        ASSERT_TRUE(QFile::copy(BinDir() + "/LocalDB/WK.db", Dir.path() + "/WK.db"));
        TdmService::SetCurrent(nullptr);
        Module.emplace(Dir.path() + "/WK.db");
        TdmService::SetCurrent(&*Module);
        Trip.Lengths = {9.5, 9.75, 9.25, 9.5};
        if (WellDatabase() == EmbeddedWellDatabasePath()) EnsureEmbeddedWellDatabase(EmbeddedWellDatabasePath());
        if (OtherAttachment(WellDatabase()).Scalar("select count(*) from WELLS").toInt() == 0)
            WriteTrippingWell(Trip.Lengths, WellDatabase());
        if (!workstationOrder) {
            Wells = std::make_unique<TdmWells>();
            ASSERT_TRUE(Wells->Connected());
            ASSERT_TRUE(Wells->FRunActive);
        }

        Sim = std::make_unique<TAcqSim>(AcqSimDefaultConfig(At(0)));
        Sim->SetValueSource([trip = Trip, own = TripOperations()](const QString&, uint16_t gid, int64_t k) {
            if (!own) {
                switch (gid) {
                    case 122: return TOps::Op(k);
                    case 1200: return TOps::Rotary(k);
                    case 1303: return TOps::TopDrive(k);
                    default: break;
                }
            }
            const double v = trip.Value(gid, k);
            return std::isnan(v) ? TAcqSim::Value(gid, k) : float(v);
        });
        Sim->SetTime(At(0));
        Sim->Start();
        TRegIniFile reg(WKRegistryKey);
        reg.WriteString("TCPClient", "RemoteIP", "127.0.0.1");
        reg.WriteInteger("TCPClient", "Port", Sim->Port());
        StartGroups(workstationOrder);
    }
    // The default loader: the Services rows and class modules of the current local database.
    void StartGroups(bool workstationOrder) {
        SetServiceLoader({});
        PrimaryServices = std::make_unique<TPrimarySerivces>("Welvista", false);
        SecondaryServices = std::make_unique<TSecondaryServices>("Welvista", false);
        if (workstationOrder) {
            // The database opens on a worker while the services run; the
            // records that come meanwhile wait for the tally.
            Wells = std::make_unique<TdmWells>(TdmWells::TOpenLater{},
                                               [](TdmWells::TConnectAnswer answer, const QString& error) {
                                                   EXPECT_EQ(answer, TdmWells::TConnectAnswer::Opened) << error.toStdString();
                                               });
            ASSERT_TRUE(Wells->Opening());
        }
        Wells->RegisterService();
        NotifyServices(seStartLogging, nullptr);
    }
    // The workstation closed and started again while the server runs on: the
    // groups go, then the well module; they come back in the workstation's order.
    void RestartGroups() {
        FreeServicesAndNetwork();
        Wells.reset();
        StartGroups(true);
    }
    void TearDown() override {
        Close();
        TdmService::SetCurrent(nullptr);
    }
    // The workstation closes: its services first, then the well module.
    void Close() {
        FreeServicesAndNetwork();
        Sim.reset();
        Wells.reset();
    }

    TSensorDataStream* TimeStream() const { return SecondaryServices->Streams().GetStreamByID("Time1s.1001"); }

    bool RunTo(int64_t k) {
        Sim->SetTime(At(double(k) + 0.5));
        return WaitFor([&] {
            SecondaryServices->ProcessTimer();
            // The answers of the well database, as the event loop brings them between ticks.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            TSensorDataStream* s = TimeStream();
            return s && s->TotalCount() >= k + 1 && !StatisticsBehind();
        });
    }
    // The statistics left records of the stream for the next ticks (a tick
    // takes them for a bounded time), or wait for the well database's answers.
    static bool StatisticsBehind() {
        QObject* service = SecondaryServices ? SecondaryServices->GetService("TTubingStatService") : nullptr;
        bool behind = false, settled = true;
        return service && ((QMetaObject::invokeMethod(service, "Backlog", Q_RETURN_ARG(bool, behind)) && behind) ||
                           (QMetaObject::invokeMethod(service, "Settled", Q_RETURN_ARG(bool, settled)) && !settled));
    }

    TTempXdgHome Home;
    QTemporaryDir Dir;
    std::optional<TdmService> Module;
    std::unique_ptr<TdmWells> Wells;
    std::unique_ptr<TAcqSim> Sim;
    TAcqSimTripping Trip;
};

struct TRowTimes {
    int Element = 0;
    TDateTime Start = 0;
    std::array<double, 8> Times{};
};

// One row per run of one element through the stream's records; each step
// after a row's first record adds the operation of that step, as opAt and
// rotaryAt of the record's index tell.
std::vector<TRowTimes> ExpectedRows(TSensorDataStream& s, const std::function<int(int)>& opAt,
                                    const std::function<double(int)>& rotaryAt) {
    std::vector<TRowTimes> want;
    int previous = 0;
    for (int i = 0; i < s.GetDataCount(); ++i) {
        TSensorDataArray* elements = s.GetSensor(120);
        const int element = elements->IsCorrectValue(i) ? int(std::lround(elements->GetValue(i))) : 0;
        const bool opens = element != previous;
        previous = element;
        if (element < 1) continue;
        const double time = s.GetSensor(0)->GetValue(i);
        if (opens) {
            want.push_back({element, std::floor(time * 86400.0 + 1e-4) / 86400.0, {}});
            continue;
        }
        const auto step = StepOf(opAt(i), rotaryAt(i));
        for (size_t c = 0; c < 8; ++c) want.back().Times[c] += step[c];
    }
    return want;
}

// The stored rows of well 1, run 1, and their sums; every row is of the tally's pipe.
std::vector<TRowTimes> StoredRows(std::vector<double>& surveyDepth, std::array<double, 8>& sums,
                                  const QString& database = EmbeddedWellDatabasePath()) {
    TDataConnection db = OtherAttachment(database);
    QSqlQuery q = db.Exec("select * from TUBINGSTAT where WELLID = 1 and RUNNO = 1 order by STARTTIME");
    std::vector<TRowTimes> rows;
    sums = {};
    while (q.next()) {
        TRowTimes r{q.value("ITEMNO").toInt(), QDateTimeToDateTime(q.value("STARTTIME").toDateTime()), {}};
        for (size_t c = 0; c < 8; ++c) {
            r.Times[c] = q.value(kTimeColumns[c]).toDouble();
            sums[c] += r.Times[c];
        }
        EXPECT_EQ(q.value("ITEMMODEL").toString(), "ТБПК-127");
        EXPECT_EQ(q.value("SUBITEMNO").toInt(), 0);
        EXPECT_EQ(q.value("ISBHA").toInt(), 0);
        surveyDepth.push_back(q.value("SURVEYDEPTH").toDouble());
        rows.push_back(r);
    }
    return rows;
}

// Every closed row holds exactly its steps; the running one at most its
// steps (its last periodic write).
void ExpectRows(const std::vector<TRowTimes>& rows, const std::vector<TRowTimes>& want,
                const std::vector<double>& surveyDepth, const TAcqSimTripping& trip) {
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].Element, want[i].Element);
        EXPECT_NEAR(rows[i].Start, want[i].Start, 1e-8);
        if (i + 1 < rows.size()) {
            for (size_t c = 0; c < 8; ++c) EXPECT_NEAR(rows[i].Times[c], want[i].Times[c], 1e-9) << kTimeColumns[c];
            EXPECT_NEAR(surveyDepth[i], trip.StringLength(rows[i].Element), 1e-6);
        } else {
            EXPECT_LE(rows[i].Times[0], want[i].Times[0] + 1e-9);
        }
    }
}

// The module's sums are those of the stored rows.
void ExpectModuleSums(QObject* service, const std::array<double, 8>& stored) {
    QVariantList sums;
    ASSERT_TRUE(QMetaObject::invokeMethod(service, "RecalculatedSums", Qt::DirectConnection, Q_RETURN_ARG(QVariantList, sums)));
    // The sums are read away from the main thread.
    ASSERT_TRUE(WaitForEvents([service] {
        bool settled = false;
        return QMetaObject::invokeMethod(service, "Settled", Qt::DirectConnection, Q_RETURN_ARG(bool, settled)) && settled;
    }));
    ASSERT_TRUE(QMetaObject::invokeMethod(service, "ShownSums", Qt::DirectConnection, Q_RETURN_ARG(QVariantList, sums)));
    ASSERT_EQ(sums.size(), 8);
    for (size_t c = 0; c < 8; ++c) EXPECT_NEAR(sums[int(c)].toDouble(), stored[c], 1e-9) << kTimeColumns[c];
}

TEST_F(TubingStatEndToEnd, RowsPerElementHoldTheirOperationTimes) {
    ASSERT_EQ(SecondaryServices->Service(2), SecondaryServices->GetService("TTubingStatService"));
    QObject* service = SecondaryServices->GetService("TTubingStatService");
    ASSERT_TRUE(service);

    // Every stand in, then one out: the rows of all stands in are closed.
    const int stands = Trip.Stands();
    ASSERT_TRUE(RunTo(Trip.RunInEnd(stands)));
    ASSERT_TRUE(RunTo(Trip.PullOutEnd(stands - 1)));

    // What the records of the stream say: one row per run of one element.
    TSensorDataStream* s = TimeStream();
    ASSERT_TRUE(s);
    const std::vector<TRowTimes> want =
        ExpectedRows(*s, [s](int i) { return int(std::lround(s->GetSensor(122)->GetValue(i))); },
                     [s](int i) { return s->GetSensor(1200)->GetValue(i); });
    ASSERT_GE(want.size(), size_t(stands + 1));
    for (int n = 1; n <= stands; ++n) EXPECT_EQ(want[size_t(n - 1)].Element, n);

    std::vector<double> surveyDepth;
    std::array<double, 8> stored{};
    const std::vector<TRowTimes> rows = StoredRows(surveyDepth, stored);
    ExpectRows(rows, want, surveyDepth, Trip);
    // Every kind of time occurred.
    for (size_t c : {0, 1, 2, 3, 4, 5, 7}) EXPECT_GT(stored[c], 0.0) << kTimeColumns[c];
    ExpectModuleSums(service, stored);
}

// The workstation closed and started again, time after time, while the
// string goes in and out: the history the server hands over again at each
// start was taken into the statistics before and is not taken again. The
// element of each record is the count it had in the run that first saw it.
TEST_F(TubingStatEndToEnd, ARestartDoesNotCountTheFetchedHistoryAgain) {
    ASSERT_NO_FATAL_FAILURE(RestartGroups());
    const int stands = Trip.Stands();
    // Stops within a stand running in, right after a stand, while drilling at
    // the bottom and while pulling out.
    const std::vector<int64_t> stops{Trip.RunInEnd(1) + 7,  Trip.RunInEnd(2) + 21,    Trip.RunInEnd(3) + 3,
                                     Trip.RunInEnd(stands) + 12, Trip.RunInEnd(stands) + 26, Trip.PullOutEnd(2) + 9,
                                     Trip.PullOutEnd(1)};
    std::map<int64_t, int> truth;
    std::vector<TRowTimes> before;
    TDateTime countTime = 0;
    for (size_t stop = 0; stop < stops.size(); ++stop) {
        SCOPED_TRACE(stop);
        ASSERT_TRUE(RunTo(stops[stop]));
        TSensorDataStream* s = TimeStream();
        ASSERT_TRUE(s);
        for (int i = 0; i < s->GetDataCount(); ++i) {
            const int64_t k = std::llround((s->GetSensor(0)->GetValue(i) - At(0)) * 86400.0);
            if (s->GetSensor(120)->IsCorrectValue(i)) truth.emplace(k, int(std::lround(s->GetSensor(120)->GetValue(i))));
        }
        ASSERT_EQ(truth.size(), size_t(stops[stop] + 1)) << "every record had its count once";

        // One row per run of one element; a step of one second for every
        // record whose element the record before had too.
        std::vector<std::pair<int, double>> want;
        int previous = 0;
        for (auto [k, element] : truth) {
            if (element >= 1 && element != previous) want.push_back({element, 0});
            else if (element >= 1) want.back().second += 1.0 / 3600;
            previous = element;
        }
        std::vector<double> surveyDepth;
        std::array<double, 8> sums{};
        const std::vector<TRowTimes> rows = StoredRows(surveyDepth, sums);
        const double span = double(truth.rbegin()->first - truth.begin()->first) / 3600;
        EXPECT_LE(sums[0], span + 1e-9);
        ASSERT_EQ(rows.size(), want.size()) << "no row of its own for a restart";
        // Each restart closed the workstation normally, and the close wrote
        // the open row: the closed rows hold every step. The row still open
        // is written at every tenth step, so up to nine may wait for a write.
        // Each step is a difference of record times counted in days since
        // 1899 and carries their rounding: a hundredth of a step covers that.
        const double unwritten = 9.0 / 3600;
        const double precision = 0.01 / 3600;
        for (size_t r = 0; r < rows.size(); ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(rows[r].Element, want[r].first);
            if (r + 1 < rows.size()) {
                EXPECT_NEAR(rows[r].Times[0], want[r].second, precision);
            } else {
                EXPECT_LE(rows[r].Times[0], want[r].second + precision);
                EXPECT_GE(rows[r].Times[0], want[r].second - unwritten - precision);
            }
        }
        // The rows made since the restart start at the stored count's time or later.
        for (const TRowTimes& row : rows) {
            const bool old = std::any_of(before.begin(), before.end(),
                                         [&](const TRowTimes& b) { return std::fabs(b.Start - row.Start) < 1e-8; });
            if (!old) {
                EXPECT_GE(row.Start, std::floor(countTime * 86400.0 + 1e-4) / 86400.0 - 1e-8);
            }
        }
        if (stop + 1 == stops.size()) break;
        before = rows;
        countTime = WKRegIniFile().ReadFloat("TPipeCountService", "CurrentPipeTime");
        ASSERT_GT(countTime, 0);
        ASSERT_NO_FATAL_FAILURE(RestartGroups());
    }
}

// The workstation's own start: the service groups (and with them the
// statistics module) before the well module. The simulator's trip runs in,
// drills at the bottom and pulls out with its own operation codes; the hours
// expected come from its script by each record's time.
class TubingStatInTheWorkstation : public TubingStatEndToEnd {
protected:
    void SetUp() override { Start(true); }
    bool TripOperations() const override { return true; }
};

TEST_F(TubingStatInTheWorkstation, RowsHoldRunningInDrillingAndPullingOut) {
    QObject* service = SecondaryServices->GetService("TTubingStatService");
    ASSERT_TRUE(service);
    const int stands = Trip.Stands();
    ASSERT_TRUE(RunTo(Trip.RunInEnd(stands)));
    ASSERT_TRUE(RunTo(Trip.PullOutEnd(stands - 2)));

    TSensorDataStream* s = TimeStream();
    ASSERT_TRUE(s);
    // The simulator's record of each stream record, from its time.
    const auto record = [s](int i) { return int64_t(std::llround((s->GetSensor(0)->GetValue(i) - At(0)) * 86400.0)); };
    const std::vector<TRowTimes> want = ExpectedRows(
        *s, [&](int i) { return Trip.Operation(record(i)); }, [&](int i) { return Trip.RotarySpeed(record(i)); });
    // Every stand in, then two out.
    ASSERT_EQ(want.size(), size_t(stands + 2));
    for (int n = 1; n <= stands; ++n) EXPECT_EQ(want[size_t(n - 1)].Element, n);
    EXPECT_EQ(want[size_t(stands)].Element, stands - 1);
    EXPECT_EQ(want[size_t(stands + 1)].Element, stands - 2);

    std::vector<double> surveyDepth;
    std::array<double, 8> stored{};
    const std::vector<TRowTimes> rows = StoredRows(surveyDepth, stored);
    ExpectRows(rows, want, surveyDepth, Trip);
    ASSERT_EQ(rows.size(), size_t(stands + 2));
    // The rows of the stands run in hold running in; the bottom stand's also
    // the drilling with and without rotation, the connection and circulation
    // at the bottom and the start of pulling out; a stand pulled out holds
    // pulling out only.
    for (int n = 0; n < stands; ++n) EXPECT_GT(rows[size_t(n)].Times[7], 0.0) << n;
    const TRowTimes& bottom = rows[size_t(stands - 1)];
    for (size_t c = 0; c < 8; ++c) EXPECT_GT(bottom.Times[c], 0.0) << kTimeColumns[c];
    const TRowTimes& out = rows[size_t(stands)];
    EXPECT_GT(out.Times[6], 0.0);
    EXPECT_NEAR(out.Times[6], out.Times[0], 1e-9);
    ExpectModuleSums(service, stored);
}

// The rows the stream's records give, with the operation and rotary speed
// the records carry.
std::vector<TRowTimes> RecordedRows(TSensorDataStream& s) {
    return ExpectedRows(
        s, [&s](int i) { return int(std::lround(s.GetSensor(122)->GetValue(i))); },
        [&s](int i) { return s.GetSensor(1200)->GetValue(i); });
}

// Every row, the one open at the close too, holds exactly its steps: none
// lost, none twice.
void ExpectEveryRowWhole(const std::vector<TRowTimes>& rows, const std::vector<TRowTimes>& want) {
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].Element, want[i].Element);
        EXPECT_NEAR(rows[i].Start, want[i].Start, 1e-8);
        for (size_t c = 0; c < 8; ++c) EXPECT_NEAR(rows[i].Times[c], want[i].Times[c], 1e-9) << kTimeColumns[c];
    }
}

TEST_F(TubingStatEndToEnd, ClosingWritesTheOpenRow) {
    // Started again in the workstation's order: the service groups, then the well module.
    Close();
    Start(true);
    // Into the third stand, at a record whose steps since the row's last
    // periodic write are not written yet.
    int64_t k = Trip.RunInEnd(2) + 4;
    ASSERT_TRUE(RunTo(k));
    TSensorDataStream* s = TimeStream();
    ASSERT_TRUE(s);
    std::vector<TRowTimes> want = RecordedRows(*s);
    ASSERT_FALSE(want.empty());
    if (std::lround(want.back().Times[0] * 3600) % 10 == 0) {
        ASSERT_TRUE(RunTo(++k));
        want = RecordedRows(*s);
    }
    ASSERT_GE(s->GetSensor(120)->GetValue(s->GetDataCount() - 1), 1.0) << "an element is current at the close";
    std::vector<double> surveyDepth;
    std::array<double, 8> stored{};
    const std::vector<TRowTimes> before = StoredRows(surveyDepth, stored);
    ASSERT_EQ(before.size(), want.size());
    ASSERT_LT(before.back().Times[0], want.back().Times[0] - 1e-9) << "the open row's last steps wait for a write";

    Close();
    ExpectEveryRowWhole(StoredRows(surveyDepth, stored), want);
}

class TOtherStation;

// The workstation with its well database on a Firebird server on the
// loopback, reached through a relay that can stall. The server is started
// here for each test with scripts/test-firebird-server, not the shared one of
// scripts/test: a test restarts it, and its database holds only the test's
// well (other tests add wells, and the newest well is the current one).
// Attempts to open a lost database again are paced by a clock the test steps.
class TubingStatServerEndToEnd : public TubingStatEndToEnd {
protected:
    void SetUp() override {
        if (!FirebirdServerInstalled())
            GTEST_SKIP() << "The Firebird server (firebird3.0-server) is not installed: the well database is not "
                            "tested through a server.";
        Server.Start();
        if (HasFatalFailure()) return;
        // Which program wrote each row, and how: a row is written by one workstation only.
        RunSql({"create table TUBINGSTATAUDIT (WELLID integer, STARTTIME timestamp, PID integer, KIND char(1))"},
               WellDatabase());
        RunSql({"create trigger TUBINGSTAT_AUDIT for TUBINGSTAT active after insert or update position 20 as begin "
                "insert into TUBINGSTATAUDIT values (new.WELLID, new.STARTTIME, "
                "rdb$get_context('SYSTEM', 'CLIENT_PID'), iif(inserting, 'I', 'U')); end"},
               WellDatabase());
        Relay = std::make_unique<TStallingRelay>(Server.Port());
        ASSERT_NE(Relay->Port(), 0);
        InitAsWorkstation();
        TdmWells::SetRemoteComputerName(QStringLiteral("127.0.0.1/%1").arg(Relay->Port()));
        Start(true);
        if (HasFatalFailure()) return;
        RetryNow = Now();
        Wells->SetRetryClock([this] { return RetryNow; });
    }
    void TearDown() override {
        TubingStatEndToEnd::TearDown();
        Relay.reset();
        Server.Stop();
    }
    bool TripOperations() const override { return true; }
    QString WellDatabase() const override { return Server.Address() + ":Boremont"; }

    // Ticks, with the main thread's events run between them (the attempts
    // to open the database again come from a timer), until pred holds; the
    // longest tick or event run is kept.
    bool TickUntil(const std::function<bool()>& pred) {
        QDeadlineTimer limit(120000);
        while (!pred()) {
            if (limit.hasExpired()) return false;
            QElapsedTimer busy;
            busy.start();
            SecondaryServices->ProcessTimer();
            Longest = std::max(Longest, busy.restart());
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            Longest = std::max(Longest, busy.elapsed());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    bool Advance(int64_t k) {
        Reached = k;
        Sim->SetTime(At(double(k) + 0.5));
        return TickUntil([&] {
            TSensorDataStream* s = TimeStream();
            return s && s->TotalCount() >= k + 1 && !StatisticsBehind();
        });
    }
    // Both workstations to the simulator's record k, a few records at a time:
    // this one first, then the other.
    bool Together(TOtherStation& other, int64_t k);
    // This workstation closes as it does at the end (its services, then the
    // well module) while the simulator and the other workstation go on.
    void CloseWorkstation() {
        FreeServicesAndNetwork();
        Wells.reset();
    }
    // The next attempt to open the database again is due.
    void NextAttemptDue() { RetryNow += (WellReconnectSeconds + 1) / 86400.0; }

    // The records run to k, then the workstation closes; every row must be whole.
    void FinishAndCompare(int64_t k) {
        ASSERT_TRUE(Advance(k));
        TSensorDataStream* s = TimeStream();
        ASSERT_TRUE(s);
        const std::vector<TRowTimes> want = RecordedRows(*s);
        ASSERT_GE(want.size(), size_t(Trip.Stands() + 1));
        Close();
        std::vector<double> surveyDepth;
        std::array<double, 8> stored{};
        ExpectEveryRowWhole(StoredRows(surveyDepth, stored, WellDatabase()), want);
    }

    // Real time passes (ms) while the workstation ticks.
    bool TickFor(int ms) {
        QElapsedTimer t;
        t.start();
        return TickUntil([&] { return t.elapsed() >= ms; });
    }
    // Every workstation to the simulator's record k, one record at a time,
    // at least msPerRecord of real time apiece.
    bool Paced(const std::vector<TOtherStation*>& others, int64_t k, int msPerRecord);

    TTestFirebirdServer Server;
    std::unique_ptr<TStallingRelay> Relay;
    TMainThreadWatch Watch;
    TDateTime RetryNow = 0;
    qint64 Longest = 0;  // ms
    int64_t Reached = 0;  // the simulator's newest record
};

// Another workstation on the same well database and simulator: the program
// station/TubingStation.cpp, a child process with a home of its own, started
// as the workstation starts and ticked record by record on request.
class TOtherStation {
public:
    ~TOtherStation() {
        if (FProcess.state() == QProcess::NotRunning) return;
        FProcess.kill();
        FProcess.waitForFinished(30000);
    }
    bool Start(quint16 simulatorPort, const QString& wellServer) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", FHome.path() + "/config");
        env.insert("XDG_DATA_HOME", FHome.path() + "/data");
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(BinDir() + "/tubingstat_station", {FHome.path(), QString::number(simulatorPort), wellServer,
                                                          QString::number(At(0), 'g', 17)});
        return FProcess.waitForStarted(60000) && Read() == QStringList{"ready"};
    }
    QStringList Ask(const QString& command) {
        FProcess.write((command + "\n").toUtf8());
        return Read();
    }
    // Ticks until it has the simulator's record k.
    bool Run(int64_t k) { return Ask("run " + QString::number(k)) == QStringList{"ok"}; }
    bool Writer() { return Ask("writer") == QStringList{"1"}; }
    // The common time the statistics frame shows, hours (NaN without an answer).
    double ShownCommonTime() {
        const QStringList answer = Ask("sums");
        return answer.size() == 1 ? answer[0].section(' ', 0, 0).toDouble() : std::nan("");
    }
    QStringList HintTexts() { return Ask("hints"); }
    // The longest its main thread stood still while it ran since the last
    // question (ms; -1 without an answer).
    qint64 Still() {
        const QStringList answer = Ask("still");
        return answer.size() == 1 ? answer[0].toLongLong() : -1;
    }
    // Closes as the workstation closes, and ends.
    bool Quit() {
        Ask("quit");
        return FProcess.waitForFinished(120000) && FProcess.exitStatus() == QProcess::NormalExit &&
               FProcess.exitCode() == 0;
    }
    qint64 Pid() const { return FProcess.processId(); }

private:
    QStringList Read() {
        QStringList lines;
        QDeadlineTimer limit(180000);
        while (!limit.hasExpired()) {
            while (FProcess.canReadLine()) {
                const QString line = QString::fromUtf8(FProcess.readLine()).trimmed();
                if (line == "end") return lines;
                lines << line;
            }
            if (FProcess.state() == QProcess::NotRunning) break;
            FProcess.waitForReadyRead(100);
        }
        lines << "no answer";
        return lines;
    }

    QTemporaryDir FHome;
    QProcess FProcess;
};

bool TubingStatServerEndToEnd::Together(TOtherStation& other, int64_t k) {
    for (int64_t at = Reached; at < k;) {
        at = std::min(k, at + 3);
        if (!Advance(at)) return false;
        Watch.Pause();
        const bool ran = other.Run(at);
        Watch.Resume();
        if (!ran) return false;
    }
    return true;
}

bool TubingStatServerEndToEnd::Paced(const std::vector<TOtherStation*>& others, int64_t k, int msPerRecord) {
    for (int64_t at = Reached + 1; at <= k; ++at) {
        QElapsedTimer record;
        record.start();
        if (!Advance(at)) return false;
        for (TOtherStation* other : others) {
            Watch.Pause();
            const bool ran = other->Run(at);
            Watch.Resume();
            if (!ran) return false;
        }
        if (!TickFor(std::max<int>(0, msPerRecord - int(record.elapsed())))) return false;
    }
    return true;
}

double ShownCommonTime(QObject* service) {
    QVariantList sums;
    QMetaObject::invokeMethod(service, "ShownSums", Qt::DirectConnection, Q_RETURN_ARG(QVariantList, sums));
    return sums.isEmpty() ? std::nan("") : sums[0].toDouble();
}

bool IsWriter(QObject* service) {
    bool writer = false;
    QMetaObject::invokeMethod(service, "Writer", Qt::DirectConnection, Q_RETURN_ARG(bool, writer));
    return writer;
}

// One row of TUBINGSTAT of well 1 (any run), and which programs wrote it.
struct TWrittenRow {
    int Run = 0;
    int Item = 0;
    TDateTime Start = 0;
    double Common = 0;  // hours
    std::set<qint64> Writers;
};

std::vector<TWrittenRow> WrittenRows(const QString& database) {
    TDataConnection db = OtherAttachment(database);
    QSqlQuery q = db.Exec("select RUNNO, ITEMNO, STARTTIME, COMMONTIME from TUBINGSTAT where WELLID = 1 order by STARTTIME");
    std::vector<TWrittenRow> rows;
    while (q.next())
        rows.push_back({q.value(0).toInt(), q.value(1).toInt(), QDateTimeToDateTime(q.value(2).toDateTime()),
                        q.value(3).toDouble(), {}});
    QSqlQuery a = db.Exec("select STARTTIME, PID from TUBINGSTATAUDIT where WELLID = 1");
    while (a.next()) {
        const TDateTime start = QDateTimeToDateTime(a.value(0).toDateTime());
        for (TWrittenRow& r : rows)
            if (std::fabs(r.Start - start) < 1e-8) r.Writers.insert(a.value(1).toLongLong());
    }
    return rows;
}

// The steps of one element after another the records of the stream give:
// what the statistics of the rig must hold at least (hours).
double StepsOf(TSensorDataStream& s) {
    double hours = 0;
    TSensorDataArray* elements = s.GetSensor(120);
    TSensorDataArray* time = s.GetSensor(0);
    for (int i = 1; i < s.GetDataCount(); ++i) {
        if (!elements->IsCorrectValue(i) || !elements->IsCorrectValue(i - 1)) continue;
        const long element = std::lround(elements->GetValue(i));
        const double dt = time->GetValue(i) - time->GetValue(i - 1);
        if (element >= 1 && element == std::lround(elements->GetValue(i - 1)) && dt > 0 && dt < 3.0 / 86400)
            hours += dt * 24;
    }
    return hours;
}

// One set of rows: the rig has one current element, so no row begins before
// the one before it ended, and all of them together are not longer than the
// records they came from.
void ExpectOneSetOfRows(const std::vector<TWrittenRow>& rows, TDateTime first, TDateTime last) {
    double sum = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        sum += rows[r].Common;
        EXPECT_GE(rows[r].Start, first - 1e-8);
        if (r + 1 < rows.size())
            EXPECT_LE((rows[r].Start - first) * 86400 + rows[r].Common * 3600, (rows[r + 1].Start - first) * 86400 + 0.01)
                << "overlaps the next row, of element " << rows[r + 1].Item;
    }
    EXPECT_LE(sum * 3600, (last - first) * 86400 + 0.01);
}

// A hint of the statistics, or one carrying the engine's words.
std::vector<QString> StatisticsHints(const QStringList& texts) {
    std::vector<QString> found;
    for (const QString& t : texts)
        if (t.contains("статистик", Qt::CaseInsensitive) || t.contains("violation") || t.contains("conflict") ||
            t.contains("PRIMARY"))
            found.push_back(t);
    return found;
}

QStringList OwnHintTexts() {
    QStringList texts;
    for (int i = 0; i < Hints().GetCount(); ++i) texts << Hints().GetHint(i).Message;
    return texts;
}

TEST_F(TubingStatServerEndToEnd, StuckServerDoesNotFreezeTheMainThread) {
    ASSERT_TRUE(Advance(Trip.RunInEnd(1)));
    ASSERT_TRUE(Wells->Connected());
    std::vector<double> surveyDepth;
    std::array<double, 8> stored{};
    ASSERT_FALSE(StoredRows(surveyDepth, stored, WellDatabase()).empty()) << "rows go through the relay";

    // The server stops answering during the trip: the next stand's writes
    // meet it, and every tick still returns.
    Relay->Stall(true);
    Longest = 0;
    ASSERT_TRUE(Advance(Trip.RunInEnd(2)));
    EXPECT_LT(Longest, 5000) << "the main thread waited for the stalled server";
    EXPECT_TRUE(Wells->Lost()) << "the writes met the stalled server";

    // An attempt to open it again while it is still stalled gives up as soon.
    NextAttemptDue();
    Longest = 0;
    QElapsedTimer span;
    span.start();
    ASSERT_TRUE(TickUntil([&] { return span.elapsed() > 2500; }));
    ASSERT_TRUE(Advance(Trip.RunInEnd(3)));
    EXPECT_LT(Longest, 5000) << "the main thread waited for the stalled server";
    EXPECT_FALSE(Wells->Connected());

    // Forwarding again: the next attempt opens the database and writes the rows held.
    Relay->Stall(false);
    NextAttemptDue();
    ASSERT_TRUE(TickUntil([&] { return Wells->Connected(); }));
    FinishAndCompare(Trip.PullOutEnd(Trip.Stands() - 2));
}

TEST_F(TubingStatServerEndToEnd, WritingResumesAfterServerRestart) {
    ASSERT_TRUE(Advance(Trip.RunInEnd(1)));
    ASSERT_TRUE(Wells->Connected());

    // The server restarts under the open connections; nobody touches the workstation.
    ASSERT_NO_FATAL_FAILURE(Server.Restart());
    ASSERT_TRUE(Advance(Trip.RunInEnd(2)));
    EXPECT_TRUE(Wells->Lost()) << "the writes found the connection gone";

    // The next attempt, paced by the clock, opens it again and writes the rows held.
    NextAttemptDue();
    ASSERT_TRUE(TickUntil([&] { return Wells->Connected(); }));
    FinishAndCompare(Trip.PullOutEnd(Trip.Stands() - 2));
}

// Two workstations on one server keep one set of rows: the first trip (run 1)
// with the other workstation started later, run 2 opened with the string out,
// the second trip with this workstation closing midway; the other goes on.
TEST_F(TubingStatServerEndToEnd, TwoWorkstationsKeepOneSetOfRows) {
    Hints().ClearHints();
    QObject* service = SecondaryServices->GetService("TTubingStatService");
    ASSERT_TRUE(service);
    const int64_t cycle = Trip.CycleRecords();

    // This workstation alone for the first stands; the other starts later and
    // is handed the history of the trip so far.
    ASSERT_TRUE(Advance(Trip.RunInEnd(2)));
    TOtherStation other;
    ASSERT_TRUE(other.Start(Sim->Port(), Server.Address()));
    ASSERT_TRUE(other.Run(Trip.RunInEnd(2)));
    ASSERT_TRUE(Together(other, Trip.RunInEnd(2) + 12));
    EXPECT_TRUE(IsWriter(service));
    EXPECT_FALSE(other.Writer());

    // The first trip ends with the string out; run 2 is opened then.
    ASSERT_TRUE(Together(other, cycle - 2));
    const int64_t opened = Reached;
    ASSERT_EQ(std::lround(TimeStream()->GetSensor(120)->GetValue(TimeStream()->GetDataCount() - 1)), 0)
        << "the string is out";
    RunSql({"insert into BOTTOMHOLEASSEMBLY select WELLID, 2, ITEMORDER, TYPEID, ISBHA, ITEMNO, SUBITEMNO, "
            "ITEMLENGTH, ITEMMODEL, MODIFICATION from BOTTOMHOLEASSEMBLY where WELLID = 1 and RUNNO = 1",
            "update RUNS set CLOSED = 1 where WELLID = 1 and RUNNO = 1",
            "insert into RUNS (WELLID, RUNNO, CLOSED, KELLYLENGTH) values (1, 2, 0, 12)"},
           WellDatabase());
    ASSERT_TRUE(Together(other, cycle + 4));
    ASSERT_EQ(Wells->FCurrentRun, 2);

    // The second trip, until this workstation closes while running in.
    const int64_t closed = cycle + Trip.RunInEnd(2) + 7;
    ASSERT_TRUE(Together(other, closed));
    TSensorDataStream* s = TimeStream();
    ASSERT_TRUE(s);
    const std::vector<TRowTimes> recorded = RecordedRows(*s);
    const double steps = StepsOf(*s);
    const int current = int(std::lround(s->GetSensor(120)->GetValue(s->GetDataCount() - 1)));
    ASSERT_GE(current, 1) << "an element is current at the close";
    const QStringList ownHints = OwnHintTexts();
    // Both frames show the rig's time in run 2: this one up to its newest
    // record (up to nine steps not written yet), the other the rows written
    // when it last looked (the writer's mark is at most ten records old then).
    const double storedRun2 =
        OtherAttachment(WellDatabase()).Scalar("select sum(COMMONTIME) from TUBINGSTAT where WELLID = 1 and RUNNO = 2").toDouble();
    ASSERT_GT(storedRun2, 0.0);
    EXPECT_GE(ShownCommonTime(service), storedRun2 - 1e-9);
    EXPECT_LE(ShownCommonTime(service), storedRun2 + 9.0 / 3600 + 1e-9);
    const double otherShown = other.ShownCommonTime();
    EXPECT_LE(otherShown, storedRun2 + 1e-9);
    EXPECT_GE(otherShown, storedRun2 - 25.0 / 3600);
    CloseWorkstation();

    // The other takes over at once and keeps the rows to the end of the second trip.
    int64_t k = closed;
    for (; k < closed + 15 && !other.Writer(); k += 1) {
        Sim->SetTime(At(double(k + 1) + 0.5));
        ASSERT_TRUE(other.Run(k + 1));
    }
    EXPECT_TRUE(other.Writer()) << "the other workstation did not take over";
    const int64_t end = cycle + Trip.PullOutEnd(1);
    for (; k < end; k += 3) {
        Sim->SetTime(At(double(k + 3) + 0.5));
        ASSERT_TRUE(other.Run(k + 3));
    }
    const QStringList otherHints = other.HintTexts();
    ASSERT_TRUE(other.Quit());

    const std::vector<TWrittenRow> rows = WrittenRows(WellDatabase());
    ExpectOneSetOfRows(rows, At(0), At(double(k)));
    // Run 1 holds exactly what the first trip's records give, no row twice.
    std::vector<TRowTimes> run1Want, run2Want;
    for (const TRowTimes& r : recorded) (r.Start < At(double(opened)) ? run1Want : run2Want).push_back(r);
    std::vector<TWrittenRow> run1, run2Own, run2Other;
    for (const TWrittenRow& r : rows) {
        if (r.Run == 1) run1.push_back(r);
        else if (r.Start <= At(double(closed)) + 1e-8) run2Own.push_back(r);
        else run2Other.push_back(r);
        // No row of a run begins before the run was opened.
        if (r.Run == 2) EXPECT_GE(r.Start, At(double(opened)) - 1e-8);
    }
    ASSERT_EQ(run1.size(), run1Want.size());
    for (size_t i = 0; i < run1.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run1[i].Item, run1Want[i].Element);
        EXPECT_NEAR(run1[i].Start, run1Want[i].Start, 1e-8);
        EXPECT_NEAR(run1[i].Common, run1Want[i].Times[0], 1e-9);
    }
    // Run 2: this workstation's rows whole up to its close; the row running
    // then goes on under the other (a handover splits no row), and the
    // other's own rows follow it.
    ASSERT_EQ(run2Own.size(), run2Want.size());
    ASSERT_FALSE(run2Own.empty());
    for (size_t i = 0; i < run2Own.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run2Own[i].Item, run2Want[i].Element);
        if (i + 1 < run2Own.size()) EXPECT_NEAR(run2Own[i].Common, run2Want[i].Times[0], 1e-9);
    }
    EXPECT_EQ(run2Own.back().Item, current);
    EXPECT_GT(run2Own.back().Common, run2Want.back().Times[0] + 1e-9) << "the other went on with the row";
    ASSERT_FALSE(run2Other.empty());
    EXPECT_NE(run2Other.front().Item, current) << "the element's row was split";
    // Every step this workstation saw is in the rows (the other's add more).
    double sum = 0;
    for (const TWrittenRow& r : rows) sum += r.Common;
    EXPECT_GE(sum, steps - 1e-9);
    // Each row has one writer but the one handed over, and both workstations wrote.
    std::set<qint64> writers;
    for (const TWrittenRow& r : rows) {
        const bool handedOver = r.Run == 2 && std::fabs(r.Start - run2Own.back().Start) < 1e-8;
        EXPECT_EQ(r.Writers.size(), handedOver ? 2u : 1u) << "row of element " << r.Item;
        writers.insert(r.Writers.begin(), r.Writers.end());
    }
    EXPECT_EQ(writers.size(), 2u);
    // Nothing went wrong, so nothing was told.
    EXPECT_TRUE(StatisticsHints(ownHints).empty()) << ownHints.join("\n").toStdString();
    EXPECT_TRUE(StatisticsHints(otherHints).empty()) << otherHints.join("\n").toStdString();
}

// This workstation's link to the server freezes across element changes; the
// other takes the statistics over, going on with the row running then. When
// the link is back this workstation writes nothing of the rows meanwhile,
// not even the row whose insert the freeze cut off; when the other closes it
// takes them over again.
TEST_F(TubingStatServerEndToEnd, ARowIsNeverRewrittenByAnotherStation) {
    Hints().ClearHints();
    QObject* service = SecondaryServices->GetService("TTubingStatService");
    ASSERT_TRUE(service);
    ASSERT_TRUE(Advance(Trip.RunInEnd(1)));
    // The other reaches the server without the relay.
    TOtherStation other;
    ASSERT_TRUE(other.Start(Sim->Port(), Server.Address()));
    ASSERT_TRUE(other.Run(Trip.RunInEnd(1)));
    ASSERT_TRUE(Together(other, Trip.RunInEnd(2)));
    EXPECT_TRUE(IsWriter(service));

    // Frozen until the other takes over, once this one has been silent long
    // enough on the server's clock.
    Relay->Stall(true);
    Longest = 0;
    QElapsedTimer frozen;
    frozen.start();
    while (!other.Writer() && frozen.elapsed() < 90000) ASSERT_TRUE(Paced({&other}, Reached + 1, 400));
    EXPECT_LT(Longest, 5000) << "the main thread waited for the frozen link";
    EXPECT_TRUE(Wells->Lost());
    EXPECT_TRUE(other.Writer()) << "the other workstation did not take over";

    // The link is back: the database opens again, and the rows held go to nobody.
    Relay->Stall(false);
    NextAttemptDue();
    ASSERT_TRUE(TickUntil([&] { return Wells->Connected(); }));
    ASSERT_TRUE(Together(other, Reached + 30));
    EXPECT_FALSE(IsWriter(service));
    EXPECT_TRUE(other.Writer());

    // The other closes; this workstation takes over and pulls out.
    const QStringList otherHints = other.HintTexts();
    const qint64 otherPid = other.Pid();
    ASSERT_TRUE(other.Quit());
    ASSERT_TRUE(Advance(Reached + 15));
    EXPECT_TRUE(IsWriter(service));
    ASSERT_TRUE(Advance(Trip.PullOutEnd(1)));
    TSensorDataStream* s = TimeStream();
    ASSERT_TRUE(s);
    const double steps = StepsOf(*s);
    const QStringList ownHints = OwnHintTexts();
    const int64_t end = Reached;
    Close();

    const std::vector<TWrittenRow> rows = WrittenRows(WellDatabase());
    ExpectOneSetOfRows(rows, At(0), At(double(end)));
    std::set<qint64> writers;
    int handedOver = 0;
    for (const TWrittenRow& r : rows) {
        // Written by one program, but for the rows running at the two handovers.
        EXPECT_LE(r.Writers.size(), 2u) << "row of element " << r.Item;
        if (r.Writers.size() == 2) ++handedOver;
        writers.insert(r.Writers.begin(), r.Writers.end());
    }
    EXPECT_LE(handedOver, 2);
    EXPECT_EQ(writers, (std::set<qint64>{qint64(getpid()), otherPid}));
    // No step lost in the handovers.
    double sum = 0;
    for (const TWrittenRow& r : rows) sum += r.Common;
    EXPECT_GE(sum * 3600, steps * 3600 - 1e-6);
    // This workstation told that its rows wait for the database, and nothing
    // with the engine's words; the other told nothing.
    for (const QString& t : ownHints) {
        EXPECT_FALSE(t.contains("violation") || t.contains("conflict") || t.contains("PRIMARY")) << t.toStdString();
        if (t.contains("статистик", Qt::CaseInsensitive)) EXPECT_TRUE(t.contains("будет записана")) << t.toStdString();
    }
    EXPECT_TRUE(StatisticsHints(otherHints).empty()) << otherHints.join("\n").toStdString();
}
// The claim's changes of hands (the first claim too), as the server saw them.
int ClaimChanges(const QString& database) {
    return OtherAttachment(database).Scalar("select count(*) from CLAIMAUDIT").toInt();
}

void AuditClaims(const QString& database) {
    RunSql({"create table CLAIMAUDIT (STATION varchar(40), CHANGED timestamp)",
            "create trigger TUBINGSTATWRITER_AUDIT for TUBINGSTATWRITER active after insert or update position 20 as "
            "begin if (inserting or old.STATION is distinct from new.STATION) then "
            "insert into CLAIMAUDIT values (new.STATION, current_timestamp); end"},
           database);
}

// The writer's link freezes right after its update of the claim row, before
// it has the row count: the server answers the update (a trigger there tells
// the test, which stalls the relay once that answer went through), then
// nothing more. The writer's main thread waits no longer than one call's
// bound; the claim row the frozen attachment still holds on the server does
// not keep the others out: another workstation writes within 70 s, and the
// rows are whole.
TEST_F(TubingStatServerEndToEnd, FrozenLinkAfterTheClaimUpdateNeverHangs) {
    QObject* service = SecondaryServices->GetService("TTubingStatService");
    ASSERT_TRUE(service);
    RunSql({"create table FREEZEARM (N integer)", "create table FREEZESIGNAL (N integer)",
            "create trigger TUBINGSTATWRITER_FREEZE for TUBINGSTATWRITER active after update position 30 as "
            "declare t timestamp; begin "
            "if (exists(select 1 from FREEZEARM) and old.STATION = new.STATION and old.STATTIME <> new.STATTIME) then begin "
            "in autonomous transaction do begin delete from FREEZEARM; insert into FREEZESIGNAL values (1); end "
            "t = cast('NOW' as timestamp); "
            "while (datediff(millisecond from t to cast('NOW' as timestamp)) < 300) do t = t; end end"},
           WellDatabase());
    ASSERT_TRUE(Advance(Trip.RunInEnd(1)));
    TOtherStation other;
    ASSERT_TRUE(other.Start(Sim->Port(), Server.Address()));
    ASSERT_TRUE(other.Run(Trip.RunInEnd(1)));
    ASSERT_TRUE(Together(other, Trip.RunInEnd(1) + 6));
    ASSERT_TRUE(IsWriter(service));

    // The watcher stalls the relay as soon as the server has the update; it
    // lets go after a bound, so that a writer that waits without end cannot
    // hold the test for ever.
    using TClock = std::chrono::steady_clock;
    std::atomic<bool> frozen{false}, stop{false};
    std::atomic<TClock::rep> frozenAt{0};
    const auto since = [&frozenAt] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now().time_since_epoch() -
                                                                     TClock::duration(frozenAt.load()))
            .count();
    };
    std::thread watcher([&, database = WellDatabase()] {
        TDataConnection db = OtherAttachment(database);
        QElapsedTimer bound;
        bound.start();
        while (!stop && bound.elapsed() < 150000) {
            if (!frozen && db.Scalar("select count(*) from FREEZESIGNAL").toInt() > 0) {
                Relay->StallAfterNextAnswer();
                frozenAt = TClock::now().time_since_epoch().count();
                frozen = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(frozen ? 100 : 3));
        }
        Relay->Stall(false);
    });
    struct TJoin {
        std::thread& Thread;
        std::atomic<bool>& Stop;
        ~TJoin() {
            Stop = true;
            Thread.join();
        }
    } join{watcher, stop};
    RunSql({"insert into FREEZEARM values (1)"}, WellDatabase());

    // The writer's next write of the mark with its records meets the freeze.
    Watch.Reset();
    for (int k = 0; k < 40 && !(frozen && Relay->Stalled()); ++k) ASSERT_TRUE(Advance(Reached + 1));
    ASSERT_TRUE(frozen && Relay->Stalled());
    ASSERT_TRUE(Paced({&other}, Reached + 5, 400));
    EXPECT_TRUE(Wells->Lost()) << "the writer met the frozen link";
    // The other takes over once the writer has been silent long enough on the server's clock.
    while (!other.Writer() && since() < 90000) ASSERT_TRUE(Paced({&other}, Reached + 1, 400));
    EXPECT_TRUE(other.Writer());
    EXPECT_LE(since(), 70000) << "another workstation writes within 70 s";
    EXPECT_LE(Watch.Longest(), 3000 + 400) << "the main thread stood still longer than one call may wait";

    // The link comes back: the first workstation shows what the other writes.
    Relay->Stall(false);
    NextAttemptDue();
    ASSERT_TRUE(TickUntil([&] { return Wells->Connected(); }));
    ASSERT_TRUE(Together(other, Reached + 12));
    EXPECT_FALSE(IsWriter(service));
    EXPECT_TRUE(other.Writer());
    TSensorDataStream* s = TimeStream();
    ASSERT_TRUE(s);
    const std::vector<TRowTimes> want = RecordedRows(*s);
    CloseWorkstation();
    ASSERT_TRUE(other.Quit());
    std::vector<double> surveyDepth;
    std::array<double, 8> stored{};
    ExpectEveryRowWhole(StoredRows(surveyDepth, stored, WellDatabase()), want);
}

// The writer's link freezes for 90 s while two workstations on slow links
// wait. The claim goes to one of them once, and the first does not take it
// back when its link returns; no element's row is split by the handover and
// no second is lost.
TEST_F(TubingStatServerEndToEnd, OneOutageOneHandover) {
    QObject* service = SecondaryServices->GetService("TTubingStatService");
    ASSERT_TRUE(service);
    AuditClaims(WellDatabase());
    TStallingRelay slow(Server.Port());
    ASSERT_NE(slow.Port(), 0);
    slow.SetLink(200, 30 * 1024);
    const QString slowServer = QStringLiteral("127.0.0.1/%1").arg(slow.Port());
    ASSERT_TRUE(Advance(Trip.RunInEnd(1)));
    TOtherStation second, third;
    ASSERT_TRUE(second.Start(Sim->Port(), slowServer));
    ASSERT_TRUE(third.Start(Sim->Port(), slowServer));
    ASSERT_TRUE(Paced({&second, &third}, Trip.RunInEnd(1) + 4, 0));
    ASSERT_TRUE(IsWriter(service));
    const int before = ClaimChanges(WellDatabase());

    Relay->Stall(true);
    QElapsedTimer frozen;
    frozen.start();
    while (frozen.elapsed() < 90000) ASSERT_TRUE(Paced({&second, &third}, Reached + 1, 400));
    EXPECT_TRUE(second.Writer() != third.Writer()) << "one of the waiting workstations writes";
    Relay->Stall(false);
    NextAttemptDue();
    ASSERT_TRUE(TickUntil([&] { return Wells->Connected(); }));
    ASSERT_TRUE(Paced({&second, &third}, Reached + 15, 0));
    EXPECT_FALSE(IsWriter(service));
    EXPECT_LE(ClaimChanges(WellDatabase()) - before, 2);
    EXPECT_GE(ClaimChanges(WellDatabase()) - before, 1);
    TSensorDataStream* s = TimeStream();
    ASSERT_TRUE(s);
    const std::vector<TRowTimes> want = RecordedRows(*s);
    CloseWorkstation();
    ASSERT_TRUE(second.Quit());
    ASSERT_TRUE(third.Quit());
    std::vector<double> surveyDepth;
    std::array<double, 8> stored{};
    ExpectEveryRowWhole(StoredRows(surveyDepth, stored, WellDatabase()), want);
}
// Three workstations on one server through a whole trip cycle, two of them
// (this one, which writes, and another) behind links of 200 ms each way and
// 30 KB/s: no main thread stands still over 0.5 s, however slow the link,
// and the rows are those the records give.
TEST_F(TubingStatServerEndToEnd, SlowLinkStationsStayLive) {
    QObject* service = SecondaryServices->GetService("TTubingStatService");
    ASSERT_TRUE(service);
    Relay->SetLink(200, 30 * 1024);
    TStallingRelay slow(Server.Port());
    ASSERT_NE(slow.Port(), 0);
    slow.SetLink(200, 30 * 1024);
    TOtherStation second, third;
    ASSERT_TRUE(second.Start(Sim->Port(), QStringLiteral("127.0.0.1/%1").arg(slow.Port())));
    ASSERT_TRUE(third.Start(Sim->Port(), Server.Address()));
    second.Still();
    third.Still();
    Watch.Reset();

    const int64_t end = Trip.CycleRecords() + 2;
    ASSERT_TRUE(Paced({&second, &third}, end, 0));
    EXPECT_TRUE(IsWriter(service));
    EXPECT_FALSE(second.Writer());
    EXPECT_FALSE(third.Writer());
    const qint64 still[] = {Watch.Longest(), second.Still(), third.Still()};
    for (size_t i = 0; i < std::size(still); ++i) {
        EXPECT_GE(still[i], 0) << "station " << i + 1 << " did not tell";
        EXPECT_LE(still[i], 500) << "station " << i + 1 << " stood still";
    }
    std::cout << "[ stills   ] " << still[0] << " " << still[1] << " " << still[2] << " ms" << std::endl;
    TSensorDataStream* s = TimeStream();
    ASSERT_TRUE(s);
    const std::vector<TRowTimes> want = RecordedRows(*s);
    // Every stand in and out; the bottom stand's row goes on from running in to pulling out.
    ASSERT_GE(want.size(), size_t(2 * Trip.Stands() - 1));
    CloseWorkstation();
    ASSERT_TRUE(second.Quit());
    ASSERT_TRUE(third.Quit());
    std::vector<double> surveyDepth;
    std::array<double, 8> stored{};
    ExpectEveryRowWhole(StoredRows(surveyDepth, stored, WellDatabase()), want);
}
}  // namespace
