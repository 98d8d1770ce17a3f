/*
 * Brings a list of file records in step with the disk by reading again just the paths it is given.
 * The first apply() builds an index from path hash to record, and later calls go on with that
 * index, so each call needs the list that the previous one returned. A Pass compares every changed
 * path with the index: known records are updated in place, vanished ones leave the index, and new
 * ones go into a store made for that pass. At the end apply() joins the kept and the new records
 * into the result and enters the new ones in the index.
 */
#include "model/VOK_LiveUpdate.h"

#include "model/VOK_RecordFill.h"
#include "platform/DirectoryEnumerator.h"
#include "platform/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unordered_set>

namespace {

constexpr unsigned StatMask =
    STATX_TYPE | STATX_MODE | STATX_UID | STATX_SIZE | STATX_MTIME | STATX_BTIME;

// The entry itself as the walk reads it; false when it is gone.
bool readEntry(const QByteArray& path, DirectoryEnumerator::Attributes& a, bool& folder)
{
    struct statx sx;
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, StatMask, &sx) !=
        0)
        return false;
    a = DirectoryEnumerator::attributesFrom(sx);
    folder = S_ISDIR(a.mode);
    // A link keeps its own attributes in a, while folder tells what it points to. A dangling link
    // fails the second statx and counts as no folder.
    if (S_ISLNK(a.mode)) {
        struct statx target;
        folder = ::statx(AT_FDCWD, path.constData(), AT_NO_AUTOMOUNT, STATX_TYPE, &target) == 0 &&
                 S_ISDIR(target.stx_mode);
    }
    return true;
}

std::size_t nameStartOf(const std::string& relative)
{
    // For "a/b.txt" this gives 2, for "b.txt" 0.
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

} // namespace

// The state of one apply(): what leaves, what is new, in a store of its own.
struct VOK_LiveUpdate::Pass
{
    Pass(VOK_LiveUpdate& u, VOK_LiveFolders& f) : update(u), folders(f) {}

    VOK_LiveUpdate& update;
    VOK_LiveFolders& folders;
    // Pointers taken out of the index during the pass; apply() leaves these records out when it
    // copies the old list.
    std::unordered_set<const VOK_File*> gone;
    std::shared_ptr<VOK_FileStore> store = std::make_shared<VOK_FileStore>();
    // Built from *store, so it must stay declared after store.
    VOK_RecordFill::OwnerNames owners{*store};
    std::unordered_map<std::string, std::uint32_t> segments; // folder -> the store's folder
    std::vector<std::string> added;                          // relative paths, in store order
    // New records reach the index after the whole pass, so find() does not see them yet; this set
    // catches a path that comes up twice.
    std::unordered_set<std::string> addedNow;
    Outcome out;
    std::vector<std::pair<std::uint32_t, QString>> ownerNames; // uid -> account, this pass

    // The reference points into a vector that may grow at the next call, so use it before asking
    // for another uid.
    const QString& ownerName(std::uint32_t uid)
    {
        for (const auto& [known, name] : ownerNames)
            if (known == uid)
                return name;
        return ownerNames.emplace_back(uid, VOK_RecordFill::OwnerNames::lookUp(uid)).second;
    }

    QByteArray fullPath(const std::string& relative) const
    {
        return update.m_dir + '/' + QByteArrayView(relative.data(), qsizetype(relative.size()));
    }

    // Whether a full scan lists the entry, by its path and whether it is a folder.
    bool listed(const std::string& relative, bool folder) const
    {
        const VOK_ScanOptions& o = update.m_options;
        if (!o.subdirectories && relative.find('/') != std::string::npos)
            return false;
        // With invisibles off, both ".x/b" and "a/.b" are left out: the first by the start of the
        // path, the second by the start of the name.
        if (!o.invisibles && (relative[0] == '.' || relative[nameStartOf(relative)] == '.'))
            return false;
        return o.folders || !folder;
    }

