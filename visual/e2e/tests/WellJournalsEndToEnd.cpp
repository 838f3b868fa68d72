// The well journals on a form while the well database's server restarts:
// the service groups, the well module on a private Firebird server on the
// loopback and the form with both log grids, made in the workstation's
// order; the simulator runs a trip on loopback.
#include "AcqSimTripping.h"
#include "ChartTestSupport.h"
#include "LiveServices.h"
#include "TestFirebirdServer.h"
#include "WKDBControls.h"
#include "WKFormText.h"
#include "WellDatabaseSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace {
const TDateTime kStart = EncodeDate(2026, 12, 9) + EncodeTime(6, 0, 0, 0);
const TDateTime kOp1 = EncodeDate(2026, 12, 9) + EncodeTime(6, 10, 0, 0);
const TDateTime kOp2 = EncodeDate(2026, 12, 9) + EncodeTime(6, 40, 0, 0);

const char* const JournalsForm =
    "object fmJournals: TWKPanel\r\n"
    "  Width = 700\r\n"
    "  Height = 360\r\n"
    "  object OpLog: TOpLogGrid\r\n"
    "    Height = 150\r\n"
    "  end\r\n"
    "  object Messages: TMessageLogGrid\r\n"
    "    Top = 150\r\n"
    "    Height = 150\r\n"
    "  end\r\n"
    "end\r\n";

QStringList VisibleTitles(const TDBGrid& grid) {
    QStringList titles;
    for (int c = 0; c < grid.Columns()->Count(); ++c)
        if (grid.Column(c)->Visible()) titles << grid.Column(c)->TitleText();
    return titles;
}

QString Cell(const TDBGrid& grid, const QString& field, int row) {
    for (int c = 0; c < grid.Columns()->Count(); ++c)
        if (grid.Column(c)->FieldName() == field) return grid.CellText(c, row);
    return QStringLiteral("no column ") + field;
}

// Another workstation's operation, committed on its own attachment.
void AddOperation(const QString& database, TDateTime time, double depth) {
    TDataConnection db = OtherAttachment(database);
    db.Transaction();
    db.Exec(QStringLiteral("insert into OPERATIONLOG (WELLID, OPTIME, DEPTH, RUNNO, OPCLASS, OPCODE) "
                           "values (1, ?, ?, 1, 1, 2)"),
            {DateTimeToQDateTime(time), depth});
    db.Commit();
}

// The workstation closes: the journals' module, the groups, then the well module.
struct TCloseWorkstation {
    std::unique_ptr<TdmWells>& Wells;
    ~TCloseWorkstation() {
        delete dmWKDBControls;
        FreeServicesAndNetwork();
        Wells.reset();
    }
};

// Another workstation's message, committed on its own attachment.
void AddMessage(const QString& database, TDateTime time, const QString& text) {
    TDataConnection db = OtherAttachment(database);
    db.Transaction();
    db.Exec(QStringLiteral("insert into LOG (WELLID, RECORDTIME, RUNNO, DEPTH, MESSAGEID, MESSAGETEXT) "
                           "values (1, ?, 1, 100, 65537, ?)"),
            {time, text});
    db.Commit();
}

// Messages written by other workstations show in the message log as they
// come, each newest where it belongs, without any reconnect.
TEST(WellJournals, MessageLogFollowsOtherStations) {
    if (!FirebirdServerInstalled())
        GTEST_SKIP() << "The Firebird server (firebird3.0-server) is not installed.";
    TTestFirebirdServer server;
    server.Start();
    if (HasFatalFailure()) return;
    TLiveServices live(kStart, kStart + 60.5 / 86400);
    TdmWells::SetRemoteComputerName(server.Address());
    const QString database = WellDatabaseName();
    RunSql({"insert into WELLS values (1)", "insert into RUNS (WELLID, RUNNO, CLOSED) values (1, 1, 0)"}, database);
    AddMessage(database, kOp1, QStringLiteral("до запуска"));

    std::unique_ptr<TdmWells> wells = CreateWellsModule();
    const TCloseWorkstation close{wells};
    ASSERT_TRUE(wells && wells->Connected());
    NotifyServices(seStartLogging, nullptr);
    std::unique_ptr<TComponentBase> form(StringToComponent(QString::fromLatin1(JournalsForm), nullptr));
    auto* messages = form->FindComponentAs<TMessageLogGrid>("Messages");
    ASSERT_TRUE(messages);
    qobject_cast<QWidget*>(form->Self())->show();
    ASSERT_EQ(messages->DataRowCount(), 1);

    const QString first = QStringLiteral("сообщение второй станции");
    const QString second = QStringLiteral("сообщение третьей станции");
    AddMessage(database, kOp1 + 1.0 / 1440, first);
    ASSERT_TRUE(WaitForEvents([&] { return messages->DataRowCount() == 2; }));
    EXPECT_EQ(Cell(*messages, "MESSAGETEXT", 1), first);
    AddMessage(database, kOp1 + 2.0 / 1440, second);
    ASSERT_TRUE(WaitForEvents([&] { return messages->DataRowCount() == 3; }));
    EXPECT_EQ(Cell(*messages, "MESSAGETEXT", 2), second);
    // This workstation's own message joins them in the same order.
    wells->LogMessage(1, 2, 3, QStringLiteral("своё сообщение"));
    ASSERT_TRUE(WaitForEvents([&] { return messages->DataRowCount() == 4; }));
    EXPECT_EQ(Cell(*messages, "MESSAGETEXT", 3), QStringLiteral("своё сообщение"));
}

