#pragma once

#include <functional>
#include <mutex>
#include <vector>

// Calls handed from any thread to the main thread, run there by its event loop in the order
// they were posted.
//
// A post never calls into Qt: Debian's Qt locks its event queue with futexes that
// ThreadSanitizer cannot see, so every post through Qt from another thread would be reported.
// A post writes to an eventfd instead, which the main thread watches with a QSocketNotifier;
// the calls themselves wait under a std::mutex, which ThreadSanitizer sees.
class MainThreadQueue
{
public:
    using Call = std::function<void()>;

    // The one queue of the application. Made on first use, which must be on the main thread
    // once the QCoreApplication exists (before any other thread posts); never destroyed, since
    // a thread may post after main returns.
    static MainThreadQueue& instance();

    // Any thread: call runs on the main thread soon, after the calls posted before it.
    void post(Call call);
    // Main thread: runs the calls posted so far now (the event loop does it by itself).
    void deliver();

private:
    MainThreadQueue();
    const int m_wake; // eventfd; -1 when none could be made (a timer polls instead)
    std::mutex m_mutex;
    std::vector<Call> m_calls;
};
