// What the workstation's screen says on the bundled desktop with the
// simulator on loopback: the popup entries show the state of the commands
// they run, a dialog confirmed without a change changes nothing, the chart's
// colour fills its plot areas, and the picture run shows current data. Input
// goes through the top-level windows as Qt dispatches it; pixels come from
// the real paint.
#include "AcqSim.h"
#include "AcquisitionTestSupport.h"
#include "ChartTestSupport.h"
#include "ComServer.h"
#include "ConvSys.h"
#include "DesktopFiles.h"
#include "Formatting.h"
#include "RegIniFile.h"
#include "ScreenshotRun.h"
#include "Swatchbox.h"
#include "TestSupport.h"
#include "UIServices.h"
#include "WKConsts.h"
#include "WKHints.h"
#include "WKSensGrid.h"
#include "WindowInput.h"
#include "dlg_SetupRTChart.h"
#include "dlg_SetupScale.h"
#include "dm_Service.h"
#include "fm_DigitalView.h"
#include "fm_RealtimeChart.h"
#include "fm_WelvistaMain.h"
#include "fr_Chart.h"
#include "fr_ChartSeries.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

namespace {
using namespace WindowInput;

const TDateTime kStart = EncodeDate(2026, 12, 11) + EncodeTime(6, 0, 0, 0);

// A fresh home with the default local configuration, the parameter catalogue,
// scripted dialogs, the simulator (ten minutes of records) as the configured
// server and the bundled desktop as the user's default.
struct TBundledWorkstation {
    TTempXdgHome Home;
    std::unique_ptr<TdmService> Service;
    std::shared_ptr<TScriptedUIServices> UI = std::make_shared<TScriptedUIServices>();
    std::shared_ptr<IUIServices> PreviousUI;
    TAcqSim Sim{AcqSimDefaultConfig(kStart)};
    bool Ready = false;

    TBundledWorkstation() {
        const QString db = Home.DataHome() + QStringLiteral("/Tessaline/WK.db");
        QDir().mkpath(QFileInfo(db).absolutePath());
        Ready = QFile::copy(BinDir() + QStringLiteral("/LocalDB/WK.db"), db);
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
        // The program's paths once the user's configuration is there: every
        // module then opens the copy, never the program folder's.
        InitWKConsts({QStringLiteral("Welvista2")}, BinDir() + QStringLiteral("/Welvista2"));
        Ready = Ready && WKLocalDatabasePath() == db;
        Service = std::make_unique<TdmService>(db);
        TdmService::SetCurrent(Service.get());
        Ready = Ready && RegisterComServer(BinDir() + QStringLiteral("/Mapex.so")) == S_OK;
        InitConvSys();
        PreviousUI = SetUIServices(UI);
        Sim.SetTime(kStart + 600.5 / 86400);
        Sim.Start();
        TRegIniFile reg(WKRegistryKey);
        reg.WriteString("TCPClient", "RemoteIP", "127.0.0.1");
        reg.WriteInteger("TCPClient", "Port", Sim.Port());
        QDir().mkpath(DesktopsFolder());
        Ready = Ready && QFile::copy(SourceDir() + QStringLiteral("/config/desktops/default.sd2"), DesktopFile());
        QFile::setPermissions(DesktopFile(), QFile::ReadOwner | QFile::WriteOwner);
        Hints().ClearHints();
    }
    ~TBundledWorkstation() {
        Sim.Stop();
        SetUIServices(PreviousUI);
        FinalizeConvSys();
        TdmService::SetCurrent(nullptr);
        Hints().ClearHints();
    }
    static QString DesktopFile() { return DesktopsFolder() + DefaultDesktopName + DesktopExt; }
};

// Secondary ticks until the predicate holds (the client works on its thread).
bool Tick(const std::function<bool()>& pred) {
    return WaitFor([&] {
        if (SecondaryServices) SecondaryServices->ProcessTimer();
        QCoreApplication::processEvents();
        return pred();
    });
}

TfmRealtimeChart* ChartForm(const TfmMain& main) {
    for (TBaseMDIForm* f : main.MonitoringForms())
        if (auto* c = qobject_cast<TfmRealtimeChart*>(f)) return c;
    return nullptr;
}

TWKChart* ChartOf(const TfmMain& main) {
    TfmRealtimeChart* form = ChartForm(main);
    return form ? form->Chart() : nullptr;
}

TfmDigitalView* GridForm(const TfmMain& main) {
    for (TBaseMDIForm* f : main.MonitoringForms())
        if (auto* v = qobject_cast<TfmDigitalView*>(f)) return v;
    return nullptr;
}

TWKChartSeries* SeriesOf(TWKChart& chart, int gid) {
    for (int i = 0; i < chart.GetSeriesCount(); ++i)
        if (auto* s = qobject_cast<TWKChartSeries*>(chart.GetSeries(i)); s && s->GID() == gid) return s;
    return nullptr;
}

// The workstation started on the bundled desktop, its chart page shown and
// its series holding the simulator's records.
std::unique_ptr<TfmMain> StartWorkstation() {
    auto main = std::make_unique<TfmMain>();
    main->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    TWKChart* chart = ChartOf(*main);
    EXPECT_TRUE(chart);
    if (!chart) return main;
    main->ShowPageOf(ChartForm(*main));
    EXPECT_TRUE(Tick([&] {
        for (int i = 0; i < chart->GetSeriesCount(); ++i) {
            auto* s = qobject_cast<TWKChartSeries*>(chart->GetSeries(i));
            if (!s || !s->Link() || s->RecordCount() < 30) return false;
        }
        return chart->GetSeriesCount() > 0;
    }));
    return main;
}

// A right click on a point of a widget, given to its window; the popup menu
// it opens, or null.
QMenu* RightClickInWindow(QWidget& target, QPoint at = QPoint(-1, -1)) {
    if (at.x() < 0) at = target.rect().center();
    QWidget* top = target.window();
    const QPoint inTop = target.mapTo(top, at);
    // A window the user clicks in is active, as the window manager makes it
    // (the offscreen platform activates none again after a dialog closes).
    if (!top->isActiveWindow()) {
        top->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(top));
    }
    QTest::mousePress(top->windowHandle(), Qt::RightButton, {}, inTop);
    // Released where it was pressed: the menu that opened stays open.
    QTest::mouseRelease(top->windowHandle(), Qt::RightButton, {}, inTop);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QAction* Entry(QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text && a->isVisible()) return a;
    return nullptr;
}

