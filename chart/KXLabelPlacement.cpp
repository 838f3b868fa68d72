#include "KXLabelPlacement.h"

QRect TLabelPlacement::Place(QPoint Anchor, QSize Text) {
    QRect box(Anchor - QPoint(1, 1), Text + QSize(2, 2));
    const int height = box.height();
    box.translate(10, -(height + 10));
    if (box.top() < 0) box.moveTop(0);
    if (box.right() >= FArea.width()) box.moveRight(FArea.width() - 1);
    // Move the box off every label already placed: below one when it still ends above its point, else to its right.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QRect& other : FPlaced) {
            if (!box.intersects(other)) continue;
            if (height + other.bottom() + 1 < Anchor.y())
                box.moveTop(other.bottom() + 1);
            else
                box.moveLeft(other.right() + 1);
            moved = true;
            break;
        }
    }
    FPlaced.push_back(box);
    return box;
}

std::vector<QRect> PlaceLabels(std::span<const TLabelSpot> Labels, QSize Area) {
    TLabelPlacement placement(Area);
    for (const TLabelSpot& l : Labels) placement.Place(l.Anchor, l.Text);
    return placement.Placed();
}
