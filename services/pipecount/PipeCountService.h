#pragma once
// Pipe counting: follows the drill string into and out of the well from the
// run's element list and the depth (101), bit off bottom (102) and block
// position (103) sensors of the "SrcTime" stream, and publishes the element
// number and what follows from it as computed sensors of that stream. Belongs
// in the secondary group after the acquisition service: each tick it works on
// the records added to its stream during that tick. The count survives
// restarts through the settings section TPipeCountService, together with the
// well and run it belongs to.
#include "WKServices.h"
#include "dm_Jointcount.h"

#include <QPointer>
#include <cmath>
#include <limits>

#pragma GCC visibility push(default)

class QAction;

class TPipeCountService : public TWKService {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TPipeCountService(QObject* Owner = nullptr);
    ~TPipeCountService() override;

    void Notify(TServiceEvent Event, void* Sender) override;
    void OnCreateStreams(TWKStreamList& Streams) override { CreateStream(Streams); }
    void OnBindStreams(TWKStreamList& Streams) override { BindData(Streams); }
    void OnPoll(TWKServices*) override { PollData(); }
    void OnDBChange(const QString& Name) override { DBChanged(Name); }

    // The stream of the depth sensor among the "SrcTime" streams (else the
    // stream "SNValues") gets the eight computed arrays.
    void CreateStream(TWKStreamList& List);
    // The three inputs from the "SrcTime" stream that holds the depth.
    void BindData(TWKStreamList& List);
    // Reloads the element list (on the well module's worker, or when the
    // database opens) and restarts the move tracking.
    void StartLog();
    // Scans the records added in this tick and writes the outputs for each.
    // The history fetched again after a restart is not counted a second time,
    // and its records before the stored count's time get no count (which
    // count they had is not known). A gap in the records restarts the move
    // tracking from the positions after it, takes the count again from the
    // bit position when the string moved meanwhile, and says so in a hint.
    void PollData();
    // "RUNS" and "WELLS" reload the element list.
    void DBChanged(const QString& Data);
    // The element list of the current well and run from the well database
    // (when it opens, and on "RUNS" and "WELLS"), read on the well module's
    // worker and taken when it comes. The list of
    // the run counted on serves until then; for a first list, or another
    // well's or run's, nothing is counted (as without a tally) and no output
    // is written until it comes.
    // Without the database (or with the run closed) the list is empty and the
    // count 0; a failing statement keeps the list as it was.
    void LoadTubing();
    // A read of LoadTubing is under way.
    bool TallyReading() const { return FTallyReading; }
    // The records of the stream wait for a first tally on its way (the well
    // database opening, or its first read): they are counted when it comes,
    // or without one when it does not. Until then they have no outputs.
    bool HoldsRecords() const { return FHeldFrom >= 0 || WaitsForFirstTally(); }
    // Sum of the volumes of the elements with 0-based indices From..To; -1
    // when either lies outside the list or From > To.
    double GetRangeVolume(int From, int To) const;
    // The selection dialog: Index (0 = no element) and, for Index > 0, the
    // element; CasingDetached only when the casing choice was offered and ticked.
    bool SelectTubingItem(bool ShowCasing, int& Index, TTubingItem& Item, bool& CasingDetached);
    // The menu and tool-button command: the choice becomes the count and is stored.
    void OnSelectClick();

    int CurrentItem() const { return FCurrentItem; }
    bool CasingDetached() const { return FCasingDetached; }
    double KellyLength() const { return FKellyLength; }
    double CasingLength() const { return FCasingLenght; }
    double PipeLength() const { return FPipeLength; }
    double CorrDelta() const { return FCorrDelta; }
    TSensorDataStream* Stream() const { return FStream; }
    QAction* MenuItem() const { return FMenuItem; }
    QAction* ToolButton() const { return FToolButton; }

    // The service the package's exported functions use (the last one created), or null.
    static TPipeCountService* Running();

protected:
    void ProcessScan(int i);

private:
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

