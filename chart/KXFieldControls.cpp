/*
 * Implements the panel widget of one chart field and the plot-area widget inside it. The panel
 * only paints its indent in the field's colour. It can be locked so that paint events are skipped
 * until the last Unlock repaints it. The plot area hands painting to its field and forwards mouse,
 * wheel and context-menu events to the owning chart, which it reaches through the panel.
 */
#include "KXFieldControls.h"

#include "KXChartLayout.h"
#include "KXDirectPixels.h"
#include "Kurvex.h"
#include "Menus.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

TFieldControl::TFieldControl(QWidget* Parent, TChartField* Field) : QWidget(Parent), FField(Field) {
    setMinimumSize(MinFieldSize, MinFieldSize);
    // Opaque painting means Qt does not clear the background before paintEvent.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFieldControl::Unlock() {
    // Locks nest: only the call that brings the count back to zero schedules a repaint, and an
    // extra call at zero does nothing.
    if (FLockCount > 0 && --FLockCount == 0) update();
}

void TFieldControl::paintEvent(QPaintEvent*) {
    if (FLockCount > 0) return;
    QPainter p(this);
    // A negative SpacePos, where the strips overflow the margin, leaves no indent to fill.
    const int indent = std::max(FField->SpacePos(), 0);
    if (FField->Chart()->Orientation() == coHorizontal)
        FillRectFast(p, QRect(0, 0, indent, height()), FField->Color());
    else
        FillRectFast(p, QRect(0, 0, width(), indent), FField->Color());
}

TFieldClientBox::TFieldClientBox(QWidget* Parent, TFieldControl* Field) : TFastControl(Parent), FField(Field) {
    setMouseTracking(true);
}

TGraphion* TFieldClientBox::GetChart() const { return FField->Field()->Chart(); }
TChartField* TFieldClientBox::GetField() const { return FField->Field(); }

void TFieldClientBox::PaintOn(QPainter& DC) { GetField()->PaintRequest(DC); }

void TFieldClientBox::mousePressEvent(QMouseEvent* e) {
    TGraphion* c = GetChart();
    // The chart itself takes focus on a click in a plot area, unless it never accepts focus.
    if (c->focusPolicy() != Qt::NoFocus) c->setFocus();
    const QPoint p = e->position().toPoint();
    c->FieldMouseDown(GetField(), e->button(), e->buttons(), e->modifiers(), p.x(), p.y());
}

void TFieldClientBox::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    // The last argument tells the chart whether the left button is held during the move.
    GetChart()->FieldMouseMove(GetField(), e->buttons(), e->modifiers(), p.x(), p.y(),
                               (e->buttons() & Qt::LeftButton) != 0);
}

void TFieldClientBox::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    GetChart()->FieldMouseUp(GetField(), e->button(), e->modifiers(), p.x(), p.y());
}

void TFieldClientBox::wheelEvent(QWheelEvent* e) {
    GetChart()->FieldWheel(e->angleDelta());
    e->accept();
}

TComponent* TFieldClientBox::PopupMenu() const { return GetChart()->PopupMenu(); }

void TFieldClientBox::contextMenuEvent(QContextMenuEvent* e) { PopupChartMenu(this, PopupMenu(), e); }

void PopupChartMenu(QWidget* Control, TComponent* Menu, QContextMenuEvent* e) {
    auto* menu = qobject_cast<TPopupMenu*>(Menu);
    // Ignoring the event when there is no TPopupMenu, or when it does not pop up by itself, lets
    // the event go on to the parent widget.
    if (!menu || !menu->AutoPopup()) {
        e->ignore();
        return;
    }
    menu->Popup(Control, e->globalPos());
    e->accept();
}

