// The Firebird half of the data access layer (DataAccess.h): opening,
// creating and setting up well databases, the client's transaction
// parameters and its shutdown. It lives in the platform library that links
// the Firebird client; the SQLite half (DataAccess.cpp) needs Qt SQL only, so
// that programs that only touch SQLite files do not load the client.
#include "DataAccess.h"
#include "DataAccessNames.h"
#include "FirebirdClient.h"
#include "SafeRead.h"

#include <QDir>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>

#include <ibase.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <algorithm>
#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {
// Set before the first use of the Firebird client, read when the program ends.
std::atomic<bool> FirebirdUsed{false};

// The client's transaction element: one database and its parameter block.
struct TTransactionElement {
    isc_db_handle* Database;
    int ParametersLength;
    const char* Parameters;
};

// The well database's transactions: read committed, the newest committed
// version of a row, and no waiting for a row another attachment has locked.
const char WellTransactionParameters[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                          isc_tpb_rec_version, isc_tpb_nowait};
}  // namespace

// Qt's Firebird driver starts every transaction, its own and those of
// single statements, with the engine's defaults (snapshot, wait), so a write
// that meets a row locked by another attachment waits until that one ends,
// and the driver has no way to pass parameters. This definition of the
// client's entry point stands before the client library's (the driver
// resolves it through the program's libraries first): a request without a
// parameter block gets the parameters above; any other passes unchanged.
// Exported explicitly: the library hides what its headers do not declare.
extern "C" __attribute__((visibility("default"))) ISC_STATUS ISC_EXPORT_VARARG isc_start_transaction(
    ISC_STATUS* status, isc_tr_handle* transaction, short count, ...) {
    std::vector<TTransactionElement> elements(count > 0 ? count : 0);
    va_list args;
    va_start(args, count);
    for (TTransactionElement& e : elements) {
        e.Database = va_arg(args, isc_db_handle*);
        e.ParametersLength = va_arg(args, int);
        e.Parameters = va_arg(args, const char*);
        if (e.ParametersLength == 0 || !e.Parameters) {
            e.Parameters = WellTransactionParameters;
            e.ParametersLength = int(sizeof WellTransactionParameters);
        }
    }
    va_end(args);
    return isc_start_multiple(status, transaction, count, elements.data());
}

namespace {
// Bounds the waits of calls into the client: a thread arms a deadline for a
// connection before a call and disarms it after; a deadline that runs out
// first aborts the connection (the client closes its socket), which ends the
// waiting call with a connection error at once. One thread watches every
// deadline of the process; it is started by the first one.
class TAnswerWatchdog {
public:
    ~TAnswerWatchdog() {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
        }
        FWake.notify_all();
        if (FThread.joinable()) FThread.join();
    }

    quint64 Arm(isc_db_handle handle, int ms) {
        return Arm(
            [handle] {
                ISC_STATUS_ARRAY status{};
                isc_db_handle h = handle;
                fb_cancel_operation(status, &h, fb_cancel_abort);
            },
            ms);
    }
    // expire runs on the watchdog's thread when the deadline runs out first;
    // repeating, again every RepeatMs until it is disarmed.
    quint64 Arm(std::function<void()> expire, int ms, bool repeating = false) {
        std::lock_guard lock(FMutex);
        if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
        const quint64 token = ++FLastToken;
        FDeadlines[token] = {std::move(expire), std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), false,
                             repeating};
        FWake.notify_all();
        return token;
    }

    // The deadline runs out now (nothing when it is no longer armed).
    void ExpireNow(quint64 token) {
        std::lock_guard lock(FMutex);
        const auto it = FDeadlines.find(token);
        if (it == FDeadlines.end()) return;
        it->second.At = std::chrono::steady_clock::now();
        FWake.notify_all();
    }

    // Waits while the deadline's abort is under way.
    bool Disarm(quint64 token) {
        std::lock_guard lock(FMutex);
        const auto it = FDeadlines.find(token);
        if (it == FDeadlines.end()) return false;
        const bool expired = it->second.Expired;
        FDeadlines.erase(it);
        return expired;
    }

