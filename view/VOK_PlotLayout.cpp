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

// A record's place in the sort: the first eight UTF-16 units of its key packed so that
// comparing the pair compares the keys' beginnings (a name holds no U+0000, so a shorter key
// sorts first as it should), then the rest of the key, then its list index.
struct SortItem
{
    quint64 hi = 0, lo = 0;
    std::uint32_t index = 0;
};

SortItem sortItem(const QString& key, std::uint32_t index)
{
    SortItem item;
    item.index = index;
    const qsizetype n = key.size();
    const char16_t* u = reinterpret_cast<const char16_t*>(key.utf16());
    for (qsizetype i = 0; i < 8; ++i) {
        const quint64 c = i < n ? quint64(u[i]) : 0;
        (i < 4 ? item.hi : item.lo) |= c << (16 * (3 - (i & 3)));
    }
    return item;
}

// By UTF-16 code unit, as VOK_File::compareKeys; equal names keep their list order. No two
// items are equal.
struct SortLess
{
    const std::vector<QString>* keys;
    bool operator()(const SortItem& a, const SortItem& b) const
    {
        if (a.hi != b.hi)
            return a.hi < b.hi;
        if (a.lo != b.lo)
            return a.lo < b.lo;
        const QString& ka = (*keys)[a.index];
        const QString& kb = (*keys)[b.index];
        // Equal first eight units: both keys are at least that long, or equal.
        const qsizetype na = ka.size(), nb = kb.size(), m = std::min(na, nb);
        const char16_t* pa = reinterpret_cast<const char16_t*>(ka.utf16());
        const char16_t* pb = reinterpret_cast<const char16_t*>(kb.utf16());
        for (qsizetype i = 8; i < m; ++i)
            if (pa[i] != pb[i])
                return pa[i] < pb[i];
        if (na != nb)
            return na < nb;
        return a.index < b.index;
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
    if (m_orderedFor.size() != n || m_nameOrder.size() != n)
        return false;
    std::atomic<bool> same{true};
    parallelFor(n, [&](std::size_t from, std::size_t to, std::size_t) {
        for (std::size_t i = from; i < to; ++i)
            if (m_orderedFor[i] != records[i].get()) {
                same.store(false, std::memory_order_relaxed);
                return;
            }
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
    m_orderedFor.resize(n);

    // Keys are made and chunks sorted on the pool's helpers, which only read the records.
    std::vector<QString> keys(n);
    std::vector<SortItem> items(n);
    const SortLess less{&keys};
    const std::size_t chunks = parallelFor(n, [&](std::size_t from, std::size_t to, std::size_t) {
        for (std::size_t i = from; i < to; ++i) {
            m_orderedFor[i] = records[i].get();
            keys[i] = records[i]->nameKey();
            items[i] = sortItem(keys[i], std::uint32_t(i));
        }
        std::sort(items.begin() + std::ptrdiff_t(from), items.begin() + std::ptrdiff_t(to), less);
    });
    std::vector<std::size_t> bounds(chunks + 1);
    for (std::size_t c = 0; c <= chunks; ++c)
        bounds[c] = WorkerPool::chunkBegin(n, c, chunks);
    mergeRuns(items, std::move(bounds), less);

    m_nameOrder.resize(n);
    m_rank.resize(n);
    parallelFor(n, [&](std::size_t from, std::size_t to, std::size_t) {
        for (std::size_t place = from; place < to; ++place) {
            m_nameOrder[place] = items[place].index;
            m_rank[items[place].index] = std::uint32_t(place);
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
