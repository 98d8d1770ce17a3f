// The document's lifecycle, its window's controls, notifications and the recent list.

#include "Version.h"
#include "document/VOK_NeridController.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/RecentDocuments.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"
#include "view/VOK_KelView.h"
#include "view/VOK_ScrollView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>

#include <memory>

namespace {

// Texts come back in index order, so a comparison with the result checks the order of the items as
// well as their wording.
QStringList itemTexts(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

// Qt Test runs the slots in the order they are declared, in one process, so they share the default
// notification center, the user defaults and the recent list. Tests that use the center or the
// list therefore compare with a count taken beforehand, use names of their own, or clear first.
// m_tmp only lends a path prefix to recentList().
class TestDocument : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;

private Q_SLOTS:
    // Runs once, before the first test, so the window notifications are installed a single time on
    // the center that the tests share.
    void initTestCase()
    {
        Log::setQuiet(true);
        NotificationCenter::defaultCenter().installWindowNotifications();
    }

    // Qt Test calls this after each test function, failed ones included. A failing QCOMPARE
    // returns from its function at once, so removing the defaults here rather than at the end of a
    // test keeps one test's settings out of the documents the next one makes. The test's local
    // documents are already destroyed by then.
    void cleanup()
    {
        VOK_NeridController::waitForWorkers();
        UserDefaults::remove(QStringLiteral("VOK_folders"));
        UserDefaults::remove(QStringLiteral("VOK_subpaths"));
        UserDefaults::remove(QStringLiteral("VOK_invisibles"));
    }

    void windowLoadLogLines()
    {
        // Opened before the document is made, so that lines logged while it is constructed and
        // while its window loads are both recorded.
        Log::Capture log;
        VOK_NeridController doc;
        QVERIFY(!doc.window());
        doc.makeWindowControllers();
        QVERIFY(doc.window());
        const QStringList expected = {
            QStringLiteral("\n"),
            QStringLiteral("********************"),
            QStringLiteral("*    nib loaded    *"),
            QStringLiteral("*   window start   *"),
            QStringLiteral("********************"),
            QStringLiteral("\n"),
            QStringLiteral("version: ") + QStringLiteral(NERID_VERSION),
            QStringLiteral("\n"),
        };
        const QStringList lines = log.lines();
        // The banner is found by its first entry, a line that is exactly a newline, and the eight
        // entries from there must match without a gap. Were fewer lines logged after it, mid()
        // would return a shorter list and the comparison would fail.
        const int first = lines.indexOf(expected.first());
        QVERIFY(first >= 0);
        QCOMPARE(lines.mid(first, expected.size()), expected);
        // The pressure item chosen at window load is applied before the banner.
        const int pressure = lines.indexOf(QStringLiteral("id: 2 - val: 0.050000"));
        // The test for >= 0 is needed: a missing pressure line gives -1, which would pass as being
        // before the banner.
        QVERIFY(pressure >= 0 && pressure < first);
        // A new document has no folder: nothing was read.
        QCOMPARE(log.indexOf(QStringLiteral("start enumeration")), -1);
        QVERIFY(doc.objects().empty());
        QCOMPARE(doc.window()->windowTitle(), QStringLiteral("Untitled"));
    }

    // What later steps read of the window is there, with the titles used as keys.
    void controls()
    {
        VOK_NeridController doc;
        doc.showWindows();
        QMainWindow* w = doc.window();
        // Finds by type and object name at any depth under the window, so it reaches the combo
        // boxes inside the drawer too.
        auto combo = [w](const char* name) {
            return w->findChild<QComboBox*>(QString::fromLatin1(name));
        };
        QCOMPARE(itemTexts(combo("xValue")),
                 (QStringList{QStringLiteral("created"), QStringLiteral("changed"),
                              QStringLiteral("size")}));
        QCOMPARE(combo("sValue")->count(), 2);
        QCOMPARE(combo("sValue")->itemText(1), QStringLiteral("size"));
        QCOMPARE(combo("dotZoomPopUp")->count(), 7);
        QCOMPARE(combo("dotZoomPopUp")->currentIndex(), 2);
        QCOMPARE(combo("pressurePopUp")->count(), 4);
        QCOMPARE(combo("pressurePopUp")->currentIndex(), 2);
        QVERIFY(w->findChild<QSlider*>(QStringLiteral("heightSlider")));
        QCOMPARE(doc.fontFactor(), 1.0f);
        // isHidden() asks whether the widget itself is hidden, while isVisible() would also be
        // false merely because a parent is not shown.
        QVERIFY(w->findChild<QProgressBar*>(QStringLiteral("progressIndicator"))->isHidden());
        QVERIFY(w->findChild<QLabel*>(QStringLiteral("selectionField"))->isHidden());
        auto* drawer = w->findChild<QDockWidget*>(QStringLiteral("viewInfoDrawer"));
        QVERIFY(drawer);
        for (const char* name :
             {"pressurePopUp", "dotZoomPopUp", "highlightFontSizeField", "displayFontSizeField",
              "fitButton", "drawAllNamesButton", "flipXButton", "flipYButton", "lockButton"}) {
            QWidget* control = w->findChild<QWidget*>(QString::fromLatin1(name));
            QVERIFY2(control, name);
            QVERIFY2(drawer->isAncestorOf(control), name);
        }
        auto* view = w->findChild<VOK_KelView*>();
        QVERIFY(view);
        QCOMPARE(view->dataSource(), &doc);
        // The scroll view is the grandparent of the view: one widget lies between them, as the
        // viewport does in a Qt scroll area.
        QVERIFY(qobject_cast<VOK_ScrollView*>(view->parentWidget()->parentWidget()));

        // The lock is held by the drawer's check box, which the menu command toggles.
        auto* lockButton = w->findChild<QCheckBox*>(QStringLiteral("lockButton"));
        QVERIFY(!view->locked());
        doc.toggleLock();
        QVERIFY(lockButton->isChecked());
        QVERIFY(view->locked());
        // On the box itself: a check box takes clicks on its box and text only.
        QTest::mouseClick(lockButton, Qt::LeftButton, {}, QPoint(6, lockButton->height() / 2));
        QVERIFY(!view->locked());
    }

    // The document holds the x axis, dot size, pressure, height and search values, window or
    // not; its controls show them. A value set on the document shows in its control without the
    // control's action; a value picked in a control reaches the document and runs the action.
    void controlValuesHeldByTheDocument()
    {
        // bare never gets a window, shown has one. Both take the same setter calls below, so a
        // value that depended on a control would make them differ.
        VOK_NeridController bare, shown;
        shown.showWindows();
        QMainWindow* w = shown.window();
        auto* xValue = w->findChild<QComboBox*>(QStringLiteral("xValue"));
        auto* sValue = w->findChild<QComboBox*>(QStringLiteral("sValue"));
        auto* pressure = w->findChild<QComboBox*>(QStringLiteral("pressurePopUp"));
        auto* slider = w->findChild<QSlider*>(QStringLiteral("heightSlider"));
        auto* search = w->findChild<QLineEdit*>(QStringLiteral("searchField"));
        QVERIFY(xValue && sValue && pressure && slider && search);
        // Turns the five values into strings so that one comparison covers them and prints both
        // sides on failure. The number format keeps six significant digits, which hides float
        // rounding: 0.35f widened to double is slightly less than 0.35 but still gives "0.35".
        const auto values = [](const VOK_NeridController& d) {
            return QStringList{QString::number(d.xValueIndex()), QString::number(d.sValueIndex()),
                               QString::number(d.pressureIndex()),
                               QString::number(double(d.heightSliderValue())), d.searchText()};
        };
        // The same five values in the same order as in the lambda above, read from the widgets.
        // The slider counts in hundredths, so a position of 150 gives "1.5".
        const auto widgets = [&] {
            return QStringList{QString::number(xValue->currentIndex()),
                               QString::number(sValue->currentIndex()),
                               QString::number(pressure->currentIndex()),
                               QString::number(double(slider->value()) / 100.0), search->text()};
        };
        // The window load picks pressure 2; a document without a window has none.
        QCOMPARE(values(bare), (QStringList{"0", "0", "-1", "1", ""}));
        QCOMPARE(values(shown), (QStringList{"0", "0", "2", "1", ""}));
        QCOMPARE(widgets(), values(shown));

        struct Step
        {
            int x, s, pressure;
            float height;
            const char* search;
        };
        // Each step changes all five values from what they were: x, for instance, goes 0, 2, 1, 0
        // and pressure in the shown document 2, 3, 0, 1. A setter that did nothing would thus show
        // up at any step.
        for (const Step& step :
             {Step{2, 1, 3, 1.5f, "doc"}, Step{1, 0, 0, 0.35f, ""}, Step{0, 1, 1, 4.0f, "a b"}}) {
            // A fresh capture for each step, so the line count at its end covers this step alone.
            Log::Capture log;
            for (VOK_NeridController* d : {&bare, &shown}) {
                d->setXValueIndex(step.x);
                d->setSValueIndex(step.s);
                d->setPressureIndex(step.pressure);
                d->setHeightSliderValue(step.height);
                d->searchFilterString(QString::fromLatin1(step.search));
            }
            QCOMPARE(values(shown), values(bare));
            QCOMPARE(widgets(), values(shown));
            // Shown, not acted on: no pressure or zoom action, and the search field's typing
            // pause does not send the text back.
            QTest::qWait(400);
            QCOMPARE(log.indexOf(QStringLiteral("-function setFixedPressureValue")), -1);
            QVERIFY(log.lines().filter(QStringLiteral("zoom factor")).isEmpty());
            // The step accounts for two such lines across the two documents; a text sent back
            // after the typing pause would add another.
            QCOMPARE(log.lines().filter(QStringLiteral("DataRep. return")).size(), 2);
        }

        // Picked in the controls: the document takes each value and acts on it.
        shown.setXValueIndex(0);
        // The last step left pressure at 1 and height at 4. Starting from 0, one Key_Down picks
        // item 1; starting from 1.0, the slider stands at 100.
        shown.setPressureIndex(0);
        shown.setHeightSliderValue(1.0f);
        // Opened after the setters, so the pressure line looked for below has to come from the key
        // press.
        Log::Capture log;
        QTest::keyClick(xValue, Qt::Key_Down);
        QCOMPARE(shown.xValueIndex(), 1);
        QCOMPARE(shown.selectedX(), 1); // laid out by the axis picked
        // sValue was not reset above and still stands at 1 from the last step, so Key_Up has an
        // item to move to.
        QTest::keyClick(sValue, Qt::Key_Up);
        QCOMPARE(shown.sValueIndex(), 0);
        QTest::keyClick(pressure, Qt::Key_Down);
        QCOMPARE(shown.pressureIndex(), 1);
        QVERIFY(log.indexOf(QStringLiteral("id: 1 - val: 0.030000")) >= 0);
        // 1.25 is expected below, so the page step has to be 25: 100 + 25 = 125 hundredths.
        QTest::keyClick(slider, Qt::Key_PageUp);
        QCOMPARE(slider->value(), 100 + slider->pageStep());
        QCOMPARE(shown.heightSliderValue(), 1.25f);
        QCOMPARE(shown.fontFactor(), 1.25f);
        // The last step left "a b" in the field, and typed keys would be added to it.
        search->clear();
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral("xy"));
        QCOMPARE(shown.searchText(), QStringLiteral("xy")); // before the typing pause sends it
        QCOMPARE(widgets(), values(shown));

        // Values set before the window is made are what it shows and loads with (the window
        // load still picks pressure 2).
        VOK_NeridController early;
        early.setXValueIndex(2);
        early.setSValueIndex(1);
        early.setHeightSliderValue(1.5f);
        early.showWindows();
        QCOMPARE(values(early), (QStringList{"2", "1", "2", "1.5", ""}));
        QCOMPARE(early.window()->findChild<QComboBox*>(QStringLiteral("xValue"))->currentIndex(),
                 2);
        QCOMPARE(early.window()->findChild<QComboBox*>(QStringLiteral("sValue"))->currentIndex(),
                 1);
        QCOMPARE(early.window()->findChild<QSlider*>(QStringLiteral("heightSlider"))->value(), 150);
        QCOMPARE(early.fontFactor(), 1.5f);
        // xValueIndex() is the value held, selectedX() the axis of the layout; this shows that the
        // window load used the value set beforehand.
        QCOMPARE(early.selectedX(), 2);
    }

