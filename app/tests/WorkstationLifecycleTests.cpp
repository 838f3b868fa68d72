// The workstation at the edges of its life: a well database that another
// process holds at start, and the end by a stop signal. Both with the real
// service groups over the default local configuration and the simulator on
// loopback; the signal test runs the program itself as a child process.
#include "AcqSim.h"
#include "AcquisitionTestSupport.h"
#include "ComServer.h"
#include "DesktopFiles.h"
#include "RegIniFile.h"
#include "TestSupport.h"
#include "WKConsts.h"
#include "WKHints.h"
#include "UIServices.h"
#include "WellDatabaseHolder.h"
#include "XSessionSupport.h"
#include "WorkstationHome.h"
#include "dm_Service.h"
#include "dm_Wells.h"
#include "fm_WelvistaMain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <optional>

namespace {
// The hint about the well database, or nothing.
std::optional<int> WellDatabaseHint() {
    for (int i = Hints().GetCount() - 1; i >= 0; --i)
        if (Hints().GetHint(i).Caption == QStringLiteral("База данных скважин")) return i;
    return std::nullopt;
}

TEST(Workstation, WellDatabaseHeldByAnotherProcessIsReported) {
    WorkstationHome home;
    ASSERT_TRUE(home.Ready);
    // Another program holds the file.
    TWellDatabaseHolder holder;
    ASSERT_TRUE(holder.Holding()) << holder.Said.toStdString();
    const QString file = holder.File;

    Hints().ClearHints();
    {
        TfmMain main;
        main.show();
        ASSERT_TRUE(SecondaryServices) << "the program starts without its database";
        ASSERT_TRUE(WaitUntil([] { return !dmWells(); })) << "the database is opened on a worker, and fails";
        const std::optional<int> hint = WellDatabaseHint();
        ASSERT_TRUE(hint) << "the user is told";
        const TWKHint told = Hints().GetHint(*hint);
        EXPECT_EQ(told.HintClass, hcWarning);
        EXPECT_TRUE(told.Message.contains(file)) << told.Message.toStdString();
        EXPECT_TRUE(told.Message.contains(QStringLiteral("используется другой программой"))) << told.Message.toStdString();
        // Told once, not again at every attempt while it stays held.
        main.OpenWellDatabase();
        ASSERT_TRUE(WaitUntil([] { return !dmWells(); }));
        int count = 0;
        for (int i = 0; i < Hints().GetCount(); ++i) count += Hints().GetHint(i).Caption == told.Caption;
        EXPECT_EQ(count, 1);
        EXPECT_FALSE(dmWells());

        // The other program lets go; the hint's own command opens the database.
        ASSERT_TRUE(holder.Release());
        Hints().CallEvent(*hint);
        ASSERT_TRUE(dmWells());
        ASSERT_TRUE(WaitUntil([] { return !dmWells()->Connecting(); })) << "the database is opened on a worker";
        EXPECT_TRUE(dmWells()->Connected());
        // The menu command keeps a database that answers.
        TdmWells* opened = dmWells();
        QAction* connectWells = main.CommandAction(TMainCommand::ConnectWells);
        ASSERT_TRUE(main.FileMenu()->actions().contains(connectWells));
        connectWells->trigger();
        ASSERT_TRUE(WaitUntil([&] { return !opened->Connecting(); }));
        EXPECT_EQ(dmWells(), opened);
        main.close();
    }
    EXPECT_FALSE(dmWells()) << "closed with the window";
    Hints().ClearHints();
}

// A left click on a point of a widget, given to its window as the window system gives it.
void ClickInWindow(QWidget& target, QPoint at) {
    QWidget* top = target.window();
    ASSERT_NE(top->windowHandle(), nullptr) << "the window is shown";
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, target.mapTo(top, at));
}

// The File menu opened as a user opens it, by a click on its title.
void OpenFileMenu(TfmMain& main) {
    ClickInWindow(*main.menuBar(), main.menuBar()->actionGeometry(main.FileMenu()->menuAction()).center());
    ASSERT_TRUE(ProcessEventsUntil([&] { return main.FileMenu()->isVisible(); }));
}

// "Подключить базу данных скважин" is offered while it can act, and says so
// when it is asked for a database that is open.
TEST(Workstation, ConnectWellDatabaseActsOrSaysItIsOpen) {
    WorkstationHome home;
    ASSERT_TRUE(home.Ready);
    TWellDatabaseHolder holder;
    ASSERT_TRUE(holder.Holding()) << holder.Said.toStdString();
    const auto ui = std::make_shared<TScriptedUIServices>();
    const std::shared_ptr<IUIServices> old = SetUIServices(ui);
    Hints().ClearHints();
    {
        TfmMain main;
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        ASSERT_TRUE(WaitUntil([] { return !dmWells(); })) << "the database is opened on a worker, and fails";
        const std::optional<int> unavailable = WellDatabaseHint();
        ASSERT_TRUE(unavailable);

        QAction* connectWells = main.CommandAction(TMainCommand::ConnectWells);
        OpenFileMenu(main);
        EXPECT_TRUE(connectWells->isEnabled()) << "no database: the command is offered";
        ASSERT_TRUE(holder.Release());
        ClickInWindow(*main.FileMenu(), main.FileMenu()->actionGeometry(connectWells).center());
        ASSERT_TRUE(dmWells()) << "the command opened the database";
        ASSERT_TRUE(WaitUntil([] { return !dmWells()->Connecting(); })) << "the database is opened on a worker";
        EXPECT_TRUE(dmWells()->Connected());

        OpenFileMenu(main);
        EXPECT_FALSE(connectWells->isEnabled()) << "the database is open: nothing to do";
        main.FileMenu()->hide();
        // The earlier hint's command, now that the database is open, says so.
        TdmWells* opened = dmWells();
        Hints().CallEvent(*unavailable);
        ASSERT_TRUE(WaitUntil([&] { return !opened->Connecting(); })) << "the database is asked on a worker";
        EXPECT_EQ(dmWells(), opened);
        EXPECT_EQ(ui->Messages, QStringList{QStringLiteral("База данных скважин %1 уже подключена.").arg(holder.File)});
        main.close();
    }
    SetUIServices(old);
    Hints().ClearHints();
}

