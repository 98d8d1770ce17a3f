/*
 * Builds log lines from printf-like formats and sends each to stderr, to an optional sink and to
 * the live captures. format walks the format string and the arguments side by side, and each Arg
 * converts itself to what the conversion asks for. write and writeLines then do all output under
 * one mutex, which also guards the sink, the quiet flag and the captures' lines, so lines of
 * different threads do not mix. The sink is called with that mutex held, so it must not log or
 * touch a Capture itself.
 */
#include "platform/Log.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace Log {

QString Arg::asObject() const
{
    switch (m_kind) {
    case Text:
        return m_text;
    case Integer:
        return QString::number(m_int);
    case Real:
        return QString::number(m_real);
    }
    return {};
}

QString Arg::asInteger() const
{
    switch (m_kind) {
    case Text:
        // toInt gives 0 for text that is not a whole number, so "%i" of "12" reads 12 and of "abc"
        // reads 0.
        return QString::number(m_text.toInt());
    case Integer:
        return QString::number(m_int);
    case Real:
        // The cast cuts toward zero: 2.9 reads 2 and -2.9 reads -2.
        return QString::number(static_cast<long long>(m_real));
    }
    return {};
}

QString Arg::asReal() const
{
    double v = m_kind == Real ? m_real : m_kind == Integer ? double(m_int) : m_text.toDouble();
    // The largest double has 309 digits before the point; with a sign, the point and six decimals
    // that is 317 characters, which fits.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%f", v);
    return QString::fromLatin1(buf);
}

QString format(const char* fmt, std::initializer_list<Arg> args)
{
    QString out;
    const QByteArray f(fmt);
    auto next = args.begin();
    for (qsizetype i = 0; i < f.size(); ++i) {
        const char c = f[i];
        // A percent sign at the very end has no conversion after it and is copied as plain text.
        if (c != '%' || i + 1 >= f.size()) {
            // Collect a run of plain bytes so multi-byte UTF-8 stays whole.
            qsizetype j = i;
            while (j < f.size() && !(f[j] == '%' && j + 1 < f.size()))
                ++j;
            out += QString::fromUtf8(f.constData() + i, j - i);
            i = j - 1;
            continue;
        }
        const char conversion = f[++i];
        if (conversion == '%') {
            out += QLatin1Char('%');
            continue;
        }
        if (next == args.end()) {
            out += QLatin1Char('%') + QLatin1Char(conversion);
            continue;
        }
        switch (conversion) {
        case '@':
            out += next->asObject();
            break;
        case 'i':
        case 'd':
            out += next->asInteger();
            break;
        case 'f':
            out += next->asReal();
            break;
        // An unknown conversion is copied as it stands and uses up no argument: "%x %i" with 5
        // gives "%x 5".
        default:
            out += QLatin1Char('%') + QLatin1Char(conversion);
            continue;
        }
        ++next;
    }
    return out;
}

namespace {

std::mutex& mutex()
{
    static std::mutex m;
    return m;
}
Sink g_sink;
bool g_quiet = false;
std::vector<Capture*> g_captures;

} // namespace

struct Capture::Data
{
    QStringList lines;
};

Capture::Capture() : d(new Data)
{
    std::lock_guard lock(mutex());
    g_captures.push_back(this);
}

Capture::~Capture()
{
    {
        // Leaves the list before the lines are deleted, since a write on another thread appends
        // through each listed pointer.
        std::lock_guard lock(mutex());
        std::erase(g_captures, this);
    }
    delete d;
}

QStringList Capture::lines() const
{
    std::lock_guard lock(mutex());
    return d->lines;
}

void Capture::clear()
{
    std::lock_guard lock(mutex());
    d->lines.clear();
}

int Capture::indexOf(const QString& text, int from) const
{
    std::lock_guard lock(mutex());
    return int(d->lines.indexOf(text, from));
}

void setSink(Sink sink)
{
    std::lock_guard lock(mutex());
    g_sink = std::move(sink);
}

void setQuiet(bool quiet)
{
    std::lock_guard lock(mutex());
    g_quiet = quiet;
}

namespace {

// "2026-12-18 10:13:19.123 nerid[pid:tid] ", local time. The date and time of a second are
// looked up once per second and thread: each lookup reads the zone's rules again, which made
// a line cost microseconds (a search logs every term).
QByteArray prefix()
{
    thread_local std::time_t lastSecond = -1;
    thread_local char seconds[64];
    thread_local const long tid = long(syscall(SYS_gettid));
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Compares for a difference, not for a later time, so a clock set back refreshes the text too.
    if (now.tv_sec != lastSecond) {
        std::tm local{};
        localtime_r(&now.tv_sec, &local);
        std::strftime(seconds, sizeof seconds, "%Y-%m-%d %H:%M:%S", &local);
        lastSecond = now.tv_sec;
    }
    char out[160];
    // Cuts nanoseconds to whole milliseconds, padded to three digits: 7900000 gives .007.
    const int n = std::snprintf(out, sizeof out, "%s.%03ld nerid[%ld:%ld] ", seconds,
                                long(now.tv_nsec / 1000000), long(getpid()), tid);
    return QByteArray(out, n);
}

} // namespace

void write(const QString& text)
{
    std::lock_guard lock(mutex());
    if (!g_quiet) {
        const QByteArray line = prefix() + text.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
    if (g_sink)
        g_sink(text);
    for (Capture* c : g_captures)
        c->d->lines.append(text);
}

void writeLines(const QStringList& texts)
{
    std::lock_guard lock(mutex());
    if (!g_quiet) {
        // One prefix serves the whole batch, so its lines carry the same time.
        const QByteArray before = prefix();
        QByteArray out;
        for (const QString& text : texts) {
            out += before;
            out += text.toUtf8();
            out += '\n';
        }
        std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
        std::fflush(stderr);
    }
    if (g_sink)
        for (const QString& text : texts)
            g_sink(text);
    for (Capture* c : g_captures)
        c->d->lines.append(texts);
}

} // namespace Log
