#include "platform/BackgroundWorkers.h"

BackgroundWorkers& BackgroundWorkers::instance()
{
    static BackgroundWorkers* workers = new BackgroundWorkers;
    MainThreadQueue::instance(); // made here, on the main thread, before any worker posts
    return *workers;
}

void BackgroundWorkers::start(std::function<Call()> body)
{
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(body));
    // The queued jobs beyond the waiting threads each get a thread of their own.
    if (m_jobs.size() > m_waiting)
        m_threads.emplace_back([this] { loop(); });
    else
        m_wake.notify_one();
}

void BackgroundWorkers::waitIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && m_running == 0; });
}

void BackgroundWorkers::loop()
{
    MainThreadQueue& queue = MainThreadQueue::instance();
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_waiting;
        m_wake.wait(lock, [this] { return !m_jobs.empty(); });
        --m_waiting;
        std::function<Call()> body = std::move(m_jobs.front());
        m_jobs.pop_front();
        ++m_running;
        lock.unlock();
        Call call = body();
        body = nullptr; // what it captured goes on this thread
        if (call)
            queue.post(std::move(call));
        lock.lock();
        --m_running;
        m_idle.notify_all();
    }
}
