#pragma once
// Tubing statistics: for each element of the drill string that passes the
// rotary table, how long the rig spent in each operation while that element
// was the current one. One row of TUBINGSTAT per element (the well and the
// row's start time identify it); the running row is written again every
// tenth accepted step and when it closes. The data module holds the rows of
// the current well and run, their sums, the clipboard exports and the load
// and save of one row for the edit dialog.
#include "Formatting.h"
#include "SqlDataSet.h"
#include "WKServices.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#pragma GCC visibility push(default)

class TSensorDataArray;
class TSensorDataStream;
class TWKStreamList;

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
    TSqlDataSet qrSumTimings;
    std::vector<TTubingStatField> FClipboardFields;
    TTubingSumTimings FSumTimings;
    TSetCurrStatProcedure FSetCurrStatProcedure;

    // The labels of the eight times, in the order of the sum indexes.
    static const std::array<QString, 8> TimeLabels;
    // The eight time columns, in the order of the sum indexes.
    static const std::array<QString, 8> TimeColumns;
    // The text of a row of an element beyond the list.
    static const QString UnknownItemModel;

    // Inserts Item as a new row (IsNew) or rewrites the running row's times,
    // found by its key; false when the database refused, or when the running
    // row is not among the rows shown. While the well database is unreachable
    // or not there the row is held (true) and written, in order with the
    // others held, once the database opens again. While the module keeps the
    // statistics of the well (Claim), every write stores how far they went in
    // the same transaction, and is made only while the claim is still its own:
    // a claim taken over meanwhile drops the rows held (false).
    bool AddStatToDB(const TTubingStatItem& Item, bool IsNew);

    // The workstation's name in TUBINGSTATWRITER: new with every run of the
    // program (two programs on one computer are two writers).
    const QString& Station() const { return FStation; }
    // Station names of this workstation: this run's and the one before
    // (after a restart its running row goes on).
    bool OwnStation(const QString& Name) const {
        return Name == FStation || (!FPreviousStation.isEmpty() && Name == FPreviousStation);
    }
    // The mark of the current well; nullopt when there is none yet (raises
    // when the database cannot be read).
    std::optional<TStatMark> ReadMark();
    // A writer that has not renewed its claim for this long (server's clock,
    // ms) is gone or cut off, and its claim is taken over.
    static constexpr qint64 kTakeOverMs = 60000;
    // A writer renews its claim at least this often (ms), written or not.
    static constexpr qint64 kRenewMs = 10000;
    // Takes the statistics of the current well: Seen is the mark read before
    // (nullopt: none); false when another workstation changed it since. A
    // claim taken because its writer went silent (Stale) is taken only while
    // it is still silent, and the writer's attachment, whose link may still
    // hold its locks, is ended first.
    bool Claim(const std::optional<TStatMark>& Seen, double StatTime, bool Stale = false);
    // Renews the claim when it is due (kRenewMs after the last write or
    // renewal); a claim found taken is lost.
    void KeepClaim();
    // The well whose statistics this workstation keeps, 0: none.
    int ClaimedWell() const { return FClaimWell; }
    // Stores how far the statistics went without a row to write (Item: the
    // running row, its times as written); false when the claim was lost or the
    // database did not answer.
    bool WriteMark(const TTubingStatItem& Item, double StatTime);
    // The workstation stops keeping the statistics; another takes over at once.
    void Release();
    // The claim is given up without telling the database (another well).
    void Forget();
    // Writes the rows held while the database takes them; false when the
    // row of Of (when given) was refused.
    bool WriteHeldRows(const TTubingStatItem* Of = nullptr);
    // Rows waiting for the well database.
    int HeldRows() const { return int(FHeld.size()); }
    void CopyToClipboard(bool All);
    void CopyTubingsToClipboard();
    // Reopens the dataset on the current well and run (raises on failure).
    void DBChange();
    // The sums of the current well and run; unknown (NaN, shown empty) when
    // they cannot be read and while the rows are not shown.
    void RecalcSumTimings();
    QString GetSumTiming(int Index) const;
    // "h:nn:ss" with unbounded whole hours, rounded to whole seconds; empty for NaN.
    static QString HoursToStr(double Hours);
    void DeleteCurrRecord();
    // The current row for the edit dialog; a time that cannot be read is NaN.
    void GetCurrRecordFromDB(int& ItemNo, int& SubItemNo, bool& IsBHA, QString& ItemModel, double& SurveyDepth,
                             double& SumWeight, TTubingStatItem& Item);
    bool SaveCurrRecord(int ItemNo, int SubItemNo, bool IsBHA, const QString& ItemModel, double SurveyDepth,
                        double SumWeight, const TTubingStatItem& Item);

    // The sum index of a time column or its VSL_ field (-1 for the others).
    static int SumIndex(const QString& FieldName);

    // Shows the rows and sums of the current well and run of the well
    // database the program has now; without one the dataset stays closed.
    void AttachToWells();
    // Reads the rows and sums again (written by another workstation); the
    // current row stays current.
    void ShowNewRows();
    // The well database goes away: the dataset closes and leaves it.
    void DetachFromWells();

