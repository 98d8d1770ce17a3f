#include "app/Export.h"

#include "model/VOK_DataRepresentation.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char Usage[] = "usage: nerid --export FILE [--subfolders] [--folders] [--invisibles] "
                     "[--search TEXT] FOLDER";

struct Request
{
    QByteArray file; // "-" is standard output
    QByteArray folder;
    VOK_ScanOptions options;
    bool hasSearch = false;
    QString search;
};

int usageError(const std::string& message)
{
    std::fprintf(stderr, "nerid: %s (%s)\n", message.c_str(), Usage);
    return 2;
}

// Fills request from the command line; an error message when it is not usable.
std::string parse(int argc, char** argv, Request& request)
{
    bool haveFile = false, haveFolder = false, optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        if (!optionsDone && arg.rfind("--", 0) == 0) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg.resize(eq);
                inlineValue = true;
            }
        }
        const auto takeValue = [&]() -> bool {
            if (inlineValue)
                return true;
            if (i + 1 >= argc)
                return false;
            value = argv[++i];
            return true;
        };
        if (optionsDone || arg == "-" || arg.empty() || arg[0] != '-') {
            if (haveFolder)
                return "more than one folder given: '" + std::string(argv[i]) + "'";
            request.folder = argv[i];
            haveFolder = true;
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--export") {
            if (!takeValue())
                return "--export needs a file name, or - for standard output";
            request.file = QByteArray::fromStdString(value);
            haveFile = true;
        } else if (arg == "--search") {
            if (!takeValue())
                return "--search needs a text";
            request.search = QString::fromLocal8Bit(value.c_str());
            request.hasSearch = true;
        } else if ((arg == "--subfolders" || arg == "--folders" || arg == "--invisibles") &&
                   !inlineValue) {
            bool& flag = arg == "--subfolders" ? request.options.subdirectories
                         : arg == "--folders"  ? request.options.folders
                                               : request.options.invisibles;
            flag = true;
        } else {
            return "unknown option '" + std::string(argv[i]) + "'";
        }
    }
    if (!haveFile)
        return "--export FILE is missing";
    if (request.file.isEmpty())
        return "--export needs a file name, or - for standard output";
    if (!haveFolder)
        return "no folder given";
    return {};
}

// Buffered output to one descriptor; remembers the first error.
class Output
{
public:
    explicit Output(int fd) : m_fd(fd) { m_buffer.reserve(Capacity); }

    void put(char c)
    {
        m_buffer.push_back(c);
        if (m_buffer.size() >= Capacity)
            flush();
    }
    void put(const char* data, std::size_t length)
    {
        m_buffer.append(data, length);
        if (m_buffer.size() >= Capacity)
            flush();
    }
    void put(QByteArrayView bytes) { put(bytes.data(), std::size_t(bytes.size())); }

    // RFC 4180: quoted only when it holds a comma, a quote or a line break; quotes doubled.
    void field(QByteArrayView bytes)
    {
        bool quote = false;
        for (char c : bytes)
            if (c == ',' || c == '"' || c == '\n' || c == '\r') {
                quote = true;
                break;
            }
        if (!quote) {
            put(bytes);
            return;
        }
        put('"');
        for (char c : bytes) {
            if (c == '"')
                put('"');
            put(c);
        }
        put('"');
    }

    bool flush()
    {
        std::size_t done = 0;
        while (done < m_buffer.size() && m_error == 0) {
            const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                m_error = errno;
            else
                done += std::size_t(n);
        }
        m_buffer.clear();
        return m_error == 0;
    }
    int error() const { return m_error; }

private:
    static constexpr std::size_t Capacity = 1 << 20;
    int m_fd;
    int m_error = 0;
    std::string m_buffer;
};

