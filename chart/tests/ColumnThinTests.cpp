#include "KXColumnThin.h"

#include "ChartTestSupport.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace {
// A dense line as a live chart projects it: a dozen points per column with
// swings, a gap drawn at -1 (a missing value), points piled at the clamp
// position -3000 left of the area and values beyond the area's far edge.
std::vector<QPoint> DenseLine(unsigned Seed, int Count, int Columns, int Across, bool Down) {
    std::mt19937 rng(Seed);
    std::uniform_int_distribution<int> swing(-6, 6), jump(0, 99);
    std::vector<QPoint> pts;
    int v = Across / 2;
    for (int i = 0; i < Count; ++i) {
        int column = i * Columns / Count;
        if (i < Count / 20) column = -3000;
        v = std::clamp(v + swing(rng), -20, Across + 20);
        int value = v;
        const int r = jump(rng);
        if (r == 0) value = -1;
        else if (r == 1) value = Across + 40;
        pts.push_back(Down ? QPoint(value, column) : QPoint(column, value));
    }
    return pts;
}

QImage Draw(const std::function<void(QPainter&)>& Paint, const QPen& Pen, QSize Size, QPoint Shift) {
    QImage img(Size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.translate(Shift);
    p.setPen(Pen);
    Paint(p);
    return img;
}

}  // namespace

