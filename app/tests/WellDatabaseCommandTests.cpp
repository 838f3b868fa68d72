// The workstation's start and "Подключить базу данных скважин" in its window
// on a well database behind a link that is slow or freezes: the window stays
// live while the database is asked and opened, and says what came of it.
#include "MainThreadWatch.h"
#include "StallingRelay.h"
#include "TestFirebirdServer.h"
#include "UIServices.h"
#include "WKHints.h"
#include "WellDatabaseSupport.h"
#include "WorkstationHome.h"
#include "fm_WelvistaMain.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {
// The newest hint about the well database whose text has fragment.
std::optional<int> WellDatabaseHint(const QString& fragment) {
    for (int i = Hints().GetCount() - 1; i >= 0; --i)
        if (Hints().GetHint(i).Caption == QStringLiteral("База данных скважин") &&
            Hints().GetHint(i).Message.contains(fragment))
            return i;
    return std::nullopt;
}

// The File menu's command chosen as a user chooses it: a click on the menu's
// title, then on the command.
void ChooseConnectCommand(TfmMain& main) {
    QWidget* top = main.window();
    QMenuBar* bar = main.menuBar();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      bar->mapTo(top, bar->actionGeometry(main.FileMenu()->menuAction()).center()));
    ASSERT_TRUE(ProcessEventsUntil([&] { return main.FileMenu()->isVisible(); }));
    QAction* command = main.CommandAction(TMainCommand::ConnectWells);
    ASSERT_TRUE(command->isEnabled()) << "the database is lost: the command is offered";
    QMenu* menu = main.FileMenu();
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(command).center());
}

// The workstation's home, a well database server of the case's own behind a
// relay, and the user's answers scripted.
class WellServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FirebirdServerInstalled()) GTEST_SKIP() << "The Firebird server (firebird3.0-server) is not installed.";
        ASSERT_TRUE(Home.Ready);
        Server.emplace();
        Server->Start();
        if (HasFatalFailure()) return;
        Relay.emplace(Server->Port());
        ASSERT_NE(Relay->Port(), 0);
        TdmWells::SetRemoteComputerName(QStringLiteral("127.0.0.1/%1").arg(Relay->Port()));
        Old = SetUIServices(UI);
        Hints().ClearHints();
    }
    void TearDown() override {
        if (Old) SetUIServices(Old);
        Hints().ClearHints();
    }

    WorkstationHome Home;
    std::optional<TTestFirebirdServer> Server;
    std::optional<TStallingRelay> Relay;
    const std::shared_ptr<TScriptedUIServices> UI = std::make_shared<TScriptedUIServices>();
    std::shared_ptr<IUIServices> Old;
};

// The workstation starts with its well database behind a slow link: the
// window is up and live at once while the database opens on a worker, and
// the program's well module is connected when it has opened.
TEST_F(WellServer, StartLeavesTheMainThreadFree) {
    Relay->SetLink(200, 30 * 1024);
    TfmMain main;
    main.show();
    TMainThreadWatch watch;
    ASSERT_TRUE(dmWells());
    EXPECT_TRUE(dmWells()->Opening() && !dmWells()->Connected()) << "the start waited for the database";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_TRUE(WaitUntil([] { return dmWells() && !dmWells()->Opening(); }));
    TdmWells* wells = dmWells();
    ASSERT_TRUE(wells && wells->Connected());
    ASSERT_TRUE(WaitForLog(*wells));
    EXPECT_TRUE(UI->Messages.isEmpty()) << UI->Messages.join('\n').toStdString();
    EXPECT_FALSE(WellDatabaseHint(QString())) << "an opening is not told";
    EXPECT_LE(watch.Longest(), 500) << "the main thread stood still (ms)";
    main.close();
}

