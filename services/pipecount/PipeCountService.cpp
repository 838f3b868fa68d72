#include "PipeCountService.h"

#include "DebugOutput.h"
#include "Formatting.h"
#include "MainWindowHost.h"
#include "ModalDialogs.h"
#include "RegIniFile.h"
#include "WKConsts.h"
#include "WKHints.h"
#include "dlg_SetupPipeCount.h"
#include "dm_Wells.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QScopeGuard>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {
const QString kSection = QStringLiteral("TPipeCountService");
const QString kCurrentPipe = QStringLiteral("CurrentPipe");
const QString kCasingDetached = QStringLiteral("CasingDetached");
// The well and run the stored count was made on.
const QString kCountWell = QStringLiteral("CurrentPipeWell");
const QString kCountRun = QStringLiteral("CurrentPipeRun");
// The time of the newest record the stored count took into account: the
// history fetched again at a restart is not counted a second time.
const QString kCountTime = QStringLiteral("CurrentPipeTime");
// Elements went on or off while there was no tally: the count is to be
// checked once the well database opens, in this run or a later one.
const QString kCountToCheck = QStringLiteral("CurrentPipeToCheck");
const QString kCommandCaption = QStringLiteral("Элементов колонны в скважине...");
constexpr int kCommandMenu = 3;  // the fourth top-level menu

// A move counted at once is held to this length, m.
constexpr double kMaxMove = 40;
// An element counts when the move fell short of its length by less than this, m.
constexpr double kLengthTolerance = 1.5;
// Bit and block each moving more than this between two records is a jump, m;
// the bit having moved more across a gap, the string moved.
constexpr double kJump = 0.3;
constexpr double kMSecsPerDay = 86400000.0;
// Two record times within this are the same record (days).
constexpr double kSameTime = 0.5 / kMSecsPerDay;
// A step between two scanned records longer than this many periods, and at
// least kMinGapMs, is a gap in the records: the string may have moved meanwhile.
constexpr double kGapPeriods = 10;
constexpr double kMinGapMs = 10000;
// For a stream that states no period.
constexpr double kDefaultPeriodMs = 1000;

QPointer<TPipeCountService>& RunningService() {
    static QPointer<TPipeCountService> service;
    return service;
}

}  // namespace

TPipeCountService::TPipeCountService(QObject* Owner) : TWKService(Owner) {
    CreateJointcountModule();
    AddCommands();
    RunningService() = this;
    const TRegIniFile& reg = WKRegIniFile();
    FCurrentItem = reg.ReadInteger(kSection, kCurrentPipe, 0);
    FCasingDetached = reg.ReadBool(kSection, kCasingDetached, false);
    FStoredWell = reg.ReadInteger(kSection, kCountWell, 0);
    FStoredRun = reg.ReadInteger(kSection, kCountRun, 0);
    FCountTime = reg.ReadFloat(kSection, kCountTime, 0);
    FMissedChange = reg.ReadBool(kSection, kCountToCheck, false);
    // The tally comes with the well database, whenever that is opened.
    connect(&WellDatabaseSignals(), &TWellDatabaseSignals::Opened, this, [this] { LoadTubing(); });
    // A read on the connection that goes is not answered: the list held stays.
    connect(&WellDatabaseSignals(), &TWellDatabaseSignals::Closing, this, [this] {
        ++FTallyGeneration;
        FTallyReading = false;
        FCountWaits = false;
    });
}

TPipeCountService::~TPipeCountService() {
    delete FMenuItem.data();
    delete FToolButton.data();
}

TPipeCountService* TPipeCountService::Running() { return RunningService().data(); }

const TTubingArray& TPipeCountService::Tubing() const { return dmJointcount()->FTubing; }
TTubingArray& TPipeCountService::Tubing() { return dmJointcount()->FTubing; }

