/*
 * Keeps the operation log and the message log of the current well for the desktop's grids.
 * Operation rows and their code names are read on a database worker of the well module and shown
 * when the answer comes. Message rows are taken from the well module's own log table, in full or
 * merged from a first new index. Adding, editing and deleting operations go to the same worker,
 * and a result callback receives the outcome. A generation counter makes answers from a closed
 * database be ignored, and grids register with the module so that changes made while no grid
 * exists are read when one appears.
 */
#include "WKDBControls.h"

#include "ClassRegistry.h"
#include "DebugOutput.h"
#include "Messages.h"
#include "ModalDialogs.h"
#include "UIServices.h"
#include "WKDB.h"
#include "dlg_SelectTimeRange.h"
#include "dlg_SetupSplitter.h"
#include "dm_Wells.h"
#include "fr_Align.h"

#include <QAction>
#include <algorithm>
#include <utility>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

// Set at the end of the constructor, and cleared by the destructor only while it still points at
// that instance.
TdmWKDBControls* dmWKDBControls = nullptr;

namespace {
// The key of an operation row. %1 is the parameter prefix: empty for the refresh, and "OLD_" for
// modify and delete, so the row is found by its values from before the edit ("OPTIME = :OLD_OPTIME
// and WELLID = :OLD_WELLID").
const QString OpLogKey = QStringLiteral("OPTIME = :%1OPTIME and WELLID = :%1WELLID");
// The column order of every insert, update and parameter list below. COMMENT is written as a
// quoted identifier, and the quotes are stripped wherever the name becomes a parameter or a key of
// Values.
const QStringList OpLogColumns{"WELLID", "OPTIME",   "DEPTH",    "RUNNO",       "OPCLASS",  "OPCODE",
                               "OPSUBCODE", "VDEPTH", "TOPDEPTH", "BOTTOMDEPTH", "\"COMMENT\""};
// Text fields hold UTF-8 bytes: room for every character of the column.
constexpr int BytesPerChar = 4;

// With an empty prefix this yields ":WELLID, :OPTIME, …, :COMMENT". c is a copy, so remove()
// leaves OpLogColumns untouched.
QString ParamList(const QString& prefix) {
    QStringList params;
    for (QString c : OpLogColumns) params << QStringLiteral(":") + prefix + c.remove(QLatin1Char('"'));
    return params.join(QStringLiteral(", "));
}

// Yields three lines: "update OPERATIONLOG set", then "WELLID = :WELLID, …, \"COMMENT\" =
// :COMMENT", then the key with the OLD_ prefix.
QStringList ModifyStatement() {
    QStringList sets;
    for (const QString& c : OpLogColumns) {
        QString param = c;
        sets << c + QStringLiteral(" = :") + param.remove(QLatin1Char('"'));
    }
    return {QStringLiteral("update OPERATIONLOG set"), sets.join(QStringLiteral(", ")),
            QStringLiteral("where ") + OpLogKey.arg(QStringLiteral("OLD_"))};
}

// The column of Values as a statement's value: a time as a timestamp, a
// column not given as a typed null (the driver would write an untyped one as 0).
QVariant OpLogValue(const QVariantMap& Values, QString Column) {
    // Without the quotes, the name "\"COMMENT\"" matches the key COMMENT in Values.
    Column.remove(QLatin1Char('"'));
    const QVariant v = Values.value(Column);
    // Checked before the validity test, so a time given as a TDateTime number is sent as a
    // QDateTime and never as a raw double.
    if (Column == QLatin1String("OPTIME") && v.typeId() == QMetaType::Double) return DateTimeToQDateTime(v.toDouble());
    if (v.isValid() && !v.isNull()) return v;
    // A missing OPTIME becomes a null time and a missing COMMENT a null text. A missing TOPDEPTH
    // becomes a null Double, and a missing RUNNO a null Int.
    if (Column == QLatin1String("OPTIME")) return QVariant(QMetaType(QMetaType::QDateTime));
    if (Column == QLatin1String("COMMENT")) return QVariant(QMetaType(QMetaType::QString));
    const bool depth = Column.endsWith(QLatin1String("DEPTH"));
    return QVariant(QMetaType(depth ? QMetaType::Double : QMetaType::Int));
}

// Converts the key times of update and delete in the same way; values that are not doubles pass
// unchanged.
QVariant OpLogTime(const QVariant& Time) {
    return Time.typeId() == QMetaType::Double ? DateTimeToQDateTime(Time.toDouble()) : Time;
}

const QString OpLogJournal = QStringLiteral("журнал операций");
const QString MessageLogJournal = QStringLiteral("журнал сообщений");

// The names of the operation classes, operations and sub-operations by number.
struct TReferences {
    QHash<int, QString> OpClasses, Operations, Suboperations;
};

// Runs on the worker. Each name table is read on its own, so a failing query leaves only its own
// hash empty or partly filled. When the message says the connection is lost, the error is rethrown
// instead, and the whole read fails.
TReferences ReadReferences(const TDataConnection& db) {
    TReferences references;
    const std::pair<const char*, QHash<int, QString>*> tables[] = {
        {"select OPCLASS, CLASSNAME from REF_OPCLASSES", &references.OpClasses},
        {"select OPCODE, OPERATIONNAME from REF_OPERATIONS", &references.Operations},
        {"select OPSUBCODE, OPERATIONNAME from REF_SUBOPERATIONS", &references.Suboperations},
    };
    // Names missing from the database leave the log readable, with empty names.
    for (const auto& [sql, names] : tables) {
        try {
            QSqlQuery q = db.Exec(QString::fromLatin1(sql));
            while (NextRow(q, db)) names->insert(q.value(0).toInt(), q.value(1).toString());
        } catch (const std::exception& e) {
            const QString message = ExceptionMessage(e);
            DebugLog(QStringLiteral("TdmWKDBControls.LoadReferences: ") + message);
            if (IsWellDatabaseConnectionError(message)) throw;
        }
    }
    return references;
}

// Returns an empty text when the data set has no field of that name.
QString StringValue(const TDataSet& d, const char* name) {
    const TField* f = d.FindField(QString::fromLatin1(name));
    return f ? f->AsString() : QString();
}

// 16×16 pictures for the action list. The index matches SetImageIndex in CreateActions: 0 is new,
// 1 is delete, 2 is properties, and 3 (the default case) is copy.
QImage Glyph(int index) {
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x20, 0x40, 0x80);
    switch (index) {
        case 0:  // new: a sheet with a plus
            p.setPen(ink);
            p.setBrush(Qt::white);
            p.drawRect(2, 1, 10, 13);
            p.setPen(QPen(QColor(0x10, 0x90, 0x10), 2));
            p.drawLine(11, 8, 11, 15);
            p.drawLine(8, 11, 15, 11);
            break;
        case 1:  // delete: a red cross
            p.setPen(QPen(QColor(0xC0, 0x20, 0x20), 2.5));
            p.drawLine(3, 3, 13, 13);
            p.drawLine(13, 3, 3, 13);
            break;
        case 2:  // properties: a sheet with lines
            p.setPen(ink);
            p.setBrush(Qt::white);
            p.drawRect(2, 1, 12, 14);
            for (int y = 4; y <= 12; y += 3) p.drawLine(5, y, 11, y);
            break;
        default:  // copy: two sheets
            p.setPen(ink);
            p.setBrush(QColor(0xE0, 0xE8, 0xF8));
            p.drawRect(1, 1, 9, 10);
            p.setBrush(Qt::white);
            p.drawRect(6, 5, 9, 10);
            break;
    }
    return img;
}
}  // namespace

