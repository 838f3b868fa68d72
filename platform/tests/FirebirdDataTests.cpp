/*
 * Tests for the Firebird data layer: splitting SQL scripts into statements, creating and opening
 * database files, switching forced writes, counting the pages a committed rewrite writes, and
 * delivering posted events. Each test works on its own database file inside a QTemporaryDir, so
 * the files are gone once the test ends.
 */
#include "DataAccess.h"
#include "MainThread.h"
#include "WaitUntil.h"

#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {
TEST(SqlScript, TerminatorsCommentsAndQuotes) {
    struct Case {
        const char* script;
        QStringList statements;
    };
    // Cases cover plain terminators, line and block comments, semicolons inside single and double
    // quotes, and SET TERM switching the terminator to ^ or !! and back; in each, the terminator
    // itself is dropped from the statement.
    const std::vector<Case> cases{
        {"A; B ;\n\nC", {"A", "B", "C"}},
        {"-- x; y\nA /* ; */ ;", {"A"}},
        {"INSERT INTO T VALUES ('a;b', \"c;d\");", {"INSERT INTO T VALUES ('a;b', \"c;d\")"}},
        {"CREATE TABLE T (A INTEGER);\nSET TERM ^ ;\nCREATE TRIGGER X AS BEGIN A; B; END^\nSET TERM ; ^\nC;",
         {"CREATE TABLE T (A INTEGER)", "CREATE TRIGGER X AS BEGIN A; B; END", "C"}},
        {"set term !! ;\nA; B!!\n", {"A; B"}},
    };
    for (const Case& c : cases) {
        QStringList got = SplitSqlScript(c.script);
        // Both sides are simplified before comparing, so statements match whatever line breaks and
        // spacing they had in the script.
        for (QString& s : got) s = s.simplified();
        QStringList want = c.statements;
        for (QString& s : want) s = s.simplified();
        EXPECT_EQ(got, want) << c.script;
    }
}

TEST(FirebirdFiles, CreateOpenAndRefuseToOverwrite) {
    QTemporaryDir dir;
    const QString file = dir.filePath("t.fdb");
    TDataConnection::CreateFirebird(file, "SYSDBA", "any");
    ASSERT_TRUE(QFile::exists(file));
    {
        // Scoped so that this connection is destroyed before the file's size is taken and before
        // the same file is created again.
        TDataConnection db = TDataConnection::OpenFirebird(file, "SYSDBA", "any");
        db.ExecScript("CREATE TABLE T (S VARCHAR(10));\nINSERT INTO T VALUES ('Привет');");
        EXPECT_EQ(db.Scalar("SELECT S FROM T").toString(), "Привет");
    }
    // Kept so that the refused second create can be shown to leave the file's size unchanged.
    const qint64 size = QFileInfo(file).size();
    try {
        TDataConnection::CreateFirebird(file, "SYSDBA", "any");
        FAIL() << "an existing database was created again";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith("Can't create " + file)) << e.Message().toStdString();
    }
    EXPECT_EQ(QFileInfo(file).size(), size);
    EXPECT_THROW(TDataConnection::OpenFirebird(dir.filePath("missing.fdb"), "SYSDBA", "any"), EDatabaseError);
}

TEST(FirebirdFiles, ForcedWritesSwitch) {
    QTemporaryDir dir;
    const QString file = dir.filePath("fw.fdb");
    // Opens a fresh connection on each call, so every reading comes after the last change to the
    // setting.
    const auto forced = [&file] {
        return TDataConnection::OpenFirebird(file, "SYSDBA", "any").Scalar("select MON$FORCED_WRITES from MON$DATABASE").toInt();
    };
    // The fourth argument turns forced writes off at creation, so the first reading is 0.
    TDataConnection::CreateFirebird(file, "SYSDBA", "any", false);
    EXPECT_EQ(forced(), 0);
    TDataConnection::SetFirebirdForcedWrites(file, "SYSDBA", "any", true);
    EXPECT_EQ(forced(), 1);
    EXPECT_THROW(TDataConnection::SetFirebirdForcedWrites(dir.filePath("none.fdb"), "SYSDBA", "any", true), EDatabaseError);
}

