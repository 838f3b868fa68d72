#include "RangeAlarmService.h"

#include "Exceptions.h"
#include "Formatting.h"
#include "MainWindowHost.h"
#include "ModalDialogs.h"
#include "WKConsts.h"
#include "WKHints.h"
#include "dlg_SelectRangeParam.h"
#include "dm_Service.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QLocale>
#include <QMenu>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
constexpr int kCommandMenu = 2;  // the third top-level menu
const QString kHintCaption = QStringLiteral("Выход значения параметра из заданного диапазона");

// The acquisition program of this station raises the alarms when it is installed beside us.
bool AcquisitionProgramInstalled() {
    for (const char* name : {"Boremont.exe", "Boremont"})
        if (QFileInfo(WKAppPath() + QString::fromLatin1(name)).isFile()) return true;
    return false;
}

qint64 MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString Limit(double v) { return FormatFloat(QStringLiteral("0.##"), v); }
}  // namespace

TRangeAlarmService::TRangeAlarmService(QObject* Owner) : TWKService(Owner), Now(MonotonicMs) {
    if (!WKMainApplication() && AcquisitionProgramInstalled()) {
        FSkipService = true;
        return;
    }
    FModule = new TdmSpanwatch(FParams, this);
    FModule->OnParamsChanged = [this] { FillParamsMenu(); };
    AddCommands();
    FModule->LoadParams(FParams);
    FillParamsMenu();
    WKContextHandlers().Add(FModule->alRange);
    FModule->SetMessagesActive(WKMainApplication());
}

TRangeAlarmService::~TRangeAlarmService() {
    if (FModule) WKContextHandlers().Remove(FModule->alRange);
    delete FSelectItem.data();
    delete FParamsMenu.data();
    // The module shares the item list: it goes first.
    delete FModule.data();
}

void TRangeAlarmService::AddCommands() {
    IWKMainWindowHost* host = MainWindowHost();
    QMenu* menu = host ? host->TopMenu(kCommandMenu) : nullptr;
    if (!menu) {
        DebugLog(QStringLiteral("TRangeAlarmService.Create: no main menu item %1").arg(kCommandMenu));
        return;
    }
    const QPixmap select = FModule->ilRange.Image(0);
    const QPixmap switches = FModule->ilRange.Image(2);
    if (TPictureList* images = host->MenuImages()) {
        images->Add(select);
        images->Add(switches);
    }
    QAction* first = menu->actions().value(0);
    FSelectItem = new QAction(QIcon(select), QStringLiteral("Контроль параметров..."), menu);
    FSelectItem->setShortcut(QKeySequence(Qt::ALT | Qt::Key_R));
    connect(FSelectItem, &QAction::triggered, this, [this] { OnSelectClick(); });
    menu->insertAction(first, FSelectItem);
    FParamsMenu = new QMenu(QStringLiteral("Переключение контроля"), menu);
    FParamsMenu->setIcon(QIcon(switches));
    menu->insertMenu(first, FParamsMenu);
    menu->menuAction()->setEnabled(true);
    menu->setEnabled(true);
}

void TRangeAlarmService::Notify(TServiceEvent Event, void* Sender) {
    if (FSkipService) return;
    TWKService::Notify(Event, Sender);
}

void TRangeAlarmService::BindData(TWKStreamList& List) {
    for (const auto& item : FParams) {
        TSensorDataArray* data = List.FindSensor(item->GID, QStringLiteral("SrcTime"));
        if (!data) data = List.FindSensor(item->GID, QStringLiteral("Time"));
        item->Data = data;
        item->PrevValue = TRangeCheckItem::NaN;
    }
}

