// The real client against a small scripted server on 127.0.0.1 that misbehaves
// on purpose: impossible record times, frames nobody asked for, floods, huge
// structures, a slow link, silence, a growing wells list.
#include "AcquisitionTestSupport.h"
#include "DebugOutput.h"
#include "RegIniFile.h"
#include "TestSupport.h"
#include "WK2TCPClient.h"
#include "WKConsts.h"
#include "WKTCPClientService.h"
#include "WKHints.h"
#include "WKWells.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace {
const TDateTime kStart = EncodeDate(2026, 12, 8) + EncodeTime(22, 0, 0, 0);
// How the client thread's log line of a failed cycle begins.
const QString kFailureLine = QStringLiteral("TWK2TCPClient.Execute exception");
TDateTime At(double seconds) { return kStart + seconds / 86400.0; }

// A monotonic clock that moves only when a test moves it; it counts how often
// the client looks at it.
struct TTestClock {
    std::atomic<int64_t> Ms{0};
    std::atomic<uint64_t> Reads{0};
    std::function<int64_t()> Function() {
        return [this] {
            ++Reads;
            return Ms.load();
        };
    }
};

// One connection of the server, as its script sees it.
class THostileConnection {
public:
    explicit THostileConnection(int fd) : FFd(fd) {}
    // Every frame goes out at this rate, on the clock (a slow link); with
    // DropAfterMs, the link drops once the clock has moved that far since.
    void Throttle(TTestClock* clock, int bytesPerSecond, int64_t DropAfterMs = 0) {
        FClock = clock;
        FRate = bytesPerSecond;
        FDropAt = DropAfterMs > 0 ? clock->Ms + DropAfterMs : -1;
    }
    bool DropDue() const { return FClock && FDropAt >= 0 && FClock->Ms >= FDropAt; }
    void Drop() { ::shutdown(FFd, SHUT_RDWR); }
    // False once the client has gone.
    bool Send(const QByteArray& bytes) {
        const char* p = bytes.constData();
        size_t left = size_t(bytes.size());
        while (left > 0) {
            const ssize_t n = ::send(FFd, p, left, MSG_NOSIGNAL);
            if (n <= 0) return false;
            p += n;
            left -= size_t(n);
        }
        return true;
    }
    void SendFrame(const QByteArray& body);
    // The client closed or reset the connection.
    bool Closed() const {
        pollfd p{FFd, POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    }

private:
    int FFd;
    TTestClock* FClock = nullptr;
    int FRate = 0;
    int64_t FDropAt = -1;
};

// The script answers each request; it runs on the server's thread, one
// request after another.
using TScript = std::function<void(THostileConnection&, QChar cmd, const QString& args)>;

class THostileServer {
public:
    explicit THostileServer(TScript script) : FScript(std::move(script)) {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        EXPECT_EQ(::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(FListen, 8), 0);
        socklen_t len = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        FThread = std::jthread([this](std::stop_token st) { Run(st); });
    }
    ~THostileServer() {
        FThread.request_stop();
        FThread.join();
        ::close(FListen);
    }
    uint16_t Port() const { return FPort; }
    // Every frame of every connection goes out at this rate, on the clock.
    void Throttle(TTestClock& clock, int bytesPerSecond) {
        FRate = bytesPerSecond;
        FThrottleClock = &clock;
    }
    // Each connection drops once the throttle's clock has moved this far since it came.
    void DropEvery(int64_t ms) { FDropMs = ms; }
    int Connections() const { return FConnections; }
    // When each connection was accepted.
    std::vector<std::chrono::steady_clock::time_point> Accepted() const {
        std::lock_guard g(FLock);
        return FAccepted;
    }
    int Requests(QChar cmd) const {
        std::lock_guard g(FLock);
        const auto it = FRequests.find(cmd.unicode());
        return it == FRequests.end() ? 0 : it->second;
    }

private:
    void Run(std::stop_token st) {
        while (!st.stop_requested()) {
            pollfd p{FListen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            {
                std::lock_guard g(FLock);
                FAccepted.push_back(std::chrono::steady_clock::now());
            }
            ++FConnections;
            Serve(st, fd);
            ::close(fd);
        }
    }
    // One connection at a time: a new one comes only after the client dropped this one.
    void Serve(std::stop_token& st, int fd) {
        THostileConnection conn(fd);
        if (FThrottleClock) conn.Throttle(FThrottleClock, FRate, FDropMs);
        QByteArray input;
        char buf[4096];
        while (!st.stop_requested()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            input.append(buf, n);
            QChar cmd;
            QString args;
            while (TakeRequest(input, cmd, args)) {
                {
                    std::lock_guard g(FLock);
                    ++FRequests[cmd.unicode()];
                }
                FScript(conn, cmd, args);
            }
        }
    }

    TScript FScript;
    std::atomic<TTestClock*> FThrottleClock{nullptr};
    std::atomic<int> FRate{0};
    std::atomic<int64_t> FDropMs{0};
    int FListen = -1;
    uint16_t FPort = 0;
    std::atomic<int> FConnections{0};
    mutable std::mutex FLock;
    std::map<char16_t, int> FRequests;
    std::vector<std::chrono::steady_clock::time_point> FAccepted;
    std::jthread FThread;
};

// Sends a frame in pieces of Chunk bytes, StepMs of the client's clock apart:
// the clock moves, a piece goes out, and the next waits until the client has
// looked at its clock again (it does after every read), so the client sees
// the time pass whatever the machine's speed. Stops once the client has gone.
void Trickle(THostileConnection& c, TTestClock& clock, const QByteArray& frame, qsizetype Chunk, int StepMs) {
    for (qsizetype at = 0; at < frame.size(); at += Chunk) {
        if (c.DropDue()) return c.Drop();
        if (c.Closed()) return;
        const uint64_t reads = clock.Reads;
        clock.Ms += StepMs;
        if (!c.Send(frame.mid(at, Chunk))) return;
        if (!WaitFor([&] { return clock.Reads > reads || c.Closed(); })) return;
    }
}

void THostileConnection::SendFrame(const QByteArray& body) {
    // An eighth of a second's bytes at a time.
    if (FClock) Trickle(*this, *FClock, EncodeFrame(body), std::max(FRate / 8, 1), 125);
    else Send(EncodeFrame(body));
}

// A stream the script serves: its records are numbered 0 to Count - 1, one a
// second from kStart, each value Marker + k / 1000.
struct TServedStream {
    QString ShortID;
    TGIDArray Structure;
    int Count = 0;
    float Marker = 0;
    int Limit = 0;      // records per reply at most (0: all that remain)
    double Offset = 0;  // seconds from kStart to record 0
    double Period = 1;  // seconds from one record to the next
    // From record StepAt on, the server's clock stamps records StepBack
    // seconds earlier (a clock stepped back).
    int StepAt = -1;
    double StepBack = 0;
    // Record Ahead is stamped AheadSeconds later (a clock set wrong for it).
    int Ahead = -1;
    double AheadSeconds = 0;
    // A server that keeps records as they came: it answers with the records
    // after the one that has the query's time, and Overlap records before them again.
    bool BySequence = false;
    int Overlap = 0;
    // The server sends no more records than the query asks for.
    bool HonoursLimit = false;

