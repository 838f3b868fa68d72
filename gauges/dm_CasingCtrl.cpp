/*
 * Loads the current well's casing strings and latest bit from the well database into one shared
 * module, and draws them as a scaled vertical section in each casing control. LoadCasing runs
 * three queries (strings deepest first, each string's items, then the bit runs), merges
 * consecutive matching items into segments laid upward from each string's bottom, and swaps in the
 * new list and scales only after every query returned. The module counts controls to join and
 * leave the bus and reloads on "RUNS" or "WELLS" changes. Each control repaints on the same events
 * and paints from the global dmCasingCtrl.
 */
#include "dm_CasingCtrl.h"

#include "ClassRegistry.h"
#include "DataAccess.h"
#include "Exceptions.h"
#include "Formatting.h"
#include "ModalDialogs.h"
#include "WKConsts.h"
#include "dlg_SetupCasingDsgn.h"
#include "dm_Wells.h"
#include "fr_Align.h"

#include <QApplication>
#include <QPainter>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <memory>

WK_REGISTER_CLASS(TCasingControl)

TdmCasingCtrl* dmCasingCtrl = nullptr;

namespace {
// Non-projected strings of one well, deepest bottom first; this order is the order of segments in
// FCasing, which paintEvent walks backward.
const char* const CasingSql =
    "select WELLID, CASINGTYPEID, BOTTOMDEPTH from CASING\n"
    "where (WELLID = ?) and (PROJECTED=0)\n"
    "order by BOTTOMDEPTH desc";
// The inner join drops an item without a matching reference row; items come in ITEMNO order, and
// LoadCasing lays them from the string's bottom upward.
const char* const CasingItemsSql =
    "select \n"
    "CASINGITEMS.ITEMTYPE,\n"
    "CASINGITEMS.itemlength,\n"
    "REF_CASINGITEMS.insidediameter,\n"
    "REF_CASINGITEMS.OUTSIDEDIAMETER,\n"
    "REF_CASINGITEMS.ITEMMODEL\n"
    "from CASINGITEMS, REF_CASINGITEMS\n"
    "where (WELLID = ?) and (PROJECTED=0) and\n"
    "(CASINGTYPEID=?) and\n"
    "(casingitems.itemtype=ref_casingitems.typeid) and\n"
    "(casingitems.itemmodel=ref_casingitems.itemmodel)\n"
    "order by ITEMNO";
// Only the first row, the highest run number, is read by LoadCasing.
const char* const BitsSql =
    "select ref_bhaitems.outsidediameter, BOTTOMHOLEASSEMBLY.TYPEID, RUNS.STARTDEPTH, RUNS.STOPDEPTH\n"
    "from ref_bhaitems, BOTTOMHOLEASSEMBLY, RUNS where\n"
    "(RUNS.WELLID = ?) and\n"
    "(BOTTOMHOLEASSEMBLY.WELLID=RUNS.WELLID) and\n"
    "(ref_bhaitems.TYPEID >= 67108864) and\n"
    "(ref_bhaitems.TYPEID < 83886079) and\n"
    "(ref_bhaitems.TYPEID = bottomholeassembly.typeid) and\n"
    "(BOTTOMHOLEASSEMBLY.runno = RUNS.RUNNO)\n"
    "order by BOTTOMHOLEASSEMBLY.runno DESC";

// Equal as single-precision values of the old runtime compare by default.
bool SameSingle(float a, float b) {
    // The tolerance is relative to the smaller magnitude, with 1e-4 as a floor: 100 and 100.005
    // differ by 0.005, within 0.01, so they match; 0.5 and 0.50005 fall under the 1e-4 floor and
    // also match.
    const float resolution = 1e-4f;
    return std::fabs(a - b) <= std::max(std::min(std::fabs(a), std::fabs(b)) * resolution, resolution);
}

// One row of CasingItemsSql; the item type in column 0 is not kept.
struct TCasingItem {
    float Length, InnerDiam, OuterDiam;
    QString Model;
};

constexpr TColor Cream = TColor(0xF0FBFF);
constexpr TColor Wall = TColor(0xC0C0C0);
constexpr TColor WallPen = TColor(0x808080);
}  // namespace

// Exact, case-sensitive comparison; any other table name is ignored by both the module and the
// controls.
bool IsCasingChange(const QString& name) {
    return name == QLatin1String("RUNS") || name == QLatin1String("WELLS");
}

// --- the data module ---------------------------------------------------------------------------

TdmCasingCtrl::TdmCasingCtrl(QObject* owner) : QObject(owner), FCasing(new TCasing(this)) {
    // On failure FCasing stays the empty list made in the initialiser, and the scales keep their
    // defaults of 1.
    try {
        LoadCasing();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TdmCasingCtrl.DataModuleCreate: ") + ExceptionMessage(e));
    }
}

