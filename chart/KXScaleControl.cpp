/*
 * Implements the painting and mouse handling of scale strips, of the control they build on, and of
 * the bar between fields. TFastControl::paintEvent skips painting while locked, fills the area
 * unless the subclass covers every pixel, then calls PaintOn and swallows std::exception.
 * TScaleControl turns wheel and drag gestures into SetMinMax calls on its TScale, picking which
 * end moves from the third of the strip under the mouse. A drag is begun in mousePressEvent
 * (BeginMoveScale), applied in mouseMoveEvent (MoveScale) and ended in mouseReleaseEvent, which
 * calls Changed once. Vertical strips can copy their caption and marks from a cached image keyed
 * on everything they are drawn from, and a static count tracks drags in progress across all
 * strips.
 */
#include "KXScaleControl.h"

#include "DebugOutput.h"
#include "Formatting.h"
#include "KXCursors.h"
#include "KXDirectPixels.h"
#include "KXScale.h"
#include "Kurvex.h"
#include "Menus.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <exception>

namespace {
// Side in pixels of the square check box, at the strip's top-left corner, or bottom-left on a
// vertical strip.
constexpr int CheckboxSize = 13;
}

// --- TFastControl ---

TFastControl::TFastControl(QWidget* Parent) : QWidget(Parent), FColor(Qt::white) {
    // Qt then skips erasing the background, so paintEvent must fill or cover every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFastControl::Unlock() {
    // The count never goes below zero, and only the release of the last lock asks for a repaint,
    // so nested Lock/Unlock pairs repaint once.
    if (FLockCount > 0 && --FLockCount == 0) update();
}

void TFastControl::SetColor(const QColor& Value) {
    FColor = Value;
    update();
}

void TFastControl::paintEvent(QPaintEvent*) {
    // While any lock is held the paint is skipped; the Unlock that brings the count to zero asks
    // for another.
    if (FLockCount > 0 || width() <= 0 || height() <= 0) return;
    QPainter p(this);
    // The fill is skipped when PaintOn overwrites every pixel anyway, as a cached vertical strip
    // does.
    if (FAutoFill && !PaintsWholeArea(p)) FillRectFast(p, rect(), FillColor());
    try {
        PaintOn(p);
    } catch (const std::exception&) {
        // painting never raises; what was drawn so far stays
    }
}

// --- TScaleControl ---

int TScaleControl::FCaptureCount = 0;

// A strip destroyed mid-drag gives back its share of the static count, so AnyHoldsCapture does not
// stay true.
TScaleControl::~TScaleControl() { SetDragging(false); }

void TScaleControl::SetDragging(bool Value) {
    // Only a change of state moves the count, so repeated calls with the same value keep
    // FCaptureCount balanced.
    if (Value == FDragging) return;
    FDragging = Value;
    FCaptureCount += Value ? 1 : -1;
}

TScaleControl::TScaleControl(QWidget* Parent, TScale* Scale) : TFastControl(Parent), FParentScale(Scale) {
    // Moves then arrive without a button held, which mouseMoveEvent uses to set the cursor for the
    // third under the mouse.
    setMouseTracking(true);
}

QColor TScaleControl::FillColor() const {
    // A field's colour wins over the chart's; the control's own colour is used when neither
    // ancestor is found.
    if (auto* field = qobject_cast<TFieldControl*>(parentWidget())) return field->Field()->Color();
    if (TGraphion* c = Chart()) return c->QtColor();
    return Color();
}

TGraphion* TScaleControl::Chart() const {
    // Every ancestor is tried, so a strip nested in a field still finds its chart.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* c = qobject_cast<TGraphion*>(w)) return c;
    return nullptr;
}

// Without a scale the strip counts as horizontal.
bool TScaleControl::Vertical() const { return FParentScale && IsVerticalAlign(FParentScale->GetAlign()); }

void TScaleControl::setText(const QString& Value) {
    // Equal text returns early, so the chart is not told of a change.
    if (FText == Value) return;
    FText = Value;
    if (TGraphion* c = Chart()) c->TextChanged(FParentScale);
    update();
}