// A click on an entry of a shown popup menu.
void ClickEntry(QMenu& menu, QAction* entry) {
    ASSERT_TRUE(entry);
    const QRect r = menu.actionGeometry(entry);
    ASSERT_FALSE(r.isEmpty()) << entry->text().toStdString();
    QTest::mouseClick(menu.windowHandle(), Qt::LeftButton, {}, r.center());
}

void CloseMenu(QMenu& menu) {
    QTest::keyClick(menu.windowHandle(), Qt::Key_Escape);
    if (QApplication::activePopupWidget() == &menu) menu.close();
}

// The stored upper check of a sensor's limits in the local configuration (-1: no row).
int StoredCheckMax(TdmService& service, int gid) {
    QSqlQuery q = service.dbService().Exec(
        QStringLiteral("SELECT CheckMax FROM Ranges WHERE ProfileID = -1 AND GID = %1").arg(gid));
    return q.next() ? q.value(0).toInt() : -1;
}

// The limit dialog answered as a user does: an upper limit typed, OK.
void ScriptUpperLimit(TScriptedUIServices& ui, const QString& limit) {
    ui.ScriptDialogOnce(QStringLiteral("TdlgSetRange"), [limit](QObject* o) {
        auto* dlg = qobject_cast<QDialog*>(o);
        dlg->show();
        for (QGroupBox* box : dlg->findChildren<QGroupBox*>()) {
            if (!box->title().contains(QStringLiteral("Верхний предел"))) continue;
            QLineEdit* edit = box->findChild<QLineEdit*>();
            EXPECT_TRUE(edit);
            if (!edit) break;
            ClickInWindow(*edit);
            QTest::keyClicks(edit, limit);
            for (QCheckBox* c : box->findChildren<QCheckBox*>())
                if (c->text() == QStringLiteral("Контролировать")) EXPECT_TRUE(c->isChecked()) << "ticked by typing";
        }
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("OK")) ClickInWindow(*b);
        return DialogResult(*dlg);
    });
}

