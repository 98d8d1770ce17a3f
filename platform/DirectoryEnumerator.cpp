#include "platform/DirectoryEnumerator.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <mutex>
#include <new>
#include <sched.h>
#include <span>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

// Descriptors the walk keeps open at once; deeper folders are reopened from an ancestor.
constexpr int MaxOpen = 48;
constexpr std::size_t BufferSize = 64 * 1024;
// Entries that helpers may hold read ahead of the walk (about 90 bytes each plus the name).
constexpr std::int64_t MaxAhead = 131072;
// A folder with at least this many names has its statx calls shared out, in slices of this
// many (a slice is a few hundred microseconds of work).
constexpr std::size_t SliceMin = 1024;
constexpr std::size_t SliceSize = 256;
// Folders whose statx calls are shared out at once.
constexpr int MaxSlicing = 8;
constexpr unsigned StatMask =
    STATX_TYPE | STATX_MODE | STATX_UID | STATX_SIZE | STATX_MTIME | STATX_BTIME;
constexpr int OpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
// Entries between two updates of the read count.
constexpr std::size_t ProgressStep = 256;

// What statx says identifies an entry, kept for the folders only (loops through bind mounts).
struct FolderId
{
    dev_t dev;
    ino_t ino;
};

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

// The waits below sleep in the kernel only; what they wait for is published through atomics,
// so the sanitizers see every hand-over.
void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected)
{
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected,
              nullptr, nullptr, 0);
}

void futexWake(std::atomic<std::uint32_t>& word, int count)
{
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count,
              nullptr, nullptr, 0);
}

void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The memory of the listings a helper reads: carved in order from blocks of the helper's own,
// each free again once the last listing in it is freed. From the heap, these pieces, freed by
// the walk in another order than they were read, stayed resident after the walk (megabytes at
// 200,000 entries). The walk's own reads use the heap.
class Blocks
{
    struct Block;

public:
    // The free blocks of one walk, for the helpers' next listings. A few keep their pages; the
    // others give them back but stay mapped: unmapping them, which waits for every thread's
    // page faults, slowed a walk of a million entries by up to a quarter.
    class Shelf
    {
    public:
        Shelf() = default;
        Shelf(const Shelf&) = delete;
        Shelf& operator=(const Shelf&) = delete;
        ~Shelf()
        {
            for (auto* list : {&m_resident, &m_emptied})
                for (Block* b : *list)
                    ::munmap(b, Size);
        }

    private:
        friend class Blocks;
        std::mutex m_mutex;
        std::vector<Block*> m_resident;
        std::vector<Block*> m_emptied; // all pages given back but the first
    };

    // For a helper thread's lifetime.
    explicit Blocks(Shelf& shelf) : m_shelf(shelf) { s_current = this; }
    ~Blocks()
    {
        s_current = nullptr;
        if (m_block)
            unref(m_block);
    }
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;

    static void* allocate(std::size_t bytes)
    {
        const std::size_t need = Header + ((bytes + 15) & ~std::size_t(15));
        Block* b = nullptr;
        char* at = nullptr;
        if (Blocks* self = s_current; !self || AddressSanitizer || need > Size / 4) {
            // A large listing is one piece of the heap anyway.
            at = static_cast<char*>(::operator new(need));
        } else {
            if (!self->m_block || self->m_used + need > Size) {
                if (self->m_block)
                    unref(self->m_block);
                self->m_block = self->take();
                self->m_used = First;
            }
            b = self->m_block;
            b->live.fetch_add(1, std::memory_order_relaxed);
            at = reinterpret_cast<char*>(b) + self->m_used;
            self->m_used += need;
        }
        *reinterpret_cast<Block**>(at) = b;
        return at + Header;
    }

    static void deallocate(void* p)
    {
        char* at = static_cast<char*>(p) - Header;
        if (Block* b = *reinterpret_cast<Block**>(at))
            unref(b);
        else
            ::operator delete(at);
    }

private:
    // Which checks the bounds of heap allocations only.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool AddressSanitizer = true;
#else
    static constexpr bool AddressSanitizer = false;
#endif
    static constexpr std::size_t Size = 256 * 1024;
    static constexpr std::size_t Resident = 4; // blocks whose pages are kept
    struct Block
    {
        std::atomic<std::size_t> live; // allocations in it, and the thread's share while current
        Shelf* shelf;
    };
    static constexpr std::size_t Header = 16; // before each allocation: its block, or none
    static constexpr std::size_t First = (sizeof(Block) + 15) & ~std::size_t(15);

    Block* take()
    {
        Block* b = nullptr;
        {
            std::lock_guard lock(m_shelf.m_mutex);
            for (auto* list : {&m_shelf.m_resident, &m_shelf.m_emptied})
                if (!b && !list->empty()) {
                    b = list->back();
                    list->pop_back();
                }
        }
        if (!b) {
            void* m =
                ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (m == MAP_FAILED)
                throw std::bad_alloc();
            b = new (m) Block;
            b->shelf = &m_shelf;
        }
        b->live.store(1, std::memory_order_relaxed);
        return b;
    }