void TScaleControl::AdjustScale() {
    if (!FParentScale) return;
    TScale& s = *FParentScale;
    s.FAdjusted = false;
    const bool vertical = Vertical();
    // The scale's length is taken from the strip along its direction before GetSize, since the
    // thickness may depend on it.
    s.SetLength(vertical ? height() : width());
    const int thickness = s.GetSize();
    const int current = vertical ? width() : height();
    // A strip of no length (a scale just hidden or shown is given zero size) is
    // placed again by the chart's layout, whatever its thickness.
    if (thickness != current || (vertical ? height() : width()) <= 0) {
        if (vertical) resize(thickness, height()); else resize(width(), thickness);
        if (TGraphion* c = Chart()) c->RequestRealign();
    }
    update();
}

void TScaleControl::resizeEvent(QResizeEvent* e) {
    TFastControl::resizeEvent(e);
    if (!FParentScale) return;
    FParentScale->SetLength(Vertical() ? height() : width());
    if (!FParentScale->Adjusted()) FParentScale->Adjust();
}

bool TScaleControl::ShowCheckbox() const {
    // A check box is shown only on strips inside a field, and only when the chart enables check
    // boxes.
    if (!qobject_cast<TFieldControl*>(parentWidget())) return false;
    TGraphion* c = Chart();
    return c && c->ShowCheckboxes();
}

QRect TScaleControl::GetCheckboxRect() const {
    QRect r(0, 0, CheckboxSize, CheckboxSize);
    // With height 200, moveBottom(199) puts the box on rows 187 to 199.
    if (Vertical()) r.moveBottom(height() - 1);
    return r;
}

// Splits the usable length between Offset and BackOffset into thirds: length 300 with no offsets
// and Pos 150 gives floor(1.5) = 1, the middle; positions before Offset give negatives, clamped to
// 0, and those past the end are clamped to 2.
int TScaleControl::MouseAt(int Pos) const {
    if (!FParentScale) return 1;
    const int length = Vertical() ? height() : width();
    const double usable = length - FParentScale->Offset() - FParentScale->BackOffset();
    // A strip with no usable length answers 1, the middle part.
    if (usable <= 0) return 1;
    const int part = static_cast<int>(std::floor((Pos - FParentScale->Offset()) / usable * 3));
    return std::clamp(part, 0, 2);
}

int TScaleControl::GetClickedAt(const QPoint& Pos) const {
    if (!FParentScale) return 1;
    // A fixed-size scale always works on part 1, so both ends move and the window only slides.
    if (FParentScale->StepType() == sttFixedSize) return 1;
    const int part = MouseAt(Along(Pos));
    // On an inverted scale the thirds are mirrored: a press in the first third works on part 2.
    return FParentScale->InternalInverted() ? 2 - part : part;
}

void TScaleControl::MouseWheelScale(Qt::KeyboardModifiers Shift, const QPoint& MousePos, bool Up) {
    // One whole notch in either direction.
    MouseWheelScale(Shift, MousePos, Up ? 1.0 : -1.0);
}

void TScaleControl::MouseWheelScale(Qt::KeyboardModifiers Shift, const QPoint& MousePos, double Notches) {
    // Nothing happens without a scale, for zero notches, or while the left button is held during a
    // drag.
    if (!FParentScale || Notches == 0 || (QGuiApplication::mouseButtons() & Qt::LeftButton)) return;
    TScale& s = *FParentScale;
    // Alt forces part 1, so both ends move and the window slides without zooming.
    const int part = (Shift & Qt::AltModifier) ? 1 : GetClickedAt(MousePos);
    // A logarithmic scale zooms and slides in decades, as it is drawn.
    const bool log = s.StepType() == sttLogarithmic;
    // log10 needs both ends positive; otherwise the wheel does nothing on a logarithmic scale.
    if (log && !(s.Min() > 0 && s.Max() > 0)) return;
    double mn = log ? std::log10(s.Min()) : s.Min();
    double mx = log ? std::log10(s.Max()) : s.Max();
    // One notch moves an end by a twentieth of what is shown; a step up moves towards smaller values.
    double d = -(mx - mn) / 20 * Notches;
    if (s.InternalInverted()) d = -d;
    if (part == 0 || part == 1) mn += d;
    if (part == 1 || part == 2) mx += d;
    if (log) {
        mn = std::pow(10.0, mn);
        mx = std::pow(10.0, mx);
    }
    try {
        s.SetMinMax(mn, mx);
    } catch (const std::exception& e) {
        // a range the scale refuses leaves it as it was; the wheel goes on
        DebugOutput(QStringLiteral("TScaleControl.MouseWheelScale: ") + QString::fromUtf8(e.what()));
    }
}

