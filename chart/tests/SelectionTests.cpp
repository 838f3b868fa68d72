// The X-range selection: what a drag does to its ends, what it repaints and
// what the plot areas then show.
#include "ChartTestSupport.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {
// The regions each watched widget painted.
struct TPaintLog : QObject {
    std::map<QObject*, QRegion> Painted;
    std::map<QObject*, int> Paints;
    void Watch(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            Painted[o] += static_cast<QPaintEvent*>(e)->region();
            ++Paints[o];
        }
        return false;
    }
    void Clear() {
        Painted.clear();
        Paints.clear();
    }
};

void Settle() { ProcessEventsUntil([] { return false; }, 20); }

// What the window shows now (the backing store Qt flushed), as a picture of the widget.
QImage Shown(QWidget* w) {
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    const QPixmap all = w->screen()->grabWindow(w->window()->winId());
    return all.copy(QRect(at, w->size())).toImage().convertToFormat(QImage::Format_RGB32);
}

// Two fields without value scales (no grid), the X scale over 0..100, selection on.
struct TSelectingChart {
    TGraphion Chart;
    TChartField* A;
    TChartField* B;
    TPaintLog Log;
    TSelectingChart() {
        Chart.resize(500, 300);
        Chart.show();
        A = Chart.Fields().Add();
        B = Chart.Fields().Add();
        Chart.XScale()->SetMinMax(0, 100);
        Chart.SetSelectionMode(true);
        Settle();
        for (QWidget* w : {static_cast<QWidget*>(A->Client()), static_cast<QWidget*>(B->Client()),
                           static_cast<QWidget*>(A->Control()), static_cast<QWidget*>(Chart.XScale()->Control()),
                           static_cast<QWidget*>(&Chart)})
            Log.Watch(w);
    }
    int At(double x) const { return Chart.XScale()->Prj(x); }
    // The band between two plot-area x positions, across a plot area.
    QRegion Band(int x0, int x1) const { return QRegion(QRect(QPoint(x0, 0), QPoint(x1, A->Client()->height() - 1))); }
    void WaitForPaint() {
        ProcessEventsUntil([&] { return Log.Paints[A->Client()] > 0 && Log.Paints[B->Client()] > 0; }, 200);
    }
};

TEST(TGraphion, AnotherButtonWhileTheLeftIsHeldDropsTheSelectionBeingMade) {
    TSelectingChart d;
    TFieldClientBox* area = d.A->Client();
    int changes = 0;
    d.Chart.OnSelectionChanged = [&] { ++changes; };
    SendMouse(area, QEvent::MouseButtonPress, {d.At(10), 20}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(area, QEvent::MouseMove, {d.At(50), 20}, Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(d.Chart.Selection().Band().Empty());
    SendMouse(area, QEvent::MouseButtonPress, {d.At(50), 20}, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_TRUE(std::isnan(d.Chart.SelectionStart()));
    EXPECT_TRUE(std::isnan(d.Chart.SelectionStop()));
    // the rest of the drag selects nothing
    SendMouse(area, QEvent::MouseMove, {d.At(70), 20}, Qt::NoButton, Qt::LeftButton);
    SendMouse(area, QEvent::MouseButtonRelease, {d.At(70), 20}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(d.Chart.Selection().Band().Empty());
    EXPECT_EQ(changes, 0);
    d.WaitForPaint();
    EXPECT_EQ(PlotImage(d.A).pixelColor(d.At(30), 20), d.A->Color());
}

TEST(TGraphion, MovingASelectionRepaintsTheOldAndTheNewBandOnly) {
    TSelectingChart d;
    TFieldClientBox* area = d.A->Client();
    const int x5 = d.At(5), x20 = d.At(20), x40 = d.At(40), x60 = d.At(60), x70 = d.At(70), x90 = d.At(90);
    SendMouse(area, QEvent::MouseButtonPress, {x20, 20}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(area, QEvent::MouseMove, {x60, 20}, Qt::NoButton, Qt::LeftButton);
    Settle();

    struct TMove {
        const char* What;
        int To;
        QRegion Expected;
    } const moves[] = {
        {"the band grows", x90, d.Band(x20, x90)},
        {"the band shrinks", x40, d.Band(x20, x90)},
        {"the end passes the start", x5, d.Band(x5, x40)},
    };
    for (const TMove& m : moves) {
        SCOPED_TRACE(m.What);
        d.Log.Clear();
        SendMouse(area, QEvent::MouseMove, {m.To, 20}, Qt::NoButton, Qt::LeftButton);
        d.WaitForPaint();
        EXPECT_EQ(d.Log.Painted[d.A->Client()], m.Expected);
        EXPECT_EQ(d.Log.Painted[d.B->Client()], m.Expected);
        // Nothing else of the chart is painted again.
        EXPECT_EQ(d.Log.Paints[d.A->Control()], 0);
        EXPECT_EQ(d.Log.Paints[d.Chart.XScale()->Control()], 0);
        EXPECT_EQ(d.Log.Paints[&d.Chart], 0);
        // What the window shows is what a whole new picture of the plot area shows.
        EXPECT_EQ(Shown(area), PlotImage(d.A));
    }
    SendMouse(area, QEvent::MouseButtonRelease, {x5, 20}, Qt::LeftButton, Qt::NoButton);

    // Set from outside to a band apart from the old one: the two bands are painted, not what lies between.
    d.Chart.SetSelection(20, 40);
    Settle();
    d.Log.Clear();
    d.Chart.SetSelection(70, 90);
    d.WaitForPaint();
    EXPECT_EQ(d.Log.Painted[area], d.Band(x20, x40) | d.Band(x70, x90));
    const QImage shown = Shown(area);
    EXPECT_EQ(shown, PlotImage(d.A));
    const int y = area->height() / 2;
    EXPECT_EQ(shown.pixelColor((x70 + x90) / 2, y), SelectionColor);
    EXPECT_EQ(shown.pixelColor(x70, y), SelectionColor);
    EXPECT_EQ(shown.pixelColor(x90, y), SelectionColor);
    EXPECT_EQ(shown.pixelColor(x70 - 1, y), d.A->Color());
    EXPECT_EQ(shown.pixelColor((x20 + x40) / 2, y), d.A->Color());
    SaveArtifact(shown, "selection-moved-apart");
}
}  // namespace
