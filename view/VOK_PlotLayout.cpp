// The passes over the records run in list order (memory order); the name order only supplies
// each record's row.

#include "view/VOK_PlotLayout.h"

#include "platform/Log.h"
#include "platform/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

VOK_File::Key keyForAxis(int index)
{
    switch (index) {
    case 0:
        return VOK_File::Key::Created;
    case 1:
        return VOK_File::Key::Changed;
    case 2:
        return VOK_File::Key::Size;
    default:
        return VOK_File::Key::None;
    }
}

// Below this the helpers cost more than they save.
constexpr std::size_t ParallelFrom = 65536;

template <typename Part> std::size_t parallelFor(std::size_t n, Part part)
{
    return WorkerPool::shared().parallelFor(n, part, ParallelFrom);
}

// A record's place in the sort: the first six UTF-16 units of its key packed so that
// comparing hi, then mid, compares the keys' beginnings (a name holds no U+0000, so a shorter
// key sorts first as it should), then the rest of the key, then its list index. The key of an
// ASCII name is its stored bytes; that of any other name its composed UTF-16 form, made once.
struct SortItem
{
    quint64 hi = 0;
    std::uint32_t mid = 0;
    std::uint32_t index = 0; // NotAscii set: the key is in the table of composed keys
};
constexpr std::uint32_t NotAscii = 0x80000000u;

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

template <typename Unit> SortItem sortItem(const Unit* u, qsizetype n, std::uint32_t index)
{
    SortItem item;
    item.index = index;
    for (qsizetype i = 0; i < 6; ++i) {
        const quint64 c = i < n ? quint64(std::make_unsigned_t<Unit>(u[i])) : 0;
        if (i < 4)
            item.hi |= c << (16 * (3 - i));
        else
            item.mid |= std::uint32_t(c) << (16 * (5 - i));
    }
    return item;
}

// The composed keys of the names that are not ASCII, by list index, in index order.
struct ComposedKeys
{
    std::vector<std::uint32_t> index;
    std::vector<QString> key;
    const QString& of(std::uint32_t i) const
    {
        return key[std::size_t(std::lower_bound(index.begin(), index.end(), i) - index.begin())];
    }
};

// By UTF-16 code unit, as VOK_File::compareKeys; equal names keep their list order. No two
// items are equal.
struct SortLess
{
    const VOK_FileList* records;
    const ComposedKeys* composed;

    struct Key
    {
        const char* bytes = nullptr;     // an ASCII name's
        const char16_t* units = nullptr; // or a composed key's
        qsizetype size = 0;
        char16_t at(qsizetype i) const
        {
            return bytes ? char16_t(static_cast<unsigned char>(bytes[i])) : units[i];
        }
    };
    Key keyOf(std::uint32_t index) const
    {
        Key k;
        if (index & NotAscii) {
            const QString& s = composed->of(index & ~NotAscii);
            k.units = reinterpret_cast<const char16_t*>(s.utf16());
            k.size = s.size();
        } else if (const VOK_File* f = (*records)[index].get()) {
            const QByteArrayView v = f->nameView();
            k.bytes = v.data();
            k.size = v.size();
        }
        return k;
    }
    bool operator()(const SortItem& a, const SortItem& b) const
    {
        if (a.hi != b.hi)
            return a.hi < b.hi;
        if (a.mid != b.mid)
            return a.mid < b.mid;
        // Equal first six units: both keys are at least that long, or equal.
        const Key ka = keyOf(a.index), kb = keyOf(b.index);
        const qsizetype m = std::min(ka.size, kb.size);
        for (qsizetype i = 6; i < m; ++i) {
            const char16_t ua = ka.at(i), ub = kb.at(i);
            if (ua != ub)
                return ua < ub;
        }
        if (ka.size != kb.size)
            return ka.size < kb.size;
        return (a.index & ~NotAscii) < (b.index & ~NotAscii);
    }
};

// How many of the d first items of the merge of the sorted runs a[0, la) and b[0, lb) come
// from a (the merge path's split at d).
template <typename Less>
std::size_t splitAt(const SortItem* a, std::size_t la, const SortItem* b, std::size_t lb,
                    std::size_t d, const Less& less)
{
    std::size_t lo = d > lb ? d - lb : 0, hi = std::min(d, la);
    while (lo < hi) {
        const std::size_t i = lo + (hi - lo) / 2;
        if (less(b[d - i - 1], a[i]))
            hi = i;
        else
            lo = i + 1;
    }
    return lo;
}

