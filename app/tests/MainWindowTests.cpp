// The main window: window state, hosting modes, commands, the well choice,
// desktops and form files, and the start and close of the program's work.
#include "DebugOutput.h"
#include "DesktopFiles.h"
#include "DesktopLoadProgress.h"
#include "FormFiles.h"
#include "ModalDialogs.h"
#include "RegIniFile.h"
#include "SafeSave.h"
#include "TestSupport.h"
#include "WKConsts.h"
#include "ImgList.h"
#include "WKHints.h"
#include "WKWells.h"
#include "ExeInfo.h"
#include "dlg_InputString.h"
#include "dlg_SelectWell.h"
#include "fm_About.h"
#include "fm_SaveDesktop.h"
#include "dm_Wells.h"
#include "fm_WelvistaMain.h"
#include "WindowInput.h"
#include "WorkstationScope.h"
#include "ChartMenuTestSupport.h"
#include "EditControls.h"
#include "dlg_SetupRTChart.h"
#include "fm_RealtimeChart.h"
#include "fr_Chart.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <gtest/gtest.h>

namespace {
// Builds a bare monitoring form at the origin, 200 by 150, with the given short caption. The
// caller decides when ShowForm hands it to the main window. The tests never delete these forms
// themselves; they leave them to the main window's close, FormClose or the FileClose command.
TBaseMDIForm* NewForm(const QString& caption) {
    auto* form = new TBaseMDIForm();
    form->SetShortCaption(caption);
    form->SetBounds(0, 0, 200, 150);
    return form;
}

// Lists the page forms' full captions in page order, index 0 to PageCount() - 1. Comparing this
// list checks both which forms are docked and in what order. For a form with no well, the caption
// is its short caption.
QStringList PageCaptions(const TfmMain& main) {
    QStringList list;
    for (int i = 0; i < main.PageCount(); ++i) list << main.PageForm(i)->Caption();
    return list;
}

// Each case writes Left, Top, Width and State to the registry and then builds a fresh main window,
// which reads them as it is constructed. The second case puts Left at the screen's full width and
// Top at -5, so both fall back to 0, and a width of 50 is raised to the 100 minimum. State 1 gives
// a normal window; State 2 gives a maximized one.
TEST(Workstation, WindowStateIsReadWithItsLimits) {
    TWorkstationScope scope;
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    struct TCase { int Left, Top, Width, State; QRect Expected; bool Maximized; };
    const TCase cases[] = {
        {10, 20, 640, 0, QRect(10, 20, 640, 0), false},
        {screenWidth, -5, 50, 0, QRect(0, 0, 100, 0), false},  // out of range: 0, width at least 100
        {30, 40, 500, 1, QRect(30, 40, 500, 0), false},          // minimized is not applied
        {30, 40, 500, 2, QRect(30, 40, 500, 0), true},
    };
    for (const TCase& c : cases) {
        TRegIniFile reg(WelvistaRegistryKey);
        reg.WriteInteger(MainFormSection, "Left", c.Left);
        reg.WriteInteger(MainFormSection, "Top", c.Top);
        reg.WriteInteger(MainFormSection, "Width", c.Width);
        reg.WriteInteger(MainFormSection, "State", c.State);
        TfmMain main;
        // A maximized window's geometry is the maximized one, so normalGeometry() is the only
        // place the stored rectangle can be checked.
        const QRect r = main.isMaximized() ? main.normalGeometry() : main.geometry();
        EXPECT_EQ(r.left(), c.Expected.left()) << c.Left;
        EXPECT_EQ(r.top(), c.Expected.top()) << c.Top;
        EXPECT_EQ(r.width(), c.Expected.width()) << c.Width;
        EXPECT_EQ(main.isMaximized(), c.Maximized) << c.State;
    }
    {
        // The window must be destroyed before the registry is read back, hence the inner block.
        // Checking the MultiWindow action alone is enough to make WriteWindowState store the MDI
        // flag.
        TfmMain main;
        // The frame at 70, 80: the stored position is the frame's.
        main.resize(900, 500);
        main.move(70, 80);
        main.CommandAction(TMainCommand::MultiWindow)->setChecked(true);
        main.WriteWindowState();
    }
    // Left comes back as the 70 passed to move(), the frame's position, and the width as the 900
    // passed to resize().
    TRegIniFile reg(WelvistaRegistryKey);
    EXPECT_EQ(reg.ReadInteger(MainFormSection, "Left"), 70);
    EXPECT_EQ(reg.ReadInteger(MainFormSection, "Width"), 900);
    EXPECT_TRUE(reg.ReadBool(MainFormSection, "MDI"));
    // The stored MDI flag is read at construction, so a new window starts in multi-window mode
    // with its pages hidden.
    TfmMain again;
    EXPECT_TRUE(again.MultiWindow());
    EXPECT_FALSE(again.PagesShown());
}

TEST(Workstation, DockedFormsFloatInStepsAndDockAgain) {
    TWorkstationScope scope;
    TfmMain main;
    main.show();
    // Each form is docked as a page as it shows. They end up in showing order, and the last one
    // shown becomes the active form.
    for (const char* c : {"A", "B", "C"}) NewForm(c)->ShowForm();  // 1048 docks each
    ASSERT_EQ(PageCaptions(main), QStringList({"A", "B", "C"}));
    EXPECT_EQ(main.ActiveForm(), main.PageForm(2));

    // ToggleMultiWindow follows the action's check state, so the action is checked first. The
    // toggle on its own would not change the mode.
    main.CommandAction(TMainCommand::MultiWindow)->setChecked(true);
    main.ToggleMultiWindow();
    EXPECT_EQ(main.PageCount(), 0);
    const QList<TBaseMDIForm*> forms = main.MonitoringForms();
    ASSERT_EQ(forms.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(forms[i]->Floating());
        // Floated forms cascade in 50-pixel steps from 100,100, each 300 by 300: A at 100,100, B
        // at 150,150 and C at 200,200.
        EXPECT_EQ(forms[i]->BoundsRect(), QRect(100 + 50 * i, 100 + 50 * i, 300, 300)) << i;
        EXPECT_EQ(forms[i]->BorderStyle(), TForm::bsSizeable);
    }
    // Unchecking and toggling again docks the forms back in their old order and gives the main
    // window a height of at least 400.
    main.CommandAction(TMainCommand::MultiWindow)->setChecked(false);
    main.ToggleMultiWindow();
    EXPECT_EQ(PageCaptions(main), QStringList({"A", "B", "C"}));
    EXPECT_GE(main.height(), 400);
    // FormClose disposes of every monitoring form, so the list is empty afterwards.
    main.FormClose();
    EXPECT_TRUE(main.MonitoringForms().isEmpty());
}

// Each command names its own action, one the user reaches from the menu bar.
TEST(Workstation, EveryCommandHasItsOwnMenuAction) {
    TWorkstationScope scope;
    using enum TMainCommand;
    TfmMain main;
    // Only the actions of each top-level menu are collected. A command counts as reachable when
    // its action sits directly in one of these menus.
    QList<QAction*> inMenus;
    for (QAction* top : main.menuBar()->actions())
        if (top->menu()) inMenus += top->menu()->actions();
    QSet<QAction*> seen;
    // Eighteen commands. Each must have a non-null action, no two may share one, and every one
    // must appear in a menu.
    for (TMainCommand c : {FileNew, FormOpen, LoadData, SelectWell, SaveForm, SaveDesktop, SaveDesktopFile,
                           DeleteDesktop, ChangeFormCaption, FileClose, FileExit, NormalBorder, NoBorder, SmallBorder,
                           ShowScales, MultiWindow, About, ConnectWells}) {
        QAction* action = main.CommandAction(c);
        ASSERT_NE(action, nullptr) << int(c);
        EXPECT_FALSE(seen.contains(action)) << action->objectName().toStdString();
        seen.insert(action);
        EXPECT_TRUE(inMenus.contains(action)) << action->objectName().toStdString();
    }
}

TEST(Workstation, CommandsFollowTheActiveForm) {
    TWorkstationScope scope;
    using enum TMainCommand;
    TfmMain main;
    main.show();
    // The test never runs the event loop, so UpdateActions is called by hand after every change to
    // bring the enabled and checked states up to date.
    main.UpdateActions();
    for (TMainCommand c :
         {SaveForm, SelectWell, FileClose, ChangeFormCaption, SaveDesktop, LoadData, NoBorder, ShowScales})
        EXPECT_FALSE(main.CommandAction(c)->isEnabled()) << main.CommandAction(c)->objectName().toStdString();
    EXPECT_TRUE(main.CommandAction(FileNew)->isEnabled());
    EXPECT_TRUE(main.CommandAction(SaveDesktopFile)->isEnabled());

    // With one docked form, the form commands become enabled. The border commands stay disabled
    // because they apply only to floating windows.
    NewForm("A")->ShowForm();
    main.UpdateActions();
    for (TMainCommand c : {SaveForm, SelectWell, FileClose, SaveDesktop})
        EXPECT_TRUE(main.CommandAction(c)->isEnabled()) << main.CommandAction(c)->objectName().toStdString();
    EXPECT_FALSE(main.CommandAction(NoBorder)->isEnabled());  // borders only for free windows

    main.CommandAction(MultiWindow)->setChecked(true);
    main.ToggleMultiWindow();
    main.UpdateActions();
    // Floating does not change which form is active, so the border commands now apply to it.
    // Normal border is the checked one to begin with.
    ASSERT_TRUE(main.ActiveForm());  // floated, still the active one
    EXPECT_TRUE(main.CommandAction(NoBorder)->isEnabled());
    EXPECT_TRUE(main.CommandAction(NormalBorder)->isChecked());
    // The three border actions act as one exclusive group. Triggering NoBorder both sets bsNone on
    // the form and moves the check away from NormalBorder.
    main.CommandAction(NoBorder)->trigger();
    EXPECT_EQ(main.ActiveForm()->BorderStyle(), TForm::bsNone);
    EXPECT_TRUE(main.CommandAction(NoBorder)->isChecked());
    EXPECT_FALSE(main.CommandAction(NormalBorder)->isChecked());

    // A closing form is no longer the active one.
    main.CommandAction(FileClose)->trigger();
    EXPECT_FALSE(main.ActiveForm());
    // FileClose clears the active form at once. The form leaves MonitoringForms only when its
    // deferred deletion runs, which is why the posted DeferredDelete events are processed before
    // the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main.MonitoringForms().isEmpty());
}

TEST(Workstation, WellChoiceSetsTheFormsWell) {
    TWorkstationScope scope;
    // AddWell takes comma-separated KEY=VALUE pairs. The dialog lists WELL, here K12, and the form
    // stores WELLID, here W12.
    ASSERT_TRUE(Wells().AddWell("WELL=K12,FIELD=Север,PAD=12,OILFIELD=Южное,WELLID=W12"));
    TfmMain main;
    main.show();
    TBaseMDIForm* form = NewForm("График");
    form->ShowForm();
    // Scripts the next well dialog only, so each call to choose queues exactly one answer. It
    // picks the row whose text matches exactly and presses OK. When no row matches, it returns
    // mrCancel without pressing anything, which stands for the user cancelling.
    auto choose = [&](const QString& caption) {
        scope.UI->ScriptDialogOnce("TdlgSelectWell", [caption](QObject* d) {
            auto* dlg = static_cast<TdlgSelectWell*>(d);
            const auto rows = dlg->lvWells->findItems(caption, Qt::MatchExactly);
            if (rows.isEmpty()) return int(mrCancel);
            dlg->lvWells->setCurrentItem(rows.first());
            dlg->btnOK->click();
            return DialogResult(*dlg);
        });
        main.SelectWell();
    };
    // Choosing K12 stores W12 on the form, appends " [Скважина: K12]" to its caption and marks the
    // well active.
    choose("K12");
    EXPECT_EQ(form->WellID(), "W12");
    EXPECT_EQ(form->Caption(), "График [Скважина: K12]");
    EXPECT_TRUE(Wells().GetWellByID("W12")->Active());
    // The "[Не задана]" row clears the well id and brings the caption back to the bare short
    // caption.
    choose("[Не задана]");
    EXPECT_EQ(form->WellID(), "");
    EXPECT_EQ(form->Caption(), "График");
    // Cancelled: nothing changes.
    choose("no such row");
    EXPECT_EQ(form->Caption(), "График");
    // Removes the well this test added, so the shared well list ends as it began.
    Wells().DeleteWell(Wells().GetWellByID("W12"));
}

TEST(Workstation, DesktopsKeepPagesModeAndActivePage) {
    TWorkstationScope scope;
    TfmMain main;
    main.show();
    for (const char* c : {"A", "B", "C"}) NewForm(c)->ShowForm();
    main.ShowPage(1);
    // The colon is dropped from the name, so the file is Смена1.sd2, and FillDesktopList selects
    // that cleaned name.
    main.SaveDesktop("Смена:1");
    main.FillDesktopList("Смена1");
    EXPECT_EQ(main.DesktopList()->currentText(), "Смена1");
    // The stored file records ActivePage 1, the page shown before saving, and keeps the forms in
    // reverse page order, so C comes first.
    const TDesktopContent stored = ReadDesktopFile(DesktopsFolder() + "Смена1.sd2");
    ASSERT_EQ(stored.Forms.size(), 3);
    EXPECT_EQ(stored.ActivePage, 1);
    EXPECT_TRUE(stored.Forms[0].join("\n").contains("ShortCaption = 'C'"));  // the last page first

    // Loading rebuilds the pages as A, B, C in spite of the reversed storage, and makes page 1
    // both the current page and the active form.
    main.LoadDesktopByName("Смена1");
    EXPECT_EQ(PageCaptions(main), QStringList({"A", "B", "C"}));
    EXPECT_EQ(main.CurrentPage(), 1);
    EXPECT_EQ(main.ActiveForm(), main.PageForm(1));

    // A desktop written in multi-window mode reopens in that mode.
    TDesktopContent multi = stored;
    // An ActivePage of MultiWindowActivePage marks a desktop saved in multi-window mode. Loading
    // it switches to that mode: all three forms float and no pages remain.
    multi.ActivePage = MultiWindowActivePage;
    WriteDesktopFile(DesktopsFolder() + "free.sd2", multi);
    main.LoadDesktopByName("free");
    EXPECT_TRUE(main.MultiWindow());
    EXPECT_EQ(main.MonitoringForms().size(), 3);
    EXPECT_EQ(main.PageCount(), 0);

    // A bad section is skipped; the others load.
    TDesktopContent bad = stored;
    bad.ActivePage = 0;
    bad.Forms[1] = {"object X: TNoSuchFormClass", "end"};
    bad.Forms[2] = {"object Y: TControl", "end"};  // not a monitoring form
    WriteDesktopFile(DesktopsFolder() + "bad.sd2", bad);
    main.LoadDesktopByName("bad");
    EXPECT_FALSE(main.MultiWindow());
    EXPECT_EQ(PageCaptions(main), QStringList({"C"}));
}

// Returns the whole file, or an empty array when the file cannot be opened, so a missing file
// never matches the non-empty bytes the tests expect.
QByteArray FileBytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Workstation, DamagedDesktopIsKeptAndReported) {
    TWorkstationScope scope;
    // A gauge whose package is missing, a bad value, a NUL byte: three forms
    // lose something, one loads whole.
    const QByteArray damaged =
        "[Desktop]\r\nCount=4\r\nActivePage=0\r\n"
        "[0]\r\nobject fmA: TBaseMDIForm\r\n  ShortCaption = 'Good'\r\n"
        "  object sbA: TScrollBox\r\n    Left = 1\r\n  end\r\nend\r\n"
        "[1]\r\nobject fmB: TBaseMDIForm\r\n  ShortCaption = 'Gauges'\r\n"
        "  object Gauge1: TFooGauge\r\n    Left = 4\r\n  end\r\n"
        "  object sbB: TScrollBox\r\n    Left = 2\r\n  end\r\nend\r\n"
        "[2]\r\nobject fmC: TBaseMDIForm\r\n  ShortCaption = 'Rows'\r\n  RowCount = 4x\r\nend\r\n"
        "[3]\r\nobject fmD: TBaseMDIForm\r\n  ShortCaption = 'N\0L'\r\nend\r\n";
    // The default desktop is the one the main window reads when it shows and writes when it
    // closes.
    const QString file = DesktopsFolder() + DefaultDesktopName + DesktopExt;
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(damaged), damaged.size());
    }
    // The place where a damaged desktop is expected to be set aside before anything is saved over
    // it.
    const QString copy = file + ".bak";
    {
        TfmMain main;
        // Showing the window loads the damaged default desktop, which must give exactly one
        // message. It names the missing gauge class, the form that lost it, the two forms with bad
        // content, and both the file and its copy. Good, which loaded whole, must not be named.
        main.show();  // loads the default desktop
        ASSERT_EQ(scope.UI->Messages.size(), 1) << scope.UI->Messages.join('\n').toStdString();
        const QString message = scope.UI->Messages[0];
        for (const char* part : {"прочитан не полностью", "TFooGauge", "Gauges", "fmC", "fmD"})
            EXPECT_TRUE(message.contains(QString::fromUtf8(part))) << part << "\n" << message.toStdString();
        EXPECT_FALSE(message.contains("Good")) << message.toStdString();
        EXPECT_TRUE(message.contains(file)) << message.toStdString();
        EXPECT_TRUE(message.contains(copy)) << message.toStdString();
        // The copy holds the damaged bytes exactly as written.
        EXPECT_EQ(FileBytes(copy), damaged);
        QStringList captions;
        // Good loads whole, and Gauges loads without its gauge.
        for (TBaseMDIForm* form : main.MonitoringForms()) captions << form->ShortCaption();
        EXPECT_TRUE(captions.contains("Good"));
        EXPECT_TRUE(captions.contains("Gauges"));
        main.close();  // saves the default desktop over the damaged one
    }
    // Closing saves the default desktop without any further message, and it writes new bytes over
    // the damaged file while the .bak copy stays as it was.
    EXPECT_EQ(scope.UI->Messages.size(), 1);
    EXPECT_NE(FileBytes(file), damaged);
    EXPECT_EQ(FileBytes(copy), damaged) << "the original stays aside";

    // The next start reads what was saved: nothing more to tell, no new copy.
    scope.UI->Messages.clear();
    {
        // A clean load reports nothing. Since .bak already exists, a second copy would show up as
        // .bak2, and it must not be made.
        TfmMain main;
        main.show();
        EXPECT_TRUE(scope.UI->Messages.isEmpty()) << scope.UI->Messages.join('\n').toStdString();
        main.close();
    }
    EXPECT_FALSE(QFile::exists(file + ".bak2"));

    // When no copy can be made (the disk is full), the damaged file is not
    // saved over at all and the user hears why.
    const QByteArray second = damaged.left(damaged.indexOf("[2]")) + "[2]\r\nobject fmE: TNoForm\r\nend\r\n";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(second), second.size());
    }
    scope.UI->Messages.clear();
    {
        // Sets the save space to 0 for this block and gives it back as -1 when the block ends,
        // even if an ASSERT leaves early, so the full disk never reaches later tests.
        struct TFullDisk {
            TFullDisk() { SetSaveSpaceForTesting(0); }
            ~TFullDisk() { SetSaveSpaceForTesting(-1); }
        } full;
        TfmMain main;
        main.show();
        // The copy fails, so the first message says so.
        ASSERT_FALSE(scope.UI->Messages.isEmpty());
        EXPECT_TRUE(scope.UI->Messages[0].contains("Копию исходного файла сделать не удалось"))
            << scope.UI->Messages[0].toStdString();
        main.close();
    }
    // Because no copy could be made, closing leaves the damaged file byte for byte as it was,
    // makes no .bak2, and reports that the file was not saved, naming it.
    EXPECT_EQ(FileBytes(file), second);
    EXPECT_FALSE(QFile::exists(file + ".bak2"));
    EXPECT_TRUE(std::any_of(scope.UI->Messages.begin(), scope.UI->Messages.end(), [&](const QString& m) {
        return m.contains("не сохранён") && m.contains(file);
    })) << scope.UI->Messages.join('\n').toStdString();
}

