#include "app/Export.h"

#include "model/VOK_DataRepresentation.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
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

    // The buffer is written out at the end of a record (endRecord) once it is full.
    void put(char c) { m_buffer.push_back(c); }
    void put(const char* data, std::size_t length) { m_buffer.append(data, length); }
    void endRecord()
    {
        m_buffer.push_back('\n');
        if (m_buffer.size() >= Capacity)
            flush();
    }
    void put(QByteArrayView bytes) { put(bytes.data(), std::size_t(bytes.size())); }

    // For a terminal: control characters are written as escapes (as ls -b writes them), so that
    // a name cannot move the cursor, change colours or retitle the terminal.
    void setEscapeControls(bool on) { m_escape = on; }

    // RFC 4180: quoted only when it holds a comma, a quote or a line break; quotes doubled.
    void field(QByteArrayView bytes)
    {
        std::string escaped;
        if (m_escape && hasControls(bytes)) {
            escaped = escapeControls(bytes);
            bytes = QByteArrayView(escaped.data(), qsizetype(escaped.size()));
        }
        if (!needsQuotes(bytes.data(), std::size_t(bytes.size()))) {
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

    // The record's path as a field, written straight into the buffer.
    void pathField(const VOK_File& f)
    {
        const std::size_t start = m_buffer.size();
        f.appendPath(m_buffer);
        const QByteArrayView path(m_buffer.data() + start, qsizetype(m_buffer.size() - start));
        if (needsQuotes(path.data(), std::size_t(path.size())) || (m_escape && hasControls(path))) {
            const std::string raw = m_buffer.substr(start);
            m_buffer.resize(start);
            field(QByteArrayView(raw.data(), qsizetype(raw.size())));
        }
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

    // C0 controls, DEL, and C1 controls in their UTF-8 form (C2 80 to C2 9F); a backslash too,
    // so that an escape in the output always stands for a byte.
    static bool isC1(QByteArrayView b, qsizetype i)
    {
        return static_cast<unsigned char>(b[i]) == 0xC2 && i + 1 < b.size() &&
               static_cast<unsigned char>(b[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(b[i + 1]) <= 0x9F;
    }
    static bool hasControls(QByteArrayView b)
    {
        for (qsizetype i = 0; i < b.size(); ++i) {
            const auto c = static_cast<unsigned char>(b[i]);
            if (c < 0x20 || c == 0x7F || c == '\\' || isC1(b, i))
                return true;
        }
        return false;
    }
    static std::string escapeControls(QByteArrayView b)
    {
        std::string out;
        const auto octal = [&out](unsigned char c) {
            out += '\\';
            out += char('0' + (c >> 6));
            out += char('0' + ((c >> 3) & 7));
            out += char('0' + (c & 7));
        };
        for (qsizetype i = 0; i < b.size(); ++i) {
            const auto c = static_cast<unsigned char>(b[i]);
            static const char named[] = "abtnvfr"; // \a (7) to \r (13)
            if (c >= 7 && c <= 13) {
                out += '\\';
                out += named[c - 7];
            } else if (c == '\\') {
                out += "\\\\";
            } else if (c < 0x20 || c == 0x7F) {
                octal(c);
            } else if (isC1(b, i)) {
                octal(c);
                octal(static_cast<unsigned char>(b[++i]));
            } else {
                out += char(c);
            }
        }
        return out;
    }

    // Whether the bytes hold a comma, a quote or a line break. All four are below '-', so
    // eight bytes at a time are first tested for any byte below it.
    static bool needsQuotes(const char* p, std::size_t n)
    {
        const auto special = [](char c) { return c == ',' || c == '"' || c == '\n' || c == '\r'; };
        constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (((w - ones * '-') & ~w & highs) == 0)
                continue;
            for (std::size_t j = i; j < i + 8; ++j)
                if (special(p[j]))
                    return true;
        }
        for (; i < n; ++i)
            if (special(p[i]))
                return true;
        return false;
    }
    int m_fd;
    int m_error = 0;
    bool m_escape = false;
    std::string m_buffer;
};

constexpr char Pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536"
    "37383940414243444546474849505152535455565758596061626364656667686970717273"
    "7475767778798081828384858687888990919293949596979899";

// Writes n as decimal digits, at least width of them; returns the end.
char* digits(char* at, unsigned long long n, int width)
{
    char tmp[24];
    char* p = tmp + sizeof tmp;
    while (n >= 100) {
        p -= 2;
        std::memcpy(p, Pairs + 2 * (n % 100), 2);
        n /= 100;
    }
    if (n >= 10) {
        p -= 2;
        std::memcpy(p, Pairs + 2 * n, 2);
    } else {
        *--p = char('0' + n);
    }
    while (tmp + sizeof tmp - p < width)
        *--p = '0';
    const std::size_t len = std::size_t(tmp + sizeof tmp - p);
    std::memcpy(at, p, len);
    return at + len;
}

char* twoDigits(char* at, unsigned n)
{
    std::memcpy(at, Pairs + 2 * n, 2);
    return at + 2;
}

// Days since 1970-01-01 as a proleptic Gregorian date (H. Hinnant's civil_from_days).
void civilFromDays(long long z, long long& year, unsigned& month, unsigned& day)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = (long long)yoe + era * 400 + (month <= 2);
}

// ISO 8601 in local time with the UTC offset, whole seconds: 2024-03-05T14:02:11+01:00; where
// the offset is not a whole number of minutes (Amsterdam before 1937: +00:19:32), the time in
// UTC with "Z", since ISO 8601 offsets have no seconds and dropping them would move the time.
// Empty for an absent date or one the calendar cannot hold. The zone's offset is looked up
// once per UTC day and kept while it is the same at both ends of that day; on the days of a
// change every time is converted on its own.
class DateText
{
public:
    QByteArrayView operator()(double t)
    {
        if (std::isnan(t) || std::fabs(t) > 1e15)
            return {};
        const auto secs = (long long)std::floor(t);
        if (m_lastLength > 0 && secs == m_last)
            return QByteArrayView(m_text, m_lastLength);
        long offset = 0;
        if (!offsetAt(secs, offset))
            return {};
        const bool utc = offset % 60 != 0;
        if (utc)
            offset = 0;
        const long long local = secs + offset;
        const long long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
        const long long inDay = local - days * 86400;
        char* p = m_text;
        p = dateOf(days, p);
        *p++ = 'T';
        p = twoDigits(p, unsigned(inDay / 3600));
        *p++ = ':';
        p = twoDigits(p, unsigned(inDay / 60 % 60));
        *p++ = ':';
        p = twoDigits(p, unsigned(inDay % 60));
        if (utc) {
            *p++ = 'Z';
        } else {
            *p++ = offset < 0 ? '-' : '+';
            const long a = offset < 0 ? -offset : offset;
            p = twoDigits(p, unsigned(a / 3600 % 100));
            *p++ = ':';
            p = twoDigits(p, unsigned(a % 3600 / 60));
        }
        m_last = secs;
        m_lastLength = p - m_text;
        return QByteArrayView(m_text, m_lastLength);
    }

private:
    // YYYY-MM-DD of a local day, remembered for the days seen last.
    char* dateOf(long long days, char* at)
    {
        Day& d = m_days[std::size_t(days) & (m_days.size() - 1)];
        if (!d.used || d.days != days) {
            long long year;
            unsigned month, day;
            civilFromDays(days, year, month, day);
            char* p = d.text;
            if (year < 0) {
                *p++ = '-';
                year = -year;
            }
            p = digits(p, (unsigned long long)year, 4);
            *p++ = '-';
            p = twoDigits(p, month);
            *p++ = '-';
            p = twoDigits(p, day);
            d.length = std::uint8_t(p - d.text);
            d.days = days;
            d.used = true;
        }
        std::memcpy(at, d.text, d.length);
        return at + d.length;
    }

    static bool gmtoff(long long secs, long& offset)
    {
        const auto t = std::time_t(secs);
        std::tm tm{};
        if (!localtime_r(&t, &tm))
            return false;
        offset = tm.tm_gmtoff;
        return true;
    }

    bool offsetAt(long long secs, long& offset)
    {
        const long long day = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
        Slot& s = m_slots[std::size_t(day) & (m_slots.size() - 1)];
        if (!s.used || s.day != day) {
            long first = 0, last = 0;
            s.used = true;
            s.day = day;
            s.steady =
                gmtoff(day * 86400, first) && gmtoff(day * 86400 + 86399, last) && first == last;
            s.offset = first;
        }
        if (s.steady) {
            offset = s.offset;
            return true;
        }
        return gmtoff(secs, offset);
    }

    struct Slot
    {
        long long day = 0;
        long offset = 0;
        bool used = false;
        bool steady = false;
    };
    struct Day
    {
        long long days = 0;
        char text[24];
        std::uint8_t length = 0;
        bool used = false;
    };
    std::array<Slot, 4096> m_slots{};
    std::array<Day, 4096> m_days{};
    char m_text[64];
    long long m_last = 0; // the second of the text in m_text, when m_lastLength > 0
    qsizetype m_lastLength = 0;
};

void writeCsv(Output& out, const VOK_FileList& files)
{
    out.put("name,path,suffix,size,created,changed,owner", 43);
    out.endRecord();
    std::vector<QByteArray> owners;    // UTF-8 per owner index, made on first use
    DateText createdText, changedText; // each remembers its last second
    char number[24];
    for (const VOK_FileRef f : files) {
        out.field(f->nameView());
        out.put(',');
        out.pathField(*f);
        out.put(',');
        out.field(f->suffixView());
        out.put(',');
        if (f->size() >= 0)
            out.put(number, std::size_t(digits(number, (unsigned long long)f->size(), 1) - number));
        out.put(',');
        // Without a birth time both dates are the same: one text for both.
        const QByteArrayView created = createdText(f->created());
        out.put(created);
        out.put(',');
        out.put(f->changed() == f->created() ? created : changedText(f->changed()));
        out.put(',');
        const std::uint32_t o = f->ownerIndex();
        if (o >= owners.size())
            owners.resize(o + 1);
        if (owners[o].isNull())
            owners[o] = f->owner().toUtf8();
        out.field(owners[o]);
        out.endRecord();
    }
}

} // namespace

QByteArray Export::dateText(double secondsSince1970)
{
    // A fresh one each call: its caches hold the offsets of one zone. Too large for the stack.
    const auto text = std::make_unique<DateText>();
    return (*text)(secondsSince1970).toByteArray();
}

int Export::writeList(const QByteArray& path, const VOK_FileList& files)
{
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return errno;
    Output out(fd);
    writeCsv(out, files);
    out.flush();
    const int closed = ::close(fd) == 0 ? 0 : errno;
    return out.error() != 0 ? out.error() : closed;
}

int Export::run(int argc, char** argv)
{
    Request request;
    if (const std::string error = parse(argc, argv, request); !error.empty())
        return usageError(error);

    VOK_DataRepresentation rep;
    rep.adopt(VOK_DataRepresentation::scanPath(request.folder, request.options));
    const VOK_ScanResult& result = rep.lastResult();
    // A failed run leaves the file as it was: the folder is read before the file is opened.
    if (!result.folderReadable) {
        std::fprintf(stderr, "nerid: cannot read %s: %s\n", request.folder.constData(),
                     std::strerror(result.folderError));
        return 1;
    }
    // In the words the window uses.
    for (const QString& problem : VOK_DataRepresentation::readProblems(result))
        std::fprintf(stderr, "nerid: %s: %s\n", request.folder.constData(),
                     problem.toLocal8Bit().constData());

    const bool toStdout = request.file == "-";
    const int fd = toStdout ? STDOUT_FILENO
                            : ::open(request.file.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "nerid: cannot write %s: %s\n", request.file.constData(),
                     std::strerror(errno));
        return 1;
    }

    VOK_FileList filtered;
    if (request.hasSearch)
        filtered = rep.fileArrayByNameFilter(request.search);
    const VOK_FileList& files = request.hasSearch ? filtered : rep.fileArray();
    Output out(fd);
    // Files and pipes get the names' exact bytes; a person reading a terminal gets them safe.
    out.setEscapeControls(toStdout && ::isatty(fd));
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