// Merges the sorted runs of items between neighbouring bounds into one, pairs of runs at a
// time, every pair cut into as many pieces as the pool has threads.
template <typename Less>
void mergeRuns(std::vector<SortItem>& items, std::vector<std::size_t> bounds, const Less& less)
{
    std::size_t runs = bounds.size() - 1;
    if (runs < 2)
        return;
    WorkerPool& pool = WorkerPool::shared();
    const std::size_t pieces = pool.threads();
    std::vector<SortItem> other(items.size());
    SortItem* from = items.data();
    SortItem* to = other.data();
    while (runs > 1) {
        const std::size_t pairs = runs / 2;
        pool.run(pairs * pieces, [&](std::size_t task) {
            const std::size_t p = task / pieces, q = task % pieces;
            const std::size_t lo = bounds[2 * p], mid = bounds[2 * p + 1], hi = bounds[2 * p + 2];
            const std::size_t la = mid - lo, lb = hi - mid, len = hi - lo;
            const std::size_t d0 = len * q / pieces, d1 = len * (q + 1) / pieces;
            const SortItem* a = from + lo;
            const SortItem* b = from + mid;
            const std::size_t i0 = splitAt(a, la, b, lb, d0, less);
            const std::size_t i1 = splitAt(a, la, b, lb, d1, less);
            std::merge(a + i0, a + i1, b + (d0 - i0), b + (d1 - i1), to + lo + d0, less);
        });
        // An odd run out goes over as it is.
        std::vector<std::size_t> next;
        for (std::size_t p = 0; p <= pairs; ++p)
            next.push_back(bounds[2 * p]);
        if (runs % 2) {
            std::copy(from + bounds[runs - 1], from + bounds[runs], to + bounds[runs - 1]);
            next.push_back(bounds[runs]);
        }
        bounds = std::move(next);
        runs = bounds.size() - 1;
        std::swap(from, to);
    }
    if (from != items.data())
        items.swap(other);
}

} // namespace

bool VOK_PlotLayout::sameList(const VOK_FileList& records) const
{
    const std::size_t n = records.size();
    if (m_orderedItems.size() != n || m_nameOrder.size() != n ||
        m_orderedStores.size() != records.stores().size() ||
        m_orderedLoose != records.looseRecords())
        return false;
    // A store still held by the list is alive, so one held weakly here is the same one only
    // if it is that store (its address cannot have been reused meanwhile).
    for (std::size_t s = 0; s < m_orderedStores.size(); ++s) {
        const std::weak_ptr<VOK_FileStore>& w = m_orderedStores[s];
        const std::shared_ptr<VOK_FileStore>& h = records.stores()[s];
        if (w.owner_before(h) || h.owner_before(w))
            return false;
    }
    const std::vector<std::uint32_t>& handles = records.handles();
    std::atomic<bool> same{true};
    parallelFor(n, [&](std::size_t from, std::size_t to, std::size_t) {
        if (!std::equal(handles.begin() + std::ptrdiff_t(from),
                        handles.begin() + std::ptrdiff_t(to),
                        m_orderedItems.begin() + std::ptrdiff_t(from)))
            same.store(false, std::memory_order_relaxed);
    });
    return same.load();
}

bool VOK_PlotLayout::isDirty(const VOK_FileList& records, const Inputs& in) const
{
    return m_dirty || !(in == m_inputs) || !sameList(records);
}

void VOK_PlotLayout::sortByName(const VOK_FileList& records)
{
    if (sameList(records))
        return;
    const std::size_t n = records.size();
    ++m_listGeneration;
    m_orderedItems = records.handles();
    m_orderedLoose = records.looseRecords();
    m_orderedStores.assign(records.stores().begin(), records.stores().end());

    // Items are made and chunks sorted on the pool's helpers, which only read the records.
    std::vector<SortItem> items(n);
    WorkerPool& pool = WorkerPool::shared();
    std::vector<ComposedKeys> chunkKeys(pool.threads());
    const std::size_t chunks = parallelFor(n, [&](std::size_t from, std::size_t to, std::size_t c) {
        ComposedKeys& mine = chunkKeys[c];
        for (std::size_t i = from; i < to; ++i) {
            const VOK_File* f = records[i].get();
            const QByteArrayView name = f ? f->nameView() : QByteArrayView();
            if (isAscii(name)) {
                items[i] = sortItem(name.data(), name.size(), std::uint32_t(i));
            } else {
                // Not ASCII (or not UTF-8): compared as its composed UTF-16 form.
                QString key = f->nameKey();
                items[i] = sortItem(reinterpret_cast<const char16_t*>(key.utf16()), key.size(),
                                    std::uint32_t(i) | NotAscii);
                mine.index.push_back(std::uint32_t(i));
                mine.key.push_back(std::move(key));
            }
        }
    });
    // Chunks are index ranges in order, so their keys joined stay in index order.
    ComposedKeys composed;
    for (ComposedKeys& k : chunkKeys) {
        composed.index.insert(composed.index.end(), k.index.begin(), k.index.end());
        composed.key.insert(composed.key.end(), std::make_move_iterator(k.key.begin()),
                            std::make_move_iterator(k.key.end()));
    }
    chunkKeys.clear();
    const SortLess less{&records, &composed};
    std::vector<std::size_t> bounds(chunks + 1);
    for (std::size_t c = 0; c <= chunks; ++c)
        bounds[c] = WorkerPool::chunkBegin(n, c, chunks);
    pool.run(chunks, [&](std::size_t c) {
        std::sort(items.begin() + std::ptrdiff_t(bounds[c]),
                  items.begin() + std::ptrdiff_t(bounds[c + 1]), less);
    });
    mergeRuns(items, std::move(bounds), less);

    m_nameOrder.resize(n);
    m_rank.resize(n);
    parallelFor(n, [&](std::size_t from, std::size_t to, std::size_t) {
        for (std::size_t place = from; place < to; ++place) {
            const std::uint32_t index = items[place].index & ~NotAscii;
            m_nameOrder[place] = index;
            m_rank[index] = std::uint32_t(place);
        }
    });
}

