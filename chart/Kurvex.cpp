#include "Kurvex.h"

#include "ClassRegistry.h"
#include "DebugOutput.h"
#include "KXChartLayout.h"
#include "KXDirectPixels.h"
#include "KXFieldPainter.h"
#include "KXLegend.h"
#include "KXLinePath.h"
#include "Menus.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>

namespace {
// Holds the chart's layout for a scope; the last hold given back lays it out.
class TAlignHold {
public:
    explicit TAlignHold(TControl& Control) : FControl(Control) { FControl.DisableAlign(); }
    ~TAlignHold() { FControl.EnableAlign(); }
    TAlignHold(const TAlignHold&) = delete;
    TAlignHold& operator=(const TAlignHold&) = delete;

private:
    TControl& FControl;
};

// Rounds to the nearest integer, ties to even, as std::nearbyint does in the default
// floating-point mode, without a library call; for |v| <= 1e9. Adding 1.5 × 2^52
// leaves the integer in the low bits.
inline int RoundHalfEven(double v) {
    const double shifted = v + 6755399441055744.0;
    std::int64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    return static_cast<int>(bits);
}
const QColor BtnHighlightColor(0xFF, 0xFF, 0xFF);
}  // namespace

// --- TGraphion ---

TGraphion::TGraphion(QObject* AOwner)
    : TControl(AOwner),
      FSelection([this](double X) { return FXScale->Prj(X); }, [this](TXSpan Band) { RepaintXSpan(Band); }) {
    if (auto* w = qobject_cast<QWidget*>(AOwner)) setParent(w);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    FXScale = new TScale(this);
    FXScale->SetIsMainScale(true);
    FXScale->Control()->show();
    connect(FXScale, &TScale::ScaleChanged, this, &TGraphion::XScaleChanged);
    connect(FXScale, &TScale::CaptionChanged, this, [this] { TextChanged(FXScale); });
    FFields = std::make_unique<TChartFields>(this);
    FOrientation = coVertical;
    SetOrientation(coHorizontal);
}

TGraphion::~TGraphion() {
    FDestroying = true;
    // The series and the fields go before the control part: its end frees the
    // components the chart owns, and a series freed then would reach back
    // into a chart that is gone.
    while (!FSeriesList.empty()) {
        TSeries* s = FSeriesList.back();
        FSeriesList.pop_back();
        s->FChart = nullptr;
        delete s;
    }
    FFields.reset();
    delete FXScale;
    FXScale = nullptr;
    // the legend must not touch the chart any more; it only compares the address
    if (FLegendControl) SendWKMessage(FLegendControl, CM_CHARTDESTROYED, QVariant::fromValue<QObject*>(this));
}

void TGraphion::Loaded() {
    // Laid out once, at the end, with the series and scales resolved.
    const TAlignHold hold(*this);
    TControl::Loaded();
    for (TSeries* s : FSeriesList) s->ResolveIDs();
    NotifyLegend(CM_CHARTCHANGED);
    FSetPercents = false;
    FXScale->Changed();
    for (int i = 0; i < FFields->Count(); ++i) {
        TScales& sc = FFields->Items(i)->Scales();
        for (int k = 0; k < sc.Count(); ++k) sc.Items(k)->Changed();
    }
    FFields->Refresh();
}

void TGraphion::GetChildren(const std::function<void(TComponentBase*)>& proc, TComponentBase* root) {
    TControl::GetChildren(proc, root);
    // Every series is written inside its chart, whoever owns it: the chart
    // commands make them owned by the chart, the review by the form.
    for (TSeries* s : FSeriesList) proc(s);
}

void TGraphion::Assign(const TGraphion& Source) {
    if (&Source == this) return;
    Lock();
    SetColor(Source.Color());
    SetCaption(Source.FCaption);
    SetOrientation(Source.FOrientation);
    FXScale->Assign(*Source.FXScale);
    New();
    for (int i = 0; i < Source.Fields().Count(); ++i) FFields->Add()->Assign(*Source.Fields().Items(i));
    FFields->Refresh();
    for (TSeries* src : Source.FSeriesList) {
        QObject* o = src->metaObject()->newInstance(Q_ARG(QObject*, this));
        auto* s = qobject_cast<TSeries*>(o);
        if (!s) {
            delete o;
            continue;
        }
        InsertSeries(s);
        s->Assign(*src);
    }
    Unlock();
    NotifyLegend(CM_CHARTCHANGED);
}

