// The sensor value grid: cell texts and colours, counts and widths, adding
// items through the picker, the parameter context, its text form and setup.
#include "VisualTestSupport.h"

#include "EditControls.h"
#include "Menus.h"
#include "StateTree.h"
#include "WKFormText.h"
#include "WKSensGrid.h"
#include "WKSensorLabel.h"
#include "WKPlainControls.h"
#include "dlg_SelectParam.h"
#include "dlg_SetupGrid.h"
#include "fr_Align.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>

namespace {
using SensGrid = VisualTest;

// A depth stream in a list of its own, for a grid to bind its items in.
struct TDepthList {
    // Declared before Stream, so the list already exists when Stream's initializer adds the depth
    // stream to it; the list owns that stream and Stream only refers to it.
    TWKStreamList List;
    TSensorDataStream& Stream =
        *List.Add(std::make_unique<TSensorDataStream>(101, "Depth", "Данные по глубине", "Depth", 0, false, 100));
    // Sensor 101 of the depth stream, the GID that AddDepthItems gives every item, so the items
    // bind to this array.
    TSensorDataArray* Array = Stream.AddSensor(101);
    // The lambda captures this, so the TDepthList must outlive every grid that was given this
    // source.
    TStreamSource Source() {
        return [this] { return &List; };
    }
};

// Items of the depth sensor, bound as the form binds them.
void AddDepthItems(TSensGrid& grid, TDepthList& depth, int count) {
    // Each item names stream "Depth" and GID 101, matching the stream and sensor set up in
    // TDepthList; a count of 0 adds nothing but still sets the source.
    for (int i = 0; i < count; ++i) {
        TSensorItem* item = grid.SensorList()->Add();
        item->SetStreamID("Depth");
        item->SetGID(101);
    }
    // The source is set after the items exist; CellTextAndColour checks right after this call that
    // the item's YData is the depth array.
    grid.SetStreamSource(depth.Source());
}

TEST_F(SensGrid, CellTextAndColour) {
    TDepthList depth;
    TSensorDataStream& stream = depth.Stream;
    TSensorDataArray* a = depth.Array;
    TSensGrid grid;
    grid.Font()->SetColor(clBlack);
    AddDepthItems(grid, depth, 1);
    TSensorItem* item = grid.SensorList()->Items(0);
    ASSERT_EQ(item->YData(), a);
    item->SetName("Глубина");
    item->SetUnits("м");
    item->SetPrecision(1);
    item->SetColor(clBlue);

    // One row of the table: the value and state written as the newest record, whether value
    // colours are on, and the text and colour expected in the item's latest value cell.
    struct TCase {
        const char* What;
        double Value;
        TSensorState State;
        bool ColoredValues;
        const char* Text;
        TColor Color;
    };
    // The rows run in order on one stream, so later rows depend on earlier ones: the second NaN
    // shows the earlier 12.3 in brackets, and the fixed row repeats 3.0 from the error row.
    // Precision 1 turns 12.34 into "12.3".
    const TCase cases[] = {
        {"NaN before anything shown", NAN, ssNormal, false, "?", TColor(255)},
        {"normal", 12.34, ssNormal, false, "12.3 м", clBlack},
        {"normal in the item's colour", 12.34, ssNormal, true, "12.3 м", clBlue},
        {"NaN after a shown value", NAN, ssNormal, true, "[12.3 м]", TColor(255)},
        {"error", 3, ssError, true, "[3.0 м]", TColor(255)},
        {"fixed with the last real value", 4, ssFixed, true, "[4.0 м] 3.0 м", TColor(0x808080)},
        {"calculated counts as usable", 5, ssCalculated, false, "5.0 м", clBlack},
    };
    // Every pass adds a record, so the stream holds seven records when the loop ends; the
    // expanding checks below rely on that count.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        stream.AddRecord();
        a->SetLast(c.Value, c.State);
        grid.SetColoredValues(c.ColoredValues);
        QString text;
        TColor color = clNone;
        // The first argument is the item index and the second the cell within it: 0 is the name, 1
        // the latest value.
        ASSERT_TRUE(grid.CellText(0, 1, text, color));
        EXPECT_EQ(text, QString::fromUtf8(c.Text));
        EXPECT_EQ(color, c.Color);
    }
    QString text;
    TColor color = clNone;
    ASSERT_TRUE(grid.CellText(0, 0, text, color));
    EXPECT_EQ(text, "Глубина");
    EXPECT_EQ(color, clBlack);
    // With coloured headers on, the name cell takes the item's own colour instead of the font
    // colour.
    grid.SetColoredHeader(true);
    grid.CellText(0, 0, text, color);
    EXPECT_EQ(color, clBlue);
    EXPECT_FALSE(grid.CellText(1, 0, text, color));  // beyond the list
    EXPECT_EQ(grid.ColCount(), 2);  // not expanding: one value column
    grid.SetExpanding(true);
    ASSERT_TRUE(grid.CellText(0, 2, text, color));    // the second record, oldest first
    EXPECT_EQ(text, "12.3 м");
    // With seven records an expanding grid has eight columns, 0 to 7, as
    // CountsFollowItemsRecordsAndLayout shows (records plus one), so cell 8 is out of range.
    EXPECT_FALSE(grid.CellText(0, 8, text, color));

