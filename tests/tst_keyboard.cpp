// The plot from the keyboard and for screen readers: typing starts the search, a current entry
// that the keys move through the name order, selection by keys, Return and the Menu key at
// it; the plot's accessible list and the accessible names of every control.

#include "app/VOK_PreferenceController.h"
#include "document/VOK_NeridController.h"
#include "panels/VOK_DisplaySettingsController.h"
#include "panels/VOK_FileInfoController.h"
#include "platform/Workspace.h"
#include "tests/support/TestSupport.h"
#include "view/VOK_KelView.h"
#include "view/VOK_ScrollView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

namespace {

// A document window over a folder of count entries r000, r001, …, the plot at the top and
// holding the keyboard.
struct Plot
{
    QTemporaryDir dir;
    VOK_NeridController doc;
    VOK_KelView* view = nullptr;
    VOK_ScrollView* scroll = nullptr;
    QLineEdit* search = nullptr;

    explicit Plot(int count, const QStringList& extra = {})
    {
        for (int i = 0; i < count; ++i)
            NeridTest::makeFile(dir.path(), QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')),
                                QByteArray(i, 'x'));
        for (const QString& name : extra)
            NeridTest::makeFile(dir.path(), name);
        doc.showWindows();
        doc.window()->resize(800, 600);
        if (!QTest::qWaitForWindowActive(doc.window()))
            qWarning("window not active");
        view = doc.window()->findChild<VOK_KelView*>(QStringLiteral("kelView"));
        scroll = doc.window()->findChild<VOK_ScrollView*>(QStringLiteral("scrollView"));
        search = doc.window()->findChild<QLineEdit*>(QStringLiteral("searchField"));
        doc.setDir(dir.path());
        doc.setupData();
        doc.topScrollPosition();
        // The pointer away from the plot, wherever the last test left it.
        QCursor::setPos(doc.window()->frameGeometry().bottomRight() + QPoint(300, 300));
        QApplication::processEvents();
        view->setFocus(Qt::OtherFocusReason);
    }
    // Keys as the user types them: to whatever has the keyboard.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(doc.window()->windowHandle(), k, mods);
    }
    void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(doc.window()->windowHandle(), c.toLatin1());
    }
    QString current() const
    {
        const int i = view->currentIndex();
        return i < 0 ? QString() : doc.objects()[std::size_t(i)]->name();
    }
    // The names whose nearest (highlight) flag is set.
    QString marked() const
    {
        QStringList names;
        for (const VOK_FileRef f : doc.objects())
            if (f->nearest())
                names << f->name();
        return names.join(QLatin1Char(' '));
    }
    QString selected() const
    {
        QStringList names;
        for (const VOK_FileRef f : doc.objects())
            if (f->selected())
                names << f->name();
        names.sort();
        return names.join(QLatin1Char(' '));
    }
    bool currentShows() const
    {
        const int i = view->currentIndex();
        if (i < 0)
            return false;
        const double y = doc.objects()[std::size_t(i)]->y();
        const QRectF V = view->visibleRect();
        return y >= V.y() + 15.0 && y <= V.y() + V.height();
    }
    VOK_FileRef named(const QString& name) const
    {
        for (const VOK_FileRef f : doc.objects())
            if (f->name() == name)
                return f;
        return VOK_FileRef();
    }
};

QString panelName()
{
    QWidget* w = VOK_FileInfoController::fileInfoController()->window();
    auto* label = w ? w->findChild<QLabel*>(QStringLiteral("name")) : nullptr;
    return label ? label->text() : QStringLiteral("<no panel>");
}

// While it lives, what the desktop is asked to open is recorded here instead.
struct OpenRecorder
{
    QStringList names;
    OpenRecorder()
    {
        Workspace::setOpener([this](const QUrl& url, bool) {
            names.push_back(url.fileName());
            return true;
        });
    }
    ~OpenRecorder() { Workspace::setOpener({}); }
};

// While it lives, a menu that pops up is noted and closed, so that QMenu::exec returns.
struct MenuCloser
{
    QTimer timer;
    QRect geometry;
    bool openEnabled = false;
    int closed = 0;
    MenuCloser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                geometry = menu->geometry();
                for (QAction* a : menu->actions())
                    if (a->objectName() == QLatin1String("contextOpen"))
                        openEnabled = a->isEnabled();
                menu->close();
                ++closed;
            }
        });
        timer.start(5);
    }
};

