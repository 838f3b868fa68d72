// The formula frame and the formula properties dialog: insertion and caret,
// the live check, the parameter button and the close checks.
#include "VisualTestSupport.h"

#include "Express.h"
#include "ExpressFlat.h"
#include "StateTree.h"
#include "WKSensGrid.h"
#include "dlg_SetupSensorsGridFormulaItem.h"
#include "dlg_FormulaProperties.h"
#include "dlg_SelectParam.h"
#include "fr_SetupFormula.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <memory>
#include <vector>

namespace {
using FormulaEditors = VisualTest;

QString ButtonCaption(QButtonGroup& group, int index) { return group.button(index)->text(); }

// The memo's text with the caret shown as '|'.
QString WithCaret(const QPlainTextEdit& memo) {
    // The caret position is a character offset into the plain text, so the marker lands exactly
    // there: text "S1^" with the caret at 3 gives "S1^|".
    QString text = memo.toPlainText();
    return text.insert(memo.textCursor().position(), QLatin1Char('|'));
}

// Makes the picker choose the parameter named name (a click on it, then OK).
void PickNamed(TScriptedUIServices& ui, const QString& name, TSensSelection* asked = nullptr) {
    // name and the asked pointer are captured by value, so the script keeps them until the picker
    // runs. It must be queued before the click that opens the picker.
    ScriptOnce<TdlgSelectParam>(ui, "TdlgSelectParam", [name, asked](TdlgSelectParam& dlg) {
        // The selection is recorded before any click, so the caller's request can be checked.
        if (asked) *asked = dlg.Selection;
        dlg.show();
        // Every node whose first column matches is clicked. Scrolling first keeps the item's
        // rectangle inside the viewport, and the click lands 3 pixels inside its right edge.
        for (TTreeNode* n : dlg.tvParams->Nodes())
            if (n->text(0) == name) {
                dlg.tvParams->scrollToItem(n);
                const QRect r = dlg.tvParams->visualItemRect(n);
                QTest::mouseClick(dlg.tvParams->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 3, r.center().y()));
            }
        // OK is pressed even if no node matched the name.
        dlg.OKBtn->click();
        return DialogResult(dlg);
    });
}

// Each case places the caret or selection, presses one button by its group id and compares the
// text with the caret marked. The ids used are 2 If, 13 PI, 12 power, 4 Sin and 0 Or.
TEST_F(FormulaEditors, ButtonsInsertAtTheCaret) {
    struct TCase {
        const char* What;
        const char* Before;  // '|' the caret, '[...]' the selection
        int Button;
        const char* After;
    };
    const TCase cases[] = {
        {"If between the last comma and the bracket", "|", 2, "If(,,|)"},
        {"PI after the text", "S1*|", 13, "S1*PI|"},
        {"power after the text", "S1|", 12, "S1^|"},
        {"a function replaces the selection", "S1+[S2]", 4, "S1+Sin(|)"},
        {"an operator in the middle", "S1| S2", 0, "S1Or| S2"},
    };
    TfrSetupFormula frame;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        QString before = QString::fromUtf8(c.Before);
        // For "S1+[S2]" this gives open 3 and close 6.
        const qsizetype open = before.indexOf('['), close = before.indexOf(']');
        QTextCursor cursor(frame.memFormula->document());
        if (open >= 0) {
            // The ']' is removed first so that open stays valid. After the '[' goes, the selection
            // ends at close-1: "S1+S2" with 3..5 selected, which is "S2".
            before.remove(close, 1).remove(open, 1);
            frame.SetFormula(before);
            cursor.setPosition(int(open));
            cursor.setPosition(int(close - 1), QTextCursor::KeepAnchor);
        } else {
            // For "S1*|" the caret is 3 and the text becomes "S1*".
            const qsizetype caret = before.indexOf('|');
            frame.SetFormula(before.remove(caret, 1));
            cursor.setPosition(int(caret));
        }
        frame.memFormula->setTextCursor(cursor);
        frame.bgFunctions->button(c.Button)->click();
        EXPECT_EQ(WithCaret(*frame.memFormula), QString::fromUtf8(c.After));
    }
    // The two button tables differ in their first four.
    TdlgFormulaProperties dlg;
    QStringList frameFirst, dialogFirst;
    for (int i = 0; i < 4; ++i) {
        frameFirst << ButtonCaption(*frame.bgFunctions, i);
        dialogFirst << ButtonCaption(*dlg.bgFunctions, i);
    }
    EXPECT_EQ(frameFirst, (QStringList{"Or", "And", "If(,,)", "<>"}));
    EXPECT_EQ(dialogFirst, (QStringList{"+", "-", "/", "*"}));
    EXPECT_EQ(ButtonCaption(*dlg.bgFunctions, 14), "Параметр...");
    EXPECT_EQ(dlg.bgFunctions->button(8)->toolTip(), "Квадратный корень");
    EXPECT_EQ(frame.bgFunctions->button(13)->toolTip(), "Число Пи");
    // The width is in pixels and holds for the frame's first button.
    EXPECT_EQ(frame.bgFunctions->button(0)->width(), 74);
}