// ---- the module

TdmWKDBControls::TdmWKDBControls(QObject* AOwner) : TComponent(AOwner) {
    SetName(QStringLiteral("dmWKDBControls"));
    tblOpLog = new TSqlDataSet(this);
    tblOpLog->SetName(QStringLiteral("tblOpLog"));
    // The transaction gets its database only in AttachTransactions, just before the data set's own
    // insert, edit or delete.
    tblOpLog->Transaction = &itOpLog;
    // ReadOpLog also sends this text, joined by line breaks, to the worker, with WELLID as the
    // only parameter.
    tblOpLog->SelectSQL = {QStringLiteral("Select * from OPERATIONLOG"), QStringLiteral("where WELLID = :WELLID"),
                           QStringLiteral("order by OPTIME")};
    tblOpLog->RefreshSQL = {QStringLiteral("Select ") + OpLogColumns.join(QStringLiteral(", ")),
                            QStringLiteral("from OPERATIONLOG"), QStringLiteral("where ") + OpLogKey.arg(QString())};
    tblOpLog->InsertSQL = {QStringLiteral("insert into OPERATIONLOG (") + OpLogColumns.join(QStringLiteral(", ")) +
                               QStringLiteral(")"),
                           QStringLiteral("values (") + ParamList(QString()) + QStringLiteral(")")};
    tblOpLog->ModifySQL = ModifyStatement();
    tblOpLog->DeleteSQL = {QStringLiteral("delete from OPERATIONLOG"),
                           QStringLiteral("where ") + OpLogKey.arg(QStringLiteral("OLD_"))};
    // The fields exist before any data arrives, so the grids can build their columns while the
    // data set is still closed.
    CreateOpLogFields();
    // A table lacking a column still shows its rows; the user is told.
    tblOpLog->MissingFieldsEmpty = true;
    // Fills the calculated name fields from the code hashes. An unknown code gives an empty name.
    tblOpLog->OnCalcFields = [this](TDataSet& d) { tblOpLogCalcFields(d); };
    dsOpLog = new TDataSource(this);
    dsOpLog->SetName(QStringLiteral("dsOpLog"));
    dsOpLog->SetDataSet(tblOpLog);

    // Used only by CopyOperations. Its fields are the few that the copied text needs.
    iqOpLog = new TSqlDataSet(this);
    iqOpLog->SetName(QStringLiteral("iqOpLog"));
    CreateCopyFields();
    iqOpLog->MissingFieldsEmpty = true;
    iqOpLog->OnCalcFields = [this](TDataSet& d) {
        d.FieldByName(QStringLiteral("OperationText"))->SetAsString(OperationName(d.FieldByName(QStringLiteral("OPCODE"))->AsVariant()));
    };

    // Edits and deletes are made by the host's dialogs, on an attachment made then.
    tblOpLog->BeforeInsert = tblOpLog->BeforeEdit = tblOpLog->BeforeDelete = [this](TDataSet&) { AttachTransactions(); };
    // A read that arrived during an edit was held back by ShowOpLog; once the edit ends, the log
    // is read again.
    tblOpLog->AfterPost = tblOpLog->AfterCancel = tblOpLog->AfterDelete = [this](TDataSet&) {
        if (!FOpLogStale) return;
        FOpLogStale = false;
        ReadOpLog(QStringLiteral("TdmWKDBControls.OnDBChange"));
    };

    // In this file tblLog is never opened by its SelectSQL; its rows come from the well module's
    // log table through OpenRows and MergeRows.
    tblLog = new TSqlDataSet(this);
    tblLog->SetName(QStringLiteral("tblLog"));
    tblLog->SelectSQL = {QStringLiteral("select * from LOG order by RECORDTIME")};
    CreateLogFields();
    tblLog->MissingFieldsEmpty = true;
    dsLog = new TDataSource(this);
    dsLog->SetName(QStringLiteral("dsLog"));
    dsLog->SetDataSet(tblLog);

    CreateActions();
    // A closing database empties the journals, and a reopened one reads again whatever a grid had
    // asked for.
    connect(&WellDatabaseSignals(), &TWellDatabaseSignals::Closing, this, &TdmWKDBControls::WellsClosing);
    connect(&WellDatabaseSignals(), &TWellDatabaseSignals::Opened, this, &TdmWKDBControls::WellsOpened);
    // Published last, after every member exists.
    dmWKDBControls = this;
}

