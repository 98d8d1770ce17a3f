#include "tests/PlotFixture.h"
#include "tests/support/TestSupport.h"

#include "platform/Log.h"
#include "view/VOK_AnimationEngine.h"

#include <QApplication>
#include <QDateTime>
#include <QTimer>

#include <bit>
#include <random>

namespace {

double now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

VOK_FilePtr record(float y, float origY, float forceY = 0)
{
    VOK_FilePtr f = VOK_File::create();
    f->setY(y);
    f->setOrig_y(origY);
    f->setForce_y(forceY);
    return f;
}

// A list of n records in rows 13 apart, in a random list order, as a layout leaves them; the
// name order maps places to list indices.
struct Rows
{
    VOK_FileList files;
    std::vector<std::uint32_t> order;
};

Rows makeRows(int n, std::mt19937& rng, float top, float line)
{
    Rows r;
    r.order.resize(std::size_t(n));
    for (int i = 0; i < n; ++i)
        r.order[std::size_t(i)] = std::uint32_t(i);
    std::shuffle(r.order.begin(), r.order.end(), rng);
    r.files.resize(std::size_t(n));
    for (int place = 0; place < n; ++place) {
        const float y = top - float(place) * line;
        r.files[r.order[std::size_t(place)]] = record(y, y);
    }
    return r;
}

void relayout(Rows& r, float top, float line)
{
    for (std::size_t place = 0; place < r.order.size(); ++place) {
        VOK_File& f = *r.files[r.order[place]];
        const float y = top - float(place) * line;
        f.setOrig_y(y);
        f.setY(y);
    }
}

Rows copyOf(const Rows& r)
{
    Rows c;
    c.order = r.order;
    for (const VOK_FilePtr& f : r.files) {
        VOK_FilePtr g = record(f->y(), f->orig_y(), f->force_y());
        g->setNearest(f->nearest() ? 1 : 0);
        c.files.push_back(g);
    }
    return c;
}

// The first record whose y, force_y or nearest flag differs between the two lists, as text;
// empty when every bit is the same.
QString firstDifference(const Rows& plain, const Rows& fast)
{
    for (std::size_t i = 0; i < plain.files.size(); ++i) {
        const VOK_File& x = *plain.files[i];
        const VOK_File& y = *fast.files[i];
        if (std::bit_cast<quint32>(x.y()) != std::bit_cast<quint32>(y.y()) ||
            std::bit_cast<quint32>(x.force_y()) != std::bit_cast<quint32>(y.force_y()) ||
            x.nearest() != y.nearest())
            return QStringLiteral("record %1: %2 %3 %4 against %5 %6 %7")
                .arg(i)
                .arg(double(x.y()), 0, 'g', 9)
                .arg(double(x.force_y()), 0, 'g', 9)
                .arg(x.nearest())
                .arg(double(y.y()), 0, 'g', 9)
                .arg(double(y.force_y()), 0, 'g', 9)
                .arg(y.nearest());
    }
    return QString();
}

} // namespace