    TDateTime Time(int k) const {
        double s = Offset + k * Period;
        if (StepAt >= 0 && k >= StepAt) s -= StepBack;
        if (k == Ahead) s += AheadSeconds;
        return At(s);
    }
    float Value(int k) const { return Marker + float(k) / 1000.0f; }
    // The records the server answers the query with: by time, those after the
    // query's time in time order; by sequence, as described above.
    std::vector<int> Served(const QString& args) const {
        const TWK2TDataQuery q = ParseDataQuery(args);
        std::vector<int> out;
        if (BySequence) {
            int first = 0;
            if (q.HasTime) {
                first = Count;
                for (int k = 0; k < Count; ++k)
                    if (std::abs(Time(k) - q.Time) < kWK2TOneMillisecond / 2) {
                        first = k + 1;
                        break;
                    }
            }
            for (int k = std::max(0, first - Overlap); k < Count; ++k) out.push_back(k);
        } else {
            for (int k = 0; k < Count; ++k)
                if (!q.HasTime || Time(k) > q.Time + kWK2TOneMillisecond / 2) out.push_back(k);
            std::stable_sort(out.begin(), out.end(), [this](int a, int b) { return Time(a) < Time(b); });
        }
        if (Limit > 0 && out.size() > size_t(Limit)) out.resize(size_t(Limit));
        if (HonoursLimit && q.MaxRecords > 0 && out.size() > size_t(q.MaxRecords)) out.resize(size_t(q.MaxRecords));
        return out;
    }
    QByteArray Records(const QString& args) const {
        QByteArray out;
        std::vector<float> values(Structure.size());
        for (int k : Served(args)) {
            std::fill(values.begin(), values.end(), Value(k));
            AppendRecord(out, Time(k), values.data(), values.size());
        }
        return out;
    }
    // The records a client that takes only records later than the last one
    // it took ends with, when it reads the server's records in this order,
    // and none beyond Latest.
    std::vector<int> Accepted(TDateTime latest = 1e9) const {
        std::vector<int> order(static_cast<size_t>(Count));
        for (int k = 0; k < Count; ++k) order[size_t(k)] = k;
        if (!BySequence)
            std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return Time(a) < Time(b); });
        std::vector<int> out;
        TDateTime last = 0;
        for (int k : order)
            if (Time(k) - last >= kWK2TOneMillisecond * 0.999 && Time(k) <= latest) {
                out.push_back(k);
                last = Time(k);
            }
        return out;
    }
};

// The well-behaved part of every script: version, wells, stream list, structures and data.
class TServedStreams {
public:
    std::vector<TServedStream> Streams;
    QString WellsText = QStringLiteral("WELL=1,FIELD=F,PAD=P,OILFIELD=O,SHORTID=5,WELLID=1001");
    char16_t Compression = kWK2TNoCompression;

    const TServedStream* Find(const QString& shortID) const {
        for (const auto& s : Streams)
            if (s.ShortID == shortID) return &s;
        return nullptr;
    }
    void Answer(THostileConnection& c, QChar cmd, const QString& args) const {
        switch (cmd.unicode()) {
            case u'V': c.SendFrame(MakeTextBody(cmd, QStringLiteral("Hostile 1.0"))); break;
            case u'A': c.SendFrame(MakeCodeBody(QLatin1Char('O'))); break;
            case u'W':
                c.SendFrame(args.isEmpty() ? MakeTextBody(cmd, WellsText) : MakeCodeBody(QLatin1Char('O')));
                break;
            case u'L': {
                QStringList lines;
                for (const auto& s : Streams) lines << s.ShortID + QStringLiteral("=1");
                c.SendFrame(MakeTextBody(cmd, lines.join(QStringLiteral("\r\n"))));
                break;
            }
            case u'S': c.SendFrame(MakeStructureBody(Find(args)->Structure)); break;
            case u'D': {
                const TServedStream* s = Find(args.section(',', 0, 0));
                c.SendFrame(MakeDataBody(Compression, s->Records(args)));
                break;
            }
            default: c.SendFrame(MakeErrorBody(1, QStringLiteral("?")));
        }
    }
};

class HostileServerBase : public testing::Test {
protected:
    HostileServerBase() { InitWKConsts({"-DEBUG"}, "/opt/wk/Welvista2"); }
    ~HostileServerBase() override {
        Client.reset();
        InitWKConsts({}, "/opt/wk/Welvista2");
    }
    TWK2TCPClient& StartClient(uint16_t port, TWK2TCPClientTimeouts timeouts = {30000, 3000, 10}) {
        Client = std::make_unique<TWK2TCPClient>(timeouts);
        Client->ChangeSettings([&](TWK2TClientSettings& settings) {
            settings.PollPeriod = 20;
            settings.Host = "127.0.0.1";
            settings.Port = port;
            settings.AccessCode = {};
        });
        Client->Start();
        return *Client;
    }
    void Drain() { DrainByStream(*Client, Got); }
    size_t Count(const QString& id) { return Got[id].size(); }
    // Every record of each stream, served as it grew a record a second on the
    // test's clock, arrived once and in order, up to SlackSeconds before EndMs.
    void ExpectEveryRecordUpTo(std::initializer_list<TServedStream> Streams, int64_t EndMs, int SlackSeconds) {
        for (TServedStream s : Streams) {
            SCOPED_TRACE(s.ShortID.toStdString());
            EXPECT_GE(int(Count(s.ShortID)), s.Count + int(EndMs / 1000) - SlackSeconds);
            s.Count = int(Count(s.ShortID));
            ExpectWhole(s);
        }
    }
    // Every record of the served stream once, in order, with its own values.
    void ExpectWhole(const TServedStream& s) {
        std::vector<int> all(size_t(s.Count));
        for (int k = 0; k < s.Count; ++k) all[size_t(k)] = k;
        ExpectRecords(s, all);
    }
    // Exactly these records of the served stream, in this order, with their own values.
    void ExpectRecords(const TServedStream& s, const std::vector<int>& want) {
        const auto& items = Got[s.ShortID];
        ASSERT_EQ(items.size(), want.size()) << s.ShortID.toStdString();
        for (size_t n = 0; n < want.size(); ++n) {
            const int k = want[n];
            ASSERT_EQ(items[n].Time, s.Time(k)) << k;
            ASSERT_EQ(items[n].Count(), int(s.Structure.size()));
            for (int i = 0; i < items[n].Count(); ++i) ASSERT_EQ(items[n][i].Value, double(s.Value(k))) << k;
        }
    }

    TDebugOutputCapture Capture;
    std::unique_ptr<TWK2TCPClient> Client;
    std::map<QString, std::vector<TStreamDataItem>> Got;
};

// A healthy stream beside an odd one whose server misbehaves in one way: the
// healthy stream must get every record the server sent, once, in order, with
// its values, and the client must not reconnect in a tight loop.
class HostileServer;
// One misbehaviour of the odd stream's server: a test of its own.
struct THealthyStreamCase {
    const char* Name;
    void (HostileServer::*Body)();
};
void PrintTo(const THealthyStreamCase& c, std::ostream* os) { *os << c.Name; }

class HostileServer : public HostileServerBase, public testing::WithParamInterface<THealthyStreamCase> {
public:
    static std::vector<THealthyStreamCase> Misbehaviours();

protected:
    static constexpr int kRetryMs = 10, kMaxRetryMs = 80;
    // The odd stream comes first, so that its trouble is met before the
    // healthy stream's reply is read.
    HostileServer() { Served.Streams = {{"Odd", {101}, 12, 5, 4}, {"Healthy", {101, 102}, 40, 1, 4}}; }
    ~HostileServer() override {
        Client.reset();
        Server.reset();
    }

