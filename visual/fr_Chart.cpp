/*
 * Runs a live chart whose series find their data in a stream list. BindData clears every series'
 * links so that each one looks its arrays up again, and it sets FFirstUpdate. Each poll then calls
 * UpdateData, which recomputes the series, merges their X ranges, schedules repaints of the plot
 * areas that gained records and moves the X scale's limits so that they end at the newest X. The
 * first poll after a binding also places the visible window at that end. A completed selection
 * opens a statistics grid built by Statistics, and afterwards the selection is cleared.
 */
#include "fr_Chart.h"

#include "ClassRegistry.h"
#include "ConvSys.h"
#include "DebugOutput.h"
#include "EditControls.h"
#include "Formatting.h"
#include "Menus.h"
#include "ModalDialogs.h"
#include "WKConsts.h"
#include "WKDataStructures.h"
#include "dlg_ChartStatistic.h"
#include "dlg_SetupChart.h"
#include "dm_ControlRes.h"
#include "fr_Align.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMenu>
#include <cmath>
#include <utility>

TWKChart::TWKChart(QObject* AOwner) : TGraphion(AOwner) {
    setFocusPolicy(Qt::StrongFocus);
    XScale()->SetCaption(QString());
    SetColor(clWhite);
    // The chart keeps at least one field, so that series and value scales always have a strip to
    // go into.
    if (Fields().Count() == 0) Fields().Add();
    AttachMenus();
    // Finished selections come back through this callback; SelectionChanged also clears the
    // selection it was handed.
    OnSelectionChanged = [this] { SelectionChanged(); };
}

TWKChart::~TWKChart() = default;

void TWKChart::Loaded() {
    TGraphion::Loaded();
    // The one-field rule and the menus are applied again once the base class has loaded the stored
    // form, because AttachMenus walks the fields and scales that now exist.
    if (Fields().Count() == 0) Fields().Add();
    AttachMenus();
    SetHint(QString());
}

void TWKChart::GetChildren(const std::function<void(TComponentBase*)>& proc, TComponentBase* root) {
    TGraphion::GetChildren(
        [&proc](TComponentBase* c) {
            if (!dynamic_cast<TWKCommentSeries*>(c)) proc(c);
        },
        root);
}

void TWKChart::AttachMenus() {
    // Each menu is optional: without a chart menu the current popup stays, and without a scale
    // menu no scale is changed at all.
    if (TPopupMenu* menu = ChartMenu()) SetPopupMenu(menu);
    TPopupMenu* scaleMenu = ScaleMenu();
    if (!scaleMenu) return;
    XScale()->SetPopupMenu(scaleMenu);
    // Stored forms need not name the menu of their value scales: every strip gets it.
    for (int f = 0; f < Fields().Count(); ++f) {
        TScales& scales = Fields().Items(f)->Scales();
        for (int s = 0; s < scales.Count(); ++s) scales.Items(s)->SetPopupMenu(scaleMenu);
    }
}

void TWKChart::OnBindStreams(TWKStreamList&) { BindData(); }

void TWKChart::OnPoll(TWKServices*) { UpdateData(); }

void TWKChart::BindData() {
    // Comment series are not base series and are skipped. ClearLinks only drops the X array, and
    // that is enough to make Link search again.
    for (int i = 0; i < GetSeriesCount(); ++i)
        if (auto* s = qobject_cast<TWKChartBaseSeries*>(GetSeries(i))) s->ClearLinks();
    // Makes the next UpdateData place the visible window at the newest data.
    FFirstUpdate = true;
}

void TWKChart::SetStreamSource(TStreamSource Source) {
    FStreamSource = std::move(Source);
    // A new source makes every existing link stale, so the series rebind at once.
    BindData();
}

namespace {
bool SameLimit(double A, double B) {
    // The tolerance is relative to the smaller magnitude but never below 1e-12 absolute. For
    // example, 1e6 and 1e6 + 1e-7 give a tolerance of 1e-6 and count as equal, so rounding noise
    // neither resets limits nor triggers repaints.
    const double tolerance = std::max(1e-12, 1e-12 * std::min(std::fabs(A), std::fabs(B)));
    return std::fabs(A - B) <= tolerance;
}
}  // namespace

