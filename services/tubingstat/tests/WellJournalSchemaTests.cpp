// The well journals on a well database that no longer matches the program's
// schema: made by the program, then altered as a database is altered by hand
// (a column dropped, a number column turned into text). The rows still show,
// what cannot be read shows empty, never as 0, and the user is told once.
#include "DBGrids.h"
#include "GridCells.h"
#include "QStringPrinting.h"
#include "WKDBControls.h"
#include "WKFormText.h"
#include "WKHints.h"
#include "WellDatabaseSupport.h"
#include "dm_Jointcount.h"
#include "dm_TubingStat.h"
#include "fr_TubingStat.h"

#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

const char* const JournalsForm =
    "object fmJournals: TWKPanel\r\n"
    "  Width = 900\r\n"
    "  Height = 600\r\n"
    "  object OpLog: TOpLogGrid\r\n"
    "    Height = 150\r\n"
    "  end\r\n"
    "  object Messages: TMessageLogGrid\r\n"
    "    Top = 150\r\n"
    "    Height = 150\r\n"
    "  end\r\n"
    "  object Stat: TfrTubingStat\r\n"
    "    Top = 300\r\n"
    "    Width = 900\r\n"
    "    Height = 250\r\n"
    "  end\r\n"
    "end\r\n";

// Runs the events until the journals' reads (on their workers) have come.
bool JournalsRead(const TdmWells& wells) {
    return WaitForEvents([&wells] { return dmWKDBControls->OpLogReads() == 0 && wells.LogJobs() == 0; });
}

QStringList HintMessages() {
    QStringList messages;
    for (int i = 0; i < Hints().GetCount(); ++i) messages << Hints().GetHint(i).Message;
    return messages;
}

// The hints that name table and column (as "«label» (COLUMN)").
QStringList HintsAbout(const QString& table, const QString& column) {
    QStringList found;
    for (const QString& m : HintMessages())
        if (m.contains(QStringLiteral("(таблица %1)").arg(table)) && m.contains(column)) found << m;
    return found;
}

// The well database as the program makes it, with rows in the three
// journals, then altered: a column dropped from each, and number columns of
// two of them turned into text, one value of which is no number.
void MakeAlteredDatabase() {
    EnsureEmbeddedWellDatabase(EmbeddedWellDatabasePath());
    RunSql({"insert into WELLS values (1)", "insert into RUNS (WELLID, RUNNO, CLOSED) values (1, 1, 0)",
            "insert into OPERATIONLOG (WELLID, OPTIME, DEPTH, RUNNO, OPCLASS, OPCODE) "
            "values (1, timestamp '2026-12-08 06:10:00', 1234.5, 1, 1, 2)",
            "insert into OPERATIONLOG (WELLID, OPTIME, DEPTH, RUNNO, OPCLASS, OPCODE) "
            "values (1, timestamp '2026-12-08 06:40:00', 1240.25, 1, 1, 2)",
            "insert into LOG (WELLID, RECORDTIME, RUNNO, DEPTH, MESSAGEID, MESSAGETEXT) "
            "values (1, 46364.25, 1, 100, 65537, 'первое')",
            "insert into LOG (WELLID, RECORDTIME, RUNNO, DEPTH, MESSAGEID, MESSAGETEXT) "
            "values (1, 46364.5, 1, 110, 65537, 'второе')",
            "insert into TUBINGSTAT (WELLID, STARTTIME, SENSORDEPTH, RUNNO, ITEMNO, SUBITEMNO, ISBHA, ITEMMODEL, "
            "SURVEYDEPTH, SUMWEIGHT, COMMONTIME) values (1, timestamp '2026-12-08 06:00:00', 100, 1, 1, 0, 0, "
            "'ТБПК-127', 9.5, 300, 1.5)",
            "insert into TUBINGSTAT (WELLID, STARTTIME, SENSORDEPTH, RUNNO, ITEMNO, SUBITEMNO, ISBHA, ITEMMODEL, "
            "SURVEYDEPTH, SUMWEIGHT, COMMONTIME) values (1, timestamp '2026-12-08 06:30:00', 109.5, 1, 2, 0, 0, "
            "'ТБПК-127', 19, 600, 0.5)"});
    RunSql({"alter table OPERATIONLOG drop RUNNO", "alter table OPERATIONLOG alter column DEPTH type varchar(40)",
            "alter table LOG drop DEPTH", "alter table TUBINGSTAT drop SURVEYDEPTH",
            "alter table TUBINGSTAT alter column COMMONTIME type varchar(40)",
            "alter table TUBINGSTAT alter column SENSORDEPTH type varchar(40)"});
    RunSql({"update OPERATIONLOG set DEPTH = 'н/д' where OPTIME = timestamp '2026-12-08 06:10:00'",
            "update TUBINGSTAT set COMMONTIME = 'полтора часа', SENSORDEPTH = 'нет' "
            "where STARTTIME = timestamp '2026-12-08 06:00:00'"});
}

