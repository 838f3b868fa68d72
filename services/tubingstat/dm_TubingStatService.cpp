// The statistics service: accounts the steps of the records added in each
// tick to the running row of the current element and writes it.
#include "dm_TubingStat.h"

#include "Jointcount.h"
#include "WKConsts.h"
#include "WKDataStructures.h"
#include "WKUtils.h"
#include "dm_Wells.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {
// Gaps of this length or more are not accounted (days); times within a tenth
// of a millisecond of it count as that length.
constexpr double kMaxStep = 3.0 / 86400.0 - 0.0001 / 86400.0;
// Two start times within this are the same row (days).
constexpr double kSameStart = 1.0 / 86400000.0;
// Steps accounted before the running row is written again.
constexpr int kStepsPerWrite = 10;

// Every workstation on a well database keeps the statistics from the same
// records; one of them writes them (TUBINGSTATWRITER). The others look at
// the writer's mark every kClaimCheck of records and take over when the
// writer stopped renewing its claim (TdmTubingStat::kTakeOverMs on the
// server's clock), or, for a writer that does not renew, when its mark stays
// kTakeOver behind their newest record; the writer stores its mark at least
// every kMarkPeriod. Days.
constexpr double kClaimCheck = 10.0 / 86400.0;
constexpr double kMarkPeriod = 10.0 / 86400.0;
constexpr double kTakeOver = 60.0 / 86400.0;

// Owned by the services: the first one makes it, destroying one frees it.
std::unique_ptr<TdmTubingStat>& OwnedModule() {
    static std::unique_ptr<TdmTubingStat> module;
    return module;
}

bool Usable(TSensorDataArray* Array, int i) { return TSensorDataArray::IsCorrectValue(Array, i); }

// The time with its milliseconds dropped (a hair of rounding error counts as the next second).
TDateTime WholeSeconds(TDateTime Time) { return std::floor(Time * 86400.0 + 1e-4) / 86400.0; }
}  // namespace

TTubingStatService::TTubingStatService(QObject* Owner) : TWKService(Owner) {
    TickClock = [clock = std::make_shared<QElapsedTimer>()] {
        if (!clock->isValid()) clock->start();
        return clock->elapsed();
    };
    if (!dmTubingStat()) OwnedModule() = std::make_unique<TdmTubingStat>();
    TdmTubingStat* module = dmTubingStat();
    module->FSetCurrStatProcedure = [this](const TTubingStatItem& Item, TDateTime OldStartTime) {
        SetCurrStat(Item, OldStartTime);
    };
    module->FDeletedProcedure = [this](TDateTime StartTime) { TubingStatBeforeDelete(StartTime); };
    // A host program may still delete through the dataset.
    module->dsTubingStat.BeforeDelete = [this](TDataSet& DataSet) {
        if (const TField* start = DataSet.FindField(QStringLiteral("STARTTIME"))) TubingStatBeforeDelete(start->AsFloat());
    };
    // A new row the database refused is no running row.
    module->OnInsertRefused = [this](const TTubingStatItem& Item) {
        if (FTubingStat.ElementIndex == Item.ElementIndex && std::fabs(FTubingStat.StartTime - Item.StartTime) <= kSameStart)
            SetStatTubingIndex(-1);
    };
}

TTubingStatService::~TTubingStatService() {
    // The program closes: the running row gets its final times, as at a change of element.
    try {
        if (FWriter) CloseRunningRow(false);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TTubingStatService.Destroy: %1").arg(ExceptionMessage(e)));
    }
    OwnedModule().reset();
    // A module that outlives the service (made before it) calls it no more.
    if (TdmTubingStat* module = dmTubingStat()) {
        module->FSetCurrStatProcedure = {};
        module->FDeletedProcedure = {};
        module->OnInsertRefused = {};
        module->dsTubingStat.BeforeDelete = {};
    }
}

