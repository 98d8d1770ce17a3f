// The plot's layout, one whole drawing pass of a 1200 × 900 visible region, labels on, one
// animation frame's repaint of what changed and the widget's pass of the whole view, at 1,000
// to 10,000,000 records.
//
//   build/plot/bench/bench_plot --benchmark_counters_tabular=true

#include "bench/BenchSupport.h"

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <map>

namespace {

using NeridBench::Plot;

// n records with names in no particular order.
VOK_FileList makeRecords(std::size_t n)
{
    return NeridBench::makeRecords(n, n * 40, [](std::uint64_t r, char* name, std::size_t size) {
        static const char* words[] = {"report", "IMG_",   "notes", "draft",
                                      "backup", "Photo ", "data"};
        return std::snprintf(name, size, "%s%llu.%s", words[r % 7],
                             (unsigned long long)(r >> 20) % 100000000ull, (r & 8) ? "txt" : "jpg");
    });
}

const VOK_FileList& records(std::size_t n)
{
    static std::map<std::size_t, VOK_FileList> made;
    auto it = made.find(n);
    if (it == made.end())
        it = made.emplace(n, makeRecords(n)).first;
    return it->second;
}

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

// One animation frame's repaint: the pointer has moved down the middle of the visible region
// for a while; the rows that the frame asks to repaint are drawn over the last picture, as the
// widget's paint does.
void framePass(benchmark::State& state)
{
    const double dpr = double(state.range(1));
    Plot plot(records(std::size_t(state.range(0))));
    VOK_KelView& view = *plot.view;
    view.scrollPoint(view.constrainScrollPoint(QPointF(0, view.frameHeight() / 2)));
    const QRectF V = view.visibleRect();
    view.setMagnet(0.05f);
    view.setMouseOverKEL(true);
    QImage image(int(1200 * dpr), int(900 * dpr), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    {
        QPainter painter(&image);
        view.drawPlot(painter);
    }
    double y = V.y() + 700;
    const auto frame = [&] {
        y = y < V.y() + 200 ? V.y() + 700 : y - 15;
        view.setMouseCoordinates(QPointF(600, y));
        view.setLastMove(VOK_KelView::secondsSince1970());
        view.move();
    };
    for (int i = 0; i < 50; ++i)
        frame();
    double rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        frame();
        const QRegion dirty = view.lastFrameRegion();
        for (const QRect& r : dirty)
            rows += r.height();
        state.ResumeTiming();
        QPainter painter(&image);
        painter.setClipRegion(dirty);
        view.paintRegion(painter, dirty);
    }
    state.counters["rows"] = rows / double(state.iterations());
    state.counters["layers"] = view.staticLayerDraws();
    plot.doc.setXandY();
}

// The whole view as the widget paints it when all of it is exposed (a window uncovered, an
// update of the whole view): from the static layer where the pointer changes nothing. With
// the second argument 2 the plot scrolls a point before every pass, so the layer is drawn
// afresh each time (as while the wheel scrolls).
void widgetPass(benchmark::State& state)
{
    const double dpr = double(state.range(1));
    const bool scrolling = state.range(2) != 0;
    Plot plot(records(std::size_t(state.range(0))));
    VOK_KelView& view = *plot.view;
    double y = view.frameHeight() / 2;
    view.scrollPoint(view.constrainScrollPoint(QPointF(0, y)));
    view.setMagnet(0.05f);
    view.setMouseOverKEL(true);
    const QRectF V = view.visibleRect();
    // The pointer has pushed dots apart in the middle of the view and rests there.
    for (int i = 0; i < 50; ++i) {
        view.setMouseCoordinates(QPointF(600, V.y() + 450 - (i % 10)));
        view.setLastMove(VOK_KelView::secondsSince1970());
        view.move();
    }
    QImage image(int(1200 * dpr), int(900 * dpr), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    for (auto _ : state) {
        if (scrolling) {
            state.PauseTiming();
            y += 1;
            view.scrollPoint(view.constrainScrollPoint(QPointF(0, y)));
            state.ResumeTiming();
        }
        QPainter painter(&image);
        view.paintRegion(painter, view.rect());
    }
    state.counters["layers"] = view.staticLayerDraws();
    plot.doc.setXandY();
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (const int n : {1000, 10000, 100000, 1000000})
        b->Arg(n);
}

// The layouts also at 10,000,000 records.
void layoutSizes(benchmark::internal::Benchmark* b)
{
    sizes(b);
    b->Arg(10000000);
}

void sizesAndRatios(benchmark::internal::Benchmark* b)
{
    for (const int n : {1000, 10000, 100000, 1000000, 10000000})
        for (const int dpr : {1, 2})
            b->Args({n, dpr});
}

void widgetCases(benchmark::internal::Benchmark* b)
{
    for (const int n : {100000, 1000000, 10000000})
        for (const int dpr : {1, 2})
            for (const int scrolling : {0, 1})
                b->Args({n, dpr, scrolling});
}

} // namespace

BENCHMARK(firstLayout)->Apply(layoutSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(relayout)->Apply(layoutSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(drawingPass)->Apply(sizesAndRatios)->Unit(benchmark::kMillisecond);
BENCHMARK(framePass)->Apply(sizesAndRatios)->Unit(benchmark::kMillisecond);
BENCHMARK(widgetPass)->Apply(widgetCases)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return NeridBench::run(argc, argv);
}
