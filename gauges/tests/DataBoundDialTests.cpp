// The data-bound dial: binding to the secondary streams, the newest sample,
// the well change, the style and the setup dialog through the scripted UI.
#include "DebugOutput.h"
#include "EditControls.h"
#include "Exceptions.h"
#include "ExtControls.h"
#include "Messages.h"
#include "ModalDialogs.h"
#include "Numfield.h"
#include "TestSupport.h"
#include "UIServices.h"
#include "WKConsts.h"
#include "WKServices.h"
#include "GaugeBusTest.h"
#include "dlg_SetupSmoothGauge.h"
#include "fr_Align.h"
#include "fr_ExtGaugeSetup.h"

#include <QComboBox>
#include <QDir>
#include <QTest>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

// Builds a gauge with animation off, tied to the fixture's sensor GID and the given stream ID, and
// binds it, so callers get a gauge already fed by the bus streams.
std::unique_ptr<TWKSmoothGauge> Gauge(const QString& streamID) {
    auto g = std::make_unique<TWKSmoothGauge>();
    g->SetAnimation(false);
    g->Sensor()->SetGID(GaugeBusTest::Gid);
    g->Sensor()->SetStreamID(streamID);
    g->BindData();
    return g;
}

// A value-changed handler that fails, as a broken form script would.
class TFailingHandler : public QObject {
    Q_OBJECT
public:
    // Called by name through TMethod as a gauge's OnValueChanged handler.
    Q_INVOKABLE void Boom(QObject*, double) { throw Exception(QStringLiteral("boom")); }
};

using DataBoundDial = GaugeBusTest;

// A new gauge adds exactly one listener and starts with two empty 0..0 sections in distinct
// colours, no threshold span and style 0.
TEST_F(DataBoundDial, FreshGaugeHasTwoEmptySectionsNoSpanAndListens) {
    const int before = SecondaryServices->Notifier()->Count();
    {
        TWKSmoothGauge g;
        EXPECT_EQ(SecondaryServices->Notifier()->Count(), before + 1);
        ASSERT_EQ(g.Sections()->Count(), 2);
        const TColor colours[2] = {TColor(0x008000), TColor(0x0000FF)};
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(g.Sections()->Items(i)->StartValue(), 0);
            EXPECT_EQ(g.Sections()->Items(i)->EndValue(), 0);
            EXPECT_EQ(g.Sections()->Items(i)->Color(), colours[i]);
        }
        EXPECT_EQ(g.Arc()->Threshold()->Span(), 0);
        EXPECT_EQ(g.GetStyle(), 0);
        EXPECT_EQ(g.Arc()->Color(), TColor(0xFFEFE3)) << "not the own palette of style 0";
    }
    // Sent after the gauge's scope has ended, this binding notification must reach no destroyed
    // gauge.
    SecondaryServices->NotifyServices(seBindStreams, nullptr);
}

TEST_F(DataBoundDial, BindsByStreamIDOrThroughTheAcquisitionStreams) {
    struct TCase {
        const char* What;
        const char* StreamID;
        bool AcquisitionProgram;
        int Stream;  // 0 none, 1 Time1s.1001, 2 Depth.1001
        int GID;
    };
    const TCase cases[] = {
        {"empty ID: by GID in the SrcTime streams", "", false, 1, Gid},
        {"exact ID", "Depth.1001", false, 2, Gid},
        {"acquisition program ignores the ID", "Depth.1001", true, 1, Gid},
        {"missing stream", "Depth.9999", false, 0, Gid},
        {"stream without the sensor", "Depth.1001", false, 0, 77},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // The executable path decides whether the gauge acts as in the acquisition program, which
        // binds by GID to the SrcTime streams and ignores the stream ID.
        InitWKConsts({}, BinDir() + (c.AcquisitionProgram ? QStringLiteral("/Boremont2") : QStringLiteral("/Welvista2")));
        auto g = Gauge(QString::fromUtf8(c.StreamID));
        // The GID is changed after Gauge() has bound, so the explicit seBindStreams is the binding
        // under test; GID 77 finds no sensor in Depth.1001.
        g->Sensor()->SetGID(c.GID);
        g->Notify(seBindStreams, &SecondaryServices->Streams());
        TSensorDataArray* expected = c.Stream == 1 ? Time->GetSensor(GaugeBusTest::Gid) : c.Stream == 2 ? Depth->GetSensor(GaugeBusTest::Gid) : nullptr;
        EXPECT_EQ(g->Sensor()->YData(), expected);
    }
}

