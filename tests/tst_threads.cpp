// ctest-labels: threads
#include "platform/MainThreadQueue.h"
#include "platform/WorkerPool.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class TestThreads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every index once per run, over many runs of one pool, with more and fewer tasks than
    // threads; what the tasks wrote is seen by the caller once run returns.
    void everyIndexOncePerRun()
    {
        WorkerPool pool(3);
        QCOMPARE(pool.threads(), 4u);
        for (const std::size_t count :
             {std::size_t(1), std::size_t(3), std::size_t(4), std::size_t(17), std::size_t(1000)}) {
            std::vector<int> hits(count); // plain ints: run must order them before its return
            for (int round = 0; round < 50; ++round)
                pool.run(count, [&](std::size_t i) { ++hits[i]; });
            for (std::size_t i = 0; i < count; ++i)
                QCOMPARE(hits[i], 50);
        }
        pool.run(0, [](std::size_t) { QFAIL("no task for an empty run"); });
    }

    // The helpers run at the same time as the caller: four tasks that each wait until all four
    // have started finish only on four threads.
    void tasksRunTogether()
    {
        WorkerPool pool(3);
        for (int round = 0; round < 20; ++round) {
            std::atomic<int> started{0};
            std::atomic<bool> together{true};
            pool.run(4, [&](std::size_t) {
                ++started;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (started.load() < 4)
                    if (std::chrono::steady_clock::now() > deadline) {
                        together = false;
                        return;
                    }
            });
            QVERIFY(together.load());
        }
    }

    // Runs from two threads at once take turns; a run from inside a task runs in line.
    void concurrentAndNestedRuns()
    {
        WorkerPool pool(2);
        std::atomic<long> total{0};
        auto caller = [&] {
            for (int round = 0; round < 200; ++round)
                pool.run(5, [&](std::size_t) { pool.run(3, [&](std::size_t) { ++total; }); });
        };
        std::thread other(caller);
        caller();
        other.join();
        QCOMPARE(total.load(), 2L * 200 * 5 * 3);

        WorkerPool alone(0);
        QCOMPARE(alone.threads(), 1u);
        int ran = 0;
        alone.run(3, [&](std::size_t) { ++ran; });
        QCOMPARE(ran, 3);
    }

    void parallelForChunks_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("minParallel");
        QTest::addColumn<int>("chunks");
        QTest::newRow("below the threshold") << 999 << 1000 << 1;
        QTest::newRow("at it") << 1000 << 1000 << 4;
        QTest::newRow("fewer items than chunks") << 3 << 0 << 4;
        QTest::newRow("empty") << 0 << 0 << 4;
    }
    // The chunks cover [0, n) once, in order, each where chunkBegin puts it.
    void parallelForChunks()
    {
        QFETCH(int, n);
        QFETCH(int, minParallel);
        QFETCH(int, chunks);
        WorkerPool pool(3);
        std::vector<int> hits(static_cast<std::size_t>(n));
        std::vector<std::pair<std::size_t, std::size_t>> spans(4);
        const std::size_t made = pool.parallelFor(
            std::size_t(n),
            [&](std::size_t from, std::size_t to, std::size_t c) {
                spans[c] = {from, to};
                for (std::size_t i = from; i < to; ++i)
                    ++hits[i];
            },
            std::size_t(minParallel));
        QCOMPARE(made, std::size_t(chunks));
        for (std::size_t c = 0; c < made; ++c) {
            QCOMPARE(spans[c].first, WorkerPool::chunkBegin(std::size_t(n), c, made));
            QCOMPARE(spans[c].second, WorkerPool::chunkBegin(std::size_t(n), c + 1, made));
        }
        QCOMPARE(spans[made - 1].second, std::size_t(n));
        for (int h : hits)
            QCOMPARE(h, 1);
    }

    // Calls posted from several threads run on the main thread, each thread's in its order, and
    // see what their thread wrote before posting.
    void postsReachTheMainThread()
    {
        MainThreadQueue& queue = MainThreadQueue::instance();
        constexpr int Threads = 4, Posts = 500;
        std::vector<std::vector<int>> seen(Threads);
        bool offMain = false;
        int delivered = 0;
        std::vector<std::thread> posters;
        for (int t = 0; t < Threads; ++t)
            posters.emplace_back([&, t] {
                for (int i = 0; i < Posts; ++i) {
                    auto value = std::make_shared<int>(i); // written here, read there
                    queue.post([&, t, value] {
                        offMain |=
                            QThread::currentThread() != QCoreApplication::instance()->thread();
                        seen[std::size_t(t)].push_back(*value);
                        ++delivered;
                    });
                }
            });
        for (std::thread& p : posters)
            p.join();
        QTRY_COMPARE(delivered, Threads * Posts);
        QVERIFY(!offMain);
        for (const std::vector<int>& s : seen) {
            QCOMPARE(s.size(), std::size_t(Posts));
            for (int i = 0; i < Posts; ++i)
                QCOMPARE(s[std::size_t(i)], i);
        }
    }
};

NERID_TEST_MAIN(TestThreads, QCoreApplication)
#include "tst_threads.moc"
