/*
 * Keeps one non-blocking inotify descriptor and turns its raw byte stream into batches of events.
 * addWatch and removeWatch change the kernel's watches and keep m_watches in step, so the live
 * count can be held against an optional limit. When the descriptor becomes readable the notifier
 * calls readEvents, which empties the queue and emits one eventsArrived for the whole batch. If
 * the descriptor could not be made, addWatch answers -1 and no events arrive.
 */
#include "platform/InotifyWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// What a folder's entries and the folder itself report. IN_MODIFY alone would report every
// write of a file being filled; IN_CLOSE_WRITE ends it, and both are coalesced by the user.
constexpr std::uint32_t WatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF |
                                    IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

} // namespace

InotifyWatcher::InotifyWatcher(QObject* parent)
    : QObject(parent), m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_buffer(64 * 1024)
{
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InotifyWatcher::readEvents);
}

InotifyWatcher::~InotifyWatcher()
{
    // The notifier goes before its descriptor is closed, so it never watches a closed or reused
    // number.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd); // removes every watch
}

int InotifyWatcher::addWatch(const QByteArray& path, bool follow)
{
    if (m_fd < 0)
        return -1;
    if (m_limit >= 0 && int(m_watches.size()) >= m_limit) {
        m_limitReached = true;
        return -1;
    }
    const int watch = ::inotify_add_watch(
        m_fd, path.constData(), WatchMask | (follow ? 0u : std::uint32_t(IN_DONT_FOLLOW)));
    if (watch < 0) {
        if (errno == ENOSPC)
            m_limitReached = true;
        return -1;
    }
    // The kernel answers a second watch of the same folder with the same id, and the set then
    // keeps one entry.
    m_watches.insert(watch);
    return watch;
}

void InotifyWatcher::removeWatch(int watch)
{
    if (m_fd < 0 || m_watches.erase(watch) == 0)
        return;
    ::inotify_rm_watch(m_fd, watch); // fails when the kernel dropped it already
}

void InotifyWatcher::readEvents()
{
    std::vector<Event> events;
    for (;;) {
        const ssize_t got = ::read(m_fd, m_buffer.data(), m_buffer.size());
        if (got <= 0)
            break; // EAGAIN: all read
        for (ssize_t pos = 0; pos + ssize_t(sizeof(inotify_event)) <= got;) {
            inotify_event header;
            std::memcpy(&header, m_buffer.data() + pos, sizeof header);
            const char* name = m_buffer.data() + pos + sizeof(inotify_event);
            // The kernel pads the name with null bytes and counts the padding in len: for "a.txt"
            // with len 16 the record takes 16 + 16 = 32 bytes, while strnlen keeps the 5 of the
            // name.
            pos += ssize_t(sizeof(inotify_event) + header.len);
            if (header.mask & IN_IGNORED) {
                m_watches.erase(header.wd); // its folder's removal was reported before
                continue;
            }
            Event e;
            e.watch = (header.mask & IN_Q_OVERFLOW) ? -1 : header.wd;
            e.mask = header.mask;
            e.cookie = header.cookie;
            if (header.len > 0)
                e.name = QByteArray(name, qsizetype(::strnlen(name, header.len)));
            events.push_back(std::move(e));
        }
    }
    if (!events.empty())
        Q_EMIT eventsArrived(events);
}
