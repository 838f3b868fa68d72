/*
 * Runs the acquisition client on its own thread over a non-blocking TCP socket. Execute loops
 * through connect, handshake and poll. After a failure it records the message, drops the
 * connection and pauses longer with each failure in a row. StopThread writes to an eventfd that
 * every socket wait polls alongside the socket, so a blocking wait ends with EWK2TStopped.
 * ReadBinaryResult reads a length-prefixed frame through ReadFrameBytes, which serves bytes from a
 * buffer and enforces a silence bound and a whole-frame bound. Frame progress goes into atomics so
 * that GetState, called on other threads, can report a long reply.
 */
#include "WK2TCPClient.h"

#include "WKConsts.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
QString SystemError(int code) { return QString::fromLocal8Bit(strerror(code)); }

// A failure of the socket itself: its message is the system's text.
class ESocketError : public Exception {
public:
    explicit ESocketError(int code) : Exception(SystemError(code)) {}
};

// The client is being stopped: a blocking wait was cut short.
class EWK2TStopped : public Exception {
public:
    EWK2TStopped() : Exception(QStringLiteral("TCP: клиент остановлен")) {}
};

// Clamped at zero, so a deadline already passed gives poll() a timeout of 0, an immediate check. A
// negative timeout would make poll() wait without end.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return int(std::max<int64_t>(0, left.count()));
}
}  // namespace

TWK2TCPClient::TWK2TCPClient(TWK2TCPClientTimeouts Timeouts)
    : FTimeouts(Timeouts), FWakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (FWakeFd < 0) throw ESocketError(errno);
    // A test clock replaces the steady clock behind Ticks() for every time-out and for the state.
    if (FTimeouts.Clock) FTicks = FTimeouts.Clock;
    // A non-empty FLastException makes GetState report no connection until the first successful
    // connect clears it.
    FLastException = QStringLiteral("соединение устанавливается");
}

void TWK2TCPClient::Start() {
    if (FThread.joinable()) return;
    FThread = std::jthread([this](std::stop_token st) { Execute(st); });
}

TWK2TCPClient::~TWK2TCPClient() {
    // The thread is joined before the socket is closed, so it never uses a closed descriptor. The
    // eventfd goes last because the thread polls it up to the join.
    StopThread();
    Disconnect();
    ::close(FWakeFd);
}

void TWK2TCPClient::StopThread() {
    if (!FThread.joinable()) return;
    // request_stop ends a Pause wait, which waits with the stop token. The eventfd write below
    // ends a poll in WaitSocket or Connect.
    FThread.request_stop();
    FPauseCV.notify_all();
    // Wakes a wait for the network at once.
    const uint64_t one = 1;
    // Nothing reads the counter back, so the descriptor stays readable and every later poll throws
    // EWK2TStopped at once.
    [[maybe_unused]] const ssize_t n = ::write(FWakeFd, &one, sizeof one);
    FThread.join();
}

