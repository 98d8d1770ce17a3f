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

#include <QPaintEngine>

#include <algorithm>
#include <cmath>
#include <cstring>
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
    // Qt keeps the rest of the view from the last pass; only the exposed part is drawn again.
    QPainter painter(this);
    paintRegion(painter, event->region());
}

float VOK_KelView::labelSize() const
{
    const float s = VOK_highlightFontSize * m_dataSource->fontFactor();
    return s < 2.0f ? 2.0f : s;
}

double VOK_KelView::paintReach() const
{
    const float s = labelSize();
    const double zoom = m_dataSource->dotZoom();
    const double radius =
        std::pow(std::max(double(m_dataSource->maxDrawingSize()), 0.5), 0.25) * std::fabs(zoom);
    const double labelHalf = std::max(QFontMetricsF(VOK_userFont(s)).height(),
                                      QFontMetricsF(VOK_userFont(VOK_highlightFontSize)).height()) /
                                 2.0 +
                             2.0;
    return std::max(radius + 1.0, labelHalf);
}

QRect VOK_KelView::bottomRows(const QRectF& V) const
{
    // The range's ends stand on the band (or on the strip), one axis text high.
    const double text = QFontMetricsF(m_attribsDictXAxisLabels.fontOrDefault()).height();
    const double high = std::max(25.0, 15.0 + double(distributionHeight()) + 1.0 + text + 1.0);
    return widgetRows(V.y() - 1.0, V.y() + high);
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
    fillBackground(p, rect());
    const bool empty = !m_dataSource || m_dataSource->objects().empty();
    if (empty) {
        drawEmptyView(p, bounds());
        return;
    }
    drawLayers(p, exposed);
}

void VOK_KelView::drawLayers(QPainter& p, const QRectF& exposed)
{
    const QRectF B = bounds();
    const double top = visibleTop();
    const QRectF V = visibleRect();
    drawDots(p, V, exposed);
    // What the bottom strip, the distribution band and the range's ends hold stays within
    // their rows.
    const bool strip = exposed.isEmpty() || exposed.intersects(QRectF(bottomRows(V)));
    if (strip) {
        drawWhiteOverlay(p, V, top);
        drawDistribution(p, V, top);
        drawRangeEnds(p, V, top);
        drawSizeForNearestInBottomLeftCorner(p, V, top);
        drawMouseLocationPointer(p, V, top);
        if (m_currentCursor == Qt::PointingHandCursor)
            drawYAxisGrabber(p, V, top);
    }
    drawYAxisLine(p, V, B, exposed);
    if (strip)
        drawXAxis(p, V, B);
    if (m_selection) {
        QPen pen(m_colours.ink, 0.3);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(widgetRect(selectionRect(), top));
    }
}

namespace {

// A 64-bit mix of what the static layer was drawn from (splitmix64 steps).
struct KeyMix
{
    quint64 h = 0x9e3779b97f4a7c15ull;
    void add(quint64 v)
    {
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
        h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
        h ^= h >> 31;
    }
    void add(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        add(bits);
    }
};

bool isWhole(double v)
{
    return std::isfinite(v) && v == std::floor(v);
}

} // namespace

