#pragma once
// Buffers the line series of every chart share while painting, so that a
// paint allocates nothing once they have grown. Main thread only: paints do
// not overlap there.
#include <QPoint>
#include <cstddef>
#include <vector>

#pragma GCC visibility push(default)

class TLinePath;

// The projection buffer, at least MinSize points long.
std::vector<QPoint>& ChartPointBuffer(size_t MinSize);
// The path a line series is gathered in and drawn from.
TLinePath& ChartLinePath();

#pragma GCC visibility pop
