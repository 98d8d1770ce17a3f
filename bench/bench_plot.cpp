// The plot's layout and one whole drawing pass of a 1200 × 900 visible region, labels on, at
// 1,000 to 1,000,000 records.
//
//   build/plot/bench/bench_plot --benchmark_counters_tabular=true

#include "document/VOK_NeridController.h"
#include "model/VOK_File.h"
#include "platform/Log.h"
#include "view/VOK_Globals.h"
#include "view/VOK_KelView.h"
#include "view/VOK_ScrollView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>

namespace {

// n records of one store, with names in no particular order, sizes and dates spread out.
VOK_FileList makeRecords(std::size_t n)
{
    auto store = std::make_shared<VOK_FileStore>();
    store->reserve(n, n * 40);
    const std::uint32_t folder = store->addFolder(VOK_FileStore::NoFolder, "/bench/", 7);
    std::mt19937_64 random(n);
    static const char* words[] = {"report", "IMG_", "notes", "draft", "backup", "Photo ", "data"};
    char name[64];
    for (std::size_t i = 0; i < n; ++i) {
        const auto r = random();
        const int len =
            std::snprintf(name, sizeof name, "%s%llu.%s", words[r % 7],
                          (unsigned long long)(r >> 20) % 100000000ull, (r & 8) ? "txt" : "jpg");
        VOK_File& f = store->appendEntry(folder, name, std::size_t(len));
        f.setSize(qint64(r % (qint64(1) << 32)));
        f.setCreated(1.0e9 + double(r % 600000000ull));
        f.setChanged(1.2e9 + double((r >> 8) % 500000000ull));
    }
    return VOK_FileStore::list(store);
}

const VOK_FileList& records(std::size_t n)
{
    static std::map<std::size_t, VOK_FileList> made;
    auto it = made.find(n);
    if (it == made.end())
        it = made.emplace(n, makeRecords(n)).first;
    return it->second;
}

// A document whose plot is seen through a viewport of 1200 × 900.
struct Plot
{
    VOK_NeridController doc;
    VOK_ScrollView scroll;
    VOK_KelView* view;

    explicit Plot(const VOK_FileList& list)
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
        doc.objects() = list;
        doc.setDrawingParameters();
        QApplication::processEvents();
    }
    ~Plot() { doc.setPlotView(nullptr, nullptr); }
};

// Every layout sees a list other than the last one: the records alternate between two
// orders, so the name order is made afresh each time.
void firstLayout(benchmark::State& state)
{
    const VOK_FileList& list = records(std::size_t(state.range(0)));
    const VOK_FileList reversed(list.rbegin(), list.rend());
    Plot plot(list);
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        plot.doc.objects() = flip ? list : reversed;
        flip = !flip;
        state.ResumeTiming();
        plot.doc.setXandY();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same list again, as after an axis change, a flip, a zoom step or an axis drag.
void relayout(benchmark::State& state)
{
    Plot plot(records(std::size_t(state.range(0))));
    int axis = 0;
    for (auto _ : state) {
        plot.doc.setXValueIndex(axis);
        axis = (axis + 1) % 3;
        plot.doc.setXandY();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One whole drawing pass of the visible region in the middle of the plot, every label drawn,
// one dot nearest to the pointer; at the device pixel ratio given.
void drawingPass(benchmark::State& state)
{
    const double dpr = double(state.range(1));
    Plot plot(records(std::size_t(state.range(0))));
    VOK_KelView& view = *plot.view;
    view.scrollPoint(view.constrainScrollPoint(QPointF(0, view.frameHeight() / 2)));
    const QRectF V = view.visibleRect();
    const VOK_FileList& files = plot.doc.objects();
    // The nearest dot in the middle of the visible region.
    std::uint32_t middle = 0;
    for (const std::uint32_t i : plot.doc.nameOrder())
        if (std::abs(files[i]->y() - (V.y() + 450)) < std::abs(files[middle]->y() - (V.y() + 450)))
            middle = i;
    files[middle]->setNearest(1);
    view.setNearestIndex(int(middle));
    view.setMouseCoordinates(QPointF(600, files[middle]->y()));
    QImage image(int(1200 * dpr), int(900 * dpr), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.translate(view.pos());
        view.drawPlot(painter);
    }
    // NERID_BENCH_SAVE=folder keeps the last picture of each case, to look at.
    if (qEnvironmentVariableIsSet("NERID_BENCH_SAVE"))
        image.save(qEnvironmentVariable("NERID_BENCH_SAVE") +
                   QStringLiteral("/pass-%1-%2.png").arg(state.range(0)).arg(state.range(1)));
    files[middle]->setNearest(0);
    state.counters["visibleY"] = V.y();
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (const int n : {1000, 10000, 100000, 1000000})
        b->Arg(n);
}

void sizesAndRatios(benchmark::internal::Benchmark* b)
{
    for (const int n : {1000, 10000, 100000, 1000000})
        for (const int dpr : {1, 2})
            b->Args({n, dpr});
}

} // namespace

BENCHMARK(firstLayout)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(relayout)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(drawingPass)->Apply(sizesAndRatios)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Log::setQuiet(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
