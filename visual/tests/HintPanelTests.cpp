// The hint panel and the hint list dialog following the suite's hint list,
// on docked and floating forms, driven offscreen through the UI seam.
#include "VisualTestSupport.h"

#include "Forms.h"
#include "WKFormText.h"
#include "WKHints.h"
#include "dlg_WKHintsList.h"
#include "fr_HintPanel.h"
#include "fr_Align.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <functional>
#include <memory>
#include <thread>

namespace {

void RunEvents() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

QImage Img(const QLabel* l) { return l->pixmap().toImage(); }

TEST_F(VisualTest, HintPanelsFollowTheList) {
    Hints().ClearHints();
    RunEvents();

    QWidget main;
    SetMainWindow(&main);
    auto docked = std::make_unique<TForm>();
    docked->ManualDock(&main);
    auto floating = std::make_unique<TForm>();
    floating->ManualFloat(QRect(50, 50, 400, 300));
    auto* onDocked = new TfrHintPanel(docked.get());
    onDocked->SetParentWidget(docked.get());
    auto* onFloating = new TfrHintPanel(floating.get());
    onFloating->SetParentWidget(floating.get());
    EXPECT_FALSE(onDocked->Visible()) << "no hints: hidden";
    EXPECT_EQ(onDocked->Align(), TControl::alBottom);

    // Hints from a worker thread reach both panels once the event loop runs.
    std::thread worker([] {
        AddHint(hcInformation, QStringLiteral("Первая"), QStringLiteral("m1"));
        AddHint(hcWarning, QStringLiteral("Вторая"), QStringLiteral("m2"));
        AddHint(hcError, QStringLiteral("Третья"), QStringLiteral("m3"));
        AddHint(hcInformation, QStringLiteral("Четвёртая"), QStringLiteral("m4"));
        AddHint(hcWarning, QStringLiteral("Пятая"), QStringLiteral("m5"));
    });
    worker.join();
    EXPECT_EQ(onFloating->HintIndex(), 0) << "nothing before the event loop runs";
    RunEvents();
    for (TfrHintPanel* p : {onDocked, onFloating}) {
        EXPECT_TRUE(p->Visible());
        EXPECT_EQ(p->HintIndex(), 4);
        EXPECT_EQ(p->lblHint->toPlainText(), QStringLiteral("m5"));
        EXPECT_FALSE(p->tbNextHint->isVisibleTo(p));
        EXPECT_TRUE(p->tbPrevHint->isVisibleTo(p));
    }

    // Five hints with the third shown: the caption, the class colour and images.
    TfrHintPanel& panel = *onDocked;
    panel.tbPrevHint->click();
    panel.tbPrevHint->click();
    const TWKHint third = Hints().GetHint(2);
    EXPECT_EQ(panel.lblCaption->text(),
              QStringLiteral("Третья (3 из 5, ") + DateTimeToStr(third.DateTime) + QStringLiteral(")"));
    EXPECT_EQ(panel.lblCaption->palette().color(QPalette::WindowText), QColor(0xFF, 0xFF, 0x00));
    EXPECT_EQ(panel.ImageIndex(), 2);
    EXPECT_EQ(Img(panel.imSign), panel.ilSigns.Image(2).toImage());
    EXPECT_EQ(Img(panel.imBkg1), panel.ilBkg.Image(2).toImage());
    EXPECT_EQ(Img(panel.imBkg2), panel.ilBkg.Image(2).toImage());
    EXPECT_TRUE(panel.tbPrevHint->isVisibleTo(&panel));
    EXPECT_TRUE(panel.tbNextHint->isVisibleTo(&panel));
    panel.tbPrevHint->click();
    panel.tbPrevHint->click();
    EXPECT_EQ(panel.HintIndex(), 0) << "no step before the first";
    EXPECT_FALSE(panel.tbPrevHint->isVisibleTo(&panel));
    EXPECT_EQ(panel.lblCaption->palette().color(QPalette::WindowText), QColor(0x70, 0x70, 0xD1));
    panel.tbNextHint->click();
    EXPECT_EQ(panel.lblCaption->palette().color(QPalette::WindowText), QColor(0xB9, 0x51, 0x0B));
    EXPECT_EQ(panel.ImageIndex(), 1);

    // Closed, the panel shows again on the newest hint.
    panel.tbClose->click();
    EXPECT_FALSE(panel.Visible());
    AddHint(hcError, QStringLiteral("Шестая"), QStringLiteral("m6"));
    RunEvents();
    EXPECT_TRUE(panel.Visible());
    EXPECT_EQ(panel.HintIndex(), 5);
    EXPECT_EQ(panel.lblHint->toPlainText(), QStringLiteral("m6"));

    // The caption is a link to the hint's action, and the message acts as the
    // caption unless the release ends a selection made for copying. Input goes
    // to the floating form's window as the window system hands it to Qt, so
    // hit-testing, enter/leave and the message's own text selection take part.
    TfrHintPanel& shown = *onFloating;
    ASSERT_EQ(shown.lblHint->toPlainText(), QStringLiteral("m6"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(floating.get()));
    QWindow* window = floating->windowHandle();
    ASSERT_NE(window, nullptr);
    QWidget* message = shown.lblHint->viewport();
    auto at = [&floating](const QWidget* w, QPoint p) { return w->mapTo(floating.get(), p); };
    auto isLink = [&shown, message] {
        return shown.lblCaption->font().underline() && shown.lblCaption->cursor().shape() == Qt::PointingHandCursor &&
               message->cursor().shape() == Qt::PointingHandCursor;
    };
    auto noLink = [&shown, message] {
        return !shown.lblCaption->font().underline() && shown.lblCaption->font().bold() &&
               shown.lblCaption->cursor().shape() != Qt::PointingHandCursor &&
               message->cursor().shape() != Qt::PointingHandCursor;
    };
    const QPoint onCaption = at(shown.lblCaption, shown.lblCaption->rect().center());
    const QPoint onMessage = at(message, message->rect().center());
    // Off both link targets: the class sign next to the caption.
    const QPoint offLinks = at(shown.imSign, shown.imSign->rect().center());

    // A hint without action is no link.
    QTest::mouseMove(window, offLinks);
    QTest::mouseMove(window, onCaption);
    EXPECT_TRUE(noLink());
    QTest::mouseMove(window, onMessage);
    EXPECT_TRUE(noLink());

    // A hint with an action arriving under the resting pointer turns the link on.
    int called = 0;
    const QString action = QStringLiteral("m7: давление на входе выше нормы");
    AddHint(hcInformation, QStringLiteral("Действие"), action, [&called](QObject*) { ++called; });
    RunEvents();
    ASSERT_EQ(shown.lblHint->toPlainText(), action);
    EXPECT_TRUE(isLink()) << "the pointer rests on the message";
    QTest::mouseMove(window, offLinks);
    EXPECT_TRUE(noLink());
    QTest::mouseMove(window, onCaption);
    EXPECT_TRUE(isLink());
    QTest::mouseMove(window, onMessage);
    EXPECT_TRUE(isLink()) << "the message is the caption's link too";
    QTest::mouseMove(window, offLinks);
    EXPECT_TRUE(noLink());
    EXPECT_EQ(called, 0) << "pointing is no click";

    // Where the message text starts and ends, by its own layout.
    auto textEdge = [&shown](QTextCursor::MoveOperation edge) {
        QTextCursor c(shown.lblHint->document());
        c.movePosition(edge);
        return shown.lblHint->cursorRect(c).center();
    };
    const QPoint textStart = textEdge(QTextCursor::Start) - QPoint(2, 0);
    const QPoint textEnd = textEdge(QTextCursor::End) + QPoint(2, 0);
    const QPoint inText = (textStart + textEnd) / 2;
    ASSERT_TRUE(message->rect().contains(textEnd)) << "the message fits its viewport";
    enum TSelection { None, Whole, Word };
    struct TGesture {
        const char* What;
        std::function<void()> Do;
        int Calls;              // the action's runs it makes
        TSelection Selection;   // of the message text after it
        bool OpensMenu;         // it opens the message's copy menu
    };
    const TGesture gestures[] = {
        {"a left click on the caption", [&] { QTest::mouseClick(window, Qt::LeftButton, {}, onCaption); }, 1, None,
         false},
        {"a left click on the message", [&] { QTest::mouseClick(window, Qt::LeftButton, {}, at(message, inText)); },
         1, None, false},
        {"a drag across the message selects it for copying",
         [&] {
             QTest::mousePress(window, Qt::LeftButton, {}, at(message, textStart));
             for (int i = 1; i <= 4; ++i)
                 QTest::mouseMove(window, at(message, textStart + (textEnd - textStart) * i / 4));
             QTest::mouseRelease(window, Qt::LeftButton, {}, at(message, textEnd));
         },
         0, Whole, false},
        {"a left click inside that selection clears it and acts",
         [&] { QTest::mouseClick(window, Qt::LeftButton, {}, at(message, inText)); }, 1, None, false},
        {"a right click on the message is the copy menu's",
         [&] { QTest::mouseClick(window, Qt::RightButton, {}, at(message, inText)); }, 0, None, true},
        {"a right click on the caption", [&] { QTest::mouseClick(window, Qt::RightButton, {}, onCaption); }, 0, None,
         false},
        {"a middle click on the message", [&] { QTest::mouseClick(window, Qt::MiddleButton, {}, at(message, inText)); },
         0, None, false},
        {"a double click acts once, then selects a word for copying",
         [&] { QTest::mouseDClick(window, Qt::LeftButton, {}, at(message, textStart + QPoint(4, 0))); }, 1, Word,
         false},
    };
    for (const TGesture& g : gestures) {
        SCOPED_TRACE(g.What);
        QTest::mouseMove(window, offLinks);
        const int before = called;
        g.Do();
        RunEvents();
        EXPECT_EQ(called - before, g.Calls);
        const QString selected = shown.lblHint->textCursor().selectedText();
        switch (g.Selection) {
        case None: EXPECT_EQ(selected, QString()); break;
        case Whole: EXPECT_EQ(selected, action); break;
        case Word:
            EXPECT_TRUE(!selected.isEmpty() && action.startsWith(selected) && !selected.contains(' '))
                << selected.toStdString();
            break;
        }
        QWidget* menu = QApplication::activePopupWidget();
        EXPECT_EQ(menu != nullptr, g.OpensMenu);
        if (menu) menu->close();
        RunEvents();
    }

    // Back on the hint without action, neither pointing nor clicking acts.
    QTest::mouseClick(window, Qt::LeftButton, {}, at(shown.tbPrevHint, shown.tbPrevHint->rect().center()));
    ASSERT_EQ(shown.HintIndex(), 5);
    const int before = called;
    for (const QPoint target : {onCaption, onMessage}) {
        QTest::mouseMove(window, offLinks);
        QTest::mouseMove(window, target);
        EXPECT_TRUE(noLink());
        QTest::mouseClick(window, Qt::LeftButton, {}, target);
    }
    EXPECT_EQ(called, before);
    QTest::mouseMove(window, offLinks);

    // The list dialog, opened by the list button: middle, last, then all.
    ASSERT_EQ(Hints().GetCount(), 7);
    ScriptOnce<TdlgWKHintsList>(*UI, "TdlgWKHintsList", [](TdlgWKHintsList& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Список сообщений"));
        EXPECT_EQ(d.lvHints->topLevelItemCount(), 7);
        EXPECT_EQ(d.lvHints->topLevelItem(0)->text(1), QStringLiteral("m1"));
        EXPECT_FALSE(d.btnDeleteHint->isEnabled()) << "nothing selected";
        d.SelectRow(3);
        d.btnDeleteHint->click();
        EXPECT_EQ(d.lvHints->topLevelItemCount(), 6);
        EXPECT_EQ(d.SelectedRow(), 3) << "the row at the same index";
        EXPECT_EQ(d.lvHints->topLevelItem(3)->text(1), QStringLiteral("m5"));
        d.SelectRow(5);
        d.btnDeleteHint->click();
        EXPECT_EQ(d.SelectedRow(), 4) << "the last row after deleting the last";
        // Another thread empties part of the list behind the dialog's back.
        std::thread([] {
            Hints().Delete(0);
            Hints().Delete(0);
            Hints().Delete(0);
        }).join();
        d.SelectRow(4);
        d.btnDeleteHint->click();
        EXPECT_EQ(Hints().GetCount(), 2) << "a stale row deletes nothing";
        EXPECT_EQ(d.lvHints->topLevelItemCount(), 2);
        EXPECT_EQ(d.SelectedRow(), 1);
        d.btnDeleteAll->click();
        EXPECT_EQ(d.lvHints->topLevelItemCount(), 0);
        EXPECT_EQ(d.SelectedRow(), -1);
        EXPECT_FALSE(d.btnDeleteAll->isEnabled());
        EXPECT_FALSE(d.btnDeleteHint->isEnabled());
        d.OKBtn->click();
        return DialogResult(d);
    });
    panel.sbList->click();
    EXPECT_TRUE(UI->ShownDialogs.contains(QStringLiteral("TdlgWKHintsList: Список сообщений")));
    EXPECT_EQ(Hints().GetCount(), 0);
    RunEvents();
    for (TfrHintPanel* p : {onDocked, onFloating}) {
        EXPECT_FALSE(p->Visible()) << "the empty list hides the panels";
        EXPECT_EQ(p->lblCaption->text(), QStringLiteral("Нет подсказок"));
        EXPECT_TRUE(p->lblHint->toPlainText().isEmpty());
        EXPECT_EQ(p->HintIndex(), 0);
        EXPECT_EQ(p->ImageIndex(), 0);
        EXPECT_FALSE(p->tbPrevHint->isVisibleTo(p));
    }

    // Setup edits the alignment only.
    ScriptOnce<QDialog>(*UI, "TdlgSetupSplitter", [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Настройка панели подсказок"));
        auto* frame = d.findChild<TfrAlign*>();
        frame->SetCtlAlign(TControl::alTop);
        d.accept();
        return DialogResult(d);
    });
    panel.Setup();
    EXPECT_EQ(panel.Align(), TControl::alTop);
    SetMainWindow(nullptr);
}

TEST_F(VisualTest, HintPanelRoundTripsAsFormText) {
    Hints().ClearHints();
    AddHint(hcWarning, QStringLiteral("Подсказка"), QStringLiteral("текст"));
    RunEvents();
    InitWKControls();
    TForm form;
    form.SetName(QStringLiteral("fmHints"));
    auto* panel = new TfrHintPanel(&form);
    panel->SetName(QStringLiteral("frHintPanel1"));
    panel->SetParentWidget(&form);
    panel->SetAlign(TControl::alTop);
    const QString text = ComponentToString(&form);
    EXPECT_TRUE(text.contains(QStringLiteral("TfrHintPanel"))) << text.toStdString();
    std::unique_ptr<TComponentBase> again(StringToComponent(text, nullptr));
    ASSERT_TRUE(again);
    auto* read = again->FindComponentAs<TfrHintPanel>("frHintPanel1");
    ASSERT_NE(read, nullptr) << text.toStdString();
    EXPECT_EQ(read->Align(), TControl::alTop);
    EXPECT_EQ(read->lblHint->toPlainText(), QStringLiteral("текст")) << "the current hint shows after loading";
    EXPECT_EQ(ComponentToString(again.get()), text);

    // What the driller sees: the strip with sign, caption and buttons over the message.
    const QString dir = qEnvironmentVariable("WK_TEST_ARTIFACTS");
    if (!dir.isEmpty()) {
        form.SetBounds(0, 0, 480, 120);
        QDir().mkpath(dir);
        form.grab().save(dir + QStringLiteral("/HintPanel.png"));
    }
    Hints().ClearHints();
    RunEvents();
}

}  // namespace
