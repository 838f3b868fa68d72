/*
 * Implements the label list, the bookkeeping that ties a series to a chart field and scale, and a
 * line series over two table arrays. Field and scale are stored as indexes and resolved to
 * identities through the chart. Setters store a value and report through Changed, which asks the
 * chart to paint this series and, outside loading, signals a text change. The line series links
 * its arrays by ID on each use, feeds chunks of points into a reused TLinePath, and pins a label
 * where a left press meets the line, interpolating between two neighbouring points.
 */
#include "KXSeries.h"

#include "Formatting.h"
#include "Kurvex.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <exception>

int LabelsCapacity = 20;

namespace {
const QColor BtnShadowColor(0xA0, 0xA0, 0xA0);
const QColor BtnHighlightColor(0xFF, 0xFF, 0xFF);
constexpr int ChunkPoints = 3000;
}  // namespace

// --- TLabelsList ---

void TLabelsList::Add(std::unique_ptr<TChartLabel> Label) {
    // A capacity of 0 or less means no limit; at capacity 20 the 21st label erases the first, the
    // oldest.
    if (FCapacity > 0 && Count() >= FCapacity) FItems.erase(FItems.begin());
    FItems.push_back(std::move(Label));
}

void TLabelsList::Add(double X, double Y, const QString& Text, const QColor& Color) {
    Add(std::make_unique<TChartLabel>(X, Y, Text, Color));
}

void TLabelsList::Delete(int Index) {
    if (Index < 0 || Index >= Count()) return;
    FItems.erase(FItems.begin() + Index);
}

void TLabelsList::Remove(const TChartLabel* Label) {
    const auto it = std::find_if(FItems.begin(), FItems.end(), [Label](const auto& p) { return p.get() == Label; });
    if (it != FItems.end()) FItems.erase(it);
}

// --- TSeries ---

TSeries::TSeries(QObject* AOwner) : TComponent(AOwner), FPen(new TPen(this)), FLabels(LabelsCapacity) {
    connect(FPen, &TPersistent::Changed, this, &TSeries::Changed);
}

TComponentBase* TSeries::GetParentComponent() const { return FChart.data(); }

void TSeries::SetParentComponent(TComponentBase* Parent) {
    auto* chart = Parent ? qobject_cast<TGraphion*>(Parent->Self()) : nullptr;
    // Re-parenting to the same chart does nothing, so it is not removed and inserted again.
    if (chart == FChart) return;
    if (FChart) FChart->RemoveSeries(this);
    if (chart) chart->InsertSeries(this);
    // A series read inside a chart belongs to the chart, as the chart's
    // commands make it; a named one stays with the root, where references
    // find it by its name.
    if (chart && IsLoading() && Name().isEmpty() && Owner() != chart) SetOwner(chart);
}

TSeries::~TSeries() {
    if (FChart) FChart->RemoveSeries(this);
}

bool TSeries::Loading() const { return FChart && FChart->IsComponentLoading(); }

TScale* TSeries::GetScale() const {
    if (!FChart) return nullptr;
    TChartField* field = FChart->Fields().FindItemID(FFieldID);
    return field ? field->Scales().FindItemID(FScaleID) : nullptr;
}

void TSeries::ResolveIDs() {
    if (!FChart) return;
    try {
        // An index out of range sets the field ID to -1 and leaves the scale ID as it was; a
        // negative scale index means no scale (-1), one past the field's scales gives -2.
        if (FFieldInd >= 0 && FFieldInd < FChart->Fields().Count()) {
            TChartField* f = FChart->Fields().Items(FFieldInd);
            FFieldID = f->ID();
            if (FScaleInd < 0) FScaleID = -1;
            else if (FScaleInd < f->Scales().Count()) FScaleID = f->Scales().Items(FScaleInd)->ID();
            else FScaleID = -2;  // a scale that does not exist: the chart frees the series
        } else {
            FFieldID = -1;
        }
    } catch (const std::exception&) {
    }
}

void TSeries::SetChart(TGraphion* Value) {
    FChart = Value;
    // Only a non-negative field index is resolved; otherwise the identities stay as they were.
    if (FChart && FFieldInd >= 0) ResolveIDs();
}