TEST_F(FormulaEditors, ParameterButtonWritesIdentifiers) {
    // With GID 0 the parameter is written by SystemID and StrID in braces. With GID 115 it is
    // written as S115.
    TSensDescr strId;
    strId.GID = 0;
    strId.Name = "Нагрузка";
    strId.SystemID = "Boremont";
    strId.StrID = "WOB";
    TSensDescr plain;
    plain.GID = 115;
    plain.Name = "Долото";
    // The source ignores its argument and returns both descriptions.
    const TGetCustomParams source = [&](const QString&) { return TSensDescrArray{strId, plain}; };

    TfrSetupFormula frame;
    frame.FOnGetCustomParams = source;
    TSensSelection asked;
    PickNamed(*UI, "Нагрузка", &asked);
    frame.bgFunctions->button(14)->click();
    EXPECT_EQ(WithCaret(*frame.memFormula), "{Boremont.WOB}|");
    EXPECT_EQ(asked, (TSensSelection{ssDepth, ssHidePrimary}));
    // Switching to date-time changes the selection the picker is asked for, from depth to time
    // with the foremost stream.
    frame.FIsDateTime = true;
    // Button 0 puts "Or" at the caret, between the two inserted parameters.
    frame.bgFunctions->button(0)->click();
    PickNamed(*UI, "Долото", &asked);
    frame.bgFunctions->button(14)->click();
    EXPECT_EQ(WithCaret(*frame.memFormula), "{Boremont.WOB}OrS115|");
    EXPECT_EQ(asked, (TSensSelection{ssTime, ssForemostStream, ssHidePrimary}));
    // A cancelled pick leaves the text as it was.
    frame.bgFunctions->button(14)->click();
    EXPECT_EQ(frame.Formula(), "{Boremont.WOB}OrS115");

    TdlgFormulaProperties dlg;
    dlg.FOnGetCustomParams = source;
    PickNamed(*UI, "Долото", &asked);
    dlg.bgFunctions->button(14)->click();
    EXPECT_EQ(dlg.dbmText->toPlainText(), "S115");
    // In this case the dialog asks for the time selection.
    EXPECT_EQ(asked, (TSensSelection{ssTime, ssForemostStream, ssHidePrimary}));
}

