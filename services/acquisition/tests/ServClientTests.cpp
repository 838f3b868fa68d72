// The service's client: local stream IDs through the wells list, wells texts,
// hidden time streams and the structure counter, against the simulator.
#include "AcqSim.h"
#include "AcquisitionTestSupport.h"
#include "WKTCPClientService.h"
#include "WKWells.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <algorithm>

namespace {
// The simulator's clock is set 59.5 seconds past this time, so the tests find 60 one-second
// records and 12 depth records already made, as the waits for 72 records show.
const TDateTime kStart = EncodeDate(2026, 12, 8) + EncodeTime(22, 0, 0, 0);

class ServClient : public testing::Test {
protected:
    // The simulator's time is set before it starts, so its records up to that time are there when
    // the client first connects.
    explicit ServClient(TAcqSimConfig config = AcqSimDefaultConfig(kStart)) : Sim(std::move(config)) {
        Sim.SetTime(kStart + 59.5 / 86400);
        Sim.Start();
    }
    // The client holds a pointer to LocalWells and a connection to Sim, so it is destroyed before
    // either of them.
    ~ServClient() override { Client.reset(); }
    TWK2TCPServClient& StartClient() {
        // The client writes the wells it learns into LocalWells, which the tests read back through
        // GetWellCount and WellShortIDToID.
        Client = std::make_unique<TWK2TCPServClient>(TWK2TCPClientTimeouts{3000, 3000, 10}, &LocalWells);
        Client->ChangeSettings([&](TWK2TClientSettings& settings) {
            settings.PollPeriod = 20;
            settings.Host = "127.0.0.1";
            // The simulator's port is known only once it has started, which the constructor has
            // already done.
            settings.Port = Sim.Port();
            settings.AccessCode = {};
        });
        Client->Start();
        return *Client;
    }
    QStringList StreamIDs() {
        QStringList ids;
        for (const auto& s : Client->GetStreams(false)) ids.append(s.StreamID);
        return ids;
    }
    // True when any request the simulator got starts with prefix; the prefix is used as a regular
    // expression as it stands, so a dot in it matches any character.
    bool Queried(const QString& prefix) { return !Sim.RequestTexts().filter(QRegularExpression("^" + prefix)).isEmpty(); }

