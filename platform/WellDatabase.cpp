/*
 * Finds, creates, upgrades and opens the well Firebird database. When the settings name no server,
 * the database is a local file, built on first use from the schema scripts under a lock file. It
 * is built under a temporary name and renamed once complete. Otherwise it is the server name
 * joined by ':' to the alias. Opening adds any later tables or columns the database lacks, while
 * OpenExistingWellDatabase neither creates nor upgrades.
 */
#include "WellDatabase.h"

#include "RegIniFile.h"
#include "SafeSave.h"
#include "SafeRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <dlfcn.h>

namespace {
// For example, srv:WELLS names a server, while /home/u/w.fdb and w.fdb name files.
bool IsLocalFile(const QString& database) {
    // "host:path" and "host/port:path" name a server; "/path" is a file.
    return database.startsWith('/') || !database.contains(':');
}

TRegIniFile Settings() { return TRegIniFile(WKRegistryKey); }

// The folder of this library, which sits in the program folder.
QString LibraryFolder() {
    Dl_info info{};
    // Any address inside this shared library resolves to the library's own file. If the lookup
    // fails, the current folder stands in.
    if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) && info.dli_fname)
        return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath() + '/';
    return QDir::currentPath() + '/';
}
}  // namespace

QString UserTessalinePath() {
    const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Empty when the system gives no writable data folder. Otherwise the result ends in exactly
    // one '/' before Tessaline/.
    if (local.isEmpty()) return {};
    return (local.endsWith('/') ? local : local + '/') + QStringLiteral("Tessaline/");
}

QString WellServerName() { return Settings().ReadString(RemoteServerSection, ServerNameValue); }

void SetWellServerName(const QString& name) { Settings().WriteString(RemoteServerSection, ServerNameValue, name); }

QString EmbeddedWellDatabasePath() {
    QString home = UserTessalinePath();
    // Without a user data folder, the file goes under LocalDB in the program folder.
    if (home.isEmpty()) home = LibraryFolder() + QStringLiteral("LocalDB/");
    return home + WellDatabaseAlias + QStringLiteral(".fdb");
}

QString WellSchemaFolder() { return LibraryFolder() + QStringLiteral("LocalDB/Wells/"); }

QString WellDatabaseName() {
    const QString server = WellServerName();
    // For example, server srv gives srv:, then the alias.
    return server.isEmpty() ? EmbeddedWellDatabasePath() : server + ':' + WellDatabaseAlias;
}

QString WellDatabasePassword() {
    return Settings().ReadString(RemoteServerSection, PasswordValue, DefaultWellDatabasePassword);
}

void CreateWellDatabase(const QString& database, const QString& password, const QString& schemaFolder) {
    const QDir dir(schemaFolder);
    // Scripts run in file-name order, so their number prefixes order them. With none found,
    // nothing is created.
    const QStringList scripts = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    if (scripts.isEmpty()) throw EDatabaseError(QStringLiteral("Well database schema not found in ") + schemaFolder);
    // Built without forced writes (fast); they go on once the schema is complete.
    TDataConnection::CreateFirebird(database, WellDatabaseUser, password, false);
    try {
        {
            // The inner block closes this connection before forced writes are switched on.
            TDataConnection db = TDataConnection::OpenFirebird(database, WellDatabaseUser, password);
            for (const QString& name : scripts) {
                db.ExecScript(QString::fromUtf8(ReadFileWhole(dir.filePath(name))));
            }
        }
        TDataConnection::SetFirebirdForcedWrites(database, WellDatabaseUser, password, true);
    } catch (...) {
        // Only a local file is removed. A failed database on a server stays.
        if (IsLocalFile(database)) QFile::remove(database);
        throw;
    }
}

