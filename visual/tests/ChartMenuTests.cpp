// The chart and grid popup menus of dmControlRes: which items a popup offers,
// and their commands on a chart without live data.
#include "VisualTestSupport.h"

#include "../../chart/tests/ChartTestSupport.h"
#include "ChartMenuTestSupport.h"
#include "DebugOutput.h"
#include "WKContextHandling.h"
#include "WKFormText.h"
#include "WKSensGrid.h"
#include "EditControls.h"
#include "Swatchbox.h"
#include "WKServices.h"
#include "dlg_InputComment.h"
#include "dlg_SetupSeries.h"
#include "fr_Chart.h"

#include <QComboBox>
#include <QLineEdit>
#include <memory>

namespace {
// Fixture for the shared menus of dmControlRes on a shown 700x450 date-time chart. Open
// right-clicks a widget and returns the menu that TMenuRecorder saw pop up. The module's commands,
// triggered afterwards, act on the component that was last clicked.
class ChartMenus : public VisualTest {
protected:
    void SetUp() override {
        VisualTest::SetUp();
        // The tests use the application-wide module's menus, so it must already exist.
        ASSERT_TRUE(dmControlRes) << "the module is made when the application starts";
        Chart = std::make_unique<TWKChart>();
        Chart->SetIsDateTime(true);
        // The X scale range is set explicitly, and the tests use these numbers as given.
        Chart->XScale()->SetMinMax(46000, 46000 + 1.0 / 12);
        Chart->resize(700, 450);
        Chart->show();
        Recorder = std::make_unique<TMenuRecorder>();
    }
    void TearDown() override {
        // The recorder goes first, then the chart, then the base fixture: the reverse of SetUp.
        Recorder.reset();
        Chart.reset();
        VisualTest::TearDown();
    }
    TChartField* Field(int i = 0) { return Chart->Fields().Items(i); }
    // A value scale of field 0 carrying n series of the kind.
    template <class T>
    TScale* ScaleWith(int n, int firstGid = 101) {
        // Adds a value scale to field 0 that carries the scale menu, so right-clicking its strip
        // opens pmScale. Each of the n series of type T gets a consecutive GID starting at
        // firstGid. Realign lays out the new strip, so its Control has geometry to click.
        TScale* scale = Field()->Scales().Add();
        scale->SetPopupMenu(dmControlRes->pmScale);
        for (int i = 0; i < n; ++i) {
            auto* s = new T(Chart.get());
            s->SetFieldInd(0);
            s->SetScaleInd(scale->Index());
            s->SetGID(firstGid + i);
            Chart->InsertSeries(s);
        }
        Chart->Realign();
        return scale;
    }
    TPopupMenu* Open(QWidget* w) {
        // Last is cleared first, so a click that opens no menu yields nullptr rather than the menu
        // from an earlier click.
        Recorder->Last = nullptr;
        RightClick(w);
        return Recorder->Last;
    }
    std::vector<TSeries*> OnScale(TScale* s) {
        std::vector<TSeries*> list;
        // The chart fills the list with the series it ties to the scale; the test takes that order
        // as it comes.
        Chart->GetScaleSeries(s, list);
        return list;
    }
    TdmControlRes& Res() { return *dmControlRes; }

    std::unique_ptr<TWKChart> Chart;
    std::unique_ptr<TMenuRecorder> Recorder;
};

TEST_F(ChartMenus, ChartsCarryTheModulesMenus) {
    // A freshly made chart already carries the module's chart and scale menus on its panel, X
    // scale and plot area, without being assigned them.
    EXPECT_EQ(Chart->PopupMenu(), Res().pmChart);
    EXPECT_EQ(Chart->XScale()->PopupMenu(), Res().pmScale);
    EXPECT_EQ(Field()->Client()->PopupMenu(), Res().pmChart);
    // The menus are written as references to the module and found again on reading.
    TScale* s = ScaleWith<TWKChartSeries>(1);
    // The serialised text names the menu as a reference to dmControlRes. Reading the text back
    // resolves it to the same module objects, and the copy serialises to identical text.
    const QString text = ComponentToString(Chart.get());
    EXPECT_TRUE(text.contains("dmControlRes.pmScale")) << text.toStdString();
    std::unique_ptr<TWKChart> copy(dynamic_cast<TWKChart*>(StringToComponent(text, nullptr)));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->PopupMenu(), Res().pmChart);
    EXPECT_EQ(copy->XScale()->PopupMenu(), Res().pmScale);
    EXPECT_EQ(copy->Fields().Items(0)->Scales().Items(s->Index())->PopupMenu(), Res().pmScale);
    EXPECT_EQ(ComponentToString(copy.get()), text);
}

