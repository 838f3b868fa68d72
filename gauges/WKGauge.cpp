/*
 * Draws a sensor value as a filled bar and keeps its geometry cached between paints. Every layout
 * setter runs the same chain: MeasureTexts sizes the scale labels from the control font,
 * GetGaugeRect carves the bar out of the client area using those sizes, and GetPosRect places the
 * fill and the limit marks inside that bar, so a change early in the chain must be followed by the
 * later steps before update(). Data flows from OnPostData through ShowNewest into SetPosition and
 * SetDisplayValue, which fill FPosRect and FDisplayValue for painting. FBinding supplies each
 * sample and is rebound on OnBindStreams and on a well change.
 */
#include "WKGauge.h"

#include "ClassRegistry.h"
#include "Exceptions.h"
#include "Formatting.h"
#include "Messages.h"
#include "UIServices.h"
#include "WKConsts.h"
#include "WKGaugeDsgnSetup_u.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

// The default size is 200 by 50. MeasureTexts must run before GetGaugeRect because the rectangle
// reads the measured label widths and text height. FBinding starts with a GID of -1 and the gauge
// with gsNone until a sample is shown.
TWKGauge::TWKGauge(QObject* owner) : TControl(owner), FPositionFont(new TFont(this)) {
    SetBounds(Left(), Top(), 200, 50);
    setAttribute(Qt::WA_OpaquePaintEvent);
    Font()->SetStyle(TFont::fsBold);
    FPositionFont->SetColor(TColor(0xFF0000));
    FPositionFont->SetStyle(TFont::fsBold);
    // The bar keeps room for the value text: its font sets the bar's least height.
    connect(FPositionFont, &TPersistent::Changed, this, [this] {
        GetGaugeRect();
        update();
    });
    SetShowHint(true);
    MeasureTexts();
    GetGaugeRect();
    FBinding.SetGID(-1);
    FGaugeState = gsNone;
}

TWKGauge::~TWKGauge() = default;

// Repaints only when the colour really changes; colours take no part in the geometry, so no
// rectangle is recomputed.
void TWKGauge::StoreColor(TColor& field, TColor v) {
    if (field == v) return;
    field = v;
    update();
}

// Negative widths become 0; GetGaugeRect takes the border off all four sides.
void TWKGauge::SetBorderWidth(int v) {
    FBorderWidth = std::max(0, v);
    GetGaugeRect();
    update();
}

void TWKGauge::SetOrientation(TGaugeOrientation v) {
    FOrientation = v;
    GetGaugeRect();
    update();
}

// The limit and the position are pulled down to the new maximum so both stay on the scale. For
// example, scale 0..100 with limit 90 and position 95, then a maximum of 80, leaves limit 80,
// position 80 and no max-limit mark, because the limit now equals the scale end.
void TWKGauge::SetMaxPosition(double v) {
    if (v == FMaxPosition) return;
    FMaxPosition = v;
    if (FMaxLimit > v) FMaxLimit = v;
    if (FPosition > v) FPosition = v;
    FShowMaxLimit = FMaxLimit != FMaxPosition;
    FShowMinLimit = FMinLimit != FMinPosition;
    MeasureTexts();
    GetGaugeRect();
    update();
}

// Mirror of SetMaxPosition: the min limit and the position are raised to the new minimum, and both
// mark flags are recomputed against the new ends.
void TWKGauge::SetMinPosition(double v) {
    if (v == FMinPosition) return;
    FMinPosition = v;
    if (FMinLimit < v) FMinLimit = v;
    if (FPosition < v) FPosition = v;
    FShowMaxLimit = FMaxLimit != FMaxPosition;
    FShowMinLimit = FMinLimit != FMinPosition;
    MeasureTexts();
    GetGaugeRect();
    update();
}

// The limit can't pass the scale maximum, and its mark is shown only when it lies strictly inside;
// a limit equal to the maximum draws no mark.
void TWKGauge::SetMaxLimit(double v) {
    FMaxLimit = std::min(v, FMaxPosition);
    FShowMaxLimit = FMaxLimit != FMaxPosition;
    MeasureTexts();
    GetGaugeRect();
    update();
}

