/*
 * Splits a chart's area into the X strip and the fields, with a one-pixel splitter between each
 * pair of fields, and places the value strips and the plot area inside one field. LayoutFields
 * works on the whole chart. PlotMargin folds the strip sums of all fields into one indent, which
 * LayoutStrips then uses for each field, so every field's strip sum is needed before any field's
 * strips are placed. The functions keep no state and draw nothing.
 */
#include "KXChartLayout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

TFieldsLayout LayoutFields(const TFieldsLayoutInput& In) {
    TFieldsLayout out;
    QRect r = In.Area;
    // The field count comes from whichever input is in use, so Sizes and Percents need not have
    // the same length.
    const int n = static_cast<int>(In.KeepSizes ? In.Sizes.size() : In.Percents.size());
    if (In.Horizontal) {
        // The X strip is the bottom XStripSize rows. For example, an area of rows 0..399 with a
        // strip of 20 leaves rows 0..379 for the fields.
        out.XStrip = QRect(r.left(), r.bottom() - In.XStripSize + 1, r.width(), In.XStripSize);
        r.setBottom(r.bottom() - In.XStripSize);
        // One pixel is taken for each splitter before the shares are computed: 3 fields in 380
        // rows leave a Room of 378.
        out.Room = r.height() - std::max(n - 1, 0);
    } else {
        out.XStrip = QRect(r.left(), r.top(), In.XStripSize, r.height());
        r.setLeft(r.left() + In.XStripSize);
        out.Room = r.width() - std::max(n - 1, 0);
    }
    std::vector<int> sizes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<size_t>(i);
        sizes[k] = In.KeepSizes ? In.Sizes[k]
                                : std::max(static_cast<int>(std::nearbyint(out.Room * In.Percents[k])), MinFieldSize);
    }
    if (!In.KeepSizes && n > 0) {
        // For example, with Room 378 and shares 0.5, 0.45 and 0.05, the sizes are 189, 170 and 30
        // (30 is the minimum). They sum to 389, so the overflow is 11 and the largest field
        // shrinks to 178.
        const int overflow = std::accumulate(sizes.begin(), sizes.end(), 0) - out.Room;
        if (overflow > 0) {
            // one correction: the largest field gives up the overflow
            auto largest = std::max_element(sizes.begin(), sizes.end());
            *largest = std::max(*largest - overflow, 0);
        }
    }
    out.Fields.reserve(static_cast<size_t>(n));
    out.Splitters.reserve(static_cast<size_t>(n));
    int edge = In.Horizontal ? r.top() : r.left();
    const int end = In.Horizontal ? r.bottom() + 1 : r.right() + 1;
    for (int i = 0; i < n; ++i) {
        QRect splitter;
        if (i > 0) {
            // The splitter takes the row or column right after the previous field. The first field
            // keeps a default, empty QRect.
            splitter = In.Horizontal ? QRect(r.left(), edge, r.width(), 1) : QRect(edge, r.top(), 1, r.height());
            ++edge;
        }
        out.Splitters.push_back(splitter);
        // The last field runs to the far edge, so rounding leftovers land there. Continuing the
        // example: 178, then a splitter, then 170, then a splitter leave 380 - 350 = 30 for the
        // last field.
        const int size = i == n - 1 ? std::max(end - edge, 0) : sizes[static_cast<size_t>(i)];
        out.Fields.push_back(In.Horizontal ? QRect(r.left(), edge, r.width(), size)
                                           : QRect(edge, r.top(), size, r.height()));
        edge += size;
    }
    return out;
}

int PlotMargin(std::span<const int> StripSums) {
    int margin = 0;
    for (int s : StripSums) margin = std::max(margin, s);
    return margin;
}

TStripsLayout LayoutStrips(QSize Field, bool Horizontal, int Margin, std::span<const int> StripSizes,
                           std::span<QRect> Strips) {
    TStripsLayout out;
    // SpacePos goes negative when the strips are wider than Margin. Placement then starts at 0 and
    // the plot area is pushed further in.
    out.SpacePos = Margin - std::accumulate(StripSizes.begin(), StripSizes.end(), 0);
    int pos = std::max(out.SpacePos, 0);
    for (size_t i = 0; i < StripSizes.size(); ++i) {
        const int size = StripSizes[i];
        Strips[i] = Horizontal ? QRect(pos, 0, size, Field.height()) : QRect(0, pos, Field.width(), size);
        pos += size;
    }
    // The plot area is clamped to zero size when the strips fill the whole field.
    out.Client = Horizontal ? QRect(pos, 0, std::max(Field.width() - pos, 0), Field.height())
                            : QRect(0, pos, Field.width(), std::max(Field.height() - pos, 0));
    return out;
}
