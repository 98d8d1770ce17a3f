#include "platform/DirectoryEnumerator.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Descriptors kept open at once; deeper folders are reopened from an ancestor on demand.
constexpr int MaxOpen = 48;
constexpr std::size_t BufferSize = 64 * 1024;
constexpr unsigned StatMask =
    STATX_TYPE | STATX_MODE | STATX_UID | STATX_SIZE | STATX_MTIME | STATX_BTIME;
constexpr int OpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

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

DirectoryEnumerator::DirectoryEnumerator(const char* dir) : m_dir(dir), m_buffer(BufferSize)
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
    if (!readNames(fd, root.names)) {
        m_error = errno;
        closeFrame(root);
        root.names.clear();
    }
    m_depth = 1;
}

DirectoryEnumerator::~DirectoryEnumerator()
{
    for (Frame& f : m_frames)
        closeFrame(f);
}

bool DirectoryEnumerator::readNames(int fd, std::vector<char>& names)
{
    names.clear();
    for (;;) {
        const ssize_t n = ::getdents64(fd, m_buffer.data(), m_buffer.size());
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t off = 0; off < n;) {
            const auto* d = reinterpret_cast<const Dirent64*>(m_buffer.data() + off);
            off += d->d_reclen;
            if (isDotOrDotDot(d->d_name))
                continue;
            names.insert(names.end(), d->d_name, d->d_name + std::strlen(d->d_name) + 1);
        }
    }
}

void DirectoryEnumerator::closeFrame(Frame& frame)
{
    if (frame.fd >= 0) {
        ::close(frame.fd);
        frame.fd = -1;
        --m_open;
    }
}

bool DirectoryEnumerator::next()
{
    if (m_descend) {
        m_descend = false;
        descend();
    }
    while (m_depth > 0) {
        Frame& f = m_frames[m_depth - 1];
        if (f.pos >= f.names.size()) {
            closeFrame(f);
            --m_depth;
            continue;
        }
        const char* name = f.names.data() + f.pos;
        const std::size_t length = std::strlen(name);
        f.pos += length + 1;

        m_path.resize(f.prefix);
        m_path.append(name, length);
        m_nameStart = f.prefix;
        m_name = name;
        m_folderKnown = -1;
        m_attributes = Attributes();

        const int fd = fdOf(m_depth - 1);
        struct statx sx;
        if (fd >= 0 &&
            ::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, StatMask, &sx) == 0) {
            Attributes& a = m_attributes;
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
            m_descend = S_ISDIR(a.mode);
            m_entryDev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
            m_entryIno = sx.stx_ino;
        } else if (fd >= 0 && errno == ENOENT) {
            continue; // gone since the listing
        }
        return true;
    }
    return false;
}

bool DirectoryEnumerator::isFolder()
{
    if (m_folderKnown < 0) {
        bool folder = false;
        if (m_attributes.valid && S_ISDIR(m_attributes.mode)) {
            folder = true;
        } else if (m_attributes.valid && S_ISLNK(m_attributes.mode)) {
            const int fd = fdOf(m_depth - 1);
            struct statx sx;
            folder = fd >= 0 && ::statx(fd, m_name, AT_NO_AUTOMOUNT, STATX_TYPE, &sx) == 0 &&
                     S_ISDIR(sx.stx_mode);
        }
        m_folderKnown = folder ? 1 : 0;
    }
    return m_folderKnown == 1;
}

void DirectoryEnumerator::descend()
{
    // A bind mount can show a folder inside itself: do not enter a folder already being walked.
    for (std::size_t i = 0; i < m_depth; ++i)
        if (m_frames[i].dev == m_entryDev && m_frames[i].ino == m_entryIno)
            return;

    const std::size_t parent = m_depth - 1;
    const int parentFd = fdOf(parent);
    const int fd = parentFd < 0 ? -1 : ::openat(parentFd, m_name, OpenFlags);
    if (fd < 0) {
        ++m_unreadable;
        return;
    }
    ++m_open;
    if (m_depth == m_frames.size())
        m_frames.emplace_back();
    Frame& f = m_frames[m_depth];
    f.fd = fd;
    f.pos = 0;
    f.dev = m_entryDev;
    f.ino = m_entryIno;
    m_path.push_back('/');
    f.prefix = m_path.size();
    if (!readNames(fd, f.names))
        ++m_unreadable; // keeps what was read before the failure
    ++m_depth;

    // A folder whose names are all read needs its descriptor only for what is left in it.
    if (f.names.empty())
        closeFrame(f);
    Frame& p = m_frames[parent];
    if (p.pos >= p.names.size())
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
    if (f.fd < 0 && f.pos <= f.names.size())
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
    }
    struct stat st;
    if (fd >= 0 && from == 0 && owned &&
        (::fstat(fd, &st) != 0 || st.st_dev != m_frames[0].dev || st.st_ino != m_frames[0].ino)) {
        ::close(fd);
        fd = -1;
    }
    for (std::size_t i = from + 1; i <= level && fd >= 0; ++i) {
        const Frame& parent = m_frames[i - 1];
        const Frame& child = m_frames[i];
        const std::string name = m_path.substr(parent.prefix, child.prefix - 1 - parent.prefix);
        const int next = ::openat(fd, name.c_str(), OpenFlags);
        if (owned)
            ::close(fd);
        fd = next;
        owned = true;
        if (fd >= 0 &&
            (::fstat(fd, &st) != 0 || st.st_dev != child.dev || st.st_ino != child.ino)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        // The folder went away or was replaced: the rest of its entries cannot be read.
        ++m_unreadable;
        m_frames[level].pos = m_frames[level].names.size() + 1;
        return -1;
    }
    ++m_open;
    return fd;
}