void EnsureEmbeddedWellDatabase(const QString& fileName, const QString& schemaFolder) {
    if (QFileInfo::exists(fileName)) return;
    const QString folder = QFileInfo(fileName).absolutePath();
    const auto cannotCreate = [&](const QString& reason) {
        return EDatabaseError(QStringLiteral("не удалось создать файл в папке %1: %2").arg(folder, reason));
    };
    try {
        MakeFolderFor(fileName);
    } catch (const EFileWriteError& e) {
        throw cannotCreate(e.Reason());
    }
    // With a stale time of 0 the lock is never taken as stale, so lock() waits for another
    // process's build to finish. The lock is released when this function returns, after the
    // rename.
    QLockFile lock(fileName + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.lock()) {
        // The lock file itself could not be made: the folder tells why.
        const QString problem = FolderWriteProblem(folder);
        throw cannotCreate(problem.isEmpty() ? QStringLiteral("файл %1 не создаётся").arg(lock.fileName()) : problem);
    }
    // Checked again under the lock, because a waiting process finds the file its rival built.
    if (QFileInfo::exists(fileName)) return;  // another process made it meanwhile
    // Built under another name and renamed when complete: a half-made file is never opened.
    const QString building = fileName + QStringLiteral(".new");
    // Removes a half-built file left by an earlier failed attempt.
    QFile::remove(building);
    try {
        CreateWellDatabase(building, WellDatabasePassword(), schemaFolder);
    } catch (const EDatabaseError&) {
        // The engine's own words for a full disk name no reason a user knows.
        if (const QString problem = FolderWriteProblem(folder); !problem.isEmpty()) throw cannotCreate(problem);
        throw;
    }
    // The rename fails if, for example, a file of the target name exists. The built copy is then
    // dropped.
    if (!QFile::rename(building, fileName)) {
        QFile::remove(building);
        throw EDatabaseError(QStringLiteral("Can't create ") + fileName);
    }
}

namespace {
// Tables and columns added after the first schema, in order, with the script
// that makes each; a database made before gets them when it is opened.
struct TAddedTable {
    const char* Table;
    const char* Column;  // null: the table itself
    const char* Script;
};
// The entries run in order, so a column's table is made before the column.
constexpr TAddedTable AddedTables[] = {{"TUBINGSTATWRITER", nullptr, "30-TubingStatWriter.sql"},
                                       {"TUBINGSTATWRITER", "RENEWED", "31-TubingStatWriterLiveness.sql"}};

// Looks the table, or the table's column, up in the engine's system tables by its name as written
// in AddedTables.
bool Has(const TDataConnection& db, const TAddedTable& added) {
    const QString table = QString::fromLatin1(added.Table);
    if (!added.Column)
        return db.Scalar(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = ?"), {table}).toInt() > 0;
    return db.Scalar(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = ? and "
                                    "RDB$FIELD_NAME = ?"),
                     {table, QString::fromLatin1(added.Column)})
               .toInt() > 0;
}
}  // namespace

void UpgradeWellDatabase(const TDataConnection& db, const QString& schemaFolder) {
    for (const TAddedTable& added : AddedTables) {
        // Entries already present are skipped, so opening the database again runs no script.
        if (Has(db, added)) continue;
        QFile f(QDir(schemaFolder).filePath(QString::fromLatin1(added.Script)));
        if (!f.open(QIODevice::ReadOnly)) throw EDatabaseError(QStringLiteral("Can't read ") + f.fileName());
        try {
            // A failing script is forgiven only when its table or column exists afterwards.
            db.ExecScript(QString::fromUtf8(f.readAll()));
        } catch (const EDatabaseError&) {
            // Another workstation upgraded the same database at the same moment.
            if (!Has(db, added)) throw;
        }
    }
}

// 0 for the embedded file, WellAnswerTimeoutMs when a server is set.
int WellAnswerTimeout() { return WellServerName().isEmpty() ? 0 : WellAnswerTimeoutMs; }

TDataConnection OpenWellDatabase() {
    const QString name = WellDatabaseName();
    // The local file is made if missing before the open, and the upgrade follows it.
    if (WellServerName().isEmpty()) EnsureEmbeddedWellDatabase(name);
    TDataConnection db = TDataConnection::OpenFirebird(name, WellDatabaseUser, WellDatabasePassword(), {}, WellAnswerTimeout());
    UpgradeWellDatabase(db);
    return db;
}

TDataConnection OpenExistingWellDatabase() {
    const QString name = WellDatabaseName();
    // Only a local file is checked here; a server database that is missing fails in the open
    // itself.
    if (WellServerName().isEmpty() && !QFileInfo::exists(name))
        throw EDatabaseError(QStringLiteral("The well database does not exist: ") + name);
    return TDataConnection::OpenFirebird(name, WellDatabaseUser, WellDatabasePassword(), {}, WellAnswerTimeout());
}
