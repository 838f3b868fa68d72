// Reading a layout document of many tracks and laying it out, as opening it
// in a view does, at 5,000 and 20,000 tracks: four times the tracks may cost
// about four times the time, not sixteen.
#include "PrintFields.h"
#include "PrintSeries.h"
#include "SketchDoc.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {
using namespace Plotmere;

// A depth document of count tracks side by side, each with a curve.
QString WriteTracks(const QTemporaryDir& dir, int count) {
    const QString file = dir.filePath(QStringLiteral("%1.layout").arg(count));
    TSketchDocument doc;
    doc.SetMin(0);
    doc.SetMax(100);
    doc.SetScale(0.5);
    for (int i = 0; i < count; ++i) {
        auto* track = new TPrintField(&doc);
        track->SetLeft(10 + 40 * i);
        track->SetWidth(40);
        track->SetCaption(QStringLiteral("Трек %1").arg(i));
        auto* curve = new TPrintLineSeries(track);
        curve->SetGID(QStringLiteral("GR"));
        curve->SetSourceID(QStringLiteral("SRC"));
    }
    doc.Save(file);
    return file;
}

const QString& TracksFile(int count) {
    static QTemporaryDir dir;
    static std::map<int, QString> files;
    auto it = files.find(count);
    if (it == files.end()) it = files.emplace(count, WriteTracks(dir, count)).first;
    return it->second;
}

void BM_LayoutLoadTracks(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString& file = TracksFile(count);
    for (auto _ : state) {
        TSketchDocument doc(nullptr, file);
        doc.PrepareDocument();
        benchmark::DoNotOptimize(doc.Items().size());
    }
    state.counters["tracks"] = count;
}
BENCHMARK(BM_LayoutLoadTracks)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
}  // namespace
