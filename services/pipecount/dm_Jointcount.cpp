/*
 * Reads a run's element list (casing items, then assembly items) and kelly length from the well
 * database, and turns a counted element number into display text. TTubingListBuilder receives the
 * rows in order. Append numbers the previous element once the next one's number is known, and
 * accumulates depth, weight and volume; Finish numbers the last element. A single TdmJointcount is
 * reached through dmJointcount(), and TPipeDataArray takes element texts from its FTubing list.
 * ReadTally throws when a fetch is cut off, so a partial list is never returned.
 */
#include "dm_Jointcount.h"

#include "PipeImages.h"
#include "WKUtils.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <numbers>

// Ring area π(D²−d²)/4 times length, divided by 10⁶. Example: 127 and 108 with length 9.5 give
// π·4465·9.5/4e6 ≈ 0.0333.
double TubingItemVolume(double OutsideDiameter, double InsideDiameter, double Length) {
    return std::numbers::pi * (OutsideDiameter * OutsideDiameter - InsideDiameter * InsideDiameter) * Length / 4000000.0;
}

// ---------------------------------------------------------------------------
// TTubingListBuilder

void TTubingListBuilder::Number(TTubingItem& P, int NextItemNo) {
    // An element's numbering depends on the element after it, which is why Append numbers the
    // previous last element and Finish numbers the final one. When the numbers differ, the
    // sub-number is cleared.
    if (P.ItemNo == NextItemNo) --P.ItemNo;
    else P.SubItemNo = 0;
    // A non-pipe takes the numbers of the last pipe numbered before it.
    if (P.IsPipe) {
        P.PipeNo = P.ItemNo;
        P.PipeSubNo = P.SubItemNo;
        FLastPipeNo = P.PipeNo;
        FLastPipeSubNo = P.PipeSubNo;
    } else {
        P.PipeNo = FLastPipeNo;
        P.PipeSubNo = FLastPipeSubNo;
    }
}

// Depth and SumWeight are running totals over the list. Example: lengths 9.5 then 9.75 give depths
// 9.5 and 19.25.
void TTubingListBuilder::Append(TTubingItem Item, double OutsideDiameter, double InsideDiameter) {
    double depth = 0, sumWeight = 0;
    if (!FList.empty()) {
        Number(FList.back(), Item.ItemNo);
        depth = FList.back().Depth;
        sumWeight = FList.back().SumWeight;
    }
    Item.Depth = Item.ItemLength + depth;
    Item.SumWeight = Item.Weight + sumWeight;
    Item.ItemVolume = TubingItemVolume(OutsideDiameter, InsideDiameter, Item.ItemLength);
    FList.push_back(std::move(Item));
}

void TTubingListBuilder::Finish() {
    // A number no element has, so that the last one is numbered whatever it is.
    if (!FList.empty()) Number(FList.back(), std::numeric_limits<int>::max());
}

// ---------------------------------------------------------------------------
// TPipeDataArray

const TSensorDataArrayClass TPipeDataArray::Class{"TPipeDataArray", &TSensorDataArray::Class,
                                                  &ConstructSensorArray<TPipeDataArray>};

// Value is a 1-based element number, rounded. Example: 2.0 gives k = 1, and the text is Prefix +
// ItemNo (+ ".Sub" when Sub > 0) + " " + Name. 0 and numbers past the list give "0"; NaN gives an
// empty string.
QString TubingItemText(const TTubingArray& List, double Value) {
    if (std::isnan(Value)) return {};
    const double k = std::round(Value) - 1;
    if (k < 0 || k >= double(List.size())) return QStringLiteral("0");
    const TTubingItem& item = List[size_t(k)];
    QString text = item.Prefix + QString::number(item.ItemNo);
    if (item.SubItemNo > 0) text += QLatin1Char('.') + QString::number(item.SubItemNo);
    return text + QLatin1Char(' ') + item.Name;
}

// A negative i means the latest value (FLastReal); an index at or past FCount yields NaN and no
// text.
QString TPipeDataArray::AsString(int i, double, double, int, const QString&, double& Value) {
    if (i >= FCount) {
        Value = std::nan("");
        return {};
    }
    Value = i < 0 ? FLastReal : GetValue(i);
    static const TTubingArray none;
    const TdmJointcount* module = dmJointcount();
    // Without a module the list is empty, so every non-NaN value reads "0".
    return TubingItemText(module ? module->FTubing : none, Value);
}

// ---------------------------------------------------------------------------
// TdmJointcount

const QString TdmJointcount::iqTubing = QStringLiteral(
    "select REF.TYPEID, BHA.ISBHA, BHA.ITEMNO, BHA.SUBITEMNO, BHA.ITEMLENGTH, BHA.ITEMMODEL, \n"
    "REF.ITEMLENGTH, REF.WEIGHT, REF.INSIDEDIAMETER, REF.OUTSIDEDIAMETER, REF.PIPEAVEWEIGHT\n"
    "from bottomholeassembly bha left outer join ref_bhaitems ref on\n"
    "(ref.typeid = bha.typeid) and (ref.itemmodel = bha.itemmodel) and (ref.modification = bha.modification)\n"
    "where ((bha.wellid = :wellid) and (bha.runno = :runno))\n"
    "order by itemorder");