TEST_F(ChartMenus, MenusAsTheyStand) {
    // A module as it is made: the application's own changes a caption each
    // time a scale menu opens.
    TdmControlRes res;
    struct Row {
        TPopupMenu* Menu;
        QStringList Captions;
    };
    const Row rows[] = {
        {res.pmChart,
         {"Настройка диаграммы...", "Добавить графики...", "Добавить цифровые отметки...", "Удалить метки значений",
          "Скрыть/Показать шкалы", "Статиcтика...", "Добавить комментарий...", "", "Добавить поле", "Удалить поле"}},
        {res.pmScale,
         {"Свойства шкалы...", "Свойства графика...", "Добавить графики на шкалу...", "Поиск минимума и максимума",
          "Удалить график", ""}},
        {res.pmValues,
         {"Свойства таблицы...", "Добавить параметры...", "Свойства параметра...", "Удалить параметр", ""}},
    };
    for (const Row& r : rows) {
        QStringList captions;
        const QList<QAction*> items = r.Menu->Menu()->actions();
        // Only as many leading actions as the expected list holds are compared. Items added later
        // are not part of the check.
        for (int i = 0; i < r.Captions.size() && i < items.size(); ++i) captions << items[i]->text();
        EXPECT_EQ(captions, r.Captions) << r.Menu->Name().toStdString();
    }
    // The chart and values menus each have a default item, while the scale menu has none.
    EXPECT_EQ(res.pmChart->DefaultItem(), res.miSC);
    EXPECT_EQ(res.pmValues->DefaultItem(), res.miProperties);
    EXPECT_EQ(res.pmScale->DefaultItem(), nullptr);
    EXPECT_EQ(res.miClearLabels->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    EXPECT_EQ(res.miHideScales->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    EXPECT_EQ(res.ChartProperties->toolTip(), "Диалог настроек графика");
    // Icons: a disabled item shows its picture greyed.
    ASSERT_GE(res.ilCommon->Count(), 11);
    const QImage disabled = res.miSC->icon().pixmap(16, QIcon::Disabled).toImage();
    const QImage normal = res.miSC->icon().pixmap(16, QIcon::Normal).toImage();
    ASSERT_FALSE(disabled.isNull());
    bool colouredNormal = false, colouredDisabled = false;
    // Scans all 16x16 pixels of the icon. The normal icon needs some opaque pixel with saturation
    // above 60, and the disabled one may have none above 10, so it reads as grey.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QColor n = normal.pixelColor(x, y), d = disabled.pixelColor(x, y);
            colouredNormal = colouredNormal || (n.alpha() > 0 && n.hsvSaturation() > 60);
            colouredDisabled = colouredDisabled || (d.alpha() > 0 && d.hsvSaturation() > 10);
        }
    EXPECT_TRUE(colouredNormal);
    EXPECT_FALSE(colouredDisabled);
}

// Scale menu cases: X strip or value strip, with 0, 1 or 3 series, either line or digital.
TEST_F(ChartMenus, ScaleMenuItemsByStripAndSeries) {
    struct Case {
        bool ValueStrip;
        int Series;
        bool Digital;
    };
    const QStringList later{"miSeriesProperties", "miAddScaleParam", "miFindMinMax", "miDeleteSeries"};
    for (const Case c : {Case{false, 0, false}, Case{true, 0, false}, Case{true, 1, false}, Case{true, 3, false},
                         Case{true, 1, true}, Case{true, 3, true}}) {
        SCOPED_TRACE(testing::Message() << "value strip " << c.ValueStrip << ", series " << c.Series << ", digital "
                                        << c.Digital);
        TScale* scale = c.Digital ? ScaleWith<TWKDigitalSeries>(c.Series) : ScaleWith<TWKChartSeries>(c.Series);
        // The non-value case right-clicks the X scale's strip; the menu is still pmScale.
        QWidget* strip = c.ValueStrip ? scale->Control() : Chart->XScale()->Control();
        TPopupMenu* m = Open(strip);
        ASSERT_EQ(m, Res().pmScale);
        EXPECT_EQ(m->PopupComponent(), strip);
        EXPECT_TRUE(Res().ChartProperties->isVisible());
        const QList<QAction*> items = m->Menu()->actions();
        // Item 0 is always visible. Every later item is visible only on a value strip.
        for (int i = 1; i < items.size(); ++i) EXPECT_EQ(items[i]->isVisible(), c.ValueStrip) << i;
        if (c.ValueStrip) {
            const bool line = !c.Digital;
            // Worked example: 3 line series enable adding, properties (more than one series) and
            // find min/max, and the delete item takes the several-series caption. 1 digital series
            // disables all three and keeps the single-scale caption.
            EXPECT_EQ(Res().miAddScaleParam->isEnabled(), c.Series == 0 || line);
            EXPECT_EQ(Res().miSeriesProperties->isEnabled(), c.Series > 1);
            EXPECT_EQ(Res().miFindMinMax->isEnabled(), c.Series > 0 && line);
            EXPECT_TRUE(Res().miDeleteSeries->isEnabled());
            EXPECT_EQ(Res().miDeleteSeries->text(), c.Series < 2 ? "Удалить шкалу" : "Удалить графики со шкалы...");
        } else {
            EXPECT_FALSE(Res().miDeleteSeries->isEnabled());
        }
        // The scale is deleted so that each case starts again with no value scale on field 0.
        Field()->Scales().Delete(scale->Index());
    }
}

TEST_F(ChartMenus, ChartMenuOnPanelAndPlotArea) {
    ASSERT_EQ(Open(Chart.get()), Res().pmChart);
    EXPECT_EQ(Res().pmChart->PopupComponent(), Chart.get());
    // Opened on the chart panel itself, the items that add series and delete a field are disabled.
    EXPECT_FALSE(Res().miAddSeries->isEnabled());
    EXPECT_FALSE(Res().miAddDigitalSeries->isEnabled());
    EXPECT_FALSE(Res().miDeleteField->isEnabled());

    ASSERT_EQ(Open(Field()->Client()), Res().pmChart);
    // GetChart and GetField recover, from a menu item, the chart and the field that were
    // right-clicked.
    EXPECT_EQ(Res().GetChart(Res().miSC), Chart.get());
    EXPECT_EQ(Res().GetField(Res().miAddSeries), Field());
    EXPECT_TRUE(Res().miAddSeries->isEnabled());
    EXPECT_TRUE(Res().miAddDigitalSeries->isEnabled());
    // Deleting a field stays disabled while the chart has only one field.
    EXPECT_FALSE(Res().miDeleteField->isEnabled());
    Res().miAddField->trigger();
    ASSERT_EQ(Chart->Fields().Count(), 2);
    Open(Field(1)->Client());
    EXPECT_TRUE(Res().miDeleteField->isEnabled());
    // "Удалить поле" frees the field clicked, and nothing from the panel.
    Open(Chart.get());
    Res().miDeleteField->trigger();
    EXPECT_EQ(Chart->Fields().Count(), 2);
    TChartField* second = Field(1);
    Open(second->Client());
    Res().miDeleteField->trigger();
    ASSERT_EQ(Chart->Fields().Count(), 1);
    // The second field is the one that was freed, so the remaining field is a different object.
    EXPECT_NE(Field(0), second);
}

TEST_F(ChartMenus, HideAndShowScales) {
    TScale* a = ScaleWith<TWKChartSeries>(1);
    TScale* b = ScaleWith<TWKChartSeries>(1, 200);
    Open(Field()->Client());
    // Any visible scale: all are hidden; none visible: all are shown.
    b->SetVisible(false);
    Res().miHideScales->trigger();
    EXPECT_FALSE(a->Visible());
    EXPECT_FALSE(b->Visible());
    Res().miHideScales->trigger();
    EXPECT_TRUE(a->Visible());
    EXPECT_TRUE(b->Visible());
    Res().miHideScales->trigger();
    EXPECT_FALSE(a->Visible());
    // Ctrl+H on the chart does the same.
    QTest::keyClick(Chart.get(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(a->Visible());
    EXPECT_TRUE(b->Visible());
}

// Hiding the value scales (Ctrl+H) gives their room to the plot areas and leaves
// the curves at the heights of their values; showing them again restores the
// picture. Checked on the chart's pixels.
TEST_F(ChartMenus, HiddenScalesKeepCurvesInPlace) {
    // A hand-filled stream of 121 records. Sensor 101 holds 30 and sensor 1200 holds 70
    // throughout, so each curve is a flat line.
    SecondaryServices = std::make_unique<TSecondaryServices>(QStringLiteral("HandFilled"), false);
    auto* stream = SecondaryServices->Streams().Add(std::make_unique<TSensorDataStream>(
        0, QStringLiteral("Time1s"), QStringLiteral("Time1s"), QStringLiteral("SrcTime"), 1, true, 1000));
    stream->AddSensor(0);
    stream->AddSensor(101);
    stream->AddSensor(1200);
    for (int i = 0; i <= 120; ++i) {
        stream->AddRecord();
        stream->MainDataArray()->SetLast(46000 + i / 1440.0);
        stream->GetSensor(101)->SetLast(30);
        stream->GetSensor(1200)->SetLast(70);
    }
    const struct {
        TScale* Scale;
        double Value;
        QColor Colour;
    } curves[] = {{ScaleWith<TWKChartSeries>(1, 101), 30, Qt::blue}, {ScaleWith<TWKChartSeries>(1, 1200), 70, Qt::red}};
    for (const auto& c : curves) static_cast<TWKChartSeries*>(OnScale(c.Scale)[0])->SetPen(QPen(c.Colour, 1));
    TFieldClientBox* plot = Field()->Client();
    // plotLeft is re-read on every use because hiding the strips moves the plot. plotTop is read
    // once, and the checks rely on it staying put.
    auto plotLeft = [&] { return plot->mapTo(Chart.get(), QPoint(0, 0)).x(); };
    const int plotTop = plot->mapTo(Chart.get(), QPoint(0, 0)).y();
    // Rows in the chart where a curve of that colour shows in a column.
    auto rowsOf = [](const QImage& img, int x, QColor colour) {
        std::vector<int> rows;
        for (int y = 0; y < img.height(); ++y)
            if (img.pixelColor(x, y) == colour) rows.push_back(y);
        return rows;
    };
    auto expectCurves = [&](const QImage& img, int x) {
        for (const auto& c : curves) {
            // Expected row: the plot's top plus ExpectedAlong's offset for the value along its
            // scale, rounded. The column must show the curve's colour on that single row and
            // nowhere else.
            const int row = plotTop + static_cast<int>(std::lround(ExpectedAlong(*c.Scale, c.Value)));
            EXPECT_EQ(rowsOf(img, x, c.Colour), std::vector<int>{row}) << "column " << x << ", value " << c.Value;
        }
    };
    const QImage shown = Chart->grab().toImage();
    const int left = plotLeft();
    // With two visible value strips to its left, the plot starts more than 30 pixels from the
    // chart's edge.
    ASSERT_GT(left, 30) << "two value strips stand left of the plot";
    expectCurves(shown, left + plot->width() / 2);

    QTest::keyClick(Chart.get(), Qt::Key_H, Qt::ControlModifier);
    ASSERT_FALSE(curves[0].Scale->Visible());
    const QImage hidden = Chart->grab().toImage();
    SaveArtifact(hidden, "HiddenScales");
    EXPECT_LT(plotLeft(), 5) << "the plot area takes the strips' room";
    // A hidden scale's control keeps the field's full height.
    EXPECT_EQ(curves[0].Scale->Control()->height(), Field()->Control()->height());
    // The curves run on through where the strips stood, at the same heights, and
    // nothing of the strips is left there.
    for (int x : {plotLeft() + 2, left / 2, left - 3, left + plot->width() / 2}) expectCurves(hidden, x);
    int stale = 0;
    // Counts black pixels in the room the strips gave up. Any black pixel there would be strip
    // text or ticks left behind.
    for (int y = plotTop; y < plotTop + plot->height(); ++y)
        for (int x = plotLeft(); x < left; ++x) stale += hidden.pixelColor(x, y) == QColor(Qt::black);
    EXPECT_EQ(stale, 0) << "no strip text or ticks left in the freed room";

    QTest::keyClick(Chart.get(), Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(curves[0].Scale->Visible());
    EXPECT_EQ(plotLeft(), left);
    // Showing the scales again must give a picture identical, pixel for pixel, to the one taken
    // before hiding.
    EXPECT_EQ(Chart->grab().toImage(), shown);
    // The chart is released before the services whose stream its series read.
    Chart.reset();
    SecondaryServices.reset();
}

TEST_F(ChartMenus, AddedParametersBecomeScalesAndSeries) {
    Open(Field()->Client());
    const QString before = ComponentToString(Chart.get());
    // An empty answer cancels the picker, and the chart must serialise exactly as before.
    ScriptPicker(*UI, {});
    Res().miAddSeries->trigger();
    EXPECT_EQ(ComponentToString(Chart.get()), before) << "cancelled picker";

    TSensSelection seen;
    // seen receives the selection options the command passed to the picker: time, the foremost
    // stream and formulas are offered, depth is not.
    ScriptPicker(*UI, {"Глубина", "Обороты ротора"}, &seen);
    Res().miAddSeries->trigger();
    EXPECT_TRUE(seen.Contains(ssTime) && seen.Contains(ssForemostStream) && seen.Contains(ssFormulas));
    EXPECT_FALSE(seen.Contains(ssDepth));
    // Each chosen parameter gets its own new scale, so two picks give two scales and two series.
    ASSERT_EQ(Field()->Scales().Count(), 2);
    ASSERT_EQ(Chart->GetSeriesCount(), 2);
    for (int i = 0; i < 2; ++i) {
        auto* s = qobject_cast<TWKChartSeries*>(Chart->GetSeries(i));
        ASSERT_TRUE(s);
        EXPECT_FALSE(qobject_cast<TWKExpressionSeries*>(s));
        const TSensDescr d = GetSensDescr(s->GID(), QString());
        TScale* scale = s->GetChartScale();
        ASSERT_TRUE(scale);
        // The caption is the descriptor's name, with " " and the units appended when there are
        // units. The descriptor's colour goes to both the scale and the series pen.
        EXPECT_EQ(scale->Caption(), d.Units.isEmpty() ? d.Name : d.Name + " " + d.Units);
        EXPECT_EQ(scale->PenColorValue(), TColor(d.Color));
        EXPECT_EQ(s->PenObject()->Color(), TColor(d.Color));
        EXPECT_EQ(scale->MinLimit(), -2e7);
        EXPECT_EQ(scale->MaxLimit(), 2e7);
        EXPECT_EQ(scale->DefaultMin(), scale->Min());
        EXPECT_EQ(scale->DefaultMax(), scale->Max());
        // Only when the descriptor's range is above zero and under 2e6 wide is the scale's min
        // checked: it is the descriptor min, raised to -1e6 if lower.
        if (d.Max > d.Min && d.Max - d.Min < 2e6) {
            EXPECT_DOUBLE_EQ(scale->Min(), std::max(d.Min, -1e6));
        }
        EXPECT_EQ(scale->PopupMenu(), Res().pmScale);
        EXPECT_EQ(s->Units(), d.Units);
        EXPECT_EQ(s->Precision(), d.Precision);
        EXPECT_EQ(s->StreamID(), "Time1s") << "the foremost time stream";
    }
    EXPECT_EQ(Field()->GridIndex(), 0);

    // Digital marks: each on its own scale of [0, 10] with a fixed size.
    ScriptPicker(*UI, {"Тал. блок"});
    Res().miAddDigitalSeries->trigger();
    ASSERT_EQ(Chart->GetSeriesCount(), 3);
    auto* digital = qobject_cast<TWKDigitalSeries*>(Chart->GetSeries(2));
    ASSERT_TRUE(digital);
    EXPECT_TRUE(digital->ByMainParam());
    EXPECT_EQ(digital->Step(), 1);
    TScale* ds = Field()->Scales().Items(2);
    EXPECT_EQ(ds->StepType(), sttFixedSize);
    EXPECT_EQ(ds->Min(), 0);
    EXPECT_EQ(ds->Max(), 10);
    EXPECT_EQ(ds->DefaultMax(), 10);
}

TEST_F(ChartMenus, DeletingThroughTheScaleMenu) {
    TScale* three = ScaleWith<TWKChartSeries>(0);
    Open(three->Control());
    ScriptPicker(*UI, {"Глубина", "Обороты ротора", "Тал. блок"});
    // On an empty scale, adding parameters puts all three on that same scale and creates no new
    // scale.
    Res().miAddScaleParam->trigger();
    ASSERT_EQ(OnScale(three).size(), 3u);
    EXPECT_EQ(Field()->Scales().Count(), 1);

    // The picker offers exactly the scale's parameters, each pointing at its series.
    Open(three->Control());
    TSensDescrArray params;
    // Each descriptor's Priority is the position of its series in the scale's series list, so the
    // GIDs can be matched through it.
    Res().GetScaleParams(QString(), params);
    ASSERT_EQ(params.size(), 3);
    std::vector<TSeries*> list = OnScale(three);
    for (const TSensDescr& d : params) {
        ASSERT_GE(d.Priority, 0);
        ASSERT_LT(d.Priority, 3);
        EXPECT_EQ(qobject_cast<TWKChartBaseSeries*>(list[size_t(d.Priority)])->GID(), d.GID);
    }
    QStringList offered;
    // ScriptPickerOffer records the names the picker offers and cancels it, so nothing is deleted.
    ScriptPickerOffer(*UI, offered);
    Res().miDeleteSeries->trigger();
    offered.sort();
    EXPECT_EQ(offered, (QStringList{"Глубина", "Обороты ротора", "Тал. блок"}));
    EXPECT_EQ(OnScale(three).size(), 3u) << "cancelled";

    // Picking two parameters deletes those two series and leaves the third on the scale.
    ScriptPicker(*UI, {"Глубина", "Тал. блок"});
    Res().miDeleteSeries->trigger();
    list = OnScale(three);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(GetSensDescr(qobject_cast<TWKChartBaseSeries*>(list[0])->GID(), QString()).Name, "Обороты ротора");

    Open(three->Control());
    // With one series left, the delete item switches to its scale caption. Triggering it removes
    // the scale together with its series.
    EXPECT_EQ(Res().miDeleteSeries->text(), "Удалить шкалу");
    Res().miDeleteSeries->trigger();
    EXPECT_EQ(Field()->Scales().Count(), 0);
    EXPECT_EQ(Chart->GetSeriesCount(), 0);
}

TEST_F(ChartMenus, SeriesPropertiesOfOneOfTheScalesSeries) {
    TScale* scale = ScaleWith<TWKChartSeries>(0);
    Open(scale->Control());
    ScriptPicker(*UI, {"Глубина", "Обороты ротора"});
    Res().miAddScaleParam->trigger();
    std::vector<TSeries*> list = OnScale(scale);
    ASSERT_EQ(list.size(), 2u);
    // The series with GID 1200 is found by its GID, because the list order is not assumed.
    auto* rpm = qobject_cast<TWKChartBaseSeries*>(list[0])->GID() == 1200 ? list[0] : list[1];
    Open(scale->Control());
    // The picker answer chooses which of the scale's two series the properties dialog edits.
    ScriptPicker(*UI, {"Обороты ротора"});
    ScriptOnce<TdlgSetupSeries>(*UI, "TdlgSetupSeries", [](TdlgSetupSeries& d) {
        d.udWidth->SetValue(3);
        // Line style index 2 is applied as TPen::psDot.
        d.cbLines->setCurrentIndex(2);
        d.cbColor->SetColor(clLime);
        d.OKBtn->click();
        return DialogResult(d);
    });
    Res().miSeriesProperties->trigger();
    EXPECT_EQ(UI->ShownDialogs.last(), "TdlgSetupSeries: Настройка графика");
    EXPECT_EQ(rpm->PenObject()->Width(), 3);
    EXPECT_EQ(rpm->PenObject()->Style(), TPen::psDot);
    EXPECT_EQ(rpm->PenObject()->Color(), clLime);
    TSeries* other = list[0] == rpm ? list[1] : list[0];
    // The series that was not picked keeps pen width 1.
    EXPECT_EQ(other->PenObject()->Width(), 1);
}

TEST_F(ChartMenus, ScalePropertiesByTheFirstSeries) {
    TScale* digitalFormula = ScaleWith<TWKDigitalExpressionSeries>(1);
    TScale* digital = ScaleWith<TWKDigitalSeries>(1);
    TScale* formula = ScaleWith<TWKExpressionSeries>(1);
    TScale* line = ScaleWith<TWKChartSeries>(2);
    TScale* empty = ScaleWith<TWKChartSeries>(0);
    // The properties command picks its dialog by the first series on the clicked scale. Digital
    // expression, digital and formula series each get their own dialog. A line series, an empty
    // scale and the X scale all get the scale dialog.
    const std::pair<TScale*, QString> cases[] = {
        {digitalFormula, "TdlgSetupDigitalExpSeries"}, {digital, "TdlgSetupDigitalSeries"},
        {formula, "TdlgSetupFormulaScale"},           {line, "TdlgScaleProperties"},
        {empty, "TdlgScaleProperties"},               {Chart->XScale(), "TdlgScaleProperties"},
    };
    const QString before = ComponentToString(Chart.get());
    for (const auto& [scale, dialog] : cases) {
        Open(scale->Control());
        // Cleared before each trigger so that exactly one shown dialog is recorded per scale.
        UI->ShownDialogs.clear();
        Res().ChartProperties->trigger();
        ASSERT_EQ(UI->ShownDialogs.size(), 1);
        EXPECT_TRUE(UI->ShownDialogs[0].startsWith(dialog + ":")) << UI->ShownDialogs[0].toStdString();
    }
    // No script answers these dialogs, and the chart must serialise unchanged after all six.
    EXPECT_EQ(ComponentToString(Chart.get()), before) << "every dialog cancelled";
}

TEST_F(ChartMenus, Comments) {
    // Cancelled on the panel: no field, no series.
    Open(Chart.get());
    const QString before = ComponentToString(Chart.get());
    ScriptOnce<TdlgInputComment>(*UI, "TdlgInputComment", [](TdlgInputComment& d) {
        d.edComment->setText("не надо");
        d.CancelBtn->click();
        return DialogResult(d);
    });
    Res().miAddComment->trigger();
    EXPECT_EQ(ComponentToString(Chart.get()), before);
    EXPECT_EQ(Chart->Fields().Count(), 1);

    for (const char* text : {"Остановка", "Промывка"}) {
        Recorder->Last = nullptr;
        // Right-click at (100, 60) in the plot. The comment takes Y from that pixel row and X from
        // the chart's X value at that point.
        RightClick(Field()->Client(), QPoint(100, 60));
        ScriptOnce<TdlgInputComment>(*UI, "TdlgInputComment", [text](TdlgInputComment& d) {
            d.edComment->setText(QString::fromUtf8(text));
            d.cbColor->SetColor(clRed);
            d.OKBtn->click();
            return DialogResult(d);
        });
        Res().miAddComment->trigger();
    }
    // Both comments go into one series named "Comments" on the field.
    ASSERT_EQ(Chart->GetSeriesCount(), 1);
    auto* comments = qobject_cast<TWKCommentSeries*>(Field()->FindSeries(QStringLiteral("Comments")));
    ASSERT_TRUE(comments);
    ASSERT_EQ(comments->Comments().size(), 2u);
    EXPECT_EQ(comments->Comments()[1].Text, "Промывка");
    EXPECT_EQ(comments->Comments()[1].Y, 60);
    EXPECT_EQ(comments->Comments()[1].Color, QColor(Qt::red));
    EXPECT_NEAR(comments->Comments()[0].X, Chart->GetXValue(100, 60), 1e-12);
}

TEST_F(ChartMenus, StatisticsFindRangeAndLabels) {
    TScale* scale = ScaleWith<TWKChartSeries>(1);
    Open(Field()->Client());
    // Statistics puts the chart into selection mode with a hint and a prompt. Dragging from 100 to
    // 300 ends the mode and clears the prompt.
    Res().miStat->trigger();
    EXPECT_TRUE(Chart->SelectionMode());
    EXPECT_EQ(Chart->Hint(), "Укажите мышью диапазон на графике");
    EXPECT_TRUE(Chart->ShowHint());
    // The prompt shows at once at the chart's corner, wherever the mouse is,
    // and stays until the range is chosen.
    EXPECT_EQ(Chart->Prompt(), "Укажите мышью диапазон на графике");
    ASSERT_TRUE(Chart->PromptControl());
    EXPECT_TRUE(Chart->PromptControl()->isVisible());
    EXPECT_LE(Chart->PromptControl()->x(), 8);
    EXPECT_LE(Chart->PromptControl()->y(), 8);
    QApplication::processEvents();
    SaveArtifact(Chart->grab().toImage(), "StatisticsPrompt");
    Drag(Field()->Client(), QPoint(100, 50), QPoint(300, 50));
    EXPECT_FALSE(Chart->SelectionMode());
    EXPECT_EQ(Chart->Prompt(), "");

    // "Поиск минимума и максимума" fits the scale to the series' values
    // (12.3 to 57.9 on round bounds).
    SecondaryServices = std::make_unique<TSecondaryServices>(QStringLiteral("HandFilled"), false);
    auto* stream = SecondaryServices->Streams().Add(std::make_unique<TSensorDataStream>(
        0, QStringLiteral("Time1s"), QStringLiteral("Time1s"), QStringLiteral("SrcTime"), 1, true, 1000));
    stream->AddSensor(0);
    stream->AddSensor(101);
    // Three records with values 12.3, 40 and 57.9. Each X value is derived from the current data
    // count, so every record gets a different X.
    for (const double v : {12.3, 40.0, 57.9}) {
        stream->AddRecord();
        stream->MainDataArray()->SetLast(46000 + stream->GetDataCount() / 1440.0);
        stream->GetSensor(101)->SetLast(v);
    }
    scale->SetMinMax(0, 100);
    Open(scale->Control());
    // From [0, 100], finding the min and max narrows the scale to the round bounds 10 and 60
    // around 12.3 and 57.9.
    Res().miFindMinMax->trigger();
    EXPECT_DOUBLE_EQ(scale->Min(), 10);
    EXPECT_DOUBLE_EQ(scale->Max(), 60);

    Chart->GetSeries(0)->Labels().Add(46000, 1, "1", Qt::black);
    Open(Field()->Client());
    // Clearing labels empties the label list of the chart's series.
    Res().miClearLabels->trigger();
    EXPECT_EQ(Chart->GetSeries(0)->Labels().Count(), 0);
    SecondaryServices.reset();
}

TEST_F(ChartMenus, FailingCommandLeavesTheChart) {
    Open(Field()->Client());
    const QString before = ComponentToString(Chart.get());
    // The picker's answer throws instead of returning a result.
    UI->ScriptDialogOnce("TdlgSelectParam", [](QObject*) -> int { throw std::runtime_error("picker broke"); });
    TDebugOutputCapture capture;
    Res().miAddSeries->trigger();
    // The command catches the exception: the chart is unchanged, and the debug output names the
    // handler and carries the message.
    EXPECT_EQ(ComponentToString(Chart.get()), before);
    EXPECT_TRUE(capture.Lines().join('\n').contains("TdmControlRes.miAddSeriesClick: picker broke"))
        << capture.Lines().join('\n').toStdString();
}

TEST_F(ChartMenus, ValuesMenuOnTheGrid) {
    TSensGrid grid;
    grid.SetVertical(true);
    grid.resize(300, 200);
    grid.show();
    grid.SetPopupMenu(Res().pmValues);
    auto open = [&](QPoint at) {
        Recorder->Last = nullptr;
        // Pops the values menu straight at a point given in grid coordinates, bypassing a mouse
        // click.
        Res().pmValues->Popup(&grid, grid.mapToGlobal(at));
        return Recorder->Last;
    };
    ASSERT_EQ(open(QPoint(20, 5)), Res().pmValues);
    // With no rows, removing and item properties are disabled while adding stays enabled.
    EXPECT_FALSE(Res().miRemoveValue->isEnabled()) << "no items";
    EXPECT_FALSE(Res().miGridItemProperties->isEnabled());
    EXPECT_TRUE(Res().miAddValues->isEnabled());
    for (const char* n : {"a", "b"}) grid.SensorList()->Add()->SetName(n);
    grid.AdjustCount();
    // The centre of cell (0, 1), a point on the second row of the vertical grid.
    const QPoint onSecond = grid.CellRect(0, 1).center();
    open(onSecond);
    EXPECT_TRUE(Res().miRemoveValue->isEnabled());
    EXPECT_TRUE(Res().miGridItemProperties->isEnabled());
    // A point below both rows disables removing again.
    open(QPoint(20, 190));
    EXPECT_FALSE(Res().miRemoveValue->isEnabled()) << "below the rows";
    open(onSecond);
    // Removing at the second row deletes "b" and keeps "a".
    Res().miRemoveValue->trigger();
    ASSERT_EQ(grid.SensorList()->Count(), 1);
    EXPECT_EQ(grid.SensorList()->Items(0)->Name(), "a");

    TCustomGrid& base = grid;
    base.SetOptions(base.Options() | TCustomGrid::goDrawFocusSelected);
    // ExcludeSelected clears goDrawFocusSelected from the grid's options.
    TdmControlRes::ExcludeSelected(base);
    EXPECT_FALSE(base.Options().testFlag(TCustomGrid::goDrawFocusSelected));
}

TEST_F(ChartMenus, SensorsContextItemsAddedOnce) {
    TWKActionList actions;
    TWKImageList images{QIcon(QPixmap(16, 16))};
    actions.Images = &images;
    int runs = 0;
    // An action in the "Sensors" category with image 0 counts its triggers. The "Other" action
    // must not reach either menu.
    QObject::connect(actions.AddAction("Калибровка", "Sensors", 0), &QAction::triggered, [&] { ++runs; });
    actions.AddAction("Чужое", "Other");
    // The action list is registered as a context handler only while the menus are opened.
    WKContextHandlers().Add(&actions);
    // A module of its own, so that its menus are opened here for the first time.
    TdmControlRes res;
    for (TPopupMenu* m : {res.pmScale, res.pmValues}) m->ShowHandler = [](TPopupMenu*) {};
    TScale* scale = ScaleWith<TWKChartSeries>(1);
    const int scaleItems = int(res.pmScale->Menu()->actions().size());
    const int valueItems = int(res.pmValues->Menu()->actions().size());
    // The module's scale menu has not been populated before its first popup.
    EXPECT_FALSE(res.ScaleMenuPopulated());
    QWidget* strip = scale->Control();
    // Each menu is popped up twice, yet exactly one item is added to each.
    res.pmScale->Popup(strip, strip->mapToGlobal(QPoint(2, 2)));
    res.pmScale->Popup(strip, strip->mapToGlobal(QPoint(2, 2)));
    TSensGrid grid;
    res.pmValues->Popup(&grid, grid.mapToGlobal(QPoint(2, 2)));
    res.pmValues->Popup(&grid, grid.mapToGlobal(QPoint(2, 2)));
    // Unregistering the handler afterwards leaves the items already added in the menus.
    WKContextHandlers().Remove(&actions);
    QList<QAction*> items = res.pmScale->Menu()->actions();
    ASSERT_EQ(int(items.size()), scaleItems + 1);
    EXPECT_EQ(int(res.pmValues->Menu()->actions().size()), valueItems + 1);
    EXPECT_EQ(items.last()->text(), "Калибровка");
    EXPECT_FALSE(items.last()->icon().isNull());
    EXPECT_TRUE(items.last()->isVisible());
    // Triggering the menu's item runs the registered action once.
    items.last()->trigger();
    EXPECT_EQ(runs, 1);
    // The X strip offers only its properties.
    QWidget* x = Chart->XScale()->Control();
    // On the X strip the added item is hidden, and popping up again adds nothing.
    res.pmScale->Popup(x, x->mapToGlobal(QPoint(2, 2)));
    EXPECT_FALSE(items.last()->isVisible());
    EXPECT_EQ(int(res.pmScale->Menu()->actions().size()), scaleItems + 1);
}

// Shown for real, every shared menu has the application's look: the values
// menu of the sensor table was white on black, its disabled items unreadable.
TEST_F(ChartMenus, MenusDrawWithTheApplicationsPalette) {
    // The recorder is dropped, so each Popup here shows the menu for real; it must then be the
    // active popup widget.
    Recorder.reset();
    TSensGrid grid;
    grid.resize(300, 200);
    grid.SetPopupMenu(Res().pmValues);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    for (TPopupMenu* menu : {Res().pmValues, Res().pmChart, Res().pmScale}) {
        SCOPED_TRACE(menu->Name().toStdString());
        menu->Popup(&grid, grid.mapToGlobal(QPoint(20, 20)));
        QWidget* shown = QApplication::activePopupWidget();
        ASSERT_EQ(shown, menu->Menu());
        const QPalette app = QApplication::palette(shown);
        // Window, WindowText and Text, in both the active and disabled groups, must match the
        // application palette for that widget.
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Text})
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Disabled})
                EXPECT_EQ(shown->palette().color(group, role), app.color(group, role)) << role << " " << group;
        SaveArtifact(shown->grab().toImage(), QStringLiteral("Menu-%1").arg(menu->Name()));
        // Each menu is closed before the next, so activePopupWidget returns the next one.
        shown->close();
    }
}

