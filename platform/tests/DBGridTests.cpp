// The data grid over an SQL dataset of 20,000 rows: what it formats when the
// data set opens, a record is posted or appended, the whole data set changes
// and the view scrolls. A field that counts its formatting tells how many
// rows each step read.
#include "ComponentStreaming.h"
#include "DBGrids.h"
#include "DebugOutput.h"
#include "SqlDataSet.h"

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

constexpr int Rows = 20000;

// A floating-point field that counts the texts it makes for display.
class TCountedFloatField : public TFloatField {
public:
    TCountedFloatField(TDataSet* DataSet, int* Formatted) : TFloatField(DataSet), FFormatted(Formatted) {}
    QString DisplayText() const override {
        ++*FFormatted;
        return TFloatField::DisplayText();
    }

private:
    int* FFormatted;
};

class DBGrid : public ::testing::Test {
protected:
    void SetUp() override {
        const QString file = Dir.path() + "/t.db";
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        Db = TDataConnection::OpenSQLite(file);
        Db.ExecScript("create table T (K integer not null primary key, V double, NAME varchar(20));\n");
        AddRows(1, Rows);
        Tr.SetDatabase(Db);
        Ds.Transaction = &Tr;
        Ds.SelectSQL = {"select * from T", "order by K"};
        Ds.InsertSQL = {"insert into T (K, V, NAME) values (:K, :V, :NAME)"};
        Ds.ModifySQL = {"update T set V = :V, NAME = :NAME", "where K = :OLD_K"};
        Ds.DeleteSQL = {"delete from T where K = :OLD_K"};
        Ds.RefreshSQL = {"select * from T where K = :K"};
        Ds.AddField<TIntegerField>("K").Required = true;
        Ds.AddField<TCountedFloatField>("V", &Formatted);
        Ds.AddField<TStringField>("NAME", 20);
        Source.SetDataSet(&Ds);
        Grid.SetBounds(0, 0, 480, 320);
        Grid.SetDataSource(&Source);
        Grid.show();
    }
    // Rows First to Last, each with V = K / 2.
    void AddRows(int First, int Last) {
        Db.ExecScript(QStringLiteral("insert into T (K, V, NAME) with recursive n(k) as (select %1 union all "
                                     "select k + 1 from n where k < %2) select k, k * 0.5, 'r' || k from n;\n")
                          .arg(First)
                          .arg(Last));
    }
    // The rows the grid shows, one shown in part included.
    int Window() const { return Grid.VisibleRowCount() + 1; }
    int ColumnOf(const QString& field) const {
        for (int c = 0; c < Grid.Columns()->Count(); ++c)
            if (Grid.Column(c)->FieldName() == field) return c;
        return -1;
    }
    // Rows formatted by what runs.
    template <class F>
    int FormattedBy(F&& run) {
        Formatted = 0;
        run();
        return Formatted;
    }

    QTemporaryDir Dir;
    TDataConnection Db;
    TSqlTransaction Tr;
    TSqlDataSet Ds;
    TDataSource Source;
    TDBGrid Grid;
    int Formatted = 0;
};

TEST_F(DBGrid, FormatsOnlyTheRowsItShows) {
    // Opened at its last row, as the journals open.
    const int opened = FormattedBy([&] {
        Ds.Open();
        Ds.Last();
    });
    ASSERT_EQ(Grid.DataRowCount(), Rows);
    ASSERT_GT(Grid.VisibleRowCount(), 5);
    EXPECT_LE(opened, 2 * Window());
    EXPECT_EQ(Grid.Row(), Rows);
    EXPECT_EQ(Grid.TopRow() + Grid.VisibleRowCount() - 1, Rows);
    const int v = ColumnOf("V");
    EXPECT_EQ(Grid.CellText(v, Rows - 1), "10000");

    // A posted edit reads its own row, and nothing else.
    EXPECT_EQ(FormattedBy([&] {
                  Ds.Edit();
                  Ds.FieldByName("V")->SetAsFloat(123.25);
                  Ds.Post();
              }),
              1);
    EXPECT_EQ(Grid.CellText(v, Rows - 1), "123.25");
    EXPECT_EQ(Grid.DataRowCount(), Rows);

    // An appended record adds its row; the view follows it by one row.
    const int top = Grid.TopRow();
    EXPECT_EQ(FormattedBy([&] {
                  Ds.Append();
                  Ds.FieldByName("K")->SetAsInteger(Rows + 1);
                  Ds.FieldByName("V")->SetAsFloat(7.5);
                  Ds.Post();
              }),
              1);
    ASSERT_EQ(Grid.DataRowCount(), Rows + 1);
    EXPECT_EQ(Grid.Row(), Rows + 1);
    EXPECT_EQ(Grid.TopRow(), top + 1);
    EXPECT_EQ(Grid.CellText(v, Rows), "7.5");
    EXPECT_EQ(Grid.CellText(v, Rows - 1), "123.25");

    // A whole-data-set change (controls disabled around a write, which also
    // made a wide number far above the view) reads the window alone, and
    // measures only what it shows.
    const QString wide = "987654321.125";
    const int whole = FormattedBy([&] {
        TControlsDisabled disabled(Ds);
        Ds.SetRecNo(10);
        Ds.Edit();
        Ds.FieldByName("V")->SetAsFloat(987654321.125);
        Ds.Post();
        Ds.Last();
    });
    EXPECT_LE(whole, Window());
    EXPECT_EQ(Grid.Row(), Rows + 1);
    EXPECT_LT(Grid.ColWidths(v), Grid.fontMetrics().horizontalAdvance(wide) + 4);

    // Painting formats nothing.
    EXPECT_EQ(FormattedBy([&] { Grid.grab(); }), 0);

    // Scrolled up, the grid reads the rows that come into view and widens
    // the column for the number now shown; the current record stays.
    const int scrolled = FormattedBy([&] { Grid.SetTopRow(5); });
    EXPECT_LE(scrolled, Window());
    EXPECT_GE(Grid.ColWidths(v), Grid.fontMetrics().horizontalAdvance(wide) + 4);
    EXPECT_EQ(Grid.CellText(v, 9), wide);
    EXPECT_EQ(Ds.RecNo(), Rows + 1);
    const QString dir = qEnvironmentVariable("WK_TEST_ARTIFACTS");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        Grid.grab().save(dir + "/DBGridScrolledToAWideNumber.png");
    }

    // A row out of view is read for the asking, alone, and not kept.
    EXPECT_EQ(FormattedBy([&] { EXPECT_EQ(Grid.CellText(v, 14999), "7500"); }), 1);
    EXPECT_EQ(FormattedBy([&] { Grid.CellText(v, 14999); }), 1);
    EXPECT_EQ(Ds.RecNo(), Rows + 1);
}

