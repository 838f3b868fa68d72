#pragma once
// A TCP relay on 127.0.0.1 between a client and a server on the loopback,
// run by a thread of its own. While stalled it forwards no byte and does not
// accept: the kernel's backlog still completes a client's handshake, so a
// connect succeeds but the client meets a server that does not answer (as
// does every side already connected); once it forwards again, everything held,
// waiting connections included, goes through.
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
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
    void Run() {
        std::vector<std::pair<int, int>> pairs;  // client side, server side
        std::vector<char> buffer(65536);
        while (!FStop) {
            const bool stalled = FStalled;
            std::vector<pollfd> fds{{FWake[0], POLLIN, 0}, {FListen, POLLIN, 0}};
            for (const auto& [c, s] : pairs) {
                fds.push_back({c, POLLIN, 0});
                fds.push_back({s, POLLIN, 0});
            }
            // While stalled only the wake pipe is watched: a failed socket
            // reports POLLHUP/POLLERR whatever it is asked, and would wake
            // this loop at once, again and again.
            if (::poll(fds.data(), stalled ? 1 : fds.size(), 100) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                char drain[64];
                (void)!::read(FWake[0], drain, sizeof drain);
            }
            if (stalled) continue;
            std::vector<bool> closed(pairs.size(), false);
            for (size_t i = 0; i < pairs.size(); ++i) {
                for (int side = 0; side < 2 && !closed[i]; ++side) {
                    if (!(fds[2 + 2 * i + size_t(side)].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    const int from = side == 0 ? pairs[i].first : pairs[i].second;
                    const int to = side == 0 ? pairs[i].second : pairs[i].first;
                    const ssize_t n = ::read(from, buffer.data(), buffer.size());
                    if (n <= 0 || !SendAll(to, buffer.data(), n)) closed[i] = true;
                }
            }
            for (size_t i = pairs.size(); i-- > 0;) {
                if (!closed[i]) continue;
                ::close(pairs[i].first);
                ::close(pairs[i].second);
                pairs.erase(pairs.begin() + long(i));
            }
            if (fds[1].revents & POLLIN) {
                const int client = ::accept(FListen, nullptr, nullptr);
                if (client < 0) continue;
                const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a = Loopback(FTarget);
                if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                    ::close(server);
                    ::close(client);
                    continue;
                }
                pairs.emplace_back(client, server);
            }
        }
        for (const auto& [c, s] : pairs) {
            ::close(c);
            ::close(s);
        }
    }

    quint16 FTarget;
    quint16 FPort = 0;
    int FListen = -1;
    int FWake[2] = {-1, -1};
    std::atomic<bool> FStalled{false};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