// The dialogs of the chart's commands open with the focus where the user types.
class Dialogs : public ChartMenus {
protected:
    // Shown and active, as a modal dialog comes up.
    static void ShowActive(QDialog& d) {
        // Exposed and active before any keys are sent, because the key clicks go to the dialog's
        // window.
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    }
};

TEST_F(Dialogs, FirstFieldHasTheFocus) {
    // The comment: what is typed is the comment, Enter adds it.
    Open(Field()->Client());
    QWidget* focused = nullptr;
    ScriptOnce<TdlgInputComment>(*UI, "TdlgInputComment", [&](TdlgInputComment& d) {
        ShowActive(d);
        focused = QApplication::focusWidget();
        // Keys sent to the window reach the focused widget. Return then accepts the dialog and
        // adds the comment.
        for (char c : std::string("Stop 1")) QTest::keyClick(d.windowHandle(), c);
        QTest::keyClick(d.windowHandle(), Qt::Key_Return);
        return DialogResult(d);
    });
    Res().miAddComment->trigger();
    // The widget that had focus when the dialog came up must be its comment edit.
    EXPECT_EQ(focused, dlgInputComment().edComment);
    auto* comments = qobject_cast<TWKCommentSeries*>(Field()->FindSeries(QStringLiteral("Comments")));
    ASSERT_TRUE(comments) << "Enter added no comment";
    ASSERT_EQ(comments->Comments().size(), 1u);
    EXPECT_EQ(comments->Comments()[0].Text, "Stop 1");

    // The picker: the filter has the focus, not the profile box, and the
    // arrow goes from it down into the list; the profile stays.
    Open(Field()->Client());
    bool asked = false;
    UI->ScriptDialogOnce(QStringLiteral("TdlgSelectParam"), [&](QObject* o) {
        auto& d = *qobject_cast<TdlgSelectParam*>(o);
        asked = true;
        ShowActive(d);
        // Names the focused widget's class in failure messages, or "nothing" when there is none.
        const auto name = [](QWidget* w) { return w ? w->metaObject()->className() : "nothing"; };
        EXPECT_EQ(QApplication::focusWidget(), d.edFilter) << name(QApplication::focusWidget());
        const int profile = d.cbProfile->currentIndex();
        for (char c : std::string("gl")) QTest::keyClick(d.windowHandle(), c);
        EXPECT_EQ(d.edFilter->text(), "gl");
        // Down moves focus from the filter into the parameter tree and must leave the profile
        // index unchanged.
        QTest::keyClick(d.windowHandle(), Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), d.tvParams) << name(QApplication::focusWidget());
        EXPECT_EQ(d.cbProfile->currentIndex(), profile) << "the arrow changed the profile";
        d.CancelBtn->click();
        return DialogResult(d);
    });
    Res().miAddSeries->trigger();
    EXPECT_TRUE(asked);
}
}  // namespace
