// Controls inserted in the designer, as a user sees and reaches them: drawn
// at once and selected, moved and sized with the mouse like any control.
#include "DesignerAppFixture.h"
#include "DsgnSurfaceSelection.h"
#include "DBGrids.h"
#include "fr_Chart.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>


namespace {

using FormDesigner = TDesignerAppTest;

// The handles a user sees around c.
int VisibleHandleCount(TControl* c) {
    int n = 0;
    for (auto* h : c->parentWidget()->findChildren<TDSelCtrlItemPoint*>(Qt::FindDirectChildrenOnly))
        if (h->isVisibleTo(c->window()) && h->Item()->Control() == c) ++n;
    return n;
}

TEST_F(FormDesigner, InsertedChartCanBeSelectedAgain) {
    Surface()->SetColor(TColor(0xF0F0F0));
    Insert(QStringLiteral("График"), {16, 16}, {256, 176});
    ASSERT_EQ(Selected().size(), 1);
    auto* chart = qobject_cast<TWKChart*>(Selected()[0]);
    ASSERT_NE(chart, nullptr) << SurfaceText();
    const QRect bounds = chart->BoundsRect();
    EXPECT_EQ(bounds, QRect(16, 16, 240, 160));

    Click({400, 300});
    ASSERT_EQ(Selected(), QList<TControl*>({Surface()}));
    Click(bounds.center());
    ASSERT_EQ(Selected(), QList<TControl*>({chart})) << "a click inside the chart selected something else";
    EXPECT_EQ(VisibleHandleCount(chart), 8);

    // The chart draws as a loaded one does: its white plot, not the
    // surface's background with the grid dots, and its time axis below it.
    QWidget* window = Surface()->window();
    const QImage shot = Shot(QStringLiteral("designer-inserted-chart.png"));
    const QRect inside(Surface()->mapTo(window, bounds.topLeft()) + QPoint(4, 4), bounds.size() - QSize(8, 8));
    int white = 0, dark = 0, background = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            const bool plot = y < inside.top() + inside.height() / 2;
            if (c == QColor(Qt::white)) ++white;
            else if (plot && c == QColor(0xF0, 0xF0, 0xF0)) ++background;
            else if (!plot && c.lightness() < 128) ++dark;
        }
    EXPECT_GT(white, inside.width() * inside.height() / 2) << "the chart's plot is not drawn";
    EXPECT_EQ(background, 0) << "the surface shows through the chart";
    EXPECT_GT(dark, 100) << "the chart's axis is not drawn";

    // Moved and sized by the mouse as any control.
    Drag(bounds.center(), bounds.center() + QPoint(40, 24));
    EXPECT_EQ(chart->BoundsRect(), bounds.translated(40, 24));
    EXPECT_EQ(Selected(), QList<TControl*>({chart}));
    const QPoint corner = chart->BoundsRect().bottomRight();
    Drag(corner, corner + QPoint(32, 16));
    EXPECT_EQ(chart->BoundsRect().size(), bounds.size() + QSize(32, 16));
}


using Designer = TDesignerAppTest;

// The tubing statistics frame on the design surface, where no statistics
// module gives its fields: the grid's titles are the frame's Russian ones.
TEST_F(Designer, TubingStatFrameShowsRussianTitles) {
    Insert(QStringLiteral("Статистика по трубам"), {16, 16}, {616, 256});
    ASSERT_EQ(Selected().size(), 1) << SurfaceText();
    auto* grid = Selected()[0]->findChild<TDBGrid*>();
    ASSERT_TRUE(grid) << SurfaceText();
    ASSERT_EQ(grid->Columns()->Count(), 17);
    const QStringList first{"Начало", "Глубина", "№ рейса", "№ элемента", "№ сегмента", "КНБК"};
    QStringList titles;
    for (int i = 0; i < grid->Columns()->Count(); ++i) titles << grid->Column(i)->TitleText();
    EXPECT_EQ(titles.mid(0, first.size()), first);
    EXPECT_EQ(titles.last(), "Спуск");
    static const QRegularExpression fieldName(QStringLiteral("^[A-Z_]+$"));
    for (const QString& t : titles) EXPECT_FALSE(fieldName.match(t).hasMatch()) << "a raw field name: " << t.toStdString();
    Shot(QStringLiteral("designer-tubing-stat.png"));
}

// Every control the designer offers, placed by a drag and by a click, can be
// seen and clicked: a self-sizing one takes the size its text gives it, never
// a sliver.
TEST_F(Designer, PlacedControlsHaveAUsableSize) {
    QStringList names;
    QSqlQuery rows = dmService->OpenTable(QStringLiteral("Controls"), QStringLiteral("AlwaysLoad = 0"));
    while (rows.next()) names << rows.value(QStringLiteral("DisplayName")).toString();
    ASSERT_GE(names.size(), 10);
    const int usable = QFontMetrics(Surface()->font()).height() / 2;
    ASSERT_GE(usable, 4);
    for (const bool dragged : {true, false}) {
        for (const QString& name : names) {
            SCOPED_TRACE((name + (dragged ? QStringLiteral(", dragged") : QStringLiteral(", clicked"))).toStdString());
            NewForm(0);
            const QPoint at(40, 40);
            Insert(name, at, dragged ? at + QPoint(160, 96) : at);
            ASSERT_EQ(Selected().size(), 1) << SurfaceText();
            TControl* placed = Selected()[0];
            ASSERT_NE(placed, Surface()) << SurfaceText();
            const QRect bounds = placed->BoundsRect();
            // Thin as a splitter at the least, and as large as a character.
            EXPECT_GE(std::min(bounds.width(), bounds.height()), 3) << SurfaceText();
            EXPECT_GE(bounds.width() * bounds.height(), usable * usable) << SurfaceText();
            // Reached again by a click on it once the form itself is selected.
            Key(Qt::Key_Escape);
            EXPECT_EQ(Selected(), QList<TControl*>({Surface()})) << SurfaceText();
            Click(bounds.center());
            EXPECT_EQ(Selected(), QList<TControl*>({placed})) << SurfaceText();
        }
    }
}
}  // namespace
