// The workstation from its start to its close on live data: the bundled
// default desktop, the simulator on loopback, the real service groups over
// the default local configuration; the secondary tick driven by hand.
#include "AcqSim.h"
#include "AcqSimTripping.h"
#include "AcquisitionTestSupport.h"
#include "ChartMenuTestSupport.h"
#include "ChartTestSupport.h"
#include "ComServer.h"
#include "ConvSys.h"
#include "DesktopFiles.h"
#include "Mapex_TLB.h"
#include "RegIniFile.h"
#include "ScreenshotRun.h"
#include "TestSupport.h"
#include "WKConsts.h"
#include "WKHints.h"
#include "WKSensGrid.h"
#include "WellDatabaseHolder.h"
#include "WindowInput.h"
#include "dm_Service.h"
#include "dm_Wells.h"
#include "fm_DigitalView.h"
#include "fm_NewForm.h"
#include "fm_RealtimeChart.h"
#include "fm_TabbedForm.h"
#include "fm_WelvistaMain.h"
#include "fr_Chart.h"
#include "fr_HintPanel.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QPushButton>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

namespace {
const TDateTime kStart = EncodeDate(2026, 12, 9) + EncodeTime(6, 0, 0, 0);
TDateTime At(double seconds) { return kStart + seconds / 86400.0; }

// Counts the pixels of a colour.
int ColourCount(const QImage& image, QColor colour) {
    int n = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) n += rgb.pixelColor(x, y) == colour;
    return n;
}

TfmRealtimeChart* ChartForm(const TfmMain& main) {
    for (TBaseMDIForm* f : main.MonitoringForms())
        if (auto* c = qobject_cast<TfmRealtimeChart*>(f)) return c;
    return nullptr;
}

// The simulator near the end of its first hour, on loopback, as this user's
// configured acquisition server.
void StartAsTheServer(TAcqSim& sim) {
    sim.SetTime(At(59.5));
    sim.Start();
    TRegIniFile reg(WKRegistryKey);
    reg.WriteString("TCPClient", "RemoteIP", "127.0.0.1");
    reg.WriteInteger("TCPClient", "Port", sim.Port());
}

