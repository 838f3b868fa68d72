#include "KXLinePath.h"

#include "KXColumnThin.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <tuple>
#include <utility>

namespace {
// Far enough outside the area that a clipped end never shows, near enough that
// pixel coordinates stay small integers.
constexpr double Margin = 2;

enum : unsigned { OutLeft = 1, OutRight = 2, OutTop = 4, OutBottom = 8 };

// Rounds to the nearest integer, ties to even, as the projection does (the default
// floating-point mode); only for coordinates well inside the int range, which
// clipped coordinates are. Adding 1.5 × 2^52 leaves the integer in the low bits.
inline int RoundPixel(double v) {
    const double shifted = v + 6755399441055744.0;
    std::int64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    return static_cast<int>(bits);
}

// Points (X[i] × KX + CX, Y[i] × KY + CY); points as they are with 1 and 0,
// which give every coordinate back unchanged.
struct TMappedSource {
    const double* X;
    double KX, CX;
    const double* Y;
    double KY, CY;
    double PointX(int i) const { return X[i] * KX + CX; }
    double PointY(int i) const { return Y[i] * KY + CY; }
};

// Clear of a pixel's edge by this much, a coordinate rounds to that pixel
// whatever the last bits of its mapping.
constexpr double EdgeClearance = 1.0 / 1024;

// Points a dense run takes at a time: a small part of a column's.
constexpr int Batch = 4;

// None of the points taken a batch at a time: every one goes its single way.
int NoPointsInside(const double*, const double*, int, double, double, double, double, double&, double&) { return 0; }
using TPointsInside = decltype(&NoPointsInside);

#if defined(__x86_64__) || defined(__i386__)
// How many of the first Count points A[k], C[k], in whole batches, lie within
// the bounds (a NaN does not), and the lowest and highest C of those. The
// comparisons and minima of a batch run side by side in one vector register
// instead of one chain through every point.
__attribute__((target("avx"))) int PointsInside(const double* A, const double* C, int Count, double ALow,
                                                 double AHigh, double CLow, double CHigh, double& Low,
                                                 double& High) {
    static_assert(Batch == 4, "a batch fills one register");
    const __m256d aLow = _mm256_set1_pd(ALow), aHigh = _mm256_set1_pd(AHigh);
    const __m256d cLow = _mm256_set1_pd(CLow), cHigh = _mm256_set1_pd(CHigh);
    __m256d lo = _mm256_set1_pd(HUGE_VAL), hi = _mm256_set1_pd(-HUGE_VAL);
    int n = 0;
    for (; n + Batch <= Count; n += Batch) {
        const __m256d a = _mm256_loadu_pd(A + n), c = _mm256_loadu_pd(C + n);
        const __m256d inA = _mm256_and_pd(_mm256_cmp_pd(a, aLow, _CMP_GE_OQ), _mm256_cmp_pd(a, aHigh, _CMP_LE_OQ));
        const __m256d inC = _mm256_and_pd(_mm256_cmp_pd(c, cLow, _CMP_GE_OQ), _mm256_cmp_pd(c, cHigh, _CMP_LE_OQ));
        if (_mm256_movemask_pd(_mm256_and_pd(inA, inC)) != 15) break;
        lo = _mm256_min_pd(lo, c);
        hi = _mm256_max_pd(hi, c);
    }
    const __m128d l = _mm_min_pd(_mm256_castpd256_pd128(lo), _mm256_extractf128_pd(lo, 1));
    const __m128d h = _mm_max_pd(_mm256_castpd256_pd128(hi), _mm256_extractf128_pd(hi, 1));
    Low = std::min(_mm_cvtsd_f64(l), _mm_cvtsd_f64(_mm_unpackhi_pd(l, l)));
    High = std::max(_mm_cvtsd_f64(h), _mm_cvtsd_f64(_mm_unpackhi_pd(h, h)));
    return n;
}

TPointsInside ChoosePointsInside() { return __builtin_cpu_supports("avx") ? PointsInside : NoPointsInside; }
#else
TPointsInside ChoosePointsInside() { return NoPointsInside; }
#endif

// The values V with V × K + C inside [From, To], narrowed by the clearance;
// an empty range when the mapping is flat or not finite.
std::pair<double, double> ValuesMappedInto(double From, double To, double K, double C) {
    const double a = (From + EdgeClearance - C) / K, b = (To - EdgeClearance - C) / K;
    if (!(std::isfinite(a) && std::isfinite(b)) || K == 0) return {HUGE_VAL, -HUGE_VAL};
    return K > 0 ? std::pair{a, b} : std::pair{b, a};
}
}  // namespace

