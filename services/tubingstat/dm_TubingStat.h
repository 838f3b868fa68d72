#pragma once
// Tubing statistics: for each element of the drill string that passes the
// rotary table, how long the rig spent in each operation while that element
// was the current one. One row of TUBINGSTAT per element (the well and the
// row's start time identify it); the running row is written again every
// tenth accepted step and when it closes. The data module holds the rows of
// the current well and run, their sums, the clipboard exports and the load
// and save of one row for the edit dialog.
//
// The module's work on the well database runs on a database worker of its
// own (TDbWorker): writes, marks and claims are queued there in order, the
// rows and sums are read there, and each answer changes the module's state
// on the main thread when it comes. Rows read again are only those from the
// newest row shown on.
#include "DbWorker.h"
#include "Formatting.h"
#include "SqlDataSet.h"
#include "WKServices.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#pragma GCC visibility push(default)

class TSensorDataArray;
class TSensorDataStream;
class TWKStreamList;
namespace TubingStatJobs {
struct TRowsRead;
}

// One row in memory; the times are hours.
struct TTubingStatItem {
    int TubingIndex = -1;  // index into the element list; -1: no running row or an element beyond the list
    TDateTime StartTime = 0;  // whole seconds; 0 = none
    double SensorDepth = 0;
    double CommonTime = 0;
    double MudCirculationTime = 0;
    double DrillTime = 0;
    double ConnectionTime = 0;
    double PullingOutTime = 0;
    double RunInTime = 0;
    double SlideDrillTime = 0;
    double RotaryDrillTime = 0;
    // The element number - 1 the row belongs to, also for an element beyond
    // the list (-1: no running row), and the well and run it was inserted for
    // (0: not inserted).
    int ElementIndex = -1;
    int WellID = 0;
    int RunNo = 0;
    // The time of the newest record taken into the row, and whether the row
    // closed for good with this write (no element, another run): stored with
    // the row as how far the statistics of the well went.
    double StatTime = 0;
    bool Closed = false;
};

// How far the tubing statistics of a well went, and which workstation keeps
// them (TUBINGSTATWRITER).
struct TStatMark {
    QString Station;
    double StatTime = 0;
    double RowStart = 0;  // the running row's start, 0: none
    int RowElement = -1;
    int RunNo = 0;
    bool Released = false;  // its writer closed
    // How long the writer has not renewed its claim, on the server's clock
    // (ms; nullopt: a writer that does not renew), and its attachment (0: unknown).
    std::optional<qint64> Silent;
    qint64 Attachment = 0;
};

// The eight sums of the current well and run: by name, or as Values[0..7]
// in the order of the sum indexes.
enum TSumTimingsType { sttTiming, sttArray };
struct TTubingSumTimings {
    std::array<double, 8> Values{};
    double& SumCommonTime() { return Values[0]; }
    double& SumMudCirculationTime() { return Values[1]; }
    double& SumDrillTime() { return Values[2]; }
    double& SumSlideDrillTime() { return Values[3]; }
    double& SumRotaryDrillTime() { return Values[4]; }
    double& SumConnectionTime() { return Values[5]; }
    double& SumPullingOutTime() { return Values[6]; }
    double& SumRunInTime() { return Values[7]; }
};

enum TTubingFieldAction { tfaNone, tfaFirst, tfaLast, tfaSum, tfaCalc };
enum TTubingFieldType { tftDateTime, tftDouble, tftInteger, tftString };

// One column of the clipboard exports.
struct TTubingStatField {
    TField* tsfField = nullptr;
    TTubingFieldAction tsfAction = tfaNone;
    TTubingFieldType tsfType = tftDouble;
    double tsfValue = 0;
    QString tsfText;
};

// Given the values of a row saved from the edit dialog and the row's start
// time before the edit.
using TSetCurrStatProcedure = std::function<void(const TTubingStatItem& Item, TDateTime OldStartTime)>;