void TPipeCountService::AddCommands() {
    IWKMainWindowHost* host = MainWindowHost();
    if (!host) return;
    const QPixmap image = dmJointcount()->ilPipes.Image(0);
    if (TPictureList* images = host->MenuImages()) images->Add(image);
    if (QMenu* menu = host->TopMenu(kCommandMenu)) {
        FMenuItem = menu->addAction(QIcon(image), kCommandCaption);
        FMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
        FMenuItem->setVisible(true);
        connect(FMenuItem, &QAction::triggered, this, [this] { OnSelectClick(); });
    } else {
        DebugLog(QStringLiteral("TPipeCountService.Create: no main menu item %1").arg(kCommandMenu));
    }
    if (QToolBar* bar = host->ToolBar()) {
        FToolButton = bar->addAction(QIcon(image), kCommandCaption);
        FToolButton->setToolTip(kCommandCaption);
        connect(FToolButton, &QAction::triggered, this, [this] { OnSelectClick(); });
    } else {
        DebugLog(QStringLiteral("TPipeCountService.Create: no toolbar"));
    }
}

void TPipeCountService::Notify(TServiceEvent Event, void* Sender) {
    if (Event == seStartLogging) StartLog();
    TWKService::Notify(Event, Sender);
}

void TPipeCountService::CreateStream(TWKStreamList& List) {
    FStream = nullptr;
    FBitPosByTubing = FBitPosAndKelly = FBitPos = FPipeCount = FDrillStringWeight = FPipeLengthSensor =
        FBitPosDelta = nullptr;
    FTubingCount = nullptr;
    TSensorDataArray* depth = List.FindSensor(101, QStringLiteral("SrcTime"));
    TSensorDataStream* stream = depth ? depth->GetStream() : List.GetStreamByID(QStringLiteral("SNValues"));
    if (!stream) return;
    FBitPosByTubing = stream->AddSensor(110);
    FBitPosAndKelly = stream->AddSensor(126);
    FBitPos = stream->AddSensor(115);
    FPipeCount = stream->AddSensor(111);
    FTubingCount = stream->AddSensor<TPipeDataArray>(120);
    FDrillStringWeight = stream->AddSensor(204);
    FPipeLengthSensor = stream->AddSensor(121);
    FBitPosDelta = stream->AddSensor(124);
    FStream = stream;
}

void TPipeCountService::BindData(TWKStreamList& List) {
    FDepth = List.FindSensor(101, QStringLiteral("SrcTime"));
    TSensorDataStream* stream = FDepth ? FDepth->GetStream() : nullptr;
    FOffBottom = stream ? stream->GetSensor(102) : nullptr;
    FTBlock = stream ? stream->GetSensor(103) : nullptr;
    FTime = stream ? stream->GetSensor(0) : nullptr;
}

void TPipeCountService::StartLog() {
    // The records wait for the first tally, which comes with the database
    // (being opened at the program's start, or read now): they are counted
    // with it, for the tubing statistics take each record once, and only with
    // a count.
    FHeldFrom = -1;
    const TdmWells* wells = dmWells();
    if (wells && wells->Connected()) {
        LoadTubing();
    } else {
        if (!wells || !wells->Opening())
            DebugLog(QStringLiteral("TPipeCountService.LoadTubing: the well database is not available"));
        NoTally();
    }
    RestartTracking();
    FReplay = FCountTime > 0;
}

bool TPipeCountService::WaitsForFirstTally() const {
    if (FTallyRead) return false;
    if (FTallyReading) return true;
    const TdmWells* wells = dmWells();
    return wells && !wells->Connected() && wells->Opening();
}

int TPipeCountService::IndexOf(int64_t Record) const {
    const int64_t dropped = FStream->TotalCount() - FStream->GetDataCount();
    return int(std::clamp<int64_t>(Record - dropped, 0, FStream->GetDataCount()));
}

