// The distribution band: above the bottom strip, one bar per bin of the shown records along the
// horizontal axis, each spanning the part of the axis its values map to. The bar under the
// pointer says its count and total size; a click on a bar narrows the plot to its bin, a drag
// across the band to the values it spans.

#include "view/VOK_KelView.h"

#include "view/VOK_DistributionBand.h"
#include "view/VOK_Globals.h"
#include "view/VOK_PlotColours.h"
#include "view/VOK_PlotDataSource.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The dots' horizontal mapping (the layout's): the axis at A, the scale xRange wide.
struct AxisMap
{
    // A and range are plot points, while lo and hi are data values. The defaults keep range and hi
    // - lo above zero, so both conversions can divide before the fields are filled.
    double A = 0, range = 1, lo = 0, hi = 1;
    bool flip = false;

    // Not clamped: a value outside lo to hi lands outside the axis, and the caller clips it. With
    // A 40, range 200, lo 0 and hi 100, the value 25 gives 90, or 190 when flipped.
    double x(double v) const
    {
        double t = (v - lo) / (hi - lo);
        if (flip)
            t = 1.0 - t;
        return A + t * range;
    }
    // The value at x, within the axis' span.
    double value(double px) const
    {
        // Clamping comes before the flip, so a point past either end yields the value at that end
        // and a drag may run off the axis.
        double t = std::clamp((px - A) / range, 0.0, 1.0);
        if (flip)
            t = 1.0 - t;
        return lo + t * (hi - lo);
    }
};

AxisMap axisMap(const VOK_PlotDataSource& source, float width)
{
    AxisMap m;
    m.A = double(VOK_yAxis_xValue);
    m.range = double(float(double(width - float(VOK_yAxis_xValue)) - 10.0 - 10.0));
    // A view too narrow for the axis and its margins gives zero or less here; the fallback keeps
    // value() from dividing by zero.
    if (!(m.range > 0))
        m.range = 1;
    m.lo = double(source.minXinData());
    m.hi = double(source.maxXinData());
    m.flip = source.flipX();
    return m;
}

// Plot coordinates grow upwards and widget coordinates downwards; top is the plot height shown at
// the widget's upper edge. With top 500, a rectangle at y 15 and 40 high starts at widget y 445.
QRectF widgetRect(const QRectF& r, double top)
{
    return QRectF(r.x(), top - r.y() - r.height(), r.width(), r.height());
}

QString valueText(int axis, double v)
{
    // Axis 2 holds sizes, the others are written as dates. The limit is 2^63, the first double too
    // large for qint64, where the cast would be undefined.
    if (axis == 2)
        return VOK_File::sizeText(v >= 9.2233720368547758e18 ? std::numeric_limits<qint64>::max()
                                                             : qint64(v));
    return VOK_File::dateText(v);
}

} // namespace

// An unchanged setting returns early, so a press in progress and the lit bar survive. A real
// switch drops both and has the bins counted anew at their next use.
void VOK_KelView::setShowsDistribution(bool on)
{
    if (m_band->on == on)
        return;
    m_band->on = on;
    m_band->dirty = true;
    m_band->hovered = -1;
    m_band->pressed = m_band->dragging = false;
    update();
}

bool VOK_KelView::showsDistribution() const
{
    return m_band->on;
}

// Zero while the band is off, so what is stacked above it, such as the range labels, moves down.
float VOK_KelView::distributionHeight() const
{
    return m_band->on ? VOK_DistributionBand::Height : 0.0f;
}

// Only marks the bins stale. The count happens in the next distribution() call, so several layouts
// in a row cost one count.
void VOK_KelView::layoutDidChange()
{
    m_band->dirty = true;
}

int VOK_KelView::hoveredBin() const
{
    return m_band->on ? m_band->hovered : -1;
}