TEST(WorkstationEndToEnd, LiveChartFromStartToCloseAndBack) {
    TTempXdgHome home;
    // The program folder of the build: its packages, its Plugins folder (so
    // the well database is made in the temporary home).
    InitWKConsts({QStringLiteral("Welvista2")}, BinDir() + QStringLiteral("/Welvista2"));
    const QString db = home.DataHome() + QStringLiteral("/Tessaline/WK.db");
    QDir().mkpath(QFileInfo(db).absolutePath());
    ASSERT_TRUE(QFile::copy(BinDir() + QStringLiteral("/LocalDB/WK.db"), db));
    auto module = std::make_unique<TdmService>(db);
    TdmService::SetCurrent(module.get());

    TAcqSim sim(AcqSimDefaultConfig(kStart));
    StartAsTheServer(sim);
    // The bundled default desktop, as the demo installs it.
    const QString desktop = DesktopsFolder() + DefaultDesktopName + DesktopExt;
    ASSERT_TRUE(QFile::copy(SourceDir() + QStringLiteral("/config/desktops/default.sd2"), desktop));

    QRect closedAt;
    {
        TfmMain main;
        main.show();
        ASSERT_TRUE(SecondaryServices);
        ASSERT_EQ(main.MonitoringForms().size(), 2);
        EXPECT_FALSE(main.MultiWindow());
        TfmRealtimeChart* form = ChartForm(main);
        ASSERT_TRUE(form && form->Chart());
        EXPECT_EQ(main.ActiveForm(), form) << "the chart page is the saved active page";
        TWKChart* chart = form->Chart();
        ASSERT_EQ(chart->GetSeriesCount(), 2);
        auto* rpm = qobject_cast<TWKChartSeries*>(chart->GetSeries(1));
        ASSERT_TRUE(rpm);
        EXPECT_EQ(rpm->GID(), 1200);

        TWKStreamList& list = SecondaryServices->Streams();
        // The stream the chart's series read: the first of the class the client fills.
        auto time1s = [&] { return list.GetStreamByDataClass(QStringLiteral("SrcTime")); };
        ASSERT_TRUE(WaitFor([&] {
            SecondaryServices->ProcessTimer();
            QCoreApplication::processEvents();
            TSensorDataStream* s = time1s();
            return s && s->TotalCount() >= 60;
        }));
        SecondaryServices->ProcessTimer();
        EXPECT_EQ(FirstLiveChart(main), chart);
        TSensorDataStream* stream = time1s();
        ASSERT_TRUE(rpm->Link());
        EXPECT_EQ(rpm->YData(), stream->GetSensor(1200));
        const double newest = stream->MainDataArray()->GetValue(stream->GetDataCount() - 1);
        EXPECT_DOUBLE_EQ(chart->XScale()->MaxLimit(), newest);
        EXPECT_DOUBLE_EQ(rpm->XData()->GetValue(rpm->RecordCount() - 1), newest);

        const QImage picture = WorkstationPicture(main);
        SaveArtifact(picture, "WorkstationEndToEnd");
        EXPECT_GT(ColourCount(chart->grab().toImage(), rpm->Pen().color()), 20) << "the line shows in its colour";
        EXPECT_GE(picture.width(), main.width());

        form->SetShortCaption(QStringLiteral("Проверка"));
        // Within the offscreen screen of 800 by 600: a larger window is fitted to it.
        main.setGeometry(30, 40, 700, 500);
        closedAt = main.frameGeometry();
        main.close();
        EXPECT_FALSE(SecondaryServices);
        EXPECT_FALSE(PrimaryServices);
    }
    {
        TRegIniFile reg(WelvistaRegistryKey);
        EXPECT_EQ(reg.ReadInteger(MainFormSection, "Left"), closedAt.left());  // the frame's
        EXPECT_EQ(reg.ReadInteger(MainFormSection, "Width"), 700);
        EXPECT_FALSE(reg.ReadBool(MainFormSection, "MDI"));
    }
    {
        TfmMain again;
        again.show();
        EXPECT_EQ(again.frameGeometry().topLeft(), closedAt.topLeft());
        EXPECT_EQ(again.width(), 700);
        ASSERT_EQ(again.MonitoringForms().size(), 2);
        ASSERT_TRUE(ChartForm(again));
        EXPECT_EQ(ChartForm(again)->Caption(), "Проверка");
        EXPECT_EQ(ChartForm(again)->Chart()->GetSeriesCount(), 2);
        EXPECT_EQ(again.ActiveForm(), ChartForm(again));
        again.close();
    }
    TdmService::SetCurrent(nullptr);
}

// The workstation's setting with the parameter catalogue and scripted
// dialogs: a fresh home with the default local configuration, the simulator
// on loopback as the configured server.
struct TLiveWorkstation {
    TTempXdgHome Home;
    std::unique_ptr<TdmService> Service;
    std::shared_ptr<TScriptedUIServices> UI = std::make_shared<TScriptedUIServices>();
    std::shared_ptr<IUIServices> PreviousUI;
    TAcqSim Sim{AcqSimDefaultConfig(kStart)};

    TLiveWorkstation() {
        InitWKConsts({QStringLiteral("Welvista2")}, BinDir() + QStringLiteral("/Welvista2"));
        const QString db = Home.DataHome() + QStringLiteral("/Tessaline/WK.db");
        QDir().mkpath(QFileInfo(db).absolutePath());
        EXPECT_TRUE(QFile::copy(BinDir() + QStringLiteral("/LocalDB/WK.db"), db));
        Service = std::make_unique<TdmService>(db);
        TdmService::SetCurrent(Service.get());
        EXPECT_EQ(RegisterComServer(BinDir() + QStringLiteral("/Mapex.so")), S_OK);
        InitConvSys();
        PreviousUI = SetUIServices(UI);
        StartAsTheServer(Sim);
    }
    ~TLiveWorkstation() {
        Sim.Stop();
        SetUIServices(PreviousUI);
        FinalizeConvSys();
        TdmService::SetCurrent(nullptr);
    }
    // The gallery answered: the entry of that caption, the name typed, OK.
    void ScriptGallery(const QString& entry, const QString& name) {
        UI->ScriptDialogOnce("TfmNewForm", [=](QObject* d) {
            auto* dlg = static_cast<TfmNewForm*>(d);
            EXPECT_TRUE(dlg->SelectCaption(entry)) << entry.toStdString();
            dlg->leName->setText(name);
            dlg->btnOK->click();
            return DialogResult(*dlg);
        });
    }
};

