// The limits a user sets live in that user's own local database: a rebuild
// of the program folder's database and another user's limits leave them be.
#include "TestSupport.h"
#include "WKConsts.h"
#include "dm_Service.h"
#include "dm_Spanwatch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The program folder of a build: its LocalDB/WK.db made by the build's own tool.
bool BuildProgramFolderDatabase(const QString& bin) {
    QDir().mkpath(bin + "/LocalDB");
    const TProgramRun run = RunProgram("wklocaldb", {bin + "/LocalDB/WK.db", SourceDir() + "/config/local"});
    EXPECT_TRUE(run.Succeeded()) << run.Err.toStdString();
    return run.Succeeded();
}

// A start of the workstation from bin as the user of the current home, as far
// as the limits go: the local database as the program opens it, the limit
// module over it. Returns the stored upper limit of gid (NaN when none) after
// setting it to setMax when that is a number.
double StartAndLimit(const QString& bin, int gid, double setMax = TRangeCheckItem::NaN) {
    InitWKConsts({}, bin + "/Welvista2");
    TdmService* local = CreateDmService();
    double stored = TRangeCheckItem::NaN;
    {
        TRangeCheckList params;
        TdmSpanwatch module(params);
        if (!std::isnan(setMax)) {
            TRangeCheckItem item;
            item.GID = gid;
            item.SetCheckMax(true);
            item.Max = setMax;
            EXPECT_TRUE(module.SaveParam(item));
        }
        TRangeCheckList loaded;
        module.LoadParams(loaded);
        if (const TRangeCheckItem* item = FindParamLink(loaded, gid); item && item->CheckMax()) stored = item->Max;
    }
    delete local;
    return stored;
}

TEST(WorkstationStart, UserDataSurvivesARebuild) {
    QTemporaryDir build;
    const QString bin = build.filePath("bin");
    ASSERT_TRUE(BuildProgramFolderDatabase(bin));
    const QString bundled = bin + "/LocalDB/WK.db";
    TTempXdgHome first;
    EXPECT_EQ(StartAndLimit(bin, 1200, 64), 64);
    EXPECT_TRUE(QFile::exists(first.DataHome() + "/Tessaline/WK.db"));

    // What a rebuild does: the program folder's database made anew.
    ASSERT_TRUE(QFile::remove(bundled));
    ASSERT_TRUE(BuildProgramFolderDatabase(bin));
    EXPECT_EQ(TDataConnection::OpenSQLite(bundled).Scalar("SELECT count(*) FROM Ranges").toInt(), 0)
        << "the program folder's database holds no user's limit";
    EXPECT_EQ(StartAndLimit(bin, 1200), 64) << "the limit survives the rebuild";

    {
        TTempXdgHome second;
        EXPECT_TRUE(std::isnan(StartAndLimit(bin, 1200))) << "a new user starts without the first one's limits";
        EXPECT_EQ(StartAndLimit(bin, 1200, 100), 100);
    }
    EXPECT_EQ(StartAndLimit(bin, 1200), 64) << "the second user's limit does not touch the first's";
    InitWKConsts({}, BinDir() + "/Welvista2");
}
}  // namespace
