/*
 * Keeps the list of controls selected on a design surface and the eight sizing handles drawn
 * around each of them. Each TDSelCtrlItem watches one control and owns up to eight
 * TDSelCtrlItemPoint handle widgets, created lazily and parented to the control's parent widget.
 * TFormDesignerSelectedControls adds, removes and filters items and funnels every change through
 * Changed. Changed waits while a BeginUpdate/EndUpdate bracket is open, and otherwise calls
 * Update, which drops items whose control is gone, refreshes every item's handles and calls the
 * designer's OnChangeSelection. The alignment, grid, lock and z-order commands work on the current
 * list and, like every editing method, need an active designer.
 */
#include "DsgnSurfaceSelection.h"

#include "DsgnSurface.h"
#include "Formatting.h"
#include "ScrollBox.h"

#include <QPainter>
#include <algorithm>

// The mask keeps the low 13 bits, one for each of the 13 lock items from lmNoMove to lmCustom8; a
// null component has no locks.
TFormDesignerLockMode LockModeOf(const TComponentBase* c) {
    return c ? TFormDesignerLockMode::FromBits(quint32(c->DesignInfo) & 0x1FFF) : TFormDesignerLockMode();
}

// --- handles ---------------------------------------------------------------------------

TDSelCtrlItemPoint::TDSelCtrlItemPoint(TDSelCtrlItem* item, TDSelCtrlItemPointPos pos, QWidget* parent)
    : QWidget(parent), FItem(item), FPos(pos) {
    setObjectName(QStringLiteral("DesignHandle"));
    // paintEvent fills every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(5, 5);
}

void TDSelCtrlItemPoint::SetColors(TColor fill, TColor border) {
    // Repaints only when a colour really changes, because Update sets the colours on all eight
    // handles every time.
    if (fill == FFill && border == FBorder) return;
    FFill = fill;
    FBorder = border;
    update();
}

void TDSelCtrlItemPoint::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ColorToQColor(FBorder));
    // The outer one-pixel ring keeps the border colour and the inner 3 x 3 square takes the fill.
    p.fillRect(rect().adjusted(1, 1, -1, -1), ColorToQColor(FFill));
}

TDSelCtrlItem::~TDSelCtrlItem() { FreePoints(); }

void TDSelCtrlItem::FreePoints() {
    for (QPointer<TDSelCtrlItemPoint>& p : FPoints) {
        // The handles are children of the control's parent, which may already have freed them; the
        // QPointer is then null and the delete does nothing.
        delete p.data();
        p = nullptr;
    }
}

void TDSelCtrlItem::Update(TDSelCtrlItemMode mode, const TCustomFormDesigner& designer, bool active) {
    FMode = mode;
    TControl* c = FControl;
    QWidget* parent = c ? c->parentWidget() : nullptr;
    // No parent means the control is not on a window yet, so no handle can be placed; existing
    // handles are only hidden and stay for later use.
    if (mode == imNone || !parent) {
        for (QPointer<TDSelCtrlItemPoint>& p : FPoints)
            if (p) p->hide();
        return;
    }
    const TFormDesignerLockMode locks = LockModeOf(c);
    const bool noMove = locks.Contains(lmNoMove), noResize = locks.Contains(lmNoResize);
    TColor fill, border;
    if (mode == imSizeable) {
        fill = active ? designer.HandleClr : designer.InactiveHandleClr;
        border = active ? designer.HandleBorderClr : designer.InactiveHandleBorderClr;
    } else {
        fill = designer.MultySelectHandleClr;
        border = designer.MultySelectHandleBorderClr;
    }
    // Locks override the mode colours: a move lock repaints the fill and a resize lock the border,
    // so a control with both has handles in one solid colour.
    if (noMove) fill = designer.LockedHandleClr;
    if (noResize) border = designer.LockedHandleClr;

    const QRect b = c->BoundsRect();
    // Sizeable handles stand 2 pixels outside the control; multi-select handles sit just inside
    // its corners. For bounds (10, 20, 100 x 50) with m = 2, top = 18, middle = 43, bottom = 67,
    // left = 8, centre = 58 and right = 107, so the right handle spans x 107..111 around the last
    // control pixel at 109.
    const int m = mode == imSizeable ? 2 : 0;
    const int top = b.top() - m, middle = b.top() + b.height() / 2 - 2, bottom = b.top() + b.height() + m - 5;
    const int left = b.left() - m, centre = b.left() + b.width() / 2 - 2, right = b.left() + b.width() + m - 5;
    // Indexed by TDSelCtrlItemPointPos, clockwise from top-left; opposite corners share a diagonal
    // cursor.
    static constexpr Qt::CursorShape Cursors[8] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                                   Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                   Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    const QPoint places[8] = {{left, top},     {centre, top},    {right, top},   {right, middle},
                              {right, bottom}, {centre, bottom}, {left, bottom}, {left, middle}};
    for (int i = 0; i < 8; ++i) {
        QPointer<TDSelCtrlItemPoint>& p = FPoints[i];
        if (!p) p = new TDSelCtrlItemPoint(this, TDSelCtrlItemPointPos(i), parent);
        // Follows the control when it has moved to another parent; setVisible comes after this
        // because a reparented Qt widget is left hidden.
        if (p->parentWidget() != parent) p->setParent(parent);
        p->setGeometry(places[i].x(), places[i].y(), 5, 5);
        p->SetColors(fill, border);
        // A resize cursor only where dragging can resize: one selected control that is not
        // resize-locked.
        if (mode == imSizeable && !noResize)
            p->setCursor(Cursors[i]);
        else
            p->unsetCursor();
        // The even positions (0, 2, 4, 6) are the four corners, the only handles shown in
        // multi-select mode.
        const bool corner = i % 2 == 0;
        p->setVisible(mode == imSizeable || corner);
        // Keeps the handles above their siblings, the selected control among them.
        p->raise();
    }
}

