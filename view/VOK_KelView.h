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

    // Each section belongs to one area of work; add declarations inside your own.
    // --- State, drawing, scrolling ---

    // --- Animation, pointer and keys ---
    void startTimer();
    void stopTimer();

    // --- Drag and drop ---

private:
    VOK_NeridController* m_dataSource = nullptr;
    // --- State, drawing, scrolling (private) ---

    // --- Animation, pointer and keys (private) ---

    // --- Drag and drop (private) ---
};
