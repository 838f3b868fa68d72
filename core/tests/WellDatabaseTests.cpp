/*
 * Tests for the well database module TdmWells, each run in its own temporary home so that the
 * embedded database file starts absent. The cases cover creating and upgrading the file, reading
 * the current well and run, the message log and its worker, formulas, row locks, database events
 * and how failures are reported to the user. Most tests build a TdmWells, change the database
 * through a separate attachment with RunSql, then pump the main thread's events until the module
 * has reacted. Program identity (workstation or acquisition program) decides whether events are
 * registered and whether the message log is written, so the fixture resets it around every test.
 */
#include "DebugOutput.h"
#include "MainThread.h"
#include "UIServices.h"
#include "WKHints.h"
#include "WKMessages.h"
#include "WellDatabaseSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <cmath>
#include <deque>
#include <functional>
#include <thread>

namespace {
// Each test gets a fresh temporary home, so the embedded database path points to a file no earlier
// test has made.
class WellDatabase : public ::testing::Test {
protected:
    // Every test starts as the workstation; tests that need the acquisition program switch it
    // themselves.
    void SetUp() override { InitAsWorkstation(); }
    // Restores the workstation identity so that a test that switched it does not change the next
    // test's module.
    void TearDown() override { InitAsWorkstation(); }
    TTempXdgHome FHome;
};

// The first TdmWells builds the file from the schema scripts, and a second TdmWells opens that
// same file instead of rebuilding it.
TEST_F(WellDatabase, EmbeddedFileCreatedWithSchemaOnFirstUseAndKept) {
    const QString path = EmbeddedWellDatabasePath();
    ASSERT_TRUE(path.startsWith(FHome.DataHome()));
    // Guards the premise: the file must not exist yet, or the test would not show its creation.
    ASSERT_FALSE(QFile::exists(path));
    {
        TdmWells wells;
        EXPECT_TRUE(wells.Connected());
        EXPECT_TRUE(QFile::exists(path));
        // The side file with the ".new" suffix must not be left behind after a successful build.
        EXPECT_FALSE(QFile::exists(path + ".new"));
        // Every table the modules read is there.
        for (const char* table : {"WELLS", "RUNS", "LOG", "FORMULAS", "OPERATIONLOG", "REF_LANGUAGES", "REF_DICTIONARY",
                                  "TUBINGSTAT", "BOTTOMHOLEASSEMBLY", "REF_BHAITEMS", "CASING", "CASINGITEMS",
                                  "REF_CASINGITEMS"})
            EXPECT_NO_THROW(wells.dbWells().Exec(QStringLiteral("select count(*) from %1").arg(table))) << table;
        // An empty WELLS table leaves the current well at -1.
        EXPECT_EQ(wells.FCurrentWell, -1);
        // Forced writes must read 1 once creation is done, whatever mode was used while the file
        // was being built.
        EXPECT_EQ(wells.dbWells().Scalar("select MON$FORCED_WRITES from MON$DATABASE").toInt(), 1)
            << "built fast, then made safe";
        // The generator numbers wells inserted without an ID.
        RunSql({"insert into WELLS (WELLID) values (NULL)", "insert into WELLS (WELLID) values (NULL)"});
    }
    // The second start opens the same file: the wells are still there.
    TdmWells again;
    // Both NULL-ID inserts got generator numbers, and the reopened module takes the largest of
    // them, 2, as the current well.
    EXPECT_EQ(again.FCurrentWell, 2);
}

// The module upgrades a database built from an older set of scripts by adding the missing tables
// without touching existing rows.
TEST_F(WellDatabase, AnOlderDatabaseGetsTheTablesAddedSinceWhenOpened) {
    // A database made before the statistics writers were kept.
    QTemporaryDir older;
    // Every script whose name starts with "30-" or "31-" is left out, so the database is built
    // without TUBINGSTATWRITER; the name sort keeps the scripts in run order.
    for (const QString& name : QDir(WellSchemaFolder()).entryList({"*.sql"}, QDir::Files, QDir::Name))
        if (!name.startsWith("30-") && !name.startsWith("31-")) ASSERT_TRUE(QFile::copy(WellSchemaFolder() + name, older.filePath(name)));
    EnsureEmbeddedWellDatabase(EmbeddedWellDatabasePath(), older.path());
    RunSql({"insert into WELLS values (1)"});
    // Confirms the older database really lacks the table before the module opens it.
    EXPECT_THROW(OtherAttachment().Exec("select count(*) from TUBINGSTATWRITER"), EDatabaseError);

    TdmWells wells;
    ASSERT_TRUE(wells.Connected());
    // After opening, the added table exists and is empty, and the next line checks that its
    // RENEWED and ATTACHMENT columns exist.
    EXPECT_EQ(OtherAttachment().Scalar("select count(*) from TUBINGSTATWRITER").toInt(), 0);
    EXPECT_NO_THROW(OtherAttachment().Exec("select RENEWED, ATTACHMENT from TUBINGSTATWRITER"));
    EXPECT_EQ(wells.FCurrentWell, 1) << "the rows are kept";
    // Opened again, or by a second workstation: nothing more to add.
    EXPECT_NO_THROW(UpgradeWellDatabase(wells.dbWells()));
    TdmWells second;
    EXPECT_TRUE(second.Connected());
}

// Creation that fails, whether from a broken script or from no scripts at all, must leave neither
// the target file nor the ".new" side file.
TEST_F(WellDatabase, FailedCreationLeavesNoFile) {
    QTemporaryDir schema;
    QFile bad(schema.filePath("10-Bad.sql"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The first statement is valid and the second is a syntax error, so the failure comes part way
    // through the build.
    bad.write("CREATE TABLE A (X INTEGER);\nCREATE TABLE OOPS (;\n");
    bad.close();
    // The "db" folder does not exist yet; creation has to make it, and the test checks that
    // nothing is left behind.
    const QString path = FHome.Path() + "/db/Boremont.fdb";
    EXPECT_THROW(EnsureEmbeddedWellDatabase(path, schema.path()), EDatabaseError);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + ".new"));
    QTemporaryDir empty;
    // An empty schema folder is also an error, not a database with no tables.
    EXPECT_THROW(EnsureEmbeddedWellDatabase(path, empty.path()), EDatabaseError);
    EXPECT_FALSE(QFile::exists(path));
}

// The engine's lock file cannot be made: the folder's reason is told, not the lock.
TEST_F(WellDatabase, UnwritableFolderIsToldWithItsReason) {
    // Owner gets full rights and others get read and search rights; the home and data folders are
    // set this way so only the "ro" folder below lacks write rights.
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(FHome.Path(), open));
    ASSERT_TRUE(QFile::setPermissions(FHome.DataHome(), open));
    // Each case pairs a target file with the reason text that must follow the folder in the error
    // message.
    const struct {
        const char* What;
        QString File;
        QString Reason;
    } cases[] = {
        {"no rights on the folder that would hold it", FHome.DataHome() + "/ro/Boremont.fdb", "нет прав на запись"},
        {"no rights on the parent of a missing folder", FHome.DataHome() + "/ro/Tessaline/Boremont.fdb", "нет прав на запись"},
        {"a file where the folder should be", FHome.DataHome() + "/file/Boremont.fdb",
         "путь к файлу проходит через файл, а не папку"},
    };
    // The "ro" folder is made read-only for its owner, so neither a file inside it nor a subfolder
    // under it can be created.
    ASSERT_TRUE(QDir().mkpath(FHome.DataHome() + "/ro"));
    ASSERT_TRUE(QFile::setPermissions(FHome.DataHome() + "/ro", QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                                  QFileDevice::ReadOther | QFileDevice::ExeOther));
    {
        // A plain file named "file" stands where the third case expects a folder.
        QFile file(FHome.DataHome() + "/file");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // The message names the folder that would hold the file, for example ".../ro/Tessaline" in
        // the second case even though that folder was never created.
        const QString folder = QFileInfo(c.File).absolutePath();
        try {
            // The guard is held only for the creation call.
            const TAsOrdinaryUser user;
            EnsureEmbeddedWellDatabase(c.File);
            ADD_FAILURE() << "created";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message().toStdString(),
                      QStringLiteral("не удалось создать файл в папке %1: %2").arg(folder, c.Reason).toStdString());
        }
        // A failed attempt leaves no file at the target path.
        EXPECT_FALSE(QFile::exists(c.File));
    }
    // Gives the "ro" folder its write right back, because on POSIX a folder without write rights
    // cannot have its entries removed when the temporary home is cleaned up.
    QFile::setPermissions(FHome.DataHome() + "/ro", open);
}

