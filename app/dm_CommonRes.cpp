/*
 * Supplies the context menus of review charts: a field menu and a scale menu. Each command
 * resolves its chart, field or scale strip from the component the menu popped up on. Parameters
 * come from the data-source plug-ins of the current data class, with the sensor catalogue as a
 * fallback. The chosen parameters become review series through AddReviewSeries, after
 * DistinctCurveColours has moved colours that are too close to existing curves. A single module
 * instance is created on demand under the application object.
 */
#include "dm_CommonRes.h"

#include "ConvSys.h"
#include "Kurvex.h"
#include "Menus.h"
#include "ReviewSeries.h"
#include "SketchDLLMan.h"
#include "SketchDocStub.h"
#include "UIServices.h"
#include "WKConsts.h"
#include "dlg_SelectParam.h"
#include "dm_ControlRes.h"
#include "ImgList.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <QApplication>
#include <QColor>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace Plotmere;

namespace {
// Passed as both bounds to CacheRanges when a series is added.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The mapping is: ID to StrID, SourceID to StreamID, Name to FullName, ShortName to Name and Path
// to Group.
TSensDescr SensDescrOf(const TParamDescr& p) {
    TSensDescr d;
    d.StrID = p.ID;
    d.StreamID = p.SourceID;
    d.SystemID = p.SystemID;
    d.FullName = p.Name;
    d.Name = p.ShortName;
    d.Units = p.Units;
    d.Group = p.Path;
    d.Color = int(p.Color);
    d.Precision = p.Precision;
    d.Min = p.Min;
    d.Max = p.Max;
    d.A = p.A;
    d.B = p.B;
    return d;
}

// Tells whether the document holds any block other than the computed "Expressions" block; a null
// document gives false.
bool HasRecordedBlocks(TReviewDataDocument* doc) {
    if (!doc) return false;
    for (int i = 0; i < doc->Blocks().Count(); ++i)
        if (doc->Blocks().GetBlock(i)->SourceID() != ExpressionsSourceID) return true;
    return false;
}
}  // namespace

// A digital request takes precedence; otherwise the sfCalculated flag selects a formula series.
// Every series gets a new scale of its own in Field, and the scale is labelled with the series'
// caption and pen colour.
TWKReviewBaseSeries* AddReviewSeries(TGraphion& Chart, TChartField& Field, const TSensDescr& Descr, bool Digital,
                                     TPopupMenu* ScalePopup) {
    // Series belong to the chart's owner, the form, which stores them.
    QObject* owner = Chart.Owner() ? Chart.Owner()->Self() : static_cast<QObject*>(&Chart);
    TWKReviewBaseSeries* s;
    if (Digital) {
        auto* d = new TWKDigitalReviewSeries(owner);
        d->SetByMainParam(true);
        d->SetStep(1.0);
        s = d;
    } else if (Descr.Flags.Contains(sfCalculated)) {
        s = new TExpressionLineSeries(owner);
    } else {
        s = new TExLineSeries(owner);
    }
    s->SetFID(Descr.StrID);
    s->PenObject()->SetColor(TColor(Descr.Color));
    s->SetCaption(Descr.Name);
    s->SetFieldInd(Field.Index());
    s->SetSourceID(Descr.StreamID);
    s->SetSystemID(Descr.SystemID);
    s->SetA(Descr.A);
    s->SetB(Descr.B);
    s->SetUnits(Descr.Units);
    s->SetPrecision(Descr.Precision);
    TScale* scale = Field.Scales().Add();
    s->SetScaleInd(scale->Index());
    Chart.InsertSeries(s);
    // An empty or inverted range would give a scale that shows nothing: a
    // parameter offered without its range gets the range of its data when
    // they load.
    if (Descr.Max > Descr.Min) {
        scale->SetLimits(Descr.Min, Descr.Max, false);
        scale->SetMinMax(Descr.Min, Descr.Max);
    } else {
        s->SetFitScaleOnLoad(true);
    }
    scale->SetCaption(s->Caption());
    scale->SetPenColorValue(TColor(Descr.Color));
    scale->SetPopupMenu(ScalePopup);
    return s;
}

