#pragma once
// The X-range selection of a chart: its two ends, the drag of one end with
// the mouse, and the band it paints across the plot areas. A change repaints
// the band it leaves and the band it makes, not the whole chart.
#include <QColor>
#include <functional>
#include <limits>

#pragma GCC visibility push(default)

// Pixels within which the cursor counts as over an end of the X-range selection.
extern int SelectionSensitivity;
// Colour of the X-range selection band.
extern QColor SelectionColor;

// Whether two X values count as the same end of a selection.
bool SameXValue(double A, double B);

// Pixels Lo..Hi along the X axis of the plot areas; empty when Hi < Lo.
struct TXSpan {
    int Lo = 0;
    int Hi = -1;
    bool Empty() const { return Hi < Lo; }
    bool operator==(const TXSpan&) const = default;
};

class TChartSelection {
public:
    // Project: an X value to its pixel along the plot areas (as the X scale
    // has it now). Repaint: asks for a span of those pixels to be painted again.
    TChartSelection(std::function<int(double)> Project, std::function<void(TXSpan)> Repaint)
        : FProject(std::move(Project)), FRepaint(std::move(Repaint)) {}

    double Start() const { return FStart; }
    double Stop() const { return FStop; }
    // Between a press that began a drag and its release (or a Clear).
    bool Dragging() const { return FDragging; }
    // The pixels of the band: empty while an end is unset or both ends coincide.
    TXSpan Band() const;

    void Set(double Start, double Stop);
    void Clear();
    // A left press at the value X: on the start the start becomes the
    // dragged end, on the stop the stop does; elsewhere a new selection
    // begins at X. The stop is the end a drag moves.
    void Press(double X, bool OnStart, bool OnStop);
    void DragTo(double X);
    // The drag ends. A selection with both ends set is put in order (none
    // when they coincide) and true returned: the selection changed.
    bool Release();

private:
    void Change(double Start, double Stop);

    std::function<int(double)> FProject;
    std::function<void(TXSpan)> FRepaint;
    double FStart = std::numeric_limits<double>::quiet_NaN();
    double FStop = std::numeric_limits<double>::quiet_NaN();
    bool FDragging = false;
};

#pragma GCC visibility pop
