// The statistics frame and its edit dialog offscreen, every dialog scripted
// through the UI services, on the embedded well database.
#include "TubingStatSupport.h"

#include "DBGrids.h"
#include "DebugOutput.h"
#include "Forms.h"
#include "Menus.h"
#include "ModalDialogs.h"
#include "ScrollBarDrag.h"
#include "Numfield.h"
#include "StringGrid.h"
#include "WKHints.h"
#include "WKFormText.h"
#include "dlg_SetupTubingStatFrame.h"
#include "dlg_TubingStatEdit.h"
#include "fr_Align.h"
#include "fr_TubingStat.h"
#include "MainThreadWatch.h"
#include "StallingRelay.h"
#include "TestFirebirdServer.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QWheelEvent>

namespace {

class TubingStatFrame : public TubingStatFixture {
protected:
    // Three rows: elements 1 and 2 with drilling and common hours, and an assembly row.
    void ThreeRows(const QString& database = EmbeddedWellDatabasePath()) {
        RunSql({"insert into TUBINGSTAT (WELLID, STARTTIME, RUNNO, ITEMNO, SUBITEMNO, ISBHA, ITEMMODEL, SUMWEIGHT, "
                "SURVEYDEPTH, SENSORDEPTH, COMMONTIME, DRILLTIME) values (1, timestamp '2026-12-08 06:00:00', 1, 1, 0, 0, "
                "'ТБПК-127', 300, 9.5, 100, 1.5, 1)",
                "insert into TUBINGSTAT (WELLID, STARTTIME, RUNNO, ITEMNO, SUBITEMNO, ISBHA, ITEMMODEL, SUMWEIGHT, "
                "COMMONTIME, DRILLTIME) values (1, timestamp '2026-12-08 07:30:00', 1, 2, 0, 0, 'ТБПК-127', 600, 0.25, 0)",
                "insert into TUBINGSTAT (WELLID, STARTTIME, RUNNO, ISBHA, ITEMMODEL, SUMWEIGHT, COMMONTIME) values (1, "
                "timestamp '2026-12-08 08:00:00', 1, 1, 'Долото', 0, 2)"},
               database);
    }
    // The well database on a private Firebird server, reached through a relay
    // on the loopback, in place of the embedded file: well 1 and run 1 are
    // written there, then the well module opens it. False when no server is
    // installed.
    bool OnServer() {
        if (!FirebirdServerInstalled()) return false;
        Wells.reset();
        Server = std::make_unique<TTestFirebirdServer>();
        Server->Start();
        if (HasFatalFailure()) return false;
        Relay = std::make_unique<TStallingRelay>(Server->Port());
        EXPECT_NE(Relay->Port(), 0);
        ServerDatabase = Server->Address() + ":Boremont";
        RunSql({"insert into WELLS values (1)", "insert into RUNS (WELLID, RUNNO, CLOSED, KELLYLENGTH) values (1, 1, 0, 12)"},
               ServerDatabase);
        TdmWells::SetRemoteComputerName(QStringLiteral("127.0.0.1/%1").arg(Relay->Port()));
        Wells = std::make_unique<TdmWells>();
        Wells->UpdateCurrentObjects();
        EXPECT_TRUE(Wells->Connected());
        return Wells->Connected();
    }
    void TearDown() override {
        // The modules leave the server before it stops.
        Service.reset();
        Wells.reset();
        Relay.reset();
        Server.reset();
        if (!ServerDatabase.isEmpty()) TdmWells::SetRemoteComputerName("");
        TubingStatFixture::TearDown();
    }
    // The edit dialog shown for the current row, as the frame's command shows it: Script runs it.
    void EditInWindow(TfrTubingStat& f, const std::function<void(TdlgTubingStatEdit&)>& Script) {
        UI->ScriptDialogOnce("TdlgTubingStatEdit", [&](QObject* o) {
            auto& d = *static_cast<TdlgTubingStatEdit*>(o);
            d.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            Script(d);
            d.hide();
            return DialogResult(d);
        });
        f.actEdit->trigger();
    }
    // A click on a widget of a shown dialog, given to its window as the window system gives it.
    static void ClickInWindow(QWidget& w) {
        QWidget* top = w.window();
        ASSERT_NE(top->windowHandle(), nullptr);
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w.mapTo(top, w.rect().center()));
    }

    std::unique_ptr<TTestFirebirdServer> Server;
    std::unique_ptr<TStallingRelay> Relay;
    QString ServerDatabase;
    std::unique_ptr<TfrTubingStat> Frame() {
        auto f = std::make_unique<TfrTubingStat>();
        f->resize(900, 300);
        f->ActionUpdate();
        return f;
    }
    int Column(TfrTubingStat& f, const QString& field) {
        for (int i = 0; i < f.grTubingStat->Columns()->Count(); ++i)
            if (f.grTubingStat->Column(i)->FieldName() == field) return i;
        return -1;
    }
    void SaveImage(QWidget& w, const QString& name) {
        const QString dir = qEnvironmentVariable("WK_TEST_ARTIFACTS");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        w.grab().save(dir + "/" + name + ".png");
    }
    // OK pressed: the dialog's result once the save is answered.
    static int Answered(TdlgTubingStatEdit& d) {
        EXPECT_TRUE(WaitUntil([&d] { return !d.Saving(); }, std::chrono::seconds(60))) << "the save was not answered";
        return DialogResult(d);
    }
    static QList<QAction*> Actions(TfrTubingStat& f) {
        return {f.actCopy, f.actCopyAll, f.actCopyAllTubing, f.actEdit, f.actDelete};
    }
};

