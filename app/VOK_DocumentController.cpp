/*
 * Keeps the list of open documents and the one set of actions their windows share, and turns
 * commands, dialogs and paths into calls on a document. currentDocument() picks the document a
 * command acts on, and updateActions() brings the actions' marks and enabled states in line with
 * it after activations, loads, selections and closes. A window that closes is noticed in
 * eventFilter(), and its document is deleted by windowDidClose() from a queued call. To open a
 * folder, its path is set on a document first and the background load started after that. Paths
 * are handled as bytes, because a file name need not be valid UTF-8.
 */
#include "app/VOK_DocumentController.h"

#include "Version.h"
#include "app/CommandLine.h"
#include "app/Export.h"
#include "app/OpenPanel.h"
#include "app/VOK_PreferenceController.h"
#include "document/VOK_NeridController.h"
#include "platform/DesktopRecentFiles.h"
#include "platform/Log.h"
#include "platform/RecentDocuments.h"
#include "platform/UserDefaults.h"
#include "view/VOK_KelView.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QSvgGenerator>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace {

// The first controller made registers itself here and takes itself out when destroyed; a further
// one leaves the entry alone.
VOK_DocumentController* sharedController = nullptr;

// A new window is placed this far right and down of the one in front, in pixels.
constexpr int cascade = 28;
// Of the kept dock and tool bar layout; a layout of another version is not restored.
constexpr int windowStateVersion = 1;

// The dialog answers in text, in which bytes that are not valid UTF-8 became replacement
// characters. Each component that does not name an entry as it stands is looked up among its
// folder's entries by the text it shows; a component that stays ambiguous is kept as text.
QByteArray pathBytesOfChosen(const QString& chosen)
{
    // Made absolute and cleaned, so that the loop below meets no "." or ".." and no empty
    // component.
    const QString clean = QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
    const QByteArray path = QFile::encodeName(clean);
    struct stat st;
    // lstat looks at the entry itself, so a link counts as present even when its target is gone.
    // In the usual case the text names the entry and the search below is not needed.
    if (::lstat(path.constData(), &st) == 0)
        return path;
    // The bytes settled so far, without a trailing slash; empty stands for the root.
    QByteArray found;
    for (const QString& component : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QByteArray bytes = QFile::encodeName(component);
        const QByteArray candidate = found + '/' + bytes;
        // The folder is read only when the component does not exist under the bytes of its text.
        // If it cannot be opened, d is null as well and the component stays as text.
        DIR* d = ::lstat(candidate.constData(), &st) == 0
                     ? nullptr
                     : ::opendir(found.isEmpty() ? "/" : found.constData());
        if (d) {
            int matches = 0;
            QByteArray match;
            while (const dirent* e = ::readdir(d)) {
                // Compares what is shown, not the bytes. An entry "caf" followed by the lone byte
                // E9 decodes to "caf" and a replacement character, just as the dialog gave it. If
                // another entry ends in the byte E8 instead, both match, and with two matches
                // neither is chosen.
                if (QFile::decodeName(e->d_name) == component) {
                    match = e->d_name;
                    ++matches;
                }
            }
            ::closedir(d);
            if (matches == 1)
                bytes = match;
        }
        found += '/' + bytes;
    }
    // Nothing was collected only when the path is the root itself.
    return found.isEmpty() ? path : found;
}

} // namespace

VOK_DocumentController::VOK_DocumentController()
{
    if (!sharedController)
        sharedController = this;
    VOK_PreferenceController::takeSavedColours();
    makeActions();
}

VOK_DocumentController::~VOK_DocumentController()
{
    // The list is emptied before the first deletion, so that anything a dying document sets off
    // finds no documents here, least of all half-destroyed ones. The clear() is needed because a
    // moved-from vector is not promised to be empty.
    const std::vector<VOK_NeridController*> documents = std::move(m_documents);
    m_documents.clear();
    for (VOK_NeridController* doc : documents)
        delete doc;
    if (sharedController == this)
        sharedController = nullptr;
}

VOK_DocumentController* VOK_DocumentController::sharedDocumentController()
{
    return sharedController;
}

