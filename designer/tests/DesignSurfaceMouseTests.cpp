/*
 * Drives the design surface with synthetic mouse and key events and checks selection, handles,
 * grid snapping, sizing, insertion, locks, cancelling, hints, the context menu and the drawn
 * pixels. Each test adds test labels and panels under Root through the fixture. It then acts with
 * Click, Drag, PressAndMove, Mouse and Key at points in Root's coordinates. It reads back
 * Selected, VisibleHandles, the controls' bounds and any TDEngCanvas the engine has put on the
 * form. Expected handle lists come from Handles, which builds them in row-then-column order.
 */
#include "DsgnSurfaceFixture.h"
#include "TestSupport.h"

#include <QLabel>

namespace {
class DesignSurfaceMouse : public TDesignSurfaceTest {};

// Each expected handle is a 5 by 5 rectangle given by its top-left; sorting by y, then x, frees
// the caller from listing them in order.
QList<QRect> Handles(std::initializer_list<QPoint> topLefts) {
    QList<QRect> r;
    for (QPoint p : topLefts) r << QRect(p, QSize(5, 5));
    std::sort(r.begin(), r.end(), [](const QRect& a, const QRect& b) { return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x()); });
    return r;
}

// A single selected control of 80 by 24 at (40, 40) has its handles centred on its edge pixels.
// For example, left 38 plus 2 is 40, right 117 plus 2 is 119, the middle column 78 plus 2 is 80,
// and the rows centre on 40, 52 and 63.
TEST_F(DesignSurfaceMouse, ClickAndShiftClickSelectWithTheirHandles) {
    auto* a = Add<TTestLabel>("A", {40, 40, 80, 24});
    auto* b = Add<TTestLabel>("B", {200, 40, 60, 20});
    EXPECT_EQ(Selected(), QList<TControl*>{Root});
    EXPECT_TRUE(VisibleHandles(Root).isEmpty());

    Click({50, 50});
    EXPECT_EQ(Selected(), QList<TControl*>{a});
    // Sizeable: eight handles 2 pixels outside the control.
    EXPECT_EQ(VisibleHandles(a), Handles({{38, 38}, {78, 38}, {117, 38}, {38, 50}, {117, 50}, {38, 61}, {78, 61}, {117, 61}}));

    Click({210, 45}, Qt::ShiftModifier);
    // With two selected, the corner handles lie inside: for a, 115 is 120 minus 5 and 59 is 64
    // minus 5.
    EXPECT_EQ(Selected(), (QList<TControl*>{a, b}));
    // Several selected: four corner handles each, on the control's corners.
    EXPECT_EQ(VisibleHandles(a), Handles({{40, 40}, {115, 40}, {40, 59}, {115, 59}}));
    EXPECT_EQ(VisibleHandles(b), Handles({{200, 40}, {255, 40}, {200, 55}, {255, 55}}));

    // Shift-clicking a selected control takes it out; b, left alone, gets its eight handles back.
    Click({50, 50}, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), QList<TControl*>{b});
    EXPECT_TRUE(VisibleHandles(a).isEmpty());
    EXPECT_EQ(VisibleHandles(b).size(), 8);

    // Shift-clicking the only selected control leaves the root.
    Click({210, 45}, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), QList<TControl*>{Root});
    EXPECT_TRUE(VisibleHandles(b).isEmpty());

    // A plain click where no control is selects Root.
    Click({300, 250});
    EXPECT_EQ(Selected(), QList<TControl*>{Root});
}