// Records the start of a drag; every later MoveScale is measured from it, so rounding does not
// build up over many moves.
void TScaleControl::BeginMoveScale(int X, int Y) {
    if (!FParentScale) return;
    TScale& s = *FParentScale;
    FDrag.Pos = Vertical() ? Y : X;
    FDrag.DataOfs = s.DataOffset();
    FDrag.Range = s.VisibleRange();
    // A tenth of the scale's step: four pixels of drag move the range by this much.
    FDrag.Step = s.Step() / 10;
    FDrag.Part = GetClickedAt(QPoint(X, Y));
    // The previous position is set to the press, so a move event at the same point is not taken as
    // movement.
    FPrevX = X;
    FPrevY = Y;
}

void TScaleControl::MoveScale(int MPos) {
    if (!FParentScale) return;
    TScale& s = *FParentScale;
    const bool log = s.StepType() == sttLogarithmic;
    const double n = FDrag.Pos - MPos;
    // Pressed at 100 and moved to 80 with FDrag.Step 1: n = 20 and d = 20 / 4 * 1 = 5, so the
    // moved ends rise by 5; on a log scale the same drag moves them by half a decade.
    double d = log ? n / 4 / 10 : n / 4 * FDrag.Step;
    if (s.InternalInverted()) d = -d;
    // The starting range is rebuilt from MinLimit and the offset saved at the press.
    double mn = s.MinLimit() + FDrag.DataOfs;
    double mx = mn + FDrag.Range;
    auto move = [&](double v) { return log ? std::pow(10.0, std::log10(v) + d) : v + d; };
    // Snaps to a whole scale step (FDrag.Step * 10), e.g. 37 to 40 with step 10, or on a log scale
    // to a whole power of ten; a zero step leaves the value as it is.
    auto round = [&](double v) {
        if (log) return std::pow(10.0, std::nearbyint(std::log10(v)));
        const double step = FDrag.Step * 10;
        return step > 0 ? std::nearbyint(v / step) * step : v;
    };
    const int part = FDrag.Part;
    if (part == 0 || part == 1) mn = move(mn);
    if (part == 1 || part == 2) mx = move(mx);
    // Only a single moved end snaps; a slid window (part 1) keeps its exact position.
    if (FDrag.Round) {
        if (part == 0) mn = round(mn);
        if (part == 2) mx = round(mx);
    }
    try {
        s.SetMinMax(mn, mx);
    } catch (const std::exception& e) {
        // a range the scale refuses leaves it as it was; the drag goes on
        DebugOutput(QStringLiteral("TScaleControl.MoveScale: ") + QString::fromUtf8(e.what()));
    }
}

void TScaleControl::mousePressEvent(QMouseEvent* e) {
    // Focus goes to the parent, never to the strip, and is given even for presses the strip then
    // ignores.
    if (parentWidget()) parentWidget()->setFocus();
    if (!FParentScale) return;
    TScale& s = *FParentScale;
    const QPoint pos = e->position().toPoint();
    if (e->button() != Qt::LeftButton) return;
    // Ctrl with the left button starts a reorder instead of a drag; mouseReleaseEvent finishes it.
    if (e->modifiers() & Qt::ControlModifier) {
        FReordering = true;
        return;
    }
    if (ShowCheckbox() && GetCheckboxRect().contains(pos)) {
        s.SetChecked(!s.Checked());
        return;
    }
    // A drag starts only on a scale that reports itself Correct; whether its end snaps is fixed by
    // Shift at the press.
    if (!s.Correct()) return;
    BeginMoveScale(pos.x(), pos.y());
    FDrag.Round = e->modifiers() & Qt::ShiftModifier;
    SetDragging(true);
}

void TScaleControl::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!FParentScale || e->button() != Qt::LeftButton) return;
    TScale& s = *FParentScale;
    // Any drag state is cleared, without Changed, before the double click acts.
    SetDragging(false);
    // The second press of a double click on the check box is a press on the box like the first.
    if (ShowCheckbox() && GetCheckboxRect().contains(e->position().toPoint())) {
        s.SetChecked(!s.Checked());
        return;
    }
    // The menu's default item, when there is one, takes the place of the reset, with this strip
    // set as the popup component.
    if (TPopupMenu* menu = s.PopupMenu()) {
        if (QAction* item = menu->DefaultItem()) {
            menu->SetPopupComponent(this);
            item->trigger();
            return;
        }
    }
    // Without a default item the range goes back to the scale's defaults.
    s.SetMinMax(s.DefaultMin(), s.DefaultMax());
}

