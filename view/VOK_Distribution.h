#pragma once

#include "model/VOK_FileList.h"

#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <vector>

// How many records fall in each bin along the horizontal axis: dates per calendar year, month
// or day of a time zone, sizes per power of two. Plain functions; the counting runs on the
// WorkerPool and only reads the records.
namespace VOK_Distribution {

enum class Unit
{
    Year,
    Month,
    Day,
    PowerOfTwo
};

// Bin i holds the values v with edges[i] <= v < edges[i + 1].
struct Bins
{
    Unit unit = Unit::Day;
    std::vector<double> edges;  // one more than there are bins, ascending
    std::vector<qint64> counts; // records in each bin
    std::vector<qint64> bytes;  // their total size
    std::size_t size() const { return counts.size(); }
    // The bin holding v; -1 when v lies outside every bin.
    int binOf(double v) const;
};

// The calendar unit for dates spread over span seconds: years over three years, months over
// 62 days, days below.
Unit dateUnit(double span);

// The edges of the calendar bins of unit (Year, Month or Day) that cover [lo, hi]: from the
// start of the one holding lo to the start of the one after the one holding hi, as the zone's
// calendar has them (a day of a change to or from summer time is 23 or 25 hours long). Years
// group so that there are at most MaxYearBins bins.
std::vector<double> dateEdges(double lo, double hi, Unit unit, const QTimeZone& zone);
constexpr int MaxYearBins = 400;
// Powers of two covering [lo, hi]: 0 has a bin [0, 1) of its own, then [1, 2), [2, 4), ...
std::vector<double> sizeEdges(double lo, double hi);

// The records of list by the attribute of axis (0 created, 1 changed, 2 size), read as the
// layout reads them (an absent date as 0, an absent size as 0). The bins cover [lo, hi], and
// for dates the unit comes from its span; values outside count in the nearest bin. Without
// lo and hi, the values' own extent.
Bins bin(const VOK_FileList& list, int axis, double lo, double hi,
         const QTimeZone& zone = QTimeZone::systemTimeZone());
Bins bin(const VOK_FileList& list, int axis, const QTimeZone& zone = QTimeZone::systemTimeZone());

// What a bin is called: "2019", "March 2019", "14.03.19", "1 k to under 2 k", "0 b".
QString binName(const Bins& bins, int i, const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace VOK_Distribution
