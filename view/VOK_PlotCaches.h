#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QStaticText>

class QPainter;
class VOK_File;

// Dots drawn from images rendered once per radius, colour and sub-pixel phase: an image costs a
// fraction of an antialiased ellipse. Main thread; the images are at the device pixel ratio of
// the painter that first asked.
class VOK_DotCache
{
public:
    // Fills the circle inscribed in rect (widget coordinates) with colour.
    void drawDot(QPainter& painter, const QRectF& rect, const QColor& colour);
    void clear() { m_images.clear(); }

private:
    QHash<quint64, QImage> m_images;
};

// Labels of records, laid out once per record, font size and width: QStaticText keeps the
// shaped glyphs, so a label costs a blit. Keyed by record address, so the document's list
// generation is checked first: a new list may reuse addresses.
class VOK_LabelCache
{
public:
    struct Label
    {
        QStaticText text;
        float height = 0;
    };

    // The label of file in font, elided in the middle to width (no elision when width < 0).
    const Label& label(const VOK_File* file, quint64 generation, const QFont& font, float size,
                       float width);
    void clear() { m_labels.clear(); }

private:
    struct Entry
    {
        Label label;
        float size = -1;
        float width = -1;
    };
    QHash<const VOK_File*, Entry> m_labels;
    quint64 m_generation = ~quint64(0);
};

// The part of the drawing pass that does not follow the pointer, as one image of the visible
// region, with the key of what it was drawn for.
class VOK_StaticLayer
{
public:
    bool holds(quint64 key, const QSize& pixels, QImage::Format format) const
    {
        return m_valid && m_key == key && m_image.size() == pixels && m_image.format() == format;
    }
    // The image to draw the layer into (its old content is kept only when nothing changed).
    QImage& prepare(const QSize& pixels, QImage::Format format, double ratio);
    void setKey(quint64 key)
    {
        m_key = key;
        m_valid = true;
    }
    const QImage& image() const { return m_image; }
    void clear()
    {
        m_image = QImage();
        m_valid = false;
    }

private:
    QImage m_image;
    quint64 m_key = 0;
    bool m_valid = false;
};
