/*
 * Draws a layer as a tinted band across the full width of its parent track, between the track
 * values Start and Stop. A click inside that band opens the item's setup dialog. The track is the
 * parent item when it is a TPrintField; without one, nothing is drawn and no action is offered.
 */
#include "PrintCollectors.h"

#include "ClassRegistry.h"
#include "ItemSetup.h"

#include <QPainter>

namespace Plotmere {

void TPrintCollector::BuildTree(TTreeView& tree, QTreeWidgetItem* node) { tree.AddChild(node, PrintClassName(), 12, this); }

TPrintEditActions TPrintCollector::GetUserAction(TPrintView* view, int x, int y, Qt::KeyboardModifiers) {
    const TPrintField* field = Field();
    if (!view || !field) return {};
    // Only the vertical coordinate matters. The click is mapped back to millimetres and tested
    // against the band, whichever of Start and Stop is larger.
    const double mm = view->Device().PrjBack(double(x), double(y)).y;
    const double a = field->PrjVertValueToMM(FStart), b = field->PrjVertValueToMM(FStop);
    return mm >= std::min(a, b) && mm <= std::max(a, b) ? TPrintEditActions{saSetup} : TPrintEditActions{};
}

bool TPrintCollector::DoUserAction(TPrintView* view, TPrintEditActions, int x, int y, Qt::KeyboardModifiers shift) {
    // Repeats the hit test, so the actions argument is not used.
    if (GetUserAction(view, x, y, shift).Empty()) return false;
    if (TPrintDocument* doc = GetDocument()) doc->SetupItem(this);
    return true;
}

void TPrintCollector::Render(TRenderDevice& device) {
    const TPrintField* field = Field();
    if (!device.Canvas() || !field) return;
    QPainter& canvas = *device.Canvas();
    const QRect b = field->Bounds();
    // Sorting the values first gives the same band whether Start or Stop is the larger one.
    const double top = field->PrjVertValueToMM(std::min(FStart, FStop)), bottom = field->PrjVertValueToMM(std::max(FStart, FStop));
    canvas.save();
    // Tints what lies below; on white paper it shows ShownColor.
    device.SelectTint(FColor);
    device.Rectangle(b.left(), top, b.left() + b.width(), bottom);
    canvas.restore();
}

bool TPrintCollector::Setup(TRenderDevice* device) { return RunItemSetupDialog(*this, device); }

WK_REGISTER_CLASS(TPrintCollector)

}  // namespace Plotmere
