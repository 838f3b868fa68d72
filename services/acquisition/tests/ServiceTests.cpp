// The acquisition client service against the simulator, with the default
// configuration database for its Streams rows.
#include "AcqSim.h"
#include "AcquisitionTestSupport.h"
#include "MainWindowHost.h"
#include "ModalDialogs.h"
#include "RegIniFile.h"
#include "TestSupport.h"
#include "UIServices.h"
#include "WKConsts.h"
#include "WKHints.h"
#include "WKTCPClientService.h"
#include "WKWells.h"
#include "dm_Service.h"
#include "fm_TCPCLSetup.h"

#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>

namespace {
const TDateTime kStart = EncodeDate(2026, 12, 8) + EncodeTime(22, 0, 0, 0);
// The time the given number of seconds after kStart, in days as TDateTime counts them.
TDateTime At(double seconds) { return kStart + seconds / 86400.0; }

TEST(TCPClientService, BufferCapacity) {
    // Each row: buffer hours, record period in ms, whether the stream is date-time, and the
    // capacity expected. Date-time streams get hours × 3600000 / period, with 24 h at 1000 ms
    // giving 86400; streams that are not date-time get 15000 whatever the hours or period.
    const struct {
        int Hours;
        double Period;
        bool DateTime;
        int Capacity;
    } cases[] = {
        {24, 1000, true, 86400}, {24, 2000, true, 43200}, {24, 1000, false, 15000}, {24, 50, false, 15000},
        {24, 0, true, 86400},  // no period: one second assumed
        {24, 500, true, 172800}, {24, 250, true, 345600}, {1, std::nan(""), true, 3600},
        // Periods in whole seconds, halves to the even neighbour.
        {24, 1500, true, 43200}, {24, 2500, true, 43200}, {24, 1499, true, 86400}, {36, 3500, true, 32400},
        {1, 1e300, true, 1},
        // Hours beyond the setup dialog's 1 to 36, and periods below 1 ms, are taken as those bounds.
        {596523, 1000, true, 129600}, {0, 1000, true, 3600}, {-7, 2000, true, 1800}, {2147483647, 500, true, 259200},
        {1, 0.0009, true, 3600000}, {1, -3, true, 3600}, {596523, 1000, false, 15000},
    };
    // Worked rows: 1500 ms rounds to 2 s, giving 86400 / 2 = 43200, as does 2500 ms; 3500 ms
    // rounds to 4 s, giving 36 × 3600 / 4 = 32400. A period of 0, NaN or −3 ms counts as one
    // second, and 1e300 ms still leaves a capacity of 1.
    for (const auto& c : cases)
        EXPECT_EQ(StreamBufferCapacity(c.Hours, c.Period, c.DateTime), c.Capacity) << c.Hours << " " << c.Period;

    // What was cut is told; settings within bounds tell nothing.
    EXPECT_EQ(StreamBufferSize(24, 1000, true, 8).Clamped, "");
    // The message names the hours asked for and the 36 used in their place.
    EXPECT_EQ(StreamBufferSize(596523, 1000, true, 8).Clamped, "размер буфера 596523 ч вне пределов 1–36 ч, взято 36 ч");
    EXPECT_EQ(StreamBufferSize(2, 0.0009, true, 8).Clamped, "период 0.0009 мс меньше 1 мс, взято 1 мс");
    // A window no memory holds: at most half the memory for all its arrays, never beyond an array's limit.
    const TStreamBufferSize huge = StreamBufferSize(36, 1, true, 1 << 20);
    EXPECT_LT(huge.Capacity, 36 * 3600000);
    EXPECT_GE(huge.Capacity, 1);
    EXPECT_TRUE(huge.Clamped.endsWith("129600000 записей не поместятся в памяти компьютера")) << huge.Clamped.toStdString();
    // Even at the smallest fourth argument the capacity stays within MaxArrayCapacity.
    EXPECT_LE(StreamBufferSize(36, 1, true, 1).Capacity, MaxArrayCapacity);
}

// A listener of the notifier service.
class TListener : public QObject, public IWKNotification {
public:
    // Records each event, then keeps the base class's handling of it.
    void Notify(TServiceEvent Event, void* Sender) override {
        Events.append(Event);
        IWKNotification::Notify(Event, Sender);
    }
    void OnWellsChanged(const QString& Wells) override { WellsTexts.append(Wells); }
    QList<TServiceEvent> Events;
    QStringList WellsTexts;
};

class TCPClientServiceTest : public testing::Test {
protected:
    TCPClientServiceTest() {
        // The test executable's own directory stands as the program's directory for the constants.
        InitWKConsts({}, BinDir() + "/acquisition_tests");
        // The shipped configuration database is copied into a temporary directory, so the tests'
        // writes leave the original alone.
        QFile::copy(BinDir() + "/LocalDB/WK.db", Db.path() + "/WK.db");
        Module = std::make_unique<TdmService>(Db.path() + "/WK.db");
        // The service reads its Streams rows through the current module, which must be set before
        // any service is made.
        TdmService::SetCurrent(Module.get());
    }
    ~TCPClientServiceTest() override {
        // The service goes before the simulator it is connected to, and both before the module
        // stops being current.
        Service.reset();
        Sim.reset();
        TdmService::SetCurrent(nullptr);
    }
    // Writes the simulator's address and port to the TCPClient section, so StartSim must come
    // before StartService for the service to read them.
    void StartSim(TAcqSimConfig config, double seconds) {
        Sim = std::make_unique<TAcqSim>(std::move(config));
        Sim->SetTime(At(seconds));
        Sim->Start();
        TRegIniFile reg(WKRegistryKey);
        reg.WriteString("TCPClient", "RemoteIP", "127.0.0.1");
        reg.WriteInteger("TCPClient", "Port", Sim->Port());
    }
    TWKTCPClientService& StartService() {
        Service = std::make_unique<TWKTCPClientService>();
        // Polls often so the waits in these tests stay short.
        Service->Client().ChangeSettings([&](TWK2TClientSettings& settings) { settings.PollPeriod = 20; });
        return *Service;
    }
    // A single one-second stream of the server's short ID 5 with six GIDs, none of the default
    // configuration's other streams.
    static TAcqSimConfig OneStream() {
        TAcqSimConfig c = AcqSimDefaultConfig(kStart);
        c.Streams = {{"Time1s", "5", {101, 102, 103, 122, 1200, 1303}, 1000}};
        return c;
    }