void TSeries::Assign(const TSeries& Source) {
    FCaption = Source.FCaption;
    FID = Source.FID;
    FXID = Source.FXID;
    FFieldInd = Source.FFieldInd;
    FScaleInd = Source.FScaleInd;
    FPen->Assign(Source.FPen);
    // Identities are resolved against this series' own chart, since the source's indexes may name
    // different fields here.
    if (FChart) ResolveIDs();
    Changed();
}

void TSeries::SetFieldInd(int Value) {
    // Without a chart any value is kept as it is and checked later by ResolveIDs.
    if (!FChart) {
        FFieldInd = Value;
        return;
    }
    try {
        // An index out of range is ignored and the old index kept.
        if (Value < 0 || Value >= FChart->Fields().Count()) return;
        FFieldInd = Value;
        FFieldID = FChart->Fields().Items(Value)->ID();
        if (!Loading()) {
            FChart->ForceRepaint();
            FChart->NotifyLegend(CM_CHARTCHANGED);
        }
    } catch (const std::exception&) {
    }
}

void TSeries::SetScaleInd(int Value) {
    if (!FChart) {
        FScaleInd = Value;
        return;
    }
    try {
        TChartField* f = FChart->Fields().FindItemID(FFieldID);
        // The scale index is checked against the field found by the current field identity, so the
        // field must be set first; a negative value stores ID -1, no scale.
        if (!f || Value >= f->Scales().Count()) return;
        FScaleInd = Value;
        FScaleID = Value < 0 ? -1 : f->Scales().Items(Value)->ID();
        // Unlike SetFieldInd, the repaint also waits while the chart is locked.
        if (!Loading() && !FChart->Locked()) {
            FChart->ForceRepaint();
            FChart->NotifyLegend(CM_CHARTCHANGED);
        }
    } catch (const std::exception&) {
    }
}

void TSeries::SetCaption(const QString& Value) {
    FCaption = Value;
    if (FChart && !Loading()) FChart->TextChanged(this);
}

void TSeries::SetFID(const QVariant& Value) {
    FID = Value;
    Changed();
}

void TSeries::SetFXID(const QVariant& Value) {
    FXID = Value;
    Changed();
}

void TSeries::SetPen(const QPen& Value) {
    const QColor c = Value.color();
    // Signals are blocked so that the colour and width changes lead to one Changed call, at the
    // end; only the red, green and blue parts are passed on.
    FPen->blockSignals(true);
    FPen->SetColor(RGBToColor(c.red(), c.green(), c.blue()));
    FPen->SetWidth(Value.width());
    FPen->blockSignals(false);
    Changed();
}

void TSeries::Changed() {
    if (!FChart) return;
    FChart->SeriesPaintRequest(this);
    if (!Loading()) FChart->TextChanged(this);
}

