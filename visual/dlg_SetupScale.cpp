/*
 * Edits a chart scale's range, look, caption and colour, and the pen of the curves drawn on it.
 * SetupScaleDialog finds the scale's chart and curves and fills the dialog. It records what the
 * dialog showed, runs it modally, and writes back only what changed. It holds the scale's strip
 * locked while it does so. For the X scale it hides the range, logarithmic, value-mark and line
 * groups, and accept() then skips their checks. ReadRange is shared by accept() and the apply
 * step, so both read the same numbers.
 */
#include "dlg_SetupScale.h"

#include "ChartDialogPieces.h"
#include "ColorPreview.h"
#include "EditControls.h"
#include "Formatting.h"
#include "Kurvex.h"
#include "ModalDialogs.h"
#include "Swatchbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TdlgScaleProperties::TdlgScaleProperties(QWidget* parent) : TSetupDialog(QStringLiteral("Свойства графика"), parent) {
    setObjectName(QStringLiteral("dlgScaleProperties"));
    gbRange = new QGroupBox(QStringLiteral(" Интервал "), this);
    edMin = new QLineEdit(gbRange);
    edMax = new QLineEdit(gbRange);
    auto* range = new QFormLayout(gbRange);
    range->addRow(QStringLiteral("Минимум"), edMin);
    range->addRow(QStringLiteral("Максимум"), edMax);

    gbView = new QGroupBox(QStringLiteral(" Представление шкалы  "), this);
    cbInverted = new QCheckBox(QStringLiteral("Инвертированная"), gbView);
    cbShowCaption = new QCheckBox(QStringLiteral("C заголовком"), gbView);
    cbLog = new QCheckBox(QStringLiteral("Логарифмическая"), gbView);
    cbValues = new QCheckBox(QStringLiteral("Отметки значений"), gbView);
    btnFont = DialogButton(QStringLiteral("Шрифт..."), gbView);
    auto* view = new QVBoxLayout(gbView);
    // The casts let one braced list hold the check boxes as plain widgets for the loop.
    for (QWidget* w : {static_cast<QWidget*>(cbInverted), static_cast<QWidget*>(cbShowCaption),
                       static_cast<QWidget*>(cbLog), static_cast<QWidget*>(cbValues)})
        view->addWidget(w);
    view->addWidget(btnFont, 0, Qt::AlignLeft);

    QGroupBox* colour = CreateColorGroup(this, shColor, cbColor, btnColor);
    // Ties the swatch, the colour combo and its button to the shared colour dialog, so each of
    // them shows the same choice.
    BindColorPreview(*shColor, *cbColor, *btnColor, cd, Qt::LeftButton);

    gbCaption = new QGroupBox(QStringLiteral(" Заголовок "), this);
    edCaption = new QLineEdit(gbCaption);
    (new QVBoxLayout(gbCaption))->addWidget(edCaption);

    gbWidth = new QGroupBox(QStringLiteral("Линия"), this);
    udWidth = CreateLineWidthEdit(gbWidth);
    cbLines = CreateLineStyleCombo(gbWidth);
    auto* line = new QFormLayout(gbWidth);
    line->addRow(QStringLiteral("Толщина"), udWidth);
    line->addRow(QStringLiteral("Тип"), cbLines);

    auto* top = new QHBoxLayout;
    top->addWidget(gbRange);
    top->addWidget(gbView);
    Body()->addLayout(top);
    Body()->addWidget(colour);
    Body()->addWidget(gbCaption);
    Body()->addWidget(gbWidth);
    // FontChosen tells the apply step to copy the font dialog back to the scale. Without it an
    // unopened dialog would still overwrite the scale's font.
    connect(btnFont, &QPushButton::clicked, this, [this] {
        if (fd.Execute()) FontChosen = true;
    });
}

// With the range group hidden it succeeds at once and leaves Min and Max as the caller set them.
// Otherwise it needs both fields to parse, and it stops at the first that fails.
bool TdlgScaleProperties::ReadRange(double& Min, double& Max) const {
    if (gbRange->isHidden()) return true;
    return TryStrToFloat(edMin->text().trimmed(), Min) && TryStrToFloat(edMax->text().trimmed(), Max);
}

void TdlgScaleProperties::accept() {
    double mn = 0, mx = 1;
    if (!ReadRange(mn, mx)) {
        MessageDlg(QStringLiteral("Границы интервала должны быть числами"), mtError, mbOK);
        (TryStrToFloat(edMin->text().trimmed(), mn) ? edMax : edMin)->setFocus();
        return;
    }
    // A logarithmic scale mends its own range; a linear one would silently keep the old one.
    if (!gbRange->isHidden() && !cbLog->isChecked() && mn >= mx) {
        MessageDlg(QStringLiteral("Минимум должен быть меньше максимума"), mtError, mbOK);
        edMin->setFocus();
        return;
    }
    TSetupDialog::accept();
}

// Finds the chart through the scale's collection when it sits in one, and otherwise through its
// owner. It is null when neither is a chart.
TGraphion* ScaleChart(const TScale& Scale) {
    if (auto* scales = qobject_cast<TScales*>(Scale.Collection())) return scales->Chart();
    return qobject_cast<TGraphion*>(Scale.Owner());
}

bool IsXScale(const TScale& Scale) {
    const TGraphion* chart = ScaleChart(Scale);
    return chart && chart->XScale() == &Scale;
}

// Empty when the scale has no chart; otherwise the chart fills it with the curves bound to this
// scale.
std::vector<TSeries*> SeriesOnScale(const TScale& Scale) {
    std::vector<TSeries*> list;
    if (const TGraphion* chart = ScaleChart(Scale)) chart->GetScaleSeries(&Scale, list);
    return list;
}