    // A misbehaviour answers a request itself and returns true, or leaves it
    // to the well-behaved server; ID is the stream a data or structure
    // request names. It runs on the server's thread.
    using TMisbehaviour = std::function<bool(THostileConnection&, QChar Cmd, const QString& ID, const QString& Args)>;
    // Starts the server and the client (on the test's clock), and waits until
    // the healthy stream, and the odd one when OddWhole, has every record.
    void Run(TMisbehaviour Misbehaviour, bool OddWhole) {
        Server = std::make_unique<THostileServer>([this, Misbehaviour](THostileConnection& c, QChar cmd, const QString& args) {
            const QString id = cmd == QLatin1Char('D') ? args.section(',', 0, 0) : args;
            if (!Misbehaviour(c, cmd, id, args)) Served.Answer(c, cmd, args);
        });
        TWK2TCPClientTimeouts timeouts;
        timeouts.RetryPauseMs = kRetryMs;
        timeouts.MaxRetryPauseMs = kMaxRetryMs;
        timeouts.Clock = Clock.Function();
        Client = std::make_unique<TWK2TCPClient>(timeouts);
        Client->ChangeSettings([&](TWK2TClientSettings& settings) {
            settings.PollPeriod = 20;
            settings.WantedStreams = {"Healthy"};
            settings.Host = "127.0.0.1";
            settings.Port = Server->Port();
            settings.AccessCode = {};
        });
        Client->Start();
        ASSERT_TRUE(WaitFor([&] {
            Drain();
            return Count("Healthy") >= 40 && (!OddWhole || Count("Odd") >= 12);
        }));
        ExpectWhole(Served.Streams[1]);
        if (OddWhole) ExpectWhole(Served.Streams[0]);
        // No record of a stream that does not fit was taken.
        else EXPECT_EQ(Count("Odd"), 0u);
        EXPECT_EQ(Client->RefusedRecords(), 0u);
    }
    // The client stayed on its one connection, failed nothing, and its state
    // says it is connected; returns the state.
    QString ExpectOneConnection() {
        EXPECT_EQ(Server->Connections(), 1);
        EXPECT_EQ(Capture.Count(kFailureLine), 0) << Capture.Lines().join('\n').toStdString();
        const QString state = Client->GetState();
        EXPECT_TRUE(state.startsWith("Соединение установлено")) << state.toStdString();
        return state;
    }
    // With no record for more than a few poll periods, the state says so.
    void ExpectSilenceTold() {
        Clock.Ms += 1000;
        EXPECT_TRUE(Client->GetState().startsWith("Данные не поступают 1 с")) << Client->GetState().toStdString();
    }
    // The lines the stream problems of Odd were logged with, by their code.
    int OddProblems(const QString& Code) { return Capture.Count(QStringLiteral("SetStreamProblem %1 Odd: ").arg(Code)); }

    // The misbehaviours, one a test.
    void AMismatchedStructureReply();
    void TrailingBytesOnEveryReply();
    void AWiderStructureThanTheData();
    void OneByteASecond();
    void HalfAReplyThenSilence();
    void TwentyThousandListedStreams();

    TServedStreams Served;
    TTestClock Clock;
    std::unique_ptr<THostileServer> Server;
};

TEST_F(HostileServer, ImpossibleRecordTimesAreRefusedAndCounted) {
    TServedStreams served;
    served.Streams = {{"Time1s", {101}, 30, 1, 10}};
    std::atomic<bool> poisoned{false};
    THostileServer server([&](THostileConnection& c, QChar cmd, const QString& args) {
        if (cmd != QLatin1Char('D') || poisoned.exchange(true)) return served.Answer(c, cmd, args);
        // The first reply: two good records, then every kind of impossible
        // time, then a good one again.
        const TServedStream& s = served.Streams[0];
        QByteArray recs;
        const float v[] = {0};
        for (int k : {0, 1}) {
            const float good[] = {s.Value(k)};
            AppendRecord(recs, s.Time(k), good, 1);
        }
        const double inf = std::numeric_limits<double>::infinity();
        for (double bad : {inf, -inf, 1e300, 2958466.5 /* 10000-01-01 */, At(1) + 36525 /* a century on */,
                           std::numeric_limits<double>::quiet_NaN(), -1e300})
            AppendRecord(recs, bad, v, 1);
        const float good[] = {s.Value(2)};
        AppendRecord(recs, s.Time(2), good, 1);
        c.SendFrame(MakeDataBody(kWK2TNoCompression, recs));
    });
    StartClient(server.Port());
    ASSERT_TRUE(WaitFor([&] {
        Drain();
        return Count("Time1s") >= 30;
    }));
    ExpectWhole(served.Streams[0]);
    EXPECT_EQ(Client->RefusedRecords(), 7u);
    // One line for the reply, not one for each record.
    const QStringList ignored = Capture.Lines().filter(">>> DecodeStreamData - ignore time Time1s");
    ASSERT_EQ(ignored.size(), 1);
    EXPECT_TRUE(ignored[0].endsWith(": 7)")) << ignored[0].toStdString();
    // The stream went on from its last good record, on the first connection.
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(Client->GetState(), "Соединение установлено");
}

TEST_F(HostileServer, RepliesOutOfStepDropTheConnectionAndLoseNothing) {
    TServedStreams served;
    // Two streams of one width, and one of another: a reply credited to the
    // wrong stream is found by its size or by its times (B's records start
    // later than A's, so A's records lie before B's last time).
    served.Streams = {{"A", {101}, 40, 1, 4, 0}, {"B", {102}, 40, 2, 4, 1000}, {"C", {103, 104, 105}, 40, 3, 4, 0}};
    std::map<QString, int> replies;  // the server's thread only
    THostileServer server([&](THostileConnection& c, QChar cmd, const QString& args) {
        served.Answer(c, cmd, args);
        if (cmd != QLatin1Char('D')) return;
        // A duplicated frame: of B (read as C's: another record size), of C
        // (left over after the cycle), of A (read as B's: earlier times).
        const QString id = args.section(',', 0, 0);
        const int n = ++replies[id];
        if ((id == "B" && n == 2) || (id == "C" && n == 4) || (id == "A" && n == 6)) served.Answer(c, cmd, args);
    });
    StartClient(server.Port());
    ASSERT_TRUE(WaitFor([&] {
        Drain();
        return Count("A") >= 40 && Count("B") >= 40 && Count("C") >= 40;
    }));
    for (const auto& s : served.Streams) ExpectWhole(s);
    // A reply read as another stream's, with other times or another width,
    // ends the reading of the cycle; a frame left over drops the connection.
    EXPECT_GE(server.Connections(), 2) << Capture.Lines().join('\n').toStdString();
    EXPECT_EQ(Client->GetState(), "Соединение установлено");
}

