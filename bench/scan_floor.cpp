// The floor of a one-thread walk: the bare system calls that any scan of a tree makes (openat
// relative to the parent, getdents64, one statx per entry), depth first, no records, no output
// but a count. bench/compare.sh builds it with the compiler alone and times it beside nerid.
// Usage: scan_floor DIR
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Dirent64
{
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

constexpr unsigned Mask =
    STATX_TYPE | STATX_MODE | STATX_UID | STATX_SIZE | STATX_MTIME | STATX_BTIME;

long walk(int fd, std::vector<char>& buffer)
{
    // Names first, so that the folder's descriptor is the only one open while its entries are
    // read, as in nerid's walk.
    std::string names;
    for (;;) {
        const long n = ::getdents64(fd, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        for (long off = 0; off < n;) {
            const auto* d = reinterpret_cast<const Dirent64*>(buffer.data() + off);
            off += d->d_reclen;
            const char* s = d->d_name;
            if (s[0] == '.' && (s[1] == 0 || (s[1] == '.' && s[2] == 0)))
                continue;
            names.append(s, std::strlen(s) + 1);
        }
    }
    long count = 0;
    std::vector<std::size_t> folders;
    for (std::size_t pos = 0; pos < names.size(); pos += std::strlen(names.c_str() + pos) + 1) {
        struct statx sx;
        if (::statx(fd, names.c_str() + pos, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, Mask, &sx) != 0)
            continue;
        ++count;
        if (S_ISDIR(sx.stx_mode))
            folders.push_back(pos);
    }
    for (std::size_t pos : folders) {
        const int child =
            ::openat(fd, names.c_str() + pos, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            continue;
        count += walk(child, buffer);
        ::close(child);
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<char> buffer(64 * 1024);
    std::printf("%ld entries\n", walk(fd, buffer));
    ::close(fd);
    return 0;
}
