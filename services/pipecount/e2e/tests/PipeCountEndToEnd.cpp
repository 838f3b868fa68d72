// Pipe counting through the real default configuration: the service groups
// load the acquisition client and pipe counting by class name from their
// packages (this program links neither); the simulator on loopback runs a
// string in and out stand by stand over a tally in the embedded well database;
// ticks driven by hand.
#include "AcqSim.h"
#include "AcqSimTripping.h"
#include "AcquisitionTestSupport.h"
#include "MainThreadWatch.h"
#include "RegIniFile.h"
#include "StallingRelay.h"
#include "TestFirebirdServer.h"
#include "TrippingWell.h"
#include "WKConsts.h"
#include "WKServices.h"
#include "WellDatabaseSupport.h"
#include "dm_Service.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <optional>

namespace {
const TDateTime kStart = EncodeDate(2026, 12, 8) + EncodeTime(6, 0, 0, 0);
TDateTime At(double seconds) { return kStart + seconds / 86400.0; }

// What the computed sensors must hold with n stands in and the bit standing.
struct TWant {
    int Count;
    double BitPos, PipeLength, Kelly, Weight;
};

class PipeCountEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        InitWKConsts({}, BinDir() + "/Welvista2");
        ASSERT_TRUE(QFile::copy(BinDir() + "/LocalDB/WK.db", Dir.path() + "/WK.db"));
        Module.emplace(Dir.path() + "/WK.db");
        TdmService::SetCurrent(&*Module);
        Trip.Lengths = {9.5, 9.75, 9.25, 9.5};
        Wells = std::make_unique<TdmWells>();
        ASSERT_TRUE(Wells->Connected());
        WriteTrippingWell(Trip.Lengths);
        Wells->UpdateCurrentObjects();
        ASSERT_TRUE(Wells->FRunActive);
        StartSimulator(0);
    }
    void TearDown() override {
        StopGroups();
        Sim.reset();
        Wells.reset();
        TdmService::SetCurrent(nullptr);
    }

    // A simulator whose record 0 is record `offset` of the scenario.
    void StartSimulator(int64_t offset) {
        Sim.reset();
        Sim = std::make_unique<TAcqSim>(AcqSimDefaultConfig(At(double(offset))));
        Sim->SetValueSource([trip = Trip, offset](const QString&, uint16_t gid, int64_t k) {
            const double v = trip.Value(gid, k + offset);
            return std::isnan(v) ? TAcqSim::Value(gid, k + offset) : float(v);
        });
        Offset = offset;
        Sim->SetTime(At(double(offset)));
        Sim->Start();
        TRegIniFile reg(WKRegistryKey);
        reg.WriteString("TCPClient", "RemoteIP", "127.0.0.1");
        reg.WriteInteger("TCPClient", "Port", Sim->Port());
    }

    void StartGroups() {
        // The default loader: the Services rows and class modules of the current local database.
        SetServiceLoader({});
        PrimaryServices = std::make_unique<TPrimarySerivces>("Welvista", false);
        SecondaryServices = std::make_unique<TSecondaryServices>("Welvista", false);
        Wells->RegisterService();
        NotifyServices(seStartLogging, nullptr);
        // Pipe counting reads its tally on the well module's worker.
        ASSERT_TRUE(WaitForEvents([this] { return Wells->Reads() == 0; }));
    }
    void StopGroups() { FreeServicesAndNetwork(); }

    TSensorDataStream* TimeStream() const { return SecondaryServices->Streams().GetStreamByID("Time1s.1001"); }

    // Records up to scenario record k arrive, tick by tick.
    bool RunTo(int64_t k) {
        Sim->SetTime(At(double(k) + 0.5));
        return WaitFor([&] {
            SecondaryServices->ProcessTimer();
            TSensorDataStream* s = TimeStream();
            return s && s->TotalCount() >= k - Offset + 1;
        });
    }

    double Sum(int n) const { return Trip.StringLength(n); }

    void Expect(const TWant& w) {
        TSensorDataStream* s = TimeStream();
        ASSERT_TRUE(s);
        const int i = s->GetDataCount() - 1;
        auto value = [&](int gid) {
            TSensorDataArray* a = s->GetSensor(gid);
            EXPECT_TRUE(a) << gid;
            return a ? a->GetValue(i) : std::nan("");
        };
        auto state = [&](int gid) { return s->GetSensor(gid)->GetState(i); };
        EXPECT_EQ(value(120), w.Count);
        EXPECT_NEAR(value(115), w.BitPos, 1e-4);
        EXPECT_NEAR(value(121), w.PipeLength, 1e-4);
        EXPECT_NEAR(value(110), Sum(w.Count), 1e-4);
        EXPECT_EQ(value(111), w.Count);
        EXPECT_NEAR(value(204), w.Weight, 1e-6);
        if (w.Count > 0) {
            EXPECT_NEAR(value(124), w.BitPos - Sum(w.Count), 1e-4);
            EXPECT_NEAR(value(126), Sum(w.Count) + w.Kelly, 1e-4);
            EXPECT_EQ(state(126), ssCalculated);
        } else {
            EXPECT_EQ(state(124), ssEmpty);
            EXPECT_EQ(state(126), ssEmpty);
        }
        EXPECT_EQ(state(110), ssCalculated);
    }
    TWant In(int n, double kelly = 12) const {
        return {n, Sum(n), n > 0 ? Trip.Lengths[size_t(n - 1)] : 0, kelly, 30 * Sum(n) / 1000};
    }

    TTempXdgHome Home;
    QTemporaryDir Dir;
    std::optional<TdmService> Module;
    std::unique_ptr<TdmWells> Wells;
    std::unique_ptr<TAcqSim> Sim;
    TAcqSimTripping Trip;
    int64_t Offset = 0;
};