    // What the driller sees, kept when the run asks for it.
    if (const QString dir = qEnvironmentVariable("WK_TEST_ARTIFACTS"); !dir.isEmpty()) {
        // A second item bound to the same depth array, so the saved picture shows two rows.
        AddDepthItems(grid, depth, 1);
        TSensorItem* second = grid.SensorList()->Items(1);
        second->SetName("Обороты ротора");
        second->SetColor(clRed);
        grid.SetExpanding(false);
        // Fixed cells, bounds and column widths are set before the grab so the picture shows the
        // laid-out grid rather than default widths.
        grid.AdjustFixed(true);
        grid.SetBounds(0, 0, 320, 60);
        grid.AdjustColWidths();
        QDir().mkpath(dir);
        grid.grab().save(dir + "/TSensGrid.png");
    }
}

TEST_F(SensGrid, CountsFollowItemsRecordsAndLayout) {
    TDepthList depth;
    TSensorDataStream& stream = depth.Stream;
    TSensorDataArray* a = depth.Array;
    // Four records with values 0 to 3, shared by every grid built in the loop below.
    for (int i = 0; i < 4; ++i) {
        stream.AddRecord();
        a->SetLast(i);
    }
    struct TCase {
        bool Vertical;
        bool Expanding;
        int Items;
        int Cols, Rows;
    };
    // Derived counts: vertical is names plus one value column, with a row per item and at least
    // one row; horizontal swaps the two. Expanding replaces the one value column or row with one
    // per record, so vertical with four records gives 1 + 4 = 5 columns, and horizontal gives 5
    // rows.
    const TCase cases[] = {
        {true, false, 0, 2, 1}, {false, false, 0, 1, 2}, {true, false, 3, 2, 3},
        {false, false, 3, 3, 2}, {true, true, 3, 5, 3},  {false, true, 2, 2, 5},
    };
    // A fresh grid per case, so no setting carries over from the previous row.
    for (const TCase& c : cases) {
        SCOPED_TRACE(QString("vertical %1 expanding %2 items %3").arg(c.Vertical).arg(c.Expanding).arg(c.Items).toStdString());
        TSensGrid grid;
        AddDepthItems(grid, depth, c.Items);
        grid.SetVertical(c.Vertical);
        grid.SetExpanding(c.Expanding);
        EXPECT_EQ(grid.ColCount(), c.Cols);
        EXPECT_EQ(grid.RowCount(), c.Rows);
    }
    // A new grid: vertical, rows movable, names in a fixed column after AdjustFixed.
    TSensGrid grid;
    // A new grid is vertical and lets rows be dragged; turning it horizontal swaps this for column
    // moving.
    EXPECT_TRUE(grid.IsVertical());
    EXPECT_TRUE(grid.Options().testFlag(TCustomGrid::goRowMoving));
    grid.SetVertical(false);
    EXPECT_TRUE(grid.Options().testFlag(TCustomGrid::goColMoving));
    EXPECT_FALSE(grid.Options().testFlag(TCustomGrid::goRowMoving));
    // Horizontal: AdjustFixed makes the names row fixed and leaves no fixed column.
    grid.AdjustFixed(true);
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_EQ(grid.FixedCols(), 0);
    // Bad counts from a stored form are refused.
    EXPECT_THROW(grid.SetRowCount(-1), EComponentError);
    // MaxCount is the largest count accepted, so one more must throw just as a negative count
    // does.
    EXPECT_THROW(grid.SetColCount(TCustomGrid::MaxCount + 1), EComponentError);
}

