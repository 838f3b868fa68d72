/*
 * Builds the insertion buttons of the two formula editors and the steps each click goes through,
 * then assembles TfrSetupFormula from them. Both button lists are function-local statics made of a
 * four-button head and one shared eleven-button tail, so the parameter button sits at index 4 + 10
 * = 14 in each. A click goes from the button group's id through FormulaButtonClicked, which may
 * open the parameter picker, to InsertIntoFormula. The insertion changes the memo's text, whose
 * textChanged signal runs the syntax check into lblError and then emits FormulaChanged.
 */
#include "fr_SetupFormula.h"

#include "Express.h"
#include "WKControls.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {
// Takes the head by value and appends the common tail after it, so each list is built once, in its
// static initializer, with the head's four buttons first.
QList<TFormulaButton> WithCommonTail(QList<TFormulaButton> head) {
    head += {{QStringLiteral("Sin()"), {}},
             {QStringLiteral("Cos()"), {}},
             {QStringLiteral("Tan()"), {}},
             {QStringLiteral("ATan()"), {}},
             {QStringLiteral("SQRT()"), QStringLiteral("Квадратный корень")},
             {QStringLiteral("Log()"), QStringLiteral("Десятичный логарифм")},
             {QStringLiteral("Ln()"), QStringLiteral("Натуральный логарифм")},
             {QStringLiteral("Round()"), QStringLiteral("Округлить")},
             {QStringLiteral("^"), QStringLiteral("Степень")},
             {QStringLiteral("PI"), QStringLiteral("Число Пи")},
             {QStringLiteral("Параметр..."), QStringLiteral("Добавить параметр в формулу")}};
    return head;
}
}  // namespace

const QList<TFormulaButton>& FrameFormulaButtons() {
    static const QList<TFormulaButton> buttons = WithCommonTail(
        {{QStringLiteral("Or"), {}}, {QStringLiteral("And"), {}}, {QStringLiteral("If(,,)"), {}}, {QStringLiteral("<>"), {}}});
    return buttons;
}

const QList<TFormulaButton>& DialogFormulaButtons() {
    static const QList<TFormulaButton> buttons = WithCommonTail(
        {{QStringLiteral("+"), {}}, {QStringLiteral("-"), {}}, {QStringLiteral("/"), {}}, {QStringLiteral("*"), {}}});
    return buttons;
}

QWidget* CreateFormulaButtons(const QList<TFormulaButton>& buttons, QButtonGroup*& group, QWidget* parent) {
    auto* panel = new QWidget(parent);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    group = new QButtonGroup(panel);
    // The button id is the list index, which is what FormulaButtonClicked receives; with four
    // columns the fifteen buttons fill rows 0 to 3, and the parameter button (index 14) lands in
    // row 3, column 2.
    for (int i = 0; i < buttons.size(); ++i) {
        auto* b = new QPushButton(buttons[i].Caption, panel);
        b->setFixedWidth(74);
        b->setToolTip(buttons[i].Hint);
        // Keeps a focused button from turning into the dialog's default, so Enter in a dialog does
        // not press it.
        b->setAutoDefault(false);
        group->addButton(b, i);
        grid->addWidget(b, i / 4, i % 4);
    }
    return panel;
}

QString ParameterIdentifier(const TSensDescr& descr) {
    if (!descr.StrID.isEmpty()) return QLatin1Char('{') + descr.SystemID + QLatin1Char('.') + descr.StrID + QLatin1Char('}');
    return QLatin1Char('S') + QString::number(descr.GID);
}

void InsertIntoFormula(QPlainTextEdit& memo, const QString& text, bool stepBack) {
    QTextCursor cursor = memo.textCursor();
    cursor.insertText(text);
    memo.setTextCursor(cursor);
    memo.setFocus();
    // The step back moves the cursor only after the memo has taken the inserted one: "Sin()"
    // leaves the caret between the parentheses, "If(,,)" right after its second comma.
    if (stepBack) {
        cursor.movePosition(QTextCursor::PreviousCharacter);
        memo.setTextCursor(cursor);
    }
}