// Secondary ticks until the predicate holds (the client works on its thread).
bool TickUntil(const std::function<bool()>& pred) {
    return WaitFor([&] {
        SecondaryServices->ProcessTimer();
        QCoreApplication::processEvents();
        return pred();
    });
}

// The GIDs of a chart's series, in ascending order.
QList<int> SeriesGIDs(const TGraphion& chart) {
    QList<int> gids;
    for (int i = 0; i < chart.GetSeriesCount(); ++i)
        if (auto* s = qobject_cast<TWKChartBaseSeries*>(chart.GetSeries(i))) gids << s->GID();
    std::sort(gids.begin(), gids.end());
    return gids;
}

// The captions of a chart's value scales, in ascending order.
QStringList ScaleCaptions(TGraphion& chart) {
    QStringList captions;
    for (int f = 0; f < chart.Fields().Count(); ++f)
        for (int k = 0; k < chart.Fields().Items(f)->Scales().Count(); ++k)
            captions << chart.Fields().Items(f)->Scales().Items(k)->Caption();
    captions.sort();
    return captions;
}

template <class T>
QList<T*> FormsOf(const TfmMain& main) {
    QList<T*> list;
    for (TBaseMDIForm* f : main.MonitoringForms())
        if (auto* t = qobject_cast<T*>(f)) list << t;
    return list;
}

// Series that hold records and whose line shows in the chart's picture.
void ExpectDrawn(TWKChart& chart, const char* what) {
    ASSERT_GT(chart.GetSeriesCount(), 0) << what;
    ASSERT_TRUE(TickUntil([&] {
        auto* s = qobject_cast<TWKChartSeries*>(chart.GetSeries(0));
        return s && s->Link() && s->RecordCount() > 10;
    })) << what;
    chart.ForceRepaint();
    const QImage picture = chart.grab().toImage();
    auto* s = qobject_cast<TWKChartSeries*>(chart.GetSeries(0));
    EXPECT_GT(ColourCount(picture, s->Pen().color()), 20) << what << ": the line shows in its colour";
}

