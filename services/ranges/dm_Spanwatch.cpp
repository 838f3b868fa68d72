/*
 * Keeps the limit settings of watched sensors in the Ranges table of the local SQLite database,
 * edits them and sends alarm texts to other stations. The module holds the service's item list by
 * reference: LoadParams fills it from rows with a negative ProfileID, and SetRange and ResetRange
 * change items inside Ring0, write the row for profile −1 and then call OnParamsChanged. An
 * application-wide event filter enables or disables the two context actions each time a menu
 * holding them is shown, judging by the focused widget's parameter context. After
 * SetMessagesActive(true), SendMessage sends each text as one UDP datagram of little-endian
 * UTF-16.
 */
#include "dm_Spanwatch.h"

#include "Exceptions.h"
#include "Formatting.h"
#include "MainWindowHost.h"
#include "ModalDialogs.h"
#include "RangeImages.h"
#include "WKConsts.h"
#include "WKControlDesign.h"
#include "WKServices.h"
#include "dlg_SetRange.h"
#include "dm_Service.h"

#include <QApplication>
#include <QEvent>
#include <QHostAddress>
#include <QMenu>
#include <QPointer>
#include <QSqlQuery>
#include <QUdpSocket>
#include <QWidget>
#include <QtEndian>
#include <cmath>

namespace {
// Registry section and keys of the datagram target; the broadcast address and port 703 apply when
// they are not stored, and port 703 also replaces a stored port outside 1..65535.
const QString kUDPSection = QStringLiteral("UDP");
const QString kUDPAddress = QStringLiteral("Address");
const QString kUDPPort = QStringLiteral("Port");
const QString kDefaultAddress = QStringLiteral("255.255.255.255");
constexpr int kDefaultPort = 703;

// The columns of Ranges after ProfileID and GID, in the order the statements use them.
const QString kColumns = QStringLiteral(
    "CheckMin, CheckMax, MinValue, MaxValue, MinSound, MaxSound, MinContinueSound, MaxContinueSound, MinDelay, "
    "MaxDelay, MinLogEvent, MaxLogEvent, MinInMenu, MaxInMenu, BroadcastMin, BroadcastMax");

// A function-local static holds the first module constructed; the QPointer becomes null when that
// module is destroyed, so a later module can take its place.
QPointer<TdmSpanwatch>& Instance() {
    static QPointer<TdmSpanwatch> instance;
    return instance;
}

// A NaN limit is stored as SQL NULL and a NULL is read back as NaN, so an unset limit survives a
// save and a load.
QVariant Limit(double v) { return std::isnan(v) ? QVariant() : QVariant(v); }
double Limit(const QVariant& v) { return v.isNull() ? TRangeCheckItem::NaN : v.toDouble(); }

// The sensor's short name and decimals from the catalogue; none when the
// sensor is missing.
void DescribeSensor(TRangeCheckItem& Item) {
    // Stays default-constructed when dmService is absent or the lookup throws, so Name and
    // Decimals then come from an empty descriptor.
    TSensDescr descr;
    if (dmService) {
        try {
            descr = dmService->GetSensDescr(Item.GID);
        } catch (const std::exception&) {
            // not in the catalogue: the alarm names no sensor
        }
    }
    Item.Name = descr.Name;
    Item.Decimals = descr.Precision;
}
}  // namespace

// ---------------------------------------------------------------------------
// TRangeCheckItem

void TRangeCheckItem::SetCheckMin(bool Value) {
    // Switching a side clears its last signal time and PrevValue, so its delay starts over and
    // CheckValue treats the next sample as coming from inside; setting the same value keeps both.
    if (Value != FCheckMin) {
        FMinSignalTime = 0;
        PrevValue = NaN;
    }
    FCheckMin = Value;
}

void TRangeCheckItem::SetCheckMax(bool Value) {
    if (Value != FCheckMax) {
        FMaxSignalTime = 0;
        PrevValue = NaN;
    }
    FCheckMax = Value;
}

