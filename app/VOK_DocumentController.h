#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class QAction;
class QDockWidget;
class QMainWindow;
class QMenu;
class VOK_NeridController;
class VOK_PreferenceController;

// The application's one document controller: makes documents and their windows, gives every
// window the menus, opens folders into the current document, keeps the recent list and owns
// the preferences window. Main thread only.
class VOK_DocumentController : public QObject
{
    Q_OBJECT

public:
    // The menu commands; each has one action shared by the menu bars of all windows.
    enum Command
    {
        NewWindow,
        Open,
        ExportList,
        ExportPlot,
        OpenSelection,
        ShowInFileManager,
        CloseWindow,
        Quit,
        Copy,
        SelectAll,
        DeselectAll,
        Find,
        FilterBySelection,
        ResetSelectionFilter,
        Preferences,
        ShowViewOptions,
        Reload,
        LiveUpdates,
        ShowFileInfo,
        DisplaySettings,
        ZoomIn,
        ZoomOut,
        FitLabels,
        Lock,
        FullScreen,
        About,
        CommandCount
    };

    VOK_DocumentController();
    // Destroys the documents still open (their loads are dropped) and the preferences window.
    ~VOK_DocumentController() override;

    // The instance made first; null before and after it lives.
    static VOK_DocumentController* sharedDocumentController();

    // A new, empty document with its window shown in front.
    VOK_NeridController* newDocument();
    // The document whose window is in front (or was last); null when none is open.
    VOK_NeridController* currentDocument() const;
    const std::vector<VOK_NeridController*>& documents() const { return m_documents; }

    // File > Open: a window-modal folder dialog on the current document's window, in which a
    // plain file can be chosen too.
    void openDocument();
    // Its end: logs "-> did end"; with returnCode 1 (accepted), notes path as recent and loads
    // it on a worker into doc (the document the dialog was shown for), or the current document.
    void openPanelDidEnd(int returnCode, const QString& path, VOK_NeridController* doc = nullptr);
    // The desktop's open request: path into the current document, on a worker; not noted as
    // recent. Answers true.
    bool openFile(const QString& path);
    // The same with the path's exact bytes (names that are not valid UTF-8).
    bool openPath(const QByteArray& path);
    // Open requests of the command line: the first into the current document, each further
    // one into a new document window of its own.
    void openFiles(const QStringList& paths);
    void openPaths(const QList<QByteArray>& paths);
    // Folders that a later `nerid FOLDER...` handed over: each into a window of its own (the
    // current one while it shows no folder); none opens an empty window. The last comes to the
    // front.
    void openHandedOverPaths(const QList<QByteArray>& paths);
    // File > Open Recent: loads path into the current document and moves it to the front.
    void openRecentDocument(const QByteArray& path);

    void showPreferencePanel();
    VOK_PreferenceController* preferenceController() const { return m_preferenceController.get(); }

    // Forwarded to the current document; nothing without one. Copy, Open Selected Entries and
    // Show in File Manager are enabled only while something is selected (or, for Copy, while
    // a field has selected text).
    void copy();
    void openSelection();
    void showInFileManager();
    void selectAll();
    // Edit > Deselect All: clears the current document's selection and redraws its plot.
    void deselectAll();
    void filterBySelection();
    void resetSelectionFilter();
    void showFileInfoPanel();
    void showViewPreferenceDrawer();
    void showDisplayPreferencePanel();
    void findInDocument();
    void fitLabels();
    // View > Zoom In and Zoom Out: one page step of the current document's height slider.
    void zoomIn();
    void zoomOut();
    void toggleLock();
    // View > Reload: the current document's folder again, with its options, on a worker.
    void reload();
    // View > Live Updates (checked): the current document's live updates on or off.
    void setLiveUpdates(bool on);

    // File > Export List…: the entries the current window shows, as the command line's CSV, to
    // a file chosen in a save dialog; a failure is said in a message box.
    void exportList();
    // File > Export Plot…: the plot as the current window shows it (its filters, colours, scroll
    // position and size), as a PNG at the window's device pixel ratio, or as SVG when the name
    // chosen ends in .svg.
    void exportPlot();
    // The image exportPlot writes for doc; null without a plot.
    static QImage plotImage(const VOK_NeridController& doc);
    // The same drawing as SVG to path; false when it cannot be written.
    static bool writePlotSvg(const VOK_NeridController& doc, const QString& path);

    void closeWindow();
    void quit();
    void about();

    QAction* action(Command command) const { return m_actions[command]; }
    // Whether the application quits when its last document window has closed (not in tests).
    void setQuitsWithLastDocument(bool quits) { m_quitsWithLastDocument = quits; }

Q_SIGNALS:
    void documentClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeActions();
    void installMenus(VOK_NeridController* doc);
    void windowDidClose(VOK_NeridController* doc);
    VOK_NeridController* documentOfWindow(const QObject* window) const;
    // Enables the actions that need something of the current document.
    void updateActions();
    static QDockWidget* viewOptionsOf(const QMainWindow* window);
    // The size, position and View Options kept from the last window closed, for a new window;
    // beside front (the window in front) it cascades.
    void placeWindow(QMainWindow* window, const QMainWindow* front) const;
    // Keeps the window's geometry and its dock layout for the next window ("VOK_windowGeometry",
    // "VOK_windowState").
    void saveWindowLayout(const QMainWindow* window) const;

    std::vector<VOK_NeridController*> m_documents; // owned
    QPointer<VOK_NeridController> m_lastActive;
    std::unique_ptr<VOK_PreferenceController> m_preferenceController;
    QAction* m_actions[CommandCount] = {};
    bool m_quitsWithLastDocument = true;
};
