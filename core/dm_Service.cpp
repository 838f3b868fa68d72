/*
 * Opens the local settings SQLite database and serves ordered reads and a few updates from it.
 * Opening first checks that an existing file is readable and writable, then probes every table the
 * module needs, and fails with a message naming the path. Reads go through OpenTable, which takes
 * each table's ORDER BY from TableOrders and so rejects unknown table names. GetMetaClass loads
 * class packages named in ClassModules when a class is not yet registered. One current instance
 * lives in the global dmService: SetCurrent installs or removes the class resolver, and
 * CreateDmService makes the instance once.
 */
#include "dm_Service.h"

#include "DebugOutput.h"
#include "PackageLoader.h"
#include "SafeSave.h"
#include "WKConsts.h"
#include "WKLocalDB.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>
#include <cerrno>
#include <unistd.h>

// The current module. It is set only through TdmService::SetCurrent and is cleared by the
// destructor of the module it points at.
TdmService* dmService = nullptr;

namespace {
// Table order of every table the core and its packages walk.
const QHash<QString, QString>& TableOrders() {
    // Ranges and RangeProfiles appear here but not in TableNames, so OpenTable accepts them
    // although opening never checks that they exist.
    static const QHash<QString, QString> orders{
        {QStringLiteral("NetTree"), QStringLiteral("ItemID")},
        {QStringLiteral("ClassModules"), QStringLiteral("ClassName")},
        {QStringLiteral("CalibrationData"), QStringLiteral("GID, CalibrationDate, rowid")},
        {QStringLiteral("Services"), QStringLiteral("\"Order\", rowid")},
        {QStringLiteral("Controls"), QStringLiteral("ClassName")},
        {QStringLiteral("Streams"), QStringLiteral("rowid")},
        {QStringLiteral("StreamSens"), QStringLiteral("rowid")},
        {QStringLiteral("Sensors"), QStringLiteral("GID")},
        {QStringLiteral("Locations"), QStringLiteral("NameOrder, rowid")},
        {QStringLiteral("Ranges"), QStringLiteral("ProfileID, GID")},
        {QStringLiteral("RangeProfiles"), QStringLiteral("ProfileID")},
    };
    return orders;
}

// A path that is not yet a file skips the access check and goes straight to OpenSQLite.
TDataConnection OpenLocalDatabase(const QString& path) {
    DebugLog(QStringLiteral("WKMain opening local database: ") + path);
    try {
        // The connection's own words name no rights where the disk is read-only.
        if (QFileInfo(path).isFile() && ::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0)
            throw EDatabaseError(QStringLiteral("База настроек %1 не открывается для записи: %2")
                                     .arg(path, FileErrorReason(errno)));
        TDataConnection c = TDataConnection::OpenSQLite(path);
        // Every table of the module must be there, as the old module opened each one.
        for (const QString& table : TdmService::TableNames()) {
            try {
                // LIMIT 0 fetches no rows, so the probe only makes the engine resolve the table
                // name.
                c.Exec(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(table));
            } catch (const EDatabaseError&) {
                // The engine's own error is replaced by one that names the database path and the
                // missing table.
                throw EDatabaseError(QStringLiteral("В базе настроек %1 нет таблицы %2: это база другой версии "
                                                    "программы или не база настроек")
                                         .arg(path, table));
            }
        }
        return c;
    } catch (const Exception& e) {
        DebugLog(QStringLiteral("TdmService.DataModuleCreate: ") + e.Message());
        throw;
    }
}
}  // namespace

// Pairs each column of the calibration rows with its caption. The list is built once, on the first
// call.
const QList<TCalibrationColumn>& SensorsCalibrationsColumns() {
    static const QList<TCalibrationColumn> columns{
        {"Serial", QStringLiteral("Серийный номер")}, {"CalibrationDate", QStringLiteral("Дата")},
        {"Operator", QStringLiteral("Оператор")},     {"CalibrationText", QStringLiteral("Калибровка")},
        {"Name", QStringLiteral("Параметр")},         {"IsActive", QStringLiteral("Активна")},
        {"GID", QStringLiteral("GID")},
    };
    return columns;
}

