#pragma once

#include "model/VOK_DataRepresentation.h"
#include "model/VOK_LiveUpdate.h"
#include "platform/InotifyWatcher.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// Watches the folder a document shows (and, when it lists subfolder contents, every folder the
// scan entered) and gathers what changed into one update at a time: the first change of a quiet
// spell is shown after FirstDelay ms, and updates come at most once every Interval ms, so a
// burst is coalesced. Main thread; owned by the document.
class VOK_LiveWatcher : public QObject, public VOK_LiveFolders
{
    Q_OBJECT

public:
    static constexpr int FirstDelay = 100;
    static constexpr int Interval = 1000;

    explicit VOK_LiveWatcher(QObject* parent = nullptr);
    ~VOK_LiveWatcher() override;

    // Watches the folder of the scan; replaces any earlier watch.
    void start(const VOK_ScanResult& scan);
    void stop();
    bool isWatching() const { return m_inotify != nullptr; }
    // The watch limit (fs.inotify.max_user_watches, or the one set here) left folders unwatched.
    bool partial() const;
    // At most limit watches for the next start (tests); -1 for the system's limit alone.
    void setWatchLimit(int limit) { m_limit = limit; }
    int watchCount() const { return m_inotify ? m_inotify->watchCount() : 0; }
    // Changes wait for the next update.
    bool hasPending() const { return !m_pending.empty(); }

    // The changes gathered since the last update, applied to the scanner's list (see
    // VOK_LiveUpdate::apply); none are pending afterwards.
    VOK_LiveUpdate::Outcome apply(const VOK_FileList& files);

    bool isWatched(const std::string& relative) const override;
    void watch(const std::string& relative) override;
    void unwatch(const std::string& relative) override;

Q_SIGNALS:
    // Time for an update: the document calls apply.
    void changesPending();
    // Events were lost (the kernel's queue overflowed): only a full reading is right now.
    void overflowed();

private:
    void eventsArrived(const std::vector<InotifyWatcher::Event>& events);
    void note(std::string relative);
    void schedule();

    std::unique_ptr<InotifyWatcher> m_inotify;
    std::unique_ptr<VOK_LiveUpdate> m_update;
    QByteArray m_dir;
    int m_limit = -1;
    std::unordered_map<int, std::string> m_folderOf; // watch -> relative folder
    std::unordered_map<std::string, int> m_watchOf;  // relative folder -> watch
    std::vector<std::string> m_pending;              // in the order first seen
    std::unordered_set<std::string> m_pendingSet;
    std::unordered_map<std::uint32_t, std::string> m_movedFrom; // cookie -> relative path
    std::vector<std::pair<std::string, std::string>> m_renames;
    QTimer m_timer;
    QElapsedTimer m_sinceUpdate; // invalid before the first update
};
