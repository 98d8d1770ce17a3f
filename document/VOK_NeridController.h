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

    // --- Layout (private) ---

    // --- Selection, filter and fonts (private) ---

    // --- Panels (private) ---
};
