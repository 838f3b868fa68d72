#pragma once
// The well database: the connection (a Firebird server named in the settings,
// else an embedded database file in the local data folder, created with the
// schema on first use), the current well and run, the message log LOG, the
// stored formulas, and the database events that go to the bus.
#include "DataAccess.h"
#include "DbWorker.h"
#include "Formatting.h"
#include "SqlDataSet.h"
#include "WKBusRegistration.h"
#include "WKDataStructures.h"
#include "WKServices.h"
#include "WKWells.h"
#include "WellDatabase.h"

#include <QObject>
#include <QPointer>
#include <QAbstractTableModel>
#include <QTimer>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#pragma GCC visibility push(default)

// ---- The module

// One row of FORMULAS.
struct TFormulaRow {
    QString FORMULANAME;
    QString FORMULATEXT;
    QString DESCRIPTION;
    QVariant RESGID;
    QString SUBSET;
};

// Inserts row on db, or updates the row named oldName when it is given; a
// duplicate name raises "Формула с таким названием уже существует", a name
// over 200 characters "Название формулы длиннее 200 символов".
void PostFormulaRow(const TDataConnection& db, const TFormulaRow& row, const QString& oldName = {});

// Packs a message's severity, class and ID into MESSAGEID; nullopt when any
// of them is out of range (severity -1..4, class 0..2047, ID 0..65535).
std::optional<int> PackMessageID(int severity, int messageClass, int id);

using TClock = std::function<TDateTime()>;

// Seconds between the attempts to open a lost well database again.
constexpr int WellReconnectSeconds = 30;

// The rows of the message log as read (on the module's worker); holds no
// cursor, so it outlives the connection safely. Display texts: RECORDTIME as
// date and time, DEPTH as "0.##"; the edit role gives the stored values.
class TLogTable : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(FRows.Values.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : FRows.Columns.count(); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QSqlRecord record(int row) const;
    QSqlRecord record() const { return FRows.Columns; }
    // The rows from first on, with the columns.
    TSqlRows Rows(int first = 0) const;
    // Replaces the rows with rows.
    void Load(TSqlRows rows);
    // Takes rows (in RECORDTIME order) in among those held, in RECORDTIME
    // order, except those held already; the index of the first row taken
    // (rowCount() when none was new).
    int Merge(const TSqlRows& rows);
    void Clear();
    // Rows read from the database since the table was made.
    qint64 RowsRead() const { return FRowsRead; }

private:
    TSqlRows FRows;
    qint64 FRowsRead = 0;
};

// What the message log's worker has read: the newest RECORDTIME (invalid
// before a whole read). Used on the worker's thread only.
struct TLogReader {
    QVariant Newest;
};

class TdmWells : public QObject, public IWKNotification {
    Q_OBJECT
public:
    // Opens the database (an exception propagates) and the message log.
    explicit TdmWells(QObject* owner = nullptr, TClock clock = {});
    ~TdmWells() override;

    int FCurrentWell = -1;  // -1: none
    int FCurrentRun = 0;    // 0: none
    bool FRunActive = false;
    double FCurrentDepth = std::numeric_limits<double>::quiet_NaN();
    // The depth sensor of the secondary "SrcTime" stream; found again on every binding.
    TSensorDataArray* FDepthArray = nullptr;
    TDateTime FPrevLogTime = 0;

    // The connection that other modules run their statements on (default transaction itMain).
    const TDataConnection& dbWells() const { return FDatabase; }
    bool Connected() const { return FDatabase.Connected(); }