TdmService::TdmService(const QString& databasePath, QObject* owner)
    : QObject(owner), FPath(databasePath), FConnection(OpenLocalDatabase(databasePath)) {
    setObjectName(QStringLiteral("dmService"));
}

TdmService::~TdmService() {
    // The global is cleared only if it still points here, so destroying a module that is not
    // current leaves the current one and its resolver in place.
    if (dmService == this) SetCurrent(nullptr);
}

const QStringList& TdmService::TableNames() {
    static const QStringList names{"NetTree",  "ClassModules", "CalibrationData", "Services", "Controls",
                                   "Streams",  "StreamSens",   "Sensors",         "Locations"};
    return names;
}

// For example, "Services" gives "\"Order\", rowid". Any name not in TableOrders throws
// EDatabaseError.
QString TdmService::TableOrder(const QString& table) {
    const auto it = TableOrders().constFind(table);
    if (it == TableOrders().constEnd()) throw EDatabaseError(QStringLiteral("Unknown local table: ") + table);
    return it.value();
}

// The where text is spliced into the SQL verbatim, while values travel in params for its ?
// placeholders. For example, OpenTable("Sensors", "GID = ?", {5}) runs "SELECT * FROM Sensors
// WHERE GID = ? ORDER BY GID".
QSqlQuery TdmService::OpenTable(const QString& table, const QString& where, const QVariantList& params) const {
    const QString order = TableOrder(table);  // also refuses names that are not tables of ours
    QString sql = QStringLiteral("SELECT * FROM ") + table;
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY ") + order;
    return FConnection.Exec(sql, params);
}

// Returns nullptr when ClassModules has no row for the class, or when the loaded package still
// registers no such class. Loader exceptions are logged and rethrown.
const TClassInfo* TdmService::GetMetaClass(const QString& className) const {
    if (const TClassInfo* c = FindClass(className)) return c;
    // The loader's progress is for the debug output only: at every start it
    // would read as trouble to whoever watches the terminal. What fails is
    // written whatever the DEBUG switch says.
    DebugOutput(QStringLiteral("WK: trying to load class module ") + className);
    const QVariant module =
        FConnection.Scalar(QStringLiteral("SELECT ModuleName FROM ClassModules WHERE ClassName = ?"), {className});
    // Scalar gives an invalid value when no row matches and a null one for a NULL ModuleName. Both
    // mean there is no module to load.
    if (!module.isValid() || module.isNull()) {
        OutputDebugString(QStringLiteral("WK: failed to locate class module ") + className);
        return nullptr;
    }
    const QString moduleName = module.toString();
    const QString fileName = WKAppPath() + moduleName;
    // A module of that name already in the process (linked by another package,
    // or loaded from another folder) is not loaded a second time.
    if (!IsModuleNameLoaded(moduleName)) {
        DebugOutput(QStringLiteral("WK: loading package ") + moduleName);
        try {
            LoadPackage(fileName);
        } catch (const Exception& e) {
            DebugLog(QStringLiteral("WK: LoadPackage error: ") + e.Message());
            throw;
        }
    }
    const TClassInfo* c = FindClass(className);
    if (!c) OutputDebugString(QStringLiteral("WK: class not registred ") + className);
    return c;
}

void TdmService::LoadStaticControls() const {
    // Each class that fails with an exception is logged and skipped so the rest still load. A
    // class that is merely not registered gives nullptr, which is only logged inside GetMetaClass.
    QSqlQuery q = OpenTable(QStringLiteral("Controls"), QStringLiteral("AlwaysLoad <> 0"));
    while (q.next()) {
        try {
            GetMetaClass(q.value(QStringLiteral("ClassName")).toString());
        } catch (const Exception& e) {
            DebugLog(QStringLiteral("TdmService.LoadStaticControls: ") + e.Message());
        }
    }
}

