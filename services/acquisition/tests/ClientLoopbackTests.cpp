// The TCP client against the simulator on 127.0.0.1.
#include "AcqSim.h"
#include "AcquisitionTestSupport.h"
#include "DebugOutput.h"
#include "TestSupport.h"
#include "WK2TCPClient.h"
#include "WKConsts.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>

namespace {
const TDateTime kStart = EncodeDate(2026, 12, 8) + EncodeTime(22, 0, 0, 0);
const TGIDArray kTime1s = {101, 102, 103, 122, 1200, 1303};

TDateTime At(double seconds) { return kStart + seconds / 86400.0; }

class ClientLoopback : public testing::Test {
protected:
    ClientLoopback() : Sim(AcqSimDefaultConfig(kStart)) {
        Sim.SetTime(At(59.5));  // 60 one-second records, 12 of each five-second stream
        Sim.Start();
    }
    // The client is released in the destructor body, before any member is destroyed, so its thread
    // stops while the simulator can still answer it.
    ~ClientLoopback() override { Client.reset(); }

    // The simulator's clock stands still between steps, so its streams fall
    // silent: the state keeps calling the connection working for a minute.
    static TWK2TCPClientTimeouts Timeouts() {
        // With the 20 ms PollPeriod that StartClient sets, 3000 polls without data come to 60000
        // ms, the minute named above.
        TWK2TCPClientTimeouts t{3000, 3000, 10};
        t.NoDataPolls = 3000;
        return t;
    }
    TWK2TCPClient& StartClient(const QString& code = {}, const QString& wells = {}) {
        // Each call builds a new client, and assigning it destroys any earlier one.
        Client = std::make_unique<TWK2TCPClient>(Timeouts());
        // The poll period and the wells go in before the host, so all other settings are already
        // in place once the client has somewhere to connect.
        Client->ChangeSettings([&](TWK2TClientSettings& settings) { settings.PollPeriod = 20; });
        // With an empty wells string SetWells is skipped, and the handshake then holds a bare "W"
        // and no "W<list>" (see UnconfiguredClientNeverConnects).
        if (!wells.isEmpty()) Client->SetWells(wells);
        Client->ChangeSettings([&](TWK2TClientSettings& settings) {
            settings.Host = "127.0.0.1";
            settings.Port = Sim.Port();
            settings.AccessCode = code;
        });
        Client->Start();
        return *Client;
    }
    // Moves whatever the client has queued into Got, one vector per stream ID.
    void Drain() { DrainByStream(*Client, Got); }
    // operator[] makes an empty vector for an unseen ID, so an unseen stream counts 0.
    size_t Count(const QString& id) { return Got[id].size(); }
    // Drains first so the counts include everything queued; the thresholds are minimums, and
    // ExpectNumbered then catches any extra or repeated record.
    bool Reached(size_t time1s, size_t depth, size_t time5s) {
        Drain();
        return Count("Time1s.5") >= time1s && Count("Depth.5") >= depth && Count("Time5s.5") >= time5s;
    }
    // Every record of the stream from 0 on, once each, in order, with its values.
    void ExpectNumbered(const QString& id, const TGIDArray& gids, size_t count) {
        const auto& items = Got[id];
        // ASSERT inside a void helper leaves only the helper, so a caller goes on after a failure
        // here.
        ASSERT_EQ(items.size(), count) << id.toStdString();
        for (size_t k = 0; k < items.size(); ++k) {
            // RecordIndex maps the record's time back to its index in the simulator; matching k at
            // every position rules out gaps, repeats and reordering.
            ASSERT_EQ(Sim.RecordIndex(id, items[k].Time), int64_t(k)) << id.toStdString();
            ASSERT_EQ(items[k].Count(), int(gids.size()));
            for (size_t i = 0; i < gids.size(); ++i) {
                const float want = TAcqSim::Value(gids[i], int64_t(k));
                ASSERT_EQ(items[k][int(i)].GID, gids[i]);
                // NaN never equals itself, so a NaN expected value is checked with isnan instead
                // of ASSERT_EQ.
                if (std::isnan(want)) ASSERT_TRUE(std::isnan(items[k][int(i)].Value));
                else ASSERT_EQ(items[k][int(i)].Value, double(want)) << k;
            }
        }
    }
    // Returns the first data query for the stream on that connection, or an empty string; the
    // comma after the ID keeps a longer ID with the same prefix from matching.
    QString FirstQuery(int connection, const QString& shortID) {
        for (const QString& r : Sim.RequestTexts(connection))
            if (r.startsWith("D" + shortID + ",")) return r;
        return {};
    }

