#include "KXColumnThin.h"

#include "KXDirectPixels.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>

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
        // From the lower to the higher end: QRect::normalized() of a line drawn
        // backwards would leave both ends out.
        if (l.x1() == l.x2() || l.y1() == l.y2())
            rects.push_back(reach.Around(QRect(QPoint(std::min(l.x1(), l.x2()), std::min(l.y1(), l.y2())),
                                               QPoint(std::max(l.x1(), l.x2()), std::max(l.y1(), l.y2())))));
        else
            Buffers.Lines[static_cast<size_t>(lines++)] = l;  // never ahead of k
    }
    const QBrush brush = DC.brush();
    if (!FillRectsDirect(DC, pen.color(), rects.data(), static_cast<int>(rects.size()))) {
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
