#include "model/VOK_NameFilter.h"

#include "platform/WorkerPool.h"

#include <QSet>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Whether needle occurs in the h bytes at hay, of which Slack more may be read. Sixteen
// places at a time are tested for the needle's first and last bytes (one compare each), the
// rest only where both match: names are short, and most places fail there.
bool findPadded(const char* hay, std::size_t h, const char* needle, std::size_t n)
{
    if (n > h)
        return false;
    if (n == 0)
        return true;
    const std::size_t places = h - n + 1;
#ifdef __SSE2__
    // Reads hay up to place + n - 1 + 15 < h + Slack.
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[n - 1]);
    for (std::size_t i = 0; i < places; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + n - 1));
        auto mask = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        if (places - i < 16)
            mask &= (1u << (places - i)) - 1;
        while (mask) {
            const auto at = std::size_t(__builtin_ctz(mask));
            if (n <= 2 || std::memcmp(hay + i + at + 1, needle + 1, n - 2) == 0)
                return true;
            mask &= mask - 1;
        }
    }
    return false;
#else
    for (std::size_t i = 0; i < places; ++i)
        if (hay[i] == needle[0] && hay[i + n - 1] == needle[n - 1] &&
            std::memcmp(hay + i, needle, n) == 0)
            return true;
    return false;
#endif
}

// Whether every surrogate is half of a pair. A lone one does not survive UTF-8, but it is half of
// a pair that a name may hold, and the search is one of UTF-16 code units.
bool wellFormed(const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

// Lower case of ASCII bytes, eight at a time: a byte from 'A' to 'Z' gains 0x20.
void foldAscii(const char* in, std::size_t n, char* out)
{
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, in + i, 8);
        const std::uint64_t low7 = w & ~highs;
        const std::uint64_t fromA = low7 + ones * (0x80 - 'A');     // high bit: byte >= 'A'
        const std::uint64_t pastZ = low7 + ones * (0x80 - 'Z' - 1); // high bit: byte > 'Z'
        w |= ((fromA & ~pastZ & ~w & highs) >> 2);
        std::memcpy(out + i, &w, 8);
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        out[i] = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
}

} // namespace

VOK_NameFilter::VOK_NameFilter(const QString& text) : m_terms(text.split(QLatin1Char(' ')))
{
    // A term that is not ASCII takes microseconds to fold: thousands of them fold in parallel.
    struct Folded
    {
        QByteArray bytes; // for a term with a lone surrogate: only for the merging
        QString units;
        bool ascii = true;
    };
    std::vector<Folded> folded(std::size_t(m_terms.size()));
    WorkerPool::shared().parallelFor(
        folded.size(),
        [&](std::size_t from, std::size_t to, std::size_t) {
            for (std::size_t i = from; i < to; ++i) {
                const QString& term = m_terms.at(qsizetype(i));
                Folded& f = folded[i];
                if (term.isEmpty())
                    continue;
                if (wellFormed(term)) {
                    f.bytes = fold(term);
                    f.ascii = isAscii(f.bytes);
                } else {
                    f.units = foldedText(term);
                    f.ascii = false;
                    f.bytes = "\xff" + f.units.toUtf8();
                }
            }
        },
        256);
    QSet<QByteArray> seen;
    seen.reserve(qsizetype(folded.size()));
    for (std::size_t i = 0; i < folded.size(); ++i) {
        Folded& f = folded[i];
        if (m_terms.at(qsizetype(i)).isEmpty() || seen.contains(f.bytes))
            continue;
        seen.insert(f.bytes);
        Key key;
        key.ascii = f.ascii;
        key.units = std::move(f.units);
        if (key.units.isNull()) {
            key.offset = std::uint32_t(m_bytes.size());
            key.length = std::uint32_t(f.bytes.size());
            m_bytes += f.bytes;
        }
        m_keys.push_back(std::move(key));
    }
}

bool VOK_NameFilter::isAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

QString VOK_NameFilter::foldedText(const QString& text)
{
    // Decomposed before folding, so that a letter and its accent fold as the precomposed one.
    return text.normalized(QString::NormalizationForm_D)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_C);
}

QByteArray VOK_NameFilter::fold(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return foldedText(text).toUtf8();
    return text.toLatin1().toLower();
}

VOK_NameFilter::Matcher::Matcher(const VOK_NameFilter& filter)
    : m_filter(filter), m_order(filter.m_keys.size())
{
    std::iota(m_order.begin(), m_order.end(), 0u);
}

void VOK_NameFilter::Matcher::tried(std::size_t failed)
{
    if (failed > 0)
        std::swap(m_order[0], m_order[failed]);
}

bool VOK_NameFilter::Matcher::matchesAscii(QByteArrayView name)
{
    if (m_order.empty())
        return true;
    // The name folded once, with room to read past it; every term is then a byte search in it.
    char small[256 + Slack];
    std::string large;
    char* folded = small;
    const auto n = std::size_t(name.size());
    if (n > sizeof small - Slack) {
        large.resize(n + Slack);
        folded = large.data();
    }
    foldAscii(name.data(), n, folded);
    std::memset(folded + n, 0, Slack);
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        const Key& key = m_filter.m_keys[m_order[i]];
        // A folded ASCII name is ASCII: a term that is not cannot occur in it.
        if (!key.ascii || !findPadded(folded, n, m_filter.bytesOf(key), key.length)) {
            tried(i);
            return false;
        }
    }
    return true;
}

bool VOK_NameFilter::Matcher::matchesFolded(QByteArrayView folded)
{
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        const Key& key = m_filter.m_keys[m_order[i]];
        const bool found = key.units.isNull()
                               ? findPadded(folded.data(), std::size_t(folded.size()),
                                            m_filter.bytesOf(key), key.length)
                               : QString::fromUtf8(folded).contains(key.units);
        if (!found) {
            tried(i);
            return false;
        }
    }
    return true;
}
