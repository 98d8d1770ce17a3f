#include "platform/MainThreadQueue.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

MainThreadQueue& MainThreadQueue::instance()
{
    static MainThreadQueue* queue = new MainThreadQueue;
    return *queue;
}

MainThreadQueue::MainThreadQueue() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    QObject* app = QCoreApplication::instance();
    if (m_wake >= 0) {
        auto* notifier = new QSocketNotifier(m_wake, QSocketNotifier::Read, app);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] { deliver(); });
    } else {
        // Out of file descriptors: look for posted calls now and then.
        auto* poll = new QTimer(app);
        QObject::connect(poll, &QTimer::timeout, poll, [this] { deliver(); });
        poll->start(20);
    }
}

void MainThreadQueue::post(Call call)
{
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    if (m_wake >= 0) {
        const std::uint64_t one = 1;
        // Fails only when the counter is full, which wakes as well.
        const ssize_t written = ::write(m_wake, &one, sizeof one);
        Q_UNUSED(written)
    }
}

void MainThreadQueue::deliver()
{
    if (m_wake >= 0) {
        std::uint64_t count = 0;
        // Nothing to read is no failure: the calls are taken below all the same.
        const ssize_t got = ::read(m_wake, &count, sizeof count);
        Q_UNUSED(got)
    }
    std::vector<Call> calls;
    {
        std::lock_guard lock(m_mutex);
        calls.swap(m_calls);
    }
    for (Call& call : calls)
        call(); // may post again: that call waits for the next delivery
}