// The base series takes no presses.
bool TSeries::MouseDown(TScale*, TScale*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { return false; }

void TSeries::GetLabels(TLabelRefs& List, TScale* Scale, const QRect& Rect) {
    if (!FChart) return;
    const QColor color = QueryLabelColor();
    const bool horizontal = FChart->Orientation() == coHorizontal;
    for (int i = 0; i < FLabels.Count(); ++i) {
        TChartLabel* l = FLabels.GetLabel(i);
        const int xp = FChart->XScale()->Prj(l->X);
        // Without a scale the label is placed at -3000, far off any ordinary plot area.
        const int yp = Scale ? Scale->Prj(l->Y) : -3000;
        // On a vertical chart the X value runs down the second coordinate.
        l->Position = horizontal ? QPoint(xp, yp) : QPoint(yp, xp);
        if (!Rect.contains(l->Position)) continue;
        // A transparent label colour keeps each label's own colour; the base series returns black
        // and so recolours every label.
        if (color != QColor(Qt::transparent)) l->Color = color;
        List.push_back(l);
    }
}

// --- TRLineSeries ---

TRLineSeries::TRLineSeries(QObject* AOwner) : TSeries(AOwner) { FCaption = QStringLiteral("Line"); }

// The arrays are looked up by ID on each call; both must exist for the series to draw or take
// presses.
bool TRLineSeries::Link() {
    if (!FTable) {
        FArray = FXArray = nullptr;
        return false;
    }
    FArray = FTable->GetArrayByID(FID);
    FXArray = FTable->GetArrayByID(FXID);
    return FArray && FXArray;
}

void TRLineSeries::SetTable(TChartTable* Value) {
    FTable = Value;
    Changed();
}

void TRLineSeries::SetUseScaleColor(bool Value) {
    FUseScaleColor = Value;
    Changed();
}

void TRLineSeries::Assign(const TSeries& Source) {
    if (auto* l = qobject_cast<const TRLineSeries*>(&Source)) {
        FLFormat = l->FLFormat;
        FTable = l->FTable;
        FUseScaleColor = l->FUseScaleColor;
    }
    TSeries::Assign(Source);
}

void TRLineSeries::Paint(QPainter& DC, TScale* Scale, QImage*) {
    // Cleared first so that any early return leaves no chunks from an older paint.
    FLastChunks.clear();
    if (!FChart || !Scale || !Link()) return;
    // The scale's colour is copied into the pen with signals blocked, so that painting does not
    // ask for another paint through Changed.
    if (FUseScaleColor && FPen->Color() != Scale->PenColorValue()) {
        FPen->blockSignals(true);
        FPen->SetColor(Scale->PenColorValue());
        FPen->blockSignals(false);
    }
    QPen pen = Pen();
    // The line is drawn one pixel wide; FPath.Draw gives it its width by drawing it again with an
    // offset.
    pen.setWidth(1);
    pen.setCosmetic(true);
    DC.setPen(pen);
    DC.setBrush(Qt::NoBrush);
    const int count = std::min(FArray->GetCount(), FXArray->GetCount());
    if (count < 2) return;
    TScale& xs = *FChart->XScale();
    const bool vertical = FChart->Orientation() == coVertical;
    TChartField* field = FChart->Fields().FindItemID(FFieldID);
    // The path is clipped to the field's client rectangle, or to the painter's window when the
    // field has none.
    FPath.Begin(field && field->Client() ? field->Client()->rect() : DC.window(), vertical);
    int p = 0, q = 0, lastDrawn = -1;
    // Neighbouring chunks share an end index: 7000 points give [0,3000], [3000,6000], [6000,6999];
    // lastDrawn equal to p tells AddChunk that the chunk continues the one drawn before.
    while (q < count - 1) {
        q = std::min(q + ChunkPoints, count - 1);
        if (p >= q) break;
        // Whether a chunk is drawn depends only on the X values at its two ends.
        const double a = FXArray->GetValue(p).Value, b = FXArray->GetValue(q).Value;
        const bool touches = (a >= xs.Min() && a <= xs.Max()) || (b >= xs.Min() && a <= xs.Max()) ||
                             (a < xs.Min() && b > xs.Max());
        if (touches) {
            try {
                AddChunk(xs, *Scale, p, q, vertical, lastDrawn == p);
                FLastChunks.emplace_back(p, q);
                lastDrawn = q;
            } catch (const std::exception&) {
                // A chunk that fails breaks the path and leaves lastDrawn as it was, so the next
                // chunk starts a new line rather than joining across the gap.
                FPath.Break();
            }
        }
        p = q;
    }
    // A thick line is the same line drawn again, moved across the X direction.
    FPath.Draw(DC, FPen->Width(), vertical ? QPoint(1, 0) : QPoint(0, 1));
}

void TRLineSeries::AddChunk(TScale& XScale, TScale& Scale, int P, int Q, bool Vertical, bool Continues) {
    // A chunk that continues the one before shares its first point with that one's last.
    if (Continues) ++P;
    else FPath.Break();
    const size_t n = static_cast<size_t>(Q - P + 1);
    // Linear scales over arrays kept in one block: values become pixels inside the path's loop.
    double kx = 0, cx = 0, ky = 0, cy = 0;
    const double* xs = FXArray->ContiguousValues();
    const double* ys = FArray->ContiguousValues();
    // The direct path needs both arrays in one block and both scales linear; otherwise the values
    // are projected into the reused buffers.
    if (xs && ys && XScale.LinearPrj(kx, cx) && Scale.LinearPrj(ky, cy)) {
        if (Vertical) FPath.AddMapped(ys + P, ky, cy, xs + P, kx, cx, static_cast<int>(n));
        else FPath.AddMapped(xs + P, kx, cx, ys + P, ky, cy, static_cast<int>(n));
        return;
    }
    // The buffers only grow, so later paints reuse them.
    if (FPrjX.size() < n) {
        FPrjX.resize(n);
        FPrjY.resize(n);
    }
    XScale.PrjValues(*FXArray, P, Q, FPrjX.data());
    Scale.PrjValues(*FArray, P, Q, FPrjY.data());
    if (Vertical) FPath.Add(FPrjY.data(), FPrjX.data(), static_cast<int>(n));
    else FPath.Add(FPrjX.data(), FPrjY.data(), static_cast<int>(n));
}

bool TRLineSeries::MouseDown(TScale* XScale, TScale* Scale, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                             int X, int Y) {
    if (Button != Qt::LeftButton || !FChart || !XScale || !Scale || !Link()) return false;
    // On a vertical chart the coordinates are swapped so that X runs along the X axis.
    if (FChart->Orientation() == coVertical) std::swap(X, Y);
    const int count = std::min(FArray->GetCount(), FXArray->GetCount());
    if (count < 2) return false;
    int prev = XScale->Prj(FXArray->GetValue(0).Value);
    int found = -1, d0 = 0, d1 = 0;
    for (int i = 1; i < count; ++i) {
        const int d = XScale->Prj(FXArray->GetValue(i).Value);
        // Finds the first segment whose projected ends lie on opposite sides of the pressed pixel.
        if ((d >= X) != (prev >= X)) {
            found = i;
            d0 = prev;
            d1 = d;
            break;
        }
        prev = d;
    }
    if (found < 0) return false;
    const double x0 = FXArray->GetValue(found - 1).Value, x1 = FXArray->GetValue(found).Value;
    const double y0 = FArray->GetValue(found - 1).Value, y1 = FArray->GetValue(found).Value;
    double x = x0, y = y0;
    if (d0 != d1) {
        // With d0=100, d1=110 and X=104, t is 0.4, so x and y lie 40% of the way from point
        // found-1 to point found; equal pixels take point found-1.
        const double t = std::fabs(static_cast<double>(X - d0)) / std::fabs(static_cast<double>(d1 - d0));
        x = x0 + (x1 - x0) * t;
        y = y0 + (y1 - y0) * t;
    }
    // Without Shift the press must fall within 7 pixels of the interpolated value; with Shift any
    // height pins a label.
    if (!(Shift & Qt::ShiftModifier) && std::abs(Scale->Prj(y) - Y) > 7) return false;
    if (std::isnan(y)) return false;
    FLabels.Add(x, y, FormatFloat(FLFormat, y), Pen().color());
    return true;
}

void TRLineSeries::GetLabels(TLabelRefs& List, TScale* Scale, const QRect& Rect) {
    if (Link()) {
        const int n = FXArray->GetCount();
        if (n == 0) {
            FLabels.Clear();
        } else {
            const double first = FXArray->GetValue(0).Value, last = FXArray->GetValue(n - 1).Value;
            // Walking backwards keeps the indexes still to be visited valid while labels are
            // deleted; labels whose X lies outside the first and last X values go.
            for (int i = FLabels.Count() - 1; i >= 0; --i) {
                const double x = FLabels.GetLabel(i)->X;
                if (x < first || x > last) FLabels.Delete(i);
            }
        }
    }
    TSeries::GetLabels(List, Scale, Rect);
}

void TRLineSeries::PaintIcon(QPainter& DC, const QRect& Box) {
    // An unlinked series is shown as a raised box; the pen's line is drawn in both cases.
    if (!Link()) {
        DC.fillRect(Box, BtnShadowColor);
        DC.setPen(BtnHighlightColor);
        DC.drawLine(Box.topLeft(), Box.topRight());
        DC.drawLine(Box.topLeft(), Box.bottomLeft());
        DC.setPen(Qt::black);
        DC.drawLine(Box.bottomLeft(), Box.bottomRight());
        DC.drawLine(Box.topRight(), Box.bottomRight());
    }
    // The inset grows with the pen width so a thick line keeps clear of the box's edges.
    const int inset = FPen->Width() + 2;
    const int y = Box.center().y();
    DC.setPen(Pen());
    DC.drawLine(Box.left() + inset, y, Box.right() - inset, y);
}