TdmWKDBControls::~TdmWKDBControls() {
    // The bus and the log signal are cut, and the worker dropped, before the data sets close.
    FBus.Unregister();
    QObject::disconnect(FLogReloaded);
    FWorker.reset();
    if (dmWKDBControls == this) dmWKDBControls = nullptr;
    // Close may throw, and a destructor must not, so the error is only logged.
    try {
        tblOpLog->Close();
        iqOpLog->Close();
        tblLog->Close();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TdmWKDBControls.Destroy: ") + ExceptionMessage(e));
    }
}

// Counts the grids. Only the first one (FGrids going from 0 to 1) registers the bus, and if a
// change went unheard while no grid existed, it reads the open log again.
void TdmWKDBControls::GridAdded() {
    if (FGrids++ > 0) return;
    if (FOpLogUnheard && tblOpLog->Active()) OnDBChange(QStringLiteral("OPERATIONLOG"));
    FOpLogUnheard = false;
    FBus.Register();
}

// The last grid to go unregisters the bus and marks later changes as unheard, for the next first
// grid.
void TdmWKDBControls::GridRemoved() {
    if (--FGrids > 0) return;
    FBus.Unregister();
    FOpLogUnheard = true;
}

// Creates the module on first use, owned by the application; the constructor sets the global
// pointer.
TdmWKDBControls& WKDBControls() {
    if (!dmWKDBControls) new TdmWKDBControls(QCoreApplication::instance());
    return *dmWKDBControls;
}

// The order of the fields is the order of the grid's columns. Of the stored columns, DEPTH and
// RUNNO are shown, and the calculated OpClassText and DetailedOperation stand in for the codes and
// the comment.
void TdmWKDBControls::CreateOpLogFields() {
    TSqlDataSet& d = *tblOpLog;
    const auto integer = [&d](const char* name, const QString& label, bool required, bool visible) -> TIntegerField& {
        auto& f = d.AddField<TIntegerField>(QString::fromLatin1(name));
        f.SetDisplayLabel(label);
        f.Required = required;
        f.Visible = visible;
        return f;
    };
    const auto number = [&d](const char* name, const QString& label, bool visible) -> TFloatField& {
        auto& f = d.AddField<TFloatField>(QString::fromLatin1(name));
        f.SetDisplayLabel(label);
        f.DisplayFormat = QStringLiteral("0.##");
        f.Visible = visible;
        return f;
    };
    // Sizes are in bytes: COMMENT's 255 characters give 1020 bytes, the same size iqOpLog gives
    // its COMMENT.
    const auto text = [&d](const char* name, int chars, const QString& label, bool visible, bool calculated) -> TStringField& {
        auto& f = d.AddField<TStringField>(QString::fromLatin1(name), chars * BytesPerChar);
        f.SetDisplayLabel(label);
        f.Visible = visible;
        if (calculated) f.FieldKind = TFieldKind::fkCalculated;
        return f;
    };
    integer("WELLID", {}, true, false);
    auto& time = d.AddField<TDateTimeField>(QStringLiteral("OPTIME"));
    time.SetDisplayLabel(QStringLiteral("Время"));
    time.Required = true;
    time.DisplayWidth = 17;
    number("DEPTH", QStringLiteral("Глубина"), true).DisplayWidth = 7;
    integer("RUNNO", QStringLiteral("№ рейса"), false, true).DisplayWidth = 3;
    integer("OPCLASS", QStringLiteral("Тип операции"), true, false);
    integer("OPCODE", QStringLiteral("Операция"), true, false);
    integer("OPSUBCODE", {}, false, false);
    number("VDEPTH", QStringLiteral("Вертикальная глубина"), false);
    number("TOPDEPTH", QStringLiteral("Глубина начала интервала"), false);
    number("BOTTOMDEPTH", QStringLiteral("Глубина окончания интервала"), false);
    text("OpClassText", 50, QStringLiteral("Тип операции"), true, true).DisplayWidth = 20;
    text("OperationText", 50, QStringLiteral("Операция"), false, true);
    text("SuboperationText", 50, QStringLiteral("Детализация операции"), false, true);
    text("COMMENT", 255, QStringLiteral("Комментарий"), false, false);
    text("DetailedOperation", 255, QStringLiteral("Операция"), true, true).DisplayWidth = 40;
}

// The copy writes only OPTIME and OperationText, and OperationText is calculated from OPCODE.
void TdmWKDBControls::CreateCopyFields() {
    TSqlDataSet& d = *iqOpLog;
    d.AddField<TDateTimeField>(QStringLiteral("OPTIME"));
    for (const char* name : {"DEPTH", "TOPDEPTH", "BOTTOMDEPTH"}) d.AddField<TFloatField>(QString::fromLatin1(name));
    d.AddField<TStringField>(QStringLiteral("COMMENT"), 1020);
    d.AddField<TIntegerField>(QStringLiteral("OPCODE"));
    d.AddField<TStringField>(QStringLiteral("OperationText"), 50 * BytesPerChar).FieldKind = TFieldKind::fkCalculated;
}

