// The document window on any screen: its controls never overlap and stay reachable, the size
// and the View Options dock are kept for the next window, which cascades; the status line.
// Run again under a real X server at 640×480 and at a scale of 2 by e2e_fit.sh.

#include "app/VOK_DocumentController.h"
#include "document/VOK_NeridController.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestSupport.h"
#include "view/VOK_KelView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

// The controls of the bar that a user sees and uses, with their labels.
const char* const barControls[] = {
    "xValueLabel",       "xValue",       "sValueLabel", "sValue",
    "heightSliderLabel", "heightSlider", "searchField", "settingsButton"};

QRect inBar(const QWidget* widget, const QToolBar* bar)
{
    return QRect(widget->mapTo(bar, QPoint(0, 0)), widget->size());
}

// Every visible control and label inside the bar (the overflow button too): none overlaps
// another, and each lies inside the bar. An empty text when so, else what is wrong.
QString overlaps(const QToolBar* bar)
{
    QList<const QWidget*> shown;
    for (const QWidget* w : bar->findChildren<QWidget*>()) {
        const bool control = qobject_cast<const QLabel*>(w) || qobject_cast<const QComboBox*>(w) ||
                             qobject_cast<const QSlider*>(w) || qobject_cast<const QLineEdit*>(w) ||
                             qobject_cast<const QAbstractButton*>(w);
        // A line edit's own clear and menu buttons lie inside it by design.
        if (control && w->isVisibleTo(bar) && !qobject_cast<const QLineEdit*>(w->parentWidget()))
            shown.append(w);
    }
    for (int i = 0; i < shown.size(); ++i) {
        const QRect a = inBar(shown[i], bar);
        if (!bar->rect().contains(a))
            return QStringLiteral("%1 %2 leaves the bar %3")
                .arg(shown[i]->objectName())
                .arg(QDebug::toString(a), QDebug::toString(bar->rect()));
        for (int j = i + 1; j < shown.size(); ++j) {
            if (shown[i]->isAncestorOf(shown[j]) || shown[j]->isAncestorOf(shown[i]))
                continue;
            const QRect b = inBar(shown[j], bar);
            if (a.intersects(b))
                return QStringLiteral("%1 %2 overlaps %3 %4")
                    .arg(shown[i]->objectName(), QDebug::toString(a), shown[j]->objectName(),
                         QDebug::toString(b));
        }
    }
    return {};
}

// Types text into the window's search field and presses Return, which filters at once.
void search(VOK_NeridController* doc, const QString& text)
{
    auto* field = doc->window()->findChild<QLineEdit*>(QStringLiteral("searchField"));
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
}

QToolButton* overflowButton(QToolBar* bar)
{
    return bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
}

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_five;
    std::unique_ptr<VOK_DocumentController> m_controller;

    QMainWindow* frontWindow() const { return m_controller->currentDocument()->window(); }

