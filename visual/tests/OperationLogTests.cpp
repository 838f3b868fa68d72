// The operation log and message log grids over an embedded well database:
// the current well's rows, the columns, the commands sent to the main window,
// the copy of a time range, reopening on database changes and the Russian
// messages of the database layer.
#include "VisualTestSupport.h"

#include "DebugOutput.h"
#include "Forms.h"
#include "GridCells.h"
#include "Messages.h"
#include "WKDB.h"
#include "WKDBControls.h"
#include "WKFormText.h"
#include "WKServices.h"
#include "dlg_SelectTimeRange.h"
#include "dlg_SetupSplitter.h"
#include "fr_Align.h"
#include "fr_HintPanel.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSqlQuery>
#include <optional>

namespace {

// Day numbers of the operations: 10.12.2026 08:30, 09:15, 10:00, 11:45.
const TDateTime T1 = EncodeDate(2026, 12, 10) + EncodeTime(8, 30, 0, 0);
const TDateTime T2 = EncodeDate(2026, 12, 10) + EncodeTime(9, 15, 0, 0);
const TDateTime T3 = EncodeDate(2026, 12, 10) + EncodeTime(10, 0, 0, 0);
// T4 is not in the initial data. Cases add it later as a new operation or as a key that does not
// exist.
const TDateTime T4 = EncodeDate(2026, 12, 10) + EncodeTime(11, 45, 0, 0);

// Runs statements on an attachment of their own, as another workstation would, and commits them.
void RunSql(const QString& sql, const QVariantList& params = {}) {
    // Opening a separate connection and committing means the module's own attachment sees the
    // change only after it reads again. That is why the cases announce seDBChange or reload after
    // calling RunSql.
    TDataConnection db =
        TDataConnection::OpenFirebird(EmbeddedWellDatabasePath(), WellDatabaseUser, WellDatabasePassword());
    db.Transaction();
    db.Exec(sql, params);
    db.Commit();
}

// RUNNO is always 2. A missing sub-code or comment is bound as a null QVariant of the column's
// type, Int or QString, so the row stores NULL rather than an untyped value.
void AddOperation(int well, TDateTime time, double depth, int opClass, int opCode, const QVariant& subCode,
                  const QVariant& comment) {
    RunSql("insert into OPERATIONLOG (WELLID, OPTIME, DEPTH, RUNNO, OPCLASS, OPCODE, OPSUBCODE, \"COMMENT\") "
           "values (?, ?, ?, 2, ?, ?, ?, ?)",
           {well, DateTimeToQDateTime(time), depth, opClass, opCode,
            subCode.isValid() ? subCode : QVariant(QMetaType(QMetaType::Int)),
            comment.isValid() ? comment : QVariant(QMetaType(QMetaType::QString))});
}

// A main window that records the messages it is sent.
class TRecordingWindow : public QObject {
public:
    // Each message's id and WParam, in the order the messages came.
    std::vector<std::pair<int, QVariant>> Received;

protected:
    // Events that are not WK messages go to the QObject handling. WK messages are recorded, marked
    // Handled and reported as consumed.
    bool event(QEvent* e) override {
        if (!TWKMessage::IsWKMessage(e)) return QObject::event(e);
        auto* m = static_cast<TWKMessage*>(e);
        Received.emplace_back(m->Msg(), m->WParam());
        m->Handled = true;
        return true;
    }
};

// Sent directly and synchronously with sendEvent, so no window or hit-testing takes part; `at` is
// in the widget's own coordinates.
void DoubleClick(QWidget& w, QPoint at = {5, 30}) {
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(at), QPointF(at), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

class OperationLogEmbedded : public VisualTest {
protected:
    // The main window is unregistered first, so a message sent during teardown goes nowhere.
    void TearDown() override {
        SetMainWindow(nullptr);
        // The module lives as long as the program; every test starts with a new one.
        delete dmWKDBControls;
        VisualTest::TearDown();
    }
    // Runs the events until the journals' reads (on their workers) have come.
    bool JournalsRead() {
        // A missing module or a missing Wells counts as having nothing left to read. The result is
        // WaitUntil's, so false means the reads did not finish while it waited.
        return WaitUntil([this] {
            return (!dmWKDBControls || dmWKDBControls->OpLogReads() == 0) && (!Wells || Wells->LogJobs() == 0);
        });
    }
    // Wells 3 and 7 (7 is current) with operations of both.
    void OpenWellsWithOperations() {
        // Well 3 gets one operation the day before T1. Well 7 gets three operations: at T1 with a
        // sub-code only, at T2 with a comment only, and at T3 with neither. These cover the three
        // forms of the detailed text.
        EnsureEmbeddedWellDatabase(EmbeddedWellDatabasePath());
        RunSql("insert into WELLS (WELLID) values (3)");
        RunSql("insert into WELLS (WELLID) values (7)");
        AddOperation(3, T1 - 1, 100, 1, 1, {}, QStringLiteral("чужая скважина"));
        AddOperation(7, T1, 1234.5, 1, 2, 1, {});
        AddOperation(7, T2, 1240, 2, 6, {}, QStringLiteral("до башмака"));
        AddOperation(7, T3, 1240.25, 7, 17, {}, {});
        OpenWells();
        ASSERT_EQ(Wells->FCurrentWell, 7);
    }
};

TEST_F(OperationLogEmbedded, GridShowsTheCurrentWellAndSendsCommands) {
    OpenWellsWithOperations();
    // Making the grid starts the log's read on a worker, so the rows can be checked only after
    // JournalsRead.
    TOpLogGrid grid;
    ASSERT_TRUE(JournalsRead());
    TSqlDataSet& log = *dmWKDBControls->tblOpLog;
    ASSERT_TRUE(log.Active());
    EXPECT_EQ(VisibleTitles(grid),
              QStringList({"Время", "Глубина", "№ рейса", "Тип операции", "Операция"}));
    EXPECT_EQ(grid.Columns()->Count(), log.FieldCount()) << "hidden fields keep hidden columns";
    // Row() counts the title row as 0, so Row 3 is the third and last data row. CellText takes
    // data rows from 0, so row 0 is T1.
    ASSERT_EQ(grid.DataRowCount(), 3) << "only the current well's operations";
    EXPECT_EQ(grid.Row(), 3) << "opened at the last row";
    EXPECT_EQ(log.RecNo(), 3);
    EXPECT_EQ(grid.CellText(ColumnOf(grid, "OPTIME"), 0), DateTimeToStr(T1));
    EXPECT_EQ(grid.CellText(ColumnOf(grid, "DEPTH"), 2), FormatFloat("0.##", 1240.25));
    EXPECT_EQ(grid.CellText(ColumnOf(grid, "OpClassText"), 1), QStringLiteral("Спуско-подъёмные операции"));
    EXPECT_TRUE(grid.ReadOnly());
    EXPECT_TRUE(grid.DBOptions().testFlag(TDBGrid::dgRowSelect));
    EXPECT_EQ(grid.Align(), TControl::alTop);

    // The detailed operation: sub-operation, comment, both or neither.
    const int detailed = ColumnOf(grid, "DetailedOperation");
    // With a sub-code only, the sub-operation goes in parentheses after the operation. With a
    // comment only, the comment goes there. With neither, the operation stands alone. With both,
    // as DetailedOperationText shows, they are joined by a comma inside the parentheses.
    EXPECT_EQ(grid.CellText(detailed, 0), QStringLiteral("Бурение забойным двигателем (Слайдом)"));
    EXPECT_EQ(grid.CellText(detailed, 1), QStringLiteral("Подъём инструмента (до башмака)"));
    EXPECT_EQ(grid.CellText(detailed, 2), QStringLiteral("Ожидание"));
    EXPECT_EQ(TdmWKDBControls::DetailedOperationText("Спуск", "С промывками", "долив"),
              QStringLiteral("Спуск (С промывками, долив)"));

    // Another table's change leaves the log as it is; the operation log's opens it again.
    AddOperation(7, T4, 1250, 1, 1, {}, {});
    // A change of another table starts no read, so the operation just inserted stays unseen. The
    // OPERATIONLOG announcement reads it, and the current row follows it to row 4.
    QString runs = QStringLiteral("RUNS");
    dmWKDBControls->Notify(seDBChange, &runs);
    EXPECT_EQ(dmWKDBControls->OpLogReads(), 0);
    EXPECT_EQ(grid.DataRowCount(), 3);
    QString operations = QStringLiteral("OPERATIONLOG");
    dmWKDBControls->Notify(seDBChange, &operations);
    ASSERT_TRUE(JournalsRead());
    ASSERT_EQ(grid.DataRowCount(), 4);
    EXPECT_EQ(grid.Row(), 4);
    EXPECT_EQ(grid.CellText(detailed, 3), QStringLiteral("Бурение ротором"));

    // The menu: properties first, bold and default.
    QMenu* menu = dmWKDBControls->pmOpLog->Menu();
    QStringList items;
    for (QAction* a : menu->actions()) items << a->text();
    EXPECT_EQ(items, QStringList({"Свойства...", "Копировать...", "Новая операция...", "Удалить..."}));
    // Properties is the default item and is shown bold. The grid uses the module's shared menu
    // rather than one of its own.
    EXPECT_EQ(dmWKDBControls->pmOpLog->DefaultItem(), menu->actions().first());
    EXPECT_TRUE(menu->actions().first()->font().bold());
    EXPECT_EQ(grid.PopupMenu(), dmWKDBControls->pmOpLog);

    // Double click: 1225 with the current row's time; the other commands.
    TRecordingWindow main;
    SetMainWindow(&main);
    grid.resize(600, 200);
    // Record 2 is the T2 operation. The edit and delete commands carry its time as a day number in
    // WParam, compared within 1e-8 of a day.
    log.SetRecNo(2);
    ASSERT_EQ(grid.Row(), 2);
    DoubleClick(grid, grid.CellRect(0, grid.Row()).center());
    ASSERT_EQ(main.Received.size(), 1u);
    EXPECT_EQ(main.Received[0].first, WM_EDITOPERATION);
    EXPECT_NEAR(main.Received[0].second.toDouble(), T2, 1e-8);
    // Action 3 is delete and action 2 is new. The message log menu's first action asks for a new
    // message, so four messages are recorded in that order.
    menu->actions().at(3)->trigger();
    menu->actions().at(2)->trigger();
    dmWKDBControls->pmMessageLog->Menu()->actions().first()->trigger();
    ASSERT_EQ(main.Received.size(), 4u);
    EXPECT_EQ(main.Received[1].first, WM_DELETEOPERATION);
    EXPECT_NEAR(main.Received[1].second.toDouble(), T2, 1e-8);
    EXPECT_EQ(main.Received[2].first, WM_NEWOPERATION);
    EXPECT_EQ(main.Received[3].first, WM_NEWMESSAGE);
    SetMainWindow(nullptr);
    // With no main window registered the double click sends nothing, and the count stays at 4.
    DoubleClick(grid, grid.CellRect(0, grid.Row()).center());
    EXPECT_EQ(main.Received.size(), 4u) << "no main window: nothing sent";
}

// Events that come while a read waits are taken by it; the rows read again
// replace those shown, the current row kept, the newest one followed.
TEST_F(OperationLogEmbedded, ReadAgainKeepsTheCurrentRow) {
    OpenWellsWithOperations();
    TOpLogGrid grid;
    ASSERT_TRUE(JournalsRead());
    TSqlDataSet& log = *dmWKDBControls->tblOpLog;
    ASSERT_EQ(grid.DataRowCount(), 3);
    QString operations = QStringLiteral("OPERATIONLOG");
    const struct {
        const char* Name;
        int At;      // the current row before
        int Expect;  // and after the read
    } cases[] = {
        {"the newest row follows the new one", 3, 4},
        {"another row stays current", 2, 2},
    };
    // Each new row is 0.01 day (14.4 minutes) later than the one before, so no two rows share a
    // time key.
    TDateTime added = T4;
    int rows = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        log.SetRecNo(c.At);
        const QString time = log.FieldByName("OPTIME")->AsString();
        AddOperation(7, added, 1250, 1, 1, {}, {});
        added += 0.01;
        ++rows;
        // Five announcements in a row give at most two reads: one running and one not yet begun,
        // which takes the later announcements.
        for (int i = 0; i < 5; ++i) dmWKDBControls->Notify(seDBChange, &operations);
        EXPECT_LE(dmWKDBControls->OpLogReads(), 2) << "a read not begun takes the later events";
        ASSERT_TRUE(JournalsRead());
        ASSERT_EQ(grid.DataRowCount(), rows);
        // When the newest row was current, the current row moves to the new one: 3 becomes 4.
        // Otherwise the same record stays current, checked by its OPTIME, and it keeps row 2.
        EXPECT_EQ(log.RecNo(), c.Expect);
        EXPECT_EQ(grid.Row(), c.Expect);
        if (c.Expect == c.At) EXPECT_EQ(log.FieldByName("OPTIME")->AsString(), time);
    }
    // Another well becomes current: its rows replace those of the old one.
    RunSql("insert into WELLS (WELLID) values (9)");
    // After the current objects are updated and WELLS is announced, the log holds only well 9's
    // single row, so the old well's rows are gone.
    AddOperation(9, T1, 10, 1, 1, {}, {});
    dmWKDBControls->Notify(seDBChange, &operations);
    Wells->UpdateCurrentObjects();
    QString wells = QStringLiteral("WELLS");
    dmWKDBControls->Notify(seDBChange, &wells);
    ASSERT_TRUE(JournalsRead());
    ASSERT_EQ(grid.DataRowCount(), 1);
    EXPECT_EQ(log.FieldByName("WELLID")->AsInteger(), 9);
}

TEST_F(OperationLogEmbedded, CopiesATimeRangeToTheClipboard) {
    OpenWellsWithOperations();
    TOpLogGrid grid;
    ASSERT_TRUE(JournalsRead());
    struct Case {
        const char* name;
        TDateTime start, stop;
        QString text;
    };
    const QString line1 = DateTimeToStr(T1) + "\tБурение забойным двигателем";
    const QString line2 = DateTimeToStr(T2) + "\tПодъём инструмента";
    const QString line3 = DateTimeToStr(T3) + "\tОжидание";
    const std::vector<Case> cases{
        {"stop time excluded", T1, T3, line1 + "\r\n" + line2},
        {"start time included", T3, T3 + 1, line3},
        {"whole day", T1 - 0.5, T1 + 0.5, line1 + "\r\n" + line2 + "\r\n" + line3},
        {"empty range", T3 + 0.01, T3 + 1, QString()},
        {"other well's day", T1 - 1.5, T1 - 0.5, QString()},
    };
    for (const Case& c : cases) {
        // "old" marks the clipboard so the wait can tell when the copy has come, even when the
        // copy is empty.
        UI->ClipboardData.SetAsText(QStringLiteral("old"));
        ScriptOnce<TdlgSelectTimeRange>(*UI, "TdlgSelectTimeRange", [&c](TdlgSelectTimeRange& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Выбор диапазона времени"));
            // The dialog opens on today from midnight to the next midnight; the script then sets
            // the case's range.
            EXPECT_DOUBLE_EQ(d.StartTime(), double(Trunc(Date()))) << "today from midnight";
            EXPECT_DOUBLE_EQ(d.StopTime(), double(Trunc(Date())) + 1) << "to tomorrow's midnight";
            d.SetStartTime(c.start);
            d.SetStopTime(c.stop);
            d.OKBtn->click();
            return DialogResult(d);
        });
        EXPECT_TRUE(dmWKDBControls->actOpLogCopy->Execute());
        // The rows are read away from the window and copied when they come.
        ASSERT_TRUE(WaitUntil([&] { return UI->ClipboardData.AsText() != QStringLiteral("old"); })) << c.name;
        // Rows within [start, stop) of the current well only, each as its time and operation text
        // joined by a tab, with CRLF between rows. A range holding only well 3's operation
        // therefore copies nothing.
        EXPECT_EQ(UI->ClipboardData.AsText(), c.text) << c.name;
        // The query used for the copy is closed once the text is placed.
        EXPECT_FALSE(dmWKDBControls->iqOpLog->Active()) << c.name;
    }
    // Cancelled: the clipboard stays as it was.
    UI->ClipboardData.SetAsText(QStringLiteral("old"));
    // No script is queued for this dialog, so it ends as cancelled, reads nothing and leaves the
    // marker in place.
    dmWKDBControls->actOpLogCopy->Execute();
    EXPECT_EQ(UI->ClipboardData.AsText(), QStringLiteral("old"));
}

// A host program's changes of operations go to the module's worker; each
// answer comes once, the log shows the database's rows after it, and a
// refusal is told in Russian with nothing stored.
TEST_F(OperationLogEmbedded, AHostsChangesGoThroughTheWorker) {
    OpenWellsWithOperations();
    TOpLogGrid grid;
    ASSERT_TRUE(JournalsRead());
    TdmWKDBControls& m = *dmWKDBControls;
    // Each request is answered through `done` with an error text, which is empty on success. The
    // shared optional outlives the lambda, records the single answer and fails on a second one.
    // The helper then waits for the answer and for the log's read again, so each check sees the
    // new rows.
    const auto change = [&](const std::function<void(TdmWKDBControls::TOpLogDone)>& ask) {
        auto answer = std::make_shared<std::optional<QString>>();
        ask([answer](const QString& error) {
            EXPECT_FALSE(answer->has_value()) << "answered twice";
            *answer = error;
        });
        EXPECT_TRUE(WaitUntil([answer] { return answer->has_value(); })) << "no answer";
        EXPECT_TRUE(JournalsRead());
        return answer->value_or(QStringLiteral("no answer"));
    };
    // Reads well 7's rows through its own connection, ordered by time, with NULL shown as "-", so
    // checks see what is stored and not what the grid holds.
    const auto stored = [] {
        TDataConnection db =
            TDataConnection::OpenFirebird(EmbeddedWellDatabasePath(), WellDatabaseUser, WellDatabasePassword());
        QSqlQuery q = db.Exec("select OPTIME, OPCODE, OPSUBCODE, \"COMMENT\", DEPTH from OPERATIONLOG where WELLID = 7 "
                              "order by OPTIME");
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(DateTimeToStr(QDateTimeToDateTime(q.value(0).toDateTime())), q.value(1).toString(),
                             q.value(2).isNull() ? "-" : q.value(2).toString(), q.value(3).isNull() ? "-" : q.value(3).toString(),
                             q.value(4).isNull() ? "-" : q.value(4).toString());
        return rows;
    };
    const QStringList before = stored();
    ASSERT_EQ(before.size(), 3);

    QVariantMap op{{"WELLID", 7}, {"OPTIME", T4}, {"RUNNO", 2}, {"OPCLASS", 1}, {"OPCODE", 1}};
    // Without an old time the operation is inserted. Sub-code, comment and depth were not given,
    // so they stay NULL.
    EXPECT_EQ(change([&](auto done) { m.PostOperation(op, {}, done); }), "");
    EXPECT_EQ(stored().value(3), DateTimeToStr(T4) + " 1 - - -") << "columns not given stay empty";
    EXPECT_EQ(grid.DataRowCount(), 4);

    op["OPTIME"] = T4 + 1.0 / 1440;
    op["COMMENT"] = QStringLiteral("исправлено");
    op["DEPTH"] = 1250.5;
    // With T4 as the old time, the row at T4 is changed and moved one minute (1/1440 day) later.
    EXPECT_EQ(change([&](auto done) { m.PostOperation(op, T4, done); }), "");
    EXPECT_EQ(stored().value(3), DateTimeToStr(T4 + 1.0 / 1440) + " 1 - исправлено 1250.5");
    EXPECT_EQ(grid.CellText(ColumnOf(grid, "OPTIME"), 3), DateTimeToStr(T4 + 1.0 / 1440));

    // Refused: another operation's time, and a row gone meanwhile; nothing changes.
    const QStringList kept = stored();
    // Inserting at T1 clashes with an existing key. Updating from T4 finds nothing, because the
    // row was moved away from T4. Neither request stores anything.
    op["OPTIME"] = T1;
    EXPECT_EQ(change([&](auto done) { m.PostOperation(op, {}, done); }), SDBDuplicateKey);
    EXPECT_EQ(change([&](auto done) { m.PostOperation(op, T4, done); }),
              QStringLiteral("Этой операции уже нет в базе данных скважин %1.").arg(WellDatabaseName()));
    EXPECT_EQ(stored(), kept);

    // The first delete removes T2 and the log drops to 3 rows. The second delete finds no row and
    // is refused.
    EXPECT_EQ(change([&](auto done) { m.DeleteOperation(7, T2, done); }), "");
    EXPECT_EQ(stored().size(), 3);
    EXPECT_EQ(grid.DataRowCount(), 3);
    EXPECT_EQ(change([&](auto done) { m.DeleteOperation(7, T2, done); }),
              QStringLiteral("Этой операции уже нет в базе данных скважин %1.").arg(WellDatabaseName()));

    // The database lost before the answer: told once, as not known.
    const QString lost = change([&](auto done) {
        m.DeleteOperation(7, T3, done);
        Wells->ConnectionLost(QStringLiteral("Error reading data from the connection"));
    });
    EXPECT_TRUE(lost.contains("неизвестно, записано ли изменение операции")) << lost.toStdString();
    EXPECT_EQ(m.OpLogChanges(), 0);
    // Without the database: told at once.
    EXPECT_TRUE(change([&](auto done) { m.DeleteOperation(7, T3, done); }).contains("не открыта"));
}

TEST_F(OperationLogEmbedded, DatabaseErrorsAndFieldMessagesInRussian) {
    EnsureEmbeddedWellDatabase(EmbeddedWellDatabasePath());
    // The domain and the table are created before the wells are opened, so the module's attachment
    // sees them.
    RunSql("create domain POSITIVE_DEPTH as double precision check (value > 0)");
    RunSql("create table CHECKED_DEPTHS (DEPTH POSITIVE_DEPTH)");
    OpenWellsWithOperations();
    TOpLogGrid grid;
    ASSERT_TRUE(JournalsRead());
    TSqlDataSet& log = *dmWKDBControls->tblOpLog;
    // After hooking, the log's post errors pass through the handler that turns engine errors into
    // the module's messages.
    HookErrorHandlers(dmWKDBControls);
    ASSERT_TRUE(log.OnPostError);
    // The dataset is cancelled on both paths, so it leaves insert state before the next Append.
    const auto postError = [](TDataSet& d) -> QString {
        try {
            d.Post();
        } catch (const EDatabaseError& e) {
            d.Cancel();
            return e.Message();
        }
        d.Cancel();
        return {};
    };

    // A duplicate key.
    log.Append();
    log.FieldByName("WELLID")->SetAsInteger(7);
    log.FieldByName("OPTIME")->SetAsFloat(T1);
    log.FieldByName("OPCLASS")->SetAsInteger(1);
    log.FieldByName("OPCODE")->SetAsInteger(1);
    EXPECT_EQ(postError(log), SDBDuplicateKey);
    // Written without sub-operation and comment: both stay empty, not zero.
    log.Append();
    log.FieldByName("WELLID")->SetAsInteger(7);
    log.FieldByName("OPTIME")->SetAsFloat(T4 + 0.5);
    log.FieldByName("OPCLASS")->SetAsInteger(1);
    log.FieldByName("OPCODE")->SetAsInteger(1);
    log.Post();
    EXPECT_EQ(log.FieldByName("DetailedOperation")->AsString(), QStringLiteral("Бурение ротором"));
    EXPECT_EQ(dmWKDBControls->itOpLog.Connection()
                  .Scalar("select count(*) from OPERATIONLOG where OPTIME = ? and OPSUBCODE is null and "
                          "\"COMMENT\" is null and DEPTH is null",
                          {DateTimeToQDateTime(T4 + 0.5)})
                  .toInt(),
              1);

    // A value the column's domain refuses.
    TSqlDataSet plain;
    // A plain dataset on the module's transaction, with the error handler hooked directly. The
    // domain's check refuses -1, and that refusal becomes SDBInvalidValue.
    plain.Transaction = &dmWKDBControls->itOpLog;
    plain.SelectSQL = {"select * from CHECKED_DEPTHS"};
    plain.InsertSQL = {"insert into CHECKED_DEPTHS (DEPTH) values (:DEPTH)"};
    plain.Open();
    FBErrorHandler->HookErrorHandler(&plain);
    plain.Append();
    plain.FieldByName("DEPTH")->SetAsFloat(-1);
    EXPECT_EQ(postError(plain), SDBInvalidValue);
    // Another database error passes as the engine gave it.
    plain.InsertSQL = {"insert into NO_SUCH_TABLE (X) values (:DEPTH)"};
    // An unknown table is not one of the translated cases, so the engine's text, naming the table,
    // comes through.
    plain.Append();
    plain.FieldByName("DEPTH")->SetAsFloat(1);
    const QString other = postError(plain);
    EXPECT_TRUE(other.contains("NO_SUCH_TABLE")) << other.toStdString();

    // The four field messages.
    const auto message = [](const std::function<void()>& work) -> QString {
        try {
            work();
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    };
    // A 0..10000 range is set for the range message. The append leaves OPTIME empty, so Post
    // reports the required field. Afterwards the row is cancelled and both limits are set back to
    // 0.
    auto* depth = static_cast<TFloatField*>(log.FieldByName("DEPTH"));
    depth->MinValue = 0;
    depth->MaxValue = 10000;
    log.Append();
    log.FieldByName("WELLID")->SetAsInteger(7);
    EXPECT_EQ(message([&] { log.FieldByName("RUNNO")->SetAsString("abc"); }),
              QStringLiteral("'abc' недопустимое целочисленное значение для поля '№ рейса'"));
    EXPECT_EQ(message([&] { depth->SetAsString("x1"); }), QStringLiteral("'x1' недопустимое значение для поля 'Глубина'"));
    EXPECT_EQ(message([&] { depth->SetAsFloat(12000); }),
              QStringLiteral("12000 недопустимое значение для поля 'Глубина'. Допустимый диапазон от 0 до 10000"));
    EXPECT_EQ(message([&] { log.Post(); }), QStringLiteral("Поле 'Время' должно быть заполнено"));
    log.Cancel();
    depth->MinValue = depth->MaxValue = 0;

    // The default display format goes to floating-point fields without one.
    depth->DisplayFormat.clear();
    // Only floating-point fields without a format get the default format; the date-time field
    // keeps an empty format.
    SetDefFloatFmt(dmWKDBControls, "0.000");
    EXPECT_EQ(depth->DisplayFormat, "0.000");
    EXPECT_EQ(log.FieldByName("OPTIME")->DisplayFormat, "") << "date-times are no numbers here";
}

TEST_F(OperationLogEmbedded, WithoutWellDatabaseOrTableTheGridsStayEmpty) {
    {
        TOpLogGrid opLog;
        TMessageLogGrid messages;
        EXPECT_FALSE(dmWKDBControls->tblOpLog->Active()) << "no well database: not opened";
        EXPECT_FALSE(dmWKDBControls->tblLog->Active());
        EXPECT_EQ(opLog.DataRowCount(), 0);
        EXPECT_EQ(messages.DataRowCount(), 0);
        QString operations = QStringLiteral("OPERATIONLOG");
        dmWKDBControls->Notify(seDBChange, &operations);
        EXPECT_FALSE(dmWKDBControls->tblOpLog->Active());
        dmWKDBControls->actEditOperation->Execute();
    }
    // The module is deleted so that the next grid makes a new one against the database created
    // below.
    delete dmWKDBControls;

    // A database whose operation log cannot be read.
    EnsureEmbeddedWellDatabase(EmbeddedWellDatabasePath());
    RunSql("insert into WELLS (WELLID) values (7)");
    RunSql("drop table OPERATIONLOG");
    OpenWells();
    TDebugOutputCapture debug;
    TOpLogGrid grid;
    ASSERT_TRUE(JournalsRead());
    // Making the grid logs its failure once under the "TOpLogGrid.Create: " prefix and leaves the
    // log closed and empty.
    EXPECT_EQ(debug.Count("TOpLogGrid.Create: "), 1) << debug.Lines().join('\n').toStdString();
    EXPECT_FALSE(dmWKDBControls->tblOpLog->Active());
    EXPECT_EQ(grid.DataRowCount(), 0);
}

// The journals' module hears the bus only while a log grid exists; a grid
// that comes after a time without any shows the operations written meanwhile.
TEST_F(OperationLogEmbedded, ModuleListensWhileAGridExistsAndCatchesUpAfter) {
    struct TGroup {
        // The member initializer runs before the constructor body, so the empty service loader is
        // in place before the group is created. The destructor removes the group first and then
        // puts the previous loader back.
        TServiceLoader Previous = SetServiceLoader({[] { return std::vector<TServiceRow>{}; }, nullptr, nullptr});
        TGroup() { SecondaryServices = std::make_unique<TSecondaryServices>(QStringLiteral("G"), false); }
        ~TGroup() {
            SecondaryServices.reset();
            SetServiceLoader(Previous);
        }
    } group;
    OpenWellsWithOperations();
    const int listeners = SecondaryServices->Notifier()->Count();
    QString operations = QStringLiteral("OPERATIONLOG");
    {
        TOpLogGrid grid;
        TMessageLogGrid messages;
        // Two grids add one listener, so the module registers once however many grids exist.
        EXPECT_EQ(SecondaryServices->Notifier()->Count(), listeners + 1);
        ASSERT_TRUE(JournalsRead());
        AddOperation(7, T4, 1250, 1, 2, {}, {});
        SecondaryServices->NotifyServices(seDBChange, &operations);
        ASSERT_TRUE(JournalsRead());
        EXPECT_EQ(grid.DataRowCount(), 4) << "a change heard while the grid shows the log";
    }
    // The last grid gone removes the listener, but the module and its open log remain.
    EXPECT_EQ(SecondaryServices->Notifier()->Count(), listeners);
    ASSERT_NE(dmWKDBControls, nullptr);
    ASSERT_TRUE(dmWKDBControls->tblOpLog->Active());
    AddOperation(7, T4 + 1, 1260, 1, 2, {}, {});
    SecondaryServices->NotifyServices(seDBChange, &operations);
    ASSERT_TRUE(JournalsRead());
    // With no listener, the announcement is not heard and the log keeps 4 records. A grid made
    // afterwards reads again and shows the fifth.
    EXPECT_EQ(dmWKDBControls->tblOpLog->RecordCount(), 4) << "heard with no grid";
    {
        TMessageLogGrid messages;
        ASSERT_TRUE(JournalsRead());
        EXPECT_EQ(dmWKDBControls->tblOpLog->RecordCount(), 5) << "missed while no grid listened";
        EXPECT_EQ(SecondaryServices->Notifier()->Count(), listeners + 1);
    }
}

TEST_F(OperationLogEmbedded, MessageLogFollowsEveryReload) {
    OpenWellsWithOperations();
    RunSql("insert into LOG (WELLID, RECORDTIME, RUNNO, DEPTH, MESSAGEID, MESSAGETEXT) values (7, ?, 2, 1200.5, 1, 'первое')",
           {T1});
    // The well module reads the message log again before the grid exists, so the grid opens on the
    // inserted message.
    Wells->ReloadLog();
    TMessageLogGrid grid;
    ASSERT_TRUE(JournalsRead());
    EXPECT_EQ(VisibleTitles(grid), QStringList({"Время", "№ рейса", "Глубина", "Текст"}));
    ASSERT_EQ(grid.DataRowCount(), 1);
    EXPECT_EQ(grid.CellText(ColumnOf(grid, "RECORDTIME"), 0), DateTimeToStr(T1));
    EXPECT_EQ(grid.CellText(ColumnOf(grid, "MESSAGETEXT"), 0), QStringLiteral("первое"));
    EXPECT_EQ(grid.PopupMenu(), dmWKDBControls->pmMessageLog);

    // Written by another workstation: shown when the well module reads the log again.
    RunSql("insert into LOG (WELLID, RECORDTIME, MESSAGEID, MESSAGETEXT) values (7, ?, 1, 'второе')", {T2});
    // A row from another connection stays unseen until ReloadLog. After the reload the current row
    // follows the newest message.
    EXPECT_EQ(grid.DataRowCount(), 1);
    Wells->ReloadLog();
    ASSERT_TRUE(JournalsRead());
    ASSERT_EQ(grid.DataRowCount(), 2);
    EXPECT_EQ(grid.Row(), 2) << "at the newest message";
    // Written by this program.
    Wells->LogMessage(1, 2, 3, QStringLiteral("третье"));
    ASSERT_TRUE(JournalsRead());
    ASSERT_EQ(grid.DataRowCount(), 3);
    EXPECT_EQ(grid.CellText(ColumnOf(grid, "MESSAGETEXT"), 2), QStringLiteral("третье"));

    // Double click asks the main window for a new message.
    TRecordingWindow main;
    SetMainWindow(&main);
    DoubleClick(grid);
    ASSERT_EQ(main.Received.size(), 1u);
    EXPECT_EQ(main.Received[0].first, WM_NEWMESSAGE);
}

// A number cut at its left reads as another number: both grids show every digit.
TEST_F(OperationLogEmbedded, LogGridsShowWholeNumbers) {
    OpenWellsWithOperations();
    // The extremes of a 32-bit integer and doubles with many digits, in both logs. Each must show
    // in full in the last data row.
    RunSql("insert into LOG (WELLID, RECORDTIME, RUNNO, DEPTH, MESSAGEID, MESSAGETEXT) values (7, ?, 2147483647, "
           "98765432.25, 1, 'x')",
           {T4});
    RunSql("insert into OPERATIONLOG (WELLID, OPTIME, DEPTH, RUNNO, OPCLASS, OPCODE) values (7, ?, -12345678.5, "
           "-2147483648, 1, 2)",
           {DateTimeToQDateTime(T4)});
    Wells->ReloadLog();
    TMessageLogGrid messages;
    TOpLogGrid operations;
    ASSERT_TRUE(JournalsRead());
    const struct {
        TDBGrid* Grid;
        const char* Field;
        QString Text;
    } cells[] = {
        {&messages, "RUNNO", "2147483647"},
        {&messages, "DEPTH", "98765432.25"},
        {&operations, "RUNNO", "-2147483648"},
        {&operations, "DEPTH", "-12345678.5"},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.Field);
        TDBGrid& grid = *c.Grid;
        ASSERT_GT(grid.DataRowCount(), 0);
        const int col = ColumnOf(grid, c.Field);
        ASSERT_GE(col, 0);
        EXPECT_EQ(grid.CellText(col, grid.DataRowCount() - 1), c.Text);
        // The cell keeps 2 pixels each side of its text.
        EXPECT_GE(grid.ColWidths(col), grid.fontMetrics().horizontalAdvance(c.Text) + 4);
    }
}

TEST_F(OperationLogEmbedded, FormWithHintPanelAndBothGridsRoundTrips) {
    OpenWellsWithOperations();
    InitWKControls();
    TForm form;
    form.SetName(QStringLiteral("fmJournals"));
    auto* hints = new TfrHintPanel(&form);
    hints->SetName(QStringLiteral("frHintPanel1"));
    hints->SetParentWidget(&form);
    auto* opLog = new TOpLogGrid(&form);
    opLog->SetName(QStringLiteral("OpLogGrid1"));
    opLog->SetParentWidget(&form);
    opLog->SetHeight(150);
    auto* messages = new TMessageLogGrid(&form);
    messages->SetName(QStringLiteral("MessageLogGrid1"));
    messages->SetParentWidget(&form);
    ASSERT_TRUE(JournalsRead());

    // Setup: bevel and alignment through the splitter dialog.
    ScriptOnce<TdlgSetupSplitter>(*UI, "TdlgSetupSplitter", [](TdlgSetupSplitter& d) {
        EXPECT_EQ(d.cbBeveled->text(), QStringLiteral("Объемный"));
        EXPECT_TRUE(d.cbBeveled->isChecked());
        d.cbBeveled->setChecked(false);
        d.frAlign->SetCtlAlign(TControl::alClient);
        d.OKBtn->click();
        return DialogResult(d);
    });
    messages->Setup();
    EXPECT_FALSE(messages->Ctl3D());
    EXPECT_EQ(messages->Align(), TControl::alClient);
    // Cancelled, so the operation grid keeps its top alignment despite the script's choice.
    ScriptOnce<TdlgSetupSplitter>(*UI, "TdlgSetupSplitter", [](TdlgSetupSplitter& d) {
        d.frAlign->SetCtlAlign(TControl::alBottom);
        d.CancelBtn->click();
        return DialogResult(d);
    });
    opLog->Setup();
    EXPECT_EQ(opLog->Align(), TControl::alTop) << "cancelled";

    // The text holds no columns, because the grids take their columns from the module. After
    // loading, the operation grid shows the same 3 rows and titles, and writing the loaded form
    // out again gives the same text.
    const QString text = ComponentToString(&form);
    EXPECT_FALSE(text.contains("Columns")) << "the columns come from the data module";
    EXPECT_TRUE(text.contains("Ctl3D = False")) << text.toStdString();
    std::unique_ptr<TComponentBase> again(StringToComponent(text, nullptr));
    ASSERT_TRUE(again);
    auto* readOpLog = again->FindComponentAs<TOpLogGrid>("OpLogGrid1");
    auto* readMessages = again->FindComponentAs<TMessageLogGrid>("MessageLogGrid1");
    ASSERT_TRUE(readOpLog && readMessages) << text.toStdString();
    EXPECT_TRUE(again->FindComponentAs<TfrHintPanel>("frHintPanel1"));
    EXPECT_EQ(readOpLog->Align(), TControl::alTop);
    EXPECT_TRUE(readOpLog->Ctl3D());
    EXPECT_EQ(readMessages->Align(), TControl::alClient);
    EXPECT_FALSE(readMessages->Ctl3D());
    EXPECT_EQ(readOpLog->DataRowCount(), 3);
    EXPECT_EQ(VisibleTitles(*readOpLog), VisibleTitles(*opLog));
    EXPECT_EQ(ComponentToString(again.get()), text);

    // What the driller sees: the operations over the messages.
    const QString dir = qEnvironmentVariable("WK_TEST_ARTIFACTS");
    // An image is saved only when WK_TEST_ARTIFACTS names a directory.
    if (!dir.isEmpty()) {
        form.SetBounds(0, 0, 760, 360);
        QDir().mkpath(dir);
        form.grab().save(dir + QStringLiteral("/OperationLog.png"));
    }
}

// A well with a long history, its journals on a form as a desktop brings it
// back (made at its stored size, then shown): both grids open at their newest
// rows, the last one at the bottom and the grid filled above it.
class WellJournals : public OperationLogEmbedded {};

TEST_F(WellJournals, OpenShowingTheirLastRows) {
    constexpr int Rows = 5000;
    const TDateTime first = EncodeDate(2026, 11, 1);
    EnsureEmbeddedWellDatabase(EmbeddedWellDatabasePath());
    RunSql("insert into WELLS (WELLID) values (7)");
    // A minute apart, written in one statement.
    RunSql("execute block (N integer = ?, T0 timestamp = ?, D0 double precision = ?) as\n"
           "declare i integer = 0;\n"
           "begin\n"
           "  while (i < N) do begin\n"
           "    insert into OPERATIONLOG (WELLID, OPTIME, DEPTH, RUNNO, OPCLASS, OPCODE)\n"
           "      values (7, dateadd(:i minute to :T0), 1000 + :i * 0.25, 2, 1, 2);\n"
           "    insert into LOG (WELLID, RECORDTIME, RUNNO, DEPTH, MESSAGEID, MESSAGETEXT)\n"
           "      values (7, :D0 + :i / 1440.0e0, 2, 1000 + :i * 0.25, 1, 'сообщение ' || :i);\n"
           "    i = i + 1;\n"
           "  end\n"
           "end",
           {Rows, DateTimeToQDateTime(first), first});
    OpenWells();
    ASSERT_EQ(Wells->FCurrentWell, 7);
    InitWKControls();
    // Form text as a stored desktop holds it, with CRLF line ends and the two grids' sizes.
    // Loading it makes the grids at those sizes before the widget is shown.
    const QString form =
        "object fmJournals: TWKPanel\r\n"
        "  Width = 760\r\n"
        "  Height = 640\r\n"
        "  object OpLog: TOpLogGrid\r\n"
        "    Height = 330\r\n"
        "  end\r\n"
        "  object Messages: TMessageLogGrid\r\n"
        "    Top = 330\r\n"
        "    Height = 290\r\n"
        "  end\r\n"
        "end\r\n";
    std::unique_ptr<TComponentBase> root(StringToComponent(form, nullptr));
    ASSERT_TRUE(root);
    auto* widget = qobject_cast<QWidget*>(root->Self());
    ASSERT_TRUE(widget);
    widget->show();
    ASSERT_TRUE(JournalsRead());
    QCoreApplication::processEvents();
    const struct {
        const char* Name;
        const char* TimeField;
        QString Newest;
    } grids[] = {
        {"OpLog", "OPTIME", DateTimeToStr(first + (Rows - 1) / 1440.0)},
        {"Messages", "RECORDTIME", DateTimeToStr(first + (Rows - 1) / 1440.0)},
    };
    for (const auto& g : grids) {
        SCOPED_TRACE(g.Name);
        auto* grid = root->FindComponentAs<TDBGrid>(g.Name);
        ASSERT_TRUE(grid);
        ASSERT_EQ(grid->DataRowCount(), Rows);
        // Row() counts the title row as 0, so row Rows is the last data row. CellText's data rows
        // start at 0, so that row is Rows - 1 there.
        EXPECT_EQ(grid->Row(), Rows) << "the newest row is the current one";
        EXPECT_EQ(grid->CellText(ColumnOf(*grid, g.TimeField), Rows - 1), g.Newest);
        // The last row is the last one shown, at the bottom, and rows fill the grid above it.
        const int shown = grid->VisibleRowCount();
        // The top row plus the visible rows ends exactly at the last row, so that row is the last
        // one shown.
        EXPECT_EQ(grid->TopRow() + shown - 1, Rows);
        const QRect last = grid->CellRect(ColumnOf(*grid, g.TimeField), Rows);
        ASSERT_FALSE(last.isEmpty());
        // Less than one row height plus a grid line below the last row means no empty row's worth
        // of space at the bottom. More than 10 rows shown means the rows fill the grid above it.
        EXPECT_LT(grid->ClientRect().bottom() - last.bottom(), grid->DefaultRowHeight() + grid->GridLineWidth())
            << "empty space below the last row";
        EXPECT_GT(shown, 10);
    }
    const QString dir = qEnvironmentVariable("WK_TEST_ARTIFACTS");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        widget->grab().save(dir + QStringLiteral("/WellJournalsOpenAtTheirLastRows.png"));
    }
}

}  // namespace
