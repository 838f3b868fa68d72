#pragma once
// The journals of the current well on user forms: the operation log grid
// (OPERATIONLOG) and the message log grid (LOG). Both share one data module
// with the data sets, the popup menus and the actions. Operations and
// messages are not edited here: the actions ask the program's main window to
// do it by messages 1224-1227, so that the host program supplies the dialogs.
#include "ActnList.h"
#include "DBGrids.h"
#include "DbWorker.h"
#include "Formatting.h"
#include "ImgList.h"
#include "Menus.h"
#include "SqlDataSet.h"
#include "WKBusRegistration.h"
#include "WKControlDesign.h"
#include "WKServices.h"

#include <QHash>
#include <QPointer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

#pragma GCC visibility push(default)

class TdmWells;

class TdmWKDBControls : public TComponent, public IWKNotification {
    Q_OBJECT
public:
    explicit TdmWKDBControls(QObject* AOwner = nullptr);
    ~TdmWKDBControls() override;

    // Attached when an operation is edited through tblOpLog (on the main
    // thread): the logs are read, and PostOperation and DeleteOperation write,
    // on the module's worker.
    TSqlTransaction itOpLog;
    TSqlDataSet* tblOpLog;
    TDataSource* dsOpLog;
    // The range of operations being copied (the rows read on the worker).
    TSqlDataSet* iqOpLog;
    // The well database's message log: the rows the well module has read.
    TSqlDataSet* tblLog;
    TDataSource* dsLog;
    TImageList* ilDBControls;
    TActionList* alDBControls;
    TAction* actOpLogCopy;
    TAction* actNewOperation;
    TAction* actEditOperation;
    TAction* actOpDelete;
    TAction* actNewMessage;
    TPopupMenu* pmOpLog;
    TPopupMenu* pmMessageLog;

    // Reads the operation log of the current well on the module's worker
    // and opens it at its last row when the rows come; nothing without the
    // well database. A failure leaves the log closed with a debug line, and
    // one of the connection tells the well module. From then on the log
    // follows the database: closed (its grids empty) while the database is
    // closed or lost, read again on a new attachment when it opens.
    void OpenOpLog();
    // Opens the message log at its last row with the rows the well module
    // has read, and follows every read of the module's log; nothing without
    // the well database. Follows the database's closing and opening as the
    // operation log does.
    void OpenMessageLog();
    // Reads of the operation log not yet answered.
    int OpLogReads() const { return FOpLogReads; }

    // A host program's change of an operation, away from the main thread: it
    // runs on the module's worker in a transaction of its own, in order with
    // the log's reads, and Done gets on the main thread, once, why it failed
    // (empty: done): a key another operation has and a value a column refuses
    // in Russian, a row gone meanwhile, a database lost on the way (whether
    // the change was made is then not known). Then the log is read again.
    // Changes through tblOpLog itself (Insert/Edit/Post/Delete) still wait on
    // the main thread, on an attachment made when the edit begins.
    using TOpLogDone = std::function<void(const QString& Error)>;
    // Values: the columns of OPERATIONLOG by name (COMMENT without quotes;
    // OPTIME a TDateTime or a QDateTime; a column not given is stored empty).
    // With OldTime valid the operation of Values' WELLID at OldTime is
    // rewritten, else a new one is inserted.
    void PostOperation(const QVariantMap& Values, const QVariant& OldTime, TOpLogDone Done);
    // Deletes the operation of Well at Time.
    void DeleteOperation(const QVariant& Well, const QVariant& Time, TOpLogDone Done);
    // Changes not yet answered.
    int OpLogChanges() const { return int(FOpLogChanges.size()); }

    // seDBChange naming "OPERATIONLOG" or "WELLS" reads the operation log of
    // the current well again; the rows replace those shown in one step, the
    // current row kept (the newest followed). Every other event is ignored.
    void OnDBChange(const QString& Name) override;
    // A log grid comes or goes: the module hears the bus only while one
    // exists; the first after a silence reads an open operation log again.
    void GridAdded();
    void GridRemoved();

    // The names of the reference tables by number (empty for an unknown one).
    QString OpClassName(const QVariant& OpClass) const;
    QString OperationName(const QVariant& OpCode) const;
    QString SuboperationName(const QVariant& OpSubCode) const;

    // The operation's name with its sub-operation and comment in parentheses.
    static QString DetailedOperationText(const QString& Operation, const QString& Suboperation, const QString& Comment);
    // Reads the operations of the current well from Start up to Stop
    // (excluded) on the worker; Done gets them as one "time<TAB>operation"
    // line each, lines separated by CR LF (nothing without the database), or
    // the reason they could not be read.
    using TCopied = std::function<void(const QString& Text, const QString& Error)>;
    void CopyOperations(TDateTime Start, TDateTime Stop, TCopied Done);

