#pragma once
// The widgets of one chart field: the panel that holds the field's value
// strips, and the plot area inside it that passes paint and mouse to the chart.
#include "KXScaleControl.h"

#include <QWidget>

#pragma GCC visibility push(default)

class QContextMenuEvent;
class TChartField;
class TComponent;
class TGraphion;

// The panel of one field: the indent and the value strips; the plot area inside.
class TFieldControl : public QWidget {
    Q_OBJECT
public:
    TFieldControl(QWidget* Parent, TChartField* Field);
    TChartField* Field() const { return FField; }
    void Lock() { ++FLockCount; }
    void Unlock();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TChartField* FField;
    int FLockCount = 0;
};

// The plot area of one field.
class TFieldClientBox : public TFastControl {
    Q_OBJECT
public:
    TFieldClientBox(QWidget* Parent, TFieldControl* Field);
    TGraphion* GetChart() const;
    TChartField* GetField() const;
    // The plot area's popup menu is its chart's.
    TComponent* PopupMenu() const;

protected:
    void PaintOn(QPainter& DC) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    // A right click opens the chart's popup menu for this plot area.
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    TFieldControl* FField;
};

// Opens a chart's popup menu (when it pops up by itself) for a right click on
// one of its controls; else the click goes on to the parent.
void PopupChartMenu(QWidget* Control, TComponent* Menu, QContextMenuEvent* e);

#pragma GCC visibility pop
