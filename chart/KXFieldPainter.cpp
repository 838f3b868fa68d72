/*
 * Paints a field's plot area in layers: the selection band and the grid, then each series assigned
 * to the field, then the chart's OnPaintField handler, then the series' labels. Each layer runs in
 * its own try block, so a std::exception in one layer is logged through DebugOutput and the later
 * layers still paint. Labels are gathered while the series paint and placed last, sorted left to
 * right, so they lie above every curve.
 */
#include "KXFieldPainter.h"

#include "DebugOutput.h"
#include "KXDirectPixels.h"
#include "KXLabelPlacement.h"
#include "Kurvex.h"

#include <QPainter>
#include <algorithm>
#include <exception>
#include <vector>

namespace {
const QColor InfoBkColor(0xFF, 0xFF, 0xE1);

// A part of the picture failed: it stays as far as it got, and the field paints on.
void PaintFailed(const char* Part, const std::exception& e) {
    DebugOutput(QStringLiteral("TGraphion.FieldPaintRequest: %1: %2").arg(QLatin1String(Part), QString::fromUtf8(e.what())));
}

void PaintGrid(const TGraphion& Chart, const TChartField& Field, QPainter& DC, const QSize& Area) {
    TScale* grid = Field.GridScale();
    // Without a grid scale, or with one that is not ready, neither grid lines nor sub-grid lines
    // are drawn.
    if (!grid || !grid->Correct()) return;
    TScale* xscale = Chart.XScale();
    const bool horizontal = Chart.Orientation() == coHorizontal;
    // The lines of the grid, gathered first: they are all drawn in one colour,
    // the solid ones and the dotted ones each at once.
    std::vector<QLine> solid, dotted;
    const int xExtent = horizontal ? Area.width() : Area.height();
    const int xOffset = xscale->Offset();
    // X marks are in scale coordinates. Subtracting the scale's Offset moves them into the plot
    // area, and the predicate keeps only marks inside it, both ends included.
    xscale->WalkMarks([&](int p) { return p - xOffset >= 0 && p - xOffset <= xExtent; },
                      [&](int p) {
                          const int q = p - xOffset;
                          solid.push_back(horizontal ? QLine(q, 0, q, Area.height()) : QLine(0, q, Area.width(), q));
                      });
    const int vExtent = horizontal ? Area.height() : Area.width();
    const bool log = grid->StepType() == sttLogarithmic;
    grid->WalkMarks([&](int p) { return p >= 0 && p <= vExtent; },
                    [&](int p) {
                        solid.push_back(horizontal ? QLine(0, p, Area.width(), p) : QLine(p, 0, p, Area.height()));
                        if (!Field.ShowSubGrid()) return;
                        double mark = grid->CurrentMark();
                        // A logarithmic step draws one sub-line fewer. With 5 sub-ticks, a linear
                        // step gets 4 dotted lines and a logarithmic one gets 3.
                        const int n = grid->SubTicksCount() - (log ? 1 : 0);
                        for (int k = 1; k < n; ++k) {
                            // Sub-lines step backwards from the main mark just reached, filling
                            // the gap before it.
                            mark -= grid->SubStep();
                            const int sp = grid->GetMarkPos(mark);
                            dotted.push_back(horizontal ? QLine(0, sp, Area.width(), sp) : QLine(sp, 0, sp, Area.height()));
                        }
                    });
    auto draw = [&DC](const QPen& Pen, const std::vector<QLine>& Lines) {
        DC.setPen(Pen);
        if (DrawAxisLinesDirect(DC, Lines.data(), static_cast<int>(Lines.size()))) return;
        // One call a line: a dotted pattern starts again at each line.
        for (const QLine& l : Lines) DC.drawLine(l);
    };
    QPen dottedPen = Field.GridPen();
    // DrawAxisLinesDirect only accepts this pen while its dash offset is 0; otherwise the lines go
    // through drawLine.
    dottedPen.setStyle(Qt::DotLine);
    draw(Field.GridPen(), solid);
    // Solid lines go first, so the dotted sub-grid is drawn over them.
    draw(dottedPen, dotted);
}

void PaintLabels(const TGraphion& Chart, TLabelRefs& Labels, QPainter& DC, const QSize& Area) {
    // Labels reach TLabelPlacement from left to right. The stable sort keeps series order among
    // labels at the same x.
    std::stable_sort(Labels.begin(), Labels.end(),
                     [](const TChartLabel* a, const TChartLabel* b) { return a->Position.x() < b->Position.x(); });
    DC.setFont(Chart.XScale()->Font());
    const QFontMetrics fm(DC.font());
    TLabelPlacement placement(Area);
    for (TChartLabel* l : Labels) {
        DC.setPen(QPen(l->Color, 1, Qt::SolidLine));
        const QPoint pt = l->Position;
        const QRect box = placement.Place(pt, fm.boundingRect(l->Text).size());
        l->Size.setHeight(box.height());
        // The leader line runs from the labelled point to just outside the box's lower left
        // corner.
        DC.drawLine(pt, QPoint(box.left() - 1, box.bottom()));
        DC.setBrush(InfoBkColor);
        // The frame reaches one pixel past the text box on the left, the right and the bottom.
        DC.drawRect(QRect(QPoint(box.left() - 1, box.top()), QPoint(box.right() + 1, box.bottom() + 1)));
        DC.setPen(Qt::black);
        DC.drawText(box.adjusted(1, 1, -1, -1), Qt::AlignLeft | Qt::AlignTop, l->Text);
        // The placed box is written back into the label object.
        l->TextRect = box;
    }
}
}  // namespace