// ISO 8601 in local time with the UTC offset, whole seconds: 2024-03-05T14:02:11+01:00.
// Empty for an absent date or one the calendar cannot hold.
class DateText
{
public:
    QByteArrayView operator()(double t)
    {
        if (std::isnan(t) || std::fabs(t) > 6.7e16)
            return {};
        const auto secs = std::time_t(std::floor(t));
        if (m_valid && secs == m_last)
            return QByteArrayView(m_text, m_length);
        std::tm tm{};
        if (!localtime_r(&secs, &tm))
            return {};
        long off = tm.tm_gmtoff;
        const char sign = off < 0 ? '-' : '+';
        off = off < 0 ? -off : off;
        const int n =
            std::snprintf(m_text, sizeof m_text, "%04lld-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                          (long long)tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                          tm.tm_min, tm.tm_sec, sign, off / 3600, (off % 3600) / 60);
        m_length = n > 0 && std::size_t(n) < sizeof m_text ? n : 0;
        m_last = secs;
        m_valid = true;
        return QByteArrayView(m_text, m_length);
    }

private:
    char m_text[64];
    qsizetype m_length = 0;
    std::time_t m_last = 0;
    bool m_valid = false;
};

void writeCsv(Output& out, const VOK_FileList& files)
{
    out.put("name,path,suffix,size,created,changed,owner\n", 44);
    std::vector<QByteArray> owners; // UTF-8 per owner index, made on first use
    DateText created, changed;
    char number[24];
    for (const VOK_FilePtr& f : files) {
        out.field(f->nameView());
        out.put(',');
        out.field(f->pathView());
        out.put(',');
        out.field(f->suffixView());
        out.put(',');
        if (f->size() >= 0)
            out.put(number, std::size_t(std::snprintf(number, sizeof number, "%lld",
                                                      (long long)f->size())));
        out.put(',');
        out.put(created(f->created()));
        out.put(',');
        out.put(changed(f->changed()));
        out.put(',');
        const std::uint32_t o = f->ownerIndex();
        if (o >= owners.size())
            owners.resize(o + 1);
        if (owners[o].isNull())
            owners[o] = f->owner().toUtf8();
        out.field(owners[o]);
        out.put('\n');
    }
}

} // namespace

bool Export::isRequested(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--export") == 0 || std::strncmp(argv[i], "--export=", 9) == 0)
            return true;
    }
    return false;
}

int Export::run(int argc, char** argv)
{
    Request request;
    if (const std::string error = parse(argc, argv, request); !error.empty())
        return usageError(error);

    const bool toStdout = request.file == "-";
    const int fd = toStdout ? STDOUT_FILENO
                            : ::open(request.file.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "nerid: cannot write %s: %s\n", request.file.constData(),
                     std::strerror(errno));
        return 1;
    }

    VOK_DataRepresentation rep;
    rep.adopt(VOK_DataRepresentation::scanPath(request.folder, request.options));
    const VOK_ScanResult& result = rep.lastResult();
    // The list stays as the plot would show it; what could not be read is said here only.
    if (!result.folderReadable)
        std::fprintf(stderr, "nerid: cannot read %s: %s\n", request.folder.constData(),
                     std::strerror(result.folderError));
    if (result.unreadableFolders > 0)
        std::fprintf(stderr, "nerid: %d folder%s below %s could not be read\n",
                     result.unreadableFolders, result.unreadableFolders == 1 ? "" : "s",
                     request.folder.constData());

    const VOK_FileList files =
        request.hasSearch ? rep.fileArrayByNameFilter(request.search) : rep.fileArray();
    Output out(fd);
    writeCsv(out, files);
    out.flush();
    if (!toStdout && ::close(fd) != 0 && out.error() == 0) {
        std::fprintf(stderr, "nerid: cannot write %s: %s\n", request.file.constData(),
                     std::strerror(errno));
        return 1;
    }
    if (out.error() != 0) {
        std::fprintf(stderr, "nerid: cannot write %s: %s\n",
                     toStdout ? "to standard output" : request.file.constData(),
                     std::strerror(out.error()));
        return 1;
    }
    return 0;
}