TEST_F(DataBoundDial, ShowsOnlyAUsableNewestSample) {
    auto g = Gauge(QStringLiteral("Time1s.1001"));
    g->Notify(sePostData, nullptr);  // no records yet
    EXPECT_EQ(g->Value(), 0);
    struct TCase {
        const char* What;
        double Value;
        TSensorState State;
        double Shown;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The cases run in order and build on one another: once 42 shows, error, empty and NaN samples
    // all leave 42, and a fixed-state 30 replaces it.
    const TCase cases[] = {
        {"normal", 42, ssNormal, 42},   {"error keeps the needle", 60, ssError, 42},
        {"empty keeps it", 61, ssEmpty, 42}, {"NaN keeps it", nan, ssNormal, 42},
        {"fixed is usable", 30, ssFixed, 30},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Push(Time, c.Value, c.State);
        SecondaryServices->NotifyServices(sePostData, nullptr);
        EXPECT_EQ(g->Value(), c.Shown);
    }
}

TEST_F(DataBoundDial, WellChangeRewritesTheSuffixButKeepsAnEmptyID) {
    auto g = Gauge(QStringLiteral("Time1s.1001"));
    // The message carries the new well number; the gauge swaps the ID's suffix, Time1s.1001 to
    // Time1s.1002, and rebinds to the second well's time stream.
    SendWKMessage(g.get(), WM_WELLCHANGED, {}, QStringLiteral("1002"));
    EXPECT_EQ(g->Sensor()->StreamID(), QStringLiteral("Time1s.1002"));
    EXPECT_EQ(g->Sensor()->YData(), Time2->GetSensor(GaugeBusTest::Gid));

    auto bySource = Gauge(QString());
    // An empty stream ID stays empty across the well change, yet the gauge remains bound through
    // its GID.
    SendWKMessage(bySource.get(), WM_WELLCHANGED, {}, QStringLiteral("1002"));
    EXPECT_EQ(bySource->Sensor()->StreamID(), QString());
    EXPECT_NE(bySource->Sensor()->YData(), nullptr);
}

TEST_F(DataBoundDial, AFailingGaugeDoesNotStopTheBus) {
    TDebugOutputCapture capture;
    TFailingHandler handler;
    auto failing = Gauge(QStringLiteral("Time1s.1001"));
    // Both gauges read one stream; the failing handler throws during the post-data pass, yet the
    // healthy gauge must still get 12, and the failure must appear as a debug line naming
    // OnPostData.
    failing->SetOnValueChanged(TMethod{&handler, "Boom"});
    auto healthy = Gauge(QStringLiteral("Time1s.1001"));
    Push(Time, 12);
    SecondaryServices->NotifyServices(sePostData, nullptr);
    EXPECT_EQ(healthy->Value(), 12);
    EXPECT_TRUE(capture.Contains(QStringLiteral("TWKSmoothGauge.OnPostData: boom")));
}

TEST_F(DataBoundDial, StyleZeroIsTheOwnPaletteAndNIsStyleNMinusOne) {
    TWKSmoothGauge g;
    // Per the test name, style N selects component style N - 1, so 5 must give tsOffice2007Luna.
    g.SetStyle(5);
    EXPECT_EQ(g.GetComponentStyle(), tsOffice2007Luna);
    EXPECT_EQ(g.GetStyle(), 5);
    // The arc is blackened first, so the checks below prove that SetStyle(0) repaints it from the
    // gauge's own palette.
    g.Arc()->SetColor(clBlack);
    g.SetStyle(0);
    EXPECT_EQ(g.GetStyle(), 0);
    EXPECT_EQ(g.Arc()->Color(), TColor(0xFFEFE3));
    EXPECT_EQ(g.Needle()->OuterCenterColor(), TColor(0xFFD1AD));
    EXPECT_EQ(g.DivisionColor(), TColor(0x962D00));
    EXPECT_EQ(g.ValueFont()->Color(), TColor(0x962D00));
    // Values outside the 25 choices the setup combo offers, here -1 and 25, fall back to style 0.
    for (int bad : {-1, 25}) {
        g.SetStyle(bad);
        EXPECT_EQ(g.GetStyle(), 0);
    }
}

TEST_F(DataBoundDial, SetupRefusesARangeWithoutWidthAndAppliesAGoodOne) {
    auto g = Gauge(QStringLiteral("Time1s.1001"));
    g->SetStyle(5);
    // The first pass sets an empty range, 50 to 50; OK must show the refusal message and leave the
    // dialog without mrOk, so only Cancel closes it.
    UI->ScriptDialogOnce(QStringLiteral("TdlgSetupSmoothGauge"), [this](QObject* d) {
        auto* dlg = qobject_cast<TdlgSetupSmoothGauge*>(d);
        EXPECT_TRUE(dlg->frAlign->isVisibleTo(dlg));
        EXPECT_EQ(dlg->frExtGaugeSetup->cbStyle->currentIndex(), 5);
        EXPECT_EQ(dlg->frExtGaugeSetup->cbStyle->count(), 25);
        dlg->Descr.StreamID = QStringLiteral("Depth.1001");
        dlg->Descr.Name = QStringLiteral("Обороты");
        dlg->frExtGaugeSetup->neMin->SetValue(50);
        dlg->frExtGaugeSetup->neMax->SetValue(50);
        dlg->frExtGaugeSetup->neS1Max->SetValue(20);
        dlg->frExtGaugeSetup->cbStyle->setCurrentIndex(0);
        dlg->OKBtn->click();
        EXPECT_EQ(UI->Messages, QStringList{QStringLiteral("Минимальное значение шкалы должно быть меньше максимального")});
        EXPECT_NE(DialogResult(*dlg), int(mrOk));
        dlg->CancelBtn->click();
        return DialogResult(*dlg);
    });
    // Nothing from the cancelled dialog reached the gauge: the default 0..100 scale, section 1,
    // style 5 and the stream ID are unchanged.
    g->Setup();
    EXPECT_EQ(g->MinimumValue(), 0);
    EXPECT_EQ(g->MaximumValue(), 100);
    EXPECT_EQ(g->Sections()->Items(0)->EndValue(), 0);
    EXPECT_EQ(g->GetStyle(), 5);
    EXPECT_EQ(g->Sensor()->StreamID(), QStringLiteral("Time1s.1001"));

    // A valid 10..200 scale with section 2 at 150..200 of the second type, read back as stBorder;
    // the caption comes from the name edit, and the new stream ID rebinds the gauge to Depth.
    UI->ScriptDialogOnce(QStringLiteral("TdlgSetupSmoothGauge"), [](QObject* d) {
        auto* dlg = qobject_cast<TdlgSetupSmoothGauge*>(d);
        dlg->Descr.StreamID = QStringLiteral("Depth.1001");
        dlg->frExtGaugeSetup->neMin->SetValue(10);
        dlg->frExtGaugeSetup->neMax->SetValue(200);
        dlg->frExtGaugeSetup->neS2Min->SetValue(150);
        dlg->frExtGaugeSetup->neS2Max->SetValue(200);
        dlg->frExtGaugeSetup->rgS2Type->SetItemIndex(1);
        dlg->frExtGaugeSetup->leName->setText(QStringLiteral("Ротор"));
        dlg->frExtGaugeSetup->cbStyle->setCurrentIndex(0);
        dlg->OKBtn->click();
        return DialogResult(*dlg);
    });
    g->Setup();
    EXPECT_EQ(g->MinimumValue(), 10);
    EXPECT_EQ(g->MaximumValue(), 200);
    EXPECT_EQ(g->Sections()->Items(1)->StartValue(), 150);
    EXPECT_EQ(g->Sections()->Items(1)->SectionType(), stBorder);
    EXPECT_EQ(g->DialText(), QStringLiteral("Ротор"));
    EXPECT_EQ(g->GetStyle(), 0);
    EXPECT_EQ(g->Sensor()->YData(), Depth->GetSensor(GaugeBusTest::Gid));
}

TEST_F(DataBoundDial, RunTimeSetupHidesTheAlignmentAndColoursComeFromTheDialogs) {
    auto g = Gauge(QStringLiteral("Time1s.1001"));
    // The scripted colour answer is used when the section 1 button is clicked; afterwards the
    // shown-dialog list must hold only the setup dialog with its title.
    UI->ColorAnswers = {TColor(0x123456)};
    UI->ScriptDialogOnce(QStringLiteral("TdlgSetupSmoothGauge"), [](QObject* d) {
        auto* dlg = qobject_cast<TdlgSetupSmoothGauge*>(d);
        EXPECT_FALSE(dlg->frAlign->isVisibleTo(dlg));
        dlg->frExtGaugeSetup->btnS1Font->click();
        dlg->OKBtn->click();
        return DialogResult(*dlg);
    });
    // DoSetup(true) is the run-time path, where the alignment frame is hidden.
    g->DoSetup(true);
    EXPECT_EQ(g->Sections()->Items(0)->Color(), TColor(0x123456));
    EXPECT_EQ(UI->ShownDialogs, QStringList{QStringLiteral("TdlgSetupSmoothGauge: Настройка индикатора")});
}

// A new range wholly above or below the old one is taken whole, from the
// designer's setup and from a click on the dial at run time.
TEST_F(DataBoundDial, RangeAboveTheOldMaximumIsTakenWhole) {
    struct TCase {
        const char* What;
        double OldMin, OldMax, NewMin, NewMax;
    };
    const TCase cases[] = {
        {"above the old maximum", 0, 100, 200, 500},
        {"starting at the old maximum", 0, 100, 100, 300},
        {"below the old minimum", 0, 100, -500, -200},
        {"down from above", 200, 500, 0, 100},
        {"inside the old range", 0, 100, 40, 60},
    };
    for (bool runTime : {false, true}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.What << (runTime ? ", clicked at run time" : ", from the designer"));
            auto g = Gauge(QStringLiteral("Time1s.1001"));
            // The maximum is raised first, so setting the old minimum never meets a lower maximum:
            // for 200..500 the minimum 200 is set under 1e9, then the maximum 500.
            g->SetMaxValue(1e9);
            g->SetMinValue(c.OldMin);
            g->SetMaxValue(c.OldMax);
            ASSERT_EQ(g->MinimumValue(), c.OldMin);
            ASSERT_EQ(g->MaximumValue(), c.OldMax);
            UI->Messages.clear();
            UI->ScriptDialogOnce(QStringLiteral("TdlgSetupSmoothGauge"), [&c](QObject* d) {
                auto* dlg = qobject_cast<TdlgSetupSmoothGauge*>(d);
                dlg->frExtGaugeSetup->neMin->SetValue(c.NewMin);
                dlg->frExtGaugeSetup->neMax->SetValue(c.NewMax);
                dlg->OKBtn->click();
                return DialogResult(*dlg);
            });
            // At run time a left click at the centre of the shown 200 by 200 gauge opens the
            // dialog the script answers; QTest needs the window handle to click on.
            if (runTime) {
                g->SetBounds(0, 0, 200, 200);
                g->show();
                ASSERT_NE(g->windowHandle(), nullptr);
                QTest::mouseClick(g->windowHandle(), Qt::LeftButton, {}, QPoint(100, 100));
            } else {
                g->Setup();
            }
            // No refusal may appear: a range at or beyond the old limits, such as 100..300 after
            // 0..100, is taken as given.
            EXPECT_TRUE(UI->Messages.isEmpty()) << UI->Messages.join(';').toStdString();
            EXPECT_EQ(g->MinimumValue(), c.NewMin);
            EXPECT_EQ(g->MaximumValue(), c.NewMax);
        }
    }
}

