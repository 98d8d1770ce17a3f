#pragma once

#include "model/VOK_File.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// One animation frame of the plot, apart from the widget: the nearest search and the
// displacement step of every record. Main thread, like the records' per-frame fields.
//
// The plain functions are the reference. VOK_AnimationEngine gives every record exactly the
// bits that the plain frame would, while stepping only the records that can change: those not
// at rest and those at rest within the push profile's reach of the pointer.
namespace VOK_Animation {

struct Frame
{
    float px = 0, py = 0;   // mouseCoordinates, plot coordinates
    bool mouseOver = false; // mouseOverKEL: no push at all while clear
    bool searchNearest = false;
    bool lock = false; // no record moves
    double magnet = 0; // push strength
    const float* gauss = nullptr;
    int gaussCount = 0;
    float width = 0, height = 0; // the view's bounds: the nearest flag is set only inside
};

struct Result
{
    int infoIndex = 0;      // the nearest search's choice, 0 when it did not run
    int flagged = -1;       // the record whose nearest flag is set, -1 when none; only if searched
    float displacement = 0; // largest |y - orig_y| among the records stepped
    // The lowest and highest y, before and after, of the records whose y changed; low > high
    // when none did.
    float movedLow = 0, movedHigh = -1;
    void noteMove(float before, float after)
    {
        if (before == after)
            return;
        const float lo = std::min(before, after), hi = std::max(before, after);
        if (movedLow > movedHigh) {
            movedLow = lo;
            movedHigh = hi;
        } else {
            movedLow = std::min(movedLow, lo);
            movedHigh = std::max(movedHigh, hi);
        }
    }
};

// A float truncated toward zero into 32 bits; out of range saturates, NaN gives 0.
std::int32_t truncate(float v);

// The displacement step of one record (y and force_y), pointer height py.
void step(VOK_File& r, float py, bool mouseOver, double magnet, const float* gauss, int gaussCount);

// The nearest search over the whole list: clears every record's nearest flag and sets the
// best one's when (px, py) is inside width × height. Returns the best index (0 for an empty
// list, which has none to mark).
int nearest(const VOK_FileList& files, const Frame& f);

// The whole frame the plain way, every record visited twice.
Result plainFrame(const VOK_FileList& files, const Frame& f);

} // namespace VOK_Animation

class VOK_AnimationEngine
{
public:
    // nameOrder: place → index in files, along which every record's orig_y is monotonic (the
    // layout's name order). generation changes whenever the list may hold other records.
    // layoutSinceLastFrame: a layout may have changed orig_y since the previous call.
    //
    // What it relies on: between two calls only the layout writes y (to orig_y) and orig_y,
    // and only the layout or this engine write force_y and the nearest flags of the list. Whoever
    // else does calls invalidate().
    VOK_Animation::Result frame(const VOK_FileList& files, const std::vector<std::uint32_t>& order,
                                quint64 generation, bool layoutSinceLastFrame,
                                const VOK_Animation::Frame& f);
    // The next frame visits every record again.
    void invalidate() { m_valid = false; }
    // The records that the next frame steps whatever the pointer does (tests, benchmarks).
    std::size_t activeCount() const { return m_active.size(); }
    // The last frame went the plain way.
    bool lastFrameWasPlain() const { return m_lastPlain; }

private:
    enum State : std::uint8_t
    {
        Rest = 0,   // y == orig_y and a velocity that cannot move it while unpushed
        Active = 1, // stepped every frame
        Frozen = 2, // at rest with a velocity below orig_y's precision: a new orig_y may free it
    };
    VOK_Animation::Result rebuild(const VOK_FileList& files,
                                  const std::vector<std::uint32_t>& order,
                                  const VOK_Animation::Frame& f);
    static State stateOf(const VOK_File& r);
    // Whether order allows the fast path: a permutation of the list along which every rest
    // height (heights, by index) is finite and monotonic. Sets m_ascending.
    bool fastPathHolds(const std::vector<std::uint32_t>& order, const float* heights,
                       std::size_t n);
    void classify(std::uint32_t index, const VOK_File& r);
    // Steps the records that are not at rest and the rest records within the push's reach.
    void displace(const VOK_FileList& files, const std::vector<std::uint32_t>& order,
                  const VOK_Animation::Frame& f, VOK_Animation::Result& out);
    int fastNearest(const VOK_FileList& files, const std::vector<std::uint32_t>& order,
                    const VOK_Animation::Frame& f, bool& ok);
    std::size_t crossing(const VOK_FileList& files, const std::vector<std::uint32_t>& order,
                         double y) const;

    bool m_valid = false;
    bool m_lastPlain = true;
    bool m_fast = false; // the list allows the fast path (orig_y finite and monotonic)
    bool m_ascending = true;
    const void* m_listData = nullptr;
    std::size_t m_listSize = 0;
    quint64 m_generation = 0;
    int m_flagged = -1;
    std::vector<std::uint8_t> m_state;   // by index in files
    std::vector<std::uint32_t> m_active; // the Active records
    std::vector<std::uint32_t> m_frozen; // Frozen records, possibly listed twice or stale
    std::vector<std::uint32_t> m_scratch;
};