TdmCasingCtrl::~TdmCasingCtrl() {
    // Clears the global only when it points here, so destroying another instance leaves the shared
    // one reachable.
    if (dmCasingCtrl == this) dmCasingCtrl = nullptr;
}

void TdmCasingCtrl::LoadCasing() {
    // Without a wells module the previous segments and scales stay as they were.
    TdmWells* wells = dmWells();
    if (!wells) return;
    const TDataConnection& db = wells->dbWells();
    const int well = wells->FCurrentWell;
    // Read into a new list: a failure half-way keeps what was shown.
    auto casing = std::make_unique<TCasing>(this);
    float maxDiam = 0, maxBottom = 0, bitSize = 0;
    struct TString { int TypeID; float Bottom; };
    std::vector<TString> strings;
    {
        // All strings are read before any item query, so this query is finished before the
        // per-string queries run.
        QSqlQuery q = db.Exec(QString::fromLatin1(CasingSql), {well});
        while (q.next()) strings.push_back({q.value(1).toInt(), q.value(2).toFloat()});
    }
    for (const TString& s : strings) {
        std::vector<TCasingItem> items;
        {
            QSqlQuery q = db.Exec(QString::fromLatin1(CasingItemsSql), {well, s.TypeID});
            while (q.next())
                items.push_back({q.value(1).toFloat(), q.value(2).toFloat(), q.value(3).toFloat(), q.value(4).toString()});
        }
        float d = s.Bottom;
        // Example: a string with bottom 0 and items of length 10 and 5 gets d = 15, so its first
        // item spans 5..15 and its second 0..5.
        if (d <= 0) {
            // Hanging from the surface: as deep as its items are long.
            d = 0;
            for (const TCasingItem& i : items) d += i.Length;
        }
        maxBottom = std::max(maxBottom, d);
        // Every string starts a segment of its own.
        TCasingSegment* seg = nullptr;
        // Example: bottom 1000 and items A (10), A (20), B (5) with different diameters give a
        // segment at bottom 1000 with length 30 and a segment at bottom 970 with length 5.
        for (const TCasingItem& i : items) {
            // The item that takes d below zero is still added; only the items after it are
            // skipped.
            if (d < 0) break;
            // seg is reset for each string, so segments of different strings never merge even when
            // their items match.
            if (!seg || !SameSingle(seg->InnerDiam, i.InnerDiam) || !SameSingle(seg->OuterDiam, i.OuterDiam) ||
                seg->Name != i.Model) {
                seg = static_cast<TCasingSegment*>(casing->Add());
                seg->BottomDepth = d;
                seg->Name = i.Model;
            }
            // Within the tolerance the latest item's diameters win.
            seg->InnerDiam = i.InnerDiam;
            seg->OuterDiam = i.OuterDiam;
            maxDiam = std::max(maxDiam, i.OuterDiam);
            seg->Length += i.Length;
            d -= i.Length;
        }
    }
    {
        QSqlQuery q = db.Exec(QString::fromLatin1(BitsSql), {well});
        if (q.next()) {
            // Both the start and stop depth of that run can deepen the drawing.
            maxBottom = std::max({maxBottom, q.value(2).toFloat(), q.value(3).toFloat()});
            bitSize = q.value(0).toFloat();
        }
    }
    // The bit diameter counts toward the horizontal scale even when no casing exists.
    maxDiam = std::max(maxDiam, bitSize);
    // The old list and its segments are deleted here, after every query succeeded.
    delete FCasing;
    FCasing = casing.release();
    // Zero is replaced by 1 so the paint scales never divide by zero.
    MaxDiam = maxDiam > 0 ? maxDiam : 1;
    MaxBottomDepth = maxBottom > 0 ? maxBottom : 1;
    BitSize = bitSize;
}

void TdmCasingCtrl::ControlAdded() {
    // Only the step from zero to one control goes on; later controls just add to the count.
    if (FControls++ > 0) return;
    // A reload after a silence catches changes the module did not hear while unregistered; a
    // failure is logged and the bus is still joined.
    if (FUnheard) {
        FUnheard = false;
        try {
            LoadCasing();
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("TdmCasingCtrl.ControlAdded: ") + ExceptionMessage(e));
        }
    }
    FBus.Register();
}

void TdmCasingCtrl::ControlRemoved() {
    // Only the last control leaving unregisters, and marks the data as possibly stale for the next
    // ControlAdded.
    if (--FControls > 0) return;
    FBus.Unregister();
    FUnheard = true;
}

void TdmCasingCtrl::OnDBChange(const QString& Name) {
    if (!IsCasingChange(Name)) return;
    try {
        LoadCasing();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TdmCasingCtrl.OnDBChange: ") + ExceptionMessage(e));
    }
}