class TestAnimation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { resetPlotGlobals(); }

    // A dot at rest at 100 under a pointer at 110, push 0.05: away from the pointer, then on.
    void pushSequence()
    {
        VOK_KelView view;
        view.setMagnet(0.05f);
        view.setMouseCoordinates(QPointF(200, 110));
        VOK_FilePtr f = record(100, 100);
        view.calculateNeridPositionForDot(*f);
        const float g = view.gauss()[10];
        QVERIFY(g < 1.0f && g > 0.99f);
        QVERIFY(f->y() < 99.5f);
        QCOMPARE(f->y(), 99.486763f);
        QCOMPARE(f->force_y(), -0.016555971f);
        for (int k = 1; k < 49; ++k)
            view.calculateNeridPositionForDot(*f);
        QCOMPARE(f->y(), 95.651855f);
    }

    // With no push a dot let go 10 below its rest eases up, overshoots and settles.
    void returnSequence()
    {
        VOK_KelView view;
        view.setMagnet(0.0f);
        view.setMouseCoordinates(QPointF(200, 95));
        VOK_FilePtr f = record(90, 100);
        std::vector<float> ys;
        for (int k = 0; k < 60; ++k) {
            view.calculateNeridPositionForDot(*f);
            ys.push_back(f->y());
            if (k == 0) {
                QCOMPARE(f->y(), 91.722221f);
                QCOMPARE(f->force_y(), float(1.0 / 18.0));
            }
        }
        QVERIFY(ys[10] < 100.0f && ys[11] > 100.0f); // passes its rest in the 12th frame
        QVERIFY(std::fabs(ys[23] - 101.2f) < 0.05f);
        QVERIFY(ys[59] < ys[29] && ys[59] > 100.0f);
        QCOMPARE(f->x(), 0.0f); // never moved sideways
    }

    void pushByDistance_data()
    {
        QTest::addColumn<float>("dotY");
        QTest::addColumn<float>("factor"); // of the push dy × magnet, before the spring
        QTest::newRow("under 1") << 109.5f << 0.0f;
        QTest::newRow("1") << 109.0f << 0.0001f;
        QTest::newRow("2") << 108.0f << 0.05f;
        QTest::newRow("3") << 107.0f << 0.1f;
        QTest::newRow("69") << 41.0f << 0.0f;
        QTest::newRow("below 50000") << -49890.0f << 0.0f;
    }
    void pushByDistance()
    {
        QFETCH(float, dotY);
        QFETCH(float, factor);
        VOK_KelView view;
        view.setMagnet(0.05f);
        view.setMouseCoordinates(QPointF(10000, 110));
        VOK_FilePtr f = record(dotY, dotY);
        view.calculateNeridPositionForDot(*f);
        const int dy = int(110.0f - dotY);
        const double T = double(dotY) - double(float(float(dy) * factor)) * double(0.05f);
        const float force = float((T - double(dotY)) / 30.0);
        QCOMPARE(f->force_y(), force);
        QCOMPARE(f->y(), float(T + double(force)));
    }

    void nearestTies_data()
    {
        QTest::addColumn<QList<float>>("distances");
        QTest::addColumn<int>("best");
        QTest::newRow("5.7 then 5.2") << QList<float>{5.7f, 5.2f} << 0;
        QTest::newRow("5.7 then 4.9") << QList<float>{5.7f, 4.9f} << 1;
        QTest::newRow("equal") << QList<float>{3.0f, 3.0f} << 0;
        QTest::newRow("4.9 then 4.5 then 3.9") << QList<float>{5.7f, 4.9f, 4.5f, 3.9f} << 3;
        QTest::newRow("above and below") << QList<float>{-2.5f, 2.5f} << 0;
    }
    void nearestTies()
    {
        QFETCH(QList<float>, distances);
        QFETCH(int, best);
        VOK_FileList files;
        for (float d : distances) {
            files.push_back(record(200 + d, 200 + d));
            files.back()->setNearest(1);
        }
        VOK_Animation::Frame f;
        f.px = 300;
        f.py = 200;
        f.width = 600;
        f.height = 400;
        QCOMPARE(VOK_Animation::nearest(files, f), best);
        for (int i = 0; i < int(files.size()); ++i)
            QCOMPARE(files[std::size_t(i)]->nearest(), i == best);

        // Outside the bounds nothing is marked.
        f.px = 600;
        VOK_Animation::nearest(files, f);
        for (const VOK_FilePtr& r : files)
            QVERIFY(!r->nearest());
    }

    // Frames of a view over a document: the idle rule, the lock, the pointer outside, no records.
    void frames()
    {
        PlotFixture p(600, 400);
        p.add(QStringLiteral("a"));
        p.add(QStringLiteral("b"));
        p.add(QStringLiteral("c"));
        p.doc.setDrawingParameters();
        VOK_KelView& view = *p.view;
        view.setMagnet(0.05f);
        const VOK_FileList& files = p.doc.objects();
        // b at rest between a (13 above) and c (13 below); the pointer 4 below b.
        const float restB = files[1]->orig_y();
        QCOMPARE(files[0]->orig_y(), restB + 13);
        view.setMouseCoordinates(QPointF(300, restB - 4));
        view.setMouseOverKEL(true);

        view.setLastMove(now() - 2.5);
        view.move();
        QCOMPARE(files[1]->y(), restB);
        QVERIFY(!files[1]->nearest());

        view.setLastMove(now() - 1.5);
        view.move();
        QVERIFY(files[1]->nearest());
        QCOMPARE(view.nearestIndex(), 1);
        QVERIFY(files[1]->y() > restB); // away from the pointer
        const float moved = files[1]->y();

        view.lock();
        QVERIFY(view.locked());
        view.setMouseCoordinates(QPointF(300, files[0]->y() + 1));
        view.move();
        QCOMPARE(files[1]->y(), moved);
        QVERIFY(files[0]->nearest() && !files[1]->nearest());
        view.lock();
        QVERIFY(!view.locked());

        // The pointer outside: no push, no search; the flags stay as the last search left them.
        view.setMouseOverKEL(false);
        view.setSetNearest(true);
        view.move();
        QVERIFY(!view.setNearest());
        QVERIFY(files[0]->nearest());
        QVERIFY(files[1]->y() != moved); // flowing back

        // No records: the frame ends at once.
        p.doc.objects().clear();
        view.setSetNearest(true);
        view.move();
        QVERIFY(view.setNearest());
    }

    void timer()
    {
        VOK_KelView view;
        Log::Capture log;
        view.startTimer();
        QTimer* t = view.renderTimer();
        QVERIFY(t && t->isActive());
        QCOMPARE(t->interval(), 41);
        QCOMPARE(t->timerType(), Qt::PreciseTimer);
        view.startTimer();
        QCOMPARE(view.renderTimer(), t);
        view.stopTimer();
        QVERIFY(!view.renderTimer());
        view.stopTimer();
        QCOMPARE(log.lines().count(QStringLiteral("timer stopped")), 1);
    }

    // The engine against the plain frame on random rows and pointer paths: every record keeps
    // the same bits, flags included, through pushes, lock, leaving, relayouts and list changes.
    void fastPathMatchesPlain_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<float>("line");
        QTest::newRow("13") << 1 << 13.0f;
        QTest::newRow("3, flipped") << 2 << -3.0f;
        QTest::newRow("1") << 3 << 1.0f;
        QTest::newRow("tall") << 4 << 25.0f;
    }
    void fastPathMatchesPlain()
    {
        QFETCH(int, seed);
        QFETCH(float, line);
        std::mt19937 rng{std::uint32_t(seed)};
        VOK_KelView view;
        const std::vector<float>& gauss = view.gauss();
        const int n = line == 25.0f ? 800000 : 4000;
        const float top = line > 0 ? float(n) * line + 10.0f : 10.0f;
        Rows plain = makeRows(n, rng, top, line);
        Rows fast = copyOf(plain);
        VOK_AnimationEngine engine;
        quint64 generation = 1;
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const float lo = std::min(top, top - float(n) * line);
        const float hi = std::max(top, top - float(n) * line);
        float py = lo + (hi - lo) * 0.5f;
        int fastFrames = 0;
        for (int frame = 0; frame < 1500; ++frame) {
            VOK_Animation::Frame f;
            // A wandering pointer that now and then jumps and leaves the plot.
            py += (unit(rng) - 0.5f) * 40.0f;
            if (unit(rng) < 0.02f)
                py = lo + (hi - lo) * unit(rng);
            f.py = py;
            f.px = unit(rng) < 0.05f ? -1.0f : 300.0f;
            f.mouseOver = unit(rng) > 0.05f;
            f.searchNearest = f.mouseOver;
            f.lock = unit(rng) < 0.05f;
            f.magnet = unit(rng) < 0.1f ? 0.0 : double(0.08f);
            f.gauss = gauss.data();
            f.gaussCount = int(gauss.size());
            f.width = 600;
            f.height = hi + 20;
            bool layout = false;
            if (unit(rng) < 0.01f) {
                // The zoom changed: new rest heights for the same list.
                line *= 1.5f;
                relayout(plain, top, line);
                relayout(fast, top, line);
                layout = true;
            }
            if (unit(rng) < 0.003f)
                ++generation;
            const VOK_Animation::Result a = VOK_Animation::plainFrame(plain.files, f);
            const VOK_Animation::Result b =
                engine.frame(fast.files, fast.order, generation, layout, f);
            fastFrames += engine.lastFrameWasPlain() ? 0 : 1;
            if (f.searchNearest) {
                QCOMPARE(b.infoIndex, a.infoIndex);
                QCOMPARE(b.flagged, a.flagged);
            }
            QVERIFY(b.displacement <= a.displacement);
            const QString difference = firstDifference(plain, fast);
            if (!difference.isEmpty())
                QFAIL(qPrintable(QStringLiteral("frame %1, %2").arg(frame).arg(difference)));
            if (n > 100000 && frame == 40)
                break;
        }
        QVERIFY(fastFrames > 30);
        QVERIFY(engine.activeCount() < std::size_t(n) / 4);
    }

    // A long list's first frame is found in chunks on the pool: the nearest search keeps the
    // first of equal distances whichever chunks they lie in, every moving and frozen record is
    // found, and the fast path is taken only for an order that lists every record once along
    // monotonic heights, also when rows share heights.
    void rebuildOnThePool_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("fast");
        QTest::newRow("name order") << "name" << true;
        QTest::newRow("rows in pairs") << "pairs" << true;
        QTest::newRow("an index twice") << "twice" << false;
        QTest::newRow("an index out of range") << "range" << false;
    }
    void rebuildOnThePool()
    {
        QFETCH(QString, order);
        QFETCH(bool, fast);
        std::mt19937 rng{5};
        VOK_KelView view;
        const std::vector<float>& gauss = view.gauss();
        const int n = 200000;
        const float line = 13.0f, top = float(n) * line + 10.0f;
        Rows plain = makeRows(n, rng, top, line);
        const std::size_t middle = std::size_t(n / 2);
        if (order != "name") {
            // Places 2k and 2k + 1 share a height.
            for (std::size_t place = 0; place < plain.order.size(); ++place) {
                VOK_File& r = *plain.files[plain.order[place]];
                const float y = top - float(place / 2) * line;
                r.setY(y);
                r.setOrig_y(y);
            }
        }
        // The record at middle + 1 is listed in place of its pair's: in reach of the pointer,
        // a fast path would never step it.
        if (order == "twice")
            plain.order[middle] = plain.order[middle + 1];
        if (order == "range")
            plain.order[middle] = std::uint32_t(n);
        const float py = plain.files[plain.order[middle + 1]]->orig_y();
        // Some records moving (a hundred of them exactly at the pointer: equal distances
        // spread over the list), some frozen, some with a velocity at rest.
        for (int k = 0; k < 3000; ++k) {
            VOK_File& r = *plain.files[rng() % std::size_t(n)];
            switch (k % 3) {
            case 0:
                r.setY(k < 300 ? py : r.orig_y() + 4.0f);
                break;
            case 1:
                r.setForce_y(r.orig_y() * 1e-9f);
                break;
            default:
                r.setForce_y(0.25f);
            }
        }
        Rows engineRows = copyOf(plain);
        VOK_AnimationEngine engine;
        for (int frame = 0; frame < 4; ++frame) {
            VOK_Animation::Frame f;
            f.py = py + float(frame) * 3.0f;
            f.px = 300;
            f.mouseOver = true;
            f.searchNearest = true;
            f.magnet = double(0.08f);
            f.gauss = gauss.data();
            f.gaussCount = int(gauss.size());
            f.width = 600;
            f.height = top + 20;
            const VOK_Animation::Result a = VOK_Animation::plainFrame(plain.files, f);
            const VOK_Animation::Result b =
                engine.frame(engineRows.files, engineRows.order, 1, false, f);
            QCOMPARE(b.infoIndex, a.infoIndex);
            QCOMPARE(b.flagged, a.flagged);
            const QString difference = firstDifference(plain, engineRows);
            if (!difference.isEmpty())
                QFAIL(qPrintable(QStringLiteral("frame %1, %2").arg(frame).arg(difference)));
            if (frame > 0)
                QCOMPARE(!engine.lastFrameWasPlain(), fast);
        }
    }
};

NERID_TEST_MAIN(TestAnimation, QApplication)
#include "tst_animation.moc"
