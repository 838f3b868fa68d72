// The SQL dataset over an SQLite file: rows by parameters, persistent and
// calculated fields, the edit cycle through the statements, its own
// transaction, bookmarks, Locate and disabled controls.
#include "Formatting.h"
#include "SqlDataSet.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SqlDataSet : public ::testing::Test {
protected:
    void SetUp() override {
        const QString file = Dir.path() + "/t.db";
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        Db = TDataConnection::OpenSQLite(file);
        Db.ExecScript(
            "create table T (K integer not null primary key, GRP integer not null, NAME varchar(20), V double);\n"
            "insert into T values (1, 1, 'a', 1.5);\n"
            "insert into T values (2, 1, 'b', NULL);\n"
            "insert into T values (3, 2, 'c', 7);\n"
            "insert into T values (4, 1, 'd', 2.26);\n");
        Tr.SetDatabase(Db);
        Ds.Transaction = &Tr;
        Ds.SelectSQL = {"select * from T where GRP = :GRP", "order by K"};
        Ds.InsertSQL = {"insert into T (K, GRP, NAME, V) values (:K, :GRP, :NAME, :V)"};
        Ds.ModifySQL = {"update T set K = :K, NAME = :NAME, V = :V", "where K = :OLD_K"};
        Ds.DeleteSQL = {"delete from T where K = :OLD_K"};
        Ds.RefreshSQL = {"select * from T where K = :K"};
        Ds.SetParam("GRP", 1);
    }
    // Persistent fields: the data fields and one calculated text.
    void AddFields() {
        Ds.AddField<TIntegerField>("K").Required = true;
        Ds.AddField<TIntegerField>("GRP");
        Ds.AddField<TStringField>("NAME", 20).SetDisplayLabel("Имя");
        auto& v = Ds.AddField<TFloatField>("V");
        v.DisplayFormat = "0.0";
        v.Tag = 7;
        auto& c = Ds.AddField<TStringField>("VSL_V", 30);
        c.FieldKind = TFieldKind::fkCalculated;
        Ds.OnCalcFields = [](TDataSet& d) {
            d.FieldByName("VSL_V")->SetAsString(d.FieldByName("V")->IsNull() ? "-" : "v=" + d.FieldByName("V")->AsString());
        };
    }
    QStringList Names() {
        QStringList out;
        const TBookmark b = Ds.GetBookmark();
        for (Ds.First(); !Ds.Eof(); Ds.Next()) out << Ds.FieldByName("NAME")->AsString();
        Ds.GotoBookmark(b);
        return out;
    }
    // What another attachment sees.
    QString Stored() {
        TDataConnection other = TDataConnection::Attach(Db);
        QSqlQuery q = other.Exec("select K, NAME, V from T order by K");
        QStringList out;
        while (q.next()) out << q.value(0).toString() + ":" + q.value(1).toString() + ":" + q.value(2).toString();
        return out.join(' ');
    }

    QTemporaryDir Dir;
    TDataConnection Db;
    TSqlTransaction Tr;
    TSqlDataSet Ds;
};

TEST_F(SqlDataSet, OpensRowsOfParametersWithDefaultFields) {
    Ds.Open();
    EXPECT_TRUE(Ds.DefaultFields());
    EXPECT_EQ(Ds.RecordCount(), 3);
    EXPECT_EQ(Names(), QStringList({"a", "b", "d"}));
    EXPECT_TRUE(Ds.FieldByName("V")->IsNull() == false);
    Ds.Next();
    EXPECT_TRUE(Ds.FieldByName("V")->IsNull());
    Ds.Close();
    Ds.SetParam("GRP", 2);
    Ds.Open();
    EXPECT_EQ(Names(), QStringList({"c"}));
    Ds.Close();
    Ds.SelectSQL = {"select * from NOSUCH"};
    EXPECT_THROW(Ds.Open(), EDatabaseError);
    EXPECT_FALSE(Ds.Active());
}

