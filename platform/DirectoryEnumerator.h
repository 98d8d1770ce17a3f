#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// How far a walk has read, for a display on another thread: names listed and entries whose
// attributes were read, by the walk and its helpers, before any entry is handed out. They move
// every few hundred entries (relaxed: only a count, nothing is read through them).
struct DirectoryProgress
{
    std::atomic<std::int64_t> listed{0};
    std::atomic<std::int64_t> read{0};
};

// Walks everything below one folder: depth first, a folder before its contents, entries of one
// folder in the order the file system returns them.
//
// Never follows a symbolic link into a folder and never opens an entry that is not a folder
// (FIFOs and devices are only looked at with statx). Each folder's names and attributes are read
// whole when the walk enters it, so the walk holds only a few descriptors at any depth, and
// every open is relative to a folder's descriptor, so paths longer than PATH_MAX work. Loops
// through bind mounts are not entered twice.
//
// With more than one thread, helper threads read the folders below ahead of the walk, each
// opened relative to its parent's descriptor; they share the work through per-thread queues
// with stealing, and the attributes of a large folder are read in slices that every thread
// claims through an atomic index. The caller still sees exactly the order and the entries of a
// walk on its own: it takes each folder's listing when it enters it, reading it itself when no
// helper has started it; when a helper is in the middle of that very folder, it waits, reading
// other folders meanwhile if every helper is busy.
//
// Paths are bytes as the file system has them (no encoding assumed). One enumerator per walk,
// used from one thread.
class DirectoryEnumerator
{
public:
    // What statx reports for the entry itself (a link is not followed).
    struct Attributes
    {
        bool valid = false; // false: statx failed, nothing below is known
        bool hasModified = false;
        bool hasBirth = false;
        std::uint32_t mode = 0;
        std::uint32_t uid = 0;
        std::int64_t size = -1; // bytes
        double modified = 0;    // seconds since 1970
        double birth = 0;       // seconds since 1970
    };

    // What the caller will skip, so that helpers do not read it in vain; the entries returned
    // are the same with any hints.
    enum Hint : unsigned
    {
        NoHints = 0,
        TopLevelOnly = 1,        // skipDescendents for every entry
        SkipsHiddenTopLevel = 2, // skipDescendents for entries directly in the folder named ".*"
    };

    // dir: NUL-terminated path bytes; a final symbolic link to a folder is followed.
    // threads: how many threads read folders, the caller's included; 1 reads on the caller's
    // thread only. cancel, when set, ends the reading of a folder early (the walk then ends
    // soon; what it returns is incomplete). progress, when given, must outlive the enumerator.
    explicit DirectoryEnumerator(const char* dir, int threads = 1,
                                 const std::atomic<bool>* cancel = nullptr,
                                 DirectoryProgress* progress = nullptr, unsigned hints = NoHints);
    // Stops and joins the helpers; every descriptor is closed.
    ~DirectoryEnumerator();
    DirectoryEnumerator(const DirectoryEnumerator&) = delete;
    DirectoryEnumerator& operator=(const DirectoryEnumerator&) = delete;

    // NERID_SCAN_THREADS when set (1 for a single-threaded walk), else the processors this
    // process may run on, at most 16.
    static int defaultThreads();

    // The attributes in what statx returned for an entry (the link itself, not followed); shared
    // with readers of a single entry, so that both read alike.
    static Attributes attributesFrom(const struct statx& sx);

    // Whether the folder itself could be opened and read; errno of the failure otherwise.
    bool isReadable() const { return m_error == 0; }
    int error() const { return m_error; }

    // Moves to the next entry; false when there is none. Entries that vanish between the
    // listing and their statx are passed over; an entry whose statx fails otherwise is still
    // returned, with invalid attributes.
    bool next();

    // The entry returned last, as a path relative to the folder, components joined by '/'.
    const std::string& relativePath() const { return m_path; }
    // Offset of the entry's own name in relativePath().
    std::size_t nameStart() const { return m_nameStart; }
    // 1 for an entry directly in the folder.
    std::size_t depth() const { return m_depth; }
    const Attributes& attributes() const;
    // Whether the entry is a folder, following a final symbolic link.
    bool isFolder() const;

    // Do not descend into the entry returned last.
    void skipDescendents() { m_descend = false; }

    // Counts over what the walk returned so far. Folders below the folder that could not be
    // opened or read (permission denied, an error while listing); folders that were gone or no
    // longer folders when the walk came to open them; entries returned without attributes
    // (statx failed for another reason than the entry being gone, e.g. no search permission).
    // A cancelled read counts in none of them.
    int unreadableFolders() const { return m_unreadable; }
    int vanishedFolders() const { return m_vanished; }
    int unreadableAttributes() const { return m_unreadableAttributes; }

private:
    struct Entry;
    struct Listing;
    struct Task;
    struct Pool;
    struct Frame
    {
        int fd = -1;            // the walk's own; -1 when closed or never opened
        Task* task = nullptr;   // the folder's listing
        std::size_t pos = 0;    // next entry
        std::size_t folder = 0; // next of the listing's folders
        std::size_t prefix = 0; // length of this folder's relative path with its '/'
        dev_t dev = 0;
        ino_t ino = 0;
        bool dead = false; // could not be reopened: nothing below it can be entered
    };

    const Entry& current() const;
    void descend();
    void popFrame();
    int fdOf(std::size_t level);
    int reopen(std::size_t level);
    void closeFrame(Frame& frame);
    void limitOpen();

    std::string m_dir;
    const std::atomic<bool>* m_cancel;
    DirectoryProgress* m_progress;
    std::vector<Frame> m_frames; // the folder, then the folders entered below it, innermost last
    std::size_t m_depth = 0;     // frames in use; the rest are kept for reuse
    std::string m_path;
    std::size_t m_nameStart = 0;
    bool m_descend = false;  // enter the entry returned last on the next call
    Task* m_child = nullptr; // the helpers' task for the folder returned last, if any
    int m_error = 0;
    int m_unreadable = 0;
    int m_vanished = 0;
    int m_unreadableAttributes = 0;
    int m_open = 0;
    std::unique_ptr<Pool> m_pool; // also for a single thread: the tasks' storage
};
