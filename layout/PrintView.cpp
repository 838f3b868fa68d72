/*
 * A paged on-screen view of a print document. It stacks the pages on a sheet, keeps two scroll
 * bars in step with the device offset, paints the visible pages, and turns mouse, wheel and key
 * input into selection changes and edit actions held by the document. The scroll offset is the
 * negation of the scroll-bar position. CalcScrollLayout derives ranges and steps from the sheet
 * and client sizes, and UpdateScroll applies them, clamping the offset. Input handlers run inside
 * Guarded, which logs a std::exception and cancels the current action. SetDocument saves and
 * restores each view's scroll position in the document's view cache.
 */
#include "PrintView.h"

#include "ClassRegistry.h"
#include "DebugOutput.h"
#include "Exceptions.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QWheelEvent>

namespace Plotmere {

namespace {
// Rounds to the nearest integer through Round; used to turn scaled grid positions into pixel
// positions.
int R(double v) { return int(Round(v)); }

// When the sheet is at least 30 pixels narrower than the client area, there is no range and the
// sheet is centred. Otherwise the offset is clamped to [-d-SheetMargin, SheetMargin] and the bar
// position is its negation. For example, sheet 800 and client 1000 give d=-200 and an offset of
// 100, leaving 100 pixels on each side.
TScrollAxis HorizontalAxis(int sheet, int client, int offset) {
    TScrollAxis a;
    const int d = sheet - client;
    if (d < -29) {
        a.Offset = -d / 2;
        return a;
    }
    a.HasRange = true;
    a.Min = -TSketchView::SheetMargin;
    a.Max = d + TSketchView::SheetMargin;
    // At least 1: a page step must never scroll the other way.
    a.LargeChange = std::max(1, (d + TSketchView::SheetMargin) / 3);
    // One fifth of the page step, and at least 1.
    a.SmallChange = std::max(1, a.LargeChange / 5);
    a.Offset = std::clamp(offset, -d - TSketchView::SheetMargin, int(TSketchView::SheetMargin));
    a.Position = -a.Offset;
    return a;
}

// Unlike the horizontal axis, a sheet that fits is not centred: it is pinned SheetMargin pixels
// below the top. A page step is half the client height and a line step a tenth of that, so a
// 600-pixel client gives 300 and 30.
TScrollAxis VerticalAxis(int sheet, int client, int offset) {
    TScrollAxis a;
    const int d = sheet - client;
    if (d < -29) {
        a.Offset = TSketchView::SheetMargin;
        return a;
    }
    a.HasRange = true;
    a.Min = -TSketchView::SheetMargin;
    a.Max = d + TSketchView::SheetMargin;
    a.LargeChange = std::max(1, client / 2);
    a.SmallChange = std::max(1, a.LargeChange / 10);
    // The lower bound client - sheet - SheetMargin equals -d - SheetMargin, which keeps Position
    // within [Min, Max].
    a.Offset = std::clamp(offset, client - sheet - TSketchView::SheetMargin, int(TSketchView::SheetMargin));
    a.Position = -a.Offset;
    return a;
}

// The first matching flag wins, in the order shown. Edge flags are tested only when none of the
// whole-item actions is present: left+top or right+bottom gives the "\" diagonal, left+bottom or
// top+right the "/" diagonal.
Qt::CursorShape CursorOf(TPrintEditActions a) {
    if (a.Contains(saMove)) return Qt::SizeAllCursor;
    if (a.Contains(saSetup)) return Qt::PointingHandCursor;
    if (a.Contains(saAdd)) return Qt::CrossCursor;
    if (a.Contains(saModify)) return Qt::IBeamCursor;
    if (a.Contains(saMark)) return Qt::DragMoveCursor;
    if (a.Contains(saDelete)) return Qt::ArrowCursor;
    const bool l = a.Contains(saLeft), t = a.Contains(saTop), r = a.Contains(saRight), b = a.Contains(saBottom);
    if ((l && t) || (r && b)) return Qt::SizeFDiagCursor;
    if ((l && b) || (t && r)) return Qt::SizeBDiagCursor;
    if (l || r) return Qt::SizeHorCursor;
    if (t || b) return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}
}  // namespace

// Combines the width parts of the three sizes into the horizontal axis and the height parts into
// the vertical axis.
TScrollLayout CalcScrollLayout(const QSize& sheet, const QSize& client, const QSize& offset) {
    return {HorizontalAxis(sheet.width(), client.width(), offset.width()),
            VerticalAxis(sheet.height(), client.height(), offset.height())};
}

TSketchView::TSketchView(QObject* owner)
    : TPrintView(owner), FHorzBar(new QScrollBar(Qt::Horizontal, this)), FVertBar(new QScrollBar(Qt::Vertical, this)) {
    // Without a document the view starts at the initial offset, which SetDocument reapplies when
    // the new document has no cached position.
    FDevice->Offset = QSize(InitialOffset, InitialOffset);
    SetBounds(Left(), Top(), 100, 100);
    // Qt does not erase the background before paintEvent, so paintEvent paints the whole region
    // itself when there is no document.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The horizontal bar stays hidden until UpdateScroll finds a horizontal range in the main
    // view.
    FHorzBar->hide();
    // sliderPosition is read so that a drag in progress scrolls to the track position. Bar actions
    // are ignored while UpdateScroll is reconfiguring the bars.
    connect(FHorzBar, &QScrollBar::actionTriggered, this, [this](int action) {
        if (!FUpdatingBars) DoScroll(Qt::Horizontal, action, FHorzBar->sliderPosition());
    });
    connect(FVertBar, &QScrollBar::actionTriggered, this, [this](int action) {
        if (!FUpdatingBars) DoScroll(Qt::Vertical, action, FVertBar->sliderPosition());
    });
    LayoutScrollBars();
}

// Detaching through SetDocument stores the current offset in the document's view cache before the
// view goes away.
TSketchView::~TSketchView() { SetDocument(nullptr); }

// Runs an input handler and catches only std::exception. The error is logged with the handler's
// name, then any half-done action is cancelled and the view repainted. A failure inside
// CancelAction is swallowed.
template <typename F>
void TSketchView::Guarded(const char* method, F&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        DebugOutput(QStringLiteral("TSketchView.%1: %2").arg(QLatin1String(method), ExceptionMessage(e)));
        try {
            CancelAction();
        } catch (const std::exception&) {
            // Nothing more can be undone here; the view is repainted below.
        }
        update();
    }
}