class TdmTubingStat : public QObject {
    Q_OBJECT
public:
    // Builds the export columns, then shows the rows and sums of the current
    // well and run; without a well database the dataset stays closed and the
    // sums 0.
    explicit TdmTubingStat(QObject* Owner = nullptr);
    ~TdmTubingStat() override;

    TSqlTransaction itTubingStat;
    TSqlDataSet dsTubingStat;
    std::vector<TTubingStatField> FClipboardFields;
    TTubingSumTimings FSumTimings;
    TSetCurrStatProcedure FSetCurrStatProcedure;

    // The labels of the eight times, in the order of the sum indexes.
    static const std::array<QString, 8> TimeLabels;
    // The eight time columns, in the order of the sum indexes.
    static const std::array<QString, 8> TimeColumns;
    // The text of a row of an element beyond the list.
    static const QString UnknownItemModel;

    // Queues Item for the well database: a new row (IsNew) or the running
    // row's times, found by its key; the rows wait there in order while the
    // database is unreachable or not there, and go once it opens again. While
    // the module keeps the statistics of the well (Claim), every write stores
    // how far they went in the same transaction, and is made only while the
    // claim is still its own: a claim taken over meanwhile drops the rows held.
    // False when another workstation keeps the statistics (nothing queued).
    // A new row the database refuses is told through OnInsertRefused.
    bool AddStatToDB(const TTubingStatItem& Item, bool IsNew);
    // Called with a new row the database refused (one of the same start exists).
    std::function<void(const TTubingStatItem&)> OnInsertRefused;
    // No work for the well database under way: none queued, none running, no
    // answer still to take in.
    bool Settled() const { return FAsked == 0; }

    // The workstation's name in TUBINGSTATWRITER: new with every run of the
    // program (two programs on one computer are two writers).
    const QString& Station() const { return FStation; }
    // Station names of this workstation: this run's and the one before
    // (after a restart its running row goes on).
    bool OwnStation(const QString& Name) const {
        return Name == FStation || (!FPreviousStation.isEmpty() && Name == FPreviousStation);
    }
    // Reads the mark of the current well; Done gets it on the main thread
    // (nullopt: none yet), or the error's text. False, and nothing asked,
    // while the rows are not shown.
    using TMarkDone = std::function<void(const std::optional<TStatMark>& Mark, const QString& Error)>;
    bool AskMark(TMarkDone Done);
    // A writer that has not renewed its claim for this long (server's clock,
    // ms) is gone or cut off, and its claim is taken over.
    static constexpr qint64 kTakeOverMs = 60000;
    // A writer renews its claim at least this often (ms), written or not.
    static constexpr qint64 kRenewMs = 10000;
    // Takes the statistics of the current well: Seen is the mark read before
    // (nullopt: none); not taken when another workstation changed it since. A
    // claim taken because its writer went silent (Stale) is taken only while
    // it is still silent, and the writer's attachment, whose link may still
    // hold its locks, is ended first. With the claim the rows are read again;
    // Done(taken) comes once they are shown. False, and nothing asked, while
    // the rows are not shown.
    bool AskClaim(const std::optional<TStatMark>& Seen, double StatTime, bool Stale, std::function<void(bool)> Done);
    // Renews the claim when it is due (kRenewMs after the last write or
    // renewal); a claim found taken is lost.
    void KeepClaim();
    // The well whose statistics this workstation keeps, 0: none.
    int ClaimedWell() const { return FClaimWell; }
    // Stores how far the statistics went without a row to write (Item: the
    // running row, its times as written); a claim found taken is lost.
    void WriteMark(const TTubingStatItem& Item, double StatTime);
    // The workstation stops keeping the statistics; another takes over at once.
    void Release();
    // The claim is given up without telling the database (another well).
    void Forget();
    // Sends the oldest row held to the database, when none is on its way.
    void WriteHeldRows();
    // Rows waiting for the well database (the one on its way among them).
    int HeldRows() const { return int(FHeld.size()); }
    void CopyToClipboard(bool All);
    void CopyTubingsToClipboard();
    // Shows the rows of the current well and run: the dataset closes and
    // opens on them when they have been read.
    void DBChange();
    // Reads the sums of the current well and run again; unknown (NaN, shown
    // empty) when they cannot be read and while the rows are not shown.
    void RecalcSumTimings();
    QString GetSumTiming(int Index) const;
    // "h:nn:ss" with unbounded whole hours, rounded to whole seconds; empty for NaN.
    static QString HoursToStr(double Hours);
    // How a user's save or delete of a row ended; Message tells the user
    // why it did not (empty when done).
    enum class TEditResult { Done, Clash, Gone, Lost, Refused };
    using TEditDone = std::function<void(TEditResult Result, const QString& Message)>;
    // Deletes the current row on the worker, behind the statistics' writes.
    // Done gets the answer on the main thread, once: then the service hears
    // of the row gone (FDeletedProcedure) and the rows and sums are read
    // again. A row already gone is done. False, and Done at once, without a
    // current row or a database to ask.
    bool DeleteCurrRecord(TEditDone Done = {});
    // The current row for the edit dialog; a time that cannot be read is NaN.
    void GetCurrRecordFromDB(int& ItemNo, int& SubItemNo, bool& IsBHA, QString& ItemModel, double& SurveyDepth,
                             double& SumWeight, TTubingStatItem& Item);
    // Saves the dialog's values into the current row on the worker, as
    // DeleteCurrRecord deletes it; saved, the service's running row follows
    // it (FSetCurrStatProcedure). Another row with the new start (Clash), a
    // row gone meanwhile and a database lost are told apart; the database
    // keeps the row as it was unless Done says Done. While a save or delete
    // is on its way the statistics' rows wait, so that the user's values are
    // what the next write of the row carries on from.
    bool SaveCurrRecord(int ItemNo, int SubItemNo, bool IsBHA, const QString& ItemModel, double SurveyDepth,
                        double SumWeight, const TTubingStatItem& Item, TEditDone Done);
    // Saves and deletes whose answers have not come.
    int Editing() const { return int(FEdits.size()); }
    // Given the start of a row the user deleted.
    std::function<void(TDateTime StartTime)> FDeletedProcedure;