TEST_F(HostileServer, QueueIsBoundedInBytesAndQueriesWaitUntilDrained) {
    TServedStreams served;
    // One zlib reply of 60,000 records of 64 sensors, whatever the limit asks.
    TGIDArray wide;
    for (uint16_t g = 1; g <= 64; ++g) wide.push_back(g);
    served.Streams = {{"Wide", wide, 60000, 7, 0}};
    served.Compression = kWK2TZlibCompression;
    THostileServer server([&](THostileConnection& c, QChar cmd, const QString& args) { served.Answer(c, cmd, args); });
    TWK2TCPClient& client = StartClient(server.Port());
    const size_t bound = 8 * 1024 * 1024;
    client.ChangeSettings([&](TWK2TClientSettings& settings) { settings.MaxQueuedBytes = bound; });
    ASSERT_TRUE(WaitFor([&] { return client.QueuedRecords() > 0; }));
    // Nobody drains: the queue stays under the bound and no data is asked for.
    const int queries = server.Requests('D');
    const uint64_t cycles = client.Cycles();
    ASSERT_TRUE(WaitFor([&] { return client.Cycles() > cycles + 5; }));
    EXPECT_LE(client.QueuedBytes(), bound);
    EXPECT_LT(client.QueuedRecords(), 60000u);
    EXPECT_EQ(server.Requests('D'), queries);
    // Draining lets the rest come, every record once; the emptied queue holds nothing.
    ASSERT_TRUE(WaitFor([&] {
        Drain();
        EXPECT_LE(client.QueuedBytes(), bound);
        return Count("Wide") >= 60000;
    }));
    ExpectWhole(served.Streams[0]);
    EXPECT_EQ(client.QueuedBytes(), 0u);
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(HostileServer, OversizedStructureStopsOnlyItsStream) {
    TServedStreams served;
    TGIDArray huge;
    for (int g = 0; g < 5000; ++g) huge.push_back(uint16_t(100 + g));
    served.Streams = {{"Huge", huge, 5, 1, 0}, {"Later", {101}, 8, 2, 2}, {"Healthy", {101}, 20, 3, 4}};
    // Later starts with a structure the client takes, and after its first
    // records grows past the bound.
    int laterReplies = 0;  // the server's thread only
    THostileServer server([&](THostileConnection& c, QChar cmd, const QString& args) {
        if (args.startsWith("Later") && (cmd == QLatin1Char('D') ? laterReplies++ : laterReplies) > 0) {
            if (cmd == QLatin1Char('S')) return c.SendFrame(MakeStructureBody(huge));
            TServedStream later = served.Streams[1];
            later.Structure = huge;
            return c.SendFrame(MakeDataBody(kWK2TNoCompression, later.Records(args)));
        }
        served.Answer(c, cmd, args);
    });
    TWK2TCPClient& client = StartClient(server.Port());
    ASSERT_TRUE(WaitFor([&] {
        Drain();
        return Count("Healthy") >= 20 && client.GetStreamProblem().contains("поток Later: структура");
    }));
    ExpectWhole(served.Streams[2]);
    // The stream that never had a usable structure is not kept; the one whose
    // records grew is stopped and says why, with nothing of the wide records taken.
    const TWKTCPStreamStructures streams = client.GetStreams(false);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].StreamID, "Later");
    EXPECT_EQ(Count("Later"), 2u);
    EXPECT_TRUE(client.GetState().contains("поток Later: структура из 5000 датчиков, больше 4096"))
        << client.GetState().toStdString();
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(HostileServer, SlowLinkDeliversALargeReply) {
    TServedStreams served;
    served.Streams = {{"Slow", {101, 102, 103, 104, 105, 106}, 1000, 1, 0}};  // 32 KB of records
    TTestClock clock;
    THostileServer server([&](THostileConnection& c, QChar cmd, const QString& args) {
        if (cmd != QLatin1Char('D') || args.section(',', 1, 1).size() > 0) return served.Answer(c, cmd, args);
        // Two kilobytes every 150 ms: the whole frame takes far longer than
        // the time-out, but the link is never silent that long and keeps up
        // the least rate.
        Trickle(c, clock, EncodeFrame(MakeDataBody(kWK2TNoCompression, served.Streams[0].Records(args))), 2048, 150);
    });
    TWK2TCPClientTimeouts timeouts{1500, 3000, 10};
    timeouts.Clock = clock.Function();
    StartClient(server.Port(), timeouts);
    ASSERT_TRUE(WaitFor([&] {
        Drain();
        return Count("Slow") >= 1000;
    }));
    ExpectWhole(served.Streams[0]);
    EXPECT_GT(clock.Ms, 1500);
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(HostileServer, StopInterruptsAWaitForASilentServer) {
    std::atomic<bool> asked{false};
    THostileServer server([&](THostileConnection&, QChar, const QString&) { asked = true; });
    // A reply time-out longer than any test may run: only the stop ends the wait.
    StartClient(server.Port(), {3600000, 3000, 10});
    ASSERT_TRUE(WaitFor([&] { return asked.load(); }));
    Client.reset();
    EXPECT_EQ(Capture.Count("exception"), 0) << Capture.Lines().join('\n').toStdString();
}

TEST_F(HostileServer, WellsListHoldsTheLastAnswerOnly) {
    TWells wells;
    std::atomic<int> answers{0};
    THostileServer server([&](THostileConnection& c, QChar cmd, const QString& args) {
        if (cmd != QLatin1Char('W') || !args.isEmpty()) return TServedStreams().Answer(c, cmd, args);
        // Every answer names three new wells (and no stream is listed, so the
        // client asks again every cycle).
        const int n = ++answers;
        QStringList lines;
        for (int i = 0; i < 3; ++i)
            lines << QStringLiteral("WELL=%1,FIELD=F,PAD=P,OILFIELD=O,SHORTID=%1,WELLID=%1").arg(n * 10 + i);
        c.SendFrame(MakeTextBody(cmd, lines.join("\r\n")));
    });
    auto client = std::make_unique<TWK2TCPServClient>(TWK2TCPClientTimeouts{30000, 3000, 10}, &wells);
    client->ChangeSettings([&](TWK2TClientSettings& settings) {
        settings.PollPeriod = 20;
        settings.Host = "127.0.0.1";
        settings.Port = server.Port();
        settings.AccessCode = {};
    });
    client->Start();
    ASSERT_TRUE(WaitFor([&] { return answers >= 20; }));
    client.reset();
    const int last = answers;
    EXPECT_EQ(wells.GetWellCount(), 3);
    // The client may stop before it reads the last answer sent: the list then
    // holds the one before it, whole.
    int held = -1;
    for (const int k : {last, last - 1})
        if (held < 0 && wells.GetWellByID(QString::number(k * 10))) held = k;
    ASSERT_NE(held, -1);
    for (int i = 0; i < 3; ++i) EXPECT_NE(wells.GetWellByID(QString::number(held * 10 + i)), nullptr) << i;
}

TEST_F(HostileServer, OneBadFrameWritesOneLine) {
    TServedStreams served;
    served.Streams = {{"Time1s", {101}, 20, 1, 5}};
    std::atomic<int> dataReplies{0};
    THostileServer server([&](THostileConnection& c, QChar cmd, const QString& args) {
        if (cmd == QLatin1Char('D') && ++dataReplies == 2) {
            QByteArray body = MakeDataBody(kWK2TNoCompression, QByteArray("this is not zlib data at all"));
            body[2] = char(kWK2TZlibCompression);
            return c.SendFrame(body);
        }
        served.Answer(c, cmd, args);
    });
    StartClient(server.Port());
    ASSERT_TRUE(WaitFor([&] {
        Drain();
        return Count("Time1s") >= 20;
    }));
    ExpectWhole(served.Streams[0]);
    EXPECT_EQ(server.Connections(), 2);
    // One line, naming where it happened and why.
    const QStringList lines = Capture.Lines().filter("exception", Qt::CaseInsensitive);
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("TWK2TCPClient.Execute exception: TWK2TClientBase.Poll: ReadRequestResult "
                                    "Time1s: DecodeStreamData <2>: "))
        << lines[0].toStdString();
}
}  // namespace

void HostileServer::AMismatchedStructureReply() {
    std::atomic<int> oddStructures{0};
    Run(
        [&](THostileConnection& c, QChar cmd, const QString& id, const QString&) {
            if (cmd != QLatin1Char('S') || id != "Odd" || oddStructures++ != 0) return false;
            c.SendFrame(MakeStructureBody({101, 102, 103}));
            return true;
        },
        true);
    const QString state = ExpectOneConnection();
    // Asked again after the data did not fit, and healed.
    EXPECT_EQ(OddProblems("record-width"), 1);
    EXPECT_EQ(state, "Соединение установлено");
    ExpectSilenceTold();
}

void HostileServer::TrailingBytesOnEveryReply() {
    Run(
        [&](THostileConnection& c, QChar cmd, const QString& id, const QString& args) {
            if (cmd != QLatin1Char('D')) return false;
            c.SendFrame(MakeDataBody(kWK2TZlibCompression, Served.Find(id)->Records(args) + QByteArray("\1\2\3\4\5")));
            return true;
        },
        true);
    EXPECT_EQ(ExpectOneConnection(), "Соединение установлено");
    ExpectSilenceTold();
}

void HostileServer::AWiderStructureThanTheData() {
    Run(
        [&](THostileConnection& c, QChar cmd, const QString& id, const QString&) {
            if (cmd != QLatin1Char('S') || id != "Odd") return false;
            c.SendFrame(MakeStructureBody({101, 102, 103}));
            return true;
        },
        false);
    const QString state = ExpectOneConnection();
    // Asked again and again, but told once.
    EXPECT_GE(Server->Requests('S'), 4);
    EXPECT_EQ(OddProblems("record-width"), 1);
    EXPECT_EQ(Capture.Count("TWK2TClientBase.SetStreamProblem "), 1) << Capture.Lines().join('\n').toStdString();
    EXPECT_EQ(state, "Соединение установлено; поток Odd: записи в ответе по 12 байт, структура из 3 "
                     "датчиков ждёт 20 байт; структура запрошена снова");
    ExpectSilenceTold();
}

