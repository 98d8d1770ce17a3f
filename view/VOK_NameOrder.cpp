// Names are compared as strings of bytes that order as their UTF-16 keys. A sort item carries
// 12 bytes of its key from some offset; items are sorted by those, and every run of items that
// share them is sorted again by the next 12 bytes, and so on: a key is read once a round, not
// once a comparison, and most names are told apart by their first 12 bytes. Items are sorted in
// place, by their bytes, so that a sort needs no second array of them.

#include "view/VOK_NameOrder.h"

#include "platform/WorkerPool.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// Below this the helpers cost more than they save.
constexpr std::size_t ParallelFrom = 65536;
constexpr qsizetype Window = 12;

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// A unit below U+0080 is its own byte, any other three bytes from 0x80 up: byte order is unit
// order, and the key of an ASCII name is its stored bytes.
QByteArray encoded(const QString& key)
{
    QByteArray out;
    out.reserve(key.size() * 3);
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out.append(char(u));
        } else {
            out.append(char(0x80 | (u >> 12)));
            out.append(char(0x40 | ((u >> 6) & 0x3f)));
            out.append(char(0x40 | (u & 0x3f)));
        }
    }
    return out;
}

// A record's key: its stored bytes when they are ASCII, else (not ASCII, or not UTF-8) its
// composed UTF-16 form encoded, made into own.
QByteArrayView keyOf(const VOK_File* f, QByteArray& own)
{
    if (!f)
        return {};
    const QByteArrayView name = f->nameView();
    if (isAscii(name))
        return name;
    own = encoded(f->nameKey());
    return own;
}

