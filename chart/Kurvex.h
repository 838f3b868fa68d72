#pragma once
// The multi-track chart: fields side by side or stacked, one shared X scale
// (time or depth), value scales per field, series, value labels and the legend.
#include "Controls.h"
#include "ExtCtrls.h"
#include "Graphics.h"
#include "KXPointArrays.h"
#include "KXChartFields.h"
#include "KXLegend.h"
#include "KXScale.h"
#include "KXScaleControl.h"
#include "KXSelection.h"
#include "KXSeries.h"
#include "KXSeriesList.h"

#include <QColor>
#include <QPen>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;

#pragma GCC visibility push(default)

class TChartField;
class TLinePath;

using TPaintFieldEvent = std::function<void(TChartField* Field, QPainter& DC)>;
using TFieldMouseDownEvent =
    std::function<bool(TChartField* Field, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TFieldMouseMoveEvent = std::function<bool(TChartField* Field, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TFieldMouseUpEvent = TFieldMouseDownEvent;

class TGraphion : public TControl, public IKXLoading {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TPanel::TBevelCut BevelInner READ BevelInner WRITE SetBevelInner)
    Q_PROPERTY(TPanel::TBevelCut BevelOuter READ BevelOuter WRITE SetBevelOuter)
    Q_PROPERTY(int BevelWidth READ BevelWidth WRITE SetBevelWidth)
    Q_PROPERTY(TPanel::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
    Q_PROPERTY(KXChart::TChartOrientation Orientation READ Orientation WRITE SetOrientation)
    Q_PROPERTY(TCollection* Fields READ FieldsCollection)
    Q_PROPERTY(TScale* XScale READ XScale)
    Q_PROPERTY(bool ShowCheckboxes READ ShowCheckboxes WRITE SetShowCheckboxes)
public:
    Q_INVOKABLE explicit TGraphion(QObject* AOwner = nullptr);
    ~TGraphion() override;

    // --- loading from a stream ---
    bool IsComponentLoading() const override { return IsLoading(); }
    void Loaded() override;
    void GetChildren(const std::function<void(TComponentBase*)>& proc, TComponentBase* root) override;
    TCollection* FieldsCollection() const { return FFields.get(); }

    void Assign(const TGraphion& Source);
    void InsertSeries(TSeries* Series);
    void RemoveSeries(TSeries* Series);
    void InsertS(TSeries* Series);
    void RemoveS(TSeries* Series);
    TSeries* GetSeries(int Index) const { return FSeriesList.At(Index); }
    int GetSeriesCount() const { return FSeriesList.Count(); }
    TChartField* GetScaleField(const TScale* Scale) const;
    void GetScaleSeries(const TScale* Scale, std::vector<TSeries*>& Series) const;
    void FreeUnlinkedSeries();
    void New();
    void ForceRepaint();
    // The X window moved: the X strip and the plot areas repaint, the value strips do not.
    void XScaleChanged();
    void SeriesPaintRequest(TSeries* Series);
    void Changed();
    void Lock();
    void Unlock();
    bool Locked() const { return FLockLevel > 0; }
    void ClearLabels();
    // Every value scale hidden when any is visible, else every one shown.
    void HideScales();
    // Frees a field of this chart with its scales and series; the last field
    // stays (false then, as for a field of another chart).
    bool DeleteField(TChartField* Field);
    // The scale's range fitted to the data of the first of its series that
    // has any, then a repaint.
    void FitScale(TScale* Scale);
    void SetOrientation(TChartOrientation Value);
    TChartOrientation Orientation() const { return FOrientation; }
    void SetSelectionMode(bool Value) { FSelectionMode = Value; }
    bool SelectionMode() const { return FSelectionMode; }
    // A prompt at the chart's top-left corner that stays until it is cleared
    // (an empty text), wherever the mouse is.
    void SetPrompt(const QString& Text);
    QString Prompt() const;
    QWidget* PromptControl() const;
    double SelectionStart() const { return FSelection.Start(); }
    double SelectionStop() const { return FSelection.Stop(); }
    const TChartSelection& Selection() const { return FSelection; }
    void SetSelection(double Start, double Stop);
    int GetX(int X, int Y) const { return FOrientation == coHorizontal ? X : Y; }
    double GetXValue(int X, int Y) const;
    bool IsCursorOverValue(int X, int Y, double Value) const;
    void PrjSeries(TScale* Scale, double A, double B, const double* X, const double* Y, int Count, QPoint* Points) const;
    // The same projection in floating point and without the clamp: plot-area coordinates
    // (PX across, PY down), NaN where Y is NaN. Drawn through a TLinePath they give the
    // true line however far its points lie outside the plot area.
    void PrjSeriesValues(TScale* Scale, double A, double B, const double* X, const double* Y, int Count, double* PX,
                         double* PY) const;
    // Appends the points (X, Y) so projected to a path begun on the series' plot area: the
    // true line, broken at NaN, clipped where it leaves the area.
    void AddSeriesPath(TLinePath& Path, TScale* Scale, double A, double B, const double* X, const double* Y,
                       int Count) const;
    QColor GetGridColor() const;
    void SetGridColor(const QColor& Value);
    void SetLegend(TGraphionLegend* Control);
    TGraphionLegend* Legend() const { return FLegendControl; }
    bool ShowCheckboxes() const { return FShowCheckboxes; }
    void SetShowCheckboxes(bool Value);

    TChartFields& Fields() { return *FFields; }
    const TChartFields& Fields() const { return *FFields; }
    QColor QtColor() const { return ColorToQColor(Color()); }
    TScale* XScale() const { return FXScale; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    int BorderWidth() const { return FFrame.BorderWidth; }
    void SetBorderWidth(int Value);
    // The panel's bevels and border line around the fields (none by default).
    TPanel::TBevelCut BevelInner() const { return FFrame.Inner; }
    void SetBevelInner(TPanel::TBevelCut Value);
    TPanel::TBevelCut BevelOuter() const { return FFrame.Outer; }
    void SetBevelOuter(TPanel::TBevelCut Value);
    int BevelWidth() const { return FFrame.BevelWidth; }
    void SetBevelWidth(int Value);
    TPanel::TBorderStyle BorderStyle() const { return FFrame.Border; }
    void SetBorderStyle(TPanel::TBorderStyle Value);

    // A strip changed its thickness: lay out again unless a layout is running.
    void RequestRealign();
    void MarkSetPercents() { FSetPercents = true; }
    // A caption of the chart, a field, a scale or a series changed.
    void TextChanged(QObject* Obj);
    // Sends a chart message (CM_CHARTCHANGED ...) to the legend.
    void NotifyLegend(int Message, QObject* Obj = nullptr);

    // Handlers of the plot areas.
    void FieldPaintRequest(TChartField* Field, QPainter& DC);
    void FieldMouseDown(TChartField* Field, Qt::MouseButton Button, Qt::MouseButtons Buttons,
                        Qt::KeyboardModifiers Shift, int X, int Y);
    void FieldMouseMove(TChartField* Field, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y,
                        bool Captured);
    void FieldMouseUp(TChartField* Field, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // A wheel over a plot area slides the X window; 120 units of Delta are one notch.
    void FieldWheel(const QPoint& Delta);

    TPaintFieldEvent OnPaintField;
    TFieldMouseDownEvent OnMouseDown;
    TFieldMouseUpEvent OnMouseUp;
    TFieldMouseMoveEvent OnMouseMove;
    std::function<void()> OnSelectionChanged;
    std::function<void()> OnChangeOrientation;
    std::function<void()> OnChangeCaption;

protected:
    // The chart's layout, run by TControl's Realign (so that its holds,
    // DisableAlign and Lock, hold it): the X strip, the fields with their
    // splitters by their shares, and the strips and plot area of each field.
    void AlignControls() override;
    void paintEvent(QPaintEvent*) override;
    void ColorChanged() override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    // A right click on the panel outside the fields opens the chart's popup menu for the panel.
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    friend class TChartFields;
    friend class TChartField;
    friend class TScales;
    void ArrangeFields();
    // The indent of the value strips that the widest field sets.
    int FieldsMargin();
    QRect InnerRect() const;
    // The frame around the fields changed its width or look.
    void FrameChanged();
    // Paints the plot areas again along a span of X pixels.
    void RepaintXSpan(TXSpan Span);

    QPointer<TGraphionLegend> FLegendControl;
    // The series shown, in painting order; the list owns them.
    TChartSeriesList FSeriesList{*this};
    int FLockLevel = 0;
    bool FShowCheckboxes = false;
    bool FSelectionMode = false;
    QLabel* FPrompt = nullptr;  // a Qt child, made on first use
    TChartSelection FSelection;
    // Owned here; its collection makes it a Qt child as well, but it is freed
    // first, in the destructor, while the chart is still whole.
    std::unique_ptr<TChartFields> FFields;
    bool FSetPercents = false;
    TChartOrientation FOrientation = coHorizontal;
    TScale* FXScale = nullptr;
    QString FCaption;
    TPanelFrame FFrame{TPanel::bvNone, TPanel::bvNone};
    bool FDestroying = false;
};

#pragma GCC visibility pop
