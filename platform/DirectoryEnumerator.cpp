#include "platform/DirectoryEnumerator.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

// Descriptors kept open at once; deeper folders are reopened from an ancestor on demand.
constexpr int MaxOpen = 48;
constexpr std::size_t BufferSize = 64 * 1024;
// Entries that helpers may hold read ahead of the walk (about 80 bytes each plus the name).
constexpr std::size_t MaxAhead = 32768;
constexpr unsigned StatMask =
    STATX_TYPE | STATX_MODE | STATX_UID | STATX_SIZE | STATX_MTIME | STATX_BTIME;
constexpr int OpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
// Entries between two updates of the read count.
constexpr std::size_t ProgressStep = 256;

struct Dirent64
{
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// To the microsecond: a double cannot hold nanoseconds at today's times, and rounding
// 0.9999999995 s up would move a time into the next second.
double seconds(const statx_timestamp& t)
{
    return double(t.tv_sec) + double(t.tv_nsec / 1000) * 1e-6;
}

bool isDotOrDotDot(const char* n)
{
    return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0));
}

} // namespace

struct DirectoryEnumerator::Entry
{
    std::uint32_t name = 0; // offset in Listing::names
    bool folder = false;    // following a final link
    Attributes attributes;
    dev_t dev = 0;
    ino_t ino = 0;
};

struct DirectoryEnumerator::Listing
{
    std::vector<char> names; // NUL-terminated
    std::vector<Entry> entries;
    int readError = 0; // errno when reading stopped early; what was read is kept
};

// One folder's listing, read by a helper or by the walk itself.
struct DirectoryEnumerator::Task
{
    enum State
    {
        Queued,
        Running,
        Done
    };
    std::string relative; // from the walked folder, for the helpers' openat
    dev_t dev = 0;
    ino_t ino = 0;
    Listing listing;
    // The folders among the entries, by entry index, once the listing is done. Written and
    // read under the pool's mutex.
    std::vector<std::shared_ptr<Task>> children;
    State state = Queued;
    bool stale = false;     // a helper could not read it as the walk would: the walk reads it
    bool abandoned = false; // the walk will not enter it
    bool counted = false;   // its entries count towards MaxAhead
};

struct DirectoryEnumerator::Pool
{
    std::mutex mutex;
    std::condition_variable work;             // a task was queued, room ahead was made, or stop
    std::condition_variable done;             // a task was done
    std::vector<std::shared_ptr<Task>> queue; // most recently found last
    std::vector<std::thread> threads;
    std::size_t ahead = 0; // entries in done tasks the walk has not entered yet
    bool stop = false;
    int rootFd = -1;
    const std::atomic<bool>* cancel = nullptr;
    DirectoryProgress* progress = nullptr;

    void run();
    // Marks a task the walk will not enter, with everything found below it.
    void abandon(Task& task);
};

namespace {

// Reads every name of the open folder fd and statx of each; entries gone in between are left
// out. Links are followed once, for the folder test.
template <typename Entry, typename Listing>
void readListing(int fd, Listing& out, std::vector<char>& buffer, const std::atomic<bool>* cancel,
                 DirectoryProgress* progress)
{
    out.names.clear();
    out.entries.clear();
    std::size_t count = 0;
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            out.readError = errno;
            break;
        }
        const std::size_t before = count;
        for (ssize_t off = 0; off < n;) {
            const auto* d = reinterpret_cast<const Dirent64*>(buffer.data() + off);
            off += d->d_reclen;
            if (!isDotOrDotDot(d->d_name)) {
                out.names.insert(out.names.end(), d->d_name,
                                 d->d_name + std::strlen(d->d_name) + 1);
                ++count;
            }
        }
        // One update per buffer: some hundreds to thousands of names.
        if (progress)
            progress->listed.fetch_add(std::int64_t(count - before), std::memory_order_relaxed);
    }
    out.entries.reserve(count);
    std::size_t unreported = 0; // entries read since the last update of the read count
    for (std::size_t pos = 0; pos < out.names.size();) {
        // A huge folder on a slow file system must not hold up a cancel.
        if (cancel && (out.entries.size() & 63) == 0 && cancel->load(std::memory_order_relaxed)) {
            out.readError = ECANCELED;
            break;
        }
        const char* name = out.names.data() + pos;
        Entry e;
        e.name = std::uint32_t(pos);
        pos += std::strlen(name) + 1;
        struct statx sx;
        if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, StatMask, &sx) == 0) {
            auto& a = e.attributes;
            a.valid = true;
            a.mode = sx.stx_mode;
            if (sx.stx_mask & STATX_UID)
                a.uid = sx.stx_uid;
            if (sx.stx_mask & STATX_SIZE)
                a.size = std::int64_t(sx.stx_size);
            a.hasModified = sx.stx_mask & STATX_MTIME;
            a.modified = seconds(sx.stx_mtime);
            // A birth time of exactly 0 is what some file systems store when they never set one.
            a.hasBirth = (sx.stx_mask & STATX_BTIME) &&
                         (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0);
            a.birth = seconds(sx.stx_btime);
            e.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
            e.ino = sx.stx_ino;
            e.folder = S_ISDIR(a.mode);
            if (S_ISLNK(a.mode)) {
                struct statx target;
                e.folder = ::statx(fd, name, AT_NO_AUTOMOUNT, STATX_TYPE, &target) == 0 &&
                           S_ISDIR(target.stx_mode);
            }
        } else if (errno == ENOENT) {
            continue; // gone since the listing
        }
        out.entries.push_back(e);
        if (progress && ++unreported == ProgressStep) {
            progress->read.fetch_add(std::int64_t(unreported), std::memory_order_relaxed);
            unreported = 0;
        }
    }
    if (progress && unreported > 0)
        progress->read.fetch_add(std::int64_t(unreported), std::memory_order_relaxed);
}

