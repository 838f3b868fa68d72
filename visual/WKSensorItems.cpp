/*
 * Implements one displayed sensor parameter. Its display fields (factors A and B, colour, name,
 * precision, units) live in the item, while the stream ID, GID and formula text live in the
 * embedded TSensorBinding, which unbinds when they change. Assign, TakeDescription and Description
 * copy these fields between items and descriptions. NewestText formats the binding's newest sample
 * and keeps the last text shown. Item and list classes are registered for streaming by name when
 * the library loads.
 */
#include "WKSensorItems.h"

#include "ClassRegistry.h"

#include <algorithm>
#include <cmath>

TSensorItem::TSensorItem(TCollection* collection) : TCollectionItem(collection) {}

// Example: 20 is stored as 15, and -1 as 0.
void TSensorItem::SetPrecision(int v) { FPrecision = std::clamp(v, 0, 15); }

void TSensorItem::SetFormulaText(const QString& v) {
    if (v == FBinding.FormulaText()) return;
    FBinding.SetFormulaText(v);
    // The item binds at once only for a non-empty text in a collection with an owner. IsDateTime
    // is read as the owner's property, which gives false when the owner has none.
    if (v.isEmpty() || !Collection() || !Collection()->Owner()) return;
    FBinding.Bind(Collection()->Owner()->property("IsDateTime").toBool());
}

// Anything that is not a TSensorItem goes to the base Assign. Identity is copied through the
// binding setters, so any identity that changes unbinds this item.
void TSensorItem::Assign(const TPersistent* source) {
    const auto* s = qobject_cast<const TSensorItem*>(source);
    if (!s) {
        TCollectionItem::Assign(source);
        return;
    }
    FA = s->FA;
    FB = s->FB;
    FColor = s->FColor;
    FBinding.SetGID(s->GID());
    FName = s->FName;
    FPrecision = s->FPrecision;
    FBinding.SetStreamID(s->StreamID());
    FUnits = s->FUnits;
    FBinding.SetFormulaText(s->FormulaText());
}

// Precision goes through SetPrecision and is clamped to 0..15. The formula text is left as it was.
void TSensorItem::TakeDescription(const TSensDescr& descr) {
    FName = descr.Name;
    FA = descr.A;
    FB = descr.B;
    FBinding.SetGID(descr.GID);
    SetPrecision(descr.Precision);
    FUnits = descr.Units;
    FBinding.SetStreamID(descr.StreamID);
    FColor = TColor(descr.Color);
}

// The formula text is not part of a description.
TSensDescr TSensorItem::Description() const {
    TSensDescr descr;
    descr.Name = FName;
    descr.A = FA;
    descr.B = FB;
    descr.GID = GID();
    descr.Precision = FPrecision;
    descr.Units = FUnits;
    descr.StreamID = StreamID();
    descr.Color = FColor;
    return descr;
}

QString TSensorItem::NewestText() {
    const TNewestSample newest = FBinding.Newest();
    if (newest.Usable()) {
        double shown = 0;
        // Array() is non-null here, because Usable needs Recorded, and Recorded needs a bound
        // array with a sample. shown receives the number but is not used.
        FOldValue = FBinding.Array()->AsString(newest.Index, FA, FB, FPrecision, FUnits, shown);
        return newest.Stale ? QLatin1Char('[') + FOldValue + QLatin1Char(']') : FOldValue;
    }
    if (newest.Recorded() && !FOldValue.isEmpty()) return QLatin1Char('[') + FOldValue + QLatin1Char(']');
    return QStringLiteral("?");
}

namespace {
// Known to streaming by name like the controls; items and lists are made
// free-standing (a list or grid takes them in).
const bool SensorItemsRegistered = [] {
    RegisterClass({QStringLiteral("TSensorList"), &TSensorList::staticMetaObject,
                   [](QObject* owner) -> QObject* { return new TSensorList(owner); }});
    RegisterClass({QStringLiteral("TSensorItem"), &TSensorItem::staticMetaObject,
                   [](QObject*) -> QObject* { return new TSensorItem(nullptr); }});
    return true;
}();
}  // namespace
