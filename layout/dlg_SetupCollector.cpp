/*
 * Edits the colour of a collector layer. TdlgSetupCollector lays out a form with one colour swatch
 * and OK/Cancel buttons. It keeps that form in FForm so that derived dialogs, such as the line
 * dialog, add their rows below it. SetupCollector is registered for the collector's type: it loads
 * the kept dialog from the layer, shows it modally and writes the colour back only on OK.
 */
#include "dlg_SetupCollector.h"

#include "ItemSetup.h"
#include "ModalDialogs.h"
#include "PrintCollectors.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Plotmere {

TdlgSetupCollector::TdlgSetupCollector(QWidget* parent) : TLayoutSetupDialog(parent) {
    setWindowTitle(QStringLiteral("Настройка полосы"));
    auto* layout = new QVBoxLayout(this);
    // Kept as a member so that derived dialogs can append rows to the same form.
    FForm = new QFormLayout;
    sbColor = new TColorSwatch(this);
    FForm->addRow(new QLabel(QStringLiteral("Цвет"), this), sbColor);
    layout->addLayout(FForm);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

namespace {
// The layer is drawn by exclusive-or: the dialog offers the colour it shows
// on white paper.
bool SetupCollector(TPrintItem& item, TRenderDevice*) {
    // The cast holds because this function is registered only for TPrintCollector's type.
    auto& layer = static_cast<TPrintCollector&>(item);
    auto& dialog = KeptDialog<TdlgSetupCollector>();
    dialog.sbColor->SetColor(layer.ShownColor());
    // On Cancel the layer is left untouched and false reports that nothing changed.
    if (ShowModal(dialog) != mrOk) return false;
    layer.SetShownColor(dialog.sbColor->Color());
    return true;
}

const TItemSetupRegistration CollectorSetup(typeid(TPrintCollector), SetupCollector);
}  // namespace

}  // namespace Plotmere