    TTempXdgHome Home;
    QTemporaryDir Db;
    std::unique_ptr<TdmService> Module;
    std::unique_ptr<TAcqSim> Sim;
    std::unique_ptr<TWKTCPClientService> Service;
    // The stream list that CreateStreams fills and Poll feeds.
    TWKStreamList List;
};

TEST_F(TCPClientServiceTest, StreamsFromServerStructuresAndLocalRows) {
    TAcqSimConfig config = AcqSimDefaultConfig(kStart);
    config.Streams.push_back({"Pump", "5", {1200, 1303}, 1000});  // no local row
    StartSim(config, 59.5);
    TWKTCPClientService& s = StartService();
    // Three streams: the default Time1s and Depth of short ID 5 and the added Pump, all under well
    // 1001.
    ASSERT_TRUE(WaitFor([&] { return s.Client().GetStreams(false).size() == 3; }));
    s.CreateStreams(List);
    ASSERT_EQ(List.Count(), 3);

    TSensorDataStream* time = List.GetStreamByID("Time1s.1001");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->DataClass(), "SrcTime");
    EXPECT_EQ(time->MainGID(), 0);
    // 24 buffer hours of one-second records: 24 × 3600 = 86400.
    EXPECT_EQ(time->GetCapacity(), 86400);
    EXPECT_EQ(time->Name(), "Данные по времени (1 с)");
    ASSERT_TRUE(time->GetSensor(0));
    EXPECT_TRUE(time->GetSensor(0)->ClassType().InheritsFrom(TSensorDateTimeArray::Class));
    ASSERT_TRUE(time->GetSensor(122));
    EXPECT_TRUE(time->GetSensor(122)->ClassType().InheritsFrom(TOpCodesDataArray::Class));
    // The six server GIDs and the time array under GID 0.
    EXPECT_EQ(time->Count(), 7);

