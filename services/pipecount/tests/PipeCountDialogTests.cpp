// The element dialog and the command that sets the count by hand, reached
// through the main window's menu and toolbar.
#include "Jointcount.h"
#include "MainWindowHost.h"
#include "ModalDialogs.h"
#include "PipeCountSupport.h"
#include "RegIniFile.h"
#include "WKConsts.h"
#include "WKHints.h"
#include "dlg_SetupPipeCount.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

namespace {
// Hears the bus events of the secondary group.
class TListener : public QObject, public IWKNotification {
public:
    // Each settings-change text is appended in order of arrival, so a test can check both which
    // notifications came and how many; the dialog test expects exactly one, "TubingNumber", after
    // OK sets the count.
    void OnSettingsChange(const QString& Text) override { Settings << Text; }
    QStringList Settings;
};

// Each test gets a window with four menus, the fourth kept as Help, and a toolbar that already
// holds one action. The data is one 10 m casing item and five assembly rows, so the dialog lists
// the casing, two collar parts and three pipes.
class PipeCountDialog : public PipeCountFixture {
protected:
    void SetUp() override {
        PipeCountFixture::SetUp();
        // The replaced UI service is kept so that TearDown can reinstall it and later tests see
        // their own.
        PreviousUI = SetUIServices(UI);
        Window.menuBar()->addMenu("Файл");
        Window.menuBar()->addMenu("Вид");
        Window.menuBar()->addMenu("Настройка");
        Help = Window.menuBar()->addMenu("Помощь");
        Toolbar = Window.addToolBar("tbMain");
        Toolbar->setObjectName("tbMain");
        Toolbar->addAction("Файл");
        // The host is registered before any Start, so the service can find the menus and the
        // toolbar when it adds its command.
        SetMainWindowHost(&Host);
        SecondaryServices = std::make_unique<TSecondaryServices>("Welvista", false);
        // The listener is attached to the secondary bus so that settings changes made by the
        // dialog reach Listener.Settings.
        SecondaryServices->AddNotification(&Listener);
        // Casing, then two collar parts and three pipes.
        MakeRun();
        RunSql({"insert into REF_CASINGITEMS values (1, 'ОТТМ-168', 28, 150, 168)",
                "insert into CASING (WELLID, CASINGTYPEID, RUNNO, PROJECTED) values (1, 1, 1, 0)",
                "insert into CASINGITEMS (WELLID, CASINGTYPEID, ITEMNO, ITEMLENGTH, ITEMMODEL, PROJECTED) "
                "values (1, 1, 1, 10, 'ОТТМ-168', 0)",
                "insert into BOTTOMHOLEASSEMBLY values (1, 1, 1, 0, 1, 11, 1, 4.5, 'УБТ-178', '')",
                "insert into BOTTOMHOLEASSEMBLY values (1, 1, 2, 0, 1, 11, 2, 4.5, 'УБТ-178', '')",
                "insert into BOTTOMHOLEASSEMBLY values (1, 1, 3, 0, 0, 12, 0, 9.5, 'ТБПК-127', '')",
                "insert into BOTTOMHOLEASSEMBLY values (1, 1, 4, 0, 0, 13, 0, 9.5, 'ТБПК-127', '')",
                "insert into BOTTOMHOLEASSEMBLY values (1, 1, 5, 0, 0, 23, 0, 9.5, 'ТБПК-127', '')"});
    }
    // The service is destroyed first, while the window, host and bus still exist, so it can
    // withdraw its menu item and toolbar action; only then is the host cleared and the earlier UI
    // service restored.
    void TearDown() override {
        Service.reset();
        SecondaryServices.reset();
        SetMainWindowHost(nullptr);
        SetUIServices(PreviousUI);
        PipeCountFixture::TearDown();
    }