void HostileServer::OneByteASecond() {
    Run(
        [&](THostileConnection& c, QChar cmd, const QString& id, const QString& args) {
            if (cmd != QLatin1Char('D') || id != "Odd") return false;
            Trickle(c, Clock, EncodeFrame(MakeDataBody(kWK2TNoCompression, Served.Find(id)->Records(args))), 1, 1000);
            return true;
        },
        false);
    // Each trickled reply ended its connection; the connections came no
    // faster than the pauses, which doubled up to their bound.
    const auto accepted = Server->Accepted();
    ASSERT_GE(accepted.size(), 6u);
    for (size_t k = 0; k + 1 < accepted.size(); ++k)
        EXPECT_GE(accepted[k + 1] - accepted[k],
                  std::chrono::milliseconds(std::min(kRetryMs << std::min<size_t>(k, 8), kMaxRetryMs)))
            << k;
    EXPECT_GE(Capture.Lines().filter(kFailureLine).filter(" [slow-reply]").size(), 5);
}

void HostileServer::HalfAReplyThenSilence() {
    std::atomic<int> oddData{0};
    Run(
        [&](THostileConnection& c, QChar cmd, const QString& id, const QString& args) {
            if (cmd != QLatin1Char('D') || id != "Odd" || oddData++ != 0) return false;
            // Half the frame 100 ms after the request, then nothing while the
            // clock moves on in small steps.
            const QByteArray frame = EncodeFrame(MakeDataBody(kWK2TNoCompression, Served.Find(id)->Records(args)));
            Trickle(c, Clock, frame.left(frame.size() / 2), frame.size(), 100);
            Clock.Ms += 4900;
            while (!c.Closed()) {
                const uint64_t reads = Clock.Reads;
                if (!WaitFor([&] { return Clock.Reads > reads || c.Closed(); })) break;
                Clock.Ms += 50;
            }
            return true;
        },
        true);
    // Told as the silence it is, after 28 of its 56 bytes, and the stream
    // asked again on a new connection.
    EXPECT_EQ(Server->Connections(), 2);
    const QStringList cut = Capture.Lines().filter(kFailureLine).filter(" [cut-reply]");
    ASSERT_EQ(cut.size(), 1) << Capture.Lines().join('\n').toStdString();
    EXPECT_TRUE(cut[0].contains(" 28 ") && cut[0].contains(" 56 ") && cut[0].contains(" 5000 ")) << cut[0].toStdString();
    EXPECT_EQ(Capture.Count(" [slow-reply]"), 0);
}

void HostileServer::TwentyThousandListedStreams() {
    constexpr int kJunk = 19998;
    Run(
        [&](THostileConnection& c, QChar cmd, const QString& id, const QString&) {
            if (cmd == QLatin1Char('L')) {
                QStringList lines;
                for (int i = 0; i < kJunk; ++i) lines << QStringLiteral("Junk%1=1").arg(i);
                lines << "Odd=1" << "Healthy=1";
                c.SendFrame(MakeTextBody(cmd, lines.join("\r\n")));
                return true;
            }
            if (!id.startsWith("Junk")) return false;
            c.SendFrame(cmd == QLatin1Char('S') ? MakeStructureBody({500}) : MakeDataBody(kWK2TNoCompression, {}));
            return true;
        },
        false);
    EXPECT_EQ(ExpectOneConnection(), "Соединение установлено");
    EXPECT_EQ(Client->GetStreams(false).size(), size_t(kWK2TMaxStreams));
    const QStringList told = Capture.Lines().filter("TWK2TClientBase.ReadStreamList: ");
    ASSERT_EQ(told.size(), 1) << Capture.Lines().join('\n').toStdString();
    EXPECT_TRUE(told[0].contains(" 20000 ")) << told[0].toStdString();
    ExpectSilenceTold();
}

std::vector<THealthyStreamCase> HostileServer::Misbehaviours() {
    return {{"AMismatchedStructureReply", &HostileServer::AMismatchedStructureReply}, {"TrailingBytesOnEveryReply", &HostileServer::TrailingBytesOnEveryReply}, {"AWiderStructureThanTheData", &HostileServer::AWiderStructureThanTheData}, {"OneByteASecond", &HostileServer::OneByteASecond}, {"HalfAReplyThenSilence", &HostileServer::HalfAReplyThenSilence}, {"TwentyThousandListedStreams", &HostileServer::TwentyThousandListedStreams}};
}

TEST_P(HostileServer, HealthyStreamLivesThroughEveryMisbehaviour) { (this->*GetParam().Body)(); }

INSTANTIATE_TEST_SUITE_P(, HostileServer, testing::ValuesIn(HostileServer::Misbehaviours()),
                         [](const testing::TestParamInfo<THealthyStreamCase>& info) { return std::string(info.param.Name); });

namespace {
// The records of every stream, the faulty one and the healthy one, from a
// server that answers with copies of these streams; the test changes them
// between answers.
class TGuardedStreams {
public:
    explicit TGuardedStreams(std::vector<TServedStream> streams) { FServed.Streams = std::move(streams); }
    void Answer(THostileConnection& c, QChar cmd, const QString& args) const { Copy().Answer(c, cmd, args); }
    TServedStreams Copy() const {
        std::lock_guard g(FLock);
        return FServed;
    }
    void Change(const std::function<void(std::vector<TServedStream>&)>& f) {
        std::lock_guard g(FLock);
        f(FServed.Streams);
    }
    TServedStream Stream(int i) const { return Copy().Streams[size_t(i)]; }

private:
    mutable std::mutex FLock;
    TServedStreams FServed;
};
}  // namespace

// One hour of history through a link of 1 KB/s (every frame of the server goes
// out at that rate on the client's clock): the first records come within a
// minute, the hour within about the time its bytes take, and afterwards the
// streams keep up with smaller queries.
TEST_F(HostileServer, SlowLinkStillDeliversTheBacklog) {
    constexpr int kRate = 1024;
    TTestClock clock;
    // The server's records exist up to its clock: an hour of history, then one a second.
    const TServedStream backlog{"Backlog", {101}, 3600, 1, 0};
    const TServedStream healthy{"Healthy", {101, 102}, 60, 2, 0, 3540};
    std::mutex lock;
    QStringList backlogQueries;
    THostileServer server([&](THostileConnection& c, QChar cmd, const QString& args) {
        TServedStreams served;
        served.Streams = {backlog, healthy};
        for (auto& s : served.Streams) s.Count += int(clock.Ms / 1000);
        if (cmd == QLatin1Char('D') && args.startsWith("Backlog,")) {
            std::lock_guard g(lock);
            backlogQueries << args;
        }
        served.Answer(c, cmd, args);
    });
    server.Throttle(clock, kRate);
    // A workstation's time-outs, on the test's clock.
    TWK2TCPClientTimeouts timeouts;
    timeouts.RetryPauseMs = 10;
    timeouts.Clock = clock.Function();
    StartClient(server.Port(), timeouts);
    int64_t first = -1, hour = -1;
    QString whileArriving;
    ASSERT_TRUE(WaitFor([&] {
        Drain();
        const int64_t now = clock.Ms;
        if (first < 0 && Count("Backlog") > 0) first = now;
        if (hour < 0 && Count("Backlog") >= 3600) hour = now;
        if (whileArriving.isEmpty() && now >= 20000 && first < 0) whileArriving = Client->GetState();
        return now >= 60000;
    }, 300));
    const int64_t bytesMs = (3600 * int64_t(RecordSize(1)) + 8) * 1000 / kRate;
    EXPECT_LE(first, 60000);
    EXPECT_LE(hour, bytesMs * 6 / 5 + 5000) << bytesMs;
    EXPECT_TRUE(whileArriving.startsWith("Соединение установлено; идёт приём ответа сервера: "))
        << whileArriving.toStdString();
    const int64_t end = clock.Ms;
    Client.reset();
    ExpectEveryRecordUpTo({backlog, healthy}, end, 5);
    // The reply of the hour took long: the queries after it ask for about a
    // second's worth of the link.
    std::lock_guard g(lock);
    ASSERT_GE(backlogQueries.size(), 3);
    EXPECT_EQ(QueryLimit(backlogQueries[0]), 3600);
    EXPECT_LE(QueryLimit(backlogQueries[1]), 2 * kRate / int(RecordSize(1)));
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(Capture.Count(kFailureLine), 0) << Capture.Lines().join('\n').toStdString();
}