    static void unref(Block* b)
    {
        if (b->live.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        Shelf& shelf = *b->shelf;
        {
            std::lock_guard lock(shelf.m_mutex);
            if (shelf.m_resident.size() < Resident) {
                shelf.m_resident.push_back(b);
                return;
            }
        }
        // The first page holds the block's header.
        static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        ::madvise(reinterpret_cast<char*>(b) + page, Size - page, MADV_DONTNEED);
        std::lock_guard lock(shelf.m_mutex);
        shelf.m_emptied.push_back(b);
    }

    static thread_local Blocks* s_current;
    Shelf& m_shelf;
    Block* m_block = nullptr;
    std::size_t m_used = 0;
};

thread_local Blocks* Blocks::s_current = nullptr;

template <typename T> struct BlockAllocator
{
    using value_type = T;
    BlockAllocator() = default;
    template <typename U> BlockAllocator(const BlockAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(Blocks::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) { Blocks::deallocate(p); }
    template <typename U> bool operator==(const BlockAllocator<U>&) const { return true; }
};

} // namespace

// Helpers may hold some hundred thousand entries read ahead of the walk: what only folders need
// is kept apart.
struct DirectoryEnumerator::Entry
{
    enum Status : std::uint8_t
    {
        Kept,
        Gone,   // vanished between the listing and its statx
        Unread, // the read was cancelled before it
    };
    Attributes attributes;
    std::uint32_t name = 0; // offset in Listing::names
    bool folder = false;    // following a final link
    Status status = Kept;
};

struct DirectoryEnumerator::Listing
{
    struct Folder
    {
        FolderId id;
        Task* child = nullptr; // the helpers' task for it, if any
    };
    static_assert(sizeof(Entry) <= 48);
    template <typename T> using Vector = std::vector<T, BlockAllocator<T>>;
    Vector<char> names; // NUL-terminated
    Vector<Entry> entries;
    // One for each entry that is a folder itself (not a link to one), in the entries' order.
    Vector<Folder> folders;
    int readError = 0; // errno when reading stopped early; what was read is kept
};

// One folder, read by a helper or by the walk. Tasks live until the enumerator ends (a queue or
// a thief may still point at one), but their listings are freed as soon as nobody needs them.
struct DirectoryEnumerator::Task
{
    enum State : std::uint32_t
    {
        Claimed = 1,   // a thread reads it
        Done = 2,      // its listing is complete
        Abandoned = 4, // the walk will not enter it
        Waiter = 8,    // the walk sleeps until it is done
    };
    // Set when made, then only read.
    Task* parent = nullptr;
    std::uint32_t entry = 0; // index in the parent's listing
    dev_t dev = 0;
    ino_t ino = 0;

    std::atomic<std::uint32_t> state{0};
    // Written by the thread that claimed it, before Done.
    Listing listing;
    std::vector<Task*> children;
    int openError = 0;    // errno of the failed open
    bool stale = false;   // could not be opened for want of descriptors: the walk reads it
    bool counted = false; // its entries count towards the read-ahead limit
    bool own = false;     // made by the walk for a folder it read itself
    int fd = -1;          // kept open for the children's openat
    int childFolders = 0; // children made
    // Children that still need fd and the listing's names; with the walk's own share, the
    // holders of the listing.
    std::atomic<int> pendingChildren{0};
    std::atomic<int> refs{1};

    // A large folder's statx calls, while they are shared out.
    int sliceFd = -1;
    const char* sliceNames = nullptr;
    Entry* sliceEntries = nullptr;
    FolderId* sliceIds = nullptr;
    std::size_t sliceEnd = 0;
    std::atomic<std::size_t> sliceNext{0};
    std::atomic<std::uint32_t> sliceDone{0};
    std::atomic<bool> sliceWaiter{false};
};

struct DirectoryEnumerator::Pool
{
    // One queue per thread, the walk's first; the owner takes from the back, thieves from the
    // front. A lock per queue is held for a push or a pop only, and is rarely contended.
    struct alignas(64) Queue
    {
        std::mutex mutex;
        std::deque<Task*> tasks;
        std::deque<Task> storage; // tasks made by this thread
    };

    // First, so that it goes last.
    Blocks::Shelf shelf;
    const std::atomic<bool>* cancel = nullptr;
    DirectoryProgress* progress = nullptr;
    unsigned hints = 0;
    int fdBudget = 0;
    std::vector<std::unique_ptr<Queue>> queues;
    std::vector<char> buffer; // the walk's, for the folders it reads itself
    std::vector<std::thread> threads;

