// The LAS plug-in's parameter list over a folder holding one long log
// (200,000 depths x 10 curves), beside the table opening the same file for its
// header only: the list must cost about what reading the header costs, not
// what reading every row costs.
#include "LasBenchFile.h"
#include "Logsheaf10.h"
#include "PluginInterface.h"
#include "RegIniFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Rows = 200000;
constexpr int Curves = 10;

// A settings home of its own naming a folder with the long log.
struct TLongLogFolder {
    TLongLogFolder() {
        qputenv("XDG_CONFIG_HOME", Dir.filePath("config").toLocal8Bit());
        QDir().mkpath(Dir.filePath("las"));
        File = Dir.filePath("las/long.las");
        WriteLasBenchFile(File, Rows, Curves);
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