    TSensorDataStream* depth = List.GetStreamByID("Depth.1001");
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->DataClass(), "Depth");
    EXPECT_EQ(depth->MainGID(), 101);
    // A depth stream is not a date-time stream, so its capacity is the fixed 15000 and it has no
    // time array.
    EXPECT_EQ(depth->GetCapacity(), 15000);
    EXPECT_FALSE(depth->GetSensor(0));

    // Without a row: a date-time stream of the class consumers look for, a
    // capacity of one-second records and a time array for its main GID.
    TSensorDataStream* pump = List.GetStreamByID("Pump.1001");
    ASSERT_TRUE(pump);
    EXPECT_EQ(pump->DataClass(), "SrcTime");
    EXPECT_EQ(pump->Name(), "Pump.1001");
    EXPECT_EQ(pump->GetCapacity(), 86400);
    EXPECT_TRUE(pump->GetSensor(0));

    // Hidden time streams never become streams; a second pass adds nothing.
    EXPECT_FALSE(List.GetStreamByID("Time5s.1001"));
    // Streams already in the list are found by ID and not added twice.
    s.CreateStreams(List);
    EXPECT_EQ(List.Count(), 3);
}

TEST_F(TCPClientServiceTest, ConfiguredStreamOutlastsALongStreamList) {
    // 300 streams nobody set up, listed before the depth stream of a local row.
    TAcqSimConfig config = AcqSimDefaultConfig(kStart);
    const TAcqSimStream depth = config.Streams[1];
    config.Streams.clear();
    // With these 300 in front, the client's list of kWK2TMaxStreams streams can only hold Depth.5
    // if configured streams are kept before the others.
    for (int i = 0; i < 300; ++i) config.Streams.push_back({QStringLiteral("Junk%1").arg(i), "5", {500}, 1000});
    config.Streams.push_back(depth);
    StartSim(config, 59.5);
    TWKTCPClientService& s = StartService();
    ASSERT_TRUE(WaitFor([&] {
        // Each wait round creates any stream now known and drains the queue, as the service's
        // ticks would.
        s.CreateStreams(List);
        s.Poll(List);
        const TSensorDataStream* st = List.GetStreamByExactID("Depth.1001");
        return st && st->TotalCount() >= 12;
    }));
    // Exactly the 12 depth records of the first minute, none twice.
    EXPECT_EQ(List.GetStreamByExactID("Depth.1001")->TotalCount(), 12);
    EXPECT_EQ(s.Client().GetStreams(false).size(), size_t(kWK2TMaxStreams));
}

TEST_F(TCPClientServiceTest, BareAndSuffixedServerStreamsStayApartAndKeepTheRecordTime) {
    // A well's stream listed before a bare stream of the same name, whose
    // structure also carries GID 0.
    TAcqSimConfig config = AcqSimDefaultConfig(kStart);
    // Both are named Time1s: one of short ID 5, which becomes Time1s.1001, and a bare one that
    // stays Time1s.
    config.Streams = {{"Time1s", "5", {101}, 1000}, {"Time1s", "", {0, 101}, 1000}};
    // At 9.5 s each stream has records 0 to 9, hence 20 queued.
    StartSim(config, 9.5);
    TWKTCPClientService& s = StartService();
    ASSERT_TRUE(WaitFor([&] { return s.Client().QueuedRecords() == 20; }));
    s.CreateStreams(List);
    ASSERT_EQ(List.Count(), 2);
    s.Poll(List);
    for (const auto& [local, server] : {std::pair<QString, QString>{"Time1s.1001", "Time1s.5"}, {"Time1s", "Time1s"}}) {
        TSensorDataStream* st = List.GetStreamByExactID(local);
        ASSERT_TRUE(st) << local.toStdString();
        ASSERT_EQ(st->TotalCount(), 10) << local.toStdString();
        // The time array holds the record time, never a value the server put under GID 0.
        for (int k = 0; k < 10; ++k) ASSERT_EQ(st->GetSensor(0)->GetValue(k), Sim->RecordTime(server, k)) << k;
    }
}

