#include "view/VOK_AnimationEngine.h"

#include "platform/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

constexpr std::uint32_t NegativeZero = 0x80000000u;
// Below this the pool's helpers cost more than they save.
constexpr std::size_t ParallelFrom = 65536;
constexpr std::size_t Ahead = 16;
constexpr std::size_t MostChunks = 64;

// Cuts [0, n) into many short chunks, each taken by whichever thread of the pool is free, so
// that a helper the machine does not run at once holds up only its own chunk. Returns the
// number of chunks, at most MostChunks.
template <typename Part> std::size_t inChunks(std::size_t n, Part&& part)
{
    const std::size_t chunks = n < ParallelFrom ? 1 : std::min(MostChunks, n / 16384);
    WorkerPool::shared().run(chunks, [&](std::size_t c) {
        part(WorkerPool::chunkBegin(n, c, chunks), WorkerPool::chunkBegin(n, c + 1, chunks), c);
    });
    return chunks;
}
// Below this every distance is a whole float, so comparing a distance with the held integer is
// comparing their truncations.
constexpr double ExactDistances = 16777216.0;

std::uint32_t bits(float v)
{
    return std::bit_cast<std::uint32_t>(v);
}

// The held integer of the nearest search: NaN and distances of 2^31 and more hold the largest.
int heldDistance(float d)
{
    if (!(d < 2147483648.0f))
        return INT_MAX;
    return int(d);
}

float distance(const VOK_File& r, float py)
{
    const float diff = r.y() - py;
    return std::sqrt(diff * diff);
}

} // namespace

namespace VOK_Animation {

std::int32_t truncate(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483648.0f)
        return INT_MAX;
    if (v <= -2147483648.0f)
        return INT_MIN;
    return std::int32_t(v);
}

void step(VOK_File& r, float py, bool mouseOver, double magnet, const float* gauss, int gaussCount)
{
    const float y = r.y();
    const float origY = r.orig_y();
    const std::int32_t dy = truncate(py - y);
    std::int64_t d = std::llabs(std::int64_t(dy));
    if (d >= gaussCount || !mouseOver)
        d = 0;
    const float g = gaussCount > 0 ? gauss[d] : 0.0f;
    const float push = float(dy) * g;
    const float offset = origY - y;
    const double T = double(origY) - double(push) * magnet - double(offset) / 1.2;
    const float force = float(double(r.force_y()) + (T - double(y)) / 30.0);
    r.setForce_y(force);
    r.setY(float(T + double(force)));
}

int nearest(const VOK_FileList& files, const Frame& f)
{
    const std::size_t n = files.size();
    int best = 0;
    int held = 0;
    for (std::size_t i = 0; i < n; ++i) {
        VOK_File& r = *files[i];
        const float d = distance(r, f.py);
        if (i == 0) {
            held = heldDistance(d);
        } else if (d < float(held)) {
            best = int(i);
            held = heldDistance(d);
        }
        r.setNearest(0);
    }
    const bool inside = f.px >= 0 && f.px < f.width && f.py >= 0 && f.py < f.height;
    if (n > 0 && inside)
        files[std::size_t(best)]->setNearest(1);
    return best;
}

Result plainFrame(const VOK_FileList& files, const Frame& f)
{
    Result out;
    if (files.empty())
        return out;
    if (f.searchNearest) {
        out.infoIndex = nearest(files, f);
        out.flagged = files[std::size_t(out.infoIndex)]->nearest() ? out.infoIndex : -1;
    }
    if (f.lock)
        return out;
    for (const VOK_FileRef r : files) {
        const float before = r->y();
        step(*r, f.py, f.mouseOver, f.magnet, f.gauss, f.gaussCount);
        out.noteMove(before, r->y());
        out.displacement = std::max(out.displacement, std::fabs(r->y() - r->orig_y()));
    }
    return out;
}

} // namespace VOK_Animation

using namespace VOK_Animation;

