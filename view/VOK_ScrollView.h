#pragma once

#include <QScrollArea>

// The scroll view around the plot.
class VOK_ScrollView : public QScrollArea
{
    Q_OBJECT

public:
    explicit VOK_ScrollView(QWidget* parent = nullptr);
};