QRect TSketchView::ClientArea() const {
    QRect r = rect();
    // The vertical bar is always shown (only disabled without a range), so its width is always
    // taken off. The horizontal bar counts only while visible. Size hints are used, so the result
    // holds even before the bars have their geometry.
    r.setWidth(std::max(0, r.width() - FVertBar->sizeHint().width()));
    if (FHorzBar->isVisibleTo(this)) r.setHeight(std::max(0, r.height() - FHorzBar->sizeHint().height()));
    return r;
}

void TSketchView::LayoutScrollBars() {
    const int vw = FVertBar->sizeHint().width(), hh = FHorzBar->sizeHint().height();
    const bool horz = FHorzBar->isVisibleTo(this);
    // The vertical bar runs down the right edge and stops above the horizontal bar when that is
    // visible. The horizontal bar runs along the bottom and stops short of the vertical bar.
    FVertBar->setGeometry(width() - vw, 0, vw, height() - (horz ? hh : 0));
    FHorzBar->setGeometry(0, height() - hh, width() - vw, hh);
}

void TSketchView::SetDocument(TPrintDocument* value) {
    if (value == FDocument) return;
    // The outgoing document records this view's offset, so switching back restores the scroll
    // position.
    if (FDocument) FDocument->AddViewCache(this).ScrollPos = FDevice->Offset;
    TPrintView::SetDocument(value);
    if (!FDocument) {
        update();
        return;
    }
    const TViewCacheEntry* entry = FDocument->FindViewCache(this);
    // With no cache entry the view starts at the initial offset; otherwise SyncDocProp applies the
    // cached one.
    if (!entry) FDevice->Offset = QSize(InitialOffset, InitialOffset);
    SyncDocProp(entry);
}

