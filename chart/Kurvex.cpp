/*
 * Runs the chart widget: it owns the X scale, the field collection and the series list, lays them
 * out, repaints them and routes the plot areas' mouse and wheel input. Layout goes through
 * AlignControls into ArrangeFields, which sizes the X strip and fields from their stored shares
 * and then places the value strips behind a common margin. Lock and Unlock nest by a counter; only
 * the outermost pair holds alignment and the X strip. Legend messages and caption updates are
 * dropped while the chart is loading, locked or being destroyed, or has no legend. Unlock and
 * Loaded each send CM_CHARTCHANGED afterwards.
 */
#include "Kurvex.h"

#include "ClassRegistry.h"
#include "DebugOutput.h"
#include "KXChartLayout.h"
#include "KXDirectPixels.h"
#include "KXFieldPainter.h"
#include "KXLegend.h"
#include "KXSeriesProjection.h"
#include "Menus.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace {
// Frame colour that paintEvent uses while the chart has focus.
const QColor BtnHighlightColor(0xFF, 0xFF, 0xFF);
}  // namespace

// --- TGraphion ---

TGraphion::TGraphion(QObject* AOwner)
    : TControl(AOwner),
      FSelection([this](double X) { return FXScale->Prj(X); }, [this](TXSpan Band) { RepaintXSpan(Band); }) {
    // Only a widget owner becomes the Qt parent; any other owner leaves the chart without one.
    if (auto* w = qobject_cast<QWidget*>(AOwner)) setParent(w);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    FXScale = new TScale(this);
    FXScale->SetIsMainScale(true);
    FXScale->Control()->show();
    connect(FXScale, &TScale::ScaleChanged, this, &TGraphion::XScaleChanged);
    connect(FXScale, &TScale::CaptionChanged, this, [this] { TextChanged(FXScale); });
    FFields = std::make_unique<TChartFields>(this);
    // Starting from the other orientation keeps SetOrientation from returning early, so the fields
    // are refreshed and the X scale gets its horizontal (bottom) alignment.
    FOrientation = coVertical;
    SetOrientation(coHorizontal);
}