// The accessibility events sent while it lives: their type and the name of what they are about.
struct AccessibleEvents
{
    static inline QList<QPair<QAccessible::Event, QString>> seen;
    AccessibleEvents()
    {
        seen.clear();
        QAccessible::installUpdateHandler([](QAccessibleEvent* e) {
            QAccessibleInterface* i = e->accessibleInterface();
            seen.append({e->type(), i ? i->text(QAccessible::Name) : QString()});
        });
    }
    ~AccessibleEvents() { QAccessible::installUpdateHandler(nullptr); }
    static QStringList named(QAccessible::Event type)
    {
        QStringList names;
        for (const auto& [t, name] : std::as_const(seen))
            if (t == type)
                names << name;
        return names;
    }
};

// Controls a user operates; the scroll bars of scroll areas are named by their role.
bool isControl(const QWidget* w)
{
    if (qobject_cast<const QScrollBar*>(w))
        return false;
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const VOK_KelView*>(w);
}

// The controls of a window that a screen reader could not name: buttons by their text or
// accessible name, fields, lists and sliders (whose Qt name would be their value) only by an
// accessible name.
QStringList unnamedControls(const QWidget* window)
{
    QStringList unnamed;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!isControl(w))
            continue;
        // A combo box's own line edit and list are parts of it.
        if (qobject_cast<QComboBox*>(w->parentWidget()) ||
            (w->parentWidget() && qobject_cast<QComboBox*>(w->parentWidget()->parentWidget())))
            continue;
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
        const bool byText = qobject_cast<QAbstractButton*>(w) || qobject_cast<VOK_KelView*>(w);
        const bool named = byText ? i && !i->text(QAccessible::Name).trimmed().isEmpty()
                                  : !w->accessibleName().trimmed().isEmpty();
        if (!named)
            unnamed << QStringLiteral("%1 %2").arg(QLatin1String(w->metaObject()->className()),
                                                   w->objectName());
    }
    return unnamed;
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Letters typed over the plot go to the search field, which then has the keyboard, replace
    // what it held and filter after the typing pause.
    void typingStartsTheSearch()
    {
        Plot p(3, {QStringLiteral("abc1"), QStringLiteral("abd"), QStringLiteral("xabc")});
        p.search->setText(QStringLiteral("old"));
        // The pointer coming to rest over the plot gives it the keyboard.
        p.search->setFocus(Qt::OtherFocusReason);
        QTest::mouseMove(p.view, QPoint(300, 205));
        QTest::mouseMove(p.view, QPoint(300, 200));
        QVERIFY(p.view->hasFocus());
        p.type(QStringLiteral("ab"));
        QVERIFY(p.search->hasFocus());
        // The pointer moving on over the plot leaves the keyboard with the field.
        QTest::mouseMove(p.view, QPoint(320, 240));
        p.type(QStringLiteral("c"));
        QCOMPARE(p.search->text(), QStringLiteral("abc"));
        QVERIFY(p.search->hasFocus());
        QTRY_COMPARE(p.doc.objects().size(), std::size_t(2));
        QCOMPARE(p.selected(), QString());
        QStringList shown;
        for (const VOK_FileRef f : p.doc.objects())
            shown << f->name();
        shown.sort();
        QCOMPARE(shown, (QStringList{QStringLiteral("abc1"), QStringLiteral("xabc")}));
    }

    // With the field in the bar's overflow (a narrow window), the keys keep coming to the plot
    // and add up in the field.
    void typingWhileTheFieldIsHidden()
    {
        Plot p(3, {QStringLiteral("abc1")});
        p.doc.window()->resize(300, 400);
        QTRY_VERIFY(!p.search->isVisible());
        p.view->setFocus(Qt::OtherFocusReason);
        p.type(QStringLiteral("abc"));
        QCOMPARE(p.search->text(), QStringLiteral("abc"));
        QVERIFY(p.view->hasFocus());
        QTRY_COMPARE(p.doc.objects().size(), std::size_t(1));
    }

    // The keys the plot uses keep their meaning and type nothing; so do commands.
    void keysThatDoNotType_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier);
        QTest::newRow("End") << int(Qt::Key_End) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+B") << int(Qt::Key_B) << int(Qt::ControlModifier);
        QTest::newRow("Alt+B") << int(Qt::Key_B) << int(Qt::AltModifier);
        QTest::newRow("Meta+B") << int(Qt::Key_B) << int(Qt::MetaModifier);
    }
    void keysThatDoNotType()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const OpenRecorder opened;
        Plot p(3);
        QSignalSpy typed(p.view, &VOK_KelView::searchTyped);
        p.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(typed.count(), 0);
        QCOMPARE(p.search->text(), QString());
        QVERIFY(p.view->hasFocus());
        if (key == Qt::Key_Space)
            QCOMPARE(p.view->currentCursor(), Qt::ArrowCursor); // pressed and released
    }

    // Up and Down step through the name order from the top row; the current entry is the one
    // highlighted, shown in the info panel and kept in view; Home and End go to the ends.
    void currentEntryMoves()
    {
        Plot p(120);
        p.doc.showFileInfo();
        p.view->setFocus(Qt::OtherFocusReason);
        QCOMPARE(p.view->currentIndex(), -1);
        p.key(Qt::Key_Down);
        QCOMPARE(p.current(), QStringLiteral("r000"));
        QCOMPARE(p.marked(), QStringLiteral("r000"));
        QCOMPARE(panelName(), QStringLiteral("r000"));
        for (int i = 0; i < 3; ++i)
            p.key(Qt::Key_Down);
        p.key(Qt::Key_Up);
        QCOMPARE(p.current(), QStringLiteral("r002"));
        QCOMPARE(p.marked(), QStringLiteral("r002"));
        QCOMPARE(panelName(), QStringLiteral("r002"));
        QCOMPARE(p.scroll->offset(), 0.0);
        // Down past the visible rows: the plot scrolls along.
        for (int i = 0; i < 60; ++i) {
            p.key(Qt::Key_Down);
            QVERIFY2(p.currentShows(), qPrintable(p.current()));
        }
        QCOMPARE(p.current(), QStringLiteral("r062"));
        QVERIFY(p.scroll->offset() > 0.0);
        p.key(Qt::Key_End);
        QCOMPARE(p.current(), QStringLiteral("r119"));
        QCOMPARE(p.scroll->offset(), p.scroll->scrollRange());
        p.key(Qt::Key_Down); // stays at the last
        QCOMPARE(p.current(), QStringLiteral("r119"));
        p.key(Qt::Key_Home);
        QCOMPARE(p.current(), QStringLiteral("r000"));
        QCOMPARE(p.scroll->offset(), 0.0);
        p.key(Qt::Key_PageDown);
        QVERIFY(p.scroll->offset() > 0.0);
        QVERIFY(p.current() > QStringLiteral("r010"));
        QVERIFY(p.currentShows());
        p.key(Qt::Key_PageUp);
        QCOMPARE(p.current(), QStringLiteral("r000"));
        QCOMPARE(p.marked(), QStringLiteral("r000"));
    }

    // Flipped, the name order runs up the plot: Down still goes down the rows.
    void currentEntryFlipped()
    {
        Plot p(5);
        p.doc.setFlipY(false);
        p.doc.setDrawingParameters();
        p.view->setFocus(Qt::OtherFocusReason);
        p.key(Qt::Key_Home);
        QCOMPARE(p.current(), QStringLiteral("r004"));
        p.key(Qt::Key_Down);
        QCOMPARE(p.current(), QStringLiteral("r003"));
        QVERIFY(p.named(QStringLiteral("r003"))->y() < p.named(QStringLiteral("r004"))->y());
    }

    // The keys' highlight and the pointer's do not fight: while keys hold it, a frame, a
    // layout or a scroll leaves it; the pointer moving takes it back, and the next key goes on
    // from the pointer's entry.
    void pointerTakesOver()
    {
        Plot p(120);
        const QPoint at(400, 200);
        QTest::mouseMove(p.view, at + QPoint(0, 5));
        QTest::mouseMove(p.view, at);
        p.view->move();
        const QString underPointer = p.marked();
        QVERIFY(!underPointer.isEmpty());
        p.view->setFocus(Qt::OtherFocusReason);
        p.key(Qt::Key_Down);
        const QString next = p.current();
        QVERIFY(next > underPointer);
        QVERIFY(p.view->keyboardHasMark());
        p.view->move();
        p.doc.setXandY(false);
        p.scroll->setOffset(p.scroll->offset() + 40);
        p.view->move();
        QCOMPARE(p.marked(), next);
        // The pointer moves: its entry is highlighted again.
        QTest::mouseMove(p.view, at + QPoint(0, 1));
        QVERIFY(!p.view->keyboardHasMark());
        p.view->move();
        const QString pointed = p.marked();
        QVERIFY(!pointed.isEmpty() && pointed != next);
        p.key(Qt::Key_Up);
        QVERIFY(p.current() < pointed);
        // A click after keys acts on the dot under the pointer, not on the current entry.
        p.key(Qt::Key_Up);
        QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, at + QPoint(0, 1));
        QCOMPARE(p.selected(), pointed);
    }

    // Ctrl+Space toggles the current entry's selection (Space alone scrolls by hand); Shift
    // with a move selects from the anchor to the current entry, growing and shrinking, and
    // keeps what was selected outside that range.
    void selectionByKeys()
    {
        Plot p(20);
        QSignalSpy changed(&p.doc, &VOK_NeridController::selectionChanged);
        p.key(Qt::Key_Down);
        p.key(Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(p.selected(), QStringLiteral("r000"));
        QVERIFY(changed.count() >= 1);
        p.key(Qt::Key_Down);
        p.key(Qt::Key_Down);
        p.key(Qt::Key_Down, Qt::ShiftModifier);
        p.key(Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(p.selected(), QStringLiteral("r000 r002 r003 r004"));
        p.key(Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(p.selected(), QStringLiteral("r000 r002 r003"));
        p.key(Qt::Key_Up, Qt::ShiftModifier);
        p.key(Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(p.current(), QStringLiteral("r001"));
        QCOMPARE(p.selected(), QStringLiteral("r000 r001 r002"));
        // Ctrl+Space sets a new anchor.
        p.key(Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(p.selected(), QStringLiteral("r000 r002"));
        p.key(Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(p.selected().split(QLatin1Char(' ')).size(), 20);
        QCOMPARE(p.view->currentCursor(), Qt::ArrowCursor);
    }

    // Return opens the selection; with nothing selected, the current entry, which becomes the
    // selection. Before any key moved the current entry it opens nothing.
    void returnOpensCurrent()
    {
        const OpenRecorder opened;
        Plot p(5);
        p.key(Qt::Key_Return);
        QCOMPARE(opened.names, QStringList());
        p.key(Qt::Key_Down);
        p.key(Qt::Key_Down);
        p.key(Qt::Key_Return);
        QCOMPARE(opened.names, QStringList{QStringLiteral("r001")});
        QCOMPARE(p.selected(), QStringLiteral("r001"));
        p.named(QStringLiteral("r004"))->setSelected(1);
        p.key(Qt::Key_Return);
        QStringList again = opened.names.mid(1);
        again.sort();
        QCOMPARE(again, (QStringList{QStringLiteral("r001"), QStringLiteral("r004")}));
    }

    // The Menu key and Shift+F10 show the context menu at the current entry, for it.
    void menuAtCurrent_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
    void menuAtCurrent()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Plot p(40);
        for (int i = 0; i < 10; ++i)
            p.key(Qt::Key_Down);
        const MenuCloser closer;
        p.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(closer.closed, 1);
        QVERIFY(closer.openEnabled);
        QCOMPARE(p.selected(), QStringLiteral("r009"));
        const VOK_FileRef f = p.named(QStringLiteral("r009"));
        const QPoint at = p.view->mapToGlobal(p.view->toWidget(QPointF(f->x(), f->y())).toPoint());
        QVERIFY2(std::abs(closer.geometry.top() - at.y()) <= 1,
                 qPrintable(QStringLiteral("%1 %2").arg(closer.geometry.top()).arg(at.y())));
    }

    // The plot is a list of the shown entries in name order, named, described by size and
    // dates; the current entry is its focused child and the focus follows the keys; the
    // selection shows in each item's state; a filter changes the children.
    void accessibleList()
    {
        Plot p(6, {QStringLiteral("zz last")});
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(p.view);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QVERIFY(!list->text(QAccessible::Name).isEmpty());
        QVERIFY(list->state().multiSelectable);
        QCOMPARE(list->childCount(), 7);
        QStringList names;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* item = list->child(i);
            QVERIFY(item);
            QCOMPARE(item->role(), QAccessible::ListItem);
            QCOMPARE(list->indexOfChild(item), i);
            QCOMPARE(item->parent(), list);
            QVERIFY(item->state().selectable);
            QVERIFY(!item->state().selected);
            names << item->text(QAccessible::Name);
        }
        QCOMPARE(names, (QStringList{"r000", "r001", "r002", "r003", "r004", "r005", "zz last"}));
        const QString description = list->child(3)->text(QAccessible::Description);
        QVERIFY2(description.contains(QLocale().formattedDataSize(3)), qPrintable(description));
        QVERIFY2(description.contains(QStringLiteral("modified")), qPrintable(description));

        // The offscreen platform has no active accessibility: Qt drops the events there, so
        // the focus is read from the list itself.
        QVERIFY(!list->focusChild());
        p.key(Qt::Key_Down);
        QCOMPARE(list->focusChild()->text(QAccessible::Name), QStringLiteral("r000"));
        p.key(Qt::Key_Down);
        QAccessibleInterface* focus = list->focusChild();
        QVERIFY(focus);
        QCOMPARE(focus->text(QAccessible::Name), QStringLiteral("r001"));
        QVERIFY(focus->state().focused);
        QVERIFY(!list->child(0)->state().focused);
        p.key(Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(list->child(1)->state().selected);
        QVERIFY(!list->child(0)->state().selected);
        // The item under a point of the screen.
        const QRect r = list->child(1)->rect();
        QVERIFY(r.height() > 0);
        QAccessibleInterface* hit = list->childAt(r.center().x(), r.center().y());
        QVERIFY(hit);
        QCOMPARE(hit->text(QAccessible::Name), QStringLiteral("r001"));

        // A screen reader's actions: make an entry current, toggle its selection.
        QAccessibleActionInterface* actions = list->child(4)->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        actions->doAction(QAccessibleActionInterface::setFocusAction());
        QCOMPARE(p.current(), QStringLiteral("r004"));
        QCOMPARE(list->focusChild()->text(QAccessible::Name), QStringLiteral("r004"));
        actions->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(p.selected(), QStringLiteral("r001 r004"));

        p.search->setText(QStringLiteral("r00"));
        p.doc.searchFilterString(QStringLiteral("r00"));
        QCOMPARE(list->childCount(), 6);
        QCOMPARE(list->child(5)->text(QAccessible::Name), QStringLiteral("r005"));
        p.search->setText(QStringLiteral("zz"));
        p.doc.searchFilterString(QStringLiteral("zz"));
        QCOMPARE(list->childCount(), 1);
        QCOMPARE(list->child(0)->text(QAccessible::Name), QStringLiteral("zz last"));
    }

    // A screen reader hears of the current entry as it moves and of its selection. Qt sends
    // accessibility events only while an assistive technology listens: tests/a11y_events.sh
    // runs this under Xvfb with the AT-SPI bus.
    void accessibleEvents()
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QSKIP("no assistive technology listens offscreen (see tests/a11y_events.sh)");
        Plot p(5);
        // The bridge switches on once it has met the bus.
        if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000))
            QSKIP("no assistive technology listens here (see tests/a11y_events.sh)");
        p.doc.window()->activateWindow();
        p.view->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(p.view->hasFocus());
        const AccessibleEvents events;
        p.key(Qt::Key_Down);
        p.key(Qt::Key_Down);
        p.key(Qt::Key_Up);
        QCOMPARE(AccessibleEvents::named(QAccessible::Focus),
                 (QStringList{"r000", "r001", "r000"}));
        p.key(Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(AccessibleEvents::named(QAccessible::StateChanged), QStringList{"r000"});
        p.key(Qt::Key_Down, Qt::ShiftModifier);
        QVERIFY(AccessibleEvents::named(QAccessible::SelectionWithin).size() == 1);
    }

    // Every control of the document window (View Options shown), Preferences, the display
    // settings and the info panel has a name for a screen reader.
    void everyControlNamed()
    {
        Plot p(3);
        p.doc.showFileInfo();
        p.doc.showDisplaySettings();
        VOK_PreferenceController preferences;
        preferences.showWindow();
        const QList<QPair<const char*, QWidget*>> windows{
            {"document", p.doc.window()},
            {"display settings", p.doc.displaySettingsController()->window()},
            {"file info", VOK_FileInfoController::fileInfoController()->window()},
            {"preferences", preferences.window()}};
        QStringList unnamed;
        for (const auto& [what, window] : windows) {
            QVERIFY2(window, what);
            for (const QString& control : unnamedControls(window))
                unnamed << QStringLiteral("%1: %2").arg(QLatin1String(what), control);
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    }
};

NERID_TEST_MAIN(TestKeyboard, QApplication)
#include "tst_keyboard.moc"