void TSketchView::SetMainView(bool value) {
    if (FMainView == value) return;
    TPrintView::SetMainView(value);
    // Only the main view shows a horizontal bar. Other views follow its horizontal offset through
    // the dcHScroll notification.
    if (!value) FHorzBar->hide();
    UpdateScroll(false);
}

void TSketchView::SyncDocProp(const TViewCacheEntry* entry) {
    if (!FDocument) return;
    // An in-place editor is closed first, since scale and page size may change under it.
    if (FDocument->HasState(TPrintItem::psEditing)) FDocument->EndInplaceEdit();
    if (FDevice->XRes() < 0) FDevice->SetResolutions();
    FDevice->SetScale(FDocument->DocScale());
    // Sheet documents get no gap, so pages touch and ShowCurrentPage marks the joins with a dotted
    // line.
    FDevice->PageGap = FDocument->AsSheet() ? 0 : PageGapPixels;
    if (FDocument->IsFixedPageSize()) {
        FDevice->PageWidth = FDocument->FixedPageSize().width();
        FDevice->PageHeight = FDocument->FixedPageSize().height();
    } else {
        FDevice->SetCurrentPrinter();
    }
    if (entry) FDevice->Offset = entry->ScrollPos;
    // A document shown for the first time is laid out now.
    if (FMainView) FDocument->PrepareDocument();
    // Resets the baseline for the next smooth scroll, so a later scroll() call does not shift
    // pixels by the jump made here.
    FPrevScrollPos = FDevice->Offset;
    UpdateScroll(false);
}

void TSketchView::DocChanged(TDocChangeEventType type) {
    switch (type) {
    // Layout and content changes can change the page count and so the sheet size, so the scroll
    // ranges are recomputed before repainting.
    case dcDisposition: case dcContents: case dcData:
        UpdateScroll(false);
        update();
        break;
    case dcProperty: SyncDocProp(nullptr); break;
    case dcUpdate: UpdateView(); break;
    case dcMode: CancelAction(); break;
    default: break;
    }
}

void TSketchView::DocChanged(TDocChangeEventType type, TPrintView* view) {
    // Only horizontal scrolls from another view are mirrored here. The vertical offset stays this
    // view's own, and the change is applied as a smooth scroll.
    if (type != dcHScroll || !view) return;
    FPrevScrollPos = FDevice->Offset;
    FDevice->Offset.setWidth(view->Device().Offset.width());
    UpdateScroll(true);
}

TPrintItem* TSketchView::GetItemAt(const QPoint& point) {
    if (!FDocument) return nullptr;
    // PrjBack converts the pixel position into document coordinates before the hit test.
    return FDocument->GetItemAt(FDevice->PrjBack(double(point.x()), double(point.y())));
}

// --- scrolling ------------------------------------------------------------------------