const QString TdmJointcount::iqCasing = QStringLiteral(
    "select ItemNo, ci.ITEMLENGTH, ci.itemmodel, ref.Weight,\n"
    "ref.INSIDEDIAMETER, ref.OUTSIDEDIAMETER\n"
    "from CASING c, CASINGITEMS ci, REF_CASINGITEMS ref\n"
    "where (c.WELLID = :WELLID)\n"
    "  and (c.RUNNO=:RUNNO)\n"
    "  and (ci.WELLID = :WELLID)\n"
    "  and (c.casingtypeid = ci.casingtypeid)\n"
    "  and (c.PROJECTED = 0)\n"
    "  and (ci.PROJECTED = 0)\n"
    "  and (ci.ITEMMODEL = ref.ITEMMODEL)\n"
    "order by ItemNo");

const QString TdmJointcount::iqKellyLength =
    QStringLiteral("Select KELLYLENGTH from RUNS Where WELLID = :WELLID and RUNNO = :RUNNO");

namespace {
// The kind of an assembly type whose catalogue weight is per metre: a pipe,
// the kind bits of the type ID (mask 0x7E000000) equal to 0x2000000.
constexpr int kPipeKind = 0x2000000;

bool BHAItemIsPipeKind(int TypeID) { return BHAItemIs(TypeID, kPipeKind); }

QPointer<TdmJointcount>& Instance() {
    static QPointer<TdmJointcount> instance;
    return instance;
}
}  // namespace

TdmJointcount::TdmJointcount(QObject* Owner) : QObject(Owner) {
    ilPipes = DrawPipeImages(16);
    ilPipesLarge = DrawPipeImages(32);
    // Only the first module becomes the instance. The QPointer turns null once that module is
    // destroyed.
    if (!Instance()) Instance() = this;
}

TdmJointcount::~TdmJointcount() = default;

TdmJointcount* dmJointcount() { return Instance().data(); }

TdmJointcount& CreateJointcountModule() {
    // Parented to the application object, so Qt deletes it with the application.
    if (!Instance()) new TdmJointcount(QCoreApplication::instance());
    return *Instance();
}

namespace {
// A fetch cut off (the connection lost or its time-out run out) ends the rows
// early: the list would be short, not whole.
void ThrowIfCut(const QSqlQuery& query) {
    if (query.lastError().isValid()) throw EDatabaseError(query.lastError().text());
}
}  // namespace

// Casing rows come first, so assembly depths and weights accumulate on top of the casing.
TTubingArray TdmJointcount::ReadTally(const TDataConnection& Database, int Well, int Run, double& CasingLength) {
    TTubingArray list;
    TTubingListBuilder builder(list);
    double casing = 0;
    // Three values for the three placeholders of iqCasing in their order: the well appears twice.
    QSqlQuery c = Database.Exec(iqCasing, {Well, Run, Well});
    while (NextRow(c, Database)) {
        TTubingItem item;
        item.ItemNo = c.value(0).toInt();
        item.ItemLength = c.value(1).toDouble();
        item.Name = c.value(2).toString();
        // The casing catalogue weight is multiplied by the item length. Example: 30 × 9.5 = 285.
        item.Weight = c.value(3).toDouble() * item.ItemLength;
        item.Prefix = QStringLiteral("ОК: ");
        item.IsCasing = true;
        casing += item.ItemLength;
        builder.Append(std::move(item), c.value(5).toDouble(), c.value(4).toDouble());
    }
    ThrowIfCut(c);
    QSqlQuery t = Database.Exec(iqTubing, {Well, Run});
    while (NextRow(t, Database)) {
        TTubingItem item;
        const int typeID = t.value(0).toInt();
        const int isBHA = t.value(1).toInt();
        item.ItemNo = t.value(2).toInt();
        item.SubItemNo = t.value(3).toInt();
        item.ItemLength = t.value(4).toDouble();
        item.Name = t.value(5).toString();
        const double nominal = t.value(6).toDouble();
        const double weight = t.value(7).toDouble();
        const QVariant average = t.value(10);
        // With an average pipe weight: (average − weight) × catalogue length + length × weight.
        // Pipe kinds scale the weight by length; any other item keeps its catalogue weight.
        if (!average.isNull()) item.Weight = (average.toDouble() - weight) * nominal + item.ItemLength * weight;
        else if (BHAItemIsPipeKind(typeID)) item.Weight = item.ItemLength * weight;
        else item.Weight = weight;
        item.IsPipe = isBHA == 0;
        if (isBHA > 0) item.Prefix = QStringLiteral("КНБК: ");
        builder.Append(std::move(item), t.value(9).toDouble(), t.value(8).toDouble());
    }
    ThrowIfCut(t);
    builder.Finish();
    // Written only after both fetches succeed; a throw leaves the caller's value as it was.
    CasingLength = casing;
    return list;
}

double TdmJointcount::ReadKellyLength(const TDataConnection& Database, int Well, int Run) {
    const QVariant v = Database.Scalar(iqKellyLength, {Well, Run});
    // No row or a NULL column gives −1, the same value the service holds while the length is
    // unknown.
    if (!v.isValid() || v.isNull()) return -1;
    return v.toDouble();
}
