// The programs' application object: an exception that a command's handler
// lets out is told to the user and the program goes on, whatever the event
// that ran the command (a click, a key, a timer).
#include "DebugOutput.h"
#include "Exceptions.h"
#include "UIServices.h"
#include "WKApplication.h"
#include "WaitUntil.h"
#include "WindowInput.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <stdexcept>

namespace {
TEST(Application, ACommandThatThrowsIsToldAndTheProgramGoesOn) {
    ASSERT_NE(qobject_cast<TWKApplication*>(QCoreApplication::instance()), nullptr)
        << "the workstation's tests run under the programs' application class";
    auto ui = std::make_shared<TScriptedUIServices>();
    const std::shared_ptr<IUIServices> previous = SetUIServices(ui);
    TDebugOutputCapture debug;

    // A window with a command on a button and on a key, and another command.
    QWidget window;
    window.setObjectName(QStringLiteral("fmCommands"));
    auto* layout = new QVBoxLayout(&window);
    auto* failing = new QPushButton(QStringLiteral("Открыть"), &window);
    failing->setObjectName(QStringLiteral("btnOpen"));
    auto* working = new QPushButton(QStringLiteral("Обновить"), &window);
    layout->addWidget(failing);
    layout->addWidget(working);
    auto* open = new QAction(QStringLiteral("Открыть"), &window);
    open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    window.addAction(open);
    std::function<void()> command;
    QObject::connect(open, &QAction::triggered, [&command] { command(); });
    QObject::connect(failing, &QPushButton::clicked, open, &QAction::trigger);
    int worked = 0;
    QObject::connect(working, &QPushButton::clicked, [&worked] { ++worked; });
    window.resize(240, 120);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Case {
        const char* name;
        std::function<void()> fail;
        QString told;
    };
    const Case cases[] = {
        {"the system's own error", [] { throw Exception(QStringLiteral("Файл формы не найден")); },
         QStringLiteral("Команда не выполнена: Файл формы не найден")},
        {"a standard exception", [] { throw std::runtime_error("disk full"); },
         QStringLiteral("Команда не выполнена: disk full")},
        {"anything else thrown", [] { throw 42; }, QStringLiteral("Команда не выполнена: неизвестная ошибка")},
    };
    qsizetype told = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        command = c.fail;
        WindowInput::ClickInWindow(*failing);
        ASSERT_EQ(ui->Messages.size(), ++told);
        EXPECT_EQ(ui->Messages.back(), c.told);
        // The same command from the keyboard is told as well.
        QTest::keyClick(window.windowHandle(), Qt::Key_O, Qt::ControlModifier);
        ASSERT_EQ(ui->Messages.size(), ++told);
        EXPECT_EQ(ui->Messages.back(), c.told);
        // The program goes on: the window is up and the next command runs.
        const int before = worked;
        WindowInput::ClickInWindow(*working);
        EXPECT_EQ(worked, before + 1);
        EXPECT_TRUE(window.isVisible());
    }
    EXPECT_EQ(debug.Count(QStringLiteral("TWKApplication.notify: QPushButton btnOpen: ")), int(told) / 2);
    EXPECT_EQ(debug.Count(QStringLiteral("TWKApplication.notify: ")), int(told));

    // A command run by a timer of the event loop.
    bool ranAfter = false;
    QTimer::singleShot(0, &window, [] { throw Exception(QStringLiteral("Сервер не ответил")); });
    QTimer::singleShot(0, &window, [&ranAfter] { ranAfter = true; });
    EXPECT_TRUE(WaitUntil([&ranAfter] { return ranAfter; }, std::chrono::seconds(30))) << "the event loop went on";
    ASSERT_EQ(ui->Messages.size(), told + 1);
    EXPECT_EQ(ui->Messages.back(), QStringLiteral("Команда не выполнена: Сервер не ответил"));
    SetUIServices(previous);
}
}  // namespace