TEST_F(PipeCountEndToEnd, StandByStandInAndOut) {
    StartGroups();
    ASSERT_TRUE(SecondaryServices->GetService("TWKTCPClientService"));
    ASSERT_TRUE(SecondaryServices->GetService("TPipeCountService"));
    EXPECT_EQ(SecondaryServices->Service(0), SecondaryServices->GetService("TWKTCPClientService"));
    EXPECT_EQ(SecondaryServices->Service(1), SecondaryServices->GetService("TPipeCountService"));

    ASSERT_TRUE(RunTo(Trip.RunInEnd(0)));
    Expect(In(0));
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(RunTo(Trip.RunInEnd(n)));
        Expect(In(n));
    }

    // The record that made the count 2.
    TDateTime countTime = 0;
    {
        TSensorDataStream* s = TimeStream();
        for (int i = 0; i < s->GetDataCount() && countTime == 0; ++i)
            if (s->GetSensor(120)->GetValue(i) == 2) countTime = s->GetSensor(0)->GetValue(i);
        ASSERT_GT(countTime, 0);
    }

    // The groups start again, as at a restart of the program, while the
    // server runs on: the history fetched at connect holds the two stands
    // run in, which the stored count already took into account. Which count
    // the records before the stored count's had is not known: they get none,
    // not the count of now; their bit position is measured all the same.
    StopGroups();
    StartGroups();
    ASSERT_TRUE(RunTo(Trip.RunInEnd(2)));
    ASSERT_EQ(TimeStream()->GetSensor(0)->GetValue(0), At(0)) << "the whole trip so far came again";
    Expect({2, Sum(2), 0, 12, 30 * Sum(2) / 1000});
    TSensorDataStream* s = TimeStream();
    for (int i = 0; i < s->GetDataCount(); ++i) {
        SCOPED_TRACE(i);
        const TDateTime time = s->GetSensor(0)->GetValue(i);
        if (time < countTime - 1e-9) {
            for (int gid : {120, 110, 111, 204}) EXPECT_EQ(s->GetSensor(gid)->GetState(i), ssEmpty) << gid;
        } else {
            EXPECT_EQ(s->GetSensor(120)->GetValue(i), 2);
        }
        const int64_t k = std::llround((time - At(0)) * 86400.0);
        EXPECT_NEAR(s->GetSensor(115)->GetValue(i), Trip.BitPos(k), 1e-3);
    }

    // A new kelly length reaches the service through the database event.
    bool runsEvent = false;
    QObject::connect(Wells.get(), &TdmWells::DatabaseEvent, [&](const QString& name) {
        if (name == "RUNS") runsEvent = true;
    });
    RunSql({"update RUNS set KELLYLENGTH = 15.5 where WELLID = 1 and RUNNO = 1"});
    ASSERT_TRUE(WaitForEvents([&] { return runsEvent && Wells->Reads() == 0; }));

    for (int n = 3; n <= Trip.Stands(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(RunTo(Trip.RunInEnd(n)));
        Expect(In(n, 15.5));
    }
    for (int n = Trip.Stands() - 1; n >= 0; --n) {
        SCOPED_TRACE(-n);
        ASSERT_TRUE(RunTo(Trip.PullOutEnd(n)));
        TWant w = In(n, 15.5);
        w.PipeLength = Trip.Lengths[size_t(n)];
        Expect(w);
    }
}

