/*
 * Implements the driver-neutral half of the connection layer over Qt SQL. A connection is a
 * uniquely named Qt SQL registration, listed per thread so that thread-wide operations can find
 * it. Every call that may wait on the server runs under a TAnswerDeadline, which goes through the
 * AnswerWatch hooks only when they are set. Failures become EDatabaseError, and the text names the
 * time-out when the deadline ran out. Moves hand the name over and re-list it on the receiving
 * thread, while Close cancels events, closes and removes the registration. TOpeningCancel, with
 * its thread-local scope, lets another thread end an opening under way.
 */
#include "DataAccess.h"
#include "DataAccessNames.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QUuid>

#include "StringLists.h"

#include <utility>

// A random UUID per connection keeps Qt SQL registration names from colliding across threads and
// repeated opens.
QString NewConnectionName() { return QStringLiteral("wk-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }

namespace {
// Set by the list's destructor, so later calls on this thread get null instead of touching a
// destroyed thread_local.
thread_local bool ThreadNamesGone = false;
struct TThreadNames {
    QStringList List;
    ~TThreadNames() { ThreadNamesGone = true; }
};
}  // namespace

QStringList* ThreadConnectionNames() {
    // A connection closed by an exit handler (a module freed at the process's
    // end) comes after the main thread's locals went.
    if (ThreadNamesGone) return nullptr;
    // Built on this thread's first call; its destructor raises ThreadNamesGone.
    thread_local TThreadNames names;
    return &names.List;
}

TDataConnection::TDataConnection(QString name) : FName(std::move(name)) {
    // Callers with a null list simply skip the bookkeeping.
    if (QStringList* names = ThreadConnectionNames()) *names << FName;
}

TAnswerWatch& AnswerWatch() {
    static TAnswerWatch watch;
    return watch;
}

TEventHooks& EventHooks() {
    static TEventHooks hooks;
    return hooks;
}

TConnectTimeoutScope::TConnectTimeoutScope(int ms) {
    // The hook returns the previous value, which the destructor puts back, so nested scopes
    // restore in reverse order.
    if (AnswerWatch().ExchangeConnectTimeout) FOld = AnswerWatch().ExchangeConnectTimeout(ms);
}

TConnectTimeoutScope::~TConnectTimeoutScope() {
    if (AnswerWatch().ExchangeConnectTimeout) AnswerWatch().ExchangeConnectTimeout(FOld);
}

TAnswerDeadline::TAnswerDeadline(const TDataConnection& connection)
    : TAnswerDeadline(connection.Database(), connection.AnswerTimeout()) {}

TAnswerDeadline::TAnswerDeadline(const QSqlDatabase& database, int ms) {
    // Without a positive time-out, a hook or an open database, FToken stays 0 and Expired reports
    // false.
    if (ms > 0 && AnswerWatch().Arm && database.isOpen()) FToken = AnswerWatch().Arm(database, ms);
}

TAnswerDeadline::~TAnswerDeadline() { Expired(); }

// Disarms once and caches the result, so the destructor and explicit calls agree and the deadline
// never outlives its scope.
bool TAnswerDeadline::Expired() {
    if (FToken) {
        FExpired = AnswerWatch().Disarm(FToken);
        FToken = 0;
    }
    return FExpired;
}

bool NextRow(QSqlQuery& query, const TDataConnection& connection) {
    TAnswerDeadline deadline(connection);
    return query.next();
}

int RowsAffected(QSqlQuery& query, const TDataConnection& connection) {
    TAnswerDeadline deadline(connection);
    const int rows = query.numRowsAffected();
    // Checked after the count: an aborted connection can still hand back a number, which must not
    // pass as valid.
    if (deadline.Expired()) throw EDatabaseError(NoAnswerText(connection.AnswerTimeout()));
    return rows;
}

QString NoAnswerText(int ms) {
    // For example, 2500 ms reads as 2.5 s.
    return QStringLiteral("The database server did not answer within %1 s; the connection was aborted").arg(ms / 1000.0);
}

namespace {
// The error of a failed call: the time-out's when it ran out.
QString CallError(TAnswerDeadline& deadline, const TDataConnection& c, const QString& error) {
    // An expired call reads "…aborted (driver text)"; otherwise the driver's text stands alone.
    return deadline.Expired() ? NoAnswerText(c.AnswerTimeout()) + QStringLiteral(" (") + error + QStringLiteral(")") : error;
}
}  // namespace

TDataConnection TDataConnection::OpenSQLite(const QString& fileName) {
    const QFileInfo fi(fileName);
    if (!fi.exists() || !fi.isFile()) throw EDatabaseError(QStringLiteral("Файл базы данных не найден: ") + fileName);
    if (!fi.isReadable() || !fi.isWritable())
        throw EDatabaseError(QStringLiteral("Нет прав на чтение и запись файла базы данных: ") + fileName);
    TDataConnection c(NewConnectionName());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), c.FName);
    db.setDatabaseName(fi.absoluteFilePath());
    // The file was checked above: opening an existing file never creates one.
    if (!db.open())
        throw EDatabaseError(QStringLiteral("Не удалось открыть базу данных %1 (%2)").arg(fileName, db.lastError().text()));
    // Opening an SQLite file reads no page, so a file that is not a database only fails once
    // something is queried.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        throw EDatabaseError(QStringLiteral("Файл %1 повреждён или не является базой данных (%2)")
                                 .arg(fileName, probe.lastError().text()));
    return c;
}

