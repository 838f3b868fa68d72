/*
 * Turns a tree of components into a neutral TStreamObject tree and back, with text, binary and
 * file wrappers at the end. TTreeWriter walks a component's own published Qt properties, the
 * extras from its DefineProperties, and its children. It writes only values that differ from a
 * freshly built instance of the same class, kept once per class. TTreeReader creates or finds each
 * child by class or name and assigns properties by path, with dotted parts for sub-objects. Object
 * references are held as fixups until the whole tree is read; then every read component leaves the
 * loading state before Loaded runs on each. Errors go to OnError, which may swallow them, or else
 * are thrown as EReadError.
 */
#include "ComponentStreaming.h"

#include "ClassRegistry.h"
#include "ComponentBinary.h"
#include "SafeRead.h"
#include "SafeSave.h"

#include <QFile>
#include <QHash>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>

// --- filer -------------------------------------------------------------------------

void TFiler::DefineProperty(const QString& name, TReadProc read, TWriteProc write, bool hasData) {
    // Find returns the first definition of a name, so defining the same name again has no effect
    // on reading.
    FDefined.push_back({name, std::move(read), std::move(write), hasData});
}

void TFiler::DefineBinaryProperty(const QString& name, std::function<void(const QByteArray&)> read,
                                  std::function<QByteArray()> write, bool hasData) {
    // Wraps the byte callbacks as generic stream values. A value of any other kind is rejected
    // with the property's name in the message.
    TReadProc r = [read = std::move(read), name](const TStreamValue& v) {
        if (v.Kind != TStreamValue::vaBinary) throw EReadError(QStringLiteral("Invalid value of property %1").arg(name));
        read(v.Bytes);
    };
    TWriteProc w = [write = std::move(write)] { return TStreamValue::Binary(write()); };
    FDefined.push_back({name, std::move(r), std::move(w), hasData});
}