// The band from (20, 20) to (130, 50) reaches a, which spans x 40 to 80, and b, which starts at x
// 120. It misses C at y 200 and the panel at x 200.
TEST_F(DesignSurfaceMouse, RubberBandSelectsTheChildrenItTouches) {
    auto* a = Add<TTestLabel>("A", {40, 40, 40, 20});
    auto* b = Add<TTestLabel>("B", {120, 40, 40, 20});
    Add<TTestLabel>("C", {40, 200, 40, 20});
    auto* panel = Add<TTestPanel>("P", {200, 100, 150, 100});
    auto* inner = Add<TTestLabel>("Inner", {10, 10, 40, 20}, panel);
    auto* inner2 = Add<TTestLabel>("Inner2", {10, 60, 40, 20}, panel);

    Drag({20, 20}, {130, 50});
    EXPECT_EQ(Selected(), (QList<TControl*>{a, b}));
    EXPECT_EQ(Panel->Form()->findChildren<TDEngCanvas*>().size(), 0);  // the band is gone

    // A band that touches no control leaves Root selected.
    Drag({20, 100}, {30, 110});
    EXPECT_EQ(Selected(), QList<TControl*>{Root});

    // With Ctrl the band starts on a control and works in its container.
    Drag({215, 115}, {260, 175}, Qt::ControlModifier);
    // In panel coordinates the band runs from (15, 15) to (60, 75), which touches Inner at y 10 to
    // 30 and Inner2 at y 60 to 80.
    EXPECT_EQ(Selected(), (QList<TControl*>{inner, inner2}));
}

// The cases imply a grid step of 8, with the distance rounded half to even. For example, Y 20 is
// 2.5 steps and becomes 2 steps, which is 16, while X 12 is 1.5 steps and also becomes 16.
TEST_F(DesignSurfaceMouse, MoveSnapsToTheGrid) {
    struct TCase {
        const char* What;
        bool Snap;
        QPoint By;
        QPoint Moved;
    } cases[] = {
        {"3 px stays", true, {3, 3}, {0, 0}},
        {"5 px moves a step", true, {5, -5}, {8, -8}},
        {"4 px, half a step, stays (ties to even)", true, {4, 0}, {0, 0}},
        {"12 px, a step and a half, moves two", true, {12, 20}, {16, 16}},
        {"without snapping the pointer's distance", false, {3, 5}, {3, 5}},
    };
    auto* a = Add<TTestLabel>("A", {80, 80, 40, 20});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Designer->SetSnapToGrid(c.Snap);
        // The bounds are reset in each case so that the moves do not add up across cases.
        a->SetBounds(80, 80, 40, 20);
        Drag({90, 90}, QPoint(90, 90) + c.By);
        EXPECT_EQ(a->BoundsRect(), QRect(QPoint(80, 80) + c.Moved, QSize(40, 20)));
        EXPECT_EQ(Selected(), QList<TControl*>{a});
        // After a move the control is still the only one selected and keeps all eight handles.
        EXPECT_EQ(VisibleHandles(a).size(), 8);
    }
}

// Worked example for ppTopLeft by (-16, -8): the left edge becomes 64 and the top becomes 72,
// while the right and bottom stay, which gives 96 by 48. In the flip cases, dragging the left edge
// to 176 past the right edge at 160 gives left 160 and width 16.
TEST_F(DesignSurfaceMouse, EveryHandleSizesItsEdges) {
    struct TCase {
        TDSelCtrlItemPointPos Pos;
        QPoint By;
        QRect Expected;
    } cases[] = {
        {ppTopLeft, {-16, -8}, {64, 72, 96, 48}},
        {ppTop, {16, -8}, {80, 72, 80, 48}},  // X fixed: only top and height change
        {ppTopRight, {16, 8}, {80, 88, 96, 32}},
        {ppRight, {16, 24}, {80, 80, 96, 40}},  // Y fixed
        {ppBottomRight, {-16, 8}, {80, 80, 64, 48}},
        {ppBottom, {24, 8}, {80, 80, 80, 48}},
        {ppBottomLeft, {8, -8}, {88, 80, 72, 32}},
        {ppLeft, {-8, 40}, {72, 80, 88, 40}},
        // Past the opposite edge the rectangle flips: its left is the old right.
        {ppLeft, {96, 0}, {160, 80, 16, 40}},
        {ppTop, {0, 56}, {80, 120, 80, 16}},
    };
    auto* a = Add<TTestLabel>("A", {80, 80, 80, 40});
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "handle " << c.Pos << " by " << c.By.x() << "," << c.By.y());
        a->SetBounds(80, 80, 80, 40);
        // The click selects a, so its handles exist before HandleCentre looks one up.
        Click({100, 100});
        const QPoint h = HandleCentre(a, c.Pos);
        Drag(h, h + c.By);
        EXPECT_EQ(a->BoundsRect(), c.Expected);
        EXPECT_EQ(Selected(), QList<TControl*>{a});
    }
}

