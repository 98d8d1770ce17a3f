// Live updates of a 200,000-entry tree read with its subfolders' contents: one file added, and a
// burst of 10,000 files made while the event loop runs, beside their peer, reading the whole
// tree again as a reload does; and one file added under a search over 200,000 names that are
// not ASCII.
//
//   build/test/bench/bench_live --benchmark_min_time=0.5

#include "BenchSupport.h"

#include "document/VOK_LiveWatcher.h"
#include "document/VOK_NeridController.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Folders = 200, PerFolder = 1000;

QTemporaryDir* treeDir = nullptr;
int made = 0; // files made by the benchmarks so far, for new names

QByteArray folderPath(int folder)
{
    return QFile::encodeName(treeDir->path()) + "/d" + QByteArray::number(folder);
}

void touch(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

void makeTree()
{
    treeDir = new QTemporaryDir;
    for (int d = 0; d < Folders; ++d) {
        const QByteArray folder = folderPath(d);
        ::mkdir(folder.constData(), 0755);
        for (int f = 0; f < PerFolder; ++f)
            touch(folder + "/f" + QByteArray::number(f));
    }
}

// A window on the tree, read with subfolder contents and folders.
std::unique_ptr<VOK_NeridController> openTree()
{
    UserDefaults::setBool(QStringLiteral("VOK_subpaths"), true);
    UserDefaults::setBool(QStringLiteral("VOK_folders"), true);
    auto doc = std::make_unique<VOK_NeridController>();
    doc->showWindows();
    doc->setDir(treeDir->path());
    // Every request a new scan: the 0.8 s guard would skip the reloads.
    doc->dataRepresentation()->setClock([] {
        static double t = 1.0e10;
        return t += 10.0;
    });
    doc->setupData();
    return doc;
}

void addOne()
{
    touch(folderPath(made % Folders) + "/new" + QByteArray::number(made));
    ++made;
}

// Reads inotify events until the watcher holds changes.
void waitForPending(VOK_NeridController& doc)
{
    while (!doc.liveWatcher()->hasPending())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Main-thread time of the update after one file is added (the watcher's index is made by a
// first update before timing).
void liveUpdateOneFile(benchmark::State& state)
{
    auto doc = openTree();
    addOne();
    waitForPending(*doc);
    doc->liveUpdate();
    for (auto _ : state) {
        state.PauseTiming();
        addOne();
        waitForPending(*doc);
        state.ResumeTiming();
        doc->liveUpdate();
    }
    state.counters["objects"] = double(doc->objects().size());
}

// The first update of a window, which makes the watcher's index of the list's paths.
void liveFirstUpdateOneFile(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = openTree();
        addOne();
        waitForPending(*doc);
        state.ResumeTiming();
        doc->liveUpdate();
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

// 10,000 files made while the event loop runs: the time of reading their events and of the
// updates, not of making the files.
void liveBurst10000(benchmark::State& state)
{
    auto doc = openTree();
    addOne();
    waitForPending(*doc);
    doc->liveUpdate();
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 work = 0;
        for (int i = 0; i < 10000; ++i) {
            addOne();
            if (i % 250 == 249) {
                clock.start();
                QCoreApplication::processEvents();
                work += clock.nsecsElapsed();
            }
        }
        clock.start();
        QCoreApplication::processEvents();
        if (doc->liveWatcher()->hasPending())
            doc->liveUpdate();
        work += clock.nsecsElapsed();
        state.SetIterationTime(double(work) * 1e-9);
    }
    state.counters["objects"] = double(doc->objects().size());
}

// 200,000 files whose names are not ASCII, in 200 folders, made on first use.
QTemporaryDir* wideDir = nullptr;

QByteArray widePath(int folder)
{
    return QFile::encodeName(wideDir->path()) + "/d" + QByteArray::number(folder);
}

// One file added while a search narrows a window on 200,000 names that are not ASCII: the names
// of the new list are folded again and filtered. The time is what the main thread spends in the
// update; "shown_ms" counts until the update shows (the same when it runs in line).
void liveUpdateSearched(benchmark::State& state)
{
    if (!wideDir) {
        wideDir = new QTemporaryDir;
        for (int d = 0; d < Folders; ++d) {
            ::mkdir(widePath(d).constData(), 0755);
            for (int f = 0; f < PerFolder; ++f)
                touch(widePath(d) + "/caf\xc3\xa9-" + QByteArray::number(f));
        }
    }
    UserDefaults::setBool(QStringLiteral("VOK_subpaths"), true);
    auto doc = std::make_unique<VOK_NeridController>();
    doc->showWindows();
    doc->setDir(wideDir->path());
    doc->setupData();
    const auto settle = [&] {
        while (doc->isSearching())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // Typed into the field, as a user does: what an update filters by.
    const QString text = QStringLiteral("CAF\u00c9-1");
    doc->window()->findChild<QLineEdit*>(QStringLiteral("searchField"))->setText(text);
    doc->searchFilterString(text);
    settle();
    int shown = 0, added = 0;
    QObject::connect(doc.get(), &VOK_NeridController::liveUpdated, [&] { ++shown; });
    const auto addWide = [&] {
        touch(widePath(added % Folders) + "/caf\xc3\xa9-1new" + QByteArray::number(added));
        ++added;
        while (!doc->liveWatcher()->hasPending())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    addWide();
    doc->liveUpdate(); // makes the watcher's index
    settle();
    double shownNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        addWide();
        const int before = shown;
        QElapsedTimer clock;
        state.ResumeTiming();
        clock.start();
        doc->liveUpdate();
        state.PauseTiming();
        while (shown == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        shownNs += double(clock.nsecsElapsed());
        state.ResumeTiming();
    }
    state.counters["shown_ms"] = shownNs * 1e-6 / double(state.iterations());
    state.counters["objects"] = double(doc->objects().size());
}

// The peer: the whole tree read and laid out again.
void reloadWholeTree(benchmark::State& state)
{
    auto doc = openTree();
    for (auto _ : state)
        doc->setupData();
    state.counters["objects"] = double(doc->objects().size());
}

} // namespace

BENCHMARK(liveUpdateOneFile)->Unit(benchmark::kMillisecond);
BENCHMARK(liveFirstUpdateOneFile)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(liveBurst10000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(reloadWholeTree)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(liveUpdateSearched)->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    const int status = NeridBench::run(argc, argv, makeTree);
    delete treeDir; // and the 200,000 files in it
    return status;
}
