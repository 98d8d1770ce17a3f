#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VOK_File;
class VOK_FileStore;

// A record with a share of its store's counter.
using VOK_FilePtr = std::shared_ptr<VOK_File>;
class VOK_FileList; // model/VOK_FileList.h, included below

// What is needed to make an entry's icon on the GUI thread (platform/IconProvider):
// the path's exact bytes and the st_mode of the entry itself (0 when unknown).
struct VOK_FileIcon
{
    QByteArray path;
    std::uint32_t mode = 0;
    bool folder = false;
};
Q_DECLARE_METATYPE(VOK_FileIcon)

// The record of one file-system entry, shown as one dot.
//
// Records live in a VOK_FileStore, contiguously, and a VOK_FilePtr shares the counter of its
// whole store, so a list of records keeps its scan alive. The per-frame fields come first and
// the whole record is 80 bytes; strings are runs of the store's byte buffer and become QStrings
// only when read: the name is stored once, the suffix is its tail and the path is the folder's
// segments (each stored once per folder) followed by the name. Times are seconds since 1970
// (UTC); NaN marks an absent date.
//
// Setters of the entry's attributes append to the store and are meant for the thread that fills
// the store; after the hand-over only the per-dot fields (x ... drawSize) change, on the main
// thread.
class VOK_File
{
public:
    // A record of its own, with the values of a fresh record: size 0, empty strings,
    // both dates now.
    static VOK_FilePtr create();
    // record with a share of its store; null for null.
    static VOK_FilePtr shared(VOK_File* record);

    float x() const { return m_x; }
    float y() const { return m_y; }
    float orig_x() const { return m_orig_x; }
    float orig_y() const { return m_orig_y; }
    float force_x() const { return m_force_x; }
    float force_y() const { return m_force_y; }
    float drawingSize() const { return m_drawSize; }
    void setX(float v) { m_x = v; }
    void setY(float v) { m_y = v; }
    void setOrig_x(float v) { m_orig_x = v; }
    void setOrig_y(float v) { m_orig_y = v; }
    void setForce_x(float v) { m_force_x = v; }
    void setForce_y(float v) { m_force_y = v; }
    void setDrawingSize(float v) { m_drawSize = v; }

    bool selected() const { return m_selected != 0; }
    bool nearest() const { return m_nearest != 0; }
    void setSelected(std::uint8_t v) { m_selected = v; }
    void setNearest(std::uint8_t v) { m_nearest = v; }
    void toggleSelection() { m_selected = m_selected != 0 ? 0 : 1; }
    std::uint8_t selectedByte() const { return m_selected; }

    // Bytes, as the file system reports them for the entry itself; -1 when absent.
    qint64 size() const { return m_size; }
    void setSize(qint64 bytes) { m_size = bytes; }

    // The displayed name: invalid UTF-8 shows as replacement characters.
    QString name() const;
    QByteArray nameBytes() const;
    // The name's bytes in the store, without a copy; valid while the record lives.
    QByteArrayView nameView() const;
    void setName(const QString& name);

    QString suffix() const;
    void setSuffix(const QString& suffix);

    // Always empty on Linux unless set.
    QString HFSType() const;
    void setHFSType(const QString& type);

    QString owner() const;
    void setOwner(const QString& owner);
    // Index into the store's owner table (0 is the empty name); the scanner's fast path.
    void setOwnerIndex(std::uint32_t index);
    std::uint32_t ownerIndex() const { return m_owner; }

    // The path's exact bytes are what opening, dragging and exporting use; path() is for display.
    QString path() const;
    QByteArray pathBytes() const;
    // Appends the path's exact bytes to out, without a QByteArray of its own.
    void appendPath(QByteArray& out) const;
    void appendPath(std::string& out) const;
    QByteArrayView suffixView() const;
    void setPath(const QString& path);
    // The scanner's fast path: stores the full path once and makes the name (the bytes from
    // nameStart on) and the suffix (after the last '.' of the name) views into it.
    void assignPath(const char* fullPath, std::size_t length, std::size_t nameStart);

    double created() const { return m_created; }
    double changed() const { return m_changed; }
    void setCreated(double secondsSince1970) { m_created = secondsSince1970; }
    void setChanged(double secondsSince1970) { m_changed = secondsSince1970; }

    std::uint32_t mode() const { return m_mode; }
    void setMode(std::uint32_t mode) { m_mode = std::uint16_t(mode); }
    // The folder test that follows a final symbolic link.
    bool isFolder() const { return m_flags & FolderFlag; }
    void setFolder(bool folder);

    VOK_FileIcon image() const;

    QString sizeAsString() const { return sizeText(m_size < 0 ? 0 : m_size); }
    QString createdAsString() const { return dateText(m_created); }
    QString changedAsString() const { return dateText(m_changed); }

    // "%i G", "%i M", "%i k" or "%i b": each step when the count is strictly greater than
    // 2^30, 2^20 or 1024, the shown value divided down without rounding. 64-bit throughout, so
    // 5 GiB reads "5 G".
    static QString sizeText(qint64 bytes);
    // "%d.%m.%y" in the local time zone; empty for an absent (NaN) date.
    static QString dateText(double secondsSince1970);

    // -1, 0 or +1: by UTF-16 code unit, case-sensitive, canonically equivalent names equal.
    int compareName(const VOK_File& other) const;
    // The name in the form compareName compares (composed); a sort key to make once per record.
    QString nameKey() const;
    static int compareKeys(const QString& a, const QString& b);