TEST_F(TubingStatFrame, ColumnsRowsAndSums) {
    ThreeRows();
    Start();
    auto f = Frame();
    TDBGrid& g = *f->grTubingStat;
    const QStringList titles{"Начало", "Глубина", "№ рейса", "№ элемента", "№ сегмента", "КНБК", "Типоразмер",
                             "Глубина по свечам", "Суммарный вес", "Общее время", "Циркуляция", "Бурение",
                             "Бурение слайдом", "Бурение ротором", "Наращивание", "Подъём", "Спуск"};
    ASSERT_EQ(g.Columns()->Count(), 17);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(g.Column(i)->TitleText(), titles[i]) << i;
    ASSERT_EQ(g.DataRowCount(), 3);
    EXPECT_EQ(g.CellText(0, 0), "08.12.2026 06:00:00");
    EXPECT_EQ(g.CellText(1, 0), "100");
    EXPECT_EQ(g.CellText(7, 0), "9.5");
    EXPECT_EQ(g.CellText(9, 0), "1:30:00");
    EXPECT_EQ(g.CellText(5, 2), "Да");
    EXPECT_EQ(g.CellText(3, 2), "");
    // The strip: each time column's sum under it, nothing under the others.
    TStringGrid& s = *f->sgSumTimings;
    EXPECT_EQ(s.ColCount(), 17);
    EXPECT_EQ(s.Cells(9, 0), "3:45:00");
    EXPECT_EQ(s.Cells(11, 0), "1:00:00");
    EXPECT_EQ(s.Cells(16, 0), "0:00:00");
    EXPECT_EQ(s.Cells(0, 0), "");
    EXPECT_EQ(s.Cells(6, 0), "");
    for (int i = 0; i < 17; ++i) EXPECT_EQ(s.ColWidths(i), g.ColWidths(i)) << i;
    for (QAction* a : Actions(*f)) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    EXPECT_EQ(f->pmTubingStat->DefaultItem(), f->actEdit);
    SaveImage(*f, "TubingStatFrame");

    // A moved column carries its sum; a resize reaches the strip on mouse-up.
    g.MoveColumn(9, 0);
    EXPECT_EQ(g.Column(0)->FieldName(), "VSL_COMMONTIME");
    EXPECT_EQ(s.Cells(0, 0), "3:45:00");
    EXPECT_EQ(s.Cells(1, 0), "");
    EXPECT_EQ(g.CellText(0, 0), "1:30:00");
    g.SetColWidths(3, 150);
    f->grTubingStatMouseUp();
    EXPECT_EQ(s.ColWidths(3), 150);
    // Scrolling sideways scrolls the strip once the grid paints.
    g.SetLeftCol(5);
    f->grab();
    EXPECT_EQ(s.LeftCol(), 5);
    // The sums grow with every step the service accounts (eleven here), written or not.
    Run(3, 1000, 12);
    f->ActionUpdate();
    EXPECT_EQ(s.Cells(0, 0), "3:45:11");
}

// On a form 640 pixels wide the columns past "Глубина по свечам" lie beyond
// the edge: the grid's bar, dragged by the mouse, brings the last one into
// view, and each sum of the strip (which has no bars) stays under its column.
TEST_F(TubingStatFrame, ANarrowFrameReachesItsLastColumnWithItsSum) {
    ThreeRows();
    Start();
    auto f = Frame();
    f->resize(640, 300);
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    TDBGrid& g = *f->grTubingStat;
    TStringGrid& s = *f->sgSumTimings;
    const QScrollBar* bar = g.HorzScrollBar();
    ASSERT_FALSE(bar->isHidden());
    EXPECT_TRUE(s.HorzScrollBar()->isHidden());
    EXPECT_TRUE(s.VertScrollBar()->isHidden());
    EXPECT_FALSE(g.ClientRect().contains(g.CellRect(16, 1)));

    DragThumbToEnd(*bar);
    EXPECT_EQ(g.LeftCol(), bar->maximum());
    EXPECT_TRUE(g.ClientRect().contains(g.CellRect(16, 1)));
    EXPECT_EQ(g.Column(16)->TitleText(), "Спуск");
    EXPECT_EQ(s.LeftCol(), g.LeftCol());
    for (int c = g.LeftCol(); c < 17; ++c) {
        SCOPED_TRACE(c);
        const QRect column = g.CellRect(c, 1).translated(g.pos()), sum = s.CellRect(c, 0).translated(s.pos());
        EXPECT_EQ(sum.left(), column.left());
        EXPECT_EQ(sum.width(), column.width());
    }
    EXPECT_EQ(s.Cells(16, 0), "0:00:00");
    SaveImage(*f, "TubingStatFrameScrolledToItsLastColumn");
}

TEST_F(TubingStatFrame, WithoutTheModuleEverythingIsDisabled) {
    ThreeRows();
    auto f = Frame();
    EXPECT_EQ(f->grTubingStat->DataRowCount(), 0);
    for (QAction* a : Actions(*f)) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    f->grTubingStatDblClick();
    EXPECT_TRUE(UI->ShownDialogs.isEmpty());
    // The module that comes later is found, and going again leaves the frame empty.
    Start();
    f->ActionUpdate();
    EXPECT_EQ(f->grTubingStat->DataRowCount(), 3);
    EXPECT_TRUE(f->actEdit->isEnabled());
    Service.reset();
    f->ActionUpdate();
    EXPECT_EQ(f->grTubingStat->DataRowCount(), 0);
    for (QAction* a : Actions(*f)) EXPECT_FALSE(a->isEnabled());
}