VOK_AnimationEngine::State VOK_AnimationEngine::stateOf(const VOK_File& r)
{
    const float o = r.orig_y(), y = r.y(), force = r.force_y();
    // Unpushed, such a record steps to T = orig_y exactly, keeps its velocity and lands on
    // float(orig_y + force_y) = orig_y again. -0 is left out: subtracting a zero push from it
    // or adding +0 to it changes its sign bit.
    if (std::isfinite(o) && bits(o) != NegativeZero && bits(y) == bits(o)) {
        if (bits(force) == 0)
            return Rest;
        if (std::isfinite(force) && bits(force) != NegativeZero &&
            bits(float(double(o) + double(force))) == bits(o))
            return Frozen;
    }
    return Active;
}

void VOK_AnimationEngine::classify(std::uint32_t index, const VOK_File& r)
{
    const State s = stateOf(r);
    std::uint8_t& state = m_state[index];
    if (s == Active && state != Active)
        m_active.push_back(index);
    else if (s == Frozen && state != Frozen)
        m_frozen.push_back(index);
    state = s;
}

bool VOK_AnimationEngine::fastPathHolds(const std::vector<std::uint32_t>& order,
                                        const float* heights, std::size_t n)
{
    if (order.size() != n || order[0] >= n || order[n - 1] >= n)
        return false;
    WorkerPool& pool = WorkerPool::shared();
    // Every rest height, read along the order, finite and monotonic.
    m_ascending = heights[order[0]] <= heights[order[n - 1]];
    std::atomic<bool> holds{true}, strict{true};
    inChunks(n, [&](std::size_t from, std::size_t to, std::size_t) {
        float before = 0;
        bool rising = true;
        for (std::size_t place = from > 0 ? from - 1 : 0; place < to; ++place) {
            const std::uint32_t i = order[place];
            if (i >= n) {
                holds.store(false, std::memory_order_relaxed);
                return;
            }
            // The reads are scattered: ask for some ahead.
            if (place + Ahead < to && order[place + Ahead] < n)
                __builtin_prefetch(heights + order[place + Ahead]);
            const float h = heights[i];
            if (!std::isfinite(h) ||
                (place > 0 && place >= from && !(m_ascending ? before <= h : before >= h))) {
                holds.store(false, std::memory_order_relaxed);
                return;
            }
            rising = rising && (place < from || place == 0 || before != h);
            before = h;
        }
        if (!rising)
            strict.store(false, std::memory_order_relaxed);
    });
    if (!holds.load())
        return false;
    // Heights that never repeat along the order cannot belong to a record listed twice.
    if (strict.load())
        return true;
    // Else every record must be listed once: n places, none twice. Each part marks the indices
    // of its own range, so that no two threads write to the same words.
    const std::size_t parts = n < ParallelFrom ? 1 : pool.threads();
    pool.run(parts, [&](std::size_t part) {
        const std::size_t lo = WorkerPool::chunkBegin(n, part, parts);
        const std::size_t hi = WorkerPool::chunkBegin(n, part + 1, parts);
        std::vector<std::uint64_t> seen((hi - lo + 63) / 64);
        for (const std::uint32_t i : order) {
            if (i < lo || i >= hi)
                continue;
            std::uint64_t& word = seen[(i - lo) / 64];
            const std::uint64_t bit = std::uint64_t(1) << ((i - lo) % 64);
            if (word & bit) {
                holds.store(false, std::memory_order_relaxed);
                return;
            }
            word |= bit;
        }
    });
    return holds.load();
}

