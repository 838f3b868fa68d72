/*
 * Writes opaque pixels straight into the scan lines of the 32-bit image a raster painter paints
 * on, both for plain rectangles and for solid or dotted lines along a row or a column.
 * PixelExactImage decides whether the painter's setup lets a direct write match what the engine
 * would draw. TargetOf turns that image into a base pointer, a stride, a whole-pixel offset and
 * the clip in effect. The fill and line functions then intersect each shape with each clip
 * rectangle and write inside it. Each of them returns false before writing anything when the setup
 * does not fit, so the caller can fall back to QPainter.
 */
#include "KXDirectPixels.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

QImage* PixelExactImage(const QPainter& DC) {
    QPaintEngine* engine = DC.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
    QPaintDevice* device = engine->paintDevice();
    // The cast below is only valid for an image device, so every other device type is refused
    // here.
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    // All three formats store one 32-bit word per pixel, which is what TTarget::Line addresses.
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    if (image->devicePixelRatio() != 1) return nullptr;
    if (DC.opacity() < 1) return nullptr;
    const QPainter::CompositionMode mode = DC.compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source) return nullptr;
    const QTransform toDevice = DC.deviceTransform();
    if (toDevice.type() > QTransform::TxTranslate) return nullptr;
    // A fractional translation would not match the integer offsets that TargetOf takes from the
    // transform.
    if (toDevice.dx() != std::round(toDevice.dx()) || toDevice.dy() != std::round(toDevice.dy())) return nullptr;
    return image;
}

namespace {
// The image a painter writes to, how far its coordinates are moved there and
// where it may write.
struct TTarget {
    uchar* Bits;
    qsizetype Stride;
    int DX, DY;
    QRegion Clip;
    // Rows are located by their byte offset (Stride is bytesPerLine) before the cast, so any
    // padding at the end of a row is skipped correctly.
    std::uint32_t* Line(int Y) const { return reinterpret_cast<std::uint32_t*>(Bits + Y * Stride); }
};

std::optional<TTarget> TargetOf(QPainter& DC) {
    QImage* image = PixelExactImage(DC);
    if (!image) return std::nullopt;
    const QTransform toDevice = DC.deviceTransform();
    const int dx = static_cast<int>(toDevice.dx()), dy = static_cast<int>(toDevice.dy());
    QPaintEngine* engine = DC.paintEngine();
    QRegion clip = engine->systemClip();
    // An empty system clip means no clip is set, so the whole image is writable. Otherwise the
    // clip is narrowed to the image, which keeps every write inside the buffer.
    if (clip.isEmpty()) clip = image->rect();
    else clip &= image->rect();
    // The painter's own clip is in painter coordinates, so it is mapped into image coordinates
    // before it is intersected.
    if (DC.hasClipping()) clip &= toDevice.map(DC.clipRegion());
    return TTarget{image->bits(), image->bytesPerLine(), dx, dy, std::move(clip)};
}

// Alpha is forced to 255. For an opaque colour, the premultiplied and the plain forms of the pixel
// are the same word.
std::uint32_t Pixel(const QColor& Colour) { return 0xff000000u | Colour.rgb(); }
}  // namespace

bool FillRectsDirect(QPainter& DC, const QColor& Colour, const QRect* Rects, int Count) {
    if (Colour.alpha() != 255) return false;
    const std::optional<TTarget> target = TargetOf(DC);
    if (!target) return false;
    const std::uint32_t pixel = Pixel(Colour);
    // The code loops over each clip rectangle and then over each shape. Because a QRegion's
    // rectangles do not overlap, no pixel is written twice.
    for (const QRect& part : target->Clip)
        for (int k = 0; k < Count; ++k) {
            // Rectangles arrive in painter coordinates and are moved by the whole-pixel device
            // offset before clipping.
            const QRect r = Rects[k].translated(target->DX, target->DY) & part;
            if (r.isEmpty()) continue;
            for (int y = r.top(); y <= r.bottom(); ++y) std::fill(target->Line(y) + r.left(), target->Line(y) + r.right() + 1, pixel);
        }
    return true;
}

void FillRectFast(QPainter& DC, const QRect& Rect, const QColor& Colour) {
    if (!FillRectsDirect(DC, Colour, &Rect, 1)) DC.fillRect(Rect, Colour);
}

bool DrawAxisLinesDirect(QPainter& DC, const QLine* Lines, int Count) {
    const QPen pen = DC.pen();
    if (pen.widthF() > 1 || pen.capStyle() != Qt::SquareCap || pen.brush().style() != Qt::SolidPattern ||
        pen.color().alpha() != 255 || DC.testRenderHint(QPainter::Antialiasing))
        return false;
    // A dotted pen sets every third pixel from the line's start on.
    int step;
    if (pen.style() == Qt::SolidLine) step = 1;
    else if (pen.style() == Qt::DotLine && pen.dashOffset() == 0) step = 3;
    else return false;
    for (int k = 0; k < Count; ++k) {
        const QLine& l = Lines[k];
        // Lines running backwards start their dots at the other end.
        if (l.x1() != l.x2() && l.y1() != l.y2()) return false;
        // Backward lines are refused rather than flipped, because the dot phase is counted from
        // (x1, y1).
        if (l.x2() < l.x1() || l.y2() < l.y1()) return false;
    }
    const std::optional<TTarget> target = TargetOf(DC);
    if (!target) return false;
    const std::uint32_t pixel = Pixel(pen.color());
    for (const QRect& part : target->Clip)
        for (int k = 0; k < Count; ++k) {
            const QLine l = Lines[k].translated(target->DX, target->DY);
            // A QRect built from two points includes both ends, which matches drawLine with a
            // square cap.
            const QRect r = QRect(l.p1(), l.p2()) & part;
            if (r.isEmpty()) continue;
            if (l.y1() == l.y2()) {
                std::uint32_t* line = target->Line(l.y1());
                // The first pixel of the pattern in the part.
                int x = r.left() + (step - (r.left() - l.x1()) % step) % step;
                for (; x <= r.right(); x += step) line[x] = pixel;
            } else {
                // Same phase rule along a column, counted from y1.
                int y = r.top() + (step - (r.top() - l.y1()) % step) % step;
                for (; y <= r.bottom(); y += step) target->Line(y)[l.x1()] = pixel;
            }
        }
    return true;
}
