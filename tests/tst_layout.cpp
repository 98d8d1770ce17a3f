// ctest-labels: threads
#include "tests/PlotFixture.h"
#include "tests/support/TestSupport.h"

#include "platform/Log.h"

#include <QApplication>

#include <cmath>
#include <random>

namespace {

QList<float> xs(const VOK_FileList& list)
{
    QList<float> r;
    for (const VOK_FilePtr& f : list)
        r << f->x();
    return r;
}

QList<float> ys(const VOK_FileList& list)
{
    QList<float> r;
    for (const VOK_FilePtr& f : list)
        r << f->y();
    return r;
}

} // namespace

class TestLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { resetPlotGlobals(); }

    // Three records a, b, c of 0, 1000 and 2000 bytes on the size axis, in a plot 600 wide
    // seen through a clip view 400 high; listed out of name order.
    void workedExample_data()
    {
        QTest::addColumn<bool>("flipX");
        QTest::addColumn<bool>("flipY");
        QTest::addColumn<QList<float>>("x"); // of a, b, c
        QTest::addColumn<QList<float>>("y");
        const QList<float> right{110, 345, 580}, left{580, 345, 110};
        const QList<float> down{384, 371, 358}, up{345, 358, 371};
        QTest::newRow("neither") << false << false << right << up;
        QTest::newRow("flipY") << false << true << right << down;
        QTest::newRow("flipX") << true << false << left << up;
        QTest::newRow("both") << true << true << left << down;
    }
    void workedExample()
    {
        QFETCH(bool, flipX);
        QFETCH(bool, flipY);
        QFETCH(QList<float>, x);
        QFETCH(QList<float>, y);
        PlotFixture p(600, 400);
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
        QCOMPARE(p.doc.minYinData(), 1.0f);
        QCOMPARE(p.doc.maxYinData(), 3.0f);
        QCOMPARE(p.doc.selectedX(), 2);
        QCOMPARE(p.view->frameHeight(), 400.0f);
        QVERIFY(log.indexOf("height1: 64.000000") >= 0);
        QVERIFY(log.indexOf("height2: 400.000000") > log.indexOf("height1: 64.000000"));
        const VOK_FileList byName{a, b, c};
        QCOMPARE(xs(byName), x);
        QCOMPARE(ys(byName), y);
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

    void oneRecord()
    {
        PlotFixture p(600, 400);
        const VOK_FilePtr f = p.add("only", 5000);
        p.doc.setXValueIndex(2);
        p.doc.setXandY();
        QCOMPARE(p.doc.minXinData(), 5000.0f);
        QCOMPARE(p.doc.maxXinData(), 5001.0f);
        QCOMPARE(p.doc.minYinData(), 1.0f);
        QCOMPARE(p.doc.maxYinData(), 2.0f);
        QCOMPARE(f->x(), 110.0f);
        p.doc.setFlipX(true);
        p.doc.setXandY();
        QCOMPARE(f->x(), 580.0f);
    }

    // Sizes that all round to one float of large magnitude leave no range: every dot at t = 0.
    void oneLargeFloat()
    {
        PlotFixture p(600, 400);
        const qint64 big = qint64(1) << 40;
        const VOK_FilePtr a = p.add("a", big), b = p.add("b", big + 1);
        p.doc.setXValueIndex(2);
        p.doc.setXandY();
        QCOMPARE(p.doc.maxXinData(), p.doc.minXinData());
        QCOMPARE(a->x(), 110.0f);
        QCOMPARE(b->x(), 110.0f);
    }

    void datesAroundNineteenSeventy_data()
    {
        QTest::addColumn<int>("axis");
        QTest::addColumn<QList<double>>("dates"); // of a, b, c
        QTest::addColumn<float>("min");
        QTest::addColumn<float>("max");
        QTest::addColumn<QList<float>>("x");
        // One before 1970: spaced from the negative minimum, the latest at the right end.
        QTest::newRow("one before, created") << 0 << QList<double>{-1000, 4000, 9000} << -1000.0f
                                             << 9000.0f << QList<float>{110, 345, 580};
        QTest::newRow("one before, changed") << 1 << QList<double>{-1000, 4000, 9000} << -1000.0f
                                             << 9000.0f << QList<float>{110, 345, 580};
        // All before: the maximum stays 0 and the latest stops short of the right end.
        QTest::newRow("all before") << 0 << QList<double>{-4000, -3000, -2000} << -4000.0f << 0.0f
                                    << QList<float>{110, 227.5f, 345};
        // Whole seconds only.
        QTest::newRow("fractions")
            << 1 << QList<double>{0.0, 0.75, 4.0} << 0.0f << 4.0f << QList<float>{110, 110, 580};
    }
    void datesAroundNineteenSeventy()
    {
        QFETCH(int, axis);
        QFETCH(QList<double>, dates);
        QFETCH(float, min);
        QFETCH(float, max);
        QFETCH(QList<float>, x);
        PlotFixture p(600, 400);
        VOK_FileList byName;
        for (int i = 0; i < 3; ++i)
            byName.push_back(p.add(QString(QChar('a' + i)), 0, dates[i], dates[i]));
        p.doc.setXValueIndex(axis);
        p.doc.setXandY();
        QCOMPARE(p.doc.minXinData(), min);
        QCOMPARE(p.doc.maxXinData(), max);
        QCOMPARE(xs(byName), x);
    }

    void lineHeightFollowsLabelSize()
    {
        PlotFixture p(600, 100);
        for (int i = 0; i < 10; ++i)
            p.add(QString::number(i));
        VOK_highlightFontSize = 24.0f;
        Log::Capture log;
        p.doc.setXandY();
        QVERIFY(log.indexOf("height1: 275.000000") >= 0);
        QCOMPARE(p.view->frameHeight(), 275.0f);
        // flipY: the first name 10 + half (12) below the top, each next one 25 lower.
        QCOMPARE(p.doc.objects()[0]->y(), 275.0f - 22.0f);
        QCOMPARE(p.doc.objects()[1]->y(), 275.0f - 47.0f);
    }

    // The name order is kept for an unchanged list and made anew for another one, even of the
    // same length.
    void nameOrderFollowsTheList()
    {
        PlotFixture p(600, 400);
        const VOK_FilePtr b = p.add("b"), a = p.add("a");
        p.doc.setXandY();
        QVERIFY(a->y() > b->y());
        const quint64 generation = p.doc.listGeneration();
        p.doc.setXandY();
        QCOMPARE(p.doc.listGeneration(), generation);

        VOK_FilePtr c = VOK_File::create(), d = VOK_File::create();
        c->setName("c");
        d->setName("0d");
        p.doc.objects() = {c, d};
        p.doc.setXandY();
        QVERIFY(p.doc.listGeneration() != generation);
        QVERIFY(d->y() > c->y());
        QCOMPARE(p.doc.nameOrder(), (std::vector<std::uint32_t>{1, 0}));
    }

    // A list long enough to be sorted on helper threads and merged: the name order is that of
    // compareName, equal names in list order, and rows follow it.
    void largeListIsInNameOrder()
    {
        PlotFixture p(600, 400);
        auto store = std::make_shared<VOK_FileStore>();
        const std::uint32_t folder = store->addFolder(VOK_FileStore::NoFolder, "/t/", 3);
        std::mt19937 random(7);
        const char* stems[] = {"IMG_", "IMG_0", "Ä", "A\xcc\x88", "img", "\xf0\x9f\x98\x80", ""};
        for (int i = 0; i < 100000; ++i) {
            const QByteArray name =
                QByteArray(stems[random() % 7]) + QByteArray::number(int(random() % 5000));
            store->appendEntry(folder, name.constData(), std::size_t(name.size()));
        }
        p.doc.objects() = VOK_FileStore::list(store);
        p.doc.setXandY();
        const VOK_FileList& files = p.doc.objects();
        const std::vector<std::uint32_t>& order = p.doc.nameOrder();
        QCOMPARE(order.size(), files.size());
        std::vector<bool> seen(files.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            QVERIFY(!seen[order[i]]);
            seen[order[i]] = true;
            if (i == 0)
                continue;
            const VOK_File &a = *files[order[i - 1]], &b = *files[order[i]];
            const int c = a.compareName(b);
            QVERIFY2(c < 0 || (c == 0 && order[i - 1] < order[i]), qPrintable(b.name()));
            QVERIFY(a.y() > b.y());
        }
    }

    void dotZoom_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<float>("zoom");
        QTest::addColumn<float>("forPreferences");
        const float zooms[] = {0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 4.0f, 8.0f};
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
        a->setX(-1);
        Log::Capture log;
        p.doc.flipX(state);
        QCOMPARE(p.doc.flipX(), after);
        QCOMPARE(log.lines().value(0), QStringLiteral("flipX"));
        // The layout and the display update ran in every case.
        QCOMPARE(a->x(), after ? 580.0f : 110.0f);
        QVERIFY(log.indexOf("-function: updateDisplay") > 0);
        log.clear();
        p.doc.flipY(state);
        QCOMPARE(p.doc.flipY(), after);
        QCOMPARE(log.lines().value(0), QStringLiteral("flipY"));
        QCOMPARE(a->y() > b->y(), after);
    }

    void dotSizes_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<float>("drawingSize");
        QTest::newRow("uniform") << 0 << qint64(1 << 20) << 15.0f;
        QTest::newRow("uniform, empty") << 0 << qint64(0) << 15.0f;
        QTest::newRow("by size") << 1 << qint64(1536) << 1.5f;
        QTest::newRow("by size, empty") << 1 << qint64(0) << 0.0f;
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
        QTest::newRow("none selected") << -1 << 0.0f << "id: -1 - val: 0.000000";
        QTest::newRow("beyond") << 4 << 0.0f << "id: 4 - val: 0.000000";
    }
    void pressure()
    {
        QFETCH(int, index);
        QFETCH(float, strength);
        QFETCH(QString, line);
        PlotFixture p(600, 400);
        p.view->setMagnet(0.5f);
        Log::Capture log;
        p.doc.setFixedPressureValue(index);
        QCOMPARE(log.lines(), (QStringList{"-function setFixedPressureValue", line}));
        QCOMPARE(p.view->magnet(), double(strength));
    }
};

NERID_TEST_MAIN(TestLayout, QApplication)
#include "tst_layout.moc"