    Q_INVOKABLE void actOpLogCopyExecute(QObject* Sender);
    Q_INVOKABLE void actNewOperationExecute(QObject* Sender);
    Q_INVOKABLE void actEditOperationExecute(QObject* Sender);
    Q_INVOKABLE void actOpDeleteExecute(QObject* Sender);
    Q_INVOKABLE void actNewMessageExecute(QObject* Sender);

private:
    void CreateOpLogFields();
    void CreateCopyFields();
    void CreateLogFields();
    void CreateActions();
    void tblOpLogCalcFields(TDataSet& DataSet);
    // The worker on the well module's database; false without one.
    bool AttachToWells();
    // The transaction for an edit (waits for the database).
    void AttachTransactions();
    // The well database is closing: the logs close and leave its attachments.
    void WellsClosing();
    // It opened (again): the logs that were open open on it.
    void WellsOpened();
    // Reads the operation log on the worker; who names the caller in the debug line of a failure.
    void ReadOpLog(const QString& who);
    struct TOpLogRead;
    void ShowOpLog(const TOpLogRead& read);
    // The well module read its log: its rows from first on are new.
    void ShowMessageLog(int first);
    // Sends msg with the current operation's time to the main window.
    void SendCurrentOperation(int Msg);
    // Runs a change (its rows changed by Job) on the worker; Done as PostOperation says.
    void ChangeOperation(std::function<int(const TDataConnection&)> Job, TOpLogDone Done);
    // The changes on their way by number: told as lost when the database goes first.
    std::map<quint64, TOpLogDone> FOpLogChanges;
    quint64 FNextChange = 1;

    QHash<int, QString> FOpClasses, FOperations, FSuboperations;
    QPointer<TdmWells> FWells;
    // One attachment of the module's own on a thread of its own: the
    // operation log and the names are read there.
    std::unique_ptr<TDbWorker> FWorker;
    // Answers of an earlier attachment's worker are not taken.
    quint64 FGeneration = 0;
    bool FReferencesRead = false;
    // A read of the operation log is queued and not begun: another one is not needed.
    std::shared_ptr<std::atomic<bool>> FOpLogQueued = std::make_shared<std::atomic<bool>>(false);
    QVariant FOpLogQueuedWell;
    int FOpLogReads = 0;
    // Rows came while an operation was edited: read again once it ends.
    bool FOpLogStale = false;
    QPointer<TdmWells> FLogWells;
    QMetaObject::Connection FLogReloaded;
    // Joins the bus while log grids exist.
    TBusRegistration FBus{this, TBusRegistration::TWhen::Later};
    int FGrids = 0;
    // The operation log was open while no grid listened: changes may be missed.
    bool FOpLogUnheard = false;
    // A grid asked for the log: it is opened whenever the database opens.
    bool FOpLogWanted = false;
    bool FMessageLogWanted = false;
};

// The one module, made by the first log grid; null before.
extern TdmWKDBControls* dmWKDBControls;
// The module, made with the application as owner on first use.
TdmWKDBControls& WKDBControls();

// A data grid whose columns are its own: one per field of the data set,
// visible exactly when the field is, so that hidden fields stay hidden.
// Forms store only its place, alignment and bevel.
class TStoredFieldsDBGrid : public TDBGrid {
    Q_OBJECT
    Q_CLASSINFO("AlwaysStored", "Align")
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)
public:
    Q_INVOKABLE explicit TStoredFieldsDBGrid(QObject* owner = nullptr);
    ~TStoredFieldsDBGrid() override;

    void MakePersistentFields();
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool v);

    // What the grid holds comes from its data module, not from the form.
    Q_INVOKABLE bool IsColumnsStored() const { return false; }
    Q_INVOKABLE bool IsOptionsStored() const { return false; }
    Q_INVOKABLE bool IsReadOnlyStored() const { return false; }
    Q_INVOKABLE bool IsPopupMenuStored() const { return false; }
    Q_INVOKABLE bool IsColCountStored() const { return false; }
    Q_INVOKABLE bool IsRowCountStored() const { return false; }
    Q_INVOKABLE bool IsFixedColsStored() const { return false; }
    Q_INVOKABLE bool IsFixedRowsStored() const { return false; }
    Q_INVOKABLE bool IsDefaultColWidthStored() const { return false; }
    Q_INVOKABLE bool IsDefaultRowHeightStored() const { return false; }
    Q_INVOKABLE bool IsBorderStyleStored() const { return false; }

protected:
    // Read-only, whole rows, titles, column sizing, lines and the tab key; on
    // top; counted by the module as one of its grids.
    void SetupLogGrid(TdmWKDBControls& Module, TDataSource* Source, TPopupMenu* Menu, TAction* DblClickAction);
    // Asks the splitter setup dialog for alignment and bevel.
    void SetupThroughDialog(const QString& Caption);

private:
    bool FCtl3D = true;
    QPointer<TdmWKDBControls> FModule;
};

class TOpLogGrid : public TStoredFieldsDBGrid, public IControlDesign {
    Q_OBJECT
    Q_INTERFACES(IControlDesign)
public:
    Q_INVOKABLE explicit TOpLogGrid(QObject* owner = nullptr);
    void Setup() override;
};

class TMessageLogGrid : public TStoredFieldsDBGrid, public IControlDesign {
    Q_OBJECT
    Q_INTERFACES(IControlDesign)
public:
    Q_INVOKABLE explicit TMessageLogGrid(QObject* owner = nullptr);
    void Setup() override;
};

#pragma GCC visibility pop
