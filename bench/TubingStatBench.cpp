// The tubing statistics of a run kept open for weeks: one write of the running
// row (ten steps of its element in one tick, then the rewrite and its commit)
// with the run's rows in the embedded well database and the frame showing
// them on a form. Beside the time: the memory held per row of the run (the
// rows read and the frame showing them) and the bytes and pages written per
// write, the pages by their type; and the same of a write that renews only
// the writer's mark (no element in the hole).
#include "DataAccess.h"
#include "PageWrites.h"
#include "Forms.h"
#include "WKConsts.h"
#include "WKDataStructures.h"
#include "WKMessages.h"
#include "WellDatabase.h"
#include "dm_Jointcount.h"
#include "dm_TubingStat.h"
#include "dm_Wells.h"
#include "fr_TubingStat.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {
const TDateTime T0 = EncodeDate(2026, 12, 8) + EncodeTime(6, 0, 0, 0);

// Resident memory of the process, bytes.
double ResidentBytes() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 : 0;
}

// Bytes this process handed to write calls (the engine runs in it), and
// those that reached the storage.
struct TWritten {
    double Handed = 0, Stored = 0;
};
TWritten Written() {
    TWritten w;
    QFile f(QStringLiteral("/proc/self/io"));
    if (!f.open(QIODevice::ReadOnly)) return w;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("wchar:")) w.Handed = line.mid(6).trimmed().toDouble();
        if (line.startsWith("write_bytes:")) w.Stored = line.mid(12).trimmed().toDouble();
    }
    return w;
}

struct TStatRun {
    QTemporaryDir Dir;
    std::unique_ptr<TdmWells> Wells;
    std::unique_ptr<TTubingStatService> Service;
    std::unique_ptr<TWKStreamList> Streams;
    TSensorDataStream* Stream = nullptr;
    std::unique_ptr<TForm> Form;
    double Seconds = 0;
    double PageSize = 0;  // bytes of one page of the database

