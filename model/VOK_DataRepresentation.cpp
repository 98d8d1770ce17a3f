#include "model/VOK_DataRepresentation.h"

#include "platform/DirectoryEnumerator.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QFile>

#include <cmath>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double GuardSeconds = 0.8;
// How often the progress counter is brought up to date, in records.
constexpr qint64 ProgressStep = 256;

double now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Account names, looked up once per uid for one scan; the index is the store's owner index.
class OwnerNames
{
public:
    explicit OwnerNames(VOK_FileStore& store) : m_store(store) {}

    std::uint32_t index(std::uint32_t uid)
    {
        if (m_lastIndex != NotFound && uid == m_lastUid)
            return m_lastIndex;
        std::uint32_t index = NotFound;
        for (const auto& [u, i] : m_known)
            if (u == uid)
                index = i;
        if (index == NotFound) {
            index = m_store.ownerIndex(lookUp(uid));
            m_known.emplace_back(uid, index);
        }
        m_lastUid = uid;
        m_lastIndex = index;
        return index;
    }

private:
    static constexpr std::uint32_t NotFound = ~0u;

    // Empty when the account is unknown: the owner is then absent.
    static QString lookUp(std::uint32_t uid)
    {
        std::vector<char> buffer(16384);
        for (;;) {
            passwd pw;
            passwd* found = nullptr;
            const int rc = getpwuid_r(uid_t(uid), &pw, buffer.data(), buffer.size(), &found);
            if (rc == ERANGE && buffer.size() < (1u << 20)) {
                buffer.resize(buffer.size() * 2);
                continue;
            }
            return rc == 0 && found ? QString::fromUtf8(found->pw_name) : QString();
        }
    }

    VOK_FileStore& m_store;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_known;
    std::uint32_t m_lastUid = 0;
    std::uint32_t m_lastIndex = NotFound;
};

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool isAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// Case-insensitive search of an ASCII term (already lower case) in ASCII bytes.
bool containsAscii(QByteArrayView hay, const QByteArray& needle)
{
    const qsizetype n = needle.size();
    if (n > hay.size())
        return false;
    const char first = needle[0];
    for (qsizetype i = 0; i + n <= hay.size(); ++i) {
        if (asciiLower(hay[i]) != first)
            continue;
        qsizetype j = 1;
        while (j < n && asciiLower(hay[i + j]) == needle[j])
            ++j;
        if (j == n)
            return true;
    }
    return false;
}

// The form in which names and terms are compared: case folded, canonically composed, so that a
// precomposed letter and its decomposed form match and case does not matter.
QString searchKey(const QString& s)
{
    if (isAscii(s))
        return s.toCaseFolded();
    return s.normalized(QString::NormalizationForm_D)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_C);
}

bool nameContains(const VOK_File& f, const QString& key, const QByteArray& asciiKey)
{
    const QByteArrayView bytes = f.nameView();
    if (isAscii(bytes)) // an ASCII name folds to ASCII: a term that does not cannot occur in it
        return !asciiKey.isEmpty() && containsAscii(bytes, asciiKey);
    return searchKey(f.name()).contains(key, Qt::CaseSensitive);
}

} // namespace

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
    OwnerNames owners(*store);
    // Without subfolder contents nothing below is read, so helpers would have nothing to do.
    DirectoryEnumerator e(dir.constData(), S ? DirectoryEnumerator::defaultThreads() : 1, cancel,
                          reading);
    Log::log("start enumeration");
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
        levels[depth] = Level{nameStart, P.size() - nameStart, VOK_FileStore::NoFolder};
        if (!F && e.isFolder())
            continue;
        if (!I && (P[0] == '.' || P[nameStart] == '.')) {
            // Everything below a hidden entry directly in D is hidden too: no need to read it.
            if (P[0] == '.')
                e.skipDescendents();
            continue;
        }

        // The folders above that got no record of their own have no segment yet.
        std::size_t known = depth - 1;
        while (levels[known].folder == VOK_FileStore::NoFolder)
            --known;
        for (std::size_t d = known + 1; d < depth; ++d) {
            segment.assign(P, levels[d].start, levels[d].length);
            segment.push_back('/');
            levels[d].folder =
                store->addFolder(levels[d - 1].folder, segment.data(), segment.size());
        }
        VOK_File& f = store->appendEntry(levels[depth - 1].folder, P.data() + nameStart,
                                         P.size() - nameStart);
        const DirectoryEnumerator::Attributes& a = e.attributes();
        if (a.valid) {
            f.setSize(a.size);
            f.setOwnerIndex(owners.index(a.uid));
            // Without a birth time the modification time is the truest creation date known.
            const double changed = a.hasModified ? a.modified : NAN;
            f.setCreated(a.hasBirth ? a.birth : changed);
            f.setChanged(changed);
            f.setMode(a.mode);
        } else {
            f.setSize(-1);
            f.setCreated(NAN);
            f.setChanged(NAN);
        }
        f.setFolder(e.isFolder());
        if (progress && ++made % ProgressStep == 0)
            progress->store(made, std::memory_order_relaxed);
    }
    // The enumerator may have stopped reading on the flag before the loop saw it.
    if (cancel && cancel->load(std::memory_order_relaxed))
        r.cancelled = true;
    if (progress)
        progress->store(qint64(store->count()), std::memory_order_relaxed);

    Log::log("stop enumeration");
    Log::log("files count: %i", qint64(store->count()));
    r.unreadableFolders = e.unreadableFolders();
    r.vanishedFolders = e.vanishedFolders();
    r.unreadableAttributes = e.unreadableAttributes();
    r.files = VOK_FileStore::list(store);
    r.store = std::move(store);
    r.endTime = now();
    return r;
}

void VOK_DataRepresentation::adopt(VOK_ScanResult&& result)
{
    m_last = std::move(result);
    m_lastRead = m_last.endTime;
}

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
    VOK_FileList out = text.isEmpty() ? m_last.files : filterArray(m_last.files, text);
    if (selection)
        out = filterArrayBySelection(out);
    Log::log("DataRep. return returnArray: %i objects", qint64(out.size()));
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

VOK_FileList VOK_DataRepresentation::filterArray(const VOK_FileList& list, const QString& text)
{
    VOK_FileList candidates = list;
    // Only the space separates terms; empty terms are logged and match everything.
    for (const QString& term : text.split(QLatin1Char(' '))) {
        Log::log("%@", term);
        if (term.isEmpty())
            continue;
        const QString key = searchKey(term);
        const QByteArray asciiKey = isAscii(key) ? key.toLatin1() : QByteArray();
        VOK_FileList kept;
        kept.reserve(candidates.size());
        for (VOK_FilePtr& f : candidates)
            if (f && nameContains(*f, key, asciiKey))
                kept.push_back(std::move(f));
        candidates = std::move(kept);
    }
    return candidates;
}

VOK_FileList VOK_DataRepresentation::filterArrayBySelection(const VOK_FileList& list)
{
    VOK_FileList out;
    for (const VOK_FilePtr& f : list)
        if (f && f->selected())
            out.push_back(f);
    return out;
}