    std::shared_ptr<TScriptedUIServices> UI = std::make_shared<TScriptedUIServices>();
    std::shared_ptr<IUIServices> PreviousUI;
    QMainWindow Window;
    QMenu* Help = nullptr;
    QToolBar* Toolbar = nullptr;
    TMainWindowMenuHost Host{&Window};
    TListener Listener;
};

// After Start, Help holds only the service's action and the toolbar ends with its button.
// Resetting the service removes both, leaving the toolbar with just its original action.
TEST_F(PipeCountDialog, CommandInTheFourthMenuAndOnTheToolbar) {
    TPipeCountService& s = Start();
    ASSERT_EQ(Help->actions().size(), 1);
    QAction* item = Help->actions()[0];
    EXPECT_EQ(item, s.MenuItem());
    EXPECT_EQ(item->text(), "Элементов колонны в скважине...");
    EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+I"));
    EXPECT_FALSE(item->icon().isNull());
    EXPECT_EQ(Toolbar->actions().last(), s.ToolButton());
    EXPECT_EQ(s.ToolButton()->toolTip(), item->text());
    ASSERT_EQ(Host.MenuImages()->Count(), 1);
    EXPECT_EQ(Host.MenuImages()->Image(0).size(), QSize(16, 16));
    Service.reset();
    EXPECT_TRUE(Help->actions().isEmpty());
    EXPECT_EQ(Toolbar->actions().size(), 1);
}

// Rows are read as six columns joined by '|'. Row 0 is the "(Нет элементов)" placeholder. Column
// five is the running sum of lengths, for example 10 + 4.5 = 14.5, then 19, 28.5, 38 and 47.5.
TEST_F(PipeCountDialog, SearchSelectsAndOkSetsTheCount) {
    TPipeCountService& s = Start();
    QStringList rows;
    bool casingShown = false;
    // The lambda stands in for the next modal dialog of this class, and its return value becomes
    // that dialog's result.
    UI->ScriptDialogOnce("TdlgSetupPipeCount", [&](QObject* d) {
        auto* dlg = static_cast<TdlgSetupPipeCount*>(d);
        for (int i = 0; i < dlg->lvTubing->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < 6; ++c) cells << dlg->lvTubing->topLevelItem(i)->text(c);
            rows << cells.join('|');
        }
        casingShown = dlg->cbCasingDetached->isVisibleTo(dlg);
        // Letters are refused; "3" is found in the number 13, "2" first in 12.
        QTest::keyClicks(dlg->edSearch, "x3");
        EXPECT_EQ(dlg->edSearch->text(), "3") << "the validator keeps letters out";
        EXPECT_EQ(dlg->SelectedRow(), 5);
        dlg->edSearch->setText("2");
        EXPECT_EQ(dlg->SelectedRow(), 4);
        dlg->cbCasingDetached->setChecked(true);
        // A screenshot is saved only when WK_TEST_ARTIFACTS names a directory, and that directory
        // is created first.
        if (const QByteArray dir = qgetenv("WK_TEST_ARTIFACTS"); !dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            dlg->grab().save(QString::fromLocal8Bit(dir) + "/PipeCountDialog.png");
        }
        dlg->btnOK->click();
        return DialogResult(*dlg);
    });
    // Accepting with OK makes the selected row 4 the count, stores it with the casing flag, and
    // sends one settings notice.
    s.MenuItem()->trigger();
    EXPECT_EQ(UI->ShownDialogs, QStringList{"TdlgSetupPipeCount: Элементы колонны"});
    EXPECT_EQ(rows, (QStringList{"||(Нет элементов)|||", "1||ОК: ОТТМ-168|10|10|0.28",
                                 "10|1|КНБК: УБТ-178|4.5|14.5|0.28", "11||КНБК: УБТ-178|4.5|19|0.28",
                                 "12||ТБПК-127|9.5|28.5|0.28", "13||ТБПК-127|9.5|38|0.28",
                                 "23||ТБПК-127|9.5|47.5|0.28"}));
    EXPECT_TRUE(casingShown);
    EXPECT_EQ(s.CurrentItem(), 4);
    EXPECT_TRUE(s.CasingDetached());
    EXPECT_EQ(WKRegIniFile().ReadInteger("TPipeCountService", "CurrentPipe"), 4);
    EXPECT_TRUE(WKRegIniFile().ReadBool("TPipeCountService", "CasingDetached"));
    EXPECT_EQ(Listener.Settings, QStringList{"TubingNumber"});

