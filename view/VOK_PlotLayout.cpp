// The passes over the records run in list order (memory order); the name order only supplies
// each record's row.

#include "view/VOK_PlotLayout.h"

#include "view/VOK_NameOrder.h"

#include "platform/Log.h"
#include "platform/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

// Below this the helpers cost more than they save.
constexpr std::size_t ParallelFrom = 65536;

template <typename Part> std::size_t parallelFor(std::size_t n, Part part)
{
    return WorkerPool::shared().parallelFor(n, part, ParallelFrom);
}

// Set bits; std::popcount is a library call where the instruction is not assumed.
std::uint32_t ones(std::uint64_t v)
{
    v -= (v >> 1) & 0x5555555555555555u;
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return std::uint32_t((v * 0x0101010101010101u) >> 56);
}

bool sameStore(const std::weak_ptr<VOK_FileStore>& w, const std::shared_ptr<VOK_FileStore>& h)
{
    return !w.owner_before(h) && !h.owner_before(w);
}

} // namespace

bool VOK_PlotLayout::sameList(const VOK_FileList& records) const
{
    const std::size_t n = records.size();
    if (!m_orderedItems || m_orderedItems->size() != n || m_nameOrder.size() != n ||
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
    if (&handles == m_orderedItems.get())
        return true; // a copy of the list: the handles it shares never change
    std::atomic<bool> same{true};
    parallelFor(n, [&](std::size_t from, std::size_t to, std::size_t) {
        if (!std::equal(handles.begin() + std::ptrdiff_t(from),
                        handles.begin() + std::ptrdiff_t(to),
                        m_orderedItems->begin() + std::ptrdiff_t(from)))
            same.store(false, std::memory_order_relaxed);
    });
    return same.load();
}

bool VOK_PlotLayout::isDirty(const VOK_FileList& records, const Inputs& in) const
{
    return m_dirty || !(in == m_inputs) || !sameList(records);
}

bool VOK_PlotLayout::keptInOrder(const VOK_FileList& records,
                                 std::vector<std::uint32_t>& kept) const
{
    using List = VOK_FileList;
    const std::size_t n = records.size(), old = m_rank.size();
    // Handles below LooseHandle name the same records only in lists that begin with the same
    // store.
    if (old == 0 || n == 0 || !m_orderedItems || old != m_orderedItems->size() ||
        m_orderedStores.empty() || records.stores().empty() ||
        !sameStore(m_orderedStores[0], records.stores()[0]))
        return false;
    // Loose records are matched by address, which names the same record only in a store that
    // both lists hold (a store held weakly here cannot have been replaced at its address).
    std::unordered_set<const VOK_FileStore*> bothHold;
    if (!records.looseRecords().empty() && !m_orderedLoose.empty()) {
        const std::set<std::weak_ptr<VOK_FileStore>, std::owner_less<>> held(
            m_orderedStores.begin(), m_orderedStores.end());
        for (const std::shared_ptr<VOK_FileStore>& s : records.stores())
            if (held.count(s))
                bothHold.insert(s.get());
    }
    constexpr std::uint32_t None = ~0u;
    // The last list's index of every record of the first store, and of its loose records.
    std::vector<std::uint32_t> oldIndex(records.stores()[0]->count(), None);
    std::unordered_map<const VOK_File*, std::uint32_t> oldLoose;
    const std::vector<std::uint32_t>& before = *m_orderedItems;
    for (std::size_t i = 0; i < old; ++i) {
        const std::uint32_t h = before[i];
        if (h < List::LooseHandle) {
            if (h < oldIndex.size())
                oldIndex[h] = std::uint32_t(i);
        } else if (h != List::EmptyHandle && !bothHold.empty()) {
            oldLoose.emplace(m_orderedLoose[h - List::LooseHandle], std::uint32_t(i));
        }
    }
    // Kept records must keep their order in the list, or equal names would not be in list
    // order; each is then put at its last place.
    std::vector<std::uint32_t> atPlace(old, None);
    const std::vector<std::uint32_t>& handles = records.handles();
    std::size_t keptCount = 0;
    std::int64_t last = -1;
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint32_t h = handles[j];
        std::uint32_t o = None;
        if (h < List::LooseHandle) {
            o = h < oldIndex.size() ? oldIndex[h] : None;
        } else if (h != List::EmptyHandle && !oldLoose.empty()) {
            const VOK_File* f = records.looseRecords()[h - List::LooseHandle];
            const auto it = oldLoose.find(f);
            if (it != oldLoose.end() && bothHold.count(f->store()))
                o = it->second;
        }
        if (o == None)
            continue;
        if (std::int64_t(o) <= last)
            return false;
        last = o;
        atPlace[m_rank[o]] = std::uint32_t(j);
        ++keptCount;
    }
    // Many new records: a whole sort costs less than merging them in one by one.
    if ((n - keptCount) * 8 > n)
        return false;
    kept.clear();
    kept.reserve(keptCount);
    for (const std::uint32_t j : atPlace)
        if (j != None)
            kept.push_back(j);
    return true;
}

