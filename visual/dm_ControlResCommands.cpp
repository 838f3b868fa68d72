// The commands of the chart and grid menus.
#include "dm_ControlRes.h"

#include "ConvSys.h"
#include "Kurvex.h"
#include "Menus.h"
#include "ModalDialogs.h"
#include "Swatchbox.h"
#include "WKConsts.h"
#include "WKControls.h"
#include "WKSensGrid.h"
#include "dlg_InputComment.h"
#include "dlg_SetupDigitalExpSeries.h"
#include "dlg_SetupDigitalSeries.h"
#include "dlg_SetupFormulaScale.h"
#include "dlg_SetupRTChart.h"
#include "dlg_SetupScale.h"
#include "dlg_SetupSeries.h"
#include "fr_ChartSeries.h"

#include <QLineEdit>
#include <algorithm>
#include <memory>

namespace {
// The parameters a chart offers: its own kind of streams, and stored formulas
// outside the acquisition main program.
TSensSelection ChartSelection(const TGraphion& Chart) {
    // A chart whose X scale shows date and time is offered time parameters and the foremost
    // stream; any other chart is offered depth parameters only.
    TSensSelection selection =
        Chart.XScale()->AsDateTime() ? TSensSelection{ssTime, ssForemostStream} : TSensSelection{ssDepth};
    // Stored formulas are added to the offer only while WKMainApplication() gives nothing.
    if (!WKMainApplication()) selection.Include(ssFormulas);
    return selection;
}

// The caption is the name alone when the units are empty, otherwise name, space, units; for
// example Name "Depth" with Units "m" gives "Depth m".
QString ScaleCaption(const TSensDescr& Descr) {
    return Descr.Units.isEmpty() ? Descr.Name : Descr.Name + QLatin1Char(' ') + Descr.Units;
}

// A new value scale of the field for a parameter: the menu, the caption and
// the colour; the grid follows the field's first scale.
TScale* NewValueScale(TChartField& Field, const TSensDescr& Descr) {
    auto* scale = Field.Scales().Add();
    Field.SetGridInd(0);
    // The strip of the new scale opens pmScale on a right-click, which is what routes the scale
    // commands below to it.
    scale->SetPopupMenu(ScaleMenu());
    scale->SetCaption(ScaleCaption(Descr));
    return scale;
}

// The series finds its scale by the scale's index in Field's own scale collection, so Scale is
// expected to belong to Field.
void TakeDescription(TWKChartBaseSeries& Series, const TChartField& Field, const TScale& Scale,
                     const TSensDescr& Descr) {
    Series.SetFieldInd(Field.Index());
    Series.SetScaleInd(Field.Scales().IndexOf(&Scale));
    Series.SetPrecision(Descr.Precision);
    // A descriptor's A of 0 stands for 1; the series multiplies by its A.
    Series.SetA(Descr.A == 0 ? 1 : Descr.A);
    Series.SetB(Descr.B);
    Series.SetUnits(Descr.Units);
    Series.SetStreamID(Descr.StreamID);
    Series.SetGID(Descr.GID);
    // A formula has no sensor to be named by: the series keeps the formula's name.
    if (Descr.Flags.Contains(sfCalculated)) Series.SetCaption(Descr.Name);
}

// The parameters of the module's popup strip, as the picker asks for them.
TGetCustomParams ScaleParamsSource(const TdmControlRes& Res) {
    // The lambda holds Res by reference, so the returned source must not be used after the module
    // is freed; each call rebuilds the list from the popup strip as it is at that moment.
    return [&Res](const QString& profile) {
        TSensDescrArray params;
        Res.GetScaleParams(profile, params);
        return params;
    };
}

// What one command made, freed again when the command fails half-way.
class TMadeHere {
public:
    // Unless Keep was called, series are deleted first, newest first, and then the scales are
    // taken out of their collections, also newest first; an exception thrown while a command
    // builds its series unwinds through here.
    ~TMadeHere() {
        if (FKeep) return;
        // A series already freed elsewhere reads as null through its QPointer, and deleting null
        // does nothing.
        for (auto it = FSeries.rbegin(); it != FSeries.rend(); ++it) delete it->data();
        // Scales leave through their collection by their current index, and a scale that is
        // already gone is skipped.
        for (auto it = FScales.rbegin(); it != FScales.rend(); ++it)
            if (*it) (*it)->Collection()->Delete((*it)->Index());
    }
    void Add(TSeries* s) { FSeries.emplace_back(s); }
    void Add(TScale* s) { FScales.emplace_back(s); }
    void Keep() { FKeep = true; }

private:
    // QPointer entries turn null when their object is freed by other code, so the clean-up never
    // touches a freed object.
    std::vector<QPointer<TSeries>> FSeries;
    std::vector<QPointer<TScale>> FScales;
    bool FKeep = false;
};
}  // namespace

