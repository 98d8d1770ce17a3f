// The drawing pass: the paper, dots and labels, the bottom strip, the nearest entry's
// size, the pointer's tick, the axis grabber, the axes with the value under the pointer and the
// rubber band. Only rows that can reach the visible region are painted.

#include "view/VOK_KelView.h"

#include "view/VOK_PlotDataSource.h"

#include "model/VOK_File.h"
#include "view/VOK_Globals.h"
#include "view/VOK_PlotCaches.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ranges>

namespace {

// A plot rectangle (y up, origin its lower left corner) as a widget rectangle; top is the plot
// y of the widget's top edge.
QRectF widgetRect(const QRectF& r, double top)
{
    return QRectF(r.x(), top - r.y() - r.height(), r.width(), r.height());
}

QPointF widgetPoint(double x, double y, double top)
{
    return QPointF(x, top - y);
}

} // namespace

void VOK_KelView::paintEvent(QPaintEvent* event)
{
    // Qt keeps the rest of the view from the last pass; only the exposed part is drawn again,
    // and only the rows that can reach it are visited.
    QPainter painter(this);
    drawPlot(painter, event->rect());
}

double VOK_KelView::paintReach() const
{
    float s = VOK_highlightFontSize * m_dataSource->fontFactor();
    if (s < 2.0f)
        s = 2.0f;
    const double zoom = m_dataSource->dotZoom();
    const double radius =
        std::pow(std::max(double(m_dataSource->maxDrawingSize()), 0.5), 0.25) * std::fabs(zoom);
    const double labelHalf = std::max(QFontMetricsF(VOK_userFont(s)).height(),
                                      QFontMetricsF(VOK_userFont(VOK_highlightFontSize)).height()) /
                                 2.0 +
                             2.0;
    return std::max(radius + 1.0, labelHalf);
}

QRect VOK_KelView::widgetRows(double low, double high) const
{
    // Whole points, outward: the repaint covers every pixel the rows touch.
    const double top = visibleTop();
    const double y0 = std::floor(top - high), y1 = std::ceil(top - low);
    const QRect r(0, int(std::max(y0, -1.0)), width(),
                  int(std::min(y1, double(height()) + 1) - std::max(y0, -1.0)));
    return r.intersected(rect());
}

void VOK_KelView::drawPlot(QPainter& p, const QRectF& exposed)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // The widget shows the visible part of the frame; the paint never lays out (a change of
    // bounds lays the plot out when it happens, in the resize).
    const QRectF B = bounds();
    const double top = visibleTop();
    p.fillRect(QRectF(0, 0, width(), height()), m_colours.paper);
    const bool empty = !m_dataSource || m_dataSource->objects().empty();
    if (empty) {
        drawEmptyView(p, B);
        return;
    }
    const QRectF V = visibleRect();
    drawDots(p, V, exposed);
    drawWhiteOverlay(p, V, top);
    drawDistribution(p, V, top);
    drawRangeEnds(p, V, top);
    drawSizeForNearestInBottomLeftCorner(p, V, top);
    drawMouseLocationPointer(p, V, top);
    if (m_currentCursor == Qt::PointingHandCursor)
        drawYAxisGrabber(p, V, top);
    drawAxes(p, V, B);
    if (m_selection) {
        QPen pen(m_colours.ink, 0.3);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(widgetRect(selectionRect(), top));
    }
}

void VOK_KelView::drawEmptyView(QPainter& p, const QRectF& B)
{
    m_attribsDict.font = VOK_userFont(9.0f);
    m_attribsDict.color = m_colours.ink;
    const QString text = emptyText();
    const QFontMetricsF fm(*m_attribsDict.font);
    const float w = float(fm.horizontalAdvance(text));
    const float h = float(fm.height());
    const QRectF r(B.width() / 2 - w / 2, B.height() / 2 + 5, w, h);
    drawText(p, text, r, visibleTop(), m_attribsDict);
}

QString VOK_KelView::emptyText() const
{
    // A folder being read must not look like a missing one, nor like an empty one.
    if (m_dataSource && m_dataSource->isLoading()) {
        const QString dir = m_dataSource->dir();
        const QString name = QFileInfo(dir).fileName();
        return tr("Reading %1\u2026").arg(name.isEmpty() ? dir : name);
    }
    // A filter that leaves nothing must not read as a missing folder.
    if (m_dataSource && (m_dataSource->selectionFilter() || !m_dataSource->searchText().isEmpty() ||
                         m_dataSource->axisRange().on))
        return tr("No entries match");
    return tr("Drag your folder here");
}

void VOK_KelView::drawText(QPainter& p, const QString& text, const QRectF& plotRect, double top,
                           const VOK_TextAttributes& a)
{
    const QFont font = a.fontOrDefault();
    const QRectF r = widgetRect(plotRect, top);
    p.setFont(font);
    p.setPen(a.colorOrBlack());
    if (a.lineBreakMode == Qt::ElideMiddle) {
        const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, r.width());
        p.drawText(r, int(a.alignment | Qt::AlignTop) | Qt::TextSingleLine, shown);
        return;
    }
    // The default style breaks between words; what does not fit the rectangle is not shown.
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    p.drawText(r, int(a.alignment | Qt::AlignTop) | Qt::TextWordWrap, text);
    p.restore();
}

