/*
 * Implements the tree of print items. Each item is a component whose owner is its parent item, and
 * each has a position relative to that parent, a size in whole millimetres, state flags and a
 * GUID. A parent caches its list of child items from its components and rebuilds it after a
 * notification, a reorder or a change in the component count. Prepare is the layout pass: it fixes
 * each item's absolute FBounds, and Render, hit testing and invalidation then read those bounds,
 * so they reflect the last Prepare. The owning document holds the selection, so reparenting and
 * destruction move whole subtrees out of it or into it.
 */
#include "PrintItems.h"

#include "ClassRegistry.h"
#include "ComponentStreaming.h"
#include "Formatting.h"
#include "PrintDevices.h"
#include "PrintDocument.h"
#include "TreeView.h"

#include <QPainter>
#include <QWidget>
#include <cmath>

namespace Plotmere {

// Each new item gets a fresh random GUID; loading text through SetStrID replaces it.
TPrintItem::TPrintItem(QObject* owner) : TComponent(owner), FID(QUuid::createUuid()) {
    // The owner took this in before it was an item: its list is made again.
    if (TPrintItem* parent = GetParent()) parent->FItemsKnown = false;
}

TPrintItem::TPrintItem(QObject* owner, const TFloatPoint& position) : TPrintItem(owner) {
    // The conversion uses the parent's FBounds from its last Prepare. For example, a parent laid
    // out at (20,30) and a point at (50,70) give a relative position of (30,40).
    const QPoint rel = AbsoluteToRelativePos(FloatPointToPoint(position));
    FRelPos = rel;
}

TPrintItem::~TPrintItem() {
    // The item and its descendants leave the document's selection before the components are
    // destroyed, so the selection keeps no pointer to them.
    LeaveSelection();
    DestroyComponent();
}

void TPrintItem::SetLeft(int value) { FRelPos.setX(value); }

void TPrintItem::SetTop(int value) { FRelPos.setY(value); }

TPrintItemState TPrintItem::StoredState() const { return FState & ~TPrintItemState(psChanged | psEditing); }

void TPrintItem::SetStoredState(TPrintItemState value) {
    // Keeps this object's own psChanged and psEditing and takes every other flag from value. For
    // example, if the current state has psEditing and value is psSelected|psChanged, the result is
    // psSelected|psEditing.
    FState = (value & ~TPrintItemState(psChanged | psEditing)) | (FState & TPrintItemState(psChanged | psEditing));
}

QString TPrintItem::GetStrID() const { return FID.toString(QUuid::WithBraces).toUpper(); }

void TPrintItem::SetStrID(const QString& text) {
    const QUuid id(text.trimmed());
    // A null QUuid is accepted only when the trimmed text is the nil GUID's own braced form; any
    // other text that fails to parse raises.
    if (id.isNull() && text.trimmed() != QUuid().toString(QUuid::WithBraces))
        throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(text));
    FID = id;
}

TPrintDocument* TPrintItem::GetDocument() const {
    // Walks the owner chain starting at the item itself, so a document that is itself an item
    // finds itself.
    for (const TComponentBase* c = this; c; c = c->Owner())
        if (auto* doc = qobject_cast<TPrintDocument*>(c->Self())) return doc;
    return nullptr;
}

TPrintItem* TPrintItem::GetParent() const { return Owner() ? qobject_cast<TPrintItem*>(Owner()->Self()) : nullptr; }

bool TPrintItem::IsChildOf(const TPrintItem* item) const {
    if (!item) return false;
    for (TPrintItem* p = GetParent(); p; p = p->GetParent())
        if (p == item) return true;
    return false;
}

void TPrintItem::SetParent(TPrintItem* item) {
    if (item) SetParentComponent(item);
}

void TPrintItem::UpdateItems() const {
    // The count too: an owner tells of a component going before it goes.
    if (FItemsKnown && FItemsOf == ComponentCount()) return;
    FItems.clear();
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* item = qobject_cast<TPrintItem*>(Components(i)->Self())) {
            // Each child's FIndex is written here, so ItemIndex is valid only after its parent's
            // UpdateItems.
            item->FIndex = int(FItems.size());
            FItems << item;
        }
    FItemsOf = ComponentCount();
    FItemsKnown = true;
}

void TPrintItem::Notification(TComponentBase* component, TOperation operation) {
    // Any component operation, insert or remove, marks the cached list stale.
    FItemsKnown = false;
    TComponent::Notification(component, operation);
}

void TPrintItem::SetComponentIndex(int index) {
    TComponentBase::SetComponentIndex(index);
    // A move leaves the component count unchanged, so the parent's cache has to be invalidated
    // explicitly.
    if (TPrintItem* parent = GetParent()) parent->FItemsKnown = false;
}

