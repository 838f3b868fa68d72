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

// Three passes rather than one, so that events posted while an earlier pass runs, such as a panel
// update queued by a hint from another thread, are also delivered before the caller checks
// anything.
void RunEvents() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Turns the label's pixmap into a QImage so that the tests compare pixels with image-list entries
// by QImage equality.
QImage Img(const QLabel* l) { return l->pixmap().toImage(); }

// A docked and a floating form under the main window, each with a hint
// panel, on an empty hint list.
class HintPanel : public VisualTest {
protected:
    // Every case starts on an empty hint list. The list is cleared and its events are run before
    // the panels exist, so neither panel sees hints left from an earlier case. Each panel is
    // parented to its form, so OnDocked and OnFloating become dangling once TearDown resets the
    // forms.
    void SetUp() override {
        VisualTest::SetUp();
        // A fatal failure in the base setup leaves nothing to build on, so the forms and panels
        // are not made.
        if (HasFatalFailure()) return;
        Hints().ClearHints();
        RunEvents();
        SetMainWindow(Main.get());
        Docked = std::make_unique<TForm>();
        Docked->ManualDock(Main.get());
        Floating = std::make_unique<TForm>();
        Floating->ManualFloat(QRect(50, 50, 400, 300));
        OnDocked = new TfrHintPanel(Docked.get());
        OnDocked->SetParentWidget(Docked.get());
        OnFloating = new TfrHintPanel(Floating.get());
        OnFloating->SetParentWidget(Floating.get());
    }
    // The forms are reset before Main, the widget the docked form was docked into, and the main
    // window is unregistered first. The list is emptied again and its events run, so the next case
    // starts clean.
    void TearDown() override {
        SetMainWindow(nullptr);
        Floating.reset();
        Docked.reset();
        Main.reset();
        Hints().ClearHints();
        RunEvents();
        VisualTest::TearDown();
    }

    // Five hints of the three classes, added by another thread; the panels
    // take them once the event loop runs.
    static void AddFiveFromAWorker() {
        // Indices 0 to 4 in the list get the classes information, warning, error, information,
        // warning. The later cases rely on this for the colours and image indices they expect.
        std::thread worker([] {
            AddHint(hcInformation, QStringLiteral("Первая"), QStringLiteral("m1"));
            AddHint(hcWarning, QStringLiteral("Вторая"), QStringLiteral("m2"));
            AddHint(hcError, QStringLiteral("Третья"), QStringLiteral("m3"));
            AddHint(hcInformation, QStringLiteral("Четвёртая"), QStringLiteral("m4"));
            AddHint(hcWarning, QStringLiteral("Пятая"), QStringLiteral("m5"));
        });
        // Joining guarantees all five AddHint calls have returned. The panels still show none of
        // them until RunEvents runs, as HintsOfAnotherThreadReachEveryPanelOnceTheEventLoopRuns
        // checks.
        worker.join();
    }
    // Those five and a sixth without action, taken by the panels.
    static void ShowSix() {
        // Afterwards both panels are on index 5, an error hint whose message is "m6" and which has
        // no action.
        AddFiveFromAWorker();
        AddHint(hcError, QStringLiteral("Шестая"), QStringLiteral("m6"));
        RunEvents();
    }

    // A plain widget standing as the main window. It exists from construction, so SetUp can dock
    // into it at once.
    std::unique_ptr<QWidget> Main = std::make_unique<QWidget>();
    std::unique_ptr<TForm> Docked, Floating;
    TfrHintPanel* OnDocked = nullptr;    // owned by its form
    TfrHintPanel* OnFloating = nullptr;  // owned by its form
};

// The caption is a link to the hint's action, and the message acts as the
// caption unless the release ends a selection made for copying. Input goes
// to the floating form's window as the window system hands it to Qt, so
// hit-testing, enter/leave and the message's own text selection take part.
// For those cases the floating panel shows the sixth hint, which has no action.
class HintPanelTests;
// Name names the instantiated test and prints the parameter. Input makes HintPanelTests::SetUp
// prepare the floating panel for pointer input. Body is the member function that TEST_P calls.
struct THintPanelCase {
    const char* Name;
    bool Input;  // with the pointer on the floating panel's sixth hint
    void (HintPanelTests::*Body)();
};
// gtest calls PrintTo to print a parameter, so a failure shows the case name rather than the
// struct's raw bytes.
void PrintTo(const THintPanelCase& c, std::ostream* os) { *os << c.Name; }