// Opens relative below at, and only if it is still the folder (dev, ino) that was listed.
int openChecked(int at, const char* relative, dev_t dev, ino_t ino)
{
    const int fd = ::openat(at, relative, OpenFlags);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_dev != dev || st.st_ino != ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What a helper reads of a task; anything it cannot do as the walk would is left to the walk.
template <typename Task>
void readAhead(int rootFd, Task& task, std::vector<char>& buffer, const std::atomic<bool>* cancel,
               DirectoryProgress* progress)
{
    // The helper's path crosses every folder above; the walk's openat crosses one name only.
    if (task.relative.size() >= PATH_MAX - 1) {
        task.stale = true;
        return;
    }
    const int fd = openChecked(rootFd, task.relative.c_str(), task.dev, task.ino);
    if (fd < 0) {
        task.stale = true;
        return;
    }
    readListing<typename decltype(task.listing.entries)::value_type>(fd, task.listing, buffer,
                                                                     cancel, progress);
    ::close(fd);
}

} // namespace

void DirectoryEnumerator::Pool::run()
{
    std::vector<char> buffer(BufferSize);
    std::unique_lock lock(mutex);
    for (;;) {
        work.wait(lock, [this] { return stop || (!queue.empty() && ahead < MaxAhead); });
        if (stop)
            return;
        std::shared_ptr<Task> task = std::move(queue.back());
        queue.pop_back();
        if (task->abandoned || task->state != Task::Queued)
            continue;
        task->state = Task::Running;
        lock.unlock();

        readAhead(rootFd, *task, buffer, cancel, progress);
        // Folders found below, ready to queue, made outside the lock.
        std::vector<std::shared_ptr<Task>> children(task->stale ? 0 : task->listing.entries.size());
        for (std::size_t i = 0; i < children.size(); ++i) {
            const Entry& e = task->listing.entries[i];
            if (!e.attributes.valid || !S_ISDIR(e.attributes.mode))
                continue;
            auto child = std::make_shared<Task>();
            child->relative = task->relative + '/' + (task->listing.names.data() + e.name);
            child->dev = e.dev;
            child->ino = e.ino;
            children[i] = std::move(child);
        }

        lock.lock();
        task->state = Task::Done;
        if (!task->abandoned && !task->stale) {
            task->counted = true;
            ahead += task->listing.entries.size();
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                if (*it)
                    queue.push_back(*it);
            task->children = std::move(children);
            work.notify_all();
        }
        done.notify_all();
    }
}

void DirectoryEnumerator::Pool::abandon(Task& task)
{
    task.abandoned = true;
    if (task.counted) {
        ahead -= task.listing.entries.size();
        task.counted = false;
        work.notify_all();
    }
    for (const std::shared_ptr<Task>& c : task.children)
        if (c)
            abandon(*c);
    task.children.clear();
}

DirectoryEnumerator::DirectoryEnumerator(const char* dir, int threads,
                                         const std::atomic<bool>* cancel,
                                         DirectoryProgress* progress)
    : m_dir(dir), m_cancel(cancel), m_progress(progress), m_buffer(BufferSize)
{
    // The folder itself may be reached through a symbolic link.
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        m_error = errno;
        return;
    }
    m_frames.emplace_back();
    Frame& root = m_frames[0];
    root.fd = fd;
    ++m_open;
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        root.dev = st.st_dev;
        root.ino = st.st_ino;
    }
    root.task = std::make_shared<Task>();
    root.task->state = Task::Done;
    readListing<Entry>(fd, root.task->listing, m_buffer, m_cancel, m_progress);
    m_error = root.task->listing.readError;
    m_depth = 1;

    if (threads > 1 && m_error == 0) {
        m_pool = std::make_unique<Pool>();
        m_pool->rootFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        m_pool->cancel = cancel;
        m_pool->progress = progress;
        if (m_pool->rootFd < 0) {
            m_pool.reset();
        } else {
            spawnChildren(root.task);
            for (int i = 1; i < threads; ++i)
                m_pool->threads.emplace_back([pool = m_pool.get()] { pool->run(); });
        }
    }
}

