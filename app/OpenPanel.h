#pragma once

#include <QFileDialog>

class QPushButton;

// File > Open Folder…: a folder dialog in which a plain file stays choosable as well (it loads
// as an empty plot). Always Qt's own dialog, since the desktop's folder choosers refuse files.
// Main thread.
class OpenPanel : public QFileDialog
{
    Q_OBJECT

public:
    explicit OpenPanel(QWidget* parent);

    // The Choose button; null should Qt's dialog have none.
    QPushButton* chooseButton() const { return m_choose; }

    // A plain file is taken as it is; a folder as the folder dialog takes it.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The one entry named by the selection or the typed name exists and is not a folder.
    bool fileChosen() const;

    QPushButton* m_choose = nullptr;
};