TEST_F(TCPClientServiceTest, DrainsAtMost1025RecordsATick) {
    // At 2999.5 s the one stream has made records 0 to 2999, 3000 in all.
    StartSim(OneStream(), 2999.5);
    TWKTCPClientService& s = StartService();
    ASSERT_TRUE(WaitFor([&] { return s.Client().QueuedRecords() == 3000; }));
    s.CreateStreams(List);
    TSensorDataStream* st = List.GetStreamByID("Time1s.1001");
    ASSERT_TRUE(st);
    // 1025 a poll: 1025, then 2050, then the remaining 950 to reach 3000.
    for (int want : {1025, 2050, 3000}) {
        s.Poll(List);
        EXPECT_EQ(st->TotalCount(), want);
    }
    ASSERT_EQ(st->GetDataCount(), 3000);
    const TGIDArray gids = {101, 102, 103, 122, 1200, 1303};
    for (int k = 0; k < 3000; ++k) {
        ASSERT_EQ(st->GetSensor(0)->GetValue(k), Sim->RecordTime("Time1s.5", k)) << k;
        for (uint16_t gid : gids) {
            TSensorDataArray* a = st->GetSensor(gid);
            const float want = TAcqSim::Value(gid, k);
            // A NaN value from the server is stored as an error state rather than a value.
            if (std::isnan(want)) {
                ASSERT_EQ(a->GetState(k), ssError) << gid << " " << k;
            } else {
                ASSERT_EQ(a->GetState(k), ssNormal);
                ASSERT_EQ(a->GetValue(k), double(want)) << gid << " " << k;
            }
        }
    }
    EXPECT_EQ(st->GetSensor(122)->GetValue(0), 3.0);  // drilling
}

// While a backlog drains (the client waits for room in its queue, which the
// service empties 1025 records a tick), the state calls the connection
// working; every record of both streams reaches its stream.
TEST_F(TCPClientServiceTest, StateDuringBacklogSaysConnected) {
    // 10,800 s at one second and at five seconds give these counts, 12,960 records to take.
    StartSim(AcqSimDefaultConfig(kStart), 3 * 3600 - 0.5);  // 10,800 one-second and 2,160 depth records
    // Shared with the client's thread, which may outlive this scope.
    const auto ms = std::make_shared<std::atomic<int64_t>>(0);
    TWK2TCPClientTimeouts timeouts;
    timeouts.Clock = [ms] { return ms->load(); };
    Service = std::make_unique<TWKTCPClientService>(timeouts);
    TWKTCPClientService& s = *Service;
    s.Client().ChangeSettings([&](TWK2TClientSettings& settings) {
        settings.PollPeriod = 20;
        // A queue of 4096 records holds less than a third of the backlog, so the client must wait
        // for room several times.
        settings.MaxQueuedRecords = 4096;
    });
    ASSERT_TRUE(WaitFor([&] { return s.Client().QueuedRecords() >= 4096; }));
    s.CreateStreams(List);
    TSensorDataStream* time = List.GetStreamByID("Time1s.1001");
    TSensorDataStream* depth = List.GetStreamByID("Depth.1001");
    ASSERT_TRUE(time && depth);
    auto done = [&] { return time->TotalCount() == 10800 && depth->TotalCount() == 2160; };
    int ticks = 0;
    // At most 100 ticks, so a drain that stalls fails the test rather than hanging it.
    while (!done() && ticks++ < 100) {
        // A tick of the secondary group: the state as the settings form shows
        // it, then the drain. The client refills between ticks.
        ASSERT_TRUE(WaitFor([&] { return s.Client().QueuedRecords() > 0; }));
        *ms += 200;
        const QString state = s.Client().GetState();
        ASSERT_EQ(state, "Соединение установлено") << "tick " << ticks;
        s.Poll(List);
    }
    ASSERT_TRUE(done()) << time->TotalCount() << " " << depth->TotalCount();
    // 12,960 records at 1025 a tick cannot drain in fewer than 13 ticks.
    EXPECT_GE(ticks, 12);
    for (int k = 0; k < 10800; ++k) ASSERT_EQ(time->GetSensor(0)->GetValue(k), Sim->RecordTime("Time1s.5", k)) << k;
    for (int k = 0; k < 2160; ++k)
        ASSERT_EQ(depth->GetSensor(101)->GetValue(k), double(TAcqSim::Value(101, k))) << k;
    // The client never dropped and reopened its connection while it waited for room.
    EXPECT_EQ(Sim->Connections(), 1);
}

