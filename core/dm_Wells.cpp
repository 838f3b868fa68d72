#include "dm_Wells.h"

#include "MainThread.h"
#include "SqlDataSet.h"
#include "WKConsts.h"
#include "WKDataStructures.h"
#include "WKHints.h"
#include "WKMessages.h"
#include "WKUtils.h"

#include <QRegularExpression>
#include <cerrno>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>
#include <QSqlError>
#include <QSet>
#include <QThread>
#include <QSqlRecord>
#include <cmath>
#include <dlfcn.h>
#include <utility>

namespace {
TdmWells* Instance = nullptr;

const QString LogColumns = QStringLiteral("WELLID, RECORDTIME, RUNNO, DEPTH, MESSAGEID, MESSAGETEXT");
constexpr int MessageTextLength = 150;
constexpr int FormulaNameLength = 200;

bool IsDuplicateKey(const EDatabaseError& e) {
    return e.Message().contains(QStringLiteral("PRIMARY or UNIQUE KEY"), Qt::CaseInsensitive);
}

// What the user has been told about the well database, and how to retry.
struct TWellDatabaseReports {
    std::function<void()> Retry;
    bool UnavailableTold = false;
    QSet<QString> WriteFailuresTold;
    // Table, column and kind of each mismatch told.
    QSet<QString> MismatchesTold;
};

TWellDatabaseReports& Reports() {
    static TWellDatabaseReports reports;
    return reports;
}

const QString HintCaption = QStringLiteral("База данных скважин");

void AddWellDatabaseHint(const QString& text) {
    AddHint(hcWarning, HintCaption, text, [](QObject*) { RetryWellDatabase(); });
}

void TellOpened() {
    Reports().UnavailableTold = false;
    emit WellDatabaseSignals().Opened();
}
}  // namespace

TWellDatabaseSignals& WellDatabaseSignals() {
    static TWellDatabaseSignals notifier;
    return notifier;
}

bool IsWellDatabaseConnectionError(const QString& message) {
    const auto has = [&message](const char* text) { return message.contains(QLatin1String(text), Qt::CaseInsensitive); };
    return has("unable to complete network request") || has("failed to establish a connection") ||
           has("connection refused") || has("connection lost") || has("error reading data from the connection") ||
           has("error writing data to the connection") || has("connection shutdown") ||
           has("connection rejected by remote interface") || has("did not answer within");
}

bool WellDatabaseCallFailed(const QString& message) {
    if (!IsWellDatabaseConnectionError(message)) return false;
    if (TdmWells* wells = dmWells()) wells->ConnectionLost(message);
    return true;
}

QString WellDatabaseProblem(const QString& message) {
    const auto has = [&message](const char* text) { return message.contains(QLatin1String(text), Qt::CaseInsensitive); };
    // The embedded engine admits one process per file.
    if (has("already opened with engine instance") || has("\"lock\" operation") || has("lock time-out"))
        return QStringLiteral("используется другой программой");
    // A file of another engine's on-disk version is sound; only this engine cannot read it.
    if (has("unsupported on-disk structure")) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("found ([0-9.]+), support ([0-9.]+)")).match(message);
        return m.hasMatch() ? QStringLiteral("файл другой версии (формат ODS %1, а эта программа читает ODS %2)")
                                  .arg(m.captured(1), m.captured(2))
                            : QStringLiteral("файл другой версии, эта программа его не читает");
    }
    if (has("not a valid database") || has("corrupt") ||
        has("wrong page type") || has("checksum error") || has("database file appears") ||
        has("page appears encrypted") || has("file size is less than expected"))
        return QStringLiteral("файл повреждён");
    if (has("no permission for read-write access") || has("read-only database") || has("permission denied")) {
        // The engine's words are the same for a disk that takes no writes at all.
        const QByteArray file = QFile::encodeName(WellDatabaseName());
        if (WellServerName().isEmpty() && ::access(file.constData(), W_OK) != 0 && errno == EROFS)
            return QStringLiteral("диск доступен только для чтения");
        return QStringLiteral("нет прав на запись");
    }
    if (IsWellDatabaseConnectionError(message)) return QStringLiteral("сервер недоступен");
    return message;
}

void SetWellDatabaseRetry(std::function<void()> retry) {
    // A new owner of the retry is a new program window: what an earlier one
    // was told does not hold its own loss back.
    Reports().UnavailableTold = false;
    Reports().Retry = std::move(retry);
}

void RetryWellDatabase() {
    if (Reports().Retry) Reports().Retry();
}

void ReportWellDatabaseUnavailable(const QString& message) {
    if (Reports().UnavailableTold) return;
    Reports().UnavailableTold = true;
    // Without the module there is no tally of the string either, so the
    // tubing statistics stop with the pipe count until the database opens.
    AddWellDatabaseHint(QStringLiteral("База данных скважин %1 недоступна: %2. Подсчёт труб, статистика работы "
                                       "колонны и журнал сообщений не ведутся до её подключения (Файл — "
                                       "Подключить базу данных скважин).")
                            .arg(WellDatabaseName(), WellDatabaseProblem(message)));
}

