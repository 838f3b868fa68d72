// The workstation used with mouse and keyboard from the window the user
// works in: a composite form wider than its window, the main window's
// shortcuts from a floating form, and the journal grids' own menus.
#include "MainWindowHost.h"
#include "Menus.h"
#include "Messages.h"
#include "ScrollBarDrag.h"
#include "ScrollBox.h"
#include "WKDBControls.h"
#include "WindowInput.h"
#include "WorkstationScope.h"
#include "fm_BaseMDIForm.h"
#include "fm_WKComplexForm.h"
#include "fm_WelvistaMain.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
using namespace WindowInput;

QString WriteFormFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) ADD_FAILURE() << path.toStdString();
    f.write(text);
    return path;
}

// The main window shown and exposed, as the program starts it.
void ShowMain(TfmMain& main) {
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
}

// A form designed on a big screen: the right-most label lies past a window of
// 800 pixels, and a panel covers the bottom, where the horizontal bar shows.
const char* WideFormText =
    "object WKForm: TWKPanel\r\n"
    "  Left = 0\r\n  Top = 0\r\n  Width = 1400\r\n  Height = 800\r\n"
    "  object lbLeft: TWKLabel\r\n    Left = 8\r\n    Top = 8\r\n    Width = 100\r\n    Height = 16\r\n"
    "    Caption = 'Слева'\r\n  end\r\n"
    "  object lbRight: TWKLabel\r\n    Left = 1290\r\n    Top = 8\r\n    Width = 100\r\n    Height = 16\r\n"
    "    Caption = 'Справа'\r\n  end\r\n"
    "  object pnBottom: TWKPanel\r\n    Left = 0\r\n    Top = 200\r\n    Width = 1400\r\n    Height = 600\r\n  end\r\n"
    "end\r\n";

