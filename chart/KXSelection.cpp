/*
 * Keeps the two ends of an X-range selection as values and turns them into pixels only on demand,
 * through the projection given at construction. Every change goes through Change, which compares
 * the band before and after and asks for the old band, and a different new one, to be repainted. A
 * drag is Press, then DragTo calls that move the stop, then Release.
 */
#include "KXSelection.h"

#include <algorithm>
#include <cmath>

int SelectionSensitivity = 2;
QColor SelectionColor = QColor(0xFF, 0xFF, 0xB7);

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
}

bool SameXValue(double A, double B) {
    // The tolerance scales with the smaller magnitude but never drops below 1e-12: 1000 and
    // 1000+1e-10 give eps 1e-9, so they match.
    const double eps = std::max(std::min(std::fabs(A), std::fabs(B)) * 1e-12, 1e-12);
    return std::fabs(A - B) <= eps;
}

TXSpan TChartSelection::Band() const {
    // A default TXSpan is {0,-1}, which is empty.
    if (std::isnan(FStart) || std::isnan(FStop) || SameXValue(FStart, FStop)) return {};
    const int a = FProject(FStart), b = FProject(FStop);
    return {std::min(a, b), std::max(a, b)};
}

void TChartSelection::Change(double Start, double Stop) {
    const TXSpan before = Band();
    FStart = Start;
    FStop = Stop;
    const TXSpan after = Band();
    if (!before.Empty()) FRepaint(before);
    if (!after.Empty() && after != before) FRepaint(after);
}

void TChartSelection::Set(double Start, double Stop) { Change(Start, Stop); }

void TChartSelection::Clear() {
    FDragging = false;
    Change(NaN, NaN);
}

void TChartSelection::Press(double X, bool OnStart, bool OnStop) {
    FDragging = true;
    // Swapping the ends makes the old start the stop, the end DragTo moves; a press on the stop
    // leaves both ends as they are.
    if (OnStart) Change(FStop, FStart);
    else if (!OnStop) Change(X, X);
}

void TChartSelection::DragTo(double X) {
    if (FDragging) Change(FStart, X);
}

bool TChartSelection::Release() {
    FDragging = false;
    if (std::isnan(FStart) || std::isnan(FStop)) return false;
    // A press and release without a drag, e.g. both ends at 5, clears the selection yet still
    // returns true.
    if (SameXValue(FStart, FStop)) Change(NaN, NaN);
    else if (FStart > FStop) Change(FStop, FStart);
    return true;
}