// The cases run in order against one database, so each case's SQL adds to the rows left by the
// cases before it.
TEST_F(WellDatabase, CurrentWellAndRun) {
    struct Case {
        const char* name;
        QStringList sql;
        int well, run;
        bool active;
    };
    // Traced: wells 3 and 12 give well 12 with no run, even though well 3 has an open run. Runs 1
    // (closed) and 2 (open) of well 12 give run 2, active. Closing run 2 keeps it current but
    // inactive. An open run 9 of well 3 changes nothing, because only the largest well's runs
    // count.
    const std::vector<Case> cases{
        {"no wells", {}, -1, 0, false},
        {"largest well, no run", {"insert into WELLS values (3)", "insert into WELLS values (12)",
                                  "insert into RUNS (WELLID, RUNNO, CLOSED) values (3, 1, 0)"}, 12, 0, false},
        {"newest run open", {"insert into RUNS (WELLID, RUNNO, CLOSED) values (12, 1, 1)",
                             "insert into RUNS (WELLID, RUNNO, CLOSED) values (12, 2, 0)"}, 12, 2, true},
        {"newest run closed", {"update RUNS set CLOSED = 1 where WELLID = 12 and RUNNO = 2"}, 12, 2, false},
        {"run of an older well ignored", {"insert into RUNS (WELLID, RUNNO, CLOSED) values (3, 9, 0)"}, 12, 2, false},
    };
    TdmWells wells;
    for (const Case& c : cases) {
        if (!c.sql.isEmpty()) RunSql(c.sql);
        // Rereads the current well, run and active flag from the database after each case's rows
        // are committed.
        wells.UpdateCurrentObjects();
        EXPECT_EQ(wells.FCurrentWell, c.well) << c.name;
        EXPECT_EQ(wells.FCurrentRun, c.run) << c.name;
        EXPECT_EQ(wells.FRunActive, c.active) << c.name;
    }
    // Read again on every connect.
    RunSql({"insert into WELLS values (20)", "insert into RUNS (WELLID, RUNNO, CLOSED) values (20, 4, 0)"});
    // Reconnecting rereads the current objects without an explicit UpdateCurrentObjects call.
    wells.TryOpenDatabase();
    EXPECT_EQ(wells.FCurrentWell, 20);
    EXPECT_EQ(wells.FCurrentRun, 4);
}

