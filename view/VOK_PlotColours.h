#pragma once

// The colours a plot is drawn in: the classic white paper, the desktop's palette, or a scheme
// whose every text reads at 4.5:1 or more against the paper.

#include <QColor>
#include <QString>

#include <optional>

class QPalette;

enum class VOK_ColourScheme
{
    Classic,
    System,
    HighContrast,
};

// "classic", "system", "high-contrast": the words of the settings file and the command line.
QString VOK_colourSchemeName(VOK_ColourScheme scheme);
std::optional<VOK_ColourScheme> VOK_colourSchemeFromName(const QString& name);

// The scheme every plot shows; main thread only. Whoever changes it posts
// VOK_plotColoursDidChange, and every plot takes it and redraws.
extern VOK_ColourScheme VOK_plotColourScheme;
inline const QString VOK_plotColoursDidChange = QStringLiteral("VOK_plotColoursDidChange");

// Every colour of the drawing pass.
struct VOK_PlotColours
{
    QColor paper;    // the background and the bottom strip
    QColor ink;      // the tick at the pointer, the rubber band, the text of an empty plot
    QColor axis;     // both axes
    QColor grabber;  // the axis grabber's triangles
    QColor axisText; // the texts along the bottom edge
    // A plain dot is dot at alpha dotAlpha / drawingSize^(1/8): the larger, the fainter, but
    // not below leastDotAlpha.
    QColor dot;
    double dotAlpha = 0.3;
    double leastDotAlpha = 0.0;
    QColor nearestDot, selectedDot, selectedNearestDot;
    QColor label, nearestLabel, selectedLabel, selectedNearestLabel;

    static VOK_PlotColours classic();
    // The palette's base as paper, its text as ink and labels, its highlight for the selection.
    static VOK_PlotColours system(const QPalette& palette);
    static VOK_PlotColours highContrast();
    static VOK_PlotColours forScheme(VOK_ColourScheme scheme, const QPalette& palette);

    QColor dotColour(bool selected, bool nearest, float drawingSize) const;
    QColor labelColour(bool selected, bool nearest) const;
};

// The WCAG 2 contrast ratio, 1 to 21, of a text in fg (its alpha blended over bg) on bg.
double VOK_contrastRatio(const QColor& fg, const QColor& bg);