// MESSAGETEXT holds 150 characters, which is 600 bytes.
void TdmWKDBControls::CreateLogFields() {
    TSqlDataSet& d = *tblLog;
    d.AddField<TIntegerField>(QStringLiteral("WELLID")).Visible = false;
    auto& time = d.AddField<TDateTimeField>(QStringLiteral("RECORDTIME"));
    time.SetDisplayLabel(QStringLiteral("Время"));
    time.DisplayWidth = 17;
    auto& run = d.AddField<TIntegerField>(QStringLiteral("RUNNO"));
    run.SetDisplayLabel(QStringLiteral("№ рейса"));
    run.DisplayWidth = 3;
    auto& depth = d.AddField<TFloatField>(QStringLiteral("DEPTH"));
    depth.SetDisplayLabel(QStringLiteral("Глубина"));
    depth.DisplayFormat = QStringLiteral("0.##");
    depth.DisplayWidth = 7;
    d.AddField<TIntegerField>(QStringLiteral("MESSAGEID")).Visible = false;
    auto& text = d.AddField<TStringField>(QStringLiteral("MESSAGETEXT"), 150 * BytesPerChar);
    text.SetDisplayLabel(QStringLiteral("Текст"));
    text.DisplayWidth = 80;
}

void TdmWKDBControls::CreateActions() {
    ilDBControls = new TImageList(this);
    ilDBControls->SetName(QStringLiteral("ilDBControls"));
    ilDBControls->SetColorDepth(TCustomImageList::cd32Bit);
    for (int i = 0; i < 4; ++i) ilDBControls->Add(Glyph(i));
    alDBControls = new TActionList(this);
    alDBControls->SetName(QStringLiteral("alDBControls"));
    alDBControls->SetImages(ilDBControls);
    // Every action goes into alDBControls, whose image list supplies its icon.
    const auto action = [this](const char* name, const QString& caption, int image, const char* handler) {
        auto* a = new TAction(this);
        a->SetName(QString::fromLatin1(name));
        a->SetCaption(caption);
        a->SetImageIndex(image);
        a->SetOnExecute(TMethod{this, handler});
        a->SetActionList(alDBControls);
        return a;
    };
    actOpLogCopy = action("actOpLogCopy", QStringLiteral("Копировать..."), 3, "actOpLogCopyExecute");
    actOpLogCopy->SetHint(QStringLiteral("Копировать операции в буфер обмена"));
    actNewOperation = action("actNewOperation", QStringLiteral("Новая операция..."), 0, "actNewOperationExecute");
    actEditOperation = action("actEditOperation", QStringLiteral("Свойства..."), 2, "actEditOperationExecute");
    actOpDelete = action("actOpDelete", QStringLiteral("Удалить..."), 1, "actOpDeleteExecute");
    actNewMessage = action("actNewMessage", QStringLiteral("Новое сообщение..."), 0, "actNewMessageExecute");

    const auto menu = [this](const char* name, std::initializer_list<TAction*> actions) {
        auto* m = new TPopupMenu(this);
        m->SetName(QString::fromLatin1(name));
        for (TAction* a : actions) {
            // The menu item takes its icon from the image list by the action's image index, and
            // its caption from the action.
            auto* item = new QAction(QIcon(QPixmap::fromImage(ilDBControls->Image(a->ImageIndex()))), a->Caption(), m->Menu());
            item->setToolTip(a->Hint());
            QPointer<TAction> target(a);
            // The QPointer makes a trigger do nothing once the action has been deleted.
            connect(item, &QAction::triggered, item, [target] {
                if (target) target->Execute();
            });
            m->Menu()->addAction(item);
        }
        return m;
    };
    // Properties comes first and is made bold as the default item; it is also the action a double
    // click runs (see TOpLogGrid).
    pmOpLog = menu("pmOpLog", {actEditOperation, actOpLogCopy, actNewOperation, actOpDelete});
    QAction* properties = pmOpLog->Menu()->actions().first();
    QFont bold = properties->font();
    bold.setBold(true);
    properties->setFont(bold);
    pmOpLog->Menu()->setDefaultAction(properties);
    pmMessageLog = menu("pmMessageLog", {actNewMessage});
}

// Returns false when there is no well module or it is not connected; callers then do nothing or
// report that nothing was written. A different module instance, or no worker, ends the old
// attachment and makes a worker with the module's connection settings.
bool TdmWKDBControls::AttachToWells() {
    TdmWells* wells = dmWells();
    if (!wells || !wells->Connected()) return false;
    // A new well module (a new connection) takes the place of the one attached to.
    if (FWells != wells || !FWorker) {
        // Ends the previous attachment first, so its pending answers are ignored and its pending
        // changes are failed.
        if (FWorker) WellsClosing();
        FWorker = std::make_unique<TDbWorker>(wells->dbWells().Settings());
        FWells = wells;
    }
    return true;
}

// Attaches the transaction only once per attachment; WellsClosing detaches it.
void TdmWKDBControls::AttachTransactions() {
    if (AttachToWells() && !itOpLog.Connected()) itOpLog.SetDatabase(FWells->dbWells());
}

void TdmWKDBControls::WellsClosing() {
    // Answers still to come are of a database no longer shown.
    ++FGeneration;
    FWorker.reset();
    // A change on its way has no answer to come: told, after the close.
    for (auto& [id, done] : std::exchange(FOpLogChanges, {})) {
        if (!done) continue;
        QMetaObject::invokeMethod(
            this,
            [done = std::move(done)] {
                done(QStringLiteral("База данных скважин %1 не отвечает: неизвестно, записано ли изменение операции.")
                         .arg(WellDatabaseName()));
            },
            Qt::QueuedConnection);
    }
    FReferencesRead = false;
    FOpLogReads = 0;
    // A fresh flag, so that a job already posted, which holds the old flag, cannot clear the new
    // one.
    FOpLogQueued = std::make_shared<std::atomic<bool>>(false);
    FOpLogStale = false;
    // What the grids show would no longer be current: they empty.
    for (TSqlDataSet* d : {tblOpLog, iqOpLog, tblLog}) {
        try {
            // A pending edit is cancelled first, because Close is called on a data set that may
            // still be editing.
            if (d->State() == TDataSetState::dsEdit || d->State() == TDataSetState::dsInsert) d->Cancel();
            d->Close();
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("TdmWKDBControls.WellsClosing: ") + ExceptionMessage(e));
        }
    }
    itOpLog.Detach();
}