TEST_F(SensGrid, ColumnWidthsFollowNamesSamplesAndClient) {
    TSensGrid grid;
    grid.SetBounds(0, 0, 600, 100);
    // The metrics come from the grid's own font, so the expected widths are measured exactly as
    // the grid measures them.
    const QFontMetrics fm(grid.Font()->ToQFont());
    TSensorItem* depth = grid.SensorList()->Add();
    depth->SetName("Глубина забоя");
    depth->SetGID(101);
    depth->SetPrecision(2);
    depth->SetUnits("м");
    TSensorItem* time = grid.SensorList()->Add();
    time->SetName("T");
    time->SetGID(0);
    TSensorItem* wide = grid.SensorList()->Add();
    wide->SetName(QString(40, QLatin1Char('W')));
    wide->SetPrecision(0);
    wide->SetGID(1200);
    grid.AdjustCount();
    grid.AdjustColWidths();
    // Vertical: the names' column, the values take the rest of the client.
    const int digits = fm.horizontalAdvance(QString(18, QLatin1Char('0')));
    // The widest name, 40 capital Ws, plus 4 pixels of padding sets the names column.
    const int names = fm.horizontalAdvance(wide->Name()) + 4;
    EXPECT_EQ(grid.ColWidths(0), names);
    // The value column fills what is left of the client after the names column and 2 more pixels,
    // but never drops below the digit sample; with a 400-pixel client and 250-pixel names it would
    // get 148, or the digit width if that is larger.
    EXPECT_EQ(grid.ColWidths(1), std::max(digits, grid.ClientWidth() - names - 2));
    grid.SetExpanding(true);
    grid.AdjustColWidths();
    // Expanding value columns do not stretch and take just the digit sample width.
    EXPECT_EQ(grid.ColWidths(1), digits);
    // Horizontal: each column as wide as its longer of name and sample.
    grid.SetVertical(false);
    grid.SetExpanding(false);
    grid.AdjustColWidths();
    // Horizontal: the depth column is the wider of its padded name and a sample built from its
    // precision and units.
    EXPECT_EQ(grid.ColWidths(0), std::max(fm.horizontalAdvance("Глубина забоя") + 4, fm.horizontalAdvance("0000000-. м")));
    // The GID 0 item is only checked to be at least as wide as a date-time sample, a bound rather
    // than an exact width.
    EXPECT_GE(grid.ColWidths(1), fm.horizontalAdvance("00.00.0000 00:00:000"));
    // The 40-W name is wider than any sample, so this column equals the names width measured
    // earlier.
    EXPECT_EQ(grid.ColWidths(2), names);
}

