#pragma once
// The fields of a chart: the collection of fields, each field with its value
// scales, colours, grid and share of the chart, and the widgets it places.
#include "Components.h"
#include "Graphics.h"
#include "KXFieldControls.h"
#include "KXScale.h"
#include "KXScaleControl.h"
#include "KXSeries.h"

#include <QColor>
#include <QPen>
#include <memory>

#pragma GCC visibility push(default)

class TChartField;
class TGraphion;

// In a namespace of its own: an enumeration the meta-object system knows by
// its names, so that form texts store and read the chart's orientation.
namespace KXChart {
Q_NAMESPACE
enum TChartOrientation { coVertical, coHorizontal };
Q_ENUM_NS(TChartOrientation)
}  // namespace KXChart

using KXChart::TChartOrientation;
using enum KXChart::TChartOrientation;

// The value scales of one field.
class TScales : public TCollection {
    Q_OBJECT
public:
    explicit TScales(TChartField* Field);
    TScale* Add() override;
    TScale* Items(int Index) const { return ItemAs<TScale>(Index); }
    int IndexOf(const TScale* Scale) const;
    TScale* FindItemID(int ID) const { return qobject_cast<TScale*>(TCollection::FindItemID(ID)); }
    void Move(int From, int To);
    void SetOrientation(TChartOrientation Value);
    TChartField* Field() const { return FField; }
    TGraphion* Chart() const;
    void Refresh() { Update(nullptr); }

protected:
    // Collection changed: strips parented, orientation applied, the chart told.
    void Update(TCollectionItem* Item) override;

private:
    TChartField* FField;
};

// One field of a chart: a track with its own value scales, colour, grid and
// share of the chart's room.
class TChartField : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(double Percents READ Percents WRITE SetPercents)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(Colors::TColor Color READ ColorValue WRITE SetColorValue)
    Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
    Q_PROPERTY(TPen* GridPen READ GridPenObject WRITE SetGridPenObject)
    Q_PROPERTY(TCollection* Scales READ ScalesCollection)
    Q_PROPERTY(int GridIndex READ GridIndex WRITE SetGridInd)
    Q_PROPERTY(bool ShowSubGrid READ ShowSubGrid WRITE SetShowSubGrid)
    Q_PROPERTY(int Size READ Size WRITE SetSize STORED false)
public:
    Q_INVOKABLE explicit TChartField(TCollection* Collection = nullptr);
    ~TChartField() override;

    void Assign(const TChartField& Source);
    void Assign(const TPersistent* Source) override;
    // Creates the field's panel, plot area and splitter in its chart (once).
    void Attach(TGraphion* Chart);
    TCollection* ScalesCollection() const { return FScales.get(); }
    TPen* GridPenObject() const { return FGridPenObj; }
    void SetGridPenObject(TPen* Value) { FGridPenObj->Assign(Value); }
    TColor ColorValue() const { return FColor; }
    // A colour of its own: the field no longer follows its chart's.
    void SetColorValue(TColor Value);
    // While set (the default) the field, its plot area and its strips take
    // the chart's colour, now and whenever the chart's colour changes.
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    // The chart's colour taken, for a field that follows it.
    void ParentColorChanged();
    // A field that follows its chart stores no colour of its own.
    Q_INVOKABLE bool IsColorStored() const { return !FParentColor; }
    TSeries* FindSeries(const QVariant& ID) const;
    void Lock();
    void Unlock();
    void Repaint();
    void PaintRequest(QPainter& DC);
    void PaintIcon(QPainter& DC, const QRect& Box) const;
    // Gives each value scale the field's length and sums the thickness of the visible ones.
    int GetSumOffset();
    // Places the value strips and the plot area for the indent the widest field sets.
    void ArrangeScales(int MaxOffset);

    TGraphion* Chart() const { return FChart; }
    TFieldClientBox* Client() const { return FClient; }
    TFieldControl* Control() const { return FControl.get(); }
    TKXSplitter* Splitter() const { return FSplitter.get(); }
    TScales& Scales() { return *FScales; }
    const TScales& Scales() const { return *FScales; }
    double Percents() const { return FPercents; }
    void SetPercents(double Value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    QColor Color() const { return ColorToQColor(FColor); }
    void SetColor(const QColor& Value);
    QPen GridPen() const { return FGridPenObj->ToQPen(); }
    void SetGridPen(const QPen& Value);
    int GridIndex() const;
    // The value scale the grid follows, or null.
    TScale* GridScale() const { return FScales->FindItemID(FGridID); }
    void SetGridInd(int Value);
    bool ShowSubGrid() const { return FShowSubGrid; }
    void SetShowSubGrid(bool Value);
    int Size() const;
    void SetSize(int Value);
    int SpacePos() const { return FSpacePos; }

private:
    friend class TChartFields;
    friend class TGraphion;
    TGraphion* FChart = nullptr;
    // The panel and the splitter are owned by the field; the chart parents them
    // for showing only (deleting a Qt child takes it out of its parent, and the
    // chart frees its fields before its widget part goes).
    std::unique_ptr<TFieldControl> FControl;
    std::unique_ptr<TKXSplitter> FSplitter;
    // A Qt child of the panel, freed with it.
    TFieldClientBox* FClient = nullptr;
    TPen* FGridPenObj;  // a Qt child of the field
    // Owned here, though a collection is also a Qt child of its owner: freed
    // first, it leaves the field. Declared after the panel, so freed before
    // it: the scales' strips stand in the panel.
    std::unique_ptr<TScales> FScales;
    double FPercents = 1;
    // The grid follows the value scale with collection ID 0 (the field's first) until set.
    int FGridID = 0;
    int FSpacePos = 0;
    bool FShowSubGrid = false;
    QString FCaption = QStringLiteral("Field");
    TColor FColor = clWhite;
    bool FParentColor = true;
};

class TChartFields : public TCollection {
    Q_OBJECT
public:
    explicit TChartFields(TGraphion* Chart);
    TChartField* Add() override;
    TChartField* Items(int Index) const { return ItemAs<TChartField>(Index); }
    int IndexOf(const TChartField* Field) const { return Field && Field->Collection() == this ? Field->Index() : -1; }
    TChartField* FindItemID(int ID) const { return qobject_cast<TChartField*>(TCollection::FindItemID(ID)); }
    void Move(int From, int To);
    void ArrangeScales(int MaxOffset);
    void Lock();
    void Unlock();
    // The field a value scale belongs to, or null.
    TChartField* ScaleField(const TScale* Scale) const;
    // Every value scale hidden when any is visible, else every one shown.
    void HideScales();
    void SetGridColor(const QColor& Value);
    // The chart's colour to every field that follows it.
    void ParentColorChanged();
    // Applies the collection to the chart now.
    void Refresh() { Update(nullptr); }

protected:
    void Update(TCollectionItem* Item) override;

private:
    TGraphion* FChart;
};

#pragma GCC visibility pop
