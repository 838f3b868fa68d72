#pragma once
// Where the values of a series land in a plot area: X along the chart's X
// scale, Y along the series' value scale, both through Y' = A × Y + B (A = 0
// counts as 1). Horizontal: X runs across the plot area, Y down it.
class QPoint;
class TLinePath;
class TScale;

#pragma GCC visibility push(default)

// Whole pixels, clamped to a band around the plot area; NaN Y lies just outside it.
void ProjectSeriesPoints(const TScale& XScale, const TScale& Scale, bool Horizontal, double A, double B,
                         const double* X, const double* Y, int Count, QPoint* Points);
// Floating point and without the clamp (PX across, PY down), NaN where Y is NaN.
void ProjectSeriesValues(const TScale& XScale, const TScale& Scale, bool Horizontal, double A, double B,
                         const double* X, const double* Y, int Count, double* PX, double* PY);
// Appends the points so projected to a path begun on the plot area.
void AddProjectedPath(TLinePath& Path, const TScale& XScale, const TScale& Scale, bool Horizontal, double A, double B,
                      const double* X, const double* Y, int Count);

#pragma GCC visibility pop
