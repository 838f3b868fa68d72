// The workstation: one secondary tick with 20 live floating forms after one
// new record of a 10 Hz time stream holding two hours of records, the repaints
// included: the bundled desktop's chart and digital view forms, ten of each,
// and twenty of its chart form alone; and the start of the workstation to its
// first painted live chart on the real configuration, the well database and
// the simulator on loopback.
#include "AcqSim.h"
#include "DesktopFiles.h"
#include "FormFiles.h"
#include "RegIniFile.h"
#include "ScreenshotRun.h"
#include "WKConsts.h"
#include "WKServices.h"
#include "dm_Service.h"
#include "fm_RealtimeChart.h"
#include "fm_WelvistaMain.h"
#include "fr_Chart.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>

namespace {
constexpr double Day0 = 46000.0;
constexpr double Sec = 1.0 / 86400;
constexpr int RecordsPerSecond = 10;
constexpr int Records = 7200 * RecordsPerSecond;  // two hours
// The time stream's window in the default configuration.
constexpr int StreamCapacity = 86400;
const int Gids[] = {101, 103, 1200, 1303, 102, 122, 110, 111, 115, 120};

// The text of the bundled desktop's form of the class, read from the source
// tree at run time (the desktop changes; the benchmark follows it).
QString BundledFormText(const QString& ClassName) {
    const TDesktopContent desktop =
        ReadDesktopFile(QStringLiteral(WK_SOURCE_DIR) + QStringLiteral("/config/desktops/default.sd2"));
    for (const QStringList& form : desktop.Forms)
        if (!form.isEmpty() && form.first() == QStringLiteral("object ") + ClassName)
            return form.join(QStringLiteral("\r\n"));
    throw std::runtime_error("the bundled desktop has no " + ClassName.toStdString());
}

struct TTwentyForms {
    TSensorDataStream* Stream;
    std::vector<std::unique_ptr<TBaseMDIForm>> Forms;
    std::vector<QImage> Images;  // what each form shows, painted every tick
    std::map<int, std::pair<double, double>> Shown;  // GID: minimum and range of its chart scale
    int Next = 0;