// Checks the columns of logged rows: the message ID packing, how the current run and depth fill
// RUNNO and DEPTH, text trimming, and unique times when the clock stands still.
TEST_F(WellDatabase, MessageLogRows) {
    // Only the acquisition program writes the message log.
    InitAsAcquisitionProgram();
    // A clock that stands still for a while between its steps.
    std::deque<TDateTime> readings{45000.5, 45000.5, 45000.5, 45000.5, 45000.5, 45000.6, 45000.6, 45000.7};
    // Each call returns the front reading and drops it, except for the last one, which then
    // repeats for good.
    TdmWells wells(nullptr, [&readings] {
        const TDateTime t = readings.front();
        if (readings.size() > 1) readings.pop_front();
        return t;
    });
    RunSql({"insert into WELLS values (5)", "insert into RUNS (WELLID, RUNNO, CLOSED) values (5, 2, 0)"});
    wells.UpdateCurrentObjects();
    // Waits for the log read triggered by opening and by UpdateCurrentObjects, so the reload
    // counter below counts only the two writes.
    ASSERT_TRUE(WaitForLog(wells));
    int reloads = 0;
    QObject::connect(&wells, &TdmWells::LogReloaded, [&reloads] { ++reloads; });

    wells.LogMessage(2, 3, 5, "первое");
    // Clearing the run and setting a depth shows that the second row takes them at the time
    // LogMessage is called.
    wells.FCurrentRun = 0;
    wells.FCurrentDepth = 1234.5;
    // A 200-character text is stored as its first 150 characters.
    wells.LogMessage(-1, 0, 0, QString(200, 'x'));
    ASSERT_TRUE(WaitForLog(wells));
    // One LogReloaded per write, so two in all.
    EXPECT_EQ(reloads, 2);

    QSqlQuery q = wells.dbWells().Exec("select WELLID, RECORDTIME, RUNNO, DEPTH, MESSAGEID, MESSAGETEXT from LOG "
                                       "order by RECORDTIME");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 5);
    const double first = q.value(1).toDouble();
    EXPECT_EQ(q.value(2).toInt(), 2);
    // DEPTH stays NULL while the current depth is still unset, as in the first row.
    EXPECT_TRUE(q.value(3).isNull());
    // The ID packs severity, class and ID: 2*65536 + 3*1048576 + 5 = 3276805.
    EXPECT_EQ(q.value(4).toInt(), 2 * 65536 + 3 * 1048576 + 5);
    EXPECT_EQ(q.value(5).toString(), "первое");
    ASSERT_TRUE(q.next());
    // The clock gives the same reading more than once, yet the two rows still get different
    // RECORDTIME values, so ordering by time stays well defined.
    EXPECT_NE(q.value(1).toDouble(), first) << "equal clock readings give distinct times";
    EXPECT_TRUE(q.value(2).isNull());
    EXPECT_DOUBLE_EQ(q.value(3).toDouble(), 1234.5);
    // Severity -1 with class 0 and ID 0 packs to -1*65536 = -65536.
    EXPECT_EQ(q.value(4).toInt(), -65536);
    EXPECT_EQ(q.value(5).toString(), QString(150, 'x'));
    EXPECT_FALSE(q.next());

    // The log model holds both rows.
    EXPECT_EQ(wells.tblLog().rowCount(), 2);
    // A NULL time gives an empty text.
    EXPECT_EQ(TdmWells::RecordTimeText(QVariant()), "");
    EXPECT_EQ(TdmWells::RecordTimeText(wells.tblLog().record(0).value("RECORDTIME")), DateTimeToStr(first));
}

