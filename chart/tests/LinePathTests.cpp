// The line path against points mapped and rounded one by one: dense runs of
// values with a dozen points to a pixel column, points right on and next to
// the columns' edges, NaN gaps, across the area and down it, with steep and
// inverted mappings.
#include "KXLinePath.h"

#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <vector>

namespace {

// The pieces the path should give: every point mapped and rounded (ties to
// even), each run of points of one pixel column reduced to its first, lowest,
// highest and last pixel (two when it has two points, one for one); a NaN
// ends a piece.
std::vector<std::vector<QPoint>> Expected(const std::vector<double>& X, double KX, double CX,
                                          const std::vector<double>& Y, double KY, double CY, bool Down) {
    std::vector<std::vector<QPoint>> pieces;
    std::vector<QPoint> piece;
    bool have = false;
    int column = 0, first = 0, low = 0, high = 0, last = 0, count = 0;
    auto at = [Down](int c, int v) { return Down ? QPoint(v, c) : QPoint(c, v); };
    auto flush = [&] {
        if (!have) return;
        piece.push_back(at(column, first));
        if (count > 2) {
            piece.push_back(at(column, low));
            piece.push_back(at(column, high));
        }
        if (count > 1) piece.push_back(at(column, last));
        have = false;
    };
    for (size_t i = 0; i < X.size(); ++i) {
        const double x = X[i] * KX + CX, y = Y[i] * KY + CY;
        if (std::isnan(x) || std::isnan(y)) {
            flush();
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
            continue;
        }
        const int a = static_cast<int>(std::nearbyint(Down ? y : x)), v = static_cast<int>(std::nearbyint(Down ? x : y));
        if (have && a == column) {
            low = std::min(low, v);
            high = std::max(high, v);
            last = v;
            ++count;
            continue;
        }
        flush();
        have = true;
        column = a;
        first = low = high = last = v;
        count = 1;
    }
    flush();
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

std::vector<std::vector<QPoint>> Drawn(const TLinePath& Path) {
    std::vector<std::vector<QPoint>> pieces;
    for (const auto& [start, count] : Path.Pieces())
        pieces.emplace_back(Path.Points().begin() + start, Path.Points().begin() + start + count);
    return pieces;
}

TEST(LinePath, DenseRunsGiveThePixelsOfEveryPoint) {
    struct TCase {
        const char* What;
        bool Down;
        double KX, CX, KY, CY;  // values to pixels
    };
    // Time in days against pixels as a live chart maps it (a day is 86400 s,
    // a pixel 9.6 s), values against an inverted value strip.
    const TCase cases[] = {
        {"across, time", false, 9000.0, -46000.0 * 9000.0 + 10, -2.5, 250},
        {"down, depth", true, -1.7, 300, 3.0, 0.25},
        {"steep values", false, 1.0, 0.0, -1e4, 1e4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> noise(-1, 1);
        std::uniform_int_distribution<int> pick(0, 99);
        // Values run through the area's pixels, a dozen to a column.
        const double areaAlong = 280, areaAcross = 190;
        const double kAlong = c.Down ? c.KY : c.KX, cAlong = c.Down ? c.CY : c.CX;
        const double kAcross = c.Down ? c.KX : c.KY, cAcross = c.Down ? c.CX : c.CY;
        std::vector<double> along, across;
        double v = areaAcross / 2;
        for (int i = 0; i < 3000; ++i) {
            double pa = 5 + i * (areaAlong - 10) / 3000;
            const int r = pick(rng);
            if (r < 3) pa = std::floor(pa) + 0.5;                       // right on a column's edge
            else if (r < 6) pa = std::floor(pa) + 0.5 + 1e-9 * (r - 4);  // next to it
            v = std::clamp(v + 4 * noise(rng), 5.0, areaAcross - 5);
            double pv = v;
            if (r == 7) pv = std::floor(v) + 0.5;  // a value right between two pixels
            along.push_back((pa - cAlong) / kAlong);
            across.push_back(r == 9 ? NAN : (pv - cAcross) / kAcross);
        }
        const std::vector<double>& X = c.Down ? across : along;
        const std::vector<double>& Y = c.Down ? along : across;
        TLinePath path;
        const QRect area = c.Down ? QRect(0, 0, int(areaAcross), int(areaAlong)) : QRect(0, 0, int(areaAlong), int(areaAcross));
        path.Begin(area, c.Down);
        // In slices, as chunks of records come.
        for (int from = 0; from < 3000; from += 700)
            path.AddMapped(X.data() + from, c.KX, c.CX, Y.data() + from, c.KY, c.CY, std::min(700, 3000 - from));
        path.End();
        EXPECT_EQ(Drawn(path), Expected(X, c.KX, c.CX, Y, c.KY, c.CY, c.Down));
    }
}

}  // namespace