// The pressed handle hides as the sizing starts; the release must still end
// it, and later moves and clicks must leave the size alone.
TEST_F(DesignSurfaceMouse, HandleSizingEndsOnRelease) {
    auto* a = Add<TTestLabel>("A", {80, 80, 80, 40});
    auto* b = Add<TTestLabel>("B", {280, 200, 60, 20});
    Click({100, 100});
    const QPoint h = HandleCentre(a, ppBottomRight);
    Drag(h, h + QPoint(32, 16));
    // 80 by 40 grown by (32, 16) from the bottom-right handle.
    const QRect sized(80, 80, 112, 56);
    EXPECT_EQ(a->BoundsRect(), sized);
    EXPECT_FALSE(Designer->Engine()->IsInDrawMode()) << "the sizing outlives the release";
    // No widget may keep the mouse after the release, or the following moves would still reach the
    // sizing.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    // The pointer wanders off with no button held, then clicks elsewhere.
    for (QPoint p : {QPoint(240, 160), QPoint(300, 250), QPoint(20, 280)}) Mouse(QEvent::MouseMove, p, Qt::NoButton);
    EXPECT_EQ(a->BoundsRect(), sized);
    Click({290, 205});
    EXPECT_EQ(a->BoundsRect(), sized);
    EXPECT_EQ(Selected(), QList<TControl*>{b});
    EXPECT_EQ(VisibleHandles(b).size(), 8);
}

// With lmNoResize the handle drag leaves the bounds as they were.
TEST_F(DesignSurfaceMouse, HandlesOfResizeLockedControlDoNotSize) {
    auto* a = Add<TTestLabel>("A", {80, 80, 80, 40});
    Designer->LockControl(a, {lmNoResize});
    Click({100, 100});
    const QPoint h = HandleCentre(a, ppBottomRight);
    Drag(h, h + QPoint(40, 40));
    EXPECT_EQ(a->BoundsRect(), QRect(80, 80, 80, 40));
}