// Clamped up to the scale minimum; as with the max limit, equality with the scale end hides the
// mark.
void TWKGauge::SetMinLimit(double v) {
    FMinLimit = std::max(v, FMinPosition);
    FShowMinLimit = FMinLimit != FMinPosition;
    MeasureTexts();
    GetGaugeRect();
    update();
}

void TWKGauge::SetShowText(bool v) {
    FShowText = v;
    GetGaugeRect();
    update();
}

void TWKGauge::SetDisplayFormat(const QString& v) {
    FDisplayFormat = v;
    MeasureTexts();
    GetGaugeRect();
    update();
}

// Only the cursor changes here; mouseReleaseEvent reads the flag on each click.
void TWKGauge::SetShowSetupDlg(bool v) {
    FShowSetupDlg = v;
    setCursor(v ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TWKGauge::SetShowValue(bool v) {
    FShowValue = v;
    GetGaugeRect();
    update();
}

// Inversion only moves the fill and the marks inside the bar, so GetGaugeRect isn't needed.
void TWKGauge::SetInvert(bool v) {
    FInvert = v;
    GetPosRect();
    update();
}

void TWKGauge::SetShortSensorName(const QString& v) {
    FShortSensorName = v;
    update();
}

void TWKGauge::SetShowSensorName(bool v) {
    FShowSensorName = v;
    update();
}

void TWKGauge::SetShowLimits(bool v) {
    FShowLimits = v;
    GetGaugeRect();
    update();
}

void TWKGauge::SetGaugeState(TGaugeState v) {
    FGaugeState = v;
    update();
}

// The bar rectangle depends on the size, so it is recomputed after every move or resize.
void TWKGauge::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    GetGaugeRect();
}

// A new control font changes the label widths and the text height, so the whole layout chain
// reruns.
void TWKGauge::FontChanged() {
    TControl::FontChanged();
    MeasureTexts();
    GetGaugeRect();
    update();
}

QString TWKGauge::Format(double v) const { return FormatFloat(FDisplayFormat, v); }

// The bar is clamped to the scale, with the ends ordered by min and max so a reversed pair still
// forms a range. The text, however, is formatted from the unclamped value: on a 0..100 scale, 120
// fills the whole bar and reads 120.
void TWKGauge::SetPosition(double v) {
    if (v == FPosition) return;
    FPosition = std::clamp(v, std::min(FMinPosition, FMaxPosition), std::max(FMinPosition, FMaxPosition));
    GetPosRect();
    SetDisplayValue(Format(v));
}

// Decorations are applied in a fixed order: brackets for an error or stale sample, then '=' for a
// fixed one, then the short name, then the units. With name P, units m and a stale 12.5, the text
// reads "P: [12.5] m". The gauge repaints only when the resulting text differs.
void TWKGauge::SetDisplayValue(const QString& s) {
    QString text = s;
    if (FSensorState == ssError || FStale) text = QLatin1Char('[') + text + QLatin1Char(']');
    if (FSensorState == ssFixed) text.prepend(QLatin1Char('='));
    if (FShowSensorName) text.prepend(FShortSensorName + QStringLiteral(": "));
    text += QLatin1Char(' ') + FUnits;
    if (text == FDisplayValue) return;
    FDisplayValue = text;
    update();
}

// Every sample is shown whatever its state; the text marks error, fixed,
// stale and missing values.
void TWKGauge::ShowNewest() {
    if (!FBinding.Bound()) {
        FBinding.Bind();
        return;
    }
    const TNewestSample newest = FBinding.Newest();
    // A sample that wasn't recorded leaves the previous value, state and text on screen.
    if (!newest.Recorded()) return;
    FGaugeState = gsValue;
    FSensorState = newest.State;
    FStale = newest.Stale;
    const double v = newest.Value;
    // A NaN value has no place on the bar, so the position stays where it was and only the text
    // and the hint change.
    if (std::isnan(v)) {
        SetDisplayValue(QStringLiteral("???"));
        FValueHint = FSensorName + QStringLiteral(" = ") + QStringLiteral("Нет значения.");
    } else {
        SetPosition(v);
        // The state may have changed with the value kept: the text follows.
        SetDisplayValue(Format(v));
        FValueHint = FSensorName + QStringLiteral(" = ") + FDisplayValue;
    }
    update();
}

void TWKGauge::OnBindStreams(TWKStreamList&) {
    RunLogged("TWKGauge.OnBindStreams", [this] { FBinding.Bind(); });
}

void TWKGauge::OnPostData(TWKServices*) {
    RunLogged("TWKGauge.OnPostData", [this] { ShowNewest(); });
}

// A true result from HandleWellChange keeps the message from TControl; in that case the callback
// moves the binding to the new well and rebinds at once.
bool TWKGauge::WKMessage(TWKMessage& msg) {
    return HandleWellChange(msg,
                            [this](const QString& well) {
                                RunLogged("TWKGauge.WKMessage", [&] {
                                    FBinding.ChangeWell(well);
                                    FBinding.Bind();
                                });
                            }) ||
           TControl::WKMessage(msg);
}

bool TWKGauge::event(QEvent* e) {
    // The value hint replaces the default tooltip only while it has text and hints are on;
    // otherwise the event goes to TControl unchanged.
    if (e->type() != QEvent::ToolTip || FValueHint.isEmpty() || !ShowHint()) return TControl::event(e);
    QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), FValueHint, this);
    return true;
}