// The well database on a server behind a slow link (200 ms each way, 30 KB/s):
// a run changed by another workstation, and the database opened again after
// a loss, have pipe counting read its tally on the well module's worker while
// the main thread goes on. The new kelly length shows once read, and the count
// of the string run in and pulled out stand by stand is the one its lengths
// give throughout.
TEST_F(PipeCountEndToEnd, TallyReadLeavesTheMainThreadFree) {
    if (!FirebirdServerInstalled()) GTEST_SKIP() << "The Firebird server (firebird3.0-server) is not installed.";
    TTestFirebirdServer server;
    server.Start();
    if (HasFatalFailure()) return;
    TStallingRelay relay(server.Port());
    ASSERT_NE(relay.Port(), 0);
    Wells.reset();
    TdmWells::SetRemoteComputerName(server.Address());
    const QString database = WellDatabaseName();
    WriteTrippingWell(Trip.Lengths, database);
    TdmWells::SetRemoteComputerName(QStringLiteral("127.0.0.1/%1").arg(relay.Port()));
    Wells = std::make_unique<TdmWells>();
    ASSERT_TRUE(Wells->Connected());
    TDateTime now = Now();
    Wells->SetRetryClock([&now] { return now; });
    StartGroups();
    ASSERT_TRUE(RunTo(Trip.RunInEnd(1)));
    Expect(In(1));
    relay.SetLink(200, 30 * 1024);

    // Another workstation changes the run: the services hear of it, and the
    // tally is on its way.
    bool runsEvent = false;
    QObject::connect(Wells.get(), &TdmWells::DatabaseEvent, [&](const QString& name) {
        if (name == "RUNS") runsEvent = true;
    });
    {
        TMainThreadWatch watch;
        RunSql({"update RUNS set KELLYLENGTH = 15.5 where WELLID = 1 and RUNNO = 1"}, database);
        ASSERT_TRUE(WaitForEvents([&] { return runsEvent; }));
        EXPECT_GT(Wells->Reads(), 0) << "the tally was read before the event went on";
        ASSERT_TRUE(WaitForEvents([this] { return Wells->Reads() == 0; }));
        EXPECT_LE(watch.Longest(), 500) << "the main thread stood still (ms)";
    }
    ASSERT_TRUE(RunTo(Trip.RunInEnd(2)));
    Expect(In(2, 15.5));

    // The link freezes and the database is lost; opened again behind the slow
    // link, it brings the run as it was changed meanwhile.
    RunSql({"update RUNS set KELLYLENGTH = 17 where WELLID = 1 and RUNNO = 1"}, database);
    relay.Stall(true);
    Wells->LogMessage(1, 2, 3, QStringLiteral("связь замёрзла"));
    ASSERT_TRUE(WaitForEvents([this] { return Wells->Lost(); }));
    relay.Stall(false);
    {
        TMainThreadWatch watch;
        now += (WellReconnectSeconds + 1) / 86400.0;
        ASSERT_TRUE(WaitForEvents([this] { return Wells->Connected(); }));
        EXPECT_GT(Wells->Reads(), 0) << "the tally was read with the opening";
        ASSERT_TRUE(WaitForEvents([this] { return Wells->Reads() == 0 && Wells->LogJobs() == 0; }));
        EXPECT_LE(watch.Longest(), 500) << "the main thread stood still (ms)";
    }
    for (int n = 3; n <= Trip.Stands(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(RunTo(Trip.RunInEnd(n)));
        Expect(In(n, 17));
    }
    for (int n = Trip.Stands() - 1; n >= 0; --n) {
        SCOPED_TRACE(-n);
        ASSERT_TRUE(RunTo(Trip.PullOutEnd(n)));
        TWant w = In(n, 17);
        w.PipeLength = Trip.Lengths[size_t(n)];
        Expect(w);
    }
    // The module and the groups leave the server while it runs.
    StopGroups();
    Wells.reset();
}
}  // namespace