    // Cancelled: nothing changes. A double click on a row accepts it.
    s.ToolButton()->trigger();
    EXPECT_EQ(s.CurrentItem(), 4);
    UI->ScriptDialogOnce("TdlgSetupPipeCount", [&](QObject* d) {
        auto* dlg = static_cast<TdlgSetupPipeCount*>(d);
        EXPECT_EQ(dlg->SelectedRow(), 4) << "opens on the current element";
        // A double click on row 1 accepts the dialog without OK. The casing flag stays set because
        // the box opened ticked.
        emit dlg->lvTubing->itemDoubleClicked(dlg->lvTubing->topLevelItem(1), 0);
        return DialogResult(*dlg);
    });
    s.ToolButton()->trigger();
    EXPECT_EQ(s.CurrentItem(), 1);
    EXPECT_TRUE(s.CasingDetached()) << "the box opened ticked";

    // The exported choice offers no casing box and sets nothing itself.
    UI->ScriptDialogOnce("TdlgSetupPipeCount", [&](QObject* d) {
        auto* dlg = static_cast<TdlgSetupPipeCount*>(d);
        EXPECT_FALSE(dlg->cbCasingDetached->isVisibleTo(dlg));
        dlg->SelectRow(6);
        dlg->btnOK->click();
        return DialogResult(*dlg);
    });
    int index = 0;
    TTubingItem chosen;
    // SelectTubingItem returns the chosen row index and its item, here row 6 with ItemNo 23, and
    // leaves the service's count at 1.
    ASSERT_TRUE(SelectTubingItem(index, chosen));
    EXPECT_EQ(index, 6);
    EXPECT_EQ(chosen.ItemNo, 23);
    EXPECT_EQ(s.CurrentItem(), 1);
}

// The hint after a gap in the records asks to check the count: activating it
// opens the choice, and the choice becomes the count.
TEST_F(PipeCountDialog, TheGapHintOpensTheChoice) {
    TPipeCountService& s = Start();
    // A 10 m move down puts the 10 m casing item in, so the count becomes 1.
    Move(0, 10);
    ASSERT_EQ(s.CurrentItem(), 1);
    Hints().ClearHints();
    // Shift places the following records 600 s later than their index says, which makes a gap
    // between records.
    Shift = 600;
    Move(30, 34.5);
    // The bit at 30 m after the gap: casing, both collar parts and a pipe (28.5 m) are in.
    ASSERT_EQ(s.CurrentItem(), 4) << "the count taken again after the gap";
    ASSERT_EQ(Hints().GetCount(), 1);
    EXPECT_EQ(Hints().GetHint(0).Caption, "Подсчёт элементов колонны");
    UI->ScriptDialogOnce("TdlgSetupPipeCount", [&](QObject* d) {
        auto* dlg = static_cast<TdlgSetupPipeCount*>(d);
        EXPECT_EQ(dlg->SelectedRow(), 4) << "opens on the count to check";
        dlg->SelectRow(2);
        dlg->btnOK->click();
        return DialogResult(*dlg);
    });
    // Activating the hint opens the dialog on the count it asks about. Choosing row 2 there sets
    // the count and stores it.
    Hints().CallEvent(0);
    EXPECT_EQ(UI->ShownDialogs, QStringList{"TdlgSetupPipeCount: Элементы колонны"});
    EXPECT_EQ(s.CurrentItem(), 2);
    EXPECT_EQ(WKRegIniFile().ReadInteger("TPipeCountService", "CurrentPipe"), 2);
}

// With no menus on the host, the service makes no command, yet it still counts: 9.5 m down puts in
// one element.
TEST_F(PipeCountDialog, HostWithoutMenusStillCounts) {
    QMainWindow bare;
    TMainWindowMenuHost bareHost(&bare);
    SetMainWindowHost(&bareHost);
    TPipeCountService& s = Start();
    EXPECT_EQ(s.MenuItem(), nullptr);
    EXPECT_EQ(s.ToolButton(), nullptr);
    Move(0, 9.5);
    EXPECT_EQ(s.CurrentItem(), 1);
    // The fixture's host is put back before bareHost goes out of scope at the end of the body, so
    // no destroyed host stays registered.
    SetMainWindowHost(&Host);
}
}  // namespace
