/*
 * Keeps an in-memory equipment tree in step with the local NetTree table, where each row names its
 * item's class and its parent's ItemID. The root loads the table level by level, creating each
 * item by class name. Attaching an item writes its subtree's rows in one transaction before
 * linking it in, and detaching deletes the rows before unlinking it. Child lists change only under
 * the root's FUsingSection, and whole tree changes happen inside BeginUpdate/EndUpdate, whose
 * outermost end queues one Changed to the main thread. Bus events reach every item depth-first,
 * and sensors reload and swap their calibration object under Ring0.
 */
#include "WKNet.h"

#include "ClassRegistry.h"
#include "MainThread.h"
#include "WKCalibration.h"
#include "WKConsts.h"
#include "WKDataStructures.h"
#include "WKHints.h"
#include "dm_Service.h"

#include <QSqlQuery>
#include <QVariant>

// Set by TWKNetwork's constructor before loading, so AddItem calls made during loading already
// take the root's lock. The previous value is restored if loading fails, and the destructor clears
// it only while it still points at that root.
TWKNetwork* Network = nullptr;

namespace {
// Every database step in this file goes through here, so with no local database open each one
// fails with ENetworkError.
const TdmService& Service() {
    if (!dmService) throw ENetworkError(QStringLiteral("Локальная база данных не открыта"));
    return *dmService;
}

// A transaction on the local connection unless one of ours is already open:
// the outermost scope commits, any scope that ends by an exception rolls back.
class TLocalTransaction {
public:
    // Only the outermost scope begins and owns the transaction. A nested scope's Commit only marks
    // it done. If an inner scope throws, the exception leaves the outer scope uncommitted, and the
    // outer destructor rolls everything back.
    TLocalTransaction() : FOwn(Depth == 0) {
        if (FOwn) Service().dbService().Transaction();
        ++Depth;
    }
    // An owning scope that ends without Commit, for example because an exception is leaving it,
    // rolls back.
    ~TLocalTransaction() {
        --Depth;
        if (FOwn && !FDone) Service().dbService().Rollback();
    }
    void Commit() {
        if (FOwn) Service().dbService().Commit();
        FDone = true;
    }

private:
    // Static, so one count is shared by every scope rather than kept per object.
    static inline int Depth = 0;
    bool FOwn;
    bool FDone = false;
};

// A function-local static, empty until SetCalibrationWizard installs one.
TCalibrationWizard& Wizard() {
    static TCalibrationWizard wizard;
    return wizard;
}

// CRLF becomes LF before the split, so "A=1\r\nB=2" gives ["A=1", "B=2"]. A trailing line break
// gives a final empty element.
QList<QByteArray> InitLines(const QByteArray& data) {
    QByteArray text = data;
    text.replace("\r\n", "\n");
    return text.split('\n');
}
}  // namespace

// Hands back the previous wizard so the caller can put it back.
TCalibrationWizard SetCalibrationWizard(TCalibrationWizard W) { return std::exchange(Wizard(), std::move(W)); }

TNetworkItem::TNetworkItem(QObject* owner) : QObject(owner) {}
TNetworkItem::~TNetworkItem() = default;

// ItemID is set after SetFields, so overrides such as TWKSensor's, which loads a calibration, run
// before the row ID is known.
void TNetworkItem::Create(const QString& Name, const QByteArray& Address, const QByteArray& InitData,
                          const QString& Location, int ID, int ItemID) {
    SetFields(Name, Address, InitData, Location, ID);
    FItemID = ItemID;
}

void TNetworkItem::SetFields(const QString& Name, const QByteArray& Address, const QByteArray& InitData,
                             const QString& Location, int ID) {
    FName = Name;
    FAddress = Address;
    FInitData = InitData;
    FLocation = Location;
    FID = ID;
}

// The name WriteRows stores in the ClassName column, and the name LoadItems hands back to
// CreateItem.
QString TNetworkItem::ClassName() const { return QString::fromLatin1(metaObject()->className()); }

