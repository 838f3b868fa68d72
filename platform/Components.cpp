/*
 * Implements a tree of named components layered on QObject, plus a collection of numbered items.
 * Each component keeps its owner, its owned list, its name, its state flags and two-way
 * free-notification links. Teardown runs in a fixed order: it flags the subtree as destroying,
 * tells linked holders, frees owned components last-first, detaches from the owner and drops out
 * of the root registry. Names must be identifiers and unique within an owner, ignoring case, and
 * dotted paths resolve from the registered roots. Collections own their items through Qt parenting
 * and batch change signals with an update counter.
 */
#include "Components.h"

#include "ComponentStreaming.h"

#include <QMetaObject>
#include <QMetaProperty>
#include <algorithm>

namespace {
// Registry of top-level components that FindGlobalComponent searches; the function-local static is
// created on first use.
QList<TComponentBase*>& Roots() {
    static QList<TComponentBase*> roots;  // main thread only, like the forms list of the old runtime
    return roots;
}
}  // namespace

// Accepts ASCII letters, digits and underscore, with no digit first. For example "Button1" and
// "_x" pass, while "1Button", "my-name" and the empty string fail.
bool IsValidIdent(const QString& name) {
    if (name.isEmpty()) return false;
    auto letter = [](QChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!letter(name[0])) return false;
    return std::all_of(name.begin(), name.end(), [&](QChar c) { return letter(c) || (c >= '0' && c <= '9'); });
}

QString InvalidNameMessage(const QString& name) { return QStringLiteral("'%1' is not a valid component name").arg(name); }

QString DuplicateNameMessage(const QString& name) { return QStringLiteral("A component named %1 already exists").arg(name); }

// dynamic_cast yields nullptr for any QObject that does not also derive from TComponentBase.
TComponentBase* AsComponent(QObject* object) { return dynamic_cast<TComponentBase*>(object); }
const TComponentBase* AsComponent(const QObject* object) { return dynamic_cast<const TComponentBase*>(object); }

// Only an owner that is itself a component records this one; a plain QObject owner is not inserted
// here.
TComponentBase::TComponentBase(QObject* self, QObject* owner) : FSelf(self) {
    if (TComponentBase* o = owner ? AsComponent(owner) : nullptr) o->Insert(this);
}

// DestroyComponent is guarded by FDestroyed, so the call from TComponent's destructor and this
// later one tear down only once.
TComponentBase::~TComponentBase() { DestroyComponent(); }

void TComponentBase::DestroyComponent() {
    if (FDestroyed) return;
    FDestroyed = true;
    // The whole subtree is flagged csDestroying before anyone is notified, so handlers can already
    // see that owned components are going.
    Destroying();
    // Holders learn first, while the component is still complete enough to be
    // compared and named.
    while (!FFreeNotifies.isEmpty()) {
        // Each link is dropped on both sides before the notification. The owner is skipped because
        // it receives opRemove through RemoveFromOwner below.
        TComponentBase* other = FFreeNotifies.takeLast();
        other->FFreeNotifies.removeAll(this);
        if (other != FOwner) other->Notification(this, TOperation::opRemove);
    }
    // Owned components are freed while this one is still attached to its owner; only then does it
    // detach itself.
    DestroyComponents();
    RemoveFromOwner();
    Roots().removeAll(this);
}

void TComponentBase::Destroying() {
    // The early return stops the recursion at subtrees that are already flagged.
    if (FState.Contains(TComponentStateItem::csDestroying)) return;
    FState.Include(TComponentStateItem::csDestroying);
    for (TComponentBase* c : std::as_const(FComponents)) c->Destroying();
}

void TComponentBase::DestroyComponents() {
    while (!FComponents.isEmpty()) {
        // Remove clears the child's FOwner before the delete, so the child's own RemoveFromOwner
        // does nothing and the loop ends as the list shrinks.
        TComponentBase* c = FComponents.last();
        Remove(c);
        delete c->Self();
    }
}

// Names are not checked here; SetOwner and SetName enforce uniqueness. The design flag spreads to
// the new child, and the owner is notified before its designer.
void TComponentBase::Insert(TComponentBase* c) {
    FComponents.append(c);
    c->FOwner = this;
    if (IsDesigning() && !c->IsDesigning()) c->SetDesigning(true);
    Notification(c, TOperation::opInsert);
    if (FDesigner) FDesigner->Notification(c, TOperation::opInsert);
}

