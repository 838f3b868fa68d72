#pragma once
// How a chart shares its room: the X strip, the fields with the splitters
// between them, and inside each field its value strips and plot area. Plain
// numbers in, rectangles out: the chart measures its scales and places its
// widgets, these functions only compute.
#include <QRect>
#include <QSize>
#include <span>
#include <vector>

#pragma GCC visibility push(default)

// The least a field is given from its share.
inline constexpr int MinFieldSize = 30;

struct TFieldsLayoutInput {
    QRect Area;               // inside the chart's frame
    bool Horizontal = true;   // X along the width, fields stacked; else fields side by side
    int XStripSize = 0;       // thickness of the X strip (along the bottom, or down the left)
    // The share of each field (of the room left for fields), or, when
    // KeepSizes, each field's size now (a splitter or Size set it).
    std::span<const double> Percents;
    std::span<const int> Sizes;
    bool KeepSizes = false;
};

struct TFieldsLayout {
    QRect XStrip;
    // Pixels for the fields together: the area less the X strip and the
    // one-pixel splitters.
    int Room = 0;
    std::vector<QRect> Fields;
    // The splitter before each field; the first field has none (an empty rectangle).
    std::vector<QRect> Splitters;
};

// Each field gets its share of the room, rounded, and at least MinFieldSize;
// if the rounded sizes overflow the room, the largest field gives up the
// overflow. The last field takes whatever is left up to the far edge.
TFieldsLayout LayoutFields(const TFieldsLayoutInput& In);

// The indent of every field's value strips: the widest field's strips set it,
// so that all plot areas (and the X scale's values) start at one place.
int PlotMargin(std::span<const int> StripSums);

struct TStripsLayout {
    int SpacePos = 0;  // the indent before the first strip (negative: the strips do not fit the margin)
    QRect Client;      // the plot area
};

// Places the value strips of a field of size Field side by side after the
// indent (Margin less their sum), as thick as StripSizes says (0 for a hidden
// one), into Strips (one for each size); the plot area takes the rest.
TStripsLayout LayoutStrips(QSize Field, bool Horizontal, int Margin, std::span<const int> StripSizes,
                           std::span<QRect> Strips);

#pragma GCC visibility pop
