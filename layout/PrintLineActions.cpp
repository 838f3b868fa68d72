// Mouse actions that draw correlation lines, move their nodes, place track
// pictures and select an index range.
#include "PrintLineActions.h"

#include "PrintFieldImages.h"
#include "UIServices.h"

#include <QToolTip>

namespace Plotmere {

namespace {
TPrintField* ReferenceField(const TPrintDocument* doc) {
    const auto* sketch = qobject_cast<const TSketchDocument*>(doc);
    return sketch ? sketch->FirstField() : nullptr;
}

// A window point as (mm from the page's left, index value) of the reference track.
TFloatPoint NodeValue(TPrintView* view, const TPrintField& field, const QPoint& point) {
    const TFloatPoint mm = view->Device().PrjBack(double(point.x()), double(point.y()));
    return {mm.x, field.PrjVertMMToValue(mm.y)};
}
}  // namespace

// ---- adding a correlation line ----

void TPrintAddCorellationLineAction::ToggleSegment() {
    // Shows the rubber segment from the last node to FCursor. The callers call it a second time to
    // take that segment away again, so FSegmentShown must always match what is on screen.
    if (!FView || FNodes.isEmpty()) return;
    FView->Device().ShowSegment(QLine(FNodes.last(), FCursor));
    FView->FramesChanged();
}

// Removes the rubber segment, the mouse grab taken in MouseUp and the frames. Both Cancel and
// Finish go through here, so no view stays grabbed after the action ends.
void TPrintAddCorellationLineAction::Release() {
    if (!FView) return;
    if (FSegmentShown) ToggleSegment();
    FSegmentShown = false;
    FView->releaseMouse();
    FView->HideFrames();
    FView->update();
}

void TPrintAddCorellationLineAction::Cancel() {
    Release();
    TPrintAddItemAction::Cancel();
}

// Only the left button adds nodes. Without a reference track the first click cancels the whole
// action.
void TPrintAddCorellationLineAction::MouseDown(TPrintView* view, Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                               int y) {
    if (button != Qt::LeftButton) return;
    FView = view;
    if (!ReferenceField(FDocument)) {
        Cancel();
        return;
    }
    // A double click ends the drawing: two or more nodes become a line, and fewer nodes cancel.
    if (view->InDoubleClick()) {
        if (FNodes.size() >= 2) Finish();
        else Cancel();
        return;
    }
    const QPoint p(x, y);
    // A click within 2 pixels of the last node on both axes adds nothing. For example, (101,52)
    // after (100,50) is ignored.
    if (!FNodes.isEmpty() && std::abs(p.x() - FNodes.last().x()) <= 2 && std::abs(p.y() - FNodes.last().y()) <= 2) return;
    // The shown segment starts at the old last node, so it is taken down before a new node is
    // appended; otherwise it would stay drawn.
    if (FSegmentShown) ToggleSegment();
    FSegmentShown = false;
    FNodes << p;
}

void TPrintAddCorellationLineAction::MouseMove(TPrintView* view, Qt::KeyboardModifiers, int x, int y) {
    // Moves from another view, or before the first node, draw nothing.
    if (view != FView || FNodes.isEmpty()) return;
    if (FSegmentShown) ToggleSegment();
    FCursor = QPoint(x, y);
    ToggleSegment();
    FSegmentShown = true;
}

void TPrintAddCorellationLineAction::MouseUp(TPrintView* view, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    // Moves keep arriving between the clicks.
    if (button == Qt::LeftButton && view == FView && view->isVisible()) view->grabMouse();
}

// Each window node becomes (mm, index value) on the reference track. Release runs before Finish
// and Added, so the grab and segment are gone before the line is handed on.
void TPrintAddCorellationLineAction::Finish() {
    TPrintField* field = ReferenceField(FDocument);
    if (!field || FNodes.size() < 2 || !FView) {
        Cancel();
        return;
    }
    auto* line = new TPrintCorellationLine(FDocument);
    for (const QPoint& node : FNodes) {
        const TFloatPoint p = NodeValue(FView, *field, node);
        line->AddPoint(p.x, p.y);
    }
    Release();
    TPrintAction::Finish();
    Added(line);
}

// ---- moving a node ----

TPrintMoveCorellationLineNodeAction::TPrintMoveCorellationLineNodeAction(TPrintDocument* document,
                                                                         TPrintCorellationLine* line, int node)
    : TPrintSetupAction(document, line, line->GetAsText()), FLine(line), FNode(node) {}

// Draws the segments from the dragged node's neighbours to the cursor. The first and last nodes
// have one neighbour, and a neighbour with no millimetre position is skipped.
void TPrintMoveCorellationLineNodeAction::ToggleSegments() {
    if (!FView || !FLine) return;
    for (const int neighbour : {FNode - 1, FNode + 1}) {
        if (neighbour < 0 || neighbour >= FLine->Points().Count()) continue;
        const std::optional<TFloatPoint> p = FLine->NodeMM(neighbour);
        if (p) FView->Device().ShowSegment(QLine(FView->Device().AbsPrj(p->x, p->y), FCursor));
    }
    FView->FramesChanged();
}

void TPrintMoveCorellationLineNodeAction::MouseDown(TPrintView* view, Qt::MouseButton button, Qt::KeyboardModifiers,
                                                    int x, int y) {
    // Any button but the left abandons the drag.
    if (button != Qt::LeftButton) {
        if (view) view->HideFrames();
        Cancel();
        return;
    }
    FView = view;
    FCursor = QPoint(x, y);
}

void TPrintMoveCorellationLineNodeAction::MouseMove(TPrintView* view, Qt::KeyboardModifiers, int x, int y) {
    // The first move only draws, because FShown is still false.
    if (view != FView) return;
    if (FShown) ToggleSegments();
    FCursor = QPoint(x, y);
    ToggleSegments();
    FShown = true;
}

void TPrintMoveCorellationLineNodeAction::MouseUp(TPrintView* view, Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                                  int y) {
    if (view) view->HideFrames();
    TPrintField* field = ReferenceField(FDocument);
    // A release with no move before it (FShown false) cancels, so a plain click leaves the node
    // where it was.
    if (button != Qt::LeftButton || !FLine || !field || !FView || !FShown) {
        Cancel();
        return;
    }
    // The constructor recorded the line's text from before the change; RecordNewText stores the
    // text after it, which is what undo works through.
    FLine->SetPoint(FNode, NodeValue(FView, *field, QPoint(x, y)));
    RecordNewText(FLine);
    TPrintAction::Finish();
    FDocument->Changed(dcContents);
}

// ---- placing a track picture ----

void TPrintAddFieldImage::MouseDown(TPrintView* view, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    if (view) view->setCursor(Qt::CrossCursor);
}

void TPrintAddFieldImage::MouseMove(TPrintView* view, Qt::KeyboardModifiers, int, int) {
    if (view) view->setCursor(Qt::CrossCursor);
}

void TPrintAddFieldImage::MouseUp(TPrintView* view, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    // Only a left release over a track places a picture; any other button, or a release outside a
    // track, cancels.
    TPrintField* field = button == Qt::LeftButton ? FieldAt(view, QPoint(x, y)) : nullptr;
    if (!field) {
        Cancel();
        return;
    }
    // With no file name given at construction, a file dialog asks for one. Closing the dialog
    // without a choice cancels the action.
    if (FFileName.isEmpty()) {
        TFileDialogOptions options;
        options.Title = QStringLiteral("Изображение");
        options.Filter = QStringLiteral("Изображения (*.png;*.bmp;*.jpg;*.jpeg)|*.png;*.bmp;*.jpg;*.jpeg|Все файлы (*.*)|*.*");
        options.Picture = true;
        if (!UIServices().OpenFileDialog(options)) {
            Cancel();
            return;
        }
        FFileName = options.FileName;
    }
    // The unique_ptr frees the picture if the file fails to load; it is released only once the
    // picture is placed.
    auto image = std::make_unique<TPrintFieldImage>();
    if (!image->SetImageFile(FFileName)) {
        Cancel();
        return;
    }
    image->AutoSize();
    // The vertical place is stored as an index value of the track, the horizontal one as whole mm
    // from the track's left edge. For example, a click at 47.6 mm on a track starting at 30 mm
    // gives 18.
    const TFloatPoint mm = view->Device().PrjBack(double(x), double(y));
    image->SetPosition(field->PrjVertMMToValue(mm.y));
    image->SetLeft(int(Round(mm.x - field->GetAbsLeft())));
    TPrintFieldImage* placed = image.release();
    placed->SetParent(field);
    TPrintAction::Finish();
    Added(placed);
}

// ---- index range ----

double TPrintAddDataRangeAction::ValueAt(int y) const {
    // Without a view or track the value is 0.
    if (!FView || !FField) return 0;
    return FField->PrjVertMMToValue(FView->Device().PrjBack(0.0, double(y)).y);
}

// The start comes from the upper pixel row of the band and the stop from the lower one, whatever
// order the drag took.
double TPrintAddDataRangeAction::GetStart() const { return ValueAt(std::min(FStartY, FLastY)); }

double TPrintAddDataRangeAction::GetStop() const { return ValueAt(std::max(FStartY, FLastY)); }

QString TPrintAddDataRangeAction::Hint() const {
    const auto* doc = qobject_cast<const TSketchDocument*>(FDocument);
    // Documents with data class 0 show the range as date and time; all others show numbers with
    // two decimals.
    const bool time = doc && doc->DataClass() == 0;
    const auto text = [time](double v) { return time ? DateTimeToStr(v) : FormatFloat(QStringLiteral("0.00"), v); };
    return QStringLiteral("Интервал выбора: ") + text(GetStart()) + QStringLiteral(" - ") + text(GetStop());
}

void TPrintAddDataRangeAction::ToggleBand() {
    if (!FView) return;
    // The band spans the page's full width, between the start row and the current row, clipped to
    // the client area.
    const QRect page = FView->Device().GetAbsPrjRect(0, 0, FView->Device().PageWidth, 0);
    FView->Device().ShowFrame(QRect(QPoint(page.left(), std::min(FStartY, FLastY)), QPoint(page.right(), std::max(FStartY, FLastY))),
                              FView->ClientArea());
    FView->FramesChanged();
}

void TPrintAddDataRangeAction::MouseDown(TPrintView* view, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    FField = button == Qt::LeftButton ? FieldAt(view, QPoint(x, y)) : nullptr;
    if (!FField) {
        if (view) view->HideFrames();
        Cancel();
        return;
    }
    FView = view;
    // The band starts with zero height and is shown once here.
    FStartY = FLastY = y;
    ToggleBand();
}

void TPrintAddDataRangeAction::MouseMove(TPrintView* view, Qt::KeyboardModifiers, int x, int y) {
    if (!FField || view != FView) return;
    // Takes the band down at the old row, then shows it at the new row.
    ToggleBand();
    FLastY = y;
    ToggleBand();
    if (view->isVisible()) QToolTip::showText(view->mapToGlobal(QPoint(x, y)), Hint(), view);
}

void TPrintAddDataRangeAction::MouseUp(TPrintView* view, Qt::MouseButton button, Qt::KeyboardModifiers, int, int y) {
    if (view) view->HideFrames();
    QToolTip::hideText();
    if (!FField || button != Qt::LeftButton) {
        Cancel();
        return;
    }
    // The release row becomes the band's end, so GetStart and GetStop give the final range once
    // the action finishes.
    FLastY = y;
    TPrintAction::Finish();
}

}  // namespace Plotmere