// A month of rows and more: past what a plain grid holds (100,000 rows), the
// data grid still shows every record, opened at the last.
TEST_F(DBGrid, HoldsMoreRowsThanAPlainGrid) {
    constexpr int Many = 120000;
    AddRows(Rows + 1, Many);
    const int opened = FormattedBy([&] {
        Ds.Open();
        Ds.Last();
    });
    ASSERT_EQ(Grid.DataRowCount(), Many);
    EXPECT_LE(opened, 2 * Window());
    EXPECT_EQ(Grid.Row(), Many);
    EXPECT_EQ(Grid.TopRow() + Grid.VisibleRowCount() - 1, Many);
    EXPECT_EQ(Grid.CellText(ColumnOf("V"), Many - 1), "60000");
    EXPECT_EQ(Grid.CellText(ColumnOf("NAME"), Many - 1), "r120000");
}

// The vertical bar spans the data set's rows, not the few read: at the last
// row it stands at its end, and moved by the user it reads only the rows
// that come into view; the current record stays until a key moves it.
TEST_F(DBGrid, VerticalBarSpansTheDataSetsRows) {
    Ds.Open();
    Ds.Last();
    const QScrollBar* bar = Grid.VertScrollBar();
    ASSERT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->minimum(), 1);
    EXPECT_EQ(bar->maximum(), Rows - Grid.VisibleRowCount() + 1);
    EXPECT_EQ(bar->value(), Grid.TopRow());
    EXPECT_EQ(bar->pageStep(), Grid.VisibleRowCount());

    const int v = ColumnOf("V");
    EXPECT_LE(FormattedBy([&] { Grid.VertScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum); }), Window());
    EXPECT_EQ(Grid.TopRow(), 1);
    EXPECT_EQ(Ds.RecNo(), Rows);
    Formatted = 0;
    EXPECT_EQ(Grid.CellText(v, 0), "0.5");
    EXPECT_EQ(Formatted, 0);  // read when it came into view

    const int page = bar->pageStep();
    EXPECT_LE(FormattedBy([&] { Grid.VertScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd); }), page + 1);
    EXPECT_EQ(Grid.TopRow(), 1 + page);
    EXPECT_EQ(Grid.CellText(v, page), QString::number((page + 1) * 0.5));

    // A key moves the current record with the highlighted row, and the view
    // goes back to it.
    Grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Grid));
    QTest::keyClick(Grid.windowHandle(), Qt::Key_Up);
    EXPECT_EQ(Ds.RecNo(), Rows - 1);
    EXPECT_EQ(Grid.Row(), Rows - 1);
    EXPECT_LE(Grid.TopRow(), Rows - 1);
    EXPECT_GT(Grid.TopRow() + Grid.VisibleRowCount(), Rows - 1);
    EXPECT_EQ(bar->value(), Grid.TopRow());
}

// A record the data set cannot move to (its database gone) stops neither the
// wheel nor a key: the handler leaves a debug line and the highlight stays
// on the data set's own record.
TEST_F(DBGrid, ARecordThatCannotBeReachedLeavesTheInputHandlerWhole) {
    Ds.Open();
    Ds.AfterScroll = [](TDataSet&) { throw EDatabaseError(QStringLiteral("Error reading data from the connection")); };
    Grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Grid));
    TDebugOutputCapture debug;
    const QPointF at(40, 60);
    QWheelEvent wheel(at, Grid.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    EXPECT_NO_THROW(QCoreApplication::sendEvent(Grid.windowHandle(), &wheel));
    EXPECT_NO_THROW(QTest::keyClick(Grid.windowHandle(), Qt::Key_Down));
    EXPECT_EQ(debug.Count("TDBGrid.wheelEvent: "), 1) << debug.Lines().join('\n').toStdString();
    EXPECT_EQ(debug.Count("TDBGrid.keyPressEvent: "), 1) << debug.Lines().join('\n').toStdString();
    EXPECT_EQ(Grid.Row(), Ds.RecNo());
}

// What a form stores of a data grid is its author's: the rows come from its
// data set and are never written (a month of statistics rows once went into
// every saved desktop).
TEST_F(DBGrid, StoresNothingOfItsRows) {
    Ds.Open();
    Ds.Last();
    const QString shown = WriteComponentToText(&Grid);
    EXPECT_FALSE(shown.contains("RowCount")) << shown.toStdString();
    Ds.Close();
    if (Tr.InTransaction()) Tr.Commit();
    AddRows(Rows + 1, 2 * Rows);
    Ds.Open();
    Ds.Last();
    ASSERT_EQ(Grid.DataRowCount(), 2 * Rows);
    EXPECT_EQ(WriteComponentToText(&Grid), shown);
}

}  // namespace