// The well database is lost: the grid empties, and so does the strip under
// it; the workstation, not writing, is told once that the database is away.
// Opened again, rows and sums come back together.
TEST_F(TubingStatFrame, SumsFollowTheGridWhenTheDatabaseIsLost) {
    Hints().ClearHints();
    ThreeRows();
    Start();
    auto f = Frame();
    TStringGrid& s = *f->sgSumTimings;
    ASSERT_EQ(f->grTubingStat->DataRowCount(), 3);
    ASSERT_EQ(s.Cells(9, 0), "3:45:00");

    Wells->ConnectionLost(QStringLiteral("Error reading data from the connection"));
    QCoreApplication::processEvents();
    for (int k = 0; k < 2; ++k) f->ActionUpdate();
    EXPECT_EQ(f->grTubingStat->DataRowCount(), 0);
    for (int i = 0; i < s.ColCount(); ++i) EXPECT_EQ(s.Cells(i, 0), "") << i;
    for (QAction* a : Actions(*f)) EXPECT_FALSE(a->isEnabled());
    ASSERT_EQ(Hints().GetCount(), 1);
    EXPECT_TRUE(Hints().GetHint(0).Message.contains("статистика по свечам не показывается"))
        << Hints().GetHint(0).Message.toStdString();
    SaveImage(*f, "TubingStatFrameDatabaseLost");

    Wells->Reconnect();
    Settle();
    f->ActionUpdate();
    EXPECT_EQ(f->grTubingStat->DataRowCount(), 3);
    EXPECT_EQ(s.Cells(9, 0), "3:45:00");
    // Lost again: told again, once.
    Wells->ConnectionLost(QStringLiteral("Error reading data from the connection"));
    QCoreApplication::processEvents();
    f->ActionUpdate();
    EXPECT_EQ(s.Cells(9, 0), "");
    EXPECT_EQ(Hints().GetCount(), 2);
    Hints().ClearHints();
}

TEST_F(TubingStatFrame, CopiesAndDeleteGoThroughTheUIServices) {
    ThreeRows();
    Start();
    auto f = Frame();
    f->actCopy->trigger();
    EXPECT_EQ(UI->ClipboardData.AsText().count("\r\n"), 2);
    f->actCopyAll->trigger();
    EXPECT_EQ(UI->ClipboardData.AsText().count("\r\n"), 4);
    f->actCopyAllTubing->trigger();
    EXPECT_EQ(UI->ClipboardData.AsText().count("\r\n"), 3);  // stands 1 and 2

    UI->MessageResults = {mrCancel};
    f->actDelete->trigger();
    EXPECT_EQ(Stored().size(), 3u);
    EXPECT_EQ(UI->Messages.value(0), "Вы действительно хотите удалить запись статистики?");
    dmTubingStat()->dsTubingStat.First();
    UI->MessageResults = {mrOk};
    f->actDelete->trigger();
    Settle();
    ASSERT_EQ(Stored().size(), 2u);
    EXPECT_EQ(Stored()[0].ItemNo, QVariant(2));
    EXPECT_EQ(f->grTubingStat->DataRowCount(), 2);
    EXPECT_EQ(f->sgSumTimings->Cells(9, 0), "2:15:00");
}

// A cell of the time grid (column -1: both numbers) filled with a text, and the message OK gives.
struct TEditCase {
    const char* Name;
    int Col, Row;
    const char* Text;
    const char* Message;
};

TEST_F(TubingStatFrame, EditChecksKeepTheDialogOpenAndWriteNothing) {
    ThreeRows();
    Start();
    auto f = Frame();
    const TEditCase cases[] = {
        {"minutes 60", 2, 3, "60", "Значение параметра \"минуты\" для операции \"Бурение\" должно быть >= 0 и < 60"},
        {"hours -1", 1, 1, "-1", "Значение параметра \"часы\" для операции \"Общее время\" должно быть >= 0"},
        {"seconds not a number", 3, 8, "x", "Значение параметра \"секунды\" для операции \"Спуск\" должно быть числом"},
        {"hours not whole", 1, 2, "1.5", "Значение параметра \"часы\" для операции \"Циркуляция\" должно быть числом"},
        {"both numbers 0", -1, -1, "", "Неверный номер свечи или трубки"},
    };
    const auto before = Stored();
    for (const TEditCase& c : cases) {
        SCOPED_TRACE(c.Name);
        UI->Messages.clear();
        bool stayedOpen = false;
        UI->ScriptDialogOnce("TdlgTubingStatEdit", [&](QObject* o) {
            auto* d = static_cast<TdlgTubingStatEdit*>(o);
            if (c.Col < 0) {
                d->neItemNo->setText("0");
                d->neSubItemNo->setText("0");
            } else {
                d->sgTimings->SetCells(c.Col, c.Row, QString::fromUtf8(c.Text));
            }
            d->btnOK->click();
            stayedOpen = DialogResult(*d) == mrCancel;
            if (c.Col >= 0) EXPECT_EQ(d->sgTimings->Col(), c.Col);
            d->btnCancel->click();
            return DialogResult(*d);
        });
        dmTubingStat()->dsTubingStat.First();
        f->actEdit->trigger();
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(UI->Messages, QStringList{QString::fromUtf8(c.Message)});
    }
    const auto after = Stored();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].Times, before[i].Times);
    // A number field's own limit.
    UI->Messages.clear();
    UI->ScriptDialogOnce("TdlgTubingStatEdit", [&](QObject* o) {
        auto* d = static_cast<TdlgTubingStatEdit*>(o);
        d->neItemNo->setText("301");
        d->btnOK->click();
        d->btnCancel->click();
        return DialogResult(*d);
    });
    f->actEdit->trigger();
    ASSERT_EQ(UI->Messages.size(), 1);
    EXPECT_TRUE(UI->Messages[0].contains("300"));
}

