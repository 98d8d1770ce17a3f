#include "view/VOK_PlotCaches.h"

#include "model/VOK_File.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

// Sub-pixel phases per axis: a dot lands within a quarter device pixel of where an ellipse
// would have been drawn.
constexpr int Phases = 4;
// Dots larger than this (device pixels across) are drawn as ellipses: few, and images of them
// would be large.
constexpr double LargestCached = 64.0;
// Bounds on what the caches hold before they start afresh.
constexpr int MostImages = 4096;
constexpr int MostLabels = 20000;

// A name as one line: line breaks inside a name show as spaces.
QString oneLine(QString s)
{
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        if (u == '\n' || u == '\r' || u == '\t' || u == 0x2028 || u == 0x2029 || u == 0x0B ||
            u == 0x0C)
            c = QLatin1Char(' ');
    }
    return s;
}

} // namespace

void VOK_DotCache::drawDot(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    const QTransform t = painter.deviceTransform();
    const double dpr = t.m11();
    const double across = rect.width() * dpr;
    // Pre-rendered images only where device pixels are known: an axis-aligned scale with the
    // same factor both ways.
    if (t.type() > QTransform::TxScale || t.m22() != dpr || dpr <= 0 || !(across > 0) ||
        across > LargestCached) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.drawEllipse(rect);
        return;
    }
    const QPointF dev = t.map(rect.topLeft());
    double ix = std::floor(dev.x()), iy = std::floor(dev.y());
    int px = int(std::lround((dev.x() - ix) * Phases));
    int py = int(std::lround((dev.y() - iy) * Phases));
    if (px == Phases) {
        px = 0;
        ix += 1;
    }
    if (py == Phases) {
        py = 0;
        iy += 1;
    }
    const quint64 size16 = quint64(std::lround(across * 16.0));
    const quint64 key = (size16 << 40) ^ (quint64(colour.rgba()) << 8) ^ quint64(px << 4 | py) ^
                        (quint64(std::lround(dpr * 8)) << 56);
    auto it = m_images.find(key);
    if (it == m_images.end()) {
        if (m_images.size() >= MostImages)
            m_images.clear();
        const double d = double(size16) / 16.0;
        const int side = int(std::ceil(d)) + 2;
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter ip(&image);
            ip.setRenderHint(QPainter::Antialiasing, true);
            ip.setPen(Qt::NoPen);
            ip.setBrush(colour);
            ip.drawEllipse(QRectF(1.0 + double(px) / Phases, 1.0 + double(py) / Phases, d, d));
        }
        image.setDevicePixelRatio(dpr);
        it = m_images.insert(key, image);
    }
    // One image pixel on one device pixel.
    painter.drawImage(t.inverted().map(QPointF(ix - 1.0, iy - 1.0)), *it);
}

const VOK_LabelCache::Label& VOK_LabelCache::label(const VOK_File* file, quint64 generation,
                                                   const QFont& font, float size, float width)
{
    if (generation != m_generation || m_labels.size() >= MostLabels) {
        m_labels.clear();
        m_generation = generation;
    }
    Entry& e = m_labels[file];
    if (e.size != size || e.width != width) {
        const QFontMetricsF fm(font);
        QString text = oneLine(file->name());
        if (width >= 0)
            text = fm.elidedText(text, Qt::ElideMiddle, width);
        e.label.text = QStaticText(text);
        e.label.text.setTextFormat(Qt::PlainText);
        e.label.text.prepare(QTransform(), font);
        e.label.height = float(fm.height());
        e.size = size;
        e.width = width;
    }
    return e.label;
}

QImage& VOK_StaticLayer::prepare(const QSize& pixels, QImage::Format format, double ratio)
{
    m_valid = false;
    if (m_image.size() != pixels || m_image.format() != format)
        m_image = QImage(pixels, format);
    m_image.setDevicePixelRatio(ratio);
    return m_image;
}