// For every bound item, the samples added in this tick that are usable and
// current, in order: first the repeated sound of a side whose value stays
// outside, then the crossing of a limit from inside, which raises an alarm
// unless that side raised one within its delay. Samples shown stale are
// history: records the source already held newer ones than when they came
// (the history fetched at a start, a catch-up, a server whose clock runs
// ahead), judged on the records' own times and never on the computer's
// clock; what happened then is not alarmed now.
void TRangeAlarmService::CheckData() {
    for (const auto& item : FParams) {
        TSensorDataArray* data = item->Data;
        if (!data) continue;
        try {
            const int count = data->GetCount();
            const TSensorDataStream* stream = data->GetStream();
            const int first = std::max(0, count - (stream ? stream->NewCount() : count));
            for (int i = first; i < count; ++i)
                if (!IsStaleSample(*data, i) && data->IsCorrectValue(i)) CheckValue(*item, data->GetValue(i));
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("TRangeAlarmService.CheckData %1: %2").arg(item->GID).arg(ExceptionMessage(e)));
        }
    }
}

void TRangeAlarmService::CheckValue(TRangeCheckItem& Item, double v) {
    const qint64 now = Now();
    // Repeated sounds never cut off a sound that plays, on either side: a
    // repeat would otherwise silence the other side's alarm or a message.
    if (Item.CheckMin()) {
        if (v > Item.Min) {
            Item.FMinSignaled = false;
        } else if (Item.MinContinueSound && Item.FMinSignaled &&
                   (Item.FMinSignalTime == 0 || now - Item.FMinSignalTime > qint64(Item.MinDelay) * 1000)) {
            PlaySound(Item.MinSound, true);
            Item.FMinSignalTime = now;
        }
    }
    if (Item.CheckMax()) {
        if (v < Item.Max) {
            Item.FMaxSignaled = false;
        } else if (Item.MaxContinueSound && Item.FMaxSignaled &&
                   (Item.FMaxSignalTime == 0 || now - Item.FMaxSignalTime > qint64(Item.MaxDelay) * 1000)) {
            PlaySound(Item.MaxSound, true);
            Item.FMaxSignalTime = now;
        }
    }
    const double prev = Item.PrevValue;
    if (Item.CheckMin() && (std::isnan(prev) || prev >= Item.Min) && v < Item.Min) {
        if (Item.FMinSignalTime == 0 || now - Item.FMinSignalTime > qint64(Item.MinDelay) * 1000) {
            Item.FMinSignalTime = now;
            RaiseAlarm('<', Item, Item.LogMin, Item.BroadcastMin, v, Item.Min);
            PlaySound(Item.MinSound, Item.MinContinueSound);
        }
        Item.FMinSignaled = true;
    }
    if (Item.CheckMax() && (std::isnan(prev) || prev <= Item.Max) && v > Item.Max) {
        if (Item.FMaxSignalTime == 0 || now - Item.FMaxSignalTime > qint64(Item.MaxDelay) * 1000) {
            Item.FMaxSignalTime = now;
            RaiseAlarm('>', Item, Item.LogMax, Item.BroadcastMax, v, Item.Max);
            PlaySound(Item.MaxSound, Item.MaxContinueSound);
        }
        Item.FMaxSignaled = true;
    }
    Item.PrevValue = v;
}

QString TRangeAlarmService::AlarmText(char Side, const QString& Name, double Limit, double Value, int Decimals) {
    // The decimals a limit needs to show as it was set, within the 7
    // significant digits of the fixed notation.
    int limitDecimals = std::max(Decimals, 0);
    while (limitDecimals < 7 && std::fabs(Limit) < 1e7 &&
           std::fabs(std::round(Limit * std::pow(10.0, limitDecimals)) / std::pow(10.0, limitDecimals) - Limit) >
               1e-9 * std::max(1.0, std::fabs(Limit)))
        ++limitDecimals;
    QString limitText = FloatToStrFixed7(Limit, limitDecimals);
    // The value as the sensor shows it, unless that rounds it onto or past
    // its limit (64.3 over 64 with no decimals would read "64"): then as
    // many further decimals as it takes to read on the far side.
    const auto beyond = [Side](const QString& value, const QString& limit) {
        const double v = value.toDouble(), l = limit.toDouble();
        return Side == '<' ? v < l : v > l;
    };
    QString valueText = FloatToStrFixed7(Value, Decimals);
    for (int d = std::max(Decimals, 0) + 1; d <= 7 && !beyond(valueText, limitText); ++d)
        valueText = FloatToStrFixed7(Value, d);
    if (!beyond(valueText, limitText)) {
        // Closer than 7 significant digits tell: both numbers exactly.
        valueText = QString::number(Value, 'f', QLocale::FloatingPointShortest);
        if (!beyond(valueText, limitText)) limitText = QString::number(Limit, 'f', QLocale::FloatingPointShortest);
    }
    return QStringLiteral("Параметр %1 %2 %3 (%4)").arg(Name, QString(QLatin1Char(Side)), limitText, valueText);
}

