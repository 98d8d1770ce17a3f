// The panels' work on the animation's path and for large selections: the info panel's update
// per frame, and the payload of a drag or a copy.

#include "bench/BenchSupport.h"
#include "panels/VOK_FileInfoController.h"
#include "view/VOK_KelViewDragDrop.h"

#include <QMimeData>

namespace {

VOK_FileList makeRecords(int count, int selectedEvery)
{
    static const char* const suffixes[] = {".txt", ".pdf", ".tar.gz", ".png", "", ".cpp", ".mp3"};
    VOK_FileList list;
    list.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const QByteArray path = "/home/someone/projects/folder " + QByteArray::number(i % 97) +
                                "/entry #" + QByteArray::number(i) + suffixes[i % 7];
        VOK_FilePtr f = VOK_File::create();
        f->assignPath(path.constData(), std::size_t(path.size()),
                      std::size_t(path.lastIndexOf('/') + 1));
        f->setSize(qint64(i) * 4099);
        f->setChanged(1.7e9 + i);
        f->setCreated(1.6e9 + i);
        f->setSelected(selectedEvery > 0 && i % selectedEvery == 0);
        list.push_back(f);
    }
    return list;
}

// The animation reports the same nearest dot on most frames.
void infoPanelSameRecord(benchmark::State& state)
{
    VOK_FileInfoController* panel = VOK_FileInfoController::fileInfoController();
    const VOK_FileList list = makeRecords(1, 0);
    for (auto _ : state)
        panel->setPanelValues(list.front());
}

// The pointer sweeping over the plot: a new record on every frame.
void infoPanelNewRecord(benchmark::State& state)
{
    VOK_FileInfoController* panel = VOK_FileInfoController::fileInfoController();
    const VOK_FileList list = makeRecords(1000, 0);
    std::size_t i = 0;
    for (auto _ : state) {
        panel->setPanelValues(list[i]);
        i = (i + 1) % list.size();
    }
}

// openFiles, copy and a drag walk every shown record for the selected ones.
void selectedRecords(benchmark::State& state)
{
    const VOK_FileList list = makeRecords(int(state.range(0)), int(state.range(0)) / 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(VOK_DragDrop::selectedRecords(list));
}

// Select all, then copy or drag.
void payload(benchmark::State& state)
{
    const VOK_FileList list = makeRecords(int(state.range(0)), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(VOK_DragDrop::dragOutMimeData(list));
}

} // namespace

BENCHMARK(infoPanelSameRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(infoPanelNewRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(selectedRecords)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(payload)->Arg(1)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Shown once: the panel's controls exist from then on.
    return NeridBench::run(argc, argv,
                           [] { VOK_FileInfoController::fileInfoController()->showWindow(); });
}
