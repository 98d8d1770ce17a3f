// How long a cancelled scan takes to end: the flag is set at a random moment of a scan of the
// nested tree (or the flat folder of 200,000 files that bench/compare.sh makes), and the time
// until the scan has returned, every helper joined, is taken. Reports the median and the
// largest of those times and the descriptors left open (must be 0).
// NERID_BENCH_TREES names the folder that holds the trees (default /tmp/nerid-bench).
#include "model/VOK_DataRepresentation.h"
#include "platform/Log.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

QString trees()
{
    const char* env = std::getenv("NERID_BENCH_TREES");
    return QString::fromLocal8Bit(env && *env ? env : "/tmp/nerid-bench");
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void cancelAt(benchmark::State& state, const char* tree)
{
    Log::setQuiet(true);
    const QString dir = trees() + QLatin1Char('/') + QLatin1String(tree);
    if (!QFileInfo(dir).isDir()) {
        state.SkipWithError("missing tree: run bench/compare.sh or bench/make_trees.pl first");
        return;
    }
    qputenv("NERID_SCAN_THREADS", QByteArray::number(state.range(0)));
    const VOK_ScanOptions options{true, true, true};
    // The whole scan, warm, sets the range of the moments to cancel at.
    VOK_DataRepresentation::scan(dir, options);
    const Clock::time_point start = Clock::now();
    VOK_DataRepresentation::scan(dir, options);
    const Clock::duration whole = Clock::now() - start;

    constexpr int Cancels = 30;
    std::mt19937 random(std::uint32_t(state.range(0)));
    std::vector<double> latencies;
    int leftOpen = 0, late = 0;
    for (auto _ : state) {
        latencies.clear();
        while (int(latencies.size()) < Cancels && late < 10 * Cancels) {
            const int before = openDescriptors();
            std::atomic<bool> cancel{false};
            Clock::time_point ended;
            bool cancelled = false;
            std::thread load([&] {
                const VOK_ScanResult r =
                    VOK_DataRepresentation::scan(dir, options, nullptr, &cancel);
                ended = Clock::now();
                cancelled = r.cancelled;
            });
            std::uniform_int_distribution<long> at(0, long(whole.count() * 9 / 10));
            std::this_thread::sleep_for(Clock::duration(at(random)));
            const Clock::time_point set = Clock::now();
            cancel.store(true);
            load.join();
            leftOpen = std::max(leftOpen, openDescriptors() - before);
            if (cancelled)
                latencies.push_back(ms(ended - set));
            else
                ++late; // the scan ended before the flag: not a cancel
        }
    }
    qunsetenv("NERID_SCAN_THREADS");
    if (latencies.empty()) {
        state.SkipWithError("no scan was cancelled");
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["whole_ms"] = ms(whole);
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["max_ms"] = latencies.back();
    state.counters["cancels"] = double(latencies.size());
    state.counters["fds_left"] = leftOpen;
}

void BM_CancelTree(benchmark::State& state)
{
    cancelAt(state, "tree");
}
void BM_CancelFlat(benchmark::State& state)
{
    cancelAt(state, "flat200k");
}

} // namespace

BENCHMARK(BM_CancelTree)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CancelFlat)
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