// After the first full read the log model fetches only the rows that are new, and it reacts only
// to the LOG event.
TEST_F(WellDatabase, MessageLogReadsOnlyNewRows) {
    InitAsAcquisitionProgram();
    // The file is created up front so that log rows can be inserted before the module opens it.
    EnsureEmbeddedWellDatabase(EmbeddedWellDatabasePath());
    RunSql({"insert into WELLS values (5)", "insert into LOG (WELLID, RECORDTIME, MESSAGEID, MESSAGETEXT) values (5, 1, 1, 'a')",
            "insert into LOG (WELLID, RECORDTIME, MESSAGEID, MESSAGETEXT) values (5, 2, 1, 'b')"});
    double clock = 45000;
    // Each call advances the clock by 0.001, so every own row is later than the preset rows at
    // times 1 and 2.
    TdmWells wells(nullptr, [&clock] { return clock += 0.001; });
    ASSERT_TRUE(WaitForLog(wells));
    // The two preset rows are read once when the module opens.
    EXPECT_EQ(wells.tblLog().RowsRead(), 2);  // the whole log when opened
    for (int i = 0; i < 10; ++i) wells.LogMessage(1, 0, i, QString::number(i));
    ASSERT_TRUE(WaitForLog(wells));
    // Each own write reads its one new row, not the log again.
    EXPECT_EQ(wells.tblLog().RowsRead(), 12);
    ASSERT_EQ(wells.tblLog().rowCount(), 12);
    EXPECT_EQ(wells.tblLog().data(wells.tblLog().index(11, 5)).toString(), "9");
    // Another workstation's row comes with the next change of the log; the
    // events of wells and runs read nothing.
    RunSql({"insert into LOG (WELLID, RECORDTIME, MESSAGEID, MESSAGETEXT) values (5, 46000, 1, 'other')"});
    // WELLS and RUNS events queue no log job at all, which is why LogJobs reads 0 right away
    // without waiting.
    for (const char* name : {"WELLS", "RUNS"}) wells.DBChanged(name);
    EXPECT_EQ(wells.LogJobs(), 0);
    // Only the LOG event brings in the other attachment's row, making 13.
    wells.DBChanged("LOG");
    ASSERT_TRUE(WaitForLog(wells));
    EXPECT_EQ(wells.tblLog().RowsRead(), 13);
    EXPECT_EQ(wells.tblLog().data(wells.tblLog().index(12, 5)).toString(), "other");
    // An OPERATIONLOG event reads no log rows, so the count stays at 13.
    wells.DBChanged("OPERATIONLOG");
    ASSERT_TRUE(WaitForLog(wells));
    EXPECT_EQ(wells.tblLog().RowsRead(), 13);
    // The database is asked only for the events the module lists.
    EXPECT_EQ(TdmWells::EventNames(), (QStringList{"OPERATIONLOG", "RUNS", "WELLS", "LOG"}));
}

// Writes to a row locked by another attachment fail at once instead of waiting, and within the
// caller's transaction a rollback leaves neither write behind.
TEST_F(WellDatabase, LockedRowFailsAtOnceAndLeavesNothingHalfWritten) {
    TdmWells wells;
    // The second argument, when given, names the formula being replaced; here there is none, so F1
    // is inserted.
    wells.PostFormula({"F1", "S101", "", QVariant(), "Main"});
    // Another workstation holds the formula's row in an open transaction.
    TDataConnection other = OtherAttachment();
    other.Transaction();
    // The update stays uncommitted, so F1's row stays locked until other rolls back.
    other.Exec("update FORMULAS set FORMULATEXT = 'S102' where FORMULANAME = 'F1'");
    // The module's write does not wait for it (waiting here, on the one
    // thread that would end the other transaction, would never end).
    try {
        wells.PostFormula({"F1", "S103", "", QVariant(), "Main"}, "F1");
        FAIL() << "a locked row was written";
    } catch (const EDatabaseError& e) {
        // The engine's lock-conflict text is passed through in the error message.
        EXPECT_TRUE(e.Message().contains("concurrent update", Qt::CaseInsensitive)) << e.Message().toStdString();
    }
    // A transaction of two writes whose second meets the lock keeps neither.
    wells.dbWells().Transaction();
    wells.PostFormula({"F2", "S1", "", QVariant(), "Main"});
    // The delete meets the same lock, so F2, posted earlier in this transaction, must go too when
    // the transaction is rolled back.
    EXPECT_THROW(wells.DeleteFormula("F1"), EDatabaseError);
    wells.dbWells().Rollback();
    other.Rollback();
    QList<TFormulaRow> rows = wells.Formulas("Main");
    ASSERT_EQ(rows.size(), 1);
    // Neither the rolled-back update from other nor the failed write changed F1.
    EXPECT_EQ(rows[0].FORMULATEXT, "S101");
    // Once the other transaction has ended the same write goes through, and a
    // read sees what another attachment committed (read committed).
    wells.PostFormula({"F1", "S103", "", QVariant(), "Main"}, "F1");
    RunSql({"insert into FORMULAS (FORMULANAME, SUBSET) values ('F3', 'Main')"});
    // F1 and the externally committed F3 are both visible without reconnecting.
    EXPECT_EQ(wells.Formulas("Main").size(), 2);
    EXPECT_EQ(wells.dbWells().Scalar("select FORMULATEXT from FORMULAS where FORMULANAME = 'F1'").toString(), "S103");
}