void TGraphion::InsertS(TSeries* Series) {
    if (!Series || std::find(FSeriesList.begin(), FSeriesList.end(), Series) != FSeriesList.end()) return;
    if (Series->Chart() && Series->Chart() != this) Series->Chart()->RemoveS(Series);
    Series->setParent(this);
    Series->SetChart(this);
    FSeriesList.push_back(Series);
}

void TGraphion::FreeSeries(TSeries* Series) {
    RemoveS(Series);
    delete Series;
}

void TGraphion::RemoveS(TSeries* Series) {
    const auto it = std::find(FSeriesList.begin(), FSeriesList.end(), Series);
    if (it == FSeriesList.end()) return;
    FSeriesList.erase(it);
    Series->FChart = nullptr;
    if (Series->parent() == this) Series->setParent(nullptr);
}

void TGraphion::InsertSeries(TSeries* Series) {
    InsertS(Series);
    if (!Locked() && !IsLoading()) {
        ForceRepaint();
        NotifyLegend(CM_CHARTCHANGED);
    }
}

void TGraphion::RemoveSeries(TSeries* Series) {
    RemoveS(Series);
    if (FDestroying) return;
    ForceRepaint();
    NotifyLegend(CM_CHARTCHANGED);
}

TSeries* TGraphion::GetSeries(int Index) const {
    if (Index < 0 || Index >= GetSeriesCount()) return nullptr;
    return FSeriesList[static_cast<size_t>(Index)];
}

TChartField* TGraphion::GetScaleField(const TScale* Scale) const {
    for (int i = 0; i < FFields->Count(); ++i)
        if (FFields->Items(i)->Scales().IndexOf(Scale) >= 0) return FFields->Items(i);
    return nullptr;
}

void TGraphion::GetScaleSeries(const TScale* Scale, std::vector<TSeries*>& Series) const {
    const TChartField* f = GetScaleField(Scale);
    if (!f) return;
    for (TSeries* s : FSeriesList)
        if (s->FieldID() == f->ID() && s->ScaleID() == Scale->ID()) Series.push_back(s);
}

void TGraphion::FreeUnlinkedSeries() {
    if (IsLoading() || FDestroying) return;
    for (size_t i = FSeriesList.size(); i-- > 0;) {
        TSeries* s = FSeriesList[i];
        TChartField* f = FFields->FindItemID(s->FieldID());
        TScale* sc = f && s->ScaleID() != -1 ? f->Scales().FindItemID(s->ScaleID()) : nullptr;
        if (!f || (s->ScaleID() != -1 && !sc)) {
            FreeSeries(s);
            continue;
        }
        s->FFieldInd = f->Index();
        s->FScaleInd = sc ? sc->Index() : -1;
    }
}

void TGraphion::New() {
    FFields->Clear();
    while (!FSeriesList.empty()) FreeSeries(FSeriesList.back());
    FFields->Refresh();
}

void TGraphion::ForceRepaint() {
    update();
    if (FXScale && FXScale->Control()) FXScale->Control()->update();
    for (int i = 0; i < FFields->Count(); ++i) FFields->Items(i)->Repaint();
}

void TGraphion::XScaleChanged() {
    if (FXScale && FXScale->Control()) FXScale->Control()->update();
    for (int i = 0; i < FFields->Count(); ++i)
        if (TFieldClientBox* c = FFields->Items(i)->Client()) c->update();
}

void TGraphion::SeriesPaintRequest(TSeries* Series) {
    if (TChartField* f = FFields->FindItemID(Series->FieldID())) f->Repaint();
}

void TGraphion::Changed() {
    ForceRepaint();
    NotifyLegend(CM_CHARTCHANGED);
}

void TGraphion::SetShowCheckboxes(bool Value) {
    FShowCheckboxes = Value;
    Changed();
}

void TGraphion::Lock() {
    if (FLockLevel++ == 0) {
        DisableAlign();
        if (FXScale->Control()) FXScale->Control()->Lock();
    }
}

void TGraphion::Unlock() {
    if (FLockLevel == 0) return;
    if (--FLockLevel == 0) {
        if (FXScale->Control()) FXScale->Control()->Unlock();
        EnableAlign();
        NotifyLegend(CM_CHARTCHANGED);
    }
}

