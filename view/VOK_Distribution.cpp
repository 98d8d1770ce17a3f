/*
 * Sorts records into histogram bins along one axis and names those bins for display. The shorter
 * bin() finds the smallest and largest value and passes them to the longer one, which has
 * sizeEdges or dateEdges turn them into edges and then counts records and bytes per bin. Both
 * passes run on the shared worker pool: each chunk writes to a slot of its own, and the calling
 * thread merges the slots afterwards, so no locks are needed. binOf and binName work on the
 * finished Bins and rely on edges being ascending and one longer than counts.
 */
#include "view/VOK_Distribution.h"

#include "model/VOK_File.h"
#include "platform/WorkerPool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace VOK_Distribution {

namespace {

// Only dateUnit's thresholds use this nominal length. Edges come from the calendar, where a day
// can have 23 or 25 hours.
constexpr double Day = 86400.0;
// Edges are made for dates within about 30,000 years of 1970; values beyond count in the
// outermost bins.
constexpr double DateLimit = 1e12;

QDate dateOf(double seconds, const QTimeZone& zone)
{
    // floor puts -0.5 in the last second of 1969 rather than the first of 1970. The clamp comes
    // before the cast because converting a double outside qint64's range is undefined.
    const double s = std::clamp(std::floor(seconds), -DateLimit, DateLimit);
    return QDateTime::fromSecsSinceEpoch(qint64(s), zone).date();
}

// NaN for a day the zone skips whole.
double startOf(QDate date, const QTimeZone& zone)
{
    const QDateTime start = date.startOfDay(zone);
    return start.isValid() ? double(start.toSecsSinceEpoch()) : std::nan("");
}

qint64 bytesOf(double v)
{
    // 2^63 is the first double too large for qint64, and it occurs as the upper edge of the bin
    // that starts at 2^62.
    return v >= 9.2233720368547758e18 ? std::numeric_limits<qint64>::max() : qint64(v);
}

// Bit length: 0 for values below 1, k + 1 for [2^k, 2^(k+1)).
int powerBin(double v)
{
    if (!(v >= 1.0))
        return 0;
    // The cap keeps infinity out of ilogb, whose result could not take the + 1. Example: 1000
    // gives ilogb 9, so bin 10, which spans 512 to 1024.
    return std::ilogb(std::min(v, 9.2233720368547758e18)) + 1;
}

} // namespace

int Bins::binOf(double v) const
{
    // The negated comparisons are also true for NaN, which therefore lies in no bin.
    if (counts.empty() || !(v >= edges.front()) || !(v < edges.back()))
        return -1;
    // upper_bound finds the first edge above v, and the bin starts one edge earlier. With edges 0,
    // 1, 2, 4 and v = 2 it finds index 3, so the bin is 2.
    return int(std::upper_bound(edges.begin(), edges.end(), v) - edges.begin()) - 1;
}

Unit dateUnit(double span)
{
    if (span > 3 * 365.25 * Day)
        return Unit::Year;
    if (span > 62 * Day)
        return Unit::Month;
    return Unit::Day;
}

std::vector<double> dateEdges(double lo, double hi, Unit unit, const QTimeZone& zone)
{
    std::vector<double> edges;
    QDate d = dateOf(lo, zone);
    // Taking the larger value keeps last from falling before the first bin when lo and hi are
    // reversed.
    const QDate last = dateOf(std::max(lo, hi), zone);
    int step = 1;
    switch (unit) {
    case Unit::Year:
        // The + 1 holds the limit: 1970 to 2369 differ by 399, giving step 1 and 400 bins, while
        // 1970 to 2370 differ by 400, giving step 2 and 201 bins.
        step = std::max(1, (last.year() - d.year()) / MaxYearBins + 1);
        d = QDate(d.year(), 1, 1);
        break;
    case Unit::Month:
        d = QDate(d.year(), d.month(), 1);
        break;
    default:
        break;
    }
    edges.push_back(startOf(d, zone));
    // Up to the first edge past the date holding hi.
    while (d.isValid()) {
        switch (unit) {
        case Unit::Year:
            d = d.addYears(step);
            break;
        case Unit::Month:
            d = d.addMonths(1);
            break;
        default:
            d = d.addDays(1);
            break;
        }
        const double e = startOf(d, zone);
        // NaN fails this comparison too, so a skipped day adds no edge and the bin before it runs
        // on to the next day that exists. The continue also passes over the end test, so the loop
        // cannot stop there without its closing edge.
        if (!(e > edges.back()))
            continue; // a day that the zone skips
        edges.push_back(e);
        if (d > last)
            break;
    }
    return edges;
}

std::vector<double> sizeEdges(double lo, double hi)
{
    std::vector<double> edges;
    const int first = powerBin(lo), last = std::max(first, powerBin(hi));
    // One step past last supplies the closing edge. For lo = 0 and hi = 5, first is 0 and last is
    // 3, so the edges are 0, 1, 2, 4, 8.
    for (int b = first; b <= last + 1; ++b)
        edges.push_back(b == 0 ? 0.0 : std::ldexp(1.0, b - 1));
    return edges;
}

// Sizes near 2^63 add up past what a total can hold: it stops at the largest.
static void addBytes(qint64& sum, qint64 bytes)
{
    // Comparing with the room left avoids computing a sum that overflows. This needs both
    // arguments to be zero or more.
    sum = bytes > std::numeric_limits<qint64>::max() - sum ? std::numeric_limits<qint64>::max()
                                                           : sum + bytes;
}