const TClassInfo* TNetworkItem::GetMetaClass(const QString& ClassName) {
    try {
        // Uses the service module's lookup while it exists, otherwise the registry. Any
        // std::exception becomes an error hint and a null result.
        return dmService ? dmService->GetMetaClass(ClassName) : FindClass(ClassName);
    } catch (const std::exception&) {
        Hints().AddHint(hcError, SNetItemCreateCaption, SNetItemCreateFailed + ClassName);
        return nullptr;
    }
}

std::unique_ptr<TNetworkItem> TNetworkItem::CreateItem(const QString& ClassName) {
    const TClassInfo* info = GetMetaClass(ClassName);
    if (!info || !info->Create) return nullptr;
    // obj owns the new object until the cast succeeds. An object that is not a TNetworkItem is
    // destroyed here.
    std::unique_ptr<QObject> obj(info->Create(nullptr));
    auto* item = qobject_cast<TNetworkItem*>(obj.get());
    if (!item) return nullptr;
    obj.release();
    return std::unique_ptr<TNetworkItem>(item);
}

// Finds the direct child that is Item or an ancestor of Item; the routing methods use it to
// descend one level at a time.
TNetworkItem* TNetworkItem::ChildToward(const TNetworkItem* Item) const {
    for (const auto& child : FList)
        if (child.get() == Item || child->IsParentOf(Item)) return child.get();
    return nullptr;
}

bool TNetworkItem::IsParentOf(const TNetworkItem* Item) const {
    // Starts at Item's parent, so an item is not its own parent; a null Item gives false.
    for (const TNetworkItem* p = Item ? Item->FParent : nullptr; p; p = p->FParent)
        if (p == this) return true;
    return false;
}

// The base only routes. It returns false at the target itself, so a true result can only come from
// an override at the target or along the way.
bool TNetworkItem::Setup(TNetworkItem* Item) {
    if (Item == this) return false;
    if (TNetworkItem* child = ChildToward(Item)) return child->Setup(Item);
    return false;
}

bool TNetworkItem::Find(TNetworkItem* Item) {
    if (Item == this) return false;
    if (TNetworkItem* child = ChildToward(Item)) return child->Find(Item);
    return false;
}

// An Item outside this subtree is ignored, and NewItem stays with the caller.
void TNetworkItem::Attach(TNetworkItem* Item, std::unique_ptr<TNetworkItem>& NewItem) {
    if (Item == this) return Attach(NewItem);
    if (TNetworkItem* child = ChildToward(Item)) child->Attach(Item, NewItem);
}

void TNetworkItem::WriteRows(int ParentItemID) {
    const TDataConnection& db = Service().dbService();
    // Address and InitData are stored as Latin-1 text; LoadItems turns them back with toLatin1.
    const QVariantList values{ParentItemID, ClassName(), FID, FName, QString::fromLatin1(FInitData),
                              QString::fromLatin1(FAddress)};
    // An item with an existing row is updated in place; otherwise a row is inserted and its rowid
    // becomes FItemID. Children are written afterwards so they get this FItemID as their parent.
    if (Locate()) {
        db.Exec(QStringLiteral("UPDATE NetTree SET ParentItemID = ?, ClassName = ?, ID = ?, Name = ?, InitData = ?, "
                               "Address = ? WHERE ItemID = ?"),
                values + QVariantList{FItemID});
    } else {
        const QSqlQuery q = db.Exec(
            QStringLiteral("INSERT INTO NetTree (ParentItemID, ClassName, ID, Name, InitData, Address, LocationData) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)"),
            values + QVariantList{FLocation});
        FItemID = q.lastInsertId().toInt();
    }
    for (const auto& child : FList) child->WriteRows(FItemID);
}