// Out-of-range message parts are refused and reported in the debug output, and a write the
// database refuses is reported once to the user without its row being kept.
TEST_F(WellDatabase, MessageLogRejectsAndReportsFailures) {
    // Started with the -DEBUG option as the acquisition program, so the lines read below are
    // written.
    InitWKConsts({"-DEBUG"}, BinDir() + "/Boremont");
    TdmWells wells;
    TDebugOutputCapture cap;
    struct Case {
        int severity, messageClass, id;
    };
    // Each case breaks exactly one bound: severity 5 or -2, class 2048 or -1, ID 65536 or -1.
    for (const Case& c : {Case{5, 0, 0}, Case{-2, 0, 0}, Case{1, 2048, 0}, Case{1, -1, 0}, Case{1, 0, 65536}, Case{1, 0, -1}})
        wells.LogMessage(c.severity, c.messageClass, c.id, "bad");
    EXPECT_EQ(cap.Count("TdmWells.LogMessage: message out of range"), 6);
    EXPECT_EQ(wells.dbWells().Scalar("select count(*) from LOG").toInt(), 0);
    // The largest accepted parts: 4*65536 + 2047*1048576 + 65535.
    EXPECT_EQ(PackMessageID(4, 2047, 65535), 4 * 65536 + 2047 * 1048576 + 65535);

    // A write the database refuses leaves a line instead of vanishing.
    wells.dbWells().Exec("alter table LOG add CHECKED integer not null");
    cap.Clear();
    wells.LogMessage(1, 0, 1, "refused");
    ASSERT_TRUE(WaitForLog(wells));
    EXPECT_TRUE(cap.Contains("TdmWells.LogMessage: ")) << cap.Lines().join('\n').toStdString();
    EXPECT_EQ(wells.dbWells().Scalar("select count(*) from LOG").toInt(), 0);
    // The refused row is dropped, not kept for a retry.
    EXPECT_EQ(wells.HeldLogRows(), 0) << "a refused row is not held";
    // And the user is told, once while the writes keep failing.
    const int hints = Hints().GetCount();
    wells.LogMessage(1, 0, 2, "refused again");
    ASSERT_TRUE(WaitForLog(wells));
    // The second failure adds no hint; the one from the first failure is the last hint, and the
    // lines below read it.
    ASSERT_EQ(Hints().GetCount(), hints);
    ASSERT_GT(hints, 0);
    const TWKHint told = Hints().GetHint(hints - 1);
    EXPECT_EQ(told.HintClass, hcWarning);
    EXPECT_TRUE(told.Message.contains("строку журнала сообщений")) << told.Message.toStdString();
    EXPECT_TRUE(told.Message.contains(EmbeddedWellDatabasePath())) << told.Message.toStdString();
}

// What the user reads when the database cannot be opened names it and says
// why, in the words of the engine's real failures.
TEST_F(WellDatabase, UnavailableDatabaseIsToldWithItsReason) {
    // A damaged file and an unreachable server each produce exactly one hint naming the database
    // and its reason, and each is told again only after the database has been available in
    // between.
    const QString file = EmbeddedWellDatabasePath();
    // Available first: what an earlier test left told does not keep this failure untold.
    ASSERT_TRUE(CreateWellsModule());
    ASSERT_TRUE(QFile::remove(file));
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // 64 KiB of filler takes the place of the database file.
        damaged.write(QByteArray(64 * 1024, 'x'));
    }
    Hints().ClearHints();
    EXPECT_EQ(CreateWellsModule(), nullptr);
    ASSERT_EQ(Hints().GetCount(), 1);
    EXPECT_TRUE(Hints().GetHint(0).Message.contains(file)) << Hints().GetHint(0).Message.toStdString();
    EXPECT_TRUE(Hints().GetHint(0).Message.contains("файл повреждён")) << Hints().GetHint(0).Message.toStdString();
    // Told once while it stays so.
    EXPECT_EQ(CreateWellsModule(), nullptr);
    EXPECT_EQ(Hints().GetCount(), 1);

    // A server nobody answers on: port 1 of the loopback.
    ASSERT_TRUE(QFile::remove(file));
    // Removing the file lets the module rebuild it; this success resets the told state.
    std::unique_ptr<TdmWells> good = CreateWellsModule();  // available in between: the next failure is told again
    ASSERT_TRUE(good);
    good.reset();
    TdmWells::SetRemoteComputerName("127.0.0.1/1");
    Hints().ClearHints();
    EXPECT_EQ(CreateWellsModule(), nullptr);
    ASSERT_EQ(Hints().GetCount(), 1);
    // The name in the message is the remote computer joined to the database name with a colon.
    EXPECT_TRUE(Hints().GetHint(0).Message.contains("127.0.0.1/1:Boremont")) << Hints().GetHint(0).Message.toStdString();
    EXPECT_TRUE(Hints().GetHint(0).Message.contains("сервер недоступен")) << Hints().GetHint(0).Message.toStdString();
    // Clears the remote computer so later tests use the embedded file.
    TdmWells::SetRemoteComputerName("");
    Hints().ClearHints();

    // A known engine message is mapped to the user's words.
    EXPECT_EQ(WellDatabaseProblem("I/O error during \"lock\" operation for file \"/x.fdb\"\n-Database already opened "
                                  "with engine instance, incompatible with current"),
              "используется другой программой");
    // An unknown message passes through unchanged.
    EXPECT_EQ(WellDatabaseProblem("something else"), "something else");
}