TEST_F(SqlDataSet, CalculatedFieldsFormatsAndLabels) {
    AddFields();
    Ds.Open();
    EXPECT_FALSE(Ds.DefaultFields());
    EXPECT_EQ(Ds.FieldByName("VSL_V")->AsString(), "v=1.5");
    EXPECT_EQ(Ds.FieldByName("V")->DisplayText(), "1.5");
    EXPECT_EQ(Ds.FieldByName("NAME")->DisplayLabel(), "Имя");
    EXPECT_EQ(Ds.FieldByName("V")->Tag, 7);
    Ds.Next();
    EXPECT_EQ(Ds.FieldByName("VSL_V")->AsString(), "-");
    Ds.Last();
    EXPECT_EQ(Ds.FieldByName("V")->DisplayText(), "2.3");  // 2.26 by "0.0"
    // A calculated field follows an edit at once and cannot be written outside the calculation.
    Ds.Edit();
    Ds.FieldByName("V")->SetAsFloat(4);
    EXPECT_EQ(Ds.FieldByName("VSL_V")->AsString(), "v=4");
    EXPECT_THROW(Ds.FieldByName("VSL_V")->SetAsString("x"), EDatabaseError);
    Ds.Cancel();
    EXPECT_EQ(Ds.FieldByName("VSL_V")->AsString(), "v=2.26");
    // A persistent data field the select does not give is refused at open.
    Ds.Close();
    Ds.SelectSQL = {"select K, GRP, NAME from T where GRP = :GRP"};
    EXPECT_THROW(Ds.Open(), EDatabaseError);
}

TEST_F(SqlDataSet, EditInsertDeleteGoThroughTheStatementsAndTheOwnTransaction) {
    AddFields();
    Ds.Open();
    Ds.Edit();
    Ds.FieldByName("NAME")->SetAsString("A");
    Ds.FieldByName("K")->SetAsInteger(10);  // the key itself changes: the old one finds the row
    Ds.Post();
    Ds.Append();
    Ds.FieldByName("K")->SetAsInteger(5);
    Ds.FieldByName("GRP")->SetAsInteger(1);
    Ds.FieldByName("NAME")->SetAsString("e");
    Ds.Post();
    EXPECT_EQ(Ds.FieldByName("VSL_V")->AsString(), "-");
    EXPECT_EQ(Names(), QStringList({"A", "b", "d", "e"}));

    int beforeDelete = 0;
    Ds.BeforeDelete = [&](TDataSet& d) {
        ++beforeDelete;
        EXPECT_EQ(d.FieldByName("NAME")->AsString(), "b");
    };
    ASSERT_TRUE(Ds.Locate({"NAME"}, {"b"}));
    Ds.Delete();
    EXPECT_EQ(beforeDelete, 1);
    EXPECT_EQ(Ds.FieldByName("NAME")->AsString(), "d");  // the next row becomes current

    // Nothing is committed yet: another attachment sees the old rows.
    EXPECT_EQ(Stored(), "1:a:1.5 2:b: 3:c:7 4:d:2.26");
    const TBookmark here = Ds.GetBookmark();
    Tr.CommitRetaining();
    EXPECT_TRUE(Tr.InTransaction());
    EXPECT_EQ(Stored(), "3:c:7 4:d:2.26 5:e: 10:A:1.5");
    EXPECT_EQ(Ds.GetBookmark(), here);  // rows and current row kept
    EXPECT_EQ(Ds.RecordCount(), 3);

    // A rolled back change is gone from the database.
    Ds.Edit();
    Ds.FieldByName("NAME")->SetAsString("zz");
    Ds.Post();
    Tr.RollbackRetaining();
    EXPECT_EQ(Stored(), "3:c:7 4:d:2.26 5:e: 10:A:1.5");
}

