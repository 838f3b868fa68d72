// LAS curves in a depth review as a geologist works with them: the build's LAS
// plug-ins over a folder of files written as loggers write them, curves picked
// through "Добавить графики...", the data loaded with Ctrl+L in the main window,
// value labels clicked on the chart.
#include "FormFiles.h"
#include "Menus.h"
#include "ModalDialogs.h"
#include "RegIniFile.h"
#include "ReviewTestSupport.h"
#include "SketchDLLMan.h"
#include "StateTree.h"
#include "WKConsts.h"
#include "WKServices.h"
#include "WindowInput.h"
#include "dlg_SelectParam.h"
#include "dm_CommonRes.h"
#include "fm_Review.h"
#include "fm_WelvistaMain.h"

#include <QAction>
#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>

using namespace Plotmere;
using namespace ReviewTest;
using namespace WindowInput;

namespace {

// The workstation on a LAS folder of its own: the main window (which
// activates the build's plug-ins), its settings home and scripted dialogs.
struct TLasReview {
    TLasReview() {
        Scope.StartCatalogue();
        InitWKConsts({QStringLiteral("Welvista2"), QStringLiteral("-DEBUG")}, ProgramDir.filePath("Welvista2"));
        PreviousLoader = SetServiceLoader({[] { return std::vector<TServiceRow>{}; }, nullptr,
                                           [](const QString&) { return false; }});
        TRegIniFile("Software\\Korva\\Plotmere").WriteString("LAS", "Folder", Las.path());
        Main = std::make_unique<TfmMain>();
        Main->resize(1000, 700);
        Main->show();
    }
    ~TLasReview() {
        Main->FormClose();
        Main.reset();
        SetServiceLoader(PreviousLoader);
        InitWKConsts({}, QCoreApplication::applicationFilePath());
    }

