#pragma once
// The series of a chart in painting order, and the one place that frees them.
#include <QPoint>
#include <vector>

#pragma GCC visibility push(default)

class TChartField;
class TChartFields;
class TGraphion;
class TScale;
class TSeries;

// Owns the series listed. A listed series is a Qt child of the chart (so
// that it goes with the chart's widget tree in a form) and is freed here:
// when dropped (Free) or when the list goes, detached from the chart first so
// that it does not reach back into it. A series freed by another owner (a
// form that owns it as a component) takes itself out through its chart's
// RemoveSeries before it goes.
class TChartSeriesList {
public:
    explicit TChartSeriesList(TGraphion& Chart) : FChart(Chart) {}
    ~TChartSeriesList() { FreeAll(); }
    TChartSeriesList(const TChartSeriesList&) = delete;
    TChartSeriesList& operator=(const TChartSeriesList&) = delete;

    // Lists a series at the end, taken from another chart's list; false when
    // null or listed already.
    bool Insert(TSeries* Series);
    // Gives a listed series back, no longer the chart's child; false when not listed.
    bool Remove(TSeries* Series);
    void Free(TSeries* Series);
    void FreeAll();
    // Frees the series whose field or value scale is gone; the others learn
    // the indexes of theirs (as they are stored).
    void FreeUnlinked(const TChartFields& Fields);

    // A press on a plot area: takes away the value label whose box it hit
    // (true), of the first series of the field that has one there.
    bool DeleteLabelAt(const TChartField& Field, QPoint At);
    // Offers a press to every series of the field drawn on a value scale;
    // true when one of them took it. A series that fails is passed by.
    bool MouseDown(const TChartField& Field, TScale* XScale, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                   QPoint At);

    int Count() const { return static_cast<int>(FItems.size()); }
    TSeries* At(int Index) const;
    const std::vector<TSeries*>& Items() const { return FItems; }
    std::vector<TSeries*>::const_iterator begin() const { return FItems.begin(); }
    std::vector<TSeries*>::const_iterator end() const { return FItems.end(); }

private:
    TGraphion& FChart;
    std::vector<TSeries*> FItems;
};

#pragma GCC visibility pop