    TAcqSim Sim;
    std::unique_ptr<TWK2TCPClient> Client;
    std::map<QString, std::vector<TStreamDataItem>> Got;
};

TEST_F(ClientLoopback, HandshakeAndPipelinedQueries) {
    Sim.SetAccessCode("secret");
    TWK2TCPClient& c = StartClient("secret", "1001");
    // At 59.5 s every record exists: 60 one-second records and 12 of each five-second stream.
    ASSERT_TRUE(WaitFor([&] { return Reached(60, 12, 12); }));
    // The first eleven requests are version, access code, the wells read and selection, the stream
    // list, three structures, then the three data queries sent one after another.
    const QStringList first = Sim.RequestTexts(1).mid(0, 11);
    EXPECT_EQ(first, QStringList({"V", "Asecret", "W", "W1001", "L", "STime1s.5", "SDepth.5", "STime5s.5",
                                  "DTime1s.5,,3600", "DDepth.5,,3600", "DTime5s.5,,3600"}));
    // Later queries ask for the records after the newest received.
    ASSERT_TRUE(WaitFor([&] { return Sim.RequestTexts(1).contains("DTime1s.5, 08.12.2026 22:00:59.000,3600"); }));
    // Depth.5's twelfth record has index 11, stamped 11 × 5 = 55 s, so the next query starts after
    // 22:00:55.
    ASSERT_TRUE(WaitFor([&] { return Sim.RequestTexts(1).contains("DDepth.5, 08.12.2026 22:00:55.000,3600"); }));
    EXPECT_EQ(c.GetState(), "Соединение установлено");
    EXPECT_EQ(Sim.SelectedWells(), "1001");
    // GetWells gives the server's full wells list joined by CRLF, not the selected wells.
    EXPECT_EQ(c.GetWells(), AcqSimDefaultConfig(kStart).Wells.join("\r\n"));
    ExpectNumbered("Time1s.5", kTime1s, 60);
    ExpectNumbered("Depth.5", {101, 103, 122, 1200}, 12);

    // Newer records arrive as the clock moves; a new well list is sent in the next cycle.
    c.SetWells("1001,1002");
    // At 119.5 s the simulator holds 120 one-second records and 24 of each five-second stream.
    Sim.SetTime(At(119.5));
    ASSERT_TRUE(WaitFor([&] { return Reached(120, 24, 24); }));
    ExpectNumbered("Time1s.5", kTime1s, 120);
    // Waits until the new selection is present and something follows it, so the index + 1 below is
    // in range.
    ASSERT_TRUE(WaitFor([&] {
        const QStringList all = Sim.RequestTexts(1);
        const qsizetype w = all.indexOf("W1001,1002");
        return w > 0 && w + 1 < all.size();
    }));
    EXPECT_EQ(Sim.SelectedWells(), "1001,1002");
    const QStringList all = Sim.RequestTexts(1);
    EXPECT_EQ(all[all.indexOf("W1001,1002") + 1], "L");  // the stream list is read again right after
    EXPECT_EQ(Sim.Connections(), 1);
}

TEST_F(ClientLoopback, UnconfiguredClientNeverConnects) {
    Client = std::make_unique<TWK2TCPClient>(Timeouts());
    EXPECT_EQ(Client->GetState(), "Соединение не установлено: соединение устанавливается");
    Client->Start();
    const uint64_t cycles = Client->Cycles();
    ASSERT_TRUE(WaitFor([&] { return Client->Cycles() > cycles + 3; }));
    // Without a host no socket is ever opened, and the state carries the error text of that failed
    // cycle.
    EXPECT_EQ(Client->GetState(), "Соединение не установлено: TIdTCPClient.SendCommand IOHandler is Nil");
    Client->ChangeSettings([&](TWK2TClientSettings& settings) {
        settings.Host = "";
        settings.Port = int(Sim.Port());
        settings.AccessCode = "";
    });
    const uint64_t more = Client->Cycles();
    ASSERT_TRUE(WaitFor([&] { return Client->Cycles() > more + 3; }));
    // An empty host also leaves the client unconnected.
    EXPECT_EQ(Sim.Connections(), 0);
    // A host of blanks is the local machine; no access code sends no `A`.
    Client->ChangeSettings([&](TWK2TClientSettings& settings) {
        settings.Host = "   ";
        settings.Port = int(Sim.Port());
        settings.AccessCode = "";
    });
    ASSERT_TRUE(WaitFor([&] { return Reached(60, 12, 12); }));
    // No earlier connection was made, so connection 1 is this one.
    EXPECT_EQ(Sim.RequestTexts(1).mid(0, 3), QStringList({"V", "W", "L"}));
}

TEST_F(ClientLoopback, SettingsChangesReconnectOnlyWhenNeeded) {
    TWK2TCPClient& c = StartClient("one");
    ASSERT_TRUE(WaitFor([&] { return Reached(60, 12, 12); }));
    c.ChangeSettings([&](TWK2TClientSettings& settings) {
        settings.Host = "127.0.0.1";
        settings.Port = Sim.Port();
        settings.AccessCode = "one";
    });
    const uint64_t cycles = c.Cycles();
    // Settings identical to the current ones must cause no reconnection, even over more than five
    // cycles.
    ASSERT_TRUE(WaitFor([&] { return c.Cycles() > cycles + 5; }));
    EXPECT_EQ(Sim.Connections(), 1);

    c.ChangeSettings([&](TWK2TClientSettings& settings) {
        settings.Host = "127.0.0.1";
        settings.Port = Sim.Port();
        settings.AccessCode = "two";
    });
    ASSERT_TRUE(WaitFor([&] { return !FirstQuery(2, "Time1s.5").isEmpty(); }));
    EXPECT_EQ(Sim.RequestTexts(2).mid(0, 2), QStringList({"V", "Atwo"}));
    // The new connection resumes after record 59, the newest taken on the first one.
    EXPECT_EQ(FirstQuery(2, "Time1s.5"), "DTime1s.5, 08.12.2026 22:00:59.000,3600");

    // Another server: the streams and their last times carry over.
    TAcqSim other(AcqSimDefaultConfig(kStart));
    other.SetTime(At(89.5));
    other.Start();
    c.ChangeSettings([&](TWK2TClientSettings& settings) {
        settings.Host = "127.0.0.1";
        settings.Port = other.Port();
        settings.AccessCode = "two";
    });
    // Got already holds 60 records from Sim, so 90 means the other server added records 60 to 89
    // and no others.
    ASSERT_TRUE(WaitFor([&] { return Reached(90, 18, 18); }));
    EXPECT_EQ(other.RequestTexts(1).mid(0, 4), QStringList({"V", "Atwo", "W", "L"}));
    // The first query to the other server starts after the last time received from Sim.
    EXPECT_EQ(other.RequestTexts(1).filter("DTime1s.5,").first(), "DTime1s.5, 08.12.2026 22:00:59.000,3600");
    ExpectNumbered("Time1s.5", kTime1s, 90);
    c.ChangeSettings([&](TWK2TClientSettings& settings) {
        settings.Host = "127.0.0.1";
        settings.Port = Sim.Port();
        settings.AccessCode = "two";
    });
    other.Stop();
}

TEST_F(ClientLoopback, ReconnectsAfterEveryFaultWithoutLosingRecords) {
    TTempXdgHome home;
    InitWKConsts({"-DEBUG"}, BinDir() + "/acquisition_tests");
    TDebugOutputCapture log;
    TWK2TCPClient& c = StartClient();
    ASSERT_TRUE(WaitFor([&] { return Reached(60, 12, 12); }));

    using K = TAcqSimAction;
    const struct {
        TAcqSimAction Action;
        // Each entry scripts one misbehaviour of the next matching request; Drop also closes the
        // current connection at once.
        const char* Message;  // of the failure that ends the exchange ('|' between choices); null: none
        bool Drop = false;    // the server closes the connection first
    } faults[] = {
        {TAcqSimAction(K::Delay, 'D', "Time1s.5").WithDelay(60000), "TCP: время ожидания ответа истекло"},
        {TAcqSimAction(K::TruncatedBody, 'D', "Time1s.5"), "TCP: время ожидания ответа истекло"},
        // A close with requests still unread reaches the client as a reset, or
        // as a broken pipe when the client is sending its next request then.
        {TAcqSimAction(K::CloseMidFrame, 'D', "Time1s.5"),
         "TCP: соединение закрыто сервером|Connection reset by peer|Broken pipe"},
        {TAcqSimAction(K::ShortLength, 'D', "Time1s.5"), "TCP: неверная длина ответа (1)"},
        {TAcqSimAction(K::HugeLength, 'D', "Time1s.5"), "TCP: неверная длина ответа (2147483647)"},
        {TAcqSimAction(K::CorruptZlib, 'D', "Time1s.5"), "zlib: "},
        {TAcqSimAction(K::RLEOverflow, 'D', "Time1s.5"), "RLE: "},
        {TAcqSimAction(K::ShortErrorBody, 'D', "Time1s.5"), "TCP: неполный ответ об ошибке"},
        // An error reply stops its stream for a while, without a reconnection.
        {TAcqSimAction(K::PushError, 'D', "Time1s.5").WithText("Сбой сервера", 9), nullptr},
        {TAcqSimAction(K::WrongCode, 'V'), "TCP: Несовпадение запроса и ответа", true},
        {TAcqSimAction(K::Duplicate, 'D', "Time1s.5"), nullptr},
        {TAcqSimAction(K::WithinMillisecond, 'D', "Depth.5"), nullptr},
        {TAcqSimAction(K::Earlier, 'D', "Time1s.5"), nullptr},
        {TAcqSimAction(K::NaNTime, 'D', "Time5s.5"), nullptr},
    };
    // Simulator time in seconds; each round moves it 30 s on, so every round brings new records.
    double seconds = 59.5;
    const char16_t compressions[] = {u'0', u'1', u'2'};
    int round = 0;
    for (const auto& f : faults) {
        SCOPED_TRACE(f.Message ? f.Message : "anomaly");
        // Compression cycles through '0', '1', '2': round 0 uses '0', round 1 uses '1', round 3
        // uses '0' again.
        Sim.SetCompression(compressions[round++ % 3]);
        // The Time1s.5 count before the fault names the record the query after reconnection must
        // start from.
        const size_t have = Count("Time1s.5");
        const int connections = Sim.Connections();
        Sim.Script(f.Action);
        if (f.Drop) Sim.DropConnections();
        seconds += 30;
        Sim.SetTime(At(seconds));
        // At 89.5 s there are 90 one-second records and 90 / 5 = 18 of each five-second stream.
        const size_t want = size_t(seconds) + 1;
        // PendingActions() == 0 shows the scripted fault was actually used before the round is
        // checked.
        ASSERT_TRUE(WaitFor([&] { return Reached(want, want / 5, want / 5) && Sim.PendingActions() == 0; }));
        // Rounds without a message only have to deliver every record; no log line or reconnection
        // is required.
        if (!f.Message) continue;
        // One line, where the thread caught it, with where it happened before the message.
        bool logged = false;
        QStringList caught;
        for (const QString& line : log.Lines()) {
            if (!line.startsWith("TWK2TCPClient.Execute exception: ")) continue;
            caught << line;
            // The message lists its alternatives split by '|', and a line that contains any one of
            // them counts.
            for (const QString& m : QString(f.Message).split('|')) logged = logged || line.contains(m);
        }
        EXPECT_TRUE(logged) << caught.join('\n').toStdString();
        const int reconnected = Sim.Connections();
        // Every fault with a message must have ended its connection and opened a new one.
        ASSERT_GT(reconnected, connections);
        // The first query after the fault asks for records after the last one received.
        if (!f.Drop) {
            // After the first fault have is 60, so record 59 at 22:00:59.000 is named, as in the
            // handshake test.
            EXPECT_EQ(FirstQuery(reconnected, "Time1s.5"),
                      "DTime1s.5," + FormatQueryTime(Sim.RecordTime("Time1s.5", int64_t(have) - 1)) + ",3600");
        }
    }
    // Refused connections: the client keeps trying.
    Sim.RefuseConnections(3);
    Sim.DropConnections();
    seconds += 30;
    Sim.SetTime(At(seconds));
    // Fourteen faults plus this round give 59.5 + 15 × 30 = 509.5 s, so 510 one-second records and
    // 102 of each five-second stream.
    const size_t total = size_t(seconds) + 1;
    ASSERT_TRUE(WaitFor([&] { return Reached(total, total / 5, total / 5); }));
    EXPECT_TRUE(WaitFor([&] { return c.GetState() == "Соединение установлено"; }));
    ExpectNumbered("Time1s.5", kTime1s, total);
    ExpectNumbered("Depth.5", {101, 103, 122, 1200}, total / 5);
    ExpectNumbered("Time5s.5", {101, 1200}, total / 5);
    // The Duplicate and Earlier anomalies leave records whose times are passed over, and that is
    // logged.
    EXPECT_TRUE(log.Contains(">>> DecodeStreamData - ignore time Time1s.5New time: "));
    // The error reply is logged by its code, with the server's number and text.
    const QStringList refused = log.Lines().filter("TWK2TClientBase.SetStreamProblem error-reply Time1s.5: ");
    ASSERT_FALSE(refused.isEmpty()) << log.Lines().join('\n').toStdString();
    EXPECT_TRUE(refused[0].contains(" 9 (Сбой сервера)")) << refused[0].toStdString();
    // The client stops before the options go back without "-DEBUG", so its thread logs nothing
    // under the changed settings.
    Client.reset();
    InitWKConsts({}, BinDir() + "/acquisition_tests");
}
}  // namespace
