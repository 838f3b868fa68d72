// Curves: runs of the block cache, page lists, projections, the automatic
// range, header sub-ticks, stored flags, line drawing, marks, digital rows
// and comment templates.
#include "WellLogTestSupport.h"

#include "PrintLabels.h"
#include "PrintView.h"

#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace Plotmere;
using namespace LayoutTests;

namespace {
using TRuns = std::vector<std::pair<int, int>>;

// Collects each block-cache entry as a (StartIndex, StopIndex) pair in cache order, so a whole
// cache can be compared with one expected list.
TRuns Runs(const TPrintSeries& series) {
    TRuns runs;
    for (const TSeriesCacheEntry& e : series.BlockCache()) runs.emplace_back(e.StartIndex, e.StopIndex);
    return runs;
}

// Each value is computed as from + i * step rather than by repeated adding, so long sequences do
// not drift; for example Sequence(0, 0.01, 3) gives 0, 0.01 and 0.02, and a count of 0 gives an
// empty vector.
std::vector<double> Sequence(double from, double step, int count) {
    std::vector<double> values;
    for (int i = 0; i < count; ++i) values.push_back(from + i * step);
    return values;
}

// A document 0 .. max m at scale m/mm with a track at 10, 10 of width 40.
struct TCurveDoc {
    // The track flags are cleared so that no flag, such as ffLogarithmic, is in effect until a
    // test sets it. With the defaults, the 10 m document at 0.1 m/mm is 100 mm high and the track
    // spans 10 to 50 mm across.
    explicit TCurveDoc(double max = 10, double scale = 0.1, double min = 0) {
        SetUpDepthDocument(Doc, min, max, scale, 0);
        Field = new TPrintField(&Doc);
        Field->SetLeft(10);
        Field->SetTop(10);
        Field->SetWidth(40);
        Field->SetFlags({});
    }
    // The curve reads column "GR". Tests find its drawing by colour, so the default red must stay
    // distinct from the fill colours used later.
    TPrintLineSeries* Line(double min = 0, double max = 100, TColor color = clRed) {
        return AddLineCurve(Field, "GR", min, max, color);
    }
    TSketchDocument Doc;
    TPrintField* Field;
};

// The texts drawn, pieces on one baseline joined (text runs of different
// scripts reach the canvas apart).
QStringList TextLines(const TRecordingCanvas& canvas) {
    // lastY starts far off any page so the first text never joins a previous line. Only text calls
    // are compared, so other calls in between do not split a line. The y values must match
    // exactly.
    QStringList lines;
    double lastY = -1e9;
    for (const auto& call : canvas.Calls) {
        if (call.Kind != "text") continue;
        if (!lines.isEmpty() && call.Points[0].y() == lastY) lines.last() += call.Text;
        else lines << call.Text;
        lastY = call.Points[0].y();
    }
    return lines;
}

// Returns the recorded "polygon" calls in the given colour; a curve's line is recorded as one such
// call per drawn polyline.
std::vector<TRecordingCanvas::TCall> Polylines(const TRecordingCanvas& canvas, const QColor& color) {
    return canvas.Of("polygon", color);
}
}  // namespace