// Columns are read by name, and any missing column converts to 0 or an empty string. Stream fields
// are left untouched for the callers to fill.
void TdmService::FillSensDescr(const QSqlRecord& row, TSensDescr& descr) {
    descr.GID = row.value(QStringLiteral("GID")).toInt();
    descr.FullName = row.value(QStringLiteral("FullName")).toString();
    descr.Name = row.value(QStringLiteral("Name")).toString();
    descr.Units = row.value(QStringLiteral("Units")).toString();
    descr.Color = row.value(QStringLiteral("Color")).toInt();
    descr.Precision = row.value(QStringLiteral("APrecision")).toInt();
    descr.Min = row.value(QStringLiteral("MinValue")).toDouble();
    descr.Max = row.value(QStringLiteral("MaxValue")).toDouble();
    descr.Group = row.value(QStringLiteral("GroupID")).toString();
    descr.FixedTo = row.value(QStringLiteral("FixedTo")).toDouble();
    static const struct {
        const char* Column;
        TSensorFlag Flag;
    } flags[] = {{"Hidden", sfHidden}, {"Filtered", sfFiltered}, {"Fixed", sfFixed}, {"Service", sfService},
                 {"NeedCalibration", sfNeedCalibration}};
    // The reset keeps flags from a reused descr from carrying over.
    descr.Flags = {};
    for (const auto& f : flags)
        if (row.value(QLatin1String(f.Column)).toBool()) descr.Flags.Include(f.Flag);
}

void TdmService::GetSensDescr(int GID, TSensDescr& descr) const {
    QSqlQuery q = OpenTable(QStringLiteral("Sensors"), QStringLiteral("GID = ?"), {GID});
    // On a missing GID, descr is left exactly as the caller passed it.
    if (!q.next()) throw Exception(SParamNotFound);
    FillSensDescr(q.record(), descr);
}

TSensDescr TdmService::GetSensDescr(int GID) const {
    TSensDescr d;
    GetSensDescr(GID, d);
    return d;
}

bool TdmService::Attached(int GID, TSensSelection selection) const {
    // With no FAttached callback, every GID counts as attached even under ssOnlyAttached.
    return !selection.Contains(ssOnlyAttached) || !FAttached || FAttached(GID);
}

// Under ssPrimary, each Sensors row is listed once with no stream (StreamIntID -1). Otherwise
// sensors are listed per stream through StreamSens, and a selection with neither ssTime nor
// ssDepth gives an empty list.
void TdmService::FillSensDescriptions(TSensDescrArray& descr, TSensSelection selection) const {
    descr.clear();
    const bool hideTime = selection.Contains(ssHideTime);
    if (selection.Contains(ssPrimary)) {
        QSqlQuery q = OpenTable(QStringLiteral("Sensors"));
        while (q.next()) {
            const int gid = q.value(QStringLiteral("GID")).toInt();
            if (!Attached(gid, selection) || (hideTime && gid == 0)) continue;
            TSensDescr d;
            FillSensDescr(q.record(), d);
            d.StreamID.clear();
            d.StreamIntID = -1;
            descr << d;
        }
        return;
    }

    struct TStreamFields {
        QString ID;
        int IntID = 0;
        QString Name;
    };
    // Without a foremost stream every time sensor stays with its own stream.
    std::optional<TStreamFields> foremost;
    // Only the first stream with IsForemost set, in rowid order, is taken.
    const bool creditForemost = selection.Contains(ssTime) && selection.Contains(ssForemostStream);
    if (creditForemost) {
        QSqlQuery q = OpenTable(QStringLiteral("Streams"), QStringLiteral("IsForemost <> 0"));
        if (q.next())
            foremost = TStreamFields{q.value(QStringLiteral("ID")).toString(), q.value(QStringLiteral("IntID")).toInt(),
                                     q.value(QStringLiteral("Name")).toString()};
    }

    QSet<QPair<int, int>> listed;  // (stream IntID, GID) already in descr
    QSqlQuery streams = OpenTable(QStringLiteral("Streams"));
    while (streams.next()) {
        const bool isDateTime = streams.value(QStringLiteral("IsDateTime")).toBool();
        if (!(isDateTime ? selection.Contains(ssTime) : selection.Contains(ssDepth))) continue;
        const TStreamFields own{streams.value(QStringLiteral("ID")).toString(),
                                streams.value(QStringLiteral("IntID")).toInt(),
                                streams.value(QStringLiteral("Name")).toString()};
        // Time sensors are credited to the foremost stream when one was found. For example, if
        // time streams 3 and 7 both carry GID 12 and stream 3 is foremost, the key (3, 12) is
        // listed once and the second row is skipped.
        const TStreamFields& credited = (isDateTime && creditForemost && foremost) ? *foremost : own;
        QSqlQuery sens = OpenTable(QStringLiteral("StreamSens"), QStringLiteral("StreamIntID = ?"), {own.IntID});
        while (sens.next()) {
            const QVariant saveAs = sens.value(QStringLiteral("SaveAsGID"));
            // A non-null SaveAsGID replaces the row's own GID, both for the description and for
            // the duplicate key.
            const int gid = saveAs.isNull() ? sens.value(QStringLiteral("GID")).toInt() : saveAs.toInt();
            if (!Attached(gid, selection)) continue;
            QSqlQuery sensor = OpenTable(QStringLiteral("Sensors"), QStringLiteral("GID = ?"), {gid});
            // StreamSens rows whose GID has no Sensors row are dropped.
            if (!sensor.next() || (hideTime && gid == 0)) continue;
            const QPair<int, int> key(credited.IntID, gid);
            if (listed.contains(key)) continue;
            listed.insert(key);
            TSensDescr d;
            FillSensDescr(sensor.record(), d);
            d.StreamID = credited.ID;
            d.StreamIntID = credited.IntID;
            d.StreamName = credited.Name;
            if (sens.value(QStringLiteral("IsLogging")).toBool()) d.Flags.Include(sfLogging);
            // A null LogIndex marks the sensor with sfNoLogIndex. Both logging flags come from the
            // StreamSens row, not from the sensor itself.
            if (sens.value(QStringLiteral("LogIndex")).isNull()) d.Flags.Include(sfNoLogIndex);
            descr << d;
        }
    }
}