TEST_F(SensGrid, PicksLandAtThePositionInPickedOrder) {
    TSensGrid grid;
    for (const char* n : {"a", "b", "c"}) grid.SensorList()->Add()->SetName(n);
    // The script answers the next TdlgSelectParam opened, ticks three parameters and accepts it.
    UI->ScriptDialogOnce("TdlgSelectParam", [](QObject* d) {
        auto& dlg = *qobject_cast<TdlgSelectParam*>(d);
        // The dialog opened from the grid offers formulas as well.
        EXPECT_EQ(dlg.Selection.Contains(ssFormulas), true);
        dlg.show();
        // For each name, the first tree node with that text and a parent is ticked, which skips
        // group nodes, and the search then stops at that first match.
        for (const char* name : {"Тал. блок", "Глубина", "Обороты ротора"})
            for (TTreeNode* n : dlg.tvParams->Nodes())
                if (n->text(0) == QString::fromUtf8(name) && n->Parent()) {
                    dlg.tvParams->SetSelected(n);
                    QTest::keyClick(dlg.tvParams, Qt::Key_Space);
                    break;
                }
        dlg.OKBtn->click();
        return DialogResult(dlg);
    });
    // Position 2 is before "c", so the picks go between "b" and "c".
    grid.AddToPosition(2);
    QStringList names;
    for (int i = 0; i < grid.SensorList()->Count(); ++i) names << grid.SensorList()->Items(i)->Name();
    // Tree order (groups sorted) decides the picked order.
    ASSERT_EQ(names.size(), 6);
    EXPECT_EQ(names.mid(0, 2), (QStringList{"a", "b"}));
    EXPECT_EQ(names.last(), "c");
    // The three picks are compared as a set, since their order follows the sorted tree rather than
    // the list in the script.
    EXPECT_EQ(QSet<QString>(names.begin() + 2, names.begin() + 5),
              (QSet<QString>{"Тал. блок", "Глубина", "Обороты ротора"}));
    // The row count follows the new item count without a separate AdjustCount.
    EXPECT_EQ(grid.RowCount(), 6);
}

// A grid of named items, shown so that screen points map to its cells.
struct TShownGrid {
    // The grid is shown and then moved to 50,40 so that global and local points differ, which
    // tests that map between them.
    TShownGrid(std::initializer_list<const char*> names, bool vertical) {
        Grid.SetBounds(0, 0, 400, 200);
        for (const char* n : names) Grid.SensorList()->Add()->SetName(QString::fromUtf8(n));
        Grid.SetVertical(vertical);
        Grid.AdjustFixed(true);
        Grid.show();
        Grid.move(50, 40);
    }
    QStringList Names() const {
        QStringList names;
        for (int i = 0; i < Grid.SensorList()->Count(); ++i) names << Grid.SensorList()->Items(i)->Name();
        return names;
    }
    // The global point of a cell's centre, as IndexFromPoint, DeleteFromPoint and AddItems expect.
    QPoint Screen(int col, int row) const { return Grid.mapToGlobal(Grid.CellRect(col, row).center()); }
    void Mouse(QEvent::Type type, Qt::MouseButton button, int col, int row) {
        // Mouse events take the cell centre in grid coordinates, unlike Screen.
        const QPoint at = Grid.CellRect(col, row).center();
        // A move is a drag with the left button held.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                      : type == QEvent::MouseMove        ? Qt::LeftButton
                                                                         : Qt::MouseButtons(button);
        // The global position is derived from the same local point so the two stay consistent.
        QMouseEvent e(type, at, Grid.mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&Grid, &e);
    }
    TSensGrid Grid;
};

TEST_F(SensGrid, ScreenPointsPickTheItemToDeleteOrAddAt) {
    TShownGrid g({"a", "b", "c"}, true);
    // Column 1 row 1 is the value cell of "b", item 1.
    EXPECT_EQ(g.Grid.IndexFromPoint(g.Screen(1, 1)), 1);
    // Deleting from the name cell of row 1 removes "b" and the row count shrinks with it.
    g.Grid.DeleteFromPoint(g.Screen(0, 1));
    EXPECT_EQ(g.Names(), (QStringList{"a", "c"}));
    EXPECT_EQ(g.Grid.RowCount(), 2);
    // A point below the last row maps to no item, so the delete does nothing.
    g.Grid.DeleteFromPoint(g.Grid.mapToGlobal(QPoint(390, 190)));  // below the rows: nothing
    EXPECT_EQ(g.Names(), (QStringList{"a", "c"}));
    // Adding at the point of "c" puts the pick before it.
    UI->ScriptDialogOnce("TdlgSelectParam", [](QObject* d) {
        auto& dlg = *qobject_cast<TdlgSelectParam*>(d);
        dlg.show();
        for (TTreeNode* n : dlg.tvParams->Nodes())
            if (n->text(0) == QStringLiteral("Глубина") && n->Parent()) {
                dlg.tvParams->SetSelected(n);
                QTest::keyClick(dlg.tvParams, Qt::Key_Space);
                break;
            }
        dlg.OKBtn->click();
        return DialogResult(dlg);
    });
    // After the deletion, row 1 holds "c", so the pick is inserted before "c".
    g.Grid.AddItems(g.Screen(1, 1));
    EXPECT_EQ(g.Names(), (QStringList{"a", "Глубина", "c"}));
}

