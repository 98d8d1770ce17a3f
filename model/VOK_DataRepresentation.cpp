/*
 * Walks a folder into a list of file records, keeps the last such result, and filters it by name
 * and by selection. scanPath works on its arguments alone and returns a self-contained result, so
 * it can run on a worker; adopt then makes that result the current one. A later replaceFiles swaps
 * only the list inside it. Name searches go through a folded index of the current list, cached
 * until the list changes. A generation number, raised at both kinds of change, keeps an index
 * built for an older list from being stored.
 */
#include "model/VOK_DataRepresentation.h"

#include "model/VOK_NameFilter.h"
#include "model/VOK_NameIndex.h"
#include "model/VOK_RecordFill.h"
#include "platform/DirectoryEnumerator.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Measured from the end of the last adopted read, with a strict comparison: after a read that
// ended at 100.0, the same request at 100.5 is skipped and one at 101.0 reads again.
constexpr double GuardSeconds = 0.8;
// How often the progress counter is brought up to date, in records.
constexpr qint64 ProgressStep = 256;

// m_clock starts as this function, while scanPath calls it directly for endTime. Both must count
// seconds from the same origin, or the difference taken in guardSkipsPath means nothing.
double now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

QStringList VOK_DataRepresentation::readProblems(const VOK_ScanResult& r)
{
    QStringList out;
    // A count of zero adds no text, so an empty list means no problems. The singular texts hold no
    // %1, hence no arg() for them.
    const auto counted = [&out](int n, const char* one, const char* many) {
        if (n == 1)
            out << QCoreApplication::translate("VOK_DataRepresentation", one);
        else if (n > 1)
            out << QCoreApplication::translate("VOK_DataRepresentation", many).arg(n);
    };
    counted(r.unreadableFolders, "1 folder below could not be read",
            "%1 folders below could not be read");
    counted(r.vanishedFolders, "1 folder vanished while reading",
            "%1 folders vanished while reading");
    counted(r.unreadableAttributes, "attributes of 1 entry could not be read",
            "attributes of %1 entries could not be read");
    return out;
}

VOK_DataRepresentation::VOK_DataRepresentation() : m_clock(now)
{
    Log::log("DataRepresentation init did end");
}

bool VOK_DataRepresentation::guardSkips(const QString& dir, const VOK_ScanOptions& options) const
{
    return guardSkipsPath(QFile::encodeName(dir), options);
}

bool VOK_DataRepresentation::guardSkipsPath(const QByteArray& dir,
                                            const VOK_ScanOptions& options) const
{
    // Zero stands for no read yet. A cancelled result is incomplete, so asking for the same folder
    // again must read it at once.
    if (m_lastRead == 0.0 || m_last.cancelled)
        return false;
    // By bytes: two folders whose names differ only in invalid bytes show the same text.
    return m_clock() - m_lastRead < GuardSeconds && dir == m_last.dirBytes &&
           options == m_last.options;
}

VOK_ScanResult VOK_DataRepresentation::scan(const QString& dir, const VOK_ScanOptions& options,
                                            std::atomic<qint64>* progress,
                                            const std::atomic<bool>* cancel,
                                            DirectoryProgress* reading)
{
    VOK_ScanResult r = scanPath(QFile::encodeName(dir), options, progress, cancel, reading);
    r.dir = dir; // as asked for, even where the bytes do not round-trip
    return r;
}