private:
    static constexpr int RepeatMs = 100;
    struct TDeadline {
        std::function<void()> Expire;
        std::chrono::steady_clock::time_point At;
        bool Expired;
        bool Repeating;
    };

    void Run() {
        std::unique_lock lock(FMutex);
        while (!FStop) {
            TDeadline* next = nullptr;
            for (auto& [token, d] : FDeadlines)
                if (!d.Expired && (!next || d.At < next->At)) next = &d;
            if (!next) {
                FWake.wait(lock);
            } else if (std::chrono::steady_clock::now() >= next->At) {
                next->Expired = true;
                next->Expire();
                if (next->Repeating) {
                    next->Expired = false;
                    next->At = std::chrono::steady_clock::now() + std::chrono::milliseconds(RepeatMs);
                }
            } else {
                // A copy: the deadline may be disarmed (erased) while this waits.
                const auto at = next->At;
                FWake.wait_until(lock, at);
            }
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::map<quint64, TDeadline> FDeadlines;
    quint64 FLastToken = 0;
    bool FStop = false;
    std::thread FThread;
};

TAnswerWatchdog& Watchdog() {
    static TAnswerWatchdog watchdog;
    return watchdog;
}

// The open sockets of the process, in order.
std::vector<int> OpenSockets() {
    std::vector<int> sockets;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            struct stat st {};
            if (end != entry->d_name && *end == '\0' && ::fstat(int(fd), &st) == 0 && S_ISSOCK(st.st_mode))
                sockets.push_back(int(fd));
        }
        ::closedir(dir);
    }
    std::sort(sockets.begin(), sockets.end());
    return sockets;
}

// Shuts down the sockets to port that were not open before: the client's
// wait on one ends at once, and its read finds the connection closed.
void ShutDownNewSockets(const std::vector<int>& before, int port) {
    for (const int fd : OpenSockets()) {
        if (std::binary_search(before.begin(), before.end(), fd)) continue;
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) continue;
        int peerPort = 0;
        if (peer.ss_family == AF_INET) peerPort = ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port);
        else if (peer.ss_family == AF_INET6) peerPort = ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port);
        if (peerPort == port) ::shutdown(fd, SHUT_RDWR);
    }
}

// The server's port of a database name ("server:path", "server/port:path");
// 0 for a file of this computer.
int ServerPort(const QString& name) {
    const int colon = name.indexOf(QLatin1Char(':'));
    if (colon < 2 || name.startsWith(QLatin1Char('/'))) return 0;
    const QString server = name.left(colon);
    const int slash = server.indexOf(QLatin1Char('/'));
    if (slash < 0) return 3050;
    bool ok = false;
    const int port = server.mid(slash + 1).toInt(&ok);
    return ok && port > 0 ? port : 0;
}

// The connect time-out (ms) of the attachments this thread opens now; 0: the client's default.
thread_local int ConnectTimeoutMs = 0;
// An attachment's opening may take this many answer times.
constexpr int AttachAnswers = 3;

int ExchangeConnectTimeout(int ms) { return std::exchange(ConnectTimeoutMs, ms); }

// The engine's settings for the well database, handed over by the attachment
// that opens it (the embedded engine takes them; a server keeps its own).
// Its background collector rewrites a page that an update left an old row
// version on right after the commit, and marks the page swept on its pointer
// page, which the next update unmarks: with forced writes each statistics
// write (once a second) wrote its two data pages and their two pointer pages
// twice. Collected by the update that meets the old version, it goes with
// that update's own page write.
const char WellDatabaseConfig[] = "GCPolicy = cooperative";
}  // namespace

// As isc_start_transaction above: Qt's driver cannot pass a connect time-out,
// and the client would otherwise wait minutes for a server that accepts the
// connection but does not answer. An attachment opened under a
// TConnectTimeoutScope gets it added to its parameter block (whole seconds),
// and every attachment the settings above.
extern "C" __attribute__((visibility("default"))) ISC_STATUS ISC_EXPORT isc_attach_database(
    ISC_STATUS* status, short nameLength, const ISC_SCHAR* name, isc_db_handle* db, short dpbLength,
    const ISC_SCHAR* dpb) {
    using TAttach = ISC_STATUS (*)(ISC_STATUS*, short, const ISC_SCHAR*, isc_db_handle*, short, const ISC_SCHAR*);
    static const auto next = reinterpret_cast<TAttach>(dlsym(RTLD_NEXT, "isc_attach_database"));
    if (!next) {
        status[0] = isc_arg_gds;
        status[1] = isc_unavailable;
        status[2] = isc_arg_end;
        return status[1];
    }
    if (!dpb || dpbLength <= 0) return next(status, nameLength, name, db, dpbLength, dpb);
    std::vector<ISC_SCHAR> extended(dpb, dpb + dpbLength);
    extended.push_back(ISC_SCHAR(isc_dpb_config));
    extended.push_back(ISC_SCHAR(sizeof WellDatabaseConfig - 1));
    extended.insert(extended.end(), WellDatabaseConfig, WellDatabaseConfig + sizeof WellDatabaseConfig - 1);
    if (ConnectTimeoutMs > 0) {
        const int seconds = std::max(1, (ConnectTimeoutMs + 999) / 1000);
        extended.push_back(ISC_SCHAR(isc_dpb_connect_timeout));
        extended.push_back(4);
        for (int i = 0; i < 4; ++i) extended.push_back(ISC_SCHAR((seconds >> (8 * i)) & 0xFF));
    }
    return next(status, nameLength, name, db, short(extended.size()), extended.data());
}