void TNetworkItem::Attach(std::unique_ptr<TNetworkItem>& NewItem) {
    if (!NewItem) return;
    // Row IDs are handed out only once the rows are committed.
    std::vector<std::pair<TNetworkItem*, int>> oldIDs;
    // Remembers every FItemID in the subtree before WriteRows can replace them with rowids of
    // inserts.
    std::function<void(TNetworkItem*)> remember = [&](TNetworkItem* it) {
        oldIDs.emplace_back(it, it->FItemID);
        for (const auto& c : it->FList) remember(c.get());
    };
    remember(NewItem.get());
    try {
        TLocalTransaction transaction;
        NewItem->WriteRows(FItemID);
        transaction.Commit();
    } catch (...) {
        // The transaction was rolled back, so the IDs handed out by its inserts no longer exist.
        // The old ones are restored before rethrowing.
        for (auto& [it, id] : oldIDs) it->FItemID = id;
        throw;
    }
    // An item that is already this item's child only had its rows rewritten. Otherwise it is
    // linked in inside the update bracket, so the outermost EndUpdate queues Changed.
    if (NewItem->FParent != this) {
        if (Network) Network->BeginUpdate();
        AddItem(std::move(NewItem));
        if (Network) Network->EndUpdate(true);
    }
}

void TNetworkItem::DeleteRows() {
    // Children's rows go first, depth-first, then the item's own row.
    for (const auto& child : FList) child->DeleteRows();
    Service().dbService().Exec(QStringLiteral("DELETE FROM NetTree WHERE ItemID = ?"), {FItemID});
}

void TNetworkItem::Detach(TNetworkItem* Item) {
    if (!Item || Item == this) return;
    // Only Item's direct parent detaches it; any other item routes the call down.
    if (Item->FParent != this) {
        if (TNetworkItem* child = ChildToward(Item)) child->Detach(Item);
        return;
    }
    std::unique_ptr<TNetworkItem> freed;
    // If DeleteRows throws, the transaction rolls back and Item stays in the tree.
    TLocalTransaction transaction;
    Item->DeleteRows();
    transaction.Commit();
    if (Network) Network->BeginUpdate();
    freed = TakeItem(Item);
    if (Network) Network->EndUpdate(true);
    // The subtree is freed here, after the commit and outside the bracket.
}

std::unique_ptr<TNetworkItem> TNetworkItem::TakeItem(TNetworkItem* Item) {
    for (auto it = FList.begin(); it != FList.end(); ++it)
        if (it->get() == Item) {
            // The list is erased under FUsingSection, so EnumNetworkItems never walks a
            // half-changed list. Null when Item is not a direct child.
            if (Network) Network->BeginUsing();
            std::unique_ptr<TNetworkItem> out = std::move(*it);
            FList.erase(it);
            if (Network) Network->EndUsing();
            out->FParent = nullptr;
            return out;
        }
    return nullptr;
}

void TNetworkItem::AddItem(std::unique_ptr<TNetworkItem> Item) {
    if (!Item) return;
    if (Network) Network->BeginUsing();
    // FParent is set and the item appended under the same lock.
    Item->FParent = this;
    FList.push_back(std::move(Item));
    if (Network) Network->EndUsing();
}

void TNetworkItem::Notify(TServiceEvent Event, void* Sender) {
    // Pre-order: this item's hooks run first, then each child's subtree in list order.
    DispatchServiceEvent(Event, Sender);
    for (const auto& child : FList) child->Notify(Event, Sender);
}

QString TNetworkItem::GetInitProperty(const QString& Name) const {
    // The '=' is part of the key, so "Scan" does not match "ScanRate=5". For
    // "ScanRate=5\r\nPort=2" and "ScanRate" the result is "5"; the first match wins, and a missing
    // key gives an empty string.
    const QByteArray key = Name.toLatin1() + '=';
    for (const QByteArray& line : InitLines(FInitData))
        if (line.startsWith(key)) return QString::fromLatin1(line.mid(key.size()));
    return {};
}

