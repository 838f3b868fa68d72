#include "KXColumnThin.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstdint>

int PolylineColumnSpans(const QPoint* Points, int Count, bool Down, QLine* Lines) {
    if (Count < 2) return 0;
    auto column = [Down](const QPoint& p) { return Down ? p.y() : p.x(); };
    auto across = [Down](const QPoint& p) { return Down ? p.x() : p.y(); };
    auto span = [Down](int c, int from, int to) { return Down ? QLine(from, c, to, c) : QLine(c, from, c, to); };
    int n = 0;
    int c = column(Points[0]), lo = across(Points[0]), hi = lo;
    // The column was entered by a step of its own, which already draws its
    // first pixel.
    bool entered = false;
    for (int i = 1; i < Count; ++i) {
        const QPoint& p = Points[i - 1];
        const QPoint& q = Points[i];
        const int qc = column(q), qa = across(q);
        if (qc == c) {
            lo = std::min(lo, qa);
            hi = std::max(hi, qa);
            continue;
        }
        if (qc == c + 1 || qc == c - 1) {
            // A step to a neighbouring column that rises or falls by more than a
            // pixel: the stroker draws all of it but the end in the higher column
            // in the lower one.
            const int pa = across(p), d = qa - pa;
            const int s = d > 0 ? 1 : -1;
            const bool steep = d > 1 || d < -1;
            const bool toHigher = qc > c;
            if (toHigher && steep) {
                lo = std::min(lo, qa - s);
                hi = std::max(hi, qa - s);
            }
            if (lo != hi || !entered) Lines[n++] = span(c, lo, hi);
            c = qc;
            lo = std::min(qa, !toHigher && steep ? pa + s : qa);
            hi = std::max(qa, !toHigher && steep ? pa + s : qa);
            entered = false;
            continue;
        }
        // A longer step: the column so far, then the step as a segment; the
        // segment's start is the column's pixel when it has only one.
        if (lo != hi) Lines[n++] = span(c, lo, hi);
        Lines[n++] = QLine(p, q);
        c = qc;
        lo = hi = qa;
        entered = true;
    }
    if (lo != hi || !entered) Lines[n++] = span(c, lo, hi);
    return n;
}

namespace {
// How far a pen of Width pixels reaches either side of a pixel it passes, as
// the raster engine fills a wide line: Width / 2 before, (Width - 1) / 2 after.
struct TPenReach {
    int Before, After;
    explicit TPenReach(int Width) : Before(Width / 2), After((Width - 1) / 2) {}
    QRect Around(const QRect& Pixels) const { return Pixels.adjusted(-Before, -Before, After, After); }
};
}  // namespace

namespace {
// Fills the rectangles (in the painter's coordinates) with the opaque Colour
// straight into the scan lines of the image the raster engine paints on, where
// that gives the pixels drawRects would: the raster engine spends far longer
// setting up each small rectangle than writing its few pixels. False, with
// nothing drawn, where it does not: another device or pixel format, a transform
// beyond a whole-pixel move. The engine's clip (the widget's visible part) and
// the painter's are kept to.
bool FillOpaqueRectsInPlace(QPainter& DC, const QColor& Colour, const QRect* Rects, int Count) {
    QPaintEngine* engine = DC.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || Colour.alpha() != 255) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return false;
    if (image->devicePixelRatio() != 1) return false;
    const QTransform toDevice = DC.deviceTransform();
    if (toDevice.type() > QTransform::TxTranslate) return false;
    const double fx = toDevice.dx(), fy = toDevice.dy();
    const int dx = static_cast<int>(std::lround(fx)), dy = static_cast<int>(std::lround(fy));
    if (fx != dx || fy != dy) return false;
    QRegion clip = engine->systemClip();
    if (clip.isEmpty()) clip = image->rect();
    else clip &= image->rect();
    if (DC.hasClipping()) clip &= toDevice.map(DC.clipRegion());
    const std::uint32_t pixel = 0xff000000u | Colour.rgb();
    uchar* bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    for (const QRect& part : clip) {
        for (int k = 0; k < Count; ++k) {
            const QRect r = Rects[k].translated(dx, dy) & part;
            if (r.isEmpty()) continue;
            for (int y = r.top(); y <= r.bottom(); ++y) {
                auto* line = reinterpret_cast<std::uint32_t*>(bits + y * stride);
                std::fill(line + r.left(), line + r.right() + 1, pixel);
            }
        }
    }
    return true;
}
}  // namespace

int ColumnSpanPenWidth(const QPen& Pen) {
    const double w = Pen.widthF();
    return w <= 1 ? 1 : static_cast<int>(std::lround(w));
}

void DrawPolylineColumns(QPainter& DC, const QPoint* Points, int Count, bool Down, TColumnSpanBuffers& Buffers) {
    const size_t room = static_cast<size_t>(std::max(Count, 0)) * 2;
    if (Buffers.Lines.size() < room) Buffers.Lines.resize(room);
    const int n = PolylineColumnSpans(Points, Count, Down, Buffers.Lines.data());
    const QPen pen = DC.pen();
    const int width = ColumnSpanPenWidth(pen);
    const TPenReach reach(width);
    std::vector<QRect>& rects = Buffers.Rects;
    rects.clear();
    int lines = 0;
    for (int k = 0; k < n; ++k) {
        const QLine& l = Buffers.Lines[static_cast<size_t>(k)];
        if (l.x1() == l.x2() || l.y1() == l.y2())
            rects.push_back(reach.Around(QRect(l.p1(), l.p2()).normalized()));
        else
            Buffers.Lines[static_cast<size_t>(lines++)] = l;  // never ahead of k
    }
    const QBrush brush = DC.brush();
    if (!FillOpaqueRectsInPlace(DC, pen.color(), rects.data(), static_cast<int>(rects.size()))) {
        DC.setPen(Qt::NoPen);
        DC.setBrush(pen.color());
        DC.drawRects(rects.data(), static_cast<int>(rects.size()));
    }
    if (lines > 0) {
        QPen square = pen;
        // A flat cap leaves out a line's last pixel, which is the next column's first.
        square.setCapStyle(Qt::SquareCap);
        if (width > 1) square.setWidth(1);
        DC.setPen(square);
        // A wider pen: the thin segments moved to every place of the pen's
        // square, so that they widen exactly as the columns do. Segments are
        // steps of more than a column, so there are no more of them than
        // columns, whatever the number of points.
        for (int dy = -reach.Before; dy <= reach.After; ++dy)
            for (int dx = -reach.Before; dx <= reach.After; ++dx) {
                DC.translate(dx, dy);
                DC.drawLines(Buffers.Lines.data(), lines);
                DC.translate(-dx, -dy);
            }
    }
    DC.setPen(pen);
    DC.setBrush(brush);
}

bool ColumnSpansFit(const QPainter& DC) {
    const QPaintEngine* engine = DC.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    if (DC.testRenderHint(QPainter::Antialiasing)) return false;
    if (DC.device() && DC.device()->devicePixelRatio() != 1) return false;
    if (DC.combinedTransform().type() > QTransform::TxTranslate) return false;
    if (DC.opacity() < 1) return false;
    const QPainter::CompositionMode mode = DC.compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source) return false;
    const QPen& pen = DC.pen();
    return pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern && pen.color().alpha() == 255;
}