TEST(WellJournals, ASchemaMismatchIsToldNotShownEmpty) {
    TTempXdgHome home;
    InitAsWorkstation();
    Hints().ClearHints();
    MakeAlteredDatabase();
    CreateJointcountModule();

    // The workstation's order: the well module, the services, then the desktop's form.
    std::unique_ptr<TdmWells> wells = CreateWellsModule();
    ASSERT_TRUE(wells && wells->Connected());
    auto service = std::make_unique<TTubingStatService>();
    // The statistics' rows are read away from the main thread.
    ASSERT_TRUE(WaitForEvents([] { return dmTubingStat()->Settled(); }));
    std::unique_ptr<TComponentBase> form(StringToComponent(QString::fromLatin1(JournalsForm), nullptr));
    auto* opLog = form->FindComponentAs<TOpLogGrid>("OpLog");
    auto* messages = form->FindComponentAs<TMessageLogGrid>("Messages");
    auto* stat = form->FindComponentAs<TfrTubingStat>("Stat");
    ASSERT_TRUE(opLog && messages && stat);
    qobject_cast<QWidget*>(form->Self())->show();
    const TDBGrid& statGrid = *stat->grTubingStat;
    ASSERT_TRUE(JournalsRead(*wells));

    // The rows are there, with what can be read; the rest is empty, never 0.
    ASSERT_EQ(opLog->DataRowCount(), 2);
    EXPECT_EQ(Cell(*opLog, "OPTIME", 0), DateTimeToStr(EncodeDate(2026, 12, 8) + EncodeTime(6, 10, 0, 0)));
    EXPECT_EQ(Cell(*opLog, "DEPTH", 0), "");
    EXPECT_EQ(Cell(*opLog, "DEPTH", 1), FormatFloat("0.##", 1240.25)) << "a number stored as text is read";
    EXPECT_EQ(Cell(*opLog, "RUNNO", 1), "");
    ASSERT_EQ(messages->DataRowCount(), 2);
    EXPECT_EQ(Cell(*messages, "MESSAGETEXT", 1), "второе");
    EXPECT_EQ(Cell(*messages, "DEPTH", 1), "");
    ASSERT_EQ(statGrid.DataRowCount(), 2);
    EXPECT_EQ(Cell(statGrid, "SENSORDEPTH", 0), "");
    EXPECT_EQ(Cell(statGrid, "VSL_COMMONTIME", 0), "");
    EXPECT_EQ(Cell(statGrid, "SENSORDEPTH", 1), "109.5");
    EXPECT_EQ(Cell(statGrid, "VSL_COMMONTIME", 1), "0:30:00");
    EXPECT_EQ(Cell(statGrid, "SURVEYDEPTH", 1), "");
    EXPECT_EQ(Cell(statGrid, "ITEMMODEL", 1), "ТБПК-127");
    // The sums cannot be read with a text in the column: unknown, not 0:00:00.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dmTubingStat()->GetSumTiming(i), "") << i;
    // The edit dialog is given the unreadable time as unknown, the others as stored.
    {
        int itemNo = 0, subItemNo = 0;
        bool isBHA = false;
        QString model;
        double survey = 0, weight = 0;
        TTubingStatItem item;
        TSqlDataSet& rows = dmTubingStat()->dsTubingStat;
        rows.First();
        dmTubingStat()->GetCurrRecordFromDB(itemNo, subItemNo, isBHA, model, survey, weight, item);
        EXPECT_TRUE(std::isnan(item.CommonTime));
        EXPECT_EQ(item.DrillTime, 0);
        rows.Next();
        dmTubingStat()->GetCurrRecordFromDB(itemNo, subItemNo, isBHA, model, survey, weight, item);
        EXPECT_DOUBLE_EQ(item.CommonTime, 0.5);
    }

    // Each mismatch is told once, naming the journal, the table and the column in Russian.
    const struct {
        const char* Table;
        const char* Column;
        const char* Words;
    } told[] = {
        {"OPERATIONLOG", "«№ рейса» (RUNNO)", "Журнал операций"},
        {"OPERATIONLOG", "«Глубина» (DEPTH)", "не читаются как числа"},
        {"LOG", "«Глубина» (DEPTH)", "Журнал сообщений"},
        {"TUBINGSTAT", "«Глубина по свечам» (SURVEYDEPTH)", "нет столбца"},
        {"TUBINGSTAT", "«Общее время» (COMMONTIME)", "не читаются как числа"},
        {"TUBINGSTAT", "«Глубина» (SENSORDEPTH)", "не читаются как числа"},
    };
    const auto expectToldOnce = [&] {
        for (const auto& t : told) {
            const QStringList hints = HintsAbout(t.Table, QString::fromUtf8(t.Column));
            ASSERT_EQ(hints.size(), 1) << t.Table << " " << t.Column << "\n" << HintMessages().join("\n").toStdString();
            EXPECT_TRUE(hints[0].contains(QString::fromUtf8(t.Words))) << hints[0].toStdString();
        }
        EXPECT_EQ(Hints().GetCount(), int(std::size(told))) << HintMessages().join("\n").toStdString();
    };
    expectToldOnce();

    // Read again (another workstation's rows come): shown again, told no more.
    RunSql({"insert into OPERATIONLOG (WELLID, OPTIME, DEPTH, OPCLASS, OPCODE) "
            "values (1, timestamp '2026-12-08 07:00:00', 'около 1250', 1, 2)"});
    dmWKDBControls->OnDBChange(QStringLiteral("OPERATIONLOG"));
    wells->ReloadLog();
    dmTubingStat()->ShowNewRows();
    ASSERT_TRUE(JournalsRead(*wells));
    ASSERT_TRUE(WaitForEvents([] { return dmTubingStat()->Settled(); }));
    ASSERT_EQ(opLog->DataRowCount(), 3);
    EXPECT_EQ(Cell(*opLog, "DEPTH", 2), "");
    EXPECT_EQ(messages->DataRowCount(), 2);
    EXPECT_EQ(statGrid.DataRowCount(), 2);
    expectToldOnce();

    delete dmWKDBControls;
    form.reset();
    service.reset();
    wells.reset();
    dmJointcount()->FTubing.clear();
}