// Every press inserts a TWKLabel, and OnControlInserted counts the three insertions. The start
// (21, 19) goes down to the grid point (16, 16), while the size is the drag itself: 61 minus 21 is
// 40 and 43 minus 19 is 24. A one-pixel drag counts as a click and gets the default 65 by 17.
TEST_F(DesignSurfaceMouse, InsertDragCreatesTheControl) {
    const TClassInfo* label = FindClass("TWKLabel");
    int inserted = 0;
    Designer->OnControlInserting = [&](const TClassInfo*& cls) { cls = label; };
    Designer->OnControlInserted = [&](TControl*) { ++inserted; };
    struct TCase {
        const char* What;
        QPoint From, To;
        QRect Expected;
    } cases[] = {
        {"a dragged rectangle from the grid point below the start", {21, 19}, {61, 43}, {16, 16, 40, 24}},
        {"a click gets the default size", {21, 19}, {21, 19}, {16, 16, 65, 17}},
        {"one pixel is still a click", {100, 100}, {101, 101}, {96, 96, 65, 17}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Drag(c.From, c.To);
        // The surface fixture registers the test label under TWKLabel, so the new control casts to
        // TTestLabel.
        auto* made = qobject_cast<TTestLabel*>(Selected().value(0));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(Selected().size(), 1);
        EXPECT_EQ(made->BoundsRect(), c.Expected);
        EXPECT_EQ(made->parentWidget(), Root);
        EXPECT_EQ(made->Owner(), Root);
        EXPECT_TRUE(made->IsDesigning());
        // Deleting each new control keeps later cases from pressing onto it.
        delete made;
    }
    EXPECT_EQ(inserted, 3);
}

TEST_F(DesignSurfaceMouse, InsertGoesIntoTheContainerUnlessItIsLocked) {
    auto* panel = Add<TTestPanel>("P", {100, 100, 200, 100});
    const TClassInfo* label = FindClass("TWKLabel");
    Designer->OnControlInserting = [&](const TClassInfo*& cls) { cls = label; };
    Drag({124, 124}, {164, 148});
    ASSERT_EQ(Selected().size(), 1);
    EXPECT_EQ(Selected()[0]->parentWidget(), panel);
    // The start goes down to the form's grid (120, 120), which is (20, 20) in the panel.
    EXPECT_EQ(Selected()[0]->BoundsRect(), QRect(20, 20, 40, 24));

    // Once the panel is locked against insertion, a drag inside it adds no component anywhere.
    Designer->LockControl(panel, {lmNoInsertIn});
    const int before = Root->ComponentCount();
    Drag({250, 170}, {280, 190});
    EXPECT_EQ(Root->ComponentCount(), before);
}

TEST_F(DesignSurfaceMouse, EscDuringAMoveLeavesEverythingInPlace) {
    auto* a = Add<TTestLabel>("A", {80, 80, 40, 20});
    auto* b = Add<TTestLabel>("B", {160, 80, 40, 20});
    Click({90, 90});
    Click({170, 90}, Qt::ShiftModifier);
    // The button stays pressed, so the move is still in progress with one outline for each
    // selected control.
    PressAndMove({90, 90}, {150, 130});
    ASSERT_EQ(Panel->Form()->findChildren<TDEngCanvas*>().size(), 1);
    EXPECT_EQ(Panel->Form()->findChildren<TDEngCanvas*>()[0]->Outlines().size(), 2);
    Key(Qt::Key_Escape);
    EXPECT_EQ(Panel->Form()->findChildren<TDEngCanvas*>().size(), 0);
    // The release that follows the Escape key must not apply the move that was abandoned.
    Mouse(QEvent::MouseButtonRelease, {150, 130});
    EXPECT_EQ(a->BoundsRect(), QRect(80, 80, 40, 20));
    EXPECT_EQ(b->BoundsRect(), QRect(160, 80, 40, 20));
    EXPECT_EQ(Selected(), (QList<TControl*>{a, b}));
    // Both controls stay selected, so each has the four corner handles.
    EXPECT_EQ(VisibleHandles(a).size(), 4);
}

TEST_F(DesignSurfaceMouse, MoveLockedControlsStay) {
    auto* a = Add<TTestLabel>("A", {80, 80, 40, 20});
    auto* b = Add<TTestLabel>("B", {160, 80, 40, 20});
    // A move-locked control is selected by the drag but does not move.
    Designer->LockControl(a, {lmNoMove});
    Drag({90, 90}, {130, 130});
    EXPECT_EQ(a->BoundsRect(), QRect(80, 80, 40, 20));
    EXPECT_EQ(Selected(), QList<TControl*>{a});
    // Dragging the group by an unlocked member moves only the unlocked ones.
    Click({170, 90}, Qt::ShiftModifier);
    Drag({170, 90}, {186, 106});
    EXPECT_EQ(a->BoundsRect(), QRect(80, 80, 40, 20));
    // Only b moves, by (16, 16), from (160, 80) to (176, 96).
    EXPECT_EQ(b->BoundsRect(), QRect(176, 96, 40, 20));
    // The locked control's handles are filled with the locked colour.
    Click({90, 90});
    // Items(0) is a's selection item, the only one after the plain click.
    EXPECT_EQ(Designer->SelectedControls().Items(0)->Point(ppTopLeft)->Fill(), Designer->LockedHandleClr);
}

TEST_F(DesignSurfaceMouse, ClaimedClicksReachTheControl) {
    auto* tabs = Add<TTestTabs>("Tabs", {40, 40, 200, 40});
    // The press at (60, 60) goes to the tab control and leaves the selection alone; one at (200,
    // 60) does not reach the control and selects it.
    Click({60, 60});
    EXPECT_EQ(tabs->Presses, 1);
    EXPECT_EQ(Selected(), QList<TControl*>{Root});
    Click({200, 60});
    EXPECT_EQ(tabs->Presses, 1);
    EXPECT_EQ(Selected(), QList<TControl*>{tabs});
}

// Both controls are added after the surface is active; the click at (55, 55) lands on Inner at
// (10, 10) within the panel at (40, 40).
TEST_F(DesignSurfaceMouse, ControlsAddedLaterAreDesignedToo) {
    auto* late = Add<TTestPanel>("Late", {40, 40, 100, 60});
    auto* inner = Add<TTestLabel>("Inner", {10, 10, 30, 20}, late);
    Click({55, 55});
    EXPECT_EQ(Selected(), QList<TControl*>{inner});
    EXPECT_TRUE(inner->IsDesigning());
}

TEST_F(DesignSurfaceMouse, DeactivationDuringADragCancelsIt) {
    auto* a = Add<TTestLabel>("A", {80, 80, 40, 20});
    PressAndMove({90, 90}, {150, 150});
    // Turning the surface off in the middle of a drag undoes the move. It also returns Root to the
    // test window at its old bounds and removes the hook and the canvas.
    Designer->SetActive(false);
    EXPECT_EQ(a->BoundsRect(), QRect(80, 80, 40, 20));
    EXPECT_FALSE(a->IsDesigning());
    // The root is back where it was.
    EXPECT_EQ(Root->parentWidget(), Window.get());
    EXPECT_EQ(Root->BoundsRect(), QRect(10, 10, 400, 300));
    EXPECT_EQ(DesignHookOf(Panel->Form()), nullptr);
    EXPECT_EQ(Panel->Form()->findChildren<TDEngCanvas*>().size(), 0);
}

TEST_F(DesignSurfaceMouse, HintsShowNamesPositionsAndSizes) {
    auto* a = Add<TTestLabel>("WKLabel1", {80, 80, 40, 20});
    // With a show pause of 0 the hint appears as soon as events are processed.
    ApplicationHintPauses().Show = 0;
    QLabel* hint = DesignHintWindow();
    ASSERT_NE(hint, nullptr);
    // The pointer comes onto the label from elsewhere: Qt passes over a move
    // to where an earlier test left the pointer.
    Mouse(QEvent::MouseMove, {300, 250}, Qt::NoButton);
    Mouse(QEvent::MouseMove, {90, 90}, Qt::NoButton);
    ASSERT_TRUE(ProcessEventsUntil([&] { return hint->isVisible(); }));
    EXPECT_EQ(hint->text(), "WKLabel1: TWKLabel");
    EXPECT_GT(hint->y(), Root->mapToGlobal(QPoint(90, 90)).y());  // below the pointer
    Mouse(QEvent::MouseMove, {300, 250}, Qt::NoButton);
    EXPECT_FALSE(hint->isVisible());
    // A control hint goes after the hide pause by itself.
    ApplicationHintPauses().Hide = 0;
    Mouse(QEvent::MouseMove, {90, 90}, Qt::NoButton);
    ASSERT_TRUE(ProcessEventsUntil([&] { return hint->isVisible(); }));
    EXPECT_TRUE(ProcessEventsUntil([&] { return !hint->isVisible(); }));
    Mouse(QEvent::MouseMove, {300, 250}, Qt::NoButton);
    // One window serves every surface, and goes with the last of them.
    {
        // A second designer that is active on its own control gets the same hint window, and the
        // window outlives it.
        TFormDesigner second;
        TControl form;
        second.SetDesignControl(&form);
        second.SetActive(true);
        EXPECT_EQ(DesignHintWindow(), hint);
    }
    EXPECT_EQ(DesignHintWindow(), hint);

    PressAndMove({90, 90}, {106, 98});
    EXPECT_TRUE(hint->isVisible());
    // During a move the hint gives the new position: (80, 80) plus (16, 8).
    EXPECT_EQ(hint->text(), "96, 88");
    Mouse(QEvent::MouseButtonRelease, {106, 98});
    EXPECT_FALSE(hint->isVisible());

    const QPoint h = HandleCentre(a, ppBottomRight);
    PressAndMove(h, h + QPoint(16, 8));
    // During sizing it gives the new size: 40 plus 16 by 20 plus 8.
    EXPECT_EQ(hint->text(), "56 x 28");
    Mouse(QEvent::MouseButtonRelease, h + QPoint(16, 8));

    // When only control hints are shown, a move shows none.
    Designer->SetShowingHints({htControl});
    PressAndMove({100, 100}, {140, 140});
    EXPECT_FALSE(hint->isVisible());
    Mouse(QEvent::MouseButtonRelease, {140, 140});
}

TEST_F(DesignSurfaceMouse, RightClickAsksForTheContextMenu) {
    auto* a = Add<TTestLabel>("A", {80, 80, 40, 20});
    QPoint asked;
    Designer->OnContextPopup = [&](const QPoint& pos, bool& handled) {
        asked = pos;
        handled = true;
    };
    Mouse(QEvent::MouseButtonPress, {90, 90}, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, {90, 90}, Qt::RightButton);
    EXPECT_EQ(Selected(), QList<TControl*>{a});
    // The right press selects the control under it; the popup handler gets the position in global
    // coordinates.
    EXPECT_EQ(asked, Root->mapToGlobal(QPoint(90, 90)));

    int doubleClicks = 0;
    Designer->OnDblClick = [&] { ++doubleClicks; };
    Click({90, 90});
    // The sequence a double click makes: press, release, double-click event, release. This is
    // expected to call OnDblClick once and to move nothing.
    Mouse(QEvent::MouseButtonDblClick, {90, 90});
    Mouse(QEvent::MouseButtonRelease, {90, 90});
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(a->BoundsRect(), QRect(80, 80, 40, 20));
}
}  // namespace