void TScaleControl::mouseMoveEvent(QMouseEvent* e) {
    if (!FParentScale) return;
    const QPoint pos = e->position().toPoint();
    if (ShowCheckbox() && GetCheckboxRect().contains(pos)) {
        // Over the check box the cursor falls back to the inherited one.
        unsetCursor();
        return;
    }
    const int prev = Vertical() ? FPrevY : FPrevX;
    // A move that does not change the position along the strip is ignored and leaves the previous
    // position as it was.
    if (Along(pos) == prev) return;
    // The range follows only while the left button is held and this strip began the drag.
    if ((e->buttons() & Qt::LeftButton) && FDragging) {
        MoveScale(Along(pos));
    } else {
        int part = MouseAt(Along(pos));
        // The cursor shows the part a press would work on: offset scales show part 2, fixed-size
        // scales part 1 as GetClickedAt answers.
        if (FParentScale->StepType() == sttOffset) part = 2;
        if (FParentScale->StepType() == sttFixedSize) part = 1;
        setCursor(ChartCursor((Vertical() ? crVertMin : crHorMin) + part));
    }
    // Stored only after the move has been handled, for the check above on the next event.
    FPrevX = pos.x();
    FPrevY = pos.y();
}

void TScaleControl::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !FParentScale) return;
    if (FReordering) {
        FReordering = false;
        // Dropping a value strip on another strip of the same field takes that strip's place.
        QWidget* parent = parentWidget();
        // The strip under the release point is found in the parent's coordinates.
        auto* target = parent ? qobject_cast<TScaleControl*>(parent->childAt(mapToParent(e->position().toPoint()))) : nullptr;
        // The target must be another strip whose scale belongs to the same collection, and that
        // collection must be a TScales.
        if (target && target != this && target->FParentScale && FParentScale->Collection() &&
            FParentScale->Collection() == target->FParentScale->Collection())
            if (auto* scales = qobject_cast<TScales*>(FParentScale->Collection()))
                scales->Move(FParentScale->Index(), target->FParentScale->Index());
        return;
    }
    if (FDragging) {
        SetDragging(false);
        // Changed is signalled once at the end of a drag, not on each move.
        FParentScale->Changed();
    }
}

void TScaleControl::wheelEvent(QWheelEvent* e) {
    // 120 units are one notch; touchpads and fine wheels send parts of one. A sideways
    // delta (a tilt wheel, or Alt with the wheel on X11) slides the window.
    const QPoint delta = e->angleDelta();
    const QPoint pos = e->position().toPoint();
    // A delta of 120 is one notch, 60 half of one; both axes are handled, so a diagonal delta
    // zooms and slides at once.
    if (delta.y() != 0) MouseWheelScale(e->modifiers(), pos, delta.y() / 120.0);
    // Alt is added so that the sideways delta works on part 1 and slides the window.
    if (delta.x() != 0) MouseWheelScale(e->modifiers() | Qt::AltModifier, pos, delta.x() / 120.0);
    // Accepted even when nothing changed, so the wheel is not passed on to the parent.
    e->accept();
}

void TScaleControl::contextMenuEvent(QContextMenuEvent* e) {
    TPopupMenu* menu = FParentScale ? FParentScale->PopupMenu() : nullptr;
    // A strip without a menu of its own shows none (not the chart's under it).
    e->accept();
    // A menu with AutoPopup off is not shown either, though the event is accepted.
    if (!menu || !menu->AutoPopup()) return;
    menu->Popup(this, e->globalPos());
}

// --- painting ---

void TScaleControl::PaintOn(QPainter& DC) {
    // Caption and marks come either from the cached picture or from direct drawing; the check box
    // and display value are always drawn on top afterwards and never enter the picture.
    if (!FParentScale) return;
    TScale& s = *FParentScale;
    DC.setFont(s.Font());
    DC.setBrush(Qt::NoBrush);
    DC.setPen(s.PenColor());
    try {
        // Marks are drawn only on a scale that is Correct and visible, and the check box only
        // together with them.
        const bool marks = s.Correct() && s.VisibleScale();
        if (!PaintVerticalCached(DC, marks)) {
            if (s.ShowCaption()) PaintCaption(DC);
            if (marks) {
                if (Vertical()) PaintVertical(DC, VerticalMarks(QFontMetrics(DC.font())));
                else PaintHorizontal(DC);
            }
        }
        if (marks && ShowCheckbox()) PaintCheckbox(DC);
        PaintDisplayValue(DC);
    } catch (const std::exception& e) {
        // painting never raises: what was drawn so far stays
        DebugOutput(QStringLiteral("TScaleControl.PaintOn: ") + QString::fromUtf8(e.what()));
    }
}

