// Memory over reloads: a document window (offscreen) loads a folder on a worker, then reloads it
// 20 times; resident memory after the first load, after the last, and the process's peak.
//   NERID_RELOAD_TREE=/tmp/nerid-trees/t1m/tree build/test/bench/bench_reload
// (a tree of 1,000,000 entries: perl bench/make_trees.pl DIR 1000000). bench/reload_memory.sh
// runs it beside the same with MALLOC_ARENA_MAX=1, where every thread shares one arena.
#include "document/VOK_NeridController.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

double residentMB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / 1e6;
}

double peakMB()
{
    double kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1)
                break;
        std::fclose(f);
    }
    return kb / 1000.0;
}

void load(VOK_NeridController& doc)
{
    QEventLoop loop;
    QObject::connect(&doc, &VOK_NeridController::loadFinished, &loop, &QEventLoop::quit);
    doc.setupDataInBackground();
    loop.exec();
}

void BM_Reloads(benchmark::State& state)
{
    Log::setQuiet(true);
    const char* tree = std::getenv("NERID_RELOAD_TREE");
    if (!tree || !QFileInfo(QFile::decodeName(tree)).isDir()) {
        state.SkipWithError("set NERID_RELOAD_TREE to a folder (bench/make_trees.pl DIR 1000000)");
        return;
    }
    for (auto _ : state) {
        UserDefaults::setBool(QStringLiteral("VOK_subpaths"), true); // read by a new document
        VOK_NeridController doc;
        doc.makeWindowControllers();
        doc.dataRepresentation()->setClock([] { return 1e18; }); // the 0.8 s guard never skips
        doc.setDirBytes(tree);
        load(doc);
        const double first = residentMB();
        for (int i = 0; i < 20; ++i)
            load(doc);
        const double last = residentMB();
        state.counters["records"] = double(doc.objects().size());
        state.counters["first_MB"] = first;
        state.counters["final_MB"] = last;
        state.counters["peak_MB"] = peakMB();
        state.counters["final_per_first"] = last / first;
    }
}

} // namespace

BENCHMARK(BM_Reloads)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config; // the user's settings stay untouched
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