    QString Path(const QString& name) const { return Las.filePath(name); }
    void Write(const QString& name, const QByteArray& text) const {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A depth review shown in the main window, the active form.
    TfmReview& NewReview(double from, double to) {
        TfmReview* form = CreateReviewForm(false, from, to);
        form->SetShortCaption(QStringLiteral("Просмотр записи по глубине"));
        form->ShowForm();
        QCoreApplication::processEvents();
        EXPECT_EQ(Main->ActiveForm(), form);
        return *form;
    }
    // "Добавить графики..." on the field's plot area; in the picker the user
    // opens every group, clicks each curve named ("GR" in every file,
    // "a.las/GR" in one) and checks it with Space, then answers OK. Returns
    // what it offered.
    TSensDescrArray AddCurves(TGraphion& chart, int field, const QStringList& names) {
        TSensDescrArray offered;
        Scope.UI->ScriptDialogOnce("TdlgSelectParam", [&](QObject* d) {
            return AnswerPicker(d, [&](TTreeNode* n) {
                return names.contains(n->text(0)) ||
                       (n->parent() && names.contains(n->parent()->text(0) + "/" + n->text(0)));
            }, offered);
        });
        TdmCommonRes& res = dmCommonRes();
        res.pmField->ShowHandler = [](TPopupMenu*) {};
        res.pmField->Popup(chart.Fields().Items(field)->Client(), QPoint(10, 10));
        res.actAddSeries->trigger();
        return offered;
    }
    // Ctrl+L, typed into the main window (the user's click brings it to the
    // front after a dialog).
    void LoadData() {
        Main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
        ASSERT_NE(Main->windowHandle(), nullptr);
        QTest::keyClick(Main->windowHandle(), Qt::Key_L, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }
    // The picture of the form, kept among the test's artifacts.
    QImage Picture(TfmReview& form, const QString& name) const {
        QImage img(form.size(), QImage::Format_ARGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            form.render(&p);
        }
        if (const QString dir = qEnvironmentVariable("WK_TEST_ARTIFACTS"); !dir.isEmpty()) img.save(dir + "/" + name);
        return img;
    }

    TReviewScope Scope;
    QTemporaryDir ProgramDir;
    QTemporaryDir Las;
    TServiceLoader PreviousLoader;
    std::unique_ptr<TfmMain> Main;
};

TExLineSeries* Line(TGraphion& chart, int index) { return qobject_cast<TExLineSeries*>(chart.GetSeries(index)); }

TScale& ScaleOf(TGraphion& chart, const TSeries& s) {
    return *chart.Fields().Items(s.FieldIndex())->Scales().Items(s.ScaleIndex());
}

const TSensDescr* Offered(const TSensDescrArray& offered, const QString& id) {
    for (const TSensDescr& d : offered)
        if (d.StrID == id) return &d;
    return nullptr;
}

// A porosity log as a logger writes it: two decimals of porosity, three of
// density, counts without decimals, a null with three.
const QByteArray PorosityLog =
    "~Version information\r\n VERS.   2.0 : CWLS LAS Version\r\n WRAP.   NO : One line per depth step\r\n"
    "~Well information\r\n STRT.M  1000.0 : Start\r\n STOP.M  1005.0 : Stop\r\n STEP.M  1.0 : Step\r\n"
    " NULL.   -999.125 : Null value\r\n WELL.   POR-7 : Well\r\n"
    "~Curve information\r\n DEPT.M   : Depth\r\n PHI .V/V : Porosity\r\n RHOB.G/C3 : Bulk density\r\n"
    " CNT .    : Counts\r\n"
    "~A\r\n"
    "1000.0  0.38  2.55   12\r\n"
    "1001.0  0.41  2.625  -999.125\r\n"
    "1002.0  0.27  2.6    14\r\n"
    "1003.0  0.33  2.5    15\r\n"
    "1004.0  0.35  2.45   16\r\n"
    "1005.0  0.30  2.4    17\r\n";

TEST(LasPluginCurves, ValuesKeepTheirDecimals) {
    TLasReview review;
    review.Write("poro.las", PorosityLog);
    TfmReview& form = review.NewReview(999, 1006);
    TGraphion& chart = *form.Chart();

    const TSensDescrArray offered = review.AddCurves(chart, 0, {"PHI"});
    ASSERT_TRUE(review.Scope.UI->Messages.isEmpty()) << review.Scope.UI->Messages.join('\n').toStdString();
    // Each curve with the decimals its values are written with, at least two;
    // the null does not count.
    const struct {
        const char* ID;
        int Precision;
    } expected[] = {{"poro.las|DEPT", 2}, {"poro.las|PHI", 2}, {"poro.las|RHOB", 3}, {"poro.las|CNT", 2}};
    for (const auto& e : expected) {
        const TSensDescr* d = Offered(offered, e.ID);
        ASSERT_NE(d, nullptr) << e.ID;
        EXPECT_EQ(d->Precision, e.Precision) << e.ID;
    }
    ASSERT_EQ(chart.GetSeriesCount(), 1);
    ASSERT_NE(Line(chart, 0), nullptr);
    TExLineSeries& phi = *Line(chart, 0);
    EXPECT_EQ(phi.ID().toString(), "poro.las|PHI");
    EXPECT_EQ(phi.Precision(), 2);

    review.LoadData();
    EXPECT_TRUE(review.Scope.UI->Messages.isEmpty()) << review.Scope.UI->Messages.join('\n').toStdString();
    ASSERT_FALSE(phi.Cache().empty());
    // The list gave no range: the scale takes the data's when they load.
    TScale& scale = ScaleOf(chart, phi);
    EXPECT_LE(scale.Min(), 0.27);
    EXPECT_GE(scale.Max(), 0.41);
    EXPECT_LT(scale.Max() - scale.Min(), 1.0);

    // A click on the line just below 1001 m labels the porosity read there.
    TScale& xs = *chart.XScale();
    const double depth = 1001.25, value = 0.41 + (0.27 - 0.41) * 0.25;
    QWidget* plot = chart.Fields().Items(0)->Client();
    ASSERT_EQ(plot->window(), review.Main.get()) << "the review is shown in the main window";
    ClickInWindow(*plot, QPoint(xs.Prj(depth), scale.Prj(value)));
    ASSERT_EQ(phi.Labels().Count(), 1);
    EXPECT_EQ(phi.Labels().GetLabel(0)->Text, "0.41 V/V");
    EXPECT_NEAR(phi.Labels().GetLabel(0)->X, depth, 0.1);
    review.Picture(form, "las-decimals.png");
}

// A file of the given index curve and unit: three rows of index and GR.
QByteArray IndexedLog(const QByteArray& index, const QByteArray& unit, double first, double step) {
    const auto number = [](double v) { return QByteArray::number(v, 'f', 4); };
    QByteArray text = "~V\r\n VERS. 2.0 :\r\n WRAP. NO :\r\n~W\r\n";
    text += " STRT." + unit + " " + number(first) + " :\r\n STOP." + unit + " " + number(first + 2 * step) + " :\r\n";
    text += " STEP." + unit + " " + number(step) + " :\r\n NULL. -999.25 :\r\n";
    text += "~C\r\n " + index + "." + unit + " : index\r\n GR.API : gamma\r\n~A\r\n";
    for (int i = 0; i < 3; ++i)
        text += number(first + i * step) + " " + QByteArray::number(50 + i) + "\r\n";
    return text;
}

TEST(LasPluginCurves, IndexUnitOtherThanLengthIsToldOrConverted) {
    TLasReview review;
    // 1000 m in tenths of an inch, in centimetres and in metres; a time log;
    // an index without a unit.
    review.Write("tenth.las", IndexedLog("DEPT", ".1IN", 1000 / 0.00254, 1 / 0.00254));
    review.Write("cm.las", IndexedLog("DEPT", "CM", 100000, 100));
    review.Write("m.las", IndexedLog("DEPT", "M", 1000, 1));
    review.Write("time.las", IndexedLog("TIME", "S", 0, 60));
    review.Write("bare.las", IndexedLog("DEPT", "", 1000, 1));
    TfmReview& form = review.NewReview(0, 10);
    TGraphion& chart = *form.Chart();

    const TSensDescrArray offered = review.AddCurves(chart, 0, {"GR"});
    // Only the length-indexed files are offered; the others are named with
    // their index and its unit.
    QStringList files;
    for (const TSensDescr& d : offered) files << d.StrID.section('|', 0, 0);
    files.removeDuplicates();
    files.sort();
    EXPECT_EQ(files, (QStringList{"cm.las", "m.las", "tenth.las"}));
    ASSERT_EQ(review.Scope.UI->Messages.size(), 1);
    const QString told = review.Scope.UI->Messages[0];
    EXPECT_TRUE(told.contains("time.las: индекс TIME в единицах «S», а не в единицах длины")) << told.toStdString();
    EXPECT_TRUE(told.contains("bare.las: у индекса DEPT не указана единица длины")) << told.toStdString();
    EXPECT_FALSE(told.contains("cm.las") || told.contains("tenth.las")) << told.toStdString();

    // The converted index says so, in metres, its range from the header.
    const TSensDescr* tenth = Offered(offered, "tenth.las|DEPT");
    ASSERT_NE(tenth, nullptr);
    EXPECT_EQ(tenth->Units, "M");
    EXPECT_TRUE(tenth->FullName.contains("переведено из десятых долей дюйма в метры")) << tenth->FullName.toStdString();
    EXPECT_NEAR(tenth->Min, 1000, 1e-6);
    EXPECT_NEAR(tenth->Max, 1002, 1e-6);

    // Every file's GR lies at 1000-1002 m.
    ASSERT_EQ(chart.GetSeriesCount(), 3);
    review.Scope.UI->Messages.clear();
    review.LoadData();
    // The picker named the files passed over; the load, which asked for none
    // of their curves, names nothing.
    EXPECT_TRUE(review.Scope.UI->Messages.isEmpty()) << review.Scope.UI->Messages.join('\n').toStdString();
    EXPECT_NEAR(chart.XScale()->MinLimit(), 1000, 1e-6);
    EXPECT_NEAR(chart.XScale()->MaxLimit(), 1002, 1e-6);
    const TDataBlockList& blocks = form.GetDocument()->Blocks();
    ASSERT_EQ(blocks.Count(), 3);
    for (int b = 0; b < blocks.Count(); ++b) {
        SCOPED_TRACE(blocks.GetBlock(b)->BlockID().toStdString());
        const TDataSegment* depth = blocks.GetBlock(b)->GetMainSegment();
        ASSERT_NE(depth, nullptr);
        ASSERT_EQ(depth->GetCount(), 3);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(depth->GetAsDouble(i), 1000 + i, 1e-6);
    }

    // A file rewritten as a time log after it was listed: told when it loads,
    // by name, with its unit, and nothing of it drawn at depth.
    review.Write("cm.las", IndexedLog("TIME", "S", 0, 60));
    review.Scope.UI->Messages.clear();
    review.LoadData();
    ASSERT_FALSE(review.Scope.UI->Messages.isEmpty());
    const QString atLoad = review.Scope.UI->Messages.join('\n');
    EXPECT_TRUE(atLoad.contains("cm.las: индекс TIME в единицах «S»")) << atLoad.toStdString();
    for (int b = 0; b < blocks.Count(); ++b) EXPECT_NE(blocks.GetBlock(b)->BlockID(), "cm.las");
    EXPECT_NEAR(chart.XScale()->MaxLimit(), 1002, 1e-6);
}

TEST(LasPluginCurves, SameMnemonicInTwoFilesIsToldApart) {
    TLasReview review;
    WriteLas(review.Path("north.las"), {"DEPT", "DD", "GR"}, {{100, 1.5, 40}, {101, 2.5, 50}, {102, 3.5, 60}});
    WriteLas(review.Path("south.las"), {"DEPT", "DD"}, {{100, 7.5}, {101, 6.5}, {102, 5.5}});
    TfmReview& form = review.NewReview(99, 103);
    TGraphion& chart = *form.Chart();

    // North's DD and GR first: one DD needs no file.
    const TSensDescrArray offered = review.AddCurves(chart, 0, {"north.las/DD", "GR"});
    ASSERT_EQ(chart.GetSeriesCount(), 2);
    ASSERT_NE(Line(chart, 0), nullptr);
    EXPECT_EQ(Line(chart, 0)->Caption(), "DD");
    // South's DD in a later command: both are told apart, on their scales too.
    review.AddCurves(chart, 0, {"south.las/DD"});
    ASSERT_EQ(chart.GetSeriesCount(), 3);
    QStringList captions, scales;
    for (int i = 0; i < chart.GetSeriesCount(); ++i) {
        captions << chart.GetSeries(i)->Caption();
        scales << ScaleOf(chart, *chart.GetSeries(i)).Caption();
    }
    EXPECT_EQ(captions, (QStringList{"DD (north.las)", "GR", "DD (south.las)"}));
    EXPECT_EQ(scales, captions);

    review.LoadData();
    EXPECT_TRUE(review.Scope.UI->Messages.isEmpty()) << review.Scope.UI->Messages.join('\n').toStdString();
    ASSERT_NE(Line(chart, 2), nullptr);
    EXPECT_EQ(Line(chart, 2)->Caption(), "DD (south.las)");
    EXPECT_FALSE(Line(chart, 2)->Cache().empty());
    review.Picture(form, "las-same-mnemonic.png");

    // A stored form from before the files were told apart: the next load names them.
    std::unique_ptr<TfmReview> old(CreateReviewForm(false, 99, 103));
    for (const char* id : {"north.las|DD", "south.las|DD"}) {
        const TSensDescr* found = Offered(offered, id);
        ASSERT_NE(found, nullptr) << id;
        TSensDescr d = *found;
        AddReviewSeries(*old->Chart(), *old->Chart()->Fields().Items(0), d, false, dmCommonRes().pmScale);
    }
    std::unique_ptr<TBaseMDIForm> back(ReadMonitoringForm(MonitoringFormText(old.get())));
    auto* stored = qobject_cast<TfmReview*>(back.get());
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->Chart()->GetSeriesCount(), 2);
    EXPECT_EQ(stored->Chart()->GetSeries(0)->Caption(), "DD");
    stored->LoadData();
    EXPECT_EQ(stored->Chart()->GetSeries(0)->Caption(), "DD (north.las)");
    EXPECT_EQ(stored->Chart()->GetSeries(1)->Caption(), "DD (south.las)");

    // Older still: the form names north's DD by the curve alone (the first
    // file's), and south's DD was added to it since.
    std::unique_ptr<TfmReview> older(CreateReviewForm(false, 99, 103));
    for (const char* id : {"north.las|DD", "south.las|DD"}) {
        TSensDescr d = *Offered(offered, id);
        if (d.StrID == "north.las|DD") d.StrID = "DD";
        AddReviewSeries(*older->Chart(), *older->Chart()->Fields().Items(0), d, false, dmCommonRes().pmScale);
    }
    std::unique_ptr<TBaseMDIForm> back2(ReadMonitoringForm(MonitoringFormText(older.get())));
    auto* bare = qobject_cast<TfmReview*>(back2.get());
    ASSERT_NE(bare, nullptr);
    bare->LoadData();
    ASSERT_NE(Line(*bare->Chart(), 0), nullptr);
    EXPECT_FALSE(Line(*bare->Chart(), 0)->Cache().empty());
    EXPECT_EQ(bare->Chart()->GetSeries(0)->Caption(), "DD (north.las)");
    EXPECT_EQ(bare->Chart()->GetSeries(1)->Caption(), "DD (south.las)");
}


TEST(Review, CurvesOfOneNameFromSeveralFilesHaveDistinctColours) {
    TLasReview review;
    const QStringList wells{"w1.las", "w2.las", "w3.las", "w4.las", "w5.las", "w6.las"};
    for (int w = 0; w < wells.size(); ++w) {
        std::vector<std::vector<double>> rows;
        for (int i = 0; i <= 40; ++i) rows.push_back({100 + i * 0.25, 20.0 + 10 * w + 5 * std::sin(i / 3.0 + w)});
        WriteLas(review.Path(wells[w]), {"DEPT", "GR"}, rows);
    }
    TfmReview& form = review.NewReview(99, 111);
    TGraphion& chart = *form.Chart();

    // GR of five wells in one command; the sixth well's in a later one.
    QStringList five;
    for (int w = 0; w < 5; ++w) five << wells[w] + "/GR";
    const TSensDescrArray offered = review.AddCurves(chart, 0, five);
    const TSensDescr* first = Offered(offered, "w1.las|GR");
    const TSensDescr* second = Offered(offered, "w2.las|GR");
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->Color, second->Color) << "the plug-in colours a curve by its name";
    ASSERT_EQ(chart.GetSeriesCount(), 5);
    review.AddCurves(chart, 0, {"w6.las/GR"});
    ASSERT_EQ(chart.GetSeriesCount(), 6);
    EXPECT_TRUE(review.Scope.UI->Messages.isEmpty()) << review.Scope.UI->Messages.join('\n').toStdString();