TEST(Workstation, LongDesktopLoadShowsProgressAndCanBeStopped) {
    TWorkstationScope scope;
    // Three times FormsWithProgress forms, a count at which the test expects the progress dialog
    // to show.
    const int count = 3 * FormsWithProgress;
    TDesktopContent many;
    for (int k = 0; k < count; ++k)
        many.Forms << QStringList{"object TBaseMDIForm", QStringLiteral("ShortCaption = 'F%1'").arg(k), "end"};
    const QString file = DesktopsFolder() + "Много.sd2";
    WriteDesktopFile(file, many);
    // Kept to check the set-aside copy against.
    const QByteArray original = FileBytes(file);

    // The user presses "Остановить" as soon as the progress shows.
    TfmMain main;
    main.show();
    scope.UI->Messages.clear();
    QString shown;
    // A zero-delay timer fires only once an event loop runs, which happens inside
    // LoadDesktopByName while the modal progress dialog is up. It reads the label and presses the
    // dialog's first push button. An ASSERT that fails here returns from this lambda only.
    QTimer::singleShot(0, &main, [&] {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(progress) << "the progress shows while the forms come in";
        shown = progress->labelText();
        QPushButton* stop = progress->findChild<QPushButton*>();
        ASSERT_TRUE(stop);
        EXPECT_EQ(stop->text(), "Остановить");
        WindowInput::ClickInWindow(*stop);
    });
    // When the load returns, fewer forms than count are loaded and the dialog is gone. One message
    // gives the real number loaded out of the total, for example "прочитано форм 12 из 30".
    main.LoadDesktopByName("Много");
    EXPECT_TRUE(shown.contains(file)) << shown.toStdString();
    EXPECT_LT(main.MonitoringForms().size(), count);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the progress is gone";
    ASSERT_EQ(scope.UI->Messages.size(), 1);
    EXPECT_TRUE(scope.UI->Messages[0].contains(QStringLiteral("чтение остановлено: прочитано форм %1 из %2")
                                                   .arg(main.MonitoringForms().size())
                                                   .arg(count)))
        << scope.UI->Messages[0].toStdString();
    // A load the user stops still leaves a copy of the file as it was.
    EXPECT_EQ(FileBytes(file + ".bak"), original) << "a load stopped by the user keeps the file aside";
    main.close();

    // The program's stop ends a load too; a desktop whose load it cut short
    // is not saved over at the end.
    const QString defaultFile = DesktopsFolder() + DefaultDesktopName + DesktopExt;
    // The long desktop is made the default one, so the window's own start-up load reads it.
    WriteDesktopFile(defaultFile, many);
    const QByteArray defaultBytes = FileBytes(defaultFile);
    scope.UI->Messages.clear();
    {
        TfmMain stopped;
        // Asking the window to stop before it shows cuts the start-up load short before any form
        // arrives. The message reports 0 forms out of count.
        stopped.RequestStop();
        stopped.show();
        EXPECT_EQ(stopped.MonitoringForms().size(), 0);
        ASSERT_EQ(scope.UI->Messages.size(), 1);
        EXPECT_TRUE(scope.UI->Messages[0].contains(QStringLiteral("прочитано форм 0 из %1").arg(count)))
            << scope.UI->Messages[0].toStdString();
        stopped.close();
    }
    // A default desktop whose load was cut short is not saved over at close, so its bytes are
    // unchanged.
    EXPECT_EQ(FileBytes(defaultFile), defaultBytes);
}

