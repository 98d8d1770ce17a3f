#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of helper threads that run the parallel passes of the program (the layout's
// sort, merge and walks over the records), started once and reused, so that no pass starts
// threads of its own. The calling thread takes part in every run.
class WorkerPool
{
public:
    // The pool of the application: as many threads as the machine has, at most 8 with the
    // caller. Made on first use; its helpers end when the program does.
    static WorkerPool& shared();

    explicit WorkerPool(unsigned helpers);
    ~WorkerPool(); // waits for the helpers, which are idle between runs
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The helpers and the caller.
    unsigned threads() const { return unsigned(m_threads.size()) + 1; }

    // Runs task(i) for every i in [0, count) on the helpers and the calling thread and returns
    // when every one has returned. Runs from several threads take turns; a run from inside a
    // task of this pool runs its tasks in line, on that thread.
    void run(std::size_t count, const std::function<void(std::size_t)>& task);

    // Cuts [0, n) into chunks and runs part(from, to, chunk) for each: one chunk when n is below
    // minParallel, otherwise threads() of them, chunk c from chunkBegin(n, c, chunks). Returns
    // the number of chunks.
    template <typename Part>
    std::size_t parallelFor(std::size_t n, Part&& part, std::size_t minParallel = 65536)
    {
        const std::size_t chunks = n < minParallel ? 1 : threads();
        run(chunks, [&](std::size_t c) {
            part(chunkBegin(n, c, chunks), chunkBegin(n, c + 1, chunks), c);
        });
        return chunks;
    }
    static std::size_t chunkBegin(std::size_t n, std::size_t c, std::size_t chunks)
    {
        return n * c / chunks;
    }

private:
    struct Job;
    void helperLoop();
    static void work(Job& job);

    std::mutex m_runMutex; // one run at a time
    std::mutex m_mutex;    // guards what follows
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    Job* m_job = nullptr; // the running job; null between runs
    std::uint64_t m_generation = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};
