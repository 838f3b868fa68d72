/*
 * Shows a gallery dialog of new-form kinds and creates the form the user picks. The entries are
 * built-in kinds from a fixed table, split into watch and review groups, followed by the files of
 * the user's Templates folder. Each entry's Data is either its kind or nfFirstTemplate plus the
 * file's index in FFiles. NewFormCommand runs the dialog modally, reads the chosen Data and the
 * name, and builds and shows a form of that kind, or has the host open the template file. It then
 * reapplies the host's active-form rule. Review entries appear only when the form-kind hooks
 * supply CreateReviewForm.
 */
#include "fm_NewForm.h"

#include "FormFiles.h"
#include "FormIcons.h"
#include "FormsHost.h"
#include "GroupedIconList.h"
#include "ModalDialogs.h"
#include "WKConsts.h"
#include "WKSensGrid.h"
#include "fm_DigitalView.h"
#include "fm_RealtimeChart.h"
#include "fm_TabbedForm.h"
#include "fm_WKComplexForm.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// One built-in entry. Kind serves as both the entry's image index and its Data, so the gallery's
// icon list needs an image at each kind's value.
struct TBuiltIn {
    TfmNewForm::TEntryKind Kind;
    const char* Caption;
    TfmNewForm::TGroup Group;
};
// Entries are added in this order, each into its own group.
const TBuiltIn BuiltIns[] = {
    {TfmNewForm::nfChartTime, "Простая форма по времени", TfmNewForm::grWatch},
    {TfmNewForm::nfChartDepth, "Простая форма по глубине", TfmNewForm::grWatch},
    {TfmNewForm::nfGridTime, "Таблица по времени", TfmNewForm::grWatch},
    {TfmNewForm::nfGridDepth, "Таблица по глубине", TfmNewForm::grWatch},
    {TfmNewForm::nfComplex, "Составная форма из файла", TfmNewForm::grWatch},
    {TfmNewForm::nfReviewTime, "Просмотр записи по времени", TfmNewForm::grReview},
    {TfmNewForm::nfReviewDepth, "Просмотр записи по глубине", TfmNewForm::grReview},
    {TfmNewForm::nfTabsTime, "Вкладки по времени", TfmNewForm::grWatch},
    {TfmNewForm::nfTabsDepth, "Вкладки по глубине", TfmNewForm::grWatch},
};
// The images of template entries: a user form file, or any other form file.
constexpr int ComplexTemplateImage = 4;
constexpr int OtherTemplateImage = 8;
}  // namespace

