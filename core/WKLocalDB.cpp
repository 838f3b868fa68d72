/*
 * Builds SQLite databases from SQL scripts and keeps a user's settings database in step with a
 * bundled one. BuildLocalDatabase runs scripts, taken in sorted order from LocalDatabaseScripts,
 * into a temporary file inside one transaction and then moves that file over the target.
 * PrepareUserLocalDatabase copies the bundled file on a first start. On every start with a
 * separate bundled file, UpgradeLocalDatabase runs inside one write transaction: it adds the
 * bundled tables, columns and indexes the user's file lacks, then the bundled rows of the
 * DeliveredTables. Rows already offered are recorded in BundledRows, so each is offered only once.
 */
#include "WKLocalDB.h"

#include "DataAccess.h"
#include "DebugOutput.h"
#include "SafeRead.h"
#include "SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <unistd.h>

// Returns full paths of the folder's .sql files; a folder with none gives an empty list, and a
// missing folder throws.
QStringList LocalDatabaseScripts(const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists()) throw EDatabaseError(QStringLiteral("Script folder not found: ") + folder);
    QStringList names = dir.entryList({QStringLiteral("*.sql")}, QDir::Files);
    // Plain character order, whatever the locale: "10-x.sql" before "15-y.sql" before "9-z.sql".
    std::sort(names.begin(), names.end());
    QStringList files;
    for (const QString& n : std::as_const(names)) files << dir.filePath(n);
    return files;
}