void ReportWellDatabaseWriteFailed(const QString& what, const QString& message) {
    if (Reports().WriteFailuresTold.contains(what)) return;
    Reports().WriteFailuresTold.insert(what);
    AddWellDatabaseHint(QStringLiteral("Не удалось записать %1 в базу данных скважин %2: %3. Запись будет "
                                       "повторена, когда база ответит.")
                            .arg(what, WellDatabaseName(), WellDatabaseProblem(message)));
}

void WellDatabaseWriteSucceeded(const QString& what) { Reports().WriteFailuresTold.remove(what); }

namespace {
// "«Глубина» (DEPTH)", or the bare name of a column without a label.
QString ColumnTitle(const TSqlDataSet& dataSet, const QString& column) {
    const TField* field = dataSet.FindField(column);
    const QString label = field ? field->DisplayLabel() : column;
    return label == column ? column : QStringLiteral("«%1» (%2)").arg(label, column);
}

void TellMismatch(const QString& journal, const QString& table, const QString& column, const QString& kind,
                  const QString& text) {
    const QString key = table + QLatin1Char('.') + column.toUpper() + QLatin1Char('.') + kind;
    if (Reports().MismatchesTold.contains(key)) return;
    Reports().MismatchesTold.insert(key);
    DebugLog(QStringLiteral("Well database table %1, column %2: %3").arg(table, column, kind));
    AddHint(hcWarning, HintCaption,
            QStringLiteral("База данных скважин %1 не совпадает со схемой программы. %2 (таблица %3): %4")
                .arg(WellDatabaseName(), journal.left(1).toUpper() + journal.mid(1), table, text));
}
}  // namespace

void ReportWellTableMismatch(const QString& journal, const QString& table, const TSqlDataSet& dataSet) {
    for (const QString& column : dataSet.MissingFields())
        TellMismatch(journal, table, column, QStringLiteral("missing"),
                     QStringLiteral("нет столбца %1. Строки показаны, значения этого столбца пусты.")
                         .arg(ColumnTitle(dataSet, column)));
    for (const QString& column : dataSet.UnreadableFields()) {
        const TField* field = dataSet.FindField(column);
        const QString kind = field && field->DataType() == TFieldType::ftDateTime ? QStringLiteral("дата и время")
                                                                                   : QStringLiteral("числа");
        TellMismatch(journal, table, column, QStringLiteral("unreadable"),
                     QStringLiteral("в столбце %1 есть значения, которые не читаются как %2. Они показаны пустыми.")
                         .arg(ColumnTitle(dataSet, column), kind));
    }
}

bool ReportWellColumnUnknown(const QString& journal, const QString& table, const TSqlDataSet& dataSet,
                             const QString& message) {
    // The engine: "Column unknown" and the name on its next line (joined by " - "
    // in the driver's text), perhaps with its table's alias.
    static const QRegularExpression unknown(QStringLiteral("Column unknown[\\s-]+(?:[A-Za-z0-9_$]+\\.)?\"?([A-Za-z0-9_$]+)\"?"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = unknown.match(message);
    if (!m.hasMatch()) return false;
    const QString column = m.captured(1).toUpper();
    TellMismatch(journal, table, column, QStringLiteral("missing"),
                 QStringLiteral("нет столбца %1. Строки не показываются.").arg(ColumnTitle(dataSet, column)));
    return true;
}

std::optional<int> PackMessageID(int severity, int messageClass, int id) {
    if (severity < MinMessageSeverity || severity > MaxMessageSeverity) return std::nullopt;
    if (messageClass < 0 || messageClass > 2047 || id < 0 || id > 0xFFFF) return std::nullopt;
    return severity * 0x10000 + messageClass * 0x100000 + id;
}

// ---- TLogTable

QVariant TLogTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const QVariant value = FRows.Values[size_t(index.row())].value(index.column());
    if (role == Qt::EditRole) return value;
    if (role != Qt::DisplayRole) return {};
    const QString name = FRows.Columns.fieldName(index.column());
    if (value.isNull()) return QString();
    if (name == QStringLiteral("RECORDTIME")) return TdmWells::RecordTimeText(value);
    if (name == QStringLiteral("DEPTH")) {
        // A value that is no number (a column altered to text) is shown empty, not as 0.
        bool ok = false;
        const double depth = value.toDouble(&ok);
        return ok ? FormatFloat(QStringLiteral("0.##"), depth) : QString();
    }
    return value.toString();
}

QVariant TLogTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    static const QHash<QString, QString> labels{{QStringLiteral("RECORDTIME"), QStringLiteral("Время")},
                                                {QStringLiteral("RUNNO"), QStringLiteral("№ рейса")},
                                                {QStringLiteral("DEPTH"), QStringLiteral("Глубина")},
                                                {QStringLiteral("MESSAGETEXT"), QStringLiteral("Текст")}};
    const QString name = FRows.Columns.fieldName(section);
    return labels.value(name, name);
}