// Reads again only what a grid asked for before.
void TdmWKDBControls::WellsOpened() {
    if (FOpLogWanted) ReadOpLog(QStringLiteral("TdmWKDBControls.WellsOpened"));
    if (FMessageLogWanted) OpenMessageLog();
}

void TdmWKDBControls::OpenOpLog() {
    FOpLogWanted = true;
    ReadOpLog(QStringLiteral("TOpLogGrid.Create"));
}

// The names (with the first read on an attachment) and the rows of the
// operation log of a well, read on the worker.
struct TdmWKDBControls::TOpLogRead {
    // Filled only when the names still have to be read: on the first read of an attachment, or
    // after a failed one.
    std::optional<TReferences> References;
    TSqlRows Rows;
    // The well the rows belong to, checked by ShowOpLog against the open data set.
    QVariant Well;
};

void TdmWKDBControls::ReadOpLog(const QString& who) {
    if (!AttachToWells()) return;
    // This read takes in what no grid heard.
    FOpLogUnheard = false;
    const QVariant well = FWells->FCurrentWell;
    // A read not yet begun sees this change too, when it is of the same well.
    if (FOpLogQueued->exchange(true) && well == FOpLogQueuedWell) return;
    FOpLogQueuedWell = well;
    // The names are read once per attachment; a failure or a close resets this so they are read
    // again.
    const bool references = !FReferencesRead;
    FReferencesRead = true;
    const QString sql = tblOpLog->SelectSQL.join(QLatin1Char('\n'));
    const quint64 generation = FGeneration;
    // Counts unanswered reads. A matching answer decrements it, and WellsClosing sets it to 0 for
    // answers that will be dropped.
    ++FOpLogReads;
    FWorker->Post(
        this,
        [sql, well, references, queued = FOpLogQueued](const TDataConnection& db) {
            // Cleared as the job starts, so any change from here on posts a new read.
            queued->store(false);
            TOpLogRead read;
            if (references) read.References = ReadReferences(db);
            read.Rows = ReadSqlRows(db, sql, {{QStringLiteral("WELLID"), well}});
            read.Well = well;
            return read;
        },
        [this, generation, who](const TDbAnswer<TOpLogRead>& answer) {
            // The answer of an earlier database is dropped; its count was already reset by
            // WellsClosing.
            if (generation != FGeneration) return;
            --FOpLogReads;
            if (answer.Ok()) {
                ShowOpLog(answer.Value());
                return;
            }
            const QString message = answer.Error();
            DebugLog(who + QStringLiteral(": ") + message);
            FReferencesRead = false;
            ReportWellColumnUnknown(OpLogJournal, QStringLiteral("OPERATIONLOG"), *tblOpLog, message);
            {
                // The braces end the disabled state before the failure is passed on.
                TControlsDisabled disabled(*tblOpLog);
                tblOpLog->Close();
            }
            WellDatabaseCallFailed(message);
        });
}

// Takes the names whenever they came, even when the rows themselves are held back below.
void TdmWKDBControls::ShowOpLog(const TOpLogRead& read) {
    if (read.References) {
        FOpClasses = read.References->OpClasses;
        FOperations = read.References->Operations;
        FSuboperations = read.References->Suboperations;
    }
    // An operation being edited is not taken from under the editor.
    if (tblOpLog->State() == TDataSetState::dsEdit || tblOpLog->State() == TDataSetState::dsInsert) {
        FOpLogStale = true;
        return;
    }
    TControlsDisabled disabled(*tblOpLog);
    // The newest row is followed; another current row stays current.
    const bool sameWell = tblOpLog->Active() && tblOpLog->Param(QStringLiteral("WELLID")) == read.Well;
    QVariant current;
    if (sameWell && !tblOpLog->IsEmpty() && tblOpLog->RecNo() < tblOpLog->RecordCount())
        current = tblOpLog->FieldByName(QStringLiteral("OPTIME"))->AsVariant();
    tblOpLog->SetParam(QStringLiteral("WELLID"), read.Well);
    tblOpLog->OpenRows(read.Rows);
    ReportWellTableMismatch(OpLogJournal, QStringLiteral("OPERATIONLOG"), *tblOpLog);
    // Goes to the last row when nothing was remembered, or when the remembered row has gone.
    if (current.isNull() || !tblOpLog->LocateLast({QStringLiteral("OPTIME")}, {current})) tblOpLog->Last();
}

void TdmWKDBControls::OpenMessageLog() {
    FMessageLogWanted = true;
    if (!AttachToWells()) return;
    // The signal is connected once per well module, and FLogWells remembers which module that is.
    if (FLogWells != FWells) {
        QObject::disconnect(FLogReloaded);
        // first is the index of the first new row. Exceptions are only logged, so that none
        // escapes into the signal's emitter.
        FLogReloaded = connect(FWells.data(), &TdmWells::LogReloaded, this, [this](int first) {
            try {
                ShowMessageLog(first);
            } catch (const std::exception& e) {
                DebugLog(QStringLiteral("TdmWKDBControls.LogReloaded: ") + ExceptionMessage(e));
            }
        });
        FLogWells = FWells;
    }
    // Always starts with a full load.
    ShowMessageLog(0);
}