TEST_F(SensGrid, DraggingANameMovesItsItem) {
    {
        TShownGrid g({"a", "b", "c", "d"}, true);
        // Pressing a name cell and releasing it two rows lower moves "a" from index 0 to index 2.
        g.Mouse(QEvent::MouseButtonPress, Qt::LeftButton, 0, 0);
        g.Mouse(QEvent::MouseMove, Qt::NoButton, 0, 2);
        g.Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, 0, 2);
        EXPECT_EQ(g.Names(), (QStringList{"b", "c", "a", "d"}));
        // A value cell is no handle.
        g.Mouse(QEvent::MouseButtonPress, Qt::LeftButton, 1, 3);
        g.Mouse(QEvent::MouseMove, Qt::NoButton, 1, 0);
        g.Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, 1, 0);
        EXPECT_EQ(g.Names(), (QStringList{"b", "c", "a", "d"}));
    }
    {
        // Horizontal: the names are a header row and columns move.
        TShownGrid g({"a", "b", "c"}, false);
        EXPECT_TRUE(g.Grid.Options().testFlag(TCustomGrid::goColMoving));
        EXPECT_FALSE(g.Grid.Options().testFlag(TCustomGrid::goRowMoving));
        // Dragging the name in column 2 to column 0 moves "c" to the front.
        g.Mouse(QEvent::MouseButtonPress, Qt::LeftButton, 2, 0);
        g.Mouse(QEvent::MouseMove, Qt::NoButton, 0, 0);
        g.Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, 0, 0);
        EXPECT_EQ(g.Names(), (QStringList{"c", "a", "b"}));
        QString text;
        TColor color;
        // The name in the first header cell follows the reordered list, so the move changes the
        // items themselves and not just the view.
        ASSERT_TRUE(g.Grid.CellText(0, 0, text, color));
        EXPECT_EQ(text, "c");
    }
}

