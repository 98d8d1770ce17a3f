// One animation frame's work, the nearest search and the displacement step of every record, at
// 100,000 and 1,000,000 records laid out by the document in a 1200 × 900 window: the plain
// frame that visits every record twice, and the engine's frame that the plot runs.
//
//   build/interaction/bench/bench_frame --benchmark_counters_tabular=true
//
// The pointer wanders over the visible region, 900 high, as a hand would: about 15 points a
// frame, reversing at the edges.

#include "bench/BenchSupport.h"
#include "view/VOK_AnimationEngine.h"

#include <cstdio>
#include <map>
#include <memory>

namespace {

VOK_FileList makeRecords(std::size_t n)
{
    return NeridBench::makeRecords(n, n * 24, [](std::uint64_t r, char* name, std::size_t size) {
        return std::snprintf(name, size, "f%llu.dat", (unsigned long long)(r >> 20) % 100000000ull);
    });
}

// The pointer roams over 900 points in the middle of the plot.
struct Plot : NeridBench::Plot
{
    float visibleLow = 0, visibleHigh = 0;

    explicit Plot(std::size_t n) : NeridBench::Plot(makeRecords(n))
    {
        visibleLow = view->frameHeight() * 0.5f;
        visibleHigh = visibleLow + 900.0f;
    }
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

// The timed frames of an engine that has run for a while, and the plot laid out afresh after.
void timeEngineFrames(benchmark::State& state, Plot& p, VOK_AnimationEngine& engine,
                      quint64 generation, Pointer& ptr)
{
    for (auto _ : state) {
        ptr.next();
        benchmark::DoNotOptimize(engine.frame(p.doc.objects(), p.doc.nameOrder(), generation, false,
                                              frameFor(p, ptr.y)));
    }
    state.counters["records"] = double(state.range(0));
    state.counters["stepped"] = double(engine.activeCount());
    p.doc.setXandY();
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
    timeEngineFrames(state, p, engine, generation, ptr);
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
    timeEngineFrames(state, p, engine, generation, ptr);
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
    return NeridBench::run(argc, argv);
}