TEST(WorkstationEndToEnd, UserAddedSeriesSurviveARestart) {
    TLiveWorkstation live;
    QTemporaryDir dir;
    const QString formFile = dir.filePath("trend.sf2");
    {
        TfmMain main;
        main.show();
        ASSERT_TRUE(main.MonitoringForms().isEmpty());  // no desktop yet
        // A chart form from the gallery: its add-series command opens at once.
        live.ScriptGallery("Простая форма по времени", "Тренд");
        ScriptPicker(*live.UI, {"Глубина", "Обороты ротора"});
        main.CommandAction(TMainCommand::FileNew)->trigger();
        auto* trend = qobject_cast<TfmRealtimeChart*>(main.ActiveForm());
        ASSERT_TRUE(trend && trend->Chart());
        ASSERT_EQ(SeriesGIDs(*trend->Chart()), QList<int>({101, 1200}));
        EXPECT_EQ(ScaleCaptions(*trend->Chart()), QStringList({"Глубина м", "Обороты ротора об/мин"}));
        main.SaveFormAs(formFile);

        // A tabbed form; its tab's chart gets a parameter through the chart's popup.
        live.ScriptGallery("Вкладки по времени", "Вкладки");
        main.CommandAction(TMainCommand::FileNew)->trigger();
        auto* tabbed = qobject_cast<TfmTabbedForm*>(main.ActiveForm());
        ASSERT_TRUE(tabbed && tabbed->TabChart(0));
        TWKChart* tabChart = tabbed->TabChart(0);
        {
            TMenuRecorder recorder;
            RightClick(tabChart->Fields().Items(0)->Client());
            ASSERT_EQ(recorder.Last, dmControlRes->pmChart);
            ScriptPicker(*live.UI, {"Обороты ротора"});
            MenuItem(recorder.Last, "miAddSeries")->trigger();
        }
        ASSERT_EQ(SeriesGIDs(*tabChart), QList<int>({1200}));
        main.close();  // the default desktop is written
    }
    {
        TfmMain again;
        again.show();
        const auto trends = FormsOf<TfmRealtimeChart>(again);
        const auto tabbed = FormsOf<TfmTabbedForm>(again);
        ASSERT_EQ(trends.size(), 1);
        ASSERT_EQ(tabbed.size(), 1);
        EXPECT_EQ(SeriesGIDs(*trends[0]->Chart()), QList<int>({101, 1200}));
        ASSERT_TRUE(tabbed[0]->TabChart(0));
        EXPECT_EQ(SeriesGIDs(*tabbed[0]->TabChart(0)), QList<int>({1200}));
        // Read back they belong to their charts, as the command made them.
        EXPECT_EQ(trends[0]->Chart()->GetSeries(0)->Owner(), trends[0]->Chart());

        again.ShowPageOf(trends[0]);
        ExpectDrawn(*trends[0]->Chart(), "desktop chart form");
        again.ShowPageOf(tabbed[0]);
        ExpectDrawn(*tabbed[0]->TabChart(0), "desktop tabbed form");

        // The form file holds the series too.
        again.OpenFile(formFile);
        auto* opened = qobject_cast<TfmRealtimeChart*>(again.ActiveForm());
        ASSERT_TRUE(opened && opened != trends[0]);
        EXPECT_EQ(SeriesGIDs(*opened->Chart()), QList<int>({101, 1200}));
        ExpectDrawn(*opened->Chart(), "form file");

        // The main window at its default size, as a new user first sees it.
        again.resize(800, 600);
        QCoreApplication::processEvents();
        SaveArtifact(WorkstationPicture(again), "Workstation800x600");
        again.close();
    }
}

TEST(Workstation, ServerLossIsTold) {
    TLiveWorkstation live;
    const QString desktop = DesktopsFolder() + DefaultDesktopName + DesktopExt;
    ASSERT_TRUE(QFile::copy(SourceDir() + QStringLiteral("/config/desktops/default.sd2"), desktop));
    const QString server = QStringLiteral("127.0.0.1:%1").arg(live.Sim.Port());
    auto told = [](const QString& text) {
        for (int i = 0; i < Hints().GetCount(); ++i)
            if (Hints().GetHint(i).Message.contains(text)) return Hints().GetHint(i);
        return TWKHint{};
    };
    Hints().ClearHints();
    TfmMain main;
    main.show();
    const auto views = FormsOf<TfmDigitalView>(main);
    ASSERT_EQ(views.size(), 1);
    // The bundled desktop's scales name their units as scales the picker adds do.
    ASSERT_EQ(FormsOf<TfmRealtimeChart>(main).size(), 1);
    EXPECT_EQ(ScaleCaptions(*FormsOf<TfmRealtimeChart>(main)[0]->Chart()),
              QStringList({"Глубина м", "Обороты ротора об/мин"}));
    TSensGrid* grid = views[0]->Grid();
    ASSERT_TRUE(grid);
    // Depth, the first item of the bundled view.
    auto depthCell = [&](QString& text, TColor& colour) { return grid->CellText(0, 1, text, colour); };
    QString text;
    TColor colour = clBlack;
    ASSERT_TRUE(TickUntil([&] { return depthCell(text, colour) && !text.startsWith('['); }));
    const TColor live_colour = colour;
    EXPECT_TRUE(told(server).Message.isEmpty()) << "nothing to tell while the server answers";

    const uint16_t port = live.Sim.Port();
    live.Sim.Stop();
    ASSERT_TRUE(TickUntil([&] { return !told(QStringLiteral("потеряна")).Message.isEmpty(); }));
    const TWKHint lost = told(QStringLiteral("потеряна"));
    EXPECT_EQ(lost.HintClass, hcWarning);
    EXPECT_TRUE(lost.Message.contains(server)) << lost.Message.toStdString();
    // The last value is still shown, marked as not live, in the grid's error colour.
    ASSERT_TRUE(depthCell(text, colour));
    EXPECT_TRUE(text.startsWith('[') && text.endsWith(']')) << text.toStdString();
    EXPECT_EQ(colour, TColor(255));
    EXPECT_NE(live_colour, TColor(255));
    SaveArtifact(WorkstationPicture(main), "WorkstationServerLost");

    live.Sim.SetTime(At(90));  // records the server made while it was away and since
    live.Sim.Start(port);
    ASSERT_TRUE(TickUntil([&] { return !told(QStringLiteral("восстановлена")).Message.isEmpty(); }));
    EXPECT_TRUE(told(QStringLiteral("восстановлена")).Message.contains(server));
    // New records are live again.
    ASSERT_TRUE(TickUntil([&] { return depthCell(text, colour) && !text.startsWith('['); }));
    EXPECT_EQ(colour, live_colour);
    main.close();
}