// The text is rebuilt from the stored position under the current format and name; then OnPostData
// fetches the newest sample with the current binding.
void TWKGauge::UpdateControl() {
    SetDisplayValue(Format(FPosition));
    OnPostData(nullptr);
    update();
}

void TWKGauge::Setup() { fmWKGaugeDsgnSetup().SetupWKGauge(*this, false); }

void TWKGauge::SetupDlg() {
    fmWKGaugeDsgnSetup().SetupWKGauge(*this, true);
    OnPostData(nullptr);
}

void TWKGauge::mouseReleaseEvent(QMouseEvent* e) {
    TControl::mouseReleaseEvent(e);
    // The base handler runs first. Only a left-button release opens the run-time setup, and a
    // failure from the form is shown in a message box instead of leaving the event handler.
    if (!FShowSetupDlg || e->button() != Qt::LeftButton) return;
    try {
        SetupDlg();
    } catch (const std::exception& ex) {
        MessageDlg(ExceptionMessage(ex), mtError, mbOK);
    }
}

void TWKGauge::MeasureTexts() {
    const QFontMetrics fm(Font()->ToQFont());
    // Text height is measured on a single digit. The widths of both scale ends and both limits are
    // kept for drawing, and their maxima size the label columns that GetGaugeRect reserves beside
    // a vertical bar.
    FTextHeight = fm.boundingRect(QStringLiteral("0")).height();
    FMaxPosTextWidth = fm.horizontalAdvance(Format(FMaxPosition));
    FMinPosTextWidth = fm.horizontalAdvance(Format(FMinPosition));
    FMaxLimTextWidth = fm.horizontalAdvance(Format(FMaxLimit));
    FMinLimTextWidth = fm.horizontalAdvance(Format(FMinLimit));
    FMaxLimWidth = std::max(FMaxLimTextWidth, FMinLimTextWidth);
    FMaxPosWidth = std::max(FMaxPosTextWidth, FMinPosTextWidth);
}

