#pragma once

#include "platform/MainThreadQueue.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Threads for work that runs beside the main thread: folder loads and long searches. A job runs
// on an idle thread, or on a new one when every thread is busy; a thread then waits for the next
// job instead of ending. A thread's malloc arena thus serves the next job too: with a thread per
// job, every load left an arena of its own behind and memory grew over reloads.
class BackgroundWorkers
{
public:
    using Call = MainThreadQueue::Call;

    // The workers of the application, made on first use on the main thread (with the
    // MainThreadQueue); never destroyed, since jobs may outlive main.
    static BackgroundWorkers& instance();

    // Main thread: runs body on a worker; the call it returns, when not empty, runs on the main
    // thread afterwards. What body captured is destroyed on the worker.
    void start(std::function<Call()> body);
    // Main thread: waits until no job is queued or running; their calls may still be queued.
    void waitIdle();

private:
    BackgroundWorkers() = default;
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake; // a job was queued
    std::condition_variable m_idle; // a job ended
    std::deque<std::function<Call()>> m_jobs;
    std::vector<std::thread> m_threads;
    std::size_t m_waiting = 0; // threads waiting for a job
    std::size_t m_running = 0; // jobs taken and not yet ended
};