void PaintPlotArea(TGraphion& Chart, TChartField& Field, QPainter& DC) {
    // Nothing is painted until the X scale is ready, since every layer is positioned by it.
    if (!Chart.XScale()->Correct()) return;
    const QSize area = Field.Client()->size();
    const bool horizontal = Chart.Orientation() == coHorizontal;
    try {
        const TXSpan band = Chart.Selection().Band();
        if (!band.Empty()) {
            // The band spans Lo..Hi along X and the full depth of the area, plus one pixel before
            // 0.
            const QRect r = horizontal ? QRect(QPoint(band.Lo, -1), QPoint(band.Hi, area.height()))
                                       : QRect(QPoint(-1, band.Lo), QPoint(area.width(), band.Hi));
            DC.fillRect(r, SelectionColor);
        }
        PaintGrid(Chart, Field, DC, area);
    } catch (const std::exception& e) {
        PaintFailed("grid", e);
    }

    TLabelRefs labels;
    labels.reserve(100);
    const QRect clientRect(QPoint(0, 0), area);
    for (int i = 0; i < Chart.GetSeriesCount(); ++i) {
        TSeries* s = Chart.GetSeries(i);
        if (s->FieldID() != Field.ID()) continue;
        TScale* scale = nullptr;
        // A ScaleID of -1 paints the series with no scale. A series naming a scale the field lacks
        // is skipped.
        if (s->ScaleID() != -1) {
            scale = Field.Scales().FindItemID(s->ScaleID());
            if (!scale) continue;
        }
        // Saving and restoring around each series keeps one series' pen, brush or clip out of the
        // next, even when the series throws.
        DC.save();
        bool painted = true;
        try {
            // the plot area paints into Qt's buffer; an image is handed on when one is painted
            s->Paint(DC, scale, dynamic_cast<QImage*>(DC.device()));
        } catch (const std::exception& e) {
            PaintFailed("series", e);
            painted = false;
        }
        DC.restore();
        // Labels are only gathered from series that painted without an exception.
        if (!painted) continue;
        try {
            s->GetLabels(labels, scale, clientRect);
        } catch (const std::exception& e) {
            PaintFailed("labels of a series", e);
        }
    }
    if (Chart.OnPaintField) {
        DC.save();
        try {
            Chart.OnPaintField(&Field, DC);
        } catch (const std::exception& e) {
            PaintFailed("OnPaintField", e);
        }
        DC.restore();
    }
    try {
        PaintLabels(Chart, labels, DC, area);
    } catch (const std::exception& e) {
        PaintFailed("labels", e);
    }
}