TDataConnection TDataConnection::Attach(const TDataConnection& other) {
    if (!other.Connected()) throw EDatabaseError(QStringLiteral("Can't attach: the database is not connected"));
    TDataConnection c(NewConnectionName());
    c.FAnswerTimeout = other.FAnswerTimeout;
    // The clone copies driver, database name and login but not FAnswerTimeout, which is copied
    // above.
    QSqlDatabase db = QSqlDatabase::cloneDatabase(other.FName, c.FName);
    // Bounds the connect of the new attachment by the same answer time-out.
    TConnectTimeoutScope timeout(c.FAnswerTimeout);
    if (!db.open()) throw EDatabaseError(QStringLiteral("Can't open %1: %2").arg(db.databaseName(), db.lastError().text()));
    return c;
}

TConnectionSettings TDataConnection::Settings() const {
    const QSqlDatabase db = Database();
    return {db.driverName(), db.databaseName(), db.userName(), db.password(), FAnswerTimeout};
}

void TDataConnection::MoveToThread(QThread* thread) const {
    // Qt SQL ties the driver object to a thread, so it is moved along with the name.
    if (QSqlDriver* driver = Database().driver()) driver->moveToThread(thread);
    // The receiving thread lists it when it takes the connection over (a move).
    if (QStringList* names = ThreadConnectionNames()) names->removeOne(FName);
}

namespace {
// A connection handed over from another thread joins this thread's list.
void ListOnThisThread(const QString& name) {
    QStringList* names = ThreadConnectionNames();
    if (names && !name.isEmpty() && !names->contains(name)) *names << name;
}
}  // namespace

std::function<void()> TDataConnection::Aborter() const {
    if (!Connected() || !AnswerWatch().Aborter) return {};
    return AnswerWatch().Aborter(Database());
}

TDataConnection::TDataConnection(TDataConnection&& other) noexcept
    : FName(std::move(other.FName)), FAnswerTimeout(other.FAnswerTimeout), FEvents(std::exchange(other.FEvents, 0)) {
    other.FName.clear();
    ListOnThisThread(FName);
}

TDataConnection& TDataConnection::operator=(TDataConnection&& other) noexcept {
    if (this != &other) {
        // The current connection is closed first, so its registration and events are not leaked by
        // the overwrite.
        Close();
        FName = std::move(other.FName);
        FAnswerTimeout = other.FAnswerTimeout;
        FEvents = std::exchange(other.FEvents, 0);
        other.FName.clear();
        ListOnThisThread(FName);
    }
    return *this;
}