// Each case lists inclusive (StartIndex, StopIndex) runs of non-empty rows. A lone value between
// empties or at the end gives no run. 2500 rows are cut into pieces that overlap by two rows, such
// as 1000 and 1001, so consecutive pieces meet where they join.
TEST(PrintSeries, RunsOfTheBlockCache) {
    std::vector<double> full(2500, 1.0);
    struct TCase {
        const char* What;
        std::vector<double> Values;
        TRuns Expected;
    };
    const TCase cases[] = {
        {"a single value between empties forms no run", {1, 2, Empty, 3, Empty, 4, 5, 6}, {{0, 1}, {5, 7}}},
        {"long runs are cut and share two rows", full, {{0, 1001}, {1000, 2001}, {2000, 2499}}},
        {"two rows at the end", {Empty, 1, 2}, {{1, 2}}},
        {"one row at the end", {1, 2, Empty, 3}, {{0, 1}}},
        {"nothing but empties", {Empty, Empty}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TCurveDoc d;
        TPrintLineSeries* line = d.Line();
        // One index value per data value, 0.01 m apart, so each case has as many rows as values.
        AddBlock(d.Doc, "SRC", "a", Sequence(0, 0.01, int(c.Values.size())), {{"GR", c.Values}});
        // The cache is built directly, without a layout or a render, so the runs come only from
        // the blocks added above.
        line->BuildCacheLevel1();
        EXPECT_EQ(Runs(*line), c.Expected);
    }

    // Blocks of another source or group, and columns of other kinds.
    TCurveDoc d;
    TPrintLineSeries* line = d.Line();
    // This block's source does not match, and the next one is in group G1 while the curve has no
    // group, so neither may add a run.
    AddBlock(d.Doc, "OTHER", "a", {0, 1, 2}, {{"GR", {1, 2, 3}}});
    AddBlock(d.Doc, "SRC", "b", {0, 1, 2}, {{"GR", {1, 2, 3}}}, "G1");
    TDataBlock* ints = AddBlock(d.Doc, "SRC", "ints", {0, 1, 2, 3, 4}, {});
    auto column = std::make_unique<TIntDataSegment>();
    column->SetID("GR");
    // 2147483647 is the largest qint32 and counts as empty. That leaves 7 alone in row 0 with no
    // run, and rows 2 to 4 (8, 9, 10) form the only run.
    for (const qint32 v : {7, 2147483647, 8, 9, 10}) column->AddInteger(v);
    ints->AddSegment(std::move(column));
    TDataBlock* pictures = AddBlock(d.Doc, "SRC", "pictures", {0, 1}, {});
    auto bitmaps = std::make_unique<TBitmapDataSegment>();
    bitmaps->SetID("GR");
    bitmaps->AddBitmap(QImage(2, 2, QImage::Format_RGB32));
    bitmaps->AddBitmap(QImage(2, 2, QImage::Format_RGB32));
    pictures->AddSegment(std::move(bitmaps));
    line->BuildCacheLevel1();
    // Both bitmap rows are present, yet the picture column adds nothing.
    ASSERT_EQ(Runs(*line), (TRuns{{2, 4}})) << "MaxInt is empty; pictures have no runs";
    EXPECT_EQ(line->BlockCache()[0].Block, ints);
    TRecordingCanvas canvas;
    // The whole mixed document is rendered, and the curve draws exactly one red polyline from the
    // integer run.
    EXPECT_NO_THROW(RenderPages(d.Doc, canvas));
    EXPECT_EQ(Polylines(canvas, Qt::red).size(), 1u) << "the integer column is drawn";
}

TEST(PrintSeries, PageListsHoldTheRunsThatTouchEachPage) {
    // The document covers 0 to 1000 m at 1 m/mm. Block a covers 0 to 100 m, b covers 400 to 500 m
    // and c covers 550 to 650 m, so c runs across a page edge.
    TCurveDoc d(1000, 1);
    TPrintLineSeries* line = d.Line();
    AddBlock(d.Doc, "SRC", "a", Sequence(0, 1, 101), {{"GR", std::vector<double>(101, 5)}});
    AddBlock(d.Doc, "SRC", "b", Sequence(400, 1, 101), {{"GR", std::vector<double>(101, 5)}});
    AddBlock(d.Doc, "SRC", "c", Sequence(550, 1, 101), {{"GR", std::vector<double>(101, 5)}});
    d.Doc.PrepareDocument();
    // The expected page lists depend on where each page's data area begins, which the header
    // height moves. The test stops here if the header is taller than assumed.
    ASSERT_LT(d.Field->ClientRect().top(), 10 + 30) << "the page edges below assume a low header";
    ASSERT_EQ(d.Doc.PageCount(), 4);
    TRecordingCanvas canvas;
    RenderPages(d.Doc, canvas);
    // The page lists are filled while the pages are rendered: one list per page, with page n at
    // index n - 1.
    const auto& pages = line->PageCache();
    ASSERT_EQ(pages.size(), 4u);
    // Returns the names of the blocks whose runs are listed for a page, in list order.
    auto names = [&](int page) {
        QStringList list;
        for (const TSeriesCacheEntry& e : pages[size_t(page - 1)]) list << e.Block->Name();
        return list;
    };
    EXPECT_EQ(names(1), (QStringList{"a"}));
    EXPECT_EQ(names(2), (QStringList{"b", "c"}));
    EXPECT_EQ(names(3), (QStringList{"c"}));
    EXPECT_EQ(names(4), QStringList());
    // A second layout empties the lists, which only a new render fills again.
    d.Doc.PrepareDocument();
    EXPECT_TRUE(line->PageCache().empty()) << "a layout empties the page lists";
}

TEST(PrintSeries, Projections) {
    struct TCase {
        const char* What;
        bool Log;
        double Min, Max, A, B;
        double Value, ExpectedMM;
        bool CanPrj;
    };
    // In the 50 m at 0.5 m/mm document, the track runs from x 10 to 50 mm. For example, 25 on
    // 0..100 gives 10 + 40 * 0.25 = 20 mm. With A = 2 and B = 10, 20 becomes 50, which gives 30
    // mm. Inverted, 25 lies three quarters across, at 40 mm. On a log scale from 1 to 1000, 10
    // lies a third of the way across.
    const TCase cases[] = {
        {"linear", false, 0, 100, 0, 0, 25, 20, true},
        {"linear with multiplier and offset", false, 0, 100, 2, 10, 20, 30, true},
        {"inverted", false, 100, 0, 0, 0, 25, 40, true},
        {"logarithmic", true, 1, 1000, 0, 0, 10, 10 + 40.0 / 3, true},
        {"logarithmic with multiplier and offset", true, 1, 1000, 2, 3, 2, 10 + 40.0 / 3, true},
        {"logarithmic, a value not above 0", true, 1, 1000, 0, 0, 0, -15000, true},
        {"Min = Max cannot project", false, 5, 5, 0, 0, 5, 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TCurveDoc d(50, 0.5);
        if (c.Log) d.Field->SetFlags({TFieldFlag::ffLogarithmic});
        TPrintLineSeries* line = d.Line(c.Min, c.Max);
        line->SetDataMultiplier(c.A);
        line->SetDataOffset(c.B);
        d.Doc.PrepareDocument();
        EXPECT_EQ(line->CanPrj(), c.CanPrj);
        if (!c.CanPrj) continue;
        EXPECT_NEAR(line->PrjDataX(c.Value), c.ExpectedMM, 1e-9);
        // The inverted flag follows from Min > Max alone; the test never sets it.
        EXPECT_EQ(line->HasFlag(TSeriesFlag::sfInverted), c.Min > c.Max);
        // At 0.5 m/mm, 25 m lies 50 mm below the top of the data area, and projecting back returns
        // the same depth.
        EXPECT_NEAR(line->PrjDataY(25), d.Field->ClientRect().top() + 50, 1e-9);
        EXPECT_NEAR(line->PrjDataBackY(line->PrjDataY(25)), 25, 1e-9);
    }
    TCurveDoc d;
    d.Field->SetFlags({TFieldFlag::ffLogarithmic});
    TPrintLineSeries* line = d.Line(0, 100);
    d.Doc.PrepareDocument();
    // Zero cannot be placed on a log scale, so the minimum is replaced while the curve can still
    // project.
    EXPECT_EQ(line->Min(), 0.001) << "a logarithmic track takes 0.001 for a minimum of 0";
    EXPECT_TRUE(line->CanPrj());
    TCurveDoc noScale;
    // With a scale of 0, depth has no extent on paper, so the curve cannot project at all.
    noScale.Doc.SetScale(0);
    TPrintLineSeries* flat = noScale.Line();
    noScale.Doc.PrepareDocument();
    EXPECT_FALSE(flat->CanPrj());
}

TEST(PrintSeries, AutomaticRangeIsUndoable) {
    for (const bool log : {false, true}) {
        SCOPED_TRACE(log ? "logarithmic" : "linear");
        TCurveDoc d;
        if (log) d.Field->SetFlags({TFieldFlag::ffLogarithmic});
        TPrintLineSeries* line = d.Line(7, 8);
        // The initial range of 7 to 8 lies far from the data of 3.2 to 47.5, so a change is
        // visible.
        AddBlock(d.Doc, "SRC", "a", {1, 2, 3}, {{"GR", {3.2, 47.5, 20}}});
        d.Doc.PrepareDocument();
        line->BuildCacheLevel1();
        ASSERT_TRUE(line->CanFindRange());
        double min, max;
        line->FindMinMax(min, max);
        EXPECT_EQ(min, 3.2);
        EXPECT_EQ(max, 47.5);
        // The raw extremes are widened to round bounds: 0 to 50 on a linear track, and the decades
        // 1 to 100 on a log track. This counts as one undoable step.
        line->AutoSetMinMax(true, true);
        EXPECT_EQ(line->Min(), log ? 1.0 : 0.0);
        EXPECT_EQ(line->Max(), log ? 100.0 : 50.0);
        ASSERT_EQ(d.Doc.DoneCount(), 1);
        const QUuid id = line->ID();
        d.Doc.Undo();
        // The curve is looked up again by ID rather than through line, so the check does not rely
        // on that pointer after an undo.
        auto* undone = qobject_cast<TPrintLineSeries*>(d.Doc.FindItem(id));
        ASSERT_NE(undone, nullptr);
        EXPECT_EQ(undone->Min(), 7.0);
        EXPECT_EQ(undone->Max(), 8.0);
        d.Doc.Redo();
        auto* redone = qobject_cast<TPrintLineSeries*>(d.Doc.FindItem(id));
        ASSERT_NE(redone, nullptr);
        EXPECT_EQ(redone->Max(), log ? 100.0 : 50.0);
    }
    // With A set the range is that of A x v + B; without data nothing changes.
    TCurveDoc d;
    TPrintLineSeries* line = d.Line(7, 8);
    // With A = 2 and B = 1, the values 1 and 2 become 3 and 5.
    line->SetDataMultiplier(2);
    line->SetDataOffset(1);
    AddBlock(d.Doc, "SRC", "a", {1, 2}, {{"GR", {1, 2}}});
    line->BuildCacheLevel1();
    double min, max;
    line->FindMinMax(min, max);
    EXPECT_EQ(min, 3.0);
    EXPECT_EQ(max, 5.0);
    TCurveDoc empty;
    TPrintLineSeries* none = empty.Line(7, 8);
    // Without blocks there is no range to find: the old minimum stays and nothing is recorded for
    // undo.
    none->AutoSetMinMax(true, true);
    EXPECT_EQ(none->Min(), 7.0);
    EXPECT_EQ(empty.Doc.DoneCount(), 0);
}

TEST(PrintSeries, SubTickLabelsInTheHeader) {
    TCurveDoc d;
    // Four divisions split the 40 mm track into 10 mm parts, so the inner sub-ticks fall at 20, 30
    // and 40 mm, with values 25, 50 and 75.
    d.Field->SetDecades(4);
    TPrintLineSeries* line = d.Line(0, 100);
    line->SetFlags(line->Flags() | TSeriesFlags{TSeriesFlag::sfSubTicks});
    TRecordingCanvas canvas;
    RenderPages(d.Doc, canvas);
    QStringList texts;
    for (const auto& call : canvas.Of("text", Qt::red)) texts << call.Text;
    // The caption and the two end values come first, then the sub-tick values from left to right.
    EXPECT_EQ(texts, (QStringList{"GR", "0", "100", "25", "50", "75"}));
    std::vector<double> ticks;
    // Only vertical red strokes exactly 4 pixels long count as sub-ticks. Other red lines, such as
    // the curve's header line, are left out.
    for (const auto& call : canvas.Of("line", Qt::red))
        if (call.Points.at(0).x() == call.Points.at(1).x() && std::abs(call.Points.at(1).y() - call.Points.at(0).y()) == 4)
            ticks.push_back(call.Points.at(0).x());
    ASSERT_EQ(ticks.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ticks[size_t(k)], (20 + 10 * k) * ScreenPixelsPerMM, 1);
}

// Curves and data labels store their flags by name, flag n as bit n of the
// set: what files hold keeps its meaning.
TEST(PrintSeries, FlagsAreStoredByName) {
    TCurveDoc d;
    TPrintLineSeries* line = d.Line();
    // A data label keeps its flags in its description, not on the item itself, and is stored
    // through the same flag names.
    auto* label = new TPrintDBLabel(&d.Doc);
    const TSeriesFlags flags{TSeriesFlag::sfSubTicks, TSeriesFlag::sfInverted, TSeriesFlag::sfMinMaxWithCaption};
    line->SetFlags(flags);
    TParamDescr descr = label->Descr();
    descr.Flags = flags;
    label->SetDescr(descr);
    // Reads the flags wherever the item keeps them, so series and labels can be checked the same
    // way.
    auto flagsOf = [](const TPrintItem* item) {
        if (auto* series = qobject_cast<const TPrintSeries*>(item)) return series->Flags();
        return qobject_cast<const TPrintDBLabel*>(item)->Descr().Flags;
    };
    for (TPrintItem* item : std::initializer_list<TPrintItem*>{line, label}) {
        SCOPED_TRACE(item->metaObject()->className());
        const QString text = item->GetAsText();
        EXPECT_TRUE(text.contains("Flags = [sfSubTicks, sfInverted, sfMinMaxWithCaption]")) << text.toStdString();
        // The text is parsed back into a new item, and its flag bits must equal the ones set.
        const std::unique_ptr<TPrintItem> copy = ItemFromText(text);
        ASSERT_TRUE(copy);
        EXPECT_EQ(flagsOf(copy.get()).Bits(), flags.Bits());
    }

    // Every stored name reads as its own flag, and as that one alone.
    const std::pair<const char*, TSeriesFlag> names[] = {
        {"sfLogarithmic", TSeriesFlag::sfLogarithmic},   {"sfSubTicks", TSeriesFlag::sfSubTicks},
        {"sfHideHeader", TSeriesFlag::sfHideHeader},     {"sfInverted", TSeriesFlag::sfInverted},
        {"sfOwnsRender", TSeriesFlag::sfOwnsRender},     {"sfCanSetup", TSeriesFlag::sfCanSetup},
        {"sfNeedCache", TSeriesFlag::sfNeedCache},       {"sfNeedPageCache", TSeriesFlag::sfNeedPageCache},
        {"sfHideMinMax", TSeriesFlag::sfHideMinMax},     {"sfMinMaxWithCaption", TSeriesFlag::sfMinMaxWithCaption},
    };
    for (TPrintItem* item : std::initializer_list<TPrintItem*>{line, label}) {
        const QString text = item->GetAsText();
        for (const auto& [name, flag] : names) {
            // Only the stored list is replaced, with a single name, and the rest of the item text
            // stays the same.
            const QString stored = QString(text).replace("[sfSubTicks, sfInverted, sfMinMaxWithCaption]",
                                                          QStringLiteral("[%1]").arg(QLatin1String(name)));
            const std::unique_ptr<TPrintItem> copy = ItemFromText(stored);
            ASSERT_TRUE(copy) << name;
            // Flag n must read as bit n and nothing else, so renumbering the enum would change the
            // meaning of stored files.
            EXPECT_EQ(flagsOf(copy.get()).Bits(), uint64_t{1} << unsigned(flag))
                << item->metaObject()->className() << " " << name;
        }
    }
}

TEST(PrintSeries, LineDrawingOnARecordingDevice) {
    // Three samples: 0 at 0 m, 50 at 5 m, 100 at 10 m; the track's data area
    // is 100 mm high, the curve spans its 40 mm width.
    struct TCase {
        const char* What;
        std::function<void(TPrintLineSeries&)> Setup;
        std::function<void(const TRecordingCanvas&, const QPolygonF& plain)> Check;
    };
    // Red polylines are the curve itself; the fills below use other colours.
    const auto polylines = [](const TRecordingCanvas& c) { return Polylines(c, Qt::red); };
    const TCase cases[] = {
        {"jagged: the value holds down to the next sample", [](TPrintLineSeries& s) { s.SetJagged(true); },
         [&](const TRecordingCanvas& c, const QPolygonF& plain) {
             const auto lines = polylines(c);
             ASSERT_EQ(lines.size(), 1u);
             // Each step goes across at the previous sample's depth and then down to the next
             // sample, which adds one corner between each pair of samples.
             EXPECT_EQ(lines[0].Points, (QPolygonF{plain[0], QPointF(plain[1].x(), plain[0].y()), plain[1],
                                                   QPointF(plain[2].x(), plain[1].y()), plain[2]}));
         }},
        {"pen width 3 on a bitmap: three one-pixel lines side by side", [](TPrintLineSeries& s) { s.SetPenWidth(3); },
         [&](const TRecordingCanvas& c, const QPolygonF& plain) {
             const auto lines = polylines(c);
             ASSERT_EQ(lines.size(), 3u);
             for (int k = 0; k < 3; ++k) {
                 // On a pixel device, the thick pen is replaced by copies shifted 0, 1 and 2
                 // pixels right, each at most one pixel wide.
                 EXPECT_EQ(lines[size_t(k)].Points, plain.translated(k, 0));
                 EXPECT_LE(lines[size_t(k)].PenWidth, 1);
             }
         }},
        {"crop at 20 hides what lies left of 20", [](TPrintLineSeries& s) { s.SetCropValue(20); },
         [&](const TRecordingCanvas& c, const QPolygonF&) {
             const auto lines = polylines(c);
             ASSERT_EQ(lines.size(), 1u);
             // 20 on 0..100 is a fifth of the 40 mm track, so the clip starts 8 mm in, at 18 mm.
             // The +1 and the 1.5 tolerance absorb pixel rounding.
             EXPECT_NEAR(lines[0].Clip.left(), (10 + 8) * ScreenPixelsPerMM + 1, 1.5);
         }},
        {"a crop equal to Min crops nothing", [](TPrintLineSeries& s) { s.SetCropValue(0); },
         [&](const TRecordingCanvas& c, const QPolygonF&) {
             const auto lines = polylines(c);
             ASSERT_EQ(lines.size(), 1u);
             // A crop at the minimum leaves the clip at the track's left edge of 10 mm.
             EXPECT_NEAR(lines[0].Clip.left(), 10 * ScreenPixelsPerMM + 1, 1.5);
         }},
        {"fills towards the low and the high edge",
         [](TPrintLineSeries& s) {
             s.SetBrushStyle(TBrush::bsSolid);
             s.SetBrushColor(clYellow);
             s.SetMaxBrushStyle(TBrush::bsSolid);
             s.SetMaxBrushColor(clAqua);
         },
         [&](const TRecordingCanvas& c, const QPolygonF& plain) {
             // clAqua is recorded as Qt::cyan. The low fill must reach the left edge at 10 mm from
             // both the first and last depths and pass through the middle sample. The high fill
             // must reach the right edge at 50 mm.
             const auto low = c.Of("path", Qt::yellow), high = c.Of("path", Qt::cyan);
             ASSERT_EQ(low.size(), 1u);
             ASSERT_EQ(high.size(), 1u);
             const double lowX = Round(10 * ScreenPixelsPerMM), highX = Round(50 * ScreenPixelsPerMM);
             EXPECT_TRUE(low[0].Points.contains(QPointF(lowX, plain[0].y())));
             EXPECT_TRUE(low[0].Points.contains(QPointF(lowX, plain[2].y())));
             EXPECT_TRUE(low[0].Points.contains(plain[1]));
             EXPECT_TRUE(high[0].Points.contains(QPointF(highX, plain[2].y())));
         }},
    };
    // A plain curve is drawn first, and its points serve as the reference for every case.
    QPolygonF plain;
    {
        TCurveDoc d;
        d.Line();
        AddBlock(d.Doc, "SRC", "a", {0, 5, 10}, {{"GR", {0, 50, 100}}});
        TRecordingCanvas canvas;
        RenderPages(d.Doc, canvas);
        const auto lines = polylines(canvas);
        ASSERT_EQ(lines.size(), 1u);
        plain = lines[0].Points;
        ASSERT_EQ(plain.size(), 3);
        const double top = d.Field->ClientRect().top();
        // Value 50 on 0..100 lies at 30 mm across, and 5 m at 0.1 m/mm lies 50 mm below the data
        // top. Both are rounded to whole pixels.
        EXPECT_EQ(plain[1], QPointF(Round(30 * ScreenPixelsPerMM), Round((top + 50) * ScreenPixelsPerMM)));
        EXPECT_TRUE(canvas.Of("path", Qt::red).empty()) << "no fill without a brush";
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TCurveDoc d;
        c.Setup(*d.Line());
        AddBlock(d.Doc, "SRC", "a", {0, 5, 10}, {{"GR", {0, 50, 100}}});
        TRecordingCanvas canvas;
        RenderPages(d.Doc, canvas);
        c.Check(canvas, plain);
    }
}

namespace {
struct TMarkFixture {
    // 101 samples, 0.1 m apart, hold values 0 to 100, so the value equals ten times the depth. The
    // view is shown and exposed, marked changed and repainted, so that its device projections are
    // valid before any click.
    TMarkFixture() {
        Line = Doc.Line();
        ID = Line->ID();
        AddBlock(Doc.Doc, "SRC", "a", Sequence(0, 0.1, 101), {{"GR", Sequence(0, 1, 101)}});
        View.resize(500, 600);
        View.SetMainView(true);
        View.SetDocument(&Doc.Doc);
        View.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&View));
        Doc.Doc.Changed(dcContents);
        View.repaint();
    }
    // Detaches the document from the view before the members are destroyed.
    ~TMarkFixture() { View.SetDocument(nullptr); }
    // Looks the curve up again by ID instead of using Line, for checks made after actions that go
    // through the document.
    TPrintLineSeries* Curve() { return qobject_cast<TPrintLineSeries*>(Doc.Doc.FindItem(ID)); }
    // Turns document millimetres into view pixels through the view's own device, so clicks land
    // where the view draws.
    QPoint At(double x, double y) const { return View.Device().AbsPrj(x, y); }
    TCurveDoc Doc;
    TPrintLineSeries* Line;
    QUuid ID;
    TSketchView View;
};

struct TMarkState {
    double X, Y;
    bool Up;
    // The defaulted equality lets whole lists of marks be compared in one expectation.
    bool operator==(const TMarkState&) const = default;
};
std::vector<TMarkState> MarkStates(const TPrintLineSeries& line) {
    std::vector<TMarkState> states;
    for (int i = 0; i < line.Marks().Count(); ++i) {
        const TPrintMark* m = line.Marks().GetMark(i);
        states.push_back({m->X(), m->Y(), m->Up()});
    }
    return states;
}
}  // namespace