// False when there is no field, the field has no chart, the picker is cancelled or nothing is
// picked; in each of these cases nothing is created.
bool AddChartSeries(TChartField* Field, TScale* Scale) {
    if (!Field || !Field->Chart()) return false;
    TGraphion& chart = *Field->Chart();
    TSensDescrArray picked;
    if (!SelectParameters(ChartSelection(chart), picked) || picked.isEmpty()) return false;
    TMadeHere made;
    for (const TSensDescr& d : picked) {
        // With a given Scale, every picked parameter lands on it and its range and colour stay as
        // they are; otherwise each parameter gets its own scale.
        TScale* scale = Scale;
        if (!scale) {
            scale = NewValueScale(*Field, d);
            made.Add(scale);
            // The range goes in while the limits are the defaults, which may
            // shift or cut it; it then is the default range.
            scale->SetMinMax(d.Min, d.Max);
            scale->SetDefaultMin(scale->Min());
            scale->SetDefaultMax(scale->Max());
            // The ±2e7 limits are set only after the default range is fixed, so they govern later
            // range changes on this scale and not the initial one.
            scale->SetMinLimit(-2e7);
            scale->SetMaxLimit(2e7);
            scale->SetPenColorValue(TColor(d.Color));
        }
        // A formula descriptor becomes an expression series built from its StrID; any other
        // descriptor becomes a plain chart series.
        TWKChartSeries* s = d.Flags.Contains(sfCalculated) ? new TWKExpressionSeries(&chart, d.StrID)
                                                           : new TWKChartSeries(&chart);
        // Recorded before it is described and inserted, so an exception in either step still frees
        // it.
        made.Add(s);
        TakeDescription(*s, *Field, *scale, d);
        // The pen takes the descriptor's colour, which on a new scale is also the scale's pen
        // colour.
        s->PenObject()->SetColor(TColor(d.Color));
        chart.InsertSeries(s);
    }
    // Reached only when every picked parameter has been placed; from here the scales and series
    // stay with the chart.
    made.Keep();
    // One repaint after the whole batch instead of one per series.
    chart.ForceRepaint();
    return true;
}

bool TdmControlRes::AddSeries(TChartField* Field, TScale* Scale) { return AddChartSeries(Field, Scale); }

// Unlike AddChartSeries, every picked parameter always gets a new scale fixed to 0..10 with a
// fixed step size, and the descriptor's Min and Max are not used.
bool TdmControlRes::AddDigitalSeries(TChartField* Field) {
    if (!Field || !Field->Chart()) return false;
    TGraphion& chart = *Field->Chart();
    TSensDescrArray picked;
    if (!SelectParameters(ChartSelection(chart), picked) || picked.isEmpty()) return false;
    TMadeHere made;
    for (const TSensDescr& d : picked) {
        TScale* scale = NewValueScale(*Field, d);
        made.Add(scale);
        scale->SetMinMax(0, 10);
        scale->SetDefaultMin(0);
        scale->SetDefaultMax(10);
        scale->SetPenColorValue(TColor(d.Color));
        scale->SetStepType(sttFixedSize);
        // The conditional expression needs a TWKDigitalExpressionSeries pointer to convert to
        // TWKDigitalSeries*, just as TWKExpressionSeries converts to TWKChartSeries* above.
        TWKDigitalSeries* s = d.Flags.Contains(sfCalculated) ? new TWKDigitalExpressionSeries(&chart, d.StrID)
                                                             : new TWKDigitalSeries(&chart);
        made.Add(s);
        TakeDescription(*s, *Field, *scale, d);
        // The series is marked by its main parameter with a step of 1.
        s->SetByMainParam(true);
        s->SetStep(1);
        chart.InsertSeries(s);
    }
    made.Keep();
    chart.ForceRepaint();
    return true;
}

