/*
 * Scrolls by moving the unaligned children themselves: each child stands at its unscrolled place
 * minus FScrollPos, and ScrollTo shifts them all by the change. UpdateScrollBars sizes the bars
 * from ContentSize and the framed area and then re-clamps the position through ScrollTo. The bars,
 * the wheel, the keys and focus changes all end in ScrollTo. FUpdating stops UpdateScrollBars from
 * re-entering itself while the bars are shown and placed.
 */
#include "ScrollBox.h"

#include "ClassRegistry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>

TScrollBox::TScrollBox(QObject* owner)
    : TControl(owner) {
    // Made in the body: a bar's arrival (ChildAdded) looks at both members.
    FHorz = new QScrollBar(Qt::Horizontal, this);
    FVert = new QScrollBar(Qt::Vertical, this);
    SetBounds(0, 0, 185, 41);
    FHorz->hide();
    FVert->hide();
    connect(FHorz, &QScrollBar::valueChanged, this, [this](int v) { ScrollTo({v, FScrollPos.y()}); });
    connect(FVert, &QScrollBar::valueChanged, this, [this](int v) { ScrollTo({FScrollPos.x(), v}); });
    // Keys reach the box from a focused control that does not use them, or
    // the box itself when it holds nothing that takes the focus.
    setFocusPolicy(Qt::StrongFocus);
    // When the focus moves onto a control inside the box (not a bar), its origin is mapped into
    // box coordinates and scrolled into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now != FHorz && now != FVert && isAncestorOf(now))
            EnsureVisible(QRect(now->mapTo(this, QPoint(0, 0)), now->size()));
    });
}

void TScrollBox::RaiseBars() {
    // Controls added later stack above the bars and would cover them.
    if (!FHorz || !FVert) return;  // the bars themselves are being made
    FHorz->raise();
    FVert->raise();
}

bool TScrollBox::event(QEvent* e) {
    if (e->type() == QEvent::ChildAdded) RaiseBars();
    return TControl::event(e);
}

void TScrollBox::SetAutoScroll(bool v) {
    FAutoScroll = v;
    // Turning AutoScroll off first puts the children back at their unscrolled places, before the
    // bars lose their ranges.
    if (!v) ScrollTo({0, 0});
    UpdateScrollBars();
}

void TScrollBox::SetBorderStyle(TBorderStyle v) {
    FBorderStyle = v;
    UpdateScrollBars();
    Realign();
    update();
}

QRect TScrollBox::FramedRect() const {
    QRect r(0, 0, std::max(Width(), 0), std::max(Height(), 0));
    if (FBorderStyle == bsSingle) r.adjust(2, 2, -2, -2);
    return r;
}

void TScrollBox::AdjustClientRect(QRect& rect) const {
    rect = FramedRect();
    if (!FVert->isHidden()) rect.setRight(rect.right() - FVert->sizeHint().width());
    if (!FHorz->isHidden()) rect.setBottom(rect.bottom() - FHorz->sizeHint().height());
}

QSize TScrollBox::ContentSize() const {
    const QRect client = FramedRect();
    QRect covered;
    for (TControl* c : Controls())
        if (c->Align() == alNone && c->Visible()) covered |= c->BoundsRect().translated(FScrollPos);
    return {std::max(0, covered.right() + 1 - client.left()), std::max(0, covered.bottom() + 1 - client.top())};
}

void TScrollBox::UpdateScrollBars() {
    if (FUpdating) return;
    FUpdating = true;
    const QSize content = FAutoScroll ? ContentSize() : QSize();
    const QRect framed = FramedRect();
    const int bw = FVert->sizeHint().width(), bh = FHorz->sizeHint().height();
    // A bar that appears takes room from the other direction.
    bool vert = content.height() > framed.height();
    const bool horz = content.width() > framed.width() - (vert ? bw : 0);
    vert = content.height() > framed.height() - (horz ? bh : 0);
    FVert->setVisible(vert);
    FHorz->setVisible(horz);
    // Visibility is set before ClientRect is read, so the client size already leaves room for the
    // bars just shown.
    const QRect client = ClientRect();
    FVert->setGeometry(framed.right() - bw + 1, framed.top(), bw, client.height());
    FHorz->setGeometry(framed.left(), framed.bottom() - bh + 1, client.width(), bh);
    FVert->setRange(0, std::max(0, content.height() - client.height()));
    FVert->setPageStep(std::max(1, client.height()));
    FHorz->setRange(0, std::max(0, content.width() - client.width()));
    FHorz->setPageStep(std::max(1, client.width()));
    FHorz->setSingleStep(std::max(1, client.width() / 20));
    FVert->setSingleStep(std::max(1, client.height() / 20));
    RaiseBars();
    FUpdating = false;
    // Runs after FUpdating is cleared; it clamps the old position into the new ranges and pulls
    // the children back when the content shrank.
    ScrollTo(FScrollPos);
}

