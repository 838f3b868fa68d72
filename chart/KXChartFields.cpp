/*
 * Holds the fields of a chart and keeps their widgets in step with the collections.
 * TChartFields::Update attaches every field to the chart on any change, which creates its panel,
 * plot area and splitter, and then resets each field's share and realigns the chart. TScales does
 * the same for one field's value scales: it parents their strips into the field's panel and tells
 * the chart. Most TChartField methods return early until Attach has run, because FControl and
 * FClient exist only after it. Colour follows the chart through ParentColorChanged until a colour
 * of its own is set.
 */
#include "KXChartFields.h"

#include "KXChartLayout.h"
#include "Kurvex.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {
// The display value each new scale starts with in TScales::Add.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Bevel colours for PaintIcon: highlight on the top and left edges, shadow on the bottom and
// right.
const QColor BtnShadowColor(0xA0, 0xA0, 0xA0);
const QColor BtnHighlightColor(0xFF, 0xFF, 0xFF);
}  // namespace

// --- TScales ---

TScales::TScales(TChartField* Field) : TCollection(&TScale::staticMetaObject, Field), FField(Field) {}

// Returns null for a collection without a field, so Add and Update can call it unchecked.
TGraphion* TScales::Chart() const {
    if (!FField) return nullptr;
    if (FField->Chart()) return FField->Chart();
    // a field being read is not attached yet, but its collection knows the chart
    return FField->Collection() ? qobject_cast<TGraphion*>(FField->Collection()->Owner()) : nullptr;
}

// While the chart loads, the new scale keeps its own font instead of taking the chart's.
TScale* TScales::Add() {
    TGraphion* chart = Chart();
    auto* s = qobject_cast<TScale*>(TCollection::Add());
    s->SetVisibleScale(true);
    s->SetDisplayValue(NaN);
    if (chart && !chart->IsLoading()) s->SetFontObject(chart->Font());
    return s;
}

// Gives -1 for null or for a scale of another field, which lets TChartFields::ScaleField search
// each field in turn.
int TScales::IndexOf(const TScale* Scale) const { return Scale && Scale->Collection() == this ? Scale->Index() : -1; }

// Out-of-range or equal indices are ignored, so Move(0, 3) on three scales does nothing.
void TScales::Move(int From, int To) {
    if (From < 0 || From >= Count() || To < 0 || To >= Count() || From == To) return;
    Items(From)->SetIndex(To);
}

// In horizontal orientation a bottom-aligned scale goes right and any other goes left. In
// vertical, right becomes bottom and any other becomes top. For example, saTop turns into saLeft
// when the chart turns horizontal.
void TScales::SetOrientation(TChartOrientation Value) {
    for (int i = 0; i < Count(); ++i) {
        TScale* s = Items(i);
        const TStripAlign a = s->GetAlign();
        TStripAlign want;
        if (Value == coHorizontal) want = a == saBottom ? saRight : saLeft;
        else want = a == saRight ? saBottom : saTop;
        if (want != a) s->SetAlign(want);
    }
}

void TScales::Update(TCollectionItem*) {
    TGraphion* chart = Chart();
    // Nothing is done before the field is attached, since the strips need the panel as their
    // parent.
    if (!chart || !FField->Control() || chart->FDestroying) return;
    for (int i = 0; i < Count(); ++i) {
        TScale* s = Items(i);
        TScaleControl* c = s->Control();
        if (!c) continue;
        if (c->parentWidget() != FField->Control()) c->setParent(FField->Control());
        c->show();
        // UniqueConnection stops repeated updates from wiring ScaleChanged to the plot area's
        // repaint more than once.
        connect(s, &TScale::ScaleChanged, FField->Client(), qOverload<>(&QWidget::update), Qt::UniqueConnection);
    }
    SetOrientation(chart->Orientation());
    chart->FreeUnlinkedSeries();
    chart->Realign();
    chart->NotifyLegend(CM_CHARTCHANGED);
}

// --- TChartField ---

TChartField::TChartField(TCollection* Collection)
    : TCollectionItem(Collection), FGridPenObj(new TPen(this)), FScales(std::make_unique<TScales>(this)) {
    // Grid pen changes repaint the plot area only after Attach has created it.
    connect(FGridPenObj, &TPersistent::Changed, this, [this] {
        if (FClient) FClient->update();
    });
}