    // Each curve its own colour, far from the others' and from the white
    // chart, and its scale in it.
    std::vector<QColor> colours;
    for (int i = 0; i < chart.GetSeriesCount(); ++i) {
        const TSeries& s = *chart.GetSeries(i);
        SCOPED_TRACE(s.Caption().toStdString());
        colours.push_back(ColorToQColor(s.PenObject()->Color()));
        EXPECT_EQ(ScaleOf(chart, s).PenColorValue(), s.PenObject()->Color());
        EXPECT_LT(colours.back().lightness(), 200) << "readable on white";
    }
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
    };
    for (size_t a = 0; a < colours.size(); ++a)
        for (size_t b = a + 1; b < colours.size(); ++b)
            EXPECT_GT(distance(colours[a], colours[b]), 80.0)
                << chart.GetSeries(int(a))->Caption().toStdString() << " and " << chart.GetSeries(int(b))->Caption().toStdString();

    // Loaded and drawn, each well's curve shows in its colour.
    review.LoadData();
    EXPECT_TRUE(review.Scope.UI->Messages.isEmpty()) << review.Scope.UI->Messages.join('\n').toStdString();
    const QImage picture = review.Picture(form, "las-distinct-colours.png");
    for (size_t i = 0; i < colours.size(); ++i) {
        int pixels = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) pixels += QColor(picture.pixel(x, y)) == colours[i];
        EXPECT_GT(pixels, 30) << chart.GetSeries(int(i))->Caption().toStdString();
    }
}