// "Отмена контроля" and "Контроль параметра..." in the scale strip's and the
// sensor grid's popups show the state of the limit service's commands: the
// cancel disabled for a parameter without a limit, enabled with one, and
// then it takes the limit off.
TEST(ChartMenus, ControlCommandsFollowTheirState) {
    TBundledWorkstation home;
    ASSERT_TRUE(home.Ready);
    std::unique_ptr<TfmMain> main = StartWorkstation();
    TWKChart* chart = ChartOf(*main);
    TfmDigitalView* view = GridForm(*main);
    ASSERT_TRUE(chart && view && view->Grid());
    TSensGrid& grid = *view->Grid();
    TWKChartSeries* const rpm = SeriesOf(*chart, 1200);
    ASSERT_TRUE(rpm && rpm->GetChartScale());
    int row = -1;
    for (int i = 0; i < grid.SensorList()->Count(); ++i)
        if (grid.SensorList()->Items(i)->GID() == 1200) row = i;
    ASSERT_GE(row, 0);
    const QString control = QStringLiteral("Контроль параметра...");
    const QString cancel = QStringLiteral("Отмена контроля");

    // The popup of the rotary speed: on its scale strip on the chart's page,
    // on its row on the grid's page.
    enum TWhere { OnStrip, OnGrid };
    const auto popup = [&](TWhere where) -> QMenu* {
        if (where == OnStrip) {
            main->ShowPageOf(ChartForm(*main));
            return RightClickInWindow(*rpm->GetChartScale()->Control());
        }
        main->ShowPageOf(view);
        return RightClickInWindow(grid, grid.CellRect(1, row).center());
    };
    // The open popup, after checking the two entries' states in it.
    const auto expectStates = [&](TWhere where, bool limited) -> QMenu* {
        QMenu* menu = popup(where);
        EXPECT_TRUE(menu) << "a popup opens";
        if (!menu) return nullptr;
        QAction* on = Entry(*menu, control);
        QAction* off = Entry(*menu, cancel);
        EXPECT_TRUE(on && off) << "the limit commands are offered";
        if (!on || !off) return menu;
        EXPECT_TRUE(on->isEnabled());
        EXPECT_EQ(off->isEnabled(), limited);
        return menu;
    };
    const char* names[] = {"on the scale strip", "on the grid"};

    for (TWhere where : {OnStrip, OnGrid}) {
        SCOPED_TRACE(names[where]);
        // Without a limit the cancel is greyed and a click on it does nothing.
        QMenu* menu = expectStates(where, false);
        ASSERT_TRUE(menu);
        SaveArtifact(menu->grab().toImage(), QStringLiteral("LimitCommands-%1-Unlimited").arg(int(where)));
        ClickEntry(*menu, Entry(*menu, cancel));
        if (QApplication::activePopupWidget() == menu) CloseMenu(*menu);
        EXPECT_NE(StoredCheckMax(*home.Service, 1200), 1);

        // "Контроль параметра..." sets a limit.
        menu = expectStates(where, false);
        ASSERT_TRUE(menu);
        ScriptUpperLimit(*home.UI, QStringLiteral("5000"));
        ClickEntry(*menu, Entry(*menu, control));
        ASSERT_EQ(StoredCheckMax(*home.Service, 1200), 1);

        // The other popup too shows it now; there the cancel takes it off.
        const TWhere other = where == OnStrip ? OnGrid : OnStrip;
        menu = expectStates(other, true);
        ASSERT_TRUE(menu);
        SaveArtifact(menu->grab().toImage(), QStringLiteral("LimitCommands-%1-Limited").arg(int(other)));
        ClickEntry(*menu, Entry(*menu, cancel));
        EXPECT_EQ(StoredCheckMax(*home.Service, 1200), 0);
        menu = expectStates(where, false);
        ASSERT_TRUE(menu);
        CloseMenu(*menu);
    }
    main->close();
}

// The pixels of a picture in a colour.
qint64 ColourCount(const QImage& image, const QColor& colour) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 n = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) n += rgb.pixelColor(x, y) == colour;
    return n;
}

// Their share of the picture.
double ColourShare(const QImage& image, const QColor& colour) {
    return image.isNull() ? 0 : double(ColourCount(image, colour)) / (double(image.width()) * image.height());
}

// The part of a chart's picture under one of its widgets.
QImage PartOf(const QImage& chartPicture, const TWKChart& chart, const QWidget& part) {
    return chartPicture.copy(QRect(part.mapTo(&chart, QPoint(0, 0)), part.size()));
}

struct TScaleLook {
    TColor Curve;
    int Width;
    TPen::TPenStyle Style;
    TColor Scale;
    double Min, Max, Step;
    TStepType StepType;
    QString Caption;
    bool operator==(const TScaleLook&) const = default;
};

TScaleLook LookOf(TWKChartSeries& s) {
    const TScale& scale = *s.GetChartScale();
    return {s.PenObject()->Color(), s.PenObject()->Width(), s.PenObject()->Style(), scale.PenColorValue(),
            scale.Min(), scale.Max(), scale.Step(), scale.StepType(), scale.Caption()};
}

