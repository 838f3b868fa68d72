#pragma once
// Pixels written straight into the scan lines of the image a painter paints
// on, where that gives what the raster engine would draw: the engine spends far
// longer setting up each small rectangle or short grid line than writing its
// few pixels. Only for a raster painter on an image of 32-bit pixels, moved by
// whole pixels (no scaling), drawing opaque plain copies; the engine's clip (a
// widget's visible part) and the painter's own are kept to.
#include <QColor>
#include <QLine>
#include <QRect>

#pragma GCC visibility push(default)

class QImage;
class QPainter;

// The image of 32-bit pixels the painter draws on pixel for pixel: the raster
// engine, moved by whole pixels only, at pixel ratio 1, drawing opaque plain
// copies (no blending that a pixel written directly would miss). Null where
// the painter does not.
QImage* PixelExactImage(const QPainter& DC);

// Fills the rectangles (painter coordinates) with the opaque Colour, as
// fillRect or drawRects with no pen would. False, with nothing drawn, where the
// painter does not allow it.
bool FillRectsDirect(QPainter& DC, const QColor& Colour, const QRect* Rects, int Count);

// Fills the rectangle as QPainter::fillRect does, straight into the image where
// the painter allows it (the raster engine takes far longer over a plain fill).
void FillRectFast(QPainter& DC, const QRect& Rect, const QColor& Colour);

// Draws the lines, each along a row or a column, both ends included, with the
// painter's pen, as drawLine would: a solid or dotted pen of at most a pixel,
// opaque, with square caps, no antialiasing. False, with nothing drawn, where
// the pen, a line or the painter does not fit.
bool DrawAxisLinesDirect(QPainter& DC, const QLine* Lines, int Count);

#pragma GCC visibility pop
