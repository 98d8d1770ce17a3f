#pragma once

#include "model/VOK_DataRepresentation.h"
#include "model/VOK_File.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

class QCheckBox;
class QComboBox;
class QDockWidget;
class QLabel;
class QLineEdit;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QSlider;
class VOK_DisplaySettingsController;
class VOK_FileInfoController;
class VOK_KelView;
class VOK_ScrollView;

// One document: one folder shown in one window "KEL". Owns its scanner, its list, its folder
// path and its display settings window; the window owns the controls. Main thread only, but
// for the worker of a load (see the loading section).
class VOK_NeridController : public QObject
{
    Q_OBJECT

public:
    VOK_NeridController();
    ~VOK_NeridController() override;

    // Each section below belongs to one area of work; add declarations inside your own.
    // --- Lifecycle and loading ---------------------------------------------------------------
    // The window "KEL" is made by makeWindowControllers (windowControllerDidLoadNib runs then)
    // and owned by the document; null before.
    static QString windowNibName() { return QStringLiteral("KEL"); }
    void makeWindowControllers();
    QMainWindow* window() const;
    void showWindows();

    // Replaces the folder path; does not load.
    void setDir(const QString& dir);
    // Loads dir in line on the calling (main) thread: the window load and a drop.
    void setupData();
    // Loads dir on a worker made for this load; the result is taken over on the main thread by
    // a queued call. A request during a load (either kind) runs after it, the latest winning.
    // Closing the document during a load drops the result.
    void setupDataInBackground();
    bool isLoading() const { return m_job != nullptr; }
    // Entries read so far by the running load; 0 between loads.
    qint64 loadProgress() const;
    // Blocks until every load worker of the application has ended (at exit and in tests).
    static void waitForWorkers();

    void refresh() { m_refresh = true; }
    void noRefresh() { m_refresh = false; }
    bool refreshFlag() const { return m_refresh; }
    // Titles the window after path: its last component, or the path itself for "/".
    void setFileName(const QString& path);
    QString fileName() const { return m_fileName; }
    QString displayName() const;
    VOK_ScanOptions scanOptions() const { return {m_displaySubs, m_displayInvs, m_displayFols}; }
    // The text beside the count after a load: why the folder or folders below it could not be
    // read; empty when all was read.
    QString loadProblem() const;

    // The drawer's lock check box and View > Lock Dots; reaches the plot's lock (stub until the
    // plot has one).
    void lock(bool on);
    // Edit > Find and View > Lock Dots of the menus.
    void focusSearchField();
    void toggleLock();

Q_SIGNALS:
    // A load began (the list is empty) and a load's records are shown; main thread.
    void loadStarted();
    void loadFinished();

public:

    // --- Layout, dot sizes, vertical zoom and scrolling --------------------------------------
    void setDrawingParameters();
    void updateDisplay();
    void topScrollPosition();

    // --- Selection and filter commands, label font sizes --------------------------------------
    void checkIfFontSizeIsFitting();

    // --- Panels, opening files, display settings ----------------------------------------------
    // The "VOK_DisplaySettingsChanged" observer; info holds "displayFolders", "displayInvisibles"
    // and "displaySubpaths".
    void defaultsChanged(const QVariantMap& info);

public Q_SLOTS:
    // Actions of the window's controls and the menus. Those not built yet live in
    // VOK_NeridControllerStubs.cpp and do nothing; whoever builds one moves it out of there.
    // Check-box actions take the check state (Qt::CheckState as int).
    void xValueDidChange();
    void sValueDidChange();
    void setFixedPressureValue(int index);
    void setDotZoomByPopUp(int index);
    void flipX(int checkState);
    void flipY(int checkState);
    void setDrawAllNames(int checkState);
    void searchFilterString(const QString& text);
    void zoomY(float value);
    void setHighlightFontSize(float value);
    void setDisplayFontSize(float value);
    void fitFontSizeToBounds();
    void selectAll();
    void resetSelection();
    void filterBySelection();
    void resetSelectionFilter();
    void showDisplaySettings();
    void showFileInfo();
    void showViewInfo();
    void openFiles();
    // Edit > Copy: the selected entries as file URLs and plain paths.
    void copy();

public:

