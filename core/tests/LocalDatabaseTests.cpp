// The user's own local configuration database: made from the bundled one at
// the first start and brought up to a newer bundled one at later starts.
#include "DataAccess.h"
#include "TestSupport.h"
#include "WKConsts.h"
#include "WKLocalDB.h"
#include "dm_Service.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

namespace {
QString LocalSources() { return SourceDir() + "/config/local"; }

// Returns the file's whole contents, or an empty array when it cannot be opened; the tests use it
// to show a bundled database stays byte for byte as it was.
QByteArray Bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test works in its own temporary directory, which goes away with the fixture, so bundled and
// user files never outlive one test.
class LocalDatabase : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

    // A bundled database of the default installation plus extra statements,
    // as a later build would deliver it.
    QString Bundled(const QString& name, const QByteArray& extra = {}) {
        QStringList scripts = LocalDatabaseScripts(LocalSources());
        if (!extra.isEmpty()) {
            const QString script = Dir.filePath(name + ".sql");
            QFile f(script);
            // EXPECT rather than ASSERT: gtest's ASSERT returns void and cannot be used in a
            // function that returns a value.
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(extra);
            f.close();
            scripts << script;
        }
        // The name/LocalDB/WK.db layout matches where the installation looks for its bundled copy,
        // so Bundled("bin") builds exactly at WKBundledLocalDatabasePath().
        const QString file = Dir.filePath(name + "/LocalDB/WK.db");
        BuildLocalDatabase(file, scripts);
        return file;
    }
    QString UserFile() const { return Dir.filePath("home/Tessaline/WK.db"); }
    // Reads the first column of the first row as an int; besides count(*) it reads an IsActive
    // flag.
    static int Count(const TDataConnection& db, const QString& sql, const QVariantList& params = {}) {
        return db.Scalar(sql, params).toInt();
    }

    QTemporaryDir Dir;
};

