// A live series bound to a stream list its chart is given, with no service
// group on the bus: what it paints is worked out here from the records.
#include "VisualTestSupport.h"

#include "../../chart/tests/ChartTestSupport.h"
#include "WKServices.h"
#include "fr_Chart.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <cmath>
#include <memory>
#include <vector>

namespace {
constexpr double Day0 = 46000.0;  // a date in 2025
constexpr double Sec = 1.0 / 86400;
constexpr int Gid = 1200;

// A sample every ten seconds; every 23rd has no number and breaks the line.
double Sample(int i) { return i % 23 == 11 ? NAN : 50 + 35 * std::sin(i * 0.09); }

// The plot area as the line should look: the plot painted without the line, then
// every run of records with a number drawn as one polyline through pixels computed
// from the scales' ranges and margins, a lone record as a dot.
QImage ExpectedPicture(TChartField& Field, TWKChartSeries& Series, const TScale& XScale, const TScale& Scale,
                       int Records) {
    const QPen pen = Series.Pen();
    Series.SetPen(QPen(Qt::NoPen));
    QImage img = PlotImage(&Field);
    Series.SetPen(pen);
    QPainter p(&img);
    p.setPen(QPen(pen.color(), 1));
    std::vector<QPoint> run;
    auto flush = [&] {
        if (run.size() == 1) p.drawPoint(run[0]);
        else if (run.size() > 1) p.drawPolyline(run.data(), static_cast<int>(run.size()));
        run.clear();
    };
    for (int i = 0; i < Records; ++i) {
        if (std::isnan(Sample(i))) {
            flush();
            continue;
        }
        run.emplace_back(static_cast<int>(std::lround(ExpectedAlong(XScale, Day0 + i * 10 * Sec))),
                         static_cast<int>(std::lround(ExpectedAlong(Scale, Sample(i)))));
    }
    flush();
    return img;
}

int PixelsOf(const QImage& Image, QRgb Colour) {
    int n = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x) n += Image.pixel(x, y) == Colour;
    return n;
}
}  // namespace

class LiveSeries : public VisualTest {};

TEST_F(LiveSeries, DrawsFromAGivenSourceWithoutTheBus) {
    ASSERT_FALSE(SecondaryServices) << "no service group exists";
    TWKStreamList streams;
    auto* stream = streams.Add(std::make_unique<TSensorDataStream>(0, "Time1s", "Time1s", "SrcTime", 1, true, 1000));
    stream->AddSensor(0);
    stream->AddSensor(Gid);
    int next = 0;
    auto feed = [&](int Until) {
        for (; next < Until; ++next) {
            stream->AddRecord();
            stream->MainDataArray()->SetLast(Day0 + next * 10 * Sec);
            stream->GetSensor(Gid)->SetLast(Sample(next));
        }
    };

    TWKChart chart;
    chart.SetStreamSource([&streams] { return &streams; });
    chart.SetIsDateTime(true);
    TScale* scale = chart.Fields().Items(0)->Scales().Add();
    scale->SetMinMax(0, 100);
    auto* series = new TWKChartSeries(&chart);
    series->SetFieldInd(0);
    series->SetScaleInd(0);
    chart.InsertSeries(series);
    series->SetGID(Gid);
    series->SetPen(QPen(Qt::red, 1));
    chart.resize(600, 400);
    chart.show();
    chart.BindData();
    TChartField& field = *chart.Fields().Items(0);
    const QRgb red = QColor(Qt::red).rgb();

    // Half a window of records, then a whole one: the series follows the live arrays,
    // and the window ends at the newest record.
    for (int records : {150, 300}) {
        SCOPED_TRACE(testing::Message() << records << " records");
        feed(records);
        chart.UpdateData();
        chart.XScale()->SetMinMax(Day0, Day0 + 300 * 10 * Sec);
        const QImage shown = PlotImage(&field);
        EXPECT_EQ(series->YData(), stream->GetSensor(Gid)) << "bound to the given list";
        const QImage expected = ExpectedPicture(field, *series, *chart.XScale(), *scale, records);
        EXPECT_EQ(PixelsAwayFromTheLine(shown, expected, red).toStdString(), "");
        // Across half the area or all of it, a pixel or more per column.
        EXPECT_GT(PixelsOf(shown, red), records == 150 ? 250 : 500);
        SaveArtifact(shown, QStringLiteral("LiveSeriesGivenSource_%1").arg(records));
    }
}

namespace {
// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QWidget* W) { W->installEventFilter(this); }
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* E) override {
        if (E->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

void FlushPaints() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}
}  // namespace

// A tick repaints each plot area whose series got newer records, once, whether
// or not the X window moved; an area with nothing new is left alone.
TEST_F(LiveSeries, TickRepaintsTheAreasWithNewRecords) {
    TWKStreamList streams;
    std::vector<TSensorDataStream*> lists;
    for (int i = 0; i < 2; ++i) {
        const QString name = QStringLiteral("T%1").arg(i);
        auto* s = streams.Add(std::make_unique<TSensorDataStream>(0, name, name, "SrcTime", 1, true, 1000));
        s->AddSensor(0);
        s->AddSensor(Gid + i);
        lists.push_back(s);
    }
    std::vector<int> fed(2, 0);
    auto feed = [&](int List, int Until) {
        for (; fed[List] < Until; ++fed[List]) {
            lists[List]->AddRecord();
            lists[List]->MainDataArray()->SetLast(Day0 + fed[List] * 10 * Sec);
            lists[List]->GetSensor(Gid + List)->SetLast(Sample(fed[List]));
        }
    };

    TWKChart chart;
    chart.SetStreamSource([&streams] { return &streams; });
    chart.SetIsDateTime(true);
    chart.Fields().Add();
    for (int i = 0; i < 2; ++i) {
        chart.Fields().Items(i)->Scales().Add()->SetMinMax(0, 100);
        auto* series = new TWKChartSeries(&chart);
        series->SetFieldInd(i);
        series->SetScaleInd(0);
        chart.InsertSeries(series);
        series->SetGID(Gid + i);
    }
    chart.resize(600, 400);
    chart.show();
    chart.BindData();
    TPaintCounter first(chart.Fields().Items(0)->Client());
    TPaintCounter second(chart.Fields().Items(1)->Client());
    feed(0, 300);
    feed(1, 100);
    chart.UpdateData();
    FlushPaints();

    struct TCase {
        const char* Name;
        int FirstUntil, SecondUntil;
        int FirstPaints, SecondPaints;
    };
    const TCase cases[] = {
        {"the lagging list catches up: the window stays", 300, 200, 0, 1},
        {"nothing new", 300, 200, 0, 0},
        {"the leading list moves the window", 320, 200, 1, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const double maxLimit = chart.XScale()->MaxLimit();
        first.Paints = second.Paints = 0;
        feed(0, c.FirstUntil);
        feed(1, c.SecondUntil);
        chart.UpdateData();
        EXPECT_EQ(chart.XScale()->MaxLimit() != maxLimit, c.FirstPaints > 0)
            << "the window moves with the newest record";
        FlushPaints();
        EXPECT_EQ(first.Paints, c.FirstPaints);
        EXPECT_EQ(second.Paints, c.SecondPaints);
    }
}