// Each behaviour is a member function reached through a member pointer from the single TEST_P. All
// of them share HintPanel's forms and panels, and the input cases also share the points worked out
// in SetUp.
class HintPanelTests : public HintPanel, public testing::WithParamInterface<THintPanelCase> {
public:
    // Static, so INSTANTIATE_TEST_SUITE_P can call it without a fixture instance.
    static std::vector<THintPanelCase> Cases();

protected:
    // The behaviours, one a test.
    void HiddenAtTheBottomWithoutHints();
    void HintsOfAnotherThreadReachEveryPanelOnceTheEventLoopRuns();
    void StepShowsTheCaptionClassColourAndImagesOfTheHint();
    void StepsBackEndAtTheFirstHint();
    void ClosedPanelShowsAgainOnTheNewestHint();
    void ListDialogDeletesTheMiddleTheLastThenAll();
    void SetupEditsTheAlignmentOnly();
    void HintWithoutActionIsNoLink();
    void ActionArrivingUnderTheRestingPointerMakesALink();
    void ClicksOnTheLinkActUnlessTheyMakeASelectionForCopying();
    void BackOnAHintWithoutActionNeitherPointingNorClickingActs();

    // Cases without input stop after the base setup, with an empty list. Input cases show six
    // hints so the floating panel sits on "m6", which has no action. They then store the window
    // and three points in form coordinates that every pointer gesture uses.
    void SetUp() override {
        HintPanel::SetUp();
        if (HasFatalFailure() || !GetParam().Input) return;
        ShowSix();
        ASSERT_EQ(OnFloating->lblHint->toPlainText(), QStringLiteral("m6"));
        // Pointer input is sent to the form's QWindow, so the form must be exposed and have a
        // window handle before any mouseMove or mouseClick.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Floating.get()));
        Window = Floating->windowHandle();
        ASSERT_NE(Window, nullptr);
        // In a QPlainTextEdit, mouse input and the cursor shape belong to the viewport, not the
        // frame around it, so hover and cursor checks look at the viewport.
        Message = OnFloating->lblHint->viewport();
        OnCaption = At(OnFloating->lblCaption, OnFloating->lblCaption->rect().center());
        OnMessage = At(Message, Message->rect().center());
        // Off both link targets: the class sign next to the caption.
        OffLinks = At(OnFloating->imSign, OnFloating->imSign->rect().center());
    }

    // Maps a point local to w into the floating form's coordinates. The form is the window's
    // top-level widget, so these are the coordinates the QTest calls on Window take.
    QPoint At(const QWidget* w, QPoint p) const { return w->mapTo(Floating.get(), p); }
    // All three signs must hold: an underlined caption, a hand cursor on the caption and a hand
    // cursor on the message viewport.
    bool IsLink() const {
        return OnFloating->lblCaption->font().underline() &&
               OnFloating->lblCaption->cursor().shape() == Qt::PointingHandCursor &&
               Message->cursor().shape() == Qt::PointingHandCursor;
    }
    // NoLink also requires a bold caption, so it is stricter than !IsLink(). A panel with only
    // some of the link signs fails both checks.
    bool NoLink() const {
        return !OnFloating->lblCaption->font().underline() && OnFloating->lblCaption->font().bold() &&
               OnFloating->lblCaption->cursor().shape() != Qt::PointingHandCursor &&
               Message->cursor().shape() != Qt::PointingHandCursor;
    }
    // The pointer passes over the caption to rest on the message, where a
    // hint whose action counts its runs in Called then arrives.
    void RestOnTheMessageAsAnActionArrives() {
        // Moving off the links, then over the caption, then onto the message gives the panel its
        // enter and leave events in order. The hint added next becomes index 6 and shows while the
        // pointer stays still, so no further move tells the panel where the pointer is.
        QTest::mouseMove(Window, OffLinks);
        QTest::mouseMove(Window, OnCaption);
        QTest::mouseMove(Window, OnMessage);
        AddHint(hcInformation, QStringLiteral("Действие"), Action, [this](QObject*) { ++Called; });
        RunEvents();
    }

    // The seventh hint's message. It is compared with the panel's text and with what a drag
    // selects.
    const QString Action = QStringLiteral("m7: давление на входе выше нормы");
    int Called = 0;
    QWindow* Window = nullptr;
    QWidget* Message = nullptr;  // the viewport of the message text
    QPoint OnCaption, OnMessage, OffLinks;
};

