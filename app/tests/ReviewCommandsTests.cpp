// The review's data document with the workstation's plug-in manager, the
// parameter provider with its catalogue fallback, the add-series mapping and
// the rules of the review popups.
#include "ConvSys.h"
#include "DebugOutput.h"
#include "FormFiles.h"
#include "Menus.h"
#include "ReviewTestSupport.h"
#include "ChartMenuTestSupport.h"
#include "SketchDLLMan.h"
#include "dm_CommonRes.h"
#include "dm_ControlRes.h"
#include "fm_Review.h"
#include "fr_Chart.h"
#include "fr_ChartSeries.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <gtest/gtest.h>

using namespace Plotmere;
using namespace ReviewTest;

namespace {

TParamDescr Param(const QString& id, const QString& path) {
    TParamDescr p;
    p.ID = id;
    p.SystemID = "SYS";
    p.SourceID = "SRC";
    p.Name = id + " full";
    p.ShortName = id;
    p.Path = path;
    p.Units = "m";
    p.Color = TColor(0x123456);
    p.Precision = 3;
    p.Min = -1;
    p.Max = 9;
    p.A = 2;
    p.B = 1;
    return p;
}

TEST(ReviewCommands, GetParamsGroupsBySourceAndFallsBackToTheCatalogue) {
    const TDataSourceDescr a{"SYS", "SRC", "Источник А", 1};
    const TDataSourceDescr b{"CAT", "CATSRC", "Каталог", 1};
    QStringList asked;
    const TCatalogueParams catalogue = [&](const TDataSourceDescr& s, const QString& profile) {
        asked << s.SystemID + "/" + profile;
        TParamDescr p = Param("C1", "");
        p.SystemID = s.SystemID;
        p.SourceID = s.SourceID;
        return TParamDescrArray{p};
    };
    // One source: groups unchanged, every field mapped.
    const TSensDescrArray one = ReviewSensDescrs({{a, {Param("GR", "Каротаж")}}}, "", catalogue);
    // With one source the fields map across as checked below: ID to StrID, SourceID to StreamID,
    // Name to FullName, ShortName to Name and Path to Group.
    ASSERT_EQ(one.size(), 1);
    const TSensDescr& d = one[0];
    EXPECT_EQ(d.StrID, "GR");
    EXPECT_EQ(d.StreamID, "SRC");
    EXPECT_EQ(d.SystemID, "SYS");
    EXPECT_EQ(d.FullName, "GR full");
    EXPECT_EQ(d.Name, "GR");
    EXPECT_EQ(d.Group, "Каротаж");
    EXPECT_EQ(d.Units, "m");
    EXPECT_EQ(d.Color, 0x123456);
    EXPECT_EQ(d.Precision, 3);
    EXPECT_EQ(std::make_pair(d.Min, d.Max), std::make_pair(-1.0, 9.0));
    EXPECT_EQ(std::make_pair(d.A, d.B), std::make_pair(2.0, 1.0));
    // The only source had parameters, so the catalogue was never consulted.
    EXPECT_TRUE(asked.isEmpty());
    // Two sources: each group starts with its source's name; the empty one asks the catalogue.
    const TSensDescrArray two = ReviewSensDescrs({{a, {Param("GR", "Каротаж")}}, {b, {}}}, "Метрика", catalogue);
    ASSERT_EQ(two.size(), 2);
    // The group joins the source's caption and the parameter's path with a backslash: "Источник А"
    // and "Каротаж" give "Источник А\Каротаж".
    EXPECT_EQ(two[0].Group, "Источник А\\Каротаж");
    // The catalogue's parameter has an empty path, so its group is the source name followed by a
    // bare backslash.
    EXPECT_EQ(two[1].Group, "Каталог\\");
    EXPECT_EQ(two[1].StrID, "C1");
    EXPECT_EQ(two[1].StreamID, "CATSRC");
    // The empty source is the only one asked, and the profile "Метрика" is passed through
    // unchanged.
    EXPECT_EQ(asked, QStringList{"CAT/Метрика"});
}

TEST(ReviewCommands, CatalogueParamsFilterByProfileAndQuotedSystem) {
    TReviewScope scope;
    scope.StartCatalogue();
    // MAPEX is expected to be set up by StartCatalogue; the checks below need it.
    ASSERT_TRUE(MAPEX);
    const TSensMapCalls calls(MAPEX.Get());
    // Every stored entry has the same fixed fields and differs only in system, profile and ID, so
    // the loop can check each returned field against these constants.
    const auto put = [&](const QString& system, const QString& profile, const QString& id) {
        TParamInfo i;
        i.ID = id;
        i.Name = "Имя " + id;
        i.Units = "ед";
        i.Color = 0xFF;
        i.Min = 1;
        i.Max = 5;
        i.Precision = 2;
        calls.SetParamInfo(system, profile, id, i);
    };
    // The system name contains a single quote, so the lookup must match "O'Neil" exactly and not
    // the shorter "O" stored below.
    put("O'Neil", "*", "A");
    put("O'Neil", "Метрика", "B");
    put("Other", "*", "C");
    put("O", "*", "D");  // what a broken quote would let through
    const TDataSourceDescr src{"O'Neil", "ONSRC", "Источник", 1};
    // The expected lists fix the profile rules. An empty profile returns only the "*" entry. A
    // named profile returns only its own entries, without the "*" ones. An unknown profile returns
    // nothing.
    struct TCase {
        QString Profile;
        QStringList Ids;
    } const cases[] = {{"", {"A"}}, {"Метрика", {"B"}}, {"Нет", {}}};
    for (const TCase& c : cases) {
        QStringList ids;
        for (const TParamDescr& p : CatalogueParams(MAPEX.Get(), src, c.Profile)) {
            ids << p.ID;
            EXPECT_EQ(p.SystemID, "O'Neil");
            EXPECT_EQ(p.SourceID, "ONSRC");
            EXPECT_EQ(p.Name, "Имя " + p.ID);
            EXPECT_EQ(p.ShortName, p.Name);
            EXPECT_EQ(p.DataType, 4);
            EXPECT_EQ(p.Units, "ед");
            EXPECT_EQ(std::make_pair(p.Min, p.Max), std::make_pair(1.0, 5.0));
            EXPECT_EQ(p.Precision, 2);
        }
        EXPECT_EQ(ids, c.Ids) << c.Profile.toStdString();
    }
    // Without a catalogue object the function returns an empty list.
    EXPECT_TRUE(CatalogueParams(nullptr, src, "").isEmpty());
}

TEST(ReviewCommands, AddedSeriesTakeTheDescription) {
    std::unique_ptr<TfmReview> form(CreateReviewForm(false, 0, 100));
    TGraphion& chart = *form->Chart();
    TChartField& field = *chart.Fields().Add();
    TSensDescr d;
    d.StrID = "GR";
    d.StreamID = "LAS.Curves";
    d.SystemID = "LAS";
    d.Name = "Гамма";
    d.Color = 0x0000FF;
    d.Units = "API";
    d.Precision = 1;
    d.A = 2;
    d.B = 3;
    d.Min = 0;
    d.Max = 150;
    // f is the same description made into a formula, so every case shares one caption, colour and
    // set of coefficients.
    TSensDescr f = d;
    f.StrID = "{LAS.GR}*2";
    f.Flags = TSensorFlags{sfCalculated};
    TSensDescr empty = d;
    empty.Min = empty.Max = 7;  // no range: the scale keeps a usable one
    // All four cases add to the same field. The counts after the loop (four scales, four series)
    // show that each added series gets a scale of its own.
    struct TCase {
        const char* Name;
        TSensDescr Descr;
        bool Digital;
        const QMetaObject* Class;
    } const cases[] = {
        {"line", d, false, &TExLineSeries::staticMetaObject},
        {"formula", f, false, &TExpressionLineSeries::staticMetaObject},
        {"digital", d, true, &TWKDigitalReviewSeries::staticMetaObject},
        {"no range", empty, false, &TExLineSeries::staticMetaObject},
    };
    TdmCommonRes& res = dmCommonRes();
    for (const TCase& c : cases) {
        TWKReviewBaseSeries* s = AddReviewSeries(chart, field, c.Descr, c.Digital, res.pmScale);
        EXPECT_EQ(s->metaObject(), c.Class) << c.Name;
        // The series ID is the description's StrID verbatim, formula text included.
        EXPECT_EQ(s->ID().toString(), c.Descr.StrID) << c.Name;
        EXPECT_EQ(s->Caption(), "Гамма");
        EXPECT_EQ(int(s->PenObject()->Color()), 0x0000FF);
        EXPECT_EQ(s->FieldIndex(), field.Index());
        EXPECT_EQ(s->SourceID(), "LAS.Curves");
        EXPECT_EQ(s->SystemID(), "LAS");
        EXPECT_EQ(std::make_pair(s->A(), s->B()), std::make_pair(2.0, 3.0));
        EXPECT_EQ(s->Units(), "API");
        EXPECT_EQ(s->Precision(), 1);
        TScale* scale = field.Scales().Items(s->ScaleIndex());
        EXPECT_EQ(scale->Caption(), "Гамма");
        EXPECT_EQ(int(scale->PenColorValue()), 0x0000FF);
        EXPECT_EQ(scale->PopupMenu(), res.pmScale);
        // This holds for every case, including "no range", where Min equals Max at 7.
        EXPECT_LT(scale->Min(), scale->Max()) << c.Name;
        // The scale takes the description's range exactly, as both view and limits, only when that
        // range is non-empty. Here that is 0 to 150.
        if (c.Descr.Max > c.Descr.Min) {
            EXPECT_EQ(std::make_pair(scale->Min(), scale->Max()), std::make_pair(0.0, 150.0)) << c.Name;
            EXPECT_EQ(std::make_pair(scale->MinLimit(), scale->MaxLimit()), std::make_pair(0.0, 150.0)) << c.Name;
        }
        // A digital series added this way starts with ByMainParam on and a step of 1.
        if (c.Digital) {
            auto* dig = static_cast<TWKDigitalReviewSeries*>(s);
            EXPECT_TRUE(dig->ByMainParam());
            EXPECT_EQ(dig->Step(), 1.0);
        }
    }
    EXPECT_EQ(field.Scales().Count(), 4);
    EXPECT_EQ(chart.GetSeriesCount(), 4);
}

// The review's menus show the pictures the live chart's menus show for the
// same commands.
TEST(ReviewCommands, MenusCarryTheChartMenusPictures) {
    TdmCommonRes& res = dmCommonRes();
    ASSERT_TRUE(dmControlRes);
    const std::pair<QAction*, QAction*> same[] = {
        {res.actChartSetup, dmControlRes->miSC},           {res.actAddSeries, dmControlRes->miAddSeries},
        {res.miHideScales, dmControlRes->miHideScales},    {res.miAddField, dmControlRes->miAddField},
        {res.miDeleteField, dmControlRes->miDeleteField},  {res.miSeriesProperties, dmControlRes->miSeriesProperties},
        {res.miFindMinMax, dmControlRes->miFindMinMax},    {res.miDeleteSeries, dmControlRes->miDeleteSeries},
    };
    for (const auto& [review, live] : same) {
        SCOPED_TRACE(review->text().toStdString());
        // A null live icon would make the comparison below pass trivially, so it is ruled out
        // first.
        ASSERT_FALSE(live->icon().isNull());
        // Comparing the rendered 16×16 images checks what the user sees, pixel for pixel.
        EXPECT_EQ(review->icon().pixmap(16, 16).toImage(), live->icon().pixmap(16, 16).toImage());
    }
}

TEST(ReviewCommands, PopupRulesForFieldsAndScales) {
    TReviewScope scope;
    std::unique_ptr<TfmReview> form(CreateReviewForm(true, 0, 1));
    form->resize(600, 400);
    form->show();
    TGraphion& chart = *form->Chart();
    TdmCommonRes& res = dmCommonRes();
    // The show handlers do nothing, so the test drives each item's state and action directly after
    // Popup.
    res.pmField->ShowHandler = [](TPopupMenu*) {};
    res.pmScale->ShowHandler = [](TPopupMenu*) {};
    TSensDescr d;
    d.StrID = "GR";
    d.Name = "GR";
    d.Max = 10;
    // This single series provides scale 0 of field 0, which is used as the value scale below.
    AddReviewSeries(chart, *chart.Fields().Items(0), d, false, res.pmScale);
    QCoreApplication::processEvents();

    // "Удалить поле": only from a plot area, and only with more than one field.
    struct TFieldCase {
        const char* Name;
        int Fields;
        bool FromPlotArea;
        bool Enabled;
    } const fieldCases[] = {
        {"one field, plot area", 1, true, false},
        {"two fields, plot area", 2, true, true},
        {"two fields, chart panel", 2, false, false},
    };
    // The cases run in order and fields are only ever added. The second case adds the second
    // field, and the third reuses it.
    for (const TFieldCase& c : fieldCases) {
        while (chart.Fields().Count() < c.Fields) chart.Fields().Add();
        // The plot area is the field's client widget. Otherwise the popup is anchored on the chart
        // panel itself.
        QObject* at = c.FromPlotArea ? static_cast<QObject*>(chart.Fields().Items(0)->Client()) : &chart;
        res.pmField->Popup(at, QPoint());
        EXPECT_EQ(res.miDeleteField->isEnabled(), c.Enabled) << c.Name;
    }
    // The chart panel frees no field; a plot area frees its own.
    res.pmField->Popup(&chart, QPoint());
    res.miDeleteField->trigger();
    EXPECT_EQ(chart.Fields().Count(), 2);
    // Popped up on field 1's plot area, the command deletes that field, leaving one.
    res.pmField->Popup(chart.Fields().Items(1)->Client(), QPoint());
    res.miDeleteField->trigger();
    EXPECT_EQ(chart.Fields().Count(), 1);
    res.pmField->Popup(chart.Fields().Items(0)->Client(), QPoint());
    res.miAddField->trigger();
    EXPECT_EQ(chart.Fields().Count(), 2);

    // The scale popup: delete and find only on value scales.
    TScale* value = chart.Fields().Items(0)->Scales().Items(0);
    struct TScaleCase {
        const char* Name;
        TScaleControl* Strip;
        bool Visible;
    } const scaleCases[] = {{"X strip", chart.XScale()->Control(), false}, {"value strip", value->Control(), true}};
    for (const TScaleCase& c : scaleCases) {
        res.pmScale->Popup(c.Strip, QPoint());
        EXPECT_EQ(res.miDeleteSeries->isVisible(), c.Visible) << c.Name;
        EXPECT_EQ(res.miFindMinMax->isVisible(), c.Visible) << c.Name;
        EXPECT_TRUE(res.miSeriesProperties->isVisible()) << c.Name;
    }
    // Find min and max fits the scale to the values shown (3.2 to 9.7 on
    // round bounds, inside the parameter's 0 to 10); delete frees a scale of
    // one series.
    AddBlock(form->GetDocument()->Blocks(), "SYS", "SRC", Steps(3, 0, 1), {{"GR", {3.2, 5, 9.7}}});
    auto* grSeries = static_cast<TWKReviewBaseSeries*>(chart.GetSeries(0));
    // The series was added without a source, so it is pointed at SRC; only then can Link find the
    // block.
    grSeries->SetSourceID("SRC");
    ASSERT_TRUE(grSeries->Link());
    // The series' cached runs are built over the whole range before the command runs.
    grSeries->CacheRanges(NaN, NaN);
    res.pmScale->Popup(value->Control(), QPoint());
    res.miFindMinMax->trigger();
    EXPECT_DOUBLE_EQ(value->Min(), 3);
    EXPECT_DOUBLE_EQ(value->Max(), 10);
    res.pmScale->Popup(value->Control(), QPoint());
    res.miDeleteSeries->trigger();
    // The deleted series was the only one on its scale, so the scale goes with it.
    EXPECT_EQ(chart.Fields().Items(0)->Scales().Count(), 0);
    EXPECT_EQ(chart.GetSeriesCount(), 0);
    // Hide and show both ways.
    chart.Fields().Items(0)->Scales().Add();
    chart.Fields().Items(1)->Scales().Add()->SetVisible(false);
    res.pmField->Popup(chart.Fields().Items(0)->Client(), QPoint());
    res.miHideScales->trigger();
    EXPECT_FALSE(chart.Fields().Items(0)->Scales().Items(0)->Visible());
    // The second trigger shows every scale, including field 1's, which was hidden from the start.
    // So the command covers all fields' scales, not just the clicked field's.
    res.miHideScales->trigger();
    EXPECT_TRUE(chart.Fields().Items(0)->Scales().Items(0)->Visible());
    EXPECT_TRUE(chart.Fields().Items(1)->Scales().Items(0)->Visible());
    // The chart command opens the chart dialog of the visual library (cancelled here).
    res.pmField->Popup(chart.Fields().Items(0)->Client(), QPoint());
    res.actChartSetup->trigger();
    EXPECT_TRUE(scope.UI->Messages.isEmpty());
    ASSERT_FALSE(scope.UI->ShownDialogs.isEmpty());
    // The dialog is recorded by its class name, and it raised no message.
    EXPECT_TRUE(scope.UI->ShownDialogs.last().startsWith("TdlgKurvexProperties")) << qPrintable(scope.UI->ShownDialogs.last());
}

// "Удалить поле" clicked on a plot area does the same in the review's menu
// and the live chart's: the field goes with its scale and series, the other
// fields stay in order, and the menu no longer points at the freed plot area.
TEST(ReviewCommands, BothMenusDeleteAFieldAlike) {
    TReviewScope scope;
    ASSERT_TRUE(dmControlRes);
    TdmCommonRes& res = dmCommonRes();
    TMenuRecorder recorder;
    // The recorder keeps the last menu a right click opened, so the test can check which menu each
    // chart uses.
    res.pmField->ShowHandler = [&recorder](TPopupMenu* m) { recorder.Last = m; };
    std::unique_ptr<TfmReview> review(CreateReviewForm(false, 0, 100));
    auto live = std::make_unique<TWKChart>();
    // TAfter gathers each chart's outcome, and its defaulted == lets the two outcomes be compared
    // whole.
    struct TAfter {
        int Fields;
        std::vector<int> FieldIDs;
        int Series;
        bool FreedSeriesGone;
        bool MenuClear;
        bool operator==(const TAfter&) const = default;
    };
    // Each case pairs a chart with its field menu, its delete action and its own way to put one
    // series on a field.
    struct TCase {
        const char* Name;
        TGraphion* Chart;
        TPopupMenu* Menu;
        QAction* DeleteField;
        std::function<void(TGraphion&, TChartField&)> AddSeries;
    } const cases[] = {
        {"review", review->Chart(), res.pmField, res.miDeleteField,
         [&res](TGraphion& chart, TChartField& field) {
             TSensDescr d;
             d.StrID = "GR";
             d.Name = "GR";
             d.Max = 10;
             AddReviewSeries(chart, field, d, false, res.pmScale);
         }},
        {"live", live.get(), dmControlRes->pmChart, dmControlRes->miDeleteField,
         [](TGraphion& chart, TChartField& field) {
             auto* s = new TWKChartSeries(&chart);
             s->SetFieldInd(field.Index());
             // The live series gets a scale of its own in the field, matching the review, where
             // AddReviewSeries adds one per series.
             s->SetScaleInd(field.Scales().Add()->Index());
             chart.InsertSeries(s);
         }},
    };
    std::vector<TAfter> after;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGraphion& chart = *c.Chart;
        QWidget* window = chart.window();
        window->resize(600, 400);
        window->show();
        while (chart.Fields().Count() < 3) chart.Fields().Add();
        // This gives three fields with one series each, so deleting the middle field must free
        // exactly one series.
        for (int i = 0; i < 3; ++i) c.AddSeries(chart, *chart.Fields().Items(i));
        // Realigning and processing events lays out the plot areas before the right click is aimed
        // at one of them.
        chart.Realign();
        QCoreApplication::processEvents();
        // The field IDs are taken before the delete, so the remaining fields' order can be checked
        // afterwards.
        const std::vector<int> before{chart.Fields().Items(0)->ID(), chart.Fields().Items(1)->ID(),
                                      chart.Fields().Items(2)->ID()};
        std::vector<TSeries*> onMiddle;
        chart.GetScaleSeries(chart.Fields().Items(1)->Scales().Items(0), onMiddle);
        ASSERT_EQ(onMiddle.size(), 1u);
        // QPointer becomes null when the series object is destroyed, which is how FreedSeriesGone
        // is measured.
        const QPointer<TSeries> freed(onMiddle.front());

        recorder.Last = nullptr;
        RightClick(chart.Fields().Items(1)->Client());
        // The right click must open the case's own menu; otherwise the trigger below would act on
        // a stale target.
        ASSERT_EQ(recorder.Last, c.Menu);
        ASSERT_TRUE(c.DeleteField->isEnabled());
        c.DeleteField->trigger();
        QCoreApplication::processEvents();

        // MenuClear asks whether the menu has dropped its reference to the deleted plot area.
        TAfter a{chart.Fields().Count(), {}, chart.GetSeriesCount(), freed.isNull(), c.Menu->PopupComponent() == nullptr};
        for (int i = 0; i < chart.Fields().Count(); ++i) a.FieldIDs.push_back(chart.Fields().Items(i)->ID());
        EXPECT_EQ(a.Fields, 2);
        EXPECT_EQ(a.FieldIDs, (std::vector<int>{before[0], before[2]}));
        EXPECT_EQ(a.Series, 2);
        EXPECT_TRUE(a.FreedSeriesGone);
        EXPECT_TRUE(a.MenuClear);
        // The chart still paints its remaining fields.
        EXPECT_FALSE(chart.grab().isNull());
        after.push_back(a);
    }
    // The recorder is local to this test, so the handler is cleared before it goes out of scope.
    res.pmField->ShowHandler = nullptr;
    ASSERT_EQ(after.size(), 2u);
    // Both menus must leave their charts in the same state: two fields in the original order, two
    // series, the freed series gone and the menu cleared.
    EXPECT_TRUE(after[0] == after[1]);
}