void TChartField::Attach(TGraphion* Chart) {
    // TChartFields::Update calls this for every field on each change, so this guard is what keeps
    // the widgets from being created twice.
    if (FChart) return;
    FChart = Chart;
    FControl = std::make_unique<TFieldControl>(Chart, this);
    FClient = new TFieldClientBox(FControl.get(), FControl.get());
    if (FParentColor) FColor = Chart->Color();
    FClient->SetColor(Color());
    FSplitter = std::make_unique<TKXSplitter>(Chart);
    // Dragging field i's splitter by Delta grows field i-1 and shrinks field i. For example, Delta
    // 10 gives +10 and -10 in height on a horizontal chart. The last field is not shrunk; the
    // realign gives it what is left. The first field has no visible splitter, hence the i <= 0
    // return.
    FSplitter->OnMoved = [this](int Delta) {
        const int i = Index();
        if (i <= 0) return;
        TChartField* prev = FChart->Fields().Items(i - 1);
        const bool last = i == FChart->Fields().Count() - 1;
        if (FChart->Orientation() == coHorizontal) {
            prev->FControl->resize(prev->FControl->width(), prev->FControl->height() + Delta);
            if (!last) FControl->resize(FControl->width(), FControl->height() - Delta);
        } else {
            prev->FControl->resize(prev->FControl->width() + Delta, prev->FControl->height());
            if (!last) FControl->resize(FControl->width() - Delta, FControl->height());
        }
        FChart->MarkSetPercents();
        FChart->Realign();
    };
    FControl->show();
    FClient->show();
    // Runs only now that the panel exists, so the strips can be parented into it.
    FScales->Refresh();
}

TChartField::~TChartField() {
    // Out of the chart's fields before the scales and widgets go (in the
    // order of the members): a layout meanwhile then never meets this field.
    SetCollection(nullptr);
}

void TChartField::Assign(const TPersistent* Source) {
    if (auto* f = qobject_cast<const TChartField*>(Source)) Assign(*f);
    else TCollectionItem::Assign(Source);
}

// A source that follows its chart makes this field follow too; otherwise its colour is copied.
void TChartField::Assign(const TChartField& Source) {
    SetCaption(Source.FCaption);
    if (Source.FParentColor) SetParentColor(true);
    else SetColorValue(Source.FColor);
    FGridPenObj->Assign(Source.FGridPenObj);
    FShowSubGrid = Source.FShowSubGrid;
    FPercents = Source.FPercents;
    FScales->BeginUpdate();
    FScales->Clear();
    for (int i = 0; i < Source.Scales().Count(); ++i) {
        TScale* s = FScales->Add();
        s->Assign(*Source.Scales().Items(i));
    }
    FScales->EndUpdate();
    // Set last, because the grid index is resolved against the IDs of the scales just rebuilt.
    SetGridInd(Source.GridIndex());
}

// Matches series whose FieldID is this field's collection ID and whose ID equals the given one.
// Gives null before attachment.
TSeries* TChartField::FindSeries(const QVariant& ID) const {
    if (!FChart) return nullptr;
    for (int i = 0; i < FChart->GetSeriesCount(); ++i) {
        TSeries* s = FChart->GetSeries(i);
        if (s->FieldID() == TCollectionItem::ID() && ChartIDsEqual(s->ID(), ID)) return s;
    }
    return nullptr;
}

// Lock and Unlock touch the same strips, plot area and panel, and both do nothing on an unattached
// field.
void TChartField::Lock() {
    if (!FChart) return;
    for (int i = 0; i < FScales->Count(); ++i)
        if (auto* c = FScales->Items(i)->Control()) c->Lock();
    FClient->Lock();
    FControl->Lock();
}

void TChartField::Unlock() {
    if (!FChart) return;
    for (int i = 0; i < FScales->Count(); ++i)
        if (auto* c = FScales->Items(i)->Control()) c->Unlock();
    FClient->Unlock();
    FControl->Unlock();
}

void TChartField::Repaint() {
    if (!FChart) return;
    FControl->update();
    FClient->update();
}

void TChartField::PaintRequest(QPainter& DC) {
    if (FChart) FChart->FieldPaintRequest(this, DC);
}

void TChartField::PaintIcon(QPainter& DC, const QRect& Box) const {
    DC.fillRect(Box, Color());
    DC.setPen(BtnHighlightColor);
    DC.drawLine(Box.topLeft(), Box.topRight());
    DC.drawLine(Box.topLeft(), Box.bottomLeft());
    DC.setPen(BtnShadowColor);
    DC.drawLine(Box.bottomLeft(), Box.bottomRight());
    DC.drawLine(Box.topRight(), Box.bottomRight());
}