Result VOK_AnimationEngine::rebuild(const VOK_FileList& files,
                                    const std::vector<std::uint32_t>& order, const Frame& f)
{
    const std::size_t n = files.size();

    // One pass in list order, so the records are read in memory order, in chunks on the pool:
    // the nearest search (the first record with the smallest held distance) and every state
    // before this frame's step.
    struct Part
    {
        int best = 0, held = 0;
        std::vector<std::uint32_t> active, frozen;
    };
    std::vector<Part> parts(MostChunks);
    // Written once each in the pass, so neither is filled before.
    m_state.resize(n);
    const auto heights = std::make_unique_for_overwrite<float[]>(n);
    const std::size_t chunks = inChunks(n, [&](std::size_t from, std::size_t to, std::size_t c) {
        Part& part = parts[c];
        for (std::size_t i = from; i < to; ++i) {
            VOK_File& r = *files[i];
            if (f.searchNearest) {
                const int h = heldDistance(distance(r, f.py));
                if (i == from || h < part.held) {
                    part.held = h;
                    part.best = int(i);
                }
                if (r.nearest())
                    r.setNearest(0);
            }
            const State s = stateOf(r);
            m_state[i] = s;
            heights[i] = r.orig_y();
            if (s == Active)
                part.active.push_back(std::uint32_t(i));
            else if (s == Frozen)
                part.frozen.push_back(std::uint32_t(i));
        }
    });

    Result out;
    m_active.clear();
    m_frozen.clear();
    for (std::size_t c = 0; c < chunks; ++c) {
        m_active.insert(m_active.end(), parts[c].active.begin(), parts[c].active.end());
        m_frozen.insert(m_frozen.end(), parts[c].frozen.begin(), parts[c].frozen.end());
    }
    if (f.searchNearest) {
        // Ties go to the earlier chunk, as the search keeps the first of them.
        int best = parts[0].best, held = parts[0].held;
        for (std::size_t c = 1; c < chunks; ++c)
            if (parts[c].held < held) {
                held = parts[c].held;
                best = parts[c].best;
            }
        const bool inside = f.px >= 0 && f.px < f.width && f.py >= 0 && f.py < f.height;
        if (inside)
            files[std::size_t(best)]->setNearest(1);
        out.infoIndex = best;
        out.flagged = inside ? best : -1;
    }
    // Without a search the flags of the list are not known: the next search visits them all.
    m_flagged = f.searchNearest ? out.flagged : -2;
    m_fast = fastPathHolds(order, heights.get(), n);
    if (f.lock)
        return out;
    if (m_fast) {
        // Rest records out of the push's reach keep every bit: step the others only.
        displace(files, order, f, out);
        return out;
    }
    for (std::size_t i = 0; i < n; ++i) {
        VOK_File& r = *files[i];
        const float before = r.y();
        VOK_Animation::step(r, f.py, f.mouseOver, f.magnet, f.gauss, f.gaussCount);
        out.noteMove(before, r.y());
        out.displacement = std::max(out.displacement, std::fabs(r.y() - r.orig_y()));
    }
    return out;
}

std::size_t VOK_AnimationEngine::crossing(const VOK_FileList& files,
                                          const std::vector<std::uint32_t>& order, double y) const
{
    // The number of places before y in the list's direction: below y when ascending, above it
    // when descending.
    std::size_t a = 0, b = order.size();
    while (a < b) {
        const std::size_t m = a + (b - a) / 2;
        const double v = files[order[m]]->orig_y();
        (m_ascending ? v < y : v > y) ? a = m + 1 : b = m;
    }
    return a;
}

int VOK_AnimationEngine::fastNearest(const VOK_FileList& files,
                                     const std::vector<std::uint32_t>& order, const Frame& f,
                                     bool& ok)
{
    ok = false;
    const std::size_t n = files.size();
    const double py = f.py;
    if (!std::isfinite(py) || m_flagged == -2)
        return 0;
    // The search keeps the first record with the smallest truncated distance, as long as every
    // distance is a whole float apart from its truncation; rest heights lie between the ends.
    const double span = std::max(std::fabs(double(files[order[0]]->orig_y()) - py),
                                 std::fabs(double(files[order[n - 1]]->orig_y()) - py));
    if (!(span < ExactDistances - 2))
        return 0;
    int best = INT_MAX, held = INT_MAX;
    for (const std::uint32_t i : m_active) {
        const float d = distance(*files[i], f.py);
        if (d == d && std::isfinite(d) && !(d < ExactDistances - 2))
            return 0;
        const int h = heldDistance(d);
        if (h < held || (h == held && int(i) < best)) {
            held = h;
            best = int(i);
        }
    }
    // Rest records: along each side of the pointer's height the distance only grows.
    const std::size_t c = crossing(files, order, py);
    auto walk = [&](std::size_t place, int dir) {
        for (; place < n; place += std::size_t(std::ptrdiff_t(dir))) {
            const std::uint32_t i = order[place];
            if (m_state[i] == Active)
                continue;
            const int h = heldDistance(distance(*files[i], f.py));
            if (h > held)
                return;
            if (h < held || int(i) < best) {
                held = h;
                best = int(i);
            }
        }
    };
    walk(c, +1);
    if (c > 0)
        walk(c - 1, -1);
    if (best == INT_MAX)
        best = 0;

    if (m_flagged >= 0 && std::size_t(m_flagged) < n)
        files[std::size_t(m_flagged)]->setNearest(0);
    const bool inside = f.px >= 0 && f.px < f.width && f.py >= 0 && f.py < f.height;
    m_flagged = inside ? best : -1;
    if (inside)
        files[std::size_t(best)]->setNearest(1);
    ok = true;
    return best;
}