    // The sum index of a time column or its VSL_ field (-1 for the others).
    static int SumIndex(const QString& FieldName);

    // Shows the rows and sums of the current well and run of the well
    // database the program has now; without one the dataset stays closed.
    void AttachToWells();
    // Reads the rows from the newest one shown on and the sums again (written
    // by another workstation) and takes in what changed; the current row
    // stays current.
    void ShowNewRows();
    // The well database goes away: the dataset closes and leaves it.
    void DetachFromWells();

signals:
    // FSumTimings were read again (or became unknown).
    void SumsChanged();

private:
    // A row waiting for the database: its latest values, whether it is still
    // to be inserted, and whether an insert of it was cut off and may have
    // been committed.
    struct THeldRow {
        TTubingStatItem Item;
        bool Insert = false;
        bool MaybeStored = false;
        // Raised with every change, so that an answer tells whether it wrote the latest.
        quint64 Version = 0;
    };
    void Hold(const TTubingStatItem& Item, bool IsNew);
    // Runs Job on the worker and Done with its answer on the main thread;
    // false without a worker.
    template <class Job, class Done>
    bool Ask(Job&& JobFn, Done&& DoneFn);
    // The database worker while the well database is open.
    std::unique_ptr<TDbWorker> FWorker;
    // Jobs whose answers have not been taken in.
    int FAsked = 0;
    // The sums are read again once the rows held while the database was away are written.
    bool FSumsAfterHeld = false;
    // A held row on its way (the first), a renewal, and a read of the rows.
    bool FWriting = false;
    quint64 FWritingVersion = 0;
    bool FRenewing = false;
    int FReading = 0;
    bool FReadAgain = false;
    // The start of the newest row shown, less a second (0 without rows): the rows read again begin there.
    QVariant SinceNewestShown();
    // Reads the rows (from Since on; invalid: all) and sums; Then after they are shown.
    void ReadRows(const QVariant& Since, std::function<void()> Then = {});
    void ShowRows(const TubingStatJobs::TRowsRead& Read);
    // The answer of a write of the first row held.
    void Written(const QString& Failure, int Result, const TSqlRows& Row, quint64 Version);
    // Since the claim was last renewed in a committed write.
    QElapsedTimer FRenewed;
    void LoseClaim();
    // Tells the user once per cause (that the database does not answer: again
    // after a write succeeded).
    enum class TCause { Unreachable, NotShown, RefusedInsert, RefusedRewrite };
    void Tell(TCause Cause);
    QString FPreviousStation;
    QString FStation;
    int FClaimWell = 0;
    // Set by the first claim: from then on nothing is written without one.
    bool FUseClaims = false;
    std::vector<TCause> FTold;
    std::vector<THeldRow> FHeld;
    quint64 FNextVersion = 1;