void TPipeCountService::RestartTracking() {
    FPrevBitPos = NaN;
    FPrevOffBottom = NaN;
    FPrevTBBP = NaN;
    FSavTBBP = NaN;
    FPipeChangeBitPos = -1;
    FCorrDelta = 0;
    FPrevScanTime = NaN;
}

void TPipeCountService::DBChanged(const QString& Data) {
    if (Data == QStringLiteral("RUNS") || Data == QStringLiteral("WELLS")) LoadTubing();
}

TPipeCountService::TTallyRead TPipeCountService::ReadTallyOf(const TDataConnection& db, TTallyRead read) {
    try {
        read.KellyLength = TdmJointcount::ReadKellyLength(db, read.Well, read.Run);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TPipeCountService.GetKellyLength ") + ExceptionMessage(e));
    }
    if (!read.RunActive) return read;
    try {
        read.List = TdmJointcount::ReadTally(db, read.Well, read.Run, read.Casing);
    } catch (const std::exception& e) {
        read.Error = ExceptionMessage(e);
    }
    return read;
}

TPipeCountService::TTallyRead TPipeCountService::CurrentRun() {
    // A read under way is overtaken: its well and run may no longer be current.
    ++FTallyGeneration;
    FTallyReading = false;
    FCountWaits = false;
    TTallyRead want;
    if (const TdmWells* wells = dmWells()) {
        want.Well = wells->FCurrentWell;
        want.Run = wells->FCurrentRun;
        want.RunActive = wells->FRunActive;
    }
    return want;
}

void TPipeCountService::LoadTubing() {
    const TTallyRead want = CurrentRun();
    TdmWells* wells = dmWells();
    const quint64 generation = FTallyGeneration;
    const bool queued =
        wells && wells->Read(
                     this, [want](const TDataConnection& db) { return ReadTallyOf(db, want); },
                     [this, generation](const TDbAnswer<TTallyRead>& answer) {
                         if (generation != FTallyGeneration) return;
                         FTallyReading = false;
                         FCountWaits = false;
                         if (answer.Ok()) TallyArrived(answer.Value());
                         else DebugLog(QStringLiteral("TPipeCountService.LoadTubing ") + answer.Error());
                     });
    if (!queued) {
        DebugLog(QStringLiteral("TPipeCountService.LoadTubing: the well database is not available"));
        NoTally();
        return;
    }
    FTallyReading = true;
    // The tally of the run counted on goes on being used until the new one
    // comes. A first tally, or another well's or run's, is waited for: until
    // then changes are not counted (the count is to be checked then) and no
    // output shows a count as current.
    FCountWaits = !FTallyRead || FRefWell == 0 || FRefWell != want.Well || FRefRun != want.Run;
}

void TPipeCountService::NoTally() {
    FKellyLength = -1;
    FTallyRead = false;
    Tubing().clear();
    FCasingLenght = 0;
    FCurrentItem = 0;
}

void TPipeCountService::TallyArrived(const TTallyRead& read) {
    FKellyLength = read.KellyLength;
    if (!read.RunActive) {
        FTallyRead = true;
        Tubing().clear();
        FCasingLenght = 0;
        FCurrentItem = 0;
        return;
    }
    if (!read.Error.isEmpty()) {
        // The list of the last good reading stays.
        DebugLog(QStringLiteral("TPipeCountService.LoadTubing ") + read.Error);
        return;
    }
    const int well = read.Well, run = read.Run;
    // A count belongs to the well and run it was made on; one stored before
    // the program started is checked against the well and run stored with it.
    const bool otherRun = FRefWell > 0 ? (FRefWell != well || FRefRun != run)
                                       : (FStoredWell > 0 && (FStoredWell != well || FStoredRun != run));
    const bool firstLoad = FRefWell == 0;
    FRefWell = well;
    FRefRun = run;
    if (otherRun) {
        FCurrentItem = 0;
        FCountTime = 0;
        StoreCurrentPipe();
    } else if (firstLoad && FStoredWell > 0) {
        // Without the database the count stood at 0 in memory only: the
        // stored one holds again.
        FCurrentItem = WKRegIniFile().ReadInteger(kSection, kCurrentPipe, FCurrentItem);
    }
    Tubing() = read.List;
    FCasingLenght = read.Casing;
    FTallyRead = true;
    if (FMissedChange) {
        SetMissedChange(false);
        TellMissedChanges();
    }
}