    // --- Getters read by the view ------------------------------------------------------------
    VOK_FileList& objects() { return m_fileArray; }
    const VOK_FileList& objects() const { return m_fileArray; }
    bool drawAllNames() const { return m_drawAllNames; }
    bool flipX() const { return m_flipX; }
    bool flipY() const { return m_flipY; }
    int selectedX() const { return m_selectedX; }
    int selectedY() const { return m_selectedY; }
    float fontFactor() const { return m_fontFactor; }
    float dotZoom() const { return m_dotZoom; }
    const QString& dir() const { return m_dir; }
    VOK_DataRepresentation* dataRepresentation() const { return m_dataRepresentation.get(); }
    // Fields without a getter, by name: "minXinData", "maxXinData", "displayFols", ...
    QVariant valueForKey(const QString& key) const;

private:
    std::unique_ptr<VOK_DataRepresentation> m_dataRepresentation;
    VOK_FileList m_fileArray;
    QString m_dir;
    std::unique_ptr<VOK_DisplaySettingsController> m_displaySettingsController;
    VOK_FileInfoController* m_fileInfoController = nullptr;
    bool m_displayFols = false;
    bool m_displaySubs = false;
    bool m_displayInvs = false;
    bool m_drawAllNames = true;
    float m_dotZoom = 1.0f;
    bool m_refresh = false;
    bool m_defaultsChanged = false;
    double m_lastUpdate = 0.0;
    double m_lastRead = 0.0;
    bool m_flipX = false;
    bool m_flipY = true;
    int m_selectedX = 0;
    int m_selectedY = 0;
    bool m_selectionFilter = false;
    float m_maxXinData = 0.0f;
    float m_minXinData = 0.0f;
    float m_maxYinData = 0.0f;
    float m_minYinData = 0.0f;
    float m_fontFactor = 0.0f;
    QPointF m_lastScrollPoint;
    float m_relScrollPoint = 0.0f;

    // Controls of the window "KEL"; owned by the window, null until it is loaded.
    QPointer<QMainWindow> m_window;
    QSlider* m_heightSlider = nullptr;
    QPushButton* m_fitButton = nullptr;
    QPushButton* m_settingsButton = nullptr;
    QLineEdit* m_searchField = nullptr;
    QComboBox* m_pressurePopUp = nullptr;
    QComboBox* m_dotZoomPopUp = nullptr;
    QCheckBox* m_drawAllNamesButton = nullptr;
    QDockWidget* m_viewInfoDrawer = nullptr;
    VOK_KelView* m_kelView = nullptr;
    VOK_ScrollView* m_scrollView = nullptr;
    QComboBox* m_xValue = nullptr;
    QComboBox* m_sValue = nullptr;
    QLineEdit* m_displayFontSizeField = nullptr;
    QLineEdit* m_highlightFontSizeField = nullptr;
    QLabel* m_objectsField = nullptr;
    QLabel* m_selectionField = nullptr;
    QProgressBar* m_progressIndicator = nullptr;

    // Private state of each area, in its own block.
    // --- Lifecycle and loading (private) ---
    struct LoadJob; // what a worker holds: shared with it, never with the document's fields
    void windowControllerDidLoadNib();
    void connectControls();
    void installSearchMenu();
    void noteRecentSearch(const QString& text);
    void beginLoad();
    void workerDidEnd(const std::shared_ptr<LoadJob>& job);
    void finishLoad(VOK_ScanResult* result); // null: the scanner skipped, its list stands
    void showProgress();
    void dropLoad(); // the running worker's result will be dropped
    std::shared_ptr<LoadJob> m_job; // the running worker's load; null between loads
    bool m_loadPending = false;
    QString m_fileName;
    class QTimer* m_progressTimer = nullptr;
    class QMenu* m_searchMenu = nullptr;
    QStringList m_recentSearches;
    QLabel* m_progressField = nullptr;
    QLabel* m_loadProblemField = nullptr;
    QCheckBox* m_flipXButton = nullptr;
    QCheckBox* m_flipYButton = nullptr;
    QCheckBox* m_lockButton = nullptr;

    // --- Layout (private) ---

    // --- Selection, filter and fonts (private) ---

    // --- Panels (private) ---
};