void TSketchView::UpdateScroll(bool smooth) {
    if (!FDocument) {
        update();
        return;
    }
    try {
        // The sheet height grows with the page count, so ranges are computed fresh on every call.
        const QSize sheet = FDevice->GetSheetSize(FDocument->PageCount());
        TScrollLayout layout = CalcScrollLayout(sheet, ClientArea().size(), FDevice->Offset);
        const bool horz = layout.Horizontal.HasRange && FMainView;
        if (horz != FHorzBar->isVisibleTo(this)) {
            // The bar takes height from the client area: count again with it.
            FHorzBar->setVisible(horz);
            LayoutScrollBars();
            layout = CalcScrollLayout(sheet, ClientArea().size(), FDevice->Offset);
        }
        // The clamped offset is adopted here, so any offset passed to SetOffset ends up inside the
        // bar ranges.
        FDevice->Offset = QSize(layout.Horizontal.Offset, layout.Vertical.Offset);
        FLargeChange = QSize(layout.Horizontal.LargeChange, layout.Vertical.LargeChange);
        FSmallChange = QSize(layout.Horizontal.SmallChange, layout.Vertical.SmallChange);
        {
            const QScopedValueRollback updating(FUpdatingBars, true);
            if (FMainView && layout.Horizontal.HasRange) {
                FHorzBar->setRange(layout.Horizontal.Min, layout.Horizontal.Max);
                FHorzBar->setValue(layout.Horizontal.Position);
                FHorzBar->setSingleStep(FSmallChange.width());
                FHorzBar->setPageStep(FLargeChange.width());
            }
            // With no vertical range the bar is pinned to 0..0 and disabled rather than hidden,
            // which keeps ClientArea's width constant.
            FVertBar->setRange(layout.Vertical.HasRange ? layout.Vertical.Min : 0,
                               layout.Vertical.HasRange ? layout.Vertical.Max : 0);
            FVertBar->setValue(layout.Vertical.Position);
            FVertBar->setSingleStep(FSmallChange.height());
            FVertBar->setPageStep(FLargeChange.height());
            FVertBar->setEnabled(layout.Vertical.HasRange);
        }
        // Listeners run after the offset and bars are final.
        FOnScroll.Invoke(static_cast<QObject*>(this));
        const QSize moved = FDevice->Offset - FPrevScrollPos;
        FPrevScrollPos = FDevice->Offset;
        // scroll() moves the existing pixels of the client area by the offset change and repaints
        // only the uncovered strip. For example, a top offset moving from 10 to -20 gives
        // scroll(0, -30), so content moves up by 30 pixels.
        if (smooth && !moved.isNull()) scroll(moved.width(), moved.height(), ClientArea());
        else update();
    } catch (const std::exception& e) {
        DebugOutput(QStringLiteral("TSketchView.UpdateScroll: ") + ExceptionMessage(e));
        update();
    }
}

void TSketchView::SetOffset(const QSize& offset) {
    // The previous offset is kept so UpdateScroll can shift pixels by the difference instead of
    // repainting everything.
    FPrevScrollPos = FDevice->Offset;
    FDevice->Offset = offset;
    UpdateScroll(true);
}

void TSketchView::SetLeftOffset(int x) {
    SetOffset(QSize(x, GetTopOffset()));
    // Other views of the document receive dcHScroll and copy this horizontal offset.
    if (FDocument) FDocument->NotifyViews(dcHScroll, this);
}

void TSketchView::SetTopOffset(int y) { SetOffset(QSize(GetLeftOffset(), y)); }

// The offset is the negated scroll position, so adding to it moves the content down and shows
// earlier parts of the sheet. UpdateScroll clamps any overshoot.
void TSketchView::LineUp() { SetTopOffset(GetTopOffset() + FSmallChange.height()); }

void TSketchView::LineDown() { SetTopOffset(GetTopOffset() - FSmallChange.height()); }

void TSketchView::PageUp() { SetTopOffset(GetTopOffset() + FLargeChange.height()); }

void TSketchView::PageDown() { SetTopOffset(GetTopOffset() - FLargeChange.height()); }

// SheetMargin is the upper clamp bound of the vertical offset, so this shows the top of the first
// page.
void TSketchView::GoTop() { SetTopOffset(SheetMargin); }

void TSketchView::GoBottom() {
    if (!FDocument) return;
    const QSize sheet = FDevice->GetSheetSize(FDocument->PageCount());
    // The lower clamp bound from VerticalAxis, which brings the bottom of the last page into view.
    SetTopOffset(ClientArea().height() - sheet.height() - SheetMargin);
}

// Reports the scroll position in millimetres, converting the negated offset through the device's
// projection.
double TSketchView::GetPosition() const { return FDevice->PrjTopOffsetToMM(-GetTopOffset()); }

void TSketchView::SetPosition(double mm) { SetTopOffset(-FDevice->PrjMMToTopOffset(mm)); }