void HintPanelTests::HiddenAtTheBottomWithoutHints() {
    // SetUp leaves the list empty, so this checks the panel's state before any hint has come.
    EXPECT_FALSE(OnDocked->Visible()) << "no hints: hidden";
    EXPECT_EQ(OnDocked->Align(), TControl::alBottom);
}

void HintPanelTests::HintsOfAnotherThreadReachEveryPanelOnceTheEventLoopRuns() {
    AddFiveFromAWorker();
    // Checked between the join and RunEvents: the worker's hints are in the list but no panel has
    // taken them yet.
    EXPECT_EQ(OnFloating->HintIndex(), 0) << "nothing before the event loop runs";
    RunEvents();
    for (TfrHintPanel* p : {OnDocked, OnFloating}) {
        EXPECT_TRUE(p->Visible());
        // Index 4 is the fifth and newest hint, so the next button is hidden and the previous
        // button is shown.
        EXPECT_EQ(p->HintIndex(), 4);
        EXPECT_EQ(p->lblHint->toPlainText(), QStringLiteral("m5"));
        EXPECT_FALSE(p->tbNextHint->isVisibleTo(p));
        EXPECT_TRUE(p->tbPrevHint->isVisibleTo(p));
    }
}

void HintPanelTests::StepShowsTheCaptionClassColourAndImagesOfTheHint() {
    AddFiveFromAWorker();
    RunEvents();
    TfrHintPanel& panel = *OnDocked;
    // Two steps back from index 4 reach index 2, the third hint, of the error class.
    panel.tbPrevHint->click();
    panel.tbPrevHint->click();
    const TWKHint third = Hints().GetHint(2);
    EXPECT_EQ(panel.lblCaption->text(),
              QStringLiteral("Третья (3 из 5, ") + DateTimeToStr(third.DateTime) + QStringLiteral(")"));
    EXPECT_EQ(panel.lblCaption->palette().color(QPalette::WindowText), QColor(0xFF, 0xFF, 0x00));
    // The image index follows the class: 2 for error here, 0 for information and 1 for warning in
    // StepsBackEndAtTheFirstHint. Both background images and the sign come from index 2 of their
    // image lists.
    EXPECT_EQ(panel.ImageIndex(), 2);
    EXPECT_EQ(Img(panel.imSign), panel.ilSigns.Image(2).toImage());
    EXPECT_EQ(Img(panel.imBkg1), panel.ilBkg.Image(2).toImage());
    EXPECT_EQ(Img(panel.imBkg2), panel.ilBkg.Image(2).toImage());
    // On a middle hint both step buttons are visible.
    EXPECT_TRUE(panel.tbPrevHint->isVisibleTo(&panel));
    EXPECT_TRUE(panel.tbNextHint->isVisibleTo(&panel));
}

void HintPanelTests::StepsBackEndAtTheFirstHint() {
    AddFiveFromAWorker();
    RunEvents();
    TfrHintPanel& panel = *OnDocked;
    // Four steps take index 4 to 0. The assertion then checks that no step went below 0.
    for (int i = 0; i < 4; ++i) panel.tbPrevHint->click();
    EXPECT_EQ(panel.HintIndex(), 0) << "no step before the first";
    EXPECT_FALSE(panel.tbPrevHint->isVisibleTo(&panel));
    EXPECT_EQ(panel.lblCaption->palette().color(QPalette::WindowText), QColor(0x70, 0x70, 0xD1));
    // From index 0 one step forward reaches index 1, a warning, so both the caption colour and the
    // image index change to those of the warning class.
    panel.tbNextHint->click();
    EXPECT_EQ(panel.lblCaption->palette().color(QPalette::WindowText), QColor(0xB9, 0x51, 0x0B));
    EXPECT_EQ(panel.ImageIndex(), 1);
}

void HintPanelTests::ClosedPanelShowsAgainOnTheNewestHint() {
    AddFiveFromAWorker();
    RunEvents();
    TfrHintPanel& panel = *OnDocked;
    // Closing hides the panel but keeps the list. The next hint shows the panel again on the
    // newest index, 5, not on the hint it was closed on.
    panel.tbClose->click();
    EXPECT_FALSE(panel.Visible());
    AddHint(hcError, QStringLiteral("Шестая"), QStringLiteral("m6"));
    RunEvents();
    EXPECT_TRUE(panel.Visible());
    EXPECT_EQ(panel.HintIndex(), 5);
    EXPECT_EQ(panel.lblHint->toPlainText(), QStringLiteral("m6"));
}

