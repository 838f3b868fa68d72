#include "ExtControls.h"

#include "ClassRegistry.h"
#include "Exceptions.h"
#include "ModalDialogs.h"
#include "UIServices.h"
#include "WKConsts.h"
#include "WKServices.h"
#include "dlg_SetupSmoothGauge.h"
#include "fr_Align.h"
#include "fr_ExtGaugeSetup.h"

#include <QComboBox>
#include <QMouseEvent>
#include <cmath>

TWKSmoothGauge::TWKSmoothGauge(QObject* owner) : TSmoothDial(owner), FSensor(new TSensorItem(nullptr)) {
    FSensor->setParent(this);
    // In the acquisition main program the dial binds by GID through the
    // acquisition streams, whatever its stream ID.
    FSensor->Binding().SetRules({.MainProgramFindsSource = true});
    Arc()->Threshold()->SetSpan(0);
    // Style 0 is the own palette: a new gauge looks as it does once read from a form.
    ApplyOwnPalette();
    EnsureSections();
}

TWKSmoothGauge::~TWKSmoothGauge() = default;

// The setup edits two sections; a stored form with fewer gets the defaults
// added: green, then red, both empty ranges.
void TWKSmoothGauge::EnsureSections() {
    static constexpr TColor Defaults[2] = {TColor(0x008000), TColor(0x0000FF)};
    while (Sections()->Count() < 2) {
        TSmoothDialSection* s = Sections()->Add();
        s->SetStartValue(0);
        s->SetEndValue(0);
        s->SetColor(Defaults[Sections()->Count() - 1]);
    }
}

void TWKSmoothGauge::SetSensor(TSensorItem* item) {
    if (item && item != FSensor) FSensor->Assign(item);
}

void TWKSmoothGauge::SetStyle(int N) {
    if (N < 0 || N > StyleCount) return;
    FStyle = N;
    if (N > 0)
        SetComponentStyle(TKVLStyle(N - 1));
    else
        ApplyOwnPalette();
}

void TWKSmoothGauge::ApplyOwnPalette() {
    const TColor light = TColor(0xFFEFE3), mid = TColor(0xFFD2AF), dark = TColor(0x962D00);
    Arc()->SetColor(light);
    Digit()->SetBackGroundColor(light);
    Needle()->SetShineColor(light);
    InnerCircle()->SetColor(mid);
    OuterCircle()->SetColor(mid);
    Arc()->Threshold()->SetColor(mid);
    Needle()->SetColor(mid);
    Needle()->SetInnerCenterColor(mid);
    Needle()->SetInnerCenterColorTo(mid);
    Needle()->SetOuterCenterColor(TColor(0xFFD1AD));
    Digit()->SetColor(dark);
    SetDivisionColor(dark);
    SetSubDivisionColor(dark);
    ValueFont()->SetColor(dark);
}

void TWKSmoothGauge::BindData() {
    FSensor->Binding().Bind();
    if (!FSensor->Binding().Bound()) ShowNoCurrentValue();
}

// Unbound (the well has no such stream) or nothing recorded yet: the dial
// must not go on showing an old value as if it were current. The designer
// shows the dial as it will look with a value.
void TWKSmoothGauge::ShowNoCurrentValue() {
    if (!IsDesigning() && HasValue()) ShowNoValue();
}

// Nothing recorded, or a value that is not current (the server lost, or a
// catch-up): no value is shown as if it were one. An unusable newest sample
// leaves the needle where it was; older samples are not searched.
void TWKSmoothGauge::ShowNewest() {
    const TNewestSample newest = FSensor->Binding().Newest();
    if (!newest.Recorded() || newest.Stale)
        ShowNoCurrentValue();
    else if (newest.Current())
        SetValue(newest.Value);
}

void TWKSmoothGauge::OnBindStreams(TWKStreamList&) {
    RunLogged("TWKSmoothGauge.OnBindStreams", [this] { BindData(); });
}

void TWKSmoothGauge::OnPostData(TWKServices*) {
    RunLogged("TWKSmoothGauge.OnPostData", [this] { ShowNewest(); });
}

void TWKSmoothGauge::Loaded() {
    TSmoothDial::Loaded();
    EnsureSections();
    RunLogged("TWKSmoothGauge.Loaded", [this] { BindData(); });
    setCursor(Qt::PointingHandCursor);
    SetValue(0);
    if (!FSensor->Binding().Bound()) ShowNoCurrentValue();
}

bool TWKSmoothGauge::WKMessage(TWKMessage& msg) {
    return HandleWellChange(msg,
                            [this](const QString& well) {
                                RunLogged("TWKSmoothGauge.WKMessage", [&] {
                                    FSensor->Binding().ChangeWell(well);
                                    BindData();
                                });
                            }) ||
           TSmoothDial::WKMessage(msg);
}

void TWKSmoothGauge::mousePressEvent(QMouseEvent* e) {
    e->accept();
    try {
        DoSetup(true);
    } catch (const std::exception& ex) {
        MessageDlg(ExceptionMessage(ex), mtError, mbOK);
    }
}

void TWKSmoothGauge::DoSetup(bool runTime) {
    EnsureSections();
    TdlgSetupSmoothGauge dlg;
    dlg.frAlign->setVisible(!runTime);
    dlg.adjustSize();
    dlg.frExtGaugeSetup->cbStyle->setCurrentIndex(FStyle);
    dlg.frExtGaugeSetup->AssignFrom(*this);
    dlg.frAlign->SetCtlAlign(Align());
    dlg.Descr = FSensor->Description();
    if (ShowModal(dlg) != mrOk) return;
    SetAlign(dlg.frAlign->GetCtlAlign());
    FSensor->SetName(dlg.Descr.Name);
    FSensor->SetA(dlg.Descr.A);
    FSensor->SetB(dlg.Descr.B);
    FSensor->SetGID(dlg.Descr.GID);
    FSensor->SetPrecision(dlg.Descr.Precision);
    FSensor->SetUnits(dlg.Descr.Units);
    FSensor->SetStreamID(dlg.Descr.StreamID);
    dlg.frExtGaugeSetup->AssignToGauge(*this);
    SetStyle(dlg.frExtGaugeSetup->cbStyle->currentIndex());
    BindData();
}

WK_REGISTER_CLASS(TWKSmoothGauge)
