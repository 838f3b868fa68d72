#include "KXPaintBuffers.h"

#include "KXLinePath.h"

namespace {
// A chunk of a live series' records and the record it shares with the chunk before.
constexpr size_t ChunkPoints = 3000 + 1;
}  // namespace

std::vector<QPoint>& ChartPointBuffer(size_t MinSize) {
    static std::vector<QPoint> buffer(ChunkPoints);
    if (buffer.size() < MinSize) buffer.resize(MinSize);
    return buffer;
}

TLinePath& ChartLinePath() {
    static TLinePath path;
    return path;
}