void TWKChart::UpdateData() {
    // mn and mx stay NaN until the first linked series with a usable X range is met.
    double mn = NAN, mx = NAN;
    std::map<int, double> newest;  // field ID -> newest X of its series
    for (int i = 0; i < GetSeriesCount(); ++i) {
        auto* s = qobject_cast<TWKChartSeries*>(GetSeries(i));
        if (!s) continue;
        try {
            // Formulas are recomputed without a reset before the link is checked, so each poll
            // extends them.
            s->UpdateData(false);
            if (!s->Link()) continue;
            double a, b;
            s->GetMinMaxXValues(a, b);
            if (std::isnan(a) || std::isnan(b)) continue;
            mn = std::isnan(mn) ? a : std::min(mn, a);
            mx = std::isnan(mx) ? b : std::max(mx, b);
            // newest keeps, per field, the largest last X over all of that field's series.
            auto [it, added] = newest.try_emplace(s->FieldID(), b);
            if (!added) it->second = std::max(it->second, b);
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("TWKChart.UpdateData: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    // Repaints are scheduled even when the X limits turn out to be unchanged below.
    RepaintFieldsWithNewRecords(newest);
    // With no data, or with all data at one X (mx == mn), the scale stays as it is.
    if (std::isnan(mn) || std::isnan(mx) || mx <= mn) return;
    TScale& xs = *XScale();
    // The window is at least 3 wide on a date-time scale and 5000 otherwise. For example, plain
    // data from 100 to 900 gives a span of 5000 and limits [-4100, 900].
    const double span = std::max(xs.AsDateTime() ? 3.0 : 5000.0, mx - mn);
    const double low = mx - span;
    if (SameLimit(xs.MinLimit(), low) && SameLimit(xs.MaxLimit(), mx)) return;
    xs.SetLimits(low, mx, true);
    // Only the first poll after a binding moves the window; later polls keep the offset. For
    // example, limits [-4100, 900] and a visible width of 1000 give an offset of 900 - 1000 + 4100
    // = 4000.
    if (FFirstUpdate) {
        // The visible window is placed so that it ends at the newest record
        // (an offset that would put it before the lower limit is ignored).
        xs.SetDataOffset(mx - (xs.Max() - xs.Min()) - xs.MinLimit());
        FFirstUpdate = false;
    }
}

void TWKChart::RepaintFieldsWithNewRecords(const std::map<int, double>& Newest) {
    // A field with no entry in FShownNewest is always repainted once. After that, it is repainted
    // only when its newest X moves beyond SameLimit.
    for (const auto& [fieldID, x] : Newest) {
        auto shown = FShownNewest.find(fieldID);
        if (shown != FShownNewest.end() && SameLimit(shown->second, x)) continue;
        FShownNewest[fieldID] = x;
        // Several requests before the next paint make one paint.
        if (TChartField* field = Fields().FindItemID(fieldID))
            if (TFieldClientBox* client = field->Client()) client->update();
    }
}

// The series take the suffix at their next binding (seBindStreams follows a well change).
bool TWKChart::WKMessage(TWKMessage& msg) {
    // HandleWellChange sees the message first, and only messages it does not take go on to the
    // base class.
    return HandleWellChange(msg, [this](const QString& well) { FStreamSuffix = well; }) || TGraphion::WKMessage(msg);
}

void TWKChart::keyPressEvent(QKeyEvent* e) {
    // Only an enabled action whose shortcut equals the whole pressed combination fires. The first
    // such action wins, and any other key goes to the base class.
    auto* menu = qobject_cast<TPopupMenu*>(PopupMenu());
    const QKeySequence key(e->keyCombination());
    if (menu)
        for (QAction* item : menu->Menu()->actions())
            if (!item->shortcut().isEmpty() && item->shortcut() == key && item->isEnabled()) {
                // Makes the action's handler act on this chart, the same as after a right-click on
                // it.
                menu->SetPopupComponent(this);
                item->trigger();
                e->accept();
                return;
            }
    TGraphion::keyPressEvent(e);
}

void TWKChart::SetIsDateTime(bool IsDateTime) { XScale()->SetAsDateTime(IsDateTime); }

void TWKChart::Setup() {
    // The dialog is filled from the current properties, and nothing is applied unless it returns
    // mrOk.
    TdlgSetupChart dlg;
    dlg.frAlign->SetCtlAlign(Align());
    dlg.cbVert->setChecked(Orientation() == coVertical);
    dlg.cbTime->setChecked(XScale()->AsDateTime());
    dlg.rgInner->SetItemIndex(BevelInner());
    dlg.rgOuter->SetItemIndex(BevelOuter());
    dlg.cbBorder->setChecked(BorderStyle() == TPanel::bsSingle);
    dlg.cd.Color = Color();
    if (ShowModal(dlg) != mrOk) return;
    SetAlign(dlg.frAlign->GetCtlAlign());
    // A radio group with no item chosen (index -1) is taken as the first bevel cut.
    SetBevelInner(TPanel::TBevelCut(std::max(dlg.rgInner->ItemIndex(), 0)));
    SetBevelOuter(TPanel::TBevelCut(std::max(dlg.rgOuter->ItemIndex(), 0)));
    SetBorderStyle(dlg.cbBorder->isChecked() ? TPanel::bsSingle : TPanel::bsNone);
    SetColor(dlg.cd.Color);
    SetOrientation(dlg.cbVert->isChecked() ? coVertical : coHorizontal);
    const bool time = dlg.cbTime->isChecked();
    XScale()->SetAsDateTime(time);
    // The X range is reset on every accepted dialog, whether or not the date-time mode changed.
    if (time) {
        const double now = Now();
        XScale()->SetMinMax(now, now + 1.0 / 12);
    } else {
        XScale()->SetMinMax(0, 100);
    }
}

bool TWKChart::GetSensorDescriptor(TSensDescr& Descr) {
    // Finds the value scale whose strip last opened the shared scale menu, then the first series
    // with both the same field ID and the same scale ID, and returns its sensor's descriptor.
    try {
        TPopupMenu* menu = XScale()->PopupMenu();
        auto* strip = menu ? qobject_cast<TScaleControl*>(menu->PopupComponent()) : nullptr;
        // The strip must sit directly in a field control and belong to a scale. A menu opened from
        // anything else yields no descriptor.
        if (!strip || !qobject_cast<TFieldControl*>(strip->parentWidget()) || !strip->ParentScale()) return false;
        TScale* scale = strip->ParentScale();
        const TChartField* field = GetScaleField(scale);
        for (int i = 0; i < GetSeriesCount(); ++i) {
            auto* s = qobject_cast<TWKChartBaseSeries*>(GetSeries(i));
            if (!s || !field || s->FieldID() != field->ID() || s->ScaleID() != scale->ID()) continue;
            Descr = GetSensDescr(s->GID(), QString());
            return true;
        }
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TWKChart.GetSensorDescriptor: %1").arg(QString::fromUtf8(e.what())));
    }
    // No series on the strip: nothing for a context action to act on.
    return false;
}

namespace {
// A series' row in the statistics: a sensor by its descriptor's name and units, a
// formula by its own title (the formula's name), else by its text; the descriptor
// of a formula's GID would name the time sensor.
QString StatisticsName(const TWKChartBaseSeries& s) {
    // For example, a name with units "m" becomes "Name (m)", and empty units leave the name alone.
    auto named = [](const QString& name, const QString& units) {
        return units.isEmpty() ? name : name + QStringLiteral(" (") + units + QLatin1Char(')');
    };
    QString formula;
    if (auto* line = qobject_cast<const TWKExpressionSeries*>(&s)) formula = line->FormulaText();
    else if (auto* marks = qobject_cast<const TWKDigitalExpressionSeries*>(&s)) formula = marks->FormulaText();
    else {
        const TSensDescr d = GetSensDescr(s.GID(), QString());
        return named(d.Name, d.Units);
    }
    // A formula series with no caption is listed by its formula text.
    return named(s.Caption().isEmpty() ? formula : s.Caption(), s.Units());
}
}  // namespace

QList<QStringList> TWKChart::Statistics(double Start, double Stop) const {
    // Row k + 1 always belongs to series k. A series that is not linked gets four empty cells, and
    // a linked one with no sample in range gets only its name.
    QList<QStringList> rows;
    rows.append({QStringLiteral("Параметр"), QStringLiteral("Минимум"), QStringLiteral("Максимум"),
                 QStringLiteral("Среднее")});
    // The bounds may arrive in either order, and both ends are inclusive.
    if (Start > Stop) std::swap(Start, Stop);
    for (int k = 0; k < GetSeriesCount(); ++k) {
        QStringList row(4);
        auto* s = qobject_cast<TWKChartBaseSeries*>(GetSeries(k));
        if (s && s->Link()) {
            row[0] = StatisticsName(*s);
            double mn = INFINITY, mx = -INFINITY, sum = 0;
            int n = 0;
            for (int i = 0; i < s->RecordCount(); ++i) {
                const double x = s->XData()->GetValue(i), y = s->YData()->GetValue(i);
                // X is tested against the range, and only NaN Y values are dropped; sample states
                // are not checked here.
                if (x < Start || x > Stop || std::isnan(y)) continue;
                mn = std::min(mn, y);
                mx = std::max(mx, y);
                sum += y;
                ++n;
            }
            if (n > 0) {
                // A negative precision is shown with no decimals.
                const int digits = std::max(0, s->Precision());
                auto text = [digits](double v) { return FloatToStrFixed7(v, digits); };
                row[1] = text(mn);
                row[2] = text(mx);
                row[3] = text(sum / n);
            }
        }
        rows.append(row);
    }
    return rows;
}

void TWKChart::ShowStatDialog() {
    // The dialog needs both ends of a selection, and NaN marks a missing end.
    if (GetSeriesCount() == 0 || std::isnan(SelectionStart()) || std::isnan(SelectionStop())) return;
    TdlgChartStatistic dlg;
    dlg.SetRows(Statistics(SelectionStart(), SelectionStop()));
    ShowModal(dlg);
}

void TWKChart::SelectionChanged() {
    // Selection mode, hint and prompt are cleared before the modal dialog opens.
    SetSelectionMode(false);
    SetHint(QString());
    SetPrompt(QString());
    try {
        ShowStatDialog();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TWKChart.SelectionChanged: %1").arg(QString::fromUtf8(e.what())));
    }
    SetSelection(NAN, NAN);
}

WK_REGISTER_CLASS(TWKChart)