    std::atomic<std::int64_t> queued{0}; // tasks in the queues
    std::atomic<std::int64_t> ahead{0};  // entries read by helpers the walk has not taken
    std::atomic<int> openFds{0};         // descriptors kept by tasks
    std::atomic<Task*> slicing[MaxSlicing] = {};
    std::atomic<int> slicingCount{0};
    // Idle helpers sleep on epoch; anything that may give them work moves it.
    std::atomic<std::uint32_t> epoch{0};
    std::atomic<int> sleepers{0};
    std::atomic<int> roomSleepers{0};    // of them, those that have work but no room
    std::atomic<Task*> awaited{nullptr}; // the task the walk waits for while a helper reads it
    std::atomic<int> busy{0};            // helpers reading a folder
    std::atomic<bool> stop{false};

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
    // No helper is idle: the walk, waiting, had better read something itself.
    bool allBusy() const { return busy.load(std::memory_order_relaxed) >= threadCount() - 1; }
    int threadCount() const { return int(queues.size()); }

    Task& make(int self) { return queues[std::size_t(self)]->storage.emplace_back(); }
    // The walk's own tasks that nobody else ever saw, kept with their listings' memory for
    // the next folder the walk reads itself.
    std::vector<Task*> spare;
    Task& makeOwn();
    void recycle(Task& task);
    void wake(int count);
    void push(int self, std::span<Task* const> tasks, bool forward = false);
    Task* take(int self);
    void run(int self, std::vector<char>& buffer);
    // Reads slices of the large folders being shared out, at most limit of them.
    bool helpSlices(int limit = INT_MAX);
    // Claims and reads one task from the queues; false when there is none to read now.
    bool readOne(int self, std::vector<char>& buffer);

    // Reads a claimed task's folder, relative to its parent's descriptor.
    void read(Task& task, int self, std::vector<char>& buffer);
    // Lists an open folder into the task and reads its entries' attributes, sharing them out
    // when there are many; makes the tasks of the folders in it while descriptors last. True
    // when fd then serves them (the task owns it); else fd is left to the caller.
    bool list(Task& task, int fd, int self, std::vector<char>& buffer);
    // Marks the task done and hands its children to the helpers, or drops it all when the walk
    // gave it up meanwhile.
    void finish(Task& task, int self);
    void abandon(Task* task);
    void releaseChild(Task& parent);
    void release(Task& task);
    void uncount(Task& task);
};

namespace {

// statx of the entries [begin, end) of a listing. Links are followed once, for the folder test.
// ids[i] is set for the entries that are folders.
template <typename Entry>
void statRange(int fd, const char* names, Entry* entries, FolderId* ids, std::size_t begin,
               std::size_t end, const std::atomic<bool>* cancel, DirectoryProgress* progress)
{
    std::size_t unreported = 0; // entries read since the last update of the read count
    for (std::size_t i = begin; i < end; ++i) {
        Entry& e = entries[i];
        // A huge folder on a slow file system must not hold up a cancel.
        if (cancel && ((i - begin) & 63) == 0 && cancel->load(std::memory_order_relaxed)) {
            for (std::size_t j = i; j < end; ++j)
                entries[j].status = Entry::Unread;
            break;
        }
        const char* name = names + e.name;
        struct statx sx;
        if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, StatMask, &sx) == 0) {
            auto& a = e.attributes;
            a = DirectoryEnumerator::attributesFrom(sx);
            e.folder = S_ISDIR(a.mode);
            if (e.folder)
                ids[i] = {makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino};
            if (S_ISLNK(a.mode)) {
                struct statx target;
                e.folder = ::statx(fd, name, AT_NO_AUTOMOUNT, STATX_TYPE, &target) == 0 &&
                           S_ISDIR(target.stx_mode);
            }
        } else if (errno == ENOENT) {
            e.status = Entry::Gone;
        }
        if (progress && ++unreported == ProgressStep) {
            progress->read.fetch_add(std::int64_t(unreported), std::memory_order_relaxed);
            unreported = 0;
        }
    }
    if (progress && unreported > 0)
        progress->read.fetch_add(std::int64_t(unreported), std::memory_order_relaxed);
}