namespace {
// Characters that take half a line in a stacked caption.
bool HalfLine(QChar c) { return QStringLiteral(",-.=_").contains(c); }

// "a-b" with a line height of 14 is 14 + 7 + 14 = 35 pixels.
int StackedHeight(const QString& caption, int lineHeight) {
    int total = 0;
    for (QChar c : caption) total += HalfLine(c) ? lineHeight / 2 : lineHeight;
    return total;
}

// A caption stacked one character a line that is taller than its strip is
// drawn smaller, down to 6 pixels a line, so that none of it is cut off.
QFont StackedCaptionFont(QFont font, const QString& caption, int height) {
    // Shrinks by one pixel at a time until the column fits or the font reaches 6 pixels, at which
    // point it is left as it is.
    while (StackedHeight(caption, QFontMetrics(font).height()) > height) {
        const int pixels = QFontInfo(font).pixelSize();
        if (pixels <= 6) break;
        font.setPixelSize(pixels - 1);
    }
    return font;
}
}  // namespace

void TScaleControl::PaintCaption(QPainter& DC) {
    const QString caption = FParentScale->Caption();
    if (!Vertical()) {
        const QFontMetrics fm(DC.font());
        // A caption wider than the strip is left-aligned so that its start stays visible.
        int flags = fm.horizontalAdvance(caption) < width() ? Qt::AlignHCenter : Qt::AlignLeft;
        flags |= FParentScale->GetAlign() == saBottom ? Qt::AlignBottom : Qt::AlignTop;
        DC.drawText(rect(), flags | Qt::TextSingleLine, caption);
        return;
    }
    // One character a line, top down, centred on half the width of "W".
    DC.save();
    DC.setFont(StackedCaptionFont(DC.font(), caption, height()));
    const QFontMetrics fm(DC.font());
    const int th = fm.height();
    // The column is centred vertically; a column still taller than the strip starts at the top.
    int y = std::max(0, (height() - StackedHeight(caption, th)) / 2);
    // Each character is centred on the same x, so narrow and wide ones line up in one column.
    const int cx = fm.horizontalAdvance(QLatin1Char('W')) / 2;
    for (QChar c : caption) {
        const int w = fm.horizontalAdvance(c);
        DC.drawText(cx - w / 2, y + fm.ascent(), QString(c));
        y += HalfLine(c) ? th / 2 : th;
    }
    DC.restore();
}

void TScaleControl::PaintHorizontal(QPainter& DC) {
    TScale& s = *FParentScale;
    const QFontMetrics fm(DC.font());
    const bool bottom = s.GetAlign() == saBottom;
    const int captionH = s.ShowCaption() ? fm.height() : 0;
    // On a bottom strip the axis is at y 5 with ticks rising above it and labels below; on a top
    // strip it lies under the caption and label rows with ticks going down.
    const int base = bottom ? 5 : captionH + fm.height();
    auto tick = [&](int p, int len) {
        if (bottom) DC.drawLine(p, 5 - len, p, base);
        else DC.drawLine(p, base, p, base + len);
    };
    // Marks count only between the two offsets, ends included.
    const int lo = s.Offset(), hi = width() - s.BackOffset();
    const int subCount = s.SubTicksCount();
    int prevPos = 0, prevHalf = -1;
    s.WalkMarks([&](int p) { return p >= lo && p <= hi; },
                [&](int p) {
                    if (p >= lo && p <= hi) {
                        tick(p, 5);
                        const QString label = s.GetLabel();
                        const int half = fm.horizontalAdvance(label) / 2;
                        // A label cut by the edge reads as another value ("2-99" of "30-12-99").
                        const bool fits = p - half >= 0 && p - half + fm.horizontalAdvance(label) <= width();
                        // A label is drawn only when it fits whole in the strip and stays clear of
                        // the last drawn one: with halves of 10 and 12, it needs more than 12 + 11
                        // + 1 = 24 pixels of gap, so labels 20 apart drop the second.
                        if (fits && (prevHalf < 0 || half + (prevHalf + 1) + 1 < std::abs(p - prevPos))) {
                            const int top = bottom ? base + 1 : captionH;
                            DC.drawText(p - half, top + fm.ascent(), label);
                            prevPos = p;
                            prevHalf = half;
                        }
                    }
                    // Sub-ticks are stepped back from each mark, even a mark outside lo..hi, and
                    // each is checked on its own; with n = 4, the ticks k = 1..3 are drawn and k =
                    // 2 is the long one.
                    double mark = s.CurrentMark();
                    const int n = s.SubTicksCount() > 0 ? s.SubTicksCount() : subCount;
                    for (int k = 1; k < n; ++k) {
                        mark -= s.SubStep();
                        const int sp = s.GetMarkPos(mark);
                        if (sp >= lo && sp <= hi) tick(sp, k == n / 2 ? 4 : 2);
                    }
                });
    // The axis line is drawn last, over the tick ends.
    DC.drawLine(lo, base, hi + 1, base);
}