namespace {
// How far apart two colours are (red, green and blue as a space).
double ColourDistance(const QColor& a, const QColor& b) {
    // Black against white gives sqrt(3·255²) ≈ 441.7.
    return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

double NearestDistance(const QColor& colour, const QList<QColor>& others) {
    // With no colours to compare, the result is HUGE_VAL, so on an empty chart the first added
    // curve keeps its colour.
    double nearest = HUGE_VAL;
    for (const QColor& other : others) nearest = std::min(nearest, ColourDistance(colour, other));
    return nearest;
}
}  // namespace

// Added is taken by value and returned with colours changed. Each colour is compared with the
// chart's series pens and with the colours already settled for earlier entries of Added.
TSensDescrArray DistinctCurveColours(const TGraphion& Chart, TSensDescrArray Added) {
    // Readable on a white chart: no pale colours, no black (the axes').
    static const QColor Candidates[] = {
        {214, 39, 40},  {31, 119, 180}, {44, 160, 44},  {255, 127, 14}, {148, 103, 189}, {140, 86, 75},
        {227, 119, 194}, {127, 127, 127}, {188, 189, 34}, {23, 190, 207}, {0, 0, 128},    {128, 0, 0},
        {0, 100, 0},    {255, 0, 255},  {0, 0, 255},    {0, 160, 160},  {128, 128, 0},   {90, 0, 160},
        {255, 80, 80},  {0, 200, 0},
    };
    // Closer than this, two lines are easily taken for one; as far as this,
    // a colour is far enough from every other.
    constexpr double Confusable = 60, FarEnough = 120;
    QList<QColor> used;
    for (int i = 0; i < Chart.GetSeriesCount(); ++i)
        if (const TSeries* s = Chart.GetSeries(i)) used << ColorToQColor(s->PenObject()->Color());
    for (TSensDescr& d : Added) {
        QColor colour = ColorToQColor(TColor(d.Color));
        // For example, (214,39,40) against a used (220,40,40) lies about 6.1 apart, which is below
        // 60, so a candidate replaces it.
        if (NearestDistance(colour, used) < Confusable) {
            // The first candidate far enough from every curve's colour, or
            // failing that the one farthest from the nearest.
            double best = -1;
            // Because the comparison is strict, ties keep the earlier candidate. The first
            // candidate at least 120 from every used colour stops the search.
            for (const QColor& candidate : Candidates) {
                const double nearest = NearestDistance(candidate, used);
                if (nearest > best) {
                    best = nearest;
                    colour = candidate;
                }
                if (nearest >= FarEnough) break;
            }
            d.Color = int(RGBToColor(colour.red(), colour.green(), colour.blue()));
        }
        // Every settled colour is added, changed or not, so later entries also avoid it.
        used << colour;
    }
    return Added;
}

TSensDescrArray ReviewSensDescrs(const QList<TReviewParamSource>& Sources, const QString& Profile,
                                 const TCatalogueParams& Catalogue) {
    TSensDescrArray result;
    // With more than one source, each group is prefixed by its source name and a backslash, for
    // example "Src\Group".
    const bool several = Sources.size() > 1;
    for (const TReviewParamSource& source : Sources) {
        const TParamDescrArray params =
            source.Params.isEmpty() && Catalogue ? Catalogue(source.Descr, Profile) : source.Params;
        for (const TParamDescr& p : params) {
            TSensDescr d = SensDescrOf(p);
            if (several) d.Group = source.Descr.Name + QLatin1Char('\\') + d.Group;
            result.append(d);
        }
    }
    return result;
}

// A null Map gives an empty list. Both the name and the short name take the catalogue name, and
// DataType is fixed at 4 for every entry.
TParamDescrArray CatalogueParams(ISensMap* Map, const TDataSourceDescr& Source, const QString& Profile) {
    TParamDescrArray list;
    if (!Map) return list;
    const TSensMapCalls calls(Map);
    calls.FirstParam(SensMapFilter(Source.SystemID, Profile));
    TParamInfo info;
    while (calls.NextParam(info)) {
        TParamDescr p;
        p.ID = info.ID;
        p.SystemID = Source.SystemID;
        p.SourceID = Source.SourceID;
        p.Name = info.Name;
        p.ShortName = info.Name;
        p.DataType = 4;
        p.Min = info.Min;
        p.Max = info.Max;
        p.Units = info.Units;
        p.Color = TColor(info.Color);
        p.Precision = info.Precision;
        list.append(p);
    }
    calls.FirstParam(QString());
    return list;
}

// ---- TdmCommonRes ----

TdmCommonRes::TdmCommonRes(QObject* owner) : TComponent(owner) {
    // The registration is undone in the destructor.
    SetName(QStringLiteral("dmCommonRes"));
    RegisterRoot(this);
    pmField = new TPopupMenu(this);
    pmField->SetName(QStringLiteral("pmField"));
    actChartSetup = AddCommand(pmField, "actChartSetup", QStringLiteral("Настройка диаграммы..."),
                               &TdmCommonRes::actChartSetupExecute);
    actAddSeries = AddCommand(pmField, "actAddSeries", QStringLiteral("Добавить графики..."),
                              &TdmCommonRes::actAddSeriesExecute);
    miAddDigitalSeries = AddCommand(pmField, "miAddDigitalSeries", QStringLiteral("Добавить цифровые отметки..."),
                                    &TdmCommonRes::miAddDigitalSeriesClick);
    miHideScales = AddCommand(pmField, "miHideScales", QStringLiteral("Скрыть/Показать шкалы"),
                              &TdmCommonRes::miHideScalesClick);
    miHideScales->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    miAddField = AddCommand(pmField, "miAddField", QStringLiteral("Добавить поле"), &TdmCommonRes::miAddFieldClick);
    miDeleteField = AddCommand(pmField, "miDeleteField", QStringLiteral("Удалить поле"),
                               &TdmCommonRes::miDeleteFieldClick);
    // Before each display, this handler enables or disables field deletion.
    pmField->OnPopup = [this](TPopupMenu*) { pmFieldPopup(); };

    pmScale = new TPopupMenu(this);
    pmScale->SetName(QStringLiteral("pmScale"));
    miSeriesProperties = AddCommand(pmScale, "miSeriesProperties", QStringLiteral("Свойства..."),
                                    &TdmCommonRes::miSeriesPropertiesClick, QStringLiteral("Диалог настроек графика"));
    miFindMinMax = AddCommand(pmScale, "miFindMinMax", QStringLiteral("Поиск минимума и максимума"),
                              &TdmCommonRes::miFindMinMaxClick, QStringLiteral("Поиск диапазона шкалы"));
    N1 = pmScale->Menu()->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    miDeleteSeries = AddCommand(pmScale, "miDeleteSeries", QStringLiteral("Удалить график"),
                                &TdmCommonRes::miDeleteSeriesClick, QStringLiteral("Удаление графика"));
    pmScale->OnPopup = [this](TPopupMenu*) { pmScalePopup(); };

    // The pictures the live chart's menus show for the same commands.
    TImageList images;
    images.SetColorDepth(TCustomImageList::cd32Bit);
    FillCommonImages(images);
    // These numbers index the image list filled by FillCommonImages: 0 serves both the chart setup
    // and the properties commands, and 2 serves both deletions.
    const std::pair<QAction*, int> pictures[] = {{actChartSetup, 0},      {actAddSeries, 3},  {miHideScales, 5},
                                                 {miAddField, 1},         {miDeleteField, 2}, {miSeriesProperties, 0},
                                                 {miFindMinMax, 4},       {miDeleteSeries, 2}};
    for (const auto& [action, index] : pictures) action->setIcon(QIcon(QPixmap::fromImage(images.Image(index))));
}

TdmCommonRes::~TdmCommonRes() { UnregisterRoot(this); }

QAction* TdmCommonRes::AddCommand(TPopupMenu* menu, const char* name, const QString& caption,
                                  void (TdmCommonRes::*handler)(), const QString& hint) {
    QAction* a = menu->Menu()->addAction(caption);
    a->setObjectName(QLatin1String(name));
    // An empty hint leaves the tooltip and status tip unset.
    if (!hint.isEmpty()) {
        a->setToolTip(hint);
        a->setStatusTip(hint);
    }
    // A failing command shows its message; the chart stays usable.
    connect(a, &QAction::triggered, this, [this, handler, name] {
        try {
            (this->*handler)();
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("TdmCommonRes.%1: %2").arg(QLatin1String(name), ExceptionMessage(e)));
            MessageDlg(ExceptionMessage(e), mtError, mbOK);
        }
    });
    return a;
}