    // Whether a full scan enters the folder.
    bool entered(const std::string& relative, const DirectoryEnumerator::Attributes& a) const
    {
        const VOK_ScanOptions& o = update.m_options;
        // Tests the entry's own mode, not the folder flag: a link to a folder can be listed as a
        // folder but is not entered, so links cannot lead the walk in circles.
        return o.subdirectories && S_ISDIR(a.mode) && (o.invisibles || relative[0] != '.');
    }

    void take(const std::string& relative, const DirectoryEnumerator::Attributes& a, bool folder)
    {
        if (VOK_File* kept = update.find(relative)) {
            // Kept: its flags and positions stay.
            VOK_File& f = *kept;
            if (a.valid) {
                f.setSize(a.size);
                // A chown reports only its attributes changing.
                const QString& owner = ownerName(a.uid);
                if (f.owner() != owner)
                    f.setOwner(owner);
                // Without a modification time the date is NAN. Without a birth time the creation
                // date falls back to the modification date, so an entry modified at 100 also
                // counts as created at 100.
                const double changed = a.hasModified ? a.modified : NAN;
                f.setCreated(a.hasBirth ? a.birth : changed);
                f.setChanged(changed);
                f.setMode(a.mode);
            }
            f.setFolder(folder);
            ++out.updated;
            return;
        }
        if (!addedNow.insert(relative).second)
            return; // read already in this pass, as part of a new folder
        // "a/b.txt" splits into the folder "a/" and the name "b.txt". Entries of one folder share
        // one folder in the store, added when the first of them turns up.
        const std::size_t nameStart = nameStartOf(relative);
        const std::string folderPath = relative.substr(0, nameStart);
        auto seg = segments.find(folderPath);
        if (seg == segments.end()) {
            // The folder's whole path, ending in '/'.
            const QByteArray segment = fullPath(folderPath);
            seg = segments
                      .emplace(folderPath,
                               store->addFolder(VOK_FileStore::NoFolder, segment.constData(),
                                                std::size_t(segment.size())))
                      .first;
        }
        VOK_File& f = store->appendEntry(seg->second, relative.data() + nameStart,
                                         relative.size() - nameStart);
        VOK_RecordFill::fill(f, a, folder, owners);
        // Must stay in step with appendEntry: apply() pairs the i-th path here with the i-th
        // record of the store.
        added.push_back(relative);
        ++out.added;
    }

    void drop(const std::string& relative)
    {
        VOK_File* f = update.find(relative);
        if (!f)
            return;
        gone.insert(f);
        update.erase(relative);
        ++out.removed;
    }

    // The folder's own record is not touched here; reread() has already updated or dropped it.
    void dropBelow(const std::string& relative)
    {
        for (VOK_File* f : update.eraseBelow(relative)) {
            gone.insert(f);
            ++out.removed;
        }
    }

    // A folder that appeared: watched, then read whole as the scan reads what lies below.
    void readBelow(const std::string& relative)
    {
        folders.watch(relative);
        const QByteArray path = fullPath(relative);
        DirectoryEnumerator e(path.constData());
        std::string below;
        while (e.next()) {
            // The enumerator's paths start below the folder, so "new" and "sub/x" become
            // "new/sub/x", relative to the scanned folder like the index keys.
            below.assign(relative);
            below.push_back('/');
            below.append(e.relativePath());
            const DirectoryEnumerator::Attributes& a = e.attributes();
            // Watching and listing are decided apart: with folders left out of the list, a folder
            // is still watched for what lies in it.
            if (entered(below, a))
                folders.watch(below);
            if (listed(below, e.isFolder()))
                take(below, a, e.isFolder());
        }
    }