TEST_F(FormulaEditors, LiveCheckShowsTheFirstErrorAndGuardsOk) {
    using namespace ExpressTexts;
    struct TCase {
        const char* Text;
        QString Message;
    };
    const TCase cases[] = {
        {"S101*2", {}},
        {"", EmptyString},
        {"   ", EmptyString},
        {"(1+2", MissingCloseBracket},
        {"1+2)", ExtraCloseBracket},
        {"Foo+1", UnknownIdentifier + "Foo"},
    };
    TfrSetupFormula frame;
    TdlgFormulaProperties dlg;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        frame.SetFormula(QString::fromUtf8(c.Text));
        EXPECT_EQ(frame.lblError->text(), c.Message);
        // The frame is valid exactly when no message is shown.
        EXPECT_EQ(frame.IsValid(), c.Message.isEmpty());
        // Setting the text is enough to run the check, so OK follows the message with no further
        // call.
        dlg.dbmText->setPlainText(QString::fromUtf8(c.Text));
        EXPECT_EQ(dlg.lblError->text(), c.Message);
        EXPECT_EQ(dlg.OKBtn->isEnabled(), c.Message.isEmpty());
    }
    // The frame's own parser when one is given.
    TRParser own;
    // Assigning FParser makes GetParser return that parser instead of the default one.
    frame.FParser = &own;
    EXPECT_EQ(&frame.GetParser(), &own);
    frame.SetFormula("S101");
    EXPECT_EQ(frame.lblError->text(), UnknownIdentifier + "S101");  // a bare parser knows no sensors
}

TEST_F(FormulaEditors, CloseChecksKeepTheDialogOpen) {
    struct TCase {
        const char* Name;
        const char* Text;
        const char* Message;
    };
    const TCase cases[] = {
        {"  ", "1+1", "Необходимо ввести название формулы"},
        {"Имя", "", "Необходимо ввести текст формулы"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        TdlgFormulaProperties dlg;
        // The counter proves FPostRow is never called while a check fails.
        int posted = 0;
        dlg.FPostRow = [&](const TFormulaRow&) { ++posted; };
        // The row's fields in order are name, text, description, an unset field and subset, as the
        // stored values below confirm.
        dlg.SetRow({QString::fromUtf8(c.Name), QString::fromUtf8(c.Text), {}, {}, "A"});
        // Messages are cleared so that only those raised by accept are compared.
        UI->Messages.clear();
        dlg.accept();
        // A result of 0 means the dialog was not accepted and stays open.
        EXPECT_EQ(dlg.result(), 0);
        EXPECT_EQ(UI->Messages, QStringList{QString::fromUtf8(c.Message)});
        EXPECT_EQ(posted, 0);
    }
    // A refused post is reported; the row is kept for another try.
    TdlgFormulaProperties dlg;
    // The thrown database error's text is shown as the message, and accept does not complete.
    dlg.FPostRow = [](const TFormulaRow&) { throw EDatabaseError("Формула с таким названием уже существует"); };
    dlg.SetRow({"Ф", "1", "о", {}, "A"});
    UI->Messages.clear();
    dlg.accept();
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(UI->Messages, QStringList{"Формула с таким названием уже существует"});
    TFormulaRow stored;
    // Once the callback is replaced, the same dialog posts successfully. The stored row keeps the
    // name, description and subset from SetRow.
    dlg.FPostRow = [&](const TFormulaRow& r) { stored = r; };
    dlg.accept();
    EXPECT_EQ(dlg.result(), int(mrOk));
    EXPECT_EQ(stored.FORMULANAME, "Ф");
    EXPECT_EQ(stored.DESCRIPTION, "о");
    EXPECT_EQ(stored.SUBSET, "A");
}
}  // namespace

