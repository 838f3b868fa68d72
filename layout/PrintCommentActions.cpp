// Mouse actions of the index-anchored items: moving comments and track
// pictures, and adding layers.
#include "PrintCommentActions.h"

#include "PrintCollectors.h"
#include "PrintComments.h"
#include "PrintFieldImages.h"

#include <QPointer>

namespace Plotmere {

// Maps the window point to millimetres once, then walks the whole item tree from the document,
// testing each track's Bounds with the right and bottom edges excluded. Because a child is tested
// after its parent, the last match is the deepest track that contains the point.
TPrintField* FieldAt(TPrintView* view, const QPoint& point) {
    if (!view || !view->Document()) return nullptr;
    const TFloatPoint mm = view->Device().PrjBack(double(point.x()), double(point.y()));
    TPrintField* found = nullptr;
    // The innermost track: children are visited after their parents.
    std::function<void(TPrintItem*)> walk = [&](TPrintItem* item) {
        if (auto* field = qobject_cast<TPrintField*>(item)) {
            const QRect b = field->Bounds();
            if (mm.x >= b.left() && mm.x < b.left() + b.width() && mm.y >= b.top() && mm.y < b.top() + b.height())
                found = field;
        }
        for (TPrintItem* child : item->Items()) walk(child);
    };
    walk(view->Document());
    return found;
}

namespace {
// Starts from the item's parent, skipping the item itself, so a comment under a comments root
// finds the track above that root.
TPrintField* FieldAncestor(const TPrintItem* item) {
    for (TPrintItem* p = item ? item->GetParent() : nullptr; p; p = p->GetParent())
        if (auto* field = qobject_cast<TPrintField*>(p)) return field;
    return nullptr;
}
}  // namespace

// ---- moving ----

TPrintMoveCommentAction::TPrintMoveCommentAction(TPrintDocument* document, TPrintItem* item, TRenderDevice* device)
    : TPrintAction(TPrintEditActions{saMove}, document), FItem(item), FDevice(device) {
    // Only the ID is kept for undo and redo, which look the item up again by that ID.
    FIDPos.ID = item->ID();
}

QRect TPrintMoveCommentAction::ItemRect() const {
    auto* comment = qobject_cast<TPrintComment*>(FItem.data());
    // Empty when the item is gone (the QPointer turns null), is not a comment, or no view has been
    // set yet.
    return comment && FView ? comment->GetAbsBounds(FView->Device()) : QRect();
}

TFloatPoint TPrintMoveCommentAction::ReadPosition(TPrintItem& item) const {
    auto& comment = static_cast<TPrintComment&>(item);
    return {comment.XOffset(), comment.YOffset()};
}

void TPrintMoveCommentAction::ApplyPosition(TPrintItem& item, const TFloatPoint& position) {
    auto& comment = static_cast<TPrintComment&>(item);
    comment.SetXOffset(position.x);
    comment.SetYOffset(position.y);
    FDocument->Changed(dcDisposition);
}

void TPrintMoveCommentAction::MouseDown(TPrintView* view, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    if (button != Qt::LeftButton) {
        if (view) view->HideFrames();
        Cancel();
        return;
    }
    FView = view;
    // FPrevPos is the press point; the frame is always drawn at ItemRect shifted by -FOffset.
    FPrevPos = QPoint(x, y);
    FOffset = QPoint();
    FDown = true;
    view->Device().ShowFrame(ItemRect(), view->ClientArea());
    view->FramesChanged();
}

void TPrintMoveCommentAction::MouseMove(TPrintView* view, Qt::KeyboardModifiers, int x, int y) {
    if (!FDown || view != FView) return;
    // The frame at the old offset is drawn again before the new one, pairing the calls as
    // ToggleBand does.
    view->Device().ShowFrame(ItemRect().translated(-FOffset), view->ClientArea());
    // Press at (100,50) and mouse at (110,45) give FOffset (-10,5), which moves the frame by
    // (+10,-5).
    FOffset = FPrevPos - QPoint(x, y);
    view->Device().ShowFrame(ItemRect().translated(-FOffset), view->ClientArea());
    view->FramesChanged();
}

void TPrintMoveCommentAction::MouseUp(TPrintView* view, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    if (!FDown) return;
    if (view) view->HideFrames();
    FDown = false;
    // A release with no movement, or with another button, cancels, so no undo step is recorded.
    if (button != Qt::LeftButton || FOffset.isNull()) Cancel();
    else Finish();
}

void TPrintMoveCommentAction::Finish() {
    TPrintField* field = FieldAncestor(FItem);
    if (!FItem || !field || !FView) {
        Cancel();
        return;
    }
    // The moved frame's top-left is mapped back to millimetres. Its x becomes an offset from the
    // track's left edge, and its y becomes a track value, keeping the item anchored to the index.
    // For example, a frame at 35 mm over a track starting at 20 mm gives an x offset of 15.
    const QPoint moved = ItemRect().translated(-FOffset).topLeft();
    const TFloatPoint mm = FView->Device().PrjBack(double(moved.x()), double(moved.y()));
    // The old position is read before TPrintAction::Finish, and the new one is applied after it.
    FIDPos.Position = ReadPosition(*FItem);
    FIDPos.NewPos = {mm.x - field->Bounds().left(), field->PrjVertMMToValue(mm.y)};
    TPrintAction::Finish();
    Apply(FIDPos.NewPos);
}

void TPrintMoveCommentAction::Apply(const TFloatPoint& position) {
    // Nothing happens if no item with the recorded ID exists any more.
    if (TPrintItem* item = FDocument->FindItem(FIDPos.ID)) ApplyPosition(*item, position);
}

void TPrintMoveCommentAction::Undo() {
    TPrintAction::Undo();
    Apply(FIDPos.Position);
}

void TPrintMoveCommentAction::Redo() {
    TPrintAction::Redo();
    Apply(FIDPos.NewPos);
}

QRect TPrintMoveFieldImageAction::ItemRect() const {
    if (!FItem || !FView) return {};
    const QRect b = FItem->Bounds();
    return FView->Device().GetAbsPrjRect(b.left(), b.top(), b.left() + b.width(), b.top() + b.height());
}

TFloatPoint TPrintMoveFieldImageAction::ReadPosition(TPrintItem& item) const {
    // A track picture keeps x as the integer Left and y as its Position; ApplyPosition rounds x
    // back to an integer.
    return {double(item.Left()), static_cast<TPrintFieldImage&>(item).Position()};
}

void TPrintMoveFieldImageAction::ApplyPosition(TPrintItem& item, const TFloatPoint& position) {
    item.SetLeft(int(Round(position.x)));
    static_cast<TPrintFieldImage&>(item).SetPosition(position.y);
    FDocument->Changed(dcContents);
}

// ---- adding ----

void TPrintAddItemAction::Added(TPrintItem* item) {
    FID = item->ID();
    FParentID = item->GetParent() ? item->GetParent()->ID() : QUuid();
    // A text snapshot taken when the item is added, from which Redo rebuilds it.
    FText = item->GetAsText();
    FDocument->Changed(dcContents);
}

void TPrintAddItemAction::Undo() {
    TPrintAction::Undo();
    // Deleting the result of a failed lookup deletes a null pointer, which does nothing.
    delete FDocument->FindItem(FID);
    FDocument->Changed(dcContents);
}

void TPrintAddItemAction::Redo() {
    TPrintAction::Redo();
    TPrintItem* parent = FDocument->FindItem(FParentID);
    // Redo must find the parent again by its recorded ID; if it cannot, nothing is rebuilt.
    if (!parent) return;
    // Released from the unique_ptr, so from here on the item lives under its parent.
    ItemFromText(FText).release()->SetParent(parent);
    FDocument->Changed(dcContents);
}

void TPrintAddCollectorAction::ToggleBand() {
    if (!FView || !FField) return;
    const QRect b = FField->Bounds();
    const QRect track = FView->Device().GetAbsPrjRect(b.left(), b.top(), b.left() + b.width(), b.top() + b.height());
    // The band spans the track's full screen width between the press row and the current row,
    // whichever way the drag goes.
    const QRect band(QPoint(track.left(), std::min(FStartY, FLastY)), QPoint(track.right(), std::max(FStartY, FLastY)));
    FView->Device().ShowFrame(band, FView->ClientArea());
    FView->FramesChanged();
}

void TPrintAddCollectorAction::MouseDown(TPrintView* view, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    // Only a left press over a track starts the action; anything else cancels it.
    FField = button == Qt::LeftButton ? FieldAt(view, QPoint(x, y)) : nullptr;
    if (!FField) {
        if (view) view->HideFrames();
        Cancel();
        return;
    }
    FView = view;
    FStartY = FLastY = y;
    ToggleBand();
}

void TPrintAddCollectorAction::MouseMove(TPrintView* view, Qt::KeyboardModifiers, int, int y) {
    if (!FField || view != FView) return;
    ToggleBand();
    FLastY = y;
    ToggleBand();
}

void TPrintAddCollectorAction::MouseUp(TPrintView* view, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    if (view) view->HideFrames();
    FLastY = y;
    // A drag that ends on the starting row adds nothing.
    if (!FField || button != Qt::LeftButton || FLastY == FStartY) {
        Cancel();
        return;
    }
    // Both rows are mapped back at the release column, and the upper screen row becomes Start.
    const double upper = FView->Device().PrjBack(double(x), double(std::min(FStartY, FLastY))).y;
    const double lower = FView->Device().PrjBack(double(x), double(std::max(FStartY, FLastY))).y;
    // Created with the track as owner, so it already has a parent when Added records its parent ID
    // and text.
    auto* layer = new TPrintCollector(FField);
    layer->SetStart(FField->PrjVertMMToValue(upper));
    layer->SetStop(FField->PrjVertMMToValue(lower));
    TPrintAction::Finish();
    Added(layer);
}

}  // namespace Plotmere