const VOK_PlotLayout::Result& VOK_PlotLayout::layout(const VOK_FileList& records, const Inputs& in,
                                                     const GiveHeight& giveHeight)
{
    sortByName(records);
    m_inputs = in;
    m_dirty = false;
    const std::size_t n = records.size();
    Result r;

    const float xRange = float(double(in.width - float(in.axisPosition)) - 10.0 - 10.0);
    const VOK_File::Key key = keyForAxis(in.axis);
    const bool date = in.axis == 0 || in.axis == 1;

    // Extremes: the first record seeds the minimum, the maximum starts at 0, so the minimum is
    // the smallest value and the maximum the largest or 0; neither depends on the order walked.
    struct Extremes
    {
        float min = 0.0f, max = 0.0f;
        int nearest = -1;
    };
    std::vector<Extremes> parts(WorkerPool::shared().threads());
    const std::size_t chunks =
        parallelFor(n, [&](std::size_t from, std::size_t to, std::size_t chunk) {
            Extremes e;
            for (std::size_t i = from; i < to; ++i) {
                const VOK_File& f = *records[i];
                const float v = float(f.numberForKey(key));
                if (v > e.max)
                    e.max = v;
                if (i == from || v < e.min)
                    e.min = v;
                if (e.nearest < 0 && f.nearest())
                    e.nearest = int(i);
            }
            parts[chunk] = e;
        });
    float minX = 0.0f, maxX = 0.0f;
    for (std::size_t c = 0; c < chunks; ++c) {
        maxX = std::max(maxX, parts[c].max);
        minX = c == 0 ? parts[c].min : std::min(minX, parts[c].min);
        if (r.nearest < 0)
            r.nearest = parts[c].nearest;
    }
    if (maxX == minX)
        maxX += 1.0f;
    r.minXinData = minX;
    r.maxXinData = maxX;

    r.minYinData = n > 0 ? 1.0f : 0.0f;
    r.maxYinData = float(n);
    if (r.maxYinData == r.minYinData)
        r.maxYinData += 1.0f;

    const float L = in.labelSize * in.fontFactor + in.lineSpace;
    const float h = float(double(float(n) * L) + 25.0);
    r.contentHeight = h;
    Log::log("height1: %f", double(h));
    float used = in.visibleHeight > h ? in.visibleHeight : h;
    if (giveHeight)
        used = giveHeight(used, h);
    Log::log("height2: %f", double(used));
    r.height = used;
    const float H = used;

    const float half = in.labelSize * in.dotZoom * 0.5f;
    const float range = maxX - minX;
    const float A = float(in.axisPosition);
    parallelFor(n, [&](std::size_t from, std::size_t to, std::size_t) {
        for (std::size_t j = from; j < to; ++j) {
            VOK_File& f = *records[j];
            float t;
            if (date) {
                const double D = f.numberForKey(key) - double(minX);
                qint64 whole;
                if (D >= double(INT_MAX))
                    whole = INT_MAX;
                else if (D <= double(INT_MIN))
                    whole = INT_MIN;
                else
                    whole = qint64(int(D));
                t = float(std::llabs(whole)) / range;
            } else {
                t = (float(f.numberForKey(key)) - minX) / range;
            }
            // All values on one float of a large magnitude: the guard above left no range.
            if (!std::isfinite(t))
                t = 0.0f;
            float X = t * xRange;
            if (in.flipX)
                X = xRange - X;
            const float x = X + A;

            const float i = float(m_rank[j]);
            const float a = float(double(i * L) + 10.0 + double(half));
            const float b = float(double((float(n) - i) * L) + 10.0 + double(half));
            const float y = in.flipY ? H - a : H - b;
            f.setOrig_x(x);
            f.setX(x);
            f.setOrig_y(y);
            f.setY(y);
        }
    });
    m_result = r;
    return m_result;
}