TEST_F(SqlDataSet, FailuresLeaveTheRowsAsTheyWere) {
    AddFields();
    Ds.Open();
    // A duplicate key is refused by the database; the cancelled insert leaves the rows.
    Ds.Append();
    Ds.FieldByName("K")->SetAsInteger(1);
    Ds.FieldByName("GRP")->SetAsInteger(1);
    EXPECT_THROW(Ds.Post(), EDatabaseError);
    Ds.Cancel();
    EXPECT_EQ(Ds.RecordCount(), 3);
    // A required field without a value is refused before any statement.
    Ds.Edit();
    Ds.FieldByName("K")->Clear();
    EXPECT_THROW(Ds.Post(), EDatabaseError);
    Ds.Cancel();
    EXPECT_EQ(Ds.FieldByName("K")->AsInteger(), 1);  // Cancel brought the row back
    Tr.RollbackRetaining();

    // A row another attachment removed is neither rewritten nor deleted.
    {
        TDataConnection other = TDataConnection::Attach(Db);
        other.Exec("delete from T where K = 4");
    }
    ASSERT_TRUE(Ds.Locate({"K"}, {4}));
    Ds.Edit();
    Ds.FieldByName("NAME")->SetAsString("x");
    EXPECT_THROW(Ds.Post(), EDatabaseError);
    Ds.Cancel();
    EXPECT_THROW(Ds.Delete(), EDatabaseError);
    EXPECT_EQ(Ds.RecordCount(), 3);
    Tr.RollbackRetaining();
    EXPECT_EQ(Stored(), "1:a:1.5 2:b: 3:c:7");
}

TEST_F(SqlDataSet, BookmarksLocateAndDisabledControls) {
    Ds.Open();
    QList<TDataEvent> events;
    const int listener = Ds.AddDataListener([&](TDataEvent e, TField*) { events << e; });
    ASSERT_TRUE(Ds.Locate({"NAME", "V"}, {"d", 2.26}));
    EXPECT_EQ(Ds.RecNo(), 3);
    EXPECT_FALSE(Ds.Locate({"NAME"}, {"c"}));  // another group's row
    EXPECT_EQ(Ds.RecNo(), 3);
    const TBookmark b = Ds.GetBookmark();
    events.clear();
    Ds.DisableControls();
    Ds.DisableControls();
    Ds.First();
    Ds.Next();
    Ds.EnableControls();
    EXPECT_TRUE(events.isEmpty());
    Ds.EnableControls();
    EXPECT_EQ(events, QList<TDataEvent>({TDataEvent::deDataSetChange}));
    EXPECT_EQ(Ds.RecNo(), 2);
    EXPECT_TRUE(Ds.BookmarkValid(b));
    Ds.GotoBookmark(b);
    EXPECT_EQ(Ds.FieldByName("NAME")->AsString(), "d");
    Ds.SetRecNo(1);
    EXPECT_EQ(Ds.FieldByName("NAME")->AsString(), "a");
    Ds.GotoBookmark(b);
    Ds.Delete();
    EXPECT_FALSE(Ds.BookmarkValid(b));
    EXPECT_THROW(Ds.GotoBookmark(b), EDatabaseError);
    Ds.RemoveDataListener(listener);
}