TEST(CompositeForm, WideFormScrollsSideways) {
    TWorkstationScope scope;
    TfmMain main;
    ShowMain(main);
    QTemporaryDir dir;
    main.OpenFile(WriteFormFile(dir, QStringLiteral("Широкая.wkf"), WideFormText));
    auto* form = qobject_cast<TfmWKComplexForm*>(main.ActiveForm());
    ASSERT_TRUE(form);
    TScrollBox* box = form->ScrollBox();
    ASSERT_TRUE(box);
    QApplication::processEvents();
    QWidget* right = form->FindComponentAs<QWidget>("lbRight");
    QWidget* left = form->FindComponentAs<QWidget>("lbLeft");
    ASSERT_TRUE(right && left);
    const auto inView = [box](QWidget* w) {
        return box->ClientRect().contains(QRect(w->mapTo(box, QPoint(0, 0)), w->size()));
    };
    ASSERT_FALSE(inView(right)) << "the window is narrower than the form";
    QScrollBar* bar = nullptr;
    for (QScrollBar* b : box->findChildren<QScrollBar*>())
        if (b->orientation() == Qt::Horizontal && b->isVisible()) bar = b;
    ASSERT_TRUE(bar) << "no horizontal scroll bar";

    // The arrow takes the clicks: the panel under it does not cover it.
    const QPoint arrow = ScrollBarPart(*bar, QStyle::SC_ScrollBarAddLine).center();
    EXPECT_EQ(box->window()->childAt(bar->mapTo(box->window(), arrow)), bar);
    for (int i = 0; i < 100 && !inView(right); ++i) ClickInWindow(*bar, arrow);
    EXPECT_TRUE(inView(right)) << "clicks on the arrow scrolled to " << box->ScrollPos().x();
    EXPECT_FALSE(inView(left));
    QImage shot = main.grab().toImage();
    if (const QString out = qEnvironmentVariable("WK_TEST_ARTIFACTS"); !out.isEmpty()) {
        QDir().mkpath(out);
        shot.save(out + QStringLiteral("/WideFormScrolledRight.png"));
    }

    // Back to the left edge by the keyboard (the click on a label gave the
    // box the focus), then the wheel with Shift goes sideways to the right.
    ClickInWindow(*right);
    QTest::keyClick(main.windowHandle(), Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(box->ScrollPos().x(), 0);
    EXPECT_TRUE(inView(left));
    for (int i = 0; i < 100 && !inView(right); ++i)
        WheelInWindow(*box, box->ClientRect().center(), QPoint(0, -120), Qt::ShiftModifier);
    EXPECT_TRUE(inView(right)) << "Shift+wheel scrolled to " << box->ScrollPos().x();
    EXPECT_EQ(box->ScrollPos().y(), 0) << "Shift+wheel went down";
    // Shift+End is the right edge at once.
    QTest::keyClick(main.windowHandle(), Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(main.windowHandle(), Qt::Key_End, Qt::ShiftModifier);
    EXPECT_TRUE(inView(right));
}

TBaseMDIForm* FloatingForm(const QString& caption) {
    auto* form = new TBaseMDIForm();
    form->SetShortCaption(caption);
    form->SetBounds(100, 100, 300, 200);
    form->ShowForm();
    return form;
}

TEST(MultiWindow, MainShortcutsWorkFromAFloatingForm) {
    TWorkstationScope scope;
    TfmMain main;
    ShowMain(main);
    main.CommandAction(TMainCommand::MultiWindow)->setChecked(true);
    main.ToggleMultiWindow();
    // A plug-in's command added to the main menu after the window was made,
    // as the services add theirs (Alt+R, Ctrl+I).
    int pluginRuns = 0;
    QAction* plugin = MainWindowHost()->TopMenu(2)->addAction(QStringLiteral("Команда модуля"));
    plugin->setShortcut(QKeySequence(Qt::ALT | Qt::Key_R));
    QObject::connect(plugin, &QAction::triggered, [&] { ++pluginRuns; });

    TBaseMDIForm* form = FloatingForm(QStringLiteral("Плавающая"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    ASSERT_EQ(main.ActiveForm(), form);
    ASSERT_NE(QApplication::activeWindow(), &main) << "the form, not the strip, is the active window";

    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("форма.sf2"));
    scope.UI->SaveFileAnswers.push_back(saved);
    const auto shown = [&](const char* dialog) {
        return std::any_of(scope.UI->ShownDialogs.cbegin(), scope.UI->ShownDialogs.cend(),
                           [dialog](const QString& s) { return s.startsWith(QLatin1String(dialog)); });
    };
    struct TCase { const char* What; QKeyCombination Key; std::function<bool()> Done; };
    const TCase cases[] = {
        {"Ctrl+N opens the gallery", Qt::CTRL | Qt::Key_N, [&] { return shown("TfmNewForm"); }},
        {"Ctrl+O asks for a file to open", Qt::CTRL | Qt::Key_O,
         [&] { return !scope.UI->FileDialogs.empty() && scope.UI->FileDialogs.back().MustExist; }},
        {"Ctrl+S saves the active form", Qt::CTRL | Qt::Key_S, [&] { return QFile::exists(saved); }},
        {"Ctrl+W asks for the well", Qt::CTRL | Qt::Key_W, [&] { return shown("TdlgSelectWell"); }},
        {"Ctrl+R asks for the caption", Qt::CTRL | Qt::Key_R, [&] { return shown("TdlgInputString"); }},
        {"Ctrl+1 takes the border away", Qt::CTRL | Qt::Key_1, [&] { return form->BorderStyle() == TForm::bsNone; }},
        {"Ctrl+3 gives a small border", Qt::CTRL | Qt::Key_3,
         [&] { return form->BorderStyle() == TForm::bsSizeToolWin; }},
        {"Ctrl+2 gives the border back", Qt::CTRL | Qt::Key_2, [&] { return form->BorderStyle() == TForm::bsSizeable; }},
        {"a plug-in's Alt+R", Qt::ALT | Qt::Key_R, [&] { return pluginRuns == 1; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_FALSE(c.Done());
        // The form's window may have been made again by a border change.
        if (!form->isActiveWindow()) {
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        }
        QTest::keyClick(form->windowHandle(), c.Key.key(), c.Key.keyboardModifiers());
        EXPECT_TRUE(c.Done());
    }
    // The file saved is the active form's.
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("object TBaseMDIForm") && text.contains("Width = 300")) << text.left(300).toStdString();
    delete form;
}

// Every message a grid sends to the main window, in order.
class TMessageRecorder : public QObject {
public:
    explicit TMessageRecorder(QObject* main) { main->installEventFilter(this); }
    QList<int> Messages;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (TWKMessage::IsWKMessage(e)) Messages << static_cast<TWKMessage*>(e)->Msg();
        return false;
    }
};

const char* JournalFormText =
    "object WKForm: TWKPanel\r\n"
    "  Left = 0\r\n  Top = 0\r\n  Width = 600\r\n  Height = 400\r\n"
    "  object grOps: TOpLogGrid\r\n    Left = 0\r\n    Top = 0\r\n    Width = 600\r\n    Height = 150\r\n"
    "    Align = alTop\r\n  end\r\n"
    "  object grMessages: TMessageLogGrid\r\n    Left = 0\r\n    Top = 160\r\n    Width = 600\r\n    Height = 150\r\n"
    "    Align = alTop\r\n  end\r\n"
    "end\r\n";

TEST(JournalGrids, RightClickShowsTheirOwnMenu) {
    TWorkstationScope scope;
    TfmMain main;
    ShowMain(main);
    QTemporaryDir dir;
    main.OpenFile(WriteFormFile(dir, QStringLiteral("Журналы.wkf"), JournalFormText));
    TBaseMDIForm* form = main.ActiveForm();
    ASSERT_TRUE(form);
    QApplication::processEvents();
    auto* ops = form->FindComponentAs<TOpLogGrid>("grOps");
    auto* messages = form->FindComponentAs<TMessageLogGrid>("grMessages");
    ASSERT_TRUE(ops && messages);
    TdmWKDBControls& module = WKDBControls();

    struct TWay { const char* What; std::function<void(QWidget&)> Open; };
    const TWay ways[] = {
        {"right click", [](QWidget& grid) {
             QTest::mouseClick(grid.window()->windowHandle(), Qt::RightButton, {}, grid.mapTo(grid.window(), QPoint(40, 40)));
         }},
        {"Menu key", [](QWidget& grid) {
             ClickInWindow(grid, QPoint(40, 40));
             QTest::keyClick(grid.window()->windowHandle(), Qt::Key_Menu);
         }},
        {"Shift+F10", [](QWidget& grid) {
             ClickInWindow(grid, QPoint(40, 40));
             QTest::keyClick(grid.window()->windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
         }},
    };
    const std::pair<QWidget*, TPopupMenu*> grids[] = {{ops, module.pmOpLog}, {messages, module.pmMessageLog}};
    for (const TWay& way : ways) {
        for (const auto& [grid, menu] : grids) {
            SCOPED_TRACE(std::string(way.What) + " on " + grid->objectName().toStdString());
            way.Open(*grid);
            EXPECT_EQ(QApplication::activePopupWidget(), menu->Menu()) << "another menu or none";
            EXPECT_EQ(menu->PopupComponent(), grid);
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        }
    }
    // The operation log's menu holds every command, its default in bold.
    QStringList items;
    for (QAction* a : module.pmOpLog->Menu()->actions()) items << a->text();
    EXPECT_EQ(items, QStringList({"Свойства...", "Копировать...", "Новая операция...", "Удалить..."}));

    // A command chosen by the keyboard in the menu, and the double click:
    // the grids ask the main window by their messages.
    TMessageRecorder recorder(&main);
    ClickInWindow(*ops, QPoint(40, 40));
    QTest::keyClick(main.windowHandle(), Qt::Key_Menu);
    QMenu* opMenu = module.pmOpLog->Menu();
    ASSERT_EQ(QApplication::activePopupWidget(), opMenu);
    opMenu->setActiveAction(opMenu->actions().at(2));
    QTest::keyClick(opMenu->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(recorder.Messages, QList<int>({WM_NEWOPERATION}));
    recorder.Messages.clear();
    QTest::mouseDClick(main.windowHandle(), Qt::LeftButton, {}, messages->mapTo(&main, QPoint(40, 40)));
    EXPECT_EQ(recorder.Messages, QList<int>({WM_NEWMESSAGE}));
}

}  // namespace