// Builds the marks as a list instead of drawing them, so the same list serves as part of the cache
// key and as the drawing instructions.
std::vector<TScaleControl::TMarkStep> TScaleControl::VerticalMarks(const QFontMetrics& Fm) const {
    TScale& s = *FParentScale;
    std::vector<TMarkStep> steps;
    const int w = width();
    const int base = w - 5;
    const int lo = s.Offset(), hi = height() - s.BackOffset();
    int prevPos = 0;
    bool first = true;
    s.WalkMarks([&](int p) { return p >= lo && p < hi; },
                [&](int p) {
                    if (p >= lo && p < hi) {
                        steps.push_back({QLine(base, p, w, p), {}});
                        // A label is kept only for the first mark and for marks more than a font
                        // height from the last kept one.
                        if (first || std::abs(p - prevPos) > Fm.height()) {
                            // A zero-length line carries only the label's anchor: the axis x and
                            // the mark's y.
                            steps.push_back({QLine(base, p, base, p), s.GetLabel()});
                            prevPos = p;
                            first = false;
                        }
                    }
                    double mark = s.CurrentMark();
                    const int n = s.SubTicksCount();
                    for (int k = 1; k < n; ++k) {
                        mark -= s.SubStep();
                        const int sp = s.GetMarkPos(mark);
                        if (sp >= lo && sp < hi) steps.push_back({QLine(base, sp, k == n / 2 ? w - 1 : w - 3, sp), {}});
                    }
                });
    steps.push_back({QLine(base, lo, base, hi + 1), {}});
    return steps;
}

void TScaleControl::PaintVertical(QPainter& DC, const std::vector<TMarkStep>& Marks) {
    const QFontMetrics fm(DC.font());
    for (const TMarkStep& m : Marks) {
        if (m.Label.isEmpty()) {
            DC.drawLine(m.Line);
            continue;
        }
        const int p = m.Line.y1();
        // Right-aligned 2 pixels left of the axis and centred vertically on the mark.
        DC.drawText(m.Line.x1() - 2 - fm.horizontalAdvance(m.Label), p - fm.height() / 2 + fm.ascent(), m.Label);
    }
}

QImage::Format TScaleControl::PictureFormat(const QPainter& DC) const {
    // The picture holds the control's fill, which must hide what lies below.
    if (!FParentScale || !Vertical() || !AutoFill() || FillColor().alpha() != 255) return QImage::Format_Invalid;
    // Caching works only where PixelExactImage returns the image the painter draws on.
    const QImage* image = PixelExactImage(DC);
    // A copied picture blends nothing: only over an opaque or premultiplied image, drawn over.
    if (!image || image->format() == QImage::Format_ARGB32 || devicePixelRatio() != 1 ||
        DC.compositionMode() != QPainter::CompositionMode_SourceOver)
        return QImage::Format_Invalid;
    return image->format();
}

bool TScaleControl::PaintsWholeArea(const QPainter& DC) const { return PictureFormat(DC) != QImage::Format_Invalid; }