    void CreateFields();
    void dsTubingStatCalcFields(TDataSet& DataSet);
    // The element's columns of a new row (ITEMNO, SUBITEMNO, ISBHA, ITEMMODEL,
    // SURVEYDEPTH, SUMWEIGHT), from the element list.
    static QVariantList ElementColumns(const TTubingStatItem& Item);
    // The current row's well and start for a save or delete; false without one.
    bool CurrentKey(int& Well, TDateTime& Start);
    // Queues a save or delete (Job gives TubingStatJobs::TEdited); Edited
    // takes in its outcome, Done hears it. Answered as lost when the
    // database goes before the answer comes.
    template <class Job>
    bool AskEdit(Job&& JobFn, std::function<void(TEditResult)> Edited, TEditDone Done, const QString& Action);
    // The saves and deletes on their way, by number: what to tell when the database goes first.
    std::map<quint64, std::pair<TEditDone, QString>> FEdits;
    quint64 FNextEdit = 1;
    // The rows from Start on (and the sums) again after a user's change.
    void ReadFrom(TDateTime Start);
    // The earliest start a read under way missed (invalid: none).
    QVariant FReadAgainSince;
};

// The module of the running program, null while no statistics service exists.
TdmTubingStat* dmTubingStat();

class TTubingStatService : public TWKService {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTubingStatService(QObject* Owner = nullptr);
    ~TTubingStatService() override;

    // Every event, the typed hooks included, runs under one catch.
    void Notify(TServiceEvent Event, void* Sender) override;
    void OnBindStreams(TWKStreamList& Streams) override { BindData(Streams); }
    void OnPoll(TWKServices*) override { PollData(); }
    void OnDBChange(const QString& Name) override { DBChanged(Name); }
    void BindData(const TWKStreamList& List);
    // No running row; what the statistics took before the restart is read back.
    void StartLog();
    void PollData();
    // "WELLS" or "RUNS" naming another well or run than the rows shown:
    // the running row is closed with a final write, then the rows and sums
    // follow the new well and run.
    void DBChanged(const QString& Name);
    void SetStatTubingIndex(int Index);
    void SetCurrStat(const TTubingStatItem& Item, TDateTime OldStartTime);
    // The user deleted the row that starts at StartTime: the running row, it is not written again.
    void TubingStatBeforeDelete(TDateTime StartTime);

    const TTubingStatItem& RunningRow() const { return FTubingStat; }
    // Asks for the module's sums again (RecalcSumTimings) and returns them as
    // they are now, in the order of the sum indexes (the sums read come once
    // Settled); callable by name for programs that do not link the package.
    Q_INVOKABLE QVariantList RecalculatedSums() const;
    // The sums as the frame shows them now, in the order of the sum indexes.
    Q_INVOKABLE QVariantList ShownSums() const;
    TSensorDataStream* Stream() const { return FStream; }

