#pragma once

#include <QColor>
#include <QFont>

#include <optional>

// A text attribute set: paragraph style, font and colour, each present or absent. Made once by
// its view and changed in place before each use.
struct VOK_TextAttributes
{
    // The paragraph style. ElideMiddle: a line wider than its rectangle is shortened in the
    // middle with an ellipsis; ElideNone: the default style, which breaks between words and
    // shows what fits the rectangle.
    bool hasParagraphStyle = false;
    Qt::Alignment alignment = Qt::AlignLeft;
    Qt::TextElideMode lineBreakMode = Qt::ElideNone;

    std::optional<QFont> font;   // absent: the application font
    std::optional<QColor> color; // absent: black

    QFont fontOrDefault() const;
    QColor colorOrBlack() const { return color.value_or(QColor(Qt::black)); }
};

// The application font at a size in points, where a point is one device-independent pixel as on
// the platform the plot was designed for (a 12-point label fits a 13-point line).
QFont VOK_userFont(float points);