// The workstation's manager over the test plug-ins: one group, the sorted
// unique parameters of the review series, Reload passed on.
TEST(ReviewCommands, ManagerAsksOnceForEachParameterOfTheSeries) {
    TReviewScope scope;
    TPluginManager manager(TPluginManagerOptions::MainProgram());
    // The manager is activated on the build's test plug-ins only, which provide the source FIXSRC.
    manager.Activate(atPath, BinDir() + "/test-plugins/basic");
    ASSERT_NE(manager.GetSourceByID("FIXSRC"), nullptr);
    std::unique_ptr<TfmReview> form(CreateReviewForm(false, 0, 100));
    TGraphion& chart = *form->Chart();
    const auto add = [&](const QString& id, const QString& source) {
        TSensDescr d;
        d.StrID = id;
        d.StreamID = source;
        AddReviewSeries(chart, *chart.Fields().Items(0), d, false, nullptr);
    };
    // There are four series: ZR, then GR twice on FIXSRC, and XX on a source the plug-ins don't
    // serve.
    add("ZR", "FIXSRC");
    add("GR", "FIXSRC");
    add("GR", "FIXSRC");
    add("XX", "ELSEWHERE");
    QStringList groups;
    form->GetDocument()->RegisterGroups(groups);
    EXPECT_EQ(groups, QStringList{QString()});
    QStringList ids;
    form->GetDocument()->RegisterParams("FIXSRC", "", ids);
    // The document lists the source's IDs in series order, duplicates included, and leaves out XX
    // from the other source.
    EXPECT_EQ(ids, (QStringList{"ZR", "GR", "GR"}));
    TDebugOutputCapture capture;
    EXPECT_TRUE(manager.Load(*form->GetDocument(), true));
    // The plug-in sees "GR,ZR", sorted and with the duplicate gone, so the manager sorts and
    // removes repeats before asking. reload=1 reflects the true passed to Load.
    EXPECT_TRUE(capture.Contains("FIX FIX Load ids=GR,ZR group= env= reload=1")) << capture.Lines().join('\n').toStdString();
    // Loading is set back to false once the call returns.
    EXPECT_FALSE(form->GetDocument()->Loading);
    EXPECT_TRUE(scope.UI->Messages.isEmpty());
}