// A dial whose stream is gone (a well without it) shows that it has no
// value: the needle at the scale's start and dashes in the read-out.
TEST_F(DataBoundDial, ShowsNoValueWithoutItsStream) {
    auto g = Gauge(QStringLiteral("Time1s.1001"));
    g->SetBounds(0, 0, 200, 200);
    // A scale starting at -50 makes the parked needle differ from both 0 and the sample 42.
    g->SetMinValue(-50);
    Push(Time, 42);
    SecondaryServices->NotifyServices(sePostData, nullptr);
    ASSERT_EQ(g->Value(), 42);
    ASSERT_TRUE(g->HasValue());
    const QImage live = g->Render();

    // Well 1003 has no such stream, so the gauge loses its data, parks at -50 and draws a
    // different picture; a later post-data pass brings no value back.
    SendWKMessage(g.get(), WM_WELLCHANGED, {}, QStringLiteral("1003"));
    ASSERT_EQ(g->Sensor()->YData(), nullptr);
    EXPECT_FALSE(g->HasValue());
    EXPECT_EQ(g->Value(), -50) << "the needle parks at the scale's start";
    const QImage none = g->Render();
    EXPECT_NE(none, live);
    SecondaryServices->NotifyServices(sePostData, nullptr);
    EXPECT_FALSE(g->HasValue());

    // The same picture as a dial told so directly: dashes, not a number.
    auto reference = Gauge(QStringLiteral("Depth.9999"));
    reference->SetBounds(0, 0, 200, 200);
    reference->SetMinValue(-50);
    // A dial on a missing stream that is told ShowNoValue must draw the identical picture; giving
    // it the value -50 changes the picture while the needle stays put, so only the read-out
    // differs.
    reference->ShowNoValue();
    EXPECT_EQ(reference->Render(), none);
    reference->SetValue(-50);
    EXPECT_NE(reference->Render(), none) << "the read-out shows the same with and without a value";

    // Back to a well that has it: the next sample shows again.
    SendWKMessage(g.get(), WM_WELLCHANGED, {}, QStringLiteral("1001"));
    Push(Time, 17);
    SecondaryServices->NotifyServices(sePostData, nullptr);
    EXPECT_TRUE(g->HasValue());
    EXPECT_EQ(g->Value(), 17);
}