void TNetworkItem::SetInitProperty(const QString& Name, const QString& Value) {
    const QByteArray key = Name.toLatin1() + '=';
    QList<QByteArray> lines = InitLines(FInitData);
    // Empty lines are dropped. Every matching line is replaced, duplicates included, and the key
    // is appended when none matched. Save then throws when the item has no row, and FInitData
    // keeps the new text.
    lines.removeAll(QByteArray());
    bool found = false;
    for (QByteArray& line : lines)
        if (line.startsWith(key)) {
            line = key + Value.toLatin1();
            found = true;
        }
    if (!found) lines << key + Value.toLatin1();
    FInitData = lines.join("\r\n");
    Save();
}

TWKNode* TNetworkItem::GetNode() {
    // Starts with the item itself, so a node asked for its node returns itself.
    for (TNetworkItem* p = this; p; p = p->FParent)
        if (auto* n = qobject_cast<TWKNode*>(p)) return n;
    return nullptr;
}

TWKServer* TNetworkItem::GetServer() {
    for (TNetworkItem* p = this; p; p = p->FParent)
        if (auto* s = qobject_cast<TWKServer*>(p)) return s;
    return nullptr;
}

TWKSensor* TNetworkItem::GetSensor(int GID) {
    // The direct children are checked first, then each child's subtree in turn, so a sensor that
    // is a direct child wins over a deeper one with the same FID. This item itself is never
    // checked.
    for (const auto& child : FList)
        if (auto* s = qobject_cast<TWKSensor*>(child.get()); s && s->FID == GID) return s;
    for (const auto& child : FList)
        if (TWKSensor* s = child->GetSensor(GID)) return s;
    return nullptr;
}

std::optional<int> TNetworkItem::Locate() const {
    // An item without a positive FItemID has no row. Otherwise the query confirms the row still
    // exists.
    if (FItemID <= 0) return std::nullopt;
    const QVariant v = Service().dbService().Scalar(QStringLiteral("SELECT ItemID FROM NetTree WHERE ItemID = ?"),
                                                    {FItemID});
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toInt();
}

void TNetworkItem::MoveItem(TNetworkItem* Item) {
    // The row is re-parented under this item's ItemID before the object moves in memory. An Item
    // without a parent only has its row moved.
    if (!Item->Locate()) throw ENetworkError(SNetItemNotRegistered);
    Service().dbService().Exec(QStringLiteral("UPDATE NetTree SET ParentItemID = ? WHERE ItemID = ?"),
                               {FItemID, Item->FItemID});
    if (Item->FParent) AddItem(Item->FParent->TakeItem(Item));
}

void TNetworkItem::Save() {
    // Writes the item's own fields but not its ParentItemID or ClassName.
    if (!Locate()) throw ENetworkError(SNetItemNotFound);
    Service().dbService().Exec(
        QStringLiteral("UPDATE NetTree SET ID = ?, Name = ?, InitData = ?, Address = ?, LocationData = ? "
                       "WHERE ItemID = ?"),
        {FID, FName, QString::fromLatin1(FInitData), QString::fromLatin1(FAddress), FLocation, FItemID});
}

void TWKServer::SetLogging(bool Value) {
    // The flag is written under Ring0, the outermost lock of the header's lock order.
    TCriticalSectionGuard ring0(Ring0());
    FLogging = Value;
}

int TWKServer::GetScanRate() const {
    bool ok = false;
    // A missing or non-numeric ScanRate gives 0; " 250 " gives 250.
    const int v = GetInitProperty(QStringLiteral("ScanRate")).trimmed().toInt(&ok);
    return ok ? v : 0;
}

void TWKServer::SetScanRate(int Value) { SetInitProperty(QStringLiteral("ScanRate"), QString::number(Value)); }

