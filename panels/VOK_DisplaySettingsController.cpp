#include "panels/VOK_DisplaySettingsController.h"

#include "platform/NotificationCenter.h"

#include "ui_DisplaySettings.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QWindow>

VOK_DisplaySettingsController::VOK_DisplaySettingsController() = default;

VOK_DisplaySettingsController::~VOK_DisplaySettingsController()
{
    if (m_window) {
        // Going away with its document: a close now must not post to the other documents.
        m_window->disconnect(this);
        delete m_window;
    }
}

QString VOK_DisplaySettingsController::description() const
{
    return QStringLiteral("<%1: 0x%2>")
        .arg(QLatin1String(metaObject()->className()))
        .arg(quintptr(this), 0, 16);
}

void VOK_DisplaySettingsController::loadWindow()
{
    m_window = new QDialog;
    Ui::DisplaySettings ui;
    ui.setupUi(m_window);
    m_withFolders = ui.withFolders;
    m_withInvisibles = ui.withInvisibles;
    m_withSubpaths = ui.withSubpaths;
    // A dialog closes through reject() whether the title bar, Escape or the Close button asks.
    connect(m_window, &QDialog::finished, this, &VOK_DisplaySettingsController::windowWillClose);
    windowDidLoad();
}

void VOK_DisplaySettingsController::showWindow(const VOK_ScanOptions& options,
                                               const QString& folderPath, QWidget* documentWindow)
{
    if (!m_window)
        loadWindow();
    m_withFolders->setChecked(options.folders);
    m_withInvisibles->setChecked(options.invisibles);
    m_withSubpaths->setChecked(options.subdirectories);
    // One window per document: say which one.
    const QString folder = QFileInfo(folderPath).fileName();
    m_window->setWindowTitle(folder.isEmpty() ? tr("Display Settings")
                                              : tr("Display Settings — %1").arg(folder));
    // Kept above its document's window by the window manager, without being its child: the
    // controller, not the window, owns the dialog.
    if (documentWindow && documentWindow->windowHandle()) {
        m_window->winId();
        if (QWindow* handle = m_window->windowHandle())
            handle->setTransientParent(documentWindow->windowHandle());
    }
    showWindow();
}

void VOK_DisplaySettingsController::showWindow()
{
    if (!m_window)
        loadWindow();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void VOK_DisplaySettingsController::windowWillClose()
{
    m_windowPrefs.insert(QStringLiteral("displayFolders"), int(m_withFolders->isChecked()));
    m_windowPrefs.insert(QStringLiteral("displayInvisibles"), int(m_withInvisibles->isChecked()));
    m_windowPrefs.insert(QStringLiteral("displaySubpaths"), int(m_withSubpaths->isChecked()));
    NotificationCenter::defaultCenter().post(Notifications::DisplaySettingsChanged, this,
                                             m_windowPrefs);
}