void TGraphion::ClearLabels() {
    try {
        for (TSeries* s : FSeriesList) s->Labels().Clear();
    } catch (const std::exception& e) {
        // a menu command: the labels freed so far are gone, the rest stay
        DebugOutput(QStringLiteral("TGraphion.ClearLabels: ") + QString::fromUtf8(e.what()));
    }
    ForceRepaint();
}

void TGraphion::HideScales() {
    bool anyVisible = false;
    for (int f = 0; f < FFields->Count(); ++f) {
        const TScales& scales = FFields->Items(f)->Scales();
        for (int s = 0; s < scales.Count(); ++s) anyVisible = anyVisible || scales.Items(s)->Visible();
    }
    for (int f = 0; f < FFields->Count(); ++f) {
        TScales& scales = FFields->Items(f)->Scales();
        for (int s = 0; s < scales.Count(); ++s) scales.Items(s)->SetVisible(!anyVisible);
    }
}

bool TGraphion::DeleteField(TChartField* Field) {
    if (!Field || Field->Chart() != this || FFields->Count() < 2) return false;
    FFields->Delete(Field->Index());
    return true;
}

void TGraphion::FitScale(TScale* Scale) {
    if (!Scale) return;
    std::vector<TSeries*> series;
    GetScaleSeries(Scale, series);
    for (TSeries* s : series)
        if (s->FitScale(*Scale)) break;
    ForceRepaint();
}

void TGraphion::SetOrientation(TChartOrientation Value) {
    if (Value == FOrientation) return;
    {
        const TAlignHold hold(*this);
        FOrientation = Value;
        FFields->Refresh();
        FXScale->SetAlign(Value == coVertical ? saLeft : saBottom);
        if (OnChangeOrientation) OnChangeOrientation();
    }
}

void TGraphion::SetSelection(double Start, double Stop) { FSelection.Set(Start, Stop); }

void TGraphion::RepaintXSpan(TXSpan Span) {
    const bool horizontal = FOrientation == coHorizontal;
    for (int i = 0; i < FFields->Count(); ++i) {
        TFieldClientBox* c = FFields->Items(i)->Client();
        if (!c) continue;
        if (horizontal) c->update(Span.Lo, 0, Span.Hi - Span.Lo + 1, c->height());
        else c->update(0, Span.Lo, c->width(), Span.Hi - Span.Lo + 1);
    }
}

double TGraphion::GetXValue(int X, int Y) const { return FXScale->PrjBack(GetX(X, Y)); }

bool TGraphion::IsCursorOverValue(int X, int Y, double Value) const {
    if (std::isnan(Value)) return false;
    return std::abs(GetX(X, Y) - FXScale->Prj(Value)) <= SelectionSensitivity;
}

void TGraphion::PrjSeries(TScale* Scale, double A, double B, const double* X, const double* Y, int Count,
                          QPoint* Points) const {
    if (A == 0) A = 1;
    const bool transform = A != 1 || B != 0;
    const bool log = Scale->StepType() == sttLogarithmic;
    TScaleControl* strip = Scale->Control();
    const int length = strip ? (FOrientation == coHorizontal ? strip->height() : strip->width()) : Scale->Length();
    const TScale& xs = *FXScale;
    TScaleControl* xstrip = xs.Control();
    const int xlength = xstrip ? (FOrientation == coHorizontal ? xstrip->width() : xstrip->height()) : xs.Length();
    // Loop invariants read once: this runs for every record of every live series on every tick.
    const double yMin = Scale->Min(), yPix = static_cast<double>(Scale->PixPerVal());
    const double yLogMin = log && yMin > 0 ? std::log10(yMin) : 0;
    const bool yInverted = Scale->InternalInverted();
    const long long yFar = length - Scale->BackOffset() - 1, yNear = Scale->Offset();
    const double xMin = xs.Min(), xPix = static_cast<double>(xs.PixPerVal());
    const bool xInverted = xs.InternalInverted();
    const int xFar = xlength - xs.BackOffset() - xs.Offset() - 1;
    const bool horizontal = FOrientation == coHorizontal;
    for (int i = 0; i < Count; ++i) {
        int e;
        double y = Y[i];
        if (std::isnan(y)) {
            e = -1;
        } else {
            if (transform) y = A * y + B;
            double raw;
            if (log) raw = y > 0 && yMin > 0 ? (std::log10(y) - yLogMin) * yPix : -1;
            else raw = (y - yMin) * yPix;
            // An infinite value keeps its side (clamped below); only a fault has none.
            if (std::isnan(raw)) {
                e = 3000;
            } else {
                const long long r = RoundHalfEven(std::clamp(raw, -1e9, 1e9));
                const long long p = yInverted ? yFar - r : r + yNear;
                e = static_cast<int>(std::clamp<long long>(p, -3000, 3000));
            }
        }
        double xraw = (X[i] - xMin) * xPix;
        if (std::isnan(xraw)) xraw = -3000;
        int xp = static_cast<int>(RoundHalfEven(std::clamp(xraw, -3000.0, 3000.0)));
        if (xInverted) xp = xFar - xp;
        Points[i] = horizontal ? QPoint(xp, e) : QPoint(e, xp);
    }
}