bool TScaleControl::PaintVerticalCached(QPainter& DC, bool Marks) {
    const QImage::Format format = PictureFormat(DC);
    if (format == QImage::Format_Invalid) return false;
    try {
        TScale& s = *FParentScale;
        TStripPicture key{size(),           logicalDpiX(), logicalDpiY(),    format, FillColor(),
                          DC.pen().color(), DC.font(),     s.ShowCaption(), s.Caption(), {}};
        if (Marks) key.Marks = VerticalMarks(QFontMetrics(DC.font()));
        // The picture is redrawn only when some input to it (size, dpi, format, colours, font,
        // caption or marks) has changed.
        if (!FPictureKey || !(*FPictureKey == key)) {
            QImage picture(size(), format);
            // Fonts measured in points come out at the widget's size.
            picture.setDotsPerMeterX(std::lround(key.DpiX / 0.0254));
            picture.setDotsPerMeterY(std::lround(key.DpiY / 0.0254));
            picture.fill(key.Fill);
            QPainter p(&picture);
            p.setFont(DC.font());
            p.setPen(DC.pen());
            p.setBrush(Qt::NoBrush);
            if (key.ShowCaption) PaintCaption(p);
            if (Marks) PaintVertical(p, key.Marks);
            p.end();
            FPicture = std::move(picture);
            FPictureKey = std::move(key);
        }
    } catch (...) {
        // The control was not filled before: it is now, and the error goes on.
        FPictureKey.reset();
        FillRectFast(DC, rect(), FillColor());
        throw;
    }
    DC.drawImage(QPoint(0, 0), FPicture);
    return true;
}

// Mirrors PaintCaption's placement, so the display value can be kept off the caption.
QRect TScaleControl::CaptionRect(const QFontMetrics& Fm) const {
    if (!FParentScale || !FParentScale->ShowCaption()) return {};
    const QString caption = FParentScale->Caption();
    if (!Vertical()) {
        const int w = std::min(Fm.horizontalAdvance(caption), width());
        const int left = w < width() ? (width() - w) / 2 : 0;
        const int top = FParentScale->GetAlign() == saBottom ? height() - Fm.height() : 0;
        return {left, top, w, Fm.height()};
    }
    // The vertical column is measured with the scale's font, shrunk as PaintCaption shrinks it.
    const QFontMetrics fm(StackedCaptionFont(FParentScale->Font(), caption, height()));
    const int total = StackedHeight(caption, fm.height());
    return {0, std::max(0, (height() - total) / 2), fm.horizontalAdvance(QLatin1Char('W')) + 1, total};
}

QRect TScaleControl::DisplayValueBox(int P, const QFontMetrics& Fm, const QString& Text) const {
    const QFontMetrics captionFm(FParentScale->Font());
    const QRect caption = CaptionRect(captionFm);
    // The check box counts only when it is drawn, under the same condition PaintOn uses.
    const QRect checkbox = ShowCheckbox() && FParentScale->Correct() && FParentScale->VisibleScale() ? GetCheckboxRect() : QRect();
    if (!Vertical()) {
        QRect box(0, 0, Fm.horizontalAdvance(Text) + 4, Fm.height() + 2);
        box.moveCenter(QPoint(P, 0));
        // Seven pixels above the bottom edge, clear of the 5-pixel pointer drawn there.
        box.moveBottom(height() - 7);
        // Off the caption row: below it on a top strip, above it on a bottom one.
        if (box.intersects(caption)) {
            if (FParentScale->GetAlign() == saBottom) box.moveBottom(caption.top() - 1);
            else box.moveTop(caption.bottom() + 1);
        }
        if (box.intersects(checkbox)) box.moveLeft(checkbox.right() + 2);
        return box;
    }
    const int half = Fm.height() / 2 + 1;
    // On a vertical strip the box spans from x 1 to 6 pixels short of the right edge, one font
    // height plus 2 tall, centred on P.
    QRect box(QPoint(1, P - half), QPoint(width() - 6, P + half));
    // Right of the caption column and of the check box where they stand beside the value.
    if (box.intersects(caption)) box.setLeft(caption.right() + 2);
    if (box.intersects(checkbox)) box.setLeft(std::max(box.left(), checkbox.right() + 2));
    return box;
}

QFont TScaleControl::DisplayValueFont() const {
    // One point smaller than the scale's font (which is sized in pixels).
    QFont f = FParentScale ? FParentScale->Font() : font();
    if (f.pixelSize() > 0) {
        // If PixelsPerInch is 96, a 16-pixel font is 12 points, becomes 11, and comes back as
        // 14.67, rounded to 15 pixels.
        const double points = f.pixelSize() * 72.0 / TFont::PixelsPerInch;
        f.setPixelSize(std::max(1, static_cast<int>(std::lround((points - 1) * TFont::PixelsPerInch / 72))));
    } else if (f.pointSizeF() > 1) {
        // A point size of 1 or less is left unchanged.
        f.setPointSizeF(f.pointSizeF() - 1);
    }
    return f;
}