TGraphion::~TGraphion() {
    // Set first so that RemoveSeries, TextChanged, NotifyLegend, AlignControls and
    // FreeUnlinkedSeries do nothing while the parts below are freed.
    FDestroying = true;
    // The series and the fields go before the control part: its end frees the
    // components the chart owns, and a series freed then would reach back
    // into a chart that is gone.
    FSeriesList.FreeAll();
    FFields.reset();
    delete FXScale;
    // Nulled because ForceRepaint and XScaleChanged check it before touching the strip.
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
    // Cleared so the first layout places the fields by their stored shares, not by their current
    // widget sizes.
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
    // While locked, InsertSeries neither repaints nor notifies the legend. The outermost Unlock
    // below sends one CM_CHARTCHANGED and NotifyLegend sends another.
    Lock();
    SetColor(Source.Color());
    SetCaption(Source.FCaption);
    SetOrientation(Source.FOrientation);
    FXScale->Assign(*Source.FXScale);
    // Clears this chart's own fields and series before the copies are added.
    New();
    for (int i = 0; i < Source.Fields().Count(); ++i) FFields->Add()->Assign(*Source.Fields().Items(i));
    FFields->Refresh();
    for (TSeries* src : Source.FSeriesList) {
        // Creates an object of the source series' dynamic class through its invokable constructor.
        // A result that is null or not a TSeries is deleted and skipped.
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

void TGraphion::InsertS(TSeries* Series) { FSeriesList.Insert(Series); }

void TGraphion::RemoveS(TSeries* Series) { FSeriesList.Remove(Series); }

void TGraphion::InsertSeries(TSeries* Series) {
    InsertS(Series);
    // A repaint and legend message are sent only outside a lock or a load; Unlock and Loaded send
    // the legend message later.
    if (!Locked() && !IsLoading()) {
        ForceRepaint();
        NotifyLegend(CM_CHARTCHANGED);
    }
}

void TGraphion::RemoveSeries(TSeries* Series) {
    RemoveS(Series);
    // During destruction only the list entry is removed.
    if (FDestroying) return;
    ForceRepaint();
    NotifyLegend(CM_CHARTCHANGED);
}

TChartField* TGraphion::GetScaleField(const TScale* Scale) const { return FFields->ScaleField(Scale); }

// Appends to Series without clearing it. A scale that belongs to no field, such as the X scale,
// adds nothing.
void TGraphion::GetScaleSeries(const TScale* Scale, std::vector<TSeries*>& Series) const {
    const TChartField* f = GetScaleField(Scale);
    if (!f) return;
    for (TSeries* s : FSeriesList)
        if (s->FieldID() == f->ID() && s->ScaleID() == Scale->ID()) Series.push_back(s);
}

void TGraphion::FreeUnlinkedSeries() {
    // Nothing is freed while loading or destroying.
    if (IsLoading() || FDestroying) return;
    FSeriesList.FreeUnlinked(*FFields);
}

void TGraphion::New() {
    FFields->Clear();
    FSeriesList.FreeAll();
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
    // Only the outermost Lock holds alignment and the X strip; nested calls just raise the count.
    if (FLockLevel++ == 0) {
        DisableAlign();
        if (FXScale->Control()) FXScale->Control()->Lock();
    }
}

void TGraphion::Unlock() {
    // An Unlock without a matching Lock is ignored.
    if (FLockLevel == 0) return;
    // The last Unlock releases the strip and re-enables alignment, then tells the legend.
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

void TGraphion::HideScales() { FFields->HideScales(); }

bool TGraphion::DeleteField(TChartField* Field) {
    // Refuses a null field, another chart's field, or the only remaining field.
    if (!Field || Field->Chart() != this || FFields->Count() < 2) return false;
    FFields->Delete(Field->Index());
    return true;
}

void TGraphion::FitScale(TScale* Scale) {
    if (!Scale) return;
    std::vector<TSeries*> series;
    GetScaleSeries(Scale, series);
    // Series are asked in list order, and the first one that reports a fit ends the search.
    for (TSeries* s : series)
        if (s->FitScale(*Scale)) break;
    ForceRepaint();
}

void TGraphion::SetOrientation(TChartOrientation Value) {
    // Setting the current orientation again neither refreshes the layout nor calls
    // OnChangeOrientation.
    if (Value == FOrientation) return;
    const TAlignHold hold(*this);  // one layout, when the fields and strips have turned
    FOrientation = Value;
    FFields->Refresh();
    FXScale->SetAlign(Value == coVertical ? saLeft : saBottom);
    if (OnChangeOrientation) OnChangeOrientation();
}

void TGraphion::SetSelection(double Start, double Stop) { FSelection.Set(Start, Stop); }

void TGraphion::RepaintXSpan(TXSpan Span) {
    const bool horizontal = FOrientation == coHorizontal;
    for (int i = 0; i < FFields->Count(); ++i) {
        TFieldClientBox* c = FFields->Items(i)->Client();
        if (!c) continue;
        // The span's bounds are inclusive: Lo 10 and Hi 12 repaint 3 columns (or rows when
        // vertical) across the whole plot area.
        if (horizontal) c->update(Span.Lo, 0, Span.Hi - Span.Lo + 1, c->height());
        else c->update(0, Span.Lo, c->width(), Span.Hi - Span.Lo + 1);
    }
}

// GetX picks the pixel coordinate that runs along X, and PrjBack turns it into an X value.
double TGraphion::GetXValue(int X, int Y) const { return FXScale->PrjBack(GetX(X, Y)); }

bool TGraphion::IsCursorOverValue(int X, int Y, double Value) const {
    if (std::isnan(Value)) return false;
    // Near means within SelectionSensitivity pixels of the value's projection; a NaN value, such
    // as an unset edge, is never near.
    return std::abs(GetX(X, Y) - FXScale->Prj(Value)) <= SelectionSensitivity;
}

void TGraphion::PrjSeries(TScale* Scale, double A, double B, const double* X, const double* Y, int Count,
                          QPoint* Points) const {
    ProjectSeriesPoints(*FXScale, *Scale, FOrientation == coHorizontal, A, B, X, Y, Count, Points);
}

void TGraphion::PrjSeriesValues(TScale* Scale, double A, double B, const double* X, const double* Y, int Count,
                                double* PX, double* PY) const {
    ProjectSeriesValues(*FXScale, *Scale, FOrientation == coHorizontal, A, B, X, Y, Count, PX, PY);
}

void TGraphion::AddSeriesPath(TLinePath& Path, TScale* Scale, double A, double B, const double* X, const double* Y,
                              int Count) const {
    AddProjectedPath(Path, *FXScale, *Scale, FOrientation == coHorizontal, A, B, X, Y, Count);
}

QColor TGraphion::GetGridColor() const {
    // With no fields yet, the button-face colour stands in.
    return FFields && FFields->Count() > 0 ? FFields->Items(0)->GridPen().color() : ColorToQColor(Colors::clBtnFace);
}

void TGraphion::SetGridColor(const QColor& Value) { FFields->SetGridColor(Value); }

void TGraphion::SetLegend(TGraphionLegend* Control) { FLegendControl = Control; }

void TGraphion::SetCaption(const QString& Value) {
    if (FCaption == Value) return;
    FCaption = Value;
    TextChanged(this);
    if (OnChangeCaption) OnChangeCaption();
}

void TGraphion::ColorChanged() {
    update();
    if (FFields) FFields->ParentColorChanged();
}

void TGraphion::SetBorderWidth(int Value) {
    // Clamped to 0..100, while the bevel width below is clamped to 1..100.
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
    // Shrinks by the frame width on every side: a 500×300 chart with width 3 gives 494×294 at
    // (3,3).
    return rect().adjusted(w, w, -w, -w);
}

void TGraphion::RequestRealign() { Realign(); }

void TGraphion::AlignControls() {
    if (FDestroying) return;
    // A throw leaves the geometry reached so far; the repaint below still runs.
    try {
        TControl::AlignControls();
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
    // PlotMargin combines the sum offsets of all fields into one indent.
    return PlotMargin(sums);
}

void TGraphion::ArrangeFields() {
    TScaleControl* xstrip = FXScale->Control();
    // The widgets paint nothing until the layout ends, however it ends.
    FFields->Lock();
    xstrip->Lock();
    // The guard also runs when a step throws, so the strip and fields are never left locked. The
    // QPointer keeps it from unlocking a strip that was destroyed meanwhile.
    const auto unlock = qScopeGuard([&Fields = *FFields, strip = QPointer<TScaleControl>(xstrip)] {
        if (strip) strip->Unlock();
        Fields.Unlock();
    });
    const QRect inner = InnerRect();
    const int n = FFields->Count();
    const bool horizontal = FOrientation == coHorizontal;
    // When horizontal, the X offset comes from the margins after the fields are placed. When
    // vertical, the X strip runs down the side and takes the current margin first.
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
        // Widget sizes are read only after MarkSetPercents, for example after a splitter drag.
        if (FSetPercents) sizes[static_cast<size_t>(i)] = FFields->Items(i)->Size();
    }
    const TFieldsLayout layout = LayoutFields({inner, horizontal, FXScale->GetSize(), percents, sizes, FSetPercents});
    xstrip->setGeometry(layout.XStrip);
    for (int i = 0; i < n; ++i) {
        TChartField* f = FFields->Items(i);
        // Splitter i lies before field i, so the first field has none; raise keeps it above the
        // field panels.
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
    // The whole widget is filled, as WA_OpaquePaintEvent requires.
    FillRectFast(p, rect(), QtColor());
    // The border width shows the focus.
    QRect r = rect();
    FFrame.Paint(p, r, palette(), hasFocus() ? BtnHighlightColor : QtColor());
}

void TGraphion::contextMenuEvent(QContextMenuEvent* e) { PopupChartMenu(this, PopupMenu(), e); }

void TGraphion::SetPrompt(const QString& Text) {
    if (!FPrompt) {
        // An empty text with no label yet creates nothing.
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
    // Placed inside the frame, 2 pixels in from the inner corner.
    FPrompt->move(InnerRect().topLeft() + QPoint(2, 2));
    FPrompt->setVisible(!Text.isEmpty());
    FPrompt->raise();
}

QWidget* TGraphion::PromptControl() const { return FPrompt; }

// A hidden prompt reads as empty.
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
            // The press carries its X value and whether it lies on the start or stop edge, so the
            // selection can move an edge instead of starting a new span.
            FSelection.Press(GetXValue(X, Y), IsCursorOverValue(X, Y, FSelection.Start()),
                             IsCursorOverValue(X, Y, FSelection.Stop()));
            return;
        }
        // another button while the left one is held drops the selection
        if (Buttons & Qt::LeftButton) FSelection.Clear();
    }
    // A label hit takes the press before the series and the handler see it.
    if (FSeriesList.DeleteLabelAt(*Field, QPoint(X, Y))) {
        Field->Repaint();
        return;
    }
    // OnMouseDown is offered the press only when no series claimed it.
    const bool claimed = FSeriesList.MouseDown(*Field, FXScale, Button, Shift, QPoint(X, Y));
    if (!claimed && OnMouseDown) {
        if (OnMouseDown(Field, Button, Shift, X, Y)) return;
    }
    if (claimed) Field->Repaint();
}

void TGraphion::FieldMouseMove(TChartField* Field, Qt::MouseButtons, Qt::KeyboardModifiers Shift, int X, int Y,
                               bool Captured) {
    if (FSelectionMode) {
        // The cursor is reset on every move. It shows a resize shape only over a selection edge
        // while nothing is being dragged.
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
    // OnSelectionChanged fires only when Release reports a change.
    if (FSelectionMode && Button == Qt::LeftButton && FSelection.Release() && OnSelectionChanged) OnSelectionChanged();
    if (OnMouseUp) OnMouseUp(Field, Button, Shift, X, Y);
}

void TGraphion::FieldWheel(const QPoint& Delta) {
    if (!FXScale->Control()) return;
    // Up or sideways, a notch slides the window by a twentieth of its span.
    const int delta = Delta.y() != 0 ? Delta.y() : Delta.x();
    // Delta is scaled to notches: 240 units make 2.0.
    if (delta != 0) FXScale->Control()->MouseWheelScale(Qt::AltModifier, QPoint(), delta / 120.0);
}

// Registers the three classes by name with the class registry.
WK_REGISTER_CLASS(TGraphion)
WK_REGISTER_CLASS(TRLineSeries)
WK_REGISTER_CLASS(TMemChartTable)