namespace {
QImage Shot(QWidget* w, const char* name) {
    // Converted to RGB32 so that pixelColor compares plain colours; the image is written only when
    // WK_TEST_ARTIFACTS is set.
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const QByteArray dir = qgetenv("WK_TEST_ARTIFACTS"); !dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
    return image;
}

TEST_F(DesignSurfaceMouse, TheSurfaceShowsGridHandlesAndOutlines) {
    Designer->Grid()->SetColor(TColor(0x0000FF));  // red dots
    Designer->HandleClr = TColor(0xFF0000);         // blue handles
    auto* a = Add<TTestLabel>("A", {40, 40, 80, 24});
    Add<TTestLabel>("B", {200, 120, 60, 20});
    Click({50, 50});
    // Root (0, 0) is window (1, 1): the panel's border is one pixel.
    const QImage still = Shot(Window.get(), "design-surface-selected");
    // Window (201, 201) is Root (200, 200), a point on the grid.
    EXPECT_EQ(still.pixelColor(201, 201), QColor(Qt::red));     // a grid point
    EXPECT_NE(still.pixelColor(204, 203), QColor(Qt::red));     // between grid points
    // Window (120, 53) is Root (119, 52), the centre of a's right-middle handle, and (118, 51) is
    // that handle's top-left pixel.
    EXPECT_EQ(still.pixelColor(120, 53), QColor(Qt::blue));     // inside the right handle
    EXPECT_EQ(still.pixelColor(118, 51), QColor(Qt::black));    // its border
    EXPECT_NE(still.pixelColor(126, 53), QColor(Qt::blue));     // beside it

    PressAndMove({50, 50}, {66, 66});
    const QImage moving = Shot(Window.get(), "design-surface-moving");
    EXPECT_EQ(moving.pixelColor(58, 71), QColor(0x80, 0x80, 0x80));  // the outline's left edge, 16 px on
    Mouse(QEvent::MouseButtonRelease, {66, 66});
    // The release applies the 16-pixel move: 40 plus 16 is 56.
    EXPECT_EQ(a->BoundsRect(), QRect(56, 56, 80, 24));

    Designer->Grid()->SetVisible(false);
    // Hiding the grid removes the red dot from the same pixel.
    EXPECT_NE(Shot(Window.get(), "design-surface-no-grid").pixelColor(201, 201), QColor(Qt::red));
}
}  // namespace
