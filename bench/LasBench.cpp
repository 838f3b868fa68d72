// Reading a 24 MB LAS 2.0 file (100,000 depths x 20 curves) through the table,
// beside a bare C pass over the same bytes (fread, strtod) as the baseline.
#include "LasBenchFile.h"
#include "Logsheaf10.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int Rows = 100000;
constexpr int Curves = 20;

// The path is settled once per process: a file named by WK_LAS_BENCH_FILE is used, otherwise one
// in a temporary folder that the static pointer keeps until exit. The file is written only when
// absent, so an existing named file is read as it stands.
const QString& BenchFile() {
    static std::unique_ptr<QTemporaryDir> dir;
    static QString path;
    if (path.isEmpty()) {
        path = qEnvironmentVariable("WK_LAS_BENCH_FILE");
        if (path.isEmpty()) {
            dir = std::make_unique<QTemporaryDir>();
            path = dir->filePath("bench.las");
        }
        if (!QFile::exists(path)) WriteLasBenchFile(path, Rows, Curves);
    }
    return path;
}

void BM_LasRead(benchmark::State& state) {
    const QString path = BenchFile();
    double sum = 0;
    qint64 rows = 0, nulls = 0;
    int curves = 0;
    for (auto _ : state) {
        TLogsheaf t;
        t.SetFileName(path);
        t.SetReadOnly(true);
        t.Open();
        curves = t.FieldCount();
        std::vector<TField*> fields;
        // Field pointers are taken once, so the row loop below does no lookup by index.
        for (int i = 0; i < curves; ++i) fields.push_back(t.Fields(i));
        // Row and null counts restart each pass, so the counters report one read, while sum runs
        // over all passes only so the reads are not optimized away.
        rows = nulls = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            ++rows;
            for (TField* f : fields) {
                double v = 0;
                if (f->GetData(&v)) sum += v;
                else ++nulls;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = double(rows);
    state.counters["curves"] = curves;
    state.counters["nulls"] = double(nulls);
}
BENCHMARK(BM_LasRead)->Unit(benchmark::kMillisecond);

void BM_LasBareStrtod(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(BenchFile());
    double sum = 0;
    for (auto _ : state) {
        FILE* f = std::fopen(path.constData(), "rb");
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        // One extra byte holds the terminating zero that strstr, strchr and strtod stop on.
        std::vector<char> bytes(size_t(size) + 1);
        const size_t got = std::fread(bytes.data(), 1, size_t(size), f);
        std::fclose(f);
        bytes[got] = '\0';
        // The data begins on the line after the ~A section mark, and the written header holds no
        // other ~A.
        const char* p = std::strstr(bytes.data(), "~A");
        p = std::strchr(p, '\n');
        const char* end = bytes.data() + got;
        while (p && p < end) {
            char* stop = nullptr;
            const double v = std::strtod(p, &stop);
            // Where strtod converts nothing, as at the terminating zero, p moves one byte, which
            // brings it to end and stops the loop.
            if (stop == p) ++p;
            else {
                sum += v;
                p = stop;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_LasBareStrtod)->Unit(benchmark::kMillisecond);

}  // namespace
