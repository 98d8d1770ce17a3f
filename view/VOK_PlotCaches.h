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