void TSketchView::DoScroll(Qt::Orientation orientation, int action, int trackPosition) {
    const bool horz = orientation == Qt::Horizontal;
    const QScrollBar* bar = horz ? FHorzBar : FVertBar;
    // Works in scroll-bar position space, the negation of the offset, and converts back when
    // applying the result.
    int pos = -(horz ? GetLeftOffset() : GetTopOffset());
    const int small = horz ? FSmallChange.width() : FSmallChange.height();
    const int large = horz ? FLargeChange.width() : FLargeChange.height();
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: pos -= small; break;
    case QAbstractSlider::SliderSingleStepAdd: pos += small; break;
    case QAbstractSlider::SliderPageStepSub: pos -= large; break;
    case QAbstractSlider::SliderPageStepAdd: pos += large; break;
    case QAbstractSlider::SliderMove: pos = trackPosition; break;
    case QAbstractSlider::SliderToMinimum: pos = bar->minimum(); break;
    case QAbstractSlider::SliderToMaximum: pos = bar->maximum(); break;
    // SliderNoAction and any other unlisted action change nothing.
    default: return;
    }
    pos = std::clamp(pos, bar->minimum(), bar->maximum());
    // Horizontal changes go through SetLeftOffset so the other views follow.
    if (horz) SetLeftOffset(-pos);
    else SetTopOffset(-pos);
}

// --- painting -------------------------------------------------------------------------

void TSketchView::ShowCurrentPage(QPainter& canvas, const QRect& page, int pageNo, int pageCount) {
    // r and b are left+width and top+height, one pixel past QRect's right() and bottom().
    const int l = page.left(), t = page.top(), r = page.left() + page.width(), b = page.top() + page.height();
    canvas.fillRect(page, Qt::white);
    const int step = FDocument->GridStep();
    // The grid is drawn only in designer mode with a positive step. The step is in page units and
    // is converted with resolution times scale to pixels per unit.
    if (FDocument->IsDesigner() && step > 0) {
        canvas.setPen(ColorToQColor(TColor(GridColor)));
        const double pxX = FDevice->XRes() * FDevice->Scale(), pxY = FDevice->YRes() * FDevice->Scale();
        for (int x = step; x < FDevice->PageWidth; x += step) canvas.drawLine(l + R(x * pxX), t, l + R(x * pxX), b - 1);
        for (int y = step; y < FDevice->PageHeight; y += step) canvas.drawLine(l, t + R(y * pxY), r - 1, t + R(y * pxY));
    }
    const bool gap = FDevice->PageGap > 0;
    const QColor border = ColorToQColor(TColor(PageBorderColor));
    // With no gap, each page after the first starts with a dotted join line instead of a solid top
    // border.
    if (!gap && pageNo > 1) canvas.setPen(QPen(ColorToQColor(TColor(PageJoinColor)), 0, Qt::DotLine));
    else canvas.setPen(border);
    canvas.drawLine(l, t, r, t);
    canvas.setPen(border);
    // The bottom border and bottom shadow appear only where a page is followed by a gap, or on the
    // last page.
    if (gap || pageNo == pageCount) canvas.drawLine(l, b, r + 1, b);
    canvas.drawLine(l, t, l, b);
    canvas.drawLine(r, t, r, b);
    const QColor shadow = ColorToQColor(clBtnShadow);
    if (gap || pageNo == pageCount) canvas.fillRect(QRect(QPoint(l + 5, b + 1), QPoint(r + 5, b + 6)), shadow);
    // The right-hand shadow is drawn for every page, offset 5 pixels downward.
    canvas.fillRect(QRect(QPoint(r + 1, t + 5), QPoint(r + 5, b + 5)), shadow);
}

