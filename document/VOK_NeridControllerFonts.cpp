// Label sizes: the highlight size shared by every document, the ordinary size it gives with
// the vertical zoom, and fitting that size to the visible height.

#include "document/VOK_NeridController.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "view/VOK_Globals.h"
#include "view/VOK_KelView.h"

#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <cmath>

float VOK_NeridController::fittingFontSize() const
{
    const float V = m_kelView ? float(m_kelView->visibleRect().height()) : 0.0f;
    const float n = float(m_fileArray.size());
    double A = double(V) - 15.0 - 10.0 - 10.0;
    A = float(A - double(n * VOK_displayLineSpace));
    float s = float(A) / n;
    // No records and a visible height of exactly 35 leave no quotient: nothing limits the
    // labels, as for any other height above 35.
    if (s != s)
        s = VOK_highlightFontSize;
    if (s < 2.0f)
        s = 2.0f;
    if (s > VOK_highlightFontSize)
        s = VOK_highlightFontSize;
    return s;
}

void VOK_NeridController::showLabelSizes()
{
    // The sizes in effect: the other labels as drawn, never below 2 points.
    if (m_highlightFontSizeField)
        m_highlightFontSizeField->setText(
            m_highlightFontSizeField->locale().toString(double(VOK_highlightFontSize), 'g', 6));
    if (m_displayFontSizeField)
        m_displayFontSizeField->setText(m_displayFontSizeField->locale().toString(
            double(std::max(2.0f, VOK_highlightFontSize * m_fontFactor)), 'g', 3));
}

void VOK_NeridController::fitFontSizeToBounds()
{
    m_fontFactor = fittingFontSize() / VOK_highlightFontSize;
    showLabelSizes();
    setXandY();
    setHeightSliderValue(m_fontFactor);
    updateDisplay();
}

void VOK_NeridController::checkIfFontSizeIsFitting()
{
    if (m_fontFactor * VOK_highlightFontSize < fittingFontSize())
        fitFontSizeToBounds();
}

void VOK_NeridController::setHighlightFontSize(float value)
{
    setHighlightFontSizeWithSize(value);
}

void VOK_NeridController::setHighlightFontSizeWithSize(float size)
{
    // A field holds what was typed; a size of zero or less, or none, would leave no labels.
    if (!(size > 0.0f) || !std::isfinite(size))
        return;
    keepScrollPosition();
    VOK_highlightFontSize = size;
    showLabelSizes();
    setXandY();
    updateDisplay();
    UserDefaults::setDouble(QStringLiteral("VOK_highlightFontSize"), double(size));
    restoreScrollPosition();
    // Every other document lays out for the new size and shows it.
    NotificationCenter::defaultCenter().post(VOK_highlightFontSizeDidChange, this);
}

void VOK_NeridController::setDisplayFontSize(float value)
{
    setDisplayFontSizeWithSize(value);
}

void VOK_NeridController::setDisplayFontSizeWithSize(float) {}

void VOK_NeridController::setDrawAllNames(int checkState)
{
    // Checked and partially checked both draw every name.
    m_drawAllNames = checkState != 0;
    if (m_kelView)
        m_kelView->update();
}
