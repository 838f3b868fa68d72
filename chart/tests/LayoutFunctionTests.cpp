// The layout and the label placement as plain functions: rectangles worked
// out by hand for given rooms and shares, no widgets.
#include "KXChartLayout.h"
#include "KXLabelPlacement.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
struct TShareCase {
    const char* What;
    QRect Area;
    bool Horizontal;
    int XStrip;
    std::vector<double> Percents;
    std::vector<int> Kept;  // sizes set by a splitter; empty: by the shares
    int Room;
    QRect XStripRect;
    std::vector<QRect> Fields;
    std::vector<QRect> Splitters;
};

TEST(ChartLayout, FieldsShareTheHeightAsTheirPercentsSay) {
    const TShareCase cases[] = {
        {"one field takes all above the X strip", {0, 0, 300, 200}, true, 20, {1.0}, {},
         180, {0, 180, 300, 20}, {{0, 0, 300, 180}}, {{}}},
        {"two halves with a splitter between", {0, 0, 300, 221}, true, 20, {0.5, 0.5}, {},
         200, {0, 201, 300, 20}, {{0, 0, 300, 100}, {0, 101, 300, 100}}, {{}, {0, 100, 300, 1}}},
        {"a quarter and three quarters", {0, 0, 300, 421}, true, 20, {0.25, 0.75}, {},
         400, {0, 401, 300, 20}, {{0, 0, 300, 100}, {0, 101, 300, 300}}, {{}, {0, 100, 300, 1}}},
        // 101 / 3 rounds to 34 three times: one pixel too many, which the first of the largest gives up.
        {"thirds that round over the room", {0, 0, 300, 123}, true, 20, {1 / 3.0, 1 / 3.0, 1 / 3.0}, {},
         101, {0, 103, 300, 20}, {{0, 0, 300, 33}, {0, 34, 300, 34}, {0, 69, 300, 34}},
         {{}, {0, 33, 300, 1}, {0, 68, 300, 1}}},
        // 5 % of 200 is 10, raised to the least field size (30); the other gives up the 20 over.
        {"a small share gets the least field size", {0, 0, 300, 221}, true, 20, {0.05, 0.95}, {},
         200, {0, 201, 300, 20}, {{0, 0, 300, 30}, {0, 31, 300, 170}}, {{}, {0, 30, 300, 1}}},
        {"a zero share gets the least field size", {0, 0, 300, 221}, true, 20, {0.0, 1.0}, {},
         200, {0, 201, 300, 20}, {{0, 0, 300, 30}, {0, 31, 300, 170}}, {{}, {0, 30, 300, 1}}},
        // Both want 30 of 40: the first gives up 20; the last takes what is left.
        {"a room too small for the least sizes", {0, 0, 300, 61}, true, 20, {0.5, 0.5}, {},
         40, {0, 41, 300, 20}, {{0, 0, 300, 10}, {0, 11, 300, 30}}, {{}, {0, 10, 300, 1}}},
        {"inside a frame", {3, 3, 294, 215}, true, 14, {0.5, 0.5}, {},
         200, {3, 204, 294, 14}, {{3, 3, 294, 100}, {3, 104, 294, 100}}, {{}, {3, 103, 294, 1}}},
        {"no fields", {0, 0, 300, 200}, true, 20, {}, {}, 180, {0, 180, 300, 20}, {}, {}},
        {"side by side, the X strip down the left", {0, 0, 461, 300}, false, 60, {0.5, 0.5}, {},
         400, {0, 0, 60, 300}, {{60, 0, 200, 300}, {261, 0, 200, 300}}, {{}, {260, 0, 1, 300}}},
        {"sizes a splitter set are kept", {0, 0, 300, 221}, true, 20, {0.5, 0.5}, {120, 80},
         200, {0, 201, 300, 20}, {{0, 0, 300, 120}, {0, 121, 300, 80}}, {{}, {0, 120, 300, 1}}},
        // Kept sizes are not corrected: the last field gets what the others left.
        {"kept sizes that overflow leave the last the rest", {0, 0, 300, 221}, true, 20, {0.5, 0.5}, {150, 150},
         200, {0, 201, 300, 20}, {{0, 0, 300, 150}, {0, 151, 300, 50}}, {{}, {0, 150, 300, 1}}},
    };
    for (const TShareCase& c : cases) {
        SCOPED_TRACE(c.What);
        const bool kept = !c.Kept.empty();
        const TFieldsLayout l = LayoutFields({c.Area, c.Horizontal, c.XStrip, c.Percents, c.Kept, kept});
        EXPECT_EQ(l.Room, c.Room);
        EXPECT_EQ(l.XStrip, c.XStripRect);
        EXPECT_EQ(l.Fields, c.Fields);
        EXPECT_EQ(l.Splitters, c.Splitters);
    }
}

struct TStripsCase {
    const char* What;
    QSize Field;
    bool Horizontal;
    int Margin;
    std::vector<int> Sizes;
    int SpacePos;
    std::vector<QRect> Strips;
    QRect Client;
};