QSqlRecord TLogTable::record(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    QSqlRecord r = FRows.Columns;
    const QVariantList& values = FRows.Values[size_t(row)];
    for (int i = 0; i < r.count(); ++i) r.setValue(i, values.value(i));
    return r;
}

TSqlRows TLogTable::Rows(int first) const {
    TSqlRows rows{FRows.Columns, {}};
    if (first < rowCount()) rows.Values.assign(FRows.Values.begin() + std::max(first, 0), FRows.Values.end());
    return rows;
}

void TLogTable::Load(TSqlRows rows) {
    FRowsRead += qint64(rows.Values.size());
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
}

int TLogTable::Merge(const TSqlRows& rows) {
    FRowsRead += qint64(rows.Values.size());
    if (FRows.Columns.isEmpty()) {
        beginResetModel();
        FRows.Columns = rows.Columns;
        endResetModel();
    }
    const int time = FRows.Columns.indexOf(QStringLiteral("RECORDTIME"));
    const auto timeOf = [time](const QVariantList& row) { return time < 0 ? 0.0 : row.value(time).toDouble(); };
    int first = rowCount();
    for (const QVariantList& row : rows.Values) {
        // Rows of the same time or later are looked at: a row held is not taken twice.
        size_t at = FRows.Values.size();
        bool held = false;
        while (at > 0 && timeOf(FRows.Values[at - 1]) >= timeOf(row)) {
            if (FRows.Values[at - 1] == row) held = true;
            --at;
        }
        if (held) continue;
        while (at < FRows.Values.size() && timeOf(FRows.Values[at]) <= timeOf(row)) ++at;
        beginInsertRows({}, int(at), int(at));
        FRows.Values.insert(FRows.Values.begin() + qsizetype(at), row);
        endInsertRows();
        first = std::min(first, int(at));
    }
    return first;
}

void TLogTable::Clear() {
    beginResetModel();
    FRows = {};
    endResetModel();
}

// ---- TdmWells

namespace {
using TCurrentObjects = TdmWells::TCurrentObjects;

TCurrentObjects ReadCurrentObjects(const TDataConnection& db) {
    TCurrentObjects current;
    try {
        const QVariant maxWell = db.Scalar(QStringLiteral("select Max(WELLID) from WELLS"));
        DebugLog(QStringLiteral("TdmWells.UpdateCurrentObjects"));
        if (maxWell.isNull()) return current;
        DebugLog(QStringLiteral("Current well is ") + maxWell.toString());
        current.Well = maxWell.toInt();
        QSqlQuery run = db.Exec(QStringLiteral("select first 1 RUNNO, CLOSED from RUNS where "
                                               "(WELLID = :WELLID) order by RUNNO desc"),
                                {current.Well});
        if (!NextRow(run, db)) {
            DebugLog(QStringLiteral("Current run undefined"));
        } else {
            current.Run = run.value(0).toInt();
            DebugLog(QStringLiteral("Current run is ") + QString::number(current.Run));
            current.RunActive = run.value(1).toInt() == 0;
        }
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TdmWells.UpdateCurrentObjects ") + ExceptionMessage(e));
        throw;
    }
    return current;
}

// The whole log, or its rows after the newest one read; on the worker.
struct TLogRead {
    TSqlRows Rows;
    bool Whole = false;
};

// The rows after the newest one read, and those from earliest on (the
// rows just written, whose times may be older than rows another
// workstation wrote meanwhile).
TLogRead ReadLogRows(const TDataConnection& db, TLogReader& reader, bool whole, const QVariant& earliest = {}) {
    TLogRead read;
    read.Whole = whole || !reader.Newest.isValid();
    QVariant after = reader.Newest;
    // A tenth of a millisecond before: two rows of a program are a millisecond apart.
    if (earliest.isValid() && earliest.toDouble() <= after.toDouble()) after = earliest.toDouble() - 1e-4 / 86400;
    read.Rows = read.Whole ? ReadSqlRows(db, QStringLiteral("select * from LOG order by RECORDTIME"), {})
                           : ReadSqlRows(db, QStringLiteral("select * from LOG where RECORDTIME > :AFTER order by RECORDTIME"),
                                         {{QStringLiteral("AFTER"), after}});
    const int time = read.Rows.Columns.indexOf(QStringLiteral("RECORDTIME"));
    if (time >= 0 && !read.Rows.Values.empty() &&
        (read.Whole || read.Rows.Values.back().value(time).toDouble() > reader.Newest.toDouble()))
        reader.Newest = read.Rows.Values.back().value(time);
    return read;
}

// What a write of held log rows did: how many of them, from the first, were
// written or refused (with the database's reasons), the connection error
// that stopped it, and the rows read after it.
struct TLogWrite {
    size_t Handled = 0;
    int Written = 0;
    QStringList Refused;
    QString Lost;
    std::optional<TLogRead> Read;
    QString ReadError;
};

const QString LogRowText = QStringLiteral("строку журнала сообщений");
}  // namespace