TEST(ColumnThinning, DrawsTheWholeLineToWithinAPixel) {
    struct TCase {
        const char* What;
        bool Down;
        QPen Pen;
        QPoint Shift;
        bool Backwards = false;  // the line runs towards the lower columns
    };
    QPen flat(Qt::darkGreen, 1);
    flat.setCapStyle(Qt::FlatCap);
    QPen round(Qt::red, 1);
    round.setCapStyle(Qt::RoundCap);
    const TCase cases[] = {
        {"across, one-pixel pen", false, QPen(Qt::blue, 1), {}},
        {"down the area", true, QPen(Qt::blue, 1), {}},
        {"cosmetic pen", false, QPen(Qt::black, 0), {}},
        {"flat caps", false, flat, {}},
        {"round caps, down", true, round, {}},
        {"painter moved", false, QPen(Qt::magenta, 1), QPoint(7, -3)},
        {"backwards", false, QPen(Qt::blue, 1), {}, true},
        {"backwards, down", true, QPen(Qt::blue, 1), {}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        for (unsigned seed = 1; seed <= 4; ++seed) {
            const QSize size = c.Down ? QSize(200, 300) : QSize(300, 200);
            std::vector<QPoint> pts = DenseLine(seed, 3601, 280, 200, c.Down);
            if (c.Backwards) std::reverse(pts.begin(), pts.end());
            const int count = static_cast<int>(pts.size());
            const QImage whole = Draw([&](QPainter& p) { p.drawPolyline(pts.data(), count); }, c.Pen, size, c.Shift);
            TColumnSpanBuffers buffer;
            const QPen before = c.Pen;
            const QImage spans = Draw(
                [&](QPainter& p) {
                    DrawPolylineColumns(p, pts.data(), count, c.Down, buffer);
                    EXPECT_EQ(p.pen(), before) << "the painter's pen is given back";
                    EXPECT_EQ(p.brush(), QBrush()) << "and its brush";
                },
                c.Pen, size, c.Shift);
            std::vector<QLine> lines(pts.size() * 2);
            EXPECT_LE(PolylineColumnSpans(pts.data(), count, c.Down, lines.data()), 281)
                << "a line per column and the step from the clamped points";
            EXPECT_EQ(PixelsOffTheLine(whole, spans, c.Pen.color().rgb(), c.Down).toStdString(), "") << "seed " << seed;
        }
    }
}

// Wide pens draw the thin picture widened by the pen: every pixel of the thin
// line is drawn, nothing lies beyond the pen's reach from it, and the picture
// keeps within the pen's width of the stroker's own wide line. Dense lines, and
// sparse ones whose steps cross many columns, steep and flat, both ways.
TEST(ColumnThinning, WidePensWidenTheThinLine) {
    auto sparse = [](unsigned Seed, bool Down) {
        std::mt19937 rng(Seed);
        // Inside the picture: a line cut at its edge is rounded where the cut
        // falls, which moves with the painter.
        std::uniform_int_distribution<int> value(2, 197), gap(1, 40);
        std::vector<QPoint> pts;
        for (int c = 2; c < 298; c += gap(rng)) pts.push_back(Down ? QPoint(value(rng), c) : QPoint(c, value(rng)));
        return pts;
    };
    auto lineAt = [](const QImage& img, QRgb colour, int x, int y) {
        return x >= 0 && y >= 0 && x < img.width() && y < img.height() && img.pixel(x, y) == colour;
    };
    // Pixels of A of the colour with none of B's within Before to After of
    // them. The lines run past the pictures' edges, where each picture is cut
    // its own way: the pixels that near to an edge are left out.
    auto beyond = [&](const QImage& A, const QImage& B, QRgb colour, int Before, int After) {
        int n = 0;
        const int margin = std::max(Before, After);
        for (int y = margin; y < A.height() - margin; ++y)
            for (int x = margin; x < A.width() - margin; ++x) {
                if (!lineAt(A, colour, x, y)) continue;
                bool near = false;
                for (int dy = -Before; dy <= After && !near; ++dy)
                    for (int dx = -Before; dx <= After && !near; ++dx) near = lineAt(B, colour, x + dx, y + dy);
                n += !near;
            }
        return n;
    };
    for (bool down : {false, true})
        for (int width : {2, 3, 4})
            for (unsigned seed = 1; seed <= 6; ++seed) {
                SCOPED_TRACE(testing::Message() << (down ? "down" : "across") << ", width " << width << ", seed "
                                                << seed);
                std::vector<QPoint> pts = seed <= 3 ? DenseLine(seed, 3601, 280, 200, down) : sparse(seed, down);
                if (seed % 2 == 0) std::reverse(pts.begin(), pts.end());
                const int count = static_cast<int>(pts.size());
                const QSize size = down ? QSize(200, 300) : QSize(300, 200);
                TColumnSpanBuffers buffer;
                auto columns = [&](QPainter& p) { DrawPolylineColumns(p, pts.data(), count, down, buffer); };
                const QImage thin = Draw(columns, QPen(Qt::blue, 1), size, {});
                const QImage wide = Draw(columns, QPen(Qt::blue, width), size, {});
                const QImage stroked =
                    Draw([&](QPainter& p) { p.drawPolyline(pts.data(), count); }, QPen(Qt::blue, width), size, {});
                const QRgb blue = QColor(Qt::blue).rgb();
                // Reach of the pen as the raster engine widens a line.
                const int before = width / 2, after = (width - 1) / 2;
                EXPECT_EQ(beyond(thin, wide, blue, 0, 0), 0) << "thin pixels left out";
                EXPECT_EQ(beyond(wide, thin, blue, after, before), 0) << "pixels beyond the pen's reach";
                // The stroker widens across the line, the columns by a square:
                // they part by less than a pen's width.
                EXPECT_EQ(beyond(wide, stroked, blue, width - 1, width - 1), 0) << "away from the stroked line";
                EXPECT_EQ(beyond(stroked, wide, blue, width - 1, width - 1), 0) << "stroked pixels not drawn";
                if (seed == 4 && width == 2)
                    SaveArtifact(wide, QStringLiteral("ColumnThinWide_%1").arg(down ? "down" : "across"));
            }
}

TEST(ColumnThinning, OneLinePerColumnAndSegmentsForLongerSteps) {
    // Column 0: 3 5 1, then a step of four pixels to column 1, whose pixels but
    // the last stay in column 0; column 1: 5 2 7, a step of one pixel to column 2
    // (nothing of it stays in column 1); column 2: 8 alone, where a step of three
    // columns starts, drawn as a segment; column 5: 6 alone is that segment's end;
    // a step of four pixels back to column 4 (2) puts all of them but 6 into
    // column 4, which ends the line.
    const std::vector<QPoint> pts = {{0, 3}, {0, 5}, {0, 1}, {1, 5}, {1, 2}, {1, 7},
                                     {2, 8}, {5, 6}, {4, 2}};
    std::vector<QLine> lines(pts.size() * 2);
    const int n = PolylineColumnSpans(pts.data(), static_cast<int>(pts.size()), false, lines.data());
    const std::vector<QLine> expected = {QLine(0, 1, 0, 5), QLine(1, 2, 1, 7), QLine(QPoint(2, 8), QPoint(5, 6)),
                                         QLine(4, 2, 4, 5)};
    EXPECT_EQ(std::vector<QLine>(lines.begin(), lines.begin() + n), expected);

    // Rows instead of columns (the step of two pixels leaves one in row 0); a
    // segment's end alone in the last row draws nothing more.
    const std::vector<QPoint> down = {{5, 0}, {7, 0}, {9, 1}, {9, 4}};
    const int m = PolylineColumnSpans(down.data(), 4, true, lines.data());
    const std::vector<QLine> rows = {QLine(5, 0, 8, 0), QLine(QPoint(9, 1), QPoint(9, 4))};
    EXPECT_EQ(std::vector<QLine>(lines.begin(), lines.begin() + m), rows);

    EXPECT_EQ(PolylineColumnSpans(pts.data(), 1, false, lines.data()), 0) << "a single point is no line";
}

// A steady reading sampled sparsely is a straight run of steps over several
// columns. Whichever way it runs, every pixel from its first point to its last
// is drawn, the points included, widened by a wide pen to the square it covers.
TEST(ColumnThinning, StraightRunsKeepTheirPointsBothWays) {
    for (bool down : {false, true})
        for (bool backwards : {false, true})
            for (int width : {1, 3}) {
                SCOPED_TRACE(testing::Message() << (down ? "down" : "across") << (backwards ? ", backwards" : "")
                                                << ", width " << width);
                std::vector<QPoint> pts;
                for (int c = 10; c <= 190; c += 23) pts.push_back(down ? QPoint(50, c) : QPoint(c, 50));
                if (backwards) std::reverse(pts.begin(), pts.end());
                TColumnSpanBuffers buffer;
                const QImage drawn = Draw(
                    [&](QPainter& p) { DrawPolylineColumns(p, pts.data(), static_cast<int>(pts.size()), down, buffer); }, QPen(Qt::blue, width),
                    QSize(200, 200), {});
                // From the first point to the last, widened by width / 2 before and (width - 1) / 2 after.
                const int before = width / 2, after = (width - 1) / 2;
                const int last = 10 + 23 * 7;
                QImage expected(200, 200, QImage::Format_RGB32);
                expected.fill(Qt::white);
                const QRect run = down ? QRect(QPoint(50 - before, 10 - before), QPoint(50 + after, last + after))
                                       : QRect(QPoint(10 - before, 50 - before), QPoint(last + after, 50 + after));
                QPainter(&expected).fillRect(run, Qt::blue);
                int differ = 0;
                for (int y = 0; y < 200; ++y)
                    for (int x = 0; x < 200; ++x) differ += drawn.pixel(x, y) != expected.pixel(x, y);
                EXPECT_EQ(differ, 0);
            }
}

TEST(ColumnThinning, OnlyWhereThePenDrawsEveryPixelAlike) {
    QImage img(20, 20, QImage::Format_RGB32);
    QPainter p(&img);
    struct TCase {
        const char* What;
        std::function<void(QPainter&)> Set;
        bool Keeps;
    };
    const TCase cases[] = {
        {"thin solid opaque pen", [](QPainter& d) { d.setPen(QPen(Qt::blue, 1)); }, true},
        {"cosmetic pen", [](QPainter& d) { d.setPen(QPen(Qt::blue, 0)); }, true},
        {"moved painter", [](QPainter& d) { d.setPen(QPen(Qt::blue, 1)); d.translate(3, 4); }, true},
        {"wide pen", [](QPainter& d) { d.setPen(QPen(Qt::blue, 2)); }, true},
        {"wide cosmetic pen", [](QPainter& d) { QPen pen(Qt::blue, 3); pen.setCosmetic(true); d.setPen(pen); }, true},
        {"dashes follow the path length", [](QPainter& d) { d.setPen(QPen(Qt::blue, 1, Qt::DashLine)); }, false},
        {"translucent colour shows overdraw", [](QPainter& d) { d.setPen(QPen(QColor(0, 0, 255, 128), 1)); }, false},
        {"antialiasing", [](QPainter& d) { d.setPen(QPen(Qt::blue, 1)); d.setRenderHint(QPainter::Antialiasing); }, false},
        {"scaled", [](QPainter& d) { d.setPen(QPen(Qt::blue, 1)); d.scale(2, 2); }, false},
        {"half opacity", [](QPainter& d) { d.setPen(QPen(Qt::blue, 1)); d.setOpacity(0.5); }, false},
        {"xor", [](QPainter& d) { d.setPen(QPen(Qt::blue, 1)); d.setCompositionMode(QPainter::RasterOp_SourceXorDestination); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        p.save();
        c.Set(p);
        EXPECT_EQ(ColumnSpansFit(p), c.Keeps);
        p.restore();
    }
}

namespace {
// Paints a dense line with DrawPolylineColumns, as a chart's plot area does.
class TLineWidget : public QWidget {
public:
    TLineWidget(QWidget* Parent, std::vector<QPoint> Points, QPen Pen, QRect Clip)
        : QWidget(Parent), FPoints(std::move(Points)), FPen(std::move(Pen)), FClip(Clip) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (!FClip.isNull()) p.setClipRect(FClip);
        p.translate(3, -2);
        p.setPen(FPen);
        DrawPolylineColumns(p, FPoints.data(), static_cast<int>(FPoints.size()), false, FBuffers);
    }

private:
    std::vector<QPoint> FPoints;
    QPen FPen;
    QRect FClip;
    TColumnSpanBuffers FBuffers;
};
}  // namespace

// The columns are written straight into 32-bit images; every other format
// takes the raster engine's own rectangles. Both give the same pixels, in a
// widget drawn into a window's image at an offset, with a sibling covering part
// of it and a clip of the painter's own.
TEST(ColumnThinning, ImagesWrittenDirectlyMatchTheEngine) {
    for (int width : {1, 2, 3})
        for (bool clipped : {false, true}) {
            SCOPED_TRACE(testing::Message() << "width " << width << (clipped ? ", clipped" : ""));
            QWidget window;
            window.resize(340, 240);
            window.setAutoFillBackground(true);
            window.setPalette(QPalette(Qt::gray));
            auto* line = new TLineWidget(&window, DenseLine(7, 3601, 280, 200, false), QPen(Qt::darkRed, width),
                                         clipped ? QRect(30, 20, 150, 120) : QRect());
            line->setGeometry(20, 10, 300, 210);
            auto* cover = new QWidget(&window);
            cover->setAutoFillBackground(true);
            cover->setPalette(QPalette(Qt::darkGreen));
            cover->setGeometry(200, 60, 60, 70);
            auto render = [&](QImage::Format Format) {
                QImage img(360, 260, Format);
                img.fill(Qt::yellow);
                window.render(&img, QPoint(9, 6));
                return img.convertToFormat(QImage::Format_RGB32);
            };
            const QImage engine = render(QImage::Format_RGB888);
            for (QImage::Format format :
                 {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32}) {
                const QImage direct = render(format);
                int differ = 0;
                for (int y = 0; y < engine.height(); ++y)
                    for (int x = 0; x < engine.width(); ++x) differ += engine.pixel(x, y) != direct.pixel(x, y);
                EXPECT_EQ(differ, 0) << "format " << format;
                if (width == 2 && clipped && format == QImage::Format_RGB32)
                    SaveArtifact(direct, QStringLiteral("ColumnThinDirect"));
            }
            // The line is there at all: its colour shows outside the cover and the clip.
            const QImage img = render(QImage::Format_RGB32);
            int red = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) red += img.pixel(x, y) == QColor(Qt::darkRed).rgb();
            EXPECT_GT(red, 200);
        }
}