// Shown whole in the main window: visible, inside the window, and at its
// corners and centre the window finds the widget (or a child of it), not
// something over it.
::testing::AssertionResult ShownWhole(const QWidget& w, const QWidget& main) {
    if (!w.isVisible()) return ::testing::AssertionFailure() << w.metaObject()->className() << " hidden";
    const QRect at(w.mapTo(&main, QPoint(0, 0)), w.size());
    if (!main.rect().contains(at))
        return ::testing::AssertionFailure() << w.metaObject()->className() << " at " << at.x() << "," << at.y()
                                             << " " << at.width() << "x" << at.height() << ", out of the window";
    const QRect inner = at.adjusted(1, 1, -1, -1);
    for (const QPoint p : {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight(), inner.center()}) {
        const QWidget* hit = main.childAt(p);
        if (hit != &w && !w.isAncestorOf(hit))
            return ::testing::AssertionFailure() << w.metaObject()->className() << " covered at " << p.x() << ","
                                                 << p.y() << " by " << (hit ? hit->metaObject()->className() : "nothing");
    }
    return ::testing::AssertionSuccess();
}

// The hint panel of a form: on the screen whole, its message whole.
::testing::AssertionResult PanelShowsWhole(const TfrHintPanel& panel, const QWidget& main) {
    QCoreApplication::processEvents();
    for (const QWidget* w : {static_cast<const QWidget*>(&panel), static_cast<const QWidget*>(panel.pt),
                             static_cast<const QWidget*>(panel.lblHint)})
        if (::testing::AssertionResult r = ShownWhole(*w, main); !r) return r;
    if (panel.lblHint->verticalScrollBar()->maximum() > 0)
        return ::testing::AssertionFailure() << "the message is cut: " << panel.lblHint->toPlainText().toStdString();
    return ::testing::AssertionSuccess();
}

using WindowInput::ClickInWindow;