// The database opened again on a worker, handed to the main thread.
struct TdmWells::TOpenedWells {
    TDataConnection Database;
    TCurrentObjects Current;
};

TdmWells::TdmWells(QObject* owner, TClock clock)
    : QObject(owner), FClock(clock ? std::move(clock) : TClock(Now)), FRetryClock(Now) {
    DebugLog(QStringLiteral("TdmWells.DataModuleCreate"));
    StartRetryTimer();
    TryOpenDatabase();
    BecomeTheProgramsModule();
    TellOpened();
}

TdmWells::TdmWells(TOpenLater, TConnectDone done, QObject* owner) : QObject(owner), FClock(Now), FRetryClock(Now) {
    DebugLog(QStringLiteral("TdmWells.DataModuleCreate: opening the database on a worker"));
    StartRetryTimer();
    BecomeTheProgramsModule();
    ConnectByCommand(std::move(done));
}

void TdmWells::StartRetryTimer() {
    // The clock decides when an attempt is due; the timer only looks.
    FRetryTimer.setInterval(1000);
    connect(&FRetryTimer, &QTimer::timeout, this, &TdmWells::RetryIfDue);
}

void TdmWells::BecomeTheProgramsModule() {
    Instance = this;
    SetMessageLogWriter([self = QPointer<TdmWells>(this)](int severity, const QString& className, int id,
                                                          const QString& text) {
        bool ok = false;
        const int messageClass = className.toInt(&ok);
        if (!ok) {
            DebugLog(QStringLiteral("TdmWells.LogMessage: message class is not a number: ") + className);
            return;
        }
        // The module belongs to the main thread; messages of other threads are written from there.
        const auto write = [self, severity, messageClass, id, text] {
            if (self) self->LogMessage(severity, messageClass, id, text);
        };
        if (IsMainThread())
            write();
        else
            QueueToMainThread(write);
    });
}

TdmWells::~TdmWells() {
    FBus.Unregister();
    if (Instance == this) {
        if (Connected()) emit WellDatabaseSignals().Closing();
        Instance = nullptr;
        SetMessageLogWriter({});
    }
    FOpening.reset();
    // Rows on their way to the database get there; every call is bounded.
    if (FLogWorker && FLogWriting > 0) FLogWorker->Finish();
    FLogWorker.reset();
}

TdmWells* dmWells() { return Instance; }

QString TdmWells::GetRemoteComputerName() { return WellServerName(); }

void TdmWells::SetRemoteComputerName(const QString& name) { SetWellServerName(name); }

QStringList TdmWells::EventNames() {
    // "LOG": the message log's own event (its trigger posts it), so that the
    // log follows the messages of every workstation.
    return {QStringLiteral("OPERATIONLOG"), QStringLiteral("RUNS"), QStringLiteral("WELLS"), QStringLiteral("LOG")};
}

void TdmWells::TryOpenDatabase() {
    DebugLog(QStringLiteral("TdmWells.TryOpenDatabase"));
    try {
        const QString server = GetRemoteComputerName();
        if (!server.isEmpty()) DebugLog(QStringLiteral("Remote computer = ") + server);
        DebugLog(QStringLiteral("Database name: ") + WellDatabaseName());
        FDatabase = OpenWellDatabase();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TdmWells.TryOpenDatabase exception: ") + ExceptionMessage(e));
        throw;
    }
    AfterConnect();
    StartLogWorker();
    FLost = false;
    FRetryTimer.stop();
    if (Instance == this) TellOpened();
    ReadLogAfterOpening();
}

void TdmWells::StartLogWorker() {
    StopLogWorker();
    FLogWorker = std::make_unique<TDbWorker>(FDatabase.Settings());
    FLogReader = std::make_shared<TLogReader>();
    FNewRowsQueued = std::make_shared<std::atomic<bool>>(false);
}

void TdmWells::StopLogWorker() {
    ++FLogGeneration;
    FLogJobs = 0;
    FReads = 0;
    // A row cut off on its way may have been stored: it is looked for before it is written again.
    for (size_t i = 0; i < FLogWriting && i < FHeldLog.size(); ++i) FHeldLog[i].MaybeStored = true;
    FLogWriting = 0;
    FLogWorker.reset();
    if (FReadingCurrent) {
        // Its answer will not come: the events it held go on from the event
        // loop (read again by the next connection's worker, if there is one).
        FReadingCurrent = false;
        FEventsCovered = 0;
        QMetaObject::invokeMethod(this, [this] { TakeUpHeldEvents(); }, Qt::QueuedConnection);
    }
    if (FCommandChecking) {
        // The command's question will not be answered either: it goes on
        // from the event loop with the connection there is then.
        FCommandChecking = false;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!FConnectDone || FCommandChecking || FOpening) return;
                if (Connected()) EndCommand(TConnectAnswer::Opened);
                else OpenForCommand();
            },
            Qt::QueuedConnection);
    }
}