namespace {

// A narrowed list holds records of the last one in its order: its name order is the last one
// without the others. The extremes pass finds each record in the last list, by a walk that starts
// at a binary search for its chunk's first handle and skips the handles below it eight at a time
// (lists are in store order as scanned and filtered; in a list that is not, the walk may miss a
// record, and the list is sorted or merged instead), and marks the record's last sorted place.
// The positions pass gives each record the number of marked places before its last one.
struct Narrowing
{
    bool on = false;
    const std::uint32_t* before = nullptr;   // the last list's handles
    const std::uint32_t* lastRank = nullptr; // its ranks
    std::size_t old = 0;                     // its size
    // Per record of the list, its last place, then its new one: in the name order's storage,
    // which nothing reads meanwhile (a list that turns out not to be a narrowing is sorted
    // afresh or merged).
    std::uint32_t* place = nullptr;
    std::vector<std::uint8_t> marked; // per last place
    struct Found
    {
        bool ok = true;
        std::size_t first = 0, last = 0; // indices in the last list, of a chunk that has any
    };
    std::vector<Found> found; // per chunk
    std::vector<std::uint64_t> bits;
    std::vector<std::uint32_t> marksBefore; // per word of bits

    // The records [from, to) of the list of handles, chunk c.
    void find(const std::uint32_t* handles, std::size_t from, std::size_t to, std::size_t c)
    {
        Found& mine = found[c];
        if (from == to)
            return;
        std::size_t o = 0, hi = old;
        while (o < hi) {
            const std::size_t m = o + (hi - o) / 2;
            if (before[m] < handles[from])
                o = m + 1;
            else
                hi = m;
        }
        mine.first = o;
        for (std::size_t j = from; j < to; ++j) {
            const std::uint32_t h = handles[j];
            // Counted, not branched on: how far to skip is different for every record.
            for (unsigned below = 8; below == 8 && o + 8 <= old; o += below) {
                below = 0;
                for (unsigned k = 0; k < 8; ++k)
                    below += unsigned(before[o + k] < h);
            }
            while (o < old && before[o] < h)
                ++o;
            if (h >= VOK_FileList::LooseHandle || o == old || before[o] != h) {
                mine.ok = false;
                return;
            }
            place[j] = lastRank[o];
            // Only a list that holds a record twice marks a place twice; it is found below.
            std::atomic_ref<std::uint8_t>(marked[place[j]]).store(1, std::memory_order_relaxed);
            ++o;
        }
        mine.last = o - 1;
    }

    // Once every chunk is done: whether every record was found, at rising indices, each chunk's
    // after those of the chunk before, so each is a distinct record of the last list, in the
    // same order. Then counts the marks.
    bool foundInOrder(std::size_t chunks)
    {
        for (std::size_t c = 0; c < chunks; ++c) {
            if (!found[c].ok || (c > 0 && found[c].first <= found[c - 1].last))
                return false;
        }
        // On this thread: a pool run would cost more than the eight marks at a time that a
        // product gathers into its top byte.
        const std::size_t words = (old + 63) / 64;
        bits.resize(words);
        marksBefore.resize(words + 1);
        marksBefore[0] = 0;
        for (std::size_t w = 0; w < words; ++w) {
            const std::size_t end = std::min(old, (w + 1) * 64);
            std::uint64_t word = 0;
            std::size_t p = w * 64;
            for (; p + 8 <= end; p += 8) {
                std::uint64_t eight;
                std::memcpy(&eight, marked.data() + p, 8);
                word |= ((eight * 0x0102040810204080u) >> 56) << (p % 64);
            }
            for (; p < end; ++p)
                word |= std::uint64_t(marked[p]) << (p % 64);
            bits[w] = word;
            marksBefore[w + 1] = marksBefore[w] + ones(word);
        }
        return true;
    }