// A real database file spoilt as disks and users spoil it: the engine's
// reason, and the user's words for it in the hint.
TEST_F(WellDatabase, SpoiltFileIsToldInTheUsersWords) {
    // Each spoilt copy must fail to open with the engine's own words, while the user's hint
    // carries only the mapped words.
    const QString file = EmbeddedWellDatabasePath();
    EnsureEmbeddedWellDatabase(file);
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray good = original.readAll();
    original.close();
    // A little-endian 16-bit value from bytes 16 and 17: for example bytes 0x00 and 0x10 give
    // 0x1000 = 4096.
    const int pageSize = uchar(good[16]) | uchar(good[17]) << 8;  // of the header page
    // Protects the truncation case: truncating to a page size read by mistake as 0 would not test
    // a cut file.
    ASSERT_GE(pageSize, 1024);
    const QFileDevice::Permissions writable = QFile::permissions(file);

    struct TCase {
        const char* What;
        std::function<void(QByteArray&)> Spoil;
        bool ReadOnly;
        const char* Engine;  // the engine's own words
        const char* Told;
    };
    const TCase cases[] = {
        {"cut after its first page", [pageSize](QByteArray& b) { b.truncate(pageSize); }, false,
         "File size is less than expected", "файл повреждён"},
        {"header page flagged encrypted", [](QByteArray& b) { b[1] = char(uchar(b[1]) | 0x80); }, false,
         "page appears encrypted", "файл повреждён"},
        {"read-only", [](QByteArray&) {}, true, "no permission for read-write access", "нет прав на запись"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Available in between, so that the next failure is told again.
        ASSERT_TRUE(CreateWellsModule());
        QByteArray bytes = good;
        c.Spoil(bytes);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(bytes), bytes.size());
        }
        // Owner and group may only read, so a read-write attach is refused.
        if (c.ReadOnly) ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        try {
            // Opening directly through a second attachment shows the engine's raw reason, which
            // must appear in the message.
            TDataConnection db = OtherAttachment(file);
            ADD_FAILURE() << "the spoilt file opened";
        } catch (const std::exception& e) {
            EXPECT_TRUE(ExceptionMessage(e).contains(QLatin1String(c.Engine))) << ExceptionMessage(e).toStdString();
        }
        Hints().ClearHints();
        EXPECT_EQ(CreateWellsModule(), nullptr);
        ASSERT_EQ(Hints().GetCount(), 1);
        const QString told = Hints().GetHint(0).Message;
        EXPECT_TRUE(told.contains(QStringLiteral("недоступна: ") + QString::fromUtf8(c.Told))) << told.toStdString();
        // The raw engine text must not reach the user.
        EXPECT_FALSE(told.contains(QLatin1String(c.Engine))) << told.toStdString();
        // Restores the rights and the intact bytes so the next case and the next test start from a
        // good file.
        ASSERT_TRUE(QFile::setPermissions(file, writable));
        QFile restore(file);
        ASSERT_TRUE(restore.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(restore.write(good), good.size());
    }
    Hints().ClearHints();
}

// The free function LogMessageSilent writes only when running as the acquisition program, and a
// call from another thread is carried over to the main thread.
TEST_F(WellDatabase, MessageLogFrontEndWritesOnlyInTheAcquisitionProgram) {
    TdmWells wells;
    LogMessageSilent(1, 7, 3, "workstation");
    // As the workstation, nothing is written.
    EXPECT_EQ(wells.dbWells().Scalar("select count(*) from LOG").toInt(), 0);
    InitAsAcquisitionProgram();
    LogMessageSilent(1, 7, 3, "acquisition");
    ASSERT_TRUE(WaitForLog(wells));
    // Packs 1*65536 + 7*1048576 + 3 = 7405571.
    EXPECT_EQ(wells.dbWells().Scalar("select MESSAGEID from LOG").toInt(), 65536 + 7 * 1048576 + 3);
    // The live module is the one the free function writes through.
    EXPECT_EQ(dmWells(), &wells);
    // From another thread the row is written on the main thread.
    std::thread([] { LogMessageSilent(2, 7, 4, "from a worker"); }).join();
    // Right after the worker thread ends the count is still 1, because its row waits on the main
    // thread's queue until events are processed.
    EXPECT_EQ(wells.dbWells().Scalar("select count(*) from LOG").toInt(), 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return wells.dbWells().Scalar("select count(*) from LOG").toInt() == 2; }));
}

// A window listening on the bus.
class TDBListener : public QObject, public IWKNotification {
public:
    // Keeps every change name it is told, in order of arrival.
    void OnDBChange(const QString& name) override { Names << name; }
    QStringList Names;
};

// Engine events are raised on the main thread and forwarded both to the module's signal and to
// windows listening on the bus.
TEST_F(WellDatabase, EventsReachTheBusOnTheMainThread) {
    // An empty service list, so the bus has no other services; the previous loader is put back at
    // the end.
    const TServiceLoader previous = SetServiceLoader({[] { return std::vector<TServiceRow>(); }, nullptr, nullptr});
    SecondaryServices = std::make_unique<TSecondaryServices>("G", false);
    TDBListener window;
    // The window is the bus's first listener, and the module registered below is the second.
    SecondaryServices->AddNotification(&window);
    {
        TdmWells wells;
        wells.RegisterService();
        QStringList events;
        QObject::connect(&wells, &TdmWells::DatabaseEvent, [&events](const QString& name) {
            // The signal must arrive on the main thread even though the engine raises its events
            // on its own thread.
            EXPECT_TRUE(IsMainThread());
            events << name;
        });
        RunSql({"insert into WELLS values (1)", "insert into RUNS (WELLID, RUNNO) values (1, 1)"});
        ASSERT_TRUE(WaitForEvents([&] { return events.contains("WELLS") && events.contains("RUNS"); }))
            << events.join(',').toStdString();
        RunSql({"insert into OPERATIONLOG (WELLID, OPTIME, OPCLASS, OPCODE) values (1, '2024-01-01 10:00', 1, 2)"});
        ASSERT_TRUE(WaitForEvents([&] { return events.contains("OPERATIONLOG"); }));
        EXPECT_TRUE(window.Names.contains("WELLS") && window.Names.contains("RUNS") &&
                    window.Names.contains("OPERATIONLOG"))
            << window.Names.join(',').toStdString();
        // Only committed changes are announced.
        {
            TDataConnection other = OtherAttachment();
            other.Transaction();
            other.Exec("insert into WELLS values (2)");
            other.Rollback();
        }
        events.clear();
        RunSql({"insert into RUNS (WELLID, RUNNO) values (1, 2)"});
        ASSERT_TRUE(WaitForEvents([&] { return events.contains("RUNS"); }));
        EXPECT_FALSE(events.contains("WELLS"));
        // The run another program opened is current once the bus hears of it.
        EXPECT_EQ(wells.FCurrentWell, 1);
        EXPECT_EQ(wells.FCurrentRun, 2);

        // A message written by another workstation shows at once, by the
        // message log's own event; other changes leave the log alone.
        int reloads = 0;
        QObject::connect(&wells, &TdmWells::LogReloaded, [&reloads] { ++reloads; });
        QString wellsName = "WELLS";
        // A WELLS change sent through the bus must not reload the log.
        wells.Notify(seDBChange, &wellsName);
        EXPECT_EQ(reloads, 0);
        RunSql({"insert into LOG (WELLID, RECORDTIME, MESSAGEID, MESSAGETEXT) values (1, 1.5, 1, 'other')"});
        ASSERT_TRUE(WaitForEvents([&] { return reloads >= 1 && events.contains("LOG"); }));
        EXPECT_EQ(wells.tblLog().rowCount(), 1);
        EXPECT_EQ(wells.tblLog().data(wells.tblLog().index(0, 5)).toString(), "other");
        // Two listeners, the window and the module.
        EXPECT_EQ(SecondaryServices->Notifier()->Count(), 2);
    }
    // The module left the bus with its destruction.
    EXPECT_EQ(SecondaryServices->Notifier()->Count(), 1);
    // Frees the services set up above and restores the loader so later tests see the old one.
    FreeServicesAndNetwork();
    SetServiceLoader(previous);
}