// --- the selection -------------------------------------------------------------------------

TFormDesignerSelectedControls::~TFormDesignerSelectedControls() { FDestroying = true; }

void TFormDesignerSelectedControls::CheckActive() const {
    if (!FDesigner->Active()) throw EFormDesigner(QString::fromLatin1(DesignerMessages::MustBeActive));
}

// A linear search; the list is expected to be short.
int TFormDesignerSelectedControls::IndexOf(const TControl* control) const {
    for (int i = 0; i < Count(); ++i)
        if (FItems[i]->Control() == control) return i;
    return -1;
}

// The last item is the most recently added control.
TControl* TFormDesignerSelectedControls::DefaultControl() const {
    return FItems.empty() ? nullptr : FItems.back()->Control();
}

QList<TControl*> TFormDesignerSelectedControls::Controls() const {
    QList<TControl*> list;
    // Skips items whose control has been freed but not yet swept out by Update.
    for (const auto& item : FItems)
        if (item->Control()) list << item->Control();
    return list;
}

void TFormDesignerSelectedControls::GetCotnrols(QList<TControl*>& list) const { list = Controls(); }

void TFormDesignerSelectedControls::Add(TControl* control) {
    CheckActive();
    // A duplicate is ignored before the designable check, so re-adding a selected control never
    // throws.
    if (IndexOf(control) >= 0) return;
    if (!control || !FDesigner->IsDesignable(control))
        throw EFormDesigner(QString::fromLatin1(DesignerMessages::CannotSelect).arg(control ? control->Name() : QString()));
    FItems.push_back(std::make_unique<TDSelCtrlItem>(control));
    if (FVisible) ScrollIntoView(control);
    Changed();
}

void TFormDesignerSelectedControls::ScrollIntoView(TControl* control) {
    // The handles stand a little outside the control: they come into view too.
    constexpr int margin = 4;
    // Walks from the control up to the root; every TScrollBox met on the way scrolls just enough
    // to show the child that leads down to the control.
    for (QWidget* w = control; w && w != FRootWinControl; w = w->parentWidget()) {
        auto* box = qobject_cast<TScrollBox*>(w->parentWidget());
        if (!box) continue;
        const QRect r = QRect(w->mapTo(box, QPoint(0, 0)), w->size()).adjusted(-margin, -margin, margin, margin);
        const QRect view = box->ClientRect();
        // Along one axis; the start shows when the whole does not fit.
        auto shift = [](int lo, int hi, int viewLo, int viewHi) {
            // With a view 0..199 and a rectangle 150..260 the shift is min(61, 150) = 61; for a
            // rectangle 50..350 wider than the view it is min(151, 50) = 50, so its start is
            // shown.
            if (lo < viewLo) return lo - viewLo;
            if (hi > viewHi) return std::min(hi - viewHi, lo - viewLo);
            return 0;
        };
        const QPoint delta(shift(r.left(), r.right(), view.left(), view.right()),
                           shift(r.top(), r.bottom(), view.top(), view.bottom()));
        if (!delta.isNull()) box->ScrollTo(box->ScrollPos() + delta);
    }
}