QList<TPrintItem*> TPrintItem::Items() const {
    UpdateItems();
    return FItems;
}

int TPrintItem::ItemIndex() const {
    TPrintItem* parent = GetParent();
    if (!parent) return -1;
    parent->UpdateItems();
    return FIndex;
}

void TPrintItem::SetItemIndex(int index) {
    TPrintItem* parent = GetParent();
    if (!parent) return;
    const QList<TPrintItem*> siblings = parent->Items();
    if (siblings.isEmpty()) return;
    // Out-of-range indexes are clamped, and the item takes the component index of the sibling now
    // at the target. For example, with items at component indexes 0, 2 and 5, SetItemIndex(7)
    // gives target 2 and moves the item to component index 5.
    const int target = std::clamp(index, 0, int(siblings.size()) - 1);
    SetComponentIndex(siblings.at(target)->ComponentIndex());
}

QPoint TPrintItem::AbsoluteToRelativePos(const QPoint& point) const {
    TPrintItem* parent = GetParent();
    return parent ? point - parent->FBounds.topLeft() : point;
}

QPoint TPrintItem::GetAbsPos() const {
    QPoint p = FRelPos;
    // Sums the live relative positions up the chain. A child at (5,3) under a parent at (10,20)
    // under a root at (0,100) is at (15,123).
    for (TPrintItem* parent = GetParent(); parent; parent = parent->GetParent()) p += parent->FRelPos;
    return p;
}

void TPrintItem::SetAbsLeft(int value) {
    TPrintItem* parent = GetParent();
    // The new relative position is taken from the parent's live absolute position, not from its
    // FBounds.
    SetLeft(parent ? value - parent->GetAbsLeft() : value);
}

void TPrintItem::SetAbsTop(int value) {
    TPrintItem* parent = GetParent();
    SetTop(parent ? value - parent->GetAbsTop() : value);
}

QRect TPrintItem::GetBounds() const { return QRect(GetAbsPos(), QSize(FWidth, FHeight)); }

QRect TPrintItem::GetPrjRect(const TRenderDevice& device) const { return device.PrjRect(GetBounds()); }

void TPrintItem::InvalidateItemRect(QWidget* handle, const TScreenDevice& device, const QRect& clipRect) const {
    if (!handle) return;
    // Uses the bounds of the last layout, clipped. The recursion into children continues even when
    // this item's own rectangle is empty.
    const QRect r = device.GetAbsPrjRect(FBounds.left(), FBounds.top(), FBounds.left() + FBounds.width(),
                                         FBounds.top() + FBounds.height()) &
                    clipRect;
    if (!r.isEmpty()) handle->update(r);
    for (TPrintItem* child : Items()) child->InvalidateItemRect(handle, device, clipRect);
}

TPrintItem* TPrintItem::FindItem(const QUuid& id) {
    // Pre-order depth-first search: the item itself is checked first, then each child's subtree in
    // turn.
    if (FID == id) return this;
    for (TPrintItem* child : Items())
        if (TPrintItem* found = child->FindItem(id)) return found;
    return nullptr;
}

void TPrintItem::Enum(const std::function<void(TPrintItem*)>& proc) {
    for (TPrintItem* child : Items()) child->Enum(proc);
    proc(this);
}

QString TPrintItem::GetAsText() { return ComponentToString(this); }

bool TPrintItem::GetVLink() const {
    // While the item is being written, the raw flag is returned so it is saved unchanged.
    // Otherwise the flag has effect only for an item that has a parent and a previous sibling.
    if (ComponentState().Contains(TComponentStateItem::csWriting)) return HasState(psVLink);
    if (!HasState(psVLink)) return false;
    TPrintItem* parent = GetParent();
    return parent && ItemIndex() > 0;
}

// An autosize item with no children keeps the size it was given.
bool TPrintItem::GetAutosize() const { return HasState(psAutosize) && !Items().isEmpty(); }

void TPrintItem::NotifyItems(TPrintItem* item, const QString& text) {
    for (TPrintItem* child : Items()) child->NotifyItems(item, text);
}

void TPrintItem::OnDetachView(TPrintView* view) {
    for (TPrintItem* child : Items()) child->OnDetachView(view);
}

int TPrintItem::SupportsClipboardFormat(const QList<int>&) const { return -1; }

void TPrintItem::Validate() {
    SetStateFlag(psChanged, false);
    for (TPrintItem* child : Items()) child->Validate();
}

bool TPrintItem::AcceptItem(TPrintItem*) const { return false; }

bool TPrintItem::AcceptParent(TPrintItem*) const { return true; }