void TWKNode::SetLocation(const QString& Text) {
    // Items whose options lack niAllowSetLocation keep their place without error.
    if (GetOptions().Contains(niAllowSetLocation) && Text != FLocation) FLocation = Text;
}

void TWKNode::OnSetLocation(const QString& Location) {
    const QString before = FLocation;
    SetLocation(Location);
    // Comparing with the earlier value also covers a change SetLocation refused. Nothing is stored
    // for an item without a row.
    if (FLocation != before && Locate()) Save();
}

TWKSensor::~TWKSensor() = default;

void TWKSensor::SetFields(const QString& Name, const QByteArray& Address, const QByteArray& InitData,
                          const QString& Location, int ID) {
    TNetworkItem::SetFields(Name, Address, InitData, Location, ID);
    CreateCalibrationObject();
}

void TWKSensor::CreateCalibrationObject() {
    // The object is loaded outside Ring0. Without a service module, with no stored calibration, or
    // after a logged load error, the sensor ends up with none.
    std::unique_ptr<TCalibrationObject> obj;
    if (dmService) try {
            if (TCalibrationObject::CalibrationExists(FID, {}, TGenericCalibrationData::StaticClassName()))
                obj = TCalibrationObject::Load<TGenericCalibrationData>(FID);
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("TWKSensor.CreateCalibrationObject: ") + ExceptionMessage(e));
        }
    // Only the swap, and so the freeing of the old object, happens under Ring0.
    TCriticalSectionGuard ring0(Ring0());
    FClbrObject = std::move(obj);
}

double TWKSensor::CodeToValue(double Code) const {
    // Without a calibration object the code passes through unchanged.
    return FClbrObject ? FClbrObject->CodeToValue(Code) : Code;
}

void TWKSensor::Notify(TServiceEvent Event, void* Sender) {
    TNetworkItem::Notify(Event, Sender);
    // The reload comes after the base dispatch, so the sensor's own hooks see the old object.
    if (Event == seCalibrationsChanged) CreateCalibrationObject();
}

void TWKSensor::Calibrate() {
    // No wizard installed, or an empty result (a cancelled wizard), leaves everything unchanged.
    if (!Wizard()) return;
    const auto result = Wizard()(*this, FClbrObject != nullptr);
    if (!result) return;
    std::unique_ptr<TCalibrationObject> created;
    // Empty or FF-prefixed data makes no new calibration, so the old one is only retired or
    // deleted and the sensor ends without one.
    if (!result->HexData.isEmpty() && !result->HexData.startsWith(QLatin1String("FF"))) {
        auto generic = std::make_unique<TGenericCalibrationData>(FID, result->HexData);
        // An active calibration that turns readings into NaN or infinity is never saved.
        if (const QString problem = CalibrationTableProblem(generic->CalibrationType, generic->Codes, generic->Values);
            !problem.isEmpty())
            throw ECalibrationError(QStringLiteral("Калибровка параметра %1 не сохранена: %2").arg(FID).arg(problem));
        // Finished unchanged: the stored row stays as it is, its date too.
        if (FClbrObject && FClbrObject->GetHexData() == generic->GetHexData()) return;
        created = std::move(generic);
    }
    {
        // The new row first, then the old one retired: a failure keeps the old calibration.
        TLocalTransaction transaction;
        if (created) created->Save(true);
        if (FClbrObject) {
            if (result->SaveOldCalibration)
                FClbrObject->SetActive(false);
            else
                FClbrObject->Delete();
        }
        transaction.Commit();
    }
    // Reached only after the commit; if the transaction threw, the sensor keeps its old object.
    TCriticalSectionGuard ring0(Ring0());
    FClbrObject = std::move(created);
}

void TWKSensor::DeactivateCalibration() {
    // Only the stored state changes; the sensor keeps the object until the next
    // CreateCalibrationObject.
    if (FClbrObject) FClbrObject->SetActive(false);
}