void TLinePath::Begin(const QRect& Area, bool Down) {
    FArea = Area;
    FLeft = Area.left() - Margin;
    FTop = Area.top() - Margin;
    FRight = Area.right() + Margin;
    FBottom = Area.bottom() + Margin;
    FDown = Down;
    FHavePrev = false;
    FPending = TPending::None;
    FOpen = false;
    FHaveColumn = false;
    FPoints.clear();
    FPieces.clear();
    FPieceStart = 0;
}

void TLinePath::Add(const double* X, const double* Y, int Count) {
    const TMappedSource source{X, 1, 0, Y, 1, 0};
    if (FDown) AddRun<true>(source, Count);
    else AddRun<false>(source, Count);
}

void TLinePath::AddMapped(const double* X, double KX, double CX, const double* Y, double KY, double CY, int Count) {
    const TMappedSource source{X, KX, CX, Y, KY, CY};
    if (FDown) AddRun<true>(source, Count);
    else AddRun<false>(source, Count);
}

// The hot loop: points inside the area while a piece is open go straight into the
// column being gathered, kept in locals; anything else takes the general way.
// Most points of a dense line fall well inside the column of the point before
// them: those are told by their values alone (against the values that map
// into the column and the area), and only their lowest, highest and last values
// are mapped, when the column is left. The mapping and the rounding keep the
// order of values, so that gives the pixels mapping every point would.
template <bool Down, class TSource>
void TLinePath::AddRun(const TSource& Source, int Count) {
    const double l = FLeft, t = FTop, r = FRight, b = FBottom;
    const double* alongValues = Down ? Source.Y : Source.X;
    const double* acrossValues = Down ? Source.X : Source.Y;
    const double kAlong = Down ? Source.KY : Source.KX, cAlong = Down ? Source.CY : Source.CX;
    const double kAcross = Down ? Source.KX : Source.KY, cAcross = Down ? Source.CX : Source.CY;
    const double alongFrom = Down ? t : l, alongTo = Down ? b : r;
    const auto [acrossLow, acrossHigh] = ValuesMappedInto(Down ? l : t, Down ? r : b, kAcross, cAcross);
    auto pixel = [&](double v) { return RoundPixel(v * kAcross + cAcross); };
    static const TPointsInside pointsInside = ChoosePointsInside();
    static const bool batched = pointsInside != &NoPointsInside;
    int i = 0;
    while (i < Count) {
        if (!FOpen || !FHaveColumn || FPending != TPending::None) {
            AddPoint(Source.PointX(i), Source.PointY(i));
            ++i;
            continue;
        }
        const int entered = i;
        int column = FColumn, first = FFirst, low = FLow, high = FHigh, last = FLast, count = FColumnCount;
        auto columnValues = [&](int c) {
            return ValuesMappedInto(std::max(c - 0.5, alongFrom), std::min(c + 0.5, alongTo), kAlong, cAlong);
        };
        auto [alongLow, alongHigh] = columnValues(column);
        // Values of the points taken by their values alone since the last mapped one.
        double vLow = HUGE_VAL, vHigh = -HUGE_VAL, vLast = 0;
        bool unmapped = false;
        auto mapUnmapped = [&] {
            if (!unmapped) return;
            unmapped = false;
            const int p = pixel(vLow), q = pixel(vHigh);
            low = std::min({low, p, q});
            high = std::max({high, p, q});
            last = pixel(vLast);
            vLow = HUGE_VAL;
            vHigh = -HUGE_VAL;
        };
        for (; i < Count; ++i) {
            // Batches of points at a time while all of them stay in the column.
            double runLow, runHigh;
            if (const int n = batched ? pointsInside(alongValues + i, acrossValues + i, Count - i, alongLow,
                                                     alongHigh, acrossLow, acrossHigh, runLow, runHigh)
                                      : 0;
                n > 0) {
                vLow = std::min(vLow, runLow);
                vHigh = std::max(vHigh, runHigh);
                vLast = acrossValues[i + n - 1];
                unmapped = true;
                count += n;
                i += n;
            }
            if (i == Count) break;
            const double va = alongValues[i], vc = acrossValues[i];
            // NaN fails every comparison and leaves this way too
            if (va >= alongLow && va <= alongHigh && vc >= acrossLow && vc <= acrossHigh) {
                vLow = std::min(vLow, vc);
                vHigh = std::max(vHigh, vc);
                vLast = vc;
                unmapped = true;
                ++count;
                continue;
            }
            mapUnmapped();
            const double x = Source.PointX(i), y = Source.PointY(i);
            if (!(x >= l && x <= r && y >= t && y <= b)) break;
            const int a = RoundPixel(Down ? y : x), v = RoundPixel(Down ? x : y);
            if (a == column) {
                low = std::min(low, v);
                high = std::max(high, v);
                last = v;
                ++count;
                continue;
            }
            auto at = [](int col, int across) { return Down ? QPoint(across, col) : QPoint(col, across); };
            FPoints.push_back(at(column, first));
            if (count > 2) {
                FPoints.push_back(at(column, low));
                FPoints.push_back(at(column, high));
            }
            if (count > 1) FPoints.push_back(at(column, last));
            column = a;
            first = low = high = last = v;
            count = 1;
            std::tie(alongLow, alongHigh) = columnValues(column);
        }
        mapUnmapped();
        FColumn = column;
        FFirst = first;
        FLow = low;
        FHigh = high;
        FLast = last;
        FColumnCount = count;
        if (i > entered) {
            FPrevX = Source.PointX(i - 1);
            FPrevY = Source.PointY(i - 1);
        }
        if (i < Count) {
            AddPoint(Source.PointX(i), Source.PointY(i));
            ++i;
        }
    }
}