void HintPanelTests::ListDialogDeletesTheMiddleTheLastThenAll() {
    // Seven hints: the six from ShowSix plus one with an empty action, so the dialog lists rows
    // for hints with and without actions.
    ShowSix();
    AddHint(hcInformation, QStringLiteral("Действие"), QStringLiteral("m7: давление на входе выше нормы"),
            [](QObject*) {});
    RunEvents();
    ASSERT_EQ(Hints().GetCount(), 7);
    // ScriptOnce queues a script that drives the modal dialog when the list button opens it. The
    // trace: deleting row 3 ("m4") leaves 6 rows and selects the row now at 3, "m5". Deleting row
    // 5, the last, selects row 4. Another thread then cuts the list from m1,m2,m3,m5,m6 to m5,m6.
    // The dialog still shows 5 rows, so row 4 no longer exists in the list: deleting it removes
    // nothing, and the dialog shows the 2 real rows.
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
        // Delete all leaves no row, so the selection is -1 and both delete buttons are disabled.
        d.btnDeleteAll->click();
        EXPECT_EQ(d.lvHints->topLevelItemCount(), 0);
        EXPECT_EQ(d.SelectedRow(), -1);
        EXPECT_FALSE(d.btnDeleteAll->isEnabled());
        EXPECT_FALSE(d.btnDeleteHint->isEnabled());
        d.OKBtn->click();
        return DialogResult(d);
    });
    OnDocked->sbList->click();
    // The UI records each shown dialog as its class name and title.
    EXPECT_TRUE(UI->ShownDialogs.contains(QStringLiteral("TdlgWKHintsList: Список сообщений")));
    EXPECT_EQ(Hints().GetCount(), 0);
    // The panels take the emptied list only once the event loop runs. They then show the
    // placeholder caption, an empty message and index 0.
    RunEvents();
    for (TfrHintPanel* p : {OnDocked, OnFloating}) {
        EXPECT_FALSE(p->Visible()) << "the empty list hides the panels";
        EXPECT_EQ(p->lblCaption->text(), QStringLiteral("Нет подсказок"));
        EXPECT_TRUE(p->lblHint->toPlainText().isEmpty());
        EXPECT_EQ(p->HintIndex(), 0);
        EXPECT_EQ(p->ImageIndex(), 0);
        EXPECT_FALSE(p->tbPrevHint->isVisibleTo(p));
    }
}

void HintPanelTests::SetupEditsTheAlignmentOnly() {
    // The panel's setup opens a dialog whose class name is TdlgSetupSplitter. The script sets the
    // alignment frame to top and accepts, and the panel's Align follows.
    ScriptOnce<QDialog>(*UI, "TdlgSetupSplitter", [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Настройка панели подсказок"));
        auto* frame = d.findChild<TfrAlign*>();
        frame->SetCtlAlign(TControl::alTop);
        d.accept();
        return DialogResult(d);
    });
    OnDocked->Setup();
    EXPECT_EQ(OnDocked->Align(), TControl::alTop);
}

void HintPanelTests::HintWithoutActionIsNoLink() {
    // The floating panel shows "m6", which has no action, so neither hovering the caption nor
    // hovering the message turns them into a link.
    QTest::mouseMove(Window, OffLinks);
    QTest::mouseMove(Window, OnCaption);
    EXPECT_TRUE(NoLink());
    QTest::mouseMove(Window, OnMessage);
    EXPECT_TRUE(NoLink());
}

void HintPanelTests::ActionArrivingUnderTheRestingPointerMakesALink() {
    // The link shows with no pointer move after the hint arrives. It goes when the pointer leaves
    // both targets and comes back on either of them. Called staying 0 shows that hovering never
    // runs the action.
    RestOnTheMessageAsAnActionArrives();
    ASSERT_EQ(OnFloating->lblHint->toPlainText(), Action);
    EXPECT_TRUE(IsLink()) << "the pointer rests on the message";
    QTest::mouseMove(Window, OffLinks);
    EXPECT_TRUE(NoLink());
    QTest::mouseMove(Window, OnCaption);
    EXPECT_TRUE(IsLink());
    QTest::mouseMove(Window, OnMessage);
    EXPECT_TRUE(IsLink()) << "the message is the caption's link too";
    QTest::mouseMove(Window, OffLinks);
    EXPECT_TRUE(NoLink());
    EXPECT_EQ(Called, 0) << "pointing is no click";
}

