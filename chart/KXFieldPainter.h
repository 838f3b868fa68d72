#pragma once
// The picture of a field's plot area: the selection band, the grid after the
// X scale and the field's grid scale, the series, the chart's own painting
// (OnPaintField) and the value labels on top.
class QPainter;
class TChartField;
class TGraphion;

#pragma GCC visibility push(default)

// Paints the plot area of Field on DC. A part that fails leaves what was
// painted and the rest is still painted: a paint handler must not raise.
void PaintPlotArea(TGraphion& Chart, TChartField& Field, QPainter& DC);

#pragma GCC visibility pop