// A link of 1 KB/s that drops every 20 s, shorter than the first reply of an
// hour takes: the reply cut off after it had been arriving for long makes the
// stream ask for what the link carries, and the backlog arrives whole over
// the following connections.
TEST_F(HostileServer, LinkThatDropsStillDeliversTheBacklog) {
    constexpr int kRate = 1024;
    TTestClock clock;
    TServedStream backlog{"Backlog", {101}, 3600, 1, 0};
    backlog.HonoursLimit = true;
    const TServedStream healthy{"Healthy", {101, 102}, 60, 2, 0, 3540};
    THostileServer server([&](THostileConnection& c, QChar cmd, const QString& args) {
        TServedStreams served;
        served.Streams = {backlog, healthy};
        for (auto& s : served.Streams) s.Count += int(clock.Ms / 1000);
        served.Answer(c, cmd, args);
    });
    server.Throttle(clock, kRate);
    server.DropEvery(20000);
    TWK2TCPClientTimeouts timeouts;
    timeouts.RetryPauseMs = 10;
    timeouts.Clock = clock.Function();
    StartClient(server.Port(), timeouts);
    int64_t first = -1;
    ASSERT_TRUE(WaitFor([&] {
        Drain();
        if (first < 0 && Count("Backlog") > 0) first = clock.Ms;
        return clock.Ms >= 150000;
    }, 300));
    const int64_t end = clock.Ms;
    Client.reset();
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 60000);
    ExpectEveryRecordUpTo({backlog, healthy}, end, 10);
    EXPECT_GE(server.Connections(), 5);
}

// A server that answers a stream's queries only after 2.5 s (a satellite
// link's delay, a busy server), but then at once: the wait is not taken for
// a slow link, and the stream keeps up with its records.
TEST_F(HostileServer, ServerDelayIsNotASlowLink) {
    TTestClock clock;
    TServedStream delayed{"Delayed", {101}, 7200, 1, 0, -3600};
    delayed.HonoursLimit = true;
    const TServedStream healthy{"Healthy", {101, 102}, 60, 2, 0, 3540};
    std::mutex lock;
    QStringList delayedQueries;
    THostileServer server([&](THostileConnection& c, QChar cmd, const QString& args) {
        if (cmd == QLatin1Char('D') && args.startsWith("Delayed,")) {
            {
                std::lock_guard g(lock);
                delayedQueries << args;
            }
            // The client waits for this reply: its clock moves on meanwhile.
            const uint64_t reads = clock.Reads;
            if (!WaitFor([&] { return clock.Reads > reads || c.Closed(); })) return;
            clock.Ms += 2500;
        }
        TServedStreams served;
        served.Streams = {delayed, healthy};
        for (auto& s : served.Streams) s.Count += int(clock.Ms / 1000);
        served.Answer(c, cmd, args);
    });
    TWK2TCPClientTimeouts timeouts;
    timeouts.RetryPauseMs = 10;
    timeouts.Clock = clock.Function();
    StartClient(server.Port(), timeouts);
    ASSERT_TRUE(WaitFor([&] {
        Drain();
        return clock.Ms >= 60000;
    }));
    const int64_t end = clock.Ms;
    Client.reset();
    ExpectEveryRecordUpTo({delayed, healthy}, end, 5);
    // Every query asked for the configured limit.
    std::lock_guard g(lock);
    QStringList smaller;
    for (const QString& q : delayedQueries)
        if (QueryLimit(q) != 3600) smaller << q;
    EXPECT_EQ(smaller.join(" | ").toStdString(), "");
    EXPECT_EQ(server.Connections(), 1);
}