// Columns of text where the fields are numbers and times (a table altered by
// hand): a value of the field's kind is read, any other reads empty and is
// marked, never 0; a field without a column fails the open unless asked to
// open empty.
TEST(SqlDataSetValues, OtherKindsReadEmptyAndMissingColumnsAreListed) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/u.db";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    TDataConnection db = TDataConnection::OpenSQLite(file);
    db.ExecScript(
        "create table U (K integer not null primary key, N varchar(10), V varchar(10), D varchar(30));\n"
        "insert into U values (1, '7', ' 12.25 ', '2026-12-08T06:30:00');\n"
        "insert into U values (2, '2.5', 'abc', 'завтра');\n"
        "insert into U values (3, NULL, NULL, NULL);\n"
        "insert into U values (4, 'x', '', '46364.25');\n");
    TSqlTransaction tr;
    tr.SetDatabase(db);
    TSqlDataSet ds;
    ds.Transaction = &tr;
    ds.SelectSQL = {"select * from U order by K"};
    ds.AddField<TIntegerField>("K");
    ds.AddField<TIntegerField>("N");
    ds.AddField<TFloatField>("V");
    ds.AddField<TDateTimeField>("D");
    ds.AddField<TFloatField>("GONE");
    EXPECT_THROW(ds.Open(), EDatabaseError);
    ds.MissingFieldsEmpty = true;
    ds.Open();
    EXPECT_EQ(ds.MissingFields(), QStringList({"GONE"}));
    EXPECT_EQ(ds.UnreadableFields(), QStringList({"N", "V", "D"}));

    // Per row: N, V, D as read (empty: null), and which of them are unreadable.
    const struct {
        QVariant N, V, D;
        bool UnreadableN, UnreadableV, UnreadableD;
    } rows[] = {
        {7, 12.25, EncodeDate(2026, 12, 8) + EncodeTime(6, 30, 0, 0), false, false, false},
        {{}, {}, {}, true, true, true},
        {{}, {}, {}, false, false, false},
        {{}, {}, 46364.25, true, true, false},
    };
    const TField* n = ds.FieldByName("N");
    const TField* v = ds.FieldByName("V");
    const TField* d = ds.FieldByName("D");
    const TField* gone = ds.FieldByName("GONE");
    ds.First();
    for (const auto& r : rows) {
        const int k = ds.FieldByName("K")->AsInteger();
        EXPECT_EQ(n->IsNull(), !r.N.isValid()) << k;
        if (r.N.isValid()) EXPECT_EQ(n->AsInteger(), r.N.toInt()) << k;
        EXPECT_EQ(v->IsNull(), !r.V.isValid()) << k;
        if (r.V.isValid()) EXPECT_DOUBLE_EQ(v->AsFloat(), r.V.toDouble()) << k;
        EXPECT_EQ(d->IsNull(), !r.D.isValid()) << k;
        if (r.D.isValid()) EXPECT_NEAR(d->AsFloat(), r.D.toDouble(), 1e-9) << k;
        EXPECT_EQ(ds.Unreadable(n), r.UnreadableN) << k;
        EXPECT_EQ(ds.Unreadable(v), r.UnreadableV) << k;
        EXPECT_EQ(ds.Unreadable(d), r.UnreadableD) << k;
        EXPECT_TRUE(gone->IsNull() && ds.Unreadable(gone)) << k;
        if (r.UnreadableV) EXPECT_EQ(v->AsString(), "") << k;
        ds.Next();
    }
    EXPECT_TRUE(ds.Eof());
}

// Work at another row than the user's: listeners hear of the row posted and
// of one move back, not of the moves. The newest matching row is found from
// the end; rows are found by their bookmarks and numbers also after a row is
// inserted between others.
TEST_F(SqlDataSet, MovesUntoldLocateLastAndRowsAfterAnInsertBetween) {
    Db.ExecScript("insert into T values (5, 1, 'd', 2.26);\n");
    Ds.Open();
    Ds.SetRecNo(1);
    QList<TDataEvent> events;
    const int listener = Ds.AddDataListener([&](TDataEvent e, TField*) { events << e; });
    {
        TMovesUntold untold(Ds);
        ASSERT_TRUE(Ds.LocateLast({"NAME"}, {"d"}));
        EXPECT_EQ(Ds.FieldByName("K")->AsInteger(), 5);
        Ds.Edit();
        Ds.FieldByName("V")->SetAsFloat(9);
        Ds.Post();
        Ds.SetRecNo(1);
    }
    EXPECT_FALSE(events.contains(TDataEvent::deDataSetChange));
    EXPECT_TRUE(events.contains(TDataEvent::deRecordChange));
    EXPECT_EQ(events.last(), TDataEvent::deDataSetScroll);
    EXPECT_EQ(Ds.FieldByName("K")->AsInteger(), 1);
    events.clear();
    {
        TMovesUntold untold(Ds);
        untold.AllChanged();
    }
    EXPECT_EQ(events, QList<TDataEvent>({TDataEvent::deDataSetChange}));
    Ds.RemoveDataListener(listener);

    // Row 2 ('b'), then a row inserted before it: every row keeps its place.
    Ds.SetRecNo(2);
    const TBookmark b = Ds.GetBookmark();
    Ds.Insert();
    Ds.FieldByName("K")->SetAsInteger(10);
    Ds.FieldByName("GRP")->SetAsInteger(1);
    Ds.FieldByName("NAME")->SetAsString("x");
    Ds.Post();
    EXPECT_EQ(Ds.RecNo(), 2);
    Ds.GotoBookmark(b);
    EXPECT_EQ(Ds.FieldByName("NAME")->AsString(), "b");
    EXPECT_EQ(Ds.RecNo(), 3);
    ASSERT_TRUE(Ds.LocateLast({"NAME"}, {"d"}));
    EXPECT_EQ(Ds.RecNo(), 5);
    ASSERT_TRUE(Ds.Locate({"NAME"}, {"d"}));
    EXPECT_EQ(Ds.RecNo(), 4);
}

}  // namespace