TDataConnection::~TDataConnection() { Close(); }

void TDataConnection::Close() {
    // Events are subscribed to only on an open connection, so none outlive its name.
    if (FName.isEmpty()) return;
    {
        // The inner block drops this handle before removeDatabase, which Qt expects to find
        // unused.
        QSqlDatabase db = QSqlDatabase::database(FName, false);
        // Leaving a server that does not answer waits no longer than a call:
        // cancelling the events is a call on it too.
        TAnswerDeadline deadline(db, FAnswerTimeout);
        // The token is zeroed before Cancel, so a second Close cannot cancel it again.
        if (FEvents && EventHooks().Cancel) EventHooks().Cancel(std::exchange(FEvents, 0));
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(FName);
    // The list entry goes only after the registration is removed; a moved connection was already
    // unlisted by MoveToThread.
    if (QStringList* names = ThreadConnectionNames()) names->removeOne(FName);
    FName.clear();
}

bool TDataConnection::Connected() const { return !FName.isEmpty() && QSqlDatabase::database(FName, false).isOpen(); }

QSqlDatabase TDataConnection::Database() const { return QSqlDatabase::database(FName, false); }

namespace {
// Prepares and runs sql on q under deadline.
void Run(QSqlQuery& q, TAnswerDeadline& deadline, const TDataConnection& c, const QString& sql, const QVariantList& params) {
    // Prepare and exec failures both append the statement text, so the error shows which SQL
    // failed.
    if (!q.prepare(sql)) throw EDatabaseError(CallError(deadline, c, q.lastError().text()) + QStringLiteral("\n") + sql);
    for (const QVariant& p : params) q.addBindValue(p);
    // Parameters bind in list order to the positional ? markers.
    if (!q.exec()) throw EDatabaseError(CallError(deadline, c, q.lastError().text()) + QStringLiteral("\n") + sql);
}
}  // namespace

QSqlQuery TDataConnection::Exec(const QString& sql, const QVariantList& params) const {
    QSqlQuery q(Database());
    TAnswerDeadline deadline(*this);
    Run(q, deadline, *this, sql, params);
    return q;
}

int TDataConnection::ExecRows(const QString& sql, const QVariantList& params) const {
    QSqlQuery q(Database());
    TAnswerDeadline deadline(*this);
    Run(q, deadline, *this, sql, params);
    const int rows = q.numRowsAffected();
    if (deadline.Expired()) throw EDatabaseError(NoAnswerText(AnswerTimeout()) + QStringLiteral("\n") + sql);
    return rows;
}

QVariant TDataConnection::Scalar(const QString& sql, const QVariantList& params) const {
    // Exec has its own deadline; the one below bounds only the fetch of the first row.
    QSqlQuery q = Exec(sql, params);
    TAnswerDeadline deadline(*this);
    if (q.next()) return q.value(0);
    // next() is false both at the end and on error, so lastError tells an empty result from a
    // failed fetch.
    if (q.lastError().isValid()) throw EDatabaseError(CallError(deadline, *this, q.lastError().text()) + QStringLiteral("\n") + sql);
    return QVariant();
}

void TDataConnection::SubscribeToEvents(const QStringList& names, std::function<void(const QString&)> onEvent) {
    if (FEvents) throw EDatabaseError(QStringLiteral("Can't subscribe to events twice on one connection"));
    QString error = QStringLiteral("events are not supported by this connection");
    if (Connected() && EventHooks().Subscribe)
        FEvents = EventHooks().Subscribe(Database(), names, std::move(onEvent), error);
    if (!FEvents) throw EDatabaseError(QStringLiteral("Can't subscribe to events %1: %2").arg(names.join(','), error));
}

QStringList SplitSqlScript(const QString& script) {
    QStringList out;
    QString cur;
    QString term = QStringLiteral(";");
    QChar quote;
    const int n = script.size();
    // Emits a trimmed statement unless it is empty or a SET TERM line. With term ';', "SET TERM ^
    // ;" flushes "SET TERM ^", which sets term to '^'. Then "SET TERM ; ^" flushes "SET TERM ;"
    // and restores ';'.
    const auto flush = [&]() {
        const QString statement = cur.trimmed();
        cur.clear();
        if (statement.isEmpty()) return;
        static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                                QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = setTerm.match(statement);
        if (m.hasMatch())
            term = m.captured(1);
        else
            out << statement;
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = script[i];
        // Inside quotes everything is copied. A doubled quote closes and reopens at once, so ''
        // stays intact.
        if (!quote.isNull()) {
            cur += c;
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            cur += c;
        } else if (c == '-' && i + 1 < n && script[i + 1] == '-') {
            while (i < n && script[i] != '\n') ++i;
            cur += '\n';
        } else if (c == '/' && i + 1 < n && script[i + 1] == '*') {
            const int end = script.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 1;
            cur += ' ';
        } else if (QStringView(script).mid(i).startsWith(term)) {
            i += term.size() - 1;
            flush();
        } else {
            cur += c;
        }
    }
    // Keeps a last statement that has no terminator.
    flush();
    return out;
}

void TDataConnection::ExecScript(const QString& script) const {
    for (const QString& statement : SplitSqlScript(script)) {
        QSqlQuery q(Database());
        // Each statement gets its own query and deadline, so one slow statement does not eat the
        // next one's time.
        TAnswerDeadline deadline(*this);
        if (!q.exec(statement))
            throw EDatabaseError(CallError(deadline, *this, q.lastError().text()) + QStringLiteral("\n") + statement);
    }
}

void TDataConnection::Transaction() const {
    TAnswerDeadline deadline(*this);
    if (!Database().transaction()) throw EDatabaseError(CallError(deadline, *this, Database().lastError().text()));
}
void TDataConnection::Commit() const {
    TAnswerDeadline deadline(*this);
    if (!Database().commit()) throw EDatabaseError(CallError(deadline, *this, Database().lastError().text()));
}
void TDataConnection::Rollback() const {
    TAnswerDeadline deadline(*this);
    // A failed rollback raises nothing; the deadline still bounds the wait.
    Database().rollback();
}

void TOpeningCancel::Cancel() {
    std::function<void()> end;
    {
        std::lock_guard lock(FMutex);
        FCancelled = true;
        // A copy is taken under the lock so that end can run unlocked.
        end = FEnd;
    }
    // Outside the lock: the opening may finish meanwhile, and its end then does nothing.
    if (end) end();
}

bool TOpeningCancel::Cancelled() const {
    std::lock_guard lock(FMutex);
    return FCancelled;
}

bool TOpeningCancel::Begin(std::function<void()> end) {
    std::lock_guard lock(FMutex);
    // Once cancelled, Begin keeps nothing and the opener must end the opening itself.
    if (FCancelled) return false;
    FEnd = std::move(end);
    return true;
}

void TOpeningCancel::Finished() {
    std::lock_guard lock(FMutex);
    // Cleared so that a later Cancel does not act on a finished opening.
    FEnd = {};
}

namespace {
thread_local TOpeningCancel* CurrentOpeningCancel = nullptr;
}  // namespace

// The previous scope is saved and restored by the destructor, so scopes nest on one thread.
TOpeningCancelScope::TOpeningCancelScope(TOpeningCancel& cancel) : FOld(std::exchange(CurrentOpeningCancel, &cancel)) {}

TOpeningCancelScope::~TOpeningCancelScope() { CurrentOpeningCancel = FOld; }

TOpeningCancel* TOpeningCancelScope::Current() { return CurrentOpeningCancel; }
