#include "app/OpenPanel.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QPushButton>

OpenPanel::OpenPanel(QWidget* parent) : QFileDialog(parent, tr("Open Folder"))
{
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::Directory);
    setAcceptMode(QFileDialog::AcceptOpen);
    if (auto* buttons = findChild<QDialogButtonBox*>())
        m_choose = buttons->button(QDialogButtonBox::Open);
    // The folder dialog disables its button whenever a file is selected or typed.
    if (m_choose)
        m_choose->installEventFilter(this);
}

bool OpenPanel::fileChosen() const
{
    const QStringList files = selectedFiles();
    if (files.size() != 1)
        return false;
    const QFileInfo info(files.first());
    return info.exists() && !info.isDir();
}

bool OpenPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_choose && event->type() == QEvent::EnabledChange && !m_choose->isEnabled() &&
        fileChosen())
        m_choose->setEnabled(true);
    return QFileDialog::eventFilter(watched, event);
}

void OpenPanel::accept()
{
    // The folder dialog would refuse it; a double click on a file comes here too.
    if (fileChosen()) {
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}