void FormulaButtonClicked(QPlainTextEdit& memo, const QList<TFormulaButton>& buttons, int index,
                          TSensSelection pickSelection, const TGetCustomParams& source) {
    if (index < 0 || index >= buttons.size()) return;
    QString text = buttons[index].Caption;
    // The parameter caption is never inserted: the picked identifier replaces it, and because that
    // caption holds no ')' there is no step back.
    if (index == ParameterButtonIndex) {
        TSensDescr descr;
        if (!SelectParameter(pickSelection, descr, source)) return;
        text = ParameterIdentifier(descr);
    }
    InsertIntoFormula(memo, text, buttons[index].Caption.contains(QLatin1Char(')')));
}

QString FormulaSyntaxMessage(TRParser& parser, const QString& text) {
    parser.SetText(text);
    return parser.SyntaxCheck();
}

void KeepFormulaWrapCheap(QPlainTextEdit& memo) {
    // Qt's word wrap looks for a word's end from the start of every line it
    // makes, so a formula without blanks costs the square of its length on
    // every change (seconds per key from some 100,000 characters). A text
    // that long is nobody's to read word by word: it wraps anywhere, decided
    // before the layout sees the change.
    constexpr int WrapAnywhereFrom = 4096;
    QPointer<QPlainTextEdit> guarded(&memo);
    // The lambda holds a guarded pointer and the connection uses the memo as context, so it goes
    // away with the memo and the null check covers any late call; the mode is set only when it
    // differs, so a keystroke that keeps the mode sets nothing.
    const auto follow = [guarded] {
        if (!guarded) return;
        const auto mode = guarded->document()->characterCount() > WrapAnywhereFrom ? QTextOption::WrapAnywhere
                                                                                   : QTextOption::WrapAtWordBoundaryOrAnywhere;
        if (guarded->wordWrapMode() != mode) guarded->setWordWrapMode(mode);
    };
    QObject::connect(memo.document(), &QTextDocument::contentsChange, &memo, follow);
    // Runs once now, so a memo that already holds a long text starts in the right mode.
    follow();
}

TfrSetupFormula::TfrSetupFormula(QWidget* parent) : QGroupBox(QStringLiteral("Формула"), parent) {
    memFormula = new QPlainTextEdit(this);
    KeepFormulaWrapCheap(*memFormula);
    lblError = new QLabel(this);
    lblError->setWordWrap(true);
    QWidget* buttons = CreateFormulaButtons(FrameFormulaButtons(), bgFunctions, this);
    auto* l = new QVBoxLayout(this);
    l->addWidget(memFormula, 1);
    l->addWidget(lblError);
    l->addWidget(buttons);
    connect(memFormula, &QPlainTextEdit::textChanged, this, &TfrSetupFormula::memFormulaChange);
    connect(bgFunctions, &QButtonGroup::idClicked, this, &TfrSetupFormula::bgFunctionsButtonClicked);
}

TRParser& TfrSetupFormula::GetParser() const { return FParser ? *FParser : RParser(); }

// Reads the message memFormulaChange left in lblError; setPlainText in SetFormula emits
// textChanged, so the label already matches any text set in code.
bool TfrSetupFormula::IsValid() const { return lblError->text().isEmpty() && !Formula().trimmed().isEmpty(); }

QString TfrSetupFormula::Formula() const { return memFormula->toPlainText(); }

void TfrSetupFormula::SetFormula(const QString& text) { memFormula->setPlainText(text); }

void TfrSetupFormula::memFormulaChange() {
    lblError->setText(FormulaSyntaxMessage(GetParser(), Formula()));
    emit FormulaChanged();
}

void TfrSetupFormula::bgFunctionsButtonClicked(int index) {
    // Date/time formulas pick parameters with ssTime and ssForemostStream, others with ssDepth,
    // both with ssHidePrimary; the list passed is the one the constructor built the buttons from,
    // so the clicked id indexes the right caption.
    const TSensSelection selection = FIsDateTime ? TSensSelection{ssTime, ssForemostStream, ssHidePrimary}
                                                 : TSensSelection{ssDepth, ssHidePrimary};
    FormulaButtonClicked(*memFormula, FrameFormulaButtons(), index, selection, FOnGetCustomParams);
}