namespace {
quint64 ArmDeadline(const QSqlDatabase& database, int ms) {
    const isc_db_handle handle = FirebirdHandle(database);
    return handle ? Watchdog().Arm(handle, ms) : 0;
}

bool DisarmDeadline(quint64 token) { return Watchdog().Disarm(token); }

std::function<void()> AborterOf(const QSqlDatabase& database) {
    const isc_db_handle handle = FirebirdHandle(database);
    if (!handle) return {};
    return [handle] {
        ISC_STATUS_ARRAY status{};
        isc_db_handle h = handle;
        fb_cancel_operation(status, &h, fb_cancel_abort);
    };
}

const bool AnswerWatchSet = [] {
    AnswerWatch() = {&ArmDeadline, &DisarmDeadline, &ExchangeConnectTimeout, &AborterOf};
    return true;
}();

// The embedded engine keeps its lock files in one folder that every process
// using the same database file must share. The system default may belong to
// the server's account; a per-user folder works for any user.
void EnsureFirebirdLockFolder() {
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK")) return;
    const QString folder = QDir::tempPath() + QStringLiteral("/wk-firebird-%1").arg(getuid());
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
}

// Every entry into the client: remembered for the shutdown, lock folder set.
void UseFirebirdClient() {
    FirebirdUsed = true;
    EnsureFirebirdLockFolder();
}
}  // namespace

TDataConnection TDataConnection::OpenFirebird(const QString& database, const QString& user, const QString& password,
                                              const QString& host, int answerTimeoutMs) {
    UseFirebirdClient();
    // The engine would wait on a pipe in the database's place.
    if (host.isEmpty() && database.startsWith(QLatin1Char('/'))) {
        try {
            RefuseNonRegularFile(database);
        } catch (const EFileReadError& e) {
            throw EDatabaseError(QStringLiteral("Can't open %1: %2").arg(database, e.Reason()));
        }
    }
    TDataConnection c(NewConnectionName());
    c.FAnswerTimeout = answerTimeoutMs;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), c.FName);
    db.setDatabaseName(host.isEmpty() ? database : host + ':' + database);
    db.setUserName(user);
    db.setPassword(password);
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    TConnectTimeoutScope timeout(answerTimeoutMs);
    // The client bounds the connect only: on a link that froze after it, the
    // attach's own exchanges would wait for ever (and with them whoever
    // waits for this thread). They get a few answer times in all, or end
    // when the opening is cancelled; then the sockets the opening made are
    // shut down under them (again until it returns: the socket may come
    // after the first look).
    TOpeningCancel* cancel = TOpeningCancelScope::Current();
    if (cancel && cancel->Cancelled())
        throw EDatabaseError(QStringLiteral("Can't open %1: the opening was cancelled").arg(db.databaseName()));
    quint64 deadline = 0;
    if (const int port = ServerPort(db.databaseName()); port > 0) {
        const int ms = answerTimeoutMs > 0 ? AttachAnswers * answerTimeoutMs : std::numeric_limits<int>::max();
        deadline = Watchdog().Arm([before = OpenSockets(), port] { ShutDownNewSockets(before, port); }, ms, true);
        if (cancel && !cancel->Begin([deadline] { Watchdog().ExpireNow(deadline); })) Watchdog().ExpireNow(deadline);
    }
    const bool opened = db.open();
    if (cancel) cancel->Finished();
    if (deadline) Watchdog().Disarm(deadline);
    if (!opened) throw EDatabaseError(QStringLiteral("Can't open %1: %2").arg(db.databaseName(), db.lastError().text()));
    return c;
}