// Counts the records only when the bins are stale. The result is null when the band is off or
// there is nothing to show, and otherwise points into m_band, where a later recount overwrites it.
const VOK_Distribution::Bins* VOK_KelView::distribution()
{
    if (!m_band->on || !m_dataSource || m_dataSource->objects().empty())
        return nullptr;
    VOK_DistributionBand& band = *m_band;
    if (band.dirty) {
        // The span shown: a range, or the axis' extremes, widened by what their float may
        // have rounded away so that no record falls outside the bins.
        const VOK_PlotDataSource::AxisRange range = m_dataSource->axisRange();
        double lo = range.lo, hi = range.hi;
        if (!range.on) {
            // Rounding to float shifts a value by at most about 6e-8 of its size, so 1.2e-7 covers
            // it, and the added 1 covers values near zero. For 1.7e9 the slack is 205.
            const auto slack = [](double v) { return std::fabs(v) * 1.2e-7 + 1.0; };
            lo = double(m_dataSource->minXinData());
            hi = double(m_dataSource->maxXinData());
            lo -= slack(lo);
            hi += slack(hi);
        }
        band.bins =
            VOK_Distribution::bin(m_dataSource->objects(), m_dataSource->selectedX(), lo, hi);
        // The tallest count scales the bars, so it must start again from zero with each new set of
        // bins.
        band.maxCount = 0;
        for (const qint64 c : band.bins.counts)
            band.maxCount = std::max(band.maxCount, c);
        band.dirty = false;
        // New bins under a pointer that did not move: the bar it now rests on is the one lit.
        band.hovered = m_mouseOverKEL && m_pointerSeen && !m_buttonDown
                           ? binAt(band.bins, toPlot(m_pointerWidgetPos))
                           : -1;
    }
    return &band.bins;
}

// The index is checked against the bins after a possible recount, so a stale one gives an empty
// text.
QString VOK_KelView::binText(int i)
{
    const VOK_Distribution::Bins* bins = distribution();
    if (!bins || i < 0 || std::size_t(i) >= bins->size())
        return {};
    const std::size_t b = std::size_t(i);
    const QString name = VOK_Distribution::binName(*bins, i);
    const QString bytes = VOK_File::sizeText(bins->bytes[b]);
    if (bins->counts[b] == 1)
        return tr("%1: 1 entry, %2").arg(name, bytes);
    return tr("%1: %2 entries, %3").arg(name, QString::number(bins->counts[b]), bytes);
}

QRectF VOK_KelView::distributionRect(const QRectF& V) const
{
    return QRectF(V.x(), V.y() + 15.0, V.width(), double(VOK_DistributionBand::Height));
}