// Params is emptied first, so it stays empty when pmScale was not opened over a strip that has a
// scale.
void TdmControlRes::GetScaleParams(const QString& Profile, TSensDescrArray& Params) const {
    Params.clear();
    TScaleControl* strip = qobject_cast<TScaleControl*>(pmScale->PopupComponent());
    if (!strip || !strip->ParentScale()) return;
    const std::vector<TSeries*> list = SeriesOnScale(*strip->ParentScale());
    TSensDescrArray all;
    // Sensor descriptors come from the primary selection for Profile; the loop keeps only those
    // that a series on this scale carries.
    GetSensDescrArray(Profile, all, TSensSelection{ssPrimary});
    // For each sensor, only the first non-formula series with its GID is offered (the break), so
    // two series with one GID yield one entry. For example, with series [1200, formula, 103] on
    // the scale, 1200 gets Priority 0 and 103 gets Priority 2.
    for (const TSensDescr& d : all)
        for (size_t i = 0; i < list.size(); ++i) {
            auto* s = qobject_cast<TWKChartBaseSeries*>(list[i]);
            if (!s || s->GID() != d.GID || qobject_cast<TWKExpressionSeries*>(s) ||
                qobject_cast<TWKDigitalExpressionSeries*>(s))
                continue;
            TSensDescr item = d;
            item.Priority = int(i);
            Params.append(item);
            break;
        }
    // Formula series have no sensor of their own; they are offered by their
    // formula so that they too can be chosen.
    for (size_t i = 0; i < list.size(); ++i) {
        QString formula;
        if (auto* e = qobject_cast<TWKExpressionSeries*>(list[i])) formula = e->FormulaText();
        else if (auto* de = qobject_cast<TWKDigitalExpressionSeries*>(list[i])) formula = de->FormulaText();
        else continue;
        // A formula entry carries the formula text as both Name and StrID and has no GID; in the
        // example above the formula gets Priority 1.
        TSensDescr item;
        item.Name = formula;
        item.StrID = formula;
        item.Flags.Include(sfCalculated);
        item.Priority = int(i);
        Params.append(item);
    }
}

// --- pmChart ---

void TdmControlRes::miSCClick(QObject* Sender) {
    if (TGraphion* chart = GetChart(Sender)) SetupChart(*chart);
}

void TdmControlRes::miAddSeriesClick(QObject* Sender) {
    // The command acts only on a plot area; opened on the chart panel it does nothing, even though
    // GetField would append a field there.
    if (!qobject_cast<TFieldClientBox*>(GetPopupComponent(Sender))) return;
    AddSeries(GetField(Sender), nullptr);
}

void TdmControlRes::miAddDigitalSeriesClick(QObject* Sender) {
    if (!qobject_cast<TFieldClientBox*>(GetPopupComponent(Sender))) return;
    AddDigitalSeries(GetField(Sender));
}

void TdmControlRes::miClearLabelsClick(QObject* Sender) {
    if (TGraphion* chart = GetChart(Sender)) chart->ClearLabels();
}

void TdmControlRes::miHideScalesClick(QObject* Sender) {
    if (TGraphion* chart = GetChart(Sender)) chart->HideScales();
}

// The command only arms the chart to select a range and shows the same hint both as a tooltip and
// as the prompt.
void TdmControlRes::miStatClick(QObject* Sender) {
    TGraphion* chart = GetChart(Sender);
    if (!chart) return;
    chart->SetSelectionMode(true);
    chart->SetHint(SSelectRangeHint);
    chart->SetShowHint(true);
    chart->SetPrompt(SSelectRangeHint);
}

