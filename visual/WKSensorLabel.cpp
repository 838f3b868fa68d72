/*
 * Implements the sensor label. It owns one TSensorItem child whose binding is redone on load, on
 * stream binding, after a well change and after setup. On each poll the item's newest sample
 * becomes the caption. Setup edits font, alignment, description, colour and ShowName in a modal
 * dialog and applies them only on OK. The label's stored bounds are those it has while showing
 * "?", so a live value does not change what a form saves.
 */
#include "WKSensorLabel.h"

#include "ClassRegistry.h"
#include "WKConsts.h"
#include "EditControls.h"
#include "ModalDialogs.h"
#include "Swatchbox.h"
#include "dlg_SetupSensLabel.h"
#include "fr_Align.h"

#include <QCheckBox>

// The item belongs to no collection, so its own SetFormulaText never binds it.
TWKSensorLabel::TWKSensorLabel(QObject* owner) : TLabel(owner), FSensor(new TSensorItem(nullptr)) {
    FSensor->setParent(this);
    // A label binds its sensor's stream ID as it stands: no formulas.
    FSensor->Binding().SetRules({});
    SetTransparent(true);
    SetCaption(QString());
    // In its sensor's colour and at rest from the start, as loading makes it:
    // what a form leaves out as the default then reads back as it was.
    Font()->SetColor(FSensor->Color());
    const QRect rest = RestBounds();
    SetBounds(rest.left(), rest.top(), rest.width(), rest.height());
}

TWKSensorLabel::~TWKSensorLabel() = default;

// Null or the label's own item is ignored. Otherwise the fields are copied and the pointer is not
// taken, so item stays with the caller.
void TWKSensorLabel::SetSensor(TSensorItem* item) {
    if (item && item != FSensor) FSensor->Assign(item);
}

QRect TWKSensorLabel::RestBounds() const {
    // With AutoSize the bounds are those that fit "?", otherwise the current bounds.
    return AutoSize() ? AutoBoundsFor(QStringLiteral("?")) : BoundsRect();
}

void TWKSensorLabel::BindData() { FSensor->Binding().Bind(FIsDateTime); }

void TWKSensorLabel::UpdateText() {
    const QString text = FSensor->NewestText();
    // With ShowName, for example name "Pressure" and text "12.50" give "Pressure 12.50".
    SetCaption(FShowName ? FSensor->Name() + QLatin1Char(' ') + text : text);
}

void TWKSensorLabel::OnBindStreams(TWKStreamList&) { BindData(); }

void TWKSensorLabel::OnPoll(TWKServices*) { UpdateText(); }

// After binding, the caption is reset to "?" until the first poll. The colour is applied again,
// since loading may have changed the sensor's colour after the constructor ran.
void TWKSensorLabel::Loaded() {
    TLabel::Loaded();
    BindData();
    SetCaption(QStringLiteral("?"));
    Font()->SetColor(FSensor->Color());
}

bool TWKSensorLabel::WKMessage(TWKMessage& msg) {
    // ChangeWell only unbinds, so the new ID is bound at once.
    return HandleWellChange(msg, [this](const QString& well) {
        FSensor->Binding().ChangeWell(well);
        BindData();
    });
}

void TWKSensorLabel::Setup() {
    TdlgSetupSensLabel dlg;
    dlg.fd.TakeFrom(*Font());
    dlg.frAlign->SetCtlAlign(Align());
    dlg.Descr = FSensor->Description();
    dlg.cbColor->SetColor(FSensor->Color());
    // Radio index 0 is left, 1 is right, and 2 covers everything else (centre).
    dlg.rgTextAlign->SetItemIndex(Alignment() == taLeftJustify ? 0 : Alignment() == taRightJustify ? 1 : 2);
    dlg.cbShowName->setChecked(FShowName);
    if (ShowModal(dlg) != mrOk) return;
    dlg.fd.ApplyTo(*Font());
    SetAlign(dlg.frAlign->GetCtlAlign());
    FSensor->TakeDescription(dlg.Descr);
    FSensor->SetColor(dlg.cbColor->Color());
    Font()->SetColor(dlg.cbColor->Color());
    FShowName = dlg.cbShowName->isChecked();
    // AutoSize is turned on so the label fits its new text.
    SetAutoSize(true);
    const int align = dlg.rgTextAlign->ItemIndex();
    SetAlignment(align == 1 ? taRightJustify : align == 2 ? taCenter : taLeftJustify);
    // The description may have changed the stream ID or GID, so the sensor is bound again.
    BindData();
}

WK_REGISTER_CLASS(TWKSensorLabel)
