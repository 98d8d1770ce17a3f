// The document's lifecycle: made, window loaded, destroyed. Loading is in
// VOK_NeridControllerLoading.cpp.

#include "document/VOK_NeridController.h"

#include "Version.h"
#include "document/VOK_KelToolBar.h"
#include "document/VOK_LiveWatcher.h"
#include "panels/VOK_DisplaySettingsController.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui_KEL.h"
#include "view/VOK_Globals.h"
#include "view/VOK_KelView.h"
#include "view/VOK_ScrollView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleValidator>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// Recent searches of one search field; they do not outlast the window.
constexpr int maxRecentSearches = 10;
// The pause in typing after which the search field sends its text, in milliseconds.
constexpr int searchDelay = 250;

// A magnifier in the field's text colour, for desktops without an icon theme.
QIcon drawnSearchIcon(const QWidget* field)
{
    const qreal ratio = field->devicePixelRatioF();
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = field->palette().color(QPalette::Text);
    colour.setAlphaF(0.7f);
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QRectF(2.5, 2.5, 8, 8));
    painter.drawLine(QPointF(9.5, 9.5), QPointF(13.5, 13.5));
    return QIcon(pixmap);
}

} // namespace

VOK_NeridController::VOK_NeridController() : m_dataRepresentation(new VOK_DataRepresentation)
{
    m_displayFols = UserDefaults::boolForKey(QStringLiteral("VOK_folders"));
    m_displaySubs = UserDefaults::boolForKey(QStringLiteral("VOK_subpaths"));
    m_displayInvs = UserDefaults::boolForKey(QStringLiteral("VOK_invisibles"));
    m_drawAllNames = true;
    m_dotZoom = 1.0f;

    // From every sender: the document's windows do not exist yet.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, Notifications::DisplaySettingsChanged,
                       [this](const Notification& n) { defaultsChanged(n.object, n.userInfo); });
    center.addObserver(this, Notifications::WindowWillBeginSheet,
                       [this](const Notification&) { noRefresh(); });
    // The highlight size changed in another document: lay out for it, show it.
    center.addObserver(this, VOK_highlightFontSizeDidChange, [this](const Notification& n) {
        if (n.object == this)
            return;
        keepScrollPosition();
        setXandY();
        if (m_kelView)
            m_kelView->update();
        restoreScrollPosition();
        showLabelSizes();
    });
    // Queued: the window's layout gives the plot its new size after the notification.
    center.addObserver(this, Notifications::WindowDidResize, [this](const Notification&) {
        QMetaObject::invokeMethod(this, &VOK_NeridController::checkIfFontSizeIsFitting,
                                  Qt::QueuedConnection);
    });

    m_dir.clear();
    m_selectedX = 0;
    m_selectedY = 0;
    m_flipX = false;
    m_flipY = true;
    m_refresh = false;
    m_defaultsChanged = false;
    m_selectionFilter = false;
}

VOK_NeridController::~VOK_NeridController()
{
    // First, so that nothing reaches a half-destroyed document (closing the window posts).
    NotificationCenter::defaultCenter().removeObserver(this);
    dropLoad();
    delete m_window.data();
}

