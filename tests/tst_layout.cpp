/*
 * Checks how VOK_NeridController turns file records into plot positions and how its settings for
 * flips, dot zoom, dot size and pressure take effect. Apart from dotZoom, the tests build a
 * PlotFixture that joins a document, its view and the added records, change a setting, and compare
 * the resulting values. Layout writes height1 and height2 lines to the log, so a Log::Capture also
 * shows whether a layout ran. A capture therefore has to start, or be cleared, right before the
 * step under test, or lines from earlier layouts would count.
 */
#include "tests/PlotFixture.h"
#include "tests/support/TestSupport.h"

#include "platform/Log.h"

#include <QApplication>

using NeridTest::xs;
using NeridTest::ys;

class TestLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no row
    // inherits plot globals from the one before.
    void init() { resetPlotGlobals(); }

    // Three records a, b, c of 0, 1000 and 2000 bytes on the size axis, in a plot 600 wide
    // seen through a clip view 400 high; listed out of name order.
    void workedExample_data() { NeridTest::workedExampleRows(); }
    void workedExample()
    {
        QFETCH(bool, flipX);
        QFETCH(bool, flipY);
        QFETCH(QList<float>, x);
        QFETCH(QList<float>, y);
        PlotFixture p(600, 400);
        // The declarators run left to right, so the document holds c, a, b. That order differs
        // from name order on purpose, which lets the check on objects() below notice a list sorted
        // in place.
        const VOK_FilePtr c = p.add("c", 2000), a = p.add("a", 0), b = p.add("b", 1000);
        p.doc.setXValueIndex(2);
        p.doc.setFlipX(flipX);
        p.doc.setFlipY(flipY);
        // A layout ends any displacement.
        b->setY(17.5f);
        Log::Capture log;
        p.doc.setXandY();

        QCOMPARE(p.doc.minXinData(), 0.0f);
        QCOMPARE(p.doc.maxXinData(), 2000.0f);
        // Rows count from 1, so three records span 1 to 3, while the x range above comes straight
        // from the byte counts.
        QCOMPARE(p.doc.minYinData(), 1.0f);
        QCOMPARE(p.doc.maxYinData(), 3.0f);
        QCOMPARE(p.doc.selectedX(), 2);
        QCOMPARE(p.view->frameHeight(), 400.0f);
        // The content height is 25 plus 13 for each record: 25 + 3 * 13 = 64. That is less than
        // the 400 of the clip view, so height2 and the frame take 400.
        QVERIFY(log.indexOf("height1: 64.000000") >= 0);
        QVERIFY(log.indexOf("height2: 400.000000") > log.indexOf("height1: 64.000000"));
        const VOK_FileList byName{a, b, c};
        QCOMPARE(xs(byName), x);
        QCOMPARE(ys(byName), y);
        // After a layout the original and current positions coincide, which is what having no
        // displacement means; the 17.5 given to b must be gone.
        for (const VOK_FilePtr& f : byName) {
            QCOMPARE(f->orig_x(), f->x());
            QCOMPARE(f->orig_y(), f->y());
        }
        // The list keeps its order; only the copy was sorted.
        QCOMPARE(p.doc.objects(), (VOK_FileList{c, a, b}));
        QVERIFY(p.doc.lastUpdate() > 0);
    }

    void emptyList()
    {
        PlotFixture p(600, 400);
        Log::Capture log;
        p.doc.setXandY();
        // With no records both ranges fall back to 0 to 1, so they keep a width that is not zero.
        QCOMPARE(p.doc.minXinData(), 0.0f);
        QCOMPARE(p.doc.maxXinData(), 1.0f);
        QCOMPARE(p.doc.minYinData(), 0.0f);
        QCOMPARE(p.doc.maxYinData(), 1.0f);
        QCOMPARE(p.view->frameHeight(), 400.0f);
        QVERIFY(log.indexOf("height1: 25.000000") >= 0);

        // Without a view the content height is the plot's.
        VOK_NeridController bare;
        Log::Capture log2;
        bare.setXandY();
        QVERIFY(log2.indexOf("height2: 25.000000") >= 0);
    }

    // A layout records the bounds it used: the drawing pass after it does not lay out again,
    // nor does a report of the same bounds; new bounds do.
    void layoutRecordsItsBounds()
    {
        PlotFixture p(600, 400);
        // Ten records give a content height of 25 + 10 * 13 = 155, the number looked for in the
        // log below.
        for (int i = 0; i < 10; ++i)
            p.add(QString::number(i));
        p.doc.setXandY();
        QCOMPARE(p.view->lastbounds(), QRectF(0, 0, 600, 400));
        QCOMPARE(p.doc.lastLayoutBounds(), QRectF(0, 0, 600, 400));
        // Capturing starts after the first layout, so a height1 line found later can only come
        // from a repeated one.
        Log::Capture log;
        p.view->grab();
        p.doc.setXandY(true);
        QCOMPARE(log.indexOf("height1: 155.000000"), -1);

        p.scroll.resize(500, 300);
        // The resize has to be delivered before the bounds are compared again.
        QApplication::processEvents();
        p.doc.setXandY(true);
        QVERIFY(log.indexOf("height1: 155.000000") >= 0);
        QCOMPARE(p.doc.lastLayoutBounds(), QRectF(0, 0, 500, 300));
        // Without the flag the layout always runs (and ends any displacement).
        log.clear();
        p.doc.objects()[0]->setY(-5);
        p.doc.setXandY();
        QVERIFY(log.indexOf("height1: 155.000000") >= 0);
        // The value -5 is replaced by the top row's place, 16 below the new height of 300.
        QCOMPARE(p.doc.objects()[0]->y(), 300.0f - 16.0f);
    }

    void dotZoom_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<float>("zoom");
        QTest::addColumn<float>("forPreferences");
        const float zooms[] = {0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 4.0f, 8.0f};
        // Each preference value is twice the distance of the zoom from 1: 0.25 gives 2 * (0.25 -
        // 1) = -1.5, and 8 gives 14.
        const float prefs[] = {-1.5f, -1.0f, 0.0f, 1.0f, 2.0f, 6.0f, 14.0f};
        for (int i = 0; i < 7; ++i)
            QTest::addRow("%d", i) << i << zooms[i] << prefs[i];
        // Outside the table nothing changes (the zoom stays at 1.5 set first).
        QTest::newRow("7") << 7 << 1.5f << 1.0f;
        QTest::newRow("-1") << -1 << 1.5f << 1.0f;
    }
    void dotZoom()
    {
        QFETCH(int, index);
        QFETCH(float, zoom);
        QFETCH(float, forPreferences);
        VOK_NeridController doc;
        QCOMPARE(doc.dotZoom(), 1.0f);
        // Index 3 sets 1.5, which differs from the initial 1.0, so the rows outside the table show
        // that the old zoom is kept and not reset.
        doc.setDotZoom(3);
        doc.setDotZoom(index);
        QCOMPARE(doc.dotZoom(), zoom);
        QCOMPARE(doc.dotZoomForPreferences(), forPreferences);
    }

    // The dot zoom moves the rows: half a highlight label times the zoom below the top.
    void dotZoomByPopUpLaysOut()
    {
        PlotFixture p(600, 400);
        const VOK_FilePtr f = p.add("a");
        p.doc.setXandY();
        QCOMPARE(f->y(), 384.0f);
        // No explicit setXandY follows, so the new y shows that the pop-up path lays out itself.
        // The offset from the top is 10 + 6 * zoom: 16 at zoom 1 and 58 at zoom 8.
        p.doc.setDotZoomByPopUp(6);
        QCOMPARE(p.doc.dotZoom(), 8.0f);
        QCOMPARE(f->y(), 400.0f - 10.0f - 48.0f);
    }

    void flips_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
        QTest::newRow("checked") << int(Qt::Checked) << false << true;
        QTest::newRow("unchecked") << int(Qt::Unchecked) << true << false;
        // A partially checked state carries no yes or no, so the flip keeps the value it had.
        QTest::newRow("mixed keeps yes") << int(Qt::PartiallyChecked) << true << true;
        QTest::newRow("mixed keeps no") << int(Qt::PartiallyChecked) << false << false;
    }
    void flips()
    {
        QFETCH(int, state);
        QFETCH(bool, before);
        QFETCH(bool, after);
        PlotFixture p(600, 400);
        const VOK_FilePtr a = p.add("a", 0), b = p.add("b", 10);
        p.doc.setXValueIndex(2);
        p.doc.setFlipX(before);
        p.doc.setFlipY(before);
        // Neither expected x is -1, so the check on x fails if the layout is skipped, even in the
        // mixed rows where the flip does not change.
        a->setX(-1);
        Log::Capture log;
        p.doc.flipX(state);
        QCOMPARE(p.doc.flipX(), after);
        QCOMPARE(log.lines().value(0), QStringLiteral("flipX"));
        // The layout and the display update ran in every case.
        QCOMPARE(a->x(), after ? 580.0f : 110.0f);
        // Index 0 is taken by the flipX line, so a result above 0 also places the display update
        // after it.
        QVERIFY(log.indexOf("-function: updateDisplay") > 0);
        log.clear();
        p.doc.flipY(state);
        QCOMPARE(p.doc.flipY(), after);
        QCOMPARE(log.lines().value(0), QStringLiteral("flipY"));
        // Flipping y reverses the name order: a has the larger y when it is on and not when it is
        // off.
        QCOMPARE(a->y() > b->y(), after);
    }

    void dotSizes_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<float>("drawingSize");
        QTest::newRow("uniform") << 0 << qint64(1 << 20) << 15.0f;
        QTest::newRow("uniform, empty") << 0 << qint64(0) << 15.0f;
        // Sizing by bytes divides by 1024 without rounding to whole units: 1536 / 1024 = 1.5. An
        // empty file gets 0, whereas the uniform setting gives 15 whatever the size.
        QTest::newRow("by size") << 1 << qint64(1536) << 1.5f;
        QTest::newRow("by size, empty") << 1 << qint64(0) << 0.0f;
        // The cast comes before the shift because 5 GiB does not fit in 32 bits. The result, 5 *
        // 1024 * 1024, is still exact as a float.
        QTest::newRow("by size, 5 GiB") << 1 << (qint64(5) << 30) << 5242880.0f;
    }
    void dotSizes()
    {
        QFETCH(int, item);
        QFETCH(qint64, bytes);
        QFETCH(float, drawingSize);
        PlotFixture p(600, 400);
        const VOK_FilePtr f = p.add("a", bytes);
        p.doc.setSValueIndex(item);
        p.doc.sValueDidChange();
        QCOMPARE(f->drawingSize(), drawingSize);
        // With a single record the maximum has to equal that record's own size.
        QCOMPARE(p.doc.maxDrawingSize(), drawingSize);
    }

    void pressure_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<float>("strength");
        QTest::addColumn<QString>("line");
        QTest::newRow("0") << 0 << 0.0f << "id: 0 - val: 0.000000";
        QTest::newRow("1") << 1 << 0.03f << "id: 1 - val: 0.030000";
        QTest::newRow("2") << 2 << 0.05f << "id: 2 - val: 0.050000";
        QTest::newRow("3") << 3 << 0.08f << "id: 3 - val: 0.080000";
        // Indexes on either side of the four entries give strength 0, but the log still reports
        // the index as passed.
        QTest::newRow("none selected") << -1 << 0.0f << "id: -1 - val: 0.000000";
        QTest::newRow("beyond") << 4 << 0.0f << "id: 4 - val: 0.000000";
    }
    void pressure()
    {
        QFETCH(int, index);
        QFETCH(float, strength);
        QFETCH(QString, line);
        PlotFixture p(600, 400);
        // Starting from 0.5 makes the rows that expect 0 prove that the magnet was written.
        p.view->setMagnet(0.5f);
        Log::Capture log;
        p.doc.setFixedPressureValue(index);
        // The whole log is compared, so any extra line fails the test. The outer parentheses keep
        // the commas of the braced list from splitting the macro's arguments.
        QCOMPARE(log.lines(), (QStringList{"-function setFixedPressureValue", line}));
        // The expected float is widened instead of being written as a double literal, since 0.03f
        // and 0.03 differ by more than the tolerance QCOMPARE allows for doubles.
        QCOMPARE(p.view->magnet(), double(strength));
    }
};

// The tests create and grab widgets, which need a QApplication rather than a core application.
NERID_TEST_MAIN(TestLayout, QApplication)
#include "tst_layout.moc"
