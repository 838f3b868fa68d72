// The LAS plug-in's parameter list over a folder holding one long log
// (200,000 depths x 10 curves), beside the table opening the same file for its
// header only: the list must cost about what reading the header costs, not
// what reading every row costs.
#include "Logsheaf10.h"
#include "PluginInterface.h"
#include "RegIniFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int Rows = 200000;
constexpr int Curves = 10;

void WriteLongLog(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return;
    QByteArray h =
        "~Version information\r\n VERS.   2.0 : CWLS LAS Version\r\n WRAP.   NO : Wrap mode\r\n"
        "~Well information\r\n STRT.M   1000.0 : Start\r\n STOP.M   40999.8 : Stop\r\n STEP.M   0.2 : Step\r\n"
        " NULL.   -999.25 : Null value\r\n WELL.   BENCH 2 : Well\r\n~Curve information\r\n DEPT.M  : Depth\r\n";
    for (int c = 1; c < Curves; ++c) h += " C" + QByteArray::number(c) + ".U  : Curve " + QByteArray::number(c) + "\r\n";
    h += "~A\r\n";
    f.write(h);
    // A fixed linear congruential sequence: the same file on every machine.
    quint32 seed = 4321;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    QByteArray chunk;
    char buf[32];
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Curves; ++c) {
            const quint32 x = next();
            const double v = c == 0 ? 1000.0 + r * 0.2 : double(x % 2000000) / 997.0;
            std::snprintf(buf, sizeof buf, c == 0 ? "%.1f" : " %10.3f", v);
            chunk += buf;
        }
        chunk += "\r\n";
        if (chunk.size() > (1 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
}

// A settings home of its own naming a folder with the long log.
struct TLongLogFolder {
    TLongLogFolder() {
        qputenv("XDG_CONFIG_HOME", Dir.filePath("config").toLocal8Bit());
        QDir().mkpath(Dir.filePath("las"));
        File = Dir.filePath("las/long.las");
        WriteLongLog(File);
        TRegIniFile("Software\\Korva\\Plotmere").WriteString("LAS", "Folder", Dir.filePath("las"));
    }
    QTemporaryDir Dir;
    QString File;
};

TLongLogFolder& Folder() {
    static TLongLogFolder folder;
    return folder;
}

void BM_LasHeaderOnly(benchmark::State& state) {
    const QString path = Folder().File;
    int curves = 0;
    for (auto _ : state) {
        TLogsheaf t;
        t.SetFileName(path);
        t.SetReadOnly(true);
        t.SetHeaderOnly(true);
        t.Open();
        curves = t.FieldCount();
        benchmark::DoNotOptimize(curves);
    }
    state.counters["curves"] = curves;
}
BENCHMARK(BM_LasHeaderOnly)->Unit(benchmark::kMillisecond);

// What "Добавить графики..." asks of the data source: its parameter list. The
// plug-in keeps what it read of unchanged files, so the file's time moves
// before each list: every list reads the file as a first one does.
void BM_LasCurveListLongFile(benchmark::State& state) {
    const QString path = Folder().File;
    QLibrary source(QStringLiteral(WK_PLUGINS_DIR "/LAS6.sds"));
    if (!source.load()) {
        state.SkipWithError(source.errorString().toStdString().c_str());
        return;
    }
    const auto list = reinterpret_cast<Plotmere::TGetParamListProc>(source.resolve(Plotmere::EntryGetParamList));
    QDateTime time = QDateTime::currentDateTime();
    qsizetype params = 0;
    for (auto _ : state) {
        state.PauseTiming();
        time = time.addSecs(1);
        QFile f(path);
        if (f.open(QIODevice::ReadWrite)) f.setFileTime(time, QFileDevice::FileModificationTime);
        f.close();
        state.ResumeTiming();
        params = list().size();
        benchmark::DoNotOptimize(params);
    }
    state.counters["params"] = double(params);
}
BENCHMARK(BM_LasCurveListLongFile)->Unit(benchmark::kMillisecond);

}  // namespace