void TdmWells::AbortAndClose() {
    // Closing an attachment waits for the server's answer: a server's are aborted first.
    if (FDatabase.Connected() && FDatabase.AnswerTimeout() > 0)
        AbortFirebirdAttachments(FDatabase.Database().databaseName());
    CloseDatabase();
}

void TdmWells::RetryLater() {
    FLost = true;
    FNextRetry = FRetryClock() + WellReconnectSeconds / 86400.0;
    FRetryTimer.start();
}

void TdmWells::ConnectionLost(const QString& message) {
    DebugLog(QStringLiteral("TdmWells.ConnectionLost: ") + message);
    AbortAndClose();
    RetryLater();
}

void TdmWells::Reconnect() {
    FOpening.reset();
    AbortAndClose();
    try {
        TryOpenDatabase();
    } catch (const std::exception& e) {
        // Half opened (the current well could not be read) counts as not opened.
        AbortAndClose();
        RetryLater();
        EndCommand(TConnectAnswer::Failed, ExceptionMessage(e));
        throw;
    }
    EndCommand(TConnectAnswer::Opened);
}

void TdmWells::RetryIfDue() {
    if (!FLost || Connected() || FOpening) return;
    const TDateTime now = FRetryClock();
    // Not due yet, unless the clock stepped back to before the last attempt
    // (a second's slack for the rounding of day numbers).
    if (now < FNextRetry && FNextRetry - now <= (WellReconnectSeconds + 1) / 86400.0) return;
    StartOpening();
}

void TdmWells::StartOpening() {
    FNextRetry = FRetryClock() + WellReconnectSeconds / 86400.0;
    DebugLog(QStringLiteral("TdmWells.RetryIfDue: opening the well database"));
    // The worker's own attachment, opened first, is the log's once the database is open.
    const QString name = WellDatabaseName();
    // The embedded database of a new user is made here, before the worker
    // attaches to it: a file of this computer, no server to wait for.
    if (WellServerName().isEmpty()) {
        try {
            EnsureEmbeddedWellDatabase(name);
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("TdmWells.RetryIfDue: ") + ExceptionMessage(e));
            // As a failed attempt: the command is answered, the timer tries again.
            QMetaObject::invokeMethod(
                this, [this, error = ExceptionMessage(e)] { EndCommand(TConnectAnswer::Failed, error); },
                Qt::QueuedConnection);
            return;
        }
    }
    FOpening = std::make_unique<TDbWorker>(
        TConnectionSettings{QStringLiteral("QIBASE"), name, WellDatabaseUser, WellDatabasePassword(), WellAnswerTimeout()});
    const bool events = !WKMainApplication();
    QThread* main = thread();
    const QPointer<TdmWells> self(this);
    FOpening->Post(
        this,
        [name, events, main, self](const TDataConnection& log) {
            auto opened = std::make_shared<TOpenedWells>();
            opened->Database = TDataConnection::Attach(log);
            UpgradeWellDatabase(opened->Database);
            opened->Current = ReadCurrentObjects(opened->Database);
            if (events) {
                try {
                    opened->Database.SubscribeToEvents(EventNames(), [self](const QString& event) {
                        if (self) self->DatabaseEventArrived(event);
                    });
                } catch (const std::exception& e) {
                    DebugLog(QStringLiteral("Database events not registered: ") + ExceptionMessage(e));
                }
            }
            opened->Database.MoveToThread(main);
            return opened;
        },
        [this](const TDbAnswer<std::shared_ptr<TOpenedWells>>& answer) {
            if (answer.Ok()) {
                Opened(answer.Value());
                // Closed meanwhile (the module's own close): not opened after all.
                if (Connected()) EndCommand(TConnectAnswer::Opened);
                else EndCommand(TConnectAnswer::Failed, QStringLiteral("база данных закрыта"));
                return;
            }
            DebugLog(QStringLiteral("TdmWells.RetryIfDue: ") + answer.Error());
            FOpening.reset();
            EndCommand(TConnectAnswer::Failed, answer.Error());
        });
}

bool TdmWells::ConnectByCommand(TConnectDone done) {
    if (FConnectDone) return false;
    FConnectDone = std::move(done);
    FCommandChecking = Read(
        this, [](const TDataConnection& db) { db.Scalar(QStringLiteral("select 1 from RDB$DATABASE")); },
        [this](const TDbAnswer<std::monostate>& answer) {
            FCommandChecking = false;
            if (answer.Ok()) {
                EndCommand(TConnectAnswer::AlreadyOpen);
                return;
            }
            DebugLog(QStringLiteral("TdmWells.ConnectByCommand: ") + answer.Error());
            OpenForCommand();
        });
    if (!FCommandChecking) OpenForCommand();
    return true;
}

void TdmWells::OpenForCommand() {
    // An attempt under way answers the command too.
    if (FOpening) return;
    // What is left of the connection goes as a lost one does: the modules that
    // use it leave it, and the timer tries again if this attempt fails.
    AbortAndClose();
    FLost = true;
    FRetryTimer.start();
    StartOpening();
}