TEST(Review, LoadNamesOnlyTheFilesAskedFor) {
    TLasReview review;
    WriteLas(review.Path("a.las"), {"DEPT", "GR"}, {{10, 40}, {11, 50}, {12, 60}});
    WriteLas(review.Path("b.las"), {"DEPT", "GR"}, {{10, 70}, {11, 80}, {12, 90}});
    review.Write("time.las", IndexedLog("TIME", "S", 0, 60));
    review.Write("half.las", PorosityLog.left(PorosityLog.indexOf("~A")));
    TfmReview& form = review.NewReview(9, 13);
    TGraphion& chart = *form.Chart();

    // The picker names every file it passes over.
    review.AddCurves(chart, 0, {"a.las/GR", "b.las/GR"});
    ASSERT_EQ(chart.GetSeriesCount(), 2);
    ASSERT_EQ(review.Scope.UI->Messages.size(), 1);
    EXPECT_TRUE(review.Scope.UI->Messages[0].contains("time.las: ") && review.Scope.UI->Messages[0].contains("half.las: "))
        << review.Scope.UI->Messages[0].toStdString();

    // Loads of the curves asked for name none of them, every time.
    review.Scope.UI->Messages.clear();
    for (int load = 0; load < 2; ++load) {
        review.LoadData();
        EXPECT_TRUE(review.Scope.UI->Messages.isEmpty()) << review.Scope.UI->Messages.join('\n').toStdString();
    }
    ASSERT_NE(Line(chart, 1), nullptr);
    EXPECT_FALSE(Line(chart, 1)->Cache().empty());

    // A file asked for that is cut short since: named, and only it.
    QFile b(review.Path("b.las"));
    ASSERT_TRUE(b.open(QIODevice::ReadWrite));
    ASSERT_TRUE(b.resize(40));
    b.close();
    review.LoadData();
    const QString told = review.Scope.UI->Messages.join('\n');
    EXPECT_TRUE(told.contains("b.las: ")) << told.toStdString();
    EXPECT_FALSE(told.contains("time.las") || told.contains("half.las") || told.contains("a.las")) << told.toStdString();
}
}  // namespace