TEST_F(TubingStatFrame, EditShowsAndSavesTheRow) {
    ThreeRows();
    Start();
    auto f = Frame();
    QStringList shown;
    UI->ScriptDialogOnce("TdlgTubingStatEdit", [&](QObject* o) {
        auto* d = static_cast<TdlgTubingStatEdit*>(o);
        for (int c = 1; c <= 3; ++c) shown << d->sgTimings->Cells(c, 1);
        shown << d->neItemNo->text() << d->neSubItemNo->text() << d->edItemModel->text() << d->neSurveyDepth->text()
              << d->dtpStartTime->time().toString("HH:mm:ss");
        d->sgTimings->SetCells(2, 7, "15");  // pulling out: 15 minutes
        d->btnOK->click();
        return Answered(*d);
    });
    dmTubingStat()->dsTubingStat.First();
    f->grTubingStatDblClick();
    Settle();
    EXPECT_EQ(shown, QStringList({"01", "30", "00", "1", "0", "ТБПК-127", "9.5", "06:00:00"}));
    EXPECT_TRUE(UI->Messages.isEmpty());
    auto rows = Stored();
    EXPECT_EQ(rows[0].Times[0], 1.5);  // saved back exactly
    EXPECT_EQ(rows[0].Times[2], 1.0);
    EXPECT_EQ(rows[0].Times[6], 0.25);
    EXPECT_EQ(f->sgSumTimings->Cells(15, 0), "0:15:00");

    // The assembly flag: numbers put aside and back, saved as empty numbers.
    UI->ScriptDialogOnce("TdlgTubingStatEdit", [&](QObject* o) {
        auto* d = static_cast<TdlgTubingStatEdit*>(o);
        d->cbIsBHA->setChecked(true);
        EXPECT_EQ(d->neItemNo->text(), "");
        EXPECT_FALSE(d->neItemNo->isEnabled());
        d->cbIsBHA->setChecked(false);
        EXPECT_EQ(d->neItemNo->text(), "2");
        d->cbIsBHA->setChecked(true);
        d->btnOK->click();
        return Answered(*d);
    });
    dmTubingStat()->dsTubingStat.Locate({"ITEMNO"}, {2});
    f->actEdit->trigger();
    EXPECT_TRUE(UI->Messages.isEmpty());
    rows = Stored();
    EXPECT_TRUE(rows[1].ItemNo.isNull());
    EXPECT_TRUE(rows[1].SubItemNo.isNull());
    EXPECT_EQ(rows[1].IsBHA, 1);

    // A start time that another row has: the save is refused, the dialog stays open.
    UI->ScriptDialogOnce("TdlgTubingStatEdit", [&](QObject* o) {
        auto* d = static_cast<TdlgTubingStatEdit*>(o);
        d->dtpStartTime->setTime(QTime(6, 0, 0));
        d->btnOK->click();
        const int stayed = Answered(*d);
        d->btnCancel->click();
        return stayed == mrCancel ? DialogResult(*d) : mrOk;
    });
    dmTubingStat()->dsTubingStat.Last();
    f->actEdit->trigger();
    EXPECT_EQ(UI->Messages, QStringList{"Запись с таким начальным временем уже существует"});
    EXPECT_EQ(Stored().size(), 3u);
}

// The rows on a server reached over a slow link (200 ms each way, 30 KB/s):
// a save from the dialog and a delete wait on the module's worker while the
// main thread goes on; the dialog says it is saving and neither Escape, its
// close box nor Cancel ends it; each answer brings the database's rows and
// sums to the frame, and the database holds exactly what the user did.
TEST_F(TubingStatFrame, EditAndDeleteLeaveTheMainThreadFree) {
    if (!OnServer()) {
        if (HasFailure()) return;
        GTEST_SKIP() << "The Firebird server (firebird3.0-server) is not installed.";
    }
    ThreeRows(ServerDatabase);
    Start();
    auto f = Frame();
    f->show();
    ASSERT_EQ(f->grTubingStat->DataRowCount(), 3);
    TdmTubingStat& m = *dmTubingStat();
    Relay->SetLink(200, 30000);
    TMainThreadWatch watch;

    ASSERT_TRUE(m.dsTubingStat.Locate({"ITEMNO"}, {2}));
    EditInWindow(*f, [&](TdlgTubingStatEdit& d) {
        d.sgTimings->SetCells(2, 7, "15");  // pulling out: 15 minutes
        ClickInWindow(*d.btnOK);
        SaveImage(d, "TubingStatEditSaving");
        EXPECT_TRUE(d.Saving());
        EXPECT_TRUE(d.lbSaving->isVisible());
        EXPECT_FALSE(d.btnOK->isEnabled());
        EXPECT_FALSE(d.btnCancel->isEnabled());
        QTest::keyClick(d.windowHandle(), Qt::Key_Escape);
        d.close();
        EXPECT_TRUE(d.isVisible()) << "the dialog ended while saving";
        EXPECT_TRUE(WaitUntil([&] { return !d.Saving(); }, std::chrono::seconds(60)));
        EXPECT_EQ(DialogResult(d), mrOk);
        EXPECT_FALSE(d.isVisible());
    });
    Settle();
    EXPECT_TRUE(UI->Messages.isEmpty()) << UI->Messages.join('\n').toStdString();
    EXPECT_EQ(f->sgSumTimings->Cells(15, 0), "0:15:00");

    ASSERT_TRUE(m.dsTubingStat.Locate({"ITEMNO"}, {1}));
    UI->MessageResults = {mrOk};
    f->actDelete->trigger();
    // The row goes when the database answers; no second change meanwhile.
    EXPECT_EQ(f->grTubingStat->DataRowCount(), 3);
    EXPECT_FALSE(f->actDelete->isEnabled());
    EXPECT_FALSE(f->actEdit->isEnabled());
    Settle();
    EXPECT_EQ(f->grTubingStat->DataRowCount(), 2);
    EXPECT_EQ(f->sgSumTimings->Cells(9, 0), "2:15:00");
    EXPECT_TRUE(f->actDelete->isEnabled());
    EXPECT_LT(watch.Longest(), 500) << "the main thread stood still (ms)";
    EXPECT_EQ(UI->Messages, QStringList{"Вы действительно хотите удалить запись статистики?"});

    const std::vector<TStoredRow> rows = Stored(1, ServerDatabase);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0].Start, At(1.5 * 3600), 1e-8);
    EXPECT_EQ(rows[0].ItemNo, QVariant(2));
    EXPECT_DOUBLE_EQ(rows[0].Times[6], 0.25);
    EXPECT_DOUBLE_EQ(rows[0].Times[0], 0.25);
    EXPECT_NEAR(rows[1].Start, At(2 * 3600), 1e-8);
    EXPECT_EQ(rows[1].IsBHA, 1);
    EXPECT_DOUBLE_EQ(rows[1].Times[6], 0);
}