void VOK_KelView::drawDots(QPainter& p, const QRectF& V, const QRectF& exposed)
{
    const VOK_FileList& files = m_dataSource->objects();
    const std::size_t n = files.size();
    const double top = visibleTop();
    float s = VOK_highlightFontSize * m_dataSource->fontFactor();
    if (s < 2.0f)
        s = 2.0f;
    const bool allNames = m_dataSource->drawAllNames();
    m_attribsDict.font = VOK_userFont(s);
    m_attribsDictNearest.font = VOK_userFont(VOK_highlightFontSize);

    // How far from its own y a record can paint: its dot, its label, plus how far any dot may
    // have been pushed from the rest position the name order gives.
    const double zoom = m_dataSource->dotZoom();
    const double radius =
        std::pow(std::max(double(m_dataSource->maxDrawingSize()), 0.5), 0.25) * std::fabs(zoom);
    const double labelHalf = std::max(QFontMetricsF(*m_attribsDict.font).height(),
                                      QFontMetricsF(*m_attribsDictNearest.font).height()) /
                                 2.0 +
                             2.0;
    const double reach = std::max(radius + 1.0, labelHalf);
    double low = V.y() - reach, high = V.y() + V.height() + reach;
    if (!exposed.isEmpty()) {
        // Only rows that reach the exposed part: its plot heights, widened by the reach.
        low = std::max(low, top - exposed.bottom() - reach);
        high = std::min(high, top - exposed.top() + reach);
    }

    m_paintRows.clear();
    const std::vector<std::uint32_t>& order = m_dataSource->nameOrder();
    const double slack = double(m_displacementBound);
    if (order.size() == n && n > 0 && std::isfinite(slack)) {
        // Rest heights are monotonic along the name order.
        const auto restY = [&](std::size_t place) { return double(files[order[place]]->orig_y()); };
        const bool falling = restY(0) > restY(n - 1);
        const double lo = low - slack, hi = high + slack;
        const auto places = std::views::iota(std::size_t(0), n);
        // The places before the band, then those before its end.
        const std::size_t first = *std::ranges::partition_point(places, [&](std::size_t place) {
            return falling ? restY(place) > hi : restY(place) < lo;
        });
        const std::size_t last = *std::ranges::partition_point(
            places.begin() + first, places.end(),
            [&](std::size_t place) { return falling ? restY(place) >= lo : restY(place) <= hi; });
        for (std::size_t place = first; place < last; ++place)
            m_paintRows.push_back(int(order[place]));
        // Later records paint over earlier ones: list order.
        std::sort(m_paintRows.begin(), m_paintRows.end());
    } else {
        for (std::size_t i = 0; i < n; ++i)
            m_paintRows.push_back(int(i));
    }

    // The labels' font and pen are set only when they change: each setFont and setPen makes
    // the painter copy them.
    p.setFont(*m_attribsDict.font);
    for (const int i : m_paintRows) {
        const VOK_File& f = *files[std::size_t(i)];
        const double y = f.y();
        if (!(y >= low && y <= high))
            continue;
        drawDot(p, f, V, top, s, allNames);
    }
}

void VOK_KelView::drawDot(QPainter& p, const VOK_File& f, const QRectF& V, double top,
                          float labelSize, bool allNames)
{
    m_dotCache->drawDot(p, widgetRect(makeDotRect(f), top), getColorForDot(f));
    if (f.nearest()) {
        m_attribsDictNearest.color = getColorForName(f);
        const QFontMetricsF fm(*m_attribsDictNearest.font);
        const QString name = f.name();
        const float w = float(fm.horizontalAdvance(name));
        const float h = float(fm.height());
        p.setFont(*m_attribsDictNearest.font);
        p.setPen(*m_attribsDictNearest.color);
        p.drawText(widgetRect(QRectF(V.x() + 5, f.y() - h / 2, w, h), top),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name);
        p.setFont(*m_attribsDict.font);
    } else if (allNames) {
        m_attribsDict.color = getColorForName(f);
        const float width = float(VOK_yAxis_xValue - 10);
        const VOK_LabelCache::Label& label = m_labelCache->label(
            &f, m_dataSource->listGeneration(), *m_attribsDict.font, labelSize, width);
        const float h = label.height;
        if (p.pen().color() != *m_attribsDict.color || p.pen().style() == Qt::NoPen)
            p.setPen(*m_attribsDict.color);
        p.drawStaticText(widgetPoint(V.x() + 5, f.y() - h / 2 + h, top), label.text);
    }
}

void VOK_KelView::drawWhiteOverlay(QPainter& p, const QRectF& V, double top)
{
    p.fillRect(widgetRect(QRectF(V.x(), V.y(), V.width(), 15), top), m_colours.paper);
}