TEST(WellJournals, GridsFollowTheDatabaseAfterAReconnect) {
    if (!FirebirdServerInstalled())
        GTEST_SKIP() << "The Firebird server (firebird3.0-server) is not installed.";
    TTestFirebirdServer server;
    server.Start();
    if (HasFatalFailure()) return;
    TLiveServices live(kStart, kStart + 60.5 / 86400);
    TAcqSimTripping trip;
    trip.Lengths = {9.5, 9.75, 9.25};
    live.Sim->SetValueSource(trip.ValueSource());
    TdmWells::SetRemoteComputerName(server.Address());
    const QString database = WellDatabaseName();
    RunSql({"insert into WELLS values (1)", "insert into RUNS (WELLID, RUNNO, CLOSED) values (1, 1, 0)"}, database);
    AddOperation(database, kOp1, 120.5);

    // The workstation: groups (made by the setting), the well module, logging, then the desktop's form.
    std::unique_ptr<TdmWells> wells = CreateWellsModule();
    const TCloseWorkstation close{wells};
    ASSERT_TRUE(wells && wells->Connected());
    TDateTime retryNow = Now();
    wells->SetRetryClock([&retryNow] { return retryNow; });
    NotifyServices(seStartLogging, nullptr);
    {
        std::unique_ptr<TComponentBase> form(StringToComponent(QString::fromLatin1(JournalsForm), nullptr));
        auto* opLog = form->FindComponentAs<TOpLogGrid>("OpLog");
        auto* messages = form->FindComponentAs<TMessageLogGrid>("Messages");
        ASSERT_TRUE(opLog && messages);
        auto* root = qobject_cast<QWidget*>(form->Self());
        root->show();
        const QStringList opTitles{"Время", "Глубина", "№ рейса", "Тип операции", "Операция"};
        const QStringList messageTitles{"Время", "№ рейса", "Глубина", "Текст"};
        ASSERT_EQ(opLog->DataRowCount(), 1);
        EXPECT_EQ(Cell(*opLog, "OPTIME", 0), DateTimeToStr(kOp1));
        EXPECT_EQ(VisibleTitles(*opLog), opTitles);

        // The server restarts; the workstation meets it at its next write, a message row.
        server.Restart();
        if (HasFatalFailure()) return;
        const QString text = QStringLiteral("записано после перезапуска сервера");
        wells->LogMessage(1, 2, 3, text);
        ASSERT_TRUE(wells->Lost());
        EXPECT_EQ(wells->HeldLogRows(), 1);
        // Not current any more: the grids show nothing, under their own titles.
        EXPECT_EQ(opLog->DataRowCount(), 0);
        EXPECT_EQ(messages->DataRowCount(), 0);
        EXPECT_EQ(VisibleTitles(*opLog), opTitles);
        EXPECT_EQ(VisibleTitles(*messages), messageTitles);

        // The module opens the database again by itself when its time comes.
        retryNow += (WellReconnectSeconds + 1) / 86400.0;
        ASSERT_TRUE(WaitForEvents([&] { return wells->Connected(); }));
        EXPECT_EQ(wells->HeldLogRows(), 0);
        ASSERT_EQ(opLog->DataRowCount(), 1);
        EXPECT_EQ(Cell(*opLog, "OPTIME", 0), DateTimeToStr(kOp1));
        ASSERT_TRUE(WaitForEvents([&] { return messages->DataRowCount() == 1; }));
        EXPECT_EQ(Cell(*messages, "MESSAGETEXT", 0), text);

        // An operation written afterwards by another workstation shows.
        AddOperation(database, kOp2, 131.25);
        ASSERT_TRUE(WaitForEvents([&] { return opLog->DataRowCount() == 2; }));
        EXPECT_EQ(Cell(*opLog, "OPTIME", 1), DateTimeToStr(kOp2));
        EXPECT_EQ(Cell(*opLog, "DEPTH", 1), FormatFloat("0.##", 131.25));
        EXPECT_EQ(VisibleTitles(*opLog), opTitles);
        EXPECT_EQ(VisibleTitles(*messages), messageTitles);
        SaveArtifact(root->grab().toImage(), "WellJournalsAfterAReconnect");
    }
}
}  // namespace
