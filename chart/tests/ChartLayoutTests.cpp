#include "ChartTestSupport.h"

#include "Formatting.h"
#include "TestSupport.h"

#include <QFontMetrics>
#include <QPainter>
#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>
#include <string>

namespace {
QRect InChart(TGraphion& c, QWidget* w) { return QRect(w->mapTo(&c, QPoint(0, 0)), w->size()); }

TEST(TGraphion, FieldsStackedShareTheRoomAndTheSplitterStoresNewShares) {
    TGraphion c;
    c.resize(500, 300);
    c.show();
    TChartField* a = c.Fields().Add();
    TChartField* b = c.Fields().Add();
    const int xh = c.XScale()->Control()->height();
    ASSERT_GT(xh, 0);
    // Room for the fields: 400 pixels once the X strip and one splitter are taken.
    c.resize(500, 400 + xh + 1);
    EXPECT_EQ(a->Size(), 200);
    EXPECT_EQ(b->Size(), 200);
    EXPECT_DOUBLE_EQ(a->Percents(), 0.5);
    const QRect ra = InChart(c, a->Control()), rb = InChart(c, b->Control());
    EXPECT_EQ(ra.top(), 0);
    EXPECT_EQ(rb.top(), ra.bottom() + 2);  // the splitter lies between them
    EXPECT_EQ(InChart(c, c.XScale()->Control()).top(), rb.bottom() + 1);

    // Drag the splitter 100 pixels up: the first field gives them to the second, and the shares follow.
    QWidget* splitter = b->Splitter();
    SendMouse(splitter, QEvent::MouseButtonPress, QPoint(10, 0), Qt::LeftButton, Qt::LeftButton);
    SendMouse(splitter, QEvent::MouseMove, QPoint(10, -100), Qt::NoButton, Qt::LeftButton);
    SendMouse(splitter, QEvent::MouseButtonRelease, QPoint(10, -100), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(a->Size(), 100);
    EXPECT_EQ(b->Size(), 300);
    EXPECT_DOUBLE_EQ(a->Percents(), 0.25);
    EXPECT_DOUBLE_EQ(b->Percents(), 0.75);
    // The shares hold on a later resize.
    c.resize(500, 800 + xh + 1);
    EXPECT_EQ(a->Size(), 200);
    EXPECT_EQ(b->Size(), 600);
}

TEST(TGraphion, RoundedSharesThatOverflowAreTakenFromTheLargestField) {
    TGraphion c;
    c.show();
    c.resize(300, 200);
    for (int i = 0; i < 3; ++i) c.Fields().Add();
    const int xh = c.XScale()->Control()->height();
    // 3 fields of a third of 101 pixels round to 34 each: one pixel too many.
    c.resize(300, 101 + 2 + xh);
    int bottom = -1, total = 0;
    for (int i = 0; i < 3; ++i) {
        const QRect r = InChart(c, c.Fields().Items(i)->Control());
        EXPECT_GT(r.top(), bottom) << i;  // nothing overlaps
        bottom = r.bottom();
        total += r.height();
    }
    EXPECT_EQ(total, 101);
    EXPECT_LT(bottom, InChart(c, c.XScale()->Control()).top());
}

TEST(TGraphion, PlotAreasStartWhereTheXScaleValuesStart) {
    TGraphion c;
    c.resize(600, 400);
    c.show();
    TChartField* a = c.Fields().Add();
    TChartField* b = c.Fields().Add();
    a->Scales().Add()->SetCaption("Weight");
    a->Scales().Add()->SetCaption("Torque");
    TScale* wide = b->Scales().Add();
    wide->SetLimits(0, 1e7, false);
    wide->SetMinMax(0, 1e6);  // the widest labels
    const int xStart = InChart(c, c.XScale()->Control()).left() + c.XScale()->Offset();
    EXPECT_EQ(InChart(c, a->Client()).left(), xStart);
    EXPECT_EQ(InChart(c, b->Client()).left(), xStart);
    // The X scale's first value is drawn at that x.
    EXPECT_EQ(c.XScale()->Prj(c.XScale()->Min()), 0);
    // No room is wasted: the field with the widest strips starts them at its left edge.
    EXPECT_EQ(std::min(a->SpacePos(), b->SpacePos()), 0);
    // Every visible strip lies in its field's panel, left of the plot area, and no two overlap.
    for (TChartField* f : {a, b}) {
        const QRect plot = InChart(c, f->Client());
        const QRect panel = InChart(c, f->Control());
        std::vector<QRect> strips;
        for (int i = 0; i < f->Scales().Count(); ++i) {
            QWidget* strip = f->Scales().Items(i)->Control();
            ASSERT_TRUE(strip->isVisible()) << i;
            const QRect r = InChart(c, strip);
            EXPECT_TRUE(panel.contains(r)) << i;
            EXPECT_FALSE(r.intersects(plot)) << i;
            EXPECT_LE(r.right(), plot.left() - 1) << i;
            for (const QRect& other : strips) EXPECT_FALSE(r.intersects(other)) << i;
            strips.push_back(r);
        }
        // the last strip ends where the plot area begins
        EXPECT_EQ(strips.back().right() + 1, plot.left());
    }
    // Strips stand side by side after the indent, as wide as their scales ask.
    EXPECT_EQ(a->Scales().Items(0)->Control()->x(), a->SpacePos());
    EXPECT_EQ(a->Scales().Items(1)->Control()->x(), a->SpacePos() + a->Scales().Items(0)->Control()->width());
    // The X scale spans the plot areas: its last value lands where the strip keeps room for half its label.
    EXPECT_GT(c.XScale()->BackOffset(), 1);
    EXPECT_EQ(c.XScale()->Prj(c.XScale()->Max()), a->Client()->width() - 1 - c.XScale()->BackOffset());
}

TEST(TGraphion, VerticalOrientationPutsFieldsSideBySide) {
    TGraphion c;
    c.resize(600, 400);
    c.show();
    int changes = 0;
    c.OnChangeOrientation = [&] { ++changes; };
    TChartField* a = c.Fields().Add();
    TChartField* b = c.Fields().Add();
    TScale* sa = a->Scales().Add();
    c.SetOrientation(coVertical);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(c.XScale()->GetAlign(), saLeft);
    EXPECT_EQ(sa->GetAlign(), saTop);
    const QRect ra = InChart(c, a->Control()), rb = InChart(c, b->Control());
    EXPECT_EQ(ra.top(), rb.top());
    EXPECT_EQ(ra.height(), rb.height());
    EXPECT_EQ(rb.left(), ra.right() + 2);
    EXPECT_EQ(InChart(c, c.XScale()->Control()).right() + 1, ra.left());
    // Plot areas begin at the same height, below the value strips.
    EXPECT_EQ(InChart(c, a->Client()).top(), InChart(c, b->Client()).top());
    EXPECT_EQ(InChart(c, a->Client()).top(), c.XScale()->Offset());
    c.SetOrientation(coHorizontal);
    EXPECT_EQ(sa->GetAlign(), saLeft);
    EXPECT_EQ(c.XScale()->GetAlign(), saBottom);
    EXPECT_FALSE(c.XScale()->Inverted());
}

TEST(TGraphion, AlignHoldsThroughTheControlHoldTheChartLayoutUntilTheLastIsGivenBack) {
    TGraphion c;
    c.resize(400, 300);
    c.show();
    TChartField* f = c.Fields().Add();
    const int xh = c.XScale()->Control()->height();
    ASSERT_EQ(f->Control()->height(), 300 - xh);
    TControl* asControl = &c;
    struct THold {
        const char* What;
        std::function<void()> Take, Give;
    } const holds[] = {
        {"through the control", [&] { asControl->DisableAlign(); }, [&] { asControl->EnableAlign(); }},
        {"on the chart", [&] { c.DisableAlign(); }, [&] { c.EnableAlign(); }},
        {"the chart's lock", [&] { c.Lock(); }, [&] { c.Unlock(); }},
    };
    int height = 300;
    for (const THold& outer : holds)
        for (const THold& inner : holds) {
            SCOPED_TRACE(std::string(outer.What) + " around " + inner.What);
            const int before = f->Control()->height();
            height += 20;
            outer.Take();
            inner.Take();
            c.resize(400, height);
            EXPECT_TRUE(c.AlignDisabled());
            EXPECT_EQ(f->Control()->height(), before);
            inner.Give();
            EXPECT_EQ(f->Control()->height(), before);
            outer.Give();
            EXPECT_FALSE(c.AlignDisabled());
            EXPECT_EQ(f->Control()->height(), height - xh);
        }
}

TEST(TGraphion, AFieldTakesItsWidgetsAndTheChartItsFieldsAndSeries) {
    QPointer<QWidget> panel, plot, splitter;
    QPointer<TSeries> series;
    QPointer<TChartFields> fields;
    {
        TChartWithData d;
        d.Chart.Fields().Add()->Scales().Add();
        TChartField* f = d.Chart.Fields().Add();
        panel = f->Control();
        plot = f->Client();
        splitter = f->Splitter();
        EXPECT_EQ(panel->parentWidget(), &d.Chart);
        EXPECT_EQ(splitter->parentWidget(), &d.Chart);
        EXPECT_TRUE(d.Chart.DeleteField(f));
        EXPECT_TRUE(panel.isNull());
        EXPECT_TRUE(plot.isNull());
        EXPECT_TRUE(splitter.isNull());
        // The remaining field fills the room again.
        EXPECT_EQ(d.Chart.Fields().Items(0)->Control()->height(), 400 - d.Chart.XScale()->Control()->height());
        series = d.AddSeries(0, 0);
        EXPECT_EQ(series->parent(), &d.Chart);
        panel = d.Chart.Fields().Items(0)->Control();
        fields = &d.Chart.Fields();
        // A series taken out is the caller's again.
        TRLineSeries* taken = d.AddSeries(0, 0);
        d.Chart.RemoveSeries(taken);
        EXPECT_EQ(taken->parent(), nullptr);
        EXPECT_EQ(d.Chart.GetSeriesCount(), 1);
        delete taken;
        EXPECT_EQ(d.Chart.GetSeriesCount(), 1);
    }
    EXPECT_TRUE(series.isNull());
    EXPECT_TRUE(panel.isNull());
    EXPECT_TRUE(fields.isNull());
}

TEST(TGraphion, DeletingAScaleOrAFieldFreesTheSeriesOnIt) {
    TChartWithData d;
    TChartField* f = d.Chart.Fields().Add();
    f->Scales().Add();
    f->Scales().Add();
    TRLineSeries* onFirst = d.AddSeries(0, 0);
    TRLineSeries* onSecond = d.AddSeries(0, 1);
    TRLineSeries* noScale = d.AddSeries(0, -1);
    EXPECT_EQ(noScale->ScaleID(), -1);
    QPointer<TSeries> gone = onFirst, moved = onSecond, kept = noScale;
    f->Scales().Delete(0);
    EXPECT_TRUE(gone.isNull());
    ASSERT_FALSE(moved.isNull());
    EXPECT_EQ(moved->ScaleIndex(), 0);  // the index follows the scale
    EXPECT_FALSE(kept.isNull());
    std::vector<TSeries*> onScale;
    d.Chart.GetScaleSeries(f->Scales().Items(0), onScale);
    EXPECT_EQ(onScale, std::vector<TSeries*>{moved.data()});
    d.Chart.Fields().Delete(0);
    EXPECT_TRUE(moved.isNull());
    EXPECT_TRUE(kept.isNull());
    EXPECT_EQ(d.Chart.GetSeriesCount(), 0);
}
// A series that answers a fit request as told and notes that it was asked.
class TFitSeries : public TSeries {
public:
    TFitSeries(TGraphion& Chart, int Scale, bool Fits, std::vector<TFitSeries*>& Asked)
        : TSeries(&Chart), FFits(Fits), FAsked(Asked) {
        SetFieldInd(0);
        SetScaleInd(Scale);
        Chart.InsertSeries(this);
    }
    bool Link() override { return true; }
    void Paint(QPainter&, TScale*, QImage*) override {}
    void PaintIcon(QPainter&, const QRect&) override {}
    bool FitScale(TScale& Scale) override {
        FAsked.push_back(this);
        if (FFits) Scale.SetMinMax(10, 20);
        return FFits;
    }

private:
    bool FFits;
    std::vector<TFitSeries*>& FAsked;
};

TEST(TGraphion, ChartCommandsHideScalesDeleteAFieldAndFitAScale) {
    // Hiding: any visible value scale hides them all; none visible shows them all.
    struct THideCase {
        const char* Name;
        bool FirstVisible, SecondVisible, After;
    } const hideCases[] = {
        {"both visible", true, true, false},
        {"one visible", false, true, false},
        {"none visible", false, false, true},
    };
    for (const THideCase& c : hideCases) {
        TGraphion chart;
        TScale* a = chart.Fields().Add()->Scales().Add();
        TScale* b = chart.Fields().Add()->Scales().Add();
        a->SetVisible(c.FirstVisible);
        b->SetVisible(c.SecondVisible);
        chart.HideScales();
        EXPECT_EQ(a->Visible(), c.After) << c.Name;
        EXPECT_EQ(b->Visible(), c.After) << c.Name;
    }

    // Deleting: a field of this chart goes with its series; the last field,
    // another chart's field and no field are refused.
    TChartWithData d;
    TGraphion other;
    TChartField* foreign = other.Fields().Add();
    TChartField* only = d.Chart.Fields().Add();
    only->Scales().Add();
    EXPECT_FALSE(d.Chart.DeleteField(only));
    EXPECT_FALSE(d.Chart.DeleteField(nullptr));
    TChartField* second = d.Chart.Fields().Add();
    second->Scales().Add();
    EXPECT_FALSE(d.Chart.DeleteField(foreign));
    EXPECT_EQ(other.Fields().Count(), 1);
    QPointer<TSeries> onSecond = d.AddSeries(1, 0);
    QPointer<TSeries> onFirst = d.AddSeries(0, 0);
    const int firstID = only->ID();
    EXPECT_TRUE(d.Chart.DeleteField(second));
    ASSERT_EQ(d.Chart.Fields().Count(), 1);
    EXPECT_EQ(d.Chart.Fields().Items(0)->ID(), firstID);
    EXPECT_TRUE(onSecond.isNull());
    EXPECT_FALSE(onFirst.isNull());

    // Fitting: the scale's series are asked in order until one fits; a series
    // of another scale is not asked.
    only->Scales().Add();
    std::vector<TFitSeries*> asked;
    auto* empty = new TFitSeries(d.Chart, 0, false, asked);
    auto* fits = new TFitSeries(d.Chart, 0, true, asked);
    new TFitSeries(d.Chart, 0, true, asked);
    new TFitSeries(d.Chart, 1, true, asked);
    TScale* scale = only->Scales().Items(0);
    scale->SetMinMax(0, 100);
    d.Chart.FitScale(scale);
    EXPECT_EQ(asked, (std::vector<TFitSeries*>{empty, fits}));
    EXPECT_EQ(std::make_pair(scale->Min(), scale->Max()), std::make_pair(10.0, 20.0));
    asked.clear();
    d.Chart.FitScale(nullptr);
    d.Chart.FitScale(d.Chart.XScale());
    EXPECT_TRUE(asked.empty());
}

TEST(TGraphion, NoLabelIsClippedAfterTheWindowChangesItsLabelFormat) {
    // A depth-style chart with a time X strip down the left: two hours show "hh:nn", three days "dd-mm-yy".
    TGraphion c;
    c.resize(700, 500);
    c.show();
    c.SetOrientation(coVertical);
    c.Fields().Add()->Scales().Add();
    TScale& x = *c.XScale();
    x.SetAsDateTime(true);
    const double t0 = EncodeDate(2024, 3, 17);
    x.SetLimits(t0 - 30, t0 + 30, false);
    x.SetMinMax(t0 + 0.25, t0 + 0.25 + 2.0 / 24);
    const int narrow = x.Control()->width();
    x.SetMinMax(t0, t0 + 3);
    EXPECT_EQ(x.FormatString(), "dd-mm-yy");
    const QFontMetrics fm(x.Font());
    EXPECT_GT(x.Control()->width(), narrow);
    EXPECT_GE(x.Control()->width(), fm.horizontalAdvance("17-03-24") + 7);
    const QImage img = c.grab().toImage();
    SaveArtifact(img, "datetime-format-change");
    // The plot areas moved over to make room.
    EXPECT_EQ(c.Fields().Items(0)->Control()->x(), x.Control()->width());

    // The horizontal X strip keeps room for half of its last label at its far end.
    TGraphion h;
    h.resize(600, 300);
    h.show();
    h.Fields().Add()->Scales().Add();
    h.XScale()->SetAsDateTime(true);
    h.XScale()->SetLimits(t0 - 30, t0 + 30, false);
    h.XScale()->SetMinMax(t0 + 10.0 / 24, t0 + 12.0 / 24);
    const auto labels = DrawnLabels(*h.XScale());
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.back().first, "12:00");
    EXPECT_LT(labels.back().second.second, h.XScale()->Control()->width());
    EXPECT_GE(labels.front().second.first, 0);
    SaveArtifact(h.grab().toImage(), "x-strip-last-label");
}

TEST(TGraphion, EndLabelsOfNeighbouringFieldsStayApart) {
    TGraphion c;
    c.resize(600, 400);
    c.show();
    c.SetOrientation(coVertical);
    TScale* a = c.Fields().Add()->Scales().Add();
    TScale* b = c.Fields().Add()->Scales().Add();
    a->SetLimits(0, 10000, false);
    a->SetMinMax(0, 2000);
    b->SetLimits(0, 10000, false);
    b->SetMinMax(400, 1000);
    const auto la = DrawnLabels(*a), lb = DrawnLabels(*b);
    ASSERT_FALSE(la.empty());
    ASSERT_FALSE(lb.empty());
    EXPECT_EQ(la.back().first, "2000");
    EXPECT_EQ(lb.front().first, "400");
    const int endA = a->Control()->mapTo(&c, QPoint(la.back().second.second, 0)).x();
    const int startB = b->Control()->mapTo(&c, QPoint(lb.front().second.first, 0)).x();
    EXPECT_GE(startB - endA, 4);
    SaveArtifact(c.grab().toImage(), "neighbouring-end-labels");
}

TEST(TScaleControl, DisplayValueBoxLeavesTheCaptionAndTheCheckBoxVisible) {
    TGraphion c;
    c.resize(500, 400);
    c.show();
    c.SetShowCheckboxes(true);
    TScale* s = c.Fields().Add()->Scales().Add();
    s->SetCaption("WOB");
    s->SetShowDisplayValues(true);
    TScaleControl* strip = s->Control();
    const QImage plain = strip->grab().toImage();
    const QFontMetrics fm(s->Font());
    const int captionWidth = fm.horizontalAdvance(QLatin1Char('W')) + 1;
    const QRect box = strip->GetCheckboxRect();
    // Values whose marker falls on the caption block and on the check box.
    const double onBox = s->PrjBack(box.top() + 1);
    ASSERT_GE(onBox, s->Min());
    for (double v : {50.0, onBox, 1.0}) {
        s->SetDisplayValue(v);
        const QImage shown = strip->grab().toImage();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < captionWidth; ++x) ASSERT_EQ(shown.pixel(x, y), plain.pixel(x, y)) << v << " " << x << "," << y;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) ASSERT_EQ(shown.pixel(x, y), plain.pixel(x, y)) << v;
        SaveArtifact(shown, QStringLiteral("display-value-%1").arg(v));
        // and the value itself is there
        EXPECT_TRUE(shown != plain) << v;
    }
}

