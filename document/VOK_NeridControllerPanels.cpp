// The document's side of the panels: display settings, the file info panel, the drawer,
// opening and copying the selected entries.

#include "document/VOK_NeridController.h"

#include "panels/VOK_DisplaySettingsController.h"
#include "panels/VOK_FileInfoController.h"
#include "platform/Log.h"
#include "platform/Workspace.h"
#include "view/VOK_KelViewDragDrop.h"

#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>

namespace {

bool askBeforeOpening(QWidget* window, int count, VOK_NeridController::ManyEntries command)
{
    // The question on top, the count on the button that goes ahead, the consequence below.
    const bool show = command == VOK_NeridController::ManyEntries::ShowInFileManager;
    QMessageBox box(window);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(show ? VOK_NeridController::tr("Show in File Manager")
                            : VOK_NeridController::tr("Open Entries"));
    box.setText(show ? VOK_NeridController::tr("Show %1 entries in the file manager?").arg(count)
                     : VOK_NeridController::tr("Open %1 entries?").arg(count));
    box.setInformativeText(
        show ? VOK_NeridController::tr("Where no file manager answers, each folder that holds "
                                       "them opens in a window of its own.")
             : VOK_NeridController::tr("Each entry opens in its own application."));
    QPushButton* go = box.addButton(show ? VOK_NeridController::tr("Show %1").arg(count)
                                         : VOK_NeridController::tr("Open %1").arg(count),
                                    QMessageBox::AcceptRole);
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    return box.clickedButton() == go;
}

VOK_NeridController::OpenConfirmation& openConfirmation()
{
    static VOK_NeridController::OpenConfirmation confirm = askBeforeOpening;
    return confirm;
}

// An object's text form for "%@", as VOK_DisplaySettingsController::description gives it;
// "(null)" for none.
QString describe(const QObject* object)
{
    if (!object)
        return QStringLiteral("(null)");
    return QStringLiteral("<%1: 0x%2>")
        .arg(QLatin1String(object->metaObject()->className()))
        .arg(quintptr(object), 0, 16);
}

} // namespace

void VOK_NeridController::showDisplaySettings()
{
    if (!m_displaySettingsController)
        m_displaySettingsController = std::make_unique<VOK_DisplaySettingsController>();
    m_displaySettingsController->showWindow(scanOptions(), dir(), window());
    m_defaultsChanged = true;
}

void VOK_NeridController::defaultsChanged(const QObject* object, const QVariantMap& info)
{
    Log::log("->> notification object: %@", describe(object));
    const bool folders = info.value(QStringLiteral("displayFolders")).toInt() != 0;
    const bool subpaths = info.value(QStringLiteral("displaySubpaths")).toInt() != 0;
    const bool invisibles = info.value(QStringLiteral("displayInvisibles")).toInt() != 0;
    const int differing = int(m_displayFols != folders) + int(m_displaySubs != subpaths) +
                          int(m_displayInvs != invisibles);
    if (m_defaultsChanged && differing >= 1) {
        m_displayFols = folders;
        m_displaySubs = subpaths;
        m_displayInvs = invisibles;
        setupDataInBackground();
    }
    m_defaultsChanged = false;
}

void VOK_NeridController::showFileInfo()
{
    // Every document has the shared panel; it is taken here should the document not have it yet.
    if (!m_fileInfoController)
        m_fileInfoController = VOK_FileInfoController::fileInfoController();
    m_fileInfoController->showWindow(this);
    int nearest = 0;
    for (std::size_t i = m_fileArray.size(); i > 0; --i) {
        if (m_fileArray[i - 1]->nearest()) {
            nearest = int(i - 1);
            break;
        }
    }
    updateInfoPanel(nearest);
    // The panel is for looking; the keyboard goes back to the plot's window.
    if (m_window)
        m_window->activateWindow();
}

void VOK_NeridController::updateInfoPanel(int index)
{
    if (index < 0 || std::size_t(index) >= m_fileArray.size())
        return;
    if (!m_fileInfoController)
        m_fileInfoController = VOK_FileInfoController::fileInfoController();
    m_fileInfoController->setPanelValues(m_fileArray[std::size_t(index)]);
}

void VOK_NeridController::showViewInfo()
{
    if (!m_viewInfoDrawer)
        return;
    m_viewInfoDrawer->setVisible(!m_viewInfoDrawer->isVisible());
}

void VOK_NeridController::setOpenConfirmation(OpenConfirmation confirm)
{
    openConfirmation() = confirm ? std::move(confirm) : OpenConfirmation(askBeforeOpening);
}

void VOK_NeridController::openFiles()
{
    // In list order; the result of each request is not waited for.
    const VOK_FileList selected = VOK_DragDrop::selectedRecords(m_fileArray);
    // Select All and a double click would otherwise start one application per entry.
    if (selected.size() > std::size_t(OpenWithoutAsking) &&
        !openConfirmation()(m_window, int(selected.size()), ManyEntries::Open))
        return;
    // A named pipe, a socket or a device would block or never end the application given it.
    QString refusedName, refusedReason;
    int refused = 0;
    for (const VOK_FileRef record : selected) {
        const QByteArray path = record->pathBytes();
        const QString reason = Workspace::cannotOpenReason(path, record->mode());
        if (!reason.isEmpty()) {
            if (refused++ == 0) {
                refusedName = record->name();
                refusedReason = reason;
            }
            continue;
        }
        Workspace::openFile(path, record->isFolder(), record->mode());
        Log::log("open: %@", record->path());
    }
    if (refused == 1)
        showNotice(tr("\u201c%1\u201d cannot be opened: it is %2").arg(refusedName, refusedReason));
    else if (refused > 1)
        showNotice(tr("%1 entries cannot be opened: named pipes, sockets and devices go to no "
                      "application")
                       .arg(refused));
    else
        showNotice(QString());
}

void VOK_NeridController::showNotice(const QString& text)
{
    m_notice = text;
    if (m_noticeField) {
        m_noticeField->setText(text);
        m_noticeField->setVisible(!text.isEmpty());
    }
}

void VOK_NeridController::showInFileManager()
{
    const VOK_FileList selected = VOK_DragDrop::selectedRecords(m_fileArray);
    // Without a file manager on the bus, each containing folder opens on its own.
    if (selected.size() > std::size_t(OpenWithoutAsking) &&
        !openConfirmation()(m_window, int(selected.size()), ManyEntries::ShowInFileManager))
        return;
    QList<QByteArray> paths;
    paths.reserve(qsizetype(selected.size()));
    for (const VOK_FileRef record : selected)
        paths.append(record->pathBytes());
    Workspace::showItems(paths);
}

void VOK_NeridController::copy()
{
    // Edit > Copy chosen from the menu while text is selected in a field copies that text.
    if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        if (field->hasSelectedText()) {
            field->copy();
            return;
        }
    }
    const VOK_FileList selected = VOK_DragDrop::selectedRecords(m_fileArray);
    std::unique_ptr<QMimeData> data = VOK_DragDrop::dragOutMimeData(selected);
    if (!data)
        return;
    // GNOME's file manager pastes files only from its own format.
    QByteArray gnome = "copy";
    for (const QUrl& url : data->urls())
        gnome += '\n' + url.toEncoded();
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    QGuiApplication::clipboard()->setMimeData(data.release());
}