void TFormDesignerSelectedControls::Remove(TControl* control) {
    const int i = IndexOf(control);
    if (i >= 0) Delete(i);
}

void TFormDesignerSelectedControls::Delete(int index) {
    // While the owner is being torn down, items may still be removed after the designer is no
    // longer active.
    if (!FDestroying) CheckActive();
    FItems.erase(FItems.begin() + index);
    Changed();
}

void TFormDesignerSelectedControls::Clear() {
    if (FItems.empty()) return;
    if (!FDestroying) CheckActive();
    FItems.clear();
    Changed();
}

void TFormDesignerSelectedControls::ClearExcept(TControl* control) {
    CheckActive();
    BeginUpdate();
    // Backwards, so that deleting an item does not shift the ones still to visit.
    for (int i = Count() - 1; i >= 0; --i)
        if (FItems[i]->Control() != control) Delete(i);
    // Runs inside the update bracket, so the removals and this addition announce a single change
    // at EndUpdate.
    if (control && IndexOf(control) < 0) Add(control);
    EndUpdate();
}

void TFormDesignerSelectedControls::ClearNotChildrensOf(QWidget* parent) {
    CheckActive();
    BeginUpdate();
    for (int i = Count() - 1; i >= 0; --i)
        if (!FItems[i]->Control() || FItems[i]->Control()->parentWidget() != parent) Delete(i);
    EndUpdate();
}

void TFormDesignerSelectedControls::SelectControls(const QList<TControl*>& list) {
    CheckActive();
    BeginUpdate();
    // Removes what is not in list first, then adds the rest; Add skips controls already selected,
    // so unchanged items keep their place in the order.
    for (int i = Count() - 1; i >= 0; --i)
        if (!list.contains(FItems[i]->Control())) Delete(i);
    for (TControl* c : list) Add(c);
    EndUpdate();
}

void TFormDesignerSelectedControls::SelectAll() {
    CheckActive();
    TControl* root = FRootWinControl;
    if (!root) return;
    QList<TControl*> all{root};
    // Every designable TControl at any depth below the root, not only its direct children.
    for (TControl* c : root->findChildren<TControl*>())
        if (FDesigner->IsDesignable(c)) all << c;
    SelectControls(all);
}

void TFormDesignerSelectedControls::EndUpdate() {
    // A bracket without a change ends silently; nested brackets wait for the outermost EndUpdate.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FChanged) Update();
}

void TFormDesignerSelectedControls::Changed() {
    // Once the owner is being torn down no handle update or notification runs.
    if (FDestroying) return;
    if (FUpdateCount > 0) {
        FChanged = true;
        return;
    }
    Update();
}

void TFormDesignerSelectedControls::Update() {
    FChanged = false;
    // Controls freed meanwhile leave the list.
    std::erase_if(FItems, [](const auto& item) { return !item->Control(); });
    UpdateHandles();
    if (FDesigner->OnChangeSelection) FDesigner->OnChangeSelection();
}

void TFormDesignerSelectedControls::UpdateHandles() {
    for (const auto& item : FItems) {
        // One selected control gets eight sizeable handles and several get four corner handles
        // each; the root and a hidden selection show none.
        TDSelCtrlItemMode mode = Count() == 1 ? imSizeable : imMultySelect;
        if (!FVisible || item->Control() == FRootWinControl) mode = imNone;
        item->Update(mode, *FDesigner, FActive);
    }
}

void TFormDesignerSelectedControls::SetVisible(bool v) {
    if (v == FVisible) return;
    FVisible = v;
    UpdateHandles();
}

void TFormDesignerSelectedControls::SetActive(bool v) {
    if (v == FActive) return;
    FActive = v;
    UpdateHandles();
}

// --- commands on the selection --------------------------------------------------------------

void TFormDesignerSelectedControls::Lock(TFormDesignerLockMode lockMode) {
    CheckActive();
    for (TControl* c : Controls()) FDesigner->LockControl(c, lockMode);
}