private:
    enum class TWriteResult { Written, Refused, Unreachable, ClaimLost, Conflict };
    // A row waiting for the database: its latest values, whether it is still
    // to be inserted, and whether an insert of it was cut off and may have
    // been committed.
    struct THeldRow {
        TTubingStatItem Item;
        bool Insert = false;
        bool MaybeStored = false;
    };
    void Hold(const TTubingStatItem& Item, bool IsNew);
    // Updates the mark of the claimed well to Item's in the open transaction;
    // false when the claim is no longer this workstation's.
    bool UpdateMark(const TTubingStatItem& Item, double StatTime, int RunNo);
    // Ends the attachment of a silent writer (its uncommitted work goes).
    void EndAttachment(qint64 Attachment);
    // Since the claim was last renewed in a committed write.
    QElapsedTimer FRenewed;
    void LoseClaim();
    // Tells the user once per cause (that the database does not answer: again
    // after a write succeeded).
    enum class TCause { Unreachable, NotShown, RefusedInsert, RefusedRewrite };
    void Tell(TCause Cause);
    // Raised inside a write when the claim is no longer this workstation's.
    struct TClaimLost : std::runtime_error {
        TClaimLost() : std::runtime_error("the statistics are kept by another workstation") {}
    };
    QString FPreviousStation;
    QString FStation;
    int FClaimWell = 0;
    // Set by the first claim: from then on nothing is written without one.
    bool FUseClaims = false;
    std::vector<TCause> FTold;
    TWriteResult WriteRow(THeldRow& Row);
    std::vector<THeldRow> FHeld;

    void CreateFields();
    void dsTubingStatCalcFields(TDataSet& DataSet);
    void CancelAndRollback(const QString& Method, const std::exception& e);
    void SetElementColumns(const TTubingStatItem& Item);
    void SetTimeColumns(const TTubingStatItem& Item);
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
    void TubingStatBeforeDelete(TDataSet& DataSet);

    const TTubingStatItem& RunningRow() const { return FTubingStat; }
    // The module's sums after RecalcSumTimings, in the order of the sum
    // indexes; callable by name for programs that do not link the package.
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
    // Records left for the next tick; callable by name.
    Q_INVOKABLE bool Backlog() const { return FBacklogAfter > 0; }

    // This workstation keeps the statistics of the current well (one does);
    // callable by name.
    Q_INVOKABLE bool Writer() const { return FWriter; }

private:
    void AddStep(int i, double Days);
    // Closes the running row with a final write; ForGood: the row does not go
    // on after a restart (no element, another well or run).
    void CloseRunningRow(bool ForGood);
    // Hands the running row to the module (inserts it when IsNew), with the
    // time of the newest record taken into the statistics.
    void WriteRow(bool IsNew, double Time);
    // Without the statistics of the well: takes them when nobody keeps them
    // (none yet, the writer closed, or its mark is kTakeOver behind the
    // records), else shows the rows the writer wrote. True when taken.
    bool CheckClaim();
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
};

#pragma GCC visibility pop