void TRangeAlarmService::RaiseAlarm(char Side, const TRangeCheckItem& Item, bool Log, bool Broadcast, double Value,
                                    double Limit) {
    QString text = AlarmText(Side, Item.Name, Limit, Value, Item.Decimals);
    if (Log) LogMessage(2, 8, 1, text);
    AddHint(hcWarning, kHintCaption, text);
    if (Broadcast && WKMainApplication() && FModule) FModule->SendMessage(text);
    ::NotifyServices(seAlert, &text);
}

void TRangeAlarmService::PlaySound(const QString& Name, bool NoInterrupt) {
    // Stored names carry no extension.
    if (!Name.isEmpty()) PlaySoundFile(Name + QStringLiteral(".wav"), NoInterrupt);
}

void TRangeAlarmService::FillParamsMenu() {
    if (!FParamsMenu) return;
    FParamsMenu->clear();
    for (const auto& p : FParams) {
        TRangeCheckItem* item = p.get();
        if (item->MinInMenu) {
            QAction* entry = FParamsMenu->addAction(item->Name + QStringLiteral(" < ") + Limit(item->Min));
            entry->setCheckable(true);
            entry->setChecked(item->CheckMin());
            connect(entry, &QAction::triggered, this, [this, entry, item] { OnSelectMin(entry, item); });
        }
        if (item->MaxInMenu) {
            QAction* entry = FParamsMenu->addAction(item->Name + QStringLiteral(" > ") + Limit(item->Max));
            entry->setCheckable(true);
            entry->setChecked(item->CheckMax());
            connect(entry, &QAction::triggered, this, [this, entry, item] { OnSelectMax(entry, item); });
        }
    }
    const bool any = !FParamsMenu->actions().isEmpty();
    FParamsMenu->setEnabled(any);
    FParamsMenu->menuAction()->setEnabled(any);
}

// A checkable entry has toggled its mark already when it triggers.
void TRangeAlarmService::OnSelectMin(QAction* Entry, TRangeCheckItem* Item) {
    {
        TCriticalSectionGuard guard(Ring0());
        Item->SetCheckMin(Entry->isChecked());
    }
    if (FModule) FModule->SaveParam(*Item);
}

void TRangeAlarmService::OnSelectMax(QAction* Entry, TRangeCheckItem* Item) {
    {
        TCriticalSectionGuard guard(Ring0());
        Item->SetCheckMax(Entry->isChecked());
    }
    if (FModule) FModule->SaveParam(*Item);
}

void TRangeAlarmService::OnSelectClick() {
    if (!FModule) return;
    TSensDescrArray sensors;
    try {
        if (dmService) dmService->FillSensDescriptions(sensors, {ssPrimary, ssTime});
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TRangeAlarmService.OnSelectClick ") + ExceptionMessage(e));
    }
    IWKMainWindowHost* host = MainWindowHost();
    TdmSpanwatch* module = FModule;
    TdlgSelectRangeParam dlg(
        sensors, FParams, module->ilRange, [module](const TSensDescr& d) { module->SetRange(d); },
        [module](const TSensDescr& d) { module->ResetRange(d); }, host ? host->MainWindow() : nullptr);
    ShowModal(dlg);
    FillParamsMenu();
}
