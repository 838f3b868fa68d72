/*
 * Declares the correlation line and its storage: TPLPoint holds one (X, Y) pair,
 * TPLPointCollection creates and indexes them, and TPrintCorellationLine owns one such collection.
 * The collection is reached both untyped, for the Points property, and typed, through Points(). X
 * is in page millimetres and Y an index value; the line converts Y through a reference track
 * whenever it needs millimetres.
 */
#pragma once
// Correlation lines of a well-log document and their points.
#include "PrintFields.h"

#include <optional>

#pragma GCC visibility push(default)

namespace Plotmere {

// One node of a line; Assign copies both coordinates from another TPLPoint.
class TPLPoint : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(double X READ X WRITE SetX)
    Q_PROPERTY(double Y READ Y WRITE SetY)
public:
    Q_INVOKABLE explicit TPLPoint(TCollection* collection = nullptr) : TCollectionItem(collection) {}
    double X() const { return FX; }
    void SetX(double v) { FX = v; }
    double Y() const { return FY; }
    void SetY(double v) { FY = v; }
    void Assign(const TPersistent* source) override;

private:
    // X in page millimetres, Y an index value; both 0 until set.
    double FX = 0, FY = 0;
};

class TPLPointCollection : public TCollection {
    Q_OBJECT
public:
    // New items are created as TPLPoint through its meta-object.
    explicit TPLPointCollection(QObject* owner = nullptr) : TCollection(&TPLPoint::staticMetaObject, owner) {}
    // The line calls this only with indices from 0 to Count() - 1.
    TPLPoint* Point(int index) const { return ItemAs<TPLPoint>(index); }
};

// A line across tracks through points given as (mm from the page's left,
// index value), converted through the document's first track.
class TPrintCorellationLine : public TPrintItem {
    Q_OBJECT
    Q_PROPERTY(Colors::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(int PenWidth READ PenWidth WRITE SetPenWidth)
    Q_PROPERTY(TCollection* Points READ PointCollection)
public:
    Q_INVOKABLE explicit TPrintCorellationLine(QObject* owner = nullptr);
    TColor Color() const { return FColor; }
    void SetColor(TColor v) { FColor = v; }
    int PenWidth() const { return FPenWidth; }
    void SetPenWidth(int v) { FPenWidth = v; }
    // The same collection as Points(): this pointer serves the Points property, the reference
    // typed access.
    TCollection* PointCollection() const { return FPoints; }
    TPLPointCollection& Points() const { return *FPoints; }
    // The stored values as they are, Y not converted.
    TFloatPoint GetPoint(int index) const;
    void SetPoint(int index, const TFloatPoint& point);
    void AddPoint(double x, double value);
    // The point of a node in millimetres; nullopt without a reference track.
    std::optional<TFloatPoint> NodeMM(int index) const;
    // The index of the node under a window point, or -1.
    int GetNodeHit(TPrintView* view, const QPoint& point) const;

    void BuildTree(TTreeView& tree, QTreeWidgetItem* node) override;
    bool DoUserAction(TPrintView* view, TPrintEditActions actions, int x, int y, Qt::KeyboardModifiers shift) override;
    TPrintEditActions GetUserAction(TPrintView* view, int x, int y, Qt::KeyboardModifiers shift) override;
    bool IsPointInItem(const TFloatPoint& point) const override;
    void Prepare(TRenderDevice& device) override;
    void Render(TRenderDevice& device) override;
    bool Setup(TRenderDevice* device) override;

private:
    // Drawn with a pen at least 1 wide.
    TColor FColor = clNavy;
    int FPenWidth = 2;
    // Created in the constructor and never reassigned.
    TPLPointCollection* FPoints;
};

}  // namespace Plotmere

#pragma GCC visibility pop