// With withReview false the review group's entries are left out. The first entry starts selected,
// so OK has a choice whenever any entry exists.
TfmNewForm::TfmNewForm(bool withReview, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Новая форма"));
    auto* label = new QLabel(QStringLiteral("Название формы"), this);
    leName = new QLineEdit(this);
    leName->setObjectName(QStringLiteral("leName"));
    label->setBuddy(leName);
    lvForms = new TGroupedIconList();
    lvForms->setObjectName(QStringLiteral("lvForms"));
    lvForms->SetGroups({QStringLiteral("Наблюдение"), QStringLiteral("Просмотр"),
                        QStringLiteral("Комбинированные формы"), QStringLiteral("Готовые шаблоны")});
    lvForms->SetImages(MonitoringFormIcons());
    lvForms->SetSpacing(100, 80);
    for (const TBuiltIn& b : BuiltIns) {
        // NewFormCommand passes whether a review form can be created at all, so a review entry is
        // never offered without its creator.
        if (!withReview && b.Group == grReview) continue;
        lvForms->AddEntry({QString::fromUtf8(b.Caption), b.Group, int(b.Kind), int(b.Kind)});
    }
    // Templates come after the built-ins, and their indices into FFiles count from 0 at the first
    // file.
    AddTemplates();
    lvForms->SetSelected(0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(lvForms);
    scroll->setWidgetResizable(true);
    scroll->setMinimumSize(440, 300);

    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    btnOK->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double-click accepts only when an entry is selected, as pressing OK would.
    connect(lvForms, &TGroupedIconList::EntryDoubleClicked, this, [this] {
        if (lvForms->Selected() >= 0) btnOK->click();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(leName);
    layout->addWidget(scroll, 1);
    layout->addWidget(buttons);
    resize(480, 440);
}

QString TfmNewForm::TemplatesFolder() { return GetHomePath() + QStringLiteral("Templates/"); }

void TfmNewForm::AddTemplates() {
    // No folder, no templates: the built-in entries alone.
    const QFileInfoList files = QDir(TemplatesFolder()).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& f : files) {
        // The file's position in FFiles is stored as nfFirstTemplate + i, so the third file gets
        // Data nfFirstTemplate + 2 and GetSelectedFile maps it back.
        const int i = FFiles.size();
        FFiles << f.absoluteFilePath();
        // The suffix is upper-cased before the comparison, so "a.wkf" and "a.WKF" both get the
        // composite-form image.
        const bool complex = QStringLiteral(".") + f.suffix().toUpper() == QStringLiteral(".WKF");
        lvForms->AddEntry({f.completeBaseName(), grTemplates, complex ? ComplexTemplateImage : OtherTemplateImage,
                           nfFirstTemplate + i});
    }
}

int TfmNewForm::SelectedIndex() const {
    const int selected = lvForms->Selected();
    // The entry's Data: a built-in kind or a template's number; -1 when nothing is selected.
    return selected >= 0 ? lvForms->Entry(selected).Data : -1;
}

QString TfmNewForm::SelectedCaption() const {
    const int selected = lvForms->Selected();
    return selected >= 0 ? lvForms->Entry(selected).Caption : QString();
}

QString TfmNewForm::GetSelectedFile() const {
    const int index = SelectedIndex();
    // value() gives an empty string for an index outside FFiles, so a built-in entry yields no
    // file.
    return index >= nfFirstTemplate ? FFiles.value(index - nfFirstTemplate) : QString();
}

QString TfmNewForm::FormName() const {
    // An empty name field falls back to the selected entry's caption.
    return leName->text().isEmpty() ? SelectedCaption() : leName->text();
}

bool TfmNewForm::SelectCaption(const QString& caption) {
    // SetSelected runs even when the caption is not found (negative index); the result tells
    // whether it was.
    const int index = lvForms->FindCaption(caption);
    lvForms->SetSelected(index);
    return index >= 0;
}

void NewFormCommand(IWKFormsHost& host) {
    const TFormKindHooks& hooks = FormKindHooks();
    TfmNewForm gallery(bool(hooks.CreateReviewForm), host.HostWindow());
    // Cancelling, or accepting with nothing selected, creates nothing and leaves the active-form
    // rule unrun.
    if (ShowModal(gallery) != mrOk) return;
    const int index = gallery.SelectedIndex();
    if (index < 0) return;
    const QString name = gallery.FormName();
    const QRect main = host.HostBounds();
    // New forms are placed just below the host window: a chart form one pixel lower, a review form
    // at its bottom edge.
    const int below = main.top() + main.height();
    switch (index) {
    case TfmNewForm::nfChartTime:
    case TfmNewForm::nfChartDepth: {
        TfmRealtimeChart* form =
            TfmRealtimeChart::CreateWithChart(nullptr, index == TfmNewForm::nfChartTime, name, below + 1);
        form->ShowForm();
        // Series are added only after the form is shown, and only when the hook exists.
        if (hooks.AddChartSeries) hooks.AddChartSeries(form->Chart());
        break;
    }
    case TfmNewForm::nfGridTime:
    case TfmNewForm::nfGridDepth: {
        auto* form = new TfmDigitalView();
        TSensGrid* grid = form->CreateGrid();
        grid->SetIsDateTime(index == TfmNewForm::nfGridTime);
        form->SetShortCaption(name);
        form->ShowForm();
        grid->AddToPosition(0);
        break;
    }
    case TfmNewForm::nfComplex: {
        QString file;
        // If the user cancels the file choice, no form is made.
        if (!host.ChooseComplexFormFile(file)) break;
        QStringList problems;
        // An unreadable file raises out of CreateFromFile and out of this command, and no form is
        // made; the passages it skipped are reported before the form shows.
        TfmWKComplexForm* form = TfmWKComplexForm::CreateFromFile(nullptr, file, &problems);
        TellFormProblems(file, problems);
        form->SetShortCaption(name);
        form->ShowForm();
        break;
    }
    case TfmNewForm::nfReviewTime:
    case TfmNewForm::nfReviewDepth: {
        // This hook is non-null here, because review entries are offered only when it exists.
        TBaseMDIForm* form = hooks.CreateReviewForm(index == TfmNewForm::nfReviewTime);
        form->SetTop(below);
        form->SetShortCaption(name);
        form->ShowForm();
        break;
    }
    case TfmNewForm::nfTabsTime:
    case TfmNewForm::nfTabsDepth: {
        auto* form = new TfmTabbedForm();
        form->SetIsDateTime(index == TfmNewForm::nfTabsTime);
        form->TabsAddClick(nullptr);
        form->SetShortCaption(name);
        form->ShowForm();
        break;
    }
    default:
        // Any Data beyond the built-in kinds is a template; the host opens it by its extension.
        host.OpenFile(gallery.GetSelectedFile());
        break;
    }
    // Lets the host make the form of the new current page the active one when forms are docked.
    host.ApplyActiveFormRule();
}