void TFormDesignerSelectedControls::AlignToGrid() {
    CheckActive();
    const TFormDesignerGrid* g = FDesigner->Grid();
    for (TControl* c : Controls()) {
        if (c == FRootWinControl || !FDesigner->IsDesignable(c)) continue;
        // Snaps the top-left corner to the nearest grid point and leaves the size unchanged: with
        // Left 13 and a step of 8, 13/8 = 1.625 rounds to 2, giving 16.
        const int left = int(Round(double(c->Left()) / g->XStep()) * g->XStep());
        const int top = int(Round(double(c->Top()) / g->YStep()) * g->YStep());
        c->SetBounds(left, top, c->Width(), c->Height());
    }
    UpdateHandles();
}

void TFormDesignerSelectedControls::Align(TFormDesignerAlignType horizontal, TFormDesignerAlignType vertical) {
    CheckActive();
    TControl* def = DefaultControl();
    if (!def || def == FRootWinControl) return;
    BeginUpdate();
    // Only siblings of the default control can be aligned against one another; the default control
    // itself always passes this filter, so the list is not empty.
    ClearNotChildrensOf(def->parentWidget());
    QList<TControl*> controls = Controls();
    Align(horizontal, true, controls);
    Align(vertical, false, controls);
    // Marks a change even when the selection stays the same, so EndUpdate moves the handles to the
    // new positions.
    Changed();
    EndUpdate();
}

void TFormDesignerSelectedControls::Align(TFormDesignerAlignType type, bool horizontal, const QList<TControl*>& controls) {
    // Along one axis: position, extent and how to set the position.
    auto pos = [&](TControl* c) { return horizontal ? c->Left() : c->Top(); };
    auto size = [&](TControl* c) { return horizontal ? c->Width() : c->Height(); };
    auto place = [&](TControl* c, int p) {
        // A move-locked control keeps its place; the others align to it.
        if (LockModeOf(c).Contains(lmNoMove)) return;
        if (horizontal)
            c->SetBounds(p, c->Top(), c->Width(), c->Height());
        else
            c->SetBounds(c->Left(), p, c->Width(), c->Height());
    };
    const int n = int(controls.size());
    switch (type) {
        case atNoChanges: return;
        case atLeftTop: {
            int least = pos(controls[0]);
            for (TControl* c : controls) least = std::min(least, pos(c));
            for (TControl* c : controls) place(c, least);
            return;
        }
        case atRightBottom: {
            // For atRightBottom every right or bottom edge meets the furthest one: edges at 120
            // and 150 put a control 40 wide at 110.
            int most = pos(controls[0]) + size(controls[0]);
            for (TControl* c : controls) most = std::max(most, pos(c) + size(c));
            for (TControl* c : controls) place(c, most - size(c));
            return;
        }
        case atSpaceEqually: {
            // The first and last controls by position stay put and the ones between are spread
            // evenly: n = 4, first 10, last 100 gives 40 and 70.
            if (n < 3) return;
            QList<TControl*> sorted = controls;
            std::stable_sort(sorted.begin(), sorted.end(), [&](TControl* a, TControl* b) { return pos(a) < pos(b); });
            const int first = pos(sorted.front()), last = pos(sorted.back());
            for (int i = 1; i < n - 1; ++i) place(sorted[i], first + int(Round(double(last - first) * i / (n - 1))));
            return;
        }
        case atCenter: {
            if (n < 2) return;
            // The first control in the list is the reference: Left 10, width 40 gives a centre of
            // 30, so a control 20 wide goes to 20.
            const int centre = pos(controls[0]) + size(controls[0]) / 2;
            for (TControl* c : controls) place(c, centre - size(c) / 2);
            return;
        }
        case atCenterInWindow:
            for (TControl* c : controls) {
                const TControl* p = c->ParentControl();
                // Centres in the parent control's client area, or in the parent widget when there
                // is no parent control: extent 300 and size 100 give 100.
                const int extent = p ? (horizontal ? p->ClientWidth() : p->ClientHeight())
                                     : (horizontal ? c->parentWidget()->width() : c->parentWidget()->height());
                place(c, (extent - size(c)) / 2);
            }
            return;
    }
}

void TFormDesignerSelectedControls::BringToFront() {
    CheckActive();
    for (TControl* c : Controls())
        if (c != FRootWinControl) c->raise();
    // Raising or lowering a control changes its order among its siblings, the handles included, so
    // the handles are raised again.
    UpdateHandles();
}

void TFormDesignerSelectedControls::SendToBack() {
    CheckActive();
    for (TControl* c : Controls())
        if (c != FRootWinControl) c->lower();
    // Lowering a control does not move the handles, but they are refreshed as after BringToFront.
    UpdateHandles();
}