// A module built as the acquisition program gets no database events, while a workstation module on
// the same file does.
TEST_F(WellDatabase, AcquisitionProgramRegistersNoEvents) {
    InitAsAcquisitionProgram();
    TdmWells wells;
    int events = 0;
    QObject::connect(&wells, &TdmWells::DatabaseEvent, [&events] { ++events; });
    // Constructed as the acquisition program too, then switched and reopened below, so only this
    // module registers events.
    TdmWells marker;  // a workstation-like listener on the same file
    InitAsWorkstation();
    marker.TryOpenDatabase();
    bool seen = false;
    QObject::connect(&marker, &TdmWells::DatabaseEvent, [&seen] { seen = true; });
    RunSql({"insert into WELLS values (1)"});
    ASSERT_TRUE(WaitForEvents([&] { return seen; }));
    // One more pass of the event loop delivers anything still queued for the first module before
    // it is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(events, 0);
}

// Formula names are unique across all sets, up to 200 characters counted as code points, and
// posting works inside the caller's transaction.
TEST_F(WellDatabase, StoredFormulas) {
    TdmWells wells;
    // The fields are name, text, description, an optional number read back as RESGID, and the set
    // that Formulas filters by.
    wells.PostFormula({"Скорость", "S101*2", "описание", 1200, "Plotmere"});
    wells.PostFormula({"Other", "S102", "", QVariant(), "Main"});
    try {
        // Names are unique across sets: this name is already taken in another set.
        wells.PostFormula({"Скорость", "S1", "", QVariant(), "Main"});
        FAIL() << "duplicate accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Формула с таким названием уже существует");
    }
    QList<TFormulaRow> rows = wells.Formulas("Plotmere");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].FORMULATEXT, "S101*2");
    EXPECT_EQ(rows[0].DESCRIPTION, "описание");
    EXPECT_EQ(rows[0].RESGID.toInt(), 1200);

    // Renaming onto another formula's name is a duplicate too.
    EXPECT_THROW(wells.PostFormula({"Other", "x", "", QVariant(), "Plotmere"}, "Скорость"), EDatabaseError);
    // With the old name given, the row is renamed and not duplicated.
    wells.PostFormula({"Скорость 2", "S101*3", "", QVariant(), "Plotmere"}, "Скорость");
    rows = wells.Formulas("Plotmere");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].FORMULANAME, "Скорость 2");

    // The name column holds 200 characters, however many UTF-16 units they take.
    const QString longest = QString(200, QChar(0x0424));
    QString wide;
    // This character lies outside the basic plane, so 200 of them take 400 UTF-16 units yet still
    // count as 200 characters.
    for (int i = 0; i < 200; ++i) wide += QString::fromUcs4(U"\U0001D509", 1);
    wells.PostFormula({longest, "1", "", QVariant(), "Plotmere"});
    wells.PostFormula({wide, "2", "", QVariant(), "Plotmere"});
    // One character past the limit is refused for each kind.
    for (const QString& name : {longest + "Ф", wide + "x"}) {
        try {
            wells.PostFormula({name, "3", "", QVariant(), "Plotmere"});
            FAIL() << "a name of " << name.toUcs4().size() << " characters accepted";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "Название формулы длиннее 200 символов");
        }
        // Renaming to it is refused alike.
        EXPECT_THROW(wells.PostFormula({name, "3", "", QVariant(), "Plotmere"}, longest), EDatabaseError);
    }
    QStringList names;
    for (const TFormulaRow& r : wells.Formulas("Plotmere")) names << r.FORMULANAME;
    names.sort();
    EXPECT_EQ(names, QStringList({"Скорость 2", longest, wide}));
    wells.DeleteFormula(longest);
    wells.DeleteFormula(wide);

    // Inside the caller's transaction: a rollback takes the new formula back.
    wells.dbWells().Transaction();
    wells.PostFormula({"Temp", "1", "", QVariant(), "Plotmere"});
    wells.dbWells().Rollback();
    EXPECT_EQ(wells.Formulas("Plotmere").size(), 1);
    wells.DeleteFormula("Скорость 2");
    EXPECT_TRUE(wells.Formulas("Plotmere").isEmpty());
    // The formula in the other set is untouched by everything above.
    EXPECT_EQ(wells.Formulas("Main").size(), 1);
}