Result VOK_AnimationEngine::frame(const VOK_FileList& files,
                                  const std::vector<std::uint32_t>& order, quint64 generation,
                                  bool layoutSinceLastFrame, const Frame& f)
{
    Result out;
    const std::size_t n = files.size();
    if (n == 0)
        return out;
    // A zero entry 0 and a finite strength make an unpushed rest record a fixed point.
    const bool usable =
        std::isfinite(f.magnet) && f.gaussCount > 0 && f.gauss[0] == 0.0f && bits(f.gauss[0]) == 0;
    if (!usable) {
        m_valid = false;
        m_lastPlain = true;
        return plainFrame(files, f);
    }
    if (!m_valid || files.data() != m_listData || n != m_listSize || generation != m_generation ||
        order.size() != n || (layoutSinceLastFrame && !m_fast)) {
        m_valid = true;
        m_listData = files.data();
        m_listSize = n;
        m_generation = generation;
        m_lastPlain = true;
        return rebuild(files, order, f);
    }
    if (!m_fast) {
        m_lastPlain = true;
        return plainFrame(files, f);
    }
    m_lastPlain = false;
    if (layoutSinceLastFrame) {
        // The layout put y at a new orig_y and left force_y: a frozen velocity may move it now.
        for (const std::uint32_t i : m_frozen)
            if (m_state[i] == Frozen) {
                m_state[i] = Active;
                m_active.push_back(i);
            }
        m_frozen.clear();
    }

    if (f.searchNearest) {
        bool ok = false;
        out.infoIndex = fastNearest(files, order, f, ok);
        if (!ok) {
            out.infoIndex = VOK_Animation::nearest(files, f);
            m_flagged = files[std::size_t(out.infoIndex)]->nearest() ? out.infoIndex : -1;
        }
        out.flagged = m_flagged;
    }
    if (f.lock)
        return out;

    displace(files, order, f, out);
    return out;
}

void VOK_AnimationEngine::displace(const VOK_FileList& files,
                                   const std::vector<std::uint32_t>& order, const Frame& f,
                                   Result& out)
{
    // Records that are not at rest, then the rest records within the profile's reach, each
    // stepped once: a state changes only after both passes.
    m_scratch.clear();
    std::swap(m_scratch, m_active);
    auto stepOne = [&](std::uint32_t i) {
        VOK_File& r = *files[i];
        const float before = r.y();
        VOK_Animation::step(r, f.py, f.mouseOver, f.magnet, f.gauss, f.gaussCount);
        out.noteMove(before, r.y());
        out.displacement = std::max(out.displacement, std::fabs(r.y() - r.orig_y()));
    };
    for (const std::uint32_t i : m_scratch)
        stepOne(i);
    if (f.mouseOver) {
        const double reach = double(f.gaussCount) + 2.0;
        std::size_t lo, hi;
        if (m_ascending) {
            lo = crossing(files, order, double(f.py) - reach);
            hi = crossing(files, order, double(f.py) + reach);
        } else {
            lo = crossing(files, order, double(f.py) + reach);
            hi = crossing(files, order, double(f.py) - reach);
        }
        for (std::size_t place = lo; place < hi; ++place) {
            const std::uint32_t i = order[place];
            if (m_state[i] == Active)
                continue;
            stepOne(i);
            classify(i, *files[i]);
        }
    }
    for (const std::uint32_t i : m_scratch) {
        // Marked so that classify sees the change and lists it again if it stays active.
        m_state[i] = Rest;
        classify(i, *files[i]);
    }
    if (m_frozen.size() > files.size() + 1024) {
        std::sort(m_frozen.begin(), m_frozen.end());
        m_frozen.erase(std::unique(m_frozen.begin(), m_frozen.end()), m_frozen.end());
        std::erase_if(m_frozen, [this](std::uint32_t i) { return m_state[i] != Frozen; });
    }
}