// Every name of the open folder fd, one Entry per name with only its name set.
template <typename Listing>
void listNames(int fd, Listing& out, std::vector<char>& buffer, const std::atomic<bool>* cancel,
               DirectoryProgress* progress)
{
    out.names.clear();
    out.entries.clear();
    std::size_t count = 0;
    bool grown = false;
    for (int buffers = 1;; ++buffers) {
        // Some thousand names between two looks, a few milliseconds: a huge folder must not
        // hold up a cancel.
        if (cancel && buffers % 4 == 0 && cancel->load(std::memory_order_relaxed)) {
            out.readError = ECANCELED;
            break;
        }
        const ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            out.readError = errno;
            break;
        }
        // The names' own bytes, not their records' (more than twice as many): a folder read in
        // one buffer, most of them, gets exactly its names' room.
        std::size_t bytes = 0;
        for (ssize_t off = 0; off < n;) {
            const auto* d = reinterpret_cast<const Dirent64*>(buffer.data() + off);
            off += d->d_reclen;
            if (!isDotOrDotDot(d->d_name))
                bytes += std::strlen(d->d_name) + 1;
        }
        if (out.names.size() + bytes > out.names.capacity()) {
            grown = !out.names.empty();
            out.names.reserve(std::max(out.names.capacity() * 2, out.names.size() + bytes));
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
    // A cancelled listing is dropped whole anyway: no entries to make for it.
    if (out.readError == ECANCELED)
        count = 0;
    // A listing read in several buffers grew by doubling: what is left over goes, not to be
    // held while the listing waits for the walk.
    if (grown && out.names.capacity() - out.names.size() > out.names.size() / 8)
        out.names.shrink_to_fit();
    // The entries once their number is known, instead of growing them name by name.
    out.entries.resize(count);
    std::size_t at = 0;
    for (auto& e : out.entries) {
        e.name = std::uint32_t(at);
        at += std::strlen(out.names.data() + at) + 1;
    }
}

// Drops the entries that vanished, and everything from the first one a cancel left unread; the
// folders that are left get their records, with their ids.
template <typename Listing> void compact(Listing& l, const FolderId* ids)
{
    using Entry = typename decltype(l.entries)::value_type;
    const auto isFolder = [](const Entry& e) {
        return e.status == Entry::Kept && e.attributes.valid && S_ISDIR(e.attributes.mode);
    };
    std::size_t end = l.entries.size(), folders = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (l.entries[i].status == Entry::Unread) {
            l.readError = ECANCELED;
            end = i;
            break;
        }
        folders += isFolder(l.entries[i]);
    }
    l.folders.clear();
    l.folders.reserve(folders);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < end; ++i) {
        const Entry& e = l.entries[i];
        if (e.status != Entry::Kept)
            continue;
        if (isFolder(e))
            l.folders.push_back({ids[i], nullptr});
        if (kept != i)
            l.entries[kept] = e;
        ++kept;
    }
    l.entries.resize(kept);
}

} // namespace

void DirectoryEnumerator::Pool::wake(int count)
{
    if (sleepers.load(std::memory_order_seq_cst) > 0) {
        epoch.fetch_add(1, std::memory_order_seq_cst);
        futexWake(epoch, count);
    }
}

void DirectoryEnumerator::Pool::push(int self, std::span<Task* const> tasks, bool forward)
{
    if (tasks.empty())
        return;
    Queue& q = *queues[std::size_t(self)];
    {
        std::lock_guard lock(q.mutex);
        // A helper takes its own back first, so its tasks go in reversed and it reads depth
        // first like the walk; the walk's queue is only taken from the front, where the
        // folders it reaches last are.
        if (self == 0 || forward)
            q.tasks.insert(q.tasks.end(), tasks.begin(), tasks.end());
        else
            q.tasks.insert(q.tasks.end(), tasks.rbegin(), tasks.rend());
    }
    queued.fetch_add(std::int64_t(tasks.size()), std::memory_order_seq_cst);
    wake(int(tasks.size()));
}

DirectoryEnumerator::Task* DirectoryEnumerator::Pool::take(int self)
{
    if (queued.load(std::memory_order_relaxed) <= 0)
        return nullptr;
    const int n = threadCount();
    for (int k = 0; k < n; ++k) {
        const int victim = (self + k) % n;
        Queue& q = *queues[std::size_t(victim)];
        std::lock_guard lock(q.mutex);
        if (q.tasks.empty())
            continue;
        Task* t;
        if (victim == self && self != 0) {
            t = q.tasks.back();
            q.tasks.pop_back();
        } else {
            t = q.tasks.front();
            q.tasks.pop_front();
        }
        queued.fetch_sub(1, std::memory_order_relaxed);
        return t;
    }
    return nullptr;
}

bool DirectoryEnumerator::Pool::helpSlices(int limit)
{
    if (slicingCount.load(std::memory_order_acquire) == 0)
        return false;
    int helped = 0;
    for (std::atomic<Task*>& slot : slicing) {
        Task* t = slot.load(std::memory_order_acquire);
        if (!t)
            continue;
        while (helped < limit) {
            const std::size_t begin = t->sliceNext.fetch_add(SliceSize, std::memory_order_acq_rel);
            if (begin >= t->sliceEnd)
                break;
            const std::size_t end = std::min(begin + SliceSize, t->sliceEnd);
            statRange(t->sliceFd, t->sliceNames, t->sliceEntries, t->sliceIds, begin, end, cancel,
                      progress);
            t->sliceDone.fetch_add(std::uint32_t(end - begin), std::memory_order_seq_cst);
            if (t->sliceWaiter.load(std::memory_order_seq_cst))
                futexWake(t->sliceDone, 1);
            ++helped;
        }
    }
    return helped > 0;
}