void TPrintItem::BeginInplaceEdit(TPrintView*) {
    SetStateFlag(psEditing, true);
    if (TPrintDocument* doc = GetDocument()) doc->SetStateFlag(psEditing, true);
}

void TPrintItem::BuildTree(TTreeView& tree, QTreeWidgetItem* node) {
    for (TPrintItem* child : Items()) child->BuildTree(tree, node);
}

void TPrintItem::Clear() {
    const QList<TPrintItem*> children = Items();
    // Deletes from a list taken beforehand, so deleting children does not disturb the iteration.
    for (auto it = children.rbegin(); it != children.rend(); ++it) delete *it;
}

bool TPrintItem::DoUserAction(TPrintView* view, TPrintEditActions actions, int x, int y, Qt::KeyboardModifiers shift) {
    if (!HasState(psGetChildAction)) return false;
    bool done = false;
    const QList<TPrintItem*> children = Items();
    // Goes from the last child to the first, because later children are rendered over earlier
    // ones. Without Shift the first child that acts ends the loop; with Shift every matching child
    // acts.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        TPrintItem* child = *it;
        if ((child->GetUserAction(view, x, y, shift) & actions).Empty()) continue;
        if (child->DoUserAction(view, actions, x, y, shift)) {
            done = true;
            if (!shift.testFlag(Qt::ShiftModifier)) break;
        }
    }
    return done;
}

void TPrintItem::DrawTreeLine(TTreeView&, const QRect&) {}

void TPrintItem::EndInplaceEdit() {
    SetStateFlag(psEditing, false);
    TPrintDocument* doc = GetDocument();
    // The document's flag is cleared only when the document is another object; this item's own
    // flag was cleared just above.
    if (doc && doc != this) doc->SetStateFlag(psEditing, false);
    for (TPrintItem* child : Items()) child->EndInplaceEdit();
}

TPrintEditActions TPrintItem::GetUserAction(TPrintView* view, int x, int y, Qt::KeyboardModifiers shift) {
    if (!HasState(psGetChildAction)) return {};
    const QList<TPrintItem*> children = Items();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const TPrintEditActions a = (*it)->GetUserAction(view, x, y, shift);
        if (!a.Empty()) return a;
    }
    return {};
}

void TPrintItem::Invalidate() {
    SetStateFlag(psChanged, true);
    for (TPrintItem* child : Items()) child->Invalidate();
}

bool TPrintItem::IsPointInItem(const TFloatPoint& point) const {
    const QPoint p = FloatPointToPoint(point);
    // A half-open test on the rounded point against the last layout's bounds: the right and bottom
    // edges are outside.
    return p.x() >= FBounds.left() && p.x() < FBounds.left() + FBounds.width() && p.y() >= FBounds.top() &&
           p.y() < FBounds.top() + FBounds.height();
}

void TPrintItem::Prepare(TRenderDevice& device) {
    // Runs before the children are laid out so their absolute positions include the new Top. The
    // previous sibling was already prepared by the parent's loop, so its Top and Height are final;
    // GetVLink guarantees ItemIndex() is at least 1.
    if (GetVLink()) {
        const QList<TPrintItem*> siblings = GetParent()->Items();
        const TPrintItem* previous = siblings.at(ItemIndex() - 1);
        SetTop(previous->Top() + previous->Height());
    }
    TPrintDocument* doc = GetDocument();
    // Outside the designer, a selection is dropped at layout.
    if (Selected() && doc && !doc->IsDesigner()) Select(false);
    int right = 0, bottom = 0;
    for (TPrintItem* child : Items()) {
        child->Prepare(device);
        // Children's Right and Bottom are relative to this item, so autosize covers them from its
        // own origin. Children with right edges 30 and 45 and bottoms 12 and 8 give a size of 45
        // by 12.
        right = std::max(right, child->GetRight());
        bottom = std::max(bottom, child->GetBottom());
    }
    if (GetAutosize()) {
        SetWidth(right);
        SetHeight(bottom);
    }
    // FBounds is set last, after any autosize, from the live absolute position.
    FBounds = GetBounds();
}

void TPrintItem::Paste(TPrintItem* rootItem, QStringList& pasted) {
    SetParent(rootItem);
    // The ID is recorded after the reparenting, so callers can find the pasted item under its new
    // root.
    pasted << GetStrID();
}

void TPrintItem::Render(TRenderDevice& device) {
    for (TPrintItem* child : Items()) child->Render(device);
    RenderSelection(device);
}

void TPrintItem::RenderSelection(TRenderDevice& device) {
    if (!Selected() || !device.Canvas()) return;
    QPainter& canvas = *device.Canvas();
    // The painter state is saved and restored so the frame's pen and brush do not affect later
    // drawing.
    canvas.save();
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(QPen(ColorToQColor(clFuchsia), 2));
    device.Rectangle(FBounds.left(), FBounds.top(), FBounds.left() + FBounds.width(), FBounds.top() + FBounds.height());
    canvas.restore();
}