VOK_ScanResult VOK_DataRepresentation::scanPath(const QByteArray& dir,
                                                const VOK_ScanOptions& options,
                                                std::atomic<qint64>* progress,
                                                const std::atomic<bool>* cancel,
                                                DirectoryProgress* reading)
{
    VOK_ScanResult r;
    r.dir = QFile::decodeName(dir);
    r.dirBytes = dir;
    r.options = options;
    const bool S = options.subdirectories, I = options.invisibles, F = options.folders;

    Log::log("-function: readdir (dir: %@", r.dir);
    Log::log("l_fol: %i", int(F));
    Log::log("l_inv: %i", int(I));
    Log::log("l_sub: %i", int(S));

    auto store = std::make_shared<VOK_FileStore>();
    VOK_RecordFill::OwnerNames owners(*store);
    // What the loop below skips, helpers need not read.
    const unsigned hints = (S ? 0u : unsigned(DirectoryEnumerator::TopLevelOnly)) |
                           (I ? 0u : unsigned(DirectoryEnumerator::SkipsHiddenTopLevel));
    DirectoryEnumerator e(dir.constData(), DirectoryEnumerator::defaultThreads(), cancel, reading,
                          hints);
    Log::log("start enumeration");
    // Taken before the walk: an unreadable folder still yields a result, with its error and an
    // empty list, rather than a failure of the call.
    r.folderReadable = e.isReadable();
    r.folderError = e.error();

    // A = D + "/" + P as plain bytes: a D ending in "/" gives a doubled slash. The store
    // keeps each folder's segment once; levels[d] is the last entry seen at depth d, whose
    // folder segment is made when the first record below it comes.
    const QByteArray rootSegment = dir + '/';
    const std::uint32_t root =
        store->addFolder(VOK_FileStore::NoFolder, rootSegment.constData(), rootSegment.size());
    struct Level
    {
        std::size_t start = 0, length = 0;
        std::uint32_t folder = VOK_FileStore::NoFolder;
    };
    std::vector<Level> levels(1);
    levels[0].folder = root;
    std::string segment;
    qint64 made = 0;

    while (e.next()) {
        // Leaving the loop keeps the records made so far; the result is marked as cancelled so
        // that callers can tell it from a whole read.
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            r.cancelled = true;
            break;
        }
        if (!S)
            e.skipDescendents();
        const std::string& P = e.relativePath();
        const std::size_t nameStart = e.nameStart();
        const std::size_t depth = e.depth();
        if (levels.size() <= depth)
            levels.resize(depth + 1);
        // Replacing the level also forgets its segment. After "x/a", the entry "y" takes over
        // depth 1, so "y/b" gets a new segment "y/" instead of landing under "x/". This relies on
        // a folder coming before its contents.
        levels[depth] = Level{nameStart, P.size() - nameStart, VOK_FileStore::NoFolder};
        // Recorded before the filters below, so folders are listed here even when the options give
        // them no record. With invisibles off, ".x" and what is below it stay out, but "a/.x" is
        // included.
        if (S && e.isFolder() && S_ISDIR(e.attributes().mode) && (I || P[0] != '.'))
            r.folders.push_back(P);
        // Looks at the first character of the path and of the entry's own name: ".x/b" and "a/.b"
        // are hidden, "a/.b/c" is not.
        const bool hidden = !I && (P[0] == '.' || P[nameStart] == '.');
        // What lies below a hidden entry directly in D is not counted: it is not read either
        // when the entry is listed as a folder.
        const bool counted = I || depth == 1 || P[0] != '.';
        // Must not skip the descendants: files below a folder without a record can still get
        // theirs. A hidden folder counts as hidden, not as a folder.
        if (!F && e.isFolder()) {
            if (counted)
                ++(hidden ? r.hiddenLeftOut : r.foldersLeftOut);
            continue;
        }
        if (hidden) {
            // Everything below a hidden entry directly in D is hidden too: no need to read it.
            if (P[0] == '.')
                e.skipDescendents();
            if (counted)
                ++r.hiddenLeftOut;
            continue;
        }

        // The folders above that got no record of their own have no segment yet.
        std::size_t known = depth - 1;
        // Ends at level 0 at the latest, since the root's segment is made before the loop. For
        // "a/b/c.txt" at depth 3 with no segments yet, known goes from 2 to 0, and the next loop
        // adds "a/" and then "b/".
        while (levels[known].folder == VOK_FileStore::NoFolder)
            --known;
        for (std::size_t d = known + 1; d < depth; ++d) {
            // The offsets were taken from the folder's own path, which is a prefix of P, so they
            // fit P as well.
            segment.assign(P, levels[d].start, levels[d].length);
            segment.push_back('/');
            levels[d].folder =
                store->addFolder(levels[d - 1].folder, segment.data(), segment.size());
        }
        VOK_File& f = store->appendEntry(levels[depth - 1].folder, P.data() + nameStart,
                                         P.size() - nameStart);
        VOK_RecordFill::fill(f, e.attributes(), e.isFolder(), owners);
        if (progress && ++made % ProgressStep == 0)
            progress->store(made, std::memory_order_relaxed);
    }
    // The enumerator may have stopped reading on the flag before the loop saw it.
    if (cancel && cancel->load(std::memory_order_relaxed))
        r.cancelled = true;
    // The loop stores multiples of 256 only; with 300 records this brings the counter from 256 to
    // 300.
    if (progress)
        progress->store(qint64(store->count()), std::memory_order_relaxed);

    Log::log("stop enumeration");
    Log::log("files count: %i", qint64(store->count()));
    r.unreadableFolders = e.unreadableFolders();
    r.vanishedFolders = e.vanishedFolders();
    r.unreadableAttributes = e.unreadableAttributes();
    // The list has to be made before the next line moves the store away.
    r.files = VOK_FileStore::list(store);
    r.store = std::move(store);
    r.endTime = now();
    return r;
}

// Both indexes belong to the old list and go. The raised generation makes keepNameIndex refuse an
// index still being folded for it.
void VOK_DataRepresentation::adopt(VOK_ScanResult&& result)
{
    m_names.reset();
    m_previousNames.reset();
    ++m_generation;
    m_last = std::move(result);
    m_lastRead = m_last.endTime;
}