bool DirectoryEnumerator::Pool::readOne(int self, std::vector<char>& buffer)
{
    if (cancelled() || ahead.load(std::memory_order_seq_cst) >= MaxAhead)
        return false;
    Task* t = take(self);
    if (!t)
        return false;
    std::uint32_t expected = 0;
    if (t->state.compare_exchange_strong(expected, Task::Claimed, std::memory_order_acq_rel)) {
        if (self != 0)
            busy.fetch_add(1, std::memory_order_relaxed);
        read(*t, self, buffer);
        finish(*t, self);
        if (self != 0)
            busy.fetch_sub(1, std::memory_order_relaxed);
    }
    return true;
}

void DirectoryEnumerator::Pool::run(int self, std::vector<char>& buffer)
{
    // A cancel ends the helpers at once: what they leave is read by the walk, which stops
    // soon too, and the enumerator's end then has no thread left to wait for.
    while (!stop.load(std::memory_order_acquire) && !cancelled()) {
        if (helpSlices() || readOne(self, buffer))
            continue;
        // Nothing to do: look again for a moment, then sleep until something may have come.
        bool found = false;
        for (int i = 0; i < 200 && !found; ++i) {
            cpuRelax();
            found = slicingCount.load(std::memory_order_relaxed) > 0 ||
                    (queued.load(std::memory_order_relaxed) > 0 &&
                     ahead.load(std::memory_order_relaxed) < MaxAhead && !cancelled());
        }
        if (found)
            continue;
        sleepers.fetch_add(1, std::memory_order_seq_cst);
        roomSleepers.fetch_add(1, std::memory_order_seq_cst);
        const std::uint32_t e = epoch.load(std::memory_order_seq_cst);
        const bool tasks = queued.load(std::memory_order_seq_cst) > 0 && !cancelled();
        const bool roomNow = ahead.load(std::memory_order_seq_cst) < MaxAhead;
        if (!tasks || roomNow)
            roomSleepers.fetch_sub(1, std::memory_order_seq_cst);
        const bool work = stop.load(std::memory_order_seq_cst) ||
                          slicingCount.load(std::memory_order_seq_cst) > 0 || (tasks && roomNow);
        if (!work)
            futexWait(epoch, e);
        if (tasks && !roomNow)
            roomSleepers.fetch_sub(1, std::memory_order_seq_cst);
        sleepers.fetch_sub(1, std::memory_order_seq_cst);
    }
}

void DirectoryEnumerator::Pool::read(Task& t, int self, std::vector<char>& buffer)
{
    Task& parent = *t.parent;
    // A bind mount can show a folder inside itself: read no folder twice on one chain.
    for (const Task* a = &parent; a; a = a->parent)
        if (a->dev == t.dev && a->ino == t.ino) {
            releaseChild(parent);
            return;
        }
    const char* name = parent.listing.names.data() + parent.listing.entries[t.entry].name;
    const int fd = ::openat(parent.fd, name, OpenFlags);
    const int error = errno;
    releaseChild(parent);
    if (fd < 0) {
        if (error == EMFILE || error == ENFILE)
            t.stale = true;
        else
            t.openError = error;
        return;
    }
    if (!list(t, fd, self, buffer))
        ::close(fd);
}