// Linear search that returns the first item with the GID, or nullptr when there is none.
TRangeCheckItem* FindParamLink(const TRangeCheckList& List, int GID) {
    for (const auto& item : List)
        if (item->GID == GID) return item.get();
    return nullptr;
}

// With both sides checked, Min 1.5 and Max 10 give "<1.5, >10"; with neither side checked the text
// is empty.
QString RangeText(const TRangeCheckItem& Item) {
    QStringList parts;
    if (Item.CheckMin()) parts << QStringLiteral("<") + FormatFloat(QStringLiteral("0.##"), Item.Min);
    if (Item.CheckMax()) parts << QStringLiteral(">") + FormatFloat(QStringLiteral("0.##"), Item.Max);
    return parts.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------------------
// TdmSpanwatch

TdmSpanwatch::TdmSpanwatch(TRangeCheckList& Params, QObject* Owner)
    : QObject(Owner), FParams(Params), FConnection(TDataConnection::OpenSQLite(WKLocalDatabasePath())) {
    // Both tables must be there, as opening them would require.
    FConnection.Exec(QStringLiteral("SELECT ProfileID, ProfileName FROM RangeProfiles WHERE 0"));
    // "WHERE 0" selects no rows, yet the statement still needs both tables and every named column
    // to exist.
    FConnection.Exec(QStringLiteral("SELECT ProfileID, GID, %1 FROM Ranges WHERE 0").arg(kColumns));

    ilRange = DrawRangeImages(16);
    // Index 0 is the control icon and index 1 the cancel icon; value() yields an empty icon when
    // the list is shorter.
    for (int i = 0; i < ilRange.Count(); ++i) FActionImages << QIcon(ilRange.Image(i));
    alRange = new TWKActionList(this);
    alRange->setObjectName(QStringLiteral("alRange"));
    // Points at the member list, which lives exactly as long as the action list owned by this
    // module.
    alRange->Images = &FActionImages;
    actControl = alRange->AddAction(QStringLiteral("Контроль параметра..."), QStringLiteral("Sensors"), 0);
    actControl->setObjectName(QStringLiteral("actControl"));
    actControl->setIcon(FActionImages.value(0));
    actNoControl = alRange->AddAction(QStringLiteral("Отмена контроля"), QStringLiteral("Sensors"), 1);
    actNoControl->setObjectName(QStringLiteral("actNoControl"));
    actNoControl->setIcon(FActionImages.value(1));
    connect(actControl, &QAction::triggered, this, [this] {
        TSensDescr descr;
        // Opens the range dialog only for a parameter that has a nonzero GID.
        if (ActiveParameter(descr) && descr.GID != 0) SetRange(descr);
    });
    connect(actNoControl, &QAction::triggered, this, [this] {
        TSensDescr descr;
        if (!ActiveParameter(descr)) return;
        const TRangeCheckItem* item = FindParamLink(FParams, descr.GID);
        // Cancels only a sensor whose item checks at least one side; otherwise nothing is written.
        if (item && item->AnyCheck()) ResetRange(descr);
    });
    // The actions are brought up to date whenever a menu that holds them opens.
    if (qApp) qApp->installEventFilter(this);
    // Only the first module becomes the instance; later ones do not replace it while it lives.
    if (!Instance()) Instance() = this;
}

TdmSpanwatch::~TdmSpanwatch() {
    if (qApp) qApp->removeEventFilter(this);
}

TdmSpanwatch* dmSpanwatch() { return Instance().data(); }

void TdmSpanwatch::LoadParams(TRangeCheckList& List) const {
    // Column 0 is the GID and columns 1 to 16 follow kColumns in order, so the indexes below must
    // match that string.
    QSqlQuery q = FConnection.Exec(
        QStringLiteral("SELECT GID, %1 FROM Ranges WHERE ProfileID < 0 ORDER BY ProfileID, GID").arg(kColumns));
    while (q.next()) {
        auto item = std::make_unique<TRangeCheckItem>();
        item->GID = q.value(0).toInt();
        item->SetCheckMin(q.value(1).toBool());
        item->SetCheckMax(q.value(2).toBool());
        item->Min = Limit(q.value(3));
        item->Max = Limit(q.value(4));
        item->MinSound = q.value(5).toString();
        item->MaxSound = q.value(6).toString();
        item->MinContinueSound = q.value(7).toBool();
        item->MaxContinueSound = q.value(8).toBool();
        item->MinDelay = q.value(9).toInt();
        item->MaxDelay = q.value(10).toInt();
        item->LogMin = q.value(11).toBool();
        item->LogMax = q.value(12).toBool();
        item->MinInMenu = q.value(13).toBool();
        item->MaxInMenu = q.value(14).toBool();
        item->BroadcastMin = q.value(15).toBool();
        item->BroadcastMax = q.value(16).toBool();
        // Each loaded item takes its name and decimals from the current catalogue; nothing of them
        // is stored in the table.
        DescribeSensor(*item);
        List.push_back(std::move(item));
    }
}

bool TdmSpanwatch::SaveParam(const TRangeCheckItem& Item) const {
    // One statement: the row is written whole or not at all.
    static const QString sql = [] {
        QStringList updates;
        for (const QString& c : kColumns.split(QStringLiteral(", "))) updates << c + QStringLiteral(" = excluded.") + c;
        return QStringLiteral("INSERT INTO Ranges (ProfileID, GID, %1) VALUES (-1, ?%2) "
                              "ON CONFLICT (ProfileID, GID) DO UPDATE SET %3")
            .arg(kColumns, QStringLiteral(", ?").repeated(16), updates.join(QStringLiteral(", ")));
    }();
    try {
        // The 17 bound values are the GID followed by the 16 columns in kColumns order; a failure
        // is logged and reported as false.
        FConnection.Exec(sql, {Item.GID, Item.CheckMin(), Item.CheckMax(), Limit(Item.Min), Limit(Item.Max),
                               Item.MinSound, Item.MaxSound, Item.MinContinueSound, Item.MaxContinueSound,
                               Item.MinDelay, Item.MaxDelay, Item.LogMin, Item.LogMax, Item.MinInMenu,
                               Item.MaxInMenu, Item.BroadcastMin, Item.BroadcastMax});
        return true;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TdmSpanwatch.SaveParam %1: %2").arg(Item.GID).arg(ExceptionMessage(e)));
        return false;
    }
}

bool TdmSpanwatch::DeleteParam(int GID) const {
    try {
        // The row is kept with both checks cleared, so its limits and sounds stay stored; if no
        // row matches, nothing changes and the result is still true.
        FConnection.Exec(QStringLiteral("UPDATE Ranges SET CheckMin = 0, CheckMax = 0 WHERE ProfileID = -1 AND GID = ?"),
                         {GID});
        return true;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TdmSpanwatch.DeleteParam %1: %2").arg(GID).arg(ExceptionMessage(e)));
        return false;
    }
}

void TdmSpanwatch::ResetRange(const TSensDescr& Descr) {
    TRangeCheckItem* item = FindParamLink(FParams, Descr.GID);
    // A sensor with no item is neither changed nor written.
    if (!item) return;
    {
        TCriticalSectionGuard guard(Ring0());
        item->SetCheckMin(false);
        item->SetCheckMax(false);
    }
    DeleteParam(Descr.GID);
    ParamsChanged();
}

bool TdmSpanwatch::SetRange(const TSensDescr& Descr) {
    TRangeCheckItem* item = FindParamLink(FParams, Descr.GID);
    IWKMainWindowHost* host = MainWindowHost();
    TdlgSetRange dlg(host ? host->MainWindow() : nullptr);
    dlg.Fill(Descr, item, WKMainApplication());
    // The dialog gets a null item for a sensor not yet watched; on cancel nothing changes and
    // false is returned.
    if (ShowModal(dlg) != mrOk) return false;
    {
        TCriticalSectionGuard guard(Ring0());
        if (!item) {
            // A new item is appended to the shared list only after OK, inside the same Ring0
            // section that fills it.
            FParams.push_back(std::make_unique<TRangeCheckItem>());
            item = FParams.back().get();
            item->GID = Descr.GID;
        }
        dlg.Apply(*item);
        DescribeSensor(*item);
    }
    // Binding takes Ring1 and Ring0 itself: never inside Ring0.
    BindStreams();
    // A failed save is only logged by SaveParam; the changed item stays in effect in memory.
    SaveParam(*item);
    ParamsChanged();
    return true;
}

void TdmSpanwatch::ParamsChanged() {
    if (OnParamsChanged) OnParamsChanged();
}

bool TdmSpanwatch::ActiveParameter(TSensDescr& Descr) {
    // The active window keeps its focused control while a popup menu is open.
    QWidget* active = QApplication::activeWindow();
    // Takes the focused control of the active window and falls back to the application's focus
    // widget.
    QWidget* w = active ? active->focusWidget() : nullptr;
    if (!w) w = QApplication::focusWidget();
    // Climbs from that widget through its parents to the first one that provides a parameter
    // context; that context's answer is final, and an exception becomes false.
    for (; w; w = w->parentWidget()) {
        if (auto* context = qobject_cast<IWKParameterContext*>(w)) {
            try {
                return context->GetSensorDescriptor(Descr);
            } catch (const std::exception& e) {
                DebugLog(QStringLiteral("TdmSpanwatch.ActiveParameter ") + ExceptionMessage(e));
                return false;
            }
        }
    }
    return false;
}

void TdmSpanwatch::UpdateActions() {
    TSensDescr descr;
    const bool found = ActiveParameter(descr);
    // Control needs a parameter with a nonzero GID; cancelling needs an item that checks a side.
    actControl->setEnabled(found && descr.GID != 0);
    const TRangeCheckItem* item = found ? FindParamLink(FParams, descr.GID) : nullptr;
    actNoControl->setEnabled(item && item->AnyCheck());
}

bool TdmSpanwatch::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Show) {
        if (auto* menu = qobject_cast<QMenu*>(Watched)) {
            const QList<QAction*> actions = menu->actions();
            // Only a shown menu that holds either action triggers the update; every event is still
            // passed on unchanged.
            if (actions.contains(actControl) || actions.contains(actNoControl)) UpdateActions();
        }
    }
    return QObject::eventFilter(Watched, Event);
}