int compareKeys(QByteArrayView a, QByteArrayView b)
{
    const std::size_t m = std::size_t(std::min(a.size(), b.size()));
    if (const int c = m ? std::memcmp(a.data(), b.data(), m) : 0)
        return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The keys of the records being sorted: those that are not ASCII are made once, the others
// read from the store.
struct Keys
{
    const VOK_FileList* records = nullptr;
    std::vector<std::uint32_t> index; // ascending
    std::vector<QByteArray> key;

    // Record i's key, made and kept if it is not ASCII; calls in ascending i.
    QByteArrayView note(std::uint32_t i, const VOK_File* f)
    {
        QByteArray own;
        const QByteArrayView k = keyOf(f, own);
        if (own.isNull())
            return k;
        index.push_back(i);
        key.push_back(std::move(own));
        return key.back();
    }
    QByteArrayView of(std::uint32_t i) const
    {
        if (!index.empty()) {
            const auto it = std::lower_bound(index.begin(), index.end(), i);
            if (it != index.end() && *it == i)
                return key[std::size_t(it - index.begin())];
        }
        const VOK_File* f = (*records)[i].get();
        return f ? f->nameView() : QByteArrayView();
    }
    // Keys of later indices.
    void append(Keys&& more)
    {
        index.insert(index.end(), more.index.begin(), more.index.end());
        key.insert(key.end(), std::make_move_iterator(more.key.begin()),
                   std::make_move_iterator(more.key.end()));
    }
};

// Bytes [off, off + 12) of a key, the first the most significant, 0 past its end; its index.
struct SortItem
{
    quint64 hi;
    std::uint32_t lo;
    std::uint32_t index;
};

SortItem itemAt(QByteArrayView key, qsizetype off, std::uint32_t index)
{
    unsigned char b[Window] = {};
    if (key.size() > off)
        std::memcpy(b, key.data() + off, std::size_t(std::min(key.size() - off, Window)));
    return SortItem{qFromBigEndian<quint64>(b), qFromBigEndian<std::uint32_t>(b + 8), index};
}

bool sameWindow(const SortItem& a, const SortItem& b)
{
    return a.hi == b.hi && a.lo == b.lo;
}

struct Less
{
    bool operator()(const SortItem& a, const SortItem& b) const
    {
        if (a.hi != b.hi)
            return a.hi < b.hi;
        if (a.lo != b.lo)
            return a.lo < b.lo;
        return a.index < b.index;
    }
};

// Byte b of an item's window and then its index, the most significant first.
unsigned byteAt(const SortItem& s, int b)
{
    if (b < 8)
        return unsigned(s.hi >> (56 - 8 * b)) & 0xffu;
    if (b < 12)
        return (s.lo >> (24 - 8 * (b - 8))) & 0xffu;
    return (s.index >> (24 - 8 * (b - 12))) & 0xffu;
}
constexpr int KeyBytes = 16;

// A part of the items that shares the bytes before byte.
struct Part
{
    SortItem* items;
    std::size_t n;
    int byte;
};

// How many of items[0, n) have each value of byte b, counted on the pool.
using Counts = std::array<std::size_t, 256>;
Counts countBytes(const SortItem* items, std::size_t n, int b)
{
    WorkerPool& pool = WorkerPool::shared();
    std::vector<Counts> parts(pool.threads(), Counts{});
    const std::size_t chunks = pool.parallelFor(
        n,
        [&](std::size_t from, std::size_t to, std::size_t c) {
            Counts& mine = parts[c];
            for (std::size_t i = from; i < to; ++i)
                ++mine[byteAt(items[i], b)];
        },
        ParallelFrom);
    Counts total{};
    for (std::size_t c = 0; c < chunks; ++c)
        for (std::size_t v = 0; v < 256; ++v)
            total[v] += parts[c][v];
    return total;
}

// Moves every item of p to the part of its byte p.byte, in place (each item goes straight to
// its part, the one it displaces on from there), and hands every part with more than one item
// to more.
template <typename More> void distribute(const Part& p, const Counts& counts, More more)
{
    std::array<std::size_t, 257> start;
    start[0] = 0;
    for (std::size_t v = 0; v < 256; ++v)
        start[v + 1] = start[v] + counts[v];
    std::array<std::size_t, 256> next;
    std::copy(start.begin(), start.end() - 1, next.begin());
    for (unsigned v = 0; v < 256; ++v) {
        while (next[v] < start[v + 1]) {
            SortItem item = p.items[next[v]];
            for (unsigned d = byteAt(item, p.byte); d != v; d = byteAt(item, p.byte))
                std::swap(item, p.items[next[d]++]);
            p.items[next[v]++] = item;
        }
    }
    for (std::size_t v = 0; v < 256; ++v)
        if (counts[v] > 1)
            more(Part{p.items + start[v], counts[v], p.byte + 1});
}

constexpr std::size_t ComparedBelow = 64;

// Sorts p on this thread.
void sortPart(Part p)
{
    while (p.n >= ComparedBelow && p.byte < KeyBytes) {
        Counts counts{};
        for (std::size_t i = 0; i < p.n; ++i)
            ++counts[byteAt(p.items[i], p.byte)];
        if (counts[byteAt(p.items[0], p.byte)] == p.n) {
            ++p.byte; // every item has that byte: nothing moves
            continue;
        }
        distribute(p, counts, sortPart);
        return;
    }
    if (p.n < ComparedBelow)
        std::sort(p.items, p.items + p.n, Less());
}

// Sorts items[0, n) by window, then index, in place: distributed by their bytes, the most
// significant first; parts of many items are distributed one after another, each counted on the
// pool, the others sorted at once on the pool.
void sortItems(SortItem* items, std::size_t n)
{
    if (n < ParallelFrom) {
        sortPart(Part{items, n, 0});
        return;
    }
    std::vector<Part> large{Part{items, n, 0}}, small;
    const auto more = [&](const Part& p) { (p.n >= ParallelFrom ? large : small).push_back(p); };
    while (!large.empty()) {
        Part p = large.back();
        large.pop_back();
        if (p.byte == KeyBytes)
            continue;
        const Counts counts = countBytes(p.items, p.n, p.byte);
        if (counts[byteAt(p.items[0], p.byte)] == p.n) {
            large.push_back(Part{p.items, p.n, p.byte + 1});
            continue;
        }
        distribute(p, counts, more);
    }
    WorkerPool::shared().run(small.size(), [&](std::size_t i) { sortPart(small[i]); });
}

void refineRuns(SortItem* items, std::size_t n, qsizetype off, const Keys& keys);

// items[0, n), sorted, share their keys' bytes before off: sorts them by the bytes from off on.
void refine(SortItem* items, std::size_t n, qsizetype off, const Keys& keys)
{
    qsizetype shortest = -1, longest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const QByteArrayView key = keys.of(items[i].index);
        shortest = shortest < 0 ? key.size() : std::min(shortest, key.size());
        longest = std::max(longest, key.size());
        items[i] = itemAt(key, off, items[i].index);
    }
    if (longest <= off) {
        // Every key ended: equal keys are in list order already; else they differ by trailing
        // U+0000 units, and the shorter comes first.
        if (shortest == longest)
            return;
        for (std::size_t i = 0; i < n; ++i)
            items[i].hi = quint64(keys.of(items[i].index).size());
        std::sort(items, items + n, Less());
        return;
    }
    sortItems(items, n);
    refineRuns(items, n, off, keys);
}