TEST(PrintSeries, MarksSetDeletedUndoneAndRedone) {
    TMarkFixture f;
    (new TPrintSetMarkAction(f.Line, 10, 1, true))->Finish();
    (new TPrintSetMarkAction(f.Line, 20, 2, false))->Finish();
    EXPECT_EQ(f.Doc.Doc.LastDone()->GetName(), "Добавить отметку");
    (new TPrintDeleteMarkAction(f.Line, f.Line->Marks().GetMark(0)))->Finish();
    EXPECT_EQ(f.Doc.Doc.LastDone()->GetName(), "Удалить отметку");
    EXPECT_EQ(MarkStates(*f.Line), (std::vector<TMarkState>{{20, 2, false}}));
    f.Doc.Doc.Undo();
    EXPECT_EQ(MarkStates(*f.Line), (std::vector<TMarkState>{{10, 1, true}, {20, 2, false}})) << "back at its place";
    // The two further undos take back both creations, which empties the list; three redos then
    // replay add, add and delete.
    f.Doc.Doc.Undo();
    f.Doc.Doc.Undo();
    EXPECT_TRUE(MarkStates(*f.Line).empty());
    f.Doc.Doc.Redo();
    f.Doc.Doc.Redo();
    f.Doc.Doc.Redo();
    EXPECT_EQ(MarkStates(*f.Line), (std::vector<TMarkState>{{20, 2, false}}));

    // Marks dropped by a reload are not hit by old actions.
    f.Doc.Doc.SetLoading(true);
    f.Doc.Doc.SetLoading(false);
    EXPECT_TRUE(MarkStates(*f.Line).empty()) << "new data from the plug-ins drop the marks";
    // This mark is added directly, not through an action, so no undo touches it.
    TPrintMark* other = f.Line->Marks().AddMark();
    other->SetX(55);
    other->SetY(5.5);
    f.Doc.Doc.Undo();  // the deleted first mark comes back at its place
    EXPECT_EQ(MarkStates(*f.Line), (std::vector<TMarkState>{{10, 1, true}, {55, 5.5, false}}));
    f.Doc.Doc.Undo();  // the second mark's creation: that mark is gone, the other stays
    EXPECT_EQ(MarkStates(*f.Line), (std::vector<TMarkState>{{10, 1, true}, {55, 5.5, false}}));
}