    // A tick stops taking records after this long (ms); the rest are taken
    // in the next ticks, so that the main thread answers a stop within seconds
    // however many records a tick brings.
    static constexpr qint64 kTickBudgetMs = 250;
    // The clock the budget is measured on (ms, monotonic); tests drive it.
    std::function<qint64()> TickClock;
    // Records left for the next ticks (the budget ran out, or their element
    // count waits for the pipe counting's first tally); callable by name.
    Q_INVOKABLE bool Backlog() const;

    // This workstation keeps the statistics of the current well (one does);
    // callable by name.
    Q_INVOKABLE bool Writer() const { return FWriter; }
    // Nothing waits for the well database (see TdmTubingStat::Settled);
    // callable by name.
    Q_INVOKABLE bool Settled() const;

private:
    void AddStep(int i, double Days);
    // Closes the running row with a final write; ForGood: the row does not go
    // on after a restart (no element, another well or run).
    void CloseRunningRow(bool ForGood);
    // Hands the running row to the module (inserts it when IsNew), with the
    // time of the newest record taken into the statistics.
    void WriteRow(bool IsNew, double Time);
    // Without the statistics of the well: asks for the mark (one question at
    // a time); MarkRead decides, when it comes, to take them when nobody keeps
    // them (none yet, the writer closed, or it went silent), else shows the
    // rows the writer wrote; Claimed goes on with the records once taken.
    void CheckClaim();
    // A question about the claim is due (CheckClaim asks at the next tick).
    bool ClaimDue() const;
    void MarkRead(const std::optional<TStatMark>& Mark, const QString& Error);
    void Claimed(const std::optional<TStatMark>& Mark, bool Taken);
    bool FClaimAsked = false;
    // The first record of the ticks since the claim was last decided (counted
    // over all the stream's records; -1: none): the well's first statistics
    // begin there.
    int64_t FClaimFrom = -1;
    // Takes the records from index From on into the statistics, for at most
    // the tick's budget, and keeps the claim and the mark.
    void TakeRecords(int From);
    // The index of a record counted over all the stream's records (0 when dropped).
    int IndexOf(int64_t Record) const;
    // The records of the stream from where the statistics went on.
    int ResumeIndex() const;
    // The row that was running when this workstation last wrote becomes the
    // running row again, with its stored times; false when it is not among
    // the rows shown or belongs to another element, well or run.
    bool TakeOverStoredRow(int Element);

    TSensorDataStream* FStream = nullptr;
    TSensorDataArray* FTime = nullptr;
    TSensorDataArray* FDepth = nullptr;
    TSensorDataArray* FOperation = nullptr;
    TSensorDataArray* FSensorTubingIndex = nullptr;
    TSensorDataArray* FRotaryFreq = nullptr;
    TSensorDataArray* FTopDriveFreq = nullptr;
    double FPrevTime = 0;
    int FNotSendingDataCount = 0;
    TTubingStatItem FTubingStat;
    bool FWriter = false;
    // The newest usable record seen, the newest taken into the statistics,
    // and when the claim was last looked at and the mark last written.
    double FNewest = 0;
    double FDoneTime = 0;
    double FLastCheck = 0;
    double FMarkTime = 0;
    // The writer's mark the rows shown follow (another workstation's).
    double FShownMark = -1;
    // Taking the statistics on: the records up to FStatTime were taken before
    // (FReplay until a newer record comes), and FStoredRow, this
    // workstation's own running row then, goes on when the first newer record
    // is of its element.
    double FStatTime = 0;
    bool FReplay = false;
    TTubingStatItem FStoredRow;
    // The time of the last record taken when a tick ran out of its budget
    // (0: none left); the next tick goes on after it.
    double FBacklogAfter = 0;
    int BacklogIndex() const;
    // The first record left while the pipe counting held the records for its
    // first tally (counted over all the stream's records; -1: none).
    int64_t FHeldFrom = -1;
};

#pragma GCC visibility pop
