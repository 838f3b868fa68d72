/*
 * Builds a chart in code, writes it to component text, reads that text into a fresh chart and
 * checks that the copy has the same properties, writes the same text back and paints the same
 * picture. Build sets up the chart, its table, fields, scales and series. Fill looks the table up
 * by name, so it works on both the chart built in code and the chart read from text. The last two
 * tests check single properties the same way: a fixed-size scale's pixels per value, and whether a
 * field follows its chart's colour.
 */
#include "ChartTestSupport.h"
#include "ComponentStreaming.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <cmath>

namespace {
// A chart of two fields with their scales, a grid, two series over a table the chart owns.
void Build(TGraphion& c) {
    c.SetName("Chart1");
    c.SetCaption("Drilling");
    c.resize(640, 420);
    // The table's parent is the chart, so it is written out with the chart and the series can
    // refer to it by name in the text.
    auto* table = new TMemChartTable(&c);
    table->SetName("Table1");
    table->SetCapacity(500);
    table->AddArray("t");
    table->AddArray("hook");
    // The third array is known by the number 7 rather than a name; the second series refers to it
    // with an integer FID, and the copy is checked to keep that integer.
    table->AddArray(7);
    TChartField* a = c.Fields().Add();
    TChartField* b = c.Fields().Add();
    a->SetCaption("Loads");
    b->SetCaption("Speeds");
    TScale* hook = a->Scales().Add();
    hook->SetCaption("Hook");
    // The limits are set before the visible range, and the range 0..250 lies inside the limits
    // -50..500.
    hook->SetLimits(-50, 500, false);
    hook->SetMinMax(0, 250);
    hook->SetPenColor(Qt::darkBlue);
    TScale* rpm = b->Scales().Add();
    rpm->SetStepType(sttFixed);
    rpm->SetStep(25);
    rpm->SetInverted(true);
    // The second field draws its grid, and its sub-grid, from its scale at index 0.
    b->SetGridInd(0);
    b->SetShowSubGrid(true);
    b->SetGridPen(QPen(Qt::gray, 1));
    c.XScale()->SetLimits(0, 1000, false);
    c.XScale()->SetMinMax(100, 400);
    c.XScale()->SetCaption("Time");
    for (int field = 0; field < 2; ++field) {
        auto* s = new TRLineSeries(&c);
        s->SetName(QStringLiteral("Series%1").arg(field + 1));
        s->SetFieldInd(field);
        s->SetScaleInd(0);
        c.InsertSeries(s);
        s->SetTable(table);
        s->SetFID(field == 0 ? QVariant("hook") : QVariant(7));
        s->SetFXID("t");
        s->SetPen(QPen(field == 0 ? Qt::red : Qt::darkGreen, 2));
        s->SetCaption(field == 0 ? "Hook load" : "Rotary");
    }
}

void Fill(TGraphion& c) {
    // An ASSERT inside this void helper only leaves Fill, not the calling test; the test then goes
    // on with an empty chart, and its later checks fail instead.
    auto* table = c.FindComponentAs<TMemChartTable>("Table1");
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 500; ++i) {
        table->AddRow();
        // Column 0 holds x = 0..499; column 1 is a sine wave between 20 and 220, and column 2 a
        // cosine wave between 20 and 80.
        table->Arrays().Items(0)->SetLastValue(i);
        table->Arrays().Items(1)->SetLastValue(120 + 100 * std::sin(i * 0.05));
        table->Arrays().Items(2)->SetLastValue(50 + 30 * std::cos(i * 0.03));
    }
}

QImage Shot(TGraphion& c) {
    // The chart is shown before it is grabbed, so that it is laid out at its size first.
    c.show();
    return c.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(TGraphion, ChartSavedToComponentTextReadsBackAndPaintsTheSameImage) {
    TGraphion original;
    Build(original);
    Fill(original);
    const QString text = WriteComponentToText(&original);
    EXPECT_TRUE(text.contains("object Chart1: TGraphion"));
    EXPECT_TRUE(text.contains("object Series1: TRLineSeries"));
    EXPECT_TRUE(text.contains("Table = Table1"));

    TGraphion copy;
    ReadComponentFromText(text, &copy);
    copy.resize(original.size());
    // The copy is filled the same way as the original, so both charts plot the same rows before
    // their pictures are compared.
    Fill(copy);
    ASSERT_EQ(copy.Fields().Count(), 2);
    ASSERT_EQ(copy.GetSeriesCount(), 2);
    EXPECT_EQ(copy.Fields().Items(1)->GridIndex(), 0);
    EXPECT_TRUE(copy.Fields().Items(1)->Scales().Items(0)->Inverted());
    EXPECT_EQ(copy.XScale()->Min(), 100);
    EXPECT_EQ(copy.GetSeries(1)->ID().toInt(), 7);
    // Writing the copy must give the original text exactly; the comparison uses std::string so
    // that a mismatch prints both texts.
    EXPECT_EQ(WriteComponentToText(&copy).toStdString(), text.toStdString());

    const QImage a = Shot(original), b = Shot(copy);
    EXPECT_TRUE(a == b);
    // Something was drawn: both series colours show.
    int red = 0, green = 0;
    // Only pixels that exactly equal a series pen colour are counted; more than 100 of each shows
    // that both lines were painted.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            red += a.pixelColor(x, y) == QColor(Qt::red);
            green += a.pixelColor(x, y) == QColor(Qt::darkGreen);
        }
    EXPECT_GT(red, 100);
    EXPECT_GT(green, 100);
}