// names[i] and ids[i] come from the same Streams row, in rowid order.
void TdmService::FillStreamsList(QStringList& names, QStringList& ids, bool /*flag*/) const {
    names.clear();
    ids.clear();
    QSqlQuery q = OpenTable(QStringLiteral("Streams"));
    while (q.next()) {
        names << q.value(QStringLiteral("Name")).toString();
        ids << q.value(QStringLiteral("ID")).toString();
    }
}

void TdmService::SetFilterData(int GID, int filterType, const QString& filterData) const {
    // Filtered becomes 1 for any filterType of 0 or more. A negative type clears it but is still
    // stored as FilterType, together with filterData.
    FConnection.Exec(QStringLiteral("UPDATE Sensors SET Filtered = ?, FilterType = ?, FilterData = ? WHERE GID = ?"),
                     {filterType >= 0 ? 1 : 0, filterType, filterData, GID});
}

// Matches CalibrationDate by exact equality. Among rows with an equal date, the first by GID and
// then rowid wins, and nullopt means no row.
std::optional<qint64> TdmService::LocateCalibration(double date) const {
    const QString sql = QStringLiteral("SELECT rowid FROM CalibrationData WHERE CalibrationDate = ? ORDER BY %1 LIMIT 1")
                            .arg(TableOrder(QStringLiteral("CalibrationData")));
    const QVariant row = FConnection.Scalar(sql, {date});
    if (!row.isValid()) return std::nullopt;
    return row.toLongLong();
}

void TdmService::SetCurrent(TdmService* module) {
    dmService = module;
    if (module)
        SetClassResolver([](const QString& name) { return dmService && dmService->GetMetaClass(name) != nullptr; });
    else
        SetClassResolver(nullptr);
}

TdmService* CreateDmService() {
    // Repeated calls return the existing module without checking paths again.
    if (dmService) return dmService;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) throw Exception(QStringLiteral("TdmService: the application object does not exist"));
    // The user's own database, made from the bundled one or brought up to it;
    // where the system names no data folder they are one file.
    if (WKLocalDatabasePath() != WKBundledLocalDatabasePath())
        PrepareUserLocalDatabase(WKLocalDatabasePath(), WKBundledLocalDatabasePath());
    // As a child of the application object, the module is deleted with it, and its destructor then
    // clears dmService.
    auto* module = new TdmService(WKLocalDatabasePath(), app);  // owned by the application
    TdmService::SetCurrent(module);
    return module;
}