TEST(Workstation, StopSignalEndsTheProgramAsClosingItsWindow) {
    WorkstationHome home;
    ASSERT_TRUE(home.Ready);
    // The program's units of measure come from the parameter catalogue server.
    ASSERT_EQ(RegisterComServer(BinDir() + QStringLiteral("/Mapex.so")), S_OK);
    // The desktop the program saves at its end must be new, not the copy.
    const QDateTime copied = QDateTime(QDate(2001, 1, 1), QTime(0, 0));
    {
        QFile f(home.Desktop);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(copied, QFileDevice::FileModificationTime));
    }
    // The engine's own handling of the signal shuts the database down under
    // the program; so the database is in use while the signal comes.
    QProcess p;
    p.start(BinDir() + QStringLiteral("/Welvista2"), {QStringLiteral("-DEBUG")});
    ASSERT_TRUE(p.waitForStarted(60000));
    QByteArray err;
    ASSERT_TRUE(ReadUntil(p, QProcess::StandardError, "Welvista: FormShow exit", err)) << err.toStdString();
    ASSERT_TRUE(ReadUntil(p, QProcess::StandardError, "TdmWells.Opened: the well database is open", err))
        << err.toStdString();

    ASSERT_EQ(::kill(pid_t(p.processId()), SIGTERM), 0);
    const bool ended = p.waitForFinished(60000);
    if (!ended) p.kill(), p.waitForFinished();
    err += p.readAllStandardError();
    ASSERT_TRUE(ended) << "still running after SIGTERM:\n" << err.toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();

    // The default desktop written at the end, with the bundled desktop's forms.
    const QFileInfo saved(home.Desktop);
    EXPECT_GT(saved.lastModified(), copied);
    QFile f(home.Desktop);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("TfmRealtimeChart")) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains("TfmDigitalView")) << text.left(400).toStdString();
    // The well database is free again: the program closed it.
    EXPECT_NO_THROW(TDataConnection::OpenFirebird(EmbeddedWellDatabasePath(), WellDatabaseUser, WellDatabasePassword()));
}

// The program on a 1366x768 screen under a window manager, with stored
// positions that put the frame, not only the client area, at risk: its whole
// frame comes up on the screen.
TEST(WorkstationStart, MainWindowFrameIsOnTheScreen) {
    const QRect screen(0, 0, 1366, 768);
    TXSession x(screen.size());
    if (!x.SkipReason.isEmpty()) GTEST_SKIP() << x.SkipReason.toStdString();
    WorkstationHome home;
    ASSERT_TRUE(home.Ready);
    struct TCase { const char* What; int Left, Top, Width; };
    const TCase cases[] = {
        {"Top 0", 120, 0, 900},
        {"a negative Top (read as 0)", 40, -60, 900},
        {"wider than the screen", 200, 30, 1590},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        {
            TRegIniFile reg(WelvistaRegistryKey);
            reg.WriteBool(MainFormSection, "MDI", false);
            reg.WriteInteger(MainFormSection, "Left", c.Left);
            reg.WriteInteger(MainFormSection, "Top", c.Top);
            reg.WriteInteger(MainFormSection, "Width", c.Width);
            reg.WriteInteger(MainFormSection, "State", 0);
        }
        TChildProcess program(BinDir() + QStringLiteral("/Welvista2"), {QStringLiteral("-DEBUG")}, x.Display);
        ASSERT_TRUE(program.Started);
        QByteArray err;
        ASSERT_TRUE(ReadUntil(program.Process(), QProcess::StandardError, "Welvista: FormShow exit", err))
            << err.toStdString();
        QRect frame;
        const bool onScreen = WaitInEventLoop([&] {
            frame = x.FrameOf(QStringLiteral("Welvista"), true);
            return !frame.isEmpty() && screen.contains(frame);
        });
        SCOPED_TRACE(QStringLiteral("frame %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                         .toStdString());
        ASSERT_FALSE(frame.isEmpty()) << "no framed window titled exactly \"Welvista\"";
        EXPECT_TRUE(onScreen) << "the frame never came whole on the screen";
        EXPECT_GE(frame.top(), 0) << "the title bar is above the screen";
        EXPECT_LE(frame.right(), screen.right()) << "the frame goes past the right edge";
        // Where it fits, the frame stands where it was stored.
        if (c.Left + c.Width < screen.width()) EXPECT_EQ(frame.left(), c.Left);
        EXPECT_EQ(frame.top(), std::max(c.Top, 0));
    }
}
}  // namespace