private Q_SLOTS:
    void initTestCase()
    {
        Log::setQuiet(true);
        NotificationCenter::defaultCenter().installWindowNotifications();
        m_five = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("five"));
        for (const char* name : {"alpha", "beta", "alphabet", "gamma", "delta"})
            NeridTest::makeFile(m_five, QString::fromLatin1(name));
    }

    void init()
    {
        m_controller = std::make_unique<VOK_DocumentController>();
        m_controller->setQuitsWithLastDocument(false);
        m_controller->newDocument();
    }

    void cleanup()
    {
        m_controller.reset();
        VOK_NeridController::waitForWorkers();
    }

    // The window takes any size from 640 × 480 points up; "screen" is the whole work area of
    // the screen it is on (under X at 640 × 480, or 1920 × 1080 pixels at a scale of 2).
    void controlsFit_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("640x480") << QSize(640, 480);
        QTest::newRow("800x600") << QSize(800, 600);
        QTest::newRow("960x540") << QSize(960, 540); // 1920 × 1080 at a scale of 2
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("screen") << QSize();
    }
    void controlsFit()
    {
        QFETCH(QSize, size);
        QMainWindow* window = frontWindow();
        if (!size.isValid())
            size = window->screen()->availableGeometry().size();
        // Leaves room for the frame that a window manager may add.
        QVERIFY2(window->minimumSizeHint().width() <= qMin(size.width(), 640) - 16 &&
                     window->minimumSizeHint().height() <= qMin(size.height(), 480) - 40,
                 qPrintable(QDebug::toString(window->minimumSizeHint())));
        window->resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE(window->size(), size);
        auto* bar = window->findChild<QToolBar*>(QStringLiteral("toolBar"));
        QVERIFY(bar);
        bar->layout()->activate();
        QCOMPARE(window->toolBarArea(bar), Qt::TopToolBarArea);

        const QString overlap = overlaps(bar);
        QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
        // What does not fit waits behind the overflow button, and shows when it is pressed.
        QStringList hidden;
        for (const char* name : barControls) {
            QWidget* control = bar->findChild<QWidget*>(QString::fromLatin1(name));
            QVERIFY2(control, name);
            if (!control->isVisibleTo(bar))
                hidden.append(QString::fromLatin1(name));
        }
        QToolButton* more = overflowButton(bar);
        QCOMPARE(more && more->isVisibleTo(bar), !hidden.isEmpty());
        if (size.width() >= 1280)
            QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QLatin1Char(' '))));
        if (!hidden.isEmpty()) {
            QTest::mouseClick(more, Qt::LeftButton);
            for (const char* name : barControls)
                QTRY_VERIFY2(bar->findChild<QWidget*>(QString::fromLatin1(name))->isVisible(),
                             name);
            const QString expanded = overlaps(bar);
            QVERIFY2(expanded.isEmpty(), qPrintable(expanded));
            QTest::mouseClick(more, Qt::LeftButton);
        }
    }

    // The last window closed gives the next one its size and its View Options; View reopens
    // the options closed by the dock's own button.
    void layoutKeptForNextWindow()
    {
        QMainWindow* first = frontWindow();
        first->resize(700, 500);
        auto* drawer = first->findChild<QDockWidget*>(QStringLiteral("viewInfoDrawer"));
        QAction* viewOptions = m_controller->action(VOK_DocumentController::ShowViewOptions);
        QTRY_VERIFY(drawer->isVisible());
        QVERIFY(viewOptions->isChecked());
        drawer->close();
        QTRY_VERIFY(!viewOptions->isChecked());
        first->close();
        QTRY_VERIFY(m_controller->documents().empty());

        VOK_NeridController* doc = m_controller->newDocument();
        QMainWindow* next = doc->window();
        QCOMPARE(next->size(), QSize(700, 500));
        auto* nextDrawer = next->findChild<QDockWidget*>(QStringLiteral("viewInfoDrawer"));
        QVERIFY(!nextDrawer->isVisible());
        QVERIFY(!viewOptions->isChecked());
        viewOptions->trigger();
        QVERIFY(nextDrawer->isVisible());
        QVERIFY(viewOptions->isChecked());
        viewOptions->trigger();
        QVERIFY(!nextDrawer->isVisible());
    }

    // Beside an open window a new one goes down and right of it, not on top of it; where that
    // would leave the screen it starts at the screen's corner again.
    void newWindowsCascade()
    {
        QMainWindow* first = frontWindow();
        const QRect screen = first->screen()->availableGeometry();
        first->resize(300, 300);
        first->move(screen.topLeft() + QPoint(10, 20));
        QTRY_COMPARE(first->pos(), screen.topLeft() + QPoint(10, 20));
        QMainWindow* second = m_controller->newDocument()->window();
        QCOMPARE(second->pos(), first->pos() + QPoint(28, 28));

        second->move(screen.bottomRight() - QPoint(second->width() + 10, second->height() + 10));
        QTRY_VERIFY(second->isVisible());
        QMainWindow* third = m_controller->newDocument()->window();
        QCOMPARE(third->pos(), screen.topLeft());
    }

    // View > Full Screen has keys that the desktop leaves to windows, and its mark follows the
    // window.
    void fullScreen()
    {
        QAction* action = m_controller->action(VOK_DocumentController::FullScreen);
        QVERIFY(action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)));
        QMainWindow* window = frontWindow();
        QVERIFY(!action->isChecked());
        action->trigger();
        QTRY_VERIFY(window->isFullScreen());
        QVERIFY(action->isChecked());
        action->trigger();
        QTRY_VERIFY(!window->isFullScreen());
        QVERIFY(!action->isChecked());
    }

    // Beside "%i objects" the status line says how many the plot shows, while a search or the
    // selection filter leaves some out; a new load shows them all again.
    void shownCount()
    {
        VOK_NeridController* doc = m_controller->currentDocument();
        doc->setDir(m_five);
        doc->setupData();
        auto* objects = doc->window()->findChild<QLabel*>(QStringLiteral("objectsField"));
        auto* shown = doc->window()->findChild<QLabel*>(QStringLiteral("shownField"));
        QCOMPARE(objects->text(), QStringLiteral("5 objects"));
        QVERIFY(shown->isHidden());

        search(doc, QStringLiteral("alpha"));
        QVERIFY(!shown->isHidden());
        QCOMPARE(shown->text(), QStringLiteral("2 shown"));
        QCOMPARE(objects->text(), QStringLiteral("5 objects"));
        // A search that every name matches narrows nothing.
        search(doc, QStringLiteral("a"));
        QVERIFY(shown->isHidden());
        search(doc, QStringLiteral("no such name"));
        QCOMPARE(shown->text(), QStringLiteral("0 shown"));
        QVERIFY(!shown->isHidden());
        QCOMPARE(doc->kelView()->emptyText(), QStringLiteral("No entries match"));

        search(doc, QString());
        doc->objects()[0]->setSelected(1);
        doc->filterBySelection();
        QCOMPARE(shown->text(), QStringLiteral("1 shown"));
        QVERIFY(!shown->isHidden());
        doc->resetSelectionFilter();
        QVERIFY(shown->isHidden());

        search(doc, QStringLiteral("beta"));
        QVERIFY(!shown->isHidden());
        // Read again or skipped by the scanner's guard: either way the whole list is shown.
        doc->setupData();
        QCOMPARE(int(doc->objects().size()), 5);
        QVERIFY(shown->isHidden());
    }
};

NERID_TEST_MAIN(TestWindow, QApplication)
#include "tst_window.moc"