bool DirectoryEnumerator::Pool::list(Task& t, int fd, int self, std::vector<char>& buffer)
{
    Listing& l = t.listing;
    listNames(fd, l, buffer, cancel, progress);
    const std::size_t n = l.entries.size();
    // Only while the folder is read.
    const auto ids = std::make_unique_for_overwrite<FolderId[]>(n);
    int slot = -1;
    if (n >= SliceMin && threadCount() > 1) {
        t.sliceFd = fd;
        t.sliceNames = l.names.data();
        t.sliceEntries = l.entries.data();
        t.sliceIds = ids.get();
        t.sliceEnd = n;
        for (int i = 0; i < MaxSlicing && slot < 0; ++i) {
            Task* none = nullptr;
            if (slicing[i].compare_exchange_strong(none, &t, std::memory_order_acq_rel))
                slot = i;
        }
    }
    if (slot < 0) {
        statRange(fd, l.names.data(), l.entries.data(), ids.get(), 0, n, cancel, progress);
    } else {
        slicingCount.fetch_add(1, std::memory_order_seq_cst);
        wake(int(std::min<std::size_t>(n / SliceSize, std::size_t(threadCount()))));
        for (;;) {
            // A claimed slice is always counted done (statRange marks it unread on a cancel):
            // leaving one out on a cancel left the wait below waiting for it for ever.
            const std::size_t begin = t.sliceNext.fetch_add(SliceSize, std::memory_order_acq_rel);
            if (begin >= n)
                break;
            const std::size_t end = std::min(begin + SliceSize, n);
            statRange(fd, l.names.data(), l.entries.data(), ids.get(), begin, end, cancel,
                      progress);
            t.sliceDone.fetch_add(std::uint32_t(end - begin), std::memory_order_seq_cst);
        }
        // No slice is handed out after this; those that were are waited for.
        const std::size_t claimed =
            std::min(t.sliceNext.exchange(SIZE_MAX / 2, std::memory_order_acq_rel), n);
        slicing[slot].store(nullptr, std::memory_order_release);
        slicingCount.fetch_sub(1, std::memory_order_seq_cst);
        for (int spin = 0; t.sliceDone.load(std::memory_order_seq_cst) < claimed; ++spin) {
            if (spin < 1000) {
                cpuRelax();
                continue;
            }
            t.sliceWaiter.store(true, std::memory_order_seq_cst);
            const std::uint32_t done = t.sliceDone.load(std::memory_order_seq_cst);
            if (done < claimed)
                futexWait(t.sliceDone, done);
        }
        for (std::size_t i = claimed; i < n; ++i)
            l.entries[i].status = Entry::Unread;
    }
    compact(l, ids.get());

    // The folders in it become tasks while descriptors last; without one, the walk reads them.
    const std::size_t folders = hints & TopLevelOnly ? 0 : l.folders.size();
    if (folders == 0 || fdBudget <= 0)
        return false;
    if (openFds.fetch_add(1, std::memory_order_relaxed) >= fdBudget) {
        openFds.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    {
        t.fd = fd;
        t.children.reserve(folders);
        auto folder = l.folders.begin();
        for (std::size_t i = 0; i < l.entries.size(); ++i) {
            const Entry& e = l.entries[i];
            if (!e.attributes.valid || !S_ISDIR(e.attributes.mode))
                continue;
            Listing::Folder& f = *folder++;
            if ((hints & SkipsHiddenTopLevel) && !t.parent && l.names[e.name] == '.')
                continue;
            Task& c = make(self);
            c.parent = &t;
            c.entry = std::uint32_t(i);
            c.dev = f.id.dev;
            c.ino = f.id.ino;
            f.child = &c;
            t.children.push_back(&c);
        }
        t.childFolders = int(t.children.size());
        t.pendingChildren.store(t.childFolders, std::memory_order_relaxed);
        t.refs.fetch_add(t.childFolders, std::memory_order_relaxed);
        if (t.childFolders == 0) {
            t.fd = -1;
            openFds.fetch_sub(1, std::memory_order_relaxed);
            return false;
        }
    }
    return true;
}

void DirectoryEnumerator::Pool::finish(Task& t, int self)
{
    if (!t.listing.entries.empty()) {
        t.counted = true;
        ahead.fetch_add(std::int64_t(t.listing.entries.size()), std::memory_order_seq_cst);
    }
    // Before Done: from then on the walk may free the list. Children the walk then gives up are
    // dropped by whoever reads them, as any abandoned task.
    if (awaited.load(std::memory_order_acquire) == &t && !t.children.empty() && allBusy()) {
        // The walk waits for this folder and no helper is free: the first folder in it is left
        // to the walk and the helper goes on with the last, else the walk would follow it
        // folder by folder. With helpers to spare, the walk is better off only taking.
        push(self, {t.children.begin() + 1, t.children.end()}, true);
    } else {
        push(self, {t.children.begin(), t.children.end()});
    }
    const std::uint32_t old = t.state.fetch_or(Task::Done, std::memory_order_acq_rel);
    if (old & Task::Waiter)
        futexWake(t.state, INT_MAX);
    if (old & Task::Abandoned) {
        // The walk passed it while it was read: it and what it found are of no more use.
        for (Task* c : t.children)
            abandon(c);
        uncount(t);
        release(t);
    }
}

void DirectoryEnumerator::Pool::abandon(Task* task)
{
    // An explicit stack: the tasks below a deep chain may be many levels deep.
    std::vector<Task*> stack{task};
    while (!stack.empty()) {
        Task* t = stack.back();
        stack.pop_back();
        const std::uint32_t old = t->state.fetch_or(Task::Abandoned, std::memory_order_acq_rel);
        if (old & Task::Abandoned)
            continue;
        if (!(old & Task::Claimed)) {
            releaseChild(*t->parent); // never to be opened
        } else if (old & Task::Done) {
            stack.insert(stack.end(), t->children.begin(), t->children.end());
            uncount(*t);
            release(*t);
        }
        // Claimed and not done: the thread reading it drops it when it finishes.
    }
}

void DirectoryEnumerator::Pool::releaseChild(Task& parent)
{
    if (parent.pendingChildren.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        ::close(parent.fd);
        parent.fd = -1;
        openFds.fetch_sub(1, std::memory_order_relaxed);
    }
    release(parent);
}

void DirectoryEnumerator::Pool::release(Task& t)
{
    if (t.refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Listing::Vector<char>().swap(t.listing.names);
        Listing::Vector<Entry>().swap(t.listing.entries);
        Listing::Vector<Listing::Folder>().swap(t.listing.folders);
        std::vector<Task*>().swap(t.children);
    }
}

DirectoryEnumerator::Task& DirectoryEnumerator::Pool::makeOwn()
{
    if (spare.empty()) {
        Task& t = make(0);
        t.own = true;
        return t;
    }
    Task& t = *spare.back();
    spare.pop_back();
    t.listing.names.clear();
    t.listing.entries.clear();
    t.listing.folders.clear();
    t.listing.readError = 0;
    t.openError = 0;
    t.stale = false;
    t.refs.store(1, std::memory_order_relaxed);
    return t;
}

void DirectoryEnumerator::Pool::recycle(Task& t)
{
    // Without children and never shared out in slices, no other thread holds it. A huge
    // listing's memory is given back instead.
    constexpr std::size_t KeptEntries = 65536;
    if (t.own && t.childFolders == 0 && t.sliceEnd == 0 &&
        t.refs.load(std::memory_order_relaxed) == 1 &&
        t.listing.entries.capacity() <= KeptEntries) {
        spare.push_back(&t);
    } else {
        release(t);
    }
}

void DirectoryEnumerator::Pool::uncount(Task& t)
{
    if (!t.counted)
        return;
    t.counted = false;
    const std::int64_t left =
        ahead.fetch_sub(std::int64_t(t.listing.entries.size()), std::memory_order_seq_cst) -
        std::int64_t(t.listing.entries.size());
    if (left < MaxAhead / 2 && roomSleepers.load(std::memory_order_seq_cst) > 0)
        wake(INT_MAX);
}

DirectoryEnumerator::DirectoryEnumerator(const char* dir, int threads,
                                         const std::atomic<bool>* cancel,
                                         DirectoryProgress* progress, unsigned hints)
    : m_dir(dir), m_cancel(cancel), m_progress(progress), m_pool(std::make_unique<Pool>())
{
    Pool& pool = *m_pool;
    pool.cancel = cancel;
    pool.progress = progress;
    pool.hints = hints;
    threads = std::max(threads, 1);
    for (int i = 0; i < threads; ++i)
        pool.queues.push_back(std::make_unique<Pool::Queue>());
    // Tasks keep descriptors for their children's openat; the rest of the limit stays free.
    rlimit limit{};
    const rlim_t soft = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                            ? limit.rlim_cur
                            : 1024;
    pool.fdBudget = threads > 1 ? int(std::clamp<rlim_t>(soft / 2, 0, 4096)) - MaxOpen : 0;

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
    for (int i = 1; i < threads; ++i)
        pool.threads.emplace_back([&pool, i] {
            std::vector<char> buffer(BufferSize);
            Blocks listings(pool.shelf);
            pool.run(i, buffer);
        });

    Task& t = pool.make(0);
    t.dev = root.dev;
    t.ino = root.ino;
    t.state.store(Task::Claimed | Task::Done, std::memory_order_relaxed);
    root.task = &t;
    pool.buffer.resize(BufferSize);
    // The folder's descriptor serves the helpers' opens, or stays the walk's.
    if (pool.list(t, fd, 0, pool.buffer)) {
        root.fd = -1;
        --m_open;
    }
    pool.push(0, t.children);
    m_error = t.listing.readError;
    m_depth = 1;
}

DirectoryEnumerator::~DirectoryEnumerator()
{
    Pool& pool = *m_pool;
    pool.stop.store(true, std::memory_order_seq_cst);
    pool.epoch.fetch_add(1, std::memory_order_seq_cst);
    futexWake(pool.epoch, INT_MAX);
    for (std::thread& t : pool.threads)
        t.join();
    // What the walk did not reach may still hold descriptors.
    for (const auto& q : pool.queues)
        for (Task& t : q->storage)
            if (t.fd >= 0)
                ::close(t.fd);
    for (Frame& f : m_frames)
        closeFrame(f);
}

int DirectoryEnumerator::defaultThreads()
{
    if (const char* env = std::getenv("NERID_SCAN_THREADS"); env && *env)
        return std::clamp(std::atoi(env), 1, 64);
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cores = ::sched_getaffinity(0, sizeof set, &set) == 0
                          ? CPU_COUNT(&set)
                          : int(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, 16);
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
    closeFrame(f);
    m_pool->recycle(*f.task);
    f.task = nullptr;
    --m_depth;
}

bool DirectoryEnumerator::next()
{
    if (m_descend)
        descend();
    else if (m_child)
        m_pool->abandon(m_child); // passed without entering: what helpers read below is of no use
    m_descend = false;
    m_child = nullptr;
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
        m_descend = e.attributes.valid && S_ISDIR(e.attributes.mode);
        if (m_descend)
            m_child = l.folders[f.folder++].child;
        if (!e.attributes.valid)
            ++m_unreadableAttributes;
        return true;
    }
    return false;
}