    // Every field by its name, case-sensitive; an unknown key or absent value gives an invalid
    // QVariant. Floats as float, flags as bool, size as qint64, dates as QDateTime (UTC),
    // strings as QString, image as VOK_FileIcon.
    QVariant valueForKey(const QString& key) const;

    // The numeric reading of a field for the layout, without a QVariant per record:
    // dates as seconds since 1970, size as bytes, floats and flags as they are; absent reads 0.
    enum class Key
    {
        None,
        X,
        Y,
        Orig_x,
        Orig_y,
        Force_x,
        Force_y,
        DrawSize,
        Selected,
        Nearest,
        Size,
        Created,
        Changed
    };
    static Key keyForName(const QString& key);
    // The key of an item of the x-axis menu: 0 created, 1 changed, 2 size; None for others.
    static Key keyForAxis(int axis);
    double numberForKey(Key key) const;

    const VOK_FileStore* store() const { return m_store; }

private:
    friend class VOK_FileStore;
    friend class VOK_FileList;
    enum Flags : std::uint8_t
    {
        FolderFlag = 1,
        ComposedPath = 2, // path = the folder's segments + name
        PathOverride = 4, // path, long name or suffix held in the store's override table
        NameOverride = 8,
        SuffixOverride = 16,
    };
    enum class Field : std::uint8_t
    {
        Path,
        Name,
        Suffix,
        HFSType
    };

    QByteArray bytes(std::uint32_t off, std::uint32_t len) const;
    QByteArrayView view(std::uint32_t off, std::uint32_t len) const;
    // Keeps the current path and suffix as they are before the name changes.
    void detachFromName();

    // Per-frame fields.
    float m_x = 0, m_y = 0, m_orig_x = 0, m_orig_y = 0, m_force_x = 0, m_force_y = 0;
    float m_drawSize = 0;
    std::uint8_t m_selected = 0, m_nearest = 0, m_flags = 0;

    qint64 m_size = 0;
    double m_created = 0, m_changed = 0;
    VOK_FileStore* m_store = nullptr;
    // The name is a run of the store's bytes, the suffix its last m_suffixLen bytes, the path
    // the folder's segments followed by the name. Owner index and mode fit 16 bits (st_mode
    // does; a scan with more than 65,535 distinct owners shows the rest as absent).
    std::uint32_t m_folder = ~0u;
    std::uint32_t m_nameOff = 0;
    std::uint16_t m_nameLen = 0, m_suffixLen = 0;
    std::uint16_t m_owner = 0, m_mode = 0;
};

// All records of one scan, in one array, and their strings in one buffer.
// Filled by one thread; once records have been handed out as VOK_FilePtr (list()), the array
// must not grow, since records are reached by address.
class VOK_FileStore : public std::enable_shared_from_this<VOK_FileStore>
{
public:
    VOK_FileStore();
    ~VOK_FileStore();
    VOK_FileStore(const VOK_FileStore&) = delete;
    VOK_FileStore& operator=(const VOK_FileStore&) = delete;

    void reserve(std::size_t records, std::size_t bytes);
    // A fresh record at the end; the reference holds until the next append.
    VOK_File& append();
    std::size_t count() const { return m_records.size / sizeof(VOK_File); }
    VOK_File& at(std::size_t i) { return records()[i]; }

    // Index of an account name in the owner table, added when new.
    std::uint32_t ownerIndex(const QString& name);

    // The scanner's fast path. A folder is a segment of path bytes, ending in '/', below its
    // parent (NoFolder for the first segment); a record made by appendEntry has the path of its
    // folder followed by its name, the suffix after the name's last '.', the times unset.
    static constexpr std::uint32_t NoFolder = ~0u;
    std::uint32_t addFolder(std::uint32_t parent, const char* segment, std::size_t length);
    VOK_File& appendEntry(std::uint32_t folder, const char* name, std::size_t length);

    // Every record, in order, each sharing the store's counter.
    static VOK_FileList list(const std::shared_ptr<VOK_FileStore>& store);

    std::size_t bytesUsed() const;

private:
    friend class VOK_File;
    friend class VOK_FileList;

    // Grows by realloc while small and by mremap once large, so growing never holds the old
    // and the new block at once and capacity that is never written costs no memory.
    struct Buffer
    {
        char* data = nullptr;
        std::size_t size = 0, capacity = 0;
        bool mapped = false;
        Buffer() = default;
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;
        ~Buffer();
        void reserve(std::size_t bytes);
        char* grow(std::size_t bytes); // room for bytes more at the end; size includes them
    };
    // A folder's bytes are its whole path while that is short, else only its own segment after
    // its parent's path (so that very deep trees do not store their prefixes over and over).
    struct Folder
    {
        std::uint32_t parent, off, len;
        bool whole;
    };

    VOK_File* records() { return reinterpret_cast<VOK_File*>(m_records.data); }
    const VOK_File* records() const { return reinterpret_cast<const VOK_File*>(m_records.data); }
    std::uint32_t appendBytes(const char* data, std::size_t length);
    template <typename Bytes> void appendFolderPath(Bytes& out, std::uint32_t folder) const;
    template <typename Bytes> void appendPathOf(const VOK_File& f, Bytes& out) const;
    static std::uint64_t overrideKey(std::size_t index, VOK_File::Field field)
    {
        return (std::uint64_t(index) << 8) | std::uint64_t(field);
    }

    Buffer m_records;
    Buffer m_bytes;
    std::vector<Folder> m_folders;
    QStringList m_owners;
    QHash<std::uint64_t, QByteArray> m_overrides; // set through setters; rare
};

#include "model/VOK_FileList.h"