void TdmWKDBControls::ShowMessageLog(int first) {
    const TLogTable& log = FLogWells->tblLog();
    TControlsDisabled disabled(*tblLog);
    // Not read yet, or the reading failed: nothing is shown as current.
    if (!AttachToWells() || log.record().isEmpty()) {
        tblLog->Close();
        return;
    }
    // Index 0, or a closed data set, loads every row.
    if (first == 0 || !tblLog->Active()) {
        tblLog->OpenRows(log.Rows());
        ReportWellTableMismatch(MessageLogJournal, QStringLiteral("LOG"), *tblLog);
        tblLog->Last();
        return;
    }
    // Only the rows from index first on; when there are none, nothing changes.
    const TSqlRows rows = log.Rows(first);
    if (rows.Values.empty()) return;
    // The newest message is followed; another current row stays current.
    const bool atNewest = tblLog->IsEmpty() || tblLog->RecNo() == tblLog->RecordCount();
    // Merges by time, well, message number and text. A negative result means the merge was not
    // possible, and every row is loaded again.
    if (tblLog->MergeRows(rows,
                          {QStringLiteral("RECORDTIME"), QStringLiteral("WELLID"), QStringLiteral("MESSAGEID"),
                           QStringLiteral("MESSAGETEXT")},
                          QStringLiteral("RECORDTIME"), QVariant()) < 0)
        tblLog->OpenRows(log.Rows());
    if (atNewest) tblLog->Last();
}