TEST(ReviewCommands, ReviewFormRoundTripsWithItsSeriesAndMenus) {
    TReviewScope scope;
    std::unique_ptr<TfmReview> form(CreateReviewForm(false, 0, 100));
    TGraphion& chart = *form->Chart();
    TSensDescr d;
    d.StrID = "GR";
    d.StreamID = "LAS.Curves";
    d.SystemID = "LAS";
    d.Name = "Гамма";
    d.Units = "API";
    d.Precision = 2;
    d.A = 2;
    d.B = 1;
    d.Max = 150;
    AddReviewSeries(chart, *chart.Fields().Items(0), d, false, dmCommonRes().pmScale);
    TSensDescr f = d;
    f.StrID = "{LAS.GR}*2";
    f.Flags = TSensorFlags{sfCalculated};
    AddReviewSeries(chart, *chart.Fields().Items(0), f, false, dmCommonRes().pmScale);
    auto* marks = static_cast<TWKDigitalReviewSeries*>(
        AddReviewSeries(chart, *chart.Fields().Add(), d, true, dmCommonRes().pmScale));
    // A non-default step and mode are set so that their survival through the round trip can be
    // observed.
    marks->SetStep(10);
    marks->SetByMainParam(false);
    const QString text = MonitoringFormText(form.get());
    std::unique_ptr<TBaseMDIForm> back(ReadMonitoringForm(text));
    auto* review = qobject_cast<TfmReview*>(back.get());
    ASSERT_NE(review, nullptr) << text.toStdString();
    // Writing the read-back form produces identical text, so reading lost nothing the writer
    // stores.
    EXPECT_EQ(MonitoringFormText(review), text);
    EXPECT_FALSE(review->IsDateTime());
    EXPECT_EQ(review->GetDocument()->DataClass(), 1);
    TGraphion* again = review->Chart();
    ASSERT_NE(again, nullptr);
    // After reading, the chart and its scale point again at the shared menus of dmCommonRes.
    EXPECT_EQ(again->PopupMenu(), dmCommonRes().pmField);
    EXPECT_EQ(again->Fields().Items(0)->Scales().Items(0)->PopupMenu(), dmCommonRes().pmScale);
    ASSERT_EQ(again->GetSeriesCount(), 3);
    auto* line = qobject_cast<TExLineSeries*>(again->GetSeries(0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->SourceID(), "LAS.Curves");
    EXPECT_EQ(line->SystemID(), "LAS");
    EXPECT_EQ(std::make_pair(line->A(), line->B()), std::make_pair(2.0, 1.0));
    EXPECT_EQ(line->Units(), "API");
    EXPECT_EQ(line->Precision(), 2);
    EXPECT_NE(qobject_cast<TExpressionLineSeries*>(again->GetSeries(1)), nullptr);
    auto* marksBack = qobject_cast<TWKDigitalReviewSeries*>(again->GetSeries(2));
    ASSERT_NE(marksBack, nullptr);
    EXPECT_EQ(marksBack->Step(), 10.0);
    EXPECT_FALSE(marksBack->ByMainParam());
}

}  // namespace