TdmCommonRes& dmCommonRes() {
    // The QPointer turns null if the module is deleted, and the next call then creates a new one.
    static QPointer<TdmCommonRes> module;
    if (!module) module = new TdmCommonRes(qApp);
    return *module;
}

// ---- what a popup was opened on ----

TGraphion* TdmCommonRes::GetChart(const TPopupMenu* Menu) const {
    // The chart is resolved in this order: the chart itself, then a scale strip's chart, then a
    // field box's chart. Without any component, the focused widget is used if it is a chart; any
    // other component gives null.
    QObject* c = Menu ? Menu->PopupComponent() : nullptr;
    if (auto* chart = qobject_cast<TGraphion*>(c)) return chart;
    if (auto* strip = qobject_cast<TScaleControl*>(c)) return strip->Chart();
    if (auto* box = qobject_cast<TFieldClientBox*>(c)) return box->GetChart();
    if (!c) return qobject_cast<TGraphion*>(QApplication::focusWidget());
    return nullptr;
}

TChartField* TdmCommonRes::GetField(const TPopupMenu* Menu) const {
    QObject* c = Menu ? Menu->PopupComponent() : nullptr;
    if (auto* box = qobject_cast<TFieldClientBox*>(c)) return box->GetField();
    // The chart's own panel: a new field.
    if (auto* chart = qobject_cast<TGraphion*>(c)) return chart->Fields().Add();
    return nullptr;
}

