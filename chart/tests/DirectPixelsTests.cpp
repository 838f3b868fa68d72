// Pixels written straight into an image against the raster engine's own
// drawing of the same lines, in a widget drawn into a window's image at an
// offset, under a sibling that covers part of it and a clip of its own.
#include "KXDirectPixels.h"

#include "ChartTestSupport.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <gtest/gtest.h>
#include <functional>
#include <vector>

namespace {
// Fills itself white and then calls Paint, which must be set before the widget is rendered, since
// calling an empty std::function throws. The opaque-paint attribute keeps Qt from filling the
// background first.
class TPaintedWidget : public QWidget {
public:
    std::function<void(QPainter&)> Paint;
    explicit TPaintedWidget(QWidget* Parent) : QWidget(Parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        Paint(p);
    }
};

// A gray window with the plot at an offset of (15, 10) and a dark green sibling created after it,
// so the sibling stacks above the plot and covers part of it.
struct TWindow {
    QWidget Window;
    TPaintedWidget* Plot;
    TWindow() {
        Window.resize(260, 200);
        Window.setAutoFillBackground(true);
        Window.setPalette(QPalette(Qt::gray));
        Plot = new TPaintedWidget(&Window);
        Plot->setGeometry(15, 10, 220, 170);
        auto* cover = new QWidget(&Window);
        cover->setAutoFillBackground(true);
        cover->setPalette(QPalette(Qt::darkGreen));
        cover->setGeometry(150, 50, 50, 60);
    }
    // The image is larger than the window and yellow-filled, and the window is rendered at (7, 4),
    // so any pixel written at the wrong offset shows. Converting to RGB32 lets images of different
    // formats be compared pixel by pixel.
    QImage Render(QImage::Format Format) {
        QImage img(280, 220, Format);
        img.fill(Qt::yellow);
        Window.render(&img, QPoint(7, 4));
        return img.convertToFormat(QImage::Format_RGB32);
    }
};

// Counts the pixels that differ; B must be at least as large as A.
int Differ(const QImage& A, const QImage& B) {
    int n = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x) n += A.pixel(x, y) != B.pixel(x, y);
    return n;
}
}  // namespace

TEST(DirectPixels, AxisLinesAsTheEngineDrawsThem) {
    // Rows and columns of every length modulo the dots' period, starting
    // outside the widget, inside it, and ending beyond it.
    std::vector<QLine> lines;
    // Each k adds a long row starting left of the widget, a column running from above the widget
    // to below its bottom (150 + 3k plus the shift of 3 passes 170), and a short row of 6 + k
    // pixels, so the short rows cover twelve consecutive lengths.
    for (int k = 0; k < 12; ++k) {
        lines.emplace_back(-7 + k, 5 + 13 * k, 200 + k, 5 + 13 * k);
        lines.emplace_back(3 + 17 * k, -5 - k, 3 + 17 * k, 150 + 3 * k);
        lines.emplace_back(20 + k, 9 + 13 * k, 25 + 2 * k, 9 + 13 * k);
    }
    struct TCase {
        const char* What;
        QPen Pen;
        bool Clip;
    };
    const TCase cases[] = {
        {"solid, one pixel", QPen(QColor(0xEF, 0xEF, 0xEF), 1), false},
        {"solid, cosmetic", QPen(Qt::darkBlue, 0), true},
        {"dotted, one pixel", QPen(Qt::red, 1, Qt::DotLine), false},
        {"dotted, cosmetic, clipped", QPen(Qt::red, 0, Qt::DotLine), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TWindow w;
        // Whether the direct call took the lines; when it declines, the engine draws them, so each
        // picture has the same lines either way.
        bool direct = false;
        w.Plot->Paint = [&](QPainter& p) {
            if (c.Clip) p.setClipRect(30, 20, 140, 100);
            p.translate(2, 3);
            p.setPen(c.Pen);
            direct = DrawAxisLinesDirect(p, lines.data(), static_cast<int>(lines.size()));
            if (!direct)
                for (const QLine& l : lines) p.drawLine(l);
        };
        // A 24-bit image is not written directly, so this render is the engine's own drawing and
        // serves as the reference.
        const QImage engine = w.Render(QImage::Format_RGB888);
        EXPECT_FALSE(direct) << "24-bit images are left to the engine";
        for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
            const QImage img = w.Render(format);
            EXPECT_TRUE(direct) << "format " << format;
            EXPECT_EQ(Differ(img, engine), 0) << "format " << format;
        }
        if (c.Pen.style() == Qt::DotLine && c.Clip) SaveArtifact(w.Render(QImage::Format_RGB32), QStringLiteral("DirectDottedLines"));
    }
}

TEST(DirectPixels, LeavesToTheEngineWhatItCannotDrawAlike) {
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // A row left to right, the same row run right to left, and a slanted line that is neither row
    // nor column.
    const QLine row(2, 5, 30, 5), back(30, 7, 2, 7), slant(2, 2, 30, 9);
    struct TCase {
        const char* What;
        std::function<void(QPainter&)> Set;
        QLine Line;
    };
    QPen flat(Qt::blue, 1);
    flat.setCapStyle(Qt::FlatCap);
    const TCase cases[] = {
        {"wide pen", [](QPainter& d) { d.setPen(QPen(Qt::blue, 2)); }, row},
        {"flat cap leaves the last pixel", [&](QPainter& d) { d.setPen(flat); }, row},
        {"dashes", [](QPainter& d) { d.setPen(QPen(Qt::blue, 1, Qt::DashLine)); }, row},
        {"translucent", [](QPainter& d) { d.setPen(QPen(QColor(0, 0, 255, 100), 1)); }, row},
        {"antialiased", [](QPainter& d) { d.setPen(QPen(Qt::blue, 1)); d.setRenderHint(QPainter::Antialiasing); }, row},
        {"scaled", [](QPainter& d) { d.setPen(QPen(Qt::blue, 1)); d.scale(2, 2); }, row},
        {"half a pixel moved", [](QPainter& d) { d.setPen(QPen(Qt::blue, 1)); d.translate(0.5, 0); }, row},
        {"backwards", [](QPainter& d) { d.setPen(QPen(Qt::blue, 1, Qt::DotLine)); }, back},
        {"slanted", [](QPainter& d) { d.setPen(QPen(Qt::blue, 1)); }, slant},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        p.save();
        c.Set(p);
        // A declined call must leave every pixel as it was.
        const QImage before = img.copy();
        EXPECT_FALSE(DrawAxisLinesDirect(p, &c.Line, 1));
        EXPECT_EQ(img, before) << "nothing drawn";
        p.restore();
    }
    // With the painter restored to an identity transform and a plain one-pixel pen, the row is
    // taken and both of its end pixels are drawn.
    p.setPen(QPen(Qt::blue, 1));
    EXPECT_TRUE(DrawAxisLinesDirect(p, &row, 1));
    EXPECT_EQ(img.pixelColor(30, 5), QColor(Qt::blue)) << "both ends drawn";
    EXPECT_EQ(img.pixelColor(2, 5), QColor(Qt::blue));
    // The fill is refused for its translucent colour even when there are no rectangles to fill.
    EXPECT_FALSE(FillRectsDirect(p, QColor(0, 0, 255, 100), nullptr, 0)) << "a translucent fill shows overdraw";
}
