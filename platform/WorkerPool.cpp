#include "platform/WorkerPool.h"

#include <atomic>

namespace {
// The pool whose task this thread runs, if any: a run from there goes in line.
thread_local const WorkerPool* t_insidePool = nullptr;
} // namespace

struct WorkerPool::Job
{
    const std::function<void(std::size_t)>* task;
    std::size_t count;
    std::atomic<std::size_t> next{0};
    int helpersInside = 0; // under m_mutex
};

WorkerPool& WorkerPool::shared()
{
    static WorkerPool pool(std::clamp(std::thread::hardware_concurrency(), 1u, 8u) - 1);
    return pool;
}

WorkerPool::WorkerPool(unsigned helpers)
{
    m_threads.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i)
        m_threads.emplace_back([this] { helperLoop(); });
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void WorkerPool::work(Job& job)
{
    for (std::size_t i; (i = job.next.fetch_add(1, std::memory_order_relaxed)) < job.count;)
        (*job.task)(i);
}

void WorkerPool::helperLoop()
{
    t_insidePool = this;
    std::unique_lock lock(m_mutex);
    std::uint64_t seen = 0;
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
        if (m_stop)
            return;
        seen = m_generation;
        Job* job = m_job;
        if (!job)
            continue; // that run ended before this helper woke
        ++job->helpersInside;
        lock.unlock();
        work(*job);
        lock.lock();
        if (--job->helpersInside == 0)
            m_finished.notify_all();
    }
}

void WorkerPool::run(std::size_t count, const std::function<void(std::size_t)>& task)
{
    if (count == 0)
        return;
    if (count == 1 || m_threads.empty() || t_insidePool == this) {
        for (std::size_t i = 0; i < count; ++i)
            task(i);
        return;
    }
    std::lock_guard turn(m_runMutex);
    Job job{&task, count};
    {
        std::lock_guard lock(m_mutex);
        m_job = &job;
        ++m_generation;
    }
    m_wake.notify_all();
    const WorkerPool* outer = t_insidePool;
    t_insidePool = this;
    work(job);
    t_insidePool = outer;
    // Every index is taken; wait for the helpers still running theirs. None joins later: the
    // job is withdrawn under the same lock.
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&] { return job.helpersInside == 0; });
    m_job = nullptr;
}
