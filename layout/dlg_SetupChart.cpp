/*
 * Document properties dialog of the well-log document. Fill shows the scale, step and range in the
 * units of the axis: millimetres per hour, minutes and dates for time documents, and 1:N, metres
 * and plain numbers otherwise. It also records both the text shown and the exact stored values.
 * Validate parses the fields, converts them back, keeps the stored value for any field whose text
 * is unchanged, and puts the result in FValues. Apply then writes FValues and the remaining
 * controls to the document, and the registration routes the document's setup to this dialog.
 */
#include "dlg_SetupChart.h"

#include "DebugOutput.h"
#include "DictionaryIntf.h"
#include "Formatting.h"
#include "Exceptions.h"
#include "ItemSetup.h"
#include "ModalDialogs.h"
#include "Printers.h"
#include "SketchDoc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cmath>

namespace Plotmere {

namespace {
const QString ScaleWrong = QStringLiteral("Неверно задан масштаб");
const QString StepWrong = QStringLiteral("Неверно задан шаг");
const QString StartPageWrong = QStringLiteral("Неверно задана начальная страница");

// Replaceable source of language names; once set through SetLanguageSource it is used instead of
// the translation library.
std::function<QStringList()>& LanguageSource() {
    static std::function<QStringList()> source;
    return source;
}

// The translation library's languages, when it is loaded; a library that
// answers nonsense offers none rather than keeping the dialog from opening.
QStringList DictionaryLanguages() {
    QStringList names;
    try {
        TLanguageList languages;
        // Only std::exception is caught; the error goes to debug output and the names gathered so
        // far, possibly none, are returned.
        WKDictionary().GetLanguages(languages);
        for (const TLanguage& language : languages) names.append(language.Name);
    } catch (const std::exception& e) {
        DebugOutput(QStringLiteral("TdlgSetupChart.Fill: ") + ExceptionMessage(e));
    }
    return names;
}

// The paper forms of the print spooler; a spooler that fails offers none.
QStringList PaperFormList() {
    try {
        return Printers().PaperForms();
    } catch (const std::exception&) {
        return {};
    }
}

// Puts the items into an editable list and shows text, adding it when the
// list does not hold it, so that a value no list offers is not lost.
void ShowInList(QComboBox& list, const QStringList& items, const QString& text) {
    list.clear();
    list.addItems(items);
    // Example: items 200 and 500 with the text 1000 append 1000 and select it; an empty text is
    // never added.
    if (!text.isEmpty() && list.findText(text) < 0) list.addItem(text);
    list.setCurrentIndex(list.findText(text));
    // Editable lists also get the text in their edit field.
    if (list.isEditable()) list.setEditText(text);
}

TItemSetupRegistration Registration(typeid(TSketchDocument), [](TPrintItem& item, TRenderDevice*) {
    // Registered for the document type, so the cast holds.
    auto& document = static_cast<TSketchDocument&>(item);
    auto& dialog = KeptDialog<TdlgSetupChart>();
    dialog.Fill(document);
    // Apply runs only after OK, so a cancelled dialog leaves the document untouched.
    if (ShowModal(dialog) != mrOk) return false;
    dialog.Apply(document);
    return true;
});
}  // namespace

// Affects every later Fill; an empty function falls back to the translation library.
void TdlgSetupChart::SetLanguageSource(std::function<QStringList()> source) { LanguageSource() = std::move(source); }

TdlgSetupChart::TdlgSetupChart(QWidget* parent) : TLayoutFormDialog(QStringLiteral("Свойства документа"), parent) {
    cbShowBottomHeader = new QCheckBox(QStringLiteral("Дублировать заголовки полей снизу"), this);
    cbMainIDSubst = new QCheckBox(QStringLiteral("Переводить в вертикальную глубину"), this);
    lbScale = new QLabel(this);
    cbScale = new QComboBox(this);
    cbScale->setEditable(true);
    lbStep = new QLabel(this);
    edStep = new QLineEdit(this);
    edMin = new QLineEdit(this);
    edMax = new QLineEdit(this);
    edStartPage = new QLineEdit(this);
    edAuthor = new QLineEdit(this);
    edName = new QLineEdit(this);
    memComment = new QPlainTextEdit(this);
    cbLanguage = new QComboBox(this);
    cbLanguage->setEditable(true);
    cbFixedPageSize = new QCheckBox(QStringLiteral("Использовать фиксированный размер страницы"), this);
    cbPageSize = new QComboBox(this);

    auto* form = new QFormLayout;
    form->addRow(lbScale, cbScale);
    form->addRow(lbStep, edStep);
    form->addRow(QStringLiteral("Минимум"), edMin);
    form->addRow(QStringLiteral("Максимум"), edMax);
    form->addRow(QStringLiteral("Начальная страница"), edStartPage);
    form->addRow(QStringLiteral("Автор"), edAuthor);
    form->addRow(QStringLiteral("Название"), edName);
    form->addRow(QStringLiteral("Комментарий"), memComment);
    form->addRow(QStringLiteral("Язык"), cbLanguage);
    Body()->addWidget(cbShowBottomHeader);
    Body()->addWidget(cbMainIDSubst);
    Body()->addLayout(form);
    Body()->addWidget(cbFixedPageSize);
    Body()->addWidget(cbPageSize);
    // The page size list is enabled only while a fixed size is chosen.
    connect(cbFixedPageSize, &QCheckBox::toggled, cbPageSize, &QWidget::setEnabled);
}

void TdlgSetupChart::Fill(const TSketchDocument& document) {
    // Data class 0 is the time axis.
    FTime = document.DataClass() == 0;
    cbShowBottomHeader->setChecked(document.ShowBottomHeader());
    cbMainIDSubst->setChecked(document.GetMIDSubst());
    // The vertical-depth conversion is offered only for non-time documents.
    cbMainIDSubst->setVisible(!FTime);
    // Example: a numeric Scale of 0.2 shows as 200; a time Scale of 1/1440 shows as 1/(1/1440 ×
    // 24) = 60.
    const QString scale = FTime ? FormatFloat(QStringLiteral("0.##"), 1 / (document.Scale() * 24))
                                : FormatFloat(QStringLiteral("0.##"), document.Scale() * 1000);
    if (FTime) {
        lbScale->setText(QStringLiteral("Масштаб (мм/час)"));
        lbStep->setText(QStringLiteral("Шаг (мин)"));
        ShowInList(*cbScale, {QStringLiteral("60"), QStringLiteral("180")}, scale);
        // Steps in days are shown in minutes: 1/288 day shows as 5.
        edStep->setText(FormatFloat(QStringLiteral("0.####"), document.Step() * 24 * 60));
        edMin->setText(DateTimeToStr(document.Min()));
        edMax->setText(DateTimeToStr(document.Max()));
    } else {
        lbScale->setText(QStringLiteral("Масштаб 1:"));
        lbStep->setText(QStringLiteral("Шаг (м)"));
        ShowInList(*cbScale, {QStringLiteral("200"), QStringLiteral("500")}, scale);
        edStep->setText(FloatToStr(document.Step()));
        edMin->setText(FormatFloat(QStringLiteral("0.##"), document.Min()));
        edMax->setText(FormatFloat(QStringLiteral("0.##"), document.Max()));
    }
    // Texts and exact values are kept so that Validate can recognise untouched fields. Otherwise
    // rounding to 0.## would change values the user never edited: a Scale of 0.0002345 shows as
    // 0.23 and would come back as 0.00023.
    FShown[0] = cbScale->currentText();
    FShown[1] = edStep->text();
    FShown[2] = edMin->text();
    FShown[3] = edMax->text();
    FOriginal[0] = document.Scale();
    FOriginal[1] = document.Step();
    FOriginal[2] = document.Min();
    FOriginal[3] = document.Max();
    // The start page is one-based in the dialog and zero-based in the document.
    edStartPage->setText(QString::number(document.StartPage() + 1));
    edAuthor->setText(document.FormDesigner());
    edName->setText(document.FormName());
    memComment->setPlainText(document.Comment());
    // An installed language source takes priority over the translation library.
    const QStringList languages = LanguageSource() ? LanguageSource()() : DictionaryLanguages();
    ShowInList(*cbLanguage, languages, document.Language());
    cbFixedPageSize->setChecked(document.IsFixedPageSize());
    cbPageSize->setEnabled(document.IsFixedPageSize());
    // A page size that no spooler form offers is still shown.
    ShowInList(*cbPageSize, PaperFormList(), document.StrPageSize());
}

void TdlgSetupChart::Validate() {
    // The page size text is checked only when a fixed size is chosen; its parsed result is not
    // kept.
    if (cbFixedPageSize->isChecked()) StrPageSizeToPageSize(cbPageSize->currentText());
    TValues values;
    const double scale = DialogFloat(cbScale->currentText(), ScaleWrong);
    // A zero or negative scale would make every track's height and every
    // projection meaningless.
    if (!(scale > 0) || !std::isfinite(scale)) throw Exception(ScaleWrong);
    const double step = DialogFloat(edStep->text(), StepWrong);
    // A zero step passes; a negative or infinite one is rejected.
    if (step < 0 || !std::isfinite(step)) throw Exception(StepWrong);
    // Converts back to zero-based: 3 gives 2, and the absolute value turns 0 into 1.
    values.StartPage = std::abs(DialogInt(edStartPage->text(), StartPageWrong) - 1);
    if (FTime) {
        // The time scale goes back to days: 60 gives 1/60/24 = 1/1440.
        values.Scale = Typed(cbScale->currentText(), 0, 1 / scale / 24);
        // Minutes go back to days: 5 gives 5/1440.
        values.Step = Typed(edStep->text(), 1, step / 24 / 60);
        // The text is parsed even when unchanged, so stored text that does not parse still fails;
        // Typed then picks the original value.
        values.Min = Typed(edMin->text(), 2, DialogDateTime(edMin->text()));
        values.Max = Typed(edMax->text(), 3, DialogDateTime(edMax->text()));
    } else {
        values.Scale = Typed(cbScale->currentText(), 0, scale / 1000);
        values.Step = Typed(edStep->text(), 1, step);
        values.Min = Typed(edMin->text(), 2, DialogFloat(edMin->text()));
        values.Max = Typed(edMax->text(), 3, DialogFloat(edMax->text()));
    }
    // FValues changes only when every field parsed, so a failed check leaves the previous values
    // in place.
    FValues = values;
}

double TdlgSetupChart::Typed(const QString& text, int index, double typed) const {
    // Compares the exact text Fill showed; any edit, even to whitespace, takes the typed value.
    return text == FShown[index] ? FOriginal[index] : typed;
}

void TdlgSetupChart::Apply(TSketchDocument& document) const {
    // Writes the values of the last successful Validate; the other properties come straight from
    // the controls.
    document.SetScale(FValues.Scale);
    document.SetStep(FValues.Step);
    document.SetMin(FValues.Min);
    document.SetMax(FValues.Max);
    document.SetStartPage(FValues.StartPage);
    document.SetFormDesigner(edAuthor->text());
    document.SetFormName(edName->text());
    document.SetComment(memComment->toPlainText());
    document.SetShowBottomHeader(cbShowBottomHeader->isChecked());
    // Outside loading, a change flags a cache rebuild and notifies the views, after scale, step
    // and range are already set.
    document.SetMIDSubst(cbMainIDSubst->isChecked());
    document.SetLanguage(cbLanguage->currentText());
    document.SetIsFixedPageSize(cbFixedPageSize->isChecked());
    // The page size text is stored even when fixed size is off.
    document.SetStrPageSize(cbPageSize->currentText());
}

}  // namespace Plotmere