void DirectoryEnumerator::descend()
{
    Pool& pool = *m_pool;
    const std::size_t parent = m_depth - 1;
    const Listing& pl = m_frames[parent].task->listing;
    const Entry& e = pl.entries[m_frames[parent].pos - 1];
    const FolderId id = pl.folders[m_frames[parent].folder - 1].id;
    Task* child = m_child;
    m_child = nullptr;

    // A bind mount can show a folder inside itself: do not enter a folder already being walked.
    for (std::size_t i = 0; i < m_depth; ++i)
        if (m_frames[i].dev == id.dev && m_frames[i].ino == id.ino) {
            if (child)
                pool.abandon(child);
            return;
        }

    // The helpers' listing when there is one: read here when no helper has started it, waited
    // for while one reads it.
    Task* task = nullptr;
    int fd = -1;
    if (child) {
        std::uint32_t s = 0;
        if (child->state.compare_exchange_strong(s, Task::Claimed, std::memory_order_acq_rel)) {
            pool.read(*child, 0, pool.buffer);
            child->state.fetch_or(Task::Done, std::memory_order_relaxed);
            pool.push(0, child->children);
        } else {
            // A helper reads it. Meanwhile help with the slices of large folders being read
            // (perhaps this one), and when every helper is busy read a folder needed later, one
            // at a time so as to be back soon; then look again for some tens of microseconds,
            // the time a folder typically takes, before sleeping.
            pool.awaited.store(child, std::memory_order_release);
            for (int spin = 0; spin < 1000 && !(s & Task::Done); ++spin) {
                if (pool.helpSlices(1) || (pool.allBusy() && pool.readOne(0, pool.buffer)))
                    spin = 0;
                else
                    cpuRelax();
                s = child->state.load(std::memory_order_acquire);
            }
            while (!(s & Task::Done)) {
                if (!(s & Task::Waiter)) {
                    s = child->state.fetch_or(Task::Waiter, std::memory_order_acq_rel) |
                        Task::Waiter;
                    continue;
                }
                futexWait(child->state, s);
                s = child->state.load(std::memory_order_acquire);
            }
            pool.awaited.store(nullptr, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            pool.uncount(*child);
        }
        if (child->openError != 0) {
            const int error = child->openError;
            pool.release(*child);
            if (error == ENOENT || error == ENOTDIR)
                ++m_vanished;
            else
                ++m_unreadable;
            return;
        }
        if (!child->stale)
            task = child;
    }
    if (!task) {
        const char* name = m_frames[parent].task->listing.names.data() + e.name;
        const int parentFd = fdOf(parent);
        fd = parentFd < 0 ? -1 : ::openat(parentFd, name, OpenFlags);
        if (fd < 0) {
            // A folder above that could not be reopened went away with everything in it.
            if (parentFd < 0 || errno == ENOENT || errno == ENOTDIR)
                ++m_vanished;
            else
                ++m_unreadable;
            if (child)
                pool.release(*child);
            return;
        }
        ++m_open;
        task = child ? child : &pool.makeOwn();
        if (!child) {
            task->parent = m_frames[parent].task;
            task->dev = id.dev;
            task->ino = id.ino;
            task->state.store(Task::Claimed | Task::Done, std::memory_order_relaxed);
        }
        if (pool.list(*task, fd, 0, pool.buffer)) {
            fd = -1; // the task's now, for the helpers
            --m_open;
        }
        pool.push(0, task->children);
    }
    if (task->listing.readError != 0 && task->listing.readError != ECANCELED)
        ++m_unreadable; // keeps what was read before the failure

    if (m_depth == m_frames.size())
        m_frames.emplace_back();
    Frame& f = m_frames[m_depth];
    f.fd = fd;
    f.task = task;
    f.pos = 0;
    f.folder = 0;
    f.dead = false;
    f.dev = id.dev;
    f.ino = id.ino;
    m_path.push_back('/');
    f.prefix = m_path.size();
    ++m_depth;

    // A folder needs the walk's descriptor only to open what lies below it.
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
        int next = ::openat(fd, name.c_str(), OpenFlags);
        struct stat st;
        if (next >= 0 &&
            (::fstat(next, &st) != 0 || st.st_dev != child.dev || st.st_ino != child.ino)) {
            ::close(next);
            next = -1;
        }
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

DirectoryEnumerator::Attributes DirectoryEnumerator::attributesFrom(const struct statx& sx)
{
    Attributes a;
    a.valid = true;
    a.mode = sx.stx_mode;
    if (sx.stx_mask & STATX_UID)
        a.uid = sx.stx_uid;
    if (sx.stx_mask & STATX_SIZE)
        a.size = std::int64_t(sx.stx_size);
    a.hasModified = sx.stx_mask & STATX_MTIME;
    a.modified = seconds(sx.stx_mtime);
    // A birth time of exactly 0 is what some file systems store when they never set one.
    a.hasBirth =
        (sx.stx_mask & STATX_BTIME) && (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0);
    a.birth = seconds(sx.stx_btime);
    return a;
}