// --- the control -------------------------------------------------------------------------------

TCasingControl::TCasingControl(QObject* owner) : TControl(owner) {
    // If the resource fails to load, the image is null and paintEvent skips the tiling.
    FBackgroundImage.load(QStringLiteral(":/WKComponents/ROCK"), "JPEG");
    // Parented to the application, the module outlives every control and is made only once.
    if (!dmCasingCtrl) dmCasingCtrl = new TdmCasingCtrl(qApp);
    FData = dmCasingCtrl;
    // ControlAdded runs before this control's own registration, so the module registers on the bus
    // first.
    FData->ControlAdded();
    // After the module: it reloads before the controls repaint.
    FBus.Register();
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Keeps the current position and sets a default size of 100 by 200.
    SetBounds(Left(), Top(), 100, 200);
}

TCasingControl::~TCasingControl() {
    // FData is a QPointer, so a module already destroyed is skipped.
    if (FData) FData->ControlRemoved();
}

void TCasingControl::OnDBChange(const QString& Name) {
    // The reload is left to the module; the control only schedules a repaint.
    if (IsCasingChange(Name)) update();
}

void TCasingControl::Setup() {
    TdlgSetupCasingDsgn dlg;
    dlg.frAlign->SetCtlAlign(Align());
    // The alignment changes only on OK; cancelling leaves it as it was.
    if (ShowModal(dlg) == mrOk) SetAlign(dlg.frAlign->GetCtlAlign());
}

void TCasingControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height();
    // A 10-pixel strip across the top is the surface; the rock tiles start below it, matching the
    // 10-pixel offset in Y.
    p.fillRect(QRect(0, 0, w, 10), ColorToQColor(Cream));
    if (!FBackgroundImage.isNull())
        for (int y = 10; y < h; y += FBackgroundImage.height())
            for (int x = 0; x < w; x += FBackgroundImage.width()) p.drawImage(x, y, FBackgroundImage);
    // The control reads the global rather than FData; a null module draws only the background.
    const TdmCasingCtrl* data = dmCasingCtrl;
    if (!data || data->MaxBottomDepth <= 0 || data->MaxDiam <= 0) return;
    const int cx = w / 2;
    // Example: h = 200 and MaxBottomDepth = 1000 give ys = 0.18, so depth 500 maps to y = 100.
    // With w = 100 and MaxDiam = 10, xs = 8, so the widest diameter spans 40 pixels either side of
    // the centre, leaving 10 at each edge.
    const double ys = double(h - 20) / data->MaxBottomDepth;
    const double xs = double(w - 20) / data->MaxDiam;
    const auto X = [&](double u) { return int(Round(u * xs)) + cx; };
    const auto Y = [&](double z) { return int(Round(z * ys)) + 10; };
    // Filled as the old canvas fills: right and bottom edges excluded.
    const auto fill = [&](int x1, int y1, int x2, int y2, TColor c) {
        // For example, fill(0, 0, 10, 10) covers pixels 0..9 in each direction.
        p.fillRect(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)), ColorToQColor(c));
    };
    QPen pen(ColorToQColor(WallPen), 1, Qt::DotLine);
    // Segments of the deepest string were added first, so they are drawn last, and their walls lie
    // over the bores of shallower strings drawn before them.
    for (int i = data->FCasing->Count() - 1; i >= 0; --i) {
        const TCasingSegment* s = data->FCasing->Segment(i);
        const int top = Y(s->BottomDepth - s->Length), bottom = Y(s->BottomDepth);
        fill(X(-s->InnerDiam / 2), top, X(s->InnerDiam / 2), bottom, Cream);
        // Left and right walls; min and max order each pair so a segment whose inner diameter
        // exceeds its outer still fills a valid rectangle.
        for (const auto& [outer, inner] : {std::pair(X(-s->OuterDiam / 2), X(-s->InnerDiam / 2)),
                                           std::pair(X(s->InnerDiam / 2), X(s->OuterDiam / 2))}) {
            const int l = std::min(outer, inner), r = std::max(outer, inner);
            fill(l, top, r, bottom, Wall);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // The dotted outline is drawn only when the wall is more than one pixel in both
            // directions, so a thin wall keeps just its fill.
            if (r - l > 1 && bottom - top > 1) p.drawRect(QRect(l, top, r - l - 1, bottom - top - 1));
        }
    }
    // The open hole, as wide as the bit, runs from the surface to MaxBottomDepth and is drawn over
    // all segments.
    if (data->BitSize > 0) fill(X(-data->BitSize / 2), Y(0), X(data->BitSize / 2), Y(data->MaxBottomDepth), Cream);
}