// Both notifications run while c is still in the list and still owned.
void TComponentBase::Remove(TComponentBase* c) {
    Notification(c, TOperation::opRemove);
    if (FDesigner) FDesigner->Notification(c, TOperation::opRemove);
    // Owners free their components last first: the search starts there.
    if (const qsizetype at = FComponents.lastIndexOf(c); at >= 0) FComponents.removeAt(at);
    c->FOwner = nullptr;
}

void TComponentBase::RemoveFromOwner() {
    if (FOwner) FOwner->Remove(this);
}

// The name must be free in the new owner before this one leaves the old one. Passing nullptr only
// detaches.
void TComponentBase::SetOwner(TComponentBase* owner) {
    if (owner == FOwner) return;
    if (owner && !FName.isEmpty() && owner->FindComponent(FName))
        throw EComponentError(DuplicateNameMessage(FName));
    RemoveFromOwner();
    if (owner) owner->Insert(this);
}

// Returns -1 when there is no owner.
int TComponentBase::ComponentIndex() const { return FOwner ? int(FOwner->FComponents.indexOf(this)) : -1; }

// The index is clamped. With 5 owned components, 9 becomes 4 and -2 becomes 0, and the others
// shift around the moved entry.
void TComponentBase::SetComponentIndex(int index) {
    if (!FOwner) return;
    const int from = ComponentIndex();
    const int to = std::clamp(index, 0, int(FOwner->FComponents.size()) - 1);
    if (from != to) FOwner->FComponents.move(from, to);
}

// Checks run before anything changes, so a thrown error leaves the old name. Renaming "Edit1" to
// "EDIT1" finds this same component and is allowed. An empty name skips the validity and duplicate
// checks. The root designer sees the rename before it is stored.
void TComponentBase::SetName(const QString& name) {
    if (name == FName) return;
    if (!name.isEmpty() && !IsValidIdent(name)) throw EComponentError(InvalidNameMessage(name));
    if (!name.isEmpty() && FOwner) {
        TComponentBase* other = FOwner->FindComponent(name);
        if (other && other != this) throw EComponentError(DuplicateNameMessage(name));
    }
    if (IsDesigning())
        if (IRootDesigner* d = FindRootDesigner()) d->ValidateRename(this, FName, name);
    FName = name;
    FSelf->setObjectName(name);
}