    // What the user's command to connect the database came to.
    enum class TConnectAnswer { AlreadyOpen, Opened, Failed };
    using TConnectDone = std::function<void(TConnectAnswer answer, const QString& error)>;
    // The user's command: a connected database is asked on the log's worker
    // whether it still answers (a server may have gone away under an open
    // connection); one that does not, or none, is opened again on a worker as
    // RetryIfDue does. done gets the outcome on the main thread. While a
    // command is under way another one starts nothing (false).
    bool ConnectByCommand(TConnectDone done);
    // A command of ConnectByCommand is under way.
    bool Connecting() const { return bool(FConnectDone); }
    // Made without its database, which is opened on a worker as by
    // ConnectByCommand (done tells how that went): the program's module
    // (dmWells()) at once, connected once the database opens.
    struct TOpenLater {};
    TdmWells(TOpenLater, TConnectDone done, QObject* owner = nullptr);

    void TryOpenDatabase();
    void CloseDatabase();
    // Without retry as TryOpenDatabase. With retry, a failure lets the user pick
    // the server computer and tries again; cancelling raises "База данных Boremont 2 недоступна".
    void OpenDatabase(bool retry);
    static QString GetRemoteComputerName();
    static void SetRemoteComputerName(const QString& name);

    // The connection failed (the server went away or stopped answering):
    // every attachment to it is aborted and closed (the modules that use it
    // are told, Closing), and the module opens it again by itself every
    // WellReconnectSeconds by the retry clock until that succeeds.
    void ConnectionLost(const QString& message);
    bool Lost() const { return FLost; }
    // Closes what is left of the connection and opens it again; a failure
    // raises and leaves the module retrying by itself. Waits for the
    // database: for the end of a program, not for a window's command.
    void Reconnect();
    // Opens a lost database again when the time for the next attempt has
    // come: on a worker, the main thread goes on; the module takes the
    // connection up when it is open (Opened) or tries again later.
    void RetryIfDue();
    // An attempt to open the database on a worker (RetryIfDue's, or for a
    // command or the TOpenLater module) is under way.
    bool Opening() const { return bool(FOpening); }
    // The clock the attempts are paced by (tests step it).
    void SetRetryClock(TClock clock);

    // The current well and its newest run as the database has them.
    struct TCurrentObjects {
        int Well = -1;
        int Run = 0;
        bool RunActive = false;
    };
    // Reads the current well (the largest WELLID) and its newest run, waiting
    // for the database (a database event has them read on the log's worker).
    void UpdateCurrentObjects();
    // A read of the current well and run after a WELLS or RUNS event is under
    // way: the events from that one on wait for its answer.
    bool ReadingCurrentObjects() const { return FReadingCurrent; }
    // Writes a row of LOG, on the module's worker, in order. A row that
    // cannot be written because the database is unreachable is held, in
    // order, and written once it answers again; a row the database refuses
    // leaves a debug line and no row.
    void LogMessage(int severity, int messageClass, int id, const QString& text);
    // Message-log rows not yet written (waiting for the worker or the database).
    int HeldLogRows() const { return int(FHeldLog.size()); }

    // The message log (tblLog: "select * from LOG"), in RECORDTIME order, as
    // far as it has been read.
    TLogTable& tblLog() { return FLog; }
    // Reads the whole log again, on the worker (LogReloaded when read).
    void ReloadLog();
    // Reads only the rows newer than the newest one read (after an own write
    // and when the log changed), on the worker.
    void ReadNewLogRows();
    // Reads or writes of the log not yet answered.
    int LogJobs() const { return FLogJobs; }
    // Runs job (R(const TDataConnection&)) on the log's worker, after what is
    // queued there; done (void(const TDbAnswer<R>&)) gets its answer on the
    // main thread while context lives and the connection is the one it was
    // queued on. False, and nothing queued, while the database is not open.
    template <class Job, class Done>
    bool Read(QObject* context, Job job, Done done);
    // Jobs of Read not yet answered (those of a connection gone are not counted).
    int Reads() const { return FReads; }
    // RECORDTIME as shown: empty for an empty value, else date and time.
    static QString RecordTimeText(const QVariant& value);