// A valid OldTime makes an update of the row with that time and well; otherwise a new row is
// inserted. Parameters are positional in OpLogColumns order, so an update carries 13 values (11
// plus time and well) and an insert carries 11.
void TdmWKDBControls::PostOperation(const QVariantMap& Values, const QVariant& OldTime, TOpLogDone Done) {
    QVariantList values;
    for (const QString& c : OpLogColumns) values << OpLogValue(Values, c);
    QString sql;
    if (OldTime.isValid()) {
        QStringList sets;
        for (const QString& c : OpLogColumns) sets << c + QStringLiteral(" = ?");
        sql = QStringLiteral("update OPERATIONLOG set %1 where OPTIME = ? and WELLID = ?").arg(sets.join(QStringLiteral(", ")));
        values << OpLogTime(OldTime) << OpLogValue(Values, QStringLiteral("WELLID"));
    } else {
        sql = QStringLiteral("insert into OPERATIONLOG (%1) values (%2)")
                  .arg(OpLogColumns.join(QStringLiteral(", ")), QStringList(OpLogColumns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    }
    // ExecRows gives the number of rows the statement changed.
    ChangeOperation([sql, values](const TDataConnection& db) { return db.ExecRows(sql, values); }, std::move(Done));
}

void TdmWKDBControls::DeleteOperation(const QVariant& Well, const QVariant& Time, TOpLogDone Done) {
    const QVariantList key{OpLogTime(Time), Well};
    ChangeOperation(
        [key](const TDataConnection& db) {
            return db.ExecRows(QStringLiteral("delete from OPERATIONLOG where OPTIME = ? and WELLID = ?"), key);
        },
        std::move(Done));
}

// Done gets an empty text on success or an error message. When the database closes before the
// answer, WellsClosing calls Done instead.
void TdmWKDBControls::ChangeOperation(std::function<int(const TDataConnection&)> Job, TOpLogDone Done) {
    if (!AttachToWells()) {
        if (Done)
            Done(QStringLiteral("База данных скважин %1 не открыта: операция не записана.").arg(WellDatabaseName()));
        return;
    }
    // The id lets the answer find its callback; a close empties the map first.
    const quint64 id = FNextChange++;
    FOpLogChanges.emplace(id, std::move(Done));
    const quint64 generation = FGeneration;
    FWorker->Post(
        this,
        [Job = std::move(Job)](const TDataConnection& db) {
            return InTransaction(db, [&] { return std::pair{true, Job(db)}; });
        },
        [this, id, generation](const TDbAnswer<int>& answer) {
            if (generation != FGeneration) return;
            auto change = FOpLogChanges.find(id);
            // The callback was already taken by a close.
            if (change == FOpLogChanges.end()) return;
            const TOpLogDone done = std::move(change->second);
            FOpLogChanges.erase(change);
            QString error;
            if (!answer.Ok()) {
                DebugLog(QStringLiteral("TdmWKDBControls.ChangeOperation: ") + answer.Error());
                // Errors known by their code get the program's own messages, a lost connection
                // gets its own message, and any other error is shown as the database gave it.
                switch (IBErrorCodeOf(answer.Error())) {
                    case IBErrUniqueKey: error = SDBDuplicateKey; break;
                    case IBErrValidation: error = SDBInvalidValue; break;
                    default:
                        error = IsWellDatabaseConnectionError(answer.Error())
                                    ? QStringLiteral("База данных скважин %1 не отвечает: неизвестно, записано ли "
                                                     "изменение операции.")
                                          .arg(WellDatabaseName())
                                    : answer.Error();
                }
            } else if (answer.Value() == 0) {
                error = QStringLiteral("Этой операции уже нет в базе данных скважин %1.").arg(WellDatabaseName());
            }
            // A lost database takes the worker with it; else the log shows the change.
            if (!WellDatabaseCallFailed(answer.Error()) && FOpLogWanted)
                ReadOpLog(QStringLiteral("TdmWKDBControls.ChangeOperation"));
            // Called after the re-read has been posted.
            if (done) done(error);
        });
}

// Changes to other tables do not affect this log.
void TdmWKDBControls::OnDBChange(const QString& table) {
    if (table != QStringLiteral("OPERATIONLOG") && table != QStringLiteral("WELLS")) return;
    if (FOpLogWanted) ReadOpLog(QStringLiteral("TdmWKDBControls.OnDBChange"));
}

// A null code gives an empty name, and so does a code with no name, since QHash::value returns an
// empty text.
QString TdmWKDBControls::OpClassName(const QVariant& OpClass) const {
    return OpClass.isNull() ? QString() : FOpClasses.value(OpClass.toInt());
}

QString TdmWKDBControls::OperationName(const QVariant& OpCode) const {
    return OpCode.isNull() ? QString() : FOperations.value(OpCode.toInt());
}

QString TdmWKDBControls::SuboperationName(const QVariant& OpSubCode) const {
    return OpSubCode.isNull() ? QString() : FSuboperations.value(OpSubCode.toInt());
}

// With operation "A", sub-operation "B" and comment "C", the result is "A (B, C)"; with "A", ""
// and "C" it is "A (C)"; with neither detail it is "A".
QString TdmWKDBControls::DetailedOperationText(const QString& Operation, const QString& Suboperation,
                                               const QString& Comment) {
    QString detail = Suboperation;
    if (!Comment.isEmpty()) {
        if (!detail.isEmpty()) detail += QStringLiteral(", ");
        detail += Comment;
    }
    return detail.isEmpty() ? Operation : Operation + QStringLiteral(" (") + detail + QStringLiteral(")");
}

void TdmWKDBControls::tblOpLogCalcFields(TDataSet& DataSet) {
    const QString operation = OperationName(DataSet.FieldByName(QStringLiteral("OPCODE"))->AsVariant());
    const QString suboperation = SuboperationName(DataSet.FieldByName(QStringLiteral("OPSUBCODE"))->AsVariant());
    DataSet.FieldByName(QStringLiteral("OpClassText"))->SetAsString(OpClassName(DataSet.FieldByName(QStringLiteral("OPCLASS"))->AsVariant()));
    DataSet.FieldByName(QStringLiteral("OperationText"))->SetAsString(operation);
    DataSet.FieldByName(QStringLiteral("SuboperationText"))->SetAsString(suboperation);
    DataSet.FieldByName(QStringLiteral("DetailedOperation"))
        ->SetAsString(DetailedOperationText(operation, suboperation, StringValue(DataSet, "COMMENT")));
}

// Done receives the text and an empty error, or an empty text and the error; when not attached,
// both are empty.
void TdmWKDBControls::CopyOperations(TDateTime Start, TDateTime Stop, TCopied Done) {
    if (!AttachToWells()) {
        Done({}, {});
        return;
    }
    iqOpLog->SelectSQL = {QStringLiteral("Select * from OPERATIONLOG"), QStringLiteral("where WELLID = :WELLID"),
                          QStringLiteral("and OPTIME >= :STARTTIME"),
                          // The stop time belongs to the next range: consecutive ranges copy no row twice.
                          QStringLiteral("and OPTIME < :STOPTIME"), QStringLiteral("order by OPTIME")};
    const QString sql = iqOpLog->SelectSQL.join(QLatin1Char('\n'));
    const QVariantMap params{{QStringLiteral("WELLID"), FWells->FCurrentWell},
                             {QStringLiteral("STARTTIME"), DateTimeToQDateTime(Start)},
                             {QStringLiteral("STOPTIME"), DateTimeToQDateTime(Stop)}};
    // The names are read only when none are known yet.
    const bool references = FOperations.isEmpty();
    FWorker->Post(
        this,
        [sql, params, references](const TDataConnection& db) {
            TOpLogRead read;
            if (references) read.References = ReadReferences(db);
            read.Rows = ReadSqlRows(db, sql, params);
            return read;
        },
        [this, Done = std::move(Done)](const TDbAnswer<TOpLogRead>& answer) {
            if (!answer.Ok()) {
                ReportWellColumnUnknown(OpLogJournal, QStringLiteral("OPERATIONLOG"), *iqOpLog, answer.Error());
                WellDatabaseCallFailed(answer.Error());
                Done({}, answer.Error());
                return;
            }
            const TOpLogRead& read = answer.Value();
            // Names from this answer are kept only while none have come by another read.
            if (read.References && FOperations.isEmpty()) {
                FOpClasses = read.References->OpClasses;
                FOperations = read.References->Operations;
                FSuboperations = read.References->Suboperations;
            }
            QStringList lines;
            try {
                iqOpLog->OpenRows(read.Rows);
                ReportWellTableMismatch(OpLogJournal, QStringLiteral("OPERATIONLOG"), *iqOpLog);
                // One line per operation, "time<TAB>name", joined by CRLF.
                for (iqOpLog->First(); !iqOpLog->Eof(); iqOpLog->Next())
                    lines << iqOpLog->FieldByName(QStringLiteral("OPTIME"))->AsString() + QLatin1Char('\t') +
                                 iqOpLog->FieldByName(QStringLiteral("OperationText"))->AsString();
            } catch (const std::exception& e) {
                iqOpLog->Close();
                Done({}, ExceptionMessage(e));
                return;
            }
            iqOpLog->Close();
            Done(lines.join(QStringLiteral("\r\n")), {});
        });
}

void TdmWKDBControls::actOpLogCopyExecute(QObject* Sender) {
    Q_UNUSED(Sender);
    TdlgSelectTimeRange dlg;
    // The default range is today, from midnight up to the next midnight.
    const double today = double(Trunc(Date()));
    dlg.SetStartTime(today);
    dlg.SetStopTime(today + 1);
    if (ShowModal(dlg) != mrOk) return;
    CopyOperations(dlg.StartTime(), dlg.StopTime(), [](const QString& text, const QString& error) {
        if (error.isEmpty()) {
            UIServices().Clipboard().SetAsText(text);
            return;
        }
        DebugLog(QStringLiteral("TdmWKDBControls.actOpLogCopyExecute: ") + error);
        MessageDlg(error, mtError, mbOK);
    });
}

// Passes the current operation's OPTIME as a TDateTime number to the main window; nothing happens
// when the log is closed or empty.
void TdmWKDBControls::SendCurrentOperation(int Msg) {
    QObject* main = MainWindow();
    if (!main || !tblOpLog->Active() || tblOpLog->IsEmpty()) return;
    const double time = tblOpLog->FieldByName(QStringLiteral("OPTIME"))->AsFloat();
    SendWKMessage(main, Msg, time, 0);
}

void TdmWKDBControls::actNewOperationExecute(QObject* Sender) {
    Q_UNUSED(Sender);
    if (QObject* main = MainWindow()) SendWKMessage(main, WM_NEWOPERATION, 0, 0);
}

void TdmWKDBControls::actEditOperationExecute(QObject* Sender) {
    Q_UNUSED(Sender);
    SendCurrentOperation(WM_EDITOPERATION);
}

void TdmWKDBControls::actOpDeleteExecute(QObject* Sender) {
    Q_UNUSED(Sender);
    SendCurrentOperation(WM_DELETEOPERATION);
}

void TdmWKDBControls::actNewMessageExecute(QObject* Sender) {
    Q_UNUSED(Sender);
    if (QObject* main = MainWindow()) SendWKMessage(main, WM_NEWMESSAGE, 0, 0);
}

// ---- the grids

namespace {
// Room for the field's width in digits, its title and, for times, a whole
// date and time: nothing shown is cut.
int ColumnWidth(const TField& f, const QFontMetrics& m) {
    // For example, DisplayWidth 7 makes room for "0000000" unless the title is wider, and 10
    // pixels are added for padding.
    int width = m.horizontalAdvance(f.DisplayLabel());
    if (f.DisplayWidth > 0) width = std::max(width, m.horizontalAdvance(QString(f.DisplayWidth, QLatin1Char('0'))));
    if (f.DataType() == TFieldType::ftDateTime)
        width = std::max(width, m.horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")));
    return width + 10;
}
}  // namespace

TStoredFieldsDBGrid::TStoredFieldsDBGrid(QObject* owner) : TDBGrid(owner) {}

// One column per field, in field order, visible as the field is.
void TStoredFieldsDBGrid::MakePersistentFields() {
    // The module's fields are made with it: the columns come before the data.
    TDataSet* ds = DataSet();
    if (!ds || ds->FieldCount() == 0) return;
    Columns()->BeginUpdate();
    Columns()->Clear();
    for (int i = 0; i < ds->FieldCount(); ++i) {
        const TField* f = ds->Fields(i);
        auto* c = qobject_cast<TColumn*>(Columns()->Add());
        c->SetFieldName(f->FieldName());
        // The titles stay the fields' own while the data set is closed.
        c->Title()->SetCaption(f->DisplayLabel());
        c->SetWidth(ColumnWidth(*f, fontMetrics()));
        c->SetVisible(f->Visible);
    }
    Columns()->EndUpdate();
    KeepColumns();
    DataChanged();
}

void TStoredFieldsDBGrid::SetCtl3D(bool v) {
    FCtl3D = v;
    SetBorderStyle(v ? bsSingle : bsNone);
}

// Only a grid set up through SetupLogGrid has a module, so only such a grid lowers the module's
// grid count.
TStoredFieldsDBGrid::~TStoredFieldsDBGrid() {
    if (FModule) FModule->GridRemoved();
}

// GridAdded here is paired with GridRemoved in the destructor.
void TStoredFieldsDBGrid::SetupLogGrid(TdmWKDBControls& Module, TDataSource* Source, TPopupMenu* Menu,
                                       TAction* DblClickAction) {
    FModule = &Module;
    Module.GridAdded();
    SetAlign(alTop);
    SetReadOnly(true);
    SetDBOptions(TDBGridOptions(dgTitles | dgColumnResize | dgColLines | dgRowLines | dgTabs | dgRowSelect));
    SetPopupMenu(Menu);
    QPointer<TAction> action(DblClickAction);
    OnDblClick = [action] {
        if (action) action->Execute();
    };
    // A source of the grid's own: the module's data set, heard by this grid alone.
    auto* source = new TDataSource(this);
    // Uses the same data set as the module's source, so the rows are shared.
    source->SetDataSet(Source->DataSet());
    SetDataSource(source);
    MakePersistentFields();
}

// Only OK applies the border and alignment the dialog shows.
void TStoredFieldsDBGrid::SetupThroughDialog(const QString& Caption) {
    TdlgSetupSplitter dlg;
    dlg.setWindowTitle(Caption);
    dlg.cbBeveled->setChecked(Ctl3D());
    dlg.frAlign->SetCtlAlign(Align());
    if (ShowModal(dlg) != mrOk) return;
    SetCtl3D(dlg.cbBeveled->isChecked());
    SetAlign(dlg.frAlign->GetCtlAlign());
}

// A failure to open is only logged, so the form is still made, with an empty grid.
TOpLogGrid::TOpLogGrid(QObject* owner) : TStoredFieldsDBGrid(owner) {
    TdmWKDBControls& module = WKDBControls();
    if (!module.tblOpLog->Active()) {
        try {
            module.OpenOpLog();
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("TOpLogGrid.Create: ") + ExceptionMessage(e));
        }
    }
    SetupLogGrid(module, module.dsOpLog, module.pmOpLog, module.actEditOperation);
}

void TOpLogGrid::Setup() { SetupThroughDialog(QStringLiteral("Настройка журнала операций")); }

// As with the operation log, a failure is logged and the grid is made anyway.
TMessageLogGrid::TMessageLogGrid(QObject* owner) : TStoredFieldsDBGrid(owner) {
    TdmWKDBControls& module = WKDBControls();
    if (!module.tblLog->Active()) {
        try {
            module.OpenMessageLog();
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("TMessageLogGrid.Create: ") + ExceptionMessage(e));
        }
    }
    SetupLogGrid(module, module.dsLog, module.pmMessageLog, module.actNewMessage);
}

void TMessageLogGrid::Setup() { SetupThroughDialog(QStringLiteral("Настройка журнала сообщений")); }

WK_REGISTER_CLASS(TStoredFieldsDBGrid)
WK_REGISTER_CLASS(TOpLogGrid)
WK_REGISTER_CLASS(TMessageLogGrid)