void TScrollBox::ScrollTo(QPoint pos) {
    // A hidden bar clamps its direction to 0.
    const QPoint target(std::clamp(pos.x(), 0, FHorz->isHidden() ? 0 : FHorz->maximum()),
                        std::clamp(pos.y(), 0, FVert->isHidden() ? 0 : FVert->maximum()));
    const QPoint delta = FScrollPos - target;
    if (delta.isNull()) return;
    FScrollPos = target;
    for (TControl* c : Controls())
        if (c->Align() == alNone) c->SetBounds(c->Left() + delta.x(), c->Top() + delta.y(), c->Width(), c->Height());
    // Without the blockers, setValue would fire valueChanged and call ScrollTo again.
    const QSignalBlocker bh(FHorz), bv(FVert);
    FHorz->setValue(target.x());
    FVert->setValue(target.y());
}

void TScrollBox::Loaded() {
    TControl::Loaded();
    UpdateScrollBars();
}

void TScrollBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ColorToQColor(Color()));
    if (FBorderStyle == bsSingle) {
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.setPen(palette().color(QPalette::Shadow));
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void TScrollBox::resizeEvent(QResizeEvent* e) {
    TControl::resizeEvent(e);
    if (!IsLoading()) UpdateScrollBars();
}

void TScrollBox::EnsureVisible(const QRect& rect) {
    const QRect client = ClientRect();
    QPoint pos = FScrollPos;
    // Example, with a client area of x 0..99: a rectangle at 20 that is 150 wide (right edge 169)
    // first raises pos by 70. Its left edge would then be at -50, so pos drops by 50, and the net
    // scroll of 20 puts its left edge at the client's left.
    if (rect.right() > client.right()) pos.rx() += rect.right() - client.right();
    if (rect.bottom() > client.bottom()) pos.ry() += rect.bottom() - client.bottom();
    // The top-left corner wins over the bottom-right one.
    const QPoint shifted = rect.topLeft() - (pos - FScrollPos);
    if (shifted.x() < client.left()) pos.rx() -= client.left() - shifted.x();
    if (shifted.y() < client.top()) pos.ry() -= client.top() - shifted.y();
    ScrollTo(pos);
}

void TScrollBox::wheelEvent(QWheelEvent* e) {
    QPoint delta = e->angleDelta();
    // Shift turns the wheel sideways, as in other programs.
    if ((e->modifiers() & Qt::ShiftModifier) && delta.x() == 0) delta = QPoint(delta.y(), 0);
    const bool horz = delta.x() != 0 && !FHorz->isHidden();
    const bool vert = delta.y() != 0 && !FVert->isHidden();
    if (!horz && !vert) return TControl::wheelEvent(e);
    // Three steps a notch, as the bars of other windows scroll.
    ScrollTo(FScrollPos - QPoint(horz ? delta.x() * FHorz->singleStep() * 3 / 120 : 0,
                                 vert ? delta.y() * FVert->singleStep() * 3 / 120 : 0));
    e->accept();
}

void TScrollBox::keyPressEvent(QKeyEvent* e) {
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const int hs = FHorz->singleStep(), vs = FVert->singleStep();
    const int hp = FHorz->pageStep(), vp = FVert->pageStep();
    QPoint delta;
    switch (e->key()) {
        case Qt::Key_Left: delta = {-hs, 0}; break;
        case Qt::Key_Right: delta = {hs, 0}; break;
        case Qt::Key_Up: delta = {0, -vs}; break;
        case Qt::Key_Down: delta = {0, vs}; break;
        case Qt::Key_PageUp: delta = shift ? QPoint(-hp, 0) : QPoint(0, -vp); break;
        case Qt::Key_PageDown: delta = shift ? QPoint(hp, 0) : QPoint(0, vp); break;
        case Qt::Key_Home:
            // Home and End reach an edge in one direction and keep the other. End on a hidden bar
            // is clamped to 0 by ScrollTo.
            ScrollTo(shift ? QPoint(0, FScrollPos.y()) : QPoint(FScrollPos.x(), 0));
            return e->accept();
        case Qt::Key_End:
            ScrollTo(shift ? QPoint(FHorz->maximum(), FScrollPos.y()) : QPoint(FScrollPos.x(), FVert->maximum()));
            return e->accept();
        default: return TControl::keyPressEvent(e);
    }
    ScrollTo(FScrollPos + delta);
    e->accept();
}

WK_REGISTER_CLASS(TScrollBox)