TDataConnection TDataConnection::Open(const TConnectionSettings& settings) {
    if (settings.Driver == QStringLiteral("QSQLITE")) return OpenSQLite(settings.Database);
    if (settings.Driver == QStringLiteral("QIBASE"))
        return OpenFirebird(settings.Database, settings.User, settings.Password, {}, settings.AnswerTimeout);
    throw EDatabaseError(QStringLiteral("Can't open %1: no driver %2").arg(settings.Database, settings.Driver));
}

void AbortFirebirdAttachments(const QString& database) {
    const QStringList* names = ThreadConnectionNames();
    if (!names) return;
    for (const QString& name : *names) {
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.driverName() != QStringLiteral("QIBASE") || db.databaseName() != database) continue;
        if (isc_db_handle handle = FirebirdHandle(db)) {
            ISC_STATUS_ARRAY status{};
            fb_cancel_operation(status, &handle, fb_cancel_abort);
        }
    }
}

namespace {
// A database parameter block: a version byte, then tag, length and value items.
class TDpb {
public:
    // With the user's name and password, as every attachment needs.
    TDpb(const QString& user, const QString& password) {
        FData += char(isc_dpb_version1);
        Add(isc_dpb_user_name, user.toUtf8());
        Add(isc_dpb_password, password.toUtf8());
    }
    void Add(char tag, const QByteArray& value) {
        FData += tag;
        FData += char(value.size());
        FData += value;
    }
    void AddInt(char tag, int value) {
        QByteArray bytes(4, 0);
        for (int i = 0; i < 4; ++i) bytes[i] = char((value >> (8 * i)) & 0xFF);
        Add(tag, bytes);
    }
    const char* Data() const { return FData.constData(); }
    short Size() const { return short(FData.size()); }

private:
    QByteArray FData;
};

}  // namespace

void TDataConnection::CreateFirebird(const QString& database, const QString& user, const QString& password,
                                     bool forcedWrites) {
    UseFirebirdClient();
    TDpb dpb(user, password);
    dpb.AddInt(isc_dpb_page_size, 8192);
    dpb.AddInt(isc_dpb_sql_dialect, SQL_DIALECT_V6);
    dpb.Add(isc_dpb_set_db_charset, "UTF8");
    dpb.AddInt(isc_dpb_force_write, forcedWrites ? 1 : 0);
    const QByteArray name = database.toUtf8();
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    if (isc_create_database(status, 0, name.constData(), &db, dpb.Size(), dpb.Data(), 0))
        throw EDatabaseError(QStringLiteral("Can't create %1: %2").arg(database, FirebirdStatusText(status)));
    isc_detach_database(status, &db);
}

void TDataConnection::SetFirebirdForcedWrites(const QString& database, const QString& user, const QString& password,
                                              bool forcedWrites) {
    UseFirebirdClient();
    TDpb dpb(user, password);
    dpb.AddInt(isc_dpb_force_write, forcedWrites ? 1 : 0);
    const QByteArray name = database.toUtf8();
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    if (isc_attach_database(status, 0, name.constData(), &db, dpb.Size(), dpb.Data()))
        throw EDatabaseError(QStringLiteral("Can't open %1: %2").arg(database, FirebirdStatusText(status)));
    isc_detach_database(status, &db);
}

QString FirebirdStatusText(const ISC_STATUS* status) {
    QByteArray text;
    char buffer[512];
    while (fb_interpret(buffer, sizeof buffer, &status)) text += (text.isEmpty() ? "" : "; ") + QByteArray(buffer);
    return QString::fromUtf8(text);
}

isc_db_handle FirebirdHandle(const QSqlDatabase& database) {
    if (!database.isOpen() || !database.driver() || database.driverName() != QStringLiteral("QIBASE")) return 0;
    // The driver hands its handle in a variant of the handle's own type.
    const QVariant v = database.driver()->handle();
    if (!v.isValid() || v.metaType().sizeOf() != qsizetype(sizeof(isc_db_handle))) return 0;
    return *static_cast<const isc_db_handle*>(v.constData());
}

bool FirebirdWasUsed() { return FirebirdUsed; }

void ShutdownFirebird() {
    if (!FirebirdUsed) return;
    fb_shutdown(0, fb_shutrsn_app_stopped);
    ForgetCancelledFirebirdEvents();
}
