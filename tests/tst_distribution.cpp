// ctest-labels: threads
// The bins of the distribution along the axis: their edges for dates in several time zones and
// for sizes, which bin a value at an edge falls in, and the counts and total sizes.
#include "view/VOK_Distribution.h"

#include "model/VOK_FileList.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include <limits>

using VOK_Distribution::Bins;
using VOK_Distribution::Unit;

Q_DECLARE_METATYPE(VOK_Distribution::Unit)

namespace {

VOK_FilePtr dated(double created, qint64 size = 0)
{
    VOK_FilePtr f = VOK_File::create();
    f->setCreated(created);
    f->setChanged(created);
    f->setSize(size);
    return f;
}

double at(const char* isoLocal, const QTimeZone& zone)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(isoLocal), Qt::ISODate);
    t = QDateTime(t.date(), t.time(), zone);
    return double(t.toSecsSinceEpoch());
}

} // namespace

class TestDistribution : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each value falls in the bin named, by the calendar of its zone; the unit follows the
    // span of the values. Moments are local times of the zone.
    void dateBins_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QStringList>("moments"); // the first two span the plot
        QTest::addColumn<Unit>("unit");
        QTest::addColumn<QStringList>("bins"); // the name of each moment's bin
        QTest::newRow("new year at midnight, years")
            << QByteArray("UTC")
            << QStringList{"2015-06-01T12:00:00", "2020-01-01T00:00:00", "2019-12-31T23:59:59"}
            << Unit::Year << QStringList{"2015", "2020", "2019"};
        QTest::newRow("new year in Berlin, not yet in UTC")
            << QByteArray("Europe/Berlin")
            << QStringList{"2016-01-01T00:30:00", "2020-01-01T00:30:00", "2019-12-31T23:30:00"}
            << Unit::Year << QStringList{"2016", "2020", "2019"};
        QTest::newRow("months at their first second")
            << QByteArray("America/New_York")
            << QStringList{"2021-01-31T23:59:59", "2021-06-01T00:00:00", "2021-02-01T00:00:00",
                           "2021-03-14T03:00:00"}
            << Unit::Month << QStringList{"01", "06", "02", "03"};
        QTest::newRow("days across the change to summer time")
            << QByteArray("Europe/Berlin")
            << QStringList{"2020-03-28T23:59:59", "2020-04-02T00:00:00", "2020-03-29T00:00:00",
                           "2020-03-29T23:59:59", "2020-03-30T00:00:00"}
            << Unit::Day << QStringList{"28.03.20", "02.04.20", "29.03.20", "29.03.20", "30.03.20"};
        QTest::newRow("days of Kolkata, half an hour off")
            << QByteArray("Asia/Kolkata")
            << QStringList{"2022-07-01T00:00:00", "2022-07-03T05:29:59", "2022-07-02T23:59:59"}
            << Unit::Day << QStringList{"01.07.22", "03.07.22", "02.07.22"};
    }
    void dateBins()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QStringList, moments);
        QFETCH(Unit, unit);
        QFETCH(QStringList, bins);
        const QTimeZone tz(zone);
        QVERIFY2(tz.isValid(), zone.constData());
        VOK_FileList list;
        std::vector<double> values;
        for (const QString& m : moments) {
            values.push_back(at(m.toLatin1().constData(), tz));
            list.push_back(dated(values.back()));
        }
        const Bins b = VOK_Distribution::bin(list, 0, tz);
        QCOMPARE(b.unit, unit);
        QCOMPARE(b.edges.size(), b.counts.size() + 1);
        qint64 total = 0;
        for (std::size_t i = 0; i < b.size(); ++i) {
            total += b.counts[i];
            // Every edge is the start of a day of the zone: its local midnight.
            const QDateTime edge = QDateTime::fromSecsSinceEpoch(qint64(b.edges[i]), tz);
            QCOMPARE(edge.time(), QTime(0, 0));
            if (unit != Unit::Day)
                QCOMPARE(edge.date().day(), 1);
            if (unit == Unit::Year)
                QCOMPARE(edge.date().month(), 1);
        }
        QCOMPARE(total, qint64(moments.size()));
        for (int i = 0; i < moments.size(); ++i) {
            const int bin = b.binOf(values[std::size_t(i)]);
            QVERIFY(bin >= 0);
            QVERIFY(b.counts[std::size_t(bin)] > 0);
            const QString name = VOK_Distribution::binName(b, bin, tz);
            if (unit == Unit::Month) {
                const QDate d =
                    QDateTime::fromSecsSinceEpoch(qint64(b.edges[std::size_t(bin)]), tz).date();
                QCOMPARE(d.toString(QStringLiteral("MM")), bins[i]);
            } else {
                QCOMPARE(name, bins[i]);
            }
        }
    }

    // The first and the last edge hold the span; a day of summer time's start is 23 hours.
    void dateEdges()
    {
        const QTimeZone berlin("Europe/Berlin");
        const std::vector<double> days =
            VOK_Distribution::dateEdges(at("2020-03-28T10:00:00", berlin),
                                        at("2020-03-30T10:00:00", berlin), Unit::Day, berlin);
        QCOMPARE(days.size(), std::size_t(4));
        QCOMPARE(days[0], at("2020-03-28T00:00:00", berlin));
        QCOMPARE(days[2] - days[1], 23 * 3600.0);
        QCOMPARE(days[3], at("2020-03-31T00:00:00", berlin));
        // A span ending on an edge gets the bin that edge starts.
        const std::vector<double> months =
            VOK_Distribution::dateEdges(at("2021-01-15T00:00:00", berlin),
                                        at("2021-03-01T00:00:00", berlin), Unit::Month, berlin);
        QCOMPARE(months.size(), std::size_t(4));
        QCOMPARE(months.back(), at("2021-04-01T00:00:00", berlin));
        // Years group into no more than MaxYearBins.
        const std::vector<double> years =
            VOK_Distribution::dateEdges(-3e11, 3e11, Unit::Year, QTimeZone::utc());
        QVERIFY(years.size() - 1 <= std::size_t(VOK_Distribution::MaxYearBins));
        QVERIFY(years.front() <= -3e11 && years.back() > 3e11);
    }

    void unitBySpan_data()
    {
        QTest::addColumn<double>("days");
        QTest::addColumn<Unit>("unit");
        QTest::newRow("none") << 0.0 << Unit::Day;
        QTest::newRow("62 days") << 62.0 << Unit::Day;
        QTest::newRow("63 days") << 63.0 << Unit::Month;
        QTest::newRow("3 years") << 3 * 365.25 << Unit::Month;
        QTest::newRow("4 years") << 4 * 365.0 << Unit::Year;
    }
    void unitBySpan()
    {
        QFETCH(double, days);
        QFETCH(Unit, unit);
        QCOMPARE(VOK_Distribution::dateUnit(days * 86400.0), unit);
    }

    // Powers of two: 0 alone, then [1, 2), [2, 4) ...; a size at a power starts its bin.
    void sizeBins_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::newRow("0") << qint64(0) << 0.0 << 1.0;
        QTest::newRow("absent") << qint64(-1) << 0.0 << 1.0;
        QTest::newRow("1") << qint64(1) << 1.0 << 2.0;
        QTest::newRow("3") << qint64(3) << 2.0 << 4.0;
        QTest::newRow("1023") << qint64(1023) << 512.0 << 1024.0;
        QTest::newRow("1024") << qint64(1024) << 1024.0 << 2048.0;
        QTest::newRow("2^40 - 1") << (qint64(1) << 40) - 1 << 549755813888.0 << 1099511627776.0;
        QTest::newRow("2^62") << (qint64(1) << 62) << 4611686018427387904.0
                              << 9223372036854775808.0;
    }
    void sizeBins()
    {
        QFETCH(qint64, size);
        QFETCH(double, from);
        QFETCH(double, to);
        // Beside a record of 0 and one of 2^62 + 1, the whole range.
        VOK_FileList list{dated(0, 0), dated(0, size), dated(0, (qint64(1) << 62) + 1)};
        const Bins b = VOK_Distribution::bin(list, 2);
        QCOMPARE(b.unit, Unit::PowerOfTwo);
        QCOMPARE(b.size(), std::size_t(64));
        const int i = b.binOf(double(size < 0 ? 0 : size));
        QCOMPARE(b.edges[std::size_t(i)], from);
        QCOMPARE(b.edges[std::size_t(i) + 1], to);
        QVERIFY(b.counts[std::size_t(i)] >= 1);
        // 2^62 and 2^62 + 1 share a bin: their total stops at the largest, it does not wrap.
        if (size == qint64(1) << 62)
            QCOMPARE(b.bytes[std::size_t(i)], std::numeric_limits<qint64>::max());
        qint64 total = 0;
        for (const qint64 c : b.counts)
            total += c;
        QCOMPARE(total, qint64(3));
    }

    // Counts and total sizes, beside the edges the span gives; values outside a given span
    // count in its outermost bins.
    void countsAndBytes()
    {
        VOK_FileList list;
        for (const qint64 size : {0, 5, 6, 7, 100, 120, 4000})
            list.push_back(dated(0, size));
        Bins b = VOK_Distribution::bin(list, 2);
        QCOMPARE(b.edges,
                 (std::vector<double>{0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096}));
        QCOMPARE(b.counts, (std::vector<qint64>{1, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0, 1}));
        QCOMPARE(b.bytes[3], qint64(18));
        QCOMPARE(b.bytes[7], qint64(220));
        QCOMPARE(VOK_Distribution::binName(b, 0), QStringLiteral("0 b"));

        b = VOK_Distribution::bin(list, 2, 4, 127);
        QCOMPARE(b.edges, (std::vector<double>{4, 8, 16, 32, 64, 128}));
        QCOMPARE(b.counts, (std::vector<qint64>{4, 0, 0, 0, 3}));

        // Enough records for the pool's threads: the same counts as one at a time.
        VOK_FileList many;
        std::vector<qint64> expected(3, 0);
        for (int i = 0; i < 200000; ++i) {
            const double day = 86400.0 * (i % 3);
            many.push_back(dated(1.6e9 - std::fmod(1.6e9, 86400.0) + day + i % 1000, i));
            ++expected[std::size_t(i % 3)];
        }
        b = VOK_Distribution::bin(many, 1, QTimeZone::utc());
        QCOMPARE(b.unit, Unit::Day);
        QCOMPARE(b.counts, expected);
    }
};

NERID_TEST_MAIN(TestDistribution, QCoreApplication)
#include "tst_distribution.moc"