TScaleControl* TdmCommonRes::GetStrip() const { return qobject_cast<TScaleControl*>(pmScale->PopupComponent()); }

void TdmCommonRes::pmFieldPopup() {
    const auto* box = qobject_cast<TFieldClientBox*>(pmField->PopupComponent());
    const TGraphion* chart = box ? box->GetChart() : nullptr;
    // The last remaining field cannot be deleted.
    miDeleteField->setEnabled(chart && chart->Fields().Count() > 1);
}

void TdmCommonRes::pmScalePopup() {
    const TScaleControl* strip = GetStrip();
    // The X strip stands in the chart itself; value strips stand in their field.
    const bool valueScale = strip && strip->parentWidget() != strip->Chart();
    miDeleteSeries->setVisible(valueScale);
    miFindMinMax->setVisible(valueScale);
}

// ---- parameters ----

TSensDescrArray TdmCommonRes::GetParams(const QString& Profile) {
    // Only sources whose DataClass matches FCurrentDataClass, which PickParameters sets, are
    // offered. A catalogue failure is logged and contributes no parameters for that source.
    Welvista::TPluginManager& m = Welvista::PluginManager();
    QList<TReviewParamSource> sources;
    for (int i = 0; i < m.GetSrcCount(); ++i) {
        const TDataSourceLibrary* s = m.GetDataSource(i);
        if (s->Descr().DataClass == FCurrentDataClass) sources.append({s->Descr(), s->GetParamList()});
    }
    return ReviewSensDescrs(sources, Profile, [](const TDataSourceDescr& source, const QString& profile) {
        try {
            return CatalogueParams(MAPEX.Get(), source, profile);
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("TdmCommonRes.GetParams: %1").arg(ExceptionMessage(e)));
            return TParamDescrArray();
        }
    });
}

TSensDescrArray TdmCommonRes::PickParameters(TGraphion& Chart, TSensSelection Selection) {
    const TReviewDataDocument* doc = TWKReviewBaseSeries::GetControlDocument(&Chart);
    // Without a document, a date-time X scale gives 0 and any other X scale gives 1.
    FCurrentDataClass = doc ? doc->DataClass() : (Chart.XScale()->AsDateTime() ? 0 : 1);
    TdlgSelectParam dlg;
    dlg.Selection = Selection;
    dlg.FOnGetCustomParams = [this](const QString& profile) { return GetParams(profile); };
    dlg.FFormulaSubset = QStringLiteral("Plotmere");
    dlg.FFormulaParser = &ReviewParser();
    // A cancelled dialog returns an empty array, which ends each caller early.
    if (dlg.Execute() != mrOk) return {};
    return dlg.GetSensDescriptions();
}

// ---- commands ----

void TdmCommonRes::actAddSeriesExecute() {
    TGraphion* chart = GetChart(pmField);
    if (!chart) return;
    const TSensDescrArray chosen = DistinctCurveColours(*chart, PickParameters(*chart, TSensSelection{ssFormulas}));
    if (chosen.isEmpty()) return;
    TChartField* field = GetField(pmField);
    if (!field) return;
    TReviewDataDocument* doc = TWKReviewBaseSeries::GetControlDocument(chart);
    QStringList failures;
    // The catch-all unlocks and rethrows, so a throw from AddReviewSeries or NameCurveOrigins
    // never leaves the chart locked.
    chart->Lock();
    try {
        for (const TSensDescr& d : chosen) {
            TWKReviewBaseSeries* s = AddReviewSeries(*chart, *field, d, false, pmScale);
            // Series are not created in a try block, so a cache failure keeps the series already
            // inserted and moves on to the next.
            try {
                s->CacheRanges(NaN, NaN);
            } catch (const std::exception& e) {
                // Before any data are loaded a formula binds nowhere yet; it is
                // computed by the next load.
                if (HasRecordedBlocks(doc)) failures << ExceptionMessage(e);
            }
        }
        NameCurveOrigins(*chart);
    } catch (...) {
        chart->Unlock();
        throw;
    }
    chart->Unlock();
    // The same message from several formulas is shown only once.
    failures.removeDuplicates();
    if (!failures.isEmpty()) MessageDlg(failures.join(QLatin1Char('\n')), mtError, mbOK);
}

