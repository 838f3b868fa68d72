// The well journals on a form while the well database's server restarts:
// the service groups, the well module on a private Firebird server on the
// loopback and the form with both log grids, made in the workstation's
// order; the simulator runs a trip on loopback.
#include "AcqSimTripping.h"
#include "ChartTestSupport.h"
#include "GridCells.h"
#include "LiveServices.h"
#include "MainThreadWatch.h"
#include "StallingRelay.h"
#include "TestFirebirdServer.h"
#include "WKDBControls.h"
#include "WKFormText.h"
#include "WellDatabaseSupport.h"

#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <thread>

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

// Another workstation on a fast link of its own: a thread that writes an
// operation and a message every quarter of a second, Count of each.
class TWritingStation {
public:
    TWritingStation(const QString& database, TDateTime first, int count)
        : FThread([this, database, first, count] { Run(database, first, count); }) {}
    ~TWritingStation() { FThread.join(); }
    bool Done() const { return FDone; }
    QString Error() const { return FDone ? FError : QString(); }

private:
    void Run(const QString& database, TDateTime first, int count) {
        try {
            TDataConnection db = OtherAttachment(database);
            for (int i = 0; i < count; ++i) {
                const TDateTime time = first + i / 1440.0;
                db.Transaction();
                db.Exec(QStringLiteral("insert into OPERATIONLOG (WELLID, OPTIME, DEPTH, RUNNO, OPCLASS, OPCODE, \"COMMENT\") "
                                       "values (1, ?, ?, 1, 1, 2, ?)"),
                        {DateTimeToQDateTime(time), 2000 + i, QStringLiteral("станция %1").arg(i)});
                // Its messages carry its own clock's time.
                db.Exec(QStringLiteral("insert into LOG (WELLID, RECORDTIME, RUNNO, DEPTH, MESSAGEID, MESSAGETEXT) "
                                       "values (1, ?, 1, 100, 65537, ?)"),
                        {Now(), QStringLiteral("станция %1").arg(i)});
                db.Commit();
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        } catch (const std::exception& e) {
            FError = ExceptionMessage(e);
        }
        FDone = true;
    }
    QString FError;
    std::atomic<bool> FDone{false};
    std::thread FThread;
};

// Where two lists of rows part, for a short message.
std::string FirstDifference(const QStringList& have, const QStringList& want) {
    for (qsizetype i = 0; i < std::min(have.size(), want.size()); ++i)
        if (have[i] != want[i])
            return QStringLiteral("row %1: %2 instead of %3").arg(i).arg(have[i], want[i]).toStdString();
    return QStringLiteral("%1 rows instead of %2").arg(have.size()).arg(want.size()).toStdString();
}

// The rows of a grid's data set: the time field's text and the other field's, one line each.
QStringList GridRows(const TDBGrid& grid, const QString& time, const QString& other) {
    QStringList rows;
    TDataSet* d = grid.DataSet();
    if (!d || !d->Active()) return rows;
    const TBookmark at = d->GetBookmark();
    TControlsDisabled disabled(*d);
    for (d->First(); !d->Eof(); d->Next())
        rows << d->FieldByName(time)->AsString() + QLatin1Char('|') + d->FieldByName(other)->AsString();
    if (!at.isEmpty()) d->GotoBookmark(at);
    return rows;
}

// The same rows as the database holds them.
QStringList DatabaseRows(const QString& database, const QString& sql) {
    QStringList rows;
    TDataConnection db = OtherAttachment(database);
    QSqlQuery q = db.Exec(sql);
    while (q.next()) {
        const QVariant time = q.value(0);
        const TDateTime t = time.typeId() == QMetaType::QDateTime ? QDateTimeToDateTime(time.toDateTime()) : time.toDouble();
        rows << DateTimeToStr(t) + QLatin1Char('|') + q.value(1).toString();
    }
    return rows;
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
    ASSERT_TRUE(WaitForEvents([&] { return messages->DataRowCount() == 1; }));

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
        ASSERT_TRUE(WaitForEvents([&] { return opLog->DataRowCount() == 1; }));
        EXPECT_EQ(Cell(*opLog, "OPTIME", 0), DateTimeToStr(kOp1));
        EXPECT_EQ(VisibleTitles(*opLog), opTitles);

        // The server restarts; the workstation meets it at its next write, a message row.
        server.Restart();
        if (HasFatalFailure()) return;
        const QString text = QStringLiteral("записано после перезапуска сервера");
        wells->LogMessage(1, 2, 3, text);
        ASSERT_TRUE(WaitForEvents([&] { return wells->Lost(); }));
        EXPECT_EQ(wells->HeldLogRows(), 1);
        // Not current any more: the grids show nothing, under their own titles.
        EXPECT_EQ(opLog->DataRowCount(), 0);
        EXPECT_EQ(messages->DataRowCount(), 0);
        EXPECT_EQ(VisibleTitles(*opLog), opTitles);
        EXPECT_EQ(VisibleTitles(*messages), messageTitles);

        // The module opens the database again by itself when its time comes.
        retryNow += (WellReconnectSeconds + 1) / 86400.0;
        ASSERT_TRUE(WaitForEvents([&] { return wells->Connected() && wells->HeldLogRows() == 0; }));
        ASSERT_TRUE(WaitForEvents([&] { return opLog->DataRowCount() == 1; }));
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

// A town office on a slow link (200 ms each way, 30 KB/s) with a long
// history in both journals while another workstation writes operations and
// messages: the window never stands still for more than half a second, and
// both grids end showing exactly the rows of the database.
TEST(WellJournals, SlowLinkJournalsStayLive) {
    if (!FirebirdServerInstalled())
        GTEST_SKIP() << "The Firebird server (firebird3.0-server) is not installed.";
    constexpr int Rows = 2000;
    constexpr int Written = 20;
    TTestFirebirdServer server;
    server.Start();
    if (HasFatalFailure()) return;
    TStallingRelay relay(server.Port());
    ASSERT_NE(relay.Port(), 0);
    relay.SetLink(200, 30 * 1024);
    TLiveServices live(kStart, kStart + 60.5 / 86400);
    TdmWells::SetRemoteComputerName(server.Address());
    const QString database = WellDatabaseName();
    RunSql({"insert into WELLS values (1)", "insert into RUNS (WELLID, RUNNO, CLOSED) values (1, 1, 0)"}, database);
    {
        TDataConnection db = OtherAttachment(database);
        db.Transaction();
        db.Exec(QStringLiteral("execute block (N integer = ?, T0 timestamp = ?, D0 double precision = ?) as\n"
                               "declare i integer = 0;\n"
                               "begin\n"
                               "  while (i < N) do begin\n"
                               "    insert into OPERATIONLOG (WELLID, OPTIME, DEPTH, RUNNO, OPCLASS, OPCODE, \"COMMENT\")\n"
                               "      values (1, dateadd(:i minute to :T0), 1000 + :i * 0.25, 1, 1, 2, 'история ' || :i);\n"
                               "    insert into LOG (WELLID, RECORDTIME, RUNNO, DEPTH, MESSAGEID, MESSAGETEXT)\n"
                               "      values (1, :D0 + :i / 1440.0e0, 1, 1000 + :i * 0.25, 65537, 'история ' || :i);\n"
                               "    i = i + 1;\n"
                               "  end\n"
                               "end"),
                {Rows, DateTimeToQDateTime(kStart - 3), kStart - 3});
        db.Commit();
    }
    TdmWells::SetRemoteComputerName(QStringLiteral("127.0.0.1/%1").arg(relay.Port()));

    // The workstation: the well module (its first opening waits for the
    // database) and the start of logging, then the desktop's form.
    std::unique_ptr<TdmWells> wells = CreateWellsModule();
    const TCloseWorkstation close{wells};
    ASSERT_TRUE(wells && wells->Connected());
    NotifyServices(seStartLogging, nullptr);
    TMainThreadWatch watch;
    std::unique_ptr<TComponentBase> form(StringToComponent(QString::fromLatin1(JournalsForm), nullptr));
    auto* opLog = form->FindComponentAs<TOpLogGrid>("OpLog");
    auto* messages = form->FindComponentAs<TMessageLogGrid>("Messages");
    ASSERT_TRUE(opLog && messages);
    qobject_cast<QWidget*>(form->Self())->show();

    // The history shows while the window goes on; then another workstation
    // writes, and this one writes its own messages, while its journals are read again.
    ASSERT_TRUE(WaitUntil([&] { return opLog->DataRowCount() == Rows && messages->DataRowCount() == Rows; },
                          std::chrono::seconds(120)));
    EXPECT_EQ(opLog->Row(), Rows) << "at the newest operation";
    {
        TWritingStation other(database, kStart, Written);
        for (int i = 0; i < 3; ++i) wells->LogMessage(1, 2, 3, QStringLiteral("своё %1").arg(i));
        ASSERT_TRUE(WaitUntil([&] { return other.Done() && wells->HeldLogRows() == 0; }, std::chrono::seconds(120)));
        ASSERT_TRUE(other.Error().isEmpty()) << other.Error().toStdString();
    }
    const QStringList wantOperations = DatabaseRows(
        database, QStringLiteral("select OPTIME, \"COMMENT\" from OPERATIONLOG where WELLID = 1 order by OPTIME"));
    const QStringList wantMessages =
        DatabaseRows(database, QStringLiteral("select RECORDTIME, MESSAGETEXT from LOG order by RECORDTIME"));
    ASSERT_EQ(wantOperations.size(), Rows + Written);
    ASSERT_EQ(wantMessages.size(), Rows + Written + 3);
    EXPECT_TRUE(WaitUntil([&] { return opLog->DataRowCount() == wantOperations.size(); }, std::chrono::seconds(120)))
        << opLog->DataRowCount();
    EXPECT_TRUE(WaitUntil([&] { return messages->DataRowCount() == wantMessages.size(); }, std::chrono::seconds(120)))
        << messages->DataRowCount();
    EXPECT_LE(watch.Longest(), 500) << "the main thread stood still (ms)";
    const QStringList operations = GridRows(*opLog, QStringLiteral("OPTIME"), QStringLiteral("COMMENT"));
    EXPECT_TRUE(operations == wantOperations) << FirstDifference(operations, wantOperations);
    const QStringList shown = GridRows(*messages, QStringLiteral("RECORDTIME"), QStringLiteral("MESSAGETEXT"));
    EXPECT_TRUE(shown == wantMessages) << FirstDifference(shown, wantMessages);
    EXPECT_EQ(opLog->Row(), opLog->DataRowCount()) << "at the newest operation";
}
}  // namespace