Bins bin(const VOK_FileList& list, int axis, const QTimeZone& zone)
{
    const VOK_File::Key key = VOK_File::keyForAxis(axis);
    struct Extent
    {
        // The inverted infinities let the first value set both ends and leave the merge below
        // unchanged by an untouched slot.
        double lo = std::numeric_limits<double>::infinity();
        double hi = -std::numeric_limits<double>::infinity();
    };
    WorkerPool& pool = WorkerPool::shared();
    // Chunk numbers index these slots, so they must stay below pool.threads().
    std::vector<Extent> parts(pool.threads());
    const std::size_t chunks =
        pool.parallelFor(list.size(), [&](std::size_t from, std::size_t to, std::size_t c) {
            Extent e;
            for (std::size_t i = from; i < to; ++i) {
                const double v = list[i]->numberForKey(key);
                e.lo = std::min(e.lo, v);
                e.hi = std::max(e.hi, v);
            }
            parts[c] = e;
        });
    Extent all;
    for (std::size_t c = 0; c < chunks; ++c) {
        all.lo = std::min(all.lo, parts[c].lo);
        all.hi = std::max(all.hi, parts[c].hi);
    }
    // Without records the extent is still infinite, which would make no usable edges.
    if (list.empty())
        all.lo = all.hi = 0.0;
    return bin(list, axis, all.lo, all.hi, zone);
}

Bins bin(const VOK_FileList& list, int axis, double lo, double hi, const QTimeZone& zone)
{
    Bins bins;
    const VOK_File::Key key = VOK_File::keyForAxis(axis);
    const bool sizes = key == VOK_File::Key::Size;
    if (sizes) {
        bins.unit = Unit::PowerOfTwo;
        bins.edges = sizeEdges(lo, hi);
    } else {
        bins.unit = dateUnit(hi - lo);
        bins.edges = dateEdges(lo, hi, bins.unit, zone);
    }
    const std::size_t n = bins.edges.size() - 1;
    // Turns a bit length into an index: if the first edge is 512, of power 10, then 1500, of power
    // 11, goes to bin 1.
    const int firstPower = sizes ? powerBin(bins.edges.front()) : 0;
    const double e0 = bins.edges.front();
    const double width = (bins.edges.back() - e0) / double(n);
    const double* edges = bins.edges.data();

    WorkerPool& pool = WorkerPool::shared();
    std::vector<std::vector<qint64>> counts(pool.threads()), bytes(pool.threads());
    const std::size_t chunks =
        pool.parallelFor(list.size(), [&](std::size_t from, std::size_t to, std::size_t c) {
            std::vector<qint64>& count = counts[c];
            std::vector<qint64>& total = bytes[c];
            // Sized inside the chunk, so slots of chunks that did not run stay empty. The merge
            // must therefore stop at the returned chunk count.
            count.assign(n, 0);
            total.assign(n, 0);
            const auto last = std::ptrdiff_t(n) - 1;
            for (std::size_t r = from; r < to; ++r) {
                const VOK_File& f = *list[r];
                const double v = f.numberForKey(key);
                std::ptrdiff_t i;
                if (sizes) {
                    i = std::clamp<std::ptrdiff_t>(powerBin(v) - firstPower, 0, last);
                } else {
                    // Calendar bins are nearly even: a guess, then a step or two.
                    const double guess = std::floor((v - e0) / width);
                    // The guess is limited while still a double, since a value far outside the
                    // edges might not fit the integer. With edges at days 0, 31, 59 and 90 the
                    // width is 30, so day 30.5 guesses bin 1 and the loop below steps back to 0.
                    i = guess <= 0 ? 0 : guess >= double(last) ? last : std::ptrdiff_t(guess);
                    while (i > 0 && v < edges[i])
                        --i;
                    while (i < last && v >= edges[i + 1])
                        ++i;
                }
                ++count[std::size_t(i)];
                // A negative size adds nothing, which keeps addBytes' terms at zero or more.
                addBytes(total[std::size_t(i)], f.size() > 0 ? f.size() : 0);
            }
        });
    bins.counts.assign(n, 0);
    bins.bytes.assign(n, 0);
    for (std::size_t c = 0; c < chunks; ++c)
        for (std::size_t i = 0; i < n; ++i) {
            bins.counts[i] += counts[c][i];
            addBytes(bins.bytes[i], bytes[c][i]);
        }
    return bins;
}

QString binName(const Bins& bins, int i, const QTimeZone& zone)
{
    if (i < 0 || std::size_t(i) >= bins.size())
        return {};
    const double lo = bins.edges[std::size_t(i)], hi = bins.edges[std::size_t(i) + 1];
    const QDate d = dateOf(lo, zone);
    switch (bins.unit) {
    case Unit::Year: {
        // hi is the start of the year after the group, hence the - 1: edges at 1970 and 1973 read
        // 1970–1972, edges at 1970 and 1971 just 1970.
        const int to = dateOf(hi, zone).year() - 1;
        return to > d.year() ? QStringLiteral("%1\u2013%2").arg(d.year()).arg(to)
                             : QString::number(d.year());
    }
    case Unit::Month:
        return QLocale().toString(d, QStringLiteral("MMMM yyyy"));
    case Unit::Day:
        return d.toString(QStringLiteral("dd.MM.yy"));
    case Unit::PowerOfTwo:
        if (hi <= 1.0)
            return VOK_File::sizeText(0);
        // Passing both texts to one arg call fills the places together, so a percent sign in the
        // first cannot be taken for a place marker.
        return QCoreApplication::translate("VOK_Distribution", "%1 to under %2")
            .arg(VOK_File::sizeText(bytesOf(lo)), VOK_File::sizeText(bytesOf(hi)));
    }
    return {};
}

} // namespace VOK_Distribution