    void AddCommands();
    // Forgets the previous record and the reference of the move being tracked.
    void RestartTracking();
    // True when records are missing between the last scanned record and record i.
    bool GapBefore(int i, double Time) const;
    // Record i comes after a gap: tracking restarts from its positions; when
    // the string moved meanwhile the count is taken again from the bit
    // position and the tally. Either is told in a hint.
    void AfterGap(int i);
    // Elements below the rotary table with the bit at BitPos, by the tally.
    int CountAtBitPos(double BitPos) const;
    // The bit position by the tally with Count (1..) elements in.
    double TallyBitPos(int Count) const;
    // A warning hint whose action opens the element choice; logged under Method.
    void AskToCheckCount(const QString& Method, const QString& Message);
    void SetMissedChange(bool Missed);
    void TellMissedChanges();
    // Evaluates an element change for the move since the last change; true
    // when the reference position must be reset.
    bool PipeChange(double BitPos);
    void ResetChange(double BitPos);
    void ScanFailed(const QString& Message) const;
    void WriteOutputs(int i);
    void StoreCurrentPipe();
    // What a read of LoadTubing found (on the well module's worker).
    struct TTallyRead {
        int Well = 0;
        int Run = 0;
        double KellyLength = -1;
        bool RunActive = false;
        TTubingArray List;
        double Casing = 0;
        QString Error;
    };
    // The kelly length and (for an open run) the tally of want's well and run.
    static TTallyRead ReadTallyOf(const TDataConnection& db, TTallyRead want);
    // The current well and run; a read under way is dropped.
    TTallyRead CurrentRun();
    // No tally was ever read and one is on its way: the database is being
    // opened, or a read of it is under way.
    bool WaitsForFirstTally() const;
    // The index of the record counted as Record among all the stream had.
    int IndexOf(int64_t Record) const;
    void TallyArrived(const TTallyRead& read);
    // No well database: an empty list and the count 0.
    void NoTally();
    // A tally to count on: read, and no newer one on its way.
    bool HasTally() const { return FTallyRead && !FCountWaits; }
    const TTubingArray& Tubing() const;
    TTubingArray& Tubing();

    TSensorDataStream* FStream = nullptr;
    TSensorDataArray* FDepth = nullptr;
    TSensorDataArray* FOffBottom = nullptr;
    TSensorDataArray* FTBlock = nullptr;
    TSensorDataArray* FTime = nullptr;
    TSensorDataArray* FBitPosByTubing = nullptr;
    TSensorDataArray* FBitPosAndKelly = nullptr;
    TSensorDataArray* FBitPos = nullptr;
    TSensorDataArray* FPipeCount = nullptr;
    TPipeDataArray* FTubingCount = nullptr;
    TSensorDataArray* FDrillStringWeight = nullptr;
    TSensorDataArray* FPipeLengthSensor = nullptr;
    TSensorDataArray* FBitPosDelta = nullptr;

    int FCurrentItem = 0;
    double FPipeChangeBitPos = -1;
    double FCorrDelta = 0;
    double FPipeLength = 0;
    double FPrevBitPos = NaN;
    double FPrevOffBottom = NaN;
    double FPrevTBBP = NaN;
    double FSavTBBP = NaN;
    int FRefWell = 0;
    int FRefRun = 0;
    double FKellyLength = -1;
    double FCasingLenght = 0;
    bool FCasingDetached = false;
    // Well and run the stored count belongs to (0: not known).
    int FStoredWell = 0;
    int FStoredRun = 0;
    // Time of the newest record the count took into account (0: none), and of the record being scanned.
    double FCountTime = 0;
    double FScanTime = NaN;
    // Time of the last scanned record (NaN: none since the tracking restarted).
    double FPrevScanTime = NaN;
    // Set at the start of logging, until the first record after FCountTime:
    // the records before it are the history fetched again.
    bool FReplay = false;
    // The tally was read from the well database (it may be empty); without it nothing is counted.
    bool FTallyRead = false;
    // A read of LoadTubing is under way; answers of earlier reads are not taken.
    bool FTallyReading = false;
    // The count waits for that read: it is of another well or run, or the first.
    bool FCountWaits = false;
    quint64 FTallyGeneration = 0;
    // The first record held for the first tally, counted over all records
    // the stream had (so that records it drops move no index); -1: none.
    int64_t FHeldFrom = -1;
    // An element went on or off while there was no tally: the count is to be checked (stored).
    bool FMissedChange = false;
    // A tick's records are being counted: the count is stored after them
    // (FStoreDue: it changed meanwhile).
    bool FStoreDeferred = false;
    bool FStoreDue = false;

    QPointer<QAction> FMenuItem;
    QPointer<QAction> FToolButton;
};

#pragma GCC visibility pop