void TPipeCountService::SetMissedChange(bool Missed) {
    if (FMissedChange == Missed) return;
    FMissedChange = Missed;
    try {
        WKRegIniFile().WriteBool(kSection, kCountToCheck, Missed);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TPipeCountService.SetMissedChange: ") + ExceptionMessage(e));
    }
}

void TPipeCountService::TellMissedChanges() {
    const QString message = QStringLiteral("Элементы колонны не подсчитывались, пока база данных скважин была "
                                           "недоступна: проверьте число элементов в скважине (сейчас %1)")
                                .arg(FCurrentItem);
    AskToCheckCount(QStringLiteral("LoadTubing"), message);
}

double TPipeCountService::GetRangeVolume(int From, int To) const {
    const TTubingArray& list = Tubing();
    const int n = int(list.size());
    if (From < 0 || To < 0 || From >= n || To >= n || From > To) return -1;
    double sum = 0;
    for (int i = From; i <= To; ++i) sum += list[size_t(i)].ItemVolume;
    return sum;
}

void TPipeCountService::StoreCurrentPipe() {
    if (FStoreDeferred) {
        FStoreDue = true;
        return;
    }
    // The count goes on in memory when the settings file cannot take it;
    // the next change stores it again.
    try {
        TRegIniFile& reg = WKRegIniFile();
        reg.Update([&] {
            reg.WriteInteger(kSection, kCurrentPipe, FCurrentItem);
            reg.WriteInteger(kSection, kCountWell, FRefWell);
            reg.WriteInteger(kSection, kCountRun, FRefRun);
            reg.WriteFloat(kSection, kCountTime, FCountTime);
        });
        FStoredWell = FRefWell;
        FStoredRun = FRefRun;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TPipeCountService.StoreCurrentPipe: ") + ExceptionMessage(e));
    }
}

// ---------------------------------------------------------------------------
// Counting

void TPipeCountService::PollData() {
    if (!FStream) return;
    if (FReplay && !FTime) FReplay = false;
    const int count = FStream->GetDataCount();
    int from = std::max(0, count - FStream->NewCount());
    if (WaitsForFirstTally()) {
        if (FHeldFrom < 0) FHeldFrom = FStream->TotalCount() - (count - from);
        return;
    }
    if (FHeldFrom >= 0) {
        from = std::min(from, IndexOf(FHeldFrom));
        FHeldFrom = -1;
    }
    // The count is stored once a tick, after its records: taking up hours of
    // records held for the first tally must not write (and sync) the
    // settings file at every element.
    FStoreDeferred = true;
    const auto storeOnce = qScopeGuard([this] {
        FStoreDeferred = false;
        if (std::exchange(FStoreDue, false)) StoreCurrentPipe();
    });
    for (int i = from; i < count; ++i) {
        const double time = TSensorDataArray::IsCorrectValue(FTime, i) ? FTime->GetValue(i) : NaN;
        const bool usable = TSensorDataArray::IsCorrectValue(FDepth, i) &&
                            TSensorDataArray::IsCorrectValue(FOffBottom, i) && TSensorDataArray::IsCorrectValue(FTBlock, i);
        if (FReplay) {
            // History fetched again: the stored count took it into account.
            // Only the record that made that count is known to have it.
            if (std::isnan(time)) continue;
            if (time <= FCountTime + kSameTime) {
                if (usable && FBitPos) FBitPos->SetValue(i, FDepth->GetValue(i) - FOffBottom->GetValue(i));
                if (time >= FCountTime - kSameTime) WriteOutputs(i);
                continue;
            }
            FReplay = false;
        }
        if (usable) {
            FScanTime = time;
            if (GapBefore(i, time)) AfterGap(i);
            try {
                ProcessScan(i);
            } catch (const std::exception& e) {
                ScanFailed(ExceptionMessage(e));
                return;
            } catch (...) {
                ScanFailed(QStringLiteral("unknown exception"));
                return;
            }
            FPrevScanTime = time;
        }
        WriteOutputs(i);
    }
}