TEST(WorkstationEndToEnd, DefaultDesktopShowsTheHints) {
    // A second copy as the crew meets it: the acquisition server not
    // answering, the well database held by another program.
    TLiveWorkstation live;
    const QString desktop = DesktopsFolder() + DefaultDesktopName + DesktopExt;
    ASSERT_TRUE(QFile::copy(SourceDir() + QStringLiteral("/config/desktops/default.sd2"), desktop));
    const QString server = QStringLiteral("127.0.0.1:%1").arg(live.Sim.Port());
    live.Sim.Stop();
    TWellDatabaseHolder holder;
    ASSERT_TRUE(holder.Holding()) << holder.Said.toStdString();
    const QString noServer = QStringLiteral("Нет связи с сервером сбора данных ") + server;
    const QString noDatabase = QStringLiteral("База данных скважин ") + holder.File +
                               QStringLiteral(" недоступна: используется другой программой");

    Hints().ClearHints();
    TfmMain main;
    main.show();
    ASSERT_EQ(main.size(), QSize(800, 600)) << "a new user's window";
    TfmRealtimeChart* chartForm = ChartForm(main);
    ASSERT_TRUE(chartForm);
    ASSERT_EQ(main.ActiveForm(), chartForm);
    auto* panel = chartForm->findChild<TfrHintPanel*>();
    ASSERT_TRUE(panel) << "the bundled desktop's chart form holds a hint panel";

    // Both are told, in the order they are found: the database is opened on
    // a worker while the acquisition client tries the server.
    const auto told = [](const QString& text) {
        for (int i = Hints().GetCount() - 1; i >= 0; --i)
            if (Hints().GetHint(i).Message.contains(text)) return i;
        return -1;
    };
    ASSERT_TRUE(TickUntil([&] { return !dmWells() && told(noServer) >= 0 && told(noDatabase) >= 0; }));
    const bool serverNewest = told(noServer) > told(noDatabase);
    const QString newest = serverNewest ? noServer : noDatabase;
    const QString older = serverNewest ? noDatabase : noServer;
    const QString newestCaption = serverNewest ? QStringLiteral("Сервер сбора данных") : QStringLiteral("База данных скважин");
    const QString olderCaption = serverNewest ? QStringLiteral("База данных скважин") : QStringLiteral("Сервер сбора данных");
    const auto picture = [](const QString& shown) {
        return shown.startsWith(QStringLiteral("Нет связи")) ? QStringLiteral("NoServer") : QStringLiteral("NoDatabase");
    };

    // The newest hint shows by itself, with the count of all.
    ASSERT_TRUE(TickUntil([&] { return panel->lblHint->toPlainText().contains(newest); }))
        << panel->lblHint->toPlainText().toStdString();
    EXPECT_TRUE(PanelShowsWhole(*panel, main));
    const int count = Hints().GetCount();
    EXPECT_TRUE(panel->lblCaption->text().startsWith(newestCaption + QStringLiteral(" (%1 из %1, ").arg(count)))
        << panel->lblCaption->text().toStdString();
    EXPECT_TRUE(ShownWhole(*panel->lblCaption, main));
    EXPECT_TRUE(ShownWhole(*panel->tbPrevHint, main));
    SaveArtifact(WorkstationPicture(main), QStringLiteral("Hints") + picture(newest) + QStringLiteral("800x600"));

    // The crew steps back to the other warning with the panel's button.
    for (int i = 0; i < count - 1 && !panel->lblHint->toPlainText().contains(older); ++i)
        ClickInWindow(*panel->tbPrevHint);
    EXPECT_TRUE(panel->lblHint->toPlainText().startsWith(older)) << panel->lblHint->toPlainText().toStdString();
    EXPECT_TRUE(panel->lblCaption->text().startsWith(olderCaption + QStringLiteral(" (")))
        << panel->lblCaption->text().toStdString();
    EXPECT_TRUE(PanelShowsWhole(*panel, main));
    SaveArtifact(WorkstationPicture(main), QStringLiteral("Hints") + picture(older) + QStringLiteral("800x600"));

    // The other page of the desktop has its own panel, on the newest hint.
    const auto views = FormsOf<TfmDigitalView>(main);
    ASSERT_EQ(views.size(), 1);
    auto* viewPanel = views[0]->findChild<TfrHintPanel*>();
    ASSERT_TRUE(viewPanel) << "the bundled desktop's digital view holds a hint panel";
    main.ShowPageOf(views[0]);
    EXPECT_TRUE(PanelShowsWhole(*viewPanel, main));
    EXPECT_TRUE(viewPanel->lblHint->toPlainText().contains(newest));
    SaveArtifact(WorkstationPicture(main), "HintsDigitalView800x600");
    main.ShowPageOf(chartForm);

    // At a usual size too, on the database's warning.
    main.resize(1280, 1024);
    if (!serverNewest) ClickInWindow(*panel->tbNextHint);
    ASSERT_TRUE(panel->lblHint->toPlainText().startsWith(noDatabase));
    EXPECT_TRUE(PanelShowsWhole(*panel, main));
    SaveArtifact(WorkstationPicture(main), "HintsNoDatabase1280x1024");

    // The other program lets go; a click on the warning's text opens the database.
    ASSERT_TRUE(holder.Release());
    ClickInWindow(*panel->lblHint->viewport(), QPoint(10, 10));
    ASSERT_TRUE(dmWells()) << "the message acts as its caption";
    ASSERT_TRUE(WaitUntil([] { return !dmWells()->Connecting(); })) << "the database is opened on a worker";
    EXPECT_TRUE(dmWells()->Connected());
    main.close();
    Hints().ClearHints();
}

