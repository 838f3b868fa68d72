#include "ContextMenuKeys.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace {
bool IsContextMenuKey(const QKeyEvent& k) {
    const Qt::KeyboardModifiers mods = k.modifiers() & ~Qt::KeypadModifier;
    return (k.key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
           (k.key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
}

// The widget the keyboard talks to, as Qt picks it for a keyboard menu.
QWidget* KeyboardTarget(QWindow* window) {
    if (QWidget* grabber = QWidget::keyboardGrabber()) return grabber;
    if (QWidget* popup = QApplication::activePopupWidget()) return popup->focusWidget() ? popup->focusWidget() : popup;
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window) return w;
    return nullptr;
}

class TContextMenuKeys : public QObject {
public:
    explicit TContextMenuKeys(QObject* owner) : QObject(owner) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Seen at the window, before it goes to the focused widget and up its parents.
        if (!watched->isWindowType()) return false;
        if (e->type() == QEvent::ContextMenu)
            return static_cast<QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Keyboard;
        if (e->type() != QEvent::KeyPress || !IsContextMenuKey(*static_cast<QKeyEvent*>(e))) return false;
        QWidget* target = KeyboardTarget(static_cast<QWindow*>(watched));
        if (!target || !target->isEnabled()) return true;
        const QPoint pos = target->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, pos, target->mapToGlobal(pos),
                               static_cast<QKeyEvent*>(e)->modifiers());
        // Sent as the window system's would be: unaccepted, it goes to the parents.
        QApplication::sendEvent(target, &menu);
        return true;
    }
};
}  // namespace

void InstallContextMenuKeys(QObject* owner) {
    if (!qApp || !owner) return;
    new TContextMenuKeys(owner);
}
