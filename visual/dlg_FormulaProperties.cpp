/*
 * Implements the formula properties dialog: fields for name, text and description, a syntax check
 * rerun on every text change that also decides whether OK is enabled, and buttons that insert into
 * the text. SetRow loads a row, and Row returns it with the edited fields and the rest unchanged.
 * accept refuses a blank name or text, then hands the row to FPostRow and stays open if that
 * raises. EditNewRow wires FPostRow to its own database connection for one modal showing and
 * commits or rolls back by the result. A single shared instance is made on first use and deleted
 * when the application quits.
 */
#include "dlg_FormulaProperties.h"

#include "Express.h"
#include "ModalDialogs.h"
#include "fr_SetupFormula.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TdlgFormulaProperties::TdlgFormulaProperties(QWidget* parent)
    : TSetupDialog(QStringLiteral("Свойства формулы"), parent) {
    dbeName = new QLineEdit(this);
    dbmText = new QPlainTextEdit(this);
    KeepFormulaWrapCheap(*dbmText);
    dbmDescr = new QPlainTextEdit(this);
    lblError = new QLabel(this);
    lblError->setWordWrap(true);
    QWidget* buttons = CreateFormulaButtons(DialogFormulaButtons(), bgFunctions, this);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Название"), dbeName);
    fields->addRow(QStringLiteral("Формула"), dbmText);
    fields->addRow(QString(), lblError);
    fields->addRow(QStringLiteral("◄ Добавление в формулу"), buttons);
    fields->addRow(QStringLiteral("Описание"), dbmDescr);
    Body()->addLayout(fields, 1);

    connect(dbmText, &QPlainTextEdit::textChanged, this, &TdlgFormulaProperties::memTextChange);
    connect(bgFunctions, &QButtonGroup::idClicked, this, &TdlgFormulaProperties::bgFunctionsButtonClicked);
    // Running the check here leaves OK disabled while the text is empty.
    memTextChange();
}

void TdlgFormulaProperties::SetRow(const TFormulaRow& row) {
    // FRow keeps the row fields the dialog does not show, so Row returns them unchanged.
    FRow = row;
    dbeName->setText(row.FORMULANAME);
    dbmText->setPlainText(row.FORMULATEXT);
    dbmDescr->setPlainText(row.DESCRIPTION);
    memTextChange();
}

TFormulaRow TdlgFormulaProperties::Row() const {
    TFormulaRow row = FRow;
    row.FORMULANAME = dbeName->text();
    row.FORMULATEXT = dbmText->toPlainText();
    row.DESCRIPTION = dbmDescr->toPlainText();
    return row;
}

void TdlgFormulaProperties::memTextChange() {
    const QString text = dbmText->toPlainText();
    // A null FFormulaParser uses the global parser. OK needs both no syntax message and text that
    // is not only whitespace.
    const QString message = FormulaSyntaxMessage(FFormulaParser ? *FFormulaParser : RParser(), text);
    lblError->setText(message);
    OKBtn->setEnabled(message.isEmpty() && !text.trimmed().isEmpty());
}

void TdlgFormulaProperties::bgFunctionsButtonClicked(int index) {
    FormulaButtonClicked(*dbmText, DialogFormulaButtons(), index, {ssTime, ssForemostStream, ssHidePrimary},
                         FOnGetCustomParams);
}

void TdlgFormulaProperties::accept() {
    const TFormulaRow row = Row();
    QString refusal;
    // The checks stop at the first refusal, and the row is posted only when name and text are
    // present. With no FPostRow, a valid row closes the dialog without storing anything.
    if (row.FORMULANAME.trimmed().isEmpty())
        refusal = QStringLiteral("Необходимо ввести название формулы");
    else if (row.FORMULATEXT.trimmed().isEmpty())
        refusal = QStringLiteral("Необходимо ввести текст формулы");
    else if (FPostRow) {
        try {
            FPostRow(row);
        } catch (const std::exception& e) {
            // Only std::exception is caught here. Its message becomes the refusal, so the dialog
            // stays open for a correction.
            refusal = ExceptionMessage(e);
        }
    }
    if (!refusal.isEmpty()) {
        MessageDlg(refusal, mtError, mbOK);
        return;
    }
    QDialog::accept();
}

int TdlgFormulaProperties::EditNewRow(const TFormulaRow& row) {
    // An attachment of its own: its commit or rollback touches this row only.
    TDataConnection own;
    // A failure to open is reported to the well module and raised again as EDatabaseError, before
    // the dialog appears.
    try {
        own = OpenWellDatabase();
    } catch (const std::exception& e) {
        // A server that is away is the well module's concern too.
        const QString message = ExceptionMessage(e);
        WellDatabaseCallFailed(message);
        throw EDatabaseError(QStringLiteral("база данных скважин недоступна: ") + WellDatabaseProblem(message));
    }
    own.Transaction();
    // The lambda captures own by reference. FPostRow is cleared on both exits below, so it never
    // outlives this frame.
    FPostRow = [&own](const TFormulaRow& r) { PostFormulaRow(own, r); };
    SetRow(row);
    // The one instance is shown again and again: no result of an earlier showing may stay.
    setResult(0);
    int result = mrCancel;
    try {
        result = ShowModal(*this);
    } catch (...) {
        FPostRow = nullptr;
        own.Rollback();
        throw;
    }
    FPostRow = nullptr;
    // Rows posted during the showing are committed only on OK. Cancel after a refused post rolls
    // them back.
    if (result == mrOk)
        own.Commit();
    else
        own.Rollback();
    return result;
}

TdlgFormulaProperties& dlgFormulaProperties() {
    // QPointer becomes null once the instance is deleted, so a later call makes a new one. Without
    // an application object no deletion is scheduled.
    static QPointer<TdlgFormulaProperties> instance;
    if (!instance) {
        instance = new TdlgFormulaProperties;
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, instance, &QObject::deleteLater);
    }
    return *instance;
}