class AcquisitionService : public TCPClientServiceTest {};

// Three hours of history at a start, taken from the server at once and
// drained 1025 records a tick: while the stream is behind the server's newest
// record its values are shown stale, and one hint tells how far the catch-up
// has come; once current, the values are current and the hint goes.
TEST_F(AcquisitionService, CatchUpMarksValuesStaleAndTells) {
    // Records 0 to 10,800, which is 10,801 in all, three hours of one-second records.
    StartSim(OneStream(), 3 * 3600 + 0.5);  // records 0 to 10,800
    Hints().ClearHints();
    TWKTCPClientService& s = StartService();
    ASSERT_TRUE(WaitFor([&] { return s.Client().QueuedRecords() == 10801; }));
    s.CreateStreams(List);
    TSensorDataStream* st = List.GetStreamByID("Time1s.1001");
    ASSERT_TRUE(st);
    TSensorDataArray* depth = st->GetSensor(101);
    // The catch-up hint starts with the server's address and port.
    const QString told = QStringLiteral("Сервер сбора данных 127.0.0.1:%1: догоняем данные сервера: ").arg(Sim->Port());
    auto catchUp = [] {
        QStringList out;
        for (int i = 0; i < Hints().GetCount(); ++i)
            if (Hints().GetHint(i).Message.contains("догоняем")) out << Hints().GetHint(i).Message;
        return out;
    };
    // A tick of the secondary group: the drain at sePoll, the lag at sePostData.
    auto tick = [&] {
        List.ResetNewCounters();
        s.Poll(List);
        s.WatchLag(List);
    };
    tick();
    // One tick takes 1025 of the 10,801 records, and the newest of them is still stale.
    ASSERT_EQ(st->GetDataCount(), 1025);
    EXPECT_TRUE(IsStaleSample(*depth, 1024));
    // 1025 one-second records cover 17 min 5 s, told as 17 min of the 3 h.
    EXPECT_EQ(catchUp(), QStringList{told + "получено 17 мин из 3 ч"});
    for (int i = 0; i < 4; ++i) tick();
    // Five ticks in all: 5 × 1025 = 5125 records, 1 h 25 min 25 s, told as 1 h 25 min.
    ASSERT_EQ(st->GetDataCount(), 5125);
    EXPECT_TRUE(IsStaleSample(*depth, 5124));
    EXPECT_EQ(catchUp(), QStringList{told + "получено 1 ч 25 мин из 3 ч"});
    while (st->GetDataCount() < 10801) tick();
    // Current: the records within a few seconds of the server's newest.
    EXPECT_TRUE(IsStaleSample(*depth, 10794));
    EXPECT_FALSE(IsStaleSample(*depth, 10795));
    EXPECT_FALSE(IsStaleSample(*depth, 10800));
    EXPECT_TRUE(catchUp().isEmpty());
    // And live from there.
    Sim->SetTime(At(3 * 3600 + 1.5));
    ASSERT_TRUE(WaitFor([&] {
        tick();
        return st->GetDataCount() == 10802;
    }));
    EXPECT_FALSE(IsStaleSample(*depth, 10801));
    EXPECT_FALSE(IsStaleSample(*depth, 10795));
    EXPECT_TRUE(catchUp().isEmpty());
}