void VOK_KelView::paintRegion(QPainter& p, const QRegion& exposed)
{
    // The layer's pixels can stand for the pass's only where one layer pixel is one device
    // pixel at a whole offset, on a 32-bit image like the layer.
    const QTransform t = p.deviceTransform();
    const double ratio = t.m11();
    QImage::Format format = QImage::Format_Invalid;
    if (QPaintEngine* engine = p.paintEngine())
        if (QPaintDevice* device = engine->paintDevice();
            device && device->devType() == QInternal::Image)
            format = static_cast<const QImage*>(device)->format();
    const bool exact =
        t.type() <= QTransform::TxScale && t.m22() == ratio && ratio >= 1.0 && isWhole(ratio) &&
        isWhole(t.dx()) && isWhole(t.dy()) &&
        (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied);
    const bool empty = !m_dataSource || m_dataSource->objects().empty();
    const QRegion region = exposed & rect();
    // The layer is copied over what is there: only an opaque paper hides it.
    if (!exact || empty || !std::isfinite(m_displacementBound) || width() <= 0 || height() <= 0 ||
        m_colours.paper.alpha() != 255) {
        drawPlot(p, exposed.boundingRect());
        return;
    }

    const VOK_FileList& files = m_dataSource->objects();
    const QRectF V = visibleRect();
    const double top = visibleTop();
    const double reach = paintReach();
    const float s = labelSize();
    const bool allNames = m_dataSource->drawAllNames();
    // Every record that reaches the visible region at rest or where it stands now.
    const double low = V.y() - reach, high = V.y() + V.height() + reach;
    const double slack = double(m_displacementBound);
    restRowsBetween(low - slack, high + slack, m_layerRows);

    KeyMix key;
    for (const double v : {double(width()), double(height()), ratio, double(format), top, V.y(),
                           V.height(), double(frameHeight()), reach, double(s),
                           double(VOK_yAxis_xValue), double(m_dataSource->dotZoom())})
        key.add(v);
    key.add(quint64(allNames));
    key.add(quint64(m_dataSource->listGeneration()));
    key.add(quint64(reinterpret_cast<quintptr>(files.data())));
    key.add(quint64(qHash(VOK_userFont(s).key())));
    key.add(quint64(m_colours.paper.rgba64()));
    key.add(quint64(m_colours.axis.rgba64()));
    // The rows that do not come from the layer: of records off their rest or marked nearest
    // (where they stand and where they rest), the bottom strip, the rubber band.
    m_liveBands.clear();
    bool whole = false;
    for (const int i : m_layerRows) {
        const VOK_File& f = *files[std::size_t(i)];
        const double rest = f.orig_y(), now = f.y();
        if (rest >= low && rest <= high) {
            key.add(quint64(i));
            key.add(double(f.x()));
            key.add(rest);
            key.add(double(f.drawingSize()));
            key.add(quint64(getColorForDot(f, false).rgba64()));
            key.add(quint64(getColorForName(f, false).rgba64()));
        }
        if (now != rest || f.nearest()) {
            if (!std::isfinite(now) || !std::isfinite(rest))
                whole = true;
            m_liveBands.emplace_back(now - reach, now + reach);
            m_liveBands.emplace_back(rest - reach, rest + reach);
        }
    }
    if (whole) {
        drawPlot(p, exposed.boundingRect());
        return;
    }
    const QRect bottom = bottomRows(V);
    m_liveBands.emplace_back(top - bottom.bottom() - 1.0, top - bottom.top());
    if (m_selection) {
        const QRectF band = selectionRect();
        m_liveBands.emplace_back(band.y() - 1.0, band.y() + band.height() + 1.0);
    }
    // Overlapping bands as one, so that each is drawn once.
    std::sort(m_liveBands.begin(), m_liveBands.end());
    QRegion live;
    for (std::size_t i = 0; i < m_liveBands.size();) {
        auto [a, b] = m_liveBands[i];
        for (++i; i < m_liveBands.size() && m_liveBands[i].first <= b; ++i)
            b = std::max(b, m_liveBands[i].second);
        live += widgetRows(a, b);
    }

    const QSize pixels(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    const bool again = key.h == m_lastPassKey;
    m_lastPassKey = key.h;
    if (!m_staticLayer->holds(key.h, pixels, format)) {
        // The whole view with a layer that is stale and a state not seen in the last pass (as
        // while scrolling, when every pass is new): the whole pass costs less than the layer and
        // its copy. A part of the view, or the same state again, draws the layer.
        if (region == QRegion(rect()) && !again) {
            drawPlot(p);
            return;
        }
        QImage& image = m_staticLayer->prepare(pixels, format, ratio);
        QPainter layer(&image);
        drawStaticLayer(layer, V, top, reach);
        m_staticLayer->setKey(key.h);
        ++m_staticLayerDraws;
    }

    // One rectangle at a time: the raster engine copies an image into a rectangular clip line
    // by line, where a clip of many rectangles costs it spans and its thread pool.
    const QImage& image = m_staticLayer->image();
    p.save();
    // The layer is opaque, so either mode copies it; the raster engine's fast paths for a
    // scaled image take Source only for images without alpha.
    p.setCompositionMode(image.hasAlphaChannel() ? QPainter::CompositionMode_SourceOver
                                                 : QPainter::CompositionMode_Source);
    for (const QRect& r : region - live) {
        p.setClipRect(r);
        p.drawImage(QRectF(r), image,
                    QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
    }
    // The live rows are drawn, unclipped, into an image of the view's size, so that every
    // line and text is rasterised as the whole pass does it, then copied.
    const QRegion drawn = region & live;
    if (!drawn.isEmpty()) {
        if (m_scratch.size() != pixels || m_scratch.format() != format)
            m_scratch = QImage(pixels, format);
        m_scratch.setDevicePixelRatio(ratio);
        QPainter scratch(&m_scratch);
        scratch.setRenderHint(QPainter::Antialiasing, true);
        scratch.setRenderHint(QPainter::TextAntialiasing, true);
        for (const QRect& r : drawn) {
            fillBackground(scratch, r);
            drawLayers(scratch, r);
            p.setClipRect(r);
            p.drawImage(
                QRectF(r), m_scratch,
                QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
        }
    }
    p.restore();
}

void VOK_KelView::drawStaticLayer(QPainter& p, const QRectF& V, double top, double reach)
{
    // The whole pass with every record at rest and none marked nearest, without what follows
    // the pointer (all of which stays within the bottom strip and the rubber band).
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    fillBackground(p, rect());
    const VOK_FileList& files = m_dataSource->objects();
    const float s = labelSize();
    const bool allNames = m_dataSource->drawAllNames();
    m_attribsDict.font = VOK_userFont(s);
    m_attribsDictNearest.font = VOK_userFont(VOK_highlightFontSize);
    p.setFont(*m_attribsDict.font);
    const double low = V.y() - reach, high = V.y() + V.height() + reach;
    for (const int i : m_layerRows) {
        const VOK_File& f = *files[std::size_t(i)];
        const double rest = f.orig_y();
        if (rest >= low && rest <= high)
            drawDot(p, f, f.orig_y(), false, V, top, s, allNames);
    }
    drawYAxisLine(p, V, bounds(), QRectF());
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

void VOK_KelView::fillBackground(QPainter& p, const QRect& r)
{
    p.fillRect(r, m_colours.paper);
}

void VOK_KelView::restRowsBetween(double low, double high, std::vector<int>& rows) const
{
    rows.clear();
    const VOK_FileList& files = m_dataSource->objects();
    const std::size_t n = files.size();
    const std::vector<std::uint32_t>& order = m_dataSource->nameOrder();
    if (order.size() == n && n > 0 && std::isfinite(low) && std::isfinite(high)) {
        // Rest heights are monotonic along the name order.
        const auto restY = [&](std::size_t place) { return double(files[order[place]]->orig_y()); };
        const bool falling = restY(0) > restY(n - 1);
        const auto places = std::views::iota(std::size_t(0), n);
        // The places before the band, then those before its end.
        const std::size_t first = *std::ranges::partition_point(places, [&](std::size_t place) {
            return falling ? restY(place) > high : restY(place) < low;
        });
        const std::size_t last = *std::ranges::partition_point(
            places.begin() + first, places.end(), [&](std::size_t place) {
                return falling ? restY(place) >= low : restY(place) <= high;
            });
        for (std::size_t place = first; place < last; ++place)
            rows.push_back(int(order[place]));
        std::sort(rows.begin(), rows.end());
    } else {
        for (std::size_t i = 0; i < n; ++i)
            rows.push_back(int(i));
    }
}

void VOK_KelView::drawDots(QPainter& p, const QRectF& V, const QRectF& exposed)
{
    const VOK_FileList& files = m_dataSource->objects();
    const double top = visibleTop();
    const float s = labelSize();
    const bool allNames = m_dataSource->drawAllNames();
    m_attribsDict.font = VOK_userFont(s);
    m_attribsDictNearest.font = VOK_userFont(VOK_highlightFontSize);

    // How far from its own y a record can paint (its dot, its label), plus how far any dot may
    // have been pushed from the rest position the name order gives.
    const double reach = paintReach();
    double low = V.y() - reach, high = V.y() + V.height() + reach;
    if (!exposed.isEmpty()) {
        // Only rows that reach the exposed part: its plot heights, widened by the reach.
        low = std::max(low, top - exposed.bottom() - reach);
        high = std::min(high, top - exposed.top() + reach);
    }
    const double slack = double(m_displacementBound);
    restRowsBetween(low - slack, high + slack, m_paintRows);

    // The labels' font and pen are set only when they change: each setFont and setPen makes
    // the painter copy them.
    p.setFont(*m_attribsDict.font);
    for (const int i : m_paintRows) {
        const VOK_File& f = *files[std::size_t(i)];
        const double y = f.y();
        if (!(y >= low && y <= high))
            continue;
        drawDot(p, f, f.y(), f.nearest(), V, top, s, allNames);
    }
}

void VOK_KelView::drawDot(QPainter& p, const VOK_File& f, float y, bool nearest, const QRectF& V,
                          double top, float labelSize, bool allNames)
{
    m_dotCache->drawDot(p, widgetRect(makeDotRect(f, y), top), getColorForDot(f, nearest));
    if (nearest) {
        m_attribsDictNearest.color = getColorForName(f, true);
        const QFontMetricsF fm(*m_attribsDictNearest.font);
        const QString name = f.name();
        const float w = float(fm.horizontalAdvance(name));
        const float h = float(fm.height());
        p.setFont(*m_attribsDictNearest.font);
        p.setPen(*m_attribsDictNearest.color);
        p.drawText(widgetRect(QRectF(V.x() + 5, y - h / 2, w, h), top),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name);
        p.setFont(*m_attribsDict.font);
    } else if (allNames) {
        m_attribsDict.color = getColorForName(f, false);
        const float width = float(VOK_yAxis_xValue - 10);
        const VOK_LabelCache::Label& label = m_labelCache->label(
            &f, m_dataSource->listGeneration(), *m_attribsDict.font, labelSize, width);
        const float h = label.height;
        if (p.pen().color() != *m_attribsDict.color || p.pen().style() == Qt::NoPen)
            p.setPen(*m_attribsDict.color);
        p.drawStaticText(widgetPoint(V.x() + 5, y - h / 2 + h, top), label.text);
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

void VOK_KelView::drawYAxisLine(QPainter& p, const QRectF& V, const QRectF& B,
                                const QRectF& exposed)
{
    const double widgetTop = visibleTop();
    const float A = float(VOK_yAxis_xValue);
    QPen axisPen(m_colours.axis, 0.2);
    // The vertical axis runs from the visible region's lower edge to the top of the plot; only
    // its visible part is drawn, in short pieces that meet exactly (flat caps at whole
    // points): the raster engine hands a long antialiased line to its thread pool, whose
    // wake-ups cost more than the line. The pieces stand at fixed plot heights, so any part of
    // the axis comes out the same whatever else is drawn with it.
    axisPen.setCapStyle(Qt::FlatCap);
    p.setPen(axisPen);
    const double axisTop = std::min(B.height(), V.y() + V.height());
    // Fewer than 96 device rows a piece stay on this thread.
    const double piece = std::max(1.0, std::floor(90.0 / std::fabs(p.deviceTransform().m22())));
    // With an exposed part, only the pieces that reach it (a point around it: pieces share
    // the pixels where they meet).
    double low = V.y(), high = axisTop;
    if (!exposed.isEmpty()) {
        low = std::max(low, std::floor((widgetTop - exposed.bottom() - 1.0) / piece) * piece);
        high = std::min(high, widgetTop - exposed.top() + 1.0);
    }
    for (double y = low; y < high;) {
        const double next = std::min(axisTop, std::floor(y / piece) * piece + piece);
        if (!(next > y))
            break;
        p.drawLine(widgetPoint(V.x() + A, y, widgetTop), widgetPoint(V.x() + A, next, widgetTop));
        y = next;
    }
}

void VOK_KelView::drawXAxis(QPainter& p, const QRectF& V, const QRectF& B)
{
    const double widgetTop = visibleTop();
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