int TWK2TCPClient::WaitSocket(short Events, int Ms) {
    pollfd p[2] = {{FSocket, Events, 0}, {FWakeFd, POLLIN, 0}};
    int n;
    do {
        n = ::poll(p, 2, Ms);
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw ESocketError(errno);
    // A stop wins even when the socket is ready at the same moment.
    if (p[1].revents) throw EWK2TStopped();
    return n;
}

bool TWK2TCPClient::HasPendingInput() {
    if (FSocket < 0) return false;
    // Buffered bytes count as pending without a system call.
    if (FInputPos < FInput.size()) return true;
    // A zero timeout makes this a check only. POLLHUP and POLLERR also count in the result, so a
    // closed connection reads as pending input.
    return WaitSocket(POLLIN, 0) > 0;
}

// A new server ends a pause after failures at once.
void TWK2TCPClient::DoServerChanged() {
    {
        // The flag is set under the lock that Pause waits with, so the predicate cannot miss it. A
        // wake that comes while no Pause runs stays set and ends the next pause at once.
        std::lock_guard lk(FPauseLock);
        FWakeUp = true;
    }
    FPauseCV.notify_all();
}

QString TWK2TCPClient::GetState() const {
    TCriticalSectionGuard g(FCSLock);
    if (!FLastException.isEmpty()) return QStringLiteral("Соединение не установлено: ") + FLastException;
    // A connection that brings no records is not called working; one that is
    // busy with a long reply or waits for its records to be taken says so.
    QString state = QStringLiteral("Соединение установлено");
    const int64_t now = Ticks();
    const int64_t silent = now - FDataSince;
    // The threshold is NoDataPolls poll periods, at least 1 ms each. With 15 polls of 1000 ms, 15
    // s without a record changes the wording.
    if (FTimeouts.NoDataPolls > 0 && silent > int64_t(FTimeouts.NoDataPolls) * std::max(FSettings.PollPeriod, 1)) {
        const int64_t frameStart = FFrameStart;
        const int64_t received = FFrameReceived;
        const int64_t size = FFrameSize;
        // A frame has started and bytes have come: its progress explains the silence. The size
        // shows "?" until the 4-byte header is read.
        if (frameStart >= 0 && received > 0) {
            state += QStringLiteral("; идёт приём ответа сервера: %1 из %2 байт за %3 с")
                         .arg(received)
                         .arg(size >= 0 ? QString::number(size) : QStringLiteral("?"))
                         .arg((now - frameStart) / 1000);
        } else if (FQueueFull || FQueue.Count() >= FSettings.MaxQueuedRecords ||
                   FQueue.Bytes() >= FSettings.MaxQueuedBytes) {
            state += QStringLiteral("; принятые записи ждут обработки (в очереди %1)").arg(FQueue.Count());
        } else {
            // Replaces the "established" wording entirely: the link is up but brings nothing.
            state = QStringLiteral("Данные не поступают %1 с").arg(silent / 1000);
        }
    }
    const QString problems = GetStreamProblem();
    if (!problems.isEmpty()) state += QStringLiteral("; ") + problems;
    return state;
}

// exchange() reads and clears the flag in one step, so each proxy wells text is reported once even
// when callers race.
bool TWK2TCPClient::GetWellUpdate() { return FUpdateWellsEvent.exchange(false); }

void TWK2TCPClient::DoUpdateWells(const QString& Text) {
    DebugLog(QStringLiteral("TWK2TCPClient.DoUpdateWells ") + Text);
    // Unlike the base hook, this override calls no OnWellChanged handler. Only a proxy connection
    // sets the flag.
    if (ProxyConnection()) FUpdateWellsEvent = true;
}

// ---- Thread ----

void TWK2TCPClient::Pause(std::stop_token& Stop, int Ms) {
    std::unique_lock lk(FPauseLock);
    // Returns on FWakeUp, a stop request or the timeout. The flag is cleared after the wait, so
    // each wake is used once.
    FPauseCV.wait_for(lk, Stop, std::chrono::milliseconds(Ms), [this] { return FWakeUp; });
    FWakeUp = false;
}

void TWK2TCPClient::Execute(std::stop_token Stop) {
    // Linux takes at most 15 characters for a thread name, and this one is exactly 15.
    pthread_setname_np(pthread_self(), "TWK2TClientThrd");
    while (!Stop.stop_requested()) {
        try {
            // True only right after a new connection. The handshake runs in this order: version
            // (which sets the proxy flag), access code, wells, forced active wells, stream list.
            if (CheckConnected()) {
                {
                    TCriticalSectionGuard g(FCSLock);
                    FLastException.clear();
                    // A wells request kept from before is due again on the new connection.
                    FWellsRequestRequired = !FWellsRequest.isEmpty();
                    FDataSince = Ticks();
                }
                UpdateVersion();
                Authentification();
                QueryWells();
                RequestActiveWells(true);
                UpdateStreams(true);
            }
            // Without streams, the wells and the stream list are asked every cycle until some
            // appear.
            if (FStreams.Count() == 0) {
                QueryWells();
                RequestActiveWells(true);
                UpdateStreams(true);
            } else {
                const bool sent = RequestActiveWells(false);
                UpdateStreams(sent || ListRereadDue());
                Poll();
            }
            ++FCycles;
            FFailedCycles = 0;
            // Rounds the period down to a multiple of 10 ms: 1234 waits 1230.
            Pause(Stop, Settings().PollPeriod / 10 * 10);
        } catch (const EWK2TStopped&) {
            break;
        } catch (const std::exception& e) {
            // A stop that cut a wait short on its way through the poll.
            if (Stop.stop_requested()) break;
            const QString state = ExceptionMessage(e);
            {
                TCriticalSectionGuard g(FCSLock);
                FLastException = state;
            }
            // The one line of a failure, with where it happened.
            const auto* failure = dynamic_cast<const EWK2TFailure*>(&e);
            const bool coded = failure && !failure->Code().isEmpty();
            DebugLog(QStringLiteral("TWK2TCPClient.Execute exception: ") +
                     (failure ? failure->Where() + QStringLiteral(": ") : QString()) + state +
                     (coded ? QStringLiteral(" [") + failure->Code() + QLatin1Char(']') : QString()));
            // Every failure drops the connection, so the next cycle reconnects and handshakes
            // afresh, and unread input is discarded.
            Disconnect();
            ++FCycles;
            // Failures in a row wait longer each time, so that a server that
            // fails every exchange is not hammered with connections.
            const int doublings = std::min(FFailedCycles++, 20);
            Pause(Stop, int(std::min<int64_t>(int64_t(FTimeouts.RetryPauseMs) << doublings,
                                              std::max(FTimeouts.MaxRetryPauseMs, FTimeouts.RetryPauseMs))));
        }
    }
}

bool TWK2TCPClient::CheckConnected() {
    QString host;
    int port;
    {
        TCriticalSectionGuard g(FCSLock);
        // Without a host or a port, no connection is attempted.
        if (FSettings.Host.isEmpty() || FSettings.Port == 0) return false;
        // A changed server drops the current connection and restarts the back-off. The flag is
        // read under the same lock as the settings it goes with.
        if (FServerChanged) {
            FServerChanged = false;
            FFailedCycles = 0;
            Disconnect();
        }
        // A host of blanks only means loopback.
        host = FSettings.Host.trimmed().isEmpty() ? QStringLiteral("127.0.0.1") : FSettings.Host;
        port = FSettings.Port;
    }
    // An open socket returns false, so the handshake is not repeated.
    if (FSocket >= 0) return false;
    Connect(host, port);
    return true;
}

void TWK2TCPClient::Connect(const QString& Host, int Port) {
    TCriticalSectionGuard g(FCSEvents);
    addrinfo hints{};
    // AF_UNSPEC lets both IPv4 and IPv6 addresses be tried, in the resolver's order.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const int rc = ::getaddrinfo(Host.toUtf8().constData(), QByteArray::number(Port).constData(), &hints, &res);
    if (rc != 0) throw Exception(QString::fromLocal8Bit(gai_strerror(rc)));
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(res, &::freeaddrinfo);
    // Reported only when no address gives an error of its own.
    int lastError = ECONNREFUSED;
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        // Non-blocking, so connect() returns EINPROGRESS and the wait can also watch the wake
        // descriptor.
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int err = 0;
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                pollfd p[2] = {{fd, POLLOUT, 0}, {FWakeFd, POLLIN, 0}};
                int n;
                do {
                    // ConnectMs applies per address, so a name with three addresses can take three
                    // times as long.
                    n = ::poll(p, 2, FTimeouts.ConnectMs);
                } while (n < 0 && errno == EINTR);
                // The descriptor is closed before throwing, because the guard owns only the
                // address list.
                if (p[1].revents) {
                    ::close(fd);
                    throw EWK2TStopped();
                }
                if (n == 0) {
                    err = ETIMEDOUT;
                } else {
                    // Once the socket is writable, SO_ERROR holds the outcome of the connect: 0 on
                    // success.
                    socklen_t len = sizeof err;
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                }
            }
        }
        if (err == 0) {
            // Short request lines go out at once instead of waiting to be coalesced.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            FSocket = fd;
            // Input buffered for an earlier socket must not be read as this server's reply.
            FInput.clear();
            FInputPos = 0;
            FConnected = true;
            return;
        }
        ::close(fd);
        // The next address is tried, and the last error is kept for the exception.
        lastError = err;
    }
    throw ESocketError(lastError);
}

