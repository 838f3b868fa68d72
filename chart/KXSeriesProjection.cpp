#include "KXSeriesProjection.h"

#include "KXLinePath.h"
#include "KXScale.h"
#include "KXScaleControl.h"

#include <QPoint>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {
// Rounds to the nearest integer, ties to even, as std::nearbyint does in the default
// floating-point mode, without a library call; for |v| <= 1e9. Adding 1.5 × 2^52
// leaves the integer in the low bits.
inline int RoundHalfEven(double v) {
    const double shifted = v + 6755399441055744.0;
    std::int64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    return static_cast<int>(bits);
}
}  // namespace

void ProjectSeriesPoints(const TScale& XScale, const TScale& Scale, bool Horizontal, double A, double B,
                         const double* X, const double* Y, int Count, QPoint* Points) {
    if (A == 0) A = 1;
    const bool transform = A != 1 || B != 0;
    const bool log = Scale.StepType() == sttLogarithmic;
    const TScaleControl* strip = Scale.Control();
    const int length = strip ? (Horizontal ? strip->height() : strip->width()) : Scale.Length();
    const TScale& xs = XScale;
    const TScaleControl* xstrip = xs.Control();
    const int xlength = xstrip ? (Horizontal ? xstrip->width() : xstrip->height()) : xs.Length();
    // Loop invariants read once: this runs for every record of every live series on every tick.
    const double yMin = Scale.Min(), yPix = static_cast<double>(Scale.PixPerVal());
    const double yLogMin = log && yMin > 0 ? std::log10(yMin) : 0;
    const bool yInverted = Scale.InternalInverted();
    const long long yFar = length - Scale.BackOffset() - 1, yNear = Scale.Offset();
    const double xMin = xs.Min(), xPix = static_cast<double>(xs.PixPerVal());
    const bool xInverted = xs.InternalInverted();
    const int xFar = xlength - xs.BackOffset() - xs.Offset() - 1;
    for (int i = 0; i < Count; ++i) {
        int e;
        double y = Y[i];
        if (std::isnan(y)) {
            e = -1;
        } else {
            if (transform) y = A * y + B;
            double raw;
            if (log) raw = y > 0 && yMin > 0 ? (std::log10(y) - yLogMin) * yPix : -1;
            else raw = (y - yMin) * yPix;
            // An infinite value keeps its side (clamped below); only a fault has none.
            if (std::isnan(raw)) {
                e = 3000;
            } else {
                const long long r = RoundHalfEven(std::clamp(raw, -1e9, 1e9));
                const long long p = yInverted ? yFar - r : r + yNear;
                e = static_cast<int>(std::clamp<long long>(p, -3000, 3000));
            }
        }
        double xraw = (X[i] - xMin) * xPix;
        if (std::isnan(xraw)) xraw = -3000;
        int xp = static_cast<int>(RoundHalfEven(std::clamp(xraw, -3000.0, 3000.0)));
        if (xInverted) xp = xFar - xp;
        Points[i] = Horizontal ? QPoint(xp, e) : QPoint(e, xp);
    }
}

void ProjectSeriesValues(const TScale& XScale, const TScale& Scale, bool Horizontal, double A, double B,
                         const double* X, const double* Y, int Count, double* PX, double* PY) {
    if (A == 0) A = 1;
    const bool transform = A != 1 || B != 0;
    const bool log = Scale.StepType() == sttLogarithmic;
    // Minus infinity along the value strip: where the logarithm of zero lies.
    const double lowEnd = Scale.InternalInverted() ? HUGE_VAL : -HUGE_VAL;
    for (int i = 0; i < Count; ++i) {
        const double y = transform ? A * Y[i] + B : Y[i];
        // On a logarithmic scale a value at or below zero lies below every positive one.
        const double e = log && y <= 0 ? lowEnd : Scale.PrjValue(y), x = XScale.PrjValue(X[i]);
        PX[i] = Horizontal ? x : e;
        PY[i] = Horizontal ? e : x;
    }
}

void AddProjectedPath(TLinePath& Path, const TScale& XScale, const TScale& Scale, bool Horizontal, double A, double B,
                      const double* X, const double* Y, int Count) {
    if (A == 0) A = 1;
    double kx = 0, cx = 0, ky = 0, cy = 0;
    if (XScale.LinearPrj(kx, cx) && Scale.LinearPrj(ky, cy)) {
        // A and B fold into the value mapping, so values become pixels inside the path's loop.
        const double k = ky * A, c = ky * B + cy;
        if (Horizontal) Path.AddMapped(X, kx, cx, Y, k, c, Count);
        else Path.AddMapped(Y, k, c, X, kx, cx, Count);
        return;
    }
    constexpr int Block = 256;
    double px[Block], py[Block];
    for (int done = 0; done < Count; done += Block) {
        const int n = std::min(Count - done, Block);
        ProjectSeriesValues(XScale, Scale, Horizontal, A, B, X + done, Y + done, n, px, py);
        Path.Add(px, py, n);
    }
}