    TAcqSim Sim;
    TWells LocalWells;
    std::unique_ptr<TWK2TCPServClient> Client;
};

TEST_F(ServClient, LocalStreamIDsAndHiddenTimeStreams) {
    for (const char* bare : {"Time", "SrcTime", "Depth", "Time1s"}) Sim.AddStream({bare, {}, {101}, 1000});
    Sim.AddStream({"Depth", "9", {101}, 1000});  // no well has the short ID 9 yet
    TWK2TCPServClient& c = StartClient();
    // 60 + 12 + 60 + 60 counts the four streams that are shown: 60 records of Time1s.1001, 12 of
    // Depth.1001, and 60 each of the bare Depth and Time1s.
    ASSERT_TRUE(WaitFor([&] { return Client->QueuedRecords() >= 60 + 12 + 60 + 60 && Queried("DTime1s.5, "); }));
    // Server streams of short ID 5 come out under the local well 1001; the bare Time and SrcTime,
    // the server's Time5s.5 and Depth.9 of the still unknown short ID 9 are absent.
    EXPECT_EQ(StreamIDs(), QStringList({"Time1s.1001", "Depth.1001", "Depth", "Time1s"}));
    EXPECT_EQ(LocalWells.GetWellCount(), 2);
    EXPECT_EQ(LocalWells.WellShortIDToID("7"), "1002");
    // Hidden streams were never asked for data.
    for (const char* hidden : {"DTime5s.5", "DTime,", "DSrcTime", "DDepth.9", "SDepth.9"}) EXPECT_FALSE(Queried(hidden)) << hidden;
    EXPECT_FALSE(c.GetWellUpdate());  // not a proxy

    // A wells text that makes the short ID known: the next stream list adds its stream.
    Sim.Script(TAcqSimAction(TAcqSimAction::PushWells)
                   .WithText(AcqSimDefaultConfig(kStart).Wells.join("\r\n") +
                             "\r\nWELL=303,FIELD=Южное,PAD=1,OILFIELD=Ключевое,SHORTID=9,WELLID=1003"));
    // The pushed wells text reaches LocalWells, which now maps the short ID 9 to 1003.
    ASSERT_TRUE(WaitFor([&] { return LocalWells.WellShortIDToID("9") == "1003"; }));
    EXPECT_TRUE(c.GetWells().contains("WELLID=1003"));
    // With 1003 among the chosen wells, the server's Depth.9 shows up locally as Depth.1003 and is
    // then asked for data.
    c.SetWells("1001,1003");
    ASSERT_TRUE(WaitFor([&] { return StreamIDs().contains("Depth.1003"); }));
    ASSERT_TRUE(WaitFor([&] { return Queried("DDepth.9,,3600"); }));
}

TEST_F(ServClient, ProxyWellsTextRaisesTheEventOnce) {
    Sim.SetVersion("Acquisition PROXY 2");
    TWK2TCPServClient& c = StartClient();
    // 72 is the 60 one-second and 12 depth records of the default configuration, so the handshake
    // is over by then.
    ASSERT_TRUE(WaitFor([&] { return Client->QueuedRecords() >= 72; }));
    // The handshake's wells text counts as one.
    EXPECT_TRUE(c.GetWellUpdate());
    // GetWellUpdate clears what it reports: a second call right after gives false.
    EXPECT_FALSE(c.GetWellUpdate());
    Sim.Script(TAcqSimAction(TAcqSimAction::PushWells));
    // Only once the simulator has sent the pushed text can the client raise the flag again.
    ASSERT_TRUE(WaitFor([&] { return Sim.PendingActions() == 0; }));
    ASSERT_TRUE(WaitFor([&] { return c.GetWellUpdate(); }));
    EXPECT_FALSE(c.GetWellUpdate());
}

TEST_F(ServClient, StructureChangesAreCounted) {
    TWK2TCPServClient& c = StartClient();
    ASSERT_TRUE(WaitFor([&] { return Client->QueuedRecords() >= 72; }));
    // The first structures after connecting count as a change; taking it clears it, so the next
    // call gives false.
    ASSERT_TRUE(WaitFor([&] { return c.TakeStructureChanged(); }));
    EXPECT_FALSE(c.TakeStructureChanged());

    // The same structure again: no change.
    Sim.Script(TAcqSimAction(TAcqSimAction::PushStructure, 'D', "Depth.5").WithStructure({101, 103, 122, 1200}));
    ASSERT_TRUE(WaitFor([&] { return Sim.PendingActions() == 0; }));
    // More than two further cycles give the client time to fetch and compare the pushed structure
    // before checking that no change was counted.
    const uint64_t cycles = c.Cycles();
    ASSERT_TRUE(WaitFor([&] { return c.Cycles() > cycles + 2; }));
    EXPECT_FALSE(c.TakeStructureChanged());

    // A new one: counted, reported, and later records decode with it.
    Sim.Script(TAcqSimAction(TAcqSimAction::PushStructure, 'D', "Depth.5").WithStructure({101, 122}));
    ASSERT_TRUE(WaitFor([&] { return c.TakeStructureChanged(); }));
    const auto streams = c.GetStreams(false);
    const auto depth = std::find_if(streams.begin(), streams.end(), [](auto& s) { return s.StreamID == "Depth.1001"; });
    ASSERT_NE(depth, streams.end());
    EXPECT_EQ(depth->Structure, TGIDArray({101, 122}));
    TStreamDataItem item;
    // Empties the queue of records decoded under the old structure, so the next Depth.1001 record
    // seen is a new one.
    while (c.GetSensorsData(item)) {}
    // At 64.5 s the depth stream, one record every 5 s from 0, has made its record 12 at 60 s, the
    // first under the structure {101, 122}.
    Sim.SetTime(kStart + 64.5 / 86400);
    ASSERT_TRUE(WaitFor([&] {
        while (c.GetSensorsData(item))
            if (item.StreamID == "Depth.1001") return true;
        return false;
    }));
    // Two values, one for each GID of the new structure.
    ASSERT_EQ(item.Count(), 2);
    EXPECT_EQ(item.GetDataByGID(122), double(TAcqSim::Value(122, 12)));
    EXPECT_EQ(item.GetDataByGID(101), double(TAcqSim::Value(101, 12)));
}
}  // namespace