// The acquisition server answers, the well database is held by another
// program: the warning is what the panel shows at the start, not the program's
// version told after it.
TEST(WorkstationEndToEnd, AStartWarningIsNotHiddenByTheVersion) {
    TLiveWorkstation live;
    ASSERT_TRUE(QFile::copy(SourceDir() + QStringLiteral("/config/desktops/default.sd2"),
                            DesktopsFolder() + DefaultDesktopName + DesktopExt));
    TWellDatabaseHolder holder;
    ASSERT_TRUE(holder.Holding()) << holder.Said.toStdString();
    const QString noDatabase = QStringLiteral("База данных скважин ") + holder.File +
                               QStringLiteral(" недоступна: используется другой программой");

    Hints().ClearHints();
    TfmMain main;
    main.show();
    TfmRealtimeChart* chartForm = ChartForm(main);
    ASSERT_TRUE(chartForm);
    auto* panel = chartForm->findChild<TfrHintPanel*>();
    ASSERT_TRUE(panel);
    // The database fails on its worker after the start; the version, told
    // before it, is not what the panel ends on.
    ASSERT_TRUE(TickUntil([&] { return !dmWells(); }));
    ASSERT_TRUE(TickUntil([&] { return panel->lblHint->toPlainText().startsWith(noDatabase); }))
        << panel->lblHint->toPlainText().toStdString();
    EXPECT_TRUE(panel->lblCaption->text().startsWith(QStringLiteral("База данных скважин (2 из 2, ")))
        << panel->lblCaption->text().toStdString();
    // The version is one step back.
    ClickInWindow(*panel->tbPrevHint);
    EXPECT_TRUE(panel->lblCaption->text().startsWith(QStringLiteral("О программе (1 из 2, ")))
        << panel->lblCaption->text().toStdString();
    main.close();
    Hints().ClearHints();
}

TEST(WorkstationEndToEnd, BundledDesktopShowsTheSimulatorsDepthInBothModes) {
    for (const bool trip : {false, true}) {
        SCOPED_TRACE(trip ? "acqsim --trip" : "acqsim");
        TLiveWorkstation live;
        live.Sim.SetTime(At(3600));  // an hour of records to draw
        if (trip) {
            // As the simulator's program runs a trip: the depth stays at the hole's.
            TAcqSimTripping tripping;
            tripping.Lengths.assign(10, 9.5);
            live.Sim.SetValueSource(tripping.ValueSource());
        }
        ASSERT_TRUE(QFile::copy(SourceDir() + QStringLiteral("/config/desktops/default.sd2"),
                                DesktopsFolder() + DefaultDesktopName + DesktopExt));
        TfmMain main;
        main.show();
        TfmRealtimeChart* form = ChartForm(main);
        ASSERT_TRUE(form && form->Chart());
        auto* depth = qobject_cast<TWKChartSeries*>(form->Chart()->GetSeries(0));
        ASSERT_TRUE(depth);
        ASSERT_EQ(depth->GID(), 101);
        ASSERT_TRUE(TickUntil([&] { return depth->RecordCount() > 3000; }));
        // The depth the chart holds is the one the simulator serves in its mode.
        ASSERT_TRUE(depth->YData());
        if (trip) EXPECT_NEAR(depth->YData()->Last(), TAcqSimTripping().HoleDepth, 1e-3);
        else EXPECT_GT(depth->YData()->Last(), 1000);
        ExpectDrawn(*form->Chart(), "depth");
        SaveArtifact(WorkstationPicture(main), trip ? "BundledDesktopTrip" : "BundledDesktopDrilling");
        main.close();
    }
    Hints().ClearHints();
}