namespace {
using FormulaEditor = VisualTest;

// Terms of one sensor joined by plus signs without a blank, as a formula
// pasted from another program arrives.
QString TermsWithoutBlanks(int terms) {
    QString text;
    // Each term after the first is five characters, so this reserves at most one character too
    // many.
    text.reserve(terms * 5);
    // With 3 terms this gives "S101+S101+S101", 14 characters.
    for (int i = 0; i < terms; ++i) text += i ? QStringLiteral("+S101") : QStringLiteral("S101");
    return text;
}

// A formula the checker accepts, however long, opens, takes a paste and
// takes keys at the speed of typing: each step here is one the user waits
// for.
TEST_F(FormulaEditor, LongFormulaStaysInteractive) {
    const QString stored = TermsWithoutBlanks(100000);
    // The paste has one more term than the stored text, so a successful paste is visible in
    // Formula().
    const QString pasted = TermsWithoutBlanks(100001);
    // A grid item that holds the formula, opened as the grid's popup opens it.
    TSensGrid grid;
    TSensorItem* item = grid.SensorList()->Add();
    item->SetName(QStringLiteral("Сумма"));
    item->SetFormulaText(stored);
    grid.AdjustCount();
    grid.resize(400, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // The cell's centre is mapped to global coordinates because IndexFromPoint and
    // SetupItemFromPoint take a screen point. It must hit item 0, the one just added.
    const QPoint cell = grid.mapToGlobal(grid.CellRect(1, 0).center());
    ASSERT_EQ(grid.IndexFromPoint(cell), 0);
    // The flag shows that the scripted dialog actually ran.
    bool shown = false;
    ScriptOnce<TdlgSetupSensorsGridFormulaItem>(*UI, "TdlgSetupSensorsGridFormulaItem", [&](TdlgSetupSensorsGridFormulaItem& dlg) {
        shown = true;
        dlg.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        TfrSetupFormula& frame = *dlg.frSetupFormula;
        EXPECT_EQ(frame.Formula(), stored);
        EXPECT_EQ(frame.lblError->text(), QString());
        EXPECT_TRUE(dlg.btnOk->isEnabled());
        QWindow* window = dlg.windowHandle();
        frame.memFormula->setFocus();
        // The whole text replaced by a paste.
        QGuiApplication::clipboard()->setText(pasted);
        // Ctrl+A selects everything, so the following Ctrl+V replaces the whole text.
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(frame.Formula(), pasted);
        EXPECT_EQ(frame.lblError->text(), QString());
        // Ten keys at its end, checked after each: "+" leaves an operand
        // missing, the next ones complete the formula again.
        QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(window, '+');
        // A trailing "+" has only one operand, which the check reports as an argument mismatch and
        // which disables OK.
        EXPECT_EQ(frame.lblError->text(), ExpressTexts::ArgumentsMismatch);
        EXPECT_FALSE(dlg.btnOk->isEnabled());
        for (const char key : {'S', '1', '0', '2', '*', '2', '+', 'P', 'I'}) QTest::keyClick(window, key);
        EXPECT_TRUE(frame.Formula().endsWith(QStringLiteral("+S101+S102*2+PI"))) << frame.Formula().right(20).toStdString();
        EXPECT_EQ(frame.lblError->text(), QString());
        EXPECT_TRUE(dlg.btnOk->isEnabled());
        dlg.btnOk->click();
        return DialogResult(dlg);
    });
    grid.SetupItemFromPoint(cell);
    EXPECT_TRUE(shown);
    // The final text is the paste followed by the ten typed keys "+S102*2+PI".
    EXPECT_EQ(item->FormulaText(), pasted + QStringLiteral("+S102*2+PI"));

    // Its plan, as a live channel builds it, adds every term: each sensor
    // reads 1 here.
    TRParser& parser = RParser();
    parser.SetText(item->FormulaText());
    const std::unique_ptr<TExpression> plan = parser.BuildExpression();
    ASSERT_TRUE(plan);
    // The expected argument count is checked before any inputs are built from it.
    ASSERT_EQ(plan->GetArgumentsCount(), 100001 + 3);
    TFlatExpression flat(*plan);
    const double one = 1;
    // Every argument slot points at the same value 1.
    const std::vector<const double*> inputs(plan->GetArgumentsCount(), &one);
    Extended value = 0;
    // fault starts true, so the check below shows that Evaluate clears it.
    bool fault = true;
    flat.Evaluate(inputs.data(), 1, &value, &fault);
    EXPECT_FALSE(fault);
    // The sum is 100001 terms of 1, then S102*2 = 2, then π.
    EXPECT_DOUBLE_EQ(double(value), 100001 + 2 + M_PI);
}
}  // namespace