// Makes each action once, as a child of the controller. The windows' menus all show these same
// objects, so a state set on one of them changes in every window.
void VOK_DocumentController::makeActions()
{
    // An empty shortcut, a null icon or a null slot means that the table sets none. NewWindow,
    // LiveUpdates and FullScreen have no slot because theirs do not fit the plain void signature;
    // they are connected after the loop.
    struct Item
    {
        Command command;
        const char* title;
        QKeySequence shortcut;
        const char* icon;
        void (VOK_DocumentController::*slot)();
    };
    const Item items[] = {
        {NewWindow, QT_TR_NOOP("&New Window"), QKeySequence::New, "window-new", nullptr},
        {Open, QT_TR_NOOP("&Open Folder\u2026"), QKeySequence::Open, "document-open",
         &VOK_DocumentController::openDocument},
        {ExportList, QT_TR_NOOP("&Export List\u2026"), QKeySequence(Qt::CTRL | Qt::Key_E), nullptr,
         &VOK_DocumentController::exportList},
        {ExportPlot, QT_TR_NOOP("Export &Plot\u2026"), QKeySequence(), nullptr,
         &VOK_DocumentController::exportPlot},
        {OpenSelection, QT_TR_NOOP("Open &Selected Entries"), QKeySequence(), "document-open",
         &VOK_DocumentController::openSelection},
        {ShowInFileManager, QT_TR_NOOP("Show in &File Manager"), QKeySequence(),
         "system-file-manager", &VOK_DocumentController::showInFileManager},
        {CloseWindow, QT_TR_NOOP("&Close Window"), QKeySequence(Qt::CTRL | Qt::Key_W),
         "window-close", &VOK_DocumentController::closeWindow},
        {Quit, QT_TR_NOOP("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), "application-exit",
         &VOK_DocumentController::quit},
        {Copy, QT_TR_NOOP("&Copy"), QKeySequence::Copy, "edit-copy", &VOK_DocumentController::copy},
        {SelectAll, QT_TR_NOOP("Select &All"), QKeySequence::SelectAll, "edit-select-all",
         &VOK_DocumentController::selectAll},
        {DeselectAll, QT_TR_NOOP("&Deselect All"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A),
         nullptr, &VOK_DocumentController::deselectAll},
        {Find, QT_TR_NOOP("&Find\u2026"), QKeySequence::Find, "edit-find",
         &VOK_DocumentController::findInDocument},
        {FilterBySelection, QT_TR_NOOP("Show &Selection Only"), QKeySequence(Qt::CTRL | Qt::Key_L),
         nullptr, &VOK_DocumentController::filterBySelection},
        {ResetSelectionFilter, QT_TR_NOOP("Show All &Entries"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), nullptr,
         &VOK_DocumentController::resetSelectionFilter},
        {Preferences, QT_TR_NOOP("&Preferences\u2026"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
         "preferences-system", &VOK_DocumentController::showPreferencePanel},
        {ShowViewOptions, QT_TR_NOOP("&View Options"), QKeySequence(Qt::Key_F9), nullptr,
         &VOK_DocumentController::showViewPreferenceDrawer},
        {ShowFileInfo, QT_TR_NOOP("File &Info"), QKeySequence(Qt::CTRL | Qt::Key_I),
         "document-properties", &VOK_DocumentController::showFileInfoPanel},
        {DisplaySettings, QT_TR_NOOP("&Display Settings\u2026"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), nullptr,
         &VOK_DocumentController::showDisplayPreferencePanel},
        {Reload, QT_TR_NOOP("&Reload"), QKeySequence::Refresh, "view-refresh",
         &VOK_DocumentController::reload},
        {LiveUpdates, QT_TR_NOOP("Live U&pdates"), QKeySequence(), nullptr, nullptr},
        {ZoomIn, QT_TR_NOOP("Zoom I&n"), QKeySequence::ZoomIn, "zoom-in",
         &VOK_DocumentController::zoomIn},
        {ZoomOut, QT_TR_NOOP("Zoom &Out"), QKeySequence::ZoomOut, "zoom-out",
         &VOK_DocumentController::zoomOut},
        {FitLabels, QT_TR_NOOP("&Fit Labels to Window"), QKeySequence(Qt::CTRL | Qt::Key_0),
         "zoom-fit-best", &VOK_DocumentController::fitLabels},
        {Lock, QT_TR_NOOP("&Lock Dots"), QKeySequence(Qt::CTRL | Qt::Key_K), nullptr,
         &VOK_DocumentController::toggleLock},
        {FullScreen, QT_TR_NOOP("F&ull Screen"), QKeySequence(), "view-fullscreen", nullptr},
        {About, QT_TR_NOOP("&About Nerid"), QKeySequence(), "help-about",
         &VOK_DocumentController::about},
    };
    for (const Item& item : items) {
        // QT_TR_NOOP in the table only marks the titles for translation; the lookup happens here,
        // once. Catalogues have to be installed before the controller is made, or the titles stay
        // English.
        auto* action = new QAction(tr(item.title), this);
        if (!item.shortcut.isEmpty())
            action->setShortcut(item.shortcut);
        if (item.icon)
            action->setIcon(QIcon::fromTheme(QString::fromLatin1(item.icon)));
        if (item.slot)
            connect(action, &QAction::triggered, this, item.slot);
        m_actions[item.command] = action;
    }
    // F11 is often the desktop's own; Ctrl+Shift+F is the desktop's usual other full-screen key.
    m_actions[FullScreen]->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), QKeySequence(Qt::Key_F11)});
    // Checked while the current window shows them (updateActions keeps the marks true).
    m_actions[ShowViewOptions]->setCheckable(true);
    m_actions[FullScreen]->setCheckable(true);
    connect(m_actions[NewWindow], &QAction::triggered, this, [this] { newDocument(); });
    m_actions[LiveUpdates]->setCheckable(true);
    // Connected to triggered, which setChecked() does not emit. updateActions() can thus set the
    // mark for another document without changing that document's setting.
    connect(m_actions[LiveUpdates], &QAction::triggered, this,
            &VOK_DocumentController::setLiveUpdates);
    // Flips the full-screen bit alone, so a maximized window is still maximized when it leaves
    // full screen.
    connect(m_actions[FullScreen], &QAction::triggered, this, [this] {
        if (VOK_NeridController* doc = currentDocument())
            doc->window()->setWindowState(doc->window()->windowState() ^ Qt::WindowFullScreen);
    });
    // Ctrl+= as well, for keyboards where + needs Shift.
    m_actions[ZoomIn]->setShortcuts(
        {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    m_actions[Quit]->setMenuRole(QAction::QuitRole);
    m_actions[Preferences]->setMenuRole(QAction::PreferencesRole);
    m_actions[About]->setMenuRole(QAction::AboutRole);
    connect(this, &VOK_DocumentController::documentClosed, this,
            &VOK_DocumentController::updateActions);
    // There is no document yet, so this first pass disables the actions that need one.
    updateActions();
}

// Works everything out afresh from the current document and keeps nothing from the last call, so
// it may be called at any time and as often as wanted, also without a document.
void VOK_DocumentController::updateActions()
{
    const VOK_NeridController* doc = currentDocument();
    m_actions[Reload]->setEnabled(doc && !doc->dirBytes().isEmpty());
    m_actions[ExportList]->setEnabled(doc && !doc->dirBytes().isEmpty());
    m_actions[ExportPlot]->setEnabled(doc && !doc->dirBytes().isEmpty());
    const QMainWindow* window = doc ? doc->window() : nullptr;
    const QDockWidget* drawer = viewOptionsOf(window);
    // isVisibleTo asks whether the drawer would show once its window does. isVisible would be
    // false for as long as the window itself is hidden.
    m_actions[ShowViewOptions]->setChecked(drawer && drawer->isVisibleTo(window));
    m_actions[FullScreen]->setChecked(window && window->isFullScreen());
    // The one action shows the state of the document in front.
    m_actions[LiveUpdates]->setEnabled(doc != nullptr);
    // Shown as on while there is no document; the action is disabled then.
    m_actions[LiveUpdates]->setChecked(!doc || doc->liveUpdates());
    const bool selection = doc && doc->hasSelection();
    m_actions[OpenSelection]->setEnabled(selection);
    m_actions[ShowInFileManager]->setEnabled(selection);
    // Copy of a field's text, as the document's copy() does it from the menu.
    const auto* field = qobject_cast<const QLineEdit*>(QApplication::focusWidget());
    m_actions[Copy]->setEnabled(selection || (field && field->hasSelectedText()));
}

// Found by object name, so the dock must keep the name "viewInfoDrawer". Null for a null window or
// one without such a dock.
QDockWidget* VOK_DocumentController::viewOptionsOf(const QMainWindow* window)
{
    return window ? window->findChild<QDockWidget*>(QStringLiteral("viewInfoDrawer")) : nullptr;
}

// Restores the kept size and layout, then shifts the window if another one is in front. front is
// null for a first window, which keeps the restored position.
void VOK_DocumentController::placeWindow(QMainWindow* window, const QMainWindow* front) const
{
    const QRect screen = (front ? front->screen() : window->screen())->availableGeometry();
    // Fails when no usable geometry was kept; the window then has its own size, cut down to the
    // screen.
    if (!window->restoreGeometry(UserDefaults::dataForKey(QStringLiteral("VOK_windowGeometry"))))
        window->resize(window->size().boundedTo(screen.size()));
    window->restoreState(UserDefaults::dataForKey(QStringLiteral("VOK_windowState")),
                         windowStateVersion);
    if (!front || !front->isVisible())
        return;
    // A new window beside one in front goes down and right of it, back to the corner of the
    // screen when it would leave it.
    QPoint at = front->pos() + QPoint(cascade, cascade);
    // On a free area of 1920 × 1080 at (0, 0), right() is 1919. With the front window at (900,
    // 200), a window 1000 wide would start at 928 and reach 1928, so it goes to (0, 0) instead.
    if (at.x() + window->width() > screen.right() || at.y() + window->height() > screen.bottom())
        at = screen.topLeft();
    window->move(at);
}

// Each call replaces what was kept before, so the window saved last decides how the next one
// opens.
void VOK_DocumentController::saveWindowLayout(const QMainWindow* window) const
{
    // Full screen is not what a next window should open in; its size from before is kept.
    if (!window->isFullScreen())
        UserDefaults::setData(QStringLiteral("VOK_windowGeometry"), window->saveGeometry());
    UserDefaults::setData(QStringLiteral("VOK_windowState"), window->saveState(windowStateVersion));
    UserDefaults::sync();
}

void VOK_DocumentController::exportList()
{
    VOK_NeridController* doc = currentDocument();
    if (!doc || doc->dirBytes().isEmpty())
        return;
    // Suggests a file inside the shown folder itself, named after the document.
    const QString suggested =
        QDir(doc->dir()).filePath(doc->displayName() + QStringLiteral(".csv"));
    const QString path = QFileDialog::getSaveFileName(doc->window(), tr("Export List"), suggested,
                                                      tr("CSV files (*.csv)"));
    if (path.isEmpty())
        return;
    // writeList answers 0 or an error number, which strerror puts into words.
    if (const int error = Export::writeList(QFile::encodeName(path), doc->objects()))
        QMessageBox::warning(
            doc->window(), tr("Export List"),
            tr("%1 could not be written: %2")
                .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error))));
}