TEST(ChartLayout, ValueStripsStandAfterTheIndentAndThePlotAreaTakesTheRest) {
    const TStripsCase cases[] = {
        {"strips narrower than the margin are indented", {400, 150}, true, 50, {20, 15}, 15,
         {{15, 0, 20, 150}, {35, 0, 15, 150}}, {50, 0, 350, 150}},
        {"a hidden strip takes no room", {400, 150}, true, 50, {20, 0, 30}, 0,
         {{0, 0, 20, 150}, {20, 0, 0, 150}, {20, 0, 30, 150}}, {50, 0, 350, 150}},
        {"strips wider than the margin start at the edge", {400, 150}, true, 10, {30}, -20, {{0, 0, 30, 150}},
         {30, 0, 370, 150}},
        {"no strips", {400, 150}, true, 40, {}, 40, {}, {40, 0, 360, 150}},
        {"strips wider than the field leave an empty plot area", {40, 150}, true, 60, {60}, 0, {{0, 0, 60, 150}},
         {60, 0, 0, 150}},
        {"stacked strips of a field side by side", {200, 300}, false, 45, {25}, 20, {{0, 20, 200, 25}},
         {0, 45, 200, 255}},
    };
    for (const TStripsCase& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<QRect> strips(c.Sizes.size());
        const TStripsLayout l = LayoutStrips(c.Field, c.Horizontal, c.Margin, c.Sizes, strips);
        EXPECT_EQ(l.SpacePos, c.SpacePos);
        EXPECT_EQ(strips, c.Strips);
        EXPECT_EQ(l.Client, c.Client);
    }
    const int sums[] = {30, 75, 0};
    EXPECT_EQ(PlotMargin(sums), 75);
    EXPECT_EQ(PlotMargin({}), 0);
}

struct TLabelCase {
    const char* What;
    QSize Area;
    std::vector<TLabelSpot> Labels;
    bool Room;                   // every box fits inside the area
    std::vector<QRect> Expected;  // worked out by hand, where given
};

std::vector<TLabelSpot> Row(int Count, QPoint From, QPoint Step, QSize Text) {
    std::vector<TLabelSpot> out;
    for (int i = 0; i < Count; ++i) out.push_back({From + Step * i, Text});
    return out;
}

TEST(ChartLabels, PlacementNeverOverlaps) {
    const QSize text(30, 12);  // boxes of 32 x 14 with their frame
    const TLabelCase cases[] = {
        // The box hangs 10 pixels right of and above its point.
        {"one label", {300, 200}, {{{50, 100}, text}}, true, {{59, 75, 32, 14}}},
        {"the top edge holds a box", {300, 200}, {{{50, 5}, text}}, true, {{59, 0, 32, 14}}},
        {"the right edge holds a box", {300, 200}, {{{280, 100}, text}}, true, {{268, 75, 32, 14}}},
        // The second would cover the first; it still ends above its point below it, so it goes there.
        {"a label below another", {300, 200}, {{{50, 120}, text}, {{55, 130}, text}}, true,
         {{59, 95, 32, 14}, {64, 109, 32, 14}}},
        // Below the first the second would not end above its point: it goes to the right.
        {"two labels at one point", {300, 200}, {{{50, 100}, text}, {{50, 100}, text}}, true,
         {{59, 75, 32, 14}, {91, 75, 32, 14}}},
        {"a row of close points", {400, 200}, Row(8, {20, 150}, {4, 0}, text), true, {}},
        {"a falling row", {400, 300}, Row(10, {20, 40}, {6, 25}, text), true, {}},
        {"a rising row against the top", {400, 200}, Row(10, {20, 190}, {6, -20}, text), false, {}},
        {"many at one point", {300, 200}, Row(20, {40, 100}, {0, 0}, text), false, {}},
        {"crowded at the right edge", {300, 200}, Row(12, {250, 120}, {3, 2}, text), false, {}},
        {"tall texts in a low area", {300, 40}, Row(6, {30, 35}, {10, 0}, QSize(40, 30)), false, {}},
    };
    for (const TLabelCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::vector<QRect> boxes = PlaceLabels(c.Labels, c.Area);
        ASSERT_EQ(boxes.size(), c.Labels.size());
        if (!c.Expected.empty()) EXPECT_EQ(boxes, c.Expected);
        for (size_t i = 0; i < boxes.size(); ++i) {
            const QRect& b = boxes[i];
            EXPECT_EQ(b.size(), c.Labels[i].Text + QSize(2, 2)) << i;
            EXPECT_GE(b.top(), 0) << i;
            EXPECT_GE(b.left(), 0) << i;
            EXPECT_LT(b.bottom(), c.Area.height()) << i;
            if (c.Room) EXPECT_LT(b.right(), c.Area.width()) << i;
            for (size_t k = 0; k < i; ++k) EXPECT_FALSE(b.intersects(boxes[k])) << i << " and " << k;
        }
    }
}
}  // namespace