TEST_F(TCPClientServiceTest, BufferAndFetchHours) {
    // A FetchSize of 0 is stored before the service starts, so it reads 0 rather than its default.
    WKRegIniFile().WriteInteger("TCPClient", "FetchSize", 0);
    StartSim(AcqSimDefaultConfig(kStart), 59.5);
    TWKTCPClientService& s = StartService();
    EXPECT_EQ(s.GetFetchHours(), 0);
    EXPECT_EQ(s.GetBufferHours(), 24);
    ASSERT_TRUE(WaitFor([&] { return s.Client().QueuedRecords() >= 72; }));
    // With no fetch hours the data request carries nothing after the stream's ID and comma.
    EXPECT_TRUE(Sim->RequestTexts().contains("DTime1s.5,"));
    s.Client().ChangeSettings([&](TWK2TClientSettings& settings) { settings.FetchSize = 2; });
    // After the setting changes, the request carries the time of the last record held, 59 s past
    // kStart, and 7200, two hours in seconds.
    ASSERT_TRUE(WaitFor([&] { return Sim->RequestTexts().contains("DTime1s.5, 08.12.2026 22:00:59.000,7200"); }));

    s.CreateStreams(List);
    s.Poll(List);
    TSensorDataStream* time = List.GetStreamByID("Time1s.1001");
    TSensorDataStream* depth = List.GetStreamByID("Depth.1001");
    ASSERT_TRUE(time && depth);
    ASSERT_EQ(time->GetDataCount(), 60);
    ASSERT_EQ(depth->GetDataCount(), 12);
    // The same hours as before keep the stream and its 60 samples.
    s.SetBufferHours(24);  // unchanged: samples kept
    s.CreateStreams(List);
    EXPECT_EQ(time->GetDataCount(), 60);
    s.SetBufferHours(2);
    EXPECT_EQ(WKRegIniFile().ReadInteger("TCPClient", "BufferSize", 0), 2);
    s.CreateStreams(List);
    // Two hours of one-second records: 2 × 3600 = 7200, and the samples of the old buffer are
    // dropped.
    EXPECT_EQ(time->GetCapacity(), 7200);
    EXPECT_EQ(time->GetDataCount(), 0);
    EXPECT_EQ(depth->GetCapacity(), 15000);  // not a date-time stream
    EXPECT_EQ(depth->GetDataCount(), 12);
    s.SetFetchHours(3);
    EXPECT_EQ(WKRegIniFile().ReadInteger("TCPClient", "FetchSize", 0), 3);
}

// A port that is no port number is told, not silently replaced.
TEST_F(TCPClientServiceTest, PortThatIsNoNumberIsTold) {
    // Each case is the stored text, the port the client ends with, and whether a hint tells of the
    // bad value.
    const struct {
        const char* Stored;  // null: no Port value at all
        int Port;
        bool Told;
    } cases[] = {
        {nullptr, 4150, false}, {" 4151 ", 4151, false}, {"abc", 4150, true},
        {"", 4150, true},       {"70000", 4150, true},   {"0", 4150, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored ? c.Stored : "(none)");
        TRegIniFile reg(WKRegistryKey);
        // Each case starts with no Port value, so an earlier case's value never carries over.
        reg.DeleteKey("TCPClient", "Port");
        // Surrounding spaces are allowed, as " 4151 " shows; anything else that is not 1 to 65535
        // falls back to 4150 and is told.
        if (c.Stored) reg.WriteString("TCPClient", "Port", QString::fromLatin1(c.Stored));
        Hints().ClearHints();
        TWKTCPClientService& s = StartService();
        EXPECT_EQ(s.Client().Settings().Port, c.Port);
        QStringList told;
        for (int i = 0; i < Hints().GetCount(); ++i) told << Hints().GetHint(i).Message;
        if (c.Told) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_EQ(told[0], QStringLiteral("Порт сервера сбора данных «%1» (Port в разделе [TCPClient] файла %2) — не "
                                              "номер порта от 1 до 65535; используется порт 4150.")
                                   .arg(QString::fromLatin1(c.Stored), reg.FileName()));
        } else {
            EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
        }
        // Ends this case's service before the next case rewrites the Port value.
        Service.reset();
    }
    Hints().ClearHints();
}