// Taken only before attachment or while the chart loads. Otherwise the share comes from the panel
// sizes through SetSize and the splitter.
void TChartField::SetPercents(double Value) {
    if (!FChart || FChart->IsComponentLoading()) FPercents = Value;
}

void TChartField::SetCaption(const QString& Value) {
    if (FCaption == Value) return;
    FCaption = Value;
    if (FChart) FChart->TextChanged(this);
}

// Only red, green and blue are kept; alpha is dropped.
void TChartField::SetColor(const QColor& Value) { SetColorValue(RGBToColor(Value.red(), Value.green(), Value.blue())); }

// Clears FParentColor, so later chart colour changes no longer reach this field.
void TChartField::SetColorValue(TColor Value) {
    FParentColor = false;
    FColor = Value;
    if (!FChart) return;
    FClient->SetColor(Color());
    Repaint();
    FChart->NotifyLegend(CM_CHARTCHANGED);
}

// Turning following off keeps the current colour until a new one is set.
void TChartField::SetParentColor(bool Value) {
    FParentColor = Value;
    if (Value) ParentColorChanged();
}

void TChartField::ParentColorChanged() {
    // An unchanged chart colour costs no repaint or legend notice.
    if (!FChart || !FParentColor || FColor == FChart->Color()) return;
    FColor = FChart->Color();
    FClient->SetColor(Color());
    Repaint();
    // The value strips fill with the field's colour.
    for (int i = 0; i < FScales->Count(); ++i)
        if (TScaleControl* strip = FScales->Items(i)->Control()) strip->update();
    FChart->NotifyLegend(CM_CHARTCHANGED);
}

void TChartField::SetGridPen(const QPen& Value) {
    FGridPenObj->SetColor(RGBToColor(Value.color().red(), Value.color().green(), Value.color().blue()));
    FGridPenObj->SetWidth(Value.width());
    // Any pen style other than dot or dash is stored as solid.
    FGridPenObj->SetStyle(Value.style() == Qt::DotLine ? TPen::psDot : Value.style() == Qt::DashLine ? TPen::psDash : TPen::psSolid);
}

// Gives -1 once the scale with the stored ID has been removed.
int TChartField::GridIndex() const {
    TScale* s = FScales->FindItemID(FGridID);
    return s ? FScales->IndexOf(s) : -1;
}

void TChartField::SetGridInd(int Value) {
    // An out-of-range index keeps the previous grid scale but still repaints.
    if (Value >= 0 && Value < FScales->Count()) FGridID = FScales->Items(Value)->ID();
    if (FClient) FClient->update();
}

void TChartField::SetShowSubGrid(bool Value) {
    FShowSubGrid = Value;
    if (FClient) FClient->update();
}

int TChartField::Size() const {
    if (!FChart) return 0;
    // The field's extent across the chart: panel height when horizontal, width when vertical.
    return FChart->Orientation() == coHorizontal ? FControl->height() : FControl->width();
}

void TChartField::SetSize(int Value) {
    if (!FChart) return;
    // Marked before resizing so the chart recomputes the shares from the new sizes on realign.
    FChart->MarkSetPercents();
    if (FChart->Orientation() == coHorizontal)
        FControl->resize(FControl->width(), Value);
    else
        FControl->resize(Value, FControl->height());
    FChart->Realign();
}

// Every scale, hidden ones included, gets the length. Only visible ones count toward the sum:
// visible scales of 30 and 25 plus a hidden one of 40 give 55.
int TChartField::GetSumOffset() {
    if (!FChart) return 0;
    const bool horizontal = FChart->Orientation() == coHorizontal;
    const int length = horizontal ? FControl->height() : FControl->width();
    int sum = 0;
    for (int i = 0; i < FScales->Count(); ++i) {
        TScale* s = FScales->Items(i);
        s->SetLength(length);
        if (s->Visible()) sum += s->GetSize();
    }
    return sum;
}