// A well database takes a row rewritten once a second for weeks (the tubing
// statistics); with forced writes every page a commit writes goes to the
// disk. Each rewrite writes the row's data page, the transaction page and the
// header page once: the engine does not write the page again to drop the
// row's old version, nor mark it on a pointer page.
TEST(FirebirdFiles, ARowRewrittenWritesEachPageOnce) {
    QTemporaryDir dir;
    const QString file = dir.filePath("rw.fdb");
    TDataConnection::CreateFirebird(file, "SYSDBA", "any", true);
    TDataConnection db = TDataConnection::OpenFirebird(file, "SYSDBA", "any");
    db.ExecScript("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, HOURS DOUBLE PRECISION);\n"
                  "INSERT INTO T VALUES (1, 0);");
    const auto pagesWritten = [&db] {
        // Group 0 holds the database-wide counters, so page writes from any attachment are
        // counted.
        return db.Scalar("select MON$PAGE_WRITES from MON$IO_STATS where MON$STAT_GROUP = 0").toLongLong();
    };
    // With 60 rewrites, the bounds below are 180 and 186 pages: three per commit, plus a slack of
    // six.
    constexpr int Rewrites = 60;
    const qint64 before = pagesWritten();
    for (int i = 1; i <= Rewrites; ++i) {
        db.Transaction();
        db.Exec("UPDATE T SET HOURS = ? WHERE ID = 1", {i / 3600.0});
        db.Commit();
    }
    const qint64 written = pagesWritten() - before;
    EXPECT_GE(written, 3 * Rewrites) << "each commit writes its pages";
    EXPECT_LE(written, 3 * Rewrites + 6) << "pages written per rewrite: " << double(written) / Rewrites;
    // The last update wrote 60 / 3600, so this shows every commit landed.
    EXPECT_DOUBLE_EQ(db.Scalar("SELECT HOURS FROM T WHERE ID = 1").toDouble(), Rewrites / 3600.0);
}

// Posts the events on an attachment of its own and commits.
void PostEvents(const QString& file, const QStringList& names) {
    TDataConnection db = TDataConnection::OpenFirebird(file, "SYSDBA", "any");
    // The events are posted in one EXECUTE BLOCK within one transaction, and subscribers see them
    // only once Commit runs.
    db.Transaction();
    QString block = "EXECUTE BLOCK AS BEGIN ";
    for (const QString& name : names) block += "POST_EVENT '" + name + "'; ";
    db.Exec(block + "END");
    db.Commit();
}

TEST(FirebirdEvents, PostedEventsArriveOnTheMainThreadUntilTheConnectionCloses) {
    QTemporaryDir dir;
    const QString file = dir.filePath("ev.fdb");
    TDataConnection::CreateFirebird(file, "SYSDBA", "any");
    QStringList first, second;
    bool offMainThread = false;
    // Builds a handler that appends each name to the given list and records whether any call ran
    // off the main thread.
    const auto recorder = [&offMainThread](QStringList& into) {
        return [&offMainThread, &into](const QString& name) {
            offMainThread = offMainThread || !IsMainThread();
            into << name;
        };
    };
    TDataConnection a = TDataConnection::OpenFirebird(file, "SYSDBA", "any");
    a.SubscribeToEvents({"WELLS", "RUNS"}, recorder(first));
    // Posted at once, before the engine's first delivery may have come.
    PostEvents(file, {"WELLS", "OTHER"});
    ASSERT_TRUE(WaitUntil([&] { return first.contains("WELLS"); }));
    // RUNS was never posted and OTHER is not subscribed, so neither may arrive.
    EXPECT_FALSE(first.contains("RUNS"));
    EXPECT_FALSE(first.contains("OTHER"));
    first.clear();
    PostEvents(file, {"RUNS"});
    ASSERT_TRUE(WaitUntil([&] { return first.contains("RUNS"); }));
    EXPECT_FALSE(first.contains("WELLS")) << "a count reported once is not reported again";

    // Once a connection closes, its handler is never called again, though the
    // engine's delivery for it may be on its way.
    TDataConnection b = TDataConnection::OpenFirebird(file, "SYSDBA", "any");
    b.SubscribeToEvents({"LAST"}, recorder(second));
    first.clear();
    // Assigning an empty connection closes a; RUNS is posted after this, so its handler must stay
    // silent.
    a = TDataConnection();
    PostEvents(file, {"RUNS", "LAST"});
    // LAST reaching b proves the post was committed, and processEvents then runs any delivery
    // still queued for a.
    ASSERT_TRUE(WaitUntil([&] { return second.contains("LAST"); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(first.isEmpty()) << first.join(',').toStdString();
    EXPECT_FALSE(offMainThread);
}

// Refused: a connection that was never opened, sixteen names where fifteen pass, an empty name, a
// 256-character name, and a second subscription on the same connection.
TEST(FirebirdEvents, SubscriptionsTheClientCannotMakeAreRefused) {
    QTemporaryDir dir;
    const QString file = dir.filePath("ev.fdb");
    TDataConnection::CreateFirebird(file, "SYSDBA", "any");
    const auto ignore = [](const QString&) {};
    TDataConnection none;
    EXPECT_THROW(none.SubscribeToEvents({"WELLS"}, ignore), EDatabaseError);
    TDataConnection db = TDataConnection::OpenFirebird(file, "SYSDBA", "any");
    QStringList sixteen;
    for (int i = 0; i < 16; ++i) sixteen << QString("E%1").arg(i);
    EXPECT_THROW(db.SubscribeToEvents(sixteen, ignore), EDatabaseError);
    EXPECT_THROW(db.SubscribeToEvents({""}, ignore), EDatabaseError);
    EXPECT_THROW(db.SubscribeToEvents({QString(256, 'E')}, ignore), EDatabaseError);
    db.SubscribeToEvents(sixteen.mid(1), ignore);
    EXPECT_THROW(db.SubscribeToEvents({"WELLS"}, ignore), EDatabaseError) << "once per connection";
}
}  // namespace