TEST(PrintSeries, MarksWithTheMouse) {
    TMarkFixture f;
    // With A = 2 and B = 1, the value 50 at 5 m shows as 101. That is the middle of 1..201, which
    // places the curve at 30 mm.
    f.Line->SetDataMultiplier(2);
    f.Line->SetDataOffset(1);
    f.Line->SetMin(1);
    f.Line->SetMax(201);
    f.Doc.Doc.Changed(dcContents);
    f.View.repaint();
    // A click 1 mm right of the curve at 5 m (value 50: A x 50 + B = 101, the middle of the track).
    // Just above 5 m, so that the nearest sample below the point is the one at 5 m.
    const double y = f.Doc.Field->PrjVertValueToMM(5) - 0.3;
    const QPoint click = f.At(31, y);
    EXPECT_EQ(f.Doc.Field->GetUserAction(&f.View, click.x(), click.y(), {}), (TPrintEditActions{saMark}));
    QTest::mouseClick(&f.View, Qt::LeftButton, {}, click);
    TPrintLineSeries* line = f.Curve();
    ASSERT_EQ(line->Marks().Count(), 1);
    const TPrintMark* mark = line->Marks().GetMark(0);
    // The mark keeps the raw value of 50 and the depth of 5 m. Only its text shows the transformed
    // value.
    EXPECT_EQ(mark->X(), 50.0);
    EXPECT_NEAR(mark->Y(), 5, 1e-9);
    EXPECT_TRUE(mark->Up()) << "the label goes right, away from the curve";
    EXPECT_EQ(line->MarkText(*mark), "101");
    f.View.repaint();

    // The label is found where it is drawn.
    const QRectF label = line->MarkLabelRect(f.View.Device(), *mark);
    const QPoint inside = f.At(label.center().x(), label.center().y());
    EXPECT_EQ(line->GetMarkIndex(f.View.Device(), inside.x(), inside.y()), 0);
    // A point 2 mm below the label's bottom edge, at the same x, hits no label.
    EXPECT_EQ(line->GetMarkIndex(f.View.Device(), inside.x(), f.At(0, label.bottom() + 2).y()), -1);
    EXPECT_EQ(f.Doc.Field->GetUserAction(&f.View, inside.x(), inside.y(), {}), (TPrintEditActions{saDelete}));
    QTest::mouseClick(&f.View, Qt::LeftButton, {}, inside);
    EXPECT_EQ(f.Curve()->Marks().Count(), 0);
    // One step for the mark's creation and one for its deletion.
    EXPECT_EQ(f.Doc.Doc.DoneCount(), 2);

    // Far from the curve, or with Ctrl, a click sets nothing; Shift is loose.
    const QPoint far = f.At(45, y);
    // 45 mm is 14 mm right of the curve: too far for the track to offer a mark. With Shift the
    // curve still offers one there, while Ctrl suppresses any action even on the curve.
    EXPECT_TRUE(f.Doc.Field->GetUserAction(&f.View, far.x(), far.y(), {}).Contains(saNone));
    EXPECT_EQ(f.Curve()->GetUserAction(&f.View, far.x(), far.y(), Qt::ShiftModifier), (TPrintEditActions{saMark}));
    EXPECT_TRUE(f.Curve()->GetUserAction(&f.View, click.x(), click.y(), Qt::ControlModifier).Empty());
}