void VOK_KelView::drawSizeForNearestInBottomLeftCorner(QPainter& p, const QRectF& V, double top)
{
    const VOK_FileList& files = m_dataSource->objects();
    const int n = int(files.size());
    int found = -1;
    if (m_nearestIndex >= 0 && m_nearestIndex < n && files[std::size_t(m_nearestIndex)]->nearest())
        found = m_nearestIndex;
    else if (m_nearestIndex != -1)
        for (int i = 0; i < n; ++i)
            if (files[std::size_t(i)]->nearest()) {
                found = i;
                break;
            }
    if (found < 0)
        return;
    const QString text = QStringLiteral("filesize: ") + files[std::size_t(found)]->sizeAsString();
    const float h = float(QFontMetricsF(m_attribsDictXAxisLabels.fontOrDefault()).height());
    drawText(p, text, QRectF(V.x() + 5, V.y() + 1, VOK_yAxis_xValue - 5, h), top,
             m_attribsDictXAxisLabels);
}

void VOK_KelView::drawMouseLocationPointer(QPainter& p, const QRectF& V, double top)
{
    const QPointF P = checkIfMouseCoordinatesWithinKELBounds();
    p.setPen(QPen(m_colours.ink, 0.2));
    p.drawLine(widgetPoint(P.x(), V.y() + 15, top), widgetPoint(P.x(), V.y() + 19, top));
}

void VOK_KelView::drawYAxisGrabber(QPainter& p, const QRectF& V, double top)
{
    const double X = V.x() + VOK_yAxis_xValue, Y = V.y() + 15;
    QPainterPath path;
    path.moveTo(widgetPoint(X - 2, Y - 5, top));
    path.lineTo(widgetPoint(X - 2, Y - 10, top));
    path.lineTo(widgetPoint(X - 7, Y - 7.5, top));
    path.closeSubpath();
    path.moveTo(widgetPoint(X + 2, Y - 5, top));
    path.lineTo(widgetPoint(X + 2, Y - 10, top));
    path.lineTo(widgetPoint(X + 7, Y - 7.5, top));
    path.closeSubpath();
    p.fillPath(path, m_colours.grabber);
}

void VOK_KelView::drawAxes(QPainter& p, const QRectF& V, const QRectF& B)
{
    const double widgetTop = visibleTop();
    const float A = float(VOK_yAxis_xValue);
    QPen axisPen(m_colours.axis, 0.2);
    // The vertical axis runs from the visible region's lower edge to the top of the plot; only
    // its visible part is drawn, in short pieces that meet exactly (flat caps at whole
    // points): the raster engine hands a long antialiased line to its thread pool, whose
    // wake-ups cost more than the line.
    axisPen.setCapStyle(Qt::FlatCap);
    p.setPen(axisPen);
    const double axisTop = std::min(B.height(), V.y() + V.height());
    // Fewer than 96 device rows a piece stay on this thread.
    const double piece = std::max(1.0, std::floor(90.0 / std::fabs(p.deviceTransform().m22())));
    for (double y = V.y(); y < axisTop;) {
        const double next = std::min(axisTop, std::floor(y / piece) * piece + piece);
        if (!(next > y))
            break;
        p.drawLine(widgetPoint(V.x() + A, y, widgetTop), widgetPoint(V.x() + A, next, widgetTop));
        y = next;
    }
    p.setPen(QPen(m_colours.axis, 0.2));
    p.drawLine(widgetPoint(V.x(), V.y() + 15, widgetTop),
               widgetPoint(B.width(), V.y() + 15, widgetTop));

    const QString text = valueUnderPointer();
    const QFontMetricsF fm(m_attribsDictXAxisLabels.fontOrDefault());
    const float w = float(fm.horizontalAdvance(text)), h = float(fm.height());
    drawText(p, text, QRectF(V.x() + B.width() - w - 5, V.y() + 1, w + 1, h), widgetTop,
             m_attribsDictXAxisLabels);
}

QString VOK_KelView::valueUnderPointer()
{
    if (!m_dataSource)
        return QString();
    const float A = float(VOK_yAxis_xValue);
    const QRectF B = bounds();
    float lo = m_dataSource->minXinData(), hi = m_dataSource->maxXinData();
    if (m_dataSource->flipX())
        std::swap(lo, hi);
    const float W = float(B.width()) - A - 10.0f;
    const int axis = m_dataSource->selectedX();
    if (axis >= 0 && axis <= 2) {
        const QPointF P = checkIfMouseCoordinatesWithinKELBounds();
        const float v = lo + (hi - lo) * (float(P.x()) - A) / W;
        if (axis == 2) {
            // 64-bit, so a plot of sizes up to 10 GiB reads "10 G" at its right end.
            qint64 bytes = 0;
            if (v >= 9.2233715e18f)
                bytes = std::numeric_limits<qint64>::max();
            else if (v <= -9.2233715e18f)
                bytes = std::numeric_limits<qint64>::min();
            else if (v == v)
                bytes = qint64(v);
            return sizeAsString(bytes);
        } else {
            return VOK_File::dateText(double(v));
        }
    }
    return QString();
}