void TGraphion::PrjSeriesValues(TScale* Scale, double A, double B, const double* X, const double* Y, int Count,
                                double* PX, double* PY) const {
    if (A == 0) A = 1;
    const bool transform = A != 1 || B != 0;
    const bool horizontal = FOrientation == coHorizontal;
    const bool log = Scale->StepType() == sttLogarithmic;
    // Minus infinity along the value strip: where the logarithm of zero lies.
    const double lowEnd = Scale->InternalInverted() ? HUGE_VAL : -HUGE_VAL;
    for (int i = 0; i < Count; ++i) {
        const double y = transform ? A * Y[i] + B : Y[i];
        // On a logarithmic scale a value at or below zero lies below every positive one.
        const double e = log && y <= 0 ? lowEnd : Scale->PrjValue(y), x = FXScale->PrjValue(X[i]);
        PX[i] = horizontal ? x : e;
        PY[i] = horizontal ? e : x;
    }
}

void TGraphion::AddSeriesPath(TLinePath& Path, TScale* Scale, double A, double B, const double* X, const double* Y,
                              int Count) const {
    if (A == 0) A = 1;
    double kx = 0, cx = 0, ky = 0, cy = 0;
    if (FXScale->LinearPrj(kx, cx) && Scale->LinearPrj(ky, cy)) {
        // A and B fold into the value mapping, so values become pixels inside the path's loop.
        const double k = ky * A, c = ky * B + cy;
        if (FOrientation == coHorizontal) Path.AddMapped(X, kx, cx, Y, k, c, Count);
        else Path.AddMapped(Y, k, c, X, kx, cx, Count);
        return;
    }
    constexpr int Block = 256;
    double px[Block], py[Block];
    for (int done = 0; done < Count; done += Block) {
        const int n = std::min(Count - done, Block);
        PrjSeriesValues(Scale, A, B, X + done, Y + done, n, px, py);
        Path.Add(px, py, n);
    }
}

QColor TGraphion::GetGridColor() const {
    return FFields && FFields->Count() > 0 ? FFields->Items(0)->GridPen().color() : ColorToQColor(Colors::clBtnFace);
}

void TGraphion::SetGridColor(const QColor& Value) {
    for (int i = 0; i < FFields->Count(); ++i) {
        QPen p = FFields->Items(i)->GridPen();
        p.setColor(Value);
        FFields->Items(i)->SetGridPen(p);
    }
}

void TGraphion::SetLegend(TGraphionLegend* Control) { FLegendControl = Control; }

void TGraphion::SetCaption(const QString& Value) {
    if (FCaption == Value) return;
    FCaption = Value;
    TextChanged(this);
    if (OnChangeCaption) OnChangeCaption();
}

void TGraphion::ColorChanged() { update(); }

void TGraphion::SetBorderWidth(int Value) {
    FFrame.BorderWidth = std::clamp(Value, 0, 100);
    FrameChanged();
}

void TGraphion::SetBevelInner(TPanel::TBevelCut Value) {
    FFrame.Inner = Value;
    FrameChanged();
}

void TGraphion::SetBevelOuter(TPanel::TBevelCut Value) {
    FFrame.Outer = Value;
    FrameChanged();
}

void TGraphion::SetBevelWidth(int Value) {
    FFrame.BevelWidth = std::clamp(Value, 1, 100);
    FrameChanged();
}

void TGraphion::SetBorderStyle(TPanel::TBorderStyle Value) {
    FFrame.Border = Value;
    FrameChanged();
}

void TGraphion::FrameChanged() {
    Realign();
    update();
}

void TGraphion::TextChanged(QObject* Obj) {
    if (IsLoading() || Locked() || FDestroying || !FLegendControl) return;
    FLegendControl->ObjectTextChanged(Obj);
}