    // Stored formulas of a subset (tblFormulas).
    QList<TFormulaRow> Formulas(const QString& subset) const;
    // Inserts row, or updates the row named oldName when it is given. A duplicate
    // name raises "Формула с таким названием уже существует". Runs in the
    // connection's open transaction when there is one.
    void PostFormula(const TFormulaRow& row, const QString& oldName = {});
    void DeleteFormula(const QString& name);

    // Registers the module as a listener of the secondary services; it is
    // removed again when the module is destroyed.
    void RegisterService();
    // The bus events: the group's stream list bound, a depth poll, a database change.
    void OnBindStreams(TWKStreamList& Streams) override { BindStreams(&Streams); }
    void OnPoll(TWKServices*) override { PollDepth(); }
    void OnDBChange(const QString& Name) override { DBChanged(Name); }
    // A database change named name ("LOG" or "OPERATIONLOG" reads the new log rows).
    void DBChanged(const QString& name);
    // seBindStreams: finds the depth sensor (101) of the "SrcTime" streams of list.
    void BindStreams(const TWKStreamList* list);
    // sePoll: the newest depth sample becomes the current depth when its state
    // is normal or better.
    void PollDepth();

    // The database events the module listens to.
    static QStringList EventNames();

signals:
    // A database event, on the main thread, after it went to the secondary
    // services as seDBChange.
    void DatabaseEvent(const QString& name);
    // The message log was read again: its rows from first on may have
    // changed (0: read whole, or emptied when the reading failed).
    void LogReloaded(int first);

private:
    void AfterConnect();
    void DatabaseEventArrived(const QString& name);
    // The event goes to the services (seDBChange) and out as DatabaseEvent.
    void DeliverEvent(const QString& name);
    // The events held go out in order up to the next WELLS or RUNS; from that
    // one on they wait for a read of the current well on the log's worker.
    void TakeUpHeldEvents();
    void CurrentObjectsRead(const TDbAnswer<TCurrentObjects>& answer);
    void SetCurrentObjects(const TCurrentObjects& current);
    void RegisterEvents();
    TDateTime NextLogTime();
    void ReadLog(bool onlyNew);
    void WriteHeldLogRows();
    // The connection is open (again): the log's worker and its reader start.
    void StartLogWorker();
    // The log's worker ends; answers still to come are dropped, and rows
    // being written are held (they may have been stored).
    void StopLogWorker();
    void StartRetryTimer();
    // dmWells() and the message log's writer.
    void BecomeTheProgramsModule();
    // An attempt to open the database on a worker (the timer's or the command's).
    void StartOpening();
    // The command of ConnectByCommand: the database is opened again at once.
    void OpenForCommand();
    // The command's outcome goes to its caller (nothing when none is under way).
    void EndCommand(TConnectAnswer answer, const QString& error = {});
    // An attempt of StartOpening answered.
    struct TOpenedWells;
    void Opened(const std::shared_ptr<TOpenedWells>& opened);
    void ShowLogRead(const TSqlRows& rows, bool whole);
    // The database opened: the log is read whole, after the rows held are written.
    void ReadLogAfterOpening();
    void AbortAndClose();
    // Lost: the next attempt to open the database comes WellReconnectSeconds from now.
    void RetryLater();

    // A row of LOG waiting for the database; MaybeStored: its insert was cut
    // off and may have been committed.
    struct THeldLogRow {
        QVariantList Values;
        bool MaybeStored = false;
    };