// A save the database refuses keeps the dialog open with the reason and
// stores nothing: a start another row has, a row another workstation
// deleted meanwhile. Put right, the same dialog saves, and the frame shows
// the row where its new start puts it.
TEST_F(TubingStatFrame, ASaveThatClashesKeepsTheDialogOpen) {
    ThreeRows();
    Start();
    auto f = Frame();
    TdmTubingStat& m = *dmTubingStat();
    struct TRefusal {
        const char* Name;
        int ItemNo;  // the row edited (0: the assembly's)
        const char* GoneBefore;  // deleted by another attachment before OK (empty: none)
        QTime Start;
        QString Message;
    };
    const TRefusal cases[] = {
        {"clash", 2, "", QTime(6, 0, 0), QStringLiteral("Запись с таким начальным временем уже существует")},
        {"gone", 1, "06:00:00", QTime(6, 30, 0),
         QStringLiteral("Этой записи уже нет в базе данных скважин %1: её удалили.").arg(WellDatabaseName())},
    };
    for (const TRefusal& c : cases) {
        SCOPED_TRACE(c.Name);
        UI->Messages.clear();
        ASSERT_TRUE(m.dsTubingStat.Locate({"ITEMNO"}, {c.ItemNo}));
        const std::vector<TStoredRow> before = [&] {
            if (*c.GoneBefore) RunSql({QStringLiteral("delete from TUBINGSTAT where STARTTIME = '2026-12-08 %1'").arg(c.GoneBefore)});
            return Stored();
        }();
        EditInWindow(*f, [&](TdlgTubingStatEdit& d) {
            d.dtpStartTime->setTime(c.Start);
            d.sgTimings->SetCells(1, 1, "9");
            ClickInWindow(*d.btnOK);
            EXPECT_TRUE(WaitUntil([&] { return !d.Saving(); }, std::chrono::seconds(60)));
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(DialogResult(d), mrCancel);
            EXPECT_TRUE(d.btnOK->isEnabled());
            EXPECT_FALSE(d.lbSaving->isVisible());
            EXPECT_EQ(UI->Messages, QStringList{c.Message});
            const std::vector<TStoredRow> after = Stored();
            ASSERT_EQ(after.size(), before.size());
            for (size_t i = 0; i < after.size(); ++i) {
                EXPECT_NEAR(after[i].Start, before[i].Start, 1e-9) << i;
                EXPECT_EQ(after[i].Times, before[i].Times) << i;
            }
            ClickInWindow(*d.btnCancel);
            EXPECT_FALSE(d.isVisible());
        });
    }
    Settle();
    // The grid follows the database: the row another workstation deleted is gone.
    ASSERT_EQ(f->grTubingStat->DataRowCount(), 2);

    ASSERT_TRUE(m.dsTubingStat.Locate({"ITEMNO"}, {2}));
    EditInWindow(*f, [&](TdlgTubingStatEdit& d) {
        d.dtpStartTime->setTime(QTime(8, 30, 0));
        ClickInWindow(*d.btnOK);
        EXPECT_TRUE(WaitUntil([&] { return !d.Saving(); }, std::chrono::seconds(60)));
        EXPECT_EQ(DialogResult(d), mrOk);
    });
    Settle();
    const std::vector<TStoredRow> rows = Stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[1].Start, At(2.5 * 3600), 1e-8);
    EXPECT_EQ(rows[1].ItemNo, QVariant(2));
    ASSERT_EQ(f->grTubingStat->DataRowCount(), 2);
    EXPECT_EQ(f->grTubingStat->CellText(0, 0), "08.12.2026 08:00:00");
    EXPECT_EQ(f->grTubingStat->CellText(0, 1), "08.12.2026 08:30:00");
}