void TGraphion::NotifyLegend(int Message, QObject*) {
    if (IsLoading() || Locked() || FDestroying || !FLegendControl) return;
    SendWKMessage(FLegendControl, Message);
}

QRect TGraphion::InnerRect() const {
    const int w = FFrame.Width();
    return rect().adjusted(w, w, -w, -w);
}

void TGraphion::RequestRealign() { Realign(); }

namespace {
// The locks of the chart's widgets for one layout, given back however it
// ends, so that a failure cannot leave the chart unpainted.
class TLayoutLocks {
public:
    TLayoutLocks(TChartFields& Fields, TScaleControl* XStrip) : FFields(Fields), FXStrip(XStrip) {
        FFields.Lock();
        if (FXStrip) FXStrip->Lock();
    }
    ~TLayoutLocks() {
        if (FXStrip) FXStrip->Unlock();
        FFields.Unlock();
    }
    TLayoutLocks(const TLayoutLocks&) = delete;
    TLayoutLocks& operator=(const TLayoutLocks&) = delete;

private:
    TChartFields& FFields;
    QPointer<TScaleControl> FXStrip;
};
}  // namespace

void TGraphion::AlignControls() {
    TControl::AlignControls();
    if (FDestroying) return;
    try {
        ArrangeFields();
    } catch (const std::exception& e) {
        // the chart keeps the geometry it reached and paints it; the next layout starts afresh
        DebugOutput(QStringLiteral("TGraphion.AlignControls: ") + QString::fromUtf8(e.what()));
    }
    ForceRepaint();
}

int TGraphion::FieldsMargin() {
    std::vector<int> sums;
    sums.reserve(static_cast<size_t>(FFields->Count()));
    for (int i = 0; i < FFields->Count(); ++i) sums.push_back(FFields->Items(i)->GetSumOffset());
    return PlotMargin(sums);
}

void TGraphion::ArrangeFields() {
    TScaleControl* xstrip = FXScale->Control();
    const TLayoutLocks locks(*FFields, xstrip);
    const QRect inner = InnerRect();
    const int n = FFields->Count();
    const bool horizontal = FOrientation == coHorizontal;
    if (horizontal) {
        FXScale->SetLength(inner.width());
    } else {
        FXScale->SetOffset(FieldsMargin());
        FXScale->SetLength(inner.height());
    }
    std::vector<double> percents(static_cast<size_t>(n));
    std::vector<int> sizes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        percents[static_cast<size_t>(i)] = FFields->Items(i)->FPercents;
        if (FSetPercents) sizes[static_cast<size_t>(i)] = FFields->Items(i)->Size();
    }
    const TFieldsLayout layout = LayoutFields({inner, horizontal, FXScale->GetSize(), percents, sizes, FSetPercents});
    xstrip->setGeometry(layout.XStrip);
    for (int i = 0; i < n; ++i) {
        TChartField* f = FFields->Items(i);
        if (i > 0) {
            f->FSplitter->setGeometry(layout.Splitters[static_cast<size_t>(i)]);
            f->FSplitter->raise();
        }
        f->FControl->setGeometry(layout.Fields[static_cast<size_t>(i)]);
    }
    // Sizes the user set become the shares kept on later resizes.
    if (FSetPercents && layout.Room > 0)
        for (int i = 0; i < n; ++i) FFields->Items(i)->FPercents = static_cast<double>(FFields->Items(i)->Size()) / layout.Room;
    FSetPercents = false;
    const int margin = FieldsMargin();
    if (horizontal) FXScale->SetOffset(margin);
    FFields->ArrangeScales(margin);
}

void TGraphion::paintEvent(QPaintEvent*) {
    QPainter p(this);
    FillRectFast(p, rect(), QtColor());
    // The border width shows the focus.
    QRect r = rect();
    FFrame.Paint(p, r, palette(), hasFocus() ? BtnHighlightColor : QtColor());
}

void TGraphion::contextMenuEvent(QContextMenuEvent* e) {
    auto* menu = qobject_cast<TPopupMenu*>(PopupMenu());
    if (!menu || !menu->AutoPopup()) {
        e->ignore();
        return;
    }
    menu->Popup(this, e->globalPos());
    e->accept();
}

