#pragma once

#include <QScrollArea>

// The scroll view around the plot: the plot takes its width and at least its height, scrolls
// only vertically, and is repainted whole on every scroll, since its axes and labels stand at
// the edges of the visible region.
class VOK_ScrollView : public QScrollArea
{
    Q_OBJECT

public:
    explicit VOK_ScrollView(QWidget* parent = nullptr);

protected:
    void scrollContentsBy(int dx, int dy) override;
};
