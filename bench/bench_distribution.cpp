// The distribution along the axis: binning a million records by date and by size, beside an
// unchanged-list layout of the same records (what every change of the view already costs); the
// layout of a drill-down beside the unchanged layout of the same list and a fresh sort of it.

#include "BenchSupport.h"

#include "view/VOK_Distribution.h"
#include "view/VOK_PlotLayout.h"

namespace {

VOK_FileList records(std::size_t n)
{
    return NeridBench::makeRecords(n, n * 12, [](std::uint64_t r, char* out, std::size_t cap) {
        return std::snprintf(out, cap, "f%llu", static_cast<unsigned long long>(r % 100000000));
    });
}

const VOK_FileList& million()
{
    static const VOK_FileList list = records(1000000);
    return list;
}

void binDates(benchmark::State& state)
{
    const VOK_FileList& list = million();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (auto _ : state) {
        VOK_Distribution::Bins b = VOK_Distribution::bin(list, int(state.range(0)), zone);
        benchmark::DoNotOptimize(b.counts.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(list.size()));
}

// As the band bins: within the axis' span, one walk over the records.
void binDatesInSpan(benchmark::State& state)
{
    const VOK_FileList& list = million();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (auto _ : state) {
        VOK_Distribution::Bins b = VOK_Distribution::bin(list, 0, 1.0e9, 1.6e9, zone);
        benchmark::DoNotOptimize(b.counts.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(list.size()));
}

void binSizes(benchmark::State& state)
{
    const VOK_FileList& list = million();
    for (auto _ : state) {
        VOK_Distribution::Bins b = VOK_Distribution::bin(list, 2);
        benchmark::DoNotOptimize(b.counts.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(list.size()));
}

VOK_PlotLayout::Inputs inputs(int axis)
{
    VOK_PlotLayout::Inputs in;
    in.axis = axis;
    in.width = 1200;
    in.fontFactor = 1;
    in.visibleHeight = 900;
    return in;
}

// The peer: a layout of the same records with the list unchanged (of the million, and of the
// narrowed list below).
void layoutUnchanged(benchmark::State& state, const VOK_FileList& (*records)())
{
    const VOK_FileList& list = records();
    VOK_PlotLayout layout;
    VOK_PlotLayout::Inputs in = inputs(0);
    layout.layout(list, in);
    for (auto _ : state) {
        in.width = in.width == 1200 ? 1201 : 1200;
        benchmark::DoNotOptimize(layout.layout(list, in).maxXinData);
    }
    state.counters["records"] = double(list.size());
}

// The drill-down: the records of the million created before the median, a range narrowing.
const VOK_FileList& narrowed()
{
    static const VOK_FileList list = [] {
        const VOK_FileList& all = million();
        VOK_FileList out;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i]->created() < 1.3e9)
                out.push_back(all, i);
        return out;
    }();
    return list;
}

// The narrowed list's layout right after the million's, as narrowing by a range lays out.
void layoutNarrowed(benchmark::State& state)
{
    VOK_PlotLayout base;
    const VOK_PlotLayout::Inputs in = inputs(0);
    base.layout(million(), in);
    const VOK_FileList& list = narrowed();
    for (auto _ : state) {
        state.PauseTiming();
        VOK_PlotLayout layout = base;
        state.ResumeTiming();
        benchmark::DoNotOptimize(layout.layout(list, in).maxXinData);
    }
    state.counters["records"] = double(list.size());
}

// And what a layout that sorts it afresh costs.
void layoutNarrowedSorted(benchmark::State& state)
{
    const VOK_FileList& list = narrowed();
    const VOK_PlotLayout::Inputs in = inputs(0);
    for (auto _ : state) {
        VOK_PlotLayout layout;
        benchmark::DoNotOptimize(layout.layout(list, in).maxXinData);
    }
    state.counters["records"] = double(list.size());
}

} // namespace

BENCHMARK(binDates)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(binDatesInSpan)->Unit(benchmark::kMillisecond);
BENCHMARK(binSizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(layoutUnchanged, million, million)->Unit(benchmark::kMillisecond);
BENCHMARK(layoutNarrowed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(layoutUnchanged, narrowed, narrowed)->Unit(benchmark::kMillisecond);
BENCHMARK(layoutNarrowedSorted)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return NeridBench::run(argc, argv);
}
