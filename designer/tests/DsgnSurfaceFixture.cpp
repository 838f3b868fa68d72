/*
 * Builds a design surface for the designer tests and drives it with input that passes through the
 * real window. The surface is a shown top-level window holding a form design panel and a root
 * control, with a form designer attached to both. SetUp registers the classes the tests paste,
 * clears held mouse buttons and installs scripted UI services; TearDown puts the previous UI
 * services back. Positions given to the helpers are in the root control's coordinates and are
 * mapped to the window or form before use, so hit-testing and the grab of a pressed widget work as
 * on a desktop.
 */
#include "DsgnSurfaceFixture.h"

#include "TestSupport.h"

void RegisterDesignTestClasses() {
    // Every time: the designer's own tests put the real label back under its
    // name, and a label of a class the registry does not know cannot be pasted.
    RegisterClass({QStringLiteral("TWKLabel"), &TTestLabel::staticMetaObject,
                   [](QObject* owner) -> QObject* { return new TTestLabel(owner); }});
    RegisterClass({QStringLiteral("TTestPanel"), &TTestPanel::staticMetaObject,
                   [](QObject* owner) -> QObject* { return new TTestPanel(owner); }});
    RegisterClass({QStringLiteral("TTestTabs"), &TTestTabs::staticMetaObject,
                   [](QObject* owner) -> QObject* { return new TTestTabs(owner); }});
    RegisterClass({QStringLiteral("TControl"), &TControl::staticMetaObject,
                   [](QObject* owner) -> QObject* { return new TControl(owner); }});
}

void ForgetHeldMouseButtons() {
    // QTest remembers the buttons held across tests; a test that ended in
    // the middle of a drag must not leave the next one dragging.
    QTestPrivate::qtestMouseButtons = Qt::NoButton;
}

void TDesignSurfaceTest::SetUp() {
    RegisterDesignTestClasses();
    ForgetHeldMouseButtons();
    UI = std::make_shared<TScriptedUIServices>();
    // The services in place before the test are kept so that TearDown can restore them.
    OldUI = SetUIServices(UI);
    // Hint pauses are reset so that settings changed by an earlier test do not carry over into
    // this one.
    ApplicationHintPauses() = THintPauses{};
    Window = std::make_unique<TControl>();
    Window->SetBounds(0, 0, 420, 320);
    // Panel and Root are parented to Window, which owns them; they are destroyed when Window is
    // reset.
    Panel = new TFormDesignPanel(Window.get());
    Panel->SetName("DesignPanel");
    Panel->SetParentWidget(Window.get());
    Panel->SetBounds(0, 0, 402, 302);
    Root = new TControl(Window.get());
    Root->SetName("pnlMain");
    Root->SetParentWidget(Window.get());
    // Root sits at (10,10) in the window, so a test point (5,5) in Root reaches the window as
    // (15,15).
    Root->SetBounds(10, 10, 400, 300);
    Designer = std::make_unique<TFormDesigner>();
    Designer->SetDesignControl(Root);
    Designer->SetDesignPanel(Panel);
    Window->show();
    Window->activateWindow();
    // Focus and key input need the active window, so the designer is activated only after this
    // wait, which has a limit of 100.
    ProcessEventsUntil([this] { return QApplication::activeWindow() == Window.get(); }, 100);
    Designer->SetActive(true);
    Panel->Form()->setFocus();
}

void TDesignSurfaceTest::TearDown() {
    // The designer refers to Root and Panel, which Window owns, so it is destroyed before them.
    Designer.reset();
    Window.reset();
    SetUIServices(OldUI);
}

QWidget* SurfaceWidgetAt(TCustomFormDesignPanel* panel, TControl* root, QPoint pos) {
    QWidget* form = panel->Form();
    // The point is mapped from Root into the form; childAt returns the deepest child under it, and
    // the form itself when there is none.
    QWidget* w = form->childAt(root->mapTo(form, pos));
    return w ? w : form;
}