void TWKSensor::DeleteCalibration(bool DeleteObject) {
    if (!FClbrObject) return;
    // The stored calibration is deleted. With DeleteObject false, the object stays in FClbrObject.
    FClbrObject->Delete();
    if (DeleteObject) {
        TCriticalSectionGuard ring0(Ring0());
        FClbrObject.reset();
    }
}

TWKNetwork::TWKNetwork(QObject* owner) : TNetworkItem(owner) {
    // Loading must see this root as Network, so it is swapped in first and swapped back if loading
    // throws. seNetworkLoaded goes out only after the whole tree is loaded.
    TWKNetwork* previous = std::exchange(Network, this);
    try {
        LoadItems(this);
    } catch (...) {
        Network = previous;
        throw;
    }
    Notify(seNetworkLoaded, nullptr);
}

TWKNetwork::~TWKNetwork() {
    try {
        // The order is logging off, then servers down, then the children freed under both locks in
        // the header's order.
        SetLogging(false);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TWKNetwork.Destroy: ") + ExceptionMessage(e));
    }
    DownServers();
    {
        TCriticalSectionGuard ring0(Ring0());
        TCriticalSectionGuard using_(FUsingSection);
        FList.clear();
    }
    if (Network == this) Network = nullptr;
}

void TWKNetwork::LoadItems(TNetworkItem* Parent) {
    // The root's FItemID is 0, so top-level rows are those whose ParentItemID is 0.
    QSqlQuery q = Service().OpenTable(QStringLiteral("NetTree"), QStringLiteral("ParentItemID = ?"), {Parent->FItemID});
    struct TRow {
        QString ClassName, Name, Location;
        QByteArray Address, InitData;
        int ID, ItemID;
    };
    // A whole level is read before any subtree is loaded, so this query is finished before the
    // recursive OpenTable calls.
    std::vector<TRow> rows;
    while (q.next())
        rows.push_back({q.value("ClassName").toString(), q.value("Name").toString(), q.value("LocationData").toString(),
                        q.value("Address").toString().toLatin1(), q.value("InitData").toString().toLatin1(),
                        q.value("ID").toInt(), q.value("ItemID").toInt()});
    for (const TRow& row : rows) {
        // An unknown class skips its row and the whole subtree below it.
        std::unique_ptr<TNetworkItem> item = CreateItem(row.ClassName);
        if (!item) continue;
        // Called before AddItem, so the item has its fields when it joins the tree.
        item->Create(row.Name, row.Address, row.InitData, row.Location, row.ID, row.ItemID);
        TNetworkItem* added = item.get();
        Parent->AddItem(std::move(item));
        LoadItems(added);
    }
}

void TWKNetwork::Detach(TNetworkItem* Item) {
    // The root cannot detach itself.
    if (Item == this) return;
    TNetworkItem::Detach(Item);
}

bool TWKNetwork::Setup(TNetworkItem* Item) { return TNetworkItem::Setup(Item); }

void TWKNetwork::Notify(TServiceEvent Event, void* Sender) { TNetworkItem::Notify(Event, Sender); }

void TWKNetwork::AttachTo(TNetworkItem* Item) {
    if (!Item) return;
    // The base QueryAttachItem returns null, so only items that override it offer a new child.
    std::unique_ptr<TNetworkItem> child = Item->QueryAttachItem();
    if (!child) return;
    TNetworkItem::Attach(Item, child);  // a child still held here was not attached and is freed
}

void TWKNetwork::BeginUpdate() {
    // Ring0 is held from each BeginUpdate to its matching EndUpdate; the counter tracks the
    // nesting.
    Ring0().Enter();
    ++FUpdateCounter;
}

void TWKNetwork::EndUpdate(bool IsChanged) {
    // Begin, Begin, End(true), End(true): the first End leaves 1 and queues nothing, the second
    // reaches 0 and queues one Changed. An inner End(true) followed by an outer End(false) queues
    // none.
    const bool outermost = --FUpdateCounter == 0;
    Ring0().Leave();
    if (outermost && IsChanged) {
        // The queued call is skipped if the root is destroyed before the main thread runs it.
        QPointer<TWKNetwork> self(this);
        QueueToMainThread([self] {
            if (self) self->Changed();
        });
    }
}