void HintPanelTests::ClicksOnTheLinkActUnlessTheyMakeASelectionForCopying() {
    RestOnTheMessageAsAnActionArrives();
    ASSERT_EQ(OnFloating->lblHint->toPlainText(), Action);
    // Where the message text starts and ends, by its own layout.
    auto textEdge = [this](QTextCursor::MoveOperation edge) {
        // The cursor rectangle of a cursor placed at the document's start or end, in viewport
        // coordinates, gives where the laid-out text begins and ends.
        QTextCursor c(OnFloating->lblHint->document());
        c.movePosition(edge);
        return OnFloating->lblHint->cursorRect(c).center();
    };
    // Two pixels outward at each end, so a press before the first character and a release after
    // the last one select the whole text.
    const QPoint textStart = textEdge(QTextCursor::Start) - QPoint(2, 0);
    const QPoint textEnd = textEdge(QTextCursor::End) + QPoint(2, 0);
    const QPoint inText = (textStart + textEnd) / 2;
    // A release outside the viewport would not land on the text, so the drag could not select all
    // of it.
    ASSERT_TRUE(Message->rect().contains(textEnd)) << "the message fits its viewport";
    enum TSelection { None, Whole, Word };
    struct TGesture {
        const char* What;
        std::function<void()> Do;
        int Calls;              // the action's runs it makes
        TSelection Selection;   // of the message text after it
        bool OpensMenu;         // it opens the message's copy menu
    };
    const auto at = [this](QPoint p) { return At(Message, p); };
    // The gestures run in order and depend on each other: the fourth clicks inside the selection
    // the third made. The drag presses at the start, moves in four quarter steps and releases at
    // the end, selecting all of Action without acting. Only the right click on the message opens a
    // popup. The double click's first click acts, and its second selects a word.
    const TGesture gestures[] = {
        {"a left click on the caption", [&] { QTest::mouseClick(Window, Qt::LeftButton, {}, OnCaption); }, 1, None,
         false},
        {"a left click on the message", [&] { QTest::mouseClick(Window, Qt::LeftButton, {}, at(inText)); }, 1, None,
         false},
        {"a drag across the message selects it for copying",
         [&] {
             QTest::mousePress(Window, Qt::LeftButton, {}, at(textStart));
             for (int i = 1; i <= 4; ++i) QTest::mouseMove(Window, at(textStart + (textEnd - textStart) * i / 4));
             QTest::mouseRelease(Window, Qt::LeftButton, {}, at(textEnd));
         },
         0, Whole, false},
        {"a left click inside that selection clears it and acts",
         [&] { QTest::mouseClick(Window, Qt::LeftButton, {}, at(inText)); }, 1, None, false},
        {"a right click on the message is the copy menu's",
         [&] { QTest::mouseClick(Window, Qt::RightButton, {}, at(inText)); }, 0, None, true},
        {"a right click on the caption", [&] { QTest::mouseClick(Window, Qt::RightButton, {}, OnCaption); }, 0, None,
         false},
        {"a middle click on the message", [&] { QTest::mouseClick(Window, Qt::MiddleButton, {}, at(inText)); }, 0,
         None, false},
        {"a double click acts once, then selects a word for copying",
         [&] { QTest::mouseDClick(Window, Qt::LeftButton, {}, at(textStart + QPoint(4, 0))); }, 1, Word, false},
    };
    for (const TGesture& g : gestures) {
        SCOPED_TRACE(g.What);
        // Each gesture starts from off the links, and Called is compared with its value just
        // before, so the counts stay per gesture.
        QTest::mouseMove(Window, OffLinks);
        const int before = Called;
        g.Do();
        RunEvents();
        EXPECT_EQ(Called - before, g.Calls);
        const QString selected = OnFloating->lblHint->textCursor().selectedText();
        switch (g.Selection) {
        case None: EXPECT_EQ(selected, QString()); break;
        case Whole: EXPECT_EQ(selected, Action); break;
        case Word:
            // A word selection is non-empty, a prefix of Action and holds no space; with the
            // double click 4 pixels into the text it is the first word.
            EXPECT_TRUE(!selected.isEmpty() && Action.startsWith(selected) && !selected.contains(' '))
                << selected.toStdString();
            break;
        }
        // A popup is active only after the right click on the message. It is closed so that the
        // next gesture's input is not taken by the menu.
        QWidget* menu = QApplication::activePopupWidget();
        EXPECT_EQ(menu != nullptr, g.OpensMenu);
        if (menu) menu->close();
        RunEvents();
    }
}

