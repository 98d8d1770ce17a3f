// Scanning the trees of bench/make_trees.pl (warm cache after the first iteration).
// NERID_BENCH_TREES names the folder that holds them (default /tmp/nerid-bench); make them with
//   perl bench/make_trees.pl /tmp/nerid-bench
#include "app/Export.h"
#include "model/VOK_DataRepresentation.h"
#include "platform/Log.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <cstdlib>

namespace {

// An empty variable counts as unset. Without the check on *env, an empty value would turn "tree"
// into the path "/tree" at the root of the file system.
QString trees()
{
    const char* env = std::getenv("NERID_BENCH_TREES");
    return QString::fromLocal8Bit(env && *env ? env : "/tmp/nerid-bench");
}

// On false the run is already marked as failed, so callers return before their timing loop.
bool present(benchmark::State& state, const QString& dir)
{
    if (QFileInfo(dir).isDir())
        return true;
    state.SkipWithError("missing tree: run perl bench/make_trees.pl first");
    return false;
}

void scan(benchmark::State& state, const char* tree, VOK_ScanOptions options)
{
    Log::setQuiet(true);
    const QString dir = trees() + QLatin1Char('/') + QLatin1String(tree);
    if (!present(state, dir))
        return;
    // Declared outside the loop because the counters are set after it; each pass overwrites it,
    // and the last count is reported. Each result is destroyed inside its own pass, so freeing the
    // records is part of the measured time.
    std::size_t records = 0;
    for (auto _ : state) {
        const VOK_ScanResult r = VOK_DataRepresentation::scan(dir, options);
        records = r.files.size();
        benchmark::DoNotOptimize(r.files.data());
    }
    state.counters["records"] = double(records);
    // Comes out as seconds per record. With 1,000,000 records and 2 s per iteration the rate is
    // 500,000 records a second, and the inversion makes that 2 microseconds.
    state.counters["per_record"] =
        benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}

void BM_ScanTree(benchmark::State& state)
{
    scan(state, "tree", {true, true, true});
}
void BM_ScanTreeVisibleFiles(benchmark::State& state)
{
    scan(state, "tree", {true, false, false});
}
void BM_ScanFlat(benchmark::State& state)
{
    scan(state, "flat", {false, false, false});
}

// The nested tree at 1, 2, 4, 8 and 16 threads (NERID_SCAN_THREADS, as a user sets it).
void BM_ScanTreeThreads(benchmark::State& state)
{
    const QByteArray threads = QByteArray::number(state.range(0));
    qputenv("NERID_SCAN_THREADS", threads);
    scan(state, "tree", {true, true, true});
    // The variable belongs to the whole process; left set, it would carry this thread count into
    // the benchmarks that run afterwards. A missing tree gets here too, since scan simply returns.
    qunsetenv("NERID_SCAN_THREADS");
}

// The whole export, CSV included, as `nerid --export /dev/null ...` runs it.
void BM_ExportTree(benchmark::State& state)
{
    Log::setQuiet(true);
    // Kept in a named variable because argv points into its bytes, which must outlive the loop.
    const QByteArray dir = (trees() + QStringLiteral("/tree")).toLocal8Bit();
    if (!present(state, QString::fromLocal8Bit(dir)))
        return;
    char* argv[] = {const_cast<char*>("nerid"),         const_cast<char*>("--export"),
                    const_cast<char*>("/dev/null"),     const_cast<char*>("--subfolders"),
                    const_cast<char*>("--folders"),     const_cast<char*>("--invisibles"),
                    const_cast<char*>(dir.constData()), nullptr};
    // Seven arguments; the closing null pointer is not counted, as with the argv of main.
    for (auto _ : state)
        benchmark::DoNotOptimize(Export::run(7, argv));
}

// The name filter over the records of the nested tree.
void BM_NameFilter(benchmark::State& state)
{
    Log::setQuiet(true);
    const QString dir = trees() + QStringLiteral("/tree");
    if (!present(state, dir))
        return;
    VOK_DataRepresentation rep;
    // Read once, ahead of the loop, so that only the filtering is timed.
    rep.readDirectory(dir, true, true, true);
    const QString text = state.range(0) == 0 ? QStringLiteral("Report 1") : QStringLiteral("ü é");
    for (auto _ : state) {
        const VOK_FileList out = rep.fileArrayByNameFilter(text);
        benchmark::DoNotOptimize(out.data());
    }
    // The number of records searched, not the number that matched.
    state.counters["records"] = double(rep.lastResult().files.size());
}

} // namespace

// Wall-clock time, since the CPU time of the calling thread would leave out the work of the scan's
// other threads.
BENCHMARK(BM_ScanTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanTreeVisibleFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanFlat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanTreeThreads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ExportTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NameFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