void TSketchView::paintEvent(QPaintEvent* event) {
    QPainter canvas(this);
    // The area to paint, in the view's own coordinates, bounds the rendering.
    canvas.setClipRegion(event->region());
    if (!FDocument) {
        canvas.fillRect(rect(), ColorToQColor(TColor(TScreenDevice::BackgroundColor)));
        return;
    }
    // Marks that EndRender is still owed, so the error path closes only a render that was actually
    // begun.
    bool rendering = false;
    try {
        FDevice->BeginRender(&canvas);
        rendering = true;
        const QRect client = ClientArea();
        const int pageCount = FDocument->PageCount();
        bool first = true;
        for (int page = 1; page <= pageCount; ++page) {
            FDevice->SetPageNo(page);
            const QRect abs = FDevice->GetAbsPageRect();
            if (abs.intersects(client)) {
                ShowCurrentPage(*FDevice->Canvas(), abs, page, pageCount);
                // The first page meeting the client area becomes TopPage. The change event fires
                // on every such paint, whether or not the page differs from last time.
                if (first) {
                    first = false;
                    FDevice->TopPage = page;
                    FOnChangeTopPage.Invoke(static_cast<QObject*>(this));
                }
                FDocument->RenderCurrentPage(*FDevice);
            }
            // Once a page reaches past the bottom of the client area, later pages cannot be
            // visible, so the walk stops.
            if (client.top() + client.height() < abs.top() + abs.height()) break;
        }
        FDocument->PostRender(*FDevice);
        rendering = false;
        FDevice->EndRender(&canvas);
        // Selection frames and segments are drawn straight on the painter after rendering ends, so
        // they sit above the page content.
        PaintFrames(canvas, FDevice->Frames());
        PaintSegments(canvas, FDevice->Segments());
    } catch (const std::exception& e) {
        // Painting never raises: what was drawn is shown, the rest stays grey.
        DebugOutput(QStringLiteral("TSketchView.Paint: ") + ExceptionMessage(e));
        if (rendering) FDevice->EndRender(&canvas);
    }
}

void TSketchView::resizeEvent(QResizeEvent* event) {
    TPrintView::resizeEvent(event);
    // Resolutions are fetched lazily; a negative horizontal resolution marks them as not yet set.
    if (FDevice->XRes() < 0) FDevice->SetResolutions();
    LayoutScrollBars();
    // The baseline is reset, so the clamping that follows a resize repaints fully instead of
    // scrolling pixels.
    FPrevScrollPos = FDevice->Offset;
    UpdateScroll(false);
}

void TSketchView::UpdateView() {
    if (!FDocument) return;
    const QRect client = ClientArea();
    // Same visibility walk as paintEvent: only pages meeting the client area have their item
    // rectangles invalidated.
    for (int page = 1; page <= FDocument->PageCount(); ++page) {
        FDevice->SetPageNo(page);
        const QRect abs = FDevice->GetAbsPageRect();
        if (abs.intersects(client)) FDocument->InvalidateItemRect(this, *FDevice, client);
        if (client.top() + client.height() < abs.top() + abs.height()) break;
    }
    // Repaints synchronously rather than queueing an update.
    repaint();
}

// --- input ----------------------------------------------------------------------------

void TSketchView::MoveSelection(int dx, int dy) {
    // Does nothing without a selection. A move action with the fixed offset is created and
    // finished at once, with no mouse interaction.
    if (!FDocument || FDocument->Selection().isEmpty()) return;
    (new TPrintMoveAction(dx, dy, FDevice.get(), FDocument))->Finish();
}

void TSketchView::CancelAction() {
    // Drops any mouse grab and the pending edit action before cancelling the document's current
    // action, so no later event reaches the dropped action.
    releaseMouse();
    FEditAction = {};
    if (FDocument && FDocument->CurAction()) FDocument->CurAction()->Cancel();
    HideFrames();
    update();
}

// Decides what a press at (x, y) would do. The item's own answer wins. Outside designer mode, or
// on a double-click, only setup is offered. With several items selected, only a selected item can
// be moved.
TPrintEditActions TSketchView::GetUserAction(Qt::KeyboardModifiers shift, int x, int y, bool doubleClick) {
    if (!FDocument) return {};
    TPrintItem* item = GetItemAt(QPoint(x, y));
    if (!item) return {};
    const TPrintEditActions own = item->GetUserAction(this, x, y, shift);
    if (!own.Empty()) return own;
    if (!FDocument->IsDesigner() || doubleClick)
        return item->HasState(TPrintItem::psCanSetup) ? TPrintEditActions{saSetup} : TPrintEditActions{};
    if (FDocument->Selection().size() > 1) return item->Selected() ? TPrintEditActions{saMove} : TPrintEditActions{};
    const bool withShift = shift.testFlag(Qt::ShiftModifier);
    if (item->Selected()) {
        if (withShift) return item->HasState(TPrintItem::psInplaceEditor) ? TPrintEditActions{saModify} : TPrintEditActions{};
        TPrintEditActions edges;
        if (!item->HasState(TPrintItem::psAutosize)) {
            // Edge hits are tested in document coordinates within 2 units. For example, bounds
            // left 10 and width 50 give saLeft at x=11 and saRight at x=59; left wins on items too
            // narrow to tell apart. Autosized items get no edges.
            const QPoint mm = FDevice->PrjBack(QPoint(x, y));
            const QRect b = item->Bounds();
            if (mm.x() - b.left() < 2) edges.Include(saLeft);
            else if (b.left() + b.width() - mm.x() < 2) edges.Include(saRight);
            if (mm.y() - b.top() < 2) edges.Include(saTop);
            else if (b.top() + b.height() - mm.y() < 2) edges.Include(saBottom);
        }
        return edges.Empty() ? TPrintEditActions{saMove} : edges;
    }
    if (!item->HasState(TPrintItem::psSelectable)) return {};
    // Shift on an unselected in-place-editable item opens the editor only when nothing is
    // selected.
    if (item->HasState(TPrintItem::psInplaceEditor) && withShift && FDocument->Selection().isEmpty())
        return {saModify};
    return {saMove};
}