    void reread(const std::string& relative)
    {
        // The empty path is the scanned folder itself, which has no record in the list.
        if (relative.empty())
            return;
        DirectoryEnumerator::Attributes a;
        bool folder = false;
        const bool exists = readEntry(fullPath(relative), a, folder);
        if (exists && listed(relative, folder))
            take(relative, a, folder);
        else
            drop(relative);
        // The watch state tells what the path was before. An unwatched folder is new and is read
        // whole; a watched path that is gone or is no longer a folder loses everything below it; a
        // folder that was watched already needs no more than its own record updated. The
        // attributes are unset when the entry does not exist, so exists is tested first.
        const bool enter = exists && entered(relative, a);
        if (enter && !folders.isWatched(relative)) {
            readBelow(relative);
        } else if (!enter && folders.isWatched(relative)) {
            folders.unwatch(relative);
            dropBelow(relative);
        }
    }
};

VOK_LiveUpdate::VOK_LiveUpdate(const QByteArray& dir, const VOK_ScanOptions& options)
    : m_dir(dir), m_options(options)
{}

namespace {

std::uint64_t hashOf(std::string_view relative)
{
    return std::hash<std::string_view>()(relative);
}

// Takes auto because Hashed is private to the class and cannot be named here; the member functions
// pass the type explicitly.
bool byHash(const auto& a, const auto& b)
{
    return a.hash < b.hash;
}

} // namespace

void VOK_LiveUpdate::buildIndex(const VOK_FileList& files)
{
    m_added.clear();
    // One slot for each position of the list. Empty positions keep the null record, which the
    // lookups skip.
    m_hashed.assign(files.size(), Hashed{0, nullptr});
    // The folder and its slash: for "/data" this is 6, so "/data/a/b" is hashed as "a/b".
    const std::size_t skip = std::size_t(m_dir.size()) + 1;
    // Only reads: the main thread waits in the pool's run meanwhile.
    WorkerPool& pool = WorkerPool::shared();
    // Each chunk writes and sorts its own range of m_hashed, so the threads need no lock.
    const std::size_t chunks =
        pool.parallelFor(files.size(), [&](std::size_t from, std::size_t to, std::size_t) {
            std::string path;
            for (std::size_t i = from; i < to; ++i) {
                VOK_File* f = files[i].get();
                if (!f)
                    continue;
                path.clear();
                f->appendPath(path);
                if (path.size() > skip)
                    m_hashed[i] = {hashOf(std::string_view(path).substr(skip)), f};
            }
            std::sort(m_hashed.begin() + std::ptrdiff_t(from),
                      m_hashed.begin() + std::ptrdiff_t(to), byHash<Hashed, Hashed>);
        });
    // Merge the sorted chunks pairwise.
    for (std::size_t width = 1; width < chunks; width *= 2) {
        // The pair count is rounded up. With 5 chunks and width 1 there are 3 pairs; the last has
        // chunk 4 alone, its b and c both fall at the end, and nothing is merged. Widths 2 and 4
        // then finish the sort. chunkBegin must give the same bounds that parallelFor used.
        pool.run((chunks + 2 * width - 1) / (2 * width), [&](std::size_t pair) {
            const std::size_t n = m_hashed.size();
            const std::size_t a = WorkerPool::chunkBegin(n, pair * 2 * width, chunks);
            const std::size_t b =
                WorkerPool::chunkBegin(n, std::min(chunks, pair * 2 * width + width), chunks);
            const std::size_t c =
                WorkerPool::chunkBegin(n, std::min(chunks, pair * 2 * width + 2 * width), chunks);
            std::inplace_merge(m_hashed.begin() + std::ptrdiff_t(a),
                               m_hashed.begin() + std::ptrdiff_t(b),
                               m_hashed.begin() + std::ptrdiff_t(c), byHash<Hashed, Hashed>);
        });
    }
    m_indexed = true;
}

bool VOK_LiveUpdate::pathIs(const VOK_File& f, std::string_view relative)
{
    m_buffer.clear();
    f.appendPath(m_buffer);
    const std::size_t skip = std::size_t(m_dir.size()) + 1;
    // The length is compared first, which also keeps substr within the path. The leading folder is
    // not compared, as the list comes from one scan.
    return m_buffer.size() == skip + relative.size() &&
           std::string_view(m_buffer).substr(skip) == relative;
}