// A column the reading itself needs (the order of the rows) is gone: the
// journal cannot be shown, and the user is told which column it lacks.
TEST(WellJournals, AMissingKeyColumnIsTold) {
    TTempXdgHome home;
    InitAsWorkstation();
    Hints().ClearHints();
    EnsureEmbeddedWellDatabase(EmbeddedWellDatabasePath());
    RunSql({"insert into WELLS values (1)", "insert into RUNS (WELLID, RUNNO, CLOSED) values (1, 1, 0)"});
    RunSql({"alter table TUBINGSTAT drop constraint PK_TUBINGSTAT"});
    RunSql({"alter table TUBINGSTAT drop STARTTIME"});
    CreateJointcountModule();
    std::unique_ptr<TdmWells> wells = CreateWellsModule();
    ASSERT_TRUE(wells && wells->Connected());
    auto service = std::make_unique<TTubingStatService>();
    ASSERT_TRUE(WaitForEvents([] { return dmTubingStat()->Settled(); }));
    EXPECT_FALSE(dmTubingStat()->dsTubingStat.Active());
    const QStringList hints = HintsAbout("TUBINGSTAT", QStringLiteral("«Начало» (STARTTIME)"));
    ASSERT_EQ(hints.size(), 1) << HintMessages().join("\n").toStdString();
    EXPECT_TRUE(hints[0].contains(QStringLiteral("Статистика по свечам"))) << hints[0].toStdString();
    EXPECT_TRUE(hints[0].contains(QStringLiteral("Строки не показываются"))) << hints[0].toStdString();
    service.reset();
    wells.reset();
}

}  // namespace