void HintPanelTests::BackOnAHintWithoutActionNeitherPointingNorClickingActs() {
    RestOnTheMessageAsAnActionArrives();
    // The step button is clicked through the window, so hit-testing takes part. It moves the panel
    // from the action hint, index 6, back to "m6", index 5, which has no action.
    QTest::mouseClick(Window, Qt::LeftButton, {}, At(OnFloating->tbPrevHint, OnFloating->tbPrevHint->rect().center()));
    ASSERT_EQ(OnFloating->HintIndex(), 5);
    const int before = Called;
    // For each target the pointer first leaves both links, so each target gets a fresh enter. The
    // caption must then show no link, and the click must not run the action of the hint just left.
    for (const QPoint target : {OnCaption, OnMessage}) {
        QTest::mouseMove(Window, OffLinks);
        QTest::mouseMove(Window, target);
        EXPECT_TRUE(NoLink());
        QTest::mouseClick(Window, Qt::LeftButton, {}, target);
    }
    EXPECT_EQ(Called, before);
    // Leaves the pointer off the panel, so no hover state remains when TearDown destroys the form.
    QTest::mouseMove(Window, OffLinks);
}

std::vector<THintPanelCase> HintPanelTests::Cases() {
    // Input is true only for the last four cases, the ones that drive the floating panel with the
    // pointer.
    return {{"HiddenAtTheBottomWithoutHints", false, &HintPanelTests::HiddenAtTheBottomWithoutHints},
            {"HintsOfAnotherThreadReachEveryPanelOnceTheEventLoopRuns", false, &HintPanelTests::HintsOfAnotherThreadReachEveryPanelOnceTheEventLoopRuns},
            {"StepShowsTheCaptionClassColourAndImagesOfTheHint", false, &HintPanelTests::StepShowsTheCaptionClassColourAndImagesOfTheHint},
            {"StepsBackEndAtTheFirstHint", false, &HintPanelTests::StepsBackEndAtTheFirstHint},
            {"ClosedPanelShowsAgainOnTheNewestHint", false, &HintPanelTests::ClosedPanelShowsAgainOnTheNewestHint},
            {"ListDialogDeletesTheMiddleTheLastThenAll", false, &HintPanelTests::ListDialogDeletesTheMiddleTheLastThenAll},
            {"SetupEditsTheAlignmentOnly", false, &HintPanelTests::SetupEditsTheAlignmentOnly},
            {"HintWithoutActionIsNoLink", true, &HintPanelTests::HintWithoutActionIsNoLink},
            {"ActionArrivingUnderTheRestingPointerMakesALink", true, &HintPanelTests::ActionArrivingUnderTheRestingPointerMakesALink},
            {"ClicksOnTheLinkActUnlessTheyMakeASelectionForCopying", true, &HintPanelTests::ClicksOnTheLinkActUnlessTheyMakeASelectionForCopying},
            {"BackOnAHintWithoutActionNeitherPointingNorClickingActs", true, &HintPanelTests::BackOnAHintWithoutActionNeitherPointingNorClickingActs}};
}

// Calls the case's member function on this fixture through the member pointer.
TEST_P(HintPanelTests, HintPanelsFollowTheList) { (this->*GetParam().Body)(); }

// The name generator returns each case's Name. gtest needs these names to be unique and made only
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, HintPanelTests, testing::ValuesIn(HintPanelTests::Cases()),
                         [](const testing::TestParamInfo<THintPanelCase>& info) { return std::string(info.param.Name); });

TEST_F(VisualTest, HintPanelRoundTripsAsFormText) {
    // A hint is shown before the panel is made, so the loaded copy is expected to show the current
    // hint's message.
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
    // Streaming the form back from its text must restore the panel by name, with its alignment.
    // Writing the loaded form out again must give the same text, so a save and load cycle changes
    // nothing.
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
    // An image is saved only when WK_TEST_ARTIFACTS names a directory. The form is sized first so
    // the image always has the same size.
    if (!dir.isEmpty()) {
        form.SetBounds(0, 0, 480, 120);
        QDir().mkpath(dir);
        form.grab().save(dir + QStringLiteral("/HintPanel.png"));
    }
    Hints().ClearHints();
    RunEvents();
}

}  // namespace
