/*
 * Provides a picture placed inside a track whose vertical place follows an index value instead of
 * a free position. Prepare lets the base image lay itself out, then moves the top of FBounds to
 * where the parent track maps FPosition. Render draws only on pages the picture reaches.
 * GetUserAction turns a click inside the picture into a move or setup request, and DoUserAction
 * starts a move by handing the document a move action.
 */
#include "PrintFieldImages.h"

#include "ClassRegistry.h"
#include "PrintCommentActions.h"

#include <algorithm>

namespace Plotmere {

void TPrintFieldImage::BuildTree(TTreeView& tree, QTreeWidgetItem* node) {
    const auto* doc = qobject_cast<const TSketchDocument*>(GetDocument());
    // When the document's data class is 0, the position is shown as a date-time; otherwise it is
    // shown as a number with at most two decimals.
    const QString position = doc && doc->DataClass() == 0 ? DateTimeToStr(FPosition) : FormatFloat(QStringLiteral("0.##"), FPosition);
    tree.AddChild(node, QStringLiteral("Изображение (") + position + QLatin1Char(')'), 6, this);
}

void TPrintFieldImage::Prepare(TRenderDevice& device) {
    TPrintImage::Prepare(device);
    if (const auto* field = qobject_cast<const TPrintField*>(GetParent())) {
        // The parent track maps the index value to millimetres from its client top, so the track
        // must have been prepared first.
        const double top = Round(field->PrjVertValueToMM(FPosition));
        // The value is clamped to ±1e7 mm before the int conversion, so a far-off index value
        // cannot overflow the int.
        FBounds.moveTop(int(std::clamp(top, -1e7, 1e7)));
    }
    // These flags are cleared on every prepare, whatever the base class set, so the picture is
    // driven only by the hit test below.
    SetStateFlag(psSelected, false);
    SetStateFlag(psSelectable, false);
    SetStateFlag(psCanSetup, false);
}

void TPrintFieldImage::Render(TRenderDevice& device) {
    // Pictures whose projected bounds miss the current page are skipped.
    if (device.PrjRect(FBounds).intersects(device.PageBounds)) TPrintImage::Render(device);
}

TPrintEditActions TPrintFieldImage::GetUserAction(TPrintView* view, int x, int y, Qt::KeyboardModifiers shift) {
    if (!view) return {};
    // The bounds are projected to view pixels, so x and y are compared in the view's own
    // coordinates.
    const QRect r = view->Device().GetAbsPrjRect(FBounds.left(), FBounds.top(), FBounds.left() + FBounds.width(),
                                                 FBounds.top() + FBounds.height());
    if (!r.contains(x, y)) return {};
    // A double-click or a Shift-click inside the picture asks for setup; any other click inside it
    // means move.
    if (view->InDoubleClick() || shift.testFlag(Qt::ShiftModifier)) return {saSetup};
    return {saMove};
}

bool TPrintFieldImage::DoUserAction(TPrintView* view, TPrintEditActions actions, int, int, Qt::KeyboardModifiers) {
    TPrintDocument* doc = GetDocument();
    // Only a move is handled here; a setup request returns false.
    if (!actions.Contains(saMove) || !doc || !view) return false;
    doc->SetCurAction(new TPrintMoveFieldImageAction(doc, this, &view->Device()));
    return true;
}

WK_REGISTER_CLASS(TPrintFieldImage)

}  // namespace Plotmere