TEST_F(LocalDatabase, UpgradeAddsNewRowsAndKeepsTheUsers) {
    const QString older = Bundled("old");
    // The first start copies the older bundled database to the user's file.
    PrepareUserLocalDatabase(UserFile(), older);
    ASSERT_TRUE(QFile::exists(UserFile()));
    {
        // What the user makes and changes in the first build's copy.
        const TDataConnection user = TDataConnection::OpenSQLite(UserFile());
        // The user's own work covers an insert into several tables, two updates and a delete, so
        // the upgrade must keep each kind of change.
        user.Exec("INSERT INTO Ranges (ProfileID, GID, CheckMax, MaxValue) VALUES (-1, 1200, 1, 64)");
        user.Exec("INSERT INTO NetTree (ParentItemID, ClassName, Name) VALUES (0, 'TWKNetwork', 'Моя сеть')");
        user.Exec("INSERT INTO CalibrationData (GID, CalibrationDate, CalibrationData, IsActive) VALUES (101, 46000.5, '00', 1)");
        user.Exec("INSERT INTO Controls (ClassName, DisplayName, AlwaysLoad) VALUES ('TMyControl', 'Мой', 0)");
        user.Exec("UPDATE Services SET IsActive = 0 WHERE ServiceClass = 'TRangeAlarmService'");
        user.Exec("UPDATE Sensors SET Name = 'Моя глубина' WHERE GID = 101");
        user.Exec("DELETE FROM Controls WHERE ClassName = 'TWKImage'");
    }
    // A later build: a new control, package, service and sensor; a column and a table more.
    const QString newer = Bundled("new", R"(
        INSERT INTO Controls (ClassName, DisplayName, AlwaysLoad) VALUES ('TNewGauge', 'Новый индикатор', 0);
        INSERT INTO ClassModules (ClassName, ModuleName) VALUES ('TNewGauge', 'NewGauges.so');
        INSERT INTO Services ("Order", ServiceClass, IsPrimary, IsActive, Description, ServiceGroup)
            VALUES (50, 'TNewService', 0, 1, 'Новая служба', 'Welvista');
        INSERT INTO Sensors (GID, Name, Units) VALUES (1400, 'Давление', 'атм');
        ALTER TABLE Controls ADD COLUMN Palette TEXT NOT NULL DEFAULT 'Общие';
        CREATE TABLE Shifts (Name TEXT NOT NULL);
        CREATE INDEX ShiftsName ON Shifts (Name);
    )");
    // The bundled bytes are taken before any upgrade so the end can show the upgrade never writes
    // to it.
    const QByteArray newerBytes = Bytes(newer);

    // Two starts with the same bundled file: the second must find nothing new to add, so every
    // count stays 1 rather than 2.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        PrepareUserLocalDatabase(UserFile(), newer);
        const TDataConnection user = TDataConnection::OpenSQLite(UserFile());
        // The new build's rows are there, once.
        EXPECT_EQ(Count(user, "SELECT count(*) FROM Controls WHERE ClassName = 'TNewGauge' AND Palette = 'Общие'"), 1);
        EXPECT_EQ(Count(user, "SELECT count(*) FROM ClassModules WHERE ClassName = 'TNewGauge' AND ModuleName = 'NewGauges.so'"), 1);
        EXPECT_EQ(Count(user, "SELECT count(*) FROM Services WHERE ServiceClass = 'TNewService' AND \"Order\" = 50"), 1);
        EXPECT_EQ(Count(user, "SELECT count(*) FROM Sensors WHERE GID = 1400"), 1);
        EXPECT_EQ(Count(user, "SELECT count(*) FROM sqlite_master WHERE name IN ('Shifts', 'ShiftsName')"), 2);
        // The user's rows and changes stay as the user left them.
        EXPECT_EQ(Count(user, "SELECT count(*) FROM Ranges WHERE GID = 1200 AND MaxValue = 64"), 1);
        EXPECT_EQ(Count(user, "SELECT count(*) FROM NetTree WHERE Name = 'Моя сеть'"), 1);
        EXPECT_EQ(Count(user, "SELECT count(*) FROM CalibrationData WHERE GID = 101"), 1);
        EXPECT_EQ(Count(user, "SELECT count(*) FROM Controls WHERE ClassName = 'TMyControl'"), 1);
        EXPECT_EQ(Count(user, "SELECT IsActive FROM Services WHERE ServiceClass = 'TRangeAlarmService'"), 0);
        EXPECT_EQ(user.Scalar("SELECT Name FROM Sensors WHERE GID = 101").toString(), QStringLiteral("Моя глубина"));
        EXPECT_EQ(Count(user, "SELECT count(*) FROM Controls WHERE ClassName = 'TWKImage'"), 0) << "deleted by the user";
        // The total pins the Services table, so a duplicated service, or one the user changed
        // coming back as a new row, would change it.
        EXPECT_EQ(Count(user, "SELECT count(*) FROM Services"), 5);
    }
    EXPECT_EQ(Bytes(newer), newerBytes) << "the bundled database is only read";
}

// Two programs started together after a rebuild upgrade the same file: the
// second waits for the first instead of failing "database is locked" at its
// first write, and the rows come once.
TEST_F(LocalDatabase, TwoStartsAtOnceBothUpgrade) {
    const QString older = Bundled("old");
    const QString newer = Bundled("new", R"(
        INSERT INTO Controls (ClassName, DisplayName, AlwaysLoad) VALUES ('TNewGauge', 'Новый индикатор', 0);
        INSERT INTO Sensors (GID, Name, Units) VALUES (1400, 'Давление', 'атм');
    )");
    // Ten rounds, because whether the two upgrades actually overlap depends on thread timing.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // Each round begins with a fresh first start from the older build, so there is something
        // to upgrade again.
        QFile::remove(UserFile());
        PrepareUserLocalDatabase(UserFile(), older);
        // The barrier releases both threads together, so both upgrades start on the same old file
        // at nearly the same time.
        std::barrier start(2);
        // Each thread writes only its own slot, and the slots are read after both joins.
        QString errors[2];
        auto upgrade = [&](int i) {
            start.arrive_and_wait();
            try {
                PrepareUserLocalDatabase(UserFile(), newer);
            } catch (const Exception& e) {
                errors[i] = e.Message();
            }
        };
        std::thread first(upgrade, 0), second(upgrade, 1);
        first.join();
        second.join();
        EXPECT_EQ(errors[0], QString());
        EXPECT_EQ(errors[1], QString());
        const TDataConnection user = TDataConnection::OpenSQLite(UserFile());
        EXPECT_EQ(Count(user, "SELECT count(*) FROM Controls WHERE ClassName = 'TNewGauge'"), 1);
        EXPECT_EQ(Count(user, "SELECT count(*) FROM Sensors WHERE GID = 1400"), 1);
    }
}