void TLinePath::AddPoint(double x, double y) {
    if (std::isnan(x) || std::isnan(y)) {
        Break();
        return;
    }
    if (std::isinf(x) || std::isinf(y)) {
        AddInfinite(x, y);
        return;
    }
    // After an infinite point the line comes back from the edge straight to this one.
    if (FPending != TPending::None) {
        const TPending pending = FPending;
        FPending = TPending::None;
        AddPoint(pending == TPending::Across ? FPendingEdge : x, pending == TPending::Along ? FPendingEdge : y);
    }
    if (!FHavePrev) {
        FHavePrev = true;
        FPrevX = x;
        FPrevY = y;
        if (x >= FLeft && x <= FRight && y >= FTop && y <= FBottom) Put(x, y);
        return;
    }
    // Both ends inside: the segment is drawn as it is.
    if (FOpen && x >= FLeft && x <= FRight && y >= FTop && y <= FBottom) Put(x, y);
    else Segment(FPrevX, FPrevY, x, y);
    FPrevX = x;
    FPrevY = y;
}

void TLinePath::Break() {
    EndPiece();
    FHavePrev = false;
    FPending = TPending::None;
}

// A segment to a point at infinity is, in the limit, a ray from its finite end
// straight to the edge the infinity points to; between two such points the line
// runs beyond that edge, out of sight.
void TLinePath::AddInfinite(double x, double y) {
    if (std::isinf(x) && std::isinf(y)) {
        // No direction to take: nothing is drawn towards it.
        Break();
        return;
    }
    const bool across = std::isinf(x);
    const double edge = across ? (x > 0 ? FRight : FLeft) : (y > 0 ? FBottom : FTop);
    if (FHavePrev) {
        FPending = TPending::None;
        AddPoint(across ? edge : FPrevX, across ? FPrevY : edge);
    }
    FPending = across ? TPending::Across : TPending::Along;
    FPendingEdge = edge;
}