// The link stops answering while a save is on its way: the dialog says the
// database is lost (not a clash), stays open, and the main thread goes on
// meanwhile; the stored row is as it was.
TEST_F(TubingStatFrame, ASaveWhenTheDatabaseIsLostIsToldAsLost) {
    if (!OnServer()) {
        if (HasFailure()) return;
        GTEST_SKIP() << "The Firebird server (firebird3.0-server) is not installed.";
    }
    ThreeRows(ServerDatabase);
    Start();
    auto f = Frame();
    TdmTubingStat& m = *dmTubingStat();
    ASSERT_TRUE(m.dsTubingStat.Locate({"ITEMNO"}, {1}));
    TMainThreadWatch watch;
    EditInWindow(*f, [&](TdlgTubingStatEdit& d) {
        d.sgTimings->SetCells(1, 1, "7");
        Relay->Stall(true);
        ClickInWindow(*d.btnOK);
        EXPECT_TRUE(d.Saving());
        EXPECT_TRUE(WaitUntil([&] { return !d.Saving(); }, std::chrono::seconds(60)));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(DialogResult(d), mrCancel);
        ASSERT_EQ(UI->Messages.size(), 1);
        EXPECT_EQ(UI->Messages[0], QStringLiteral("База данных скважин %1 не отвечает: неизвестно, сохранена ли запись. "
                                                  "Проверьте её, когда база ответит.")
                                       .arg(WellDatabaseName()));
        ClickInWindow(*d.btnCancel);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_LT(watch.Longest(), 500) << "the main thread stood still (ms)";
    EXPECT_TRUE(Wells->Lost());
    Relay->Stall(false);
    const std::vector<TStoredRow> rows = Stored(1, ServerDatabase);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_DOUBLE_EQ(rows[0].Times[0], 1.5);
}

// The start column shows the whole date and time, with the time that tells
// the rows of a day apart: in a form whose font is larger than the one the
// frame was made with, and from a stored form whose column was narrower.
TEST_F(TubingStatFrame, StartColumnShowsTheTime) {
    ThreeRows();
    Start();
    InitWKControls();
    auto fits = [](TDBGrid& g) {
        const int col = [&] {
            for (int i = 0; i < g.Columns()->Count(); ++i)
                if (g.Column(i)->FieldName() == "STARTTIME") return i;
            return -1;
        }();
        if (col < 0) return ::testing::AssertionFailure() << "no start column";
        const QString text = g.CellText(col, 0);
        if (!text.endsWith("06:00:00")) return ::testing::AssertionFailure() << text.toStdString();
        // The cell's text keeps two pixels clear at each side.
        const int needed = QFontMetrics(g.font()).horizontalAdvance(text) + 4;
        if (g.ColWidths(col) < needed)
            return ::testing::AssertionFailure() << "width " << g.ColWidths(col) << " for " << needed;
        return ::testing::AssertionSuccess();
    };
    TForm form;
    form.SetName("frmStat");
    auto* f = new TfrTubingStat(&form);
    f->SetName("frTubingStat1");
    f->SetParentWidget(&form);
    ASSERT_TRUE(fits(*f->grTubingStat));
    const int before = QFontMetrics(f->grTubingStat->font()).height();
    form.Font()->SetSize(16);
    ASSERT_GT(QFontMetrics(f->grTubingStat->font()).height(), before) << "the grid takes the form's font";
    EXPECT_TRUE(fits(*f->grTubingStat));

    // A stored column of the old width (the date alone) in a form of that font.
    QString text = ComponentToString(&form);
    const QRegularExpression stored(R"((FieldName = 'STARTTIME'\s+Width = )\d+)");
    const QRegularExpressionMatch m = stored.match(text);
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    text.replace(m.capturedStart(0), m.capturedLength(0), m.captured(1) + "64");
    std::unique_ptr<TComponentBase> again(StringToComponent(text, nullptr));
    ASSERT_TRUE(again);
    auto* g = again->FindComponentAs<TfrTubingStat>("frTubingStat1");
    ASSERT_TRUE(g);
    EXPECT_TRUE(fits(*g->grTubingStat));
    EXPECT_EQ(g->sgSumTimings->ColWidths(0), g->grTubingStat->ColWidths(0));
}

// A first start: the form's grid has no columns of its own yet, and the
// rows come after the form was read (they are read away from the main
// thread). The columns the grid then makes show the whole start time, and the
// strip of sums follows them.
TEST_F(TubingStatFrame, StartColumnFitsWhenTheRowsComeAfterTheForm) {
    ThreeRows();
    InitWKControls();
    QString text;
    {
        TForm form;
        form.SetName("frmStat");
        auto* f = new TfrTubingStat(&form);
        f->SetName("frTubingStat1");
        f->SetParentWidget(&form);
        text = ComponentToString(&form);
    }
    // The grid as a form stores it before it has columns.
    const QRegularExpression columns(R"(\r\n *Columns = <.*?end>)", QRegularExpression::DotMatchesEverythingOption);
    ASSERT_TRUE(columns.match(text).hasMatch()) << text.toStdString();
    text.remove(columns);
    Start();
    Wells->ConnectionLost(QStringLiteral("Error reading data from the connection"));
    QCoreApplication::processEvents();
    ASSERT_FALSE(dmTubingStat()->dsTubingStat.Active());
    std::unique_ptr<TComponentBase> form(StringToComponent(text, nullptr));
    ASSERT_TRUE(form);
    auto* f = form->FindComponentAs<TfrTubingStat>("frTubingStat1");
    ASSERT_TRUE(f);
    auto* window = qobject_cast<QWidget*>(form->Self());
    window->resize(1000, 300);
    window->show();
    EXPECT_EQ(f->grTubingStat->Columns()->Count(), 0);

    Wells->Reconnect();
    Settle();
    f->ActionUpdate();
    const TDBGrid& g = *f->grTubingStat;
    const int col = Column(*f, "STARTTIME");
    ASSERT_GE(col, 0);
    ASSERT_EQ(g.DataRowCount(), 3);
    const QString start = g.CellText(col, 0);
    EXPECT_TRUE(start.endsWith("06:00:00")) << start.toStdString();
    EXPECT_GE(g.ColWidths(col), QFontMetrics(g.font()).horizontalAdvance(start) + 4) << start.toStdString();
    // No title is cut (its text keeps 2 pixels each side, as a cell's).
    for (int i = 0; i < g.Columns()->Count(); ++i) {
        const QString title = g.Column(i)->TitleText();
        if (g.Column(i)->Visible())
            EXPECT_GE(g.ColWidths(i), QFontMetrics(g.font()).horizontalAdvance(title) + 4) << title.toStdString();
    }
    ASSERT_EQ(f->sgSumTimings->ColCount(), g.Columns()->Count());
    const int common = Column(*f, "VSL_COMMONTIME");
    ASSERT_GE(common, 0);
    EXPECT_EQ(f->sgSumTimings->Cells(common, 0), "3:45:00");
    for (int i = 0; i < g.Columns()->Count(); ++i) EXPECT_EQ(f->sgSumTimings->ColWidths(i), g.ColWidths(i)) << i;
    SaveImage(*window, "TubingStatFrameFirstStart");
}

TEST_F(TubingStatFrame, SetupAndFormTextRoundTrip) {
    ThreeRows();
    Start();
    InitWKControls();
    TForm form;
    form.SetName("frmStat");
    auto* f = new TfrTubingStat(&form);
    f->SetName("frTubingStat1");
    f->SetParentWidget(&form);
    f->grTubingStat->MoveColumn(9, 0);
    f->grTubingStat->Column(2)->SetWidth(33);
    // An option of the grid's own kind that the frame does not set itself.
    f->grTubingStat->SetDBOptions(f->grTubingStat->DBOptions() & ~TDBGrid::TDBGridOptions(TDBGrid::dgIndicator));

    UI->ScriptDialogOnce("TdlgSetupTubingStatFrame", [](QObject* o) {
        auto* d = static_cast<TdlgSetupTubingStatFrame*>(o);
        EXPECT_TRUE(d->cbBeveled->isChecked());
        d->cbBeveled->setChecked(false);
        d->frAlign->SetCtlAlign(TControl::alClient);
        d->OKBtn->click();
        return DialogResult(*d);
    });
    f->Setup();
    EXPECT_FALSE(f->Ctl3D());
    EXPECT_EQ(f->Align(), TControl::alClient);

    const QString text = ComponentToString(&form);
    EXPECT_TRUE(text.contains("inline frTubingStat1: TfrTubingStat"));
    EXPECT_TRUE(text.contains("object grTubingStat: TDBGrid"));
    EXPECT_TRUE(text.contains("object sgSumTimings: TStringGrid"));
    std::unique_ptr<TComponentBase> again;
    {
        // Every property written reads back: no reading error is logged and passed over.
        TDebugOutputCapture cap;
        again.reset(StringToComponent(text, nullptr));
        EXPECT_FALSE(cap.Contains("Error reading")) << cap.Lines().join('\n').toStdString();
    }
    ASSERT_TRUE(again);
    auto* g = again->FindComponentAs<TfrTubingStat>("frTubingStat1");
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->grTubingStat);
    EXPECT_EQ(g->grTubingStat->DBOptions(), f->grTubingStat->DBOptions());
    EXPECT_TRUE(g->grTubingStat->DBOptions().testFlag(TDBGrid::dgRowSelect));
    EXPECT_FALSE(g->grTubingStat->DBOptions().testFlag(TDBGrid::dgIndicator));
    EXPECT_FALSE(g->Ctl3D());
    EXPECT_EQ(g->Align(), TControl::alClient);
    ASSERT_TRUE(g->grTubingStat);
    EXPECT_EQ(g->grTubingStat->Owner(), g);
    EXPECT_EQ(g->grTubingStat->Columns()->Count(), 17);
    EXPECT_EQ(g->grTubingStat->Column(0)->FieldName(), "VSL_COMMONTIME");
    EXPECT_EQ(g->grTubingStat->Column(2)->Width(), 33);
    EXPECT_EQ(g->grTubingStat->DataRowCount(), 3);
    EXPECT_EQ(g->sgSumTimings->Cells(0, 0), "3:45:00");
    EXPECT_EQ(g->sgSumTimings->ColWidths(2), 33);
    // Exactly one grid and one strip: the frame's own gave way to the stored ones.
    EXPECT_EQ(g->findChildren<TDBGrid*>().size(), 1);
    EXPECT_EQ(g->findChildren<TStringGrid*>().size(), 1);
    EXPECT_EQ(ComponentToString(again.get()), text);
}

}  // namespace

