#include "DesignFormFile.h"

#include "ClassRegistry.h"
#include "ComponentStreaming.h"
#include "SafeRead.h"
#include "Controls.h"
#include "WKConsts.h"
#include "dm_Service.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>

namespace {
QString ReadText(const QString& fileName) {
    return DecodeComponentFile(ReadFileWhole(fileName));
}

// Depth first, in text order, the tree itself first: the outer form's own
// scroll box comes before any deeper object of that name.
const TStreamObject* FindObject(const TStreamObject& tree, const QString& name) {
    if (tree.Name.compare(name, Qt::CaseInsensitive) == 0) return &tree;
    for (const TStreamObject& child : tree.Children)
        if (const TStreamObject* found = FindObject(child, name)) return found;
    return nullptr;
}

const TClassInfo* LoadClass(const QString& name) {
    return dmService ? dmService->GetMetaClass(name) : ResolveClass(name);
}

// Every class the tree's nested objects name must be there; the root is read
// into the surface, whatever class the text gives it.
void CheckClasses(const TStreamObject& tree) {
    for (const TStreamObject& child : tree.Children)
        for (const QString& name : HeadingClassNames(child))
            if (!LoadClass(name)) throw EClassNotFound(QStringLiteral("Class %1 not found").arg(name));
}
}  // namespace

TStreamObject ReadDesignedFormTree(const QString& fileName) {
    const TStreamObject whole = ParseComponentText(ReadText(fileName));
    TStreamObject tree;
    if (QFileInfo(fileName).suffix().toUpper() == QStringLiteral("SF2")) {
        // A monitoring form holds the scroll box; a file the designer saved
        // under this extension is the scroll box itself.
        const TStreamObject* box = FindObject(whole, QString::fromLatin1(DesignRootName));
        if (!box) throw Exception(QString::fromUtf8(SOnlyComplexForms));
        tree = *box;
    } else {
        tree = whole;
    }
    CheckClasses(tree);
    return tree;
}

void KeepWithinReach(TStreamObject& tree, QStringList& changes) {
    constexpr qint64 limit = MaxDesignedCoordinate;
    auto find = [&tree](const char* name) -> TStreamProperty* {
        for (TStreamProperty& p : tree.Properties)
            if (p.Value.Kind == TStreamValue::vaInt && p.Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return &p;
        return nullptr;
    };
    auto change = [&](TStreamProperty* p, qint64 value) {
        changes << QStringLiteral("Line %1: %2.%3 = %4 лежит за пределами экрана (±%5), взято %6")
                       .arg(p->Line).arg(tree.Name, p->Name).arg(p->Value.Int).arg(limit).arg(value);
        DebugLog(QStringLiteral("KeepWithinReach: ") + changes.last());
        p->Value.Int = value;
    };
    auto beyond = [](const TStreamProperty* p) { return p && (p->Value.Int > limit || p->Value.Int < -limit); };
    for (const auto& [sizeName, positionName] : {std::pair("Width", "Left"), std::pair("Height", "Top")}) {
        TStreamProperty* size = find(sizeName);
        TStreamProperty* position = find(positionName);
        // A size too large ends at the limit from where the object starts.
        if (beyond(size)) {
            const qint64 start = beyond(position) || !position ? 0 : std::max<qint64>(position->Value.Int, 0);
            change(size, size->Value.Int < 0 ? 0 : limit - start);
        }
        // A position too far right or down keeps the whole object in range.
        if (beyond(position))
            change(position, position->Value.Int < 0 ? 0 : limit - (size ? std::max<qint64>(size->Value.Int, 0) : 0));
    }
    for (TStreamObject& child : tree.Children) KeepWithinReach(child, changes);
}

void LoadDesignedForm(TControl* surface, const TStreamObject& stored, QStringList* problems) {
    TStreamObject tree = stored;
    QStringList changed;
    KeepWithinReach(tree, changed);
    if (problems) problems->append(changed);
    const QString name = surface->Name();
    const TStreamObject before = WriteComponentTree(surface);
    const auto log = LogReaderErrors([](const QString& line) { DebugLog(line); });
    TReaderOptions options;
    options.OnError = [&](const QString& message) {
        if (problems) problems->append(message);
        return log(message);
    };
    surface->DestroyComponents();
    try {
        ReadComponentTree(tree, surface, options);
    } catch (...) {
        if (problems) problems->clear();
        surface->DestroyComponents();
        TReaderOptions restore;
        restore.OnError = log;
        ReadComponentTree(before, surface, restore);
        surface->SetName(name);
        throw;
    }
    surface->SetName(name);
}