// A value that is not current (held from before the loss of the server, or
// taken during a catch-up) is not shown: the dial tells it has no value
// until a current one comes.
TEST_F(DataBoundDial, StaleValueIsNotShown) {
    auto g = Gauge(QStringLiteral("Time1s.1001"));
    Push(Time, 42);
    SecondaryServices->NotifyServices(sePostData, nullptr);
    ASSERT_TRUE(g->HasValue());
    Push(Time, 60);
    // Marking the stream stale makes the newest sample non-current and the dial drops its value;
    // the next pushed sample is current and shows 17.
    Time->MarkStale();
    SecondaryServices->NotifyServices(sePostData, nullptr);
    EXPECT_FALSE(g->HasValue());
    Push(Time, 17);
    SecondaryServices->NotifyServices(sePostData, nullptr);
    EXPECT_TRUE(g->HasValue());
    EXPECT_EQ(g->Value(), 17);
}

// The setup copies the parameter's full name as the caption, in 14 pt: on a
// 200-pixel dial it must not cover the scale's labels.
TEST_F(DataBoundDial, LongCaptionCoversNoScaleLabel) {
    auto g = Gauge(QStringLiteral("Time1s.1001"));
    g->SetBounds(0, 0, 200, 200);
    g->SetMaxValue(250);
    g->Font()->SetSize(14);
    // Each render changes the one gauge first, so the three pictures differ step by step: first by
    // the labels, then by the caption.
    auto render = [&](bool labels, const QString& caption) {
        g->SetShowValues(labels);
        g->SetDialText(caption);
        return g->Render();
    };
    const QString caption = QStringLiteral("Частота вращения верхнего привода, об/мин");
    const QImage bare = render(false, QString());
    const QImage withLabels = render(true, QString());
    const QImage withCaption = render(true, caption);
    if (const QString dir = qEnvironmentVariable("WK_TEST_ARTIFACTS"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        withCaption.save(dir + QStringLiteral("/dial-inserted.png"));
    }
    // Pixels changed by turning labels on are label pixels, and pixels changed by adding the
    // caption are caption pixels; a pixel in both counts as covered and must stay 0, while the
    // counts above 100 prove both were drawn.
    int labelPixels = 0, captionPixels = 0, covered = 0;
    for (int y = 0; y < bare.height(); ++y)
        for (int x = 0; x < bare.width(); ++x) {
            const bool label = bare.pixel(x, y) != withLabels.pixel(x, y);
            const bool captioned = withLabels.pixel(x, y) != withCaption.pixel(x, y);
            labelPixels += label;
            captionPixels += captioned;
            covered += label && captioned;
        }
    ASSERT_GT(labelPixels, 100);
    EXPECT_GT(captionPixels, 100) << "the caption is not shown";
    EXPECT_EQ(covered, 0) << "the caption covers scale labels";
}

}  // namespace

#include "DataBoundDialTests.moc"