void SurfaceMouse(TCustomFormDesignPanel*, TControl* root, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                  Qt::KeyboardModifiers mods) {
    // Through the top-level window, as the window system hands input to Qt:
    // the widget under the pointer, the implicit grab of a pressed widget
    // and hidden widgets all behave as on a desktop.
    QWidget* top = root->window();
    // The handle is null until the top-level window has been shown.
    QWindow* window = top->windowHandle();
    ASSERT_NE(window, nullptr) << "the surface's window is not shown";
    const QPoint at = root->mapTo(top, pos);
    switch (type) {
        case QEvent::MouseButtonPress: QTest::mousePress(window, button, mods, at); break;
        case QEvent::MouseButtonRelease: QTest::mouseRelease(window, button, mods, at); break;
        case QEvent::MouseButtonDblClick: QTest::mouseDClick(window, button, mods, at); break;
        // Every other event type is sent as a move with no button given; during a drag the pressed
        // button is the one QTest remembers from the press.
        default: QTest::mouseEvent(QTest::MouseMove, window, Qt::NoButton, mods, at); break;
    }
}

void SurfaceDrag(TCustomFormDesignPanel* panel, TControl* root, QPoint from, QPoint to, Qt::KeyboardModifiers mods,
                 bool release) {
    SurfaceMouse(panel, root, QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
    // Four even steps, using integer division: a drag from (0,0) to (40,20) moves through (10,5),
    // (20,10), (30,15) and (40,20).
    for (int i = 1; i <= 4; ++i)
        SurfaceMouse(panel, root, QEvent::MouseMove, from + (to - from) * i / 4, Qt::LeftButton, mods);
    if (release) SurfaceMouse(panel, root, QEvent::MouseButtonRelease, to, Qt::LeftButton, mods);
}

QWidget* TDesignSurfaceTest::WidgetAt(QPoint pos) const { return SurfaceWidgetAt(Panel, Root, pos); }

void TDesignSurfaceTest::Mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
    SurfaceMouse(Panel, Root, type, pos, button, mods);
}

void TDesignSurfaceTest::Click(QPoint pos, Qt::KeyboardModifiers mods) {
    Mouse(QEvent::MouseButtonPress, pos, Qt::LeftButton, mods);
    Mouse(QEvent::MouseButtonRelease, pos, Qt::LeftButton, mods);
}

// The button stays held, so a test can inspect the surface in the middle of a drag.
void TDesignSurfaceTest::PressAndMove(QPoint from, QPoint to, Qt::KeyboardModifiers mods) {
    SurfaceDrag(Panel, Root, from, to, mods, false);
}

void TDesignSurfaceTest::Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods) {
    SurfaceDrag(Panel, Root, from, to, mods, true);
}

void TDesignSurfaceTest::Key(int key, Qt::KeyboardModifiers mods) {
    QWidget* w = QApplication::focusWidget();
    // The key goes to the focused widget, or to the form when nothing has focus.
    QTest::keyClick(w ? w : Panel->Form(), Qt::Key(key), mods);
}

QList<QRect> TDesignSurfaceTest::VisibleHandles(TControl* c) const {
    QList<QRect> rects;
    // Handles are direct children of the control's parent; only those that are visible and belong
    // to c are kept.
    for (auto* h : c->parentWidget()->findChildren<TDSelCtrlItemPoint*>(Qt::FindDirectChildrenOnly))
        if (h->isVisibleTo(c->parentWidget()) && h->Item()->Control() == c) rects << h->geometry();
    // Sorted by row and then by column, so that tests can compare a fixed order of rectangles.
    std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) {
        return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x());
    });
    return rects;
}

QPoint TDesignSurfaceTest::HandleCentre(TControl* c, TDSelCtrlItemPointPos pos) {
    TFormDesignerSelectedControls& sel = Designer->SelectedControls();
    TDSelCtrlItemPoint* h = sel.Items(sel.IndexOf(c))->Point(pos);
    // The point (2,2) lies inside the handle; it is mapped through global coordinates into Root's
    // space, which is the space the mouse helpers expect. c must be among the selected controls.
    return Root->mapFromGlobal(h->mapToGlobal(QPoint(2, 2)));
}