TEST_F(SensGrid, WheelRightPressAndLeavingSelect) {
    QStringList names;
    // Thirty rows in a 200-pixel-high grid is more than fit, which the asserts on visible below
    // confirm.
    for (int i = 0; i < 30; ++i) names << QStringLiteral("p%1").arg(i);
    TShownGrid g({}, true);
    for (const QString& n : names) g.Grid.SensorList()->Add()->SetName(n);
    // The items were added after construction, so the row count is adjusted before the visible
    // rows are counted.
    g.Grid.AdjustCount();
    const auto wheel = [&](int notches) {
        // One notch is 120 units; a negative count scrolls down.
        QWheelEvent e(QPointF(100, 10), g.Grid.mapToGlobal(QPointF(100, 10)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&g.Grid, &e);
    };
    const int visible = g.Grid.VisibleRowCount();
    ASSERT_GT(visible, 2);
    ASSERT_LT(visible, 30);
    g.Grid.SetSelection(-1, -1);
    wheel(-1);  // selects the last visible row, then moves one down
    EXPECT_EQ(g.Grid.Col(), 1);
    // The last visible row is visible - 1, and one step down gives visible, which scrolls the top
    // row by one.
    EXPECT_EQ(g.Grid.Row(), visible);
    EXPECT_EQ(g.Grid.TopRow(), 1);  // scrolled by one
    g.Grid.SetSelection(-1, -1);
    wheel(1);  // selects the top row, then moves one up
    EXPECT_EQ(g.Grid.Row(), 0);

    // Leaving clears the selection; a right press selects the cell under it.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&g.Grid, &leave);
    EXPECT_EQ(g.Grid.GetSelectedItem(), nullptr);
    // Scrolled back to the top so that the cell rectangle used by Mouse is the row named p2.
    g.Grid.SetTopRow(0);
    g.Mouse(QEvent::MouseButtonPress, Qt::RightButton, 1, 2);
    ASSERT_TRUE(g.Grid.GetSelectedItem());
    EXPECT_EQ(g.Grid.GetSelectedItem()->Name(), "p2");

    // One row: the wheel does nothing.
    TShownGrid single({"only"}, true);
    single.Grid.SetSelection(-1, -1);
    // A downward notch on a grid with one row; the selection stays cleared at -1.
    QWheelEvent e(QPointF(10, 10), QPointF(), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&single.Grid, &e);
    EXPECT_EQ(single.Grid.Row(), -1);
}

TEST_F(SensGrid, ValuesMenuFromTheHookOpensOnTheCell) {
    TPopupMenu menu;
    // The previous lookup is kept and restored at the end, so other tests still get their menu.
    const TSensGridMenuLookup previous = SetSensGridValuesMenu([&] { return &menu; });
    {
        TShownGrid g({"a", "b"}, true);
        // A grid built while the hook is set picks up the menu from it.
        EXPECT_EQ(g.Grid.PopupMenu(), &menu);
        QObject* shownFor = nullptr;
        menu.ShowHandler = [&](TPopupMenu* m) { shownFor = m->PopupComponent(); };
        const QPoint at = g.Grid.CellRect(1, 1).center();
        // The right press selects "b" first; the context menu event then shows the menu for that
        // cell.
        g.Mouse(QEvent::MouseButtonPress, Qt::RightButton, 1, 1);
        QContextMenuEvent context(QContextMenuEvent::Mouse, at, g.Grid.mapToGlobal(at));
        QCoreApplication::sendEvent(&g.Grid, &context);
        EXPECT_EQ(shownFor, &g.Grid);
        // The menu opens at the global point of the clicked cell.
        EXPECT_EQ(menu.PopupPoint(), g.Grid.mapToGlobal(at));
        EXPECT_EQ(g.Grid.GetSelectedItem()->Name(), "b");
    }
    // Without a hook, grids built afterwards get no popup menu.
    SetSensGridValuesMenu(nullptr);
    TSensGrid bare;
    EXPECT_EQ(bare.PopupMenu(), nullptr);
    SetSensGridValuesMenu(previous);
}

TEST_F(SensGrid, GridPropertiesLeaveAlignmentBorderAndTime) {
    TSensGrid grid;
    grid.SetAlign(TControl::alLeft);
    UI->ScriptDialogOnce("TdlgSetupGrid", [](QObject* d) {
        auto& dlg = *qobject_cast<TdlgSetupGrid*>(d);
        // For this grid the dialog hides alignment, border and time, and the changes made to them
        // below must not reach the grid.
        EXPECT_TRUE(dlg.frAlign->isHidden());
        EXPECT_TRUE(dlg.cbBorder->isHidden());
        EXPECT_TRUE(dlg.cbTime->isHidden());
        dlg.frAlign->SetCtlAlign(TControl::alClient);
        dlg.cbBorder->setChecked(true);
        dlg.cbTime->setChecked(true);
        dlg.lvCheckboxes->SetChecked(sgoColorHeaders, true);
        dlg.OKBtn->click();
        return DialogResult(dlg);
    });
    // A double click opens it, as the menu command does.
    grid.SetBounds(0, 0, 300, 100);
    // A double click inside the grid opens the grid setup dialog once.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(20, 5), QPointF(20, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(&grid, &dbl);
    EXPECT_EQ(UI->ShownDialogs.size(), 1);
    EXPECT_TRUE(grid.ColoredHeader());
    // The alignment set before the dialog survives, as do the default border and the time setting.
    EXPECT_EQ(grid.Align(), TControl::alLeft);
    EXPECT_EQ(grid.BorderStyle(), TCustomGrid::bsNone);
    EXPECT_FALSE(grid.IsDateTime());
}

TEST_F(SensGrid, ParameterContextOnlyForPlainItems) {
    TSensGrid grid;
    TSensorItem* plain = grid.SensorList()->Add();
    plain->SetGID(1200);
    TSensorItem* formula = grid.SensorList()->Add();
    formula->SetFormulaText("S101*2");
    grid.AdjustCount();
    TSensDescr d;
    // Column 1 of row 0 is the plain item, which yields a descriptor with its GID.
    grid.SetSelection(1, 0);
    ASSERT_TRUE(grid.GetSensorDescriptor(d));
    EXPECT_EQ(d.GID, 1200);
    grid.SetSelection(1, 1);
    // The formula item in row 1 has no single parameter, so no descriptor is returned.
    EXPECT_FALSE(grid.GetSensorDescriptor(d));
    // Row 5 is past the two items, so there is nothing to describe.
    grid.SetSelection(1, 5);
    EXPECT_FALSE(grid.GetSensorDescriptor(d));
}

TEST_F(SensGrid, ItemsTravelInTheFormText) {
    TSensGrid grid;
    grid.SetName("grid");
    TSensorItem* a = grid.SensorList()->Add();
    a->SetGID(101);
    a->SetName("Глубина");
    a->SetStreamID("Depth");
    a->SetA(2.5);
    TSensorItem* f = grid.SensorList()->Add();
    f->SetName("Сумма");
    f->SetFormulaText("S101+S102");
    grid.AdjustCount();
    const QString text = ComponentToString(&grid);
    EXPECT_TRUE(text.contains("Sensors = <"));
    EXPECT_TRUE(text.contains("IsVertical = True"));
    // The text holds no owner, so the new root is owned here by the unique_ptr.
    std::unique_ptr<TComponentBase> back(StringToComponent(text, nullptr));
    auto* read = qobject_cast<TSensGrid*>(back->Self());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->SensorList()->Count(), 2);
    EXPECT_EQ(read->SensorList()->Items(0)->A(), 2.5);
    EXPECT_EQ(read->SensorList()->Items(1)->FormulaText(), "S101+S102");
    // Writing the read grid back gives the same text, so every stored property survives the round
    // trip.
    EXPECT_EQ(ComponentToString(read), text);
}

