#pragma once
// A TCP relay on 127.0.0.1 between a client and a server on the loopback,
// run by a thread of its own. While stalled it forwards no byte and does not
// accept: the kernel's backlog still completes a client's handshake, so a
// connect succeeds but the client meets a server that does not answer (as
// does every side already connected); once it forwards again, everything held,
// waiting connections included, goes through. It can also be a slow link: each
// byte arrives a delay after it was sent, and each direction of a connection
// carries no more than a rate. Cut, it closes every connection and closes
// each new one at once, as a link that went down and refuses.
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

class TStallingRelay {
public:
    explicit TStallingRelay(quint16 target) : FTarget(target) {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a = Loopback(0);
        if (::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FListen, 16) != 0) return;
        socklen_t len = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        if (::pipe(FWake) != 0) return;
        FThread = std::thread([this] { Run(); });
    }
    ~TStallingRelay() {
        FStop = true;
        Wake();
        if (FThread.joinable()) FThread.join();
        for (int fd : {FListen, FWake[0], FWake[1]})
            if (fd >= 0) ::close(fd);
    }
    TStallingRelay(const TStallingRelay&) = delete;
    TStallingRelay& operator=(const TStallingRelay&) = delete;

    // 0 when the relay could not listen.
    quint16 Port() const { return FThread.joinable() ? FPort : 0; }
    void Stall(bool stalled) {
        FStalled = stalled;
        FStallAfterAnswer = false;
        FAnswered = false;
        Wake();
    }
    // Lets the server's next answer (to a call under way) through whole, then
    // stalls with the client's next request: the client has its answer and
    // its next call meets a server that does not answer.
    void StallAfterNextAnswer() {
        FStallAfterAnswer = true;
        Wake();
    }
    bool Stalled() const { return FStalled; }
    void Cut(bool cut) {
        FCut = cut;
        Wake();
    }
    // A slow link: every chunk is delivered delayMs after it was read, and
    // each direction of a connection carries at most bytesPerSecond (0: no cap).
    void SetLink(int delayMs, int bytesPerSecond) {
        FDelayMs = delayMs;
        FRate = bytesPerSecond;
        Wake();
    }

private:
    static sockaddr_in Loopback(quint16 port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    void Wake() {
        if (FWake[1] >= 0) (void)!::write(FWake[1], "x", 1);
    }
    static bool SendAll(int fd, const char* data, ssize_t n) {
        while (n > 0) {
            const ssize_t sent = ::send(fd, data, size_t(n), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            data += sent;
            n -= sent;
        }
        return true;
    }
    using TClock = std::chrono::steady_clock;
    // Bytes on their way from one side to the other, each chunk due at a time.
    struct TChunk {
        TClock::time_point Due;
        std::vector<char> Data;
    };
    struct TPipe {
        int From, To;
        bool ToClient;
        std::deque<TChunk> Queue;
        TClock::time_point Free{};  // when the capped link can take the next byte
    };
    struct TPair {
        TPipe Up, Down;
        bool Closed = false;
    };
    // Reads what from has and queues it; false when from closed.
    bool Take(TPipe& p, std::vector<char>& buffer) {
        const ssize_t n = ::read(p.From, buffer.data(), buffer.size());
        if (n <= 0) return false;
        const auto now = TClock::now();
        auto due = now + std::chrono::milliseconds(FDelayMs.load());
        if (const int rate = FRate; rate > 0) {
            p.Free = std::max(p.Free, now) + std::chrono::microseconds(qint64(n) * 1000000 / rate);
            due = std::max(due, p.Free + std::chrono::milliseconds(FDelayMs.load()));
        }
        p.Queue.push_back({due, std::vector<char>(buffer.begin(), buffer.begin() + n)});
        return true;
    }
    // Sends the chunks that are due; false when the other side closed.
    bool Deliver(TPipe& p) {
        const auto now = TClock::now();
        while (!p.Queue.empty() && p.Queue.front().Due <= now && !FStalled) {
            if (!p.ToClient && FAnswered.exchange(false)) {
                FStalled = true;
                break;
            }
            const std::vector<char>& data = p.Queue.front().Data;
            if (!SendAll(p.To, data.data(), ssize_t(data.size()))) return false;
            p.Queue.pop_front();
            if (p.ToClient && FStallAfterAnswer.exchange(false)) FAnswered = true;
        }
        return true;
    }
    void Run() {
        std::vector<TPair> pairs;
        std::vector<char> buffer(65536);
        while (!FStop) {
            int timeout = 100;
            const auto now = TClock::now();
            for (const TPair& p : pairs)
                for (const TPipe* pipe : {&p.Up, &p.Down})
                    if (!pipe->Queue.empty())
                        timeout = std::clamp(int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     pipe->Queue.front().Due - now).count()) + 1,
                                             0, timeout);
            const bool stalled = FStalled && !FCut;
            std::vector<pollfd> fds{{FWake[0], POLLIN, 0}, {FListen, POLLIN, 0}};
            for (const TPair& p : pairs) {
                fds.push_back({p.Up.From, POLLIN, 0});
                fds.push_back({p.Down.From, POLLIN, 0});
            }
            // While stalled only the wake pipe is watched: a failed socket
            // reports POLLHUP/POLLERR whatever it is asked, and would wake
            // this loop at once, again and again.
            const int ready = ::poll(fds.data(), stalled ? 1 : fds.size(), stalled ? 100 : timeout);
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                char drain[64];
                (void)!::read(FWake[0], drain, sizeof drain);
            }
            if (FCut) {
                for (const TPair& p : pairs) {
                    ::close(p.Up.From);
                    ::close(p.Down.From);
                }
                pairs.clear();
                if (ready > 0 && (fds[1].revents & POLLIN)) {
                    const int client = ::accept(FListen, nullptr, nullptr);
                    if (client >= 0) ::close(client);
                }
                continue;
            }
            if (FStalled) continue;
            for (size_t i = 0; i < pairs.size(); ++i) {
                TPair& p = pairs[i];
                if (ready > 0) {
                    if (fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) p.Closed = p.Closed || !Take(p.Up, buffer);
                    if (fds[3 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) p.Closed = p.Closed || !Take(p.Down, buffer);
                }
                if (!Deliver(p.Up) || !Deliver(p.Down)) p.Closed = true;
            }
            for (size_t i = pairs.size(); i-- > 0;) {
                if (!pairs[i].Closed) continue;
                ::close(pairs[i].Up.From);
                ::close(pairs[i].Down.From);
                pairs.erase(pairs.begin() + long(i));
            }
            if (ready > 0 && (fds[1].revents & POLLIN)) {
                const int client = ::accept(FListen, nullptr, nullptr);
                if (client < 0) continue;
                const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a = Loopback(FTarget);
                if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                    ::close(server);
                    ::close(client);
                    continue;
                }
                pairs.push_back({{client, server, false, {}, {}}, {server, client, true, {}, {}}, false});
            }
        }
        for (const TPair& p : pairs) {
            ::close(p.Up.From);
            ::close(p.Down.From);
        }
    }

    quint16 FTarget;
    quint16 FPort = 0;
    int FListen = -1;
    int FWake[2] = {-1, -1};
    std::atomic<bool> FStalled{false};
    std::atomic<bool> FCut{false};
    std::atomic<bool> FStallAfterAnswer{false};
    std::atomic<bool> FAnswered{false};  // the answer went through: the next request stalls
    std::atomic<int> FDelayMs{0};
    std::atomic<int> FRate{0};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
