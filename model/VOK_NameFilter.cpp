#include "model/VOK_NameFilter.h"

#include <QSet>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Names are short: finding the first byte and comparing the rest beats memmem, whose set-up
// costs more than most names take to search.
bool findBytes(QByteArrayView hay, const QByteArray& needle)
{
    const auto n = std::size_t(needle.size());
    const auto h = std::size_t(hay.size());
    if (n > h)
        return false;
    const char* p = hay.data();
    const char* const last = p + (h - n); // the last place the needle could start
    const char first = needle[0];
    const char* rest = needle.constData() + 1;
    while (p <= last) {
        p = static_cast<const char*>(std::memchr(p, first, std::size_t(last - p) + 1));
        if (!p)
            return false;
        if (std::memcmp(p + 1, rest, n - 1) == 0)
            return true;
        ++p;
    }
    return false;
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
    QSet<QByteArray> seen;
    for (const QString& term : std::as_const(m_terms)) {
        if (term.isEmpty())
            continue;
        Key key;
        if (wellFormed(term)) {
            key.bytes = fold(term);
            key.ascii = isAscii(key.bytes);
        } else {
            key.units = foldedText(term);
            key.ascii = false;
            key.bytes = "\xff" + key.units.toUtf8(); // for the merging only
        }
        if (seen.contains(key.bytes))
            continue;
        seen.insert(key.bytes);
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

void VOK_NameFilter::tried(std::size_t failed)
{
    if (failed > 0)
        std::swap(m_keys[0], m_keys[failed]);
}

bool VOK_NameFilter::matchesAscii(QByteArrayView name)
{
    if (m_keys.empty())
        return true;
    // The name folded once; every term is then a plain byte search in it.
    char small[256];
    std::string large;
    char* folded = small;
    const auto n = std::size_t(name.size());
    if (n > sizeof small) {
        large.resize(n);
        folded = large.data();
    }
    foldAscii(name.data(), n, folded);
    const QByteArrayView hay(folded, qsizetype(n));
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        // A folded ASCII name is ASCII: a term that is not cannot occur in it.
        if (!m_keys[i].ascii || !findBytes(hay, m_keys[i].bytes)) {
            tried(i);
            return false;
        }
    }
    return true;
}

bool VOK_NameFilter::matchesFolded(QByteArrayView folded)
{
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        const Key& key = m_keys[i];
        const bool found = key.units.isNull() ? findBytes(folded, key.bytes)
                                              : QString::fromUtf8(folded).contains(key.units);
        if (!found) {
            tried(i);
            return false;
        }
    }
    return true;
}