TEST_F(WellServer, ConnectCommandLeavesTheMainThreadFree) {
    TfmMain main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_TRUE(WaitUntil([] { return dmWells() && dmWells()->Connected(); }));
    TdmWells* wells = dmWells();
    ASSERT_TRUE(WaitForLog(*wells));
    TMainThreadWatch watch;

    // The link freezes: a message of the program finds the database lost.
    Relay->Stall(true);
    wells->LogMessage(1, 2, 3, QStringLiteral("связь замёрзла"));
    ASSERT_TRUE(WaitUntil([&] { return wells->Lost(); }));

    // The command on the frozen link, and again while it is under way.
    ChooseConnectCommand(main);
    ASSERT_TRUE(wells->Connecting());
    ChooseConnectCommand(main);
    ASSERT_TRUE(WaitUntil([&] { return !wells->Connecting(); }));
    EXPECT_FALSE(wells->Connected());
    const std::optional<int> unavailable = WellDatabaseHint(QStringLiteral("сервер недоступен"));
    ASSERT_TRUE(unavailable) << "the failure is told";
    EXPECT_TRUE(Hints().GetHint(*unavailable).Message.contains(WellDatabaseName()));
    EXPECT_TRUE(UI->Messages.isEmpty()) << UI->Messages.join('\n').toStdString();

    // The link comes back slow (200 ms each way, 30 KB/s): the command opens it.
    Relay->Stall(false);
    Relay->SetLink(200, 30 * 1024);
    ChooseConnectCommand(main);
    ASSERT_TRUE(WaitUntil([&] { return !wells->Connecting(); }));
    EXPECT_EQ(dmWells(), wells);
    EXPECT_TRUE(wells->Connected());
    EXPECT_TRUE(UI->Messages.isEmpty()) << "an opening is not told: " << UI->Messages.join('\n').toStdString();
    ASSERT_TRUE(WaitForLog(*wells));
    EXPECT_EQ(OtherAttachment(Server->Address() + ":Boremont")
                  .Scalar("select count(*) from LOG where MESSAGETEXT = 'связь замёрзла'")
                  .toInt(),
              1)
        << "the held message is written once the database opened";

    // An earlier hint's command, twice, on the open database: asked on the
    // slow link, told once.
    Hints().CallEvent(*unavailable);
    Hints().CallEvent(*unavailable);
    ASSERT_TRUE(WaitUntil([&] { return !wells->Connecting(); }));
    EXPECT_EQ(UI->Messages, QStringList{QStringLiteral("База данных скважин %1 уже подключена.").arg(WellDatabaseName())});
    EXPECT_EQ(dmWells(), wells);
    EXPECT_LE(watch.Longest(), 500) << "the main thread stood still (ms)";
    main.close();
}

// A program that started while the link was frozen has no well module; the
// command makes one and opens its database on a worker: on the frozen link it
// fails (told once, and the program goes on without the module), once the
// link is back, slow, it opens. The window stays live throughout.
TEST_F(WellServer, ConnectCommandWithoutAModuleLeavesTheMainThreadFree) {
    Relay->Stall(true);
    TfmMain main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_TRUE(WaitUntil([] { return !dmWells(); })) << "the program started without its database";
    ASSERT_TRUE(WellDatabaseHint(QStringLiteral("сервер недоступен")));
    const int hints = Hints().GetCount();
    TMainThreadWatch watch;

    ChooseConnectCommand(main);
    ASSERT_TRUE(dmWells() && dmWells()->Connecting());
    ASSERT_TRUE(WaitUntil([] { return !dmWells(); })) << "the module made for the command goes with its failure";
    EXPECT_EQ(Hints().GetCount(), hints) << "told once";

    Relay->Stall(false);
    Relay->SetLink(200, 30 * 1024);
    ChooseConnectCommand(main);
    ASSERT_TRUE(dmWells());
    ASSERT_TRUE(WaitUntil([] { return !dmWells()->Connecting(); }));
    EXPECT_TRUE(dmWells()->Connected());
    ASSERT_TRUE(WaitForLog(*dmWells()));
    EXPECT_TRUE(UI->Messages.isEmpty()) << UI->Messages.join('\n').toStdString();
    EXPECT_LE(watch.Longest(), 500) << "the main thread stood still (ms)";
    main.close();
}
}  // namespace