TEST_F(TCPClientServiceTest, NewServerSensorsJoinExistingStreamsAligned) {
    StartSim(OneStream(), 59.5);
    TWKTCPClientService& s = StartService();
    ASSERT_TRUE(WaitFor([&] { return s.Client().QueuedRecords() == 60; }));
    s.CreateStreams(List);
    s.Poll(List);
    TSensorDataStream* st = List.GetStreamByID("Time1s.1001");
    ASSERT_EQ(st->GetDataCount(), 60);
    // The count before the pushed structure, against which the change is waited for.
    const int changesBefore = s.Client().StructureChangeCount();
    Sim->Script(TAcqSimAction(TAcqSimAction::PushStructure, 'D', "Time1s.5").WithStructure({101, 122, 1400}));
    // The client stores the new structure first and counts the change at the end of its poll.
    ASSERT_TRUE(WaitFor([&] {
        return s.Client().GetStreams(false).at(0).Structure == TGIDArray({101, 122, 1400}) &&
               s.Client().StructureChangeCount() > changesBefore;
    }));
    EXPECT_TRUE(s.StructureChanged());
    s.CreateStreams(List);
    // The new GID gets an array as long as the stream, 60 entries for its 60 records, so its
    // entries line up with the record times.
    TSensorDataArray* added = st->GetSensor(1400);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->GetCount(), 60);
    Sim->SetTime(At(61.5));
    // At 61.5 s the server has made records 60 and 61.
    ASSERT_TRUE(WaitFor([&] { return s.Client().QueuedRecords() == 2; }));
    s.Poll(List);
    ASSERT_EQ(st->GetDataCount(), 62);
    EXPECT_EQ(added->GetCount(), 62);
    EXPECT_EQ(added->GetValue(61), double(TAcqSim::Value(1400, 61)));
    // The new sensor has no values for records made before it joined.
    EXPECT_EQ(added->GetState(59), ssEmpty);
    EXPECT_EQ(st->GetSensor(102)->GetState(61), ssEmpty);  // a sensor the server dropped
}

TEST_F(TCPClientServiceTest, ProxyWellsAndActiveWells) {
    TAcqSimConfig config = AcqSimDefaultConfig(kStart);
    // A version text with proxy in it makes the service treat the server as a proxy, which then
    // sends a wells text.
    config.Version = "Acquisition proxy 1";
    StartSim(config, 59.5);
    // The notifier service must exist before the listener is added and before the service starts.
    SecondaryServices = std::make_unique<TSecondaryServices>("AcquisitionTest", false);
    TListener listener;
    SecondaryServices->AddNotification(&listener);
    TWKTCPClientService& s = StartService();
    ASSERT_TRUE(WaitFor([&] { return s.Client().QueuedRecords() >= 72; }));
    s.Notify(seIdle, nullptr);
    s.Notify(sePostData, nullptr);
    // The handshake's wells text reaches the listener as one seWellsChanged with the full text.
    EXPECT_EQ(listener.Events.count(seWellsChanged), 1);
    ASSERT_EQ(listener.WellsTexts.size(), 1);
    EXPECT_TRUE(listener.WellsTexts[0].contains("WELLID=1002"));

    // Given as 1002 then 1001, the wells go to the server as 1001,1002.
    Wells().ActivateWells({"1002", "1001"});
    s.Notify(seRequestWells, nullptr);
    ASSERT_TRUE(WaitFor([&] {
        const QStringList r = Sim->RequestTexts();
        const qsizetype w = r.indexOf("W1001,1002");
        return w >= 0 && w + 1 < r.size();
    }));
    const QStringList r = Sim->RequestTexts();
    // The request right after the wells is L.
    EXPECT_EQ(r[r.indexOf("W1001,1002") + 1], "L");
    SecondaryServices->RemoveNotification(&listener);
    SecondaryServices.reset();
}