void TdmCommonRes::miAddDigitalSeriesClick() {
    TGraphion* chart = GetChart(pmField);
    if (!chart) return;
    const TSensDescrArray chosen = DistinctCurveColours(*chart, PickParameters(*chart, TSensSelection{}));
    if (chosen.isEmpty()) return;
    TChartField* field = GetField(pmField);
    if (!field) return;
    // Digital series are inserted without caching ranges and without locking the chart.
    for (const TSensDescr& d : chosen) AddReviewSeries(*chart, *field, d, true, pmScale);
    NameCurveOrigins(*chart);
}

void TdmCommonRes::actChartSetupExecute() {
    TGraphion* chart = GetChart(pmField);
    if (!chart) return;
    // The dialog may not be installed, in which case the user is told and nothing changes.
    const auto& dialog = ReviewSetupDialogs().Chart;
    if (!dialog) {
        MessageDlg(SSetupUnavailable, mtInformation, mbOK);
        return;
    }
    dialog(*chart);
}

void TdmCommonRes::miHideScalesClick() {
    if (TGraphion* chart = GetChart(pmField)) chart->HideScales();
}

void TdmCommonRes::miAddFieldClick() {
    if (TGraphion* chart = GetChart(pmField)) chart->Fields().Add();
}

void TdmCommonRes::miDeleteFieldClick() { DeletePopupField(*pmField); }

void TdmCommonRes::miSeriesPropertiesClick() {
    TScaleControl* strip = GetStrip();
    TScale* scale = strip ? strip->ParentScale() : nullptr;
    TGraphion* chart = strip ? strip->Chart() : nullptr;
    if (!scale || !chart) return;
    std::vector<TSeries*> series;
    chart->GetScaleSeries(scale, series);
    // Only the first series of the scale decides which setup opens. For plain series, the scale
    // dialog causes a repaint only when it returns true.
    TSeries* first = series.empty() ? nullptr : series.front();
    if (auto* digital = qobject_cast<TWKDigitalReviewSeries*>(first)) {
        digital->Setup(scale);
    } else if (auto* formula = qobject_cast<TExpressionLineSeries*>(first)) {
        formula->Setup(scale);
    } else {
        const auto& dialog = ReviewSetupDialogs().Scale;
        if (!dialog) {
            MessageDlg(SSetupUnavailable, mtInformation, mbOK);
            return;
        }
        if (dialog(*scale)) chart->ForceRepaint();
    }
}

void TdmCommonRes::miFindMinMaxClick() {
    TScaleControl* strip = GetStrip();
    // Nothing happens when the strip or its chart is missing.
    if (TGraphion* chart = strip ? strip->Chart() : nullptr) chart->FitScale(strip->ParentScale());
}

void TdmCommonRes::miDeleteSeriesClick() {
    TScaleControl* strip = GetStrip();
    TScale* scale = strip ? strip->ParentScale() : nullptr;
    TGraphion* chart = strip ? strip->Chart() : nullptr;
    // The X strip, whose parent is the chart, is excluded by the same test pmScalePopup uses.
    if (!scale || !chart || strip->parentWidget() == chart) return;
    TChartField* field = chart->GetScaleField(scale);
    std::vector<TSeries*> series;
    chart->GetScaleSeries(scale, series);
    // With one series or none there is nothing to choose, so the whole scale is deleted.
    if (series.size() < 2) {
        // The scale's series go with it.
        pmScale->SetPopupComponent(nullptr);
        delete scale;
    } else {
        TSensDescrArray offered;
        // Each entry's StrID is its index as text ("0", "1", ...), so a selection maps back to its
        // series.
        for (size_t i = 0; i < series.size(); ++i) {
            TSensDescr d;
            d.StrID = QString::number(i);
            d.Name = series[i]->Caption();
            d.FullName = d.Name;
            offered.append(d);
        }
        TdlgSelectParam dlg;
        dlg.Selection = TSensSelection{};
        dlg.FOnGetCustomParams = [offered](const QString&) { return offered; };
        if (dlg.Execute() != mrOk) return;
        for (const TSensDescr& d : dlg.GetSensDescriptions()) {
            // Text that is not a number converts to 0. The bound check keeps any index inside the
            // list, and a deleted slot is nulled, so a repeated index deletes only a null pointer.
            const size_t i = d.StrID.toULongLong();
            if (i < series.size()) {
                delete series[i];
                series[i] = nullptr;
            }
        }
    }
    if (field) field->SetGridInd(0);
    chart->ForceRepaint();
}
