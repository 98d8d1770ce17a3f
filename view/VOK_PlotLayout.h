#pragma once

#include "model/VOK_File.h"

#include <QRectF>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The plot's layout: the records' name order, the extremes of the horizontal attribute, every
// record's rest and drawn position, and the plot's height, from plain inputs. Knows no widget:
// the height the plot takes comes back through a function. Main thread; its passes run on the
// WorkerPool and only read the records' attributes and write their positions.
//
// Arithmetic is in float except where a step is given in double; the casts say which.
class VOK_PlotLayout
{
public:
    struct Inputs
    {
        int axis = 0; // 0 created, 1 changed, 2 size
        bool flipX = false;
        bool flipY = true;
        float width = 0;         // the plot's bounds width W, points
        int axisPosition = 110;  // x of the vertical axis, VOK_yAxis_xValue
        float labelSize = 12;    // VOK_highlightFontSize
        float lineSpace = 1;     // VOK_displayLineSpace
        float fontFactor = 0;    // the vertical zoom
        float dotZoom = 1;       // the dot zoom
        float visibleHeight = 0; // of the clip view (0 without one)
        // Kept free above the bottom strip (the distribution band): added to the content height.
        float bottomReserve = 0;
        // The horizontal extremes when a range narrows the plot, instead of the records' own.
        bool spanGiven = false;
        float spanMin = 0, spanMax = 0;
        bool operator==(const Inputs&) const = default;
    };

    struct Result
    {
        float minXinData = 0, maxXinData = 1; // horizontal extremes (seconds or bytes)
        float minYinData = 0, maxYinData = 1; // row extremes, counted from 1
        float contentHeight = 25;             // h: every label line and the margins
        float height = 25;                    // H: the height the plot took
        int nearest = -1; // index of the first record flagged nearest; -1 for none
    };

    // Given the height a plot should take (the larger of the visible and the content height)
    // and the content height, sets it and returns the height taken. Called first, before the
    // layout changes anything, so it may lay the same list out itself.
    using GiveHeight = std::function<float(float height, float contentHeight)>;

    // Lays every record of records out and writes the log lines "height1: %f" and
    // "height2: %f". Sorts by name only when the list differs from the last one. Clears the
    // dirty flag. A list that keeps most records of the last one, in the same order, has the
    // others merged into the last name order; one that only drops records of the last one
    // (a narrowing) takes the last name order without them (names do not change in place).
    const Result& layout(const VOK_FileList& records, const Inputs& in,
                         const GiveHeight& giveHeight = {});

    // True until the first layout, after markDirty, and when records or in differ from what
    // the last layout used.
    bool isDirty(const VOK_FileList& records, const Inputs& in) const;
    // The next isDirty is true (the records' attributes changed in place).
    void markDirty() { m_dirty = true; }

    const Result& result() const { return m_result; }
    // The bounds the last layout used: (0, 0, width, height taken).
    QRectF usedBounds() const { return QRectF(0, 0, m_inputs.width, m_result.height); }
    // nameOrder()[i] is the index in the list of the record at sorted place i; matches the
    // list only while its size does.
    const std::vector<std::uint32_t>& nameOrder() const { return m_nameOrder; }
    // The last list's name order was made from the one before: the dropped records left out,
    // the new ones merged in (tests, benchmarks).
    bool lastOrderWasMerged() const { return m_merged; }
    // Changes whenever a layout finds a list other than the one before.
    quint64 listGeneration() const { return m_listGeneration; }

private:
    bool sameList(const VOK_FileList& records) const;
    // The name order and ranks of a list other than the last one and not narrowed from it.
    void sortByName(const VOK_FileList& records);
    // The records of records that the last name order held, in that order, at their indices
    // in records; false when the list is better sorted afresh.
    bool keptInOrder(const VOK_FileList& records, std::vector<std::uint32_t>& kept) const;

    Inputs m_inputs;
    Result m_result;
    bool m_dirty = true;
    // The list the name order was made for, record by record: an unchanged list is not
    // sorted again.
    std::shared_ptr<const std::vector<std::uint32_t>> m_orderedItems;
    std::vector<VOK_File*> m_orderedLoose;
    std::vector<std::weak_ptr<VOK_FileStore>> m_orderedStores;
    std::vector<std::uint32_t> m_nameOrder; // sorted place -> index in the list
    std::vector<std::uint32_t> m_rank;      // index in the list -> sorted place
    quint64 m_listGeneration = 0;
    bool m_merged = false;
};
