#pragma once

// What the plot benchmarks share: records of one store, a laid-out plot seen through 1200 × 900,
// and a main that runs the benchmarks inside a QApplication on the offscreen platform.

#include "document/VOK_NeridController.h"
#include "model/VOK_File.h"
#include "platform/Log.h"
#include "view/VOK_KelView.h"
#include "view/VOK_ScrollView.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <random>

namespace NeridBench {

// n records of one store in /bench/ with sizes and dates spread out. name(r, buffer, capacity)
// writes the name for the random number r and returns its length; nameBytes is their total
// guess, for the store's reserve.
template <class Name> VOK_FileList makeRecords(std::size_t n, std::size_t nameBytes, Name name)
{
    auto store = std::make_shared<VOK_FileStore>();
    store->reserve(n, nameBytes);
    const std::uint32_t folder = store->addFolder(VOK_FileStore::NoFolder, "/bench/", 7);
    std::mt19937_64 random(n);
    char buffer[64];
    for (std::size_t i = 0; i < n; ++i) {
        const auto r = random();
        const int len = name(r, buffer, sizeof buffer);
        VOK_File& f = store->appendEntry(folder, buffer, std::size_t(len));
        f.setSize(qint64(r % (qint64(1) << 32)));
        f.setCreated(1.0e9 + double(r % 600000000ull));
        f.setChanged(1.2e9 + double((r >> 8) % 500000000ull));
    }
    return VOK_FileStore::list(store);
}

// A document laid out with list, its plot seen through a viewport of 1200 × 900.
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

// The benchmarks' main; ready runs once the application exists, before the first benchmark.
inline int run(int argc, char** argv, void (*ready)() = nullptr)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Log::setQuiet(true);
    QApplication app(argc, argv);
    if (ready)
        ready();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace NeridBench