    // Rows of the run stored before the running one, two minutes apart.
    explicit TStatRun(int Rows) {
        qputenv("XDG_CONFIG_HOME", (Dir.path() + "/config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", (Dir.path() + "/data").toLocal8Bit());
        const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
        InitWKConsts({}, bin + QStringLiteral("/Boremont"));
        Wells = std::make_unique<TdmWells>();
        {
            TDataConnection db =
                TDataConnection::OpenFirebird(EmbeddedWellDatabasePath(), WellDatabaseUser, WellDatabasePassword());
            db.Transaction();
            db.Exec(QStringLiteral("insert into WELLS values (1)"));
            db.Exec(QStringLiteral("insert into RUNS (WELLID, RUNNO, CLOSED, KELLYLENGTH) values (1, 1, 0, 12)"));
            db.Exec(QStringLiteral("execute block as\n"
                                   "declare i integer = 0;\n"
                                   "begin\n"
                                   "  while (i < %1) do begin\n"
                                   "    insert into TUBINGSTAT (WELLID, STARTTIME, RUNNO, ITEMNO, SUBITEMNO, ISBHA, "
                                   "ITEMMODEL, SUMWEIGHT, COMMONTIME)\n"
                                   "      values (1, dateadd(-(%1 - :i) * 2 minute to timestamp '2026-12-08 06:00:00'), "
                                   "1, mod(:i, 300) + 1, 0, 0, 'ТБПК-127', 300, 0.01);\n"
                                   "    i = i + 1;\n"
                                   "  end\n"
                                   "end")
                        .arg(Rows));
            db.Commit();
            PageSize = db.Scalar(QStringLiteral("select MON$PAGE_SIZE from MON$DATABASE")).toDouble();
        }
        Wells->UpdateCurrentObjects();
        TTubingArray& list = CreateJointcountModule().FTubing;
        list.clear();
        for (int i = 1; i <= 4; ++i) {
            TTubingItem item;
            item.ItemNo = i;
            item.IsPipe = true;
            item.Name = QStringLiteral("ТБПК-127");
            item.Depth = 9.5 * i;
            item.SumWeight = 300.0 * i;
            list.push_back(item);
        }
        Service = std::make_unique<TTubingStatService>();
        Streams = std::make_unique<TWKStreamList>();
        auto stream = std::make_unique<TSensorDataStream>(0, QStringLiteral("Time1s.1"), QStringLiteral("Time1s"),
                                                          QStringLiteral("SrcTime"), 1000, true, 2000);
        for (int gid : {0, 101, 120, 122, 1200, 1303}) stream->AddSensor(gid);
        Stream = Streams->Add(std::move(stream));
        Service->Notify(seStartLogging, nullptr);
        Service->Notify(seBindStreams, Streams.get());
        Form = std::make_unique<TForm>();
        Form->SetName(QStringLiteral("frmStat"));
        Form->resize(900, 400);
        auto* frame = new TfrTubingStat(Form.get());
        frame->SetName(QStringLiteral("frTubingStat1"));
        frame->SetParentWidget(Form.get());
        frame->SetAlign(TControl::alClient);
        Form->show();
        Settle();
        Records(1);  // the running row opens
        Settle();
    }
    // Until the module's work reached the database and its answers were taken
    // in: a write is measured whole, not only its queuing.
    static void Settle() {
        QCoreApplication::processEvents();
        while (!dmTubingStat()->Settled()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ~TStatRun() {
        Form.reset();
        Service.reset();
        Wells.reset();
        dmJointcount()->FTubing.clear();
    }
    // Records of an element (0: none), one a second, in one tick.
    void Records(int Count, int Element = 1) {
        for (int k = 0; k < Count; ++k) {
            Stream->AddRecord();
            const int i = Stream->GetDataCount() - 1;
            Stream->GetSensor(0)->SetValue(i, T0 + Seconds++ / 86400.0);
            Stream->GetSensor(101)->SetValue(i, 100);
            Stream->GetSensor(120)->SetValue(i, Element);
            Stream->GetSensor(122)->SetValue(i, 3);
            Stream->GetSensor(1200)->SetValue(i, 60);
            Stream->GetSensor(1303)->SetState(i, ssError);
        }
        Service->Notify(sePoll, nullptr);
        Stream->ResetNewCount();
    }
};

// Bytes and pages written per write beside the target.
void ReportWrites(benchmark::State& state, const TStatRun& run, const TWritten& start, double writes) {
    const TWritten end = Written();
    const TPageWrites pages = PageWrites();
    state.counters["written_bytes_per_write"] = (end.Handed - start.Handed) / writes;
    state.counters["stored_bytes_per_write"] = (end.Stored - start.Stored) / writes;
    state.counters["target_bytes_per_write"] = 64 * 1024;
    state.counters["page_bytes"] = run.PageSize;
    state.counters["pages_per_write"] = pages.Total() / writes;
    state.counters["data_pages"] = pages.Of(TPageType::Data) / writes;
    state.counters["pointer_pages"] = pages.Of(TPageType::Pointer) / writes;
    state.counters["index_pages"] = (pages.Of(TPageType::Index) + pages.Of(TPageType::IndexRoot)) / writes;
    state.counters["tip_pages"] = pages.Of(TPageType::TransactionInventory) / writes;
    state.counters["header_pages"] = pages.Of(TPageType::Header) / writes;
}

void BM_TubingStatWriteWithRows(benchmark::State& state) {
    const int rows = int(state.range(0));
    const double before = ResidentBytes();
    TStatRun run(rows);
    const double held = ResidentBytes() - before;
    const TWritten start = Written();
    CountPageWrites(int(run.PageSize));
    for (auto _ : state) {
        // Ten steps: the tenth writes the running row again and commits.
        run.Records(10);
        TStatRun::Settle();
    }
    state.counters["rows"] = rows;
    state.counters["held_bytes_per_row"] = held / rows;
    ReportWrites(state, run, start, double(state.iterations()));
}
// The database work runs on the module's worker thread: the whole process's CPU counts.
BENCHMARK(BM_TubingStatWriteWithRows)->Arg(1000)->Arg(100000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_TubingStatMarkWrite(benchmark::State& state) {
    TStatRun run(1000);
    run.Records(1, 0);  // the string leaves the hole: the running row closes
    const TWritten start = Written();
    CountPageWrites(int(run.PageSize));
    for (auto _ : state) {
        // Eleven seconds without an element: the writer renews its mark once.
        run.Records(11, 0);
        TStatRun::Settle();
    }
    ReportWrites(state, run, start, double(state.iterations()));
}
BENCHMARK(BM_TubingStatMarkWrite)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
}  // namespace