// The current depth tracks sensor 101's last value in the time stream; samples in the Error or
// Empty state keep the previous depth.
TEST_F(WellDatabase, CurrentDepthFollowsTheSecondaryDepthSensor) {
    TdmWells wells;
    TWKStreamList list;
    // A depth stream for sensor 101, which the module looks for when streams are bound.
    TSensorDataStream* depth = list.Add(std::make_unique<TSensorDataStream>(101, "Depth.5", "Depth", "Depth", 0, false, 10));
    depth->AddSensor(101);
    // The time stream's array for sensor 101 is the one whose samples the polls read.
    TSensorDataStream* time = list.Add(std::make_unique<TSensorDataStream>(0, "Time1s.5", "Time1s", "SrcTime", 1, true, 10));
    TSensorDataArray* a = time->AddSensor(101);
    // Polling before any binding leaves the depth NaN.
    wells.Notify(sePoll, nullptr);  // not bound yet
    EXPECT_TRUE(std::isnan(wells.FCurrentDepth));
    wells.Notify(seBindStreams, &list);
    wells.Notify(sePoll, nullptr);  // no samples yet
    EXPECT_TRUE(std::isnan(wells.FCurrentDepth));
    struct Step {
        double value;
        TSensorState state;
        double depth;
    };
    // Traced: 100.5 Normal sets 100.5, 90 Error keeps it, 95 Fixed sets 95, 96 Empty keeps 95, and
    // 97 Warning sets 97.
    for (const Step& s : {Step{100.5, ssNormal, 100.5}, Step{90, ssError, 100.5}, Step{95, ssFixed, 95},
                          Step{96, ssEmpty, 95}, Step{97, ssWarning, 97}}) {
        time->AddRecord();
        a->SetLast(s.value, s.state);
        wells.Notify(sePoll, nullptr);
        EXPECT_DOUBLE_EQ(wells.FCurrentDepth, s.depth) << s.value;
    }
    // A binding without the sensor lets the depth stand.
    TWKStreamList empty;
    // A binding without the sensor keeps the last depth instead of clearing it to NaN.
    wells.Notify(seBindStreams, &empty);
    wells.Notify(sePoll, nullptr);
    EXPECT_DOUBLE_EQ(wells.FCurrentDepth, 97);
}

// An unreachable remote database leaves no module, and OpenDatabase with retry asks for another
// computer until the answers run out.
TEST_F(WellDatabase, UnreachableServerLeavesTheProgramWithoutIt) {
    InitWKConsts({"-DEBUG"}, BinDir() + "/Welvista2");
    // Port 1 of the loopback: nothing listens there.
    TdmWells::SetRemoteComputerName("127.0.0.1/1");
    // A remote name gives the computer, a colon, then the database name.
    EXPECT_EQ(WellDatabaseName(), "127.0.0.1/1:Boremont");
    TDebugOutputCapture cap;
    EXPECT_EQ(CreateWellsModule(), nullptr);
    EXPECT_EQ(dmWells(), nullptr);
    // Each diagnostic appears exactly once for one failed attempt.
    EXPECT_EQ(cap.Count("The well database is not available"), 1);
    EXPECT_EQ(cap.Count("TdmWells.TryOpenDatabase exception: "), 1);
    EXPECT_TRUE(cap.Contains("Remote computer = 127.0.0.1/1"));

    // With retry the user is asked for another computer until it connects or
    // the question is cancelled; each choice is stored.
    TdmWells::SetRemoteComputerName("");
    TdmWells wells;  // embedded
    // Closed first so that OpenDatabase below connects from scratch.
    wells.CloseDatabase();
    EXPECT_FALSE(wells.Connected());
    TdmWells::SetRemoteComputerName("127.0.0.1/1");
    auto ui = std::make_shared<TScriptedUIServices>();
    // One scripted answer: the first prompt gets another unreachable address, and the second
    // prompt has no answer left.
    ui->InputAnswers = {"127.0.0.1/2"};
    const auto previous = SetUIServices(ui);
    try {
        wells.OpenDatabase(true);
        ADD_FAILURE() << "connected to nothing";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "База данных Boremont 2 недоступна");
    }
    SetUIServices(previous);
    // Two prompts: one after each failed address.
    EXPECT_EQ(ui->Prompts.size(), 2);
    // The last address chosen is stored even though it failed as well.
    EXPECT_EQ(TdmWells::GetRemoteComputerName(), "127.0.0.1/2");
    // Without retry the failure is thrown at once as a database error.
    EXPECT_THROW(wells.OpenDatabase(false), EDatabaseError);
}
}  // namespace