void TWK2TCPClient::Disconnect() {
    TCriticalSectionGuard g(FCSEvents);
    if (FSocket >= 0) ::close(FSocket);
    FSocket = -1;
    FConnected = false;
    // What the server sent and was not read belongs to the dropped exchange.
    FInput.clear();
    FInputPos = 0;
}

void TWK2TCPClient::SendCommand(QChar Cmd, const QString& Args) {
    if (WK2TVerbose()) DebugLog(QStringLiteral("TWK2TCPClient.SendCommand ") + Cmd + QLatin1Char(' ') + Args);
    // Fails before anything is sent when no connection exists.
    if (FSocket < 0) throw Exception(QStringLiteral("TIdTCPClient.SendCommand IOHandler is Nil"));
    const QByteArray line = EncodeRequest(Cmd, Args);
    const char* p = line.constData();
    size_t left = size_t(line.size());
    // One deadline covers the whole request, however many partial sends it takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FTimeouts.ReplyMs);
    while (left > 0) {
        // MSG_NOSIGNAL turns a peer that has closed into an EPIPE error instead of a SIGPIPE
        // signal.
        const ssize_t n = ::send(FSocket, p, left, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            left -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A deadline that has passed gives a zero wait, and a result of 0 means the time-out.
            if (WaitSocket(POLLOUT, RemainingMs(deadline)) == 0)
                throw Exception(QStringLiteral("TCP: время ожидания передачи истекло"));
            continue;
        }
        throw ESocketError(errno);
    }
}