bool TPipeCountService::GapBefore(int i, double Time) const {
    if (std::isnan(FPrevScanTime) || std::isnan(Time)) return false;
    const double stepMs = (Time - FPrevScanTime) * kMSecsPerDay;
    // The clock stepped back: what lies between is not known.
    if (stepMs < -kSameTime * kMSecsPerDay) return true;
    const double periodMs = FStream->Period() > 0 ? FStream->Period() : kDefaultPeriodMs;
    if (stepMs > std::max(kGapPeriods * periodMs, kMinGapMs)) return true;
    // Across a reconnection even one missing record means the server lost the records between.
    return i > 0 && FStream->IsStale(i - 1) && !FStream->IsStale(i) && stepMs > 1.5 * periodMs;
}

void TPipeCountService::AfterGap(int i) {
    const double bitPos = FDepth->GetValue(i) - FOffBottom->GetValue(i);
    const bool moved = !std::isnan(FPrevBitPos) && std::abs(bitPos - FPrevBitPos) > kJump;
    const QString gap = QStringLiteral("Разрыв в данных между %1 и %2: ").arg(DateTimeToStr(FPrevScanTime), DateTimeToStr(FScanTime));
    RestartTracking();
    if (!moved) {
        AskToCheckCount(QStringLiteral("PollData"),
                        gap + QStringLiteral("подсчёт элементов колонны продолжен с положения после разрыва, "
                                             "проверьте число элементов в скважине (сейчас %1)")
                                  .arg(FCurrentItem));
        return;
    }
    if (!HasTally()) {
        // Without a tally the string's move is not counted now either.
        SetMissedChange(true);
        return;
    }
    // Elements went in or out meanwhile, how many is not known: the crew
    // would count those below the rotary table by the tally.
    const int before = FCurrentItem;
    FCurrentItem = CountAtBitPos(bitPos);
    // The next element counts once it is wholly in (or out), as if the
    // string had been counted down to here.
    ResetChange(FCurrentItem > 0 ? TallyBitPos(FCurrentItem) : 0);
    FCountTime = FScanTime;
    StoreCurrentPipe();
    AskToCheckCount(QStringLiteral("PollData"),
                    gap + QStringLiteral("колонна сдвинулась, число элементов в скважине определено по положению "
                                         "долота (%1 м) и мере колонны: %2 (было %3), проверьте его")
                              .arg(FormatFloat(QStringLiteral("0.##"), bitPos))
                              .arg(FCurrentItem)
                              .arg(before));
}

double TPipeCountService::TallyBitPos(int Count) const {
    return Tubing()[size_t(Count - 1)].Depth - (FCasingDetached ? FCasingLenght : 0);
}

int TPipeCountService::CountAtBitPos(double BitPos) const {
    const int n = int(Tubing().size());
    int count = 0;
    while (count < n && TallyBitPos(count + 1) <= BitPos + kLengthTolerance) ++count;
    return count;
}

void TPipeCountService::AskToCheckCount(const QString& Method, const QString& Message) {
    DebugLog(QStringLiteral("TPipeCountService.") + Method + QStringLiteral(": ") + Message);
    QPointer<TPipeCountService> self(this);
    AddHint(hcWarning, QStringLiteral("Подсчёт элементов колонны"), Message, [self](QObject*) {
        if (self) self->OnSelectClick();
    });
}