// Returns the first match in list order, ignoring case. Unnamed components can never be found.
TComponentBase* TComponentBase::FindComponent(const QString& name) const {
    if (name.isEmpty()) return nullptr;
    for (TComponentBase* c : FComponents)
        if (c->FName.compare(name, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

void TComponentBase::SetState(TComponentStateItem item, bool on) {
    if (on)
        FState.Include(item);
    else
        FState.Exclude(item);
}

// Walks up the owner chain, and the nearest component with a designer wins.
IRootDesigner* TComponentBase::FindRootDesigner() const {
    for (const TComponentBase* c = this; c; c = c->FOwner)
        if (c->FDesigner) return c->FDesigner;
    return nullptr;
}

// DesignStateChanged fires only when the flag really flips, but withOwned still recurses into
// every owned component.
void TComponentBase::SetDesigning(bool on, bool withOwned) {
    const bool changed = IsDesigning() != on;
    SetState(TComponentStateItem::csDesigning, on);
    if (changed) DesignStateChanged();
    if (withOwned)
        for (TComponentBase* c : std::as_const(FComponents)) c->SetDesigning(on, true);
}

// Links are symmetric and free of duplicates, so whichever side is destroyed first notifies the
// other. Null and self are ignored.
void TComponentBase::FreeNotification(TComponentBase* target) {
    if (!target || target == this) return;
    if (!target->FFreeNotifies.contains(this)) target->FFreeNotifies.append(this);
    if (!FFreeNotifies.contains(target)) FFreeNotifies.append(target);
}

void TComponentBase::RemoveFreeNotification(TComponentBase* target) {
    if (!target) return;
    target->FFreeNotifies.removeAll(this);
    FFreeNotifies.removeAll(target);
}

void TComponentBase::Loaded() {}

void TComponentBase::Notification(TComponentBase* component, TOperation operation) {
    Q_UNUSED(component);
    Q_UNUSED(operation);
}

// Does nothing unless root is this component. It then passes each owned component whose HasParent
// is false.
void TComponentBase::GetChildren(const std::function<void(TComponentBase*)>& proc, TComponentBase* root) {
    if (root != this) return;
    for (TComponentBase* c : std::as_const(FComponents))
        if (!c->HasParent()) proc(c);
}

void TComponentBase::RegisterRoot(TComponentBase* root) {
    if (root && !Roots().contains(root)) Roots().append(root);
}

void TComponentBase::UnregisterRoot(TComponentBase* root) { Roots().removeAll(root); }

// The first segment is matched against the roots ignoring case, and each later one through
// FindComponent. For "Form1.Button1", the root named Form1 is found, then its Button1. Any missing
// segment yields nullptr.
TComponentBase* TComponentBase::FindGlobalComponent(const QString& path) {
    const QStringList parts = path.split('.');
    TComponentBase* c = nullptr;
    for (TComponentBase* r : std::as_const(Roots()))
        if (r->FName.compare(parts[0], Qt::CaseInsensitive) == 0) {
            c = r;
            break;
        }
    for (int i = 1; c && i < parts.size(); ++i) c = c->FindComponent(parts[i]);
    return c;
}

// ---------------------------------------------------------------------------

TComponent::TComponent(QObject* owner)
    : QObject(owner && !AsComponent(owner) ? owner : nullptr), TComponentBase(this, owner) {}

// Teardown runs while the object is still a full TComponent; the base destructor's later call
// stops at the FDestroyed guard.
TComponent::~TComponent() { DestroyComponent(); }

// DesignInfo packs Left in the low 16 bits and Top in the high 16, each streamed as a signed
// 16-bit value. For 0x00640032, Left is 50 and Top is 100. Writing Left = -10 stores 0xFFF6 in the
// low half. Each is defined only when the class has no Qt property of that name.
void TComponent::DefineProperties(TFiler& filer) {
    const auto half = [this](bool high) {
        return TStreamValue::Integer(qint16(high ? quint32(DesignInfo) >> 16 : quint32(DesignInfo) & 0xFFFF));
    };
    const auto setHalf = [this](bool high, const TStreamValue& v) {
        // Only integer stream values are accepted.
        if (v.Kind != TStreamValue::vaInt) throw EComponentError(QStringLiteral("Invalid design position"));
        const quint32 word = quint32(v.Int) & 0xFFFF;
        const quint32 info = quint32(DesignInfo);
        DesignInfo = int(high ? (info & 0xFFFF) | (word << 16) : (info & 0xFFFF0000u) | word);
    };
    if (metaObject()->indexOfProperty("Left") < 0)
        filer.DefineProperty(
            QStringLiteral("Left"), [=](const TStreamValue& v) { setHalf(false, v); }, [=] { return half(false); },
            (quint32(DesignInfo) & 0xFFFF) != 0);
    if (metaObject()->indexOfProperty("Top") < 0)
        filer.DefineProperty(
            QStringLiteral("Top"), [=](const TStreamValue& v) { setHalf(true, v); }, [=] { return half(true); },
            (quint32(DesignInfo) >> 16) != 0);
}

// ---------------------------------------------------------------------------

void TPersistent::Assign(const TPersistent* source) {
    // The base Assign always throws and names both classes, with "nil" used for a null source.
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2")
                            .arg(source ? QString::fromLatin1(source->metaObject()->className()) : QStringLiteral("nil"),
                                 QString::fromLatin1(metaObject()->className())));
}

// ---------------------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

// Removing itself keeps FItems free of dangling pointers; Delete, Clear and the collection
// destructor depend on this.
TCollectionItem::~TCollectionItem() {
    if (FCollection) FCollection->RemoveItem(this);
}

// InsertItem sets FCollection and RemoveItem clears it, so this method never assigns it directly.
// A new collection appends the item at the end.
void TCollectionItem::SetCollection(TCollection* collection) {
    if (collection == FCollection) return;
    if (FCollection) FCollection->RemoveItem(this);
    if (collection) collection->InsertItem(this, collection->Count());
}

int TCollectionItem::Index() const { return FCollection ? int(FCollection->FItems.indexOf(this)) : -1; }

// MoveItem clamps the target; an item that is not in a collection ignores the call.
void TCollectionItem::SetIndex(int index) {
    if (FCollection) FCollection->MoveItem(Index(), index);
}

// Passing nullptr asks the collection for a whole-collection update instead of one for this item.
void TCollectionItem::ItemChanged(bool all) {
    if (FCollection) FCollection->ItemChanged(all ? nullptr : this);
    emit Changed();
}

// Requires exactly the same metaObject, so a subclass source falls through to the throwing base.
void TCollectionItem::Assign(const TPersistent* source) {
    // Items of the same class copy their published properties.
    if (source && source->metaObject() == metaObject()) {
        const QMetaObject* m = metaObject();
        // Starts past TPersistent's properties, so only properties declared below it are copied.
        for (int i = TPersistent::staticMetaObject.propertyCount(); i < m->propertyCount(); ++i) {
            QMetaProperty p = m->property(i);
            if (p.isWritable() && p.isReadable()) p.write(this, p.read(source));
        }
        return;
    }
    TPersistent::Assign(source);
}

TCollection::TCollection(const QMetaObject* itemClass, QObject* owner)
    : TPersistent(owner), FItemClass(itemClass), FOwner(owner) {}

TCollection::~TCollection() {
    // Each delete runs the item's destructor, which removes the last entry through RemoveItem.
    FUpdateCount = 1;  // no updates from a collection that is going
    while (!FItems.isEmpty()) delete FItems.last();
}

TCollectionItem* TCollection::Add() { return Insert(Count()); }

// The index is clamped. On 2 items, Insert(-3) puts the new item at 0 and Insert(100) puts it at
// 2.
TCollectionItem* TCollection::Insert(int index) {
    std::unique_ptr<TCollectionItem> item = NewItem();
    TCollectionItem* raw = item.release();
    InsertItem(raw, std::clamp(index, 0, Count()));
    return raw;
}

std::unique_ptr<TCollectionItem> TCollection::NewItem() const {
    // The item class needs an invokable constructor taking TCollection*. It gets nullptr so that
    // InsertItem does all the attaching.
    QObject* o = FItemClass->newInstance(Q_ARG(TCollection*, nullptr));
    auto* item = qobject_cast<TCollectionItem*>(o);
    if (!item) {
        delete o;
        throw EComponentError(QStringLiteral("Class %1 has no collection item constructor")
                                  .arg(QString::fromLatin1(FItemClass->className())));
    }
    return std::unique_ptr<TCollectionItem>(item);
}

void TCollection::InsertItem(TCollectionItem* item, int index) {
    item->FCollection = this;
    item->setParent(this);  // the collection owns its items through Qt
    // IDs only increase and are never reused, so FindItemID stays valid across moves and
    // deletions.
    item->FID = FNextID++;
    FItems.insert(index, item);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
    FItems.removeOne(item);
    item->FCollection = nullptr;
    item->setParent(nullptr);
    // Removal calls Update but emits no Changed signal, and it sets no pending flag while
    // batching.
    if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::MoveItem(int from, int to) {
    // A source index outside the list is ignored, and the target is clamped to the last position.
    if (from < 0 || from >= Count()) return;
    to = std::clamp(to, 0, Count() - 1);
    if (from == to) return;
    FItems.move(from, to);
    Changed();
}

// The item's destructor takes it out of FItems. The index must be valid for at().
void TCollection::Delete(int index) { delete FItems.at(index); }

void TCollection::Clear() {
    if (FItems.isEmpty()) return;
    // Batching turns the many removals into a single Update and Changed at EndUpdate.
    BeginUpdate();
    while (!FItems.isEmpty()) delete FItems.last();
    EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int id) const {
    for (TCollectionItem* i : FItems)
        if (i->FID == id) return i;
    return nullptr;
}

void TCollection::BeginUpdate() { ++FUpdateCount; }

void TCollection::EndUpdate() {
    // Only the outermost EndUpdate notifies, and it does so even when nothing was pending. An
    // extra EndUpdate at zero is ignored.
    if (FUpdateCount > 0 && --FUpdateCount == 0) {
        FPendingChange = false;
        Update(nullptr);
        emit TPersistent::Changed();
    }
}

void TCollection::Changed() {
    // While batching, only the fact that something changed is recorded.
    if (FUpdateCount > 0) {
        FPendingChange = true;
        return;
    }
    Update(nullptr);
    emit TPersistent::Changed();
}

void TCollection::ItemChanged(TCollectionItem* item) {
    // Item-level changes made during a batch are dropped rather than marked as pending.
    if (FUpdateCount > 0) return;
    Update(item);
    emit TPersistent::Changed();
}

void TCollection::Assign(const TPersistent* source) {
    auto* other = qobject_cast<const TCollection*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Clear's own Begin/EndUpdate nests inside this batch and emits nothing, so rebuilding the
    // items ends with one Update and one Changed.
    BeginUpdate();
    Clear();
    for (TCollectionItem* src : other->FItems) Add()->Assign(src);
    EndUpdate();
}
