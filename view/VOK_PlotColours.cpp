/*
 * Builds the full set of colours a plot is painted with for one scheme, then picks from it the
 * colour of a single dot or label. forScheme passes the choice to one of three builders, of which
 * only system reads the palette; the set comes back by value, so a later palette change needs a
 * new call. Scheme names convert both ways through one table. The contrast ratio blends with the
 * same helper that system uses for its in-between shades.
 */
#include "view/VOK_PlotColours.h"

#include <QPalette>

#include <algorithm>
#include <cmath>

VOK_ColourScheme VOK_plotColourScheme = VOK_ColourScheme::Classic;

namespace {

struct SchemeName
{
    VOK_ColourScheme scheme;
    const char* name;
};

// The first entry doubles as the fallback name for a scheme that is not listed, so the order
// matters.
const SchemeName schemeNames[] = {
    {VOK_ColourScheme::Classic, "classic"},
    {VOK_ColourScheme::System, "system"},
    {VOK_ColourScheme::HighContrast, "high-contrast"},
};

QColor withAlpha(QColor c, float alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// t of the way from a to b, channel by channel (what the raster engine blends).
QColor mix(const QColor& a, const QColor& b, double t)
{
    const auto at = [t](double x, double y) { return float(x + (y - x) * t); };
    // The result is opaque: the alphas of a and b play no part, so a caller blending a translucent
    // colour passes its alpha as t.
    return QColor::fromRgbF(at(a.redF(), b.redF()), at(a.greenF(), b.greenF()),
                            at(a.blueF(), b.blueF()));
}

// An alpha above 1 counts as 1 (an unbounded one included); Qt rejects such values.
float clampAlpha(double a)
{
    // Negated so that NaN, which fails every comparison, also ends up as 1.
    if (!(a < 1.0))
        return 1.0f;
    return a > 0.0 ? float(a) : 0.0f;
}

// Relative luminance, from 0 for black to 1 for white. Alpha is ignored, so translucent colours
// must be blended first.
double luminance(const QColor& c)
{
    const auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

} // namespace

QString VOK_colourSchemeName(VOK_ColourScheme scheme)
{
    for (const SchemeName& s : schemeNames)
        if (s.scheme == scheme)
            return QString::fromLatin1(s.name);
    return QString::fromLatin1(schemeNames[0].name);
}

std::optional<VOK_ColourScheme> VOK_colourSchemeFromName(const QString& name)
{
    // The match is exact and case-sensitive; an unknown word gives nullopt, leaving the choice of
    // a default to the caller.
    for (const SchemeName& s : schemeNames)
        if (name == QLatin1String(s.name))
            return s.scheme;
    return std::nullopt;
}

VOK_PlotColours VOK_PlotColours::classic()
{
    VOK_PlotColours c;
    c.paper = QColor(Qt::white);
    c.ink = QColor(Qt::black);
    c.axis = QColor::fromRgbF(0, 0, 0, 0.6f);
    c.grabber = QColor::fromRgbF(0, 0, 0, 0.3f);
    c.axisText = QColor::fromRgbF(0, 0, 0, 0.5f);
    c.dot = QColor(Qt::black);
    c.dotAlpha = 0.3;
    c.nearestDot = QColor::fromRgbF(0, 0, 0, 0.5f);
    c.selectedDot = QColor::fromHsvF(0.6f, 1.0f, 0.3f, 0.4f);
    c.selectedNearestDot = QColor::fromHsvF(0.6f, 1.0f, 0.3f, 0.6f);
    c.label = QColor::fromRgbF(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 1.0f);
    c.nearestLabel = QColor(Qt::black);
    c.selectedLabel = QColor::fromHsvF(0.6f, 0.5f, 0.5f, 1.0f);
    c.selectedNearestLabel = QColor::fromHsvF(0.6f, 1.0f, 0.2f, 1.0f);
    return c;
}

VOK_PlotColours VOK_PlotColours::system(const QPalette& palette)
{
    // Reading the Active group keeps the plot's colours the same when its window loses focus.
    const QColor base = palette.color(QPalette::Active, QPalette::Base).toRgb();
    const QColor text = palette.color(QPalette::Active, QPalette::Text).toRgb();
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight).toRgb();
    VOK_PlotColours c;
    c.paper = withAlpha(base, 1.0f);
    c.ink = withAlpha(text, 1.0f);
    c.axis = withAlpha(text, 0.6f);
    c.grabber = withAlpha(text, 0.3f);
    c.axisText = withAlpha(text, 0.5f);
    c.dot = c.ink;
    c.dotAlpha = 0.3;
    c.nearestDot = withAlpha(text, 0.5f);
    c.selectedDot = withAlpha(highlight, 0.4f);
    c.selectedNearestDot = withAlpha(highlight, 0.6f);
    // The other labels stay quieter than the nearest one, as on the classic paper.
    c.label = mix(c.paper, c.ink, 0.5);
    c.nearestLabel = c.ink;
    c.selectedLabel = withAlpha(highlight, 1.0f);
    c.selectedNearestLabel = mix(c.selectedLabel, c.ink, 0.5);
    return c;
}

VOK_PlotColours VOK_PlotColours::highContrast()
{
    // Every text at 7:1 or more on the white paper, dots and lines darker than the classic ones.
    VOK_PlotColours c;
    c.paper = QColor(Qt::white);
    c.ink = QColor(Qt::black);
    c.axis = QColor(Qt::black);
    c.grabber = QColor::fromRgbF(0, 0, 0, 0.6f);
    c.axisText = QColor::fromRgbF(0, 0, 0, 0.8f);
    c.dot = QColor(Qt::black);
    c.dotAlpha = 0.6;
    // Black at 0.45 on white is 3.4:1, what a graphic needs to be seen.
    c.leastDotAlpha = 0.45;
    c.nearestDot = QColor::fromRgbF(0, 0, 0, 0.85f);
    c.selectedDot = QColor::fromHsvF(0.6f, 1.0f, 0.5f, 0.7f);
    c.selectedNearestDot = QColor::fromHsvF(0.6f, 1.0f, 0.3f, 0.9f);
    // This grey has a luminance of about 0.089, so on white it reaches 1.05 / 0.139, about 7.6:1;
    // a lighter grey soon drops below 7:1.
    c.label = QColor::fromRgbF(0.33f, 0.33f, 0.33f, 1.0f);
    c.nearestLabel = QColor(Qt::black);
    c.selectedLabel = QColor::fromHsvF(0.6f, 1.0f, 0.5f, 1.0f);
    c.selectedNearestLabel = QColor::fromHsvF(0.6f, 1.0f, 0.2f, 1.0f);
    return c;
}

VOK_PlotColours VOK_PlotColours::forScheme(VOK_ColourScheme scheme, const QPalette& palette)
{
    switch (scheme) {
    case VOK_ColourScheme::System:
        return system(palette);
    case VOK_ColourScheme::HighContrast:
        return highContrast();
    case VOK_ColourScheme::Classic:
        // Leaves the switch for the return below, which also serves a value outside the
        // enumeration.
        break;
    }
    return classic();
}

QColor VOK_PlotColours::dotColour(bool selected, bool nearest, float drawingSize) const
{
    if (selected)
        return nearest ? selectedNearestDot : selectedDot;
    if (nearest)
        return nearestDot;
    // At size 256 the divisor is 2, so a dotAlpha of 0.3 becomes 0.15. Size 0 divides by zero and
    // gives infinity, which clampAlpha turns into 1.
    const float alpha = float(dotAlpha / std::pow(double(drawingSize), 0.125));
    return QColor::fromRgbF(dot.redF(), dot.greenF(), dot.blueF(),
                            std::max(clampAlpha(alpha), float(leastDotAlpha)));
}

QColor VOK_PlotColours::labelColour(bool selected, bool nearest) const
{
    if (selected)
        return nearest ? selectedNearestLabel : selectedLabel;
    return nearest ? nearestLabel : label;
}

double VOK_contrastRatio(const QColor& fg, const QColor& bg)
{
    // Half-transparent black on white is measured as mid grey: luminance about 0.214, hence 1.05 /
    // 0.264, about 4:1.
    const QColor shown = mix(bg, fg, fg.alphaF());
    const double a = luminance(shown), b = luminance(bg);
    // Larger over smaller, so swapping two opaque colours gives the same ratio.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}