namespace {
QString ReadScript(const QString& fileName) {
    try {
        return QString::fromUtf8(ReadFileWhole(fileName));
    } catch (const EFileReadError& e) {
        throw EDatabaseError(QStringLiteral("Can't read %1: %2").arg(fileName, e.Reason()));
    }
}

// All scripts run in one transaction: the first that fails rolls everything back and throws with
// that script's bare file name, e.g. "20-views.sql: <message>". An empty script list gives an
// empty database file.
void ApplyScripts(const QString& fileName, const QStringList& scripts) {
    {
        QFile empty(fileName);
        // SQLite takes an empty file as a new database; the connection itself never creates one.
        if (!empty.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EDatabaseError(QStringLiteral("Can't create %1: %2").arg(fileName, empty.errorString()));
    }
    TDataConnection db = TDataConnection::OpenSQLite(fileName);
    db.Transaction();
    for (const QString& script : scripts) {
        try {
            db.ExecScript(ReadScript(script));
        } catch (const Exception& e) {
            db.Rollback();
            throw EDatabaseError(QFileInfo(script).fileName() + QStringLiteral(": ") + e.Message());
        }
    }
    db.Commit();
}
}  // namespace

// The database is built under the target's name plus ".new" (e.g. /data/local.db.new) and moved
// over the target only after every script succeeded; a failure while building removes that
// temporary file and leaves the target as it was.
void BuildLocalDatabase(const QString& fileName, const QStringList& scripts) {
    const QFileInfo target(fileName);
    if (!QDir().mkpath(target.absolutePath()))
        throw EDatabaseError(QStringLiteral("Can't create the folder of ") + fileName);
    const QString temp = target.absoluteFilePath() + QStringLiteral(".new");
    QFile::remove(temp);
    try {
        ApplyScripts(temp, scripts);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    if (QFile::exists(fileName) && !QFile::remove(fileName)) {
        QFile::remove(temp);
        throw EDatabaseError(QStringLiteral("Can't replace ") + fileName);
    }
    if (!QFile::rename(temp, fileName)) {
        QFile::remove(temp);
        throw EDatabaseError(QStringLiteral("Can't move %1 to %2").arg(temp, fileName));
    }
}

// Each entry names a table whose bundled rows are offered to users, with the columns that together
// identify a row; AddDeliveredRows builds its row keys from them.
const QList<TDeliveredTable>& DeliveredTables() {
    static const QList<TDeliveredTable> tables{
        {QStringLiteral("ClassModules"), {QStringLiteral("ClassName")}},
        {QStringLiteral("Controls"), {QStringLiteral("ClassName")}},
        {QStringLiteral("Services"), {QStringLiteral("ServiceGroup"), QStringLiteral("ServiceClass")}},
        {QStringLiteral("Streams"), {QStringLiteral("ID")}},
        {QStringLiteral("StreamSens"), {QStringLiteral("StreamIntID"), QStringLiteral("GID")}},
        {QStringLiteral("Sensors"), {QStringLiteral("GID")}},
        {QStringLiteral("Locations"), {QStringLiteral("LocationName")}},
        {QStringLiteral("SensMap"), {QStringLiteral("System"), QStringLiteral("Profile"), QStringLiteral("ID")}},
    };
    return tables;
}

namespace {
// The keys of the bundled rows already offered to a user's database: a row
// the user deleted is not brought back by the next start.
const QString OfferedTable = QStringLiteral("BundledRows");

// Quotes an SQL identifier, doubling inner quotes: a"b becomes "a""b".
QString Quoted(const QString& name) { return '"' + QString(name).replace('"', QStringLiteral("\"\"")) + '"'; }

// The bundled database, opened for reading only: its folder may be one the
// user cannot write, and nothing may change it.
class TReadOnlyDatabase {
public:
    // Each instance registers its Qt connection under a fresh UUID name, so several instances and
    // the program's other connections never share one.
    explicit TReadOnlyDatabase(const QString& fileName)
        : FName(QStringLiteral("wk-bundled-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        RefuseNonRegularFile(fileName);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.setDatabaseName(fileName);
        if (!db.open()) throw EDatabaseError(QStringLiteral("не удалось открыть %1: %2").arg(fileName, db.lastError().text()));
    }
    // The handle is dropped in its own scope before removeDatabase, because Qt expects no live
    // handle when a connection is removed.
    ~TReadOnlyDatabase() {
        {
            QSqlDatabase db = QSqlDatabase::database(FName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(FName);
    }
    TReadOnlyDatabase(const TReadOnlyDatabase&) = delete;
    TReadOnlyDatabase& operator=(const TReadOnlyDatabase&) = delete;

    // Forward-only, since every caller walks the result once; a failure throws with the SQL text.
    QSqlQuery Exec(const QString& sql) const {
        QSqlQuery q(QSqlDatabase::database(FName, false));
        q.setForwardOnly(true);
        if (!q.exec(sql)) throw EDatabaseError(sql + QStringLiteral(": ") + q.lastError().text());
        return q;
    }

private:
    QString FName;
};

struct TColumn {
    QString Name, Type, Default;
    bool NotNull = false;
};

// Reads either database through the given exec; table_info's columns 1 to 4 are name, type,
// notnull and the default.
QList<TColumn> ColumnsOf(const std::function<QSqlQuery(const QString&)>& exec, const QString& table) {
    QList<TColumn> columns;
    QSqlQuery q = exec(QStringLiteral("PRAGMA table_info(%1)").arg(Quoted(table)));
    while (q.next())
        columns << TColumn{q.value(1).toString(), q.value(2).toString(),
                           q.value(4).isNull() ? QString() : q.value(4).toString(), q.value(3).toInt() != 0};
    return columns;
}

QSet<QString> NamesOf(const TDataConnection& db, const QString& type) {
    QSet<QString> names;
    QSqlQuery q = db.Exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ?"), {type});
    while (q.next()) names.insert(q.value(0).toString());
    return names;
}

// Tables, indexes and columns the bundled database has and the user's lacks.
void UpgradeSchema(const TDataConnection& user, const TReadOnlyDatabase& bundled) {
    const QSet<QString> tables = NamesOf(user, QStringLiteral("table"));
    const QSet<QString> indexes = NamesOf(user, QStringLiteral("index"));
    const auto bundledExec = [&bundled](const QString& sql) { return bundled.Exec(sql); };
    const auto userExec = [&user](const QString& sql) { return user.Exec(sql); };
    // All objects are read before any change, in rowid order, so a table comes before the indexes
    // made on it; SQLite's own objects and automatic indexes, which carry no SQL, are left out.
    QSqlQuery q = bundled.Exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                                              "AND name NOT LIKE 'sqlite_%' AND type IN ('table', 'index') ORDER BY rowid"));
    QList<QStringList> objects;
    while (q.next()) objects << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    for (const QStringList& o : std::as_const(objects)) {
        const QString &type = o[0], &name = o[1], &sql = o[2];
        // A missing table is made from the bundled CREATE text as it stands, so it needs no column
        // pass.
        if (type == QLatin1String("table") && !tables.contains(name)) {
            DebugOutput(QStringLiteral("LocalDatabase.Upgrade: table added ") + name);
            user.Exec(sql);
        } else if (type == QLatin1String("table")) {
            QSet<QString> present;
            // Names compare lower-cased, as SQLite column names ignore case.
            for (const TColumn& c : ColumnsOf(userExec, name)) present.insert(c.Name.toLower());
            for (const TColumn& c : ColumnsOf(bundledExec, name)) {
                if (present.contains(c.Name.toLower())) continue;
                // SQLite adds a NOT NULL column only with a default for the rows already there.
                QString add = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(Quoted(name), Quoted(c.Name), c.Type);
                // NOT NULL is kept only with a default: bundled "Flags INTEGER NOT NULL DEFAULT 0"
                // gives ALTER TABLE "T" ADD COLUMN "Flags" INTEGER NOT NULL DEFAULT 0, but without
                // a default it is added as a nullable INTEGER. Other constraints of the bundled
                // column are not carried over.
                if (!c.Default.isEmpty()) add += (c.NotNull ? QStringLiteral(" NOT NULL") : QString()) + QStringLiteral(" DEFAULT ") + c.Default;
                DebugOutput(QStringLiteral("LocalDatabase.Upgrade: column added %1.%2").arg(name, c.Name));
                user.Exec(add);
            }
        } else if (type == QLatin1String("index") && !indexes.contains(name)) {
            // An index speeds look-ups up; one the user's rows do not allow is done without.
            try {
                // Indexes are matched by name only; a user index under the same name stays as it
                // is.
                user.Exec(sql);
            } catch (const EDatabaseError& e) {
                DebugOutput(QStringLiteral("LocalDatabase.Upgrade: index %1 not made: %2").arg(name, e.Message()));
            }
        }
    }
}

// Joins the key columns' texts with a separator. For Services, a row ("Net", null) puts the null
// mark in place of the second text, so its key differs from that of ("Net", "").
QString RowKey(const QSqlRecord& row, const QStringList& key) {
    QStringList parts;
    // Null and empty differ: a separator no text holds marks the null.
    for (const QString& k : key) parts << (row.isNull(k) ? QStringLiteral("\x1E") : row.value(k).toString());
    return parts.join(QChar(0x1F));
}

// A bundled row whose key was not yet offered is inserted unless the user's table already holds
// that key. Either way it is then recorded as offered, so a row the user later deletes, or one
// that could not be inserted, is never tried again.
void AddDeliveredRows(const TDataConnection& user, const TReadOnlyDatabase& bundled, const TDeliveredTable& table) {
    QSet<QString> offered;
    {
        QSqlQuery q = user.Exec(QStringLiteral("SELECT RowKey FROM %1 WHERE TableName = ?").arg(OfferedTable), {table.Table});
        while (q.next()) offered.insert(q.value(0).toString());
    }
    QSet<QString> held;
    {
        QSqlQuery q = user.Exec(QStringLiteral("SELECT * FROM %1").arg(Quoted(table.Table)));
        while (q.next()) held.insert(RowKey(q.record(), table.Key));
    }
    QSet<QString> userColumns;
    for (const TColumn& c : ColumnsOf([&user](const QString& sql) { return user.Exec(sql); }, table.Table))
        userColumns.insert(c.Name.toLower());
    QSqlQuery rows = bundled.Exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(Quoted(table.Table)));
    while (rows.next()) {
        const QSqlRecord row = rows.record();
        const QString key = RowKey(row, table.Key);
        if (offered.contains(key)) continue;
        if (!held.contains(key)) {
            QStringList names, marks;
            QVariantList values;
            for (int i = 0; i < row.count(); ++i) {
                // Only columns the user's table has are copied into the insert.
                if (!userColumns.contains(row.fieldName(i).toLower())) continue;
                names << Quoted(row.fieldName(i));
                marks << QStringLiteral("?");
                values << row.value(i);
            }
            try {
                user.Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(Quoted(table.Table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                          values);
                DebugOutput(QStringLiteral("LocalDatabase.Upgrade: row added to %1: %2").arg(table.Table, key));
            } catch (const EDatabaseError& e) {
                // A row of the user's holds what the new row would need (another
                // key of the table): the user's row stays.
                DebugOutput(QStringLiteral("LocalDatabase.Upgrade: row of %1 not added (%2): %3").arg(table.Table, key, e.Message()));
            }
        }
        // Adding the key to offered makes a repeated key in the bundled table skip above, so
        // BundledRows' primary key never sees the same key twice.
        user.Exec(QStringLiteral("INSERT INTO %1 (TableName, RowKey) VALUES (?, ?)").arg(OfferedTable), {table.Table, key});
        offered.insert(key);
    }
}

EDatabaseError UserDatabaseError(const QString& userFile, const QString& reason) {
    return EDatabaseError(QStringLiteral("Не удалось подготовить базу настроек пользователя %1: %2").arg(userFile, reason));
}

// The first start: the bundled file copied as a whole, under another name
// first and linked into place only when complete, so that a program starting
// at the same moment never opens a half-made file nor loses the one made first.
void CopyBundledDatabase(const QString& userFile, const QString& bundledFile) {
    QByteArray bytes;
    try {
        bytes = ReadFileWhole(bundledFile);
    } catch (const EFileReadError& e) {
        throw UserDatabaseError(userFile, QStringLiteral("не прочитан исходный файл %1: %2").arg(bundledFile, e.Reason()));
    }
    // The process id keeps two programs that start together from writing the same temporary file.
    const QString temp = userFile + QStringLiteral(".%1.new").arg(::getpid());
    try {
        MakeFolderFor(userFile);
        SaveFileSafely(temp, bytes);
    } catch (const EFileWriteError& e) {
        QFile::remove(temp);
        throw UserDatabaseError(userFile, e.Reason());
    }
    const QByteArray from = QFile::encodeName(temp), to = QFile::encodeName(userFile);
    // link never replaces an existing file: failing with EEXIST means another program placed its
    // copy first, and that copy is kept.
    int linked = ::link(from.constData(), to.constData());
    int error = errno;
    // A file system without hard links: moved into place unless a file came meanwhile.
    if (linked != 0 && (error == EPERM || error == EOPNOTSUPP) && !QFileInfo::exists(userFile)) {
        linked = ::rename(from.constData(), to.constData());
        error = errno;
    }
    // The temporary name goes in every case: after a link the user file still names the same data,
    // and after a rename nothing is left to remove.
    QFile::remove(temp);
    // EEXIST counts as success, since a complete file is then in place.
    if (linked != 0 && error != EEXIST) throw UserDatabaseError(userFile, FileErrorReason(error));
}
}  // namespace

// Wraps the whole upgrade in one write transaction: any failure rolls it all back and is rethrown
// as an EDatabaseError naming both files.
void UpgradeLocalDatabase(const TDataConnection& user, const QString& userFile, const QString& bundledFile) {
    try {
        const TReadOnlyDatabase bundled(bundledFile);
        // Taken for writing at once: two programs starting together then wait
        // for each other (the connection's busy time-out) instead of both
        // reading and one failing "database is locked" at its first write.
        user.Exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            UpgradeSchema(user, bundled);
            // Made after the schema pass and before any row is offered; the primary key allows one
            // record per table and key.
            user.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (TableName TEXT NOT NULL, RowKey TEXT NOT NULL, "
                                     "PRIMARY KEY (TableName, RowKey))")
                          .arg(OfferedTable));
            const QSet<QString> bundledTables = [&bundled] {
                QSet<QString> names;
                QSqlQuery q = bundled.Exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
                while (q.next()) names.insert(q.value(0).toString());
                return names;
            }();
            // A listed table absent from the bundled file is skipped; one present there exists in
            // the user's file by now, UpgradeSchema having made it.
            for (const TDeliveredTable& t : DeliveredTables())
                if (bundledTables.contains(t.Table)) AddDeliveredRows(user, bundled, t);
            user.Exec(QStringLiteral("COMMIT"));
        } catch (...) {
            try {
                user.Exec(QStringLiteral("ROLLBACK"));
            } catch (const EDatabaseError&) {
                // The failure that brought us here is the one to tell.
            }
            throw;
        }
    } catch (const EFileReadError& e) {
        throw UserDatabaseError(userFile, QStringLiteral("не прочитан файл %1: %2").arg(bundledFile, e.Reason()));
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(QStringLiteral("Не удалось обновить базу настроек пользователя %1 из %2: %3")
                                 .arg(userFile, bundledFile, e.Message()));
    }
}

// A missing user file is copied from the bundled one, and a missing bundled file is an error only
// then. An existing user file with no bundled file is used as it is, and the same file reached by
// two paths is not upgraded from itself.
void PrepareUserLocalDatabase(const QString& userFile, const QString& bundledFile) {
    const bool bundledThere = QFileInfo(bundledFile).isFile();
    if (!QFileInfo::exists(userFile)) {
        if (!bundledThere) throw UserDatabaseError(userFile, QStringLiteral("нет исходной базы %1").arg(bundledFile));
        DebugOutput(QStringLiteral("LocalDatabase: made from ") + bundledFile);
        CopyBundledDatabase(userFile, bundledFile);
    }
    if (!bundledThere || QFileInfo(userFile).canonicalFilePath() == QFileInfo(bundledFile).canonicalFilePath()) return;
    // The connection's own words name no rights where the disk is read-only.
    if (::access(QFile::encodeName(userFile).constData(), R_OK | W_OK) != 0) throw UserDatabaseError(userFile, FileErrorReason(errno));
    const TDataConnection user = TDataConnection::OpenSQLite(userFile);
    UpgradeLocalDatabase(user, userFile, bundledFile);
}
