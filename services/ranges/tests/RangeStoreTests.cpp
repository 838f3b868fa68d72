// The active set of limits in the local configuration database: loading,
// inserting and updating whole rows, switching checks off without losing the
// row, limits that are not set, and a failing save.
#include "RangeSupport.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

namespace {
// Fixture for the active set of limits: the rows with ProfileID -1 in the Ranges table of the
// test's own WK.db copy.
class RangeStore : public RangeFixture {
protected:
    // The row (-1, gid) as "column=value" texts, empty when there is none.
    QStringList StoredRow(int gid) const {
        // Columns come back in table order (ProfileID, GID, CheckMin, CheckMax, MinValue,
        // MaxValue, …), so the tests below pick fields by position, e.g. [2] is CheckMin and [4]
        // is MinValue.
        QSqlQuery q = Module->dbService().Exec("SELECT * FROM Ranges WHERE ProfileID = -1 AND GID = ?", {gid});
        QStringList row;
        // When no row matches, the list is empty, so the tests can tell a missing row from one
        // whose checks are off.
        if (!q.next()) return row;
        // NULL is written as "NULL", so a limit that is not set differs from 0 and from an empty
        // sound name.
        for (int i = 0; i < q.record().count(); ++i)
            row << q.record().fieldName(i) + "=" + (q.value(i).isNull() ? QString("NULL") : q.value(i).toString());
        return row;
    }
};

TEST_F(RangeStore, LoadsTheActiveRowsWithNames) {
    // Values after GID follow the column order: CheckMin, CheckMax, MinValue, MaxValue, MinSound,
    // MaxSound, MinContinueSound, MaxContinueSound, MinDelay, MaxDelay, MinLogEvent, MaxLogEvent,
    // MinInMenu, MaxInMenu, BroadcastMin, BroadcastMax.
    AddRow(101, "1, 0, 9.5, NULL, 'Low', 'High', 1, 0, 30, 40, 1, 0, 1, 0, 1, 0");
    AddRow(99999, "0, 1, NULL, 7, '', '', 0, 1, 0, 5, 0, 1, 0, 1, 0, 1");
    // This row belongs to profile 3, not the active set, so it must not be loaded; that is why the
    // expected size is 2.
    Module->dbService().Exec("INSERT INTO Ranges (ProfileID, GID, CheckMin, MinValue) VALUES (3, 1200, 1, 1)");
    TRangeAlarmService& s = Start();
    ASSERT_EQ(s.Params().size(), 2u);
    const TRangeCheckItem& a = *s.Params()[0];
    EXPECT_EQ(a.GID, 101);
    EXPECT_EQ(a.Name, "Глубина");
    EXPECT_EQ(a.Decimals, 2);  // the catalogue's precision of depth
    EXPECT_TRUE(a.CheckMin());
    EXPECT_FALSE(a.CheckMax());
    EXPECT_EQ(a.Min, 9.5);
    // A NULL MaxValue loads as NaN, not as 0.
    EXPECT_TRUE(std::isnan(a.Max));
    EXPECT_EQ(a.MinSound, "Low");
    EXPECT_EQ(a.MaxSound, "High");
    EXPECT_TRUE(a.MinContinueSound && a.LogMin && a.MinInMenu && a.BroadcastMin);
    EXPECT_FALSE(a.MaxContinueSound || a.LogMax || a.MaxInMenu || a.BroadcastMax);
    EXPECT_EQ(a.MinDelay, 30);
    EXPECT_EQ(a.MaxDelay, 40);
    const TRangeCheckItem& b = *s.Params()[1];
    EXPECT_EQ(b.GID, 99999);
    EXPECT_EQ(b.Name, "");  // not in the catalogue
    EXPECT_EQ(b.Decimals, 0);
    EXPECT_TRUE(std::isnan(b.Min));
    EXPECT_EQ(b.Max, 7);
    EXPECT_TRUE(b.MaxContinueSound && b.LogMax && b.MaxInMenu && b.BroadcastMax);
}

// Fields the item never sets are stored as 0, and unset limits and sounds as NULL.
TEST_F(RangeStore, SaveInsertsAndUpdatesWholeRows) {
    TRangeAlarmService& s = Start();
    TRangeCheckItem item;
    item.GID = 1200;
    item.SetCheckMax(true);
    item.Max = 250;
    item.MaxSound = "High";
    item.MaxDelay = 15;
    item.MaxInMenu = true;
    item.BroadcastMax = true;
    ASSERT_TRUE(s.Module()->SaveParam(item));
    const QStringList inserted{"ProfileID=-1",         "GID=1200",          "CheckMin=0",        "CheckMax=1",
                               "MinValue=NULL",        "MaxValue=250",      "MinSound=NULL",       "MaxSound=High",
                               "MinContinueSound=0",   "MaxContinueSound=0", "MinDelay=0",        "MaxDelay=15",
                               "MinLogEvent=0",        "MaxLogEvent=0",     "MinInMenu=0",       "MaxInMenu=1",
                               "BroadcastMin=0",       "BroadcastMax=1"};
    EXPECT_EQ(StoredRow(1200), inserted);

    item.SetCheckMin(true);
    item.Min = 12.25;
    // A NaN limit is stored as NULL while CheckMax stays 1.
    item.Max = TRangeCheckItem::NaN;
    item.LogMin = true;
    item.MinContinueSound = true;
    ASSERT_TRUE(s.Module()->SaveParam(item));
    // Only the changed columns differ: [2] CheckMin, [4] MinValue, [5] MaxValue, [8]
    // MinContinueSound, [12] MinLogEvent.
    QStringList updated = inserted;
    updated[2] = "CheckMin=1";
    updated[4] = "MinValue=12.25";
    updated[5] = "MaxValue=NULL";
    updated[8] = "MinContinueSound=1";
    updated[12] = "MinLogEvent=1";
    EXPECT_EQ(StoredRow(1200), updated);
    // The second save updated the existing (-1, 1200) row and added no second one.
    EXPECT_EQ(Module->dbService().Scalar("SELECT count(*) FROM Ranges").toInt(), 1);

    // What was saved loads back as it was.
    TRangeCheckList loaded;
    s.Module()->LoadParams(loaded);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->Min, 12.25);
    EXPECT_TRUE(std::isnan(loaded[0]->Max));
    // The name is filled from the catalogue on load; it is not stored in Ranges.
    EXPECT_EQ(loaded[0]->Name, "Обороты ротора");
}