// The match ignores case, and the first definition found wins.
const TFiler::TDefined* TFiler::Find(const QString& name) const {
    for (const TDefined& d : FDefined)
        if (d.Name.compare(name, Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

// The handler always returns true, so the reader logs each error and goes on instead of throwing.
std::function<bool(const QString&)> LogReaderErrors(std::function<void(const QString& line)> writeLine) {
    return [writeLine = std::move(writeLine)](const QString& message) {
        writeLine(QStringLiteral("Error loading form: ") + message);
        return true;
    };
}

// --- metadata helpers ------------------------------------------------------------------

namespace {
// Properties declared by Qt's own classes (objectName, geometry ...) are not streamed.
int FirstStreamedProperty(const QMetaObject* meta) {
    // Walks from the most derived class upward. The first class whose name starts with 'Q' gives
    // the index where non-Qt properties begin. With no such class in the chain, every property is
    // streamed.
    for (const QMetaObject* m = meta; m; m = m->superClass())
        if (m->className()[0] == 'Q') return m->propertyCount();
    return 0;
}

bool IsMethodType(const QMetaType& t) { return t == QMetaType::fromType<TMethod>(); }
bool IsObjectPointer(const QMetaType& t) { return t.flags().testFlag(QMetaType::PointerToQObject); }

// A class that declares a property of a base class's name again (a grid's
// Options of its own kind) hides the base's: the most derived one is read and
// written, the hidden one never, so what is written reads back.
QMetaProperty FindProperty(const QMetaObject* meta, const QString& name) {
    // Searches from the highest index downward, so the most derived declaration of a repeated name
    // is found first.
    for (int i = meta->propertyCount() - 1; i >= FirstStreamedProperty(meta); --i) {
        QMetaProperty p = meta->property(i);
        if (name.compare(QLatin1String(p.name()), Qt::CaseInsensitive) == 0) return p;
    }
    return {};
}

bool Hidden(const QMetaObject* meta, int index) {
    // A property is hidden when any later, more derived property has the same name, ignoring case.
    const QLatin1String name(meta->property(index).name());
    for (int i = index + 1; i < meta->propertyCount(); ++i)
        if (name.compare(QLatin1String(meta->property(i).name()), Qt::CaseInsensitive) == 0) return true;
    return false;
}

QStringList AlwaysStored(const QMetaObject* meta) {
    QStringList names;
    for (const QMetaObject* m = meta; m; m = m->superClass()) {
        // indexOfClassInfo also finds entries of base classes. The offset check keeps only this
        // class's own entry, so a base's list is not collected again for each derived class.
        const int i = m->indexOfClassInfo("AlwaysStored");
        if (i >= m->classInfoOffset())
            for (const QString& n : QString::fromLatin1(m->classInfo(i).value()).split(',', Qt::SkipEmptyParts))
                names << n.trimmed();
    }
    return names;
}

// The Is<Name>Stored() predicate of a property, when the class has one.
bool PredicateSaysStored(QObject* obj, const QMetaProperty& p) {
    // For a property named Color, the predicate looked for is IsColorStored(). Without one, the
    // property is treated as stored.
    const QByteArray sig = QByteArray("Is") + p.name() + "Stored()";
    const int i = obj->metaObject()->indexOfMethod(sig.constData());
    if (i < 0) return true;
    bool stored = true;
    // If the call cannot be made, stored keeps its true value.
    obj->metaObject()->method(i).invoke(obj, Qt::DirectConnection, Q_RETURN_ARG(bool, stored));
    return stored;
}

// Enumerations and flag sets are read and written through their raw bytes,
// whatever the size of the type.
qint64 RawInt(const QVariant& v) {
    // Sizes 1, 2 and 8 are read sign-extended; every other size is read as 4 bytes.
    const int size = int(v.metaType().sizeOf());
    const void* d = v.constData();
    switch (size) {
        case 1: return *static_cast<const qint8*>(d);
        case 2: return *static_cast<const qint16*>(d);
        case 8: return *static_cast<const qint64*>(d);
        default: return *static_cast<const qint32*>(d);
    }
}

// The value is truncated to the type's size. For example, 300 into a one-byte enum becomes 44.
QVariant FromRawInt(const QMetaType& t, qint64 value) {
    switch (t.sizeOf()) {
        case 1: { qint8 x = qint8(value); return QVariant(t, &x); }
        case 2: { qint16 x = qint16(value); return QVariant(t, &x); }
        case 8: return QVariant(t, &value);
        default: { qint32 x = qint32(value); return QVariant(t, &x); }
    }
}

std::optional<int> EnumValue(const QMetaEnum& e, const QString& ident) {
    for (int i = 0; i < e.keyCount(); ++i)
        if (ident.compare(QLatin1String(e.key(i)), Qt::CaseInsensitive) == 0) return e.value(i);
    return std::nullopt;
}

// v & (v - 1) clears the lowest set bit. For example, 4 & 3 is 0, so true; 6 & 5 is 4, so false.
// The writer uses this to skip keys that name combined masks.
bool IsSingleBit(int v) { return v != 0 && (v & (v - 1)) == 0; }

QString ObjectName(QObject* obj) {
    // An unnamed component is named by its class, for use in error messages.
    if (TComponentBase* c = AsComponent(obj)) return c->Name().isEmpty() ? c->ClassName() : c->Name();
    return QString::fromLatin1(obj->metaObject()->className());
}

QString RegisteredName(const QMetaObject* meta) {
    // The registry's name is preferred, so the stream carries the name that FindClass looks up
    // when reading.
    if (const TClassInfo* c = FindClassByMeta(meta)) return c->Name;
    return QString::fromLatin1(meta->className());
}

// A fresh object of the class, for the construction values of its properties.
std::unique_ptr<QObject> NewDefaultInstance(const QMetaObject* meta) {
    // The class registry's creator is preferred; otherwise Qt's invokable constructor with a null
    // parent is used.
    if (const TClassInfo* c = FindClassByMeta(meta))
        if (c->Create) return std::unique_ptr<QObject>(c->Create(nullptr));
    return std::unique_ptr<QObject>(meta->newInstance(Q_ARG(QObject*, nullptr)));
}

// What an object stores when it is freshly constructed: its published values
// as the writer writes them. A property is written when its value differs.
struct TStoredDefaults {
    // Properties compares this with the object's class and drops the defaults on a mismatch, so
    // defaults of another class are never applied.
    const QMetaObject* Meta = nullptr;
    std::map<QString, TStreamValue> Values;       // scalars, string lists, collections
    std::map<QString, QString> References;        // object properties: the stored name of the object
    std::set<QString> Set;                        // object properties that are not nil
    std::map<QString, TStoredDefaults> Objects;   // persistent sub-objects (Font ...)
};

// --- writer ------------------------------------------------------------------------------

class TTreeWriter {
public:
    explicit TTreeWriter(TComponentBase* root) : FRoot(root) {}

    TStreamObject Object(TComponentBase* c) {
        TStreamObject node;
        // The node kind follows the csInline state. csWriting stays set for the node's whole write
        // and is cleared again if anything throws.
        node.Flag = c->ComponentState().Contains(TComponentStateItem::csInline) ? TStreamObject::ffInline
                                                                                 : TStreamObject::ffObject;
        node.ClassName = RegisteredName(c->Self()->metaObject());
        node.Name = c->Name();
        c->SetState(TComponentStateItem::csWriting, true);
        try {
            // Properties are written in this order: published ones compared with class defaults,
            // then DefineProperties extras, then children in the order GetChildren yields them.
            Properties(c->Self(), &ClassDefaults(c->Self()->metaObject()), QString(), node.Properties);
            TFiler filer(true, FRoot);
            c->DefineProperties(filer);
            Defined(filer, QString(), node.Properties);
            c->GetChildren([&](TComponentBase* child) { node.Children.push_back(Object(child)); }, FRoot);
        } catch (...) {
            c->SetState(TComponentStateItem::csWriting, false);
            throw;
        }
        c->SetState(TComponentStateItem::csWriting, false);
        return node;
    }

private:
    // Taken once per class and kept for the run: a constructor's work (bus
    // registration, pictures, menus, data modules) is not done again at every
    // save. Streams are written on the main thread, as widgets are made.
    static const TStoredDefaults& ClassDefaults(const QMetaObject* meta) {
        static std::map<const QMetaObject*, TStoredDefaults> known;
        if (auto it = known.find(meta); it != known.end()) return it->second;
        const std::unique_ptr<QObject> fresh = NewDefaultInstance(meta);
        // The snapshot is taken by a writer with no root. Handler properties then read as nil, and
        // references are named by the no-root rules of ReferenceText.
        TStoredDefaults defaults = TTreeWriter(nullptr).Snapshot(fresh.get());
        return known.emplace(meta, std::move(defaults)).first->second;
    }

    // The stored values of obj, the defaults of its properties.
    TStoredDefaults Snapshot(QObject* obj) {
        // Records values in the very form Properties produces, so the == comparisons line up.
        // Component-valued properties keep only their reference text; other sub-objects are
        // recorded recursively.
        TStoredDefaults d;
        const QMetaObject* meta = obj->metaObject();
        d.Meta = meta;
        for (int i = FirstStreamedProperty(meta); i < meta->propertyCount(); ++i) {
            const QMetaProperty p = meta->property(i);
            if (!p.isReadable() || !p.isStored() || Hidden(meta, i)) continue;
            const QString name = QLatin1String(p.name());
            const QVariant v = p.read(obj);
            if (IsObjectPointer(p.metaType())) {
                QObject* o = v.value<QObject*>();
                // Nil object properties stay out of Set. Properties writes an explicit nil only
                // for a property whose default was set.
                if (!o) continue;
                d.Set.insert(name);
                d.References[name] = ReferenceText(o);
                if (auto* coll = qobject_cast<TCollection*>(o)) d.Values[name] = Collection(coll);
                else if (!AsComponent(o)) d.Objects[name] = Snapshot(o);
                continue;
            }
            if (std::optional<TStreamValue> sv = Scalar(p, v)) d.Values[name] = std::move(*sv);
        }
        return d;
    }

    static const TStreamValue* Find(const std::map<QString, TStreamValue>& values, const QString& name) {
        auto it = values.find(name);
        return it == values.end() ? nullptr : &it->second;
    }

    static void Defined(const TFiler& filer, const QString& prefix, std::vector<TStreamProperty>& out) {
        for (const TFiler::TDefined& d : filer.Defined())
            if (d.HasData && d.Write) out.push_back({prefix + d.Name, d.Write()});
    }

    // The name under which a reference is stored; empty when it cannot be.
    QString ReferenceText(QObject* target) const {
        // For example, with root Form1, its own Button1 gives "Button1". Table1 owned by a named
        // DataModule1 gives "DataModule1.Table1". A component whose owner is unnamed gives empty
        // text and is not stored, and an unowned component gives its bare name.
        TComponentBase* c = target ? AsComponent(target) : nullptr;
        if (!c || c->Name().isEmpty()) return {};
        if (c == FRoot || c->Owner() == FRoot) return c->Name();
        if (c->Owner() && !c->Owner()->Name().isEmpty()) return c->Owner()->Name() + '.' + c->Name();
        return c->Owner() ? QString() : c->Name();
    }

    // A nullopt result means the type is not streamed, and the property is skipped.
    std::optional<TStreamValue> Scalar(const QMetaProperty& p, const QVariant& v) const {
        const QMetaType t = p.metaType();
        if (p.isFlagType()) {
            const QMetaEnum e = p.enumerator();
            // Writes one identifier per single-bit key present. For example, keys A=1, B=2, AB=3
            // and a value of 3 give [A, B].
            const qint64 bits = RawInt(v);
            TStreamValue s;
            s.Kind = TStreamValue::vaSet;
            for (int i = 0; i < e.keyCount(); ++i)
                if (IsSingleBit(e.value(i)) && (bits & e.value(i))) s.Set << QString::fromLatin1(e.key(i));
            return s;
        }
        if (p.isEnumType()) {
            const qint64 value = RawInt(v);
            // An enum value with no key is written as a plain integer.
            if (const char* key = p.enumerator().valueToKey(int(value))) return TStreamValue::Ident(QString::fromLatin1(key));
            return TStreamValue::Integer(value);
        }
        switch (t.id()) {
            case QMetaType::Bool: return TStreamValue::Ident(v.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
            case QMetaType::Int: case QMetaType::UInt: case QMetaType::Short: case QMetaType::UShort:
            case QMetaType::LongLong: case QMetaType::Long: case QMetaType::UChar: case QMetaType::SChar:
                return TStreamValue::Integer(v.toLongLong());
            case QMetaType::ULongLong: case QMetaType::ULong:
                // The bits are kept, so values above the signed 64-bit range come out negative.
                return TStreamValue::Integer(qint64(v.toULongLong()));
            case QMetaType::Double: case QMetaType::Float: return TStreamValue::Floating(v.toDouble());
            case QMetaType::QString: return TStreamValue::String(v.toString());
            case QMetaType::QChar: return TStreamValue::String(QString(v.toChar()));
            case QMetaType::QByteArray: return TStreamValue::Binary(v.toByteArray());
            case QMetaType::QStringList: {
                TStreamValue l;
                l.Kind = TStreamValue::vaList;
                for (const QString& s : v.toStringList()) l.List.push_back(TStreamValue::String(s));
                return l;
            }
            case QMetaType::QVariant: return VariantValue(v);
            default: break;
        }
        if (IsMethodType(t)) {
            const TMethod m = v.value<TMethod>();
            // A handler is written by name only when it belongs to the root. Any other handler is
            // written as nil.
            if (m && FRoot && m.Data == FRoot->Self()) return TStreamValue::Ident(QString::fromLatin1(m.Name));
            return TStreamValue();  // nil: not a handler of this root
        }
        return std::nullopt;
    }

    // An invalid variant becomes nil. A type outside the listed ones is written as an integer if
    // it converts to one; otherwise the property is skipped.
    static std::optional<TStreamValue> VariantValue(const QVariant& v) {
        if (!v.isValid()) return TStreamValue();
        switch (v.metaType().id()) {
            case QMetaType::Bool: return TStreamValue::Ident(v.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
            case QMetaType::Double: case QMetaType::Float: return TStreamValue::Floating(v.toDouble());
            case QMetaType::QString: return TStreamValue::String(v.toString());
            default: break;
        }
        bool ok = false;
        const qint64 i = v.toLongLong(&ok);
        if (ok) return TStreamValue::Integer(i);
        return std::nullopt;
    }

    TStreamValue Collection(TCollection* coll) {
        TStreamValue v;
        v.Kind = TStreamValue::vaCollection;
        std::optional<TStoredDefaults> fresh;
        // One new item is snapshotted as the default for every item, so each item stores only what
        // differs from a fresh one. An empty collection needs no such item.
        if (coll->Count() > 0) fresh = Snapshot(coll->NewItem().get());
        for (int i = 0; i < coll->Count(); ++i) {
            std::vector<TStreamProperty> props;
            Properties(coll->Items(i), fresh ? &*fresh : nullptr, QString(), props);
            TFiler filer(true, FRoot);
            coll->Items(i)->DefineProperties(filer);
            Defined(filer, QString(), props);
            v.Items.push_back(std::move(props));
        }
        return v;
    }

    // The prefix builds dotted names for sub-object properties, as in Font.Size. When the object's
    // class differs from the defaults' class, the defaults are dropped and every stored value is
    // written.
    void Properties(QObject* obj, const TStoredDefaults* def, const QString& prefix, std::vector<TStreamProperty>& out) {
        const QMetaObject* meta = obj->metaObject();
        if (def && def->Meta != meta) def = nullptr;
        const QStringList always = AlwaysStored(meta);
        for (int i = FirstStreamedProperty(meta); i < meta->propertyCount(); ++i) {
            const QMetaProperty p = meta->property(i);
            // The Is…Stored predicate is asked per object, so whether a property is stored can
            // depend on the object's current state.
            if (!p.isReadable() || !p.isStored() || Hidden(meta, i) || !PredicateSaysStored(obj, p)) continue;
            const QString own = QLatin1String(p.name());
            const QString name = prefix + own;
            const bool force = always.contains(own, Qt::CaseInsensitive);
            const QVariant v = p.read(obj);
            if (IsObjectPointer(p.metaType())) {
                QObject* o = v.value<QObject*>();
                const bool defaultSet = def && def->Set.contains(own);
                if (o && AsComponent(o)) {
                    const QString ref = ReferenceText(o);
                    const QString defaultRef = defaultSet ? def->References.at(own) : QString();
                    // A reference is written when it can be named and either differs from the
                    // default reference or is listed as always stored. A reference that cannot be
                    // named is never written.
                    if (!ref.isEmpty() && (force || !def || ref != defaultRef)) out.push_back({name, TStreamValue::Ident(ref)});
                } else if (auto* coll = qobject_cast<TCollection*>(o)) {
                    TStreamValue cv = Collection(coll);
                    const TStreamValue* dv = def ? Find(def->Values, own) : nullptr;
                    // A collection is compared as a whole, so changing one item writes every item.
                    if (force || !dv || !(cv == *dv)) out.push_back({name, std::move(cv)});
                } else if (o) {
                    const TStoredDefaults* nested = nullptr;
                    if (def)
                        if (auto it = def->Objects.find(own); it != def->Objects.end()) nested = &it->second;
                    // The sub-object's nested defaults are passed along, so only changed parts
                    // such as Font.Size are written, followed by the sub-object's own defined
                    // extras.
                    Properties(o, nested, name + '.', out);
                    if (auto* persistent = qobject_cast<TPersistent*>(o)) {
                        TFiler filer(true, FRoot);
                        persistent->DefineProperties(filer);
                        Defined(filer, name + '.', out);
                    }
                } else if (defaultSet) {
                    // The object is now nil where a fresh instance had one, so an explicit nil is
                    // written for the reader to clear it.
                    out.push_back({name, TStreamValue()});
                }
                continue;
            }
            std::optional<TStreamValue> sv = Scalar(p, v);
            if (!sv) continue;
            const TStreamValue* dv = def ? Find(def->Values, own) : nullptr;
            const bool differs = force || !def || !dv || !(*sv == *dv);
            if (p.metaType().id() == QMetaType::QStringList) {
                // A string list is written under Name.Strings, a path that Property maps back to
                // the list when reading.
                if (differs) out.push_back({name + QLatin1String(".Strings"), *sv});
                continue;
            }
            // A nil handler is never written.
            if (IsMethodType(p.metaType()) && sv->Kind == TStreamValue::vaNil) continue;
            if (differs) out.push_back({name, *sv});
        }
    }

    TComponentBase* FRoot;
};

// --- reader ------------------------------------------------------------------------------

struct TFixup {
    // Held as a QPointer, so a fixup whose object was freed before resolution is skipped.
    QPointer<QObject> Instance;
    QMetaProperty Property;
    QString Target;
};

class TTreeReader {
public:
    TTreeReader(TComponentBase* root, const TReaderOptions& options) : FRoot(root), FOptions(options) {}

    void ReadRoot(const TStreamObject& node, bool created) {
        // The steps run in a fixed order: reading state, name, properties, children, fixups, then
        // Finish. References can then point at components that are read later in the text.
        FRoot->ReadingState();
        Begin(FRoot);
        if (created || !FRoot->IsDesigning()) {
            QString name = node.Name;
            // A root that already existed takes a name that is unique among its owner's
            // components, as worked out by UniqueRootName.
            if (!created) name = UniqueRootName(name);
            if (FOptions.OnSetName) FOptions.OnSetName(FRoot, name);
            Guard(FRoot->Self(), [&] { FRoot->SetName(name); });
        }
        Properties(FRoot->Self(), FRoot, node.Properties);
        for (const TStreamObject& child : node.Children) Child(child, FRoot, FRoot);
        // Reset so that errors raised while resolving fixups carry no line number.
        FLine = 0;
        ResolveFixups();
        Finish();
    }

    QList<TComponentBase*> ReadInto(const std::vector<TStreamObject>& nodes, TComponentBase* parent) {
        QList<TComponentBase*> read;
        // Each tree becomes a child of parent, owned by the reader's root. Skipped trees are left
        // out of the result.
        for (const TStreamObject& node : nodes)
            if (TComponentBase* c = Child(node, parent, FRoot)) read << c;
        FLine = 0;
        ResolveFixups();
        Finish();
        return read;
    }

    // Clears the loading state of everything read when reading stops early.
    void Abandon() {
        // Unlike Finish, Abandon clears the states without calling Loaded.
        for (const QPointer<QObject>& o : std::as_const(FLoaded))
            if (TComponentBase* c = o ? AsComponent(o.data()) : nullptr) {
                c->SetState(TComponentStateItem::csLoading, false);
                c->SetState(TComponentStateItem::csReading, false);
            }
    }

private:
    // Names the text's line of what is being read, where it came from a text.
    void Error(const QString& what) {
        const QString message = FLine > 0 ? QStringLiteral("Line %1: %2").arg(FLine).arg(what) : what;
        if (FOptions.OnError && FOptions.OnError(message)) return;
        throw EReadError(message);
    }

    // Runs fn; an exception becomes a recoverable error about obj.
    template <typename F>
    bool Guard(QObject* obj, F&& fn) {
        try {
            fn();
            return true;
        } catch (const EReadError& e) {
            // Without a handler, an EReadError is rethrown as it is, so its message is not wrapped
            // a second time. Every other std::exception is wrapped with the object's name.
            if (!FOptions.OnError) throw;
            Error(QStringLiteral("Error reading %1: %2").arg(ObjectName(obj), e.Message()));
        } catch (const std::exception& e) {
            Error(QStringLiteral("Error reading %1: %2").arg(ObjectName(obj), ExceptionMessage(e)));
        }
        return false;
    }

    void Begin(TComponentBase* c) {
        c->SetState(TComponentStateItem::csLoading, true);
        c->SetState(TComponentStateItem::csReading, true);
        // FLoaded keeps the order in which components were begun; Finish and Abandon walk it in
        // that order.
        FLoaded.append(QPointer<QObject>(c->Self()));
    }

    void Finish() {
        // Loaded() may create or free components; work on a snapshot.
        const QList<QPointer<QObject>> loaded = FLoaded;
        // All states are cleared before any Loaded runs, so each Loaded sees every component
        // already out of loading.
        for (const QPointer<QObject>& o : loaded)
            if (TComponentBase* c = o ? AsComponent(o.data()) : nullptr) {
                c->SetState(TComponentStateItem::csLoading, false);
                c->SetState(TComponentStateItem::csReading, false);
            }
        for (const QPointer<QObject>& o : loaded)
            if (TComponentBase* c = o ? AsComponent(o.data()) : nullptr) c->Loaded();
    }

    QString UniqueRootName(const QString& name) const {
        TComponentBase* owner = FRoot->Owner();
        if (!owner || name.isEmpty()) return name;
        QString candidate = name;
        // Appends _1, _2 and so on. For example, "Form1" held by another component becomes
        // "Form1_1". A name held by the root itself is not a clash.
        for (int n = 1; owner->FindComponent(candidate) && owner->FindComponent(candidate) != FRoot; ++n)
            candidate = name + QStringLiteral("_%1").arg(n);
        return candidate;
    }

    // Reads a nested object; returns the component or null when skipped.
    TComponentBase* Child(const TStreamObject& node, TComponentBase* parent, TComponentBase* owner) {
        FLine = node.Line;
        TComponentBase* c = nullptr;
        // An inherited node names a component its owner already has, so nothing is created for it.
        if (node.Flag == TStreamObject::ffInherited) {
            c = owner->FindComponent(node.Name);
            if (!c) return Error(QStringLiteral("Cannot find inherited component %1").arg(node.Name)), nullptr;
        } else {
            const TClassInfo* cls = FindClass(node.ClassName);
            if (!cls || !cls->Create) return Error(QStringLiteral("Class %1 not found").arg(node.ClassName)), nullptr;
            QObject* obj = nullptr;
            try {
                // The owner is passed to the creator. An exception or a result that is not a
                // component is reported, and the node is skipped.
                obj = cls->Create(owner->Self());
            } catch (const std::exception& e) {
                return Error(QStringLiteral("Error creating %1: %2").arg(node.ClassName, ExceptionMessage(e))), nullptr;
            }
            c = obj ? AsComponent(obj) : nullptr;
            if (!c) {
                delete obj;
                return Error(QStringLiteral("Class %1 is not a component").arg(node.ClassName)), nullptr;
            }
            if (node.Flag == TStreamObject::ffInline) c->SetState(TComponentStateItem::csInline, true);
            QString name = node.Name;
            // OnSetName may change the name. A changed name is remembered, so references in the
            // text that use the old name still find the component.
            if (FOptions.OnSetName) FOptions.OnSetName(c, name);
            try {
                c->SetName(name);
            } catch (const std::exception& e) {
                // The new object is freed when it cannot take its name.
                delete c->Self();
                return Error(ExceptionMessage(e)), nullptr;
            }
            if (name.compare(node.Name, Qt::CaseInsensitive) != 0 && !node.Name.isEmpty())
                FRenamed.insert(node.Name.toLower(), name);
        }
        Begin(c);
        // When parenting fails, a newly created component is taken off FLoaded and freed, while an
        // inherited one is kept.
        if (!Guard(c->Self(), [&] { c->SetParentComponent(parent); })) {
            if (node.Flag != TStreamObject::ffInherited) {
                FLoaded.removeLast();
                delete c->Self();
            }
            return nullptr;
        }
        Properties(c->Self(), c, node.Properties);
        // Children of an inline node are owned by that node; other children keep the current
        // owner.
        TComponentBase* childOwner = node.Flag == TStreamObject::ffInline ? c : owner;
        for (const TStreamObject& child : node.Children) Child(child, c, childOwner);
        return c;
    }

    void Properties(QObject* obj, TComponentBase* component, const std::vector<TStreamProperty>& props) {
        TFiler filer(false, FRoot);
        // Components, and otherwise persistent objects such as collection items, get their
        // DefineProperties extras in the filer before any property is read.
        if (component)
            component->DefineProperties(filer);
        else if (auto* p = qobject_cast<TPersistent*>(obj))
            p->DefineProperties(filer);
        for (const TStreamProperty& p : props) {
            FLine = p.Line;
            // Each property is guarded on its own, so with an OnError handler a bad property skips
            // only itself.
            Guard(obj, [&] { Property(obj, filer, p.Name, p.Value); });
        }
    }

    void Property(QObject* obj, const TFiler& filer, const QString& path, const TStreamValue& value) {
        // Defined extras are matched on the whole path first. Otherwise the first dotted part
        // names a published property: Font.Size goes into the Font sub-object with that object's
        // own filer, and Lines.Strings assigns a string list. Paths into components are rejected.
        if (const TFiler::TDefined* d = filer.Find(path)) {
            if (d->Read) d->Read(value);
            return;
        }
        const qsizetype dot = path.indexOf('.');
        const QString head = dot < 0 ? path : path.left(dot);
        const QMetaProperty p = FindProperty(obj->metaObject(), head);
        if (!p.isValid()) throw EReadError(QStringLiteral("Property %1 does not exist").arg(path));
        if (dot < 0) return Assign(obj, p, value);
        const QString rest = path.mid(dot + 1);
        if (p.metaType().id() == QMetaType::QStringList && rest.compare(QLatin1String("Strings"), Qt::CaseInsensitive) == 0)
            return Assign(obj, p, value);
        QObject* sub = IsObjectPointer(p.metaType()) ? p.read(obj).value<QObject*>() : nullptr;
        if (!sub || AsComponent(sub)) throw EReadError(QStringLiteral("Property %1 does not exist").arg(path));
        TFiler subFiler(false, FRoot);
        if (auto* persistent = qobject_cast<TPersistent*>(sub)) persistent->DefineProperties(subFiler);
        Property(sub, subFiler, rest, value);
    }

    [[noreturn]] static void Invalid(const QMetaProperty& p) {
        throw EReadError(QStringLiteral("Invalid value of property %1").arg(QLatin1String(p.name())));
    }

    static void Write(QObject* obj, const QMetaProperty& p, const QVariant& v) {
        if (!p.isWritable() || !p.write(obj, v)) Invalid(p);
    }

    static double FloatOf(const QMetaProperty& p, const TStreamValue& v) {
        // Integers are accepted, and the identifiers NaN, Inf and -Inf give the IEEE special
        // values.
        if (v.Kind == TStreamValue::vaFloat) return v.Float;
        if (v.Kind == TStreamValue::vaInt) return double(v.Int);
        if (v.IsIdent("NaN")) return std::numeric_limits<double>::quiet_NaN();
        if (v.IsIdent("Inf")) return std::numeric_limits<double>::infinity();
        if (v.IsIdent("-Inf")) return -std::numeric_limits<double>::infinity();
        Invalid(p);
    }

    void Assign(QObject* obj, const QMetaProperty& p, const TStreamValue& v) {
        const QMetaType t = p.metaType();
        if (IsMethodType(t)) return AssignMethod(obj, p, v);
        if (IsObjectPointer(t)) return AssignObject(obj, p, v);
        if (p.isFlagType()) {
            // A flag set accepts a raw integer or a set of key names OR-ed together. For example,
            // [A, B] with A=1 and B=2 gives 3. An unknown member fails the property.
            if (v.Kind == TStreamValue::vaInt) return Write(obj, p, FromRawInt(t, v.Int));
            if (v.Kind != TStreamValue::vaSet) Invalid(p);
            qint64 bits = 0;
            for (const QString& m : v.Set) {
                std::optional<int> value = EnumValue(p.enumerator(), m);
                if (!value) throw EReadError(QStringLiteral("Invalid set member %1 of property %2").arg(m, QLatin1String(p.name())));
                bits |= *value;
            }
            return Write(obj, p, FromRawInt(t, bits));
        }
        if (p.isEnumType()) {
            if (v.Kind == TStreamValue::vaInt) {
                // Integers from INT_MIN to UINT32_MAX are accepted, and values above INT_MAX wrap
                // to 32-bit signed. For example, 4294967295 becomes -1.
                if (v.Int < std::numeric_limits<int>::min() || v.Int > std::numeric_limits<quint32>::max()) Invalid(p);
                return Write(obj, p, FromRawInt(t, qint64(qint32(quint32(v.Int)))));
            }
            if (v.Kind != TStreamValue::vaIdent) Invalid(p);
            std::optional<int> value = EnumValue(p.enumerator(), v.Str);
            if (!value) Invalid(p);
            return Write(obj, p, FromRawInt(t, *value));
        }
        switch (t.id()) {
            case QMetaType::Bool:
                if (v.IsIdent("True")) return Write(obj, p, true);
                if (v.IsIdent("False")) return Write(obj, p, false);
                // Invalid never returns, so there is no fall-through into the next case.
                Invalid(p);
            case QMetaType::Int:
                if (v.Kind != TStreamValue::vaInt || v.Int < std::numeric_limits<int>::min() ||
                    v.Int > std::numeric_limits<quint32>::max())
                    Invalid(p);
                // This uses the same range and wrapping as enums, so 4294967295 is stored as -1.
                return Write(obj, p, int(qint32(quint32(v.Int))));
            case QMetaType::UInt:
                if (v.Kind != TStreamValue::vaInt || v.Int < 0 || v.Int > std::numeric_limits<quint32>::max()) Invalid(p);
                return Write(obj, p, uint(v.Int));
            case QMetaType::Short: case QMetaType::UShort: case QMetaType::UChar: case QMetaType::SChar:
            case QMetaType::Long: case QMetaType::ULong: {
                if (v.Kind != TStreamValue::vaInt) Invalid(p);
                QVariant x(v.Int);
                // The property's type is reached through QVariant's conversion; a conversion it
                // refuses makes the value invalid.
                if (!x.convert(t)) Invalid(p);
                return Write(obj, p, x);
            }
            case QMetaType::LongLong: case QMetaType::ULongLong:
                if (v.Kind != TStreamValue::vaInt) Invalid(p);
                return Write(obj, p, QVariant(v.Int));
            case QMetaType::Double: return Write(obj, p, FloatOf(p, v));
            case QMetaType::Float: return Write(obj, p, float(FloatOf(p, v)));
            case QMetaType::QString:
                if (v.Kind != TStreamValue::vaString) Invalid(p);
                return Write(obj, p, v.Str);
            case QMetaType::QChar:
                if (v.Kind != TStreamValue::vaString || v.Str.size() != 1) Invalid(p);
                return Write(obj, p, v.Str[0]);
            case QMetaType::QByteArray:
                if (v.Kind != TStreamValue::vaBinary) Invalid(p);
                return Write(obj, p, v.Bytes);
            case QMetaType::QStringList: {
                if (v.Kind != TStreamValue::vaList) Invalid(p);
                QStringList list;
                for (const TStreamValue& item : v.List) {
                    if (item.Kind != TStreamValue::vaString) Invalid(p);
                    list << item.Str;
                }
                return Write(obj, p, list);
            }
            case QMetaType::QVariant: return Write(obj, p, QVariant::fromValue(VariantOf(p, v)));
            default: break;
        }
        throw EReadError(QStringLiteral("Property %1 cannot be read").arg(QLatin1String(p.name())));
    }

    static QVariant VariantOf(const QMetaProperty& p, const TStreamValue& v) {
        switch (v.Kind) {
            case TStreamValue::vaNil: return {};
            case TStreamValue::vaInt:
                // Integers that fit an int become int; others stay 64-bit. For example, 5000000000
                // stays a qlonglong.
                if (v.Int >= std::numeric_limits<int>::min() && v.Int <= std::numeric_limits<int>::max()) return int(v.Int);
                return v.Int;
            case TStreamValue::vaFloat: return v.Float;
            case TStreamValue::vaString: return v.Str;
            default: break;
        }
        if (v.IsIdent("True")) return true;
        if (v.IsIdent("False")) return false;
        // Null and nil both give an empty variant.
        if (v.IsIdent("Null") || v.IsIdent("nil")) return {};
        Invalid(p);
    }

    void AssignMethod(QObject* obj, const QMetaProperty& p, const TStreamValue& v) {
        if (v.IsIdent("nil")) return Write(obj, p, QVariant::fromValue(TMethod()));
        if (v.Kind != TStreamValue::vaIdent) Invalid(p);
        // Handlers are looked up by name on the root's class only, ignoring case and skipping
        // signals. The first method of that name wins, whatever its signature.
        const QMetaObject* meta = FRoot->Self()->metaObject();
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod m = meta->method(i);
            if (m.methodType() == QMetaMethod::Signal) continue;
            if (v.Str.compare(QString::fromLatin1(m.name()), Qt::CaseInsensitive) == 0)
                return Write(obj, p, QVariant::fromValue(TMethod{FRoot->Self(), m.name()}));
        }
        throw EReadError(QStringLiteral("Method %1 of event %2 not found").arg(v.Str, QLatin1String(p.name())));
    }

    void AssignObject(QObject* obj, const QMetaProperty& p, const TStreamValue& v) {
        if (v.IsIdent("nil")) {
            QObject* null = nullptr;
            return Write(obj, p, QVariant(p.metaType(), &null));
        }
        if (v.Kind == TStreamValue::vaIdent) {
            // An identifier is deferred as a fixup, because the component it names may appear
            // later in the text.
            FFixups.push_back({QPointer<QObject>(obj), p, v.Str});
            return;
        }
        if (v.Kind == TStreamValue::vaCollection) {
            auto* coll = qobject_cast<TCollection*>(p.read(obj).value<QObject*>());
            if (!coll) Invalid(p);
            // The collection is cleared and refilled between BeginUpdate and EndUpdate. EndUpdate
            // also runs when an item fails.
            coll->BeginUpdate();
            try {
                coll->Clear();
                for (const auto& item : v.Items) Properties(coll->Add(), nullptr, item);
            } catch (...) {
                coll->EndUpdate();
                throw;
            }
            coll->EndUpdate();
            return;
        }
        Invalid(p);
    }

    TComponentBase* FindReference(const QString& path) const {
        const QStringList parts = path.split('.');
        // For example, with root Form1, "Button1" finds an owned component, after mapping renamed
        // names, and otherwise the root itself if that is its name. "Form1.Button1" walks owned
        // components from the root. "Other.Table1" goes to the global lookup.
        const bool rootNamed = !FRoot->Name().isEmpty() && parts[0].compare(FRoot->Name(), Qt::CaseInsensitive) == 0;
        if (parts.size() == 1) {
            // An owned component before the root of the same name.
            if (TComponentBase* c = FRoot->FindComponent(FRenamed.value(parts[0].toLower(), parts[0]))) return c;
            return rootNamed ? FRoot : nullptr;
        }
        if (!rootNamed) return TComponentBase::FindGlobalComponent(path);
        TComponentBase* c = FRoot;
        for (int i = 1; c && i < parts.size(); ++i) c = c->FindComponent(parts[i]);
        return c;
    }

    void ResolveFixups() {
        for (const TFixup& f : FFixups) {
            // A target that cannot be found or is not of the property's class leaves the property
            // as it was.
            if (!f.Instance) continue;
            TComponentBase* target = FindReference(f.Target);
            if (!target) continue;  // unresolved references stay nil
            QObject* o = target->Self();
            if (!o->metaObject()->inherits(f.Property.metaType().metaObject())) continue;
            Guard(f.Instance.data(), [&] { Write(f.Instance.data(), f.Property, QVariant(f.Property.metaType(), &o)); });
        }
    }

    TComponentBase* FRoot;
    const TReaderOptions& FOptions;
    int FLine = 0;  // the text line of what is being read, 0 when unknown
    QList<QPointer<QObject>> FLoaded;
    std::vector<TFixup> FFixups;
    QHash<QString, QString> FRenamed;  // lower-case name in the text -> name given
};
}  // namespace

// --- public routines ------------------------------------------------------------------------

TStreamObject WriteComponentTree(TComponentBase* component, TComponentBase* root) {
    if (!component) throw EComponentError(QStringLiteral("No component to write"));
    // The root defaults to the component itself, so handlers and references are named relative to
    // it.
    return TTreeWriter(root ? root : component).Object(component);
}

QStringList ResolveHeadingClasses(const TStreamObject& tree) {
    QStringList unknown;
    // Returns the names ResolveClass could not resolve. The readers ignore this list; such classes
    // fail later as "Class … not found".
    for (const QString& name : HeadingClassNames(tree))
        if (!ResolveClass(name)) unknown << name;
    return unknown;
}

TComponentBase* ReadComponentTree(const TStreamObject& tree, TComponentBase* root, const TReaderOptions& options) {
    ResolveHeadingClasses(tree);
    bool created = false;
    // With no root given, one is created from the tree's class with no owner.
    if (!root) {
        const TClassInfo* cls = FindClass(tree.ClassName);
        if (!cls || !cls->Create) throw EClassNotFound(QStringLiteral("Class %1 not found").arg(tree.ClassName));
        QObject* obj = cls->Create(nullptr);
        root = obj ? AsComponent(obj) : nullptr;
        if (!root) {
            delete obj;
            throw EClassNotFound(QStringLiteral("Class %1 is not a component").arg(tree.ClassName));
        }
        created = true;
    }
    TTreeReader reader(root, options);
    try {
        reader.ReadRoot(tree, created);
    } catch (...) {
        // A root created here is freed, so a caller never gets a half-read one. A given root is
        // kept with its loading states cleared.
        if (created) {
            delete root->Self();
        } else {
            reader.Abandon();
        }
        throw;
    }
    return root;
}

TComponentBase* ReadComponentTreeInto(const TStreamObject& tree, TComponentBase* owner, TComponentBase* parent,
                                      const TReaderOptions& options) {
    // value(0) gives null when the single tree was skipped.
    return ReadComponentTreesInto({tree}, owner, parent, options).value(0);
}

QList<TComponentBase*> ReadComponentTreesInto(const std::vector<TStreamObject>& trees, TComponentBase* owner,
                                              TComponentBase* parent, const TReaderOptions& options) {
    if (!owner) throw EComponentError(QStringLiteral("No owner to read into"));
    for (const TStreamObject& tree : trees) ResolveHeadingClasses(tree);
    TTreeReader reader(owner, options);
    try {
        return reader.ReadInto(trees, parent);
    } catch (...) {
        reader.Abandon();
        throw;
    }
}

QString WriteComponentToText(TComponentBase* component) { return WriteComponentText(WriteComponentTree(component)); }

TComponentBase* ReadComponentFromText(const QString& text, TComponentBase* root, const TReaderOptions& options) {
    return ReadComponentTree(ParseComponentText(text), root, options);
}

QByteArray WriteComponentToBinary(TComponentBase* component) { return WriteComponentBinary(WriteComponentTree(component)); }

TComponentBase* ReadComponentFromBinary(const QByteArray& data, TComponentBase* root, const TReaderOptions& options) {
    return ReadComponentTree(ReadComponentBinary(data), root, options);
}

void WriteComponentFile(TComponentBase* component, const QString& fileName, bool binary) {
    const TStreamObject tree = WriteComponentTree(component);
    // Text is stored as Latin-1.
    const QByteArray bytes = binary ? WriteComponentBinary(tree) : WriteComponentText(tree).toLatin1();
    SaveFileSafely(fileName, bytes);
}

TStreamObject ReadComponentFileTree(const QString& fileName) {
    const QByteArray bytes = ReadFileWhole(fileName);
    // Binary is told apart by content, not by file name. Everything else is decoded as text before
    // parsing.
    if (IsComponentBinary(bytes)) return ReadComponentBinary(bytes);
    return ParseComponentText(DecodeComponentFile(bytes));
}

TComponentBase* ReadComponentFile(const QString& fileName, TComponentBase* root, const TReaderOptions& options) {
    return ReadComponentTree(ReadComponentFileTree(fileName), root, options);
}