void TGraphion::SetPrompt(const QString& Text) {
    if (!FPrompt) {
        if (Text.isEmpty()) return;
        // Drawn as a tool tip is, but it does not go when the mouse moves.
        FPrompt = new QLabel(this);
        FPrompt->setForegroundRole(QPalette::ToolTipText);
        FPrompt->setBackgroundRole(QPalette::ToolTipBase);
        FPrompt->setAutoFillBackground(true);
        FPrompt->setFrameShape(QFrame::Box);
        FPrompt->setMargin(2);
        FPrompt->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    FPrompt->setText(Text);
    FPrompt->adjustSize();
    FPrompt->move(InnerRect().topLeft() + QPoint(2, 2));
    FPrompt->setVisible(!Text.isEmpty());
    FPrompt->raise();
}

QWidget* TGraphion::PromptControl() const { return FPrompt; }

QString TGraphion::Prompt() const { return FPrompt && !FPrompt->isHidden() ? FPrompt->text() : QString(); }

void TGraphion::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

void TGraphion::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

void TGraphion::FieldPaintRequest(TChartField* Field, QPainter& DC) { PaintPlotArea(*this, *Field, DC); }

// --- mouse ---

void TGraphion::FieldMouseDown(TChartField* Field, Qt::MouseButton Button, Qt::MouseButtons Buttons,
                               Qt::KeyboardModifiers Shift, int X, int Y) {
    if (FSelectionMode) {
        if (Button == Qt::LeftButton) {
            FSelection.Press(GetXValue(X, Y), IsCursorOverValue(X, Y, FSelection.Start()),
                             IsCursorOverValue(X, Y, FSelection.Stop()));
            return;
        }
        // another button while the left one is held drops the selection
        if (Buttons & Qt::LeftButton) FSelection.Clear();
    }
    const int fieldID = Field->ID();
    for (TSeries* s : FSeriesList) {
        if (s->FieldID() != fieldID) continue;
        TLabelsList& labels = s->Labels();
        for (int i = 0; i < labels.Count(); ++i) {
            if (labels.GetLabel(i)->TextRect.contains(X, Y)) {
                labels.Delete(i);
                Field->Repaint();
                return;
            }
        }
    }
    bool claimed = false;
    const std::vector<TSeries*> series = FSeriesList;
    for (TSeries* s : series) {
        if (s->FieldID() != fieldID) continue;
        TScale* scale = s->ScaleID() == -1 ? nullptr : Field->Scales().FindItemID(s->ScaleID());
        if (!scale) continue;
        try {
            claimed = s->MouseDown(FXScale, scale, Button, Shift, X, Y) || claimed;
        } catch (const std::exception& e) {
            // one series failing to take the click leaves the others theirs
            DebugOutput(QStringLiteral("TGraphion.FieldMouseDown: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!claimed && OnMouseDown) {
        if (OnMouseDown(Field, Button, Shift, X, Y)) return;
    }
    if (claimed) Field->Repaint();
}

void TGraphion::FieldMouseMove(TChartField* Field, Qt::MouseButtons, Qt::KeyboardModifiers Shift, int X, int Y,
                               bool Captured) {
    if (FSelectionMode) {
        Field->Client()->unsetCursor();
        if (Captured) {
            FSelection.DragTo(GetXValue(X, Y));
        } else if (IsCursorOverValue(X, Y, FSelection.Start()) || IsCursorOverValue(X, Y, FSelection.Stop())) {
            Field->Client()->setCursor(FOrientation == coVertical ? Qt::SizeVerCursor : Qt::SizeHorCursor);
        }
    }
    if (OnMouseMove) OnMouseMove(Field, Shift, X, Y);
}

void TGraphion::FieldMouseUp(TChartField* Field, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
    if (FSelectionMode && Button == Qt::LeftButton && FSelection.Release() && OnSelectionChanged) OnSelectionChanged();
    if (OnMouseUp) OnMouseUp(Field, Button, Shift, X, Y);
}

void TGraphion::FieldWheel(const QPoint& Delta) {
    if (!FXScale->Control()) return;
    // Up or sideways, a notch slides the window by a twentieth of its span.
    const int delta = Delta.y() != 0 ? Delta.y() : Delta.x();
    if (delta != 0) FXScale->Control()->MouseWheelScale(Qt::AltModifier, QPoint(), delta / 120.0);
}

WK_REGISTER_CLASS(TGraphion)
WK_REGISTER_CLASS(TRLineSeries)
WK_REGISTER_CLASS(TMemChartTable)