// Replies whose first records lie before the stream's last time: passed over,
// with a debug line, and the stream goes on without a reconnection.
TEST_F(HostileServer, EarlierRecordsAreIgnoredWithoutReconnecting) {
    struct TRow {
        const char* Name;
        TServedStream Faulty;
        bool ClockBehind;  // the state tells that the server's clock is behind
    };
    auto stepped = [](double period, double back) {
        TServedStream s{"Faulty", {101}, 40, 5, 4};
        s.Period = period;
        s.StepAt = 10;
        s.StepBack = back;
        s.BySequence = true;
        return s;
    };
    TServedStream overlap{"Faulty", {101}, 40, 5, 4};
    overlap.BySequence = true;
    overlap.Overlap = 3;
    const TRow rows[] = {
        {"a clock stepped back an hour", stepped(1, 3600.5), true},
        // Record 10 lies 100 ms before record 9, the last one received.
        {"a clock stepped back 100 ms past a record", stepped(0.05, 0.15), false},
        {"an overlap of three records with every reply", overlap, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        Got.clear();
        Capture.Clear();
        const TServedStream healthy{"Healthy", {101, 102}, 40, 1, 4};
        TServedStreams served;
        served.Streams = {row.Faulty, healthy};
        THostileServer server([&](THostileConnection& c, QChar cmd, const QString& args) { served.Answer(c, cmd, args); });
        TTestClock clock;
        TWK2TCPClientTimeouts timeouts{30000, 3000, 10};
        timeouts.Clock = clock.Function();
        StartClient(server.Port(), timeouts);
        Client->ChangeSettings([&](TWK2TClientSettings& settings) { settings.Clock = [] { return At(7200); }; });
        const std::vector<int> want = row.Faulty.Accepted();
        ASSERT_TRUE(WaitFor([&] {
            Drain();
            return Count("Healthy") >= 40 && Count("Faulty") >= want.size() &&
                   (!row.ClockBehind || Client->GetStreamProblem().contains("время сервера отстаёт"));
        }));
        ExpectWhole(healthy);
        ExpectRecords(row.Faulty, want);
        EXPECT_GE(Capture.Count(">>> DecodeStreamData - ignore time Faulty"), 1);
        EXPECT_EQ(server.Connections(), 1);
        EXPECT_EQ(Capture.Count(kFailureLine), 0) << Capture.Lines().join('\n').toStdString();
        if (row.ClockBehind)
            EXPECT_EQ(Client->GetState(), "Соединение установлено; поток Faulty: время сервера отстаёт от последней "
                                          "полученной записи (" +
                                              DateTimeToStr(row.Faulty.Time(9)) + "); более ранние записи пропускаются");
        else
            EXPECT_EQ(Client->GetState(), "Соединение установлено");
        Client.reset();
    }
}

// A record stamped a day ahead is passed over and told in the state; the
// stream is asked from its last good record and goes on.
TEST_F(HostileServer, FutureStampDoesNotFreezeTheStream) {
    TServedStream ahead{"Ahead", {101}, 30, 5, 0};
    ahead.Ahead = 5;
    ahead.AheadSeconds = 86400;
    const TServedStream healthy{"Healthy", {101, 102}, 30, 1, 4};
    TGuardedStreams served({ahead, healthy});
    THostileServer server([&](THostileConnection& c, QChar cmd, const QString& args) { served.Answer(c, cmd, args); });
    TTestClock clock;
    TWK2TCPClientTimeouts timeouts{30000, 3000, 10};
    timeouts.Clock = clock.Function();
    StartClient(server.Port(), timeouts);
    const TDateTime now = At(100);
    Client->ChangeSettings([&](TWK2TClientSettings& settings) { settings.Clock = [now] { return now; }; });
    // The server's newest record is the one of the wrong clock: every reply
    // ends with it, and it stays out.
    ASSERT_TRUE(WaitFor([&] {
        Drain();
        return Count("Ahead") >= 29 && Count("Healthy") >= 30 &&
               Client->GetState().contains("поток Ahead: запись с временем");
    }));
    EXPECT_EQ(Client->GetState(), "Соединение установлено; поток Ahead: запись с временем " +
                                      DateTimeToStr(ahead.Time(5)) +
                                      " (на 24 ч впереди часов компьютера) пропущена; поток запрашивается дальше с "
                                      "последней верной записи");
    // New records after it come as they are made.
    served.Change([](std::vector<TServedStream>& s) {
        s[0].Count = 60;
        s[1].Count = 60;
    });
    ASSERT_TRUE(WaitFor([&] {
        Drain();
        return Count("Ahead") >= 59 && Count("Healthy") >= 60;
    }));
    ExpectRecords(served.Stream(0), served.Stream(0).Accepted(now + kWK2TMaxClockLead));
    EXPECT_EQ(Got["Ahead"].size(), 59u);
    ExpectWhole(served.Stream(1));
    EXPECT_EQ(server.Connections(), 1);
    Client.reset();
}

// The server's clock steps a minute behind the last record received: the
// state says so, and the user is told once, in a hint; when the server's
// records pass that time again they come as before.
TEST_F(HostileServer, ServerClockBehindIsTold) {
    TTempXdgHome home;
    TServedStream behind{"Behind", {101}, 30, 5, 0};
    behind.StepAt = 20;
    behind.StepBack = 60.5;
    behind.BySequence = true;
    const TServedStream healthy{"Healthy", {101, 102}, 30, 1, 4};
    TGuardedStreams served({behind, healthy});
    THostileServer server([&](THostileConnection& c, QChar cmd, const QString& args) { served.Answer(c, cmd, args); });
    {
        TRegIniFile reg(WKRegistryKey);
        reg.WriteString("TCPClient", "RemoteIP", "127.0.0.1");
        reg.WriteInteger("TCPClient", "Port", server.Port());
    }
    TTestClock clock;
    TWK2TCPClientTimeouts timeouts{30000, 3000, 10};
    timeouts.Clock = clock.Function();
    TWKTCPClientService service(timeouts);
    TWK2TCPServClient& client = service.Client();
    client.ChangeSettings([&](TWK2TClientSettings& settings) {
        settings.PollPeriod = 20;
        settings.Clock = [] { return At(7200); };
    });
    const int hintsBefore = Hints().GetCount();
    auto told = [&] {
        QStringList out;
        for (int i = hintsBefore; i < Hints().GetCount(); ++i)
            if (Hints().GetHint(i).Message.contains("время сервера отстаёт")) out << Hints().GetHint(i).Message;
        return out;
    };
    TWKStreamList list;
    auto drain = [&] { DrainByStream(client, Got); };
    ASSERT_TRUE(WaitFor([&] {
        drain();
        service.WatchConnection(list);
        return Count("Behind") >= 20 && Count("Healthy") >= 30 &&
               client.GetState().contains("время сервера отстаёт от последней полученной записи");
    }));
    const QString server_ = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    for (int i = 0; i < 5; ++i) service.WatchConnection(list);
    ASSERT_EQ(told().size(), 1);
    EXPECT_EQ(told()[0], "Сервер сбора данных " + server_ + ": поток Behind: время сервера отстаёт от последней "
                             "полученной записи (" + DateTimeToStr(behind.Time(19)) +
                             "); более ранние записи пропускаются; отставание 51 с");
    EXPECT_EQ(client.GetState(), "Соединение установлено; поток Behind: время сервера отстаёт от последней полученной "
                                 "записи (" + DateTimeToStr(behind.Time(19)) + "); более ранние записи пропускаются");
    // The server's records pass the last one again (record 80 on).
    served.Change([](std::vector<TServedStream>& s) {
        s[0].Count = 100;
        s[1].Count = 60;
    });
    ASSERT_TRUE(WaitFor([&] {
        drain();
        service.WatchConnection(list);
        return Count("Behind") >= 40 && Count("Healthy") >= 60;
    }));
    ExpectRecords(served.Stream(0), served.Stream(0).Accepted());
    EXPECT_EQ(Got["Behind"].back().Time, behind.Time(99));
    ExpectWhole(served.Stream(1));
    EXPECT_EQ(client.GetState(), "Соединение установлено");
    EXPECT_EQ(told().size(), 1);
    EXPECT_EQ(server.Connections(), 1);
}

// A stream the server no longer has (an error reply to its data query, and
// gone from the list) stops alone and is named in the state; the others go
// on, on the same connection. Listed again, it is tried after its pause and
// brings what it kept.
TEST_F(HostileServer, MissingStreamStopsOnlyItself) {
    TGuardedStreams served({{"Gone", {101}, 10, 5, 4}, {"Healthy", {101, 102}, 20, 1, 4}});
    std::atomic<bool> gone{false};
    std::atomic<int> goneQueries{0}, lists{0};
    THostileServer server([&](THostileConnection& c, QChar cmd, const QString& args) {
        if (cmd == QLatin1Char('L')) ++lists;
        if (cmd == QLatin1Char('D') && args.startsWith("Gone,")) ++goneQueries;
        if (!gone) return served.Answer(c, cmd, args);
        if (cmd == QLatin1Char('L')) return c.SendFrame(MakeTextBody(cmd, "Healthy=1"));
        if (args.startsWith("Gone")) return c.SendFrame(MakeErrorBody(3, "Поток не найден"));
        served.Answer(c, cmd, args);
    });
    TTestClock clock;
    TWK2TCPClientTimeouts timeouts{30000, 3000, 10};
    timeouts.Clock = clock.Function();
    TWK2TCPClient& client = StartClient(server.Port(), timeouts);
    ASSERT_TRUE(WaitFor([&] {
        Drain();
        return Count("Gone") >= 10 && Count("Healthy") >= 20;
    }));
    gone = true;
    served.Change([](std::vector<TServedStream>& s) {
        s[0].Count = 20;
        s[1].Count = 40;
    });
    ASSERT_TRUE(WaitFor([&] {
        Drain();
        return Count("Healthy") >= 40 && client.GetStreamProblem().contains("поток Gone");
    }));
    EXPECT_EQ(client.GetState(), "Соединение установлено; поток Gone: сервер отвечает ошибкой 3 (Поток не найден); "
                                 "поток не запрашивается, список потоков запрошен снова");
    // Not asked again until its pause has passed.
    const int asked = goneQueries;
    const uint64_t cycles = client.Cycles();
    ASSERT_TRUE(WaitFor([&] { return client.Cycles() > cycles + 10; }));
    EXPECT_EQ(goneQueries, asked);
    EXPECT_GE(lists, 2);
    // After the pause the list is read again; without the stream it waits longer.
    const int listsBefore = lists;
    clock.Ms += 1000;
    ASSERT_TRUE(WaitFor([&] { return lists > listsBefore && client.GetState().contains("больше не предлагает"); }));
    // No record came while the clock moved on: the state says that too.
    EXPECT_EQ(client.GetState(), "Данные не поступают 1 с; поток Gone: сервер больше не предлагает этот поток; он не "
                                 "запрашивается");
    EXPECT_EQ(goneQueries, asked);
    // The server has it again: after the doubled pause it is listed and asked
    // from its last record.
    gone = false;
    clock.Ms += 2000;
    ASSERT_TRUE(WaitFor([&] {
        Drain();
        return Count("Gone") >= 20;
    }));
    for (int i = 0; i < 2; ++i) ExpectWhole(served.Stream(i));
    EXPECT_EQ(client.GetState(), "Соединение установлено");
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(Capture.Count(kFailureLine), 0) << Capture.Lines().join('\n').toStdString();
    Client.reset();
}

namespace {
// The acquisition service as the program runs it, against a served stream on
// 127.0.0.1, its client's clock the test's; the program's ticks by hand.
class TServiceRun {
public:
    explicit TServiceRun(uint16_t port) {
        {
            TRegIniFile reg(WKRegistryKey);
            reg.WriteString("TCPClient", "RemoteIP", "127.0.0.1");
            reg.WriteInteger("TCPClient", "Port", port);
        }
        Hints().ClearHints();
        Server = QStringLiteral("127.0.0.1:%1").arg(port);
        TWK2TCPClientTimeouts timeouts{30000, 3000, 10};
        timeouts.Clock = Ticks.Function();
        Service = std::make_unique<TWKTCPClientService>(timeouts);
        Service->Client().ChangeSettings([&](TWK2TClientSettings& settings) {
            settings.PollPeriod = 20;
            settings.Clock = [this] { return Clock.load(); };
        });
    }
    // A tick of the secondary group: the streams the client lists, the
    // drain at sePoll, the lag at sePostData, the connection watch at seIdle.
    void Tick() {
        if (List.Count() < int(Service->Client().GetStreams(false).size())) Service->CreateStreams(List);
        List.ResetNewCounters();
        Service->Poll(List);
        Service->WatchLag(List);
        Service->WatchConnection(List);
    }
    // Ticks until the stream holds the record of that time.
    bool TickUntilNewest(const QString& id, TDateTime t) {
        return WaitFor([&] {
            Tick();
            return Newest(id) == t;
        });
    }
    TSensorDataStream* Stream(const QString& id) const { return List.GetStreamByExactID(id); }
    TDateTime Newest(const QString& id) const {
        TSensorDataStream* s = Stream(id);
        const int n = s ? s->GetDataCount() : 0;
        return n > 0 ? s->GetSensor(0)->GetValue(n - 1) : 0;
    }
    // The window indexes of the stream's records shown stale.
    std::vector<int> StaleRecords(const QString& id) const {
        std::vector<int> out;
        TSensorDataStream* s = Stream(id);
        for (int i = 0; s && i < s->GetDataCount(); ++i)
            if (IsStaleSample(*s->GetSensor(101), i)) out.push_back(i);
        return out;
    }
    // The hints of the service that contain the text.
    static QStringList Told(const QString& text) {
        QStringList out;
        for (int i = 0; i < Hints().GetCount(); ++i)
            if (Hints().GetHint(i).Message.contains(text)) out << Hints().GetHint(i).Message;
        return out;
    }
    QString ClockHint(const QString& lead) const {
        return "Сервер сбора данных " + Server + ": часы компьютера отстают от часов сервера " + lead +
               ": записи сервера не принимаются, показания не обновляются; проверьте время и часовой пояс "
               "компьютера";
    }

    TTempXdgHome Home;
    TTestClock Ticks;
    std::atomic<double> Clock{0};
    QString Server;
    std::unique_ptr<TWKTCPClientService> Service;
    TWKStreamList List;
};
}  // namespace

// The computer's clock steps an hour behind the server's while the program
// runs: every new record is refused, the values held are shown stale, as when
// the server is lost, and one hint says why; with the clock set right the
// records come again, current, and the hint goes.
TEST_F(HostileServer, ClockBehindTheServerMarksValuesStaleAndTells) {
    TGuardedStreams served({{"Time1s", {101}, 60, 1, 0}});
    THostileServer server([&](THostileConnection& c, QChar cmd, const QString& args) { served.Answer(c, cmd, args); });
    TServiceRun run(server.Port());
    run.Clock = At(60);
    ASSERT_TRUE(run.TickUntilNewest("Time1s", At(59)));
    // Fetched at the start: the newest records are current, the older ones history.
    const std::vector<int> history = run.StaleRecords("Time1s");
    ASSERT_EQ(history.size(), 54u);
    EXPECT_EQ(history.back(), 53);
    EXPECT_TRUE(TServiceRun::Told("часы компьютера").isEmpty());

    // The server makes a minute more; the computer's clock is an hour behind it.
    served.Change([](std::vector<TServedStream>& s) { s[0].Count = 120; });
    run.Clock = At(120) - 1.0 / 24;
    ASSERT_TRUE(WaitFor([&] {
        run.Tick();
        return !TServiceRun::Told("часы компьютера").isEmpty();
    }));
    for (int i = 0; i < 10; ++i) run.Tick();
    EXPECT_EQ(TServiceRun::Told("часы компьютера"), QStringList{run.ClockHint("на 1 ч")});
    EXPECT_EQ(run.Newest("Time1s"), At(59));
    EXPECT_EQ(run.StaleRecords("Time1s").size(), 60u);
    EXPECT_GT(run.Service->Client().RefusedRecords(), 0u);

    // Set right: the minute comes, its newest records current, and the hint goes.
    run.Clock = At(120);
    ASSERT_TRUE(run.TickUntilNewest("Time1s", At(119)));
    for (int i = 0; i < 3; ++i) run.Tick();
    EXPECT_TRUE(TServiceRun::Told("часы компьютера").isEmpty()) << Hints().GetCount();
    const std::vector<int> stale = run.StaleRecords("Time1s");
    ASSERT_FALSE(stale.empty());
    EXPECT_EQ(stale.back(), 113);
    EXPECT_TRUE(TServiceRun::Told("догоняем").isEmpty());
    EXPECT_EQ(server.Connections(), 1);

    // A new start with the time zones set 3 hours apart: every record is
    // refused, nothing is shown, and the hint says why.
    run.Service.reset();
    TServiceRun again(server.Port());
    again.Clock = At(120) - 3.0 / 24;
    ASSERT_TRUE(WaitFor([&] {
        again.Tick();
        return !TServiceRun::Told("часы компьютера").isEmpty();
    }));
    for (int i = 0; i < 10; ++i) again.Tick();
    EXPECT_EQ(TServiceRun::Told("часы компьютера"), QStringList{again.ClockHint("на 3 ч")});
    ASSERT_TRUE(again.Stream("Time1s"));
    EXPECT_EQ(again.Stream("Time1s")->GetDataCount(), 0);
}

// A start with the computer's clock an hour behind the server's and two hours
// of history there: the client takes the history up to its own clock + 10
// minutes and then a record a second as its clock moves on, but the server's
// own newest records show all of it an hour old: nothing is shown current,
// and one hint tells the clock.
TEST_F(HostileServer, RestartWithTheClockBehindFollowsNothingAsLive) {
    TServedStream history{"Time1s", {101}, 7200, 1, 0};
    history.HonoursLimit = true;
    TGuardedStreams served({history});
    THostileServer server([&](THostileConnection& c, QChar cmd, const QString& args) { served.Answer(c, cmd, args); });
    TServiceRun run(server.Port());
    const TDateTime behind = 1.0 / 24;
    run.Clock = At(7200) - behind;
    // The history up to the clock + 10 minutes.
    ASSERT_TRUE(run.TickUntilNewest("Time1s", At(4200)));
    ASSERT_TRUE(WaitFor([&] {
        run.Tick();
        return TServiceRun::Told("часы компьютера") == QStringList{run.ClockHint("на 1 ч")};
    }));
    // It follows a second a second; the server makes a record a second too.
    for (int s = 1; s <= 5; ++s) {
        served.Change([s](std::vector<TServedStream>& st) { st[0].Count = 7200 + s; });
        run.Clock = At(7200 + s) - behind;
        ASSERT_TRUE(run.TickUntilNewest("Time1s", At(4200 + s))) << s;
        EXPECT_EQ(run.StaleRecords("Time1s").size(), size_t(4201 + s)) << s;
    }
    EXPECT_EQ(run.Stream("Time1s")->GetDataCount(), 4206);
    EXPECT_EQ(TServiceRun::Told("часы компьютера").size(), 1);
    EXPECT_TRUE(TServiceRun::Told("догоняем").isEmpty());
    // The service freed (the services started again) takes the state it told with it.
    run.Service.reset();
    EXPECT_TRUE(TServiceRun::Told("часы компьютера").isEmpty());
}
