/*
 * Implements correlation lines whose points are stored as (millimetres from the page's left, index
 * value) pairs. Hit tests, bounds and drawing all go through NodeMM, which turns a point's index
 * value into vertical millimetres through the first track of the sketch document, so the line
 * follows that track's range and scale. Without such a track no node has a position: hits fail,
 * Prepare takes the base bounds and Render draws nothing. Dragging a node is handed to a move
 * action set as the document's current action.
 */
#include "PrintCorellationLines.h"

#include "ClassRegistry.h"
#include "ItemSetup.h"
#include "PrintLineActions.h"

#include <QPainter>
#include <cmath>

namespace Plotmere {

namespace {
// The reference track for every conversion: the document's first track when the document is a
// sketch document, otherwise nullptr.
TPrintField* SketchFirstField(const TPrintItem& item) {
    const auto* doc = qobject_cast<const TSketchDocument*>(item.GetDocument());
    return doc ? doc->FirstField() : nullptr;
}
}  // namespace

void TPLPoint::Assign(const TPersistent* source) {
    auto* p = qobject_cast<const TPLPoint*>(source);
    // A source of another kind goes to the base class's assignment.
    if (!p) return TCollectionItem::Assign(source);
    FX = p->FX;
    FY = p->FY;
}

TPrintCorellationLine::TPrintCorellationLine(QObject* owner) : TPrintItem(owner), FPoints(new TPLPointCollection(this)) {}

// Returns the raw stored values: y stays an index value, not millimetres.
TFloatPoint TPrintCorellationLine::GetPoint(int index) const {
    const TPLPoint* p = FPoints->Point(index);
    return {p->X(), p->Y()};
}

void TPrintCorellationLine::SetPoint(int index, const TFloatPoint& point) {
    TPLPoint* p = FPoints->Point(index);
    p->SetX(point.x);
    p->SetY(point.y);
}

// Appends a node; value is an index value, converted only when the line is measured or drawn.
void TPrintCorellationLine::AddPoint(double x, double value) {
    auto* p = qobject_cast<TPLPoint*>(FPoints->Add());
    p->SetX(x);
    p->SetY(value);
}

// Only y is converted: a point (40, 1500) becomes (40, field->PrjVertValueToMM(1500)).
std::optional<TFloatPoint> TPrintCorellationLine::NodeMM(int index) const {
    const TPrintField* field = SketchFirstField(*this);
    if (!field) return std::nullopt;
    const TPLPoint* p = FPoints->Point(index);
    return TFloatPoint{p->X(), field->PrjVertValueToMM(p->Y())};
}

// Tests in window pixels: each node's square of ±1 mm around it is projected through the view's
// device, and the first node in point order whose square holds the point wins; -1 without a view
// or a hit.
int TPrintCorellationLine::GetNodeHit(TPrintView* view, const QPoint& point) const {
    if (!view) return -1;
    for (int i = 0; i < FPoints->Count(); ++i) {
        const std::optional<TFloatPoint> p = NodeMM(i);
        if (p && view->Device().GetAbsPrjRect(p->x - 1, p->y - 1, p->x + 1, p->y + 1).contains(point)) return i;
    }
    return -1;
}

void TPrintCorellationLine::BuildTree(TTreeView& tree, QTreeWidgetItem* node) {
    tree.AddChild(node, QStringLiteral("Линия"), 13, this);
}

// Only a node offers an action, moving it; the segments between nodes are not grabbed here.
TPrintEditActions TPrintCorellationLine::GetUserAction(TPrintView* view, int x, int y, Qt::KeyboardModifiers) {
    return GetNodeHit(view, QPoint(x, y)) >= 0 ? TPrintEditActions{saMove} : TPrintEditActions{};
}

// Sets a move action for the hit node as the document's current action; false when no node is hit
// or the line has no document.
bool TPrintCorellationLine::DoUserAction(TPrintView* view, TPrintEditActions, int x, int y, Qt::KeyboardModifiers) {
    const int node = GetNodeHit(view, QPoint(x, y));
    TPrintDocument* doc = GetDocument();
    if (node < 0 || !doc) return false;
    doc->SetCurAction(new TPrintMoveCorellationLineNodeAction(doc, this, node));
    return true;
}

// In millimetres: true only within 1 mm (strictly) of a node on both axes; segments between nodes
// do not count.
bool TPrintCorellationLine::IsPointInItem(const TFloatPoint& point) const {
    for (int i = 0; i < FPoints->Count(); ++i) {
        const std::optional<TFloatPoint> p = NodeMM(i);
        if (p && std::abs(p->x - point.x) < 1 && std::abs(p->y - point.y) < 1) return true;
    }
    return false;
}

void TPrintCorellationLine::Prepare(TRenderDevice&) {
    // The bounds convert each point's index through the reference track, as
    // the drawing does.
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    for (int i = 0; i < FPoints->Count(); ++i) {
        const std::optional<TFloatPoint> p = NodeMM(i);
        // All points convert through the same track, so a failure on the first means none
        // converts.
        if (!p) break;
        minX = any ? std::min(minX, p->x) : p->x;
        maxX = any ? std::max(maxX, p->x) : p->x;
        minY = any ? std::min(minY, p->y) : p->y;
        maxY = any ? std::max(maxY, p->y) : p->y;
        any = true;
    }
    if (!any) {
        FBounds = GetBounds();
        return;
    }
    // Rounded outward to whole millimetres: minX 12.3 and maxX 40.7 give left 12 and width 41 - 12
    // = 29.
    const int l = int(std::floor(minX)), t = int(std::floor(minY));
    FBounds = QRect(l, t, int(std::ceil(maxX)) - l, int(std::ceil(maxY)) - t);
}

void TPrintCorellationLine::Render(TRenderDevice& device) {
    // With a canvas and a reference track every NodeMM has a value, so the dereference below
    // holds.
    if (!device.Canvas() || !SketchFirstField(*this)) return;
    QPolygon points;
    for (int i = 0; i < FPoints->Count(); ++i) {
        const TFloatPoint p = *NodeMM(i);
        points << device.Prj(p.x, p.y);
    }
    QPainter& canvas = *device.Canvas();
    canvas.save();
    // A pen width below 1 is drawn as 1.
    canvas.setPen(QPen(ColorToQColor(FColor), std::max(FPenWidth, 1)));
    canvas.drawPolyline(points);
    canvas.restore();
    // Drawn after restore, so the selection marks use the painter's saved state, not the line's
    // pen.
    RenderSelection(device);
}

bool TPrintCorellationLine::Setup(TRenderDevice* device) { return RunItemSetupDialog(*this, device); }

WK_REGISTER_CLASS(TPrintCorellationLine)

}  // namespace Plotmere