namespace {

TEST(Review, StoredCurveMissingFromTheFolderIsTold) {
    TLasReview review;
    WriteLas(review.Path("keep.las"), {"DEPT", "GR", "CALI"}, {{10, 40, 8}, {11, 50, 9}, {12, 60, 8}});
    WriteLas(review.Path("gone.las"), {"DEPT", "DD", "RHOB"}, {{10, 1, 2}, {11, 2, 2}, {12, 3, 2}});
    std::unique_ptr<TBaseMDIForm> stored;
    {
        std::unique_ptr<TfmReview> form(CreateReviewForm(false, 9, 13));
        review.AddCurves(*form->Chart(), 0, {"GR", "CALI", "DD", "RHOB"});
        ASSERT_EQ(form->Chart()->GetSeriesCount(), 4);
        TSensDescr f;
        f.StrID = "{LAS.gone.las|DD}*2";
        f.Name = "Формула";
        f.Flags = TSensorFlags{sfCalculated};
        AddReviewSeries(*form->Chart(), *form->Chart()->Fields().Items(0), f, false, dmCommonRes().pmScale);
        stored.reset(ReadMonitoringForm(MonitoringFormText(form.get())));
    }
    // A file leaves the folder; the other is written again without a curve.
    ASSERT_TRUE(QFile::remove(review.Path("gone.las")));
    WriteLas(review.Path("keep.las"), {"DEPT", "GR"}, {{10, 40}, {11, 50}, {12, 60}});
    auto* form = qobject_cast<TfmReview*>(stored.release());
    ASSERT_NE(form, nullptr);
    form->ShowForm();
    QCoreApplication::processEvents();
    ASSERT_EQ(review.Main->ActiveForm(), form);
    review.Scope.UI->Messages.clear();
    review.LoadData();

    // One message: the formula that cannot bind, and each curve no file gave.
    ASSERT_EQ(review.Scope.UI->Messages.size(), 1) << review.Scope.UI->Messages.join("\n---\n").toStdString();
    const QString told = review.Scope.UI->Messages[0];
    EXPECT_TRUE(told.contains(SFunctionBindFail)) << told.toStdString();
    const QStringList lines = told.split('\n');
    const qsizetype head = lines.indexOf(SMissingReviewCurves);
    ASSERT_GE(head, 0) << told.toStdString();
    QStringList missing = lines.mid(head + 1);
    missing.sort();
    EXPECT_EQ(missing, (QStringList{"CALI (keep.las|CALI)", "DD (gone.las|DD)", "RHOB (gone.las|RHOB)"}));
    EXPECT_FALSE(told.contains("GR (")) << told.toStdString();
    // What the folder still has is drawn.
    int drawn = 0;
    for (int i = 0; i < form->Chart()->GetSeriesCount(); ++i)
        if (TExLineSeries* s = Line(*form->Chart(), i); s && s->ID().toString() == "keep.las|GR") drawn += !s->Cache().empty();
    EXPECT_EQ(drawn, 1);
    EXPECT_DOUBLE_EQ(form->Chart()->XScale()->MaxLimit(), 12.0);
}

}  // namespace