TEST(TScale, AFixedSizeScaleComesBackAtItsOwnPixelsPerValue) {
    TGraphion original;
    original.SetName("Chart1");
    original.resize(500, 400);
    original.show();
    TScale* s = original.Fields().Add()->Scales().Add();
    s->SetStepType(sttFixedSize);
    s->SetPixPerVal(3);
    const QString text = WriteComponentToText(&original);
    EXPECT_TRUE(text.contains("PixPerVal = 3.0")) << text.toStdString();
    TGraphion copy;
    ReadComponentFromText(text, &copy);
    copy.resize(500, 400);
    copy.show();
    TScale* back = copy.Fields().Items(0)->Scales().Items(0);
    EXPECT_EQ(back->StepType(), sttFixedSize);
    EXPECT_DOUBLE_EQ(back->PixPerValD(), 3);
    // the range follows the strip at those pixels per value
    const int usable = back->Length() - back->Offset() - back->BackOffset() - 1;
    EXPECT_NEAR(back->Max() - back->Min(), usable / 3.0, 1e-9);
}

// A field takes its chart's colour, now and when it changes, until it is
// given one of its own; only an own colour is stored, and both come back.
TEST(TChartField, FollowsTheChartsColourUnlessItHasItsOwn) {
    TGraphion original;
    original.SetName("Chart1");
    original.SetColor(clCream);
    TChartField* follows = original.Fields().Add();
    TChartField* own = original.Fields().Add();
    own->SetColorValue(clYellow);
    EXPECT_EQ(follows->ColorValue(), clCream);
    original.SetColor(clSkyBlue);
    EXPECT_TRUE(follows->ParentColor());
    EXPECT_EQ(follows->ColorValue(), clSkyBlue);
    EXPECT_EQ(follows->Client()->Color(), ColorToQColor(clSkyBlue)) << "the plot area paints in it";
    EXPECT_FALSE(own->ParentColor());
    EXPECT_EQ(own->ColorValue(), clYellow);

    const QString text = WriteComponentToText(&original);
    // The chart's own and the field's.
    EXPECT_EQ(text.count("ParentColor = False"), 2) << text.toStdString();
    // The following field has no own colour, so only the field with an own colour writes a Color
    // entry.
    EXPECT_EQ(text.count("Color = clYellow"), 1) << text.toStdString();
    TGraphion copy;
    ReadComponentFromText(text, &copy);
    ASSERT_EQ(copy.Fields().Count(), 2);
    EXPECT_EQ(copy.Fields().Items(0)->ColorValue(), clSkyBlue);
    EXPECT_EQ(copy.Fields().Items(1)->ColorValue(), clYellow);
    EXPECT_EQ(WriteComponentToText(&copy), text);

    // A field stored with a colour by an earlier version keeps it.
    QString earlier = text;
    // Drops the ParentColor = False line that comes right after the field's Color line and keeps
    // the Color line; the optional carriage return lets this match text with either line end.
    earlier.replace(QRegularExpression(QStringLiteral("(Color = clYellow\\r?\\n)\\s*ParentColor = False\\r?\\n")),
                    QStringLiteral("\\1"));
    // This check fails if the writer does not put ParentColor right after Color, because then the
    // replace found nothing.
    ASSERT_NE(earlier, text);
    TGraphion old;
    ReadComponentFromText(earlier, &old);
    // Changing the chart's colour after reading shows the difference: a field read with only a
    // Color entry keeps it, and the other field follows the chart.
    old.SetColor(clWhite);
    EXPECT_EQ(old.Fields().Items(1)->ColorValue(), clYellow);
    EXPECT_EQ(old.Fields().Items(0)->ColorValue(), clWhite);
    // Given back to its chart, it takes the chart's.
    old.Fields().Items(1)->SetParentColor(true);
    EXPECT_EQ(old.Fields().Items(1)->ColorValue(), clWhite);
}
}  // namespace