TEST_F(TCPClientServiceTest, SettingsFormThroughTheMenu) {
    StartSim(AcqSimDefaultConfig(kStart), 59.5);
    QMainWindow window;
    QMenu* settings = window.menuBar()->addMenu("&НАСТРОЙКА");
    // The settings menu starts disabled; the service's added item enables it.
    settings->menuAction()->setEnabled(false);
    TMainWindowMenuHost host(&window);
    SetMainWindowHost(&host);
    // Dialogs go through the scripted UI, so ScriptDialogOnce runs a callback in place of a user.
    auto ui = std::make_shared<TScriptedUIServices>();
    auto oldUI = SetUIServices(ui);
    TWKTCPClientService& s = StartService();
    ASSERT_TRUE(WaitFor([&] { return s.Client().Connected() && !s.Client().GetStreams(false).empty(); }));
    ASSERT_EQ(settings->actions().size(), 1);
    QAction* item = settings->actions()[0];
    EXPECT_EQ(item->text(), "Настройка соединения TCP/IP...");
    EXPECT_TRUE(settings->menuAction()->isEnabled());

    int shown = 0;
    ui->ScriptDialogOnce("TfmTCPCLSetup", [&](QObject* dialog) {
        auto& f = *qobject_cast<TfmTCPCLSetup*>(dialog);
        ++shown;
        EXPECT_EQ(f.windowTitle(), "Настройка соединения");
        EXPECT_EQ(f.Address(), "127.0.0.1");
        EXPECT_EQ(f.Port(), int(Sim->Port()));
        EXPECT_EQ(f.BufferSize(), 24);
        EXPECT_EQ(f.FetchSize(), 1);
        // The client's state, which turns from a working connection to one
        // without data once the simulator's records have all come.
        f.RefreshState();
        EXPECT_TRUE(f.StateText() == "Соединение установлено" || f.StateText().startsWith("Данные не поступают"))
            << f.StateText().toStdString();
        // Out-of-range values keep the form open with the field's message.
        for (auto [edit, bad] : {std::pair{f.nePort, "70000"}, {f.neBufferSize, "0"}, {f.neFetchSize, "37"}}) {
            const QString good = edit->text();
            edit->setText(bad);
            f.OKBtn->click();
            EXPECT_NE(f.result(), QDialog::Accepted) << bad;
            edit->setText(good);
        }
        // One message for each of the three bad entries, the port's naming its upper bound.
        EXPECT_EQ(ui->Messages.size(), 3);
        EXPECT_TRUE(ui->Messages[0].contains("65535"));
        f.leAccessCode->setText("new");
        f.neBufferSize->setText("2");
        // A fetch of 0 hours is within the form's range and is kept.
        f.neFetchSize->setText("0");
        f.OKBtn->click();
        return DialogResult(f);
    });
    item->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(s.AccessCode(), "new");
    EXPECT_EQ(s.Client().Settings().AccessCode, "new");
    EXPECT_EQ(s.GetBufferHours(), 2);
    EXPECT_EQ(s.Client().Settings().FetchSize, 0);
    TRegIniFile reg(WKRegistryKey);
    EXPECT_EQ(reg.ReadString("TCPClient", "Code"), "new");
    EXPECT_EQ(reg.ReadInteger("TCPClient", "Port", 0), int(Sim->Port()));
    EXPECT_EQ(WKRegIniFile().ReadInteger("TCPClient", "BufferSize", 0), 2);
    // The new access code goes to the server in an A request.
    ASSERT_TRUE(WaitFor([&] { return Sim->RequestTexts().contains("Anew"); }));

    // Cancel changes nothing.
    ui->ScriptDialogOnce("TfmTCPCLSetup", [&](QObject* dialog) {
        auto& f = *qobject_cast<TfmTCPCLSetup*>(dialog);
        f.leAccessCode->setText("other");
        f.CancelBtn->click();
        return DialogResult(f);
    });
    item->trigger();
    EXPECT_EQ(s.AccessCode(), "new");
    // Both showings are logged under the dialog's class and title.
    EXPECT_EQ(ui->ShownDialogs, QStringList({"TfmTCPCLSetup: Настройка соединения", "TfmTCPCLSetup: Настройка соединения"}));
    Service.reset();
    // Destroying the service takes its item out of the menu.
    EXPECT_TRUE(settings->actions().isEmpty());
    // Puts the global host and UI services back for the tests that follow.
    SetMainWindowHost(nullptr);
    SetUIServices(oldUI);
}
}  // namespace