void TdmControlRes::miAddCommentClick(QObject* Sender) {
    TPopupMenu* menu = GetMenu(Sender);
    TGraphion* chart = GetChart(Sender);
    if (!menu || !chart) return;
    // On the chart panel the comment goes into a new field, made only on OK.
    auto* client = qobject_cast<TFieldClientBox*>(menu->PopupComponent());
    // The menu counts as opened on the panel when its popup component is the chart itself.
    const bool onPanel = menu->PopupComponent() == chart;
    if (!client && !onPanel) return;
    // The screen point is mapped later into whichever widget ends up holding the comment.
    const QPoint screen = menu->PopupPoint();
    TdlgInputComment& dlg = dlgInputComment();
    if (ShowModal(dlg) != mrOk) return;
    // On the panel, GetField appends a new field; because this runs after the dialog, a cancelled
    // dialog adds no field.
    TChartField* field = client ? client->GetField() : GetField(Sender);
    if (!field) return;
    // Each field keeps all of its comments in one series with the FID "Comments", which is created
    // on the first comment with scale index -1, so it has no value scale.
    auto* series = qobject_cast<TWKCommentSeries*>(field->FindSeries(QStringLiteral("Comments")));
    if (!series) {
        series = new TWKCommentSeries(chart);
        series->SetFID(QStringLiteral("Comments"));
        series->SetFieldInd(field->Index());
        series->SetScaleInd(-1);
        chart->InsertSeries(series);
    }
    // Local coordinates come from the field's plot area when it has one, otherwise from the chart.
    const QPoint p = field->Client() ? field->Client()->mapFromGlobal(screen) : chart->mapFromGlobal(screen);
    // A comment stores the X value under the point, the raw pixel y, the text and the colour
    // chosen in the dialog.
    series->Comments().push_back(
        {chart->GetXValue(p.x(), p.y()), p.y(), dlg.edComment->text(), ColorToQColor(dlg.cbColor->Color())});
    chart->ForceRepaint();
}

void TdmControlRes::miAddFieldClick(QObject* Sender) {
    if (TGraphion* chart = GetChart(Sender)) chart->Fields().Add();
}

bool DeletePopupField(TPopupMenu& Menu) {
    // Only a plot area names a field to free; the chart panel names none.
    auto* client = qobject_cast<TFieldClientBox*>(Menu.PopupComponent());
    TGraphion* chart = client ? client->GetChart() : nullptr;
    // False when the menu is not over a plot area, the area has no chart, or the chart refuses the
    // deletion.
    if (!chart || !chart->DeleteField(client->GetField())) return false;
    // The menu then refers to no component, so later commands from this menu do not reach the
    // freed field.
    Menu.SetPopupComponent(nullptr);
    return true;
}

void TdmControlRes::miDeleteFieldClick(QObject* Sender) {
    if (TPopupMenu* menu = GetMenu(Sender)) DeletePopupField(*menu);
}

// --- pmScale ---

void TdmControlRes::ChartPropertiesClick(QObject* Sender) {
    // The setup dialog is chosen by the kind of the first series on the scale, and the more
    // specific digital-expression kind is tested before the digital kind it converts to; the X
    // strip and a scale without series get the plain scale setup.
    TScaleControl* strip = PopupStrip(Sender);
    if (!strip || !strip->ParentScale()) return;
    TScale& scale = *strip->ParentScale();
    TSeries* first = GetScaleSeries(strip);
    if (auto* de = qobject_cast<TWKDigitalExpressionSeries*>(first)) SetupDigitalExpSeries(scale, *de);
    else if (auto* d = qobject_cast<TWKDigitalSeries*>(first)) SetupDigitalSeries(scale, *d);
    else if (auto* e = qobject_cast<TWKExpressionSeries*>(first)) SetupFormulaScale(scale, *e);
    else SetupScale(scale);
}