void TWK2TCPClient::ReadFrameBytes(char* Dest, size_t Size, TFrameProgress& Frame) {
    // Two bounds: silence (no byte for ReplyMs), and, from the first byte on,
    // the whole frame, which gets ReplyMs and the time its bytes take at the
    // least rate; a server that trickles a byte now and then never holds the
    // client longer. The wait for the first byte is silence alone, so a reply
    // that stops halfway is told as the silence it is.
    const int64_t rate = std::max(FTimeouts.MinReplyRate, 1);
    // Fails when a bound has passed; else the milliseconds to the nearer one.
    auto check = [&](int64_t now) -> int64_t {
        const int64_t silence = Frame.LastByte + FTimeouts.ReplyMs;
        if (now >= silence) {
            // Nothing of the frame has come: reported as a server that does not answer, timed from
            // the frame's start.
            if (Frame.Received == 0)
                throw Exception(QStringLiteral("TCP: время ожидания ответа истекло (сервер не отвечает %1 мс)")
                                    .arg(now - Frame.Start));
            throw Exception(QStringLiteral("TCP: время ожидания ответа истекло (получено %1 из %2 байт, "
                                           "затем сервер молчит %3 мс)")
                                .arg(Frame.Received)
                                .arg(Frame.Size >= 0 ? QString::number(Frame.Size) : QStringLiteral("?"))
                                .arg(now - Frame.LastByte));
        }
        if (Frame.FirstByte < 0) return silence - now;
        // With ReplyMs 5000 and rate 64, after 640 bytes the frame may run until 15000 ms past its
        // first byte.
        const int64_t whole = Frame.FirstByte + FTimeouts.ReplyMs + Frame.Received * 1000 / rate;
        if (now > whole)
            throw EWK2TSlowReply(QStringLiteral("TCP: ответ приходит слишком медленно (%1 байт за %2 мс)")
                                     .arg(Frame.Received)
                                     .arg(now - Frame.FirstByte),
                                 Frame.Received, now - Frame.FirstByte);
        // whole + 1 makes the wait reach past the instant at which now > whole fails.
        return std::min(silence, whole + 1) - now;
    };
    while (Size > 0) {
        const qsizetype avail = FInput.size() - FInputPos;
        if (avail > 0) {
            // Buffered bytes are served first. They may belong to the next frame's header, read
            // ahead by an earlier recv.
            const size_t n = std::min(Size, size_t(avail));
            std::memcpy(Dest, FInput.constData() + FInputPos, n);
            FInputPos += qsizetype(n);
            Dest += n;
            Size -= n;
            continue;
        }
        FInput.clear();
        FInputPos = 0;
        // Large bodies go straight to their destination; small reads are buffered.
        ssize_t n;
        // At least 64 KiB left: recv goes straight into Dest and saves a copy. Smaller needs read
        // up to 64 KiB into FInput, and any surplus stays there for the next call.
        if (Size >= 65536) {
            n = ::recv(FSocket, Dest, Size, 0);
            if (n > 0) {
                Dest += n;
                Size -= size_t(n);
            }
        } else {
            FInput.resize(65536);
            n = ::recv(FSocket, FInput.data(), size_t(FInput.size()), 0);
            // A failed recv leaves the buffer empty, so no stale bytes are served.
            FInput.resize(std::max<ssize_t>(n, 0));
        }
        if (n > 0) {
            const int64_t now = Ticks();
            if (Frame.FirstByte < 0) Frame.FirstByte = now;
            Frame.LastByte = now;
            Frame.Received += n;
            // Published for GetState on other threads.
            FFrameReceived = Frame.Received;
            // Runs after bytes arrive too, so a trickling reply fails even while it is still
            // moving.
            check(now);
            continue;
        }
        // recv returning 0 is the server's orderly close.
        if (n == 0) throw Exception(QStringLiteral("TCP: соединение закрыто сервером"));
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) throw ESocketError(errno);
        // Waits in short slices, so that a clock that jumps is seen.
        const int64_t left = check(Ticks());
        // Waits in slices of 1 to 50 ms, so the bounds, measured on Ticks() (possibly a test
        // clock), are checked again often.
        WaitSocket(POLLIN, int(std::clamp<int64_t>(left, 1, 50)));
    }
}