void TWKNetwork::Changed() {
    // Streams are rebuilt only while logging, before the bus event and the callback.
    if (FLogging) ::CreateStreams();
    Notify(seNetworkChange, nullptr);
    if (OnChanged) OnChanged();
}

void TWKNetwork::DataChanged() {
    if (OnDataChanged) OnDataChanged();
}

TNetworkItem* TWKNetwork::EnumNetworkItems(const std::function<bool(TNetworkItem*)>& Proc) {
    // FUsingSection is held for the whole walk, so no child list changes during it. The root
    // itself is never passed to Proc.
    TCriticalSectionGuard using_(FUsingSection);
    std::function<TNetworkItem*(TNetworkItem*)> walk = [&](TNetworkItem* it) -> TNetworkItem* {
        for (const auto& child : it->FList) {
            if (Proc(child.get())) return child.get();
            if (TNetworkItem* found = walk(child.get())) return found;
        }
        return nullptr;
    };
    return walk(this);
}

// A null QPointer means the object was freed. The walk then confirms it is still in this tree.
// TryEnter means the caller never blocks waiting for Ring0.
bool TWKNetwork::IsValidItem(const QPointer<TNetworkItem>& Item) {
    if (Item.isNull()) return false;
    if (!Ring0().TryEnter()) return false;
    TNetworkItem* target = Item.data();
    const bool found = target == this || EnumNetworkItems([target](TNetworkItem* it) { return it == target; });
    Ring0().Leave();
    return found;
}

void TWKNetwork::SetServersLogging(bool Value) {
    // Only the root's direct children are checked for servers.
    for (const auto& child : FList)
        if (auto* s = qobject_cast<TWKServer*>(child.get())) s->SetLogging(Value);
}

void TWKNetwork::SetLogging(bool Value) {
    // Turning logging on prepares every server before any starts. If anything throws, every server
    // is switched off with its errors logged, and the exception is rethrown with FLogging
    // unchanged.
    if (Value == FLogging) return;
    if (!Value) {
        SetServersLogging(false);
    } else {
        try {
            DebugLog(QStringLiteral("WK: TWKNetwork.SetLogging"));
            for (const auto& child : FList)
                if (auto* s = qobject_cast<TWKServer*>(child.get())) s->PrepareLogging();
            DebugLog(QStringLiteral("WK: SetServersLogging"));
            SetServersLogging(true);
        } catch (...) {
            for (const auto& child : FList)
                if (auto* s = qobject_cast<TWKServer*>(child.get())) try {
                        s->SetLogging(false);
                    } catch (const std::exception& e) {
                        DebugLog(QStringLiteral("TWKNetwork.SetLogging: ") + ExceptionMessage(e));
                    }
            throw;
        }
    }
    FLogging = Value;
}

void TWKNetwork::UpServers() {
    // Exceptions from Up propagate and stop the loop; DownServers logs each failure and goes on.
    for (const auto& child : FList)
        if (auto* s = qobject_cast<TWKServer*>(child.get())) s->Up();
}

void TWKNetwork::DownServers() {
    for (const auto& child : FList)
        if (auto* s = qobject_cast<TWKServer*>(child.get())) try {
                s->Down();
            } catch (const std::exception& e) {
                DebugLog(QStringLiteral("Server down exception: ") + ExceptionMessage(e));
            }
}

TWKNetwork* CreateNetwork() {
    // The bus takes ownership, and the constructor has already set Network. The returned pointer
    // does not own the root.
    auto root = std::make_unique<TWKNetwork>();
    TWKNetwork* raw = root.get();
    ServicesNetwork = std::move(root);
    return raw;
}
