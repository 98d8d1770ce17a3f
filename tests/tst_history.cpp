// Narrowing by a range of dates or sizes, and the window's history of narrowings: the order of
// its steps through range, selection and search steps, Back and Forward by menu, keys, tool bar
// and mouse buttons, and the distribution band's clicks and drags.

#include "document/VOK_NeridController.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"
#include "view/VOK_Distribution.h"
#include "view/VOK_Globals.h"
#include "view/VOK_KelView.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

// Sizes that sit on and beside powers of two.
const qint64 Sizes[] = {0, 1, 1023, 1024, 2047, 2048, 5000, 70000};

QStringList names(const VOK_FileList& list)
{
    QStringList out;
    for (const VOK_FilePtr& f : list)
        out << f->name();
    out.sort();
    return out;
}

VOK_FilePtr byName(const VOK_FileList& list, const QString& name)
{
    for (const VOK_FilePtr& f : list)
        if (f->name() == name)
            return f;
    return nullptr;
}

// The dot x of a value, as the layout places it on an axis from lo to hi.
float dotX(const VOK_NeridController& doc, double v)
{
    const float xRange =
        float(double(float(doc.kelView()->bounds().width()) - float(VOK_yAxis_xValue)) - 20.0);
    return float(VOK_yAxis_xValue) +
           float((v - doc.minXinData()) / double(doc.maxXinData() - doc.minXinData())) * xRange;
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_dir;   // s0 ... s70000: one file of each size; dated a day apart
    QString m_other; // two files

    std::unique_ptr<VOK_NeridController> open(const QString& dir, int axis = 2)
    {
        auto doc = std::make_unique<VOK_NeridController>();
        doc->showWindows();
        doc->window()->resize(900, 500);
        QApplication::processEvents();
        doc->setXValueIndex(axis);
        doc->setDir(dir);
        doc->setupData();
        return doc;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Log::setQuiet(true);
        m_dir = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("sizes"));
        int day = 0;
        for (const qint64 size : Sizes) {
            const QString path = NeridTest::makeFile(m_dir, QStringLiteral("s%1").arg(size),
                                                     QByteArray(qsizetype(size), 'x'));
            NeridTest::setTimes(path, 1.6e9 + 86400.0 * day++);
        }
        m_other = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("other"));
        NeridTest::makeFile(m_other, QStringLiteral("a"));
        NeridTest::makeFile(m_other, QStringLiteral("b"));
    }

    void cleanup() { VOK_NeridController::waitForWorkers(); }

    // Exactly the records in the range stay, and the axis runs from its one end to the other.
    void rangeKeepsExactly_data()
    {
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<bool>("includeHi");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("a power of two, its end left out")
            << 1024.0 << 2048.0 << false << QStringList{"s1024", "s2047"};
        QTest::newRow("its end kept")
            << 1024.0 << 2048.0 << true << QStringList{"s1024", "s2047", "s2048"};
        QTest::newRow("one value") << 1023.0 << 1023.0 << true << QStringList{"s1023"};
        QTest::newRow("between records") << 3000.0 << 4000.0 << true << QStringList{};
        QTest::newRow("from nothing") << 0.0 << 1.0 << false << QStringList{"s0"};
    }
    void rangeKeepsExactly()
    {
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(bool, includeHi);
        QFETCH(QStringList, kept);
        auto doc = open(m_dir);
        QCOMPARE(doc->objects().size(), std::size_t(std::size(Sizes)));
        doc->narrowToRange({true, lo, hi, includeHi});
        QCOMPARE(names(doc->objects()), kept);
        QVERIFY(doc->axisRange().on);
        QCOMPARE(doc->minXinData(), float(lo));
        QCOMPARE(doc->maxXinData(), float(hi > lo ? hi : hi + 1));
        for (const VOK_FilePtr& f : doc->objects())
            QCOMPARE(f->x(), dotX(*doc, double(f->size())));
        if (kept.isEmpty())
            QCOMPARE(doc->kelView()->emptyText(), QStringLiteral("No entries match"));
        // A range within it narrows further; one beyond it keeps to what both hold.
        doc->narrowToRange({true, lo - 10000, hi + 10000, true});
        QCOMPARE(names(doc->objects()), kept);
        QCOMPARE(doc->history().size(), std::size_t(2));
    }

    // The selected dots' span on the current axis, here of dates.
    void narrowToSelectedRange()
    {
        auto doc = open(m_dir, 1);
        QAction* narrow = doc->narrowToSelectedRangeAction();
        QVERIFY(!narrow->isEnabled());
        byName(doc->objects(), QStringLiteral("s1"))->setSelected(1);
        byName(doc->objects(), QStringLiteral("s2047"))->setSelected(1);
        doc->selectionDidChange();
        QVERIFY(narrow->isEnabled());
        narrow->trigger();
        QCOMPARE(names(doc->objects()), (QStringList{"s1", "s1023", "s1024", "s2047"}));
        QCOMPARE(doc->minXinData(), float(1.6e9 + 86400.0));
        QCOMPARE(doc->maxXinData(), float(1.6e9 + 4 * 86400.0));
    }

    // A live update keeps the range: what changes inside it shows, what lies outside does not;
    // the status line counts what the folder holds and, beside it, what is shown.
    void rangeKeptByLiveUpdate()
    {
        QTemporaryDir live;
        for (const qint64 size : Sizes)
            NeridTest::makeFile(live.path(), QStringLiteral("s%1").arg(size),
                                QByteArray(qsizetype(size), 'x'));
        auto doc = open(live.path());
        doc->narrowToRange({true, 1000.0, 3000.0, true});
        QCOMPARE(names(doc->objects()), (QStringList{"s1023", "s1024", "s2047", "s2048"}));
        QSignalSpy updated(doc.get(), &VOK_NeridController::liveUpdated);
        NeridTest::makeFile(live.path(), QStringLiteral("in"), QByteArray(1500, 'x'));
        NeridTest::makeFile(live.path(), QStringLiteral("out"), QByteArray(10, 'x'));
        QVERIFY(updated.wait(3000));
        QTRY_COMPARE(names(doc->objects()),
                     (QStringList{"in", "s1023", "s1024", "s2047", "s2048"}));
        QCOMPARE(doc->minXinData(), 1000.0f);
        QCOMPARE(doc->maxXinData(), 3000.0f);
        const auto* objects = doc->window()->findChild<QLabel*>(QStringLiteral("objectsField"));
        const auto* shown = doc->window()->findChild<QLabel*>(QStringLiteral("shownField"));
        QVERIFY(objects && shown);
        QCOMPARE(objects->text(), QStringLiteral("10 objects"));
        QCOMPARE(shown->text(), QStringLiteral("5 shown"));
        QVERIFY(!shown->isHidden());
    }

    // Range, selection and search steps in the order made; Back and Forward go through them
    // restoring filter, range and scroll; a step after Back drops those ahead.
    void historyOrder()
    {
        auto doc = open(m_dir);
        auto* search = doc->window()->findChild<QLineEdit*>(QStringLiteral("searchField"));
        auto* selectionField = doc->window()->findChild<QLabel*>(QStringLiteral("selectionField"));
        const QStringList all = names(doc->objects());
        QCOMPARE(doc->history().size(), std::size_t(1));
        QVERIFY(!doc->canGoBack() && !doc->canGoForward());

        doc->narrowToRange({true, 1.0, 4096.0, true});
        const QStringList ranged{"s1", "s1023", "s1024", "s2047", "s2048"};
        QCOMPARE(names(doc->objects()), ranged);
        for (const char* name : {"s1", "s1024", "s2048"})
            byName(doc->objects(), QString::fromLatin1(name))->setSelected(1);
        doc->filterBySelection();
        const QStringList selected{"s1", "s1024", "s2048"};
        QCOMPARE(names(doc->objects()), selected);
        // Typed in pauses: "s1", then "s10" refines it, one step.
        search->setText(QStringLiteral("s1"));
        doc->searchFilterString(search->text());
        search->setText(QStringLiteral("s10"));
        doc->searchFilterString(search->text());
        QCOMPARE(names(doc->objects()), QStringList{"s1024"});
        QCOMPARE(doc->history().size(), std::size_t(4));
        QCOMPARE(doc->history().index(), std::size_t(3));
        QCOMPARE(doc->history().at(1).kind, VOK_NarrowingHistory::Kind::Range);
        QCOMPARE(doc->history().at(2).kind, VOK_NarrowingHistory::Kind::Selection);
        QCOMPARE(doc->history().at(3).kind, VOK_NarrowingHistory::Kind::Search);

        // The selection changed since: Back restores what Show Selection Only showed.
        byName(doc->objects(), QStringLiteral("s1024"))->setSelected(0);
        doc->goBack();
        QCOMPARE(names(doc->objects()), selected);
        QCOMPARE(search->text(), QString());
        QVERIFY(doc->selectionFilter());
        QVERIFY(selectionField->isVisibleTo(doc->window()));
        doc->goBack();
        QCOMPARE(names(doc->objects()), ranged);
        QVERIFY(!doc->selectionFilter());
        QVERIFY(!selectionField->isVisibleTo(doc->window()));
        QCOMPARE(doc->minXinData(), 1.0f);
        QCOMPARE(doc->maxXinData(), 4096.0f);
        doc->goBack();
        QCOMPARE(names(doc->objects()), all);
        QVERIFY(!doc->axisRange().on);
        QCOMPARE(doc->minXinData(), 0.0f);
        QCOMPARE(doc->maxXinData(), 70000.0f);
        QVERIFY(!doc->canGoBack());
        doc->goBack(); // nothing before the first
        QCOMPARE(names(doc->objects()), all);

        doc->goForward();
        doc->goForward();
        doc->goForward();
        QCOMPARE(names(doc->objects()), QStringList{"s1024"});
        QCOMPARE(search->text(), QStringLiteral("s10"));
        QVERIFY(!doc->canGoForward());

        // From the range step, a new narrowing replaces what lay ahead.
        doc->goBack();
        doc->goBack();
        doc->narrowToRange({true, 1000.0, 1100.0, true});
        QCOMPARE(names(doc->objects()), (QStringList{"s1023", "s1024"}));
        QCOMPARE(doc->history().size(), std::size_t(3));
        QVERIFY(!doc->canGoForward());

        // Show All Entries starts again: no range, a history of one step; so does a load.
        doc->resetSelectionFilter();
        QCOMPARE(names(doc->objects()), all);
        QVERIFY(!doc->axisRange().on);
        QCOMPARE(doc->history().size(), std::size_t(1));
        doc->narrowToRange({true, 0.0, 1.0, true});
        QVERIFY(doc->canGoBack());
        doc->setDir(m_other);
        doc->setupData();
        QCOMPARE(names(doc->objects()), (QStringList{"a", "b"}));
        QCOMPARE(doc->history().size(), std::size_t(1));
        QVERIFY(!doc->canGoBack());
    }

    // Back and Forward from the keys, the tool bar and the mouse's buttons; the scroll as it was.
    void backAndForwardInput()
    {
        // Enough rows to scroll.
        QTemporaryDir many;
        for (int i = 0; i < 300; ++i)
            NeridTest::makeFile(many.path(), QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')),
                                QByteArray(i, 'x'));
        auto doc = open(many.path());
        QMainWindow* window = doc->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        VOK_KelView* view = doc->kelView();
        view->scrollPoint(QPointF(0, view->frameHeight() / 2));
        const QRectF scrolled = view->visibleRect();
        QVERIFY(scrolled.y() > 0);
        doc->narrowToRange({true, 0.0, 9.0, true});
        QCOMPARE(doc->objects().size(), std::size_t(10));

        auto* bar = window->findChild<QToolBar*>(QStringLiteral("toolBar"));
        auto* backButton = qobject_cast<QToolButton*>(bar->widgetForAction(doc->backAction()));
        auto* forwardButton =
            qobject_cast<QToolButton*>(bar->widgetForAction(doc->forwardAction()));
        QVERIFY(backButton && forwardButton);
        QVERIFY(backButton->isEnabled() && !forwardButton->isEnabled());

        window->activateWindow();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(doc->objects().size(), std::size_t(300));
        QCOMPARE(view->visibleRect(), scrolled);
        QTest::keyClick(view, Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(doc->objects().size(), std::size_t(10));

        QTest::mouseClick(backButton, Qt::LeftButton);
        QCOMPARE(doc->objects().size(), std::size_t(300));
        QTest::mouseClick(forwardButton, Qt::LeftButton);
        QCOMPARE(doc->objects().size(), std::size_t(10));

        const QPoint inPlot(view->width() / 2, view->height() / 2);
        QTest::mousePress(view, Qt::BackButton, {}, inPlot);
        QTest::mouseRelease(view, Qt::BackButton, {}, inPlot);
        QCOMPARE(doc->objects().size(), std::size_t(300));
        QCOMPARE(view->visibleRect(), scrolled);
        QTest::mousePress(view, Qt::ForwardButton, {}, inPlot);
        QTest::mouseRelease(view, Qt::ForwardButton, {}, inPlot);
        QCOMPARE(doc->objects().size(), std::size_t(10));
        // Neither button is a click in the plot: the selection is as it was.
        QVERIFY(!doc->hasSelection());
    }

    // The band: off at first and the plot as without it; a bar under the pointer says its count
    // and size; a click narrows to its bin, a drag across the band to the values it spans.
    void distributionBand()
    {
        auto doc = open(m_dir);
        VOK_KelView* view = doc->kelView();
        QVERIFY(QTest::qWaitForWindowExposed(doc->window()));
        QVERIFY(!doc->showsDistribution());
        QCOMPARE(view->distributionHeight(), 0.0f);
        QVERIFY(!view->distribution());
        const float heightWithout = view->frameHeight();
        const QList<float> ysWithout = NeridTest::ys(doc->objects());

        doc->distributionAction()->trigger();
        QVERIFY(doc->showsDistribution());
        QVERIFY(view->distributionHeight() > 0);
        // Room for the band: every dot stands above it.
        for (const VOK_FilePtr& f : doc->objects())
            QVERIFY(f->orig_y() > 15.0f + view->distributionHeight());
        const VOK_Distribution::Bins* bins = view->distribution();
        QVERIFY(bins);
        QCOMPARE(bins->unit, VOK_Distribution::Unit::PowerOfTwo);

        // The pointer over the bar of [1024, 2048): s1024 and s2047.
        const int bin = bins->binOf(1024.0);
        QCOMPARE(bins->counts[std::size_t(bin)], qint64(2));
        const double bandY = view->height() - 15 - 10; // widget y, in the band
        const QPoint onBar(int(std::lround(dotX(*doc, 1536.0))), int(bandY));
        QTest::mouseMove(view, onBar);
        QCOMPARE(view->hoveredBin(), bin);
        // 3071 bytes in all.
        QCOMPARE(view->binText(bin), QStringLiteral("1024 b to under 2 k: 2 entries, 2 k"));
        QCOMPARE(view->binText(bins->binOf(5000.0)),
                 QStringLiteral("4 k to under 8 k: 1 entry, 4 k"));

        QTest::mouseClick(view, Qt::LeftButton, {}, onBar);
        QCOMPARE(names(doc->objects()), (QStringList{"s1024", "s2047"}));
        QCOMPARE(doc->minXinData(), 1024.0f);
        QCOMPARE(doc->maxXinData(), 2048.0f);
        QVERIFY(!doc->hasSelection()); // the click did not select
        // The pointer, still, rests on the new bars: the one under it is lit.
        const VOK_Distribution::Bins* narrowed = view->distribution();
        QVERIFY(narrowed);
        QCOMPARE(view->hoveredBin(), narrowed->binOf(1536.0));

        // A drag from the axis' left end to its middle: 1024 ... 1536.
        doc->goBack();
        doc->narrowToRange({true, 1000.0, 3000.0, true});
        const QPoint from(int(std::lround(dotX(*doc, 1000.0))) + 1, int(bandY));
        const QPoint to(int(std::lround(dotX(*doc, 2047.5))), int(bandY));
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, (from + to) / 2);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
        QCOMPARE(names(doc->objects()), (QStringList{"s1023", "s1024", "s2047"}));
        QCOMPARE(doc->history().size(), std::size_t(3));
        QVERIFY(!doc->hasSelection());

        // Off again: the plot is as it was without the band.
        doc->resetSelectionFilter();
        doc->setShowsDistribution(false);
        QVERIFY(!doc->distributionAction()->isChecked());
        QCOMPARE(view->frameHeight(), heightWithout);
        QCOMPARE(NeridTest::ys(doc->objects()), ysWithout);
    }
};

NERID_TEST_MAIN(TestHistory, QApplication)
#include "tst_history.moc"