    // The search field's menu lists what was searched, newest first, and clears.
    void recentSearches()
    {
        VOK_NeridController doc;
        doc.showWindows();
        auto* field = doc.window()->findChild<QLineEdit*>(QStringLiteral("searchField"));
        auto* menu = field->findChild<QMenu*>(QStringLiteral("searchMenu"));
        QVERIFY(menu);
        QCOMPARE(menu->title(), QStringLiteral("Search Menu"));
        // The repeated "alpha" must move to the front instead of being listed twice: the list goes
        // alpha, then beta, alpha, then alpha, beta.
        for (const char* text : {"alpha", "beta", "alpha"}) {
            field->setText(QString::fromLatin1(text));
            QTest::keyClick(field, Qt::Key_Return);
        }
        // Emitting the signal by hand refreshes the items as opening the menu would, without
        // putting a popup on screen.
        Q_EMIT menu->aboutToShow();
        QStringList titles;
        QAction* clear = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            titles << a->text();
            // The item to trigger is recognized by its data, not its title; an item without data
            // yields 0 here.
            if (a->data().toInt() == 1002)
                clear = a;
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("Recent Searches"), QStringLiteral("alpha"),
                                      QStringLiteral("beta"), QStringLiteral("Clear")}));
        QVERIFY(clear);
        clear->trigger();
        Q_EMIT menu->aboutToShow();
        for (QAction* a : menu->actions())
            QVERIFY(a->text() != QStringLiteral("alpha"));
    }

    // The user defaults reach documents made afterwards, not those that exist.
    void preferencesReachNewDocumentsOnly()
    {
        // Constructed before the defaults are written and checked after, so a document that read
        // them late would show 1 below.
        VOK_NeridController before;
        UserDefaults::setBool(QStringLiteral("VOK_folders"), true);
        UserDefaults::setBool(QStringLiteral("VOK_invisibles"), true);
        VOK_NeridController after;
        QCOMPARE(before.valueForKey(QStringLiteral("displayFols")).toInt(), 0);
        QCOMPARE(before.valueForKey(QStringLiteral("displayInvs")).toInt(), 0);
        QCOMPARE(after.valueForKey(QStringLiteral("displayFols")).toInt(), 1);
        QCOMPARE(after.valueForKey(QStringLiteral("displayInvs")).toInt(), 1);
        // VOK_subpaths was not set, so its value stays 0: each default reaches its own key and no
        // other.
        QCOMPARE(after.valueForKey(QStringLiteral("displaySubs")).toInt(), 0);
    }

    // Notifications: at once, by name and sender, and never to a destroyed observer.
    void notifications()
    {
        NotificationCenter& center = NotificationCenter::defaultCenter();
        const QString name = QStringLiteral("TestNotification");
        QObject sender, other;
        QStringList seen;
        auto first = std::make_unique<QObject>();
        auto second = std::make_unique<QObject>();
        // Registered without a sender, so it hears the name from any object; the second observer
        // names &sender and hears only that one.
        center.addObserver(first.get(), name, [&seen](const Notification& n) {
            seen << n.userInfo.value(QStringLiteral("who")).toString();
        });
        center.addObserver(
            second.get(), name, [&seen](const Notification&) { seen << QStringLiteral("second"); },
            &sender);
        center.post(name, &other, {{QStringLiteral("who"), QStringLiteral("first")}});
        // Checked straight after the post, with no event loop in between, so the handlers must
        // have run inside post(). The second observer is left out because the sender was other.
        QCOMPARE(seen, QStringList{QStringLiteral("first")});
        seen.clear();
        center.post(name, &sender, {{QStringLiteral("who"), QStringLiteral("first")}});
        QCOMPARE(seen, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));

        // Destroying the object is all that ends its registration; nothing is removed from the
        // center by hand.
        first.reset();
        seen.clear();
        center.post(name, &sender);
        QCOMPARE(seen, QStringList{QStringLiteral("second")});

        // An observer destroyed by an earlier handler of the same post is not called.
        auto victim = std::make_unique<QObject>();
        auto killer = std::make_unique<QObject>();
        const QString other2 = QStringLiteral("TestNotification2");
        // The order of registration matters: handlers run in the order they were added, so this
        // one destroys victim while its handler is still waiting in the same post.
        center.addObserver(killer.get(), other2,
                           [&victim](const Notification&) { victim.reset(); });
        center.addObserver(victim.get(), other2,
                           [&seen](const Notification&) { seen << QStringLiteral("victim"); });
        seen.clear();
        center.post(other2);
        QVERIFY(seen.isEmpty());
        // Proves that the first handler ran; without this, an empty seen could also mean that the
        // post reached nobody.
        QVERIFY(!victim);
        second.reset();
        killer.reset();
        QCOMPARE(center.observerCount(name), 0);
        QCOMPARE(center.observerCount(other2), 0);
    }

    void documentLeavesNoObserver()
    {
        NotificationCenter& center = NotificationCenter::defaultCenter();
        // Compared as a difference, since other observers of the same name may already be
        // registered. The inner braces end the document's life before the final count.
        const int before = center.observerCount(Notifications::WindowDidResize);
        {
            VOK_NeridController doc;
            doc.showWindows();
            QCOMPARE(center.observerCount(Notifications::WindowDidResize), before + 1);
        }
        QCOMPARE(center.observerCount(Notifications::WindowDidResize), before);
    }

    void windowNotifications()
    {
        NotificationCenter& center = NotificationCenter::defaultCenter();
        VOK_NeridController doc;
        doc.showWindows();
        QMainWindow* window = doc.window();
        QObject observer;
        QList<QPair<QString, QObject*>> seen;
        for (const QString& name : {Notifications::WindowDidResize, Notifications::WindowWillClose,
                                    Notifications::WindowWillBeginSheet}) {
            center.addObserver(&observer, name, [&seen](const Notification& n) {
                seen.append({n.name, n.object});
            });
        }
        // Qt sends a resize event only when the size changes, so this size has to differ from the
        // one the window opened with.
        window->resize(700, 500);
        QVERIFY(seen.contains(qMakePair(Notifications::WindowDidResize, (QObject*)window)));
        // A resize of a child widget is no window's resize.
        seen.clear();
        doc.window()->findChild<QLineEdit*>()->resize(50, 20);
        QVERIFY(seen.isEmpty());

        // A window-modal dialog is a sheet on its window; every document hears of it.
        doc.refresh();
        QVERIFY(doc.refreshFlag());
        QDialog sheet(window);
        // Set before show(), because changing the modality of a visible window has no effect until
        // it is hidden and shown again. The notification names the parent window, not the dialog.
        sheet.setWindowModality(Qt::WindowModal);
        sheet.show();
        QVERIFY(seen.contains(qMakePair(Notifications::WindowWillBeginSheet, (QObject*)window)));
        QVERIFY(!doc.refreshFlag());
        sheet.close();

        seen.clear();
        window->close();
        QVERIFY(seen.contains(qMakePair(Notifications::WindowWillClose, (QObject*)window)));
    }

    void recentList()
    {
        RecentDocuments& recent = RecentDocuments::shared();
        // The list is shared and stored across runs, so entries from before would otherwise push
        // into the expected ten.
        recent.clear();
        const QString root = m_tmp.path();
        for (int i = 0; i < 12; ++i)
            recent.noteNewRecentDocument(root + QStringLiteral("/f%1").arg(i));
        // The trailing slash must not make a new entry. The twelve notes leave f11 down to f2, as
        // only ten are kept; this one moves f5 to the front, giving f5, f11 to f6, f4 to f2.
        recent.noteNewRecentDocument(root + QStringLiteral("/f5/"));
        QStringList expected = {root + QStringLiteral("/f5")};
        for (int i = 11; i >= 2; --i) {
            if (i != 5)
                expected << root + QStringLiteral("/f%1").arg(i);
        }
        QCOMPARE(recent.paths(), expected);

        // Kept across runs: another reader of the stored defaults sees the same list.
        UserDefaults::sync();
        QSettings stored(QStringLiteral("nerid"), QStringLiteral("nerid"));
        QCOMPARE(stored.value(QStringLiteral("VOK_recentDocuments")).toStringList(), expected);
        // Reads the list anew from the stored defaults, so the order must survive the round trip
        // as well.
        recent.reload();
        QCOMPARE(recent.paths(), expected);

        // The menu: one item per folder, then Clear Menu, which empties it for good.
        QMenu menu;
        QStringList opened;
        recent.fillMenu(&menu, [&opened](const QString& p) { opened << p; });
        QList<QAction*> items;
        for (QAction* a : menu.actions()) {
            if (!a->isSeparator())
                items << a;
        }
        // Ten folders and Clear Menu; separators were skipped above.
        QCOMPARE(items.size(), 11);
        QCOMPARE(items.first()->data().toString(), root + QStringLiteral("/f5"));
        items.first()->setEnabled(true); // the folders do not exist; the item still opens
        items.first()->trigger();
        QCOMPARE(opened, QStringList{root + QStringLiteral("/f5")});
        QCOMPARE(items.last()->text(), QStringLiteral("Clear Menu"));
        items.last()->trigger();
        QVERIFY(recent.paths().isEmpty());
        // cleanup() does not remove this key, so clearing through the menu is also what leaves the
        // stored list empty after the test.
        UserDefaults::sync();
        QSettings again(QStringLiteral("nerid"), QStringLiteral("nerid"));
        QVERIFY(again.value(QStringLiteral("VOK_recentDocuments")).toStringList().isEmpty());
    }
};

// QApplication is needed here because the tests create widgets, which a QCoreApplication does not
// support.
NERID_TEST_MAIN(TestDocument, QApplication)
#include "tst_document.moc"
