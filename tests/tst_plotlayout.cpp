// ctest-labels: threads
// The plot's layout from plain inputs, without an application object.
#include "view/VOK_PlotLayout.h"

#include "model/VOK_File.h"
#include "platform/Log.h"
#include "tests/support/TestSupport.h"

#include <QTest>

#include <cstring>
#include <random>

namespace {

VOK_FilePtr record(const QString& name, qint64 size = 0, double created = 0, double changed = 0)
{
    VOK_FilePtr f = VOK_File::create();
    f->setName(name);
    f->setSize(size);
    f->setCreated(created);
    f->setChanged(changed);
    return f;
}

// The worked example's plot: 600 wide, seen 400 high, labels 12, zooms 1, on the size axis.
VOK_PlotLayout::Inputs example()
{
    VOK_PlotLayout::Inputs in;
    in.axis = 2;
    in.width = 600;
    in.fontFactor = 1;
    in.visibleHeight = 400;
    return in;
}

} // namespace

using NeridTest::xs;
using NeridTest::ys;

class TestPlotLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Log::setQuiet(true); }

    // Three records a, b, c of 0, 1000 and 2000 bytes, listed out of name order.
    void workedExample_data() { NeridTest::workedExampleRows(); }
    void workedExample()
    {
        QFETCH(bool, flipX);
        QFETCH(bool, flipY);
        QFETCH(QList<float>, x);
        QFETCH(QList<float>, y);
        const VOK_FilePtr a = record("a", 0), b = record("b", 1000), c = record("c", 2000);
        const VOK_FileList list{c, a, b};
        VOK_PlotLayout::Inputs in = example();
        in.flipX = flipX;
        in.flipY = flipY;
        b->setY(17.5f); // a layout ends any displacement
        Log::Capture log;
        VOK_PlotLayout layout;
        const VOK_PlotLayout::Result& r = layout.layout(list, in);

        QCOMPARE(r.minXinData, 0.0f);
        QCOMPARE(r.maxXinData, 2000.0f);
        QCOMPARE(r.minYinData, 1.0f);
        QCOMPARE(r.maxYinData, 3.0f);
        QCOMPARE(r.contentHeight, 64.0f);
        QCOMPARE(r.height, 400.0f);
        QCOMPARE(log.lines(), (QStringList{"height1: 64.000000", "height2: 400.000000"}));
        const VOK_FileList byName{a, b, c};
        QCOMPARE(xs(byName), x);
        QCOMPARE(ys(byName), y);
        for (const VOK_FilePtr& f : byName) {
            QCOMPARE(f->orig_x(), f->x());
            QCOMPARE(f->orig_y(), f->y());
        }
        QCOMPARE(layout.nameOrder(), (std::vector<std::uint32_t>{1, 2, 0}));
        QCOMPARE(layout.usedBounds(), QRectF(0, 0, 600, 400));
    }

    // The height the plot takes comes back from the function and places the rows; the log
    // says what was asked and what was taken.
    void heightTaken()
    {
        const VOK_FilePtr a = record("a");
        Log::Capture log;
        VOK_PlotLayout layout;
        float asked = 0, content = 0;
        const VOK_PlotLayout::Result& r =
            layout.layout({a}, example(), [&](float height, float contentHeight) {
                asked = height;
                content = contentHeight;
                return 300.0f;
            });
        QCOMPARE(asked, 400.0f);
        QCOMPARE(content, 38.0f);
        QCOMPARE(r.height, 300.0f);
        QCOMPARE(a->y(), 300.0f - 16.0f);
        QCOMPARE(log.lines(), (QStringList{"height1: 38.000000", "height2: 300.000000"}));
    }

    void extremes_data()
    {
        QTest::addColumn<int>("axis");
        QTest::addColumn<QList<double>>("values"); // of a, b, c: dates, or sizes on axis 2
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
        // One value: the maximum one above it, every dot on the axis.
        QTest::newRow("one size") << 2 << QList<double>{5000, 5000, 5000} << 5000.0f << 5001.0f
                                  << QList<float>{110, 110, 110};
        // Sizes on one float of large magnitude leave no range: every dot at t = 0.
        QTest::newRow("one large float")
            << 2 << QList<double>{1099511627776.0, 1099511627777.0, 1099511627776.0}
            << 1099511627776.0f << 1099511627776.0f << QList<float>{110, 110, 110};
    }
    void extremes()
    {
        QFETCH(int, axis);
        QFETCH(QList<double>, values);
        QFETCH(float, min);
        QFETCH(float, max);
        QFETCH(QList<float>, x);
        VOK_FileList byName;
        for (int i = 0; i < 3; ++i) {
            const double v = values[i];
            byName.push_back(record(QString(QChar('a' + i)), axis == 2 ? qint64(v) : 0, v, v));
        }
        VOK_PlotLayout::Inputs in = example();
        in.axis = axis;
        VOK_PlotLayout layout;
        const VOK_PlotLayout::Result& r = layout.layout(byName, in);
        QCOMPARE(r.minXinData, min);
        QCOMPARE(r.maxXinData, max);
        QCOMPARE(xs(byName), x);
    }

    // No records: extremes 0 and 1 both ways, the content height the margins alone.
    void emptyList()
    {
        VOK_PlotLayout layout;
        VOK_PlotLayout::Inputs in = example();
        in.visibleHeight = 0;
        const VOK_PlotLayout::Result& r = layout.layout({}, in);
        QCOMPARE(r.minXinData, 0.0f);
        QCOMPARE(r.maxXinData, 1.0f);
        QCOMPARE(r.minYinData, 0.0f);
        QCOMPARE(r.maxYinData, 1.0f);
        QCOMPARE(r.height, 25.0f);
        QCOMPARE(r.nearest, -1);
    }

    // Line height = label size × zoom + line space; half a label times the dot zoom below the
    // top; the first record flagged nearest is reported.
    void linesAndDotZoom()
    {
        VOK_FileList list;
        for (int i = 0; i < 10; ++i)
            list.push_back(record(QString::number(i)));
        list[7]->setNearest(1);
        list[8]->setNearest(1);
        VOK_PlotLayout::Inputs in = example();
        in.visibleHeight = 100;
        in.labelSize = 24;
        VOK_PlotLayout layout;
        const VOK_PlotLayout::Result& r = layout.layout(list, in);
        QCOMPARE(r.contentHeight, 275.0f);
        QCOMPARE(list[0]->y(), 275.0f - 22.0f);
        QCOMPARE(list[1]->y(), 275.0f - 47.0f);
        QCOMPARE(r.nearest, 7);
        in.dotZoom = 8;
        layout.layout(list, in);
        QCOMPARE(list[0]->y(), 275.0f - 10.0f - 96.0f);
    }

    // Dirty until laid out, and again when an input, the list or a mark changes; the name order
    // is made again only for another list.
    void dirtyFlag()
    {
        const VOK_FilePtr b = record("b"), a = record("a");
        VOK_FileList list{b, a};
        const VOK_PlotLayout::Inputs in = example();
        VOK_PlotLayout layout;
        QVERIFY(layout.isDirty(list, in));
        layout.layout(list, in);
        QVERIFY(!layout.isDirty(list, in));
        const quint64 generation = layout.listGeneration();

        VOK_PlotLayout::Inputs wider = in;
        wider.width = 601;
        QVERIFY(layout.isDirty(list, wider));
        VOK_PlotLayout::Inputs zoomed = in;
        zoomed.fontFactor = 2;
        QVERIFY(layout.isDirty(list, zoomed));
        layout.markDirty();
        QVERIFY(layout.isDirty(list, in));
        layout.layout(list, in);
        QCOMPARE(layout.listGeneration(), generation);

        // Another list of the same length.
        const VOK_FileList other{record("c"), record("0d")};
        QVERIFY(layout.isDirty(other, in));
        layout.layout(other, in);
        QVERIFY(layout.listGeneration() != generation);
        QCOMPARE(layout.nameOrder(), (std::vector<std::uint32_t>{1, 0}));
    }

    // Lists long enough to be sorted in chunks on the pool and merged in parallel: the name
    // order is that of compareName, equal names in list order, and rows follow it. Names that
    // share long beginnings, composed and decomposed forms and trailing U+0000 are told apart
    // byte by byte past the first rounds.
    void largeListIsInNameOrder_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArrayList>("stems");
        const QByteArrayList shortStems{
            "IMG_", "IMG_0", "Ä", "A\xcc\x88", "img", "\xf0\x9f\x98\x80", ""};
        QTest::newRow("65536") << 65536 << shortStems; // the first size sorted in chunks
        QTest::newRow("100003") << 100003 << shortStems;
        const QByteArray same(40, 'a');
        QTest::newRow("long beginnings")
            << 70001
            << QByteArrayList{"IMG_20230512_",         "IMG_20230512_1",      same,
                              same + "\xc3\x84",       same + "A\xcc\x88",    "\xc3\x84" + same,
                              "\xc3\x84" + same + "b", QByteArray("ab\0", 3), "ab",
                              QByteArray("ab\0\0", 4)};
    }
    void largeListIsInNameOrder()
    {
        QFETCH(int, count);
        QFETCH(QByteArrayList, stems);
        auto store = std::make_shared<VOK_FileStore>();
        const std::uint32_t folder = store->addFolder(VOK_FileStore::NoFolder, "/t/", 3);
        std::mt19937 random(7);
        for (int i = 0; i < count; ++i) {
            QByteArray name = stems[int(random() % unsigned(stems.size()))];
            // Some names end at their stem: whole equal names and trailing U+0000 meet.
            if (random() % 4)
                name += QByteArray::number(int(random() % 5000));
            store->appendEntry(folder, name.constData(), std::size_t(name.size()));
        }
        const VOK_FileList files = VOK_FileStore::list(store);
        VOK_PlotLayout layout;
        layout.layout(files, example());
        const std::vector<std::uint32_t>& order = layout.nameOrder();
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

    // A list that keeps most records of the last one in their order has the others merged
    // into the last name order; the order is always that of a whole sort. Records come and go
    // at random among names that repeat (new and kept records with equal names), from the
    // first store and from stores of their own, as live updates and filters change the list.
    void changedListEqualsWholeSort_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("small") << 300;
        QTest::newRow("on the pool") << 70000;
    }
    void changedListEqualsWholeSort()
    {
        QFETCH(int, count);
        std::mt19937 random(11);
        const QByteArrayList stems{"a", "b", "Ä", "A\xcc\x88", "report_2024_", "report_2024_0"};
        // An explicit QByteArray: the builder would keep a reference to the number's temporary.
        const auto name = [&]() -> QByteArray {
            return stems[int(random() % unsigned(stems.size()))] +
                   QByteArray::number(int(random() % 40));
        };
        // The records a list may hold, in list order: those of the scan, then the ones made
        // later in stores of their own.
        auto store = std::make_shared<VOK_FileStore>();
        const std::uint32_t folder = store->addFolder(VOK_FileStore::NoFolder, "/t/", 3);
        for (int i = 0; i < count; ++i) {
            const QByteArray n = name();
            store->appendEntry(folder, n.constData(), std::size_t(n.size()));
        }
        std::vector<VOK_FilePtr> pool;
        for (const VOK_FileRef f : VOK_FileStore::list(store))
            pool.push_back(f);
        std::vector<bool> listed(pool.size(), true);
        const auto listOf = [&] {
            VOK_FileList list;
            for (std::size_t i = 0; i < pool.size(); ++i)
                if (listed[i])
                    list.push_back(pool[i]);
            return list;
        };
        VOK_PlotLayout layout;
        layout.layout(listOf(), example());
        int merges = 0;
        for (int round = 0; round < 40; ++round) {
            const int changes = 1 + int(random() % unsigned(count / 40));
            // An update's new records share a store of their own.
            auto own = std::make_shared<VOK_FileStore>();
            const std::uint32_t dir = own->addFolder(VOK_FileStore::NoFolder, "/t/", 3);
            for (int c = 0; c < changes; ++c) {
                switch (random() % 3) {
                case 0: // gone
                    listed[random() % listed.size()] = false;
                    break;
                case 1: // back, as when a filter lets it through again
                    listed[random() % listed.size()] = true;
                    break;
                default: { // new
                    const QByteArray n = name();
                    own->appendEntry(dir, n.constData(), std::size_t(n.size()));
                }
                }
            }
            for (const VOK_FileRef f : VOK_FileStore::list(own)) {
                pool.push_back(f);
                listed.push_back(true);
            }
            listed[0] = true; // the list begins with the scan's store
            const VOK_FileList list = listOf();
            layout.layout(list, example());
            merges += layout.lastOrderWasMerged();
            const QList<float> rows = ys(list);
            VOK_PlotLayout whole;
            whole.layout(list, example());
            QVERIFY(!whole.lastOrderWasMerged());
            QCOMPARE(layout.nameOrder(), whole.nameOrder());
            QCOMPARE(ys(list), rows);
        }
        QVERIFY(merges > 30);

        // Kept records in another order: equal names would leave list order, so all is
        // sorted again.
        const VOK_FileList list = listOf();
        const VOK_FileList reversed(list.rbegin(), list.rend());
        layout.layout(reversed, example());
        QVERIFY(!layout.lastOrderWasMerged());
        VOK_PlotLayout whole;
        whole.layout(reversed, example());
        QCOMPARE(layout.nameOrder(), whole.nameOrder());
    }

    // A list narrowed from the last one takes the last name order without the records it
    // dropped; whatever the last list and whatever the next one holds, the order is that of a
    // whole sort. "On the pool" narrowings are found in chunks on the pool.
    void narrowedListEqualsWholeSort_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("next");
        const QList<std::pair<const char*, const char*>> rows{
            {"store", "half"},
            {"store", "run"},
            {"store", "one"},
            {"store", "empty"},
            {"store", "same records"},
            {"store", "two swapped"},
            {"store", "halves swapped"},
            {"store", "each twice"},
            {"store", "another store"},
            {"half", "half"},
            {"half", "run"},
            {"half", "two swapped"},
            {"reversed", "half"},
            {"some twice", "half"},
            {"some twice", "run"},
            {"loose at the end", "half"},
            {"loose at the end", "run"},
        };
        // A record twice in a list is laid out by two chunks at once on the pool: only small.
        for (const auto& [count, size] : {std::pair{300, "small"}, {150000, "on the pool"}})
            for (const auto& [last, next] : rows)
                if (count == 300 || !(strstr(last, "twice") || strstr(next, "twice")))
                    QTest::addRow("%s, %s from %s", size, next, last)
                        << count << QString(last) << QString(next);
    }
    void narrowedListEqualsWholeSort()
    {
        QFETCH(int, count);
        QFETCH(QString, last);
        QFETCH(QString, next);
        std::mt19937 random(5);
        const QByteArrayList stems{
            "a", "b", "\xc3\x84", "A\xcc\x88", "report_2024_", "report_2024_0"};
        QByteArrayList names;
        for (int i = 0; i < count; ++i)
            names.push_back(stems[int(random() % unsigned(stems.size()))] +
                            QByteArray::number(int(random() % 40)));
        const auto storeOf = [&](const QByteArrayList& of) {
            auto store = std::make_shared<VOK_FileStore>();
            const std::uint32_t folder = store->addFolder(VOK_FileStore::NoFolder, "/t/", 3);
            for (const QByteArray& n : of)
                store->appendEntry(folder, n.constData(), std::size_t(n.size()));
            return VOK_FileStore::list(store);
        };
        const VOK_FileList scanned = storeOf(names);

        VOK_FileList before;
        if (last == "store") {
            before = scanned;
        } else if (last == "half") {
            for (std::size_t i = 0; i < scanned.size(); ++i)
                if (random() % 2)
                    before.push_back(scanned, i);
        } else if (last == "reversed") {
            before = VOK_FileList(scanned.rbegin(), scanned.rend());
        } else if (last == "some twice") {
            for (std::size_t i = 0; i < scanned.size(); ++i) {
                before.push_back(scanned, i);
                if (i % 7 == 0)
                    before.push_back(scanned, i);
            }
        } else if (last == "loose at the end") {
            before = scanned;
            for (const VOK_FileRef f : storeOf(names.mid(0, 50)))
                before.push_back(f);
        }
        VOK_FileList list;
        const std::size_t n = before.size();
        if (next == "half" || next == "two swapped" || next == "each twice") {
            std::vector<std::size_t> kept;
            for (std::size_t i = 0; i < n; ++i)
                if (random() % 2)
                    kept.push_back(i);
            if (next == "two swapped")
                std::swap(kept[kept.size() / 2], kept[kept.size() / 2 + 1]);
            for (const std::size_t i : kept) {
                list.push_back(before, i);
                if (next == "each twice")
                    list.push_back(before, i);
            }
        } else if (next == "halves swapped") {
            // Each half rises; only the chunks' order is wrong.
            for (std::size_t i = n / 2; i < n; ++i)
                list.push_back(before, i);
            for (std::size_t i = 0; i < n / 2; ++i)
                list.push_back(before, i);
        } else if (next == "run") {
            for (std::size_t i = n / 3; i < 2 * n / 3; ++i)
                list.push_back(before, i);
        } else if (next == "one") {
            list.push_back(before, n / 2);
        } else if (next == "same records") {
            for (std::size_t i = 0; i < n; ++i)
                list.push_back(before, i);
        } else if (next == "another store") {
            // Indices that look like a narrowing, into a store of other records.
            QByteArrayList others(names.rbegin(), names.rend());
            const VOK_FileList other = storeOf(others);
            for (std::size_t i = 0; i < n; i += 2)
                list.push_back(other, i);
        }

        VOK_PlotLayout layout;
        layout.layout(before, example());
        layout.layout(list, example());
        const QList<float> rows = ys(list);
        VOK_PlotLayout whole;
        whole.layout(list, example());
        QCOMPARE(layout.nameOrder(), whole.nameOrder());
        QCOMPARE(ys(list), rows);
        // The next narrowing starts from this one.
        VOK_FileList fewer;
        for (std::size_t i = 0; i < list.size(); i += 3)
            fewer.push_back(list, i);
        layout.layout(fewer, example());
        whole.layout(fewer, example());
        QCOMPARE(layout.nameOrder(), whole.nameOrder());
    }

    // Giving the height may lay the same list out again (the plot's resize does): that layout
    // finds a whole name order, whether the list was sorted or narrowed, and so does the one
    // that gave the height; the rows are those of a plain layout.
    void heightGivenLaysOutAgain_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("small") << 300;
        QTest::newRow("on the pool") << 150000;
    }
    void heightGivenLaysOutAgain()
    {
        QFETCH(int, count);
        auto store = std::make_shared<VOK_FileStore>();
        const std::uint32_t folder = store->addFolder(VOK_FileStore::NoFolder, "/t/", 3);
        std::mt19937 random(3);
        for (int i = 0; i < count; ++i) {
            const QByteArray name = "f" + QByteArray::number(int(random() % 100000));
            store->appendEntry(folder, name.constData(), std::size_t(name.size()));
        }
        const VOK_FileList all = VOK_FileStore::list(store);
        VOK_FileList half;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (random() % 2)
                half.push_back(all, i);
        VOK_PlotLayout layout;
        for (const VOK_FileList* list : {&all, &std::as_const(half)}) {
            VOK_PlotLayout whole;
            whole.layout(*list, example());
            const QList<float> rows = ys(*list);
            int inner = 0;
            layout.layout(*list, example(), [&](float height, float) {
                layout.layout(*list, example());
                inner += layout.nameOrder() == whole.nameOrder();
                return height;
            });
            QCOMPARE(inner, 1);
            QCOMPARE(layout.nameOrder(), whole.nameOrder());
            QCOMPARE(ys(*list), rows);
        }
    }
};

QTEST_APPLESS_MAIN(TestPlotLayout)
#include "tst_plotlayout.moc"