void TdmWells::EndCommand(TConnectAnswer answer, const QString& error) {
    if (!FConnectDone) return;
    const TConnectDone done = std::exchange(FConnectDone, {});
    done(answer, error);
}

void TdmWells::Opened(const std::shared_ptr<TOpenedWells>& opened) {
    std::unique_ptr<TDbWorker> worker = std::move(FOpening);
    // Opened meanwhile by the user's command: that connection stays.
    if (Connected() || !FLost) return;
    StopLogWorker();
    FDatabase = std::move(opened->Database);
    SetCurrentObjects(opened->Current);
    FLogWorker = std::move(worker);
    FLogReader = std::make_shared<TLogReader>();
    FNewRowsQueued = std::make_shared<std::atomic<bool>>(false);
    FLost = false;
    FRetryTimer.stop();
    DebugLog(QStringLiteral("TdmWells.Opened: the well database is open"));
    if (Instance == this) TellOpened();
    ReadLogAfterOpening();
}

void TdmWells::ReadLogAfterOpening() {
    // Rows held meanwhile are written first: the log read then has them in
    // their place, however old their times (the worker's first read is whole).
    if (FHeldLog.empty()) ReloadLog();
    else WriteHeldLogRows();
}

void TdmWells::SetRetryClock(TClock clock) { FRetryClock = clock ? std::move(clock) : TClock(Now); }

void TdmWells::CloseDatabase() {
    if (Instance == this && Connected()) emit WellDatabaseSignals().Closing();
    StopLogWorker();
    FLog.Clear();
    FDatabase = TDataConnection();
}

void TdmWells::OpenDatabase(bool retry) {
    if (!retry) {
        TryOpenDatabase();
        return;
    }
    while (!Connected()) {
        try {
            TryOpenDatabase();
        } catch (const std::exception&) {
            if (Connected()) throw;  // reached, but reading the current well failed: no other server helps
            QString name;
            if (!SelectComputer(name)) throw Exception(QStringLiteral("База данных Boremont 2 недоступна"));
            SetRemoteComputerName(name);
        }
    }
}

void TdmWells::AfterConnect() {
    UpdateCurrentObjects();
    if (!WKMainApplication()) RegisterEvents();
}

void TdmWells::RegisterEvents() {
    try {
        FDatabase.SubscribeToEvents(EventNames(), [this](const QString& name) { DatabaseEventArrived(name); });
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Database events not registered: ") + ExceptionMessage(e));
    }
}

namespace {
bool NamesCurrentObjects(const QString& event) {
    return event == QStringLiteral("WELLS") || event == QStringLiteral("RUNS");
}
}  // namespace

void TdmWells::DatabaseEventArrived(const QString& name) {
    // A well or run opened by another program is current before the services
    // hear of it, and the events after it keep their order behind it.
    if (!NamesCurrentObjects(name) && FHeldEvents.isEmpty()) {
        DeliverEvent(name);
        return;
    }
    FHeldEvents << name;
    TakeUpHeldEvents();
}

void TdmWells::TakeUpHeldEvents() {
    while (!FReadingCurrent && !FHeldEvents.isEmpty()) {
        // One read covers every event held: those that come while it is
        // under way are covered by the next one. Without a database the
        // events go on as they are.
        if (NamesCurrentObjects(FHeldEvents.front()) &&
            Read(this, [](const TDataConnection& db) { return ReadCurrentObjects(db); },
                 [this](const TDbAnswer<TCurrentObjects>& answer) { CurrentObjectsRead(answer); })) {
            FReadingCurrent = true;
            FEventsCovered = FHeldEvents.size();
        } else {
            DeliverEvent(FHeldEvents.takeFirst());
        }
    }
}

void TdmWells::CurrentObjectsRead(const TDbAnswer<TCurrentObjects>& answer) {
    FReadingCurrent = false;
    const QStringList covered = FHeldEvents.mid(0, FEventsCovered);
    FHeldEvents.remove(0, FEventsCovered);
    FEventsCovered = 0;
    if (answer.Ok()) {
        SetCurrentObjects(answer.Value());
    } else {
        // A well that could not be read is not shown as current.
        SetCurrentObjects({});
        DebugLog(QStringLiteral("TdmWells.DatabaseEventArrived: ") + answer.Error());
        WellDatabaseCallFailed(answer.Error());
    }
    for (const QString& name : covered) DeliverEvent(name);
    TakeUpHeldEvents();
}

void TdmWells::DeliverEvent(const QString& name) {
    // A module not listening on the bus (RegisterService) follows its own events all the same.
    if (!FBus.Registered()) DBChanged(name);
    if (SecondaryServices) SecondaryServices->NotifyServices(seDBChange, const_cast<QString*>(&name));
    emit DatabaseEvent(name);
}

void TdmWells::UpdateCurrentObjects() {
    SetCurrentObjects({});
    SetCurrentObjects(ReadCurrentObjects(FDatabase));
}