void TdmSpanwatch::SetMessagesActive(bool Active) {
    // The old socket is always dropped, so after an inactive call SendMessage returns without
    // sending.
    FSocket.reset();
    if (!Active) return;
    const TRegIniFile& reg = WKRegIniFile();
    FAddress = reg.ReadString(kUDPSection, kUDPAddress, kDefaultAddress);
    const int port = reg.ReadInteger(kUDPSection, kUDPPort, kDefaultPort);
    // A stored port of 0 or 70000, for example, becomes 703.
    FPort = port > 0 && port <= 65535 ? quint16(port) : quint16(kDefaultPort);
    FSocket = std::make_unique<QUdpSocket>();
}

void TdmSpanwatch::SendMessage(const QString& Text) {
    if (!FSocket) return;
    const QString message = QStringLiteral("MESSAGE=") + Text;
    // Two bytes per UTF-16 code unit with no terminator: "MESSAGE=" followed by "A" is 9 units, so
    // 18 bytes.
    QByteArray data(message.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < message.size(); ++i)
        qToLittleEndian<quint16>(message.at(i).unicode(), data.data() + 2 * i);
    const QHostAddress address(FAddress);
    // An address that does not parse is logged and the message is dropped.
    if (address.isNull()) {
        DebugLog(QStringLiteral("TdmSpanwatch.SendMessage: no such address ") + FAddress);
        return;
    }
    // A short or failed write is logged with the socket's error text.
    if (FSocket->writeDatagram(data, address, FPort) != data.size())
        DebugLog(QStringLiteral("TdmSpanwatch.SendMessage: ") + FSocket->errorString());
}