DirectoryEnumerator::~DirectoryEnumerator()
{
    if (m_pool) {
        {
            std::lock_guard lock(m_pool->mutex);
            m_pool->stop = true;
        }
        m_pool->work.notify_all();
        for (std::thread& t : m_pool->threads)
            t.join();
        ::close(m_pool->rootFd);
    }
    for (Frame& f : m_frames)
        closeFrame(f);
}

int DirectoryEnumerator::defaultThreads()
{
    if (const char* env = std::getenv("NERID_SCAN_THREADS"); env && *env)
        return std::clamp(std::atoi(env), 1, 64);
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

void DirectoryEnumerator::spawnChildren(const std::shared_ptr<Task>& task)
{
    // Queues the folders of a listing the walk read itself, as a helper does for its own.
    if (!m_pool)
        return;
    const Listing& l = task->listing;
    std::vector<std::shared_ptr<Task>> children(l.entries.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Entry& e = l.entries[i];
        if (!e.attributes.valid || !S_ISDIR(e.attributes.mode))
            continue;
        auto child = std::make_shared<Task>();
        child->relative = task->relative.empty() ? std::string(l.names.data() + e.name)
                                                 : task->relative + '/' + (l.names.data() + e.name);
        child->dev = e.dev;
        child->ino = e.ino;
        children[i] = std::move(child);
    }
    {
        std::lock_guard lock(m_pool->mutex);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (*it)
                m_pool->queue.push_back(*it);
        task->children = std::move(children);
    }
    m_pool->work.notify_all();
}

void DirectoryEnumerator::closeFrame(Frame& frame)
{
    if (frame.fd >= 0) {
        ::close(frame.fd);
        frame.fd = -1;
        --m_open;
    }
}

const DirectoryEnumerator::Entry& DirectoryEnumerator::current() const
{
    const Frame& f = m_frames[m_depth - 1];
    return f.task->listing.entries[f.pos - 1];
}

const DirectoryEnumerator::Attributes& DirectoryEnumerator::attributes() const
{
    return current().attributes;
}

bool DirectoryEnumerator::isFolder() const
{
    return current().folder;
}

void DirectoryEnumerator::popFrame()
{
    Frame& f = m_frames[m_depth - 1];
    if (m_pool) {
        // Folders below that the walk did not enter are of no more use to the helpers.
        std::lock_guard lock(m_pool->mutex);
        for (const std::shared_ptr<Task>& c : f.task->children)
            if (c)
                m_pool->abandon(*c);
        f.task->children.clear();
    }
    closeFrame(f);
    f.task.reset();
    --m_depth;
}

void DirectoryEnumerator::dropChild()
{
    // The walk passed the folder returned last without entering it: what helpers read or will
    // read below it is of no use.
    const Frame& f = m_frames[m_depth - 1];
    std::lock_guard lock(m_pool->mutex);
    std::vector<std::shared_ptr<Task>>& siblings = f.task->children;
    if (f.pos - 1 < siblings.size() && siblings[f.pos - 1]) {
        m_pool->abandon(*siblings[f.pos - 1]);
        siblings[f.pos - 1].reset();
    }
}

bool DirectoryEnumerator::next()
{
    if (m_descend)
        descend();
    else if (m_pool && m_lastWasFolder)
        dropChild();
    m_descend = m_lastWasFolder = false;
    while (m_depth > 0) {
        Frame& f = m_frames[m_depth - 1];
        const Listing& l = f.task->listing;
        if (f.pos >= l.entries.size()) {
            popFrame();
            continue;
        }
        const Entry& e = l.entries[f.pos++];
        m_path.resize(f.prefix);
        m_path.append(l.names.data() + e.name);
        m_nameStart = f.prefix;
        m_descend = m_lastWasFolder = e.attributes.valid && S_ISDIR(e.attributes.mode);
        if (!e.attributes.valid)
            ++m_unreadableAttributes;
        return true;
    }
    return false;
}

void DirectoryEnumerator::descend()
{
    const std::size_t parent = m_depth - 1;
    const std::size_t index = m_frames[parent].pos - 1;
    const Entry e = m_frames[parent].task->listing.entries[index];
    const char* name = m_frames[parent].task->listing.names.data() + e.name;

    // A bind mount can show a folder inside itself: do not enter a folder already being walked.
    for (std::size_t i = 0; i < m_depth; ++i)
        if (m_frames[i].dev == e.dev && m_frames[i].ino == e.ino) {
            if (m_pool)
                dropChild();
            return;
        }

    // The listing from a helper when it has one: waited for while a helper reads it, read
    // here when no helper has started it.
    std::shared_ptr<Task> task;
    if (m_pool) {
        std::unique_lock lock(m_pool->mutex);
        std::vector<std::shared_ptr<Task>>& siblings = m_frames[parent].task->children;
        if (index < siblings.size() && siblings[index]) {
            task = std::move(siblings[index]);
            bool readHere = false;
            if (task->state == Task::Queued) {
                task->state = Task::Running;
                readHere = true;
                lock.unlock();
                readAhead(m_pool->rootFd, *task, m_buffer, m_cancel, m_progress);
                lock.lock();
                task->state = Task::Done;
            }
            m_pool->done.wait(lock, [&] { return task->state == Task::Done; });
            if (task->counted) {
                m_pool->ahead -= task->listing.entries.size();
                task->counted = false;
                m_pool->work.notify_all();
            }
            lock.unlock();
            if (readHere && !task->stale)
                spawnChildren(task);
        }
    }

    int fd = -1;
    if (!task || task->stale) {
        const int parentFd = fdOf(parent);
        fd = parentFd < 0 ? -1 : ::openat(parentFd, name, OpenFlags);
        if (fd < 0) {
            // A folder above that could not be reopened went away with everything in it.
            if (parentFd < 0 || errno == ENOENT || errno == ENOTDIR)
                ++m_vanished;
            else
                ++m_unreadable;
            return;
        }
        ++m_open;
        auto own = std::make_shared<Task>();
        if (task)
            own->relative = std::move(task->relative);
        own->dev = e.dev;
        own->ino = e.ino;
        own->state = Task::Done;
        readListing<Entry>(fd, own->listing, m_buffer, m_cancel, m_progress);
        task = std::move(own);
        if (m_pool && task->relative.empty())
            task->relative = m_path;
        spawnChildren(task);
    }
    if (task->listing.readError != 0 && task->listing.readError != ECANCELED)
        ++m_unreadable; // keeps what was read before the failure

    if (m_depth == m_frames.size())
        m_frames.emplace_back();
    Frame& f = m_frames[m_depth];
    f.fd = fd;
    f.task = std::move(task);
    f.pos = 0;
    f.dead = false;
    f.dev = e.dev;
    f.ino = e.ino;
    m_path.push_back('/');
    f.prefix = m_path.size();
    ++m_depth;

    // A folder needs its descriptor only to open what lies below it.
    if (f.fd >= 0 && f.task->listing.entries.empty())
        closeFrame(f);
    Frame& p = m_frames[parent];
    if (p.pos >= p.task->listing.entries.size())
        closeFrame(p);
    if (m_open > MaxOpen)
        limitOpen();
}

void DirectoryEnumerator::limitOpen()
{
    // Close the outermost open folders except the innermost one; they are reopened when the
    // walk returns to them.
    for (std::size_t i = 0; i + 1 < m_depth && m_open > MaxOpen / 2; ++i)
        closeFrame(m_frames[i]);
}

int DirectoryEnumerator::fdOf(std::size_t level)
{
    Frame& f = m_frames[level];
    if (f.fd < 0 && !f.dead)
        f.fd = reopen(level);
    return f.fd;
}

int DirectoryEnumerator::reopen(std::size_t level)
{
    // Walk down from the nearest open ancestor one name at a time, so no path handed to the
    // kernel is longer than one name; each step must reach the folder that was read before.
    std::size_t from = level;
    while (from > 0 && m_frames[from].fd < 0)
        --from;
    int fd = m_frames[from].fd;
    bool owned = false;
    if (fd < 0) {
        fd = ::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
        owned = true;
        struct stat st;
        if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_dev != m_frames[0].dev ||
                        st.st_ino != m_frames[0].ino)) {
            ::close(fd);
            fd = -1;
        }
    }
    for (std::size_t i = from + 1; i <= level && fd >= 0; ++i) {
        const Frame& parent = m_frames[i - 1];
        const Frame& child = m_frames[i];
        const std::string name = m_path.substr(parent.prefix, child.prefix - 1 - parent.prefix);
        const int next = openChecked(fd, name.c_str(), child.dev, child.ino);
        if (owned)
            ::close(fd);
        fd = next;
        owned = true;
    }
    if (fd < 0) {
        // The folder went away or was replaced: nothing more can be opened below it.
        m_frames[level].dead = true;
        return -1;
    }
    ++m_open;
    return fd;
}
