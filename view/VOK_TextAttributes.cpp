#include "view/VOK_TextAttributes.h"

#include <QGuiApplication>
#include <QScreen>

QFont VOK_TextAttributes::fontOrDefault() const
{
    return font.value_or(VOK_userFont(12.0f));
}

QFont VOK_userFont(float points)
{
    // QFont's points are 1/72 inch at the screen's logical resolution; ours are pixels.
    qreal dpi = 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    QFont font = QGuiApplication::font();
    font.setPointSizeF(qMax<qreal>(points, 0.1) * 72.0 / dpi);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}
