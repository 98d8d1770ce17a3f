#pragma once

// The three values that the whole application shares; main thread only.

#include <QString>

// x of the vertical axis in every plot, in points: the left end of the horizontal scale.
// Moved by dragging the axis and by window resizes.
extern int VOK_yAxis_xValue;
// Label size of the dot nearest to the pointer and the base of every label size, in points.
extern float VOK_highlightFontSize;
// Added to a label size to make one label line, in points.
extern float VOK_displayLineSpace;

// Posted through the NotificationCenter when a shared value changed, with whoever changed it
// as the object: every other plot and document lays out again and shows the value in effect.
inline const QString VOK_yAxisDidChange = QStringLiteral("VOK_yAxisDidChange");
inline const QString VOK_highlightFontSizeDidChange =
    QStringLiteral("VOK_highlightFontSizeDidChange");