// Folder, options, counts and read time stay those of the last scan, so guardSkipsPath still
// measures from that scan.
void VOK_DataRepresentation::replaceFiles(VOK_FileList files)
{
    // The new list keeps most records: the next index takes their folded names from this one.
    if (m_names)
        m_previousNames = std::move(m_names);
    m_names.reset();
    ++m_generation;
    m_last.files = std::move(files);
}

// False means the read was skipped and the current list stays. True means a scan was adopted, even
// if the folder could not be read.
bool VOK_DataRepresentation::readDirectory(const QString& dir, bool subdirectories, bool invisibles,
                                           bool folders)
{
    const VOK_ScanOptions options{subdirectories, invisibles, folders};
    if (guardSkips(dir, options))
        return false;
    adopt(scan(dir, options));
    return true;
}

const VOK_FileList& VOK_DataRepresentation::fileArray() const
{
    Log::log("DataRep. return fileArray: %i objects", qint64(m_last.files.size()));
    return m_last.files;
}

VOK_FileList VOK_DataRepresentation::fileArrayByNameFilter(const QString& text,
                                                           bool selection) const
{
    if (text.isEmpty() && !selection)
        return fileArray();
    VOK_FileList out;
    if (text.isEmpty()) {
        out = m_last.files;
    } else {
        VOK_NameFilter filter(text);
        logTerms(filter);
        // The positions index m_last.files, so the index must come from that very list; adopt and
        // replaceFiles drop the cached one for this reason.
        out = pick(m_last.files, nameIndex()->matchInParallel(filter));
    }
    return finishFilter(std::move(out), selection);
}

VOK_FileList VOK_DataRepresentation::finishFilter(VOK_FileList list, bool selection) const
{
    if (selection)
        list = filterArrayBySelection(list);
    Log::log("DataRep. return returnArray: %i objects", qint64(list.size()));
    return list;
}

// Folds on the calling thread at first use, then returns the cached index. It fills members
// without a lock, so threads must not call it at the same time.
std::shared_ptr<const VOK_NameIndex> VOK_DataRepresentation::nameIndex() const
{
    if (!m_names) {
        auto index = std::make_shared<VOK_NameIndex>(m_last.files, m_previousNames);
        index->fold();
        m_names = std::move(index);
        m_previousNames.reset();
    }
    return m_names;
}

// Leaves the folding to the caller and caches nothing; keepNameIndex takes the index once it is
// folded.
std::shared_ptr<VOK_NameIndex> VOK_DataRepresentation::unfoldedNameIndex() const
{
    return std::make_shared<VOK_NameIndex>(m_last.files, m_previousNames);
}

// The generation is the one current when the index was made. If it was 4 and an update has since
// raised it to 5, the index describes an old list and is dropped. An index already cached is kept.
void VOK_DataRepresentation::keepNameIndex(std::shared_ptr<const VOK_NameIndex> index,
                                           quint64 generation) const
{
    if (generation == m_generation && !m_names && index && index->isFolded()) {
        m_names = std::move(index);
        m_previousNames.reset();
    }
}

bool VOK_DataRepresentation::hasNameIndex() const
{
    return m_names != nullptr;
}

void VOK_DataRepresentation::logTerms(const VOK_NameFilter& filter)
{
    // Every term as typed, empty and repeated ones too, before any is tested.
    Log::writeLines(filter.terms());
}

// Keeps the order of the positions, each of which must be below list.size().
VOK_FileList VOK_DataRepresentation::pick(const VOK_FileList& list,
                                          const std::vector<std::uint32_t>& positions)
{
    VOK_FileList out;
    out.reserve(positions.size());
    for (std::uint32_t i : positions)
        out.push_back(list, i);
    return out;
}

VOK_FileList VOK_DataRepresentation::fileArrayByNameFilter(const QString& text) const
{
    return fileArrayByNameFilter(text, false);
}

VOK_FileList VOK_DataRepresentation::fileArrayBySelection(bool selection) const
{
    return fileArrayByNameFilter(QString(), selection);
}

// Builds an index for this call alone, so it works on a list other than the current one and leaves
// the cache untouched.
VOK_FileList VOK_DataRepresentation::filterArray(const VOK_FileList& list, const QString& text)
{
    VOK_NameFilter filter(text);
    logTerms(filter);
    VOK_NameIndex index(list);
    index.fold();
    return pick(list, index.matchInParallel(filter));
}

VOK_FileList VOK_DataRepresentation::filterArrayBySelection(const VOK_FileList& list)
{
    VOK_FileList out;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (const VOK_FileRef f = list[i]; f && f->selected())
            out.push_back(list, i);
    return out;
}
