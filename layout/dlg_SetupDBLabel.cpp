/*
 * A setup dialog for data labels, built on the label dialog. The free text box is hidden and two
 * panels are added: one chooses a data source system and its parameter from a plug-in manager, the
 * other an editable data group. Fill records the manager, document and initial parameter, picks
 * the matching source and group with signals blocked, then builds the parameter list once. After
 * that, changing the source refills the parameters, and any change redraws the sample through
 * TPrintDBLabel::ShownValue. The registration runs the dialog through the shared label setup.
 */
#include "dlg_SetupDBLabel.h"

#include "DLLMan.h"
#include "ItemSetup.h"
#include "PrintLabels.h"
#include "SketchDoc.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace Plotmere {

namespace {
// Parameters match on ID, source and path; the displayed name plays no part.
bool SameParam(const TParamDescr& a, const TParamDescr& b) {
    return a.ID == b.ID && a.SourceID == b.SourceID && a.Path == b.Path;
}

// Whether a system offers the parameter (labels made before the system was
// recorded in their description).
bool Offers(const TPluginManager& manager, const QString& systemID, const TParamDescr& descr) {
    // A description without an ID matches nothing, so a new label starts with no system chosen.
    if (descr.ID.isEmpty()) return false;
    const TParamDescrArray params = manager.GetSysParamsList(systemID);
    return std::any_of(params.begin(), params.end(), [&](const TParamDescr& p) { return SameParam(p, descr); });
}
}  // namespace

TdlgSetupDBLabel::TdlgSetupDBLabel(QWidget* parent) : TdlgSetupLabel(parent) {
    setWindowTitle(QStringLiteral("Настройка надписи"));
    // The text is hidden because the sample shows the parameter's value instead.
    meText->hide();
    gbParam = new QGroupBox(QStringLiteral(" Параметр "), this);
    auto* param = new QFormLayout(gbParam);
    cbSource = new QComboBox(gbParam);
    cbParam = new QComboBox(gbParam);
    param->addRow(QStringLiteral("Источник данных"), cbSource);
    param->addRow(QStringLiteral("Параметр"), cbParam);
    Extras()->addWidget(gbParam);
    gbGroup = new QGroupBox(QStringLiteral(" Группа "), this);
    auto* group = new QVBoxLayout(gbGroup);
    cbGroup = new QComboBox(gbGroup);
    cbGroup->setEditable(true);
    group->addWidget(cbGroup);
    Extras()->addWidget(gbGroup);
    connect(cbSource, &QComboBox::currentIndexChanged, this, [this] {
        FillParams();
        ShowValue();
    });
    connect(cbParam, &QComboBox::currentIndexChanged, this, [this] { ShowValue(); });
    connect(cbGroup, &QComboBox::currentTextChanged, this, [this] { ShowValue(); });
}

void TdlgSetupDBLabel::Fill(TPrintDocument* doc, const TParamDescr& descr, const QString& group,
                            const TPluginManager& manager) {
    FManager = &manager;
    FDocument = doc;
    FInitial = descr;
    {
        // Blocked so that filling the lists does not run FillParams and ShowValue for each item;
        // both run once below.
        const QSignalBlocker quietSource(cbSource), quietGroup(cbGroup);
        cbSource->clear();
        int chosen = -1;
        for (const auto& [name, system] : manager.GetSysList()) {
            const QString id = system->Descr().SystemID;
            // The first system whose ID is the recorded one wins. With no recorded ID, the first
            // system whose parameter list holds the parameter wins.
            if (chosen < 0 && (id == descr.SystemID || (descr.SystemID.isEmpty() && Offers(manager, id, descr))))
                chosen = cbSource->count();
            cbSource->addItem(name, id);
        }
        // When nothing matched this is -1: no source is chosen, and FillParams leaves the
        // parameter list empty and disabled.
        cbSource->setCurrentIndex(chosen);
        cbGroup->clear();
        QStringList groups;
        if (auto* sketch = qobject_cast<TSketchDocument*>(doc)) sketch->RegisterGroups(groups, true);
        cbGroup->addItems(groups);
        cbGroup->setCurrentText(group);
    }
    FillParams();
    // A null document counts as not the designer, which hides both panels.
    const bool designer = doc && doc->IsDesigner();
    gbParam->setVisible(designer);
    gbGroup->setVisible(designer);
    ShowValue();
}

void TdlgSetupDBLabel::FillParams() {
    const QSignalBlocker quiet(cbParam);
    cbParam->clear();
    FParams.clear();
    // Without a manager or a chosen source, FParams stays empty and the parameter list is disabled
    // below.
    if (FManager && cbSource->currentIndex() >= 0) FParams = FManager->GetSysParamsList(cbSource->currentData().toString());
    int chosen = -1;
    for (const TParamDescr& p : FParams) {
        // Only the first equal entry is chosen. With none, no row is current and Param falls back
        // to the initial description.
        if (chosen < 0 && SameParam(p, FInitial)) chosen = cbParam->count();
        cbParam->addItem(p.Name.isEmpty() ? p.ID : p.Name);
    }
    cbParam->setCurrentIndex(chosen);
    cbParam->setEnabled(!FParams.isEmpty());
}

TParamDescr TdlgSetupDBLabel::Param() const {
    const int index = cbParam->currentIndex();
    // Confirming with no parameter chosen therefore keeps the label's original parameter.
    return index >= 0 && index < FParams.size() ? FParams.at(index) : FInitial;
}

QString TdlgSetupDBLabel::Group() const { return cbGroup->currentText(); }

// The current sample text is passed along with the parameter and group.
void TdlgSetupDBLabel::ShowValue() { ShowSample(TPrintDBLabel::ShownValue(FDocument, Param(), Group(), lbSample->text())); }

namespace {
const TItemSetupRegistration DBLabelSetup(typeid(TPrintDBLabel), [](TPrintItem& item, TRenderDevice* device) {
    return RunLabelSetup(static_cast<TPrintLabel&>(item), KeptDialog<TdlgSetupDBLabel>(), device);
});
}  // namespace

}  // namespace Plotmere
