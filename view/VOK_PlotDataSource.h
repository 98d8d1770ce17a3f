#pragma once

#include "model/VOK_File.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <vector>

// What the plot view reads and asks of its document: the only way the view reaches it. The
// view keeps no records; it asks on every frame, drawing pass and event. Implemented by the
// document (and by small fakes in tests); main thread only.
class VOK_PlotDataSource
{
public:
    virtual ~VOK_PlotDataSource() = default;

    // --- Read on every pass ---
    // The shown list, after any name or selection filter; ordered; may be empty.
    virtual VOK_FileList& objects() = 0;
    virtual bool drawAllNames() const = 0;
    virtual float fontFactor() const = 0;
    virtual float dotZoom() const = 0;
    virtual bool flipX() const = 0;
    // 0 created, 1 changed (seconds since 1970), 2 size (bytes).
    virtual int selectedX() const = 0;
    // The horizontal extremes the last layout found.
    virtual float minXinData() const = 0;
    virtual float maxXinData() const = 0;
    // The last layout's name order (sorted place -> index in objects()); matches objects()
    // only while its size does.
    virtual const std::vector<std::uint32_t>& nameOrder() const = 0;
    // The largest drawing size of the last dot sizing (0 for none).
    virtual float maxDrawingSize() const = 0;
    // Changes whenever a layout finds a list other than the one before.
    virtual quint64 listGeneration() const = 0;
    // A filter is on: an empty plot reads "No entries match".
    virtual bool selectionFilter() const = 0;
    virtual QString searchText() const = 0;
    // A folder is being read (the plot names it, dir(), while its list is empty).
    virtual bool isLoading() const = 0;
    virtual const QString& dir() const = 0;

    // --- Commands ---
    // Lays every record out for the view's current bounds; with boundsChanged, only when the
    // inputs or the bounds differ from those of the last layout.
    virtual void setXandY(bool boundsChanged) = 0;
    virtual void setLastScollPoint(QPointF point) = 0;
    virtual void resetSelection() = 0;
    virtual void resetSelectionFilter() = 0;
    // Selects the records whose positions lie in rect (plot coordinates).
    virtual void selectionByRect(const QRectF& rect) = 0;
    virtual void selectAll() = 0;
    virtual void openFiles() = 0;
    virtual void copy() = 0;
    virtual void showInFileManager() = 0;
    // The nearest dot for the info panel: an index into objects().
    virtual void updateInfoPanel(int index) = 0;
    // A folder dropped on the plot (its exact path bytes): read in line before this returns
    // and noted in the recent list.
    virtual void loadDroppedFolder(const QByteArray& path) = 0;

    // --- Narrowing by a range of the horizontal attribute ---
    // The values lo ... hi (hi itself only with includeHi) of the current axis.
    struct AxisRange
    {
        bool on = false;
        double lo = 0, hi = 0;
        bool includeHi = true;
        bool contains(double v) const { return v >= lo && (includeHi ? v <= hi : v < hi); }
        bool operator==(const AxisRange&) const = default;
    };
    // The range that narrows the plot on the current axis, which then spans it; off when none.
    virtual AxisRange axisRange() const { return {}; }
    // Narrows the plot to the shown records whose value on the current axis lies in the range,
    // which becomes the axis' span.
    virtual void narrowToRange(const AxisRange& range) { (void)range; }
};
