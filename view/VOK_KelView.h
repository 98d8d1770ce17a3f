#pragma once

#include <QWidget>

class VOK_NeridController;

// The plot. Keeps no records: it asks its document (the data source, not owned) on every frame,
// paint and event.
class VOK_KelView : public QWidget
{
    Q_OBJECT

public:
    explicit VOK_KelView(QWidget* parent = nullptr);
    ~VOK_KelView() override;

    void setDataSource(VOK_NeridController* dataSource) { m_dataSource = dataSource; }
    VOK_NeridController* dataSource() const { return m_dataSource; }

    void startTimer();
    void stopTimer();

private:
    VOK_NeridController* m_dataSource = nullptr;
};