QString TScaleControl::DisplayValueText() const {
    if (!FParentScale) return {};
    const TScale& s = *FParentScale;
    const double v = s.DisplayValue();
    if (std::isnan(v)) return {};
    if (s.AsDateTime()) return FormatDateTime(s.FormatString(), v);
    // fixed notation: seven significant digits, then the scale's decimals
    double shown = v;
    if (v != 0) {
        // For 1234.56789, floor(log10) is 3 and mag is 1000, so the value rounds to 1234.568
        // before the scale's decimals are applied.
        const double mag = std::pow(10.0, 6 - std::floor(std::log10(std::fabs(v))));
        // For tiny values mag overflows to infinity, and the value is then shown unrounded.
        if (std::isfinite(mag) && mag > 0) shown = std::nearbyint(v * mag) / mag;
    }
    return FloatToStrFixed(shown, std::clamp(s.DisplayValuePrecision(), 0, 15));
}

void TScaleControl::PaintDisplayValue(QPainter& DC) {
    TScale& s = *FParentScale;
    const double v = s.DisplayValue();
    // Nothing is drawn when display values are off, or for NaN or values outside min..max.
    if (!s.ShowDisplayValues() || std::isnan(v) || v < s.Min() || v > s.Max()) return;
    const QFont f = DisplayValueFont();
    DC.setFont(f);
    const QFontMetrics fm(f);
    const QString text = DisplayValueText();
    // Only a main scale adds its Offset to the projected position.
    const int p = s.Prj(v) + (s.IsMainScale() ? s.Offset() : 0);
    const QColor back = FillColor();
    DC.setPen(back);
    DC.setBrush(s.PenColor());
    const QRect box = DisplayValueBox(p, fm, text);
    if (!Vertical()) {
        const int h = height();
        const QPoint tri[3] = {{p - 5, h}, {p + 5, h}, {p, h - 5}};
        // The pointer sits on the strip's outer edge, filled with the pen colour and outlined in
        // the fill colour.
        DC.drawPolygon(tri, 3);
        DC.setBrush(back);
        DC.setPen(s.PenColor());
        DC.drawRect(box);
        DC.drawText(box, Qt::AlignCenter, text);
    } else {
        const int w = width();
        const QPoint tri[3] = {{w, p - 5}, {w, p + 5}, {w - 5, p}};
        DC.drawPolygon(tri, 3);
        // On a vertical strip the pointer is always drawn, the box only when the text fits with 4
        // pixels to spare.
        if (fm.horizontalAdvance(text) + 4 < box.width()) {
            DC.setBrush(back);
            DC.setPen(s.PenColor());
            DC.drawRect(box);
            DC.drawText(box.adjusted(1, 0, -1, 0), Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }
}

void TScaleControl::PaintCheckbox(QPainter& DC) {
    const QRect r = GetCheckboxRect().adjusted(0, 0, -1, -1);
    // Drawn in black on white whatever the scale's colours; save and restore keep the painter's
    // state for the display value drawn after.
    DC.save();
    DC.setPen(Qt::black);
    DC.setBrush(Qt::white);
    DC.drawRect(r);
    if (FParentScale->Checked()) {
        DC.setPen(QPen(Qt::black, 2));
        DC.drawLine(r.left() + 3, r.center().y(), r.center().x(), r.bottom() - 3);
        DC.drawLine(r.center().x(), r.bottom() - 3, r.right() - 2, r.top() + 3);
    }
    DC.restore();
}

// --- TKXSplitter ---

TKXSplitter::TKXSplitter(QWidget* Parent) : QWidget(Parent) { SetVertical(false); }

void TKXSplitter::SetVertical(bool Value) {
    FVertical = Value;
    // A vertical bar moves sideways, so it shows the horizontal split cursor.
    setCursor(Value ? Qt::SplitHCursor : Qt::SplitVCursor);
}

void TKXSplitter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
}

void TKXSplitter::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    FDown = true;
    const QPoint g = e->globalPosition().toPoint();
    // Global coordinates stay fixed when the bar itself is moved by the OnMoved handler.
    FLast = FVertical ? g.x() : g.y();
}

void TKXSplitter::mouseMoveEvent(QMouseEvent* e) {
    if (!FDown) return;
    const QPoint g = e->globalPosition().toPoint();
    const int now = FVertical ? g.x() : g.y();
    // The delta is measured from the last event, not from the press, and a zero move is not
    // reported.
    if (now != FLast && OnMoved) OnMoved(now - FLast);
    FLast = now;
}

// A release of any button ends the drag.
void TKXSplitter::mouseReleaseEvent(QMouseEvent*) { FDown = false; }