void TdmWells::SetCurrentObjects(const TCurrentObjects& current) {
    TCriticalSectionGuard ring1(Ring1());
    FCurrentWell = current.Well;
    FCurrentRun = current.Run;
    FRunActive = current.RunActive;
}

TDateTime TdmWells::NextLogTime() {
    // Two rows of one program never share a time: wait for the clock to move on.
    while (FClock() == FPrevLogTime) {
    }
    FPrevLogTime = FClock();
    return FPrevLogTime;
}

void TdmWells::LogMessage(int severity, int messageClass, int id, const QString& text) {
    const std::optional<int> messageId = PackMessageID(severity, messageClass, id);
    if (!messageId) {
        DebugLog(QStringLiteral("TdmWells.LogMessage: message out of range: severity %1, class %2, ID %3: %4")
                     .arg(severity)
                     .arg(messageClass)
                     .arg(id)
                     .arg(text));
        return;
    }
    const TDateTime time = NextLogTime();
    // The column holds 150 characters; a longer text is kept cut rather than lost.
    FHeldLog.push_back({{FCurrentWell, time, FCurrentRun > 0 ? QVariant(FCurrentRun) : QVariant(QMetaType(QMetaType::Int)),
                         std::isnan(FCurrentDepth) ? QVariant(QMetaType(QMetaType::Double)) : QVariant(FCurrentDepth),
                         *messageId, text.left(MessageTextLength)},
                        false});
    WriteHeldLogRows();
}

void TdmWells::WriteHeldLogRows() {
    if (FHeldLog.size() <= FLogWriting) return;
    if (!Connected() || !FLogWorker) {
        ReportWellDatabaseWriteFailed(LogRowText, QStringLiteral("база данных не подключена"));
        return;
    }
    const std::vector<THeldLogRow> rows(FHeldLog.begin() + qsizetype(FLogWriting), FHeldLog.end());
    FLogWriting = FHeldLog.size();
    ++FLogJobs;
    const quint64 generation = FLogGeneration;
    FLogWorker->Post(
        this,
        [rows, reader = FLogReader](const TDataConnection& db) {
            TLogWrite write;
            for (const THeldLogRow& row : rows) {
                try {
                    // A row whose insert was cut off is looked for first: it is never written twice.
                    const bool stored =
                        row.MaybeStored &&
                        db.Scalar(QStringLiteral("select count(*) from LOG where WELLID = ? and RECORDTIME = ? and MESSAGEID = ?"),
                                  {row.Values[0], row.Values[1], row.Values[4]})
                                .toInt() > 0;
                    if (!stored)
                        db.Exec(QStringLiteral("insert into LOG (%1) values (?, ?, ?, ?, ?, ?)").arg(LogColumns), row.Values);
                    ++write.Written;
                } catch (const std::exception& e) {
                    const QString message = ExceptionMessage(e);
                    if (IsWellDatabaseConnectionError(message)) {
                        write.Lost = message;
                        break;
                    }
                    write.Refused << message;
                }
                ++write.Handled;
            }
            if (write.Lost.isEmpty()) {
                try {
                    write.Read = ReadLogRows(db, *reader, false, rows.front().Values[1]);
                } catch (const std::exception& e) {
                    write.ReadError = ExceptionMessage(e);
                }
            }
            return write;
        },
        [this, generation](const TDbAnswer<TLogWrite>& answer) {
            if (generation != FLogGeneration) return;
            --FLogJobs;
            const QString failed = answer.Ok() ? answer.Value().Lost : answer.Error();
            const size_t handled = answer.Ok() ? std::min(answer.Value().Handled, FLogWriting) : 0;
            FHeldLog.erase(FHeldLog.begin(), FHeldLog.begin() + qsizetype(handled));
            FLogWriting -= handled;
            if (answer.Ok()) {
                for (const QString& refused : answer.Value().Refused) {
                    DebugLog(QStringLiteral("TdmWells.LogMessage: ") + refused);
                    ReportWellDatabaseWriteFailed(LogRowText, refused);
                }
                if (answer.Value().Written > 0) WellDatabaseWriteSucceeded(LogRowText);
            }
            if (!failed.isEmpty()) {
                DebugLog(QStringLiteral("TdmWells.LogMessage: ") + failed);
                ReportWellDatabaseWriteFailed(LogRowText, failed);
                // The rows not written are kept for the next connection
                // (a worker that could not attach has none either).
                ConnectionLost(failed);
                return;
            }
            const TLogWrite& write = answer.Value();
            if (write.Read) ShowLogRead(write.Read->Rows, write.Read->Whole);
            else if (!write.ReadError.isEmpty()) {
                DebugLog(QStringLiteral("TdmWells.ReadLog: ") + write.ReadError);
                if (IsWellDatabaseConnectionError(write.ReadError)) ConnectionLost(write.ReadError);
            }
        });
}

void TdmWells::ReloadLog() { ReadLog(false); }