namespace {

// Rows read away from the dataset: opened as the select opens them, then
// read again and taken in by what changed, each change told by itself, the
// current row kept.
TEST_F(SqlDataSet, RowsReadElsewhereOpenAndMergeOnlyWhatChanged) {
    AddFields();
    const QString select = Ds.SelectSQL.join('\n');
    Ds.OpenRows(ReadSqlRows(Db, select, Ds.Params()));
    EXPECT_EQ(Names(), QStringList({"a", "b", "d"}));
    EXPECT_EQ(Ds.FieldByName("VSL_V")->AsString(), "v=1.5");
    Ds.SetRecNo(2);

    QList<std::pair<TDataEvent, QString>> told;
    const int listener = Ds.AddDataListener([&](TDataEvent e, TField*) {
        told << std::pair(e, Ds.Active() ? Ds.FieldByName("NAME")->AsString() : QString());
    });
    const auto remove = qScopeGuard([&] { Ds.RemoveDataListener(listener); });
    // Unchanged rows: nothing told, nothing moved.
    EXPECT_EQ(Ds.MergeRows(ReadSqlRows(Db, select, Ds.Params()), {"K"}, "K", {}), 0);
    EXPECT_TRUE(told.isEmpty());

    Db.ExecScript("update T set K = 30 where K = 3;\n"
                  "update T set V = 3 where K = 4;\n"
                  "insert into T values (6, 1, 'f', 1);\n"
                  "insert into T values (3, 1, 'c2', 1);\n");
    Ds.SetParam("FROM", 3);
    const TSqlRows changed = ReadSqlRows(Db, "select * from T where GRP = :GRP and K >= :FROM order by K", Ds.Params());
    EXPECT_EQ(Ds.MergeRows(changed, {"K"}, "K", 3), 3);
    using E = TDataEvent;
    EXPECT_EQ(told, (QList<std::pair<E, QString>>{{E::deRecordInserted, "c2"}, {E::deRecordChange, "d"},
                                                   {E::deRecordInserted, "f"}, {E::deDataSetScroll, "b"}}));
    EXPECT_EQ(Names(), QStringList({"a", "b", "c2", "d", "f"}));
    EXPECT_EQ(Ds.FieldByName("NAME")->AsString(), "b");
    EXPECT_EQ(Ds.RecNo(), 2);
    Ds.SetRecNo(4);
    EXPECT_EQ(Ds.FieldByName("VSL_V")->AsString(), "v=3");
    // Found by bookmark and number after rows went in between.
    Ds.SetRecNo(2);

    // Rows from since on that the rows read lack are gone: one whole change.
    told.clear();
    Db.ExecScript("delete from T where K = 6;\n");
    EXPECT_EQ(Ds.MergeRows(ReadSqlRows(Db, "select * from T where GRP = :GRP and K >= :FROM order by K", Ds.Params()),
                           {"K"}, "K", 3),
              1);
    EXPECT_EQ(told, (QList<std::pair<E, QString>>{{E::deDataSetChange, "b"}}));
    EXPECT_EQ(Names(), QStringList({"a", "b", "c2", "d"}));

    // While a row is edited nothing is taken in.
    Ds.Edit();
    Db.ExecScript("update T set NAME = 'a2' where K = 1;\n");
    EXPECT_EQ(Ds.MergeRows(ReadSqlRows(Db, select, Ds.Params()), {"K"}, "K", {}), -1);
    Ds.Cancel();
    EXPECT_EQ(Names(), QStringList({"a", "b", "c2", "d"}));
    EXPECT_EQ(Ds.MergeRows(ReadSqlRows(Db, select, Ds.Params()), {"K"}, "K", {}), 1);
    EXPECT_EQ(Names(), QStringList({"a2", "b", "c2", "d"}));
}

}  // namespace
