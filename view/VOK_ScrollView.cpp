/*
 * Keeps a scroll offset in double-precision points and mirrors it onto an integer scroll bar.
 * Wheel, key and programmatic scrolling end in setOffset, which clamps, updates the bar, then
 * repaints and signals. A bar moved by the user goes the other way, through scrollContentsBy and
 * offsetFromBar into the same setOffset, and m_settingBar keeps the two directions from feeding
 * each other.
 */
#include "view/VOK_ScrollView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Points per line of the wheel and the arrow keys, as QScrollArea's.
constexpr double LineStep = 20.0;

} // namespace

VOK_ScrollView::VOK_ScrollView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    verticalScrollBar()->setSingleStep(int(LineStep));
    updateBar();
}

void VOK_ScrollView::setWidget(QWidget* widget)
{
    if (m_widget == widget)
        return;
    m_widget = widget;
    if (!widget)
        return;
    widget->setParent(viewport());
    widget->setGeometry(viewport()->rect());
    widget->show();
}

double VOK_ScrollView::viewportHeight() const
{
    return double(viewport()->height());
}

double VOK_ScrollView::plotHeight() const
{
    return std::max(m_contentHeight, viewportHeight());
}

double VOK_ScrollView::scrollRange() const
{
    return plotHeight() - viewportHeight();
}

double VOK_ScrollView::pointsPerBarUnit() const
{
    const double range = scrollRange();
    // A range of 2^31 points, twice BarUnits, gives 2 points per unit.
    return range <= double(BarUnits) ? 1.0 : range / double(BarUnits);
}

void VOK_ScrollView::setContentHeight(double height)
{
    // The negated comparison also catches NaN, which fails every comparison.
    if (!(height >= 0.0))
        height = 0.0;
    m_contentHeight = height;
    // Shorter content can leave the old offset past the new end, so it is clamped again.
    setOffset(m_offset);
    updateBar();
}

void VOK_ScrollView::setOffset(double offset)
{
    const double range = scrollRange();
    if (!(offset <= range))
        offset = range;
    if (!(offset >= 0.0))
        offset = 0.0;
    // Compared after clamping, so pushing further at either end emits nothing.
    const bool changed = offset != m_offset;
    m_offset = offset;
    updateBar();
    if (changed) {
        if (m_widget)
            m_widget->update();
        Q_EMIT scrolled();
    }
}

void VOK_ScrollView::updateBar()
{
    QScrollBar* bar = verticalScrollBar();
    const double range = scrollRange();
    const double unit = pointsPerBarUnit();
    // Rounded up so that a fractional range still has a step: 0.4 points gives a maximum of 1.
    const int maximum = range <= double(BarUnits) ? int(std::ceil(range)) : BarUnits;
    const int page = int(std::clamp(std::floor(viewportHeight() / unit), 1.0, double(BarUnits)));
    // The end is mapped explicitly: with a range of 100.4 the maximum is 101, but rounding the
    // offset 100.4 would give 100.
    const int value = m_offset >= range ? maximum : int(std::lround(m_offset / unit));
    // Changing the bar can call scrollContentsBy at once; without the flag the rounded bar value
    // would overwrite the offset, turning 10.4 into 10.
    m_settingBar = true;
    bar->setRange(0, maximum);
    bar->setPageStep(page);
    bar->setValue(value);
    m_settingBar = false;
}

void VOK_ScrollView::offsetFromBar(int value)
{
    const QScrollBar* bar = verticalScrollBar();
    // The bar's end is the range's end, whatever the unit.
    const double offset =
        value >= bar->maximum() ? scrollRange() : double(value) * pointsPerBarUnit();
    setOffset(offset);
}

void VOK_ScrollView::scrollContentsBy(int, int)
{
    // The bar moved (the user dragged it, or code set its value): the offset follows, unless it
    // was the offset that set the bar.
    if (!m_settingBar)
        offsetFromBar(verticalScrollBar()->value());
}

void VOK_ScrollView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_widget)
        m_widget->setGeometry(viewport()->rect());
    // A taller viewport shortens the range: with 1000 points of content, growing from 300 to 400
    // pulls an offset of 700 back to 600.
    setOffset(m_offset);
    updateBar();
    Q_EMIT viewportResized();
}

void VOK_ScrollView::wheelEvent(QWheelEvent* event)
{
    double dy = 0.0;
    // Pixel deltas are used as they come; otherwise one notch of 120 at 3 lines gives 60 points.
    if (!event->pixelDelta().isNull())
        dy = event->pixelDelta().y();
    else
        dy = event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines() * LineStep;
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
        dy = dy > 0 ? viewportHeight() : dy < 0 ? -viewportHeight() : 0.0; // a page a notch
    if (dy == 0.0) {
        event->ignore();
        return;
    }
    setOffset(m_offset - dy);
    event->accept();
}

bool VOK_ScrollView::scrollByKey(int key)
{
    // Steps may overshoot because setOffset clamps them; a handled key returns true even when the
    // offset cannot move.
    const double page = viewportHeight();
    switch (key) {
    case Qt::Key_PageUp:
        setOffset(m_offset - page);
        return true;
    case Qt::Key_PageDown:
        setOffset(m_offset + page);
        return true;
    case Qt::Key_Up:
        setOffset(m_offset - LineStep);
        return true;
    case Qt::Key_Down:
        setOffset(m_offset + LineStep);
        return true;
    case Qt::Key_Home:
        setOffset(0.0);
        return true;
    case Qt::Key_End:
        setOffset(scrollRange());
        return true;
    default:
        return false;
    }
}

void VOK_ScrollView::keyPressEvent(QKeyEvent* event)
{
    if (!scrollByKey(event->key())) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}
