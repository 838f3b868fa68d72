// The data module on its own: the choice of the database file, and what a
// missing file does.
#include "SensMapFixture.h"
#include "dm_MAPEX.h"

#include "DebugOutput.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
TEST(dmMAPEX, DatabaseFileIsTheUsersOneWhenItExistsElseTheProgramFolders) {
    QTemporaryDir dir;
    const QString dataHome = dir.filePath("data");
    const QString host = dir.filePath("bin");
    const QString users = dataHome + "/Tessaline/WK.db";
    const QString programs = host + "/LocalDB/WK.db";

    {
        TDebugSwitchOn debug;
        TDebugOutputCapture capture;
        // With neither database present, the program folder's file is chosen. Under the DEBUG
        // switch, the user's path is reported first and then reported as not found.
        EXPECT_EQ(TdmMAPEX::ChooseDatabaseFile(dataHome, host), programs);
        EXPECT_EQ(capture.Lines(), QStringList({"MAPEX DB: mdb path = " + users, "MAPEX DB: mdb not found " + users}));
    }
    {
        SCOPED_TRACE("without the DEBUG switch the usual case is not told");
        // The switch is saved and put back by hand, so later tests see the setting this one found.
        const bool was = DebugSwitch();
        SetDebugSwitch(false);
        TDebugOutputCapture capture;
        EXPECT_EQ(TdmMAPEX::ChooseDatabaseFile(dataHome, host), programs);
        EXPECT_EQ(capture.Lines(), QStringList());
        SetDebugSwitch(was);
    }
    // Once the user's file exists it is chosen. Trailing slashes on either folder change nothing,
    // and an empty data folder skips the user's file entirely.
    CreateCatalogueFile(users);
    EXPECT_EQ(TdmMAPEX::ChooseDatabaseFile(dataHome, host), users);
    EXPECT_EQ(TdmMAPEX::ChooseDatabaseFile(dataHome + "/", host + "/"), users);
    EXPECT_EQ(TdmMAPEX::ChooseDatabaseFile(QString(), host), programs);  // no data folder at all
}

TEST(dmMAPEX, MissingDatabaseFailsAndCreatesNoFile) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("LocalDB/WK.db");
    TDebugOutputCapture capture;
    // Opening a path that does not exist must throw rather than make an empty database, and the
    // failure is logged exactly once.
    EXPECT_THROW(TdmMAPEX{missing}, EDatabaseError);
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(QDir(dir.filePath("LocalDB")).exists());
    EXPECT_EQ(capture.Count("MAPEX DB: TdmMAPEX.DataModuleCreate exception "), 1);
}

TEST(dmMAPEX, ConstructedWithoutAFileUsesTheUsersDatabase) {
    TTempXdgHome home;
    CreateCatalogueFile(HomeCatalogueFile(home), true);
    const TdmMAPEX dm;
    EXPECT_EQ(dm.FileName(), HomeCatalogueFile(home));
    EXPECT_EQ(dm.Profiles(), QStringList({"Английские единицы"}));
}

TEST(SensMapFilterText, ValuesBecomeParametersAndNeverSql) {
    // The quoted value holds a doubled quote and SQL text. It must come back unescaped as a bound
    // parameter, never as SQL. Column names come out quoted in their stored case, "And" is read
    // case-insensitively, and -2.5e1 becomes -25.0.
    const TSensMapCondition c = ParseSensMapFilter("(System='a''); DELETE FROM SensMap; --') And (precision > -2.5e1)");
    EXPECT_EQ(c.Sql, "((\"System\" = ?) AND (\"Precision\" > ?))");
    EXPECT_EQ(c.Params, QVariantList({QString("a'); DELETE FROM SensMap; --"), -25.0}));
    // A blank filter yields no SQL at all.
    EXPECT_TRUE(ParseSensMapFilter(" ").Sql.isEmpty());
}
}  // namespace
