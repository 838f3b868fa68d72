#pragma once
// One thin layer over Qt SQL for both databases: the local SQLite file and the
// Firebird well database. Failures raise EDatabaseError with the driver's text.
#include "Exceptions.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <mutex>

class QThread;

#pragma GCC visibility push(default)

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// What opens a connection again, on any thread: the driver, the database
// and its login, and the answer time-out.
struct TConnectionSettings {
    QString Driver;
    QString Database;
    QString User;
    QString Password;
    int AnswerTimeout = 0;
};

class TDataConnection {
public:
    // Opens an existing SQLite file read-write; a missing or unreadable file is
    // an error and nothing is created.
    static TDataConnection OpenSQLite(const QString& fileName);
    // Opens a Firebird database ("host:path" or a local file for the embedded engine).
    // answerTimeoutMs > 0 bounds every wait for the database's answer (see
    // SetAnswerTimeout), the connect included.
    static TDataConnection OpenFirebird(const QString& database, const QString& user, const QString& password,
                                        const QString& host = {}, int answerTimeoutMs = 0);
    // Creates a new, empty Firebird database (UTF8 by default) and leaves it
    // closed; database is a file for the embedded engine or "host[/port]:path".
    // Without forced writes a bulk of statements runs much faster, but a crash
    // may lose committed work: switch them on once the database is built.
    static void CreateFirebird(const QString& database, const QString& user, const QString& password,
                               bool forcedWrites = true);
    // A new attachment to the database of other with the same settings (its
    // answer time-out too), so that its transactions stand apart from other's.
    static TDataConnection Attach(const TDataConnection& other);
    // A new connection as settings say (an SQLite file or a Firebird
    // database); callable on any thread, the connection then belongs to it.
    static TDataConnection Open(const TConnectionSettings& settings);
    static void SetFirebirdForcedWrites(const QString& database, const QString& user, const QString& password,
                                        bool forcedWrites);

    // Not connected; statements on it fail.
    TDataConnection() = default;
    TDataConnection(TDataConnection&& other) noexcept;
    TDataConnection& operator=(TDataConnection&& other) noexcept;
    TDataConnection(const TDataConnection&) = delete;
    TDataConnection& operator=(const TDataConnection&) = delete;
    ~TDataConnection();

    bool Connected() const;
    QSqlDatabase Database() const;
    // How long a call on the connection may wait for the database's answer
    // (0: without end). A Firebird call that waits longer aborts the
    // connection: the call fails with the client's connection error, and so
    // does every later call on it until it is opened again. Other drivers
    // ignore it.
    void SetAnswerTimeout(int ms) { FAnswerTimeout = ms; }
    int AnswerTimeout() const { return FAnswerTimeout; }
    const QString& ConnectionName() const { return FName; }
    // What opens this database again (on another thread too).
    TConnectionSettings Settings() const;
    // Gives the connection to thread, which uses it from then on (a Qt SQL
    // connection belongs to one thread): a connection opened by a worker can
    // be handed to the main thread. Called on the thread that has it.
    void MoveToThread(QThread* thread) const;
    // Aborts the attachment when called, from any thread, while the
    // connection is open: a call waiting on the server then fails at once.
    // Nothing for drivers that cannot.
    std::function<void()> Aborter() const;

    // Prepares and runs sql with positional (?) parameters; the query is positioned before its first row.
    QSqlQuery Exec(const QString& sql, const QVariantList& params = {}) const;
    // Runs sql as Exec and returns the rows it changed; the statement and
    // the row count together wait no longer than the answer time-out.
    int ExecRows(const QString& sql, const QVariantList& params = {}) const;
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant Scalar(const QString& sql, const QVariantList& params = {}) const;
    // Runs a script of statements separated by ';' at line ends (comments "--" skipped).
    void ExecScript(const QString& script) const;

    // Subscribes to the database events (Firebird POST_EVENT, at most 15
    // names): onEvent is called on the main thread with the name of each
    // event posted from now on, until the connection closes. Once per
    // connection; failures raise EDatabaseError.
    void SubscribeToEvents(const QStringList& names, std::function<void(const QString&)> onEvent);