// Sorts again, by the bytes that follow, every run of items[0, n) (sorted) that share their
// window at off.
void refineRuns(SortItem* items, std::size_t n, qsizetype off, const Keys& keys)
{
    using Run = std::pair<std::size_t, std::size_t>;
    WorkerPool& pool = WorkerPool::shared();
    std::vector<std::vector<Run>> parts(pool.threads());
    const std::size_t chunks =
        pool.parallelFor(n, [&](std::size_t from, std::size_t to, std::size_t c) {
            std::size_t p = from;
            // A run that begins in the chunk before is that chunk's.
            while (p < to && p > 0 && sameWindow(items[p - 1], items[p]))
                ++p;
            while (p < to) {
                std::size_t q = p + 1;
                while (q < n && sameWindow(items[p], items[q]))
                    ++q;
                if (q - p > 1)
                    parts[c].emplace_back(p, q);
                p = q;
            }
        });
    std::vector<Run> small;
    for (std::size_t c = 0; c < chunks; ++c)
        for (const Run& r : parts[c]) {
            // A long run takes the pool for itself; short ones share it.
            if (r.second - r.first >= ParallelFrom)
                refine(items + r.first, r.second - r.first, off + Window, keys);
            else
                small.push_back(r);
        }
    constexpr std::size_t RunsPerTask = 64;
    pool.run((small.size() + RunsPerTask - 1) / RunsPerTask, [&](std::size_t t) {
        const std::size_t end = std::min(small.size(), (t + 1) * RunsPerTask);
        for (std::size_t i = t * RunsPerTask; i < end; ++i)
            refine(items + small[i].first, small[i].second - small[i].first, off + Window, keys);
    });
}

// Sorts items, whose windows at 0 are made, by their keys, then index.
void sortByKeys(SortItem* items, std::size_t n, const Keys& keys)
{
    sortItems(items, n);
    refineRuns(items, n, 0, keys);
}

} // namespace

std::vector<std::uint32_t> VOK_NameOrder::sorted(const VOK_FileList& records)
{
    const std::size_t n = records.size();
    const auto items = std::make_unique_for_overwrite<SortItem[]>(n);
    WorkerPool& pool = WorkerPool::shared();
    std::vector<Keys> parts(pool.threads());
    const std::size_t chunks =
        pool.parallelFor(n, [&](std::size_t from, std::size_t to, std::size_t c) {
            Keys& mine = parts[c];
            for (std::size_t i = from; i < to; ++i) {
                const QByteArrayView key = mine.note(std::uint32_t(i), records[i].get());
                items[i] = itemAt(key, 0, std::uint32_t(i));
            }
        });
    // Chunks are index ranges in order, so their keys joined stay in index order.
    Keys keys;
    keys.records = &records;
    for (std::size_t c = 0; c < chunks; ++c)
        keys.append(std::move(parts[c]));
    parts.clear();
    sortByKeys(items.get(), n, keys);

    std::vector<std::uint32_t> order(n);
    pool.parallelFor(n, [&](std::size_t from, std::size_t to, std::size_t) {
        for (std::size_t place = from; place < to; ++place)
            order[place] = items[place].index;
    });
    return order;
}

std::vector<std::uint32_t> VOK_NameOrder::merged(const VOK_FileList& records,
                                                 const std::vector<std::uint32_t>& kept)
{
    const std::size_t n = records.size();
    std::vector<bool> isKept(n);
    for (const std::uint32_t i : kept)
        isKept[i] = true;
    Keys keys;
    keys.records = &records;
    std::vector<SortItem> added;
    added.reserve(n - kept.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (isKept[i])
            continue;
        const QByteArrayView key = keys.note(std::uint32_t(i), records[i].get());
        added.push_back(itemAt(key, 0, std::uint32_t(i)));
    }
    sortByKeys(added.data(), added.size(), keys);

    // Each new record goes before the first kept one that sorts after it; the kept ones are
    // found by galloping from the last place, so few new records cost few comparisons.
    QByteArray own;
    const auto keptBefore = [&](std::uint32_t k, std::uint32_t i, QByteArrayView key) {
        const int c = compareKeys(keyOf(records[k].get(), own), key);
        return c < 0 || (c == 0 && k < i);
    };
    std::vector<std::uint32_t> order;
    order.reserve(n);
    std::size_t q = 0;
    for (const SortItem& a : added) {
        const QByteArrayView key = keys.of(a.index);
        std::size_t step = 1, lo = q, hi = q;
        while (hi < kept.size() && keptBefore(kept[hi], a.index, key)) {
            lo = hi + 1;
            hi = std::min(kept.size(), hi + step);
            step *= 2;
        }
        // kept[q, lo) sort before a, kept[hi] (if any) after it.
        while (lo < hi) {
            const std::size_t m = lo + (hi - lo) / 2;
            if (keptBefore(kept[m], a.index, key))
                lo = m + 1;
            else
                hi = m;
        }
        order.insert(order.end(), kept.begin() + std::ptrdiff_t(q),
                     kept.begin() + std::ptrdiff_t(lo));
        order.push_back(a.index);
        q = lo;
    }
    order.insert(order.end(), kept.begin() + std::ptrdiff_t(q), kept.end());
    return order;
}
