/*
 * Packs file records into one raw array and keeps their names and folder paths as runs of a
 * second, append-only byte buffer. Reads go from a record through its store pointer to those
 * bytes, and QStrings are built on demand. Values that no longer fit this layout, such as a path
 * kept after a rename, go to a hash keyed by the record's index, and flag bits tell the readers
 * where to look. That index is the record's distance from the start of the array, so a record
 * copied out of its store cannot find its overrides. Both buffers may move when they grow, so
 * records must all be appended before pointers to them are handed out.
 */
#include "model/VOK_File.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <sys/mman.h>
#include <type_traits>
#include <unistd.h>

namespace {

double now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

bool isAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

// The memory budget of a scan (about 200 bytes per entry, path included) rests on this.
static_assert(sizeof(VOK_File) <= 80);

// The block must be released the way it was obtained. munmap needs the mapped length, which is why
// capacity holds the page-rounded value; a buffer that was never used passes null to free, which
// does nothing.
VOK_FileStore::Buffer::~Buffer()
{
    if (mapped)
        ::munmap(data, capacity);
    else
        std::free(data);
}

// Raises capacity to at least bytes and leaves size alone; it never shrinks. Pointers into the
// buffer are stale after a call that had to grow.
void VOK_FileStore::Buffer::reserve(std::size_t bytes)
{
    if (bytes <= capacity)
        return;
    // Past this size a block is mapped on its own and moved by the kernel when it grows.
    constexpr std::size_t MapFrom = 256 * 1024;
    if (bytes < MapFrom) {
        // The result goes to a local first: when realloc fails the old block is still valid, and
        // data must keep pointing at it for the destructor.
        char* p = static_cast<char*>(std::realloc(data, bytes));
        if (!p)
            throw std::bad_alloc();
        data = p;
        capacity = bytes;
        return;
    }
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 300,000 bytes become 74 pages, or 303,104
    // bytes.
    bytes = (bytes + page - 1) / page * page;
    void* p =
        mapped ? ::mremap(data, capacity, bytes, MREMAP_MAYMOVE)
               : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    // Crossing from heap to mapping copies the used bytes once and frees the heap block. From then
    // on mapped stays true, so later growth takes the mremap branch above.
    if (!mapped) {
        if (size > 0)
            std::memcpy(p, data, size);
        std::free(data);
        mapped = true;
    }
    data = static_cast<char*>(p);
    capacity = bytes;
}

char* VOK_FileStore::Buffer::grow(std::size_t bytes)
{
    // Growing by at least half keeps the number of moves small over many appends. With capacity
    // 256 and size 250, a request for 10 bytes reserves 384, the largest of 260, 384 and 256.
    if (size + bytes > capacity)
        reserve(std::max({size + bytes, capacity + capacity / 2, std::size_t(256)}));
    char* at = data + size;
    size += bytes;
    return at;
}

VOK_FileStore::VOK_FileStore()
{
    // Slot 0 is the empty name, which a new record's owner index of 0 refers to.
    m_owners.append(QString());
}

VOK_FileStore::~VOK_FileStore() = default;

// While the appended records and bytes stay within these amounts, neither buffer moves.
void VOK_FileStore::reserve(std::size_t records, std::size_t bytes)
{
    m_records.reserve(records * sizeof(VOK_File));
    m_bytes.reserve(bytes);
}

VOK_File& VOK_FileStore::append()
{
    // Clearing the flags after appendEntry removes ComposedPath, so the path reads as empty until
    // a setter supplies one.
    VOK_File& f = appendEntry(NoFolder, nullptr, 0);
    f.m_flags = 0;
    const double t = now();
    f.m_created = t;
    f.m_changed = t;
    return f;
}

// Returns the index that appendEntry and later child folders refer to. With parent "/usr/" (5
// bytes) and segment "lib/" (4 bytes), the 9 bytes "/usr/lib/" are stored as one run and the
// folder is whole. Once the joined length passes 1024 bytes, only the segment is stored, and every
// folder below that one is stored as a segment too, since its parent is not whole.
std::uint32_t VOK_FileStore::addFolder(std::uint32_t parent, const char* segment,
                                       std::size_t length)
{
    constexpr std::size_t WholeUpTo = 1024; // bytes of a path kept whole
    Folder f{parent, std::uint32_t(m_bytes.size), std::uint32_t(length), true};
    if (parent != NoFolder) {
        const Folder p = m_folders[parent];
        if (p.whole && p.len + length <= WholeUpTo) {
            char* at = m_bytes.grow(p.len + length); // may move the buffer: copy by offset after
            std::memcpy(at, m_bytes.data + p.off, p.len);
            std::memcpy(at + p.len, segment, length);
            f.len = std::uint32_t(p.len + length);
            m_folders.push_back(f);
            return std::uint32_t(m_folders.size() - 1);
        }
        f.whole = false;
    }
    appendBytes(segment, length);
    m_folders.push_back(f);
    return std::uint32_t(m_folders.size() - 1);
}

// The reference points into the record array, so the next append can invalidate it. The name bytes
// go to the other buffer, which is why f stays valid across appendBytes here.
VOK_File& VOK_FileStore::appendEntry(std::uint32_t folder, const char* name, std::size_t length)
{
    // VOK_File is trivially copyable, so the array may move as raw bytes.
    static_assert(std::is_trivially_copyable_v<VOK_File>);
    auto* f = new (m_records.grow(sizeof(VOK_File))) VOK_File;
    f->m_store = this;
    f->m_folder = folder;
    f->m_flags = VOK_File::ComposedPath;
    length = std::min<std::size_t>(length, 0xFFFF); // a file system name is at most 255 bytes
    f->m_nameOff = appendBytes(name, length);
    f->m_nameLen = std::uint16_t(length);
    // Scans backwards for the last dot: "a.tar.gz" has 8 bytes and its last dot is found at i = 6,
    // giving a suffix length of 2. A leading dot counts as well, so ".bashrc" has the suffix
    // "bashrc", while a name ending in a dot or without one has an empty suffix.
    for (std::size_t i = length; i > 0; --i)
        if (name[i - 1] == '.') {
            f->m_suffixLen = std::uint16_t(length - i);
            break;
        }
    return *f;
}

// The search is linear, so a caller with many entries does better to remember the index for each
// account and pass it to setOwnerIndex.
std::uint32_t VOK_FileStore::ownerIndex(const QString& name)
{
    if (name.isEmpty())
        return 0;
    const qsizetype i = m_owners.indexOf(name);
    if (i >= 0)
        return std::uint32_t(i);
    m_owners.append(name);
    return std::uint32_t(m_owners.size() - 1);
}

VOK_FileList VOK_FileStore::list(const std::shared_ptr<VOK_FileStore>& store)
{
    return VOK_FileList::ofStore(store);
}

// Counts reserved capacity, not bytes written, and leaves out the owner and override tables.
std::size_t VOK_FileStore::bytesUsed() const
{
    return m_records.capacity + m_bytes.capacity + m_folders.capacity() * sizeof(Folder);
}

std::uint32_t VOK_FileStore::appendBytes(const char* data, std::size_t length)
{
    // The offset is taken before growing, so it marks where the new run starts. Offsets stay valid
    // when the buffer moves; pointers do not. A length of 0 allows null data.
    const auto off = std::uint32_t(m_bytes.size);
    if (length > 0)
        std::memcpy(m_bytes.grow(length), data, length);
    return off;
}

namespace {
void appendTo(QByteArray& out, const char* data, std::size_t length)
{
    out.append(data, qsizetype(length));
}
void appendTo(std::string& out, const char* data, std::size_t length)
{
    out.append(data, length);
}
} // namespace

template <typename Bytes>
void VOK_FileStore::appendFolderPath(Bytes& out, std::uint32_t folder) const
{
    // Segments up to the nearest folder that holds its whole path, then outwards in.
    std::uint32_t chain[64];
    std::size_t n = 0;
    for (std::uint32_t f = folder; f != NoFolder && n < 64; f = m_folders[f].parent) {
        chain[n++] = f;
        if (m_folders[f].whole)
            break;
    }
    // A folder without a parent is always whole: the chain is complete when it ends in one.
    if (n > 0 && !m_folders[chain[n - 1]].whole) {
        std::vector<std::uint32_t> deep;
        for (std::uint32_t f = folder; f != NoFolder; f = m_folders[f].parent) {
            deep.push_back(f);
            if (m_folders[f].whole)
                break;
        }
        for (auto it = deep.rbegin(); it != deep.rend(); ++it)
            appendTo(out, m_bytes.data + m_folders[*it].off, m_folders[*it].len);
        return;
    }
    // The chain was collected from the innermost folder outwards, so it is emptied from its end to
    // write the outermost part first.
    while (n > 0) {
        const Folder& s = m_folders[chain[--n]];
        appendTo(out, m_bytes.data + s.off, s.len);
    }
}

template <typename Bytes> void VOK_FileStore::appendPathOf(const VOK_File& f, Bytes& out) const
{
    // A record with neither flag, as append() leaves it, adds nothing to out.
    if (f.m_flags & VOK_File::PathOverride) {
        const QByteArray b =
            m_overrides.value(overrideKey(std::size_t(&f - records()), VOK_File::Field::Path));
        appendTo(out, b.constData(), std::size_t(b.size()));
    } else if (f.m_flags & VOK_File::ComposedPath) {
        appendFolderPath(out, f.m_folder);
        const QByteArrayView name = f.nameView();
        appendTo(out, name.data(), std::size_t(name.size()));
    }
}

VOK_FilePtr VOK_File::shared(VOK_File* record)
{
    // The pointer shares the store's reference count while pointing at the record, so one
    // remaining record keeps the whole store alive. shared_from_this requires that the store is
    // already owned by a shared_ptr.
    return record ? VOK_FilePtr(record->m_store->shared_from_this(), record) : VOK_FilePtr();
}

VOK_FilePtr VOK_File::create()
{
    auto store = std::make_shared<VOK_FileStore>();
    store->append();
    return VOK_FilePtr(store, &store->at(0));
}

// The view points straight into the byte buffer, so it must not be used after an append to the
// store, which may move that buffer.
QByteArrayView VOK_File::view(std::uint32_t off, std::uint32_t len) const
{
    if (!m_store || len == 0)
        return QByteArrayView();
    return QByteArrayView(m_store->m_bytes.data + off, qsizetype(len));
}

QByteArray VOK_File::bytes(std::uint32_t off, std::uint32_t len) const
{
    return view(off, len).toByteArray();
}

namespace {
QString fromBytes(QByteArrayView b)
{
    // Empty bytes give a null QString, not just an empty one.
    return b.isEmpty() ? QString() : QString::fromUtf8(b);
}
} // namespace

QByteArray VOK_File::nameBytes() const
{
    return nameView().toByteArray();
}

// For an overridden name the view points into the hash's value, so a later change to the override
// table can invalidate it.
QByteArrayView VOK_File::nameView() const
{
    if (m_store && (m_flags & NameOverride)) {
        const auto it = m_store->m_overrides.constFind(
            VOK_FileStore::overrideKey(std::size_t(this - m_store->records()), Field::Name));
        return it == m_store->m_overrides.cend() ? QByteArrayView() : QByteArrayView(*it);
    }
    return view(m_nameOff, m_nameLen);
}

QString VOK_File::name() const
{
    return fromBytes(nameView());
}

QByteArrayView VOK_File::suffixView() const
{
    if (m_store && (m_flags & SuffixOverride)) {
        const auto it = m_store->m_overrides.constFind(
            VOK_FileStore::overrideKey(std::size_t(this - m_store->records()), Field::Suffix));
        return it == m_store->m_overrides.cend() ? QByteArrayView() : QByteArrayView(*it);
    }
    // The suffix is the tail of the name: with offset 100, name length 8 and suffix length 2, it
    // starts at byte 106.
    return view(m_nameOff + m_nameLen - m_suffixLen, m_suffixLen);
}

QString VOK_File::suffix() const
{
    return fromBytes(suffixView());
}

// Must run while the old name is still in place, as both the composed path and the suffix are read
// from it.
void VOK_File::detachFromName()
{
    const std::size_t index = std::size_t(this - m_store->records());
    if (m_flags & ComposedPath) {
        // pathBytes() has to be read before the flags change: with PathOverride already set it
        // would look up the entry being inserted here.
        m_store->m_overrides.insert(VOK_FileStore::overrideKey(index, Field::Path), pathBytes());
        m_flags = std::uint8_t((m_flags & ~ComposedPath) | PathOverride);
    }
    if (!(m_flags & SuffixOverride) && m_suffixLen > 0) {
        m_store->m_overrides.insert(VOK_FileStore::overrideKey(index, Field::Suffix),
                                    suffixView().toByteArray());
        m_flags |= SuffixOverride;
    }
    // The length described the tail of the old name; left as it was, it would be applied to the
    // new one.
    m_suffixLen = 0;
}

void VOK_File::setName(const QString& name)
{
    // Path and suffix are fields of their own: they keep their values.
    detachFromName();
    const QByteArray b = name.toUtf8();
    const std::size_t index = std::size_t(this - m_store->records());
    // m_nameLen has 16 bits, so a name of more than 65,535 bytes goes to the override table whole.
    if (b.size() > 0xFFFF) {
        m_store->m_overrides.insert(VOK_FileStore::overrideKey(index, Field::Name), b);
        m_flags |= NameOverride;
        m_nameLen = 0;
        return;
    }
    m_store->m_overrides.remove(VOK_FileStore::overrideKey(index, Field::Name));
    m_flags &= std::uint8_t(~NameOverride);
    // The new name is added at the end of the buffer; the bytes of the old one stay there unused,
    // so repeated renames make the store grow.
    m_nameOff = m_store->appendBytes(b.constData(), std::size_t(b.size()));
    m_nameLen = std::uint16_t(b.size());
}

void VOK_File::setSuffix(const QString& suffix)
{
    const std::size_t index = std::size_t(this - m_store->records());
    m_store->m_overrides.insert(VOK_FileStore::overrideKey(index, Field::Suffix), suffix.toUtf8());
    m_flags |= SuffixOverride;
    m_suffixLen = 0;
}

// This field has no flag bit, so each read looks in the override table, and a missing entry gives
// a null string.
QString VOK_File::HFSType() const
{
    if (!m_store)
        return QString();
    const auto it = m_store->m_overrides.constFind(
        VOK_FileStore::overrideKey(std::size_t(this - m_store->records()), Field::HFSType));
    return it == m_store->m_overrides.cend() ? QString() : QString::fromUtf8(*it);
}

void VOK_File::setHFSType(const QString& type)
{
    m_store->m_overrides.insert(
        VOK_FileStore::overrideKey(std::size_t(this - m_store->records()), Field::HFSType),
        type.toUtf8());
}

QString VOK_File::owner() const
{
    return m_store && m_owner < std::uint32_t(m_store->m_owners.size()) ? m_store->m_owners[m_owner]
                                                                        : QString();
}

void VOK_File::setOwner(const QString& owner)
{
    setOwnerIndex(m_store->ownerIndex(owner));
}

void VOK_File::setOwnerIndex(std::uint32_t index)
{
    // Indexes beyond 16 bits fall back to slot 0, the empty name, instead of wrapping round to
    // another account.
    m_owner = index <= 0xFFFF ? std::uint16_t(index) : 0;
}

QString VOK_File::path() const
{
    return fromBytes(pathBytes());
}

QByteArray VOK_File::pathBytes() const
{
    QByteArray out;
    appendPath(out);
    return out;
}

void VOK_File::appendPath(QByteArray& out) const
{
    if (m_store)
        m_store->appendPathOf(*this, out);
}

void VOK_File::appendPath(std::string& out) const
{
    if (m_store)
        m_store->appendPathOf(*this, out);
}

void VOK_File::setPath(const QString& path)
{
    m_store->m_overrides.insert(
        VOK_FileStore::overrideKey(std::size_t(this - m_store->records()), Field::Path),
        path.toUtf8());
    // Exactly one of the two path flags is left set. Name and suffix keep their values, so they
    // need not match the new path.
    m_flags = std::uint8_t((m_flags & ~ComposedPath) | PathOverride);
}

// Replaces path, name and suffix together; nameStart must not exceed length, because the
// subtraction is unsigned. For "/tmp/a.tar.gz" with nameStart 5, the folder is "/tmp/", the name
// "a.tar.gz" and the suffix "gz". Each call with a folder part adds a folder of its own, so
// records set this way do not share one.
void VOK_File::assignPath(const char* fullPath, std::size_t length, std::size_t nameStart)
{
    const std::size_t index = std::size_t(this - m_store->records());
    // Drops the old overrides along with their flags, which are reset at the end; an HFSType value
    // is kept.
    for (Field f : {Field::Path, Field::Name, Field::Suffix})
        m_store->m_overrides.remove(VOK_FileStore::overrideKey(index, f));
    m_folder = nameStart > 0 ? m_store->addFolder(VOK_FileStore::NoFolder, fullPath, nameStart)
                             : VOK_FileStore::NoFolder;
    const char* name = fullPath + nameStart;
    const std::size_t nameLength = std::min<std::size_t>(length - nameStart, 0xFFFF);
    m_nameOff = m_store->appendBytes(name, nameLength);
    m_nameLen = std::uint16_t(nameLength);
    m_suffixLen = 0;
    for (std::size_t i = nameLength; i > 0; --i)
        if (name[i - 1] == '.') {
            m_suffixLen = std::uint16_t(nameLength - i);
            break;
        }
    m_flags = std::uint8_t((m_flags & FolderFlag) | ComposedPath);
}

void VOK_File::setFolder(bool folder)
{
    m_flags = folder ? (m_flags | FolderFlag) : (m_flags & ~FolderFlag);
}

VOK_FileIcon VOK_File::image() const
{
    return VOK_FileIcon{pathBytes(), m_mode, isFolder()};
}

QString VOK_File::sizeText(qint64 n)
{
    // The comparisons are strict and the division truncates: 1024 reads "1024 b", 1025 reads "1
    // k", and 1,048,576 still reads "1024 k".
    constexpr qint64 G = 1073741824, M = 1048576, k = 1024;
    if (n > G)
        return QString::number(n / G) + QStringLiteral(" G");
    if (n > M)
        return QString::number(n / M) + QStringLiteral(" M");
    if (n > k)
        return QString::number(n / k) + QStringLiteral(" k");
    return QString::number(n) + QStringLiteral(" b");
}

QString VOK_File::dateText(double t)
{
    if (std::isnan(t))
        return QString();
    // floor rounds towards the past, so -0.5 becomes -1, the last second of 1969; a plain cast
    // would give 0.
    const auto secs = std::time_t(std::floor(t));
    std::tm tm{};
    if (!localtime_r(&secs, &tm))
        return QString();
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%d.%m.%y", &tm);
    return QString::fromLatin1(buf, qsizetype(n));
}

QString VOK_File::nameKey() const
{
    const QString n = name();
    // Composition leaves ASCII unchanged, so the cheap scan spares such names the normalization.
    // Otherwise "e" followed by U+0301 becomes the single U+00E9, and both spellings compare
    // equal.
    return isAscii(n) ? n : n.normalized(QString::NormalizationForm_C);
}

int VOK_File::compareKeys(const QString& a, const QString& b)
{
    // Reduces the result to its sign, since QString::compare promises no particular magnitude. The
    // order is by code unit, so "Z" (90) sorts before "a" (97).
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int VOK_File::compareName(const VOK_File& other) const
{
    return compareKeys(nameKey(), other.nameKey());
}

VOK_File::Key VOK_File::keyForName(const QString& key)
{
    // Built once, on the first call. The string fields are not in it, so they give Key::None,
    // which valueForKey relies on to go on to its string comparisons.
    static const QHash<QString, Key> keys = {
        {QStringLiteral("x"), Key::X},
        {QStringLiteral("y"), Key::Y},
        {QStringLiteral("orig_x"), Key::Orig_x},
        {QStringLiteral("orig_y"), Key::Orig_y},
        {QStringLiteral("force_x"), Key::Force_x},
        {QStringLiteral("force_y"), Key::Force_y},
        {QStringLiteral("drawSize"), Key::DrawSize},
        {QStringLiteral("selected"), Key::Selected},
        {QStringLiteral("nearest"), Key::Nearest},
        {QStringLiteral("size"), Key::Size},
        {QStringLiteral("created"), Key::Created},
        {QStringLiteral("changed"), Key::Changed},
    };
    return keys.value(key, Key::None);
}

VOK_File::Key VOK_File::keyForAxis(int axis)
{
    switch (axis) {
    case 0:
        return Key::Created;
    case 1:
        return Key::Changed;
    case 2:
        return Key::Size;
    default:
        return Key::None;
    }
}

// Absent values become 0 so that no NaN from a missing date gets into arithmetic; an absent date
// therefore reads the same as the start of 1970.
double VOK_File::numberForKey(Key key) const
{
    switch (key) {
    case Key::None:
        return 0.0;
    case Key::X:
        return m_x;
    case Key::Y:
        return m_y;
    case Key::Orig_x:
        return m_orig_x;
    case Key::Orig_y:
        return m_orig_y;
    case Key::Force_x:
        return m_force_x;
    case Key::Force_y:
        return m_force_y;
    case Key::DrawSize:
        return m_drawSize;
    case Key::Selected:
        // This is the raw byte, so a record given setSelected(2) reads 2 here, while valueForKey
        // reports true.
        return m_selected;
    case Key::Nearest:
        return m_nearest;
    case Key::Size:
        return m_size < 0 ? 0.0 : double(m_size);
    case Key::Created:
        return std::isnan(m_created) ? 0.0 : m_created;
    case Key::Changed:
        return std::isnan(m_changed) ? 0.0 : m_changed;
    }
    return 0.0;
}

QVariant VOK_File::valueForKey(const QString& key) const
{
    // Rounds to the nearest millisecond, as a double may hold a time slightly below its exact
    // value and truncation would then lose one.
    const auto date = [](double t) {
        return std::isnan(t) ? QVariant()
                             : QVariant(QDateTime::fromMSecsSinceEpoch(
                                   qint64(std::llround(t * 1000)), Qt::UTC));
    };
    switch (keyForName(key)) {
    case Key::Selected:
        return QVariant(selected());
    case Key::Nearest:
        return QVariant(nearest());
    case Key::Size:
        return m_size < 0 ? QVariant() : QVariant(m_size);
    case Key::Created:
        return date(m_created);
    case Key::Changed:
        return date(m_changed);
    case Key::None:
        break;
    // The keys left here are the seven float fields; narrowing the double back to float loses
    // nothing, as the values were floats to begin with.
    default:
        return QVariant(float(numberForKey(keyForName(key))));
    }
    if (key == QLatin1String("name"))
        return name();
    if (key == QLatin1String("suffix"))
        return suffix();
    if (key == QLatin1String("HFSType"))
        return HFSType();
    if (key == QLatin1String("owner"))
        return owner();
    if (key == QLatin1String("path"))
        return path();
    if (key == QLatin1String("image"))
        return QVariant::fromValue(image());
    return QVariant();
}