void VOK_NeridController::makeWindowControllers()
{
    if (m_window)
        return;
    auto* window = new QMainWindow;
    Ui::KEL ui;
    ui.setupUi(window);
    m_window = window;
    m_heightSlider = ui.heightSlider;
    m_fitButton = ui.fitButton;
    m_settingsButton = ui.settingsButton;
    m_searchField = ui.searchField;
    m_pressurePopUp = ui.pressurePopUp;
    m_dotZoomPopUp = ui.dotZoomPopUp;
    m_drawAllNamesButton = ui.drawAllNamesButton;
    m_viewInfoDrawer = ui.viewInfoDrawer;
    m_kelView = ui.kelView;
    m_scrollView = ui.scrollView;
    m_xValue = ui.xValue;
    m_sValue = ui.sValue;
    m_displayFontSizeField = ui.displayFontSizeField;
    m_highlightFontSizeField = ui.highlightFontSizeField;
    m_objectsField = ui.objectsField;
    m_selectionField = ui.selectionField;
    m_progressIndicator = ui.progressIndicator;
    m_progressField = ui.progressField;
    m_loadProblemField = ui.loadProblemField;
    m_noticeField = ui.noticeField;
    m_flipXButton = ui.flipXButton;
    m_flipYButton = ui.flipYButton;
    m_lockButton = ui.lockButton;
    m_stopButton = ui.stopButton;
    m_shownField = ui.shownField;
    window->addToolBar(Qt::TopToolBarArea, new VOK_KelToolBar(ui.topBar, window));
    m_liveField = ui.liveField;
    m_leftOutField = ui.leftOutField;
    m_showLeftOutButton = ui.showLeftOutButton;
    makeHistoryActions();

    m_scrollView->setWidget(m_kelView);
    m_kelView->setDataSource(this);
    connect(m_kelView, &VOK_KelView::searchTyped, this, &VOK_NeridController::typeIntoSearch);
    connect(m_kelView, &VOK_KelView::selectionEdited, this,
            &VOK_NeridController::selectionDidChange);
    makeLiveWatcher();
    // A click and the context menu change selection flags in the plot itself.
    m_kelView->installEventFilter(this);
    m_progressTimer = new QTimer(window);
    m_progressTimer->setInterval(100);
    connect(m_progressTimer, &QTimer::timeout, this, &VOK_NeridController::showProgress);
    m_stopTimer = new QTimer(window);
    m_stopTimer->setSingleShot(true);
    m_stopTimer->setInterval(StopButtonDelay);
    connect(m_stopTimer, &QTimer::timeout, this, &VOK_NeridController::showStopButton);
    connect(m_stopButton, &QPushButton::clicked, this, &VOK_NeridController::stopLoad);
    connect(m_showLeftOutButton, &QPushButton::clicked, this, &VOK_NeridController::showLeftOut);
    // Enabled only while Stop shows, so that Escape keeps its meaning in the plot otherwise. Not
    // the button's own shortcut: that clicks after a 100 ms animation.
    m_stopAction = new QAction(tr("Stop"), window);
    m_stopAction->setShortcut(QKeySequence(Qt::Key_Escape));
    m_stopAction->setEnabled(false);
    window->addAction(m_stopAction);
    connect(m_stopAction, &QAction::triggered, this, &VOK_NeridController::stopLoad);

    showControlValues(); // the controls show the document's values from the start
    windowControllerDidLoadNib();
    connectControls();
    // Said once, in the first window, however many windows follow.
    const QString settingsProblem = UserDefaults::takeProblem();
    if (!settingsProblem.isEmpty())
        showNotice(settingsProblem);
}

void VOK_NeridController::setStopButtonDelay(int milliseconds)
{
    if (m_stopTimer)
        m_stopTimer->setInterval(milliseconds);
}

QMainWindow* VOK_NeridController::window() const
{
    return m_window.data();
}

void VOK_NeridController::showWindows()
{
    makeWindowControllers();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void VOK_NeridController::windowControllerDidLoadNib()
{
    setupData();
    setDrawingParameters();
    updateDisplay();
    setFixedPressureValue(2);
    installSearchMenu();
    m_fontFactor = heightSliderValue();
    showLabelSizes();
    topScrollPosition();

    Log::log("\n");
    Log::log("********************");
    Log::log("*    nib loaded    *");
    Log::log("*   window start   *");
    Log::log("********************");
    Log::log("\n");
    Log::log("version: %@", NERID_VERSION);
    Log::log("\n");

    m_kelView->startTimer();
}

void VOK_NeridController::connectControls()
{
    using C = VOK_NeridController;
    // A change made in a control goes to the document first, then its action runs.
    connect(m_xValue, &QComboBox::currentIndexChanged, this, [this](int i) { m_xValueIndex = i; });
    connect(m_sValue, &QComboBox::currentIndexChanged, this, [this](int i) { m_sValueIndex = i; });
    connect(m_pressurePopUp, &QComboBox::currentIndexChanged, this,
            [this](int i) { m_pressureIndex = i; });
    connect(m_xValue, &QComboBox::activated, this, [this] { xValueDidChange(); });
    connect(m_sValue, &QComboBox::activated, this, [this] { sValueDidChange(); });
    connect(m_pressurePopUp, &QComboBox::activated, this,
            qOverload<int>(&C::setFixedPressureValue));
    connect(m_dotZoomPopUp, &QComboBox::activated, this, &C::setDotZoomByPopUp);
    connect(m_flipXButton, &QCheckBox::stateChanged, this, qOverload<int>(&C::flipX));
    connect(m_flipYButton, &QCheckBox::stateChanged, this, qOverload<int>(&C::flipY));
    connect(m_drawAllNamesButton, &QCheckBox::stateChanged, this,
            qOverload<int>(&C::setDrawAllNames));
    connect(m_lockButton, &QCheckBox::toggled, this, &C::lock);
    connect(m_heightSlider, &QSlider::valueChanged, this, [this](int value) {
        m_heightSliderValue = float(value) / HeightSliderScale;
        zoomY(m_heightSliderValue);
    });
    connect(m_fitButton, &QPushButton::clicked, this, &C::fitFontSizeToBounds);
    connect(m_settingsButton, &QPushButton::clicked, this, &C::showDisplaySettings);

    // Label sizes in points; an empty or half-typed field sends nothing. Any number is taken
    // so that one out of range (0, 500) can be turned back to the size in effect.
    auto* validator = new QDoubleValidator(-1e9, 1e9, 1, m_highlightFontSizeField);
    validator->setNotation(QDoubleValidator::StandardNotation);
    m_highlightFontSizeField->setValidator(validator);
    // The other labels follow the highlight size and the height zoom: shown, not typed.
    m_displayFontSizeField->setReadOnly(true);
    showLabelSizes();
    connect(m_highlightFontSizeField, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const float size =
            m_highlightFontSizeField->locale().toFloat(m_highlightFontSizeField->text(), &ok);
        if (ok && size >= MinimumHighlightFontSize && size <= MaximumHighlightFontSize)
            setHighlightFontSize(size);
        showLabelSizes();
    });

    // The search field sends its text when typing pauses and at once on Return; a million
    // names are not filtered again on every key.
    auto* searchTimer = new QTimer(m_searchField);
    searchTimer->setSingleShot(true);
    searchTimer->setInterval(searchDelay);
    connect(m_searchField, &QLineEdit::textEdited, searchTimer, qOverload<>(&QTimer::start));
    connect(m_searchField, &QLineEdit::textChanged, searchTimer, [this, searchTimer] {
        if (m_showingSearchText)
            return; // the document's own text, filtered by already
        m_searchText = m_searchField->text();
        // The clear button and a chosen recent search change the text without an edit.
        if (!m_searchField->isModified() || m_searchField->text().isEmpty())
            searchTimer->start();
    });
    connect(searchTimer, &QTimer::timeout, this, &VOK_NeridController::searchFieldDidSend);
    connect(m_searchField, &QLineEdit::returnPressed, this, [this, searchTimer] {
        searchTimer->stop();
        searchFieldDidSend();
    });
}

bool VOK_NeridController::eventFilter(QObject* watched, QEvent* event)
{
    // After the plot has handled the event.
    if (watched == m_kelView &&
        (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::ContextMenu))
        QMetaObject::invokeMethod(this, &VOK_NeridController::selectionDidChange,
                                  Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void VOK_NeridController::installSearchMenu()
{
    // The template of the recent-searches menu: a heading (tag 1000), the place of the recent
    // strings (1001) and the item that clears them (1002).
    m_searchMenu = new QMenu(QStringLiteral("Search Menu"), m_searchField);
    m_searchMenu->setObjectName(QStringLiteral("searchMenu"));
    auto rebuild = [this] {
        m_searchMenu->clear();
        QAction* heading = m_searchMenu->addAction(tr("Recent Searches"));
        heading->setData(1000);
        heading->setEnabled(false);
        if (m_recentSearches.isEmpty()) {
            QAction* none = m_searchMenu->addAction(tr("No recent searches"));
            none->setData(1001);
            none->setEnabled(false);
        }
        for (const QString& text : std::as_const(m_recentSearches)) {
            QAction* recent = m_searchMenu->addAction(text);
            recent->setData(1001);
            connect(recent, &QAction::triggered, this, [this, text] {
                m_searchField->setText(text);
                searchFilterString(text);
            });
        }
        m_searchMenu->addSeparator();
        QAction* clear = m_searchMenu->addAction(tr("Clear"));
        clear->setData(1002);
        clear->setEnabled(!m_recentSearches.isEmpty());
        connect(clear, &QAction::triggered, this, [this] { m_recentSearches.clear(); });
    };
    rebuild();
    connect(m_searchMenu, &QMenu::aboutToShow, this, rebuild);

    QAction* menuButton = m_searchField->addAction(
        QIcon::fromTheme(QStringLiteral("edit-find"), drawnSearchIcon(m_searchField)),
        QLineEdit::LeadingPosition);
    menuButton->setToolTip(tr("Recent searches"));
    menuButton->setObjectName(QStringLiteral("searchMenuButton"));
    // The field's icon buttons show no text; a screen reader reads these names.
    for (QToolButton* button : m_searchField->findChildren<QToolButton*>())
        button->setAccessibleName(button->defaultAction() == menuButton ? tr("Recent Searches")
                                                                        : tr("Clear Search"));
    connect(menuButton, &QAction::triggered, this, [this] {
        m_searchMenu->popup(m_searchField->mapToGlobal(QPoint(0, m_searchField->height())));
    });
}

void VOK_NeridController::noteRecentSearch(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return;
    // Typing on after a pause refines the newest search rather than adding one per pause.
    if (!m_recentSearches.isEmpty() &&
        (t.startsWith(m_recentSearches.first()) || m_recentSearches.first().startsWith(t)))
        m_recentSearches.removeFirst();
    m_recentSearches.removeAll(t);
    m_recentSearches.prepend(t);
    while (m_recentSearches.size() > maxRecentSearches)
        m_recentSearches.removeLast();
}

void VOK_NeridController::focusSearchField()
{
    if (!m_searchField)
        return;
    m_searchField->setFocus(Qt::ShortcutFocusReason);
    m_searchField->selectAll();
}

void VOK_NeridController::typeIntoSearch(const QString& text)
{
    if (!m_searchField || !m_searchField->isEnabled())
        return;
    // In the bar's overflow the field is hidden and cannot take the keyboard, so the next keys
    // come here too: they add to the text instead of starting anew.
    if (m_searchField->isVisible()) {
        m_searchField->setFocus(Qt::ShortcutFocusReason);
        m_searchField->selectAll();
    } else {
        m_searchField->end(false);
    }
    // An edit as by the keyboard: the filter follows after the typing pause.
    m_searchField->insert(text);
}

void VOK_NeridController::lock(bool on)
{
    if (m_kelView)
        m_kelView->setLocked(on);
}

void VOK_NeridController::toggleLock()
{
    // The check box holds the state and sends lock().
    if (m_lockButton)
        m_lockButton->toggle();
}

void VOK_NeridController::setFileName(const QString& path)
{
    m_fileName = path;
    if (m_window) {
        m_window->setWindowFilePath(path);
        m_window->setWindowTitle(displayName());
    }
}

QString VOK_NeridController::displayName() const
{
    if (m_fileName.isEmpty())
        return tr("Untitled");
    const QString name = QFileInfo(m_fileName).fileName();
    return name.isEmpty() ? m_fileName : name;
}

QVariant VOK_NeridController::valueForKey(const QString& key) const
{
    // The fields that the plot and the panels read by name.
    static const QHash<QString, std::function<QVariant(const VOK_NeridController&)>> keys = {
        {QStringLiteral("minXinData"), [](const auto& d) { return QVariant(d.m_minXinData); }},
        {QStringLiteral("maxXinData"), [](const auto& d) { return QVariant(d.m_maxXinData); }},
        {QStringLiteral("minYinData"), [](const auto& d) { return QVariant(d.m_minYinData); }},
        {QStringLiteral("maxYinData"), [](const auto& d) { return QVariant(d.m_maxYinData); }},
        {QStringLiteral("displayFols"),
         [](const auto& d) { return QVariant(int(d.m_displayFols)); }},
        {QStringLiteral("displaySubs"),
         [](const auto& d) { return QVariant(int(d.m_displaySubs)); }},
        {QStringLiteral("displayInvs"),
         [](const auto& d) { return QVariant(int(d.m_displayInvs)); }},
        {QStringLiteral("dir"), [](const auto& d) { return QVariant(d.m_dir); }},
        {QStringLiteral("drawAllNames"), [](const auto& d) { return QVariant(d.m_drawAllNames); }},
        {QStringLiteral("dotZoom"), [](const auto& d) { return QVariant(d.m_dotZoom); }},
        {QStringLiteral("refresh"), [](const auto& d) { return QVariant(d.m_refresh); }},
        {QStringLiteral("defaultsChanged"),
         [](const auto& d) { return QVariant(d.m_defaultsChanged); }},
        {QStringLiteral("lastUpdate"), [](const auto& d) { return QVariant(d.m_lastUpdate); }},
        {QStringLiteral("lastRead"), [](const auto& d) { return QVariant(d.m_lastRead); }},
        {QStringLiteral("flipX"), [](const auto& d) { return QVariant(d.m_flipX); }},
        {QStringLiteral("flipY"), [](const auto& d) { return QVariant(d.m_flipY); }},
        {QStringLiteral("selectedX"), [](const auto& d) { return QVariant(d.m_selectedX); }},
        {QStringLiteral("selectedY"), [](const auto& d) { return QVariant(d.m_selectedY); }},
        {QStringLiteral("selectionFilter"),
         [](const auto& d) { return QVariant(d.m_selectionFilter); }},
        {QStringLiteral("fontFactor"), [](const auto& d) { return QVariant(d.m_fontFactor); }},
        {QStringLiteral("relScrollPoint"),
         [](const auto& d) { return QVariant(d.m_relScrollPoint); }},
    };
    const auto it = keys.constFind(key);
    return it == keys.constEnd() ? QVariant() : (*it)(*this);
}