namespace {

// The frame's grid as a user meets it: rows picked with the mouse and the
// wheel in its shown window, then a command of the frame.
class DataGrids : public TubingStatFrame {
protected:
    // A point of a data row (1 is the first), in the grid.
    static QPoint RowPoint(TDBGrid& g, int row) { return g.CellRect(0, row).center(); }
    // Input to the grid's top-level window at a point of the grid, found
    // and delivered by Qt as it does a window system's.
    static void Click(TDBGrid& g, QPoint at) {
        QWidget* top = g.window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, g.mapTo(top, at));
    }
    static void Wheel(TDBGrid& g, QPoint at, int notches) {
        QWidget* top = g.window();
        const QPointF local = g.mapTo(top, QPointF(at));
        QWheelEvent e(local, top->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(top->windowHandle(), &e);
    }
};

TEST_F(DataGrids, WheelMovesTheCurrentRecord) {
    ThreeRows();
    Start();
    auto f = Frame();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    TDBGrid& g = *f->grTubingStat;
    TDataSet& ds = dmTubingStat()->dsTubingStat;
    ASSERT_EQ(g.DataRowCount(), 3);

    // A click picks the first row; the wheel turned one notch towards the
    // user moves to the second, and a turn away comes back.
    Click(g, RowPoint(g, 1));
    ASSERT_EQ(g.Row(), 1);
    EXPECT_EQ(ds.RecNo(), 1);
    Wheel(g, RowPoint(g, 1), -1);
    ASSERT_EQ(g.Row(), 2);
    EXPECT_EQ(ds.RecNo(), 2);
    Wheel(g, RowPoint(g, 2), 2);  // at the top the highlight stops at the first row
    ASSERT_EQ(g.Row(), 1);
    EXPECT_EQ(ds.RecNo(), 1);
    Wheel(g, RowPoint(g, 1), -2);
    ASSERT_EQ(g.Row(), 3);
    EXPECT_EQ(ds.RecNo(), 3);
    Wheel(g, RowPoint(g, 3), 1);
    ASSERT_EQ(g.Row(), 2);
    EXPECT_EQ(g.CellText(0, g.Row() - 1), "08.12.2026 07:30:00");

    // "Удалить" takes the highlighted row: element 2's, started at 07:30.
    UI->MessageResults = {mrOk};
    f->actDelete->trigger();
    Settle();
    const std::vector<TStoredRow> rows = Stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0].Start, At(0), 1e-8);
    EXPECT_EQ(rows[0].ItemNo, QVariant(1));
    EXPECT_NEAR(rows[1].Start, At(2 * 3600), 1e-8);
    EXPECT_EQ(rows[1].IsBHA, 1);
    EXPECT_EQ(g.DataRowCount(), 2);
}