TEST_F(SensGrid, SetupAppliesOnOk) {
    TSensGrid grid;
    const QString untouched = ComponentToString(&grid);
    grid.Setup();  // unscripted: cancelled
    // The cancelled dialog leaves the grid's text form unchanged.
    EXPECT_EQ(ComponentToString(&grid), untouched);
    UI->ScriptDialogOnce("TdlgSetupGrid", [](QObject* d) {
        auto& dlg = *qobject_cast<TdlgSetupGrid*>(d);
        // A new grid opens the dialog with vertical and grid lines ticked.
        EXPECT_TRUE(dlg.lvCheckboxes->Checked(sgoVertical));
        EXPECT_TRUE(dlg.lvCheckboxes->Checked(sgoGridLines));
        dlg.lvCheckboxes->SetChecked(sgoVertical, false);
        dlg.lvCheckboxes->SetChecked(sgoAccumulate, true);
        dlg.lvCheckboxes->SetChecked(sgoBoldNames, true);
        dlg.lvCheckboxes->SetChecked(sgoValueColors, true);
        dlg.lvCheckboxes->SetChecked(sgoGridLines, false);
        dlg.cbTime->setChecked(true);
        dlg.OKBtn->click();
        return DialogResult(dlg);
    });
    grid.Setup();
    // Each box maps to one property: accumulate to expanding, value colours to coloured values,
    // time to date-time, and no grid lines to a line width of 0.
    EXPECT_FALSE(grid.IsVertical());
    EXPECT_TRUE(grid.IsExpanding());
    EXPECT_TRUE(grid.ColoredValues());
    EXPECT_TRUE(grid.IsDateTime());
    EXPECT_EQ(grid.GridLineWidth(), 0);
    // Turned horizontal, the grid gets one fixed row for the names.
    EXPECT_EQ(grid.FixedRows(), 1);
}

