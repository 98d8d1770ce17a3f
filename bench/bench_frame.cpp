// One animation frame's work, the nearest search and the displacement step of every record, at
// 100,000 and 1,000,000 records laid out by the document in a 1200 × 900 window: the plain
// frame that visits every record twice, and the engine's frame that the plot runs.
//
//   build/interaction/bench/bench_frame --benchmark_counters_tabular=true
//
// The pointer wanders over the visible region, 900 high, as a hand would: about 15 points a
// frame, reversing at the edges.

#include "document/VOK_NeridController.h"
#include "model/VOK_File.h"
#include "view/VOK_AnimationEngine.h"
#include "view/VOK_Globals.h"
#include "view/VOK_KelView.h"
#include "view/VOK_ScrollView.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>

namespace {

VOK_FileList makeRecords(std::size_t n)
{
    auto store = std::make_shared<VOK_FileStore>();
    store->reserve(n, n * 24);
    const std::uint32_t folder = store->addFolder(VOK_FileStore::NoFolder, "/bench/", 7);
    std::mt19937_64 random(n);
    char name[64];
    for (std::size_t i = 0; i < n; ++i) {
        const auto r = random();
        const int len = std::snprintf(name, sizeof name, "f%llu.dat",
                                      (unsigned long long)(r >> 20) % 100000000ull);
        VOK_File& f = store->appendEntry(folder, name, std::size_t(len));
        f.setSize(qint64(r % (qint64(1) << 32)));
        f.setCreated(1.0e9 + double(r % 600000000ull));
        f.setChanged(1.2e9 + double((r >> 8) % 500000000ull));
    }
    return VOK_FileStore::list(store);
}

// A document laid out in a plot seen through 1200 × 900, scrolled to the middle.
struct Plot
{
    VOK_NeridController doc;
    VOK_ScrollView scroll;
    VOK_KelView* view;
    float visibleLow = 0, visibleHigh = 0;

    explicit Plot(std::size_t n)
    {
        scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view = new VOK_KelView;
        scroll.setWidget(view);
        scroll.setAttribute(Qt::WA_DontShowOnScreen);
        scroll.resize(1200, 900);
        scroll.show();
        QApplication::processEvents();
        doc.setPlotView(view, &scroll);
        doc.setFontFactor(1.0f);
        doc.objects() = makeRecords(n);
        doc.setDrawingParameters();
        visibleLow = view->frameHeight() * 0.5f;
        visibleHigh = visibleLow + 900.0f;
    }
    ~Plot() { doc.setPlotView(nullptr, nullptr); }
};

Plot& plot(std::size_t n)
{
    static std::map<std::size_t, std::unique_ptr<Plot>> made;
    auto it = made.find(n);
    if (it == made.end())
        it = made.emplace(n, std::make_unique<Plot>(n)).first;
    return *it->second;
}

struct Pointer
{
    float y, dir = 15.0f;
    float low, high;
    void next()
    {
        y += dir;
        if (y > high || y < low) {
            dir = -dir;
            y += 2 * dir;
        }
    }
};

VOK_Animation::Frame frameFor(const Plot& p, float y)
{
    VOK_Animation::Frame f;
    f.px = 600;
    f.py = y;
    f.mouseOver = true;
    f.searchNearest = true;
    f.magnet = double(0.05f);
    f.gauss = p.view->gauss().data();
    f.gaussCount = int(p.view->gauss().size());
    f.width = p.view->frameWidth();
    f.height = p.view->frameHeight();
    return f;
}

void BM_PlainFrame(benchmark::State& state)
{
    Plot& p = plot(std::size_t(state.range(0)));
    Pointer ptr{p.visibleLow + 450, 15.0f, p.visibleLow, p.visibleHigh};
    for (auto _ : state) {
        ptr.next();
        benchmark::DoNotOptimize(VOK_Animation::plainFrame(p.doc.objects(), frameFor(p, ptr.y)));
    }
    p.doc.setXandY();
    state.counters["records"] = double(state.range(0));
}

void BM_EngineFrame(benchmark::State& state)
{
    Plot& p = plot(std::size_t(state.range(0)));
    VOK_AnimationEngine engine;
    Pointer ptr{p.visibleLow + 450, 15.0f, p.visibleLow, p.visibleHigh};
    const quint64 generation = p.doc.listGeneration();
    // The first frame of a list visits every record; then some seconds of wandering.
    for (int i = 0; i < 500; ++i) {
        ptr.next();
        engine.frame(p.doc.objects(), p.doc.nameOrder(), generation, false, frameFor(p, ptr.y));
    }
    for (auto _ : state) {
        ptr.next();
        benchmark::DoNotOptimize(engine.frame(p.doc.objects(), p.doc.nameOrder(), generation, false,
                                              frameFor(p, ptr.y)));
    }
    state.counters["records"] = double(state.range(0));
    state.counters["stepped"] = double(engine.activeCount());
    p.doc.setXandY();
}

void BM_EngineFrameRoaming(benchmark::State& state)
{
    // A long session: the pointer has visited 1,000 places all over the plot (scrolling while
    // pointing), pushing dots everywhere; most have settled since.
    Plot& p = plot(std::size_t(state.range(0)));
    VOK_AnimationEngine engine;
    const quint64 generation = p.doc.listGeneration();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> anywhere(0.0f, p.view->frameHeight());
    Pointer ptr{anywhere(random), 15.0f, 0, 0};
    for (int visit = 0; visit < 1000; ++visit) {
        ptr.y = anywhere(random);
        ptr.low = ptr.y - 450;
        ptr.high = ptr.y + 450;
        for (int i = 0; i < 50; ++i) {
            ptr.next();
            engine.frame(p.doc.objects(), p.doc.nameOrder(), generation, false, frameFor(p, ptr.y));
        }
    }
    for (auto _ : state) {
        ptr.next();
        benchmark::DoNotOptimize(engine.frame(p.doc.objects(), p.doc.nameOrder(), generation, false,
                                              frameFor(p, ptr.y)));
    }
    state.counters["records"] = double(state.range(0));
    state.counters["stepped"] = double(engine.activeCount());
    p.doc.setXandY();
}

void BM_EngineFirstFrame(benchmark::State& state)
{
    // A new list: the engine's one full visit.
    Plot& p = plot(std::size_t(state.range(0)));
    quint64 generation = 0;
    for (auto _ : state) {
        VOK_AnimationEngine engine;
        benchmark::DoNotOptimize(engine.frame(p.doc.objects(), p.doc.nameOrder(), ++generation,
                                              false, frameFor(p, p.visibleLow + 400)));
    }
    state.counters["records"] = double(state.range(0));
    p.doc.setXandY();
}

BENCHMARK(BM_PlainFrame)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineFrame)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineFrameRoaming)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineFirstFrame)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