// Cohen-Sutherland clipping of one segment whose start may lie outside.
void TLinePath::Segment(double X0, double Y0, double X1, double Y1) {
    auto code = [this](double x, double y) {
        unsigned c = 0;
        if (x < FLeft) c |= OutLeft;
        else if (x > FRight) c |= OutRight;
        if (y < FTop) c |= OutTop;
        else if (y > FBottom) c |= OutBottom;
        return c;
    };
    const double ex = X1, ey = Y1;
    unsigned c0 = code(X0, Y0), c1 = code(X1, Y1);
    while (true) {
        if (!(c0 | c1)) break;
        if (c0 & c1) {
            EndPiece();
            return;
        }
        const unsigned c = c0 ? c0 : c1;
        // The crossing in extended precision: differences of coordinates near the
        // double range's end (samples of 1e300) neither overflow nor lose the point.
        const long double x0 = X0, y0 = Y0, dx = static_cast<long double>(X1) - x0,
                          dy = static_cast<long double>(Y1) - y0;
        double x, y;
        if (c & OutTop) {
            x = static_cast<double>(x0 + dx * ((FTop - y0) / dy));
            y = FTop;
        } else if (c & OutBottom) {
            x = static_cast<double>(x0 + dx * ((FBottom - y0) / dy));
            y = FBottom;
        } else if (c & OutRight) {
            y = static_cast<double>(y0 + dy * ((FRight - x0) / dx));
            x = FRight;
        } else {
            y = static_cast<double>(y0 + dy * ((FLeft - x0) / dx));
            x = FLeft;
        }
        if (std::isnan(x) || std::isnan(y)) {
            EndPiece();
            return;
        }
        if (c == c0) {
            X0 = x;
            Y0 = y;
            c0 = code(X0, Y0);
        } else {
            X1 = x;
            Y1 = y;
            c1 = code(X1, Y1);
        }
    }
    // The start was clipped: the visible part begins a new piece at the edge.
    if (code(FPrevX, FPrevY)) {
        EndPiece();
        Put(X0, Y0);
    } else if (!FOpen) {
        Put(X0, Y0);
    }
    Put(X1, Y1);
    // The end was clipped: the line leaves the area here.
    if (X1 != ex || Y1 != ey) EndPiece();
}

void TLinePath::Put(double X, double Y) { PutPixel(RoundPixel(X), RoundPixel(Y)); }

void TLinePath::PutPixel(int X, int Y) {
    FOpen = true;
    const int column = FDown ? Y : X, across = FDown ? X : Y;
    if (FHaveColumn && column == FColumn) {
        if (across < FLow) FLow = across;
        if (across > FHigh) FHigh = across;
        FLast = across;
        ++FColumnCount;
        return;
    }
    FlushColumn();
    FHaveColumn = true;
    FColumn = column;
    FFirst = FLow = FHigh = FLast = across;
    FColumnCount = 1;
}

// A column's points draw the pixels between its lowest and highest one and join
// the neighbours at its first and last one: those four points, in path order,
// draw the same.
void TLinePath::FlushColumn() {
    if (!FHaveColumn) return;
    FHaveColumn = false;
    auto at = [this](int across) { return FDown ? QPoint(across, FColumn) : QPoint(FColumn, across); };
    FPoints.push_back(at(FFirst));
    if (FColumnCount > 2) {
        FPoints.push_back(at(FLow));
        FPoints.push_back(at(FHigh));
    }
    if (FColumnCount > 1) FPoints.push_back(at(FLast));
}

void TLinePath::EndPiece() {
    FlushColumn();
    FOpen = false;
    const int end = static_cast<int>(FPoints.size());
    if (end > FPieceStart) FPieces.emplace_back(FPieceStart, end - FPieceStart);
    FPieceStart = end;
}

void TLinePath::Draw(QPainter& DC, int Width, QPoint Step) {
    EndPiece();
    // A dozen records share a pixel column in a two-hour window: a thin solid line is
    // drawn column by column; a patterned or blended pen keeps the whole polyline.
    const bool spans = ColumnSpansFit(DC);
    const int copies = std::max(Width, 1);
    for (int k = 0; k < copies; ++k) {
        if (k > 0) DC.translate(Step);
        for (const auto& [start, count] : FPieces) {
            const QPoint* piece = FPoints.data() + start;
            if (count == 1) DC.drawPoint(piece[0]);
            else if (spans) DrawPolylineColumns(DC, piece, count, FDown, FSpans);
            else DC.drawPolyline(piece, count);
        }
    }
    if (copies > 1) DC.translate(-Step * (copies - 1));
}