void TPrintItem::Select(bool state) {
    // Deselecting cascades to the children before the early return, so they are cleared even when
    // this item was already unselected. Selecting does not cascade.
    if (!state)
        for (TPrintItem* child : Items()) child->Select(false);
    if (Selected() == state) return;
    SetStateFlag(psSelected, state);
    if (TPrintDocument* doc = GetDocument()) {
        if (state) doc->AddToSelection(this);
        else doc->RemoveFromSelection(this);
    }
    // Marks the whole subtree as changed so it is repainted with or without the frame.
    Invalidate();
}

bool TPrintItem::Setup(TRenderDevice*) { return false; }

void TPrintItem::TryConvertTextToObjects(const QString&, QList<TPrintItem*>&) {}

TPrintItem* TPrintItem::HitTest(const TFloatPoint& point) {
    // With psNoChildEdit, the item answers for its whole area and its children are never returned.
    if (!HasState(psNoChildEdit)) {
        const QList<TPrintItem*> children = Items();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (TPrintItem* hit = (*it)->HitTest(point)) return hit;
    }
    return IsPointInItem(point) ? this : nullptr;
}

void TPrintItem::GetChildren(const std::function<void(TComponentBase*)>& proc, TComponentBase*) {
    for (TPrintItem* child : Items()) proc(child);
}

TComponentBase* TPrintItem::GetParentComponent() const { return Owner(); }

void TPrintItem::LeaveSelection() {
    TPrintDocument* doc = GetDocument();
    if (!doc) return;
    Enum([doc](TPrintItem* item) { doc->RemoveFromSelection(item); });
}

void TPrintItem::JoinSelection() {
    TPrintDocument* doc = GetDocument();
    if (!doc) return;
    // The document itself is excluded even when it is marked selected.
    Enum([doc](TPrintItem* item) {
        if (item->Selected() && item != doc) doc->AddToSelection(item);
    });
}

void TPrintItem::SetParentComponent(TComponentBase* parent) {
    if (!parent || parent == Owner()) return;
    // GetDocument follows the owner chain, so the subtree leaves the old document's selection
    // before SetOwner and joins the new one after it. Reversing these steps would leave pointers
    // in the wrong document.
    LeaveSelection();
    SetOwner(parent);
    JoinSelection();
    // No change is reported while the item is loading.
    if (IsLoading()) return;
    if (TPrintDocument* doc = GetDocument()) doc->Changed(dcContents);
}

QString ComponentToString(TComponentBase* component) { return WriteComponentToText(component); }

TComponentBase* StringToComponent(const QString& text, TComponentBase* root) {
    const TStreamObject tree = ParseComponentText(text);
    // Every class is resolved before any object is read, so an unknown class raises before
    // anything is created. Only the first unknown name is reported.
    const QStringList unknown = ResolveHeadingClasses(tree);
    if (!unknown.isEmpty()) throw EClassNotFound(QStringLiteral("Class %1 not found").arg(unknown.first()));
    return ReadComponentTree(tree, root);
}

std::unique_ptr<TPrintItem> ItemFromText(const QString& text) {
    // The unique_ptr frees the component if it is not a print item and the check below throws. On
    // success, ownership passes to a pointer of the item's type.
    std::unique_ptr<TComponentBase> component(StringToComponent(text, nullptr));
    auto* item = qobject_cast<TPrintItem*>(component->Self());
    if (!item) throw EReadError(QStringLiteral("%1 is not a print item").arg(component->ClassName()));
    component.release();
    return std::unique_ptr<TPrintItem>(item);
}

void TPrintItemManager::GetClassGroup(const QMetaObject* baseClass, QList<const TClassInfo*>& itemClasses,
                                      bool includeRoot) const {
    for (const QString& name : RegisteredClassNames()) {
        const TClassInfo* info = FindClass(name);
        // Entries without a meta object, or not derived from baseClass, are skipped. Entries
        // already in itemClasses, including ones the caller put there, are not added again.
        if (!info || !info->Meta || !info->InheritsFrom(baseClass)) continue;
        if (info->Meta == baseClass && !includeRoot) continue;
        if (!itemClasses.contains(info)) itemClasses << info;
    }
}

TPrintItemManager& PrintItemManager() {
    // Created on first use and shared by all callers.
    static TPrintItemManager manager;
    return manager;
}

void TPrintDBItem::RegisterParams(const QString&, const QString&, QStringList&) {}

WK_REGISTER_CLASS(TPrintItem)
WK_REGISTER_CLASS(TPrintDBItem)

}  // namespace Plotmere