void TPipeCountService::ScanFailed(const QString& Message) const {
    // The rest of the tick is left; the next tick goes on with its own records.
    DebugLog(QString::fromLatin1(metaObject()->className()) + QStringLiteral(".PollData.ProcessScan ") + Message);
}

void TPipeCountService::ResetChange(double BitPos) {
    FPipeChangeBitPos = BitPos;
    FSavTBBP = NaN;
    FCorrDelta = 0;
}

void TPipeCountService::ProcessScan(int i) {
    const double depth = FDepth->GetValue(i);
    const double offBottom = FOffBottom->GetValue(i);
    const double block = FTBlock->GetValue(i);
    const double bitPos = depth - offBottom;
    if (FBitPos) FBitPos->SetValue(i, bitPos);
    // Constant while the string hangs in the block.
    const double tbbp = bitPos + block;
    if (FPipeChangeBitPos < 0) ResetChange(bitPos);
    // Bit and block jumping together between two records: a sensor correction, not a move.
    if (!std::isnan(FPrevBitPos) && std::abs(FPrevBitPos - bitPos) > kJump && std::abs(FPrevTBBP - tbbp) > kJump) {
        FCorrDelta += bitPos - FPrevBitPos;
        FSavTBBP = NaN;
        if (DebugMode()) {
            TSensorDataArray* time = FStream ? FStream->GetSensor(0) : nullptr;
            OutputDebugString(QStringLiteral("Jointcount: Bit position correction ") + QString::number(FCorrDelta) +
                              QLatin1Char(' ') + (time ? TimeToStr(time->GetValue(i)) : QString()));
        }
    }
    if (std::abs(offBottom - FPrevOffBottom) > 0.001) {
        // The bit moves relative to the bottom.
        FSavTBBP = tbbp;
    } else if (!std::isnan(FSavTBBP) && std::abs(FSavTBBP - tbbp) > 0.5) {
        // The bit stands and the block moved without the string: an element is on or off.
        if (PipeChange(bitPos)) ResetChange(bitPos);
    }
    FPrevOffBottom = offBottom;
    FPrevTBBP = tbbp;
    FPrevBitPos = bitPos;
}

bool TPipeCountService::PipeChange(double BitPos) {
    if (!HasTally()) {
        // No tally without the well database: the change is not counted, and the
        // count is to be checked once the tally comes.
        SetMissedChange(true);
        return true;
    }
    TTubingArray& list = Tubing();
    const int n = int(list.size());
    const double delta = BitPos - FPipeChangeBitPos - FCorrDelta;
    double rest = std::min(std::abs(delta), kMaxMove);
    const int before = FCurrentItem;
    bool spent = false;
    while (rest > 0) {
        if (delta >= 0) {
            if (FCurrentItem >= n) {
                LogMessage(2, 5, 2, QStringLiteral("Введено недостаточно элементов колонны для расчетов"));
                return true;
            }
            rest -= list[size_t(FCurrentItem)].ItemLength;
            if (rest > -kLengthTolerance) ++FCurrentItem;
        } else {
            if (FCurrentItem <= 0) {
                // Out of the well by the count while the string moved up by an
                // element more: the move is spent, later ones count from here.
                spent = n > 0 && rest > list[0].ItemLength - kLengthTolerance;
                break;
            }
            if (FCurrentItem > n) {
                // A stored count the list no longer reaches: the string comes up from its top.
                DebugLog(QStringLiteral("TPipeCountService.PipeChange: count %1 beyond the %2 elements").arg(FCurrentItem).arg(n));
                FCurrentItem = n;
                if (n == 0) break;
            }
            rest -= list[size_t(FCurrentItem - 1)].ItemLength;
            if (rest > -kLengthTolerance) --FCurrentItem;
        }
    }
    if (FCurrentItem == before) return spent;
    if (!std::isnan(FScanTime)) FCountTime = FScanTime;
    StoreCurrentPipe();
    FPipeLength = std::abs(delta);
    return true;
}