// "Свойства шкалы..." confirmed with OK and nothing changed leaves each
// curve of the bundled desktop in its colour (it turned black), and its scale
// as it was; so too on a copy of the desktop saved before its scales had
// colours of their own.
TEST(BundledDesktop, ScaleDialogOkWithoutChangeKeepsTheCurve) {
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "a copy saved by an earlier version" : "the bundled desktop");
        TBundledWorkstation home;
        ASSERT_TRUE(home.Ready);
        if (earlier) {
            QFile f(TBundledWorkstation::DesktopFile());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QByteArray text = f.readAll();
            f.close();
            const qsizetype before = text.size();
            text.replace(QByteArray("            PenColor = clBlue\r\n"), QByteArray());
            text.replace(QByteArray("            PenColor = clRed\r\n"), QByteArray());
            ASSERT_LT(text.size(), before) << "the bundled scales name their colours";
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
        }
        std::unique_ptr<TfmMain> main = StartWorkstation();
        TWKChart* chart = ChartOf(*main);
        ASSERT_TRUE(chart);
        for (const auto& [gid, colour] : {std::pair{101, clBlue}, std::pair{1200, clRed}}) {
            SCOPED_TRACE(gid);
            TWKChartSeries* s = SeriesOf(*chart, gid);
            ASSERT_TRUE(s && s->GetChartScale());
            EXPECT_EQ(s->PenObject()->Color(), colour);
            // The bundled desktop is consistent: each scale in its curve's colour.
            if (!earlier) EXPECT_EQ(s->GetChartScale()->PenColorValue(), colour);
            const TScaleLook before = LookOf(*s);

            QMenu* menu = RightClickInWindow(*s->GetChartScale()->Control());
            ASSERT_TRUE(menu);
            bool shown = false;
            home.UI->ScriptDialogOnce(QStringLiteral("TdlgScaleProperties"), [&](QObject* o) {
                auto& dlg = *qobject_cast<TdlgScaleProperties*>(o);
                dlg.show();
                shown = true;
                SaveArtifact(dlg.grab().toImage(), QStringLiteral("ScaleDialog-%1-%2").arg(gid).arg(int(earlier)));
                ClickInWindow(*dlg.OKBtn);
                return DialogResult(dlg);
            });
            ClickEntry(*menu, Entry(*menu, QStringLiteral("Свойства шкалы...")));
            ASSERT_TRUE(shown);
            EXPECT_TRUE(LookOf(*s) == before);
            EXPECT_EQ(s->PenObject()->Color(), colour);
            chart->ForceRepaint();
            const QImage picture = chart->grab().toImage();
            EXPECT_GT(ColourCount(PartOf(picture, *chart, *chart->Fields().Items(gid == 101 ? 0 : 1)->Client()),
                                  ColorToQColor(colour)),
                      20)
                << "the curve shows in its colour";
            SaveArtifact(picture, QStringLiteral("ScaleDialogOk-%1-%2").arg(gid).arg(int(earlier)));
        }
        main->close();
    }
}

// "Настройка диаграммы..." with a background colour colours the plot areas
// and the value strips of every field, not only the strip under the time
// axis, and so they come back at the next start.
TEST(RealTimeChart, BackgroundColourFillsThePlotAreas) {
    TBundledWorkstation home;
    ASSERT_TRUE(home.Ready);
    const QColor cream = ColorToQColor(clCream);
    const auto expectCream = [&](TfmMain& main, const char* when) {
        SCOPED_TRACE(when);
        TWKChart* chart = ChartOf(main);
        ASSERT_TRUE(chart);
        EXPECT_EQ(chart->Color(), clCream);
        chart->ForceRepaint();
        const QImage picture = chart->grab().toImage();
        SaveArtifact(picture, QStringLiteral("ChartBackground-%1").arg(QString::fromLatin1(when)));
        EXPECT_GT(ColourShare(PartOf(picture, *chart, *chart->XScale()->Control()), cream), 0.5);
        ASSERT_EQ(chart->Fields().Count(), 2);
        for (int f = 0; f < 2; ++f) {
            TChartField* field = chart->Fields().Items(f);
            EXPECT_GT(ColourShare(PartOf(picture, *chart, *field->Client()), cream), 0.5) << "plot area " << f;
            EXPECT_GT(ColourShare(PartOf(picture, *chart, *field->Scales().Items(0)->Control()), cream), 0.5)
                << "value strip " << f;
        }
    };
    {
        std::unique_ptr<TfmMain> main = StartWorkstation();
        TWKChart* chart = ChartOf(*main);
        ASSERT_TRUE(chart);
        const QImage white = chart->grab().toImage();
        EXPECT_GT(ColourShare(PartOf(white, *chart, *chart->Fields().Items(0)->Client()), Qt::white), 0.5);

        QMenu* menu = RightClickInWindow(*chart->Fields().Items(0)->Client());
        ASSERT_TRUE(menu);
        home.UI->ScriptDialogOnce(QStringLiteral("TdlgKurvexProperties"), [](QObject* o) {
            auto& dlg = *qobject_cast<TdlgKurvexProperties*>(o);
            dlg.show();
            dlg.cbBack->SetColor(clCream);
            ClickInWindow(*dlg.OKBtn);
            return DialogResult(dlg);
        });
        ClickEntry(*menu, Entry(*menu, QStringLiteral("Настройка диаграммы...")));
        expectCream(*main, "set");
        main->close();  // saves the default desktop
    }
    std::unique_ptr<TfmMain> main = StartWorkstation();
    expectCream(*main, "restarted");
    main->close();
}
}  // namespace