TEST_F(RangeStore, DeleteParamKeepsTheRowWithBothChecksOff) {
    AddRow(101, "1, 1, 9.5, 20, 'Low', '', 0, 0, 0, 0, 1, 0, 1, 1, 0, 0");
    TRangeAlarmService& s = Start();
    const QStringList before = StoredRow(101);
    // Only CheckMin and CheckMax change; limits, sounds and flags stay as they were.
    EXPECT_TRUE(s.Module()->DeleteParam(101));
    QStringList after = before;
    after[2] = "CheckMin=0";
    after[3] = "CheckMax=0";
    EXPECT_EQ(StoredRow(101), after);
    // A sensor without a row gets none.
    EXPECT_TRUE(s.Module()->DeleteParam(1200));
    EXPECT_TRUE(StoredRow(1200).isEmpty());

    // ResetRange: the item in memory as well.
    AddRow(1200, "1, 0, 5, NULL, '', '', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0");
    // Restarting reloads the active set, so the row just added for 1200 is among Params.
    Service.reset();
    TRangeAlarmService& again = Start();
    TSensDescr d;
    d.GID = 1200;
    again.Module()->ResetRange(d);
    ASSERT_TRUE(FindParamLink(again.Params(), 1200));
    EXPECT_FALSE(FindParamLink(again.Params(), 1200)->AnyCheck());
    // mid(2, 3) is CheckMin, CheckMax, MinValue: the checks are off but the limit 5 is kept.
    EXPECT_EQ(StoredRow(1200).mid(2, 3), QStringList({"CheckMin=0", "CheckMax=0", "MinValue=5"}));
}

TEST_F(RangeStore, AFailedSaveKeepsTheItemAndTheRow) {
    AddRow(101, "1, 0, 9.5, NULL, 'Low', '', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0");
    TRangeAlarmService& s = Start();
    const QStringList before = StoredRow(101);
    TRangeCheckItem& item = *s.Params().front();
    item.Min = 3;
    item.MinSound = QString(101, 'x');  // longer than the column allows
    // The save fails as a whole: the row is untouched, and the item keeps its edited value in
    // memory.
    EXPECT_FALSE(s.Module()->SaveParam(item));
    EXPECT_EQ(StoredRow(101), before);
    EXPECT_EQ(item.Min, 3);
    EXPECT_EQ(s.Params().size(), 1u);
}

TEST_F(RangeStore, AModuleWithoutItsTablesIsRefused) {
    Module->dbService().Exec("DROP TABLE RangeProfiles");
    TRangeCheckList list;
    // The module checks its tables on construction and throws when RangeProfiles is gone.
    EXPECT_ANY_THROW(TdmSpanwatch module(list));
}
}  // namespace