// A grid and a sensor label read from component text, bound to secondary
// streams of two wells, with ticks driven by hand.
TEST_F(SensGrid, FormControlsFollowTheSecondaryStreams) {
    // Services made for this test alone and reset after the form is gone.
    SecondaryServices = std::make_unique<TSecondaryServices>("VisualTest", false);
    TWKStreamList& list = SecondaryServices->Streams();
    // Two time streams, one per well, each holding sensors 0 and 101.
    for (const char* id : {"Time1s.W1", "Time1s.W2"}) {
        auto s = std::make_unique<TSensorDataStream>(0, id, "Данные по времени (1 с)", "SrcTime", 1000, true, 100);
        s->AddSensor(0);
        s->AddSensor(101);
        list.Add(std::move(s));
    }
    // Adds a record to the named stream with sensor 0 at 45000 and sensor 101 at the given depth.
    const auto record = [&](const char* id, double depth) {
        TSensorDataStream* s = list.GetStreamByID(id);
        s->AddRecord();
        s->GetSensor(0)->SetLast(45000);
        s->GetSensor(101)->SetLast(depth);
    };
    // Four items: "plain" has no stream ID and precision 1, "well" names the Time1s stream, and
    // the two formulas are identical; the label reads GID 101 with precision 0.
    const char* form =
        "object Form: TWKPanel\r\n"
        "  object grid: TSensGrid\r\n"
        "    IsDateTime = True\r\n"
        "    Sensors = <\r\n"
        "      item\r\n        GID = 101\r\n        Name = 'plain'\r\n        Precision = 1\r\n      end\r\n"
        "      item\r\n        GID = 101\r\n        Name = 'well'\r\n        StreamID = 'Time1s'\r\n      end\r\n"
        "      item\r\n        Name = 'f1'\r\n        FormulaText = 'S101*2'\r\n      end\r\n"
        "      item\r\n        Name = 'f2'\r\n        FormulaText = 'S101*2'\r\n      end>\r\n"
        "  end\r\n"
        "  object label: TWKSensorLabel\r\n"
        "    Sensor.GID = 101\r\n"
        "    Sensor.Precision = 0\r\n"
        "  end\r\n"
        "end\r\n";
    {
        std::unique_ptr<TComponentBase> root(StringToComponent(QString::fromLatin1(form), nullptr));
        auto* grid = root->FindComponentAs<TSensGrid>("grid");
        auto* label = root->FindComponentAs<TWKSensorLabel>("label");
        ASSERT_TRUE(grid && label);
        // The label shows "?" until data has arrived.
        EXPECT_EQ(label->Caption(), "?");
        const auto cells = [&] {
            QStringList texts;
            for (int i = 0; i < grid->SensorList()->Count(); ++i) {
                QString text;
                TColor color = clNone;
                // A cell that cannot be read is listed as "-" so the list keeps one entry per
                // item.
                texts << (grid->CellText(i, 1, text, color) ? text.trimmed() : QStringLiteral("-"));
            }
            return texts;
        };
        // Both formula items share one computed array of the time stream.
        EXPECT_EQ(grid->SensorList()->Items(2)->YData(), grid->SensorList()->Items(3)->YData());
        ASSERT_TRUE(grid->SensorList()->Items(2)->YData());

        record("Time1s.W1", 100.26);
        record("Time1s.W2", 7);
        SecondaryServices->NotifyServices(sePoll, nullptr);
        // The plain item rounds 100.26 to 100.3, "well" shows two decimals from W1, and both
        // formulas show twice the depth.
        EXPECT_EQ(cells(), (QStringList{"100.3", "100.26", "200.52", "200.52"}));
        EXPECT_EQ(label->Caption(), "100 ");  // value, blank, units (none)

        // A new well: the suffix is taken now, the arrays change at the next binding.
        BroadcastWKMessage(root->Self(), WM_WELLCHANGED, {}, QStringLiteral("W2"));
        EXPECT_EQ(grid->StreamSuffix(), "W2");
        // Binding again makes the items take the new suffix, so "well" now reads W2.
        SecondaryServices->NotifyServices(seBindStreams, &list);
        EXPECT_EQ(cells()[1], "7.00");
        EXPECT_EQ(cells()[0], "100.3");  // no stream ID: the first SrcTime stream
    }
    // The inner block has already destroyed the form, so its controls are gone before the services
    // are reset.
    SecondaryServices.reset();
}
}  // namespace