namespace {
// The picture run on the simulator with its default history (two hours
// before now, on the computer's clock) waits for the catch-up: the chart in
// the picture ends with a record of the last two minutes.
TEST(Screenshot, PictureShowsCurrentData) {
    TTempXdgHome home;
    InitWKConsts({QStringLiteral("Welvista2")}, BinDir() + QStringLiteral("/Welvista2"));
    TAcqSim sim(AcqSimDefaultConfig(std::floor((Now() - 2.0 / 24) * 86400) / 86400));
    sim.Start();
    TRegIniFile reg(WKRegistryKey);
    reg.WriteString("TCPClient", "RemoteIP", "127.0.0.1");
    reg.WriteInteger("TCPClient", "Port", sim.Port());
    QDir().mkpath(DesktopsFolder());
    ASSERT_TRUE(QFile::copy(SourceDir() + QStringLiteral("/config/desktops/default.sd2"),
                            DesktopsFolder() + DefaultDesktopName + DesktopExt));
    const QString picture = home.DataHome() + QStringLiteral("/shot.png");
    const TProgramRun run = RunProgram(QStringLiteral("Welvista2"), {QStringLiteral("--screenshot"), picture});
    const QDateTime ended = QDateTime::currentDateTime();
    sim.Stop();
    ASSERT_TRUE(run.Succeeded()) << run.Out.toStdString() << run.Err.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("newest record: (\\S+)")).match(QString::fromUtf8(run.Out));
    ASSERT_TRUE(m.hasMatch()) << run.Out.toStdString();
    const QDateTime newest = QDateTime::fromString(m.captured(1), Qt::ISODate);
    ASSERT_TRUE(newest.isValid()) << m.captured(1).toStdString();
    EXPECT_LE(newest.secsTo(ended), 120) << "the picture shows " << m.captured(1).toStdString();
    EXPECT_GE(newest.secsTo(ended), 0);
    const QImage shot(picture);
    ASSERT_FALSE(shot.isNull());
    SaveArtifact(shot, "ScreenshotCurrentData");
}

// When no chart shows current data within the bound (the server's newest
// records never came), the picture run still writes the picture, says that it
// shows older data and fails.
TEST(Screenshot, PictureOfOlderDataSaysSo) {
    TBundledWorkstation home;
    ASSERT_TRUE(home.Ready);
    std::unique_ptr<TfmMain> main = StartWorkstation();
    TWKChart* chart = ChartOf(*main);
    ASSERT_TRUE(chart);
    EXPECT_EQ(FirstCurrentChart(*main), chart);
    // As the acquisition client marks a stream behind the server's newest
    // records; the simulator's clock stands, so no newer record follows.
    for (int i = 0; i < chart->GetSeriesCount(); ++i)
        if (auto* s = qobject_cast<TWKChartSeries*>(chart->GetSeries(i)); s && s->XData())
            s->XData()->GetStream()->MarkStale();
    EXPECT_FALSE(FirstCurrentChart(*main));
    EXPECT_EQ(FirstLiveChart(*main), chart);
    const QString picture = home.Home.DataHome() + QStringLiteral("/older.png");
    // The run closes the workstation, and its forms with it.
    const QString newest = DateTimeToQDateTime(NewestChartRecord(*chart)).toString(Qt::ISODate);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const int result = RunScreenshot(*main, picture, 300);
    const QString out = QString::fromStdString(::testing::internal::GetCapturedStdout());
    const QString err = QString::fromStdString(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(err.contains(QStringLiteral("no chart showed current data"))) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("newest record: ") + newest)) << out.toStdString();
    EXPECT_TRUE(err.contains(newest)) << err.toStdString();
    EXPECT_FALSE(QImage(picture).isNull());
}
}  // namespace