// The labels' spaces come off the client area; when that would leave the bar
// too thin to carry its value text, the gaps around the labels shrink to what
// the labels need, and the bar never gets thinner than that least thickness.
void TWKGauge::GetGaugeRect() {
    QRect r(0, 0, Width(), Height());
    r.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
    const bool marks = (FShowMinLimit || FShowMaxLimit) && FShowLimits;
    const int least = LeastBarThickness();
    if (Vertical()) {
        int left = FShowText ? FMaxPosWidth + 8 : 0, right = marks ? FMaxLimWidth + 8 + 5 : 0;
        if (r.width() - left - right < least) {
            left = FShowText ? FMaxPosWidth + 2 : 0;
            right = marks ? FMaxLimWidth + 7 : 0;
        }
        r.adjust(left, 0, -right, 0);
        if (r.width() < least) r = QRect(r.center().x() - least / 2, r.top(), least, r.height());
    } else {
        // Example: a horizontal 200x50 gauge with no border, FTextHeight 12, labels and marks
        // shown and a least thickness of 16. Top 20 and bottom 25 leave 5, which is under 16, so
        // top becomes 14 and bottom 19, leaving a bar 17 high.
        int top = FShowText ? FTextHeight + 8 : 0, bottom = marks ? FTextHeight + 8 + 5 : 0;
        if (r.height() - top - bottom < least) {
            top = FShowText ? FTextHeight + 2 : 0;
            bottom = marks ? FTextHeight + 7 : 0;
        }
        r.adjust(0, top, 0, -bottom);
        // If even the tight gaps leave too little room, the bar is centred on the remaining space
        // at the least thickness and may overlap the labels.
        if (r.height() < least) r = QRect(r.left(), r.center().y() - least / 2, r.width(), least);
    }
    // A rectangle whose edges crossed collapses to one pixel, so GetPosRect never works with a
    // negative size.
    if (r.left() > r.right()) r.setLeft(r.right());
    if (r.top() > r.bottom()) r.setTop(r.bottom());
    FGaugeRect = r;
    GetPosRect();
}

// A horizontal bar as tall as a line of its value text; a vertical one wide
// enough to be seen (its text is drawn across it).
int TWKGauge::LeastBarThickness() const {
    // A vertical bar, or one without value text, is at least 6 pixels; a horizontal bar is at
    // least one line of the position font.
    if (Vertical() || !FShowValue) return 6;
    return QFontMetrics(FPositionFont->ToQFont()).height();
}

// The position becomes a fraction k of the scale and then a pixel length along the bar. Example:
// scale 0..100, position 25, a bar 200 wide at x 0: left-to-right fills 50 pixels from the left;
// inverted, the fill starts at 150 and runs to the right edge.
void TWKGauge::GetPosRect() {
    const double span = FMaxPosition - FMinPosition;
    // A scale without width has no place for a value: everything sits at its start.
    auto fraction = [&](double v) { return span != 0 ? (v - FMinPosition) / span : 0.0; };
    const QRect g = FGaugeRect;
    const int w = g.width(), h = g.height();
    const double k = fraction(FPosition);
    QRect p = g;
    switch (FOrientation) {
        case orLeftToRight:
            if (FInvert)
                p.setLeft(g.left() + w - qRound(w * k));
            else
                p.setWidth(qRound(w * k));
            break;
        case orRightToLeft: p.setLeft(g.left() + qRound(w * k)); break;
        case orTopToBottom: p.setBottom(g.top() + h - qRound(h * k) - 1); break;
        case orBottomToTop:
            if (FInvert)
                p.setHeight(qRound(h * k));
            else
                p.setTop(g.top() + h - qRound(h * k));
            break;
    }
    FPosRect = p;
    // Each limit becomes a one-pixel line across the bar at its scale fraction, placed by the same
    // invert rule. In a 200-wide horizontal bar, a limit of 90 on 0..100 sits at x 180, or at x 20
    // when inverted.
    auto mark = [&](double limit) {
        const double kl = fraction(limit);
        if (Vertical()) {
            const int y = FInvert ? g.top() + qRound(h * kl) : g.top() + h - qRound(h * kl);
            return QRect(QPoint(g.left(), y), QPoint(g.right(), y));
        }
        const int x = FInvert ? g.left() + w - qRound(w * kl) : g.left() + qRound(w * kl);
        return QRect(QPoint(x, g.top()), QPoint(x, g.bottom()));
    };
    FMinLimitRect = mark(FMinLimit);
    FMaxLimitRect = mark(FMaxLimit);
}

TColor TWKGauge::BarColor() const {
    // Out of range means strictly beyond a limit; a position exactly at a limit keeps the normal
    // colour.
    return FPosition > FMaxLimit || FPosition < FMinLimit ? FGaugeOutColor : FGaugeColor;
}

WK_REGISTER_CLASS(TWKGauge)
