/*
 * Lays out and draws a track (field) of a sketch document: a header with the caption and series
 * header lines, a data area where index values map linearly to millimetres, and optional grid
 * lines and value labels. Prepare must run before Render and the hit tests: it sets FBounds,
 * FClientRect, FDataHeight and the shared FMaxHeaderSize, syncs the top among sibling tracks, and
 * then prepares the children. Render draws the grid, labels, headers, sub-tracks and the other
 * children clipped to the data area, followed by the border. GetHitItem maps a point to a series
 * header row, a child or the track, and the action methods build on it.
 */
#include "PrintFields.h"

#include "ClassRegistry.h"
#include "ItemSetup.h"
#include "PrintSeries.h"

#include <QPainter>
#include <cmath>

namespace Plotmere {

namespace {
// This is left plus width, one past QRect::right(); the same holds for BottomOf.
int RightOf(const QRect& r) { return r.left() + r.width(); }
int BottomOf(const QRect& r) { return r.top() + r.height(); }

// Ceil that ignores the last bits of a quotient such as 50 / 0.2; kept
// within ten kilometres of paper.
int CeilMM(double value) { return int(std::clamp(std::ceil(value - 1e-9), -1e7, 1e7)); }

// The number of lines to draw: the smaller of two counts, none for counts
// that cannot be computed.
int LineCount(double a, double b) {
    // A NaN count fails the > 0 test and gives 0. For example, counts of 250 and 1200 give 250,
    // while 5e7 and 9e6 are capped at 1e6.
    const double count = std::min(a, b);
    return count > 0 ? int(std::min(count, 1e6)) : 0;
}
}  // namespace

TPrintField::TPrintField(QObject* owner)
    : TPrintItem(owner), FFont(new TFont(this)), FHeaderFont(new TFont(this)), FPen(new TPen(this)) {
    FFont->SetName(QStringLiteral("Arial"));
    FFont->SetCharset(RUSSIAN_CHARSET);
    FFont->SetSize(10);
    // The assignment must come before the style change, so that the header takes the body font's
    // name, charset and size and only then becomes bold.
    FHeaderFont->Assign(FFont);
    FHeaderFont->SetStyle(TFont::fsBold);
    FPen->SetStyle(TPen::psDot);
    FPen->SetColor(clGray);
    FWidth = 35;
    FHeight = 35;
    FState = TPrintItemState(psAcceptItems | psGetChildAction);
}

TPrintField::TPrintField(QObject* owner, const TFloatPoint& position) : TPrintField(owner) {
    // The absolute point is rounded to a point and stored relative to the owner.
    FRelPos = AbsoluteToRelativePos(FloatPointToPoint(position));
}

QList<TPrintSeries*> TPrintField::Series() const {
    QList<TPrintSeries*> list;
    for (TPrintItem* item : Items())
        if (auto* series = qobject_cast<TPrintSeries*>(item)) list << series;
    return list;
}

double TPrintField::PrjVertValueToMM(double value) const {
    const TSketchDocument* doc = GetSketchDocument();
    if (!doc) return FClientRect.top();
    // For example, with Min 1000, Scale 2 (units per mm) and client top 40, the value 1100 maps to
    // 100 / 2 + 40 = 90 mm. Without a document, every value maps to the client top.
    return (value - doc->Min()) / doc->Scale() + FClientRect.top();
}

double TPrintField::PrjVertMMToValue(double mm) const {
    const TSketchDocument* doc = GetSketchDocument();
    if (!doc) return mm;
    // This is the inverse of PrjVertValueToMM: 90 mm gives (90 - 40) * 2 + 1000 = 1100. Without a
    // document, mm is returned unchanged.
    return (mm - FClientRect.top()) * doc->Scale() + doc->Min();
}

int TPrintField::CaptionHeight(const TRenderDevice& device) const {
    // A vertical header stacks one character per line, so its height is the sum of the heights of
    // the characters.
    if (!HasFlag(TFieldFlag::ffVertHeader)) return device.TextHeight(*FHeaderFont, FCaption);
    int height = 0;
    for (const QChar c : FCaption) height += device.TextHeight(*FHeaderFont, QString(c));
    return height;
}

int TPrintField::GetHeaderSize(const TRenderDevice& device, int flag) const {
    int pixels = CaptionHeight(device);
    for (const TPrintSeries* series : Series()) pixels += series->GetHeaderSize(device, flag);
    // The device resolution is used when it is positive; otherwise the screen pixels per mm times
    // the device scale. For example, 95 px at 3.78 px/mm gives 25.13, which rounds up to 26 mm.
    const double perMM = device.YResScl() > 0 ? device.YResScl() : ScreenPixelsPerMM * device.Scale();
    return CeilMM(pixels / perMM);
}

int TPrintField::GetSubHeadersSize(const TRenderDevice& device, int flag) const {
    int size = 0;
    for (TPrintItem* item : Items())
        if (auto* field = qobject_cast<TPrintField*>(item)) size = std::max(size, field->GetMaxHdrSize(device, flag));
    return size;
}

void TPrintField::SetMaxHdrSize(int value) {
    FMaxHeaderSize = value;
    for (TPrintItem* item : Items())
        if (auto* field = qobject_cast<TPrintField*>(item)) field->SetMaxHdrSize(value);
}

void TPrintField::GetAndSetMaxHeaderSize(const TRenderDevice& device) {
    TPrintItem* parent = GetParent();
    if (!parent) {
        // A track without a parent keeps its own size; otherwise every sibling track gets the
        // largest size among them, so their headers line up.
        SetMaxHdrSize(GetMaxHdrSize(device, 0));
        return;
    }
    QList<TPrintField*> fields;
    int size = 0;
    for (TPrintItem* item : parent->Items())
        if (auto* field = qobject_cast<TPrintField*>(item)) {
            fields << field;
            size = std::max(size, field->GetMaxHdrSize(device, 0));
        }
    for (TPrintField* field : fields) field->SetMaxHdrSize(size);
}

bool TPrintField::IsFirstInGroup() const {
    const TPrintItem* parent = GetParent();
    if (!parent) return true;
    for (TPrintItem* item : parent->Items())
        if (qobject_cast<TPrintField*>(item)) return item == this;
    return false;
}

void TPrintField::SetTop(int value) {
    TPrintItem::SetTop(value);
    TPrintItem* parent = GetParent();
    // Skipped while loading, so stored positions are read back unchanged.
    if (!parent || IsLoading() || parent->IsLoading()) return;
    for (TPrintItem* item : parent->Items())
        if (auto* field = qobject_cast<TPrintField*>(item); field && field != this) field->FRelPos.setY(value);
}

bool TPrintField::AcceptItem(TPrintItem*) const { return true; }

void TPrintField::BuildTree(TTreeView& tree, QTreeWidgetItem* node) {
    QTreeWidgetItem* own =
        tree.AddChild(node, FCaption.isEmpty() ? QStringLiteral("Поле (без заголовка)") : FCaption, 4, this);
    TPrintItem::BuildTree(tree, own);
}

void TPrintField::Prepare(TRenderDevice& device) {
    // The tracks of one parent share one top. The parent prepares its
    // children in order: the first track gives its top to the others, which
    // then have it already; so each does not walk all of its siblings again.
    const bool first = IsFirstInGroup();
    if (first) SetTop(Top());
    SetStateFlag(psCanSetup, true);
    const TSketchDocument* doc = GetSketchDocument();
    if (doc && doc->IsDesigner()) {
        SetStateFlag(psSelectable, true);
    } else {
        // Outside the designer, a selected track is deselected and cannot be selected.
        if (Selected()) Select(false);
        SetStateFlag(psSelectable, false);
    }
    if (qobject_cast<TPrintField*>(GetParent())) {
        // A sub-track sits at top 0 of its parent; only the first one goes through SetTop, which
        // also gives 0 to its siblings.
        if (first) SetTop(0);
        else TPrintItem::SetTop(0);
    } else if (first) {
        // Only the first top-level track computes the header size, and that call sets it for all
        // its siblings.
        GetAndSetMaxHeaderSize(device);
    }

    // The data height is kept apart from the header, so that a layout with
    // no usable range leaves the track as it was.
    if (FDataHeight < 0) FDataHeight = FHeight;
    // For example, Min 1000, Max 1500 and Scale 2 give 250 mm. Without a positive scale and range,
    // the previous data height stays.
    if (doc && doc->Scale() > 0 && doc->Max() > doc->Min()) FDataHeight = CeilMM((doc->Max() - doc->Min()) / doc->Scale());
    const bool bottomHeader = doc && doc->ShowBottomHeader();
    // The data area is at least 1 mm; for example, 250 mm of data with 26 mm headers at top and
    // bottom gives 302 mm.
    FHeight = std::max(FDataHeight, 1) + FMaxHeaderSize * (bottomHeader ? 2 : 1);

    FBounds = GetBounds();
    // The client rect is the bounds without the top header and, when shown, the bottom header.
    FClientRect = FBounds.adjusted(0, FMaxHeaderSize, 0, bottomHeader ? -FMaxHeaderSize : 0);
    // Children are prepared after FClientRect is set, because pictures map their positions through
    // it.
    for (TPrintItem* child : Items()) child->Prepare(device);
}

double TPrintField::HeaderTop(const TRenderDevice& device) const {
    // A sub-track's header sits right above its own data area, using its flag-1 header size.
    if (qobject_cast<TPrintField*>(GetParent())) return FClientRect.top() - GetMaxHdrSize(device, 1);
    return FBounds.top();
}

QPen TPrintField::BorderPen() const {
    QPen pen(Qt::black, 0);
    const TPrintDocument* doc = GetDocument();
    // Borders are solid when the flag is set, dash-dot-dot in the designer and hidden otherwise;
    // width 0 is a cosmetic one-pixel pen.
    if (HasFlag(TFieldFlag::ffShowBorders)) pen.setStyle(Qt::SolidLine);
    else if (doc && doc->IsDesigner()) pen.setStyle(Qt::DashDotDotLine);
    else pen.setStyle(Qt::NoPen);
    return pen;
}

std::pair<double, double> TPrintField::PagePart(const TRenderDevice& device) const {
    // The result is the part of the client rect that falls on the current page band. For example,
    // a page height of 280 on page 2 gives 280..560, so a client area of 40..342 gives 280..342.
    // An empty part has top >= bottom.
    const double top = std::max((device.PageNo() - 1) * device.PageHeight, double(FClientRect.top()));
    const double bottom = std::min(device.PageNo() * device.PageHeight, double(BottomOf(FClientRect)));
    return {top, bottom};
}

void TPrintField::Render(TRenderDevice& device) {
    if (!device.Canvas()) return;
    QPainter& canvas = *device.Canvas();
    const TSketchDocument* doc = GetSketchDocument();
    // The outer clip covers the whole track and is restored only after the selection is drawn.
    const TClipRgn outer = device.Clip(FBounds.left(), FBounds.top(), RightOf(FBounds), BottomOf(FBounds), false);
    canvas.save();
    if (HasFlag(TFieldFlag::ffShowGrid)) RenderGrid(device);
    if (HasFlag(TFieldFlag::ffShowGridMarks)) RenderValueMarks(device);
    const bool sub = qobject_cast<TPrintField*>(GetParent()) != nullptr;
    RenderHeader(device, QRect(QPoint(FBounds.left(), int(HeaderTop(device))),
                               QPoint(RightOf(FBounds), FClientRect.top())));
    const bool bottomHeader = doc && doc->ShowBottomHeader();
    // The bottom header starts one header height above the bottom of the bounds, matching the
    // space Prepare reserved.
    const int bottomTop = BottomOf(FBounds) - (sub ? GetMaxHdrSize(device, 1) : FMaxHeaderSize);
    if (bottomHeader)
        RenderHeader(device, QRect(QPoint(FBounds.left(), bottomTop), QPoint(RightOf(FBounds), BottomOf(FBounds))));

    device.SetScaledFont(*FFont);
    // Children are not drawn while the document is loading.
    if (!(doc && doc->GetLoading())) {
        // Sub-tracks draw their own headers above the data area.
        for (TPrintItem* child : Items())
            if (qobject_cast<TPrintField*>(child)) child->Render(device);
        // Children that are not tracks are clipped to the data area, so they cannot draw over
        // either header.
        const TClipRgn data = device.Clip(FBounds.left(), FClientRect.top(), RightOf(FBounds),
                                          bottomHeader ? bottomTop : BottomOf(FBounds), false);
        for (TPrintItem* child : Items())
            if (!qobject_cast<TPrintField*>(child)) child->Render(device);
        device.RestoreClipRgn(data);
    }
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(BorderPen());
    // The border is drawn after the children, so it stays on top of them.
    device.Rectangle(FClientRect.left(), FClientRect.top(), RightOf(FClientRect), BottomOf(FClientRect));
    canvas.restore();
    RenderSelection(device);
    device.RestoreClipRgn(outer);
}

void TPrintField::RenderGrid(TRenderDevice& device) {
    const TSketchDocument* doc = GetSketchDocument();
    const auto [top, bottom] = PagePart(device);
    if (!doc || top >= bottom) return;
    QPainter& canvas = *device.Canvas();
    canvas.setBrush(Qt::NoBrush);
    QPen pen = FPen->ToQPen();
    canvas.setPen(pen);
    const double left = FBounds.left(), right = RightOf(FBounds);
    // The step is in index units and the scale is in units per mm, so step / scale is the line
    // spacing in mm.
    const double step = doc->Step(), scale = doc->Scale();
    // Lines closer than a device pixel would only fill the track.
    if (step > 0 && scale > 0 && step / scale * device.YResScl() >= 1) {
        const double topValue = PrjVertMMToValue(top), bottomValue = PrjVertMMToValue(bottom);
        // first is the lowest multiple of step at or after the top value. For example, a top value
        // of 1003 with step 10 gives 101, which is 1010.
        const double first = std::ceil(topValue / step);
        // At most a line per pixel row: the count also ends where the
        // multiples can no longer be told apart.
        const int count = LineCount(std::ceil(bottomValue / step) - first, (bottom - top) * device.YResScl() + 2);
        for (int n = 0; n < count; ++n) {
            const double k = first + n;
            // Lines stop before the bottom value of the page part.
            if (k * step >= bottomValue) break;
            const double y = PrjVertValueToMM(k * step);
            device.MoveTo(FClientRect.left(), y);
            device.LineTo(RightOf(FClientRect), y);
        }
    }
    if (FDecades < 1) return;
    // FDecades splits the track width into equal columns; for example, a width of 35 with 5
    // decades gives 7 mm columns.
    const double column = FWidth / double(FDecades);
    if (!HasFlag(TFieldFlag::ffLogarithmic)) {
        // In linear mode, FDecades - 1 inner lines are drawn, at 7, 14, 21 and 28 mm in that
        // example.
        for (int k = 1; k < FDecades; ++k) {
            device.MoveTo(left + k * column, top);
            device.LineTo(left + k * column, bottom);
        }
        return;
    }
    QPen dotted = pen;
    dotted.setStyle(Qt::DotLine);
    double last = left;
    // Each decade ends on a line in the grid's own style; the cycle stops
    // with the decade whose boundary reaches the right edge.
    for (int decade = 0; decade <= FDecades && last < right - 1e-9; ++decade) {
        for (int k = 1; k <= 10; ++k) {
            // A line is drawn at log10(k) inside each decade; for example, k = 2 lies 0.301 × 7 ≈
            // 2.1 mm into the decade, and k = 10 lies on the next boundary.
            last = left + (decade + std::log10(double(k))) * column;
            canvas.setPen(k < 10 ? dotted : pen);
            device.MoveTo(last, top);
            device.LineTo(last, bottom);
        }
    }
    canvas.setPen(pen);
}

void TPrintField::RenderValueMarks(TRenderDevice& device) {
    const TSketchDocument* doc = GetSketchDocument();
    // Value labels need the same positive step and scale, and at least a pixel of spacing, as the
    // grid lines.
    if (!doc || doc->Step() <= 0 || doc->Scale() <= 0) return;
    const double step = doc->Step();
    if (step / doc->Scale() * device.YResScl() < 1) return;
    const auto [top, bottom] = PagePart(device);
    if (top >= bottom) return;
    QPainter& canvas = *device.Canvas();
    const TClipRgn old =
        device.Clip(FClientRect.left(), FClientRect.top(), RightOf(FClientRect), BottomOf(FClientRect), false);
    device.SetScaledFont(*FFont);
    canvas.setBrush(Qt::NoBrush);
    // h is half the text height; a label is skipped unless its full height fits inside the client
    // area.
    const int h = device.TextHeight(*FFont, QStringLiteral("0")) / 2;
    const QRect client = device.PrjRect(FClientRect);
    const double topValue = PrjVertMMToValue(top), bottomValue = PrjVertMMToValue(bottom);
    // Data class 0 means time values, counted in days, as the date formatting below expects.
    const bool time = doc->DataClass() == 0;
    // With a step of exactly one day, only dates are printed, with no times.
    const bool wholeDays = step == 1;
    TFont small;
    small.Assign(FFont);
    // The date under a time label uses a font two thirds of the size.
    small.SetSize(int(Trunc(FFont->Size() / 1.5)));
    int lastDay = -1;
    // Marks run one step beyond each end of the page part, so labels that straddle the page edge
    // are still considered.
    const double first = std::ceil((topValue - step) / step);
    const int count = LineCount(std::ceil((bottomValue + step) / step) - first, (bottom - top) * device.YResScl() + 4);
    for (int n = 0; n < count; ++n) {
        const double k = first + n;
        if (k * step >= bottomValue + step) break;
        // Times are taken to the millisecond, so that midnight reads 00:00.
        const double value = time ? std::round(k * step * 86400000) / 86400000 : k * step;
        const QPoint anchor = device.Prj(FClientRect.left() + 1, PrjVertValueToMM(value));
        if (!client.contains(QPoint(anchor.x(), anchor.y() - h)) || !client.contains(QPoint(anchor.x(), anchor.y() + h)))
            continue;
        if (!time) {
            device.TextOutPx(QPoint(anchor.x(), anchor.y() - h), FormatFloat(QStringLiteral("0.##"), value));
            continue;
        }
        if (!wholeDays)
            device.TextOutPx(QPoint(anchor.x(), anchor.y() - h), FormatDateTime(QStringLiteral("hh:nn"), value));
        // One second is added before truncation, so a value a hair below midnight counts as the
        // next day; the date is printed only on the first mark of each day.
        const int day = int(Trunc(value + 1.0 / 86400));
        if (day == lastDay) continue;
        lastDay = day;
        if (wholeDays) {
            device.TextOutPx(QPoint(anchor.x(), anchor.y() - h), DateToStr(value));
        } else {
            device.SetScaledFont(small);
            device.TextOutPx(QPoint(anchor.x(), anchor.y() + h), DateToStr(value));
            device.SetScaledFont(*FFont);
        }
    }
    device.RestoreClipRgn(old);
}

void TPrintField::RenderHeader(TRenderDevice& device, const QRect& rect) {
    QRect prj = device.PrjRect(rect);
    // Headers that are off the page are not drawn at all.
    if (!prj.intersects(device.PageBounds)) return;
    QPainter& canvas = *device.Canvas();
    const QPen saved = canvas.pen();
    device.SetScaledFont(*FHeaderFont);
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(Qt::black);
    const QColor color = ColorToQColor(FHeaderFont->Color());
    const int lineHeight = device.TextHeight(*FHeaderFont, FCaption);
    const QStringList lines =
        HasFlag(TFieldFlag::ffVertHeader) ? [this] {
            QStringList chars;
            for (const QChar c : FCaption) chars << QString(c);
            return chars;
        }() : QStringList{FCaption};
    int y = prj.top();
    canvas.save();
    canvas.setPen(color);
    for (const QString& line : lines) {
        if (line.isEmpty()) continue;
        canvas.drawText(QRect(prj.left(), y, prj.width(), lineHeight), int(Qt::AlignHCenter | Qt::AlignTop), line);
        y += lineHeight;
    }
    canvas.restore();
    // The series header lines start below the caption.
    prj.setTop(prj.top() + CaptionHeight(device));
    canvas.setPen(BorderPen());
    device.Rectangle(rect.left(), rect.top(), RightOf(rect), BottomOf(rect));
    canvas.setPen(QPen(Qt::black, 0));
    device.SetScaledFont(*FFont);
    for (TPrintSeries* series : Series()) series->ShowHeaderLine(device, prj);
    canvas.setPen(saved);
}

TPrintItem* TPrintField::GetHitItem(TPrintView* view, int x, TPrintEditActions& action, int y) {
    action = {};
    if (!view) return nullptr;
    const TScreenDevice& device = view->Device();
    // The header rect uses the same top as in Render, projected to view pixels.
    const QRect header = device.GetAbsPrjRect(FBounds.left(), HeaderTop(device), RightOf(FBounds), FClientRect.top());
    // A sub-track ignores points above its header, leaving them to the parent.
    if (qobject_cast<TPrintField*>(GetParent()) && y < header.top()) return nullptr;
    if (header.contains(x, y)) {
        // Series rows are stacked under the caption, each one as tall as its flag-1 header size; a
        // point in the header but on no row hits nothing.
        int top = header.top() + CaptionHeight(device);
        for (TPrintSeries* series : Series()) {
            const int height = series->GetHeaderSize(device, 1);
            if (y >= top && y < top + height) {
                action = {saSetup};
                return series;
            }
            top += height;
        }
        return nullptr;
    }
    // The first child that reports an action wins; otherwise the track itself is the hit.
    for (TPrintItem* child : Items()) {
        const TPrintEditActions childAction = child->GetUserAction(view, x, y, {});
        if (!childAction.Empty()) {
            action = childAction;
            return child;
        }
    }
    return this;
}

TPrintEditActions TPrintField::GetUserAction(TPrintView* view, int x, int y, Qt::KeyboardModifiers shift) {
    const TPrintDocument* doc = GetDocument();
    // In the designer, the track answers no user actions.
    if (!doc || doc->IsDesigner()) return {};
    TPrintEditActions action;
    TPrintItem* hit = GetHitItem(view, x, action, y);
    if (!hit) return {};
    // Children give their own action; on the track body, only Ctrl or a double-click passes
    // through the (empty) action, and any other click gives saNone.
    if (hit != this || shift.testFlag(Qt::ControlModifier) || (view && view->InDoubleClick())) return action;
    return {saNone};
}

bool TPrintField::DoUserAction(TPrintView* view, TPrintEditActions actions, int x, int y, Qt::KeyboardModifiers shift) {
    if (TPrintItem::DoUserAction(view, actions, x, y, shift)) {
        // Marking or deleting changes what is drawn, so the track is invalidated and the document
        // updated.
        if (actions.Contains(saMark) || actions.Contains(saDelete)) {
            Invalidate();
            if (TPrintDocument* doc = GetDocument()) doc->Update();
        }
        return true;
    }
    return actions.Contains(saSetup) && DoSetupAction(view, x, y, shift);
}

bool TPrintField::DoSetupAction(TPrintView* view, int x, int y, Qt::KeyboardModifiers) {
    TPrintEditActions action;
    // The point is hit-tested again, so setup opens for the series row, child or track under it.
    TPrintItem* hit = GetHitItem(view, x, action, y);
    TPrintDocument* doc = GetDocument();
    if (!hit || !doc) return false;
    doc->SetupItem(hit);
    return true;
}

bool TPrintField::Setup(TRenderDevice* device) { return RunItemSetupDialog(*this, device); }

WK_REGISTER_CLASS(TPrintField)

}  // namespace Plotmere