bool SetupScale(TScale& Scale) {
    TdlgScaleProperties dlg;
    return SetupScaleDialog(Scale, dlg);
}

namespace {
// Keeps a strip from painting while the scale takes the dialog's values.
class TStripLock {
public:
    // Takes a possibly null strip. Lock and Unlock are paired in the constructor and destructor,
    // so every return path after the lock releases it.
    explicit TStripLock(TScaleControl* Strip) : FStrip(Strip) {
        if (FStrip) FStrip->Lock();
    }
    ~TStripLock() {
        if (FStrip) FStrip->Unlock();
    }
    TStripLock(const TStripLock&) = delete;
    TStripLock& operator=(const TStripLock&) = delete;

private:
    // A QPointer becomes null if the strip is destroyed while locked, so the destructor then skips
    // Unlock.
    QPointer<TScaleControl> FStrip;
};
}  // namespace

bool SetupScaleDialog(TScale& Scale, TdlgScaleProperties& Dialog) {
    const std::vector<TSeries*> series = SeriesOnScale(Scale);
    // The line style and line group are only offered when exactly one curve uses the scale.
    TSeries* single = series.size() == 1 ? series.front() : nullptr;
    const bool xscale = IsXScale(Scale);
    // The X scale shows neither a range nor a logarithmic option, so those groups are hidden
    // before any values are filled in.
    if (xscale) {
        Dialog.cbLog->hide();
        Dialog.cbValues->hide();
        Dialog.gbRange->hide();
        Dialog.gbWidth->hide();
    }
    Dialog.cbColor->SetColor(Scale.PenColorValue());
    Dialog.shColor->SetBrushColor(Scale.PenColorValue());
    Dialog.edMin->setText(FormatFloat(Scale.FormatString(), Scale.Min()));
    Dialog.edMax->setText(FormatFloat(Scale.FormatString(), Scale.Max()));
    Dialog.cbInverted->setChecked(Scale.Inverted());
    Dialog.cbShowCaption->setChecked(Scale.ShowCaption());
    Dialog.edCaption->setText(Scale.Caption());
    // With no curves, the width field starts at 1; otherwise it shows the first curve's pen width.
    if (!xscale) Dialog.udWidth->SetValue(series.empty() ? 1 : series.front()->PenObject()->Width());
    Dialog.cbLog->setChecked(!xscale && Scale.StepType() == sttLogarithmic);
    Dialog.fd.TakeFrom(*Scale.FontObject());
    Dialog.cbValues->setChecked(Scale.ShowDisplayValues());
    if (single) SetLineStyle(*Dialog.cbLines, single->PenObject()->Style());
    if (!xscale) Dialog.gbWidth->setVisible(single != nullptr);
    // What the dialog showed: OK applies what the user changed, so that OK
    // with nothing changed leaves the scale and its curves as they were (a
    // curve keeps its colour where its scale's differs, a fixed step stays,
    // a range keeps the digits its text rounds away).
    const TColor shownColor = Dialog.cbColor->Color();
    const QString shownMin = Dialog.edMin->text(), shownMax = Dialog.edMax->text();
    const bool shownLog = Dialog.cbLog->isChecked();
    const int shownWidth = Dialog.udWidth->Value();
    const int shownStyle = Dialog.cbLines->currentIndex();
    // Any result other than OK leaves the scale untouched; the recorded values are compared only
    // after OK.
    if (ShowModal(Dialog) != mrOk) return false;

    // Held until the function returns, across every setter below.
    TStripLock lock(Scale.Control());
    if (single) {
        if (Dialog.cbLines->currentIndex() != shownStyle) single->PenObject()->SetStyle(LineStyleOf(*Dialog.cbLines));
        if (Dialog.cbColor->Color() != shownColor) single->PenObject()->SetColor(Dialog.cbColor->Color());
    }
    double mn = 0, mx = 1;
    if (!Dialog.ReadRange(mn, mx)) return false;  // accept() let no such text through
    const bool logChanged = Dialog.cbLog->isChecked() != shownLog;
    const bool rangeEdited = Dialog.edMin->text() != shownMin || Dialog.edMax->text() != shownMax;
    if (Dialog.cbLog->isChecked()) {
        Scale.SetStepType(sttLogarithmic);
        // A logarithmic scale needs positive bounds. For example, min -5 becomes 0.0001, and then
        // max 0.00005 is not above it, so it becomes 0.001.
        if (mn <= 0) mn = 1e-4;
        if (mx <= mn) mx = 10 * mn;
    } else if (logChanged) {
        Scale.SetStepType(sttAuto);
    }
    // SetMinMax runs only when a range field's text changed or the scale type switched. Unedited
    // text, rounded by the format string, therefore never replaces the stored bounds.
    if (!Dialog.gbRange->isHidden() && (rangeEdited || logChanged)) Scale.SetMinMax(mn, mx);
    // A new width goes to every curve on the scale, not just one. The group is visible only when
    // there is a single curve.
    if (!Dialog.gbWidth->isHidden() && Dialog.udWidth->Value() != shownWidth)
        for (TSeries* s : series) s->PenObject()->SetWidth(Dialog.udWidth->Value());
    Scale.SetPenColorValue(Dialog.cbColor->Color());
    Scale.SetInverted(Dialog.cbInverted->isChecked());
    if (Dialog.FontChosen) Dialog.fd.ApplyTo(*Scale.FontObject());
    Scale.SetCaption(Dialog.edCaption->text());
    Scale.SetShowCaption(Dialog.cbShowCaption->isChecked());
    Scale.SetShowDisplayValues(Dialog.cbValues->isChecked());
    // Asks the chart to repaint once, after all the setters have run.
    if (TGraphion* chart = ScaleChart(Scale)) chart->ForceRepaint();
    return true;
}