VOK_File* VOK_LiveUpdate::find(const std::string& relative)
{
    if (const auto it = m_added.find(relative); it != m_added.end())
        return it->second;
    const Hashed key{hashOf(relative), nullptr};
    auto it = std::lower_bound(m_hashed.begin(), m_hashed.end(), key, byHash<Hashed, Hashed>);
    // Different paths may share a hash, so the whole run of equal hashes is searched and the real
    // path decides.
    for (; it != m_hashed.end() && it->hash == key.hash; ++it)
        if (it->file && pathIs(*it->file, relative))
            return it->file;
    return nullptr;
}

bool VOK_LiveUpdate::erase(const std::string& relative)
{
    if (m_added.erase(relative) != 0)
        return true;
    const Hashed key{hashOf(relative), nullptr};
    auto it = std::lower_bound(m_hashed.begin(), m_hashed.end(), key, byHash<Hashed, Hashed>);
    for (; it != m_hashed.end() && it->hash == key.hash; ++it)
        if (it->file && pathIs(*it->file, relative)) {
            // The slot stays with its hash, so the array remains sorted for the binary search.
            it->file = nullptr;
            return true;
        }
    return false;
}

std::vector<VOK_File*> VOK_LiveUpdate::eraseBelow(const std::string& relative)
{
    std::vector<VOK_File*> gone;
    // The slash keeps "ab/x" from counting as below "a". Hashes say nothing about prefixes, so
    // every record's path is built and compared.
    const std::string prefix = relative + '/';
    const std::size_t skip = std::size_t(m_dir.size()) + 1;
    for (Hashed& h : m_hashed) {
        if (!h.file)
            continue;
        m_buffer.clear();
        h.file->appendPath(m_buffer);
        if (m_buffer.size() > skip && m_buffer.compare(skip, prefix.size(), prefix) == 0) {
            gone.push_back(h.file);
            h.file = nullptr;
        }
    }
    for (auto it = m_added.begin(); it != m_added.end();) {
        if (it->first.compare(0, prefix.size(), prefix) == 0) {
            gone.push_back(it->second);
            it = m_added.erase(it);
        } else {
            ++it;
        }
    }
    return gone;
}

VOK_LiveUpdate::Outcome
VOK_LiveUpdate::apply(const VOK_FileList& files, const std::vector<std::string>& changed,
                      const std::vector<std::pair<std::string, std::string>>& renames,
                      VOK_LiveFolders& folders)
{
    if (!m_indexed)
        buildIndex(files);
    Pass pass(*this, folders);
    // The flags that a renamed entry takes along.
    std::unordered_map<std::string, std::uint8_t> selectedBefore;
    // Must run before the rereads, which take the records of the old names out of the index.
    for (const auto& [from, to] : renames) {
        if (const VOK_File* f = find(from))
            selectedBefore.emplace(to, f->selectedByte());
    }
    for (const std::string& relative : changed)
        pass.reread(relative);

    Outcome out = std::move(pass.out);
    if (pass.gone.empty()) {
        out.files = files;
    } else {
        // With 100 records, 3 gone and 5 added, this reserves 102.
        out.files.reserve(files.size() - pass.gone.size() + pass.added.size());
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!pass.gone.count(files[i].get()))
                out.files.push_back(files, i);
    }
    if (!pass.added.empty()) {
        VOK_FileList made = VOK_FileStore::list(pass.store);
        for (std::size_t i = 0; i < made.size(); ++i) {
            // The index holds plain pointers without a share of the store; the list that is
            // returned keeps the records alive.
            m_added[pass.added[i]] = made[i].get();
            // Reaches just the records made in this pass: if the new name already had a record,
            // that one was updated in place and keeps its own selection.
            const auto was = selectedBefore.find(pass.added[i]);
            if (was != selectedBefore.end())
                made[i]->setSelected(was->second);
            out.files.push_back(std::move(made[i]));
        }
    }
    return out;
}