void TTubingStatService::Notify(TServiceEvent Event, void* Sender) {
    try {
        if (Event == seStartLogging) StartLog();
        TWKService::Notify(Event, Sender);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TTubingStatService.Notify: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TTubingStatService::BindData(const TWKStreamList& List) {
    TSensorDataArray* time = List.FindSensor(0, QStringLiteral("SrcTime"));
    if (!time) return;
    FTime = time;
    FStream = time->GetStream();
    FDepth = FStream->GetSensor(101);
    FOperation = FStream->GetSensor(122);
    FSensorTubingIndex = FStream->GetSensor(120);
    FRotaryFreq = FStream->GetSensor(1200);
    FTopDriveFreq = FStream->GetSensor(1303);
}

void TTubingStatService::StartLog() {
    SetStatTubingIndex(-1);
    FNotSendingDataCount = 0;
    FPrevTime = 0;
    FReplay = false;
    FStoredRow = {};
    // Whether this workstation writes, and from where, is read from the well
    // database with the first records.
    FWriter = false;
    FLastCheck = 0;
    FShownMark = -1;
    FBacklogAfter = 0;
    FClaimAsked = false;
    FClaimFrom = -1;
    FHeldFrom = -1;
}

void TTubingStatService::SetStatTubingIndex(int Index) {
    FTubingStat = {};
    FTubingStat.TubingIndex = Index;
    FTubingStat.ElementIndex = Index;
}

void TTubingStatService::CloseRunningRow(bool ForGood) {
    if (FTubingStat.ElementIndex >= 0 && dmTubingStat()) {
        FTubingStat.StatTime = FDoneTime;
        FTubingStat.Closed = ForGood;
        dmTubingStat()->AddStatToDB(FTubingStat, false);
    }
    SetStatTubingIndex(-1);
    FNotSendingDataCount = 0;
    FMarkTime = FDoneTime;
}

void TTubingStatService::WriteRow(bool IsNew, double Time) {
    TdmTubingStat* module = dmTubingStat();
    FTubingStat.StatTime = Time;
    const bool written = module && module->AddStatToDB(FTubingStat, IsNew);
    // A new row that was not inserted is no running row.
    if (IsNew && !written) SetStatTubingIndex(-1);
    FMarkTime = Time;
}

bool TTubingStatService::ClaimDue() const {
    const TdmTubingStat* module = dmTubingStat();
    if (FWriter || FClaimAsked || !module || !dmWells() || !module->dsTubingStat.Active() || FNewest <= 0) return false;
    // A clock stepped back counts as time gone by.
    return !(FLastCheck > 0 && FNewest >= FLastCheck && FNewest - FLastCheck < kClaimCheck);
}

void TTubingStatService::CheckClaim() {
    TdmTubingStat* module = dmTubingStat();
    if (!ClaimDue()) return;
    FLastCheck = FNewest;
    QPointer<TTubingStatService> self(this);
    FClaimAsked = module->AskMark([self](const std::optional<TStatMark>& Mark, const QString& Error) {
        if (self) self->MarkRead(Mark, Error);
    });
}

void TTubingStatService::MarkRead(const std::optional<TStatMark>& Mark, const QString& Error) {
    FClaimAsked = false;
    TdmTubingStat* module = dmTubingStat();
    if (!module || FWriter) return;
    if (!Error.isEmpty()) {
        DebugLog(QStringLiteral("TTubingStatService.CheckClaim: %1").arg(Error));
        WellDatabaseCallFailed(Error);
        return;
    }
    const bool own = Mark && module->OwnStation(Mark->Station);
    // A writer that renews its claim is there while it renews, however far
    // behind its records are (it may be replaying after a takeover); one that
    // does not is judged by how far its records went.
    const bool silent = Mark && (Mark->Silent ? *Mark->Silent >= TdmTubingStat::kTakeOverMs
                                              : Mark->StatTime < FNewest - kTakeOver);
    if (Mark && !own && !Mark->Released && !silent) {
        // Kept by another workstation: its rows and sums are shown.
        FClaimFrom = -1;
        if (Mark->StatTime != FShownMark) {
            FShownMark = Mark->StatTime;
            module->ShowNewRows();
        }
        return;
    }
    QPointer<TTubingStatService> self(this);
    FClaimAsked = module->AskClaim(Mark, 0, silent && !own, [self, Mark](bool Taken) {
        if (self) self->Claimed(Mark, Taken);
    });
}

void TTubingStatService::Claimed(const std::optional<TStatMark>& Mark, bool Taken) {
    FClaimAsked = false;
    const TdmWells* wells = dmWells();
    if (!Taken || !wells || !FStream) return;
    FWriter = true;
    FShownMark = -1;
    SetStatTubingIndex(-1);
    FNotSendingDataCount = 0;
    FStoredRow = {};
    if (Mark && Mark->StatTime > 0 && Mark->RunNo == wells->FCurrentRun) {
        // On from where the statistics went; the row running then goes on,
        // whoever wrote it, so that a handover splits no element's row.
        FStatTime = Mark->StatTime;
        if (Mark->RowStart > 0) {
            FStoredRow.StartTime = Mark->RowStart;
            FStoredRow.ElementIndex = Mark->RowElement;
            FStoredRow.WellID = wells->FCurrentWell;
            FStoredRow.RunNo = Mark->RunNo;
        }
    } else if (Mark) {
        // The run changed while nobody kept the statistics: what came before
        // now cannot be told apart by run and is not booked.
        FStatTime = FNewest;
    } else {
        // The well's first statistics: from the records of the tick that asked.
        FStatTime = 0;
    }
    FReplay = FStatTime > 0;
    FDoneTime = FMarkTime = std::max(FStatTime, 0.0);
    // The records since the question went, and those taken before it that no one wrote.
    const int from = FReplay ? ResumeIndex() : IndexOf(std::max<int64_t>(FClaimFrom, 0));
    FClaimFrom = -1;
    TakeRecords(from);
}

int TTubingStatService::IndexOf(int64_t Record) const {
    const int64_t dropped = FStream->TotalCount() - FStream->GetDataCount();
    return int(std::clamp<int64_t>(Record - dropped, 0, FStream->GetDataCount()));
}

int TTubingStatService::ResumeIndex() const {
    int i = FStream->GetDataCount();
    while (i > 0 && !(Usable(FTime, i - 1) && FTime->GetValue(i - 1) <= FStatTime + kSameStart)) --i;
    return i;
}

bool TTubingStatService::TakeOverStoredRow(int Element) {
    TdmTubingStat* module = dmTubingStat();
    const TdmWells* wells = dmWells();
    const TTubingStatItem stored = FStoredRow;
    if (!module || !wells || !module->dsTubingStat.Active() || stored.ElementIndex != Element ||
        stored.StartTime <= 0 || stored.WellID != wells->FCurrentWell || stored.RunNo != wells->FCurrentRun)
        return false;
    TSqlDataSet& d = module->dsTubingStat;
    TControlsDisabled disabled(d);
    const TBookmark here = d.GetBookmark();
    bool found = false;
    try {
        found = d.Locate({"WELLID", "RUNNO", "STARTTIME"}, {stored.WellID, stored.RunNo, stored.StartTime});
        if (found) {
            int itemNo = 0, subItemNo = 0;
            bool isBHA = false;
            QString model;
            double surveyDepth = 0, sumWeight = 0;
            TTubingStatItem row;
            module->GetCurrRecordFromDB(itemNo, subItemNo, isBHA, model, surveyDepth, sumWeight, row);
            const int last = dmJointcount() ? int(dmJointcount()->FTubing.size()) - 1 : -1;
            row.TubingIndex = Element <= last ? Element : -1;
            row.ElementIndex = Element;
            row.WellID = stored.WellID;
            row.RunNo = stored.RunNo;
            FTubingStat = row;
        }
    } catch (const std::exception& e) {
        found = false;
        DebugLog(QStringLiteral("TTubingStatService.TakeOverStoredRow: %1").arg(QString::fromUtf8(e.what())));
    }
    if (d.BookmarkValid(here)) d.GotoBookmark(here);
    return found;
}

int TTubingStatService::BacklogIndex() const {
    int i = FStream->GetDataCount();
    while (i > 0 && !(Usable(FTime, i - 1) && FTime->GetValue(i - 1) <= FBacklogAfter)) --i;
    return i;
}

void TTubingStatService::PollData() {
    if (!FStream || !FTime) return;
    TdmTubingStat* module = dmTubingStat();
    const int n = FStream->GetDataCount();
    const int from = std::max(0, n - FStream->NewCount());
    for (int i = from; i < n; ++i)
        if (Usable(FTime, i)) FNewest = FTime->GetValue(i);
    if (!module) return;
    if (FWriter && module->ClaimedWell() == 0) {
        // Another workstation took the statistics over (this one was cut off):
        // what it had not written is its to write.
        FWriter = false;
        SetStatTubingIndex(-1);
        FNotSendingDataCount = 0;
        FLastCheck = 0;
    }
    if (!FWriter) {
        // The records wait for the answer; Claimed takes them. Counted over
        // all records the stream had, so that records it drops meanwhile move
        // no index.
        if (FClaimFrom < 0) FClaimFrom = FStream->TotalCount() - (n - from);
        CheckClaim();
        return;
    }
    TakeRecords(from);
}

void TTubingStatService::TakeRecords(int from) {
    TdmTubingStat* module = dmTubingStat();
    const TdmJointcount* jc = dmJointcount();
    if (!module || !FStream) return;
    const int n = FStream->GetDataCount();
    // The element of a record is known once the pipe counting has counted it
    // with a tally: records it holds for its first one are taken then.
    if (CountHoldsRecords()) {
        const int64_t first = FStream->TotalCount() - (n - std::min(from, n));
        FHeldFrom = FHeldFrom < 0 ? first : std::min(FHeldFrom, first);
        if (FWriter) module->KeepClaim();
        return;
    }
    if (FHeldFrom >= 0) {
        from = std::min(from, IndexOf(FHeldFrom));
        FHeldFrom = -1;
    }
    const qint64 started = TickClock();
    // Records a tick before left: kept until a tick takes them.
    if (FBacklogAfter > 0) {
        from = std::min(from, BacklogIndex());
        FBacklogAfter = 0;
    }
    double lastTaken = 0;
    for (int i = from; i < n; ++i) {
        if (lastTaken > 0 && TickClock() - started >= kTickBudgetMs) {
            FBacklogAfter = lastTaken;
            break;
        }
        if (Usable(FTime, i)) lastTaken = FTime->GetValue(i);
        try {
            if (!FWriter) break;
            if (!Usable(FSensorTubingIndex, i) || !Usable(FTime, i) || !jc || jc->FTubing.empty()) continue;
            const double time = FTime->GetValue(i);
            if (FReplay) {
                // Taken into the statistics before.
                if (time <= FStatTime + kSameStart) continue;
                FReplay = false;
                FPrevTime = FStatTime;
            }
            const int k = int(Round(FSensorTubingIndex->GetValue(i))) - 1;
            if (FStoredRow.ElementIndex >= 0) {
                // The first record after the restart: the element's row goes on where it stopped.
                if (FTubingStat.ElementIndex < 0 && TakeOverStoredRow(k)) FNotSendingDataCount = 0;
                FStoredRow = {};
            }
            if (k < 0) {
                // No element: the running row closes with what it has, for good.
                if (FTubingStat.ElementIndex >= 0) CloseRunningRow(true);
                FDoneTime = time;
                continue;
            }
            if (k == FTubingStat.ElementIndex) {
                const double dt = time - FPrevTime;
                FDoneTime = time;
                // A clock stepped back gives no time: the row's sums never shrink.
                if (dt > 0 && dt < kMaxStep) {
                    AddStep(i, dt);
                    if (++FNotSendingDataCount >= kStepsPerWrite) {
                        WriteRow(false, time);
                        FNotSendingDataCount = 0;
                    }
                }
                FPrevTime = time;
                continue;
            }
            // Another element: the running row closes and the element's row opens.
            if (FTubingStat.ElementIndex >= 0) {
                FTubingStat.StatTime = FDoneTime;
                module->AddStatToDB(FTubingStat, false);
            }
            SetStatTubingIndex(k <= int(jc->FTubing.size()) - 1 ? k : -1);
            FTubingStat.ElementIndex = k;
            FTubingStat.StartTime = WholeSeconds(time);
            if (Usable(FDepth, i)) FTubingStat.SensorDepth = FDepth->GetValue(i);
            if (const TdmWells* wells = dmWells()) {
                FTubingStat.WellID = wells->FCurrentWell;
                FTubingStat.RunNo = wells->FCurrentRun;
            }
            FNotSendingDataCount = 0;
            FPrevTime = time;
            FDoneTime = time;
            WriteRow(true, time);
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("TTubingStatService.PollData: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    if (FWriter) module->KeepClaim();
    // The mark follows the records also while no row is written (the string
    // out of the hole, gaps): the others see that the writer is there.
    if (FWriter && module->ClaimedWell() != 0 && FDoneTime - FMarkTime >= kMarkPeriod) {
        if (FTubingStat.ElementIndex >= 0 && FTubingStat.CommonTime > 0) {
            WriteRow(false, FDoneTime);
            FNotSendingDataCount = 0;
        } else {
            module->WriteMark(FTubingStat, FDoneTime);
            FMarkTime = FDoneTime;
        }
    }
}

void TTubingStatService::AddStep(int i, double Days) {
    const double h = Days * 24.0;
    TTubingSumTimings none;
    TTubingSumTimings& sums = dmTubingStat() ? dmTubingStat()->FSumTimings : none;
    auto add = [h](double& time, double& sum) {
        time += h;
        sum += h;
    };
    if (Usable(FOperation, i)) {
        const auto op = TOpCode(quint8(Round(FOperation->GetValue(i))));
        switch (op) {
            case opRunningIn: add(FTubingStat.RunInTime, sums.SumRunInTime()); break;
            case opPullingOut: add(FTubingStat.PullingOutTime, sums.SumPullingOutTime()); break;
            case opDrilling:
            case opRotorDrilling: add(FTubingStat.DrillTime, sums.SumDrillTime()); break;
            case opConnection: add(FTubingStat.ConnectionTime, sums.SumConnectionTime()); break;
            default: break;
        }
        if (op == opDrilling || op == opCirculation || op == opRotorDrilling)
            add(FTubingStat.MudCirculationTime, sums.SumMudCirculationTime());
        if (IsDrilling(op)) {
            const bool rotating = (Usable(FRotaryFreq, i) && FRotaryFreq->GetValue(i) > 0) ||
                                  (Usable(FTopDriveFreq, i) && FTopDriveFreq->GetValue(i) > 0);
            if (rotating) add(FTubingStat.RotaryDrillTime, sums.SumRotaryDrillTime());
            else add(FTubingStat.SlideDrillTime, sums.SumSlideDrillTime());
        }
    }
    add(FTubingStat.CommonTime, sums.SumCommonTime());
}

void TTubingStatService::DBChanged(const QString& Name) {
    TdmTubingStat* module = dmTubingStat();
    const TdmWells* wells = dmWells();
    if (!module || !wells) return;
    const TSqlDataSet& d = module->dsTubingStat;
    const bool changed = (Name == QStringLiteral("WELLS") && d.Param("WELLID") != QVariant(wells->FCurrentWell)) ||
                         (Name == QStringLiteral("RUNS") && d.Param("RUNNO") != QVariant(wells->FCurrentRun));
    if (!changed) return;
    // The running row belongs to the rows shown until now: it closes before they go, for good.
    if (FWriter) {
        CloseRunningRow(true);
        if (Name == QStringLiteral("WELLS")) {
            // The statistics of the new well are another claim.
            module->Release();
            FWriter = false;
            FLastCheck = 0;
        } else {
            module->WriteMark(FTubingStat, FDoneTime);
        }
    }
    FShownMark = -1;
    // The rows and sums of the new well or run come when they are read.
    module->DBChange();
}

void TTubingStatService::SetCurrStat(const TTubingStatItem& Item, TDateTime OldStartTime) {
    if (FTubingStat.ElementIndex < 0 || std::fabs(OldStartTime - FTubingStat.StartTime) > kSameStart) return;
    FTubingStat.StartTime = Item.StartTime;
    FTubingStat.SensorDepth = Item.SensorDepth;
    FTubingStat.CommonTime = Item.CommonTime;
    FTubingStat.MudCirculationTime = Item.MudCirculationTime;
    FTubingStat.DrillTime = Item.DrillTime;
    FTubingStat.ConnectionTime = Item.ConnectionTime;
    FTubingStat.PullingOutTime = Item.PullingOutTime;
    FTubingStat.RunInTime = Item.RunInTime;
    FTubingStat.SlideDrillTime = Item.SlideDrillTime;
    FTubingStat.RotaryDrillTime = Item.RotaryDrillTime;
}

void TTubingStatService::TubingStatBeforeDelete(TDateTime StartTime) {
    if (FTubingStat.ElementIndex >= 0 && std::fabs(StartTime - FTubingStat.StartTime) <= kSameStart) SetStatTubingIndex(-1);
}

QVariantList TTubingStatService::RecalculatedSums() const {
    QVariantList sums;
    if (TdmTubingStat* module = dmTubingStat()) {
        module->RecalcSumTimings();
        for (double v : module->FSumTimings.Values) sums << v;
    }
    return sums;
}

bool TTubingStatService::Backlog() const { return FBacklogAfter > 0 || FHeldFrom >= 0 || CountHoldsRecords(); }

bool TTubingStatService::Settled() const {
    const TdmTubingStat* module = dmTubingStat();
    // A question about the claim due at the next tick counts as under way.
    return !FClaimAsked && !ClaimDue() && (!module || module->Settled());
}

QVariantList TTubingStatService::ShownSums() const {
    QVariantList sums;
    if (const TdmTubingStat* module = dmTubingStat())
        for (double v : module->FSumTimings.Values) sums << v;
    return sums;
}
