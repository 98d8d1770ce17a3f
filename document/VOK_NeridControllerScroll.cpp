// The vertical zoom, the kept scroll position and the common refresh.

#include "document/VOK_NeridController.h"

#include "platform/Log.h"
#include "view/VOK_Globals.h"
#include "view/VOK_KelView.h"

#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QSlider>

void VOK_NeridController::zoomY(float value)
{
    Log::log("zoom factor: %f", double(value));
    zoomYProcess(value);
}

void VOK_NeridController::zoomYProcess(float factor)
{
    keepScrollPosition();
    m_fontFactor = factor;
    showLabelSizes();
    float s = VOK_highlightFontSize * factor;
    const float fitting = fittingFontSize();
    if (s < fitting) {
        // The slider stops at the fitting value; the layout keeps the factor passed.
        s = fitting;
        setHeightSliderValue(s / VOK_highlightFontSize);
    }
    if (s < 2.0f)
        setHeightSliderValue(2.0f / VOK_highlightFontSize);
    setXandY();
    if (m_kelView)
        m_kelView->update();
    topScrollPosition();
}

void VOK_NeridController::stepHeightSlider(int direction)
{
    if (!m_heightSlider)
        return;
    // The slider's own step: it stays within its range and sends its action.
    m_heightSlider->triggerAction(direction > 0 ? QAbstractSlider::SliderPageStepAdd
                                                : QAbstractSlider::SliderPageStepSub);
}

void VOK_NeridController::keepScrollPosition()
{
    float rel = 0.0f;
    if (m_kelView && m_kelView->frameHeight() > 0.0f)
        rel = float(m_kelView->visibleRect().y()) / m_kelView->frameHeight();
    m_relScrollPoint = rel;
    Log::log("resScrPO: %f", double(rel));
}

void VOK_NeridController::restoreScrollPosition()
{
    if (m_relScrollPoint == 0.0f) {
        topScrollPosition();
        return;
    }
    if (!m_kelView)
        return;
    const QPointF p(0.0f, m_kelView->frameHeight() * m_relScrollPoint);
    m_kelView->scrollPoint(m_kelView->constrainScrollPoint(p));
}

void VOK_NeridController::topScrollPosition()
{
    if (!m_kelView)
        return;
    const QPointF p(0.0f, m_kelView->frameHeight());
    m_kelView->scrollPoint(m_kelView->constrainScrollPoint(p));
}

void VOK_NeridController::updateDisplay()
{
    Log::log("-function: updateDisplay");
    QPointF p(0, 0);
    if (m_kelView)
        p = m_kelView->constrainScrollPoint(QPointF(0.0f, m_kelView->frameHeight()));
    Log::log("x: %i, y:%i", qint64(p.x()), qint64(p.y()));
    if (!m_kelView)
        return;
    m_kelView->scrollPoint(p);
    m_kelView->update();
    // Keys go to the plot, but not from a field being typed in or a control of View Options
    // (a label size just typed, Tab through the options).
    const QWidget* focus = QApplication::focusWidget();
    const bool keep = focus && focus->window() == m_kelView->window() &&
                      (qobject_cast<const QLineEdit*>(focus) ||
                       (m_viewInfoDrawer && m_viewInfoDrawer->isAncestorOf(focus)));
    if (!keep)
        m_kelView->setFocus(Qt::OtherFocusReason);
}