void TdmControlRes::miSeriesPropertiesClick(QObject* Sender) {
    TScaleControl* strip = PopupStrip(Sender);
    if (!strip || !strip->ParentScale()) return;
    const std::vector<TSeries*> list = SeriesOnScale(*strip->ParentScale());
    // With fewer than two series on the scale, nothing happens.
    if (list.size() < 2) return;
    TSensDescr chosen;
    if (!SelectParameter(TSensSelection{ssPrimary}, chosen, ScaleParamsSource(*this))) return;
    // Priority is the series' index in this list; the picker's source rebuilds the list from the
    // same strip, so the indices match as long as the scale's series do not change in between.
    if (chosen.Priority < 0 || chosen.Priority >= int(list.size())) return;
    SetupSeriesPen(*list[size_t(chosen.Priority)]);
}

void TdmControlRes::miAddScaleParamClick(QObject* Sender) {
    TScaleControl* strip = PopupStrip(Sender);
    // The strip's parent widget must be a field panel, since that panel is where the field comes
    // from.
    auto* panel = strip ? qobject_cast<TFieldControl*>(strip->parentWidget()) : nullptr;
    if (!panel || !strip->ParentScale()) return;
    AddSeries(panel->Field(), strip->ParentScale());
}

void TdmControlRes::miFindMinMaxClick(QObject* Sender) {
    TScaleControl* strip = PopupStrip(Sender);
    // The chart fits the strip's scale to its data.
    if (TGraphion* chart = strip ? strip->Chart() : nullptr) chart->FitScale(strip->ParentScale());
}

void TdmControlRes::miDeleteSeriesClick(QObject* Sender) {
    TScaleControl* strip = PopupStrip(Sender);
    auto* panel = strip ? qobject_cast<TFieldControl*>(strip->parentWidget()) : nullptr;
    if (!panel || !strip->ParentScale()) return;
    TChartField* field = panel->Field();
    TScale* scale = strip->ParentScale();
    const std::vector<TSeries*> list = SeriesOnScale(*scale);
    // With zero or one series the whole scale is deleted; with more, the user picks which series
    // to delete.
    if (list.size() < 2) {
        // Its series go with the collection's update.
        field->Scales().Delete(scale->Index());
    } else {
        TSensDescrArray chosen;
        if (!SelectParameters(TSensSelection{ssPrimary}, chosen, ScaleParamsSource(*this))) return;
        // The picked series are first gathered as QPointers, so a series picked twice, or already
        // freed by an earlier delete, is seen as null and is not deleted again.
        std::vector<QPointer<TSeries>> doomed;
        for (const TSensDescr& d : chosen)
            if (d.Priority >= 0 && d.Priority < int(list.size())) doomed.emplace_back(list[size_t(d.Priority)]);
        for (const QPointer<TSeries>& s : doomed) delete s.data();
    }
    // The grid goes back to the first scale because the scale that carried it may be gone.
    field->SetGridInd(0);
    if (field->Chart()) field->Chart()->ForceRepaint();
}

// --- pmValues ---

void TdmControlRes::miPropertiesClick(QObject* Sender) {
    QPoint p;
    if (TSensGrid* grid = PopupGrid(Sender, p)) grid->Setup();
}

void TdmControlRes::miAddValuesClick(QObject* Sender) {
    QPoint p;
    // A sensor is added at the index under the point where the menu was opened.
    if (TSensGrid* grid = PopupGrid(Sender, p)) grid->AddToPosition(grid->IndexFromPoint(p));
}

void TdmControlRes::miGridItemPropertiesClick(QObject* Sender) {
    QPoint p;
    if (TSensGrid* grid = PopupGrid(Sender, p)) grid->SetupItemFromPoint(p);
}

void TdmControlRes::miRemoveValueClick(QObject* Sender) {
    QPoint p;
    // The item under the popup point is removed.
    if (TSensGrid* grid = PopupGrid(Sender, p)) grid->Delete(grid->IndexFromPoint(p));
}