namespace {

// What the scroll view shows of the plot; null without a plot.
QWidget* shownPlot(const VOK_NeridController& doc)
{
    QWidget* plot = doc.kelView();
    // Climbs from the plot to the nearest scroll area and takes its viewport, so that an export
    // holds the visible part and not the whole scrolled plot. A plot outside any scroll area is
    // returned whole.
    for (QWidget* w = plot; w; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            return area->viewport();
    return plot;
}

} // namespace

// A null image when there is no plot. Saving a null image fails, so exportPlot() reports that case
// as well.
QImage VOK_DocumentController::plotImage(const VOK_NeridController& doc)
{
    QWidget* plot = shownPlot(doc);
    return plot ? plot->grab().toImage() : QImage();
}

bool VOK_DocumentController::writePlotSvg(const VOK_NeridController& doc, const QString& path)
{
    QWidget* plot = shownPlot(doc);
    // Checked up front: a path whose folder does not exist is refused before the generator is set
    // up.
    if (!plot || !QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return false;
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(plot->size());
    // The same numbers as the size, so one unit of the drawing is one pixel of the widget.
    svg.setViewBox(QRect(QPoint(0, 0), plot->size()));
    svg.setTitle(doc.displayName());
    QPainter painter;
    if (!painter.begin(&svg))
        return false;
    // DrawChildren alone leaves out the window background that render() would otherwise paint
    // first.
    plot->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    // The generator writes its document when the painter ends, so end() has to come before the
    // look at the file's size.
    return painter.end() && QFileInfo(path).size() > 0;
}

void VOK_DocumentController::exportPlot()
{
    VOK_NeridController* doc = currentDocument();
    if (!doc || doc->dirBytes().isEmpty())
        return;
    const QString suggested =
        QDir(doc->dir()).filePath(doc->displayName() + QStringLiteral(".png"));
    const QString path =
        QFileDialog::getSaveFileName(doc->window(), tr("Export Plot"), suggested,
                                     tr("PNG images (*.png);;SVG drawings (*.svg)"));
    if (path.isEmpty())
        return;
    // The name's ending decides, not the filter picked in the dialog: "plot.SVG" becomes a
    // drawing, while "plot" or "plot.jpg" is written as PNG under that very name.
    const bool svg = path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    if (!(svg ? writePlotSvg(*doc, path) : plotImage(*doc).save(path, "PNG")))
        QMessageBox::warning(doc->window(), tr("Export Plot"),
                             tr("%1 could not be written.").arg(QDir::toNativeSeparators(path)));
}

void VOK_DocumentController::setLiveUpdates(bool on)
{
    if (VOK_NeridController* doc = currentDocument())
        doc->setLiveUpdates(on);
}

// Builds the menu bar of one window. The menus belong to that window and the actions in them
// mostly to the controller, so the document's window must exist before this is called.
void VOK_DocumentController::installMenus(VOK_NeridController* doc)
{
    QMainWindow* window = doc->window();
    QMenuBar* bar = window->menuBar();

    QMenu* file = bar->addMenu(tr("&File"));
    connect(file, &QMenu::aboutToShow, this, &VOK_DocumentController::updateActions);
    file->addAction(m_actions[NewWindow]);
    file->addAction(m_actions[Open]);
    QMenu* recent =
        file->addMenu(QIcon::fromTheme(QStringLiteral("document-open-recent")), tr("Open &Recent"));
    recent->setObjectName(QStringLiteral("openRecentMenu"));
    // Filled when shown, so that every window's menu shows the list as it is now.
    connect(recent, &QMenu::aboutToShow, this, [this, recent] {
        RecentDocuments::shared().fillMenu(
            recent, [this](const QByteArray& path) { openRecentDocument(path); });
    });
    // Filled once now too, so that the menu has its entries before it is first opened.
    RecentDocuments::shared().fillMenu(
        recent, [this](const QByteArray& path) { openRecentDocument(path); });
    file->addSeparator();
    file->addSeparator();
    file->addAction(m_actions[ExportList]);
    file->addAction(m_actions[ExportPlot]);
    file->addSeparator();
    file->addAction(m_actions[OpenSelection]);
    file->addAction(m_actions[ShowInFileManager]);
    file->addSeparator();
    file->addAction(m_actions[CloseWindow]);
    file->addAction(m_actions[Quit]);

    QMenu* edit = bar->addMenu(tr("&Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    // No signal connected here tells of text being selected in a field, so Copy is brought up to
    // date as the menu opens.
    connect(edit, &QMenu::aboutToShow, this, &VOK_DocumentController::updateActions);
    edit->addAction(m_actions[Copy]);
    edit->addAction(m_actions[SelectAll]);
    edit->addAction(m_actions[DeselectAll]);
    edit->addSeparator();
    edit->addAction(m_actions[Find]);
    edit->addAction(m_actions[FilterBySelection]);
    edit->addAction(m_actions[ResetSelectionFilter]);
    edit->addSeparator();
    edit->addAction(m_actions[Preferences]);

    QMenu* view = bar->addMenu(tr("&View"));
    connect(view, &QMenu::aboutToShow, this, &VOK_DocumentController::updateActions);
    view->addAction(m_actions[ShowViewOptions]);
    view->addAction(m_actions[ShowFileInfo]);
    view->addAction(m_actions[DisplaySettings]);
    view->addAction(m_actions[Reload]);
    view->addAction(m_actions[LiveUpdates]);
    view->addSeparator();
    // The window's own: they act on this window's document, whichever is in front.
    view->addAction(doc->distributionAction());
    view->addAction(doc->narrowToSelectedRangeAction());
    view->addAction(doc->backAction());
    view->addAction(doc->forwardAction());
    view->addSeparator();
    view->addAction(m_actions[ZoomIn]);
    view->addAction(m_actions[ZoomOut]);
    view->addAction(m_actions[FitLabels]);
    view->addAction(m_actions[Lock]);
    view->addSeparator();
    view->addAction(m_actions[FullScreen]);

    QMenu* help = bar->addMenu(tr("&Help"));
    help->addAction(m_actions[About]);
}

// Makes a document with its window, in an order that matters: the window before its menus, and
// both before the placing, because a restored layout can only arrange docks and tool bars that
// exist. The document belongs to m_documents until windowDidClose() or the destructor deletes it.
VOK_NeridController* VOK_DocumentController::newDocument()
{
    // Asked before the new document joins the list, because currentDocument() may fall back on the
    // last entry, which would then be the new one.
    const VOK_NeridController* front = currentDocument();
    auto* doc = new VOK_NeridController;
    m_documents.push_back(doc);
    doc->makeWindowControllers();
    QMainWindow* window = doc->window();
    installMenus(doc);
    window->installEventFilter(this);
    // A folder is set as its load starts (or waits behind a running one, ending in a load).
    connect(doc, &VOK_NeridController::loadStarted, this, &VOK_DocumentController::updateActions);
    connect(doc, &VOK_NeridController::loadFinished, this, &VOK_DocumentController::updateActions);
    connect(doc, &VOK_NeridController::selectionChanged, this,
            &VOK_DocumentController::updateActions);
    connect(doc, &VOK_NeridController::liveUpdated, this, &VOK_DocumentController::updateActions);
    placeWindow(window, front ? front->window() : nullptr);
    // The drawer can also be closed without its action, and the action's mark has to follow.
    if (QDockWidget* drawer = viewOptionsOf(window))
        connect(drawer, &QDockWidget::visibilityChanged, this,
                &VOK_DocumentController::updateActions);
    m_lastActive = doc;
    doc->showWindows();
    updateActions();
    return doc;
}

// Compares addresses only, so any watched object can be passed in. Null is turned away first, as
// it would match a document whose window() is null.
VOK_NeridController* VOK_DocumentController::documentOfWindow(const QObject* window) const
{
    if (!window)
        return nullptr;
    const auto it =
        std::find_if(m_documents.begin(), m_documents.end(),
                     [window](VOK_NeridController* d) { return d->window() == window; });
    return it == m_documents.end() ? nullptr : *it;
}

// Tries the active window, then the window its parent belongs to, then the document last activated
// or made, and last the newest in the list. Null only when no document is open.
VOK_NeridController* VOK_DocumentController::currentDocument() const
{
    if (QWidget* active = QApplication::activeWindow()) {
        if (VOK_NeridController* doc = documentOfWindow(active))
            return doc;
        // A sheet or panel of a document window stands for that document.
        if (active->parentWidget())
            if (VOK_NeridController* doc = documentOfWindow(active->parentWidget()->window()))
                return doc;
    }
    // Without a window manager no window becomes active: the one activated or made last.
    if (m_lastActive &&
        std::find(m_documents.begin(), m_documents.end(), m_lastActive.data()) != m_documents.end())
        return m_lastActive;
    return m_documents.empty() ? nullptr : m_documents.back();
}

// Watches the document windows and passes every event on; nothing is swallowed here.
bool VOK_DocumentController::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        if (VOK_NeridController* doc = documentOfWindow(watched)) {
            // Remembered for the times when no window of the program is active.
            m_lastActive = doc;
            updateActions();
        }
        break;
    case QEvent::WindowStateChange:
        // Full screen can also be switched from outside the program, and the mark has to follow.
        updateActions();
        break;
    case QEvent::Close:
        // After the close has run: a close that was refused leaves the window shown.
        if (VOK_NeridController* doc = documentOfWindow(watched)) {
            // The filter runs before the window handles the event, so the window still has its
            // layout. A window that is already hidden is not saved again.
            if (doc->window()->isVisible())
                saveWindowLayout(doc->window());
            QPointer<VOK_NeridController> guard(doc);
            // Queued, since the answer to the close is not known yet and deleting the document now
            // would destroy the window in the middle of its own event. The guard turns null if the
            // document is deleted before the call runs.
            QMetaObject::invokeMethod(
                this,
                [this, guard] {
                    if (guard && guard->window() && !guard->window()->isVisible())
                        windowDidClose(guard);
                },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Takes the document out of the list before deleting it and announces the close after that, so
// receivers of documentClosed find neither the document nor a dangling pointer in the list.
void VOK_DocumentController::windowDidClose(VOK_NeridController* doc)
{
    const auto it = std::find(m_documents.begin(), m_documents.end(), doc);
    // A document no longer listed has been dealt with already and must not be deleted twice.
    if (it == m_documents.end())
        return;
    m_documents.erase(it);
    delete doc;
    Q_EMIT documentClosed();
    if (m_documents.empty() && m_quitsWithLastDocument)
        quit();
}

// Returns while the dialog is still open; the choice arrives later in openPanelDidEnd().
void VOK_DocumentController::openDocument()
{
    VOK_NeridController* doc = currentDocument();
    QWidget* parent = doc ? doc->window() : nullptr;
    auto* dialog = new OpenPanel(parent);
    dialog->setObjectName(QStringLiteral("openPanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Start where the document is, or at home: the working folder of a desktop start says
    // nothing.
    QString start = doc && !doc->dir().isEmpty() ? doc->dir() : QDir::homePath();
    // A folder that is gone, or whose name is not UTF-8 and so cannot be named in text: the
    // nearest folder above it that can.
    while (!QFileInfo(start).isDir() && QFileInfo(start).path() != start)
        start = QFileInfo(start).path();
    // By now start is a folder that exists: with /data/old gone, /data/old/run has become /data.
    // The climb ends at the root, whose path is the root again.
    dialog->setDirectory(start);
    // With a document window only that window is blocked and the others stay usable.
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // The document may be closed while the dialog is open; the pointer is null then and
    // openPanelDidEnd() looks for another.
    QPointer<VOK_NeridController> target(doc);
    // Shared by the two lambdas below. finished sets it, and destroyed answers only when it is
    // unset, so openPanelDidEnd() runs once for each dialog.
    auto ended = std::make_shared<bool>(false);
    connect(dialog, &QDialog::finished, this, [this, dialog, target, ended](int result) {
        *ended = true;
        const QStringList chosen = dialog->selectedFiles();
        openPanelDidEnd(result, chosen.isEmpty() ? QString() : chosen.first(), target.data());
    });
    // Closing the document window takes its open dialog with it, without an answer.
    connect(dialog, &QObject::destroyed, this, [this, ended] {
        if (!*ended)
            openPanelDidEnd(QDialog::Rejected, QString());
    });
    dialog->open();
}

// Loads the chosen folder or file into the document the dialog was opened for, or into the current
// one if that has gone. A cancelled dialog or an empty path changes nothing.
void VOK_DocumentController::openPanelDidEnd(int returnCode, const QString& path,
                                             VOK_NeridController* doc)
{
    Log::log("-> did end");
    if (returnCode != QDialog::Accepted || path.isEmpty())
        return;
    const QByteArray bytes = pathBytesOfChosen(path);
    // Noted before a document is looked for, so the choice is in the recent list even when no
    // window is left to show it.
    RecentDocuments::shared().notePath(bytes);
    if (!doc || std::find(m_documents.begin(), m_documents.end(), doc) == m_documents.end())
        doc = currentDocument();
    if (!doc)
        return;
    // The path has to be set first, because the load that follows is for the folder the document
    // holds.
    doc->setDirBytes(bytes);
    doc->setupDataInBackground();
}

bool VOK_DocumentController::openFile(const QString& path)
{
    return openPath(QFile::encodeName(path));
}

// Loads into the current document, replacing what it shows. The answer is true in every case, also
// for an empty path or without a document, so it tells nothing about the load.
bool VOK_DocumentController::openPath(const QByteArray& path)
{
    if (path.isEmpty())
        return true;
    if (VOK_NeridController* doc = currentDocument()) {
        // A relative path is taken from the process's working folder.
        doc->setDirBytes(CommandLine::absolutePath(path, QFile::encodeName(QDir::currentPath())));
        // The desktop's recent files list it; the menu's list keeps to folders chosen in Nerid.
        DesktopRecentFiles::addFolder(doc->dirBytes());
        doc->setupDataInBackground();
    }
    return true;
}

void VOK_DocumentController::openFiles(const QStringList& paths)
{
    QList<QByteArray> bytes;
    for (const QString& path : paths)
        bytes.append(QFile::encodeName(path));
    openPaths(bytes);
}

// The first path goes to the current document and a new window is made for each further one: three
// paths with one window open end with three windows.
void VOK_DocumentController::openPaths(const QList<QByteArray>& paths)
{
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (i > 0 || !currentDocument())
            newDocument();
        openPath(paths[i]);
    }
}

// Unlike openPaths(), leaves a folder that is already shown alone. The current window is reused
// only while it has no folder and no load running. Without paths, a new empty window is opened.
void VOK_DocumentController::openHandedOverPaths(const QList<QByteArray>& paths)
{
    VOK_NeridController* doc = currentDocument();
    const auto unused = [](VOK_NeridController* d) {
        return d && d->dirBytes().isEmpty() && !d->isLoading();
    };
    if (paths.isEmpty() || !unused(doc))
        doc = newDocument();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (i > 0)
            doc = newDocument();
        // The bytes are used as they are, with no working folder applied, so the caller must hand
        // over absolute paths.
        doc->setDirBytes(paths[i]);
        DesktopRecentFiles::addFolder(doc->dirBytes());
        doc->setupDataInBackground();
    }
    // doc is not null here: a missing document counts as not unused and was replaced by a new one.
    // With several paths, the window of the last comes to the front.
    QMainWindow* window = doc->window();
    window->show();
    window->raise();
    window->activateWindow();
}

void VOK_DocumentController::openRecentDocument(const QByteArray& path)
{
    // openPath() itself tells only the desktop's list, so the menu's own list is told here.
    RecentDocuments::shared().notePath(path);
    openPath(path);
}

void VOK_DocumentController::showPreferencePanel()
{
    // Made on first use and then kept, so asking again shows the same window.
    if (!m_preferenceController)
        m_preferenceController = std::make_unique<VOK_PreferenceController>();
    m_preferenceController->showWindow();
}

// Defines a slot that passes its command to the current document and does nothing without one. The
// first name is the slot here, the second the document's method; they can differ, as openSelection
// calls the document's openFiles and not the openFiles of this class.
#define NERID_FORWARD(command, operation)                                                          \
    void VOK_DocumentController::command()                                                         \
    {                                                                                              \
        if (VOK_NeridController* doc = currentDocument())                                          \
            doc->operation();                                                                      \
    }

NERID_FORWARD(copy, copy)
NERID_FORWARD(openSelection, openFiles)
NERID_FORWARD(showInFileManager, showInFileManager)
NERID_FORWARD(selectAll, selectAll)
NERID_FORWARD(filterBySelection, filterBySelection)
NERID_FORWARD(resetSelectionFilter, resetSelectionFilter)
NERID_FORWARD(showFileInfoPanel, showFileInfo)
NERID_FORWARD(showViewPreferenceDrawer, showViewInfo)
NERID_FORWARD(showDisplayPreferencePanel, showDisplaySettings)
NERID_FORWARD(findInDocument, focusSearchField)
NERID_FORWARD(fitLabels, fitFontSizeToBounds)
NERID_FORWARD(zoomIn, zoomIn)
NERID_FORWARD(zoomOut, zoomOut)
NERID_FORWARD(toggleLock, toggleLock)

#undef NERID_FORWARD

void VOK_DocumentController::deselectAll()
{
    VOK_NeridController* doc = currentDocument();
    if (!doc)
        return;
    doc->resetSelection();
    // Resetting the selection is followed by a repaint asked for here, which is why this command
    // does not use the forwarding macro.
    if (VOK_KelView* plot = doc->kelView())
        plot->update();
}

// Starts the same load as opening does, with the path left as it is; without a folder there is
// nothing to read again.
void VOK_DocumentController::reload()
{
    VOK_NeridController* doc = currentDocument();
    if (doc && !doc->dirBytes().isEmpty())
        doc->setupDataInBackground();
}

void VOK_DocumentController::closeWindow()
{
    // The active window need not be a document's, so the command closes whichever window of the
    // program is in front. A document behind it is cleaned up through eventFilter().
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        VOK_NeridController* doc = currentDocument();
        window = doc ? doc->window() : nullptr;
    }
    if (window)
        window->close();
}

// Also reached from windowDidClose() after the last document has gone; the loop then has nothing
// to do and only the preference window is closed.
void VOK_DocumentController::quit()
{
    // Closing the windows first lets each document drop its load and stop its timer.
    // The window in front closes last: its size and options are the ones kept for the next run.
    std::vector<VOK_NeridController*> documents = m_documents;
    // Works on a copy, so the order of m_documents stays as it is. With A, B and C open and A
    // current, the order becomes B, C, A; each close saves its layout over the one before, and A's
    // remains.
    if (VOK_NeridController* current = currentDocument())
        std::stable_partition(documents.begin(), documents.end(),
                              [current](VOK_NeridController* d) { return d != current; });
    for (VOK_NeridController* doc : documents) {
        if (doc->window())
            doc->window()->close();
    }
    if (m_preferenceController && m_preferenceController->window())
        m_preferenceController->window()->close();
    QCoreApplication::quit();
}

void VOK_DocumentController::about()
{
    VOK_NeridController* doc = currentDocument();
    // The version is filled in after the translation, so a translated text has to keep its %1.
    // Without a document the box has no parent.
    QMessageBox::about(doc ? doc->window() : nullptr, tr("About Nerid"),
                       tr("<h3>Nerid %1</h3><p>Shows the entries of a folder as a scatter plot: "
                          "across by date or size, down by name.</p>")
                           .arg(QStringLiteral(NERID_VERSION)));
}