void TSketchView::DoUserAction(TPrintItem* item, TPrintEditActions actions, Qt::KeyboardModifiers shift, int x, int y) {
    // The item may handle the action itself and return true. Otherwise move takes precedence over
    // resizing, then setup, then in-place editing.
    if (!item || item->DoUserAction(this, actions, x, y, shift)) return;
    if (actions.Contains(saMove)) {
        FDocument->SetCurAction(new TPrintMoveAction(actions, FDocument));
    } else if (!(actions & TPrintEditActions{saLeft, saTop, saRight, saBottom}).Empty()) {
        FDocument->SetCurAction(new TPrintSizeAction(actions, FDocument));
    } else if (actions.Contains(saSetup)) {
        FDocument->SetupItem(item);
    } else if (actions.Contains(saModify)) {
        item->BeginInplaceEdit(this);
    }
}

void TSketchView::Press(QMouseEvent* event, bool doubleClick) {
    // FInDoubleClick is restored when Press returns, however it exits.
    const QScopedValueRollback pressKind(FInDoubleClick, doubleClick);
    if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
    if (!FDocument) return;
    const Qt::MouseButton button = event->button();
    const Qt::KeyboardModifiers shift = event->modifiers();
    const int x = event->position().toPoint().x(), y = event->position().toPoint().y();
    // While an action is in progress, a right click cancels it and any other button is passed on
    // to it.
    if (TPrintAction* action = FDocument->CurAction()) {
        if (button == Qt::RightButton) CancelAction();
        else action->MouseDown(this, button, shift, x, y);
        return;
    }
    FEditAction = {};
    // Presses are ignored while placing a component; placement happens on the left-button release.
    if (FDocument->EditMode() == emPlaceComponent) return;
    TPrintItem* item = GetItemAt(QPoint(x, y));
    // Clicking empty space selects the document itself in the tree.
    FDocument->SelectTreeItem(item ? item : FDocument);
    if (button != Qt::LeftButton) {
        TPrintView::mousePressEvent(event);
        return;
    }
    FEditAction = GetUserAction(shift, x, y, doubleClick);
    // Modify leaves the selection untouched. Shift toggles an item; a plain click on an unselected
    // item makes it the sole selection; empty space clears the selection.
    if (FDocument->IsDesigner() && !FEditAction.Contains(saModify)) {
        if (!item || item == FDocument || !item->HasState(TPrintItem::psSelectable)) {
            if (!FDocument->Selection().isEmpty()) FDocument->DeselectAll();
        } else if (shift.testFlag(Qt::ShiftModifier)) {
            item->Select(!item->Selected());
        } else if (!item->Selected()) {
            FDocument->DeselectAll();
            item->Select(true);
        }
        FDocument->Update();
    }
    if (FEditAction.Empty()) return;
    DoUserAction(item, FEditAction, shift, x, y);
    // A newly started action receives the press that created it.
    if (TPrintAction* action = FDocument->CurAction()) action->MouseDown(this, button, shift, x, y);
}

void TSketchView::mousePressEvent(QMouseEvent* event) {
    Guarded("MouseDown", [&] { Press(event, false); });
}