// A run kept open for a month: 20,000 rows of the run before the running one,
// the frame on a form. A write reads only the rows it touches and those the
// grid shows, never the whole run; the row written and the sums show it.
TEST_F(TubingStatFrame, AWriteTouchesOnlyItsRow) {
    constexpr int Rows = 20000;
    // Two minutes apart, ending before the records of the test, each with
    // 36 s of common time (200 h in all).
    RunSql({QStringLiteral("execute block as\n"
                           "declare i integer = 0;\n"
                           "begin\n"
                           "  while (i < %1) do begin\n"
                           "    insert into TUBINGSTAT (WELLID, STARTTIME, RUNNO, ITEMNO, SUBITEMNO, ISBHA, ITEMMODEL, "
                           "SUMWEIGHT, COMMONTIME)\n"
                           "      values (1, dateadd(-(%1 - :i) * 2 minute to timestamp '2026-12-08 06:00:00'), 1, "
                           "mod(:i, 300) + 1, 0, 0, 'ТБПК-127', 300, 0.01);\n"
                           "    i = i + 1;\n"
                           "  end\n"
                           "end")
                .arg(Rows)});
    Start();
    TForm form;
    form.SetName("frmStat");
    form.resize(900, 300);
    auto* f = new TfrTubingStat(&form);
    f->SetName("frTubingStat1");
    f->SetParentWidget(&form);
    f->SetAlign(TControl::alClient);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TDBGrid& g = *f->grTubingStat;
    ASSERT_EQ(g.DataRowCount(), Rows);
    const int common = Column(*f, "VSL_COMMONTIME");
    ASSERT_GE(common, 0);
    EXPECT_EQ(f->sgSumTimings->Cells(common, 0), "200:00:00");

    // Every row the data set fetches has its calculated fields filled, and
    // so has the row written after each of its fields is set: a row read is
    // a run of fillings of one row.
    TSqlDataSet& ds = dmTubingStat()->dsTubingStat;
    int fetched = 0;
    double lastRow = -1;
    const auto calc = ds.OnCalcFields;
    ds.OnCalcFields = [&](TDataSet& d) {
        const double row = d.FieldByName("STARTTIME")->AsFloat();
        if (row != lastRow) ++fetched;
        lastRow = row;
        calc(d);
    };
    // The service closes its row after the test's counters are gone.
    const std::shared_ptr<void> restore(nullptr, [&](void*) { ds.OnCalcFields = calc; });
    // The user's row stays where it was; the grid may show the row written
    // and come back, reading what it shows there and back, never the run.
    const int inView = 3 * (g.VisibleRowCount() + 2) + 4;
    struct TCase {
        const char* Name;
        int UserRow;  // 0: the newest
    };
    const TCase cases[] = {{"the user at the first row", 1}, {"the user at the newest row", 0}};
    double at = 0;
    int expectedRows = Rows;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.UserRow > 0) ds.SetRecNo(c.UserRow);
        else ds.Last();
        const int user = ds.RecNo();
        const int bound = c.UserRow > 0 ? inView : 6;

        // A new element: one row more.
        fetched = 0;
        lastRow = -1;
        Run(c.UserRow > 0 ? 1 : 2, at, 1);
        ++expectedRows;
        EXPECT_LE(fetched, bound);
        EXPECT_EQ(g.DataRowCount(), expectedRows);
        EXPECT_EQ(ds.RecNo(), user);

        // Ten steps of it: the running row rewritten.
        fetched = 0;
        lastRow = -1;
        Run(c.UserRow > 0 ? 1 : 2, at + 1, 10);
        EXPECT_LE(fetched, bound);
        EXPECT_EQ(g.DataRowCount(), expectedRows);
        EXPECT_EQ(ds.RecNo(), user);
        EXPECT_EQ(g.Row(), user);
        EXPECT_EQ(g.CellText(common, expectedRows - 1), "0:00:10");
        at += 20;
    }
    // Ten steps of each of the two rows.
    EXPECT_EQ(f->sgSumTimings->Cells(common, 0), "200:00:20");
    const std::vector<TStoredRow> stored = Stored();
    ASSERT_EQ(stored.size(), size_t(Rows + 2));
    EXPECT_NEAR(stored.back().Times[0], 10.0 / 3600, 1e-9);
}

}  // namespace
