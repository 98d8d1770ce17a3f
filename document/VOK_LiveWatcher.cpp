/*
 * Turns inotify events below a scanned folder into batches of changed relative paths. start sets
 * the watches and fills two maps that mirror each other, watch id to folder and back;
 * eventsArrived uses them to rebuild paths, queues each path once and arms a one-shot timer. The
 * timer only announces the batch: the queue stays until the owner calls apply, which hands it to
 * m_update together with this object, through which folders can be watched or dropped. When events
 * are lost, everything is stopped and start has to be called again.
 */
#include "document/VOK_LiveWatcher.h"

#include <sys/inotify.h>

#include <algorithm>

VOK_LiveWatcher::VOK_LiveWatcher(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &VOK_LiveWatcher::changesPending);
}

VOK_LiveWatcher::~VOK_LiveWatcher() = default;

void VOK_LiveWatcher::start(const VOK_ScanResult& scan)
{
    // Clears the maps first, because ids from the previous inotify instance mean nothing to the
    // new one. m_sinceUpdate is left running, so the spacing of updates holds across a restart.
    stop();
    m_inotify = std::make_unique<InotifyWatcher>();
    m_inotify->setWatchLimit(m_limit);
    connect(m_inotify.get(), &InotifyWatcher::eventsArrived, this, &VOK_LiveWatcher::eventsArrived);
    m_update = std::make_unique<VOK_LiveUpdate>(scan.dirBytes, scan.options);
    m_dir = scan.dirBytes;
    // The folder itself through a final link, as the scan reads it.
    const int root = m_inotify->addWatch(m_dir, true);
    // The root is stored under the empty string, which is why paths directly in it get no leading
    // slash.
    if (root >= 0) {
        m_folderOf[root] = std::string();
        m_watchOf[std::string()] = root;
    }
    for (const std::string& folder : scan.folders)
        watch(folder);
}

void VOK_LiveWatcher::stop()
{
    m_timer.stop();
    m_inotify.reset();
    m_update.reset();
    m_folderOf.clear();
    m_watchOf.clear();
    m_pending.clear();
    m_pendingSet.clear();
    m_movedFrom.clear();
    m_renames.clear();
}

bool VOK_LiveWatcher::partial() const
{
    return m_inotify && m_inotify->limitReached();
}

bool VOK_LiveWatcher::isWatched(const std::string& relative) const
{
    return m_watchOf.count(relative) != 0;
}

void VOK_LiveWatcher::watch(const std::string& relative)
{
    if (!m_inotify || isWatched(relative))
        return;
    const QByteArray path =
        m_dir + '/' + QByteArrayView(relative.data(), qsizetype(relative.size()));
    const int id = m_inotify->addWatch(path);
    // The folder enters neither map, so isWatched stays false and a later call tries again.
    if (id < 0)
        return;
    // One folder under two names (a bind mount) gives one id: the first name stays.
    if (m_folderOf.emplace(id, relative).second)
        m_watchOf[relative] = id;
}

void VOK_LiveWatcher::unwatch(const std::string& relative)
{
    // The slash keeps siblings apart: dropping "a" also drops "a/b" but leaves "ab" watched.
    const std::string prefix = relative + '/';
    for (auto it = m_watchOf.begin(); it != m_watchOf.end();) {
        if (it->first == relative || it->first.compare(0, prefix.size(), prefix) == 0) {
            // m_inotify needs no null check here: the map has entries only while it exists, as
            // stop clears both.
            m_inotify->removeWatch(it->second);
            m_folderOf.erase(it->second);
            it = m_watchOf.erase(it);
        } else {
            ++it;
        }
    }
}

void VOK_LiveWatcher::note(std::string relative)
{
    // The set takes a copy, so the string is still whole when it moves into the list. A repeated
    // path keeps its first place.
    if (m_pendingSet.insert(relative).second)
        m_pending.push_back(std::move(relative));
}

void VOK_LiveWatcher::eventsArrived(const std::vector<InotifyWatcher::Event>& events)
{
    for (const InotifyWatcher::Event& e : events) {
        if (e.watch < 0) {
            stop();
            Q_EMIT overflowed();
            return;
        }
        const auto folder = m_folderOf.find(e.watch);
        if (folder == m_folderOf.end())
            continue; // a watch removed before its last events were read
        if (e.name.isEmpty()) {
            // The folder itself went or moved: read again as an entry of its parent. The
            // watched folder's own removal shows as the removal of everything in it.
            if ((e.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && !folder->second.empty())
                note(folder->second);
            continue;
        }
        std::string relative = folder->second;
        if (!relative.empty())
            relative.push_back('/');
        relative.append(e.name.constData(), std::size_t(e.name.size()));
        // Both halves of a rename carry one cookie. For "a/x" moved to "b/y", the first half
        // stores "a/x" and the second pairs it with "b/y"; both paths are noted as changed as
        // well. The halves may come in separate batches. A second half with no stored partner
        // counts as a plain change.
        if (e.mask & IN_MOVED_FROM) {
            m_movedFrom[e.cookie] = relative;
        } else if (e.mask & IN_MOVED_TO) {
            const auto from = m_movedFrom.find(e.cookie);
            if (from != m_movedFrom.end()) {
                m_renames.emplace_back(from->second, relative);
                m_movedFrom.erase(from);
            }
        }
        note(std::move(relative));
    }
    schedule();
}

void VOK_LiveWatcher::schedule()
{
    // A running timer is not restarted, otherwise a steady stream of events could put the update
    // off without end.
    if (m_pending.empty() || m_timer.isActive())
        return;
    int delay = FirstDelay;
    // With the last update 300 ms ago the wait is 700 ms; after 5 s the difference is negative and
    // FirstDelay applies.
    if (m_sinceUpdate.isValid())
        delay = std::max<int>(delay, Interval - int(m_sinceUpdate.elapsed()));
    m_timer.start(delay);
}

VOK_LiveUpdate::Outcome VOK_LiveWatcher::apply(const VOK_FileList& files)
{
    m_sinceUpdate.start();
    m_timer.stop();
    if (!m_update || m_pending.empty())
        return {}; // nothing changed: no record read, the list stays
    // The batch is taken out and the members emptied before the call, which receives this object
    // and can call back into it. An unmatched first half of a rename is dropped with the batch.
    const std::vector<std::string> changed = std::move(m_pending);
    const std::vector<std::pair<std::string, std::string>> renames = std::move(m_renames);
    m_pending.clear();
    m_pendingSet.clear();
    m_renames.clear();
    m_movedFrom.clear();
    return m_update->apply(files, changed, renames, *this);
}