    // Twenty floating forms: Charts of the bundled chart form, the rest of its
    // digital view form.
    explicit TTwentyForms(int Charts) {
        SecondaryServices = std::make_unique<TSecondaryServices>(QStringLiteral("Bench"), false);
        Stream = SecondaryServices->Streams().Add(
            std::make_unique<TSensorDataStream>(0, "Time1s", "Time1s", "SrcTime", 1, true, StreamCapacity));
        Stream->AddSensor(0);
        for (int g : Gids) Stream->AddSensor(g);
        const QString chartText = BundledFormText(QStringLiteral("TfmRealtimeChart"));
        const QString viewText = Charts < 20 ? BundledFormText(QStringLiteral("TfmDigitalView")) : QString();
        for (int k = 0; k < 20; ++k)
            Forms.emplace_back(ReadMonitoringForm(k < Charts ? chartText : viewText, nullptr));
        // The charted sensors' values run inside the ranges their scales show.
        for (auto& f : Forms)
            if (auto* chart = dynamic_cast<TfmRealtimeChart*>(f.get()))
                for (int k = 0; k < chart->Chart()->GetSeriesCount(); ++k)
                    if (auto* s = dynamic_cast<TWKChartSeries*>(chart->Chart()->GetSeries(k)); s && s->GetChartScale())
                        Shown[s->GID()] = {s->GetChartScale()->Min(), s->GetChartScale()->Max() - s->GetChartScale()->Min()};
        for (int i = 0; i < Records; ++i) AddRecord();
        for (auto& f : Forms) {
            f->ShowForm();
            Images.emplace_back(f->size(), QImage::Format_RGB32);
        }
        NotifyServices(seBindStreams, nullptr);
        Tick();
        // The stored two-hour window moved to the newest records, as a user who
        // watches the feed keeps it.
        for (auto& f : Forms)
            if (auto* chart = dynamic_cast<TfmRealtimeChart*>(f.get())) {
                TScale* xs = chart->Chart()->XScale();
                const double newest = Stream->MainDataArray()->Last();
                xs->SetMinMax(newest - (xs->Max() - xs->Min()), newest);
            }
        Tick();
        for (auto& f : Forms)
            if (auto* chart = dynamic_cast<TfmRealtimeChart*>(f.get()))
                for (int k = 0; k < chart->Chart()->GetSeriesCount(); ++k)
                    if (auto* s = dynamic_cast<TWKChartSeries*>(chart->Chart()->GetSeries(k));
                        s && s->LastPointsDrawn() < Records / 2)
                        throw std::runtime_error("a chart does not show the two hours of records");
    }
    ~TTwentyForms() {
        Forms.clear();
        SecondaryServices.reset();
    }
    void AddRecord() {
        Stream->AddRecord();
        const double t = double(Next) / RecordsPerSecond;
        Stream->GetSensor(0)->SetLast(Day0 + t * Sec);
        // Slow swings with a little noise, as drilling signals go; the depth
        // (GID 101) creeps on through its scale.
        for (int k = 0; k < int(std::size(Gids)); ++k) {
            const auto shown = Shown.find(Gids[k]);
            const auto [low, range] = shown != Shown.end() ? shown->second : std::pair(0.0, 100.0);
            const double part = Gids[k] == 101 ? 0.2 + 0.6 * t / 7200 + 0.005 * std::sin(t * 1.3)
                                               : 0.5 + 0.3 * std::sin(t * 0.002 * (k + 1)) + 0.03 * std::sin(t * 0.7 + k);
            Stream->GetSensor(Gids[k])->SetLast(low + range * part);
        }
        ++Next;
    }
    void Tick() {
        NotifyServices(sePoll, nullptr);
        NotifyServices(sePostData, nullptr);
        // Every form painted whole: at least the repaints one record causes.
        for (size_t i = 0; i < Forms.size(); ++i) Forms[i]->render(&Images[i]);
    }
};

void RunTicks(benchmark::State& state, int Charts) {
    try {
        TTwentyForms forms(Charts);
        for (auto _ : state) {
            forms.AddRecord();
            forms.Tick();
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// Ten chart forms and ten digital views.
void BM_WorkstationTickTwentyLiveForms(benchmark::State& state) { RunTicks(state, 10); }
BENCHMARK(BM_WorkstationTickTwentyLiveForms)->Unit(benchmark::kMillisecond);

// Twenty chart forms.
void BM_WorkstationTickTwentyBundledForms(benchmark::State& state) { RunTicks(state, 20); }
BENCHMARK(BM_WorkstationTickTwentyBundledForms)->Unit(benchmark::kMillisecond);

// A temporary home with the local configuration, the simulator on loopback
// (the client pointed at it) and a default desktop of one live chart form.
struct TWorkstationHome {
    QTemporaryDir Dir;
    std::unique_ptr<TdmService> Module;
    std::unique_ptr<TAcqSim> Sim;
    TWorkstationHome() {
        qputenv("XDG_CONFIG_HOME", (Dir.path() + "/config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", (Dir.path() + "/data").toLocal8Bit());
        const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
        InitWKConsts({QStringLiteral("Welvista2")}, bin + QStringLiteral("/Welvista2"));
        const QString db = Dir.path() + QStringLiteral("/data/Tessaline/WK.db");
        QDir().mkpath(QFileInfo(db).absolutePath());
        QFile::copy(bin + QStringLiteral("/LocalDB/WK.db"), db);
        Module = std::make_unique<TdmService>(db);
        TdmService::SetCurrent(Module.get());
        Sim = std::make_unique<TAcqSim>(AcqSimDefaultConfig(Now()));
        Sim->Start();
        TRegIniFile reg(WKRegistryKey);
        reg.WriteString("TCPClient", "RemoteIP", "127.0.0.1");
        reg.WriteInteger("TCPClient", "Port", Sim->Port());
        std::unique_ptr<TfmRealtimeChart> chart(TfmRealtimeChart::CreateWithChart(nullptr, true, "Бурение", 0));
        chart->Chart()->Fields().Items(0)->Scales().Add()->SetMinMax(0, 100);
        auto* s = new TWKChartSeries(chart.get());
        s->SetFieldInd(0);
        s->SetScaleInd(0);
        s->SetGID(1200);
        chart->Chart()->InsertSeries(s);
        TDesktopContent content;
        content.Forms << MonitoringFormText(chart.get()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        WriteDesktopFile(DesktopsFolder() + DefaultDesktopName + DesktopExt, content);
    }
    ~TWorkstationHome() { TdmService::SetCurrent(nullptr); }
};

void BM_WorkstationStartToFirstLiveChart(benchmark::State& state) {
    TWorkstationHome home;
    for (auto _ : state) {
        TfmMain main;
        main.show();
        TWKChart* chart = nullptr;
        QElapsedTimer waited;
        waited.start();
        while (!(chart = FirstLiveChart(main)) && waited.elapsed() < 60000) {
            if (SecondaryServices) SecondaryServices->ProcessTimer();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (!chart) {
            state.SkipWithError("no live chart within 60 s (is the acquisition client plug-in built?)");
            break;
        }
        chart->repaint();
        state.PauseTiming();
        main.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WorkstationStartToFirstLiveChart)->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace
