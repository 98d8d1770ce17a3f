#pragma once

#include "document/VOK_NarrowingHistory.h"
#include "model/VOK_DataRepresentation.h"
#include "model/VOK_File.h"
#include "view/VOK_PlotDataSource.h"
#include "view/VOK_PlotLayout.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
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
class VOK_LiveWatcher;
class VOK_ScrollView;

// One document: one folder shown in one window "KEL". Owns its scanner, its list, its folder
// path and its display settings window; the window owns the controls. Main thread only, but
// for the worker of a load (see the loading section).
class VOK_NeridController : public QObject, public VOK_PlotDataSource
{
    Q_OBJECT

public:
    VOK_NeridController();
    ~VOK_NeridController() override;

    // --- Lifecycle and loading ---------------------------------------------------------------
    // The window "KEL" is made by makeWindowControllers (windowControllerDidLoadNib runs then)
    // and owned by the document; null before.
    static QString windowNibName() { return QStringLiteral("KEL"); }
    void makeWindowControllers();
    QMainWindow* window() const;
    void showWindows();

    // Replaces the folder path; does not load. The bytes form keeps a path that is not valid
    // UTF-8 exactly; dir() then shows it with replacement characters.
    void setDir(const QString& dir);
    void setDirBytes(const QByteArray& dir);
    // Loads dir in line on the calling (main) thread: the window load and a drop.
    void setupData();
    // A folder dropped on the plot: setDirBytes, setupData, and the recent list notes it.
    void loadDroppedFolder(const QByteArray& path) override;
    // Loads dir on a worker made for this load; the result is taken over on the main thread by
    // a queued call. A request during a load (either kind) runs after it, the latest winning.
    // Closing the document during a load drops the result.
    void setupDataInBackground();
    bool isLoading() const override { return m_job != nullptr; }
    // A search runs beside the main thread; its result is shown when it ends (searchFinished).
    bool isSearching() const { return m_searchJob != nullptr; }
    // Stop (shown once a worker's load has run for StopButtonDelay ms) and Escape then: the walk
    // ends at once and the entries read so far are shown, the count saying "Stopped after N
    // entries". Nothing during an in-line load or between loads.
    void stopLoad();
    static constexpr int StopButtonDelay = 1000;
    void setStopButtonDelay(int milliseconds);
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
    // What the scan options left out of the last scan, as the window says it ("12 folders and 3
    // hidden entries not shown"); empty when nothing was.
    QString leftOutText() const;
    // The window's Show Them: this window's options list what they left out, and the folder is
    // read again.
    void showLeftOut();
    // The text in the bottom bar that says what a command could not do (that entries cannot be
    // opened); empty when there is none.
    QString notice() const { return m_notice; }
    void showNotice(const QString& text);

    // The drawer's lock check box and View > Lock Dots: freezes the plot's dots.
    void lock(bool on);
    // Edit > Find and View > Lock Dots of the menus.
    void focusSearchField();
    // Text typed over the plot starts a new search with it: the field takes the keyboard, and
    // the text replaces what it held.
    void typeIntoSearch(const QString& text);
    void toggleLock();

    // --- Live updates ----------------------------------------------------------------------
    // While the window shows a folder that was read whole, its changes (and those of the
    // folders below when their contents are listed) are shown without a reload: at most one
    // update a second, each logging "live update: %i objects". On by default; off stops
    // watching, and on again watches from then on (what changed meanwhile shows at a reload).
    void setLiveUpdates(bool on);
    bool liveUpdates() const { return m_liveUpdates; }
    // Made with the window; null before.
    VOK_LiveWatcher* liveWatcher() const { return m_liveWatcher.get(); }
    // Shows the changes the watcher gathered, now (its timer calls it).
    void liveUpdate();

    // --- Narrowing by range, the history, the distribution (VOK_NeridControllerHistory.cpp) --
    // The range that narrows the plot on the current axis (off when none).
    AxisRange axisRange() const override;
    // Narrows the shown records to those whose value on the current axis lies in range, and
    // spreads the axis over it (within a range already on that axis: over what both hold); a
    // step of the history.
    void narrowToRange(const AxisRange& range) override;
    // View > Narrow to Selected Range: the range that the selected dots span on the current axis.
    void narrowToSelectedRange();
    // Back and Forward through the window's steps: filter, range and scroll as they were.
    void goBack();
    void goForward();
    bool canGoBack() const { return m_history.canGoBack(); }
    bool canGoForward() const { return m_history.canGoForward(); }
    const VOK_NarrowingHistory& history() const { return m_history; }
    // View > Distribution: the band above the plot's bottom strip; off at first.
    void setShowsDistribution(bool on);
    bool showsDistribution() const;
    // The window's own actions (null without a window): Back (Alt+Left), Forward (Alt+Right),
    // Narrow to Selected Range and Distribution (checkable), for its menus and tool bar.
    QAction* backAction() const { return m_backAction; }
    QAction* forwardAction() const { return m_forwardAction; }
    QAction* narrowToSelectedRangeAction() const { return m_narrowAction; }
    QAction* distributionAction() const { return m_distributionAction; }

Q_SIGNALS:
    // A load began (the list is empty) and a load's records are shown; main thread.
    void loadStarted();
    void loadFinished();
    // A live update's records are shown.
    void liveUpdated();
    // A search that ran beside the main thread is shown (or was overtaken by a later one).
    void searchFinished();
    // The selection or the records shown may have changed (commands that act on the selection
    // may now act, or no longer); main thread.
    void selectionChanged();

public:
    // --- Layout, dot sizes, vertical zoom and scrolling --------------------------------------
    // The layout: every record's rest and drawn position for the view's current bounds, the
    // view's height and the horizontal extremes. Without a view, as for a view 0 wide with no
    // clip view. The flag says the view's bounds changed since it last drew: then a layout
    // that already used these bounds and inputs is not repeated. Afterwards the view's
    // lastbounds are the bounds the layout used, so its next drawing pass does not lay out.
    void setXandY(bool boundsChanged) override;
    void setXandY() { setXandY(false); }
    // setXandY, then the dot sizes; after every change of the list.
    void setDrawingParameters();
    // dotZoom from the table 0.25 ... 8.0; an index outside 0 ... 6 changes nothing.
    void setDotZoom(int index);
    float dotZoomForPreferences() const { return 2.0f * (m_dotZoom - 1.0f); }
    // Every record's drawing size from the dot-size pop-up's item.
    void setDotSizeForDrawing();
    // Push strength of the pressure pop-up's item, to the view.
    void setFixedPressureValue();
    // The vertical zoom with a factor; keeps the scroll position, ends at the top.
    void zoomYProcess(float factor);
    // One page step of the height slider up or down, as its own action (zoomY).
    void zoomIn() { stepHeightSlider(1); }
    void zoomOut() { stepHeightSlider(-1); }
    void keepScrollPosition();
    void restoreScrollPosition();
    void topScrollPosition();
    // Scroll to the top, redraw, give the plot the keyboard focus.
    void updateDisplay();
    // The view's report during a hand scroll; kept, never read.
    void setLastScollPoint(QPointF point) override
    {
        m_lastScrollPoint = QPointF(float(point.x()), float(point.y()));
    }
    QPointF lastScrollPoint() const { return m_lastScrollPoint; }
    float relScrollPoint() const { return m_relScrollPoint; }
    // The label size at which all label lines just fill the visible height, 2.0 ...
    // VOK_highlightFontSize (the label sizing uses it too).
    float fittingFontSize() const;

    float minXinData() const override { return m_minXinData; }
    float maxXinData() const override { return m_maxXinData; }
    float minYinData() const { return m_minYinData; }
    float maxYinData() const { return m_maxYinData; }
    double lastUpdate() const { return m_lastUpdate; }
    void setFlipX(bool on) { m_flipX = on; }
    void setFlipY(bool on) { m_flipY = on; }
    void setFontFactor(float factor) { m_fontFactor = factor; }

    // The selected items of the pop-ups and the slider's value, held here whether or not a
    // window shows them: the controls show these values and send what the user picks here.
    // Setting one shows it in its control without its action. x axis: 0 created, 1 changed,
    // 2 size; dot size: 0 uniform, 1 by size; pressure: 0 ... 3, -1 none selected.
    int xValueIndex() const;
    void setXValueIndex(int index);
    int sValueIndex() const;
    void setSValueIndex(int index);
    int pressureIndex() const;
    void setPressureIndex(int index);
    // heightSlider holds fontFactor × HeightSliderScale as an int.
    static constexpr int HeightSliderScale = 100;
    float heightSliderValue() const;
    void setHeightSliderValue(float factor);

    // The plot view and its scroll view for a document without a window (tests, snapshots);
    // the window's loading connects its own. Not owned.
    void setPlotView(VOK_KelView* view, VOK_ScrollView* scrollView);
    VOK_KelView* kelView() const { return m_kelView; }

    // The last layout's name order: nameOrder()[i] is the index in objects() of the record at
    // sorted place i. Matches objects() only while its size does (the drawing checks).
    const std::vector<std::uint32_t>& nameOrder() const override { return m_layout.nameOrder(); }
    // The largest drawing size that setDotSizeForDrawing wrote (0 for none).
    float maxDrawingSize() const override { return m_maxDrawingSize; }
    // Changes whenever a layout finds a list other than the one before (caches of the view
    // keyed by record check it).
    quint64 listGeneration() const override { return m_layout.listGeneration(); }
    // The bounds the last layout used (plot coordinates: 0, 0, width, height).
    QRectF lastLayoutBounds() const { return m_layout.usedBounds(); }

    // --- Selection and filter commands, label font sizes --------------------------------------
    // Adds to the selection every record of objects() whose drawn position lies in rect (plot
    // coordinates, left and lower edges inside, right and upper edges outside). No layout, no
    // redraw: the caller redraws.
    void selectionByRect(const QRectF& rect) override;
    // A record of objects() is selected.
    bool hasSelection() const;
    // Selection flags were changed outside the document's commands (the plot's clicks).
    void selectionDidChange();
    // The selection filter is on: objects() holds only selected records.
    bool selectionFilter() const override { return m_selectionFilter; }
    // The name filter's text: the one last filtered by, or typed in the search field since.
    QString searchText() const override;
    // After any window's resize: larger labels when they fit now; never smaller.
    void checkIfFontSizeIsFitting();
    // The highlight size for every document (kept in the defaults as "VOK_highlightFontSize"),
    // laid out here, keeping the scroll position. A size that is not a positive number changes
    // nothing.
    void setHighlightFontSizeWithSize(float size);
    // The range that the highlight size field takes, in points.
    static constexpr float MinimumHighlightFontSize = 1.0f;
    static constexpr float MaximumHighlightFontSize = 200.0f;
    // The View Options fields: the highlight size, and the size the other labels are drawn at.
    void showLabelSizes();
    // Does nothing: the other labels follow the highlight size and the zoom.
    void setDisplayFontSizeWithSize(float size);

    // --- Panels, opening files, display settings ----------------------------------------------
    // The "VOK_DisplaySettingsChanged" observer: its user info holds "displayFolders",
    // "displayInvisibles" and "displaySubpaths". Reloads on a worker when this document showed
    // its settings since the last such notification and an option differs; always clears that.
    // object is the posting controller, named in the log line.
    void defaultsChanged(const QObject* object, const QVariantMap& info);
    // The animation's report of the nearest dot: the shared panel shows the record at index of
    // objects(); an index outside the list leaves it as it is.
    void updateInfoPanel(int index) override;
    bool defaultsChangedFlag() const { return m_defaultsChanged; }
    // Asked before openFiles or showInFileManager acts on more than OpenWithoutAsking entries; true
    // goes ahead. By default a window-modal question on the document window; tests replace it.
    static constexpr int OpenWithoutAsking = 12;
    enum class ManyEntries
    {
        Open,
        ShowInFileManager
    };
    using OpenConfirmation = std::function<bool(QWidget* window, int count, ManyEntries command)>;
    static void setOpenConfirmation(OpenConfirmation confirm);
    VOK_DisplaySettingsController* displaySettingsController() const
    {
        return m_displaySettingsController.get();
    }

public Q_SLOTS:
    // Actions of the window's controls and the menus.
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
    void selectAll() override;
    void resetSelection() override;
    void filterBySelection();
    void resetSelectionFilter() override;
    void showDisplaySettings();
    void showFileInfo();
    void showViewInfo();
    void openFiles() override;
    // Edit > Copy: the selected entries as file URLs and plain paths.
    void copy() override;
    // The selected entries shown in the file manager; asks first above OpenWithoutAsking.
    void showInFileManager() override;

public:
    // --- Getters read by the view ------------------------------------------------------------
    VOK_FileList& objects() override { return m_fileArray; }
    const VOK_FileList& objects() const { return m_fileArray; }
    bool drawAllNames() const override { return m_drawAllNames; }
    bool flipX() const override { return m_flipX; }
    bool flipY() const { return m_flipY; }
    int selectedX() const override { return m_selectedX; }
    int selectedY() const { return m_selectedY; }
    float fontFactor() const override { return m_fontFactor; }
    float dotZoom() const override { return m_dotZoom; }
    const QString& dir() const override { return m_dir; }
    // The path that a load opens.
    const QByteArray& dirBytes() const { return m_dirBytes; }
    VOK_DataRepresentation* dataRepresentation() const { return m_dataRepresentation.get(); }
    // Fields without a getter, by name: "minXinData", "maxXinData", "displayFols", ...
    QVariant valueForKey(const QString& key) const;

private:
    std::unique_ptr<VOK_DataRepresentation> m_dataRepresentation;
    VOK_FileList m_fileArray;
    QString m_dir;         // for display
    QByteArray m_dirBytes; // what is opened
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
    bool eventFilter(QObject* watched, QEvent* event) override;
    void noteRecentSearch(const QString& text);
    void beginLoad();
    // The start that both kinds of load share: false when nothing is to be read now (no
    // folder, a load runs and this one waits, or the guard skipped it and the load ended).
    bool beginLoadUnlessSkipped();
    void workerDidEnd(const std::shared_ptr<LoadJob>& job);
    void finishLoad(VOK_ScanResult* result); // null: the scanner skipped, its list stands
    void showProgress();
    void showStopButton();
    void dropLoad();                // the running worker's result will be dropped
    std::shared_ptr<LoadJob> m_job; // the running worker's load; null between loads
    bool m_loadPending = false;
    QString m_fileName;
    class QTimer* m_progressTimer = nullptr;
    class QTimer* m_stopTimer = nullptr;
    QPushButton* m_stopButton = nullptr;
    class QAction* m_stopAction = nullptr; // Escape while Stop shows
    class QMenu* m_searchMenu = nullptr;
    QStringList m_recentSearches;
    QLabel* m_progressField = nullptr;
    QLabel* m_loadProblemField = nullptr;
    QLabel* m_noticeField = nullptr; // what the last command could not do; hidden when empty
    QCheckBox* m_flipXButton = nullptr;
    QCheckBox* m_flipYButton = nullptr;
    QCheckBox* m_lockButton = nullptr;
    QLabel* m_shownField = nullptr; // "%1 shown" while a filter narrows the plot
    void updateShownField();

    // --- Layout (private) ---
    void stepHeightSlider(int direction);
    VOK_PlotLayout::Inputs layoutInputs() const;
    VOK_PlotLayout m_layout;
    int m_xValueIndex = 0;
    int m_sValueIndex = 0;
    int m_pressureIndex = -1;
    float m_heightSliderValue = 1.0f;
    // The controls take the values above (a new window, a value set here).
    void showControlValues();
    float m_maxDrawingSize = 0.0f;

    // --- Selection, filter and fonts (private) ---
    // filter with the text and the selection flag, lay out, redraw; a name filter that would
    // hold the main thread longer than a frame runs on a worker, the latest request winning
    void applyFilter(const QString& text, bool selection);
    void showFiltered();
    struct SearchJob; // what a search worker holds
    void searchDidEnd(const std::shared_ptr<SearchJob>& job);
    void dropSearch(); // the running search's result and the one waiting are not shown
    std::shared_ptr<SearchJob> m_searchJob; // the running search; null when none runs
    bool m_searchPending = false;           // a request came while it ran: runs after it
    QString m_pendingText;
    bool m_pendingSelection = false;
    QString m_searchText;             // shown by the search field; what it sends comes here
    bool m_showingSearchText = false; // the field takes m_searchText: no send back
    void showSearchText();
    QString m_notice;
    // The search field sends its text; filters unless that would change nothing.
    void searchFieldDidSend();
    // What objects() was last filtered by; m_filtered is false once a load replaced it.
    bool m_filtered = false;
    QString m_filteredText;
    bool m_filteredBySelection = false;
    quint64 m_filteredSelectionGeneration = 0;
    quint64 m_selectionGeneration = 0; // counts changes of selection flags

    // --- Narrowing by range and the history (private) ---
    void makeHistoryActions();
    void updateHistoryActions();
    // list without the records outside a range that is on.
    VOK_FileList inRanges(VOK_FileList list) const;
    // The filter in effect as a step of the history.
    VOK_NarrowingHistory::Step currentStep(VOK_NarrowingHistory::Kind kind) const;
    void pushStep(VOK_NarrowingHistory::Kind kind);
    // wholeFolder: the step of a load, which shows every record read.
    void startHistory(bool wholeFolder);
    void restoreStep(const VOK_NarrowingHistory::Step& step);
    // How far the visible region's top is below the plot's top, and a scroll to such a place.
    float scrollFromTop() const;
    void scrollToFromTop(float fromTop);
    std::array<AxisRange, 3> m_ranges{};
    VOK_NarrowingHistory m_history;
    float m_pendingFromTop = -1; // a restored step's scroll, once its list is shown
    class QAction* m_backAction = nullptr;
    class QAction* m_forwardAction = nullptr;
    class QAction* m_narrowAction = nullptr;
    class QAction* m_distributionAction = nullptr;

    // --- Panels (private) ---

    // --- Live updates (private) ---
    void makeLiveWatcher(); // with the window: only a window's folder is watched
    void startLiveWatch();
    void showLiveState();
    // The row of an update that keeps its place once the update's list is filtered and shown.
    struct LiveAnchor
    {
        VOK_FilePtr row;
        float rowOffset = 0.0f; // from the row to the top of the view
        float fromTop = 0.0f;   // from the top of the view to the top of the plot
    };
    std::optional<LiveAnchor> m_liveAnchor; // an update waits for its filter
    void finishLiveUpdate();
    std::unique_ptr<VOK_LiveWatcher> m_liveWatcher;
    bool m_liveUpdates = true;
    QLabel* m_liveField = nullptr;
    QLabel* m_leftOutField = nullptr;
    QPushButton* m_showLeftOutButton = nullptr;
};