// Paints from back to front: paper over whatever lies beneath, then bars, the dragged span and the
// text. distribution() has to run first, because a recount also resets the hovered bin and the
// largest count read below.
void VOK_KelView::drawDistribution(QPainter& p, const QRectF& V, double top)
{
    const VOK_Distribution::Bins* bins = distribution();
    if (!bins)
        return;
    const VOK_DistributionBand& band = *m_band;
    const QRectF r = distributionRect(V);
    p.fillRect(widgetRect(r, top), m_colours.paper);
    p.setPen(QPen(m_colours.axis, 0.5));
    p.drawLine(widgetRect(r, top).topLeft(), widgetRect(r, top).topRight());

    const QFontMetricsF fm(m_attribsDictXAxisLabels.fontOrDefault());
    const double textHeight = fm.height();
    const double barBase = r.y() + 1.0;
    // Leaves room for the text line above the tallest bar. Were the band 60 high and the text 14,
    // bars would get 43 points, end at 44, and the text would start at 45.
    const double barRoom = r.height() - textHeight - 3.0;
    const AxisMap m = axisMap(*m_dataSource, frameWidth());
    const double left = m.A, right = m.A + m.range;
    for (std::size_t i = 0; i < bins->size(); ++i) {
        const qint64 count = bins->counts[i];
        if (count == 0 && int(i) != band.hovered)
            continue;
        // On a flipped axis the lower edge maps to the right, hence the swap. The clipping below
        // is needed because the slack puts the outer edges beyond the axis.
        double x0 = m.x(bins->edges[i]), x1 = m.x(bins->edges[i + 1]);
        if (x0 > x1)
            std::swap(x0, x1);
        x0 = std::max(x0, left);
        x1 = std::min(x1, right);
        // A bin that maps to less than a point still shows as one.
        if (x1 - x0 < 1.0) {
            const double mid = std::clamp((x0 + x1) / 2, left, right);
            x0 = mid - 0.5;
            x1 = mid + 0.5;
        } else if (x1 - x0 > 3.0) {
            // Half a point off each side leaves a one-point gap between neighbours; bars of three
            // points or less keep their full width.
            x0 += 0.5;
            x1 -= 0.5;
        }
        // With room 40 and a largest count of 200, 50 records give a bar of 10. A single record
        // would give 0.2 and is raised to 1 so that it stays visible.
        double h = band.maxCount > 0 ? barRoom * double(count) / double(band.maxCount) : 0.0;
        if (count > 0)
            h = std::max(h, 1.0);
        const bool hovered = int(i) == band.hovered;
        QColor colour = m_colours.ink;
        colour.setAlphaF(hovered ? 0.6f : 0.25f);
        if (h > 0)
            p.fillRect(widgetRect(QRectF(x0, barBase, x1 - x0, h), top), colour);
        else if (hovered) // an empty bin under the pointer: its extent on the base line
            p.fillRect(widgetRect(QRectF(x0, barBase, x1 - x0, 1.0), top), colour);
    }
    if (band.dragging) {
        const double x0 = std::clamp(std::min(band.fromX, band.toX), left, right);
        const double x1 = std::clamp(std::max(band.fromX, band.toX), left, right);
        QColor fill = m_colours.selectedDot;
        fill.setAlphaF(0.25f);
        const QRectF span = widgetRect(QRectF(x0, r.y(), x1 - x0, r.height()), top);
        p.fillRect(span, fill);
        fill.setAlphaF(1.0f);
        p.setPen(QPen(fill, 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(span);
    }
    if (band.hovered >= 0) {
        const QString text = binText(band.hovered);
        const QRectF at(left + 4.0, r.y() + r.height() - textHeight - 1.0,
                        std::max(0.0, right - left - 4.0), textHeight);
        VOK_TextAttributes a = m_attribsDictXAxisLabels;
        a.color = m_colours.ink;
        drawText(p, text, at, top, a);
    }
}

void VOK_KelView::drawRangeEnds(QPainter& p, const QRectF& V, double top)
{
    if (!m_dataSource)
        return;
    const VOK_PlotDataSource::AxisRange range = m_dataSource->axisRange();
    if (!range.on)
        return;
    const int axis = m_dataSource->selectedX();
    // The last value inside: an end that is left out names the value before it.
    const double last = range.includeHi ? range.hi : axis == 2 ? range.hi - 1.0 : range.hi - 1e-3;
    // The maximum keeps the upper text from falling below the lower one in a very narrow range:
    // sizes from 10 to 10.5, end left out, would otherwise name 9.5.
    QString leftText = valueText(axis, range.lo),
            rightText = valueText(axis, std::max(range.lo, last));
    // Swapped before the widths are measured, since the right label is placed by its own width to
    // end at the axis' end.
    if (m_dataSource->flipX())
        std::swap(leftText, rightText);
    const AxisMap m = axisMap(*m_dataSource, frameWidth());
    const QFontMetricsF fm(m_attribsDictXAxisLabels.fontOrDefault());
    const double h = fm.height();
    const double y = V.y() + 15.0 + double(distributionHeight()) + 1.0;
    const double wl = fm.horizontalAdvance(leftText) + 1, wr = fm.horizontalAdvance(rightText) + 1;
    const QRectF l(m.A + 2.0, y, wl, h), r(m.A + m.range - wr, y, wr, h);
    VOK_TextAttributes a = m_attribsDictXAxisLabels;
    a.color = m_colours.ink;
    QColor behind = m_colours.paper;
    behind.setAlphaF(0.85f);
    for (const auto& [rect, text] : {std::pair{l, leftText}, std::pair{r, rightText}}) {
        p.fillRect(widgetRect(rect, top), behind);
        drawText(p, text, rect, top, a);
    }
}

void VOK_KelView::distributionHover(QPointF plotPoint)
{
    if (!m_band->on)
        return;
    const VOK_Distribution::Bins* bins = distribution();
    const int hovered = bins ? binAt(*bins, plotPoint) : -1;
    if (hovered == m_band->hovered)
        return;
    m_band->hovered = hovered;
    update(widgetRect(distributionRect(visibleRect()), visibleTop())
               .toAlignedRect()
               .adjusted(0, -1, 0, 1));
}

// Takes the bins as an argument because distribution() calls it in the middle of a recount. The
// axis bounds are tested here since value() clamps, and a point beside the axis would otherwise
// count as the end bin.
int VOK_KelView::binAt(const VOK_Distribution::Bins& bins, QPointF plotPoint) const
{
    const QRectF r = distributionRect(visibleRect());
    if (!m_dataSource || plotPoint.y() < r.y() || plotPoint.y() > r.bottom())
        return -1;
    const AxisMap m = axisMap(*m_dataSource, frameWidth());
    if (plotPoint.x() < m.A || plotPoint.x() > m.A + m.range)
        return -1;
    return bins.binOf(m.value(plotPoint.x()));
}

// True means the band has taken the press, and the drag and release handlers then act on it. It
// starts as a click and becomes a drag only after the pointer has moved far enough.
bool VOK_KelView::distributionPress(QMouseEvent* event)
{
    VOK_DistributionBand& band = *m_band;
    if (!band.on || !m_dataSource || m_dataSource->objects().empty() ||
        m_currentCursor != Qt::ArrowCursor)
        return false;
    const QPointF p = toPlot(event->position());
    const QRectF r = distributionRect(visibleRect());
    if (!(p.y() >= r.y() && p.y() <= r.bottom()))
        return false;
    band.pressed = true;
    band.dragging = false;
    band.fromX = band.toX = p.x();
    return true;
}

bool VOK_KelView::distributionDrag(QMouseEvent* event)
{
    VOK_DistributionBand& band = *m_band;
    if (!band.pressed)
        return false;
    band.toX = toPlot(event->position()).x();
    // Once set, this stays set until the release, so moving back to the start does not turn a drag
    // into a click.
    if (std::fabs(band.toX - band.fromX) >= QApplication::startDragDistance())
        band.dragging = true;
    update(widgetRect(distributionRect(visibleRect()), visibleTop()).toAlignedRect());
    return true;
}

bool VOK_KelView::distributionRelease(QMouseEvent* event)
{
    VOK_DistributionBand& band = *m_band;
    if (!band.pressed)
        return false;
    // The press ends before any early return below, so no outcome leaves the band believing the
    // button is still down.
    band.pressed = false;
    const bool dragged = band.dragging;
    band.dragging = false;
    band.toX = toPlot(event->position()).x();
    const VOK_Distribution::Bins* bins = distribution();
    if (!bins || !m_dataSource)
        return true;
    const AxisMap m = axisMap(*m_dataSource, frameWidth());
    VOK_PlotDataSource::AxisRange range;
    range.on = true;
    if (dragged) {
        // The ends may come in either order, from a leftward drag or a flipped axis, so they are
        // sorted by value.
        const double a = m.value(band.fromX), b = m.value(band.toX);
        range.lo = std::min(a, b);
        range.hi = std::max(a, b);
    } else {
        // A click counts where it was pressed, not where it was released. Beside the axis it is
        // taken but changes nothing.
        if (band.fromX < m.A || band.fromX > m.A + m.range)
            return true;
        const int i = bins->binOf(m.value(band.fromX));
        // An empty bin is not narrowed to, as the plot would have no records left to show.
        if (i < 0 || bins->counts[std::size_t(i)] == 0)
            return true;
        range.lo = bins->edges[std::size_t(i)];
        range.hi = bins->edges[std::size_t(i) + 1];
        // The upper edge is also the next bin's lower edge. For a bin from 100 to 200, a record at
        // exactly 200 stays out.
        range.includeHi = false;
    }
    // Asks for a repaint on its own account, so the dragged span disappears whatever the narrowing
    // does.
    update();
    m_dataSource->narrowToRange(range);
    return true;
}