void TdmWells::ReadNewLogRows() { ReadLog(true); }

void TdmWells::ReadLog(bool onlyNew) {
    if (!FLogWorker) {
        if (!onlyNew && FLog.rowCount() + FLog.columnCount() > 0) {
            FLog.Clear();
            emit LogReloaded(0);
        }
        return;
    }
    // A read not yet begun sees this change too.
    if (onlyNew && FNewRowsQueued->exchange(true)) return;
    ++FLogJobs;
    const quint64 generation = FLogGeneration;
    FLogWorker->Post(
        this,
        [onlyNew, reader = FLogReader, queued = FNewRowsQueued](const TDataConnection& db) {
            if (onlyNew) queued->store(false);
            return ReadLogRows(db, *reader, !onlyNew);
        },
        [this, generation, onlyNew](const TDbAnswer<TLogRead>& answer) {
            if (generation != FLogGeneration) return;
            --FLogJobs;
            if (answer.Ok()) {
                ShowLogRead(answer.Value().Rows, answer.Value().Whole);
                return;
            }
            DebugLog(QStringLiteral("TdmWells.ReadLog: ") + answer.Error());
            if (!onlyNew) {
                FLog.Clear();
                emit LogReloaded(0);
            }
            if (IsWellDatabaseConnectionError(answer.Error())) ConnectionLost(answer.Error());
        });
}

void TdmWells::ShowLogRead(const TSqlRows& rows, bool whole) {
    int first = 0;
    if (whole) FLog.Load(rows);
    else first = FLog.Merge(rows);
    emit LogReloaded(first);
}

QString TdmWells::RecordTimeText(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return {};
    bool ok = false;
    const double time = value.toDouble(&ok);
    return ok ? DateTimeToStr(time) : QString();
}

QList<TFormulaRow> TdmWells::Formulas(const QString& subset) const {
    QList<TFormulaRow> rows;
    QSqlQuery q = FDatabase.Exec(QStringLiteral("select * from FORMULAS where SUBSET = :SUBSET"), {subset});
    while (NextRow(q, FDatabase)) {
        const QSqlRecord r = q.record();
        rows.append({r.value("FORMULANAME").toString(), r.value("FORMULATEXT").toString(),
                     r.value("DESCRIPTION").toString(), r.value("RESGID"), r.value("SUBSET").toString()});
    }
    return rows;
}

void PostFormulaRow(const TDataConnection& db, const TFormulaRow& row, const QString& oldName) {
    // The column counts characters, not UTF-16 units.
    if (row.FORMULANAME.toUcs4().size() > FormulaNameLength)
        throw EDatabaseError(QStringLiteral("Название формулы длиннее %1 символов").arg(FormulaNameLength));
    const QVariantList values{row.FORMULANAME, row.FORMULATEXT, row.DESCRIPTION, row.RESGID, row.SUBSET};
    try {
        if (oldName.isEmpty())
            db.Exec(QStringLiteral("insert into FORMULAS (FORMULANAME, FORMULATEXT, DESCRIPTION, RESGID, SUBSET) "
                                   "values (?, ?, ?, ?, ?)"),
                    values);
        else
            db.Exec(QStringLiteral("update FORMULAS set FORMULANAME = ?, FORMULATEXT = ?, DESCRIPTION = ?, "
                                   "RESGID = ?, SUBSET = ? where FORMULANAME = ?"),
                    values + QVariantList{oldName});
    } catch (const EDatabaseError& e) {
        if (IsDuplicateKey(e)) throw EDatabaseError(QStringLiteral("Формула с таким названием уже существует"));
        throw;
    }
}

void TdmWells::PostFormula(const TFormulaRow& row, const QString& oldName) { PostFormulaRow(FDatabase, row, oldName); }

void TdmWells::DeleteFormula(const QString& name) {
    FDatabase.Exec(QStringLiteral("delete from FORMULAS where FORMULANAME = ?"), {name});
}

void TdmWells::RegisterService() {
    FBus.Register();
}

void TdmWells::DBChanged(const QString& name) {
    // A message of any workstation raises "LOG"; the operation log's event too
    // reads what came meanwhile.
    if (name == QStringLiteral("LOG") || name == QStringLiteral("OPERATIONLOG")) ReadNewLogRows();
}

void TdmWells::BindStreams(const TWKStreamList* list) {
    FDepthArray = list ? list->FindSensor(101, QStringLiteral("SrcTime"), QString()) : nullptr;
}

void TdmWells::PollDepth() {
    if (!FDepthArray) return;
    const int n = FDepthArray->GetCount();
    if (n > 0 && FDepthArray->GetState(n - 1) >= ssNormal) FCurrentDepth = FDepthArray->GetValue(n - 1);
}

std::unique_ptr<TdmWells> CreateWellsModule() {
    try {
        return std::make_unique<TdmWells>();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("The well database is not available; working without it: ") + ExceptionMessage(e));
        ReportWellDatabaseUnavailable(ExceptionMessage(e));
        return nullptr;
    }
}