void TSketchView::mouseDoubleClickEvent(QMouseEvent* event) {
    Guarded("DblClick", [&] { Press(event, true); });
}

void TSketchView::UpdateCursor(Qt::KeyboardModifiers shift, const QPoint& pos) {
    if (!FDocument) return;
    if (FDocument->EditMode() == emPlaceComponent) {
        setCursor(Qt::DragCopyCursor);
        return;
    }
    if (QApplication::mouseButtons() != Qt::NoButton) return;  // captured: the cursor stays
    // The cursor previews what a press here would do, using the same decision as Press.
    setCursor(CursorOf(GetUserAction(shift, pos.x(), pos.y())));
}

void TSketchView::mouseMoveEvent(QMouseEvent* event) {
    Guarded("MouseMove", [&] {
        if (!FDocument) return;
        const QPoint p = event->position().toPoint();
        // An action in progress gets the move. Otherwise only the hover cursor is updated.
        if (TPrintAction* action = FDocument->CurAction()) action->MouseMove(this, event->modifiers(), p.x(), p.y());
        else UpdateCursor(event->modifiers(), p);
    });
}

void TSketchView::mouseReleaseEvent(QMouseEvent* event) {
    Guarded("MouseUp", [&] {
        if (!FDocument) return;
        const QPoint p = event->position().toPoint();
        if (TPrintAction* action = FDocument->CurAction()) action->MouseUp(this, event->button(), event->modifiers(), p.x(), p.y());
        // In placement mode a left release drops the component at the document coordinates under
        // the pointer.
        if (event->button() == Qt::LeftButton && FDocument->EditMode() == emPlaceComponent)
            FDocument->PlaceItem(FDevice->PrjBack(double(p.x()), double(p.y())));
    });
}

void TSketchView::wheelEvent(QWheelEvent* event) {
    Guarded("MouseWheel", [&] {
        if (FDocument && FDocument->CurAction()) return;
        // A negative vertical delta means scrolling down. Shift turns line steps into page steps,
        // and wheel input is ignored during an action.
        const bool down = event->angleDelta().y() < 0;
        if (event->modifiers().testFlag(Qt::ShiftModifier)) down ? PageDown() : PageUp();
        else down ? LineDown() : LineUp();
    });
}

void TSketchView::keyPressEvent(QKeyEvent* event) {
    Guarded("KeyDown", [&] {
        if (!FDocument || FDocument->CurAction()) return;
        const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
        switch (event->key()) {
        // Shift reduces the Page keys to a line step.
        case Qt::Key_PageUp: shift ? LineUp() : PageUp(); break;
        case Qt::Key_PageDown: shift ? LineDown() : PageDown(); break;
        case Qt::Key_End: GoBottom(); break;
        case Qt::Key_Home: GoTop(); break;
        case Qt::Key_Left: MoveSelection(-1, 0); break;
        case Qt::Key_Up: MoveSelection(0, -1); break;
        case Qt::Key_Right: MoveSelection(1, 0); break;
        case Qt::Key_Down: MoveSelection(0, 1); break;
        // Other keys, such as Shift, can change the action under the pointer, so the cursor is
        // refreshed at the current mouse position.
        default: UpdateCursor(event->modifiers(), mapFromGlobal(QCursor::pos())); break;
        }
    });
}

void TSketchView::keyReleaseEvent(QKeyEvent* event) {
    Guarded("KeyUp", [&] {
        // Releasing a modifier can change the hover action, so the cursor is refreshed here too.
        if (FDocument && !FDocument->CurAction()) UpdateCursor(event->modifiers(), mapFromGlobal(QCursor::pos()));
    });
}

void TSketchView::focusOutEvent(QFocusEvent* event) {
    TPrintView::focusOutEvent(event);
    // Only focus taken by another window or a popup cancels an action; tab or click focus changes
    // leave it running.
    const bool takenAway = event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
    Guarded("CancelMode", [&] {
        if (takenAway && FDocument && FDocument->CurAction()) CancelAction();
    });
}

// Registers the class with the class registry.
WK_REGISTER_CLASS(TSketchView)

}  // namespace Plotmere