namespace {
// Welvista2 run as a child with the bundled desktop as the user's default,
// taking a picture of its first live chart into picture.
TProgramRun RunWithTheBundledDesktop(const QString& picture) {
    InitWKConsts({QStringLiteral("Welvista2")}, BinDir() + QStringLiteral("/Welvista2"));
    QDir().mkpath(DesktopsFolder());
    EXPECT_TRUE(QFile::copy(SourceDir() + QStringLiteral("/config/desktops/default.sd2"),
                            DesktopsFolder() + DefaultDesktopName + DesktopExt));
    return RunProgram(QStringLiteral("Welvista2"), {QStringLiteral("--screenshot"), picture});
}
}  // namespace

TEST(WorkstationEndToEnd, ProgramStartsForANewUser) {
    // A fresh home with a desktop and a server to show, nothing registered:
    // the program registers the parameter catalogue of its own folder.
    TTempXdgHome home;
    ASSERT_TRUE(ComClassModule(CLASS_SensMap).isEmpty());
    TAcqSim sim(AcqSimDefaultConfig(kStart));
    StartAsTheServer(sim);
    const QString picture = home.DataHome() + QStringLiteral("/start.png");
    const TProgramRun run = RunWithTheBundledDesktop(picture);
    EXPECT_TRUE(run.Succeeded()) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains("first live chart: ")) << run.Out.toStdString();
    EXPECT_FALSE(QImage(picture).isNull());
    EXPECT_EQ(ComClassModule(CLASS_SensMap), BinDir() + QStringLiteral("/Mapex.so"));
}
}  // namespace

namespace {
// A hand-edited Classes.ini with a stray line and no registration: the
// program tells the line, registers its catalogue and starts.
TEST(WorkstationEndToEnd, DamagedSettingsFileIsToldAndTheStartGoesOn) {
    TTempXdgHome home;
    const QString classes = TRegIniFile(ComClassesKey).FileName();
    QDir().mkpath(QFileInfo(classes).absolutePath());
    const QByteArray damaged = "stray line\n[Other.Class]\nDefault=kept\n";
    {
        QFile f(classes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    TAcqSim sim(AcqSimDefaultConfig(kStart));
    StartAsTheServer(sim);
    const QString picture = home.DataHome() + QStringLiteral("/start.png");
    const TProgramRun run = RunWithTheBundledDesktop(picture);
    EXPECT_TRUE(run.Succeeded()) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(run.Err).contains(
        QStringLiteral("Файл настроек %1, строка 1: «stray line»").arg(classes)))
        << run.Err.toStdString();
    EXPECT_EQ(ComClassModule(CLASS_SensMap), BinDir() + QStringLiteral("/Mapex.so"));
    EXPECT_EQ(TRegIniFile(ComClassesKey).ReadString(QStringLiteral("Other.Class"), QStringLiteral("Default")),
              QStringLiteral("kept"));
    QFile bak(classes + QStringLiteral(".bak"));
    ASSERT_TRUE(bak.open(QIODevice::ReadOnly));
    EXPECT_EQ(bak.readAll(), damaged);
}

// A picture is written in the format its name says, or refused before the
// program starts: a GIF name with PNG data in it misleads whoever opens it.
TEST(Screenshot, FormatFollowsTheNameAndOthersAreRefused) {
    const struct {
        const char* Name;
        QByteArray Format;  // empty: refused
    } names[] = {
        {"shot.png", "png"}, {"SHOT.PNG", "png"}, {"shot", "png"},  {"shot.jpg", "jpg"},
        {"shot.jpeg", "jpeg"}, {"shot.bmp", "bmp"}, {"shot.gif", ""}, {"shot.pdf", ""},
    };
    for (const auto& n : names) EXPECT_EQ(ScreenshotFormat(QString::fromLatin1(n.Name)), n.Format) << n.Name;

    TTempXdgHome home;
    const QString picture = home.Path() + QStringLiteral("/shot.gif");
    const TProgramRun run = RunProgram(QStringLiteral("Welvista2"), {QStringLiteral("--screenshot"), picture});
    EXPECT_TRUE(run.Finished && run.NormalExit);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_TRUE(run.Err.contains(("cannot write " + picture).toUtf8())) << run.Err.toStdString();
    EXPECT_FALSE(QFile::exists(picture));
}
}  // namespace