TEST(Workstation, DockedFormOpensAsAFreeWindow) {
    TWorkstationScope scope;
    TfmMain main;
    main.show();
    // The main window is already showing, so the form is docked as a page at once.
    NewForm("Тренд")->ShowForm();  // docked by the main window as it shows
    TBaseMDIForm* docked = main.ActiveForm();
    ASSERT_TRUE(docked);
    ASSERT_FALSE(docked->Floating());
    QTemporaryDir dir;
    const QString file = dir.filePath("trend.sf2");
    main.SaveFormAs(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file opens with the UTF-8 byte order mark.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // It fills its page; the sides that follows from are not written again.
    EXPECT_TRUE(bytes.contains("Align = alClient"));
    EXPECT_FALSE(bytes.contains("Anchors"));

    // In multi-window mode a form file saved docked opens as a new floating form at 100,100, 400
    // by 400, with its caption kept. No desktop load stays marked as running afterwards.
    main.CommandAction(TMainCommand::MultiWindow)->setChecked(true);
    main.ToggleMultiWindow();
    main.OpenFile(file);
    TBaseMDIForm* opened = main.MonitoringForms().last();
    ASSERT_NE(opened, docked);
    EXPECT_TRUE(opened->Floating());
    EXPECT_EQ(opened->BoundsRect(), QRect(100, 100, 400, 400));
    EXPECT_EQ(opened->ShortCaption(), "Тренд");
    EXPECT_FALSE(main.LoadingDesktop());

    // A form saved floating opens where it was.
    opened->SetBounds(220, 180, 350, 260);
    const QString free = dir.filePath("free.sf2");
    SaveFormFile(opened, free);
    main.OpenFile(free);
    TBaseMDIForm* again = main.MonitoringForms().last();
    ASSERT_NE(again, opened);
    EXPECT_EQ(again->BoundsRect(), QRect(220, 180, 350, 260));

    // Docked again and saved: the file opens in docked mode as a page, in
    // multi-window mode as a free window once more.
    main.CommandAction(TMainCommand::MultiWindow)->setChecked(false);
    main.ToggleMultiWindow();
    // SaveFormAs writes the active form, so page 0 is shown first to choose it.
    main.ShowPage(0);
    const QString redocked = dir.filePath("redocked.sf2");
    main.SaveFormAs(redocked);
    // The same file opens docked as a page in docked mode. In multi-window mode it gets the
    // default floating bounds, because it was saved docked.
    main.OpenFile(redocked);
    EXPECT_FALSE(main.MonitoringForms().last()->Floating());
    main.CommandAction(TMainCommand::MultiWindow)->setChecked(true);
    main.ToggleMultiWindow();
    main.OpenFile(redocked);
    EXPECT_EQ(main.MonitoringForms().last()->BoundsRect(), QRect(100, 100, 400, 400));

    // A file whose root is not a monitoring form is refused and adds nothing.
    QFile other(dir.filePath("other.sf2"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("object P: TControl\r\nend\r\n");
    other.close();
    const int before = main.MonitoringForms().size();
    // OpenFile throws, adds no form, and does not leave the window marked as loading a desktop.
    EXPECT_THROW(main.OpenFile(other.fileName()), Exception);
    EXPECT_EQ(main.MonitoringForms().size(), before);
    EXPECT_FALSE(main.LoadingDesktop());
}

TEST(Workstation, ToolbarShowsPicturesAndTheDesktopListAt800) {
    TWorkstationScope scope;
    TfmMain main;
    main.resize(800, 600);
    main.show();
    // Lets the window lay out its toolbar before positions are read.
    QCoreApplication::processEvents();
    ASSERT_TRUE(main.CommandImages() && main.DisabledCommandImages());
    // The normal and disabled image lists must have the same number of entries.
    EXPECT_EQ(main.CommandImages()->Count(), main.DisabledCommandImages()->Count());
    using enum TMainCommand;
    for (QAction* a : {main.CommandAction(FileNew), main.CommandAction(SelectWell), main.CommandAction(FormOpen),
                       main.CommandAction(SaveForm), main.CommandAction(SaveDesktop), main.CommandAction(LoadData)}) {
        SCOPED_TRACE(a->objectName().toStdString());
        ASSERT_FALSE(a->icon().isNull());
        // For each of the six toolbar commands, the icon's normal and disabled 16-pixel pictures
        // must differ.
        const QImage normal = a->icon().pixmap(16, QIcon::Normal).toImage();
        const QImage disabled = a->icon().pixmap(16, QIcon::Disabled).toImage();
        EXPECT_NE(normal, disabled) << "the disabled look is its own";
    }
    // The desktop list shows on the toolbar itself, not behind its overflow arrow.
    EXPECT_TRUE(main.DesktopList()->isVisible());
    // The list's rectangle in the main window's coordinates must lie wholly inside the window at
    // 800 wide.
    const QRect list(main.DesktopList()->mapTo(&main, QPoint(0, 0)), main.DesktopList()->size());
    EXPECT_TRUE(main.rect().contains(list)) << list.x() << "+" << list.width();
    main.FormClose();
}

TEST(Workstation, DesktopNameIsCleaned) {
    TWorkstationScope scope;
    TfmMain main;
    main.show();
    NewForm("A")->ShowForm();
    // Scripts the next save dialog to type the given name into its editable combo and press OK,
    // then triggers the command that opens it.
    auto saveAs = [&](const QString& typed) {
        scope.UI->ScriptDialogOnce("TfmSaveDesktop", [typed](QObject* d) {
            auto* dlg = static_cast<TfmSaveDesktop*>(d);
            dlg->cbDesktopName->setEditText(typed);
            dlg->btnOK->click();
            return DialogResult(*dlg);
        });
        main.CommandAction(TMainCommand::SaveDesktop)->trigger();
    };
    const QString folder = DesktopsFolder();
    struct TCase { const char* Typed; const char* Saved; };
    // Cleaning only removes characters and keeps spaces. For the third name, the quotes, both
    // asterisks, the angle brackets, ?, | and the backslash all go, which leaves "Ночь 2 к".
    for (const TCase& c : {TCase{"Смена/1", "Смена1"}, TCase{"a/b:c", "abc"},
                           TCase{"\"Ночь\" *2* <к>?|\\", "Ночь 2 к"}}) {
        saveAs(c.Typed);
        EXPECT_TRUE(QFile::exists(folder + c.Saved + ".sd2")) << c.Typed;
        EXPECT_EQ(main.DesktopList()->currentText(), c.Saved) << "listed and chosen under the name it has";
        EXPECT_EQ(ReadDesktopFile(folder + c.Saved + ".sd2").Forms.size(), 1);
    }
    EXPECT_TRUE(scope.UI->Messages.isEmpty()) << scope.UI->Messages.join("; ").toStdString();
    // The slash in the first name did not create a subfolder.
    EXPECT_FALSE(QDir(folder + "Смена").exists());

    // Nothing left after cleaning: refused with the program's message.
    saveAs(":?*");
    EXPECT_EQ(scope.UI->Messages, QStringList{"Недопустимое название набора форм"});
    EXPECT_FALSE(QFile::exists(folder + ".sd2"));

    // The file command writes the chosen file, slashes and all.
    QTemporaryDir dir;
    const QString file = dir.filePath("смена:2.sd2");
    // The file command takes its path from the queued save-file answer, colon included.
    scope.UI->SaveFileAnswers.push_back(file);
    main.CommandAction(TMainCommand::SaveDesktopFile)->trigger();
    EXPECT_EQ(ReadDesktopFile(file).Forms.size(), 1);
    main.FormClose();
}

// Records the bus events the secondary group raises, in order.
QStringList gEvents;
class TRecordingService : public TWKService {
    Q_OBJECT
public:
    using TWKService::TWKService;
    // Records only the start-logging, create-streams and bind-streams events, as their numbers,
    // and ignores the rest along with the pointer argument.
    void Notify(TServiceEvent e, void*) override {
        if (e == seStartLogging || e == seCreateStreams || e == seBindStreams) gEvents << QString::number(int(e));
    }
    // Appends "freed", so the test can check that destroying the service is the last recorded
    // step.
    ~TRecordingService() override { gEvents << "freed"; }
};

TEST(Workstation, StartAndCloseInOrder) {
    // Registers a factory under the class name, so the scope's service entry can create a
    // TRecordingService by name.
    RegisterClass({"TRecordingService", &TRecordingService::staticMetaObject,
                   [](QObject* owner) -> QObject* { return new TRecordingService(owner); }});
    TWorkstationScope scope({{1, "TRecordingService", false, true, "", "Welvista"}});
    gEvents.clear();
    // Collects the debug output lines written while it exists.
    TDebugOutputCapture capture;
    {
        TfmMain main;
        main.show();  // FormShow
        ASSERT_TRUE(SecondaryServices);
        EXPECT_TRUE(gEvents.contains(QString::number(int(seStartLogging))));
        EXPECT_FALSE(dmWells());  // no Plugins folder beside the program: no well database
        const QStringList lines = capture.Lines();
        const QStringList steps = {"Welvista: loaded", "Welvista: main loaded", "Welvista: FormCreate enter",
                                   "Welvista: FormShow enter", "Welvista: Create primary services",
                                   "Welvista: Create secondary services", "Welvista: open database",
                                   "Welvista: start logging", "Welvista: load desktops", "Welvista: FormShow exit"};
        // Each step is looked for after the place where the previous one was found, so the steps
        // must appear in this order. A missing step gives -1 and fails EXPECT_GT. std::max keeps
        // the search position from moving backward, so the steps after a missing one are still
        // checked from where the last found step was.
        int at = -1;
        for (const QString& step : steps) {
            const int found = lines.indexOf(step, at + 1);
            EXPECT_GT(found, at) << step.toStdString();
            at = std::max(at, found);
        }
        // One form, so the default desktop saved at close holds exactly one.
        NewForm("A")->ShowForm();
        // Closing tears down both service groups, and destroying the recording service is the last
        // recorded event.
        main.close();  // FormClose: state, default desktop, forms, services
        EXPECT_FALSE(SecondaryServices);
        EXPECT_FALSE(PrimaryServices);
        EXPECT_EQ(gEvents.last(), "freed");
    }
    const TDesktopContent saved = ReadDesktopFile(DesktopsFolder() + DefaultDesktopName + DesktopExt);
    EXPECT_EQ(saved.Forms.size(), 1);
    // Closing also wrote the window state section to the registry.
    EXPECT_TRUE(TRegIniFile(WelvistaRegistryKey).SectionExists(MainFormSection));
    // Removes the registration added at the start of this test.
    UnregisterClass("TRecordingService");
}
}  // namespace

#include "MainWindowTests.moc"

// Declared at file scope, outside the anonymous namespace, so it names a function of the program
// and not one local to this file.
QString ProjectVersion();

namespace {
TEST(Workstation, AboutWindowAndCaptionDialog) {
    TWorkstationScope scope;
    TfmMain main;
    main.show();
    QString version;
    // Records the version label and closes the About dialog with OK.
    scope.UI->ScriptDialogOnce("TfmAbout", [&version](QObject* d) {
        auto* dlg = static_cast<TfmAbout*>(d);
        version = dlg->lbVersion->text();
        dlg->btnOK->click();
        return DialogResult(*dlg);
    });
    main.CommandAction(TMainCommand::About)->trigger();
    // The version the build wrote, as the project states it.
    ASSERT_FALSE(ProjectVersion().isEmpty());
    // The label reads "Версия " followed by the version, and one start hint reads "Welvista v"
    // followed by the same version.
    EXPECT_EQ(version, QStringLiteral("Версия ") + ProjectVersion());
    bool hinted = false;
    for (int i = 0; i < Hints().GetCount(); ++i)
        hinted = hinted || Hints().GetHint(i).Message == QStringLiteral("Welvista v") + ProjectVersion();
    EXPECT_TRUE(hinted) << "the start hint names the version";
    // The shown dialog is recorded as its class name and title.
    EXPECT_TRUE(scope.UI->ShownDialogs.contains("TfmAbout: О программе"));

    TBaseMDIForm* form = NewForm("Старый");
    // With a well name set before showing, the caption becomes the short caption plus the
    // bracketed well name.
    form->SetWellName("Скважина: 7");
    form->ShowForm();
    // The cancel runs first. The dialog is prefilled with the short caption only, so the cancelled
    // pass leaves "Старый". If OK came first, the second pass would find "Новый" already in the
    // field.
    for (const bool ok : {false, true}) {
        scope.UI->ScriptDialogOnce("TdlgInputString", [ok](QObject* d) {
            auto* dlg = static_cast<TdlgInputString*>(d);
            EXPECT_EQ(dlg->leString->text(), "Старый");  // without its well part
            dlg->leString->setText("Новый");
            (ok ? dlg->btnOK : dlg->btnCancel)->click();
            return DialogResult(*dlg);
        });
        main.CommandAction(TMainCommand::ChangeFormCaption)->trigger();
        EXPECT_EQ(form->Caption(), ok ? "Новый [Скважина: 7]" : "Старый [Скважина: 7]");
    }
    main.FormClose();
}
}  // namespace

namespace {
// A chart turned on its side through "Настройка диаграммы..." comes back so
// from the default desktop the workstation saves at its close and reads at
// its next start.
TEST(RealTimeChart, VerticalOrientationSurvivesTheDesktop) {
    TWorkstationScope scope;
    // The chart menu and its items belong to dmControlRes, so it must exist.
    ASSERT_TRUE(dmControlRes);
    const QString desktop = DesktopsFolder() + DefaultDesktopName + DesktopExt;
    {
        TfmMain main;
        main.show();
        TfmRealtimeChart* form = TfmRealtimeChart::CreateWithChart(nullptr, true, "Тренд", 0);
        form->ShowForm();
        // Waits until the window is on screen, so the mouse clicks below go through the real
        // window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        TWKChart& chart = *form->Chart();
        ASSERT_EQ(chart.Orientation(), coHorizontal);

        // The chart's menu, opened by a right click on its plot area through the window.
        TMenuRecorder menus;
        QWidget* plot = chart.Fields().Items(0)->Client();
        // Right-clicks the centre of the first field's plot widget, mapped into the main window's
        // coordinates, so the menu opens through the normal mouse path.
        QTest::mouseClick(main.windowHandle(), Qt::RightButton, {}, plot->mapTo(&main, plot->rect().center()));
        ASSERT_EQ(menus.Last, dmControlRes->pmChart);
        scope.UI->ScriptDialogOnce("TdlgKurvexProperties", [](QObject* d) {
            auto& dlg = *static_cast<TdlgKurvexProperties*>(d);
            dlg.show();
            // Shows the dialog so its buttons have geometry, then clicks 8 pixels in from the left
            // edge of the first orientation button, halfway down.
            QAbstractButton* vertical = dlg.rgOrientation->Button(0);
            EXPECT_EQ(vertical->text(), "Вертикальная");
            QTest::mouseClick(dlg.windowHandle(), Qt::LeftButton, {},
                              vertical->mapTo(&dlg, QPoint(8, vertical->height() / 2)));
            EXPECT_EQ(dlg.rgOrientation->ItemIndex(), 0);
            dlg.OKBtn->click();
            return DialogResult(dlg);
        });
        // Triggering the menu item opens the properties dialog that was just scripted.
        dmControlRes->miSC->trigger();
        ASSERT_EQ(chart.Orientation(), coVertical);
        main.close();  // saves the default desktop
    }
    const QByteArray saved = FileBytes(desktop);
    // The saved desktop text records the vertical orientation.
    EXPECT_TRUE(saved.contains("Orientation = coVertical")) << saved.toStdString();

    TfmMain main;
    main.show();
    EXPECT_TRUE(scope.UI->Messages.isEmpty()) << scope.UI->Messages.join('\n').toStdString();
    // The reread default desktop loads clean: no messages and no set-aside copy.
    EXPECT_FALSE(QFile::exists(desktop + ".bak"));
    QList<TfmRealtimeChart*> charts;
    for (TBaseMDIForm* f : main.MonitoringForms())
        if (auto* c = qobject_cast<TfmRealtimeChart*>(f)) charts << c;
    ASSERT_EQ(charts.size(), 1);
    EXPECT_EQ(charts[0]->Chart()->Orientation(), coVertical);
    // On its side the fields stand next to each other: the X scale runs down.
    EXPECT_GT(charts[0]->Chart()->XScale()->Control()->height(), charts[0]->Chart()->XScale()->Control()->width());
    main.close();
}
}  // namespace