    // Record j's new place.
    std::uint32_t placeOf(std::size_t j) const
    {
        const std::uint32_t p = place[j];
        const std::uint64_t below = (std::uint64_t(1) << (p % 64)) - 1;
        return marksBefore[p / 64] + ones(bits[p / 64] & below);
    }
};

} // namespace

void VOK_PlotLayout::sortByName(const VOK_FileList& records)
{
    const std::size_t n = records.size();
    std::vector<std::uint32_t> kept;
    m_merged = keptInOrder(records, kept);
    if (m_merged)
        m_nameOrder = VOK_NameOrder::merged(records, kept);
    else
        m_nameOrder = VOK_NameOrder::sorted(records);
    m_rank.resize(n);
    parallelFor(n, [&](std::size_t from, std::size_t to, std::size_t) {
        for (std::size_t place = from; place < to; ++place)
            m_rank[m_nameOrder[place]] = std::uint32_t(place);
    });
}

const VOK_PlotLayout::Result& VOK_PlotLayout::layout(const VOK_FileList& records, const Inputs& in,
                                                     const GiveHeight& giveHeight)
{
    const std::size_t n = records.size();
    Result r;
    m_inputs = in;
    m_dirty = false;
    // The height depends on the number of records alone. It is given first, before anything
    // of this layout is made: what giving it calls may lay the list out itself (the plot's
    // resize does), and then finds it is the last one.
    const float L = in.labelSize * in.fontFactor + in.lineSpace;
    const float h = float(double(float(n) * L) + 25.0 + double(in.bottomReserve));
    r.contentHeight = h;
    Log::log("height1: %f", double(h));
    float used = in.visibleHeight > h ? in.visibleHeight : h;
    if (giveHeight)
        used = giveHeight(used, h);
    Log::log("height2: %f", double(used));
    r.height = used;
    const float H = used;

    const bool newList = !sameList(records);
    Narrowing narrowing;
    if (newList) {
        ++m_listGeneration;
        const std::size_t old = m_rank.size();
        narrowing.on = m_orderedItems && m_orderedItems->size() == old &&
                       m_nameOrder.size() == old && n <= old && !m_orderedStores.empty() &&
                       (n == 0 || (!records.stores().empty() &&
                                   sameStore(m_orderedStores[0], records.stores()[0])));
        if (narrowing.on) {
            narrowing.before = m_orderedItems->data();
            narrowing.lastRank = m_rank.data();
            narrowing.old = old;
            narrowing.place = m_nameOrder.data();
            narrowing.marked.assign(old, 0);
            narrowing.found.resize(WorkerPool::shared().threads());
        }
    }

    const float xRange = float(double(in.width - float(in.axisPosition)) - 10.0 - 10.0);
    const VOK_File::Key key = VOK_File::keyForAxis(in.axis);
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
            if (narrowing.on)
                narrowing.find(records.handles().data(), from, to, chunk);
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
    if (newList) {
        m_merged = narrowing.on = narrowing.on && narrowing.foundInOrder(chunks);
        if (!narrowing.on)
            sortByName(records);
        m_orderedItems = records.sharedHandles();
        m_orderedLoose = records.looseRecords();
        m_orderedStores.assign(records.stores().begin(), records.stores().end());
    }
    if (in.spanGiven) {
        minX = in.spanMin;
        maxX = in.spanMax;
    }
    if (maxX == minX)
        maxX += 1.0f;
    r.minXinData = minX;
    r.maxXinData = maxX;

    r.minYinData = n > 0 ? 1.0f : 0.0f;
    r.maxYinData = float(n);
    if (r.maxYinData == r.minYinData)
        r.maxYinData += 1.0f;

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

            std::uint32_t place;
            if (narrowing.on) {
                place = narrowing.placeOf(j);
                narrowing.place[j] = place;
                m_rank[place] = std::uint32_t(j); // the new name order, over the last ranks
            } else {
                place = m_rank[j];
            }
            const float i = float(place);
            const float a = float(double(i * L) + 10.0 + double(half));
            const float b = float(double((float(n) - i) * L) + 10.0 + double(half));
            const float y = in.flipY ? H - a : H - b;
            f.setOrig_x(x);
            f.setX(x);
            f.setOrig_y(y);
            f.setY(y);
        }
    });
    if (narrowing.on) {
        m_nameOrder.swap(m_rank);
        m_nameOrder.resize(n);
        m_rank.resize(n);
    }
    m_result = r;
    return m_result;
}
