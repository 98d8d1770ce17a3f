#include "tests/PlotFixture.h"
#include "tests/support/TestSupport.h"

#include "platform/Log.h"
#include "platform/Workspace.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace {

double now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// QTest sends no move to where the pointer already is.
void moveTo(QWidget* w, QPoint p)
{
    QTest::mouseMove(w, p + QPoint(0, 3));
    QTest::mouseMove(w, p);
}

// A window holding a search field above a plot whose viewport is w × h, on screen (offscreen),
// so that the pointer's events go through the platform as a user's would.
struct Window
{
    QWidget top;
    QLineEdit* field = new QLineEdit;
    VOK_ScrollView* scroll = new VOK_ScrollView;
    VOK_KelView* view = new VOK_KelView;
    VOK_NeridController doc;

    Window(int w, int h)
    {
        auto* layout = new QVBoxLayout(&top);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(field);
        layout->addWidget(scroll);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(view);
        scroll->setFixedSize(w, h);
        top.show();
        top.activateWindow();
        if (!QTest::qWaitForWindowActive(&top))
            qWarning("window not active");
        doc.setPlotView(view, scroll);
        doc.setFontFactor(1.0f);
        doc.setXValueIndex(2);
    }
    ~Window()
    {
        doc.setPlotView(nullptr, nullptr);
        view->setDataSource(nullptr);
    }

    VOK_FilePtr add(const QString& name, qint64 size) { return addRecord(doc, name, size); }
    // a, b, c on the size axis at x 110, 345, 580 and y 384, 371, 358 in a 600 × 400 plot.
    void abc()
    {
        add(QStringLiteral("a"), 0);
        add(QStringLiteral("b"), 1000);
        add(QStringLiteral("c"), 2000);
        doc.setDrawingParameters();
    }
    QPoint widgetPoint(double x, double y) const
    {
        const QPointF p = view->toWidget(QPointF(x, y));
        return QPoint(int(p.x()), int(p.y()));
    }
    const VOK_FileList& files() const { return doc.objects(); }
    // Gives record i a path and its selection flag.
    void entry(int i, const char* path, bool selected)
    {
        files()[std::size_t(i)]->setPath(QString::fromUtf8(path));
        files()[std::size_t(i)]->setSelected(selected);
    }
    QString selected() const
    {
        QString s;
        for (const VOK_FilePtr& f : doc.objects())
            if (f->selected())
                s += f->name();
        return s;
    }
    // The pointer at plot (x, y) and one frame, which marks the dot nearest to it.
    void pointAt(double x, double y)
    {
        moveTo(view, widgetPoint(x, y));
        view->setLastMove(now());
        view->move();
    }
};

void sendKey(QWidget* w, QEvent::Type type, int key, const QString& text, bool autoRepeat = false)
{
    QKeyEvent e(type, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(w, &e);
}

// While it lives, what the desktop is asked to open is recorded here instead.
struct OpenRecorder
{
    QList<QUrl> urls;
    OpenRecorder()
    {
        Workspace::setOpener([this](const QUrl& url, bool) {
            urls.push_back(url);
            return true;
        });
    }
    ~OpenRecorder() { Workspace::setOpener({}); }
};

// While it lives, what the file manager is asked to show is recorded here instead.
struct RevealRecorder
{
    QList<QUrl> urls;
    RevealRecorder()
    {
        Workspace::setRevealer([this](const QList<QUrl>& shown) {
            urls = shown;
            return true;
        });
    }
    ~RevealRecorder() { Workspace::setRevealer({}); }
};

// While it lives, any menu that pops up is closed as soon as the event loop runs, so that a
// QMenu::exec returns.
struct MenuCloser
{
    QTimer timer;
    int closed = 0;
    MenuCloser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menu->close();
                ++closed;
            }
        });
        timer.start(5);
    }
};

// Counts the paint events of the widgets it watches.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

QAction* contextAction(const QMenu& menu, const char* name)
{
    for (QAction* a : menu.actions())
        if (a->objectName() == QLatin1String(name))
            return a;
    return nullptr;
}

} // namespace

class TestInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { resetPlotGlobals(); }

    void pointerClamp_data()
    {
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<QPointF>("clamped");
        QTest::newRow("below left") << QPointF(50, 5) << QPointF(110, 15);
        QTest::newRow("above right") << QPointF(700, 500) << QPointF(590, 390);
        QTest::newRow("inside") << QPointF(300.5, 200.25) << QPointF(300.5, 200.25);
    }
    void pointerClamp()
    {
        QFETCH(QPointF, pointer);
        QFETCH(QPointF, clamped);
        Window w(600, 400);
        w.view->setMouseCoordinates(pointer);
        QCOMPARE(w.view->checkIfMouseCoordinatesWithinKELBounds(), clamped);
        QCOMPARE(w.view->mouseCoordinates(), clamped);
    }

    void axisClamp_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("request");
        QTest::addColumn<int>("result");
        QTest::newRow("30") << 500 << 30 << 60;
        QTest::newRow("59") << 500 << 59 << 60;
        QTest::newRow("60") << 500 << 60 << 60;
        QTest::newRow("470") << 500 << 470 << 450;
        QTest::newRow("450") << 500 << 450 << 450;
        QTest::newRow("narrow, 60") << 100 << 60 << 50;
        QTest::newRow("narrow, 59") << 100 << 59 << 60;
    }
    void axisClamp()
    {
        QFETCH(int, width);
        QFETCH(int, request);
        QFETCH(int, result);
        Window w(width, 300);
        QCOMPARE(w.view->checkIfYAxisPositionWithinBorderBounds(request), result);
    }

    void grabberZone_data()
    {
        QTest::addColumn<QPointF>("pointer"); // plot coordinates, visible region from y 0
        QTest::addColumn<bool>("hand");
        QTest::newRow("105, 0") << QPointF(105, 0.5) << true;
        QTest::newRow("115, 15") << QPointF(115, 15) << true;
        QTest::newRow("110, 8") << QPointF(110, 8) << true;
        QTest::newRow("104") << QPointF(104, 8) << false;
        QTest::newRow("116") << QPointF(116, 8) << false;
        QTest::newRow("16 up") << QPointF(110, 16) << false;
    }
    void grabberZone()
    {
        QFETCH(QPointF, pointer);
        QFETCH(bool, hand);
        Window w(600, 400);
        w.abc();
        QTest::mouseMove(w.view, w.widgetPoint(300, 200));
        QCOMPARE(w.view->currentCursor(), Qt::ArrowCursor);
        moveTo(w.view, w.widgetPoint(pointer.x(), pointer.y()));
        QCOMPARE(w.view->currentCursor(), hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QCOMPARE(w.view->moveYAxis(), hand);
        QCOMPARE(w.view->cursor().shape(), w.view->currentCursor());
    }

    // Dragging the axis: clamped, whole points, the fraction kept; the mode lasts until the
    // release even when the pointer leaves the zone.
    void axisDrag_data()
    {
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("axis");
        QTest::newRow("30") << 30.0 << 60;
        QTest::newRow("470") << 470.0 << 450;
        QTest::newRow("200.6") << 200.6 << 200;
    }
    void axisDrag()
    {
        QFETCH(double, to);
        QFETCH(int, axis);
        Window w(500, 400);
        w.abc();
        const QPoint grab = w.widgetPoint(110, 5);
        moveTo(w.view, grab);
        QTest::mousePress(w.view, Qt::LeftButton, {}, grab);
        QTest::mouseMove(w.view, w.widgetPoint(300, 100));
        QMouseEvent move(QEvent::MouseMove, QPointF(to, 395), w.view->mapToGlobal(QPointF(to, 395)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.view, &move);
        QCOMPARE(VOK_yAxis_xValue, axis);
        QCOMPARE(w.view->yAxisAdjustmentFactor(), float(axis) / 500.0f);
        QCOMPARE(w.files()[0]->x(), float(axis)); // laid out again from the new axis
        QTest::mouseRelease(w.view, Qt::LeftButton, {}, w.widgetPoint(to, 5));
        if (axis == 200)
            QCOMPARE(w.view->yAxisAdjustmentFactor(), 0.4f);
    }

    void axisFollowsResize()
    {
        Window w(550, 400);
        QCOMPARE(w.view->yAxisAdjustmentFactor(), 0.2f);
        Log::Capture log;
        // The window grows; the plot with it.
        w.scroll->setMinimumSize(0, 0);
        w.scroll->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w.top.resize(800, w.top.height());
        QApplication::processEvents();
        QCOMPARE(w.view->frameWidth(), 800.0f);
        QCOMPARE(VOK_yAxis_xValue, 160);
        QVERIFY(log.indexOf(QStringLiteral("x for y: 160")) >= 0);
        // A scroll bar that comes narrows the plot, not the window: the axis stays.
        w.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QApplication::processEvents();
        QVERIFY(w.view->frameWidth() < 800.0f);
        QCOMPARE(VOK_yAxis_xValue, 160);
    }

    void clicks_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("plain") << int(Qt::NoModifier) << QStringLiteral("ac")
                               << QStringLiteral("b");
        QTest::newRow("plain on selected")
            << int(Qt::NoModifier) << QStringLiteral("abc") << QStringLiteral("b");
        QTest::newRow("shift adds")
            << int(Qt::ShiftModifier) << QStringLiteral("a") << QStringLiteral("ab");
        QTest::newRow("shift removes")
            << int(Qt::ShiftModifier) << QStringLiteral("ab") << QStringLiteral("a");
        QTest::newRow("ctrl adds")
            << int(Qt::ControlModifier) << QStringLiteral("c") << QStringLiteral("bc");
    }
    void clicks()
    {
        QFETCH(int, modifiers);
        QFETCH(QString, before);
        QFETCH(QString, after);
        Window w(600, 400);
        w.abc();
        for (const VOK_FilePtr& f : w.files())
            f->setSelected(before.contains(f->name()) ? 1 : 0);
        // Away from b's dot, at its height: b is the nearest.
        w.pointAt(250, 372);
        QVERIFY(w.files()[1]->nearest());
        QTest::mouseClick(w.view, Qt::LeftButton, Qt::KeyboardModifiers(modifiers),
                          w.widgetPoint(250, 372));
        QCOMPARE(w.selected(), after);
        QVERIFY(!w.view->selection());
    }

    void clickWithNoNearest()
    {
        Window w(600, 400);
        w.abc();
        for (const VOK_FilePtr& f : w.files())
            f->setSelected(1);
        QTest::mouseMove(w.view, w.widgetPoint(250, 372));
        QTest::mouseClick(w.view, Qt::LeftButton, Qt::ShiftModifier, w.widgetPoint(250, 372));
        QCOMPARE(w.selected(), QStringLiteral("abc"));
        QTest::mouseClick(w.view, Qt::LeftButton, {}, w.widgetPoint(250, 372));
        QCOMPARE(w.selected(), QString());
    }

    void rubberBand_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QRect>("band"); // plot x0, y0, x1, y1
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("around b, c")
            << int(Qt::NoModifier) << QRect(QPoint(300, 350), QPoint(590, 375))
            << QStringLiteral("a") << QStringLiteral("bc");
        QTest::newRow("drawn backwards")
            << int(Qt::NoModifier) << QRect(QPoint(590, 375), QPoint(300, 350))
            << QStringLiteral("a") << QStringLiteral("bc");
        QTest::newRow("shift adds")
            << int(Qt::ShiftModifier) << QRect(QPoint(300, 350), QPoint(400, 375))
            << QStringLiteral("a") << QStringLiteral("ab");
        QTest::newRow("ctrl adds")
            << int(Qt::ControlModifier) << QRect(QPoint(500, 350), QPoint(590, 370))
            << QStringLiteral("b") << QStringLiteral("bc");
        QTest::newRow("one pixel, empty")
            << int(Qt::NoModifier) << QRect(QPoint(200, 200), QPoint(201, 200))
            << QStringLiteral("abc") << QString();
    }
    void rubberBand()
    {
        QFETCH(int, modifiers);
        QFETCH(QRect, band);
        QFETCH(QString, before);
        QFETCH(QString, after);
        Window w(600, 400);
        w.abc();
        for (const VOK_FilePtr& f : w.files())
            f->setSelected(before.contains(f->name()) ? 1 : 0);
        const auto mods = Qt::KeyboardModifiers(modifiers);
        const QPoint from = w.widgetPoint(band.left(), band.top());
        const QPoint to = w.widgetPoint(band.right(), band.bottom());
        moveTo(w.view, from);
        QTest::mousePress(w.view, Qt::LeftButton, mods, from);
        QTest::mouseMove(w.view, (from + to) / 2);
        QTest::mouseMove(w.view, to);
        QVERIFY(w.view->selection());
        QCOMPARE(w.view->selectionRect(),
                 QRectF(std::min(band.left(), band.right()), std::min(band.top(), band.bottom()),
                        std::abs(band.right() - band.left()),
                        std::abs(band.bottom() - band.top())));
        QTest::mouseRelease(w.view, Qt::LeftButton, mods, to);
        QCOMPARE(w.selected(), after);
        QVERIFY(!w.view->selection());
    }

    // A right press on an unselected dot makes it the selection, on a selected dot or beside
    // the dots it keeps the selection; items that act on the selection need one.
    void contextMenu_data()
    {
        QTest::addColumn<QPointF>("at"); // plot coordinates
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("unselected dot")
            << QPointF(345, 371) << QStringLiteral("ac") << QStringLiteral("b");
        QTest::newRow("selected dot")
            << QPointF(346, 372) << QStringLiteral("ab") << QStringLiteral("ab");
        QTest::newRow("beside the dots")
            << QPointF(250, 372) << QStringLiteral("c") << QStringLiteral("c");
        QTest::newRow("nothing selected") << QPointF(250, 200) << QString() << QString();
    }
    void contextMenu()
    {
        QFETCH(QPointF, at);
        QFETCH(QString, before);
        QFETCH(QString, after);
        Window w(600, 400);
        w.abc();
        for (const VOK_FilePtr& f : w.files())
            f->setSelected(before.contains(f->name()) ? 1 : 0);
        const std::unique_ptr<QMenu> menu =
            w.view->contextMenuAt(w.widgetPoint(at.x(), at.y()), true);
        QCOMPARE(w.selected(), after);
        QStringList enabled;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->isEnabled())
                enabled << a->objectName();
        const QStringList all{QStringLiteral("contextSelectAll")};
        QCOMPARE(enabled, after.isEmpty() ? all
                                          : (QStringList{QStringLiteral("contextOpen"),
                                                         QStringLiteral("contextCopy"),
                                                         QStringLiteral("contextShowInFileManager"),
                                                         QStringLiteral("contextSelectAll"),
                                                         QStringLiteral("contextDeselectAll")}));
        // The keyboard's menu key leaves the selection alone.
        for (const VOK_FilePtr& f : w.files())
            f->setSelected(0);
        w.view->contextMenuAt(w.widgetPoint(345, 371), false);
        QCOMPARE(w.selected(), QString());
    }

    // The items act on the selection: Open and Show in File Manager hand its paths to the
    // desktop, Select All and Deselect All change it.
    void contextMenuActions()
    {
        const OpenRecorder opened;
        const RevealRecorder shown;
        Window w(600, 400);
        w.abc();
        w.entry(0, "/tmp/a", false);
        w.entry(1, "/tmp/b #1", true);
        w.entry(2, "/tmp/c", true);
        const std::unique_ptr<QMenu> menu = w.view->contextMenuAt(w.widgetPoint(250, 200), true);
        const QList<QUrl> bc{QUrl::fromLocalFile(QStringLiteral("/tmp/b #1")),
                             QUrl::fromLocalFile(QStringLiteral("/tmp/c"))};
        contextAction(*menu, "contextShowInFileManager")->trigger();
        QCOMPARE(shown.urls, bc);
        contextAction(*menu, "contextOpen")->trigger();
        QCOMPARE(opened.urls, bc);
        contextAction(*menu, "contextDeselectAll")->trigger();
        QCOMPARE(w.selected(), QString());
        contextAction(*menu, "contextSelectAll")->trigger();
        QCOMPARE(w.selected(), QStringLiteral("abc"));
    }

    // A pointer resting over the plot with no push: the timer runs on and frames still look for
    // the nearest dot, but once it is marked nothing is painted until something changes.
    void restingPointerPaintsNothing()
    {
        Window w(600, 400);
        for (int i = 0; i < 40; ++i)
            w.add(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')), i * 50);
        w.doc.setDrawingParameters();
        w.view->setMagnet(0.0f);
        PaintCounter counter;
        w.view->installEventFilter(&counter);
        Log::Capture log;
        moveTo(w.view, w.widgetPoint(300, 200));
        QTRY_VERIFY(w.view->nearestIndex() >= 0);
        const int nearest = w.view->nearestIndex();
        QTest::qWait(150);
        counter.paints = 0;
        QTest::qWait(600);
        QVERIFY(w.view->renderTimer() && w.view->renderTimer()->isActive());
        QVERIFY(now() - w.view->lastMove() < 2.0);
        QCOMPARE(w.view->nearestIndex(), nearest);
        QCOMPARE(counter.paints, 0);
        QVERIFY(!log.lines().contains(QStringLiteral("timer stopped")));
        // The pointer moves: the bottom strip follows it.
        moveTo(w.view, w.widgetPoint(320, 200));
        QTRY_VERIFY(counter.paints > 0);
    }

    // Select All, Deselect All and a click change colours only: what the screen shows takes
    // them at once, and nothing is laid out.
    void selectionRepaintsWithoutLayout()
    {
        Window w(600, 400);
        w.abc();
        w.pointAt(250, 372);
        QVERIFY(w.files()[1]->nearest());
        const auto shownAt = [&](double x, double y) {
            QApplication::processEvents();
            const QImage screen = w.top.screen()->grabWindow(w.top.winId()).toImage();
            return screen.pixel(w.view->mapTo(&w.top, w.widgetPoint(x, y)));
        };
        const auto bluish = [](QRgb c) { return qBlue(c) > qRed(c) + 20; };
        const QRgb plainC = shownAt(580, 358);
        QCOMPARE(qRed(plainC), qBlue(plainC));
        QVERIFY(qRed(plainC) < 240);
        Log::Capture log;
        contextAction(*w.view->contextMenuAt(w.widgetPoint(250, 200), false), "contextSelectAll")
            ->trigger();
        QCOMPARE(w.selected(), QStringLiteral("abc"));
        QVERIFY(bluish(shownAt(580, 358)));
        contextAction(*w.view->contextMenuAt(w.widgetPoint(250, 200), false), "contextDeselectAll")
            ->trigger();
        QCOMPARE(w.selected(), QString());
        QCOMPARE(shownAt(580, 358), plainC);
        QVERIFY(!bluish(shownAt(345, 371)));
        QTest::mouseClick(w.view, Qt::LeftButton, {}, w.widgetPoint(250, 372));
        QCOMPARE(w.selected(), QStringLiteral("b"));
        QVERIFY(bluish(shownAt(345, 371)));
        for (const QString& line : log.lines())
            QVERIFY2(!line.startsWith(QLatin1String("height")), qPrintable(line));
    }

    // A right press, drag and release neither draws a rubber band nor changes the selection;
    // the menu it brings up selects the dot under the pointer.
    void rightButton()
    {
        const MenuCloser closer;
        Window w(600, 400);
        w.abc();
        w.files()[0]->setSelected(1);
        const QPoint from = w.widgetPoint(300, 350), to = w.widgetPoint(590, 375);
        moveTo(w.view, from);
        QTest::mousePress(w.view, Qt::RightButton, {}, from);
        QTest::mouseMove(w.view, to);
        QVERIFY(!w.view->selection());
        QTest::mouseRelease(w.view, Qt::RightButton, {}, to);
        QCOMPARE(w.selected(), QStringLiteral("a"));
        QVERIFY(!w.view->selection());

        const QPoint onC = w.widgetPoint(580, 358);
        QContextMenuEvent event(QContextMenuEvent::Mouse, onC, w.view->mapToGlobal(onC));
        const int closedBefore = closer.closed;
        QApplication::sendEvent(w.view, &event);
        QVERIFY(closer.closed > closedBefore);
        QCOMPARE(w.selected(), QStringLiteral("c"));
    }

    // Home and End scroll to the first and the last rows of the plot.
    void homeAndEnd()
    {
        Window w(600, 400);
        for (int i = 0; i < 200; ++i)
            w.add(QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')), i);
        w.doc.setDrawingParameters();
        QScrollBar* bar = w.scroll->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum() / 2);
        w.view->setFocus();
        QTest::keyClick(w.view, Qt::Key_End);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(w.view, Qt::Key_Home);
        QCOMPARE(bar->value(), 0);
    }

    // A list above Qt's widget height limit at the largest label size (200) and height zoom
    // (4): End, the scroll bar's maximum, Page Down and the wheel reach the last row, Home the
    // first; every bar step is less than a row.
    void lastRowOfATallPlot()
    {
        VOK_highlightFontSize = 200.0f;
        Window w(600, 1000);
        w.doc.setFontFactor(4.0f);
        constexpr int n = 22000; // 22000 × 801 + 25 points, rounded to float
        for (int i = 0; i < n; ++i)
            w.add(QStringLiteral("r%1").arg(i, 5, 10, QLatin1Char('0')), i);
        Log::Capture log;
        w.doc.setDrawingParameters();
        QCOMPARE(log.lines().filter(QStringLiteral("height1: ")).value(0),
                 QStringLiteral("height1: 17622024.000000"));
        QCOMPARE(log.lines().filter(QStringLiteral("height2: ")).value(0),
                 QStringLiteral("height2: 17622024.000000"));
        QVERIFY(w.view->frameHeight() > float(QWIDGETSIZE_MAX));
        const VOK_File& first = *w.doc.objects().front(); // r00000, at the top
        const VOK_File& last = *w.doc.objects().back();   // r21999, at the bottom
        const auto shows = [&w](const VOK_File& f) {
            const QRectF V = w.view->visibleRect();
            return f.y() >= V.y() && f.y() <= V.y() + V.height();
        };
        QScrollBar* bar = w.scroll->verticalScrollBar();
        QVERIFY(w.scroll->pointsPerBarUnit() < 801.0);

        w.view->setFocus();
        QTest::keyClick(w.view, Qt::Key_End);
        QVERIFY(shows(last));
        QCOMPARE(w.view->visibleRect().y(), 0.0);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(w.view, Qt::Key_Home);
        QVERIFY(shows(first));
        // The nearest search works over the whole logical height, not the widget's.
        w.view->setMouseOverKEL(true);
        w.view->setMouseCoordinates(QPointF(300, first.y()));
        w.view->setLastMove(VOK_KelView::secondsSince1970());
        w.view->move();
        QVERIFY(first.nearest());
        QCOMPARE(bar->value(), 0);
        bar->setValue(bar->maximum());
        QVERIFY(shows(last));
        w.scroll->setOffset(w.scroll->scrollRange() - 1000);
        QVERIFY(!shows(last));
        QTest::keyClick(w.view, Qt::Key_PageDown);
        QVERIFY(shows(last));
        QTest::keyClick(w.view, Qt::Key_Home);
        QWheelEvent wheel(QPointF(300, 200), w.view->mapToGlobal(QPointF(300, 200)), QPoint(),
                          QPoint(0, -120 * 1000000), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Where a real wheel event over the plot goes on to (a sent one does not propagate).
        QApplication::sendEvent(w.scroll->viewport(), &wheel);
        QVERIFY(shows(last));
    }

    // A still pointer over a plot that scrolls or is laid out again: its plot position is
    // taken again, a frame runs for it and marks the dot under it.
    void pointerStaysTrue()
    {
        Window w(600, 400);
        for (int i = 0; i < 200; ++i)
            w.add(QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')), i);
        w.doc.setDrawingParameters();
        w.doc.topScrollPosition();
        const QPoint at(300, 200);
        moveTo(w.view, at);
        w.view->move();
        const auto nearestUnderPointer = [&w] {
            w.view->move();
            const double py = w.view->mouseCoordinates().y();
            for (const VOK_FilePtr& f : w.files())
                if (f->nearest())
                    return std::fabs(f->y() - py) < 13.0;
            return false;
        };
        QCOMPARE(w.view->mouseCoordinates().y(), w.view->toPlot(at).y());
        QVERIFY(nearestUnderPointer());

        w.view->setLastMove(0); // the pointer has rested for long
        QTest::keyClick(w.view, Qt::Key_PageDown);
        QCOMPARE(w.view->mouseCoordinates().y(), w.view->toPlot(at).y());
        QVERIFY(VOK_KelView::secondsSince1970() - w.view->lastMove() < 2.0);
        QVERIFY(nearestUnderPointer());

        // A layout that moves the rows: the height zoom ends at the top.
        w.doc.zoomYProcess(2.0f);
        QCOMPARE(w.view->mouseCoordinates().y(), w.view->toPlot(at).y());
        QVERIFY(nearestUnderPointer());
    }

    // The axis dragged in one window: the other plot lays its dots out for it at once.
    void axisDragMovesEveryPlot()
    {
        Window one(600, 400), two(600, 400);
        one.abc();
        two.abc();
        QCOMPARE(two.files()[0]->x(), 110.0f);
        const double Vy = one.view->visibleRect().y();
        moveTo(one.view, one.widgetPoint(110, Vy + 5));
        QCOMPARE(one.view->currentCursor(), Qt::PointingHandCursor);
        QTest::mousePress(one.view, Qt::LeftButton, {}, one.widgetPoint(110, Vy + 5));
        QTest::mouseMove(one.view, one.widgetPoint(200, Vy + 5));
        QTest::mouseRelease(one.view, Qt::LeftButton, {}, one.widgetPoint(200, Vy + 5));
        QCOMPARE(VOK_yAxis_xValue, 200);
        QCOMPARE(one.files()[0]->x(), 200.0f);
        QCOMPARE(two.files()[0]->x(), 200.0f);
        QCOMPARE(two.files()[2]->x(), 580.0f);
    }

    // Leaving the plot clears the mark of a record that a filter hid, so it does not come back
    // highlighted.
    void leavingClearsHiddenMark()
    {
        QTemporaryDir dir;
        for (const char* name : {"a", "b", "c"})
            NeridTest::makeFile(dir.path(), QString::fromLatin1(name));
        Window w(600, 400);
        w.doc.setDir(dir.path());
        w.doc.setupData(); // a, b, c at y 384, 371, 358
        QCOMPARE(w.files().size(), std::size_t(3));
        // The scan's order is not the names'.
        VOK_FilePtr b;
        for (const VOK_FilePtr& f : w.files()) {
            f->setSelected(f->name() != QLatin1String("b"));
            if (f->name() == QLatin1String("b"))
                b = f;
        }
        moveTo(w.view, w.widgetPoint(300, 371));
        w.view->move();
        QVERIFY(b->nearest());
        w.doc.filterBySelection();
        QCOMPARE(int(w.files().size()), 2);
        QTest::mouseMove(w.field, QPoint(5, 5));
        QVERIFY(!w.view->mouseOverKEL());
        w.doc.resetSelectionFilter();
        QVERIFY(!b->nearest());
        for (const VOK_FilePtr& f : w.files())
            QVERIFY(!f->nearest());
    }

    // Return and Enter open the selection as a double click does; a held key opens it once.
    void returnOpens()
    {
        const OpenRecorder opened;
        Window w(600, 400);
        w.abc();
        w.entry(1, "/tmp/b", true);
        w.entry(2, "/tmp/c", true);
        w.view->setFocus();
        sendKey(w.view, QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"));
        sendKey(w.view, QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"), true);
        sendKey(w.view, QEvent::KeyPress, Qt::Key_Enter, QStringLiteral("\r"));
        const QUrl b = QUrl::fromLocalFile(QStringLiteral("/tmp/b"));
        const QUrl c = QUrl::fromLocalFile(QStringLiteral("/tmp/c"));
        QCOMPARE(opened.urls, (QList<QUrl>{b, c, b, c}));
        QCOMPARE(w.selected(), QStringLiteral("bc"));
    }

    // The first click selects the nearest dot, the double click opens the selection, the last
    // release selects the nearest alone again.
    void doubleClickOpens()
    {
        const OpenRecorder opened;
        Window w(600, 400);
        w.abc();
        w.entry(0, "/tmp/a", true);
        w.entry(1, "/tmp/b #1", false);
        w.pointAt(250, 372);
        // As the platform sends a double click: press, release, double click, release.
        QTest::mouseClick(w.view, Qt::LeftButton, {}, w.widgetPoint(250, 372));
        QCOMPARE(w.selected(), QStringLiteral("b"));
        QTest::mouseDClick(w.view, Qt::LeftButton, {}, w.widgetPoint(250, 372));
        QTest::mouseRelease(w.view, Qt::LeftButton, {}, w.widgetPoint(250, 372));
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/b #1"))});
        QCOMPARE(w.selected(), QStringLiteral("b"));
    }

    // Alt+press drags the selection out; a press on a selected dot does once the pointer has
    // moved far enough; drags that follow move nothing until the release.
    void dragOut()
    {
        Window w(600, 400);
        w.abc();
        w.entry(0, "/tmp/a", true);
        w.entry(2, "/tmp/c", true);
        {
            Log::Capture log;
            const QPoint at = w.widgetPoint(300, 200);
            moveTo(w.view, at);
            QTest::mousePress(w.view, Qt::LeftButton, Qt::AltModifier, at);
            QVERIFY(log.indexOf(QStringLiteral("drag out: /tmp/a")) >= 0);
            QVERIFY(log.indexOf(QStringLiteral("drag out: /tmp/c")) >= 0);
            QTest::mouseMove(w.view, at + QPoint(40, 40));
            QVERIFY(!w.view->selection());
            QTest::mouseRelease(w.view, Qt::LeftButton, Qt::AltModifier, at + QPoint(40, 40));
            QVERIFY(!w.view->copy());
            QCOMPARE(w.selected(), QStringLiteral("ac"));
        }
        {
            Log::Capture log;
            const QPoint dot = w.widgetPoint(581, 357);
            moveTo(w.view, dot);
            QTest::mousePress(w.view, Qt::LeftButton, {}, dot);
            QTest::mouseMove(w.view, dot + QPoint(1, 0));
            QCOMPARE(log.indexOf(QStringLiteral("drag out: /tmp/a")), -1);
            QTest::mouseMove(w.view, dot - QPoint(QApplication::startDragDistance() + 1, 0));
            QVERIFY(log.indexOf(QStringLiteral("drag out: /tmp/a")) >= 0);
            QVERIFY(!w.view->selection());
            QTest::mouseRelease(w.view, Qt::LeftButton, {}, dot);
            QCOMPARE(w.selected(), QStringLiteral("ac"));
        }
        {
            // A press on an unselected dot starts a rubber band.
            Log::Capture log;
            const QPoint dot = w.widgetPoint(345, 371);
            QTest::mousePress(w.view, Qt::LeftButton, {}, dot);
            QTest::mouseMove(w.view, dot + QPoint(30, 30));
            QVERIFY(w.view->selection());
            QTest::mouseRelease(w.view, Qt::LeftButton, {}, dot + QPoint(30, 30));
            QCOMPARE(log.indexOf(QStringLiteral("drag out: /tmp/a")), -1);
        }
    }

    // Space: the open hand over the whole view, drags scroll; auto-repeated releases keep it.
    void handScroll()
    {
        Window w(600, 400);
        for (int i = 0; i < 200; ++i)
            w.add(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')), i);
        w.doc.setDrawingParameters();
        w.doc.topScrollPosition();
        const float top = float(w.view->visibleRect().y());
        QVERIFY(top > 1000);
        w.view->setFocus();
        QVERIFY(w.view->hasFocus());

        sendKey(w.view, QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
        QCOMPARE(w.view->currentCursor(), Qt::OpenHandCursor);
        // In the grabber zone the hand stays open.
        const QPoint zone = w.widgetPoint(110, w.view->visibleRect().y() + 5);
        moveTo(w.view, zone);
        QCOMPARE(w.view->currentCursor(), Qt::OpenHandCursor);
        sendKey(w.view, QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "), true);
        sendKey(w.view, QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "), true);
        QCOMPARE(w.view->currentCursor(), Qt::OpenHandCursor);

        // Dragging down pulls the plot down: the visible region moves up, towards the top it is
        // at already (nothing changes), then back down once dragged up.
        // Points of the viewport, which the view scrolls under.
        QWidget* port = w.view->parentWidget();
        auto at = [&](QPoint p) { return w.view->mapFrom(port, p); };
        const QPoint start(300, 200);
        QTest::mousePress(w.view, Qt::LeftButton, {}, at(start));
        QTest::mouseMove(w.view, at(start - QPoint(0, 100)));
        QTest::mouseMove(w.view, at(start - QPoint(0, 150)));
        QTest::mouseRelease(w.view, Qt::LeftButton, {}, at(start - QPoint(0, 150)));
        const float after = float(w.view->visibleRect().y());
        QVERIFY2(after < top - 50, qPrintable(QString::number(double(top - after))));
        QCOMPARE(w.doc.lastScrollPoint().y(), double(after));
        QVERIFY(!w.view->selection());

        sendKey(w.view, QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
        QCOMPARE(w.view->currentCursor(), Qt::ArrowCursor);
        QCOMPARE(w.view->cursor().shape(), Qt::ArrowCursor);
    }

    void escapeLiftsSelectionFilter()
    {
        QTemporaryDir dir;
        for (const char* name : {"alpha", "beta", "gamma"})
            NeridTest::makeFile(dir.path(), QString::fromLatin1(name));
        Window w(600, 400);
        w.doc.setDir(dir.path());
        w.doc.setupData();
        QCOMPARE(w.files().size(), std::size_t(3));
        w.files()[0]->setSelected(1);
        w.doc.filterBySelection();
        QCOMPARE(w.files().size(), std::size_t(1));
        w.view->setFocus();
        QTest::keyClick(w.view, Qt::Key_Escape);
        QVERIFY(!w.doc.selectionFilter());
        QCOMPARE(w.files().size(), std::size_t(3));
        // Other keys do nothing.
        QTest::keyClick(w.view, Qt::Key_X);
        QCOMPARE(w.files().size(), std::size_t(3));
    }

    // Entering takes the focus and starts the timer; leaving gives the focus back, stops the
    // timer, clears the nearest flags and, unless locked, puts every dot at rest.
    void enterAndLeave_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("unlocked") << false;
        QTest::newRow("locked") << true;
    }
    void enterAndLeave()
    {
        QFETCH(bool, locked);
        Window w(600, 400);
        w.abc();
        w.view->setMagnet(0.08f);
        if (locked)
            w.view->lock();
        moveTo(&w.top, QPoint(300, 5)); // over the search field
        w.field->setFocus();
        QVERIFY(!w.view->hasFocus());
        w.pointAt(300, 372);
        QVERIFY(w.view->hasFocus());
        QVERIFY(w.view->renderTimer());
        QVERIFY(w.view->mouseOverKEL());
        VOK_File& b = *w.files()[1];
        b.setY(b.orig_y() + 7);
        w.view->animationStateChanged();
        Log::Capture log;
        QTest::mouseMove(&w.top, QPoint(300, 5));
        QVERIFY(!w.view->mouseOverKEL());
        QVERIFY(w.field->hasFocus()); // back where it was
        QVERIFY(!w.view->renderTimer());
        QVERIFY(log.indexOf(QStringLiteral("timer stopped")) >= 0);
        QCOMPARE(b.y(), locked ? b.orig_y() + 7 : b.orig_y());
        for (const VOK_FilePtr& f : w.files())
            QVERIFY(!f->nearest());
    }

    void typingKeepsTheFocus()
    {
        Window w(600, 400);
        w.abc();
        w.field->setFocus();
        QTest::keyClicks(w.field, QStringLiteral("do"));
        w.pointAt(300, 372);
        QVERIFY(w.field->hasFocus());
        QVERIFY(w.view->renderTimer());
        QTest::keyClicks(w.field, QStringLiteral("c"));
        QCOMPARE(w.field->text(), QStringLiteral("doc"));
    }
};

NERID_TEST_MAIN(TestInput, QApplication)
#include "tst_input.moc"