TEST_F(LocalDatabase, AnOlderSchemaIsUpgradedAndOpens) {
    const QString bundled = Bundled("bin");
    // A user's database of an older build: no Controls table, a package row fewer.
    QDir().mkpath(QFileInfo(UserFile()).absolutePath());
    ASSERT_TRUE(QFile::copy(bundled, UserFile()));
    // Gives the copy owner read and write so the schema changes below and the upgrade can write
    // it.
    QFile::setPermissions(UserFile(), QFile::ReadOwner | QFile::WriteOwner);
    {
        const TDataConnection user = TDataConnection::OpenSQLite(UserFile());
        // Dropping Controls and deleting the TWKGauge package row make a schema and content older
        // than the bundled one; the Ranges row is the user's and must survive.
        user.Exec("DROP TABLE Controls");
        user.Exec("DELETE FROM ClassModules WHERE ClassName = 'TWKGauge'");
        user.Exec("INSERT INTO Ranges (ProfileID, GID, CheckMin, MinValue) VALUES (-1, 101, 1, 5)");
    }
    // The service will not open the older schema; PrepareUserLocalDatabase has to run before
    // TdmService is built.
    EXPECT_THROW(TdmService{UserFile()}, EDatabaseError);
    PrepareUserLocalDatabase(UserFile(), bundled);
    TdmService dm(UserFile());
    EXPECT_EQ(Count(dm.dbService(), "SELECT count(*) FROM Controls WHERE ClassName = 'TWKGauge'"), 1);
    EXPECT_EQ(Count(dm.dbService(), "SELECT count(*) FROM ClassModules WHERE ClassName = 'TWKGauge'"), 1);
    EXPECT_EQ(Count(dm.dbService(), "SELECT count(*) FROM Ranges WHERE GID = 101"), 1);
}

TEST_F(LocalDatabase, CreateDmServiceMakesTheUsersOwnFromTheBundledOne) {
    // The temporary home moves the data home, so the user's database path falls inside it, as the
    // next assertions check.
    TTempXdgHome home;
    QDir().mkpath(Dir.filePath("bin"));
    // The program path in bin puts the bundled database at bin/LocalDB/WK.db.
    InitWKConsts({}, Dir.filePath("bin/Welvista2"));
    ASSERT_EQ(WKLocalDatabasePath(), home.DataHome() + "/Tessaline/WK.db");
    ASSERT_EQ(WKBundledLocalDatabasePath(), Dir.filePath("bin/LocalDB/WK.db"));
    // Neither there: told with the file the user's would be made from.
    try {
        // Neither the user's nor the bundled database exists yet, so creation must fail and name
        // both paths.
        CreateDmService();
        ADD_FAILURE() << "made without a bundled database";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(WKLocalDatabasePath())) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(WKBundledLocalDatabasePath())) << e.Message().toStdString();
    }
    // A failed creation leaves the global dmService unset.
    EXPECT_EQ(dmService, nullptr);
    Bundled("bin");
    const QByteArray bundled = Bytes(WKBundledLocalDatabasePath());
    TdmService* dm = CreateDmService();
    EXPECT_EQ(dm->DatabasePath(), WKLocalDatabasePath());
    EXPECT_EQ(dm->parent(), QCoreApplication::instance());
    EXPECT_EQ(dm->GetSensDescr(1303).GID, 1303);
    // A write through the service lands in the user's copy; the comparison below shows the bundled
    // file is untouched.
    dm->dbService().Exec("INSERT INTO Ranges (ProfileID, GID, CheckMax, MaxValue) VALUES (-1, 1200, 1, 64)");
    EXPECT_EQ(Bytes(WKBundledLocalDatabasePath()), bundled);
    // Deleting the service clears the global dmService again.
    delete dm;
    EXPECT_EQ(dmService, nullptr);
}
}  // namespace