TEST(TGraphion, ALayoutThatFailsLeavesTheChartUnlockedAndPainting) {
    TChartWithData d;
    TGraphion& c = d.Chart;
    TChartField* f = c.Fields().Add();
    f->Scales().Add()->SetMinMax(0, 100);
    for (int x = 0; x <= 100; x += 10) d.AddPoint(x, 50);
    c.XScale()->SetMinMax(0, 100);
    d.AddSeries(0, 0, Qt::red);
    // Something that the layout calls fails half-way (here a handler of the field panel's resize).
    struct TFailing : QObject {
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize) throw std::runtime_error("resize failed");
            return false;
        }
    } failing;
    f->Control()->installEventFilter(&failing);
    c.resize(640, 480);
    f->Control()->removeEventFilter(&failing);
    EXPECT_FALSE(c.XScale()->Control()->Locked());
    EXPECT_FALSE(f->Client()->Locked());
    // The next layout runs, and the chart paints.
    c.resize(600, 400);
    EXPECT_EQ(f->Control()->height(), 400 - c.XScale()->Control()->height());
    const QImage img = PlotImage(f);
    EXPECT_EQ(img.pixelColor(c.XScale()->Prj(50), f->Scales().Items(0)->Prj(50)), QColor(Qt::red));
}

TEST(TGraphion, MovingTheXWindowRepaintsThePlotAreasAndNotTheValueStrips) {
    TGraphion c;
    c.resize(500, 300);
    c.show();
    TChartField* f = c.Fields().Add();
    TScale* s = f->Scales().Add();
    struct TPaints : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++Count;
            return false;
        }
    } strip, area;
    ProcessEventsUntil([] { return false; }, 20);
    s->Control()->installEventFilter(&strip);
    f->Client()->installEventFilter(&area);
    c.XScale()->SetMinMax(10, 110);
    ProcessEventsUntil([&] { return area.Count > 0; }, 200);
    EXPECT_GT(area.Count, 0);
    EXPECT_EQ(strip.Count, 0);
}
}  // namespace
