#pragma once
// Making a local configuration database from its SQL scripts (the build makes
// the bundled LocalDB/WK.db this way, and tests make their own copies in
// temporary folders), and the user's own database made from the bundled one
// and kept up to date with it.
#include <QString>
#include <QStringList>

#pragma GCC visibility push(default)

class TDataConnection;

// The *.sql files of a folder, sorted by file name (plain character order).
QStringList LocalDatabaseScripts(const QString& folder);

// Creates fileName from the scripts, applied in the given order in one
// transaction. The file is written under a temporary name and moved into place
// only when every script succeeded, so a failure leaves any earlier file as it
// was. Raises EDatabaseError naming the failing script.
void BuildLocalDatabase(const QString& fileName, const QStringList& scripts);

// The tables whose rows come with an installation (services, class modules,
// controls, streams, sensors, places, the parameter catalogue), each with the
// columns that identify a row. Every other table holds only what users make.
struct TDeliveredTable {
    QString Table;
    QStringList Key;
};
const QList<TDeliveredTable>& DeliveredTables();

// Brings the user's database up to the bundled one: tables and columns the
// bundled one has and the user's lacks are added, then every delivered row of
// the bundled database that was never offered to this user's database before
// and whose key the user's table does not hold. A row the user changed or
// deleted stays as the user left it; the user's own rows are never touched.
// One transaction: a failure leaves the user's database as it was. Raises
// EDatabaseError naming the file.
void UpgradeLocalDatabase(const TDataConnection& user, const QString& userFile, const QString& bundledFile);

// The user's database userFile, made from bundledFile at the first start (the
// bundled file is only read) and upgraded from it at every later start. A
// missing bundled file leaves an existing user's database as it is. Raises
// EDatabaseError naming the file and the reason, in Russian, when the user's
// database cannot be made or upgraded.
void PrepareUserLocalDatabase(const QString& userFile, const QString& bundledFile);

#pragma GCC visibility pop
