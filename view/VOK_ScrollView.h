#pragma once

#include <QAbstractScrollArea>
#include <QPointer>

// The scroll view around the plot. The plot widget fills the viewport; the plot's height is
// logical (points, a double, any size), and the scroll view keeps an offset into it, as Qt's
// item views do, so no widget is ever taller than the window (Qt caps widgets at 16,777,215
// points and scroll bars at int ranges). Scrolls only vertically and repaints the whole plot
// on every scroll, since its axes and labels stand at the edges of the visible region.
//
// Scroll-bar units: one point each while the scrollable range fits BarUnits; above that the
// bar's BarUnits steps are spread over the range, its maximum being the very end, so the bar
// reaches every row. Wheel, keys and code scroll by points on the offset itself.
class VOK_ScrollView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit VOK_ScrollView(QWidget* parent = nullptr);

    // The plot: reparented to the viewport and kept at its size. Not owned beyond Qt's
    // parent-child ownership.
    void setWidget(QWidget* widget);
    QWidget* widget() const { return m_widget.data(); }

    // The logical height of what is scrolled (points); the offset keeps its distance from the
    // top, clamped to the new range. The plot is that high, or as high as the viewport when
    // that is more.
    void setContentHeight(double height);
    double contentHeight() const { return m_contentHeight; }
    double plotHeight() const;
    // Points from the top of the content to the top of the viewport, 0 ... scrollRange().
    double offset() const { return m_offset; }
    void setOffset(double offset);
    double scrollRange() const;
    double viewportHeight() const;

    static constexpr int BarUnits = 1 << 30;
    // Points per scroll-bar unit (1 below BarUnits points of range).
    double pointsPerBarUnit() const;
    // What Page Up/Down, Up/Down, Home and End do to the offset; false for any other key.
    bool scrollByKey(int key);

Q_SIGNALS:
    // The offset changed (by any means); the plot has been asked to repaint.
    void scrolled();
    // The viewport has a new size and the plot has it too (before it paints).
    void viewportResized();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateBar();
    void offsetFromBar(int value);

    QPointer<QWidget> m_widget;
    double m_contentHeight = 0.0;
    double m_offset = 0.0;
    bool m_settingBar = false;
};