TEST(PrintSeries, DigitalRows) {
    struct TCase {
        const char* What;
        bool ByChanging;
        double Step;
        std::vector<double> Index, Values;
        std::vector<int> Rows;
    };
    // 71 depths from 1000 to 1035 m, 0.5 m apart, so row i lies at 1000 + i / 2.
    const std::vector<double> depths = Sequence(1000, 0.5, 71);
    const TCase cases[] = {
        {"by step: 1000 itself is skipped", false, 10, depths, depths, {20, 40, 60}},
        {"by change", true, 2, {1, 2, 3, 4, 5, 6, 7}, {1, 1.5, 2, 5, 5.2, 9, 20}, {2, 3, 5, 6}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // The document reaches one unit beyond both ends of the index, so every row lies on the
        // page.
        TCurveDoc d(c.Index.back() + 1, 0.1, c.Index.front() - 1);
        auto* digital = new TPrintDigitalSeries(d.Field);
        digital->SetSourceID("SRC");
        digital->SetGID("GR");
        digital->SetByChanging(c.ByChanging);
        digital->SetStep(c.Step);
        AddBlock(d.Doc, "SRC", "a", c.Index, {{"GR", c.Values}});
        TRecordingCanvas canvas;
        RenderPages(d.Doc, canvas);
        ASSERT_FALSE(digital->PageCache().empty());
        std::vector<int> rows;
        // Each entry of the first page's list stands for one chosen row, identified by its
        // StartIndex.
        for (const TSeriesCacheEntry& e : digital->PageCache()[0]) rows.push_back(e.StartIndex);
        EXPECT_EQ(rows, c.Rows);
    }
}

TEST(PrintSeries, DigitalLabelsDoNotCollide) {
    // At 1 m/mm, rows 0.5 m apart and a step of 1 m place the chosen labels 1 mm apart on paper.
    TCurveDoc d(1040, 1, 990);
    auto* digital = new TPrintDigitalSeries(d.Field);
    digital->SetSourceID("SRC");
    digital->SetGID("GR");
    digital->SetStep(1);
    digital->SetUnits(" m");
    digital->SetPrecision(1);
    AddBlock(d.Doc, "SRC", "a", Sequence(1000, 0.5, 41), {{"GR", Sequence(1000, 0.5, 41)}});
    TRecordingCanvas canvas;
    RenderPages(d.Doc, canvas);
    std::vector<double> ys;
    for (const auto& call : canvas.Calls)
        if (call.Kind == "text" && call.Text.endsWith(" m") && call.Color == Qt::black) ys.push_back(call.Points[0].y());
    ASSERT_FALSE(digital->PageCache().empty());
    const int chosen = int(digital->PageCache()[0].size());
    // 41 samples from 1000 to 1020 m give the 20 rows from 1001 to 1020; as in the cases above,
    // the first depth itself is not chosen.
    ASSERT_EQ(chosen, 20);
    ASSERT_GE(ys.size(), 2u);
    EXPECT_LT(int(ys.size()), chosen) << "labels 1 mm apart cannot all be written";
    const int height = TBitmapDevice().TextHeight(*digital->Font(), "0.#");
    // The height is halved by integer division before doubling, so for an odd height the required
    // gap is one pixel less than that height.
    for (size_t i = 1; i < ys.size(); ++i) EXPECT_GE(ys[i] - ys[i - 1], 2 * (height / 2)) << i;
}

TEST(PrintSeries, AutomaticCommentTemplates) {
    TCurveDoc d(10, 0.1);
    // Two event rows at 2 and 6 m, each with a BIT text and a DEPTH text.
    TDataBlock* block = AddBlock(d.Doc, "SYS", "Events", {2, 6}, {});
    for (const auto& [id, texts] : std::vector<std::pair<QString, QStringList>>{
             {"BIT", {"PDC", "Шарошка"}}, {"DEPTH", {"1200", "1350"}}}) {
        auto column = std::make_unique<TStringDataSegment>(id);
        for (const QString& t : texts) column->AddData(t);
        block->AddSegment(std::move(column));
    }
    auto* comments = new TPrintAutoCommentSeries(d.Field);
    comments->SetSourceID("SYS");
    comments->SetBlockName("Events");
    comments->SetOffset(2);
    struct TCase {
        QString Text;
        QStringList Expected;
    };
    const TCase cases[] = {
        {"Долото {~BIT} на {~ DEPTH } м", {"Долото PDC на 1200 м", "Долото Шарошка на 1350 м"}},
        {"{~BIT}/{~NONE}!", {"PDC/!", "Шарошка/!"}},
        {"{~BIT} и {~DEPTH", {"PDC и {~DEPTH", "Шарошка и {~DEPTH"}},
        {"без полей", {"без полей", "без полей"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        comments->SetText(c.Text);
        TRecordingCanvas canvas;
        RenderPages(d.Doc, canvas);
        // Two event rows give the indexes 0 and 1, which the display texts are read by.
        EXPECT_EQ(comments->Max(), comments->Min() + 1);
        EXPECT_EQ((QStringList{comments->GetDisplayText(0), comments->GetDisplayText(1)}), c.Expected);
        EXPECT_EQ(TextLines(canvas), c.Expected);
    }
    // Several lines go down, one text height apart; nothing without the table.
    comments->SetText("{~BIT}\n{~DEPTH}");
    TRecordingCanvas lines;
    RenderPages(d.Doc, lines);
    std::vector<QPointF> at;
    for (const auto& call : lines.Calls)
        if (call.Kind == "text" && (call.Text == "PDC" || call.Text == "1200")) at.push_back(call.Points[0]);
    EXPECT_EQ(TextLines(lines), (QStringList{"PDC", "1200", "Шарошка", "1350"}));
    ASSERT_EQ(at.size(), 2u);
    // The second line keeps the first line's x and lies below it.
    EXPECT_EQ(at[0].x(), at[1].x());
    EXPECT_GT(at[1].y(), at[0].y());
    comments->SetBlockName("Missing");
    TRecordingCanvas none;
    RenderPages(d.Doc, none);
    // Without the named table nothing is written in the track at all, not even a header text.
    EXPECT_EQ(std::count_if(none.Calls.begin(), none.Calls.end(), [](const auto& c) { return c.Kind == "text"; }), 0);
}