    void Transaction() const;
    void Commit() const;
    void Rollback() const;

private:
    explicit TDataConnection(QString name);
    void Close();
    QString FName;
    int FAnswerTimeout = 0;
    quint64 FEvents = 0;  // the event subscription's token
};

// The work of fn ({commit, result} fn()) in a transaction of its own on db:
// committed when fn says so, else (and on failure) rolled back; its result.
template <class Fn>
auto InTransaction(const TDataConnection& db, Fn fn) {
    db.Transaction();
    try {
        auto [commit, result] = fn();
        if (commit) db.Commit();
        else db.Rollback();
        return result;
    } catch (...) {
        // The failure says what went wrong; a rollback that fails too adds nothing.
        try {
            db.Rollback();
        } catch (const std::exception&) {
        }
        throw;
    }
}

// Ends the opening of an attachment on another thread at once (a worker's,
// stopped while its database is being opened): a Firebird opening under way
// fails with a connection error, a later one under the same scope fails
// before it begins. Shared by the thread that cancels and the one that opens
// (under a TOpeningCancelScope).
class TOpeningCancel {
public:
    // Any thread.
    void Cancel();
    bool Cancelled() const;
    // The opening under way on the scope's thread: end runs when it is
    // cancelled (false, nothing kept: cancelled already). Finished forgets it.
    bool Begin(std::function<void()> end);
    void Finished();

private:
    mutable std::mutex FMutex;
    bool FCancelled = false;
    std::function<void()> FEnd;
};

// While it lives, the attachments this thread opens may be ended by cancel.
class TOpeningCancelScope {
public:
    explicit TOpeningCancelScope(TOpeningCancel& cancel);
    ~TOpeningCancelScope();
    TOpeningCancelScope(const TOpeningCancelScope&) = delete;
    TOpeningCancelScope& operator=(const TOpeningCancelScope&) = delete;
    // The scope's cancel of the calling thread, or null.
    static TOpeningCancel* Current();

private:
    TOpeningCancel* FOld = nullptr;
};

// While it lives, a call of this thread on connection that waits longer than
// the connection's answer time-out aborts the connection (nothing without a
// time-out). Calls that may wait on a database server run under one.
class TAnswerDeadline {
public:
    explicit TAnswerDeadline(const TDataConnection& connection);
    explicit TAnswerDeadline(const QSqlDatabase& database, int ms);
    ~TAnswerDeadline();
    TAnswerDeadline(const TAnswerDeadline&) = delete;
    TAnswerDeadline& operator=(const TAnswerDeadline&) = delete;
    // The time-out ran out and the connection was aborted.
    bool Expired();

private:
    quint64 FToken = 0;
    bool FExpired = false;
};

// Moves query (of connection) to its next row; a fetch waits no longer than
// the connection's answer time-out. False at the end and on an error.
bool NextRow(QSqlQuery& query, const TDataConnection& connection);
// The rows the statement just run on query (of connection) changed; asking
// the server waits no longer than the connection's answer time-out, and a
// question the server left unanswered raises EDatabaseError.
int RowsAffected(QSqlQuery& query, const TDataConnection& connection);

// The error text of a call that found no answer within ms.
QString NoAnswerText(int ms);

// Aborts every Firebird attachment of this thread to database at once,
// without waiting for the server: closing them afterwards waits for nothing.
// Called when the server stopped answering one of them.
void AbortFirebirdAttachments(const QString& database);

// Stops the Firebird client's and the embedded engine's threads. Called once when
// the program ends, after every connection is closed; engine threads still
// running at exit would otherwise outlive the program's own shutdown.
void ShutdownFirebird();
// True once this process has opened or created a Firebird database.
bool FirebirdWasUsed();

// Splits a SQL script into statements at ';' outside quotes; drops "--" and
// block comments. "SET TERM x ;" changes the terminator as isql does, so
// trigger bodies with ';' inside can stand between "SET TERM ^ ;" and "SET TERM ; ^".
QStringList SplitSqlScript(const QString& script);

#pragma GCC visibility pop
