#pragma once

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <unordered_set>
#include <vector>

class QSocketNotifier;

// Folders watched through one inotify instance; main thread. A watch reports the entries
// directly in its folder that are created, deleted, moved in or out, written or whose attributes
// change, and the folder's own removal. Events are read when the event loop sees them and handed
// out by eventsArrived.
class InotifyWatcher : public QObject
{
    Q_OBJECT

public:
    struct Event
    {
        int watch = -1;         // as addWatch returned it; -1 for a queue overflow
        std::uint32_t mask = 0; // IN_* bits
        std::uint32_t cookie = 0;
        QByteArray name; // the entry in the folder; empty for an event of the folder itself
    };

    explicit InotifyWatcher(QObject* parent = nullptr);
    ~InotifyWatcher() override;

    // Whether an inotify instance could be made (the user's instance limit may be reached).
    bool isValid() const { return m_fd >= 0; }
    // Watches the folder at path (a final symbolic link is followed when follow is set); its id,
    // or -1 when it cannot be watched. Reaching the watch limit (the system's
    // fs.inotify.max_user_watches, or the one set here) sets limitReached. Watching a folder
    // twice gives the same id.
    int addWatch(const QByteArray& path, bool follow = false);
    void removeWatch(int watch);
    int watchCount() const { return int(m_watches.size()); }
    bool limitReached() const { return m_limitReached; }
    // At most limit watches of this watcher, below the system's limit (tests); -1 for none.
    void setWatchLimit(int limit) { m_limit = limit; }

Q_SIGNALS:
    void eventsArrived(const std::vector<InotifyWatcher::Event>& events);

private:
    void readEvents();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::unordered_set<int> m_watches; // live ids; the kernel drops one when its folder goes
    int m_limit = -1;
    bool m_limitReached = false;
    std::vector<char> m_buffer;
};