void TPipeCountService::WriteOutputs(int i) {
    // A count whose tally is on its way is not known to be current.
    if (!FTubingCount || FCountWaits) return;
    const TTubingArray& list = Tubing();
    const int n = int(list.size());
    FTubingCount->SetValue(i, FCurrentItem);
    FPipeLengthSensor->SetValue(i, FPipeLength);
    auto calculated = [i](TSensorDataArray* a, double v) { a->SetData(i, {v, ssCalculated}); };
    if (FCurrentItem < 0 || FCurrentItem > n) {
        for (TSensorDataArray* a : {FBitPosByTubing, FPipeCount, FBitPosDelta, FDrillStringWeight}) a->SetState(i, ssError);
        return;
    }
    if (FCurrentItem == 0) {
        for (TSensorDataArray* a : {FBitPosByTubing, FPipeCount, FDrillStringWeight}) calculated(a, 0);
        return;
    }
    const TTubingItem& item = list[size_t(FCurrentItem - 1)];
    const double depth = TallyBitPos(FCurrentItem);
    calculated(FBitPosByTubing, depth);
    calculated(FPipeCount, item.PipeNo + item.PipeSubNo / 10.0);
    calculated(FDrillStringWeight, item.SumWeight / 1000);
    if (FKellyLength > 0) calculated(FBitPosAndKelly, item.Depth + FKellyLength);
    if (!std::isnan(FPrevBitPos)) calculated(FBitPosDelta, FPrevBitPos - depth);
}

// ---------------------------------------------------------------------------
// Choosing the element by hand

bool TPipeCountService::SelectTubingItem(bool ShowCasing, int& Index, TTubingItem& Item, bool& CasingDetached) {
    {
        TCriticalSectionGuard guard(Ring0());
        Index = FCurrentItem;
        CasingDetached = FCasingDetached;
    }
    if (Tubing().empty()) LoadTubing();
    IWKMainWindowHost* host = MainWindowHost();
    TdlgSetupPipeCount dlg(host ? host->MainWindow() : nullptr);
    const TTubingArray& list = Tubing();
    const bool hasCasing = std::any_of(list.begin(), list.end(), [](const TTubingItem& t) { return t.IsCasing; });
    const bool hasOther = std::any_of(list.begin(), list.end(), [](const TTubingItem& t) { return !t.IsCasing; });
    dlg.Fill(list, dmJointcount()->ilPipes, ShowCasing && hasCasing && hasOther, CasingDetached);
    dlg.SelectRow(Index);
    if (ShowModal(dlg) != mrOk) {
        CasingDetached = false;
        return false;
    }
    Index = dlg.SelectedRow();
    if (Index > 0 && Index <= int(list.size())) Item = list[size_t(Index - 1)];
    CasingDetached = dlg.CasingDetached();
    return true;
}

void TPipeCountService::OnSelectClick() {
    int index = 0;
    TTubingItem item;
    bool detached = false;
    if (!SelectTubingItem(true, index, item, detached)) return;
    {
        TCriticalSectionGuard guard(Ring0());
        FCurrentItem = index;
        FCasingDetached = detached;
    }
    // The choice holds from now: the records before it are not counted on it again.
    const int n = FTime ? FTime->GetCount() : 0;
    FCountTime = n > 0 && FTime->IsCorrectValue(n - 1) ? FTime->GetValue(n - 1) : 0;
    StoreCurrentPipe();
    try {
        WKRegIniFile().WriteBool(kSection, kCasingDetached, detached);
    } catch (const std::exception& e) {
        MessageDlg(ExceptionMessage(e), mtError, mbOK);
    }
    QString data = QStringLiteral("TubingNumber");
    ::NotifyServices(seSettingsChange, &data);
}
