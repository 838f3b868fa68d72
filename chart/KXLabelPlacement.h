#pragma once
// Where the value labels of a plot area go: each box hangs above and to the
// right of its point and is moved off the boxes placed before it. Plain
// points and sizes in, rectangles out; the painter measures and draws.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <span>
#include <vector>

#pragma GCC visibility push(default)

// Places label boxes one after another in a plot area of a given size.
// A box is the text's size with a one-pixel frame around it. Boxes never
// overlap and none starts above the area's top edge. A box meeting one
// placed before goes below it while it then still ends above its own point,
// else to its right: so it never ends below its point unless the top edge
// held it, and a crowded box may run past the right edge (the painter clips it).
class TLabelPlacement {
public:
    explicit TLabelPlacement(QSize Area) : FArea(Area) {}
    // The box of a label at Anchor whose text measures Text.
    QRect Place(QPoint Anchor, QSize Text);
    const std::vector<QRect>& Placed() const { return FPlaced; }

private:
    QSize FArea;
    std::vector<QRect> FPlaced;
};

struct TLabelSpot {
    QPoint Anchor;
    QSize Text;
};

// The boxes of labels placed in the order given (the painter gives them from left to right).
std::vector<QRect> PlaceLabels(std::span<const TLabelSpot> Labels, QSize Area);

#pragma GCC visibility pop