void TChartField::ArrangeScales(int MaxOffset) {
    if (!FChart) return;
    const bool horizontal = FChart->Orientation() == coHorizontal;
    GetSumOffset();  // the scales measured at the field's length
    const QSize size = FControl->size();
    std::vector<int> thickness;
    std::vector<TScale*> placed;
    thickness.reserve(static_cast<size_t>(FScales->Count()));
    placed.reserve(static_cast<size_t>(FScales->Count()));
    for (int i = 0; i < FScales->Count(); ++i) {
        TScale* s = FScales->Items(i);
        // Scales without a strip widget get no rectangle, so strips[i] lines up with placed[i].
        if (!s->Control()) continue;
        placed.push_back(s);
        thickness.push_back(s->Visible() ? s->GetSize() : 0);
    }
    std::vector<QRect> strips(placed.size());
    const TStripsLayout layout = LayoutStrips(size, horizontal, MaxOffset, thickness, strips);
    FSpacePos = layout.SpacePos;
    for (size_t i = 0; i < placed.size(); ++i) {
        TScale* s = placed[i];
        // Hidden scales were given thickness 0, so LayoutStrips leaves them no room and the strip
        // is hidden.
        s->Control()->setVisible(s->Visible() && thickness[i] > 0);
        s->Control()->setGeometry(strips[i]);
        s->SetLength(horizontal ? size.height() : size.width());
        // A hidden scale still places its series: its layout follows the field's length.
        if (!s->Visible()) s->Adjust();
    }
    FClient->setGeometry(layout.Client);
}

// --- TChartFields ---

TChartFields::TChartFields(TGraphion* Chart) : TCollection(&TChartField::staticMetaObject, Chart), FChart(Chart) {}

TChartField* TChartFields::Add() {
    // The grid colour is read before the item exists; outside loading the new field gets a
    // one-pixel grid pen in it and takes the chart's colour.
    const QColor grid = FChart->GetGridColor();
    auto* f = qobject_cast<TChartField*>(TCollection::Add());
    if (!FChart->IsLoading()) {
        f->SetGridPen(QPen(grid, 1));
        f->ParentColorChanged();
    }
    return f;
}

void TChartFields::Move(int From, int To) {
    if (From < 0 || From >= Count() || To < 0 || To >= Count() || From == To) return;
    Items(From)->SetIndex(To);
}

void TChartFields::ArrangeScales(int MaxOffset) {
    for (int i = 0; i < Count(); ++i) Items(i)->ArrangeScales(MaxOffset);
}

void TChartFields::Lock() {
    for (int i = 0; i < Count(); ++i) Items(i)->Lock();
}

void TChartFields::Unlock() {
    for (int i = 0; i < Count(); ++i) Items(i)->Unlock();
}

TChartField* TChartFields::ScaleField(const TScale* Scale) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Scales().IndexOf(Scale) >= 0) return Items(i);
    return nullptr;
}

// Works as a toggle over all fields: if any scale is visible every one is hidden, otherwise every
// one is shown.
void TChartFields::HideScales() {
    bool anyVisible = false;
    for (int f = 0; f < Count(); ++f) {
        const TScales& scales = Items(f)->Scales();
        for (int s = 0; s < scales.Count(); ++s) anyVisible = anyVisible || scales.Items(s)->Visible();
    }
    for (int f = 0; f < Count(); ++f) {
        TScales& scales = Items(f)->Scales();
        for (int s = 0; s < scales.Count(); ++s) scales.Items(s)->SetVisible(!anyVisible);
    }
}

void TChartFields::ParentColorChanged() {
    for (int i = 0; i < Count(); ++i) Items(i)->ParentColorChanged();
}

// Only the colour changes; each pen keeps its width and style.
void TChartFields::SetGridColor(const QColor& Value) {
    for (int i = 0; i < Count(); ++i) {
        QPen p = Items(i)->GridPen();
        p.setColor(Value);
        Items(i)->SetGridPen(p);
    }
}

void TChartFields::Update(TCollectionItem*) {
    // Skipped while the chart is being destroyed, as fields leave the collection then.
    if (FChart->FDestroying) return;
    const int n = Count();
    for (int i = 0; i < n; ++i) Items(i)->Attach(FChart);
    for (int i = 0; i < n; ++i) {
        TChartField* f = Items(i);
        // The first field has nothing above it to resize against, so its splitter stays hidden.
        f->FSplitter->setVisible(i > 0);
        // While loading, stored percents are kept and the chart is flagged to apply them.
        // Otherwise shares become equal: four fields get 0.25 each.
        if (FChart->IsComponentLoading())
            FChart->FSetPercents = true;
        else
            f->FPercents = 1.0 / n;
        f->FSplitter->SetVertical(FChart->Orientation() == coVertical);
        f->FScales->SetOrientation(FChart->Orientation());
    }
    // Forty pixels per field in both directions, e.g. 160 by 160 for four fields.
    FChart->setMinimumSize(40 * n, 40 * n);
    FChart->FreeUnlinkedSeries();
    FChart->NotifyLegend(CM_CHARTCHANGED);
    FChart->Realign();
}