    TClock FClock;
    TClock FRetryClock;
    bool FLost = false;
    TDateTime FNextRetry = 0;
    QTimer FRetryTimer;
    std::vector<THeldLogRow> FHeldLog;
    // Of FHeldLog, the first ones are being written by the worker.
    size_t FLogWriting = 0;
    int FLogJobs = 0;
    int FReads = 0;
    TBusRegistration FBus{this, TBusRegistration::TWhen::Later};
    TDataConnection FDatabase;
    // The log's attachment (itLog: log rows commit apart from the main
    // transaction), on a thread of its own.
    std::unique_ptr<TDbWorker> FLogWorker;
    std::shared_ptr<TLogReader> FLogReader;
    // A read of the new rows is queued and not begun: another one is not needed.
    std::shared_ptr<std::atomic<bool>> FNewRowsQueued;
    // Answers of an earlier connection's worker are not taken.
    quint64 FLogGeneration = 0;
    // Database events waiting for the current well's read, in order; the
    // first FEventsCovered of them came before the read under way began.
    QStringList FHeldEvents;
    qsizetype FEventsCovered = 0;
    bool FReadingCurrent = false;
    // The user's command under way, and whether its question to the
    // database is on the log's worker.
    TConnectDone FConnectDone;
    bool FCommandChecking = false;
    // The worker of an attempt to open the database again; its attachment
    // becomes the log's when the attempt succeeds.
    std::unique_ptr<TDbWorker> FOpening;
    TLogTable FLog;
};

template <class Job, class Done>
bool TdmWells::Read(QObject* context, Job job, Done done) {
    if (!Connected() || !FLogWorker) return false;
    ++FReads;
    FLogWorker->Post(this, std::move(job),
                     [this, generation = FLogGeneration, context = QPointer<QObject>(context),
                      done = std::move(done)](const auto& answer) mutable {
                         if (generation != FLogGeneration) return;
                         --FReads;
                         if (context) done(answer);
                     });
    return true;
}

// The module of the running program, or null while there is none.
TdmWells* dmWells();

// Tells the modules that use the well database when it becomes usable (the
// program's well module connected: created, or its database opened again)
// and when it stops being usable (closed or freed), whichever of them was
// created first. Emitted on the main thread; dmWells() is the module meant.
class TWellDatabaseSignals : public QObject {
    Q_OBJECT
signals:
    void Opened();
    void Closing();
};
TWellDatabaseSignals& WellDatabaseSignals();

// True when message tells that the database's server cannot be reached or
// stopped answering (what can be written later), not that it refused a row.
bool IsWellDatabaseConnectionError(const QString& message);
// A call on the well database failed with message: when the connection
// failed, the program's well module is told (ConnectionLost) and the result
// is true: what was to be written can be written once it answers again.
bool WellDatabaseCallFailed(const QString& message);

// Why the well database cannot be used, in the user's words ("используется
// другой программой", "файл другой версии ...", "файл повреждён", "нет прав
// на запись", "сервер недоступен"), else the database's own message.
QString WellDatabaseProblem(const QString& message);
// The host's way of opening the well database again (the command the user
// retries with); the hints about the database run it when activated.
void SetWellDatabaseRetry(std::function<void()> retry);
void RetryWellDatabase();
// Tells the user once, as a warning hint naming the database and the reason,
// that the well database is not available; told again only after it was
// available in between.
void ReportWellDatabaseUnavailable(const QString& message);
// A write to the well database (what: whose rows, e.g. "журнал сообщений")
// failed or found no database: a warning hint, once until a write of the
// same kind succeeds again.
void ReportWellDatabaseWriteFailed(const QString& what, const QString& message);
void WellDatabaseWriteSucceeded(const QString& what);

// A journal of the well database (its name as the user knows it, e.g.
// "журнал операций") read from table through dataSet: the columns the program
// expects that the table lacks, and the columns holding values that cannot be
// read (text in a number column), are told once each, as a warning hint
// naming the journal, the table and the column.
void ReportWellTableMismatch(const QString& journal, const QString& table, const TSqlDataSet& dataSet);
// Reading table through dataSet failed with message: when the database named
// a column the table lacks, that is told once as above; true then.
bool ReportWellColumnUnknown(const QString& journal, const QString& table, const TSqlDataSet& dataSet,
                             const QString& message);

// Creates the module the way the workstation does at start: a database that
// cannot be opened gives a debug line, a hint to the user and null, and the
// program goes on without it.
std::unique_ptr<TdmWells> CreateWellsModule();

#pragma GCC visibility pop