QByteArray TWK2TCPClient::ReadBinaryResult() {
    if (FSocket < 0) throw Exception(QStringLiteral("TIdTCPClient.ReadBinaryResult IOHandler is Nil"));
    TFrameProgress frame;
    // Silence counts from the call, so the wait for the first byte is bounded too.
    frame.Start = frame.LastByte = Ticks();
    FFrameReceived = 0;
    FFrameSize = -1;
    FFrameStart = frame.Start;
    // The destructor sets FFrameStart back to -1 on every exit, exceptions included, so GetState
    // stops reporting a frame that has ended.
    struct TFrameDone {
        std::atomic<int64_t>& Start;
        ~TFrameDone() { Start = -1; }
    } done{FFrameStart};
    // A reply cut off once its bytes had begun to come tells how fast they came.
    auto read = [&](char* Dest, size_t Size) {
        try {
            ReadFrameBytes(Dest, Size, frame);
        } catch (const EWK2TStopped&) {
            throw;
        } catch (const EWK2TCutReply&) {
            throw;
        } catch (const std::exception& e) {
            // Nothing arrived: the original error stands, as silence.
            if (frame.FirstByte < 0) throw;
            // Carries the bytes and the span from first to last byte, from which the base shrinks
            // the stream's next request.
            throw EWK2TCutReply(ExceptionMessage(e), frame.Received, frame.LastByte - frame.FirstByte);
        }
    };
    uint8_t header[4];
    read(reinterpret_cast<char*>(header), 4);
    const int32_t len = DecodeFrameLength(header);
    // The length excludes its own 4 header bytes.
    frame.Size = int64_t(len) + 4;
    FFrameSize = frame.Size;
    // Left uninitialized because read() fills every byte or throws.
    QByteArray body(len, Qt::Uninitialized);
    read(body.data(), size_t(len));
    // Lets the base time the reply from its first byte rather than from the request.
    FReplyFirstByte = frame.FirstByte;
    if (WK2TVerbose())
        DebugLog(QStringLiteral("TWK2TCPClient.ReadBinaryResult: Answer Size = ") + QString::number(len) +
                 QStringLiteral(" Answer state = ") + QChar(ReplyCode(body)));
    return body;
}
