#include "tests/PlotFixture.h"
#include "tests/support/TestSupport.h"
#include "view/VOK_PlotColours.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs the snapshot of folder at 400 × 300 on the size axis; the picture, or a null image.
QImage snapshot(const QString& folder, const QStringList& extra = {}, QByteArray* log = nullptr)
{
    QTemporaryDir out;
    const QString png = out.path() + QStringLiteral("/plot.png");
    QProcess nerid;
    nerid.start(QStringLiteral(NERID_BINARY),
                QStringList{"--snapshot", png, "--size", "400x300", "--x-axis", "size"} + extra +
                    QStringList{folder});
    const bool finished = nerid.waitForFinished(60000);
    const QByteArray err = nerid.readAllStandardError();
    if (log)
        *log = err;
    if (!finished || nerid.exitCode() != 0) {
        qWarning() << err;
        return QImage();
    }
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

int grey(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y));
}

bool white(const QImage& image, int x, int y)
{
    return image.pixel(x, y) == qRgb(255, 255, 255);
}

// The darkest pixel of a row between two columns.
int darkest(const QImage& image, int y, int x0, int x1)
{
    int d = 255;
    for (int x = x0; x <= x1; ++x)
        d = std::min(d, grey(image, x, y));
    return d;
}

} // namespace

class TestRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Three entries of 0, 1000 and 2000 bytes: dots at x 110, 245 and 380 and, first name on top,
    // 16, 29 and 42 below the upper edge; uniform dots of radius 15^(1/4) in black at alpha
    // 0.3 / 15^(1/8).
    void dotsAndAxes()
    {
        QTemporaryDir dir;
        NeridTest::makeFile(dir.path(), "a", QByteArray());
        NeridTest::makeFile(dir.path(), "b", QByteArray(1000, 'x'));
        NeridTest::makeFile(dir.path(), "c", QByteArray(2000, 'x'));
        const QImage image = snapshot(dir.path());
        QCOMPARE(image.size(), QSize(400, 300));

        const int dotGrey = qRound(255 * (1 - 0.3 / std::pow(15.0, 0.125)));
        for (const QPoint centre : {QPoint(245, 29), QPoint(380, 42)}) {
            for (const QPoint& px : {centre, centre - QPoint(1, 1)})
                QVERIFY2(std::abs(grey(image, px.x(), px.y()) - dotGrey) <= 12,
                         qPrintable(QStringLiteral("%1,%2: %3")
                                        .arg(px.x())
                                        .arg(px.y())
                                        .arg(grey(image, px.x(), px.y()))));
            QVERIFY(white(image, centre.x() + 3, centre.y()));
            QVERIFY(white(image, centre.x(), centre.y() - 4));
        }
        QVERIFY(grey(image, 110, 16) < 230);
        // Labels in the left column at the heights of their dots.
        QVERIFY(darkest(image, 29, 5, 20) < 235);
        QVERIFY(white(image, 60, 29));

        // The axes: faint lines (0.2 wide) at x = 110 and 15 above the lower edge.
        QVERIFY(std::min(grey(image, 109, 150), grey(image, 110, 150)) < 252);
        QVERIFY(white(image, 107, 150) && white(image, 112, 150));
        QVERIFY(std::min(grey(image, 200, 284), grey(image, 200, 285)) < 252);
        QVERIFY(white(image, 200, 282) && white(image, 200, 288));
        // The value under the pointer, at its leftmost place: the smallest size, bottom right.
        QVERIFY(darkest(image, 293, 360, 395) < 200);
    }

    // --colours: the paper, and the other labels (40 points, so that their strokes have solid
    // pixels) in the scheme's colour; the classic ones light grey on white.
    void colourSchemes_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QColor>("paper");
        QTest::addColumn<QColor>("label");
        const VOK_PlotColours system = VOK_PlotColours::system(QApplication::palette());
        const VOK_PlotColours high = VOK_PlotColours::highContrast();
        QTest::newRow("classic") << "classic" << QColor(Qt::white) << QColor(170, 170, 170);
        QTest::newRow("system") << "system" << system.paper << system.label.toRgb();
        QTest::newRow("high-contrast") << "high-contrast" << high.paper << high.label.toRgb();
    }
    void colourSchemes()
    {
        QFETCH(QString, scheme);
        QFETCH(QColor, paper);
        QFETCH(QColor, label);
        QTemporaryDir dir;
        NeridTest::makeFile(dir.path(), "lll", QByteArray());
        NeridTest::makeFile(dir.path(), "mmm", QByteArray(1000, 'x'));
        const QImage image = snapshot(dir.path(), {"--colours", scheme, "--label-size", "40"});
        QVERIFY(!image.isNull());
        for (const QPoint at : {QPoint(60, 250), QPoint(300, 250), QPoint(395, 5)})
            QCOMPARE(QColor(image.pixel(at)), paper);
        int solid = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 5; x < 100; ++x) {
                const QRgb p = image.pixel(x, y);
                solid += std::abs(qRed(p) - label.red()) <= 3 &&
                         std::abs(qGreen(p) - label.green()) <= 3 &&
                         std::abs(qBlue(p) - label.blue()) <= 3;
            }
        QVERIFY2(solid >= 20, qPrintable(QString::number(solid)));
        if (scheme == QLatin1String("high-contrast"))
            QVERIFY(VOK_contrastRatio(label, paper) >= 4.5);
    }

    // Thirty entries in a plot 415 high seen 300 high from its top: the entry at sorted place
    // 21 lies in the bottom strip and is covered, the one at 20 just above it is not.
    void bottomStripCovers()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 30; ++i)
            NeridTest::makeFile(dir.path(), QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')),
                                QByteArray(100 * i, 'x'));
        const QImage image = snapshot(dir.path());
        QVERIFY(!image.isNull());
        // y of place i: 415 - (13 i + 16) up, i.e. 13 i + 16 down from the top.
        // x of place i: 110 + 270 i / 29.
        QVERIFY(grey(image, 296, 276) < 235);
        QVERIFY(darkest(image, 276, 5, 30) < 200);
        for (int x = 0; x < 340; ++x)
            QVERIFY2(white(image, x, 289) || (x >= 108 && x <= 112),
                     qPrintable(QString::number(x)));
    }

    void emptyFolder()
    {
        QTemporaryDir dir;
        const QImage image = snapshot(dir.path());
        QVERIFY(!image.isNull());
        // "Drag your folder here" centred, its lower edge 5 above the middle; nothing else.
        int dark = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                if (!white(image, x, y)) {
                    QVERIFY2(y >= 128 && y <= 146 && x >= 140 && x <= 260,
                             qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                    dark += grey(image, x, y) < 128;
                }
        QVERIFY(dark > 20);
    }

    // Labels in the column left of the axis at 110: every name cut to 100 wide in the middle,
    // the nearest one whole and in black, running on into the plot; without all names only
    // the nearest has a label.
    void labels_data()
    {
        QTest::addColumn<bool>("allNames");
        QTest::newRow("all names") << true;
        QTest::newRow("nearest only") << false;
    }
    void labels()
    {
        QFETCH(bool, allNames);
        resetPlotGlobals();
        PlotFixture p(500, 300);
        const QString longName =
            QStringLiteral("a-very-long-name-that-does-not-fit-the-column.txt");
        p.add(QStringLiteral("1-") + longName, 10);
        const VOK_FilePtr nearest = p.add(QStringLiteral("2-") + longName, 20);
        p.add(QStringLiteral("3-") + longName, 30);
        p.doc.setXValueIndex(2);
        p.doc.setDrawAllNames(allNames ? Qt::Checked : Qt::Unchecked);
        p.doc.setXandY();
        nearest->setNearest(1);
        p.view->setNearestIndex(1);
        const QImage image = p.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Rows 16, 29 and 42 below the top; the axis at 110.
        for (const int row : {16, 42}) {
            QCOMPARE(darkest(image, row, 5, 104) < 230, allNames);
            QCOMPARE(darkest(image, row, 106, 107), 255);
            QCOMPARE(darkest(image, row, 114, 300), 255);
        }
        // The nearest label: black, past the axis.
        QVERIFY(darkest(image, 29, 5, 104) < 80);
        QVERIFY(darkest(image, 29, 120, 280) < 80);
        // Its size at the bottom left: "filesize: 20 b".
        QVERIFY(darkest(image, 293, 5, 60) < 200);
        nearest->setNearest(0);
    }

    // 30 names at label size 40 in a plot 300 high: --scroll bottom draws the last name and its
    // dot (the largest entry, at the right end, in the lowest row), the top does not; the plot's
    // logical height is the one laid out.
    void labelSizeAndScroll()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 30; ++i)
            NeridTest::makeFile(dir.path(), QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')),
                                QByteArray(i * 100, 'x'));
        QByteArray log;
        const QImage bottom =
            snapshot(dir.path(), {"--label-size", "40", "--scroll", "bottom"}, &log);
        QVERIFY(!bottom.isNull());
        const QImage top = snapshot(dir.path(), {"--label-size", "40", "--scroll", "top"});
        QVERIFY(!top.isNull());
        // The largest entry's dot in the lowest row, its name in the label column.
        const auto darkestIn = [](const QImage& image, int x0, int x1, int y0, int y1) {
            int d = 255;
            for (int y = y0; y <= y1; ++y)
                d = std::min(d, darkest(image, y, x0, x1));
            return d;
        };
        QVERIFY(darkestIn(bottom, 375, 385, 250, 280) < 230);
        QCOMPARE(darkestIn(top, 375, 385, 250, 280), 255);
        QVERIFY(darkestIn(bottom, 5, 60, 245, 280) < 200);
        // 30 × 41 + 25 = 1255 high, above the 300 of the window.
        QVERIFY(log.contains("height1: 1255.000000"));
        const QList<QByteArray> lines = log.split('\n');
        QByteArray lastHeight2;
        for (const QByteArray& line : lines)
            if (line.contains("height2: "))
                lastHeight2 = line;
        QVERIFY2(lastHeight2.endsWith("height2: 1255.000000"), lastHeight2.constData());
        // Half way down: neither end.
        const QImage half = snapshot(dir.path(), {"--label-size", "40", "--scroll", "0.5"});
        QVERIFY(half != top && half != bottom);
    }

    void badCommandLines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no folder") << QStringList{"--snapshot", "out.png"};
        QTest::newRow("no file") << QStringList{"--snapshot"};
        QTest::newRow("size") << QStringList{"--snapshot", "out.png", "--size", "0x5", "."};
        QTest::newRow("size text") << QStringList{"--snapshot", "out.png", "--size", "9x9x", "."};
        QTest::newRow("axis") << QStringList{"--snapshot", "out.png", "--x-axis", "name", "."};
        QTest::newRow("dots") << QStringList{"--snapshot", "out.png", "--dot-size", "big", "."};
        QTest::newRow("unknown") << QStringList{"--snapshot", "out.png", "--colour", "."};
        QTest::newRow("label size 0")
            << QStringList{"--snapshot", "out.png", "--label-size", "0", "."};
        QTest::newRow("label size 500")
            << QStringList{"--snapshot", "out.png", "--label-size", "500", "."};
        QTest::newRow("height zoom")
            << QStringList{"--snapshot", "out.png", "--height-zoom", "5", "."};
        QTest::newRow("scroll") << QStringList{"--snapshot", "out.png", "--scroll", "middle", "."};
        QTest::newRow("scroll 1.5") << QStringList{"--snapshot", "out.png", "--scroll", "1.5", "."};
        QTest::newRow("two folders") << QStringList{"--snapshot", "out.png", ".", ".."};
    }
    void badCommandLines()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        QProcess nerid;
        nerid.setWorkingDirectory(dir.path());
        nerid.start(QStringLiteral(NERID_BINARY), arguments);
        QVERIFY(nerid.waitForFinished(60000));
        QCOMPARE(nerid.exitStatus(), QProcess::NormalExit);
        QCOMPARE(nerid.exitCode(), 2);
        QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/out.png")));
        QVERIFY(nerid.readAllStandardError().contains("usage: nerid --snapshot"));
    }

    // A folder that cannot be read fails, draws nothing and says why in one line; so does a
    // file that cannot be written.
    void unreadableAndUnwritable()
    {
        QTemporaryDir dir;
        const QString gone = dir.path() + QStringLiteral("/gone");
        QProcess why;
        why.start(QStringLiteral(NERID_BINARY),
                  {"--snapshot", dir.path() + QStringLiteral("/out.png"), gone});
        QVERIFY(why.waitForFinished(60000));
        QCOMPARE(why.exitCode(), 1);
        QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/out.png")));
        const QByteArray message =
            "nerid: cannot read " + QFile::encodeName(gone) + ": No such file or directory\n";
        const QByteArray said = why.readAllStandardError();
        QVERIFY2(said.contains(message), said.constData());
        QCOMPARE(said.count("nerid: "), 1);
        QProcess nerid;
        nerid.start(QStringLiteral(NERID_BINARY),
                    {"--snapshot", dir.path() + QStringLiteral("/no/such/out.png"), dir.path()});
        QVERIFY(nerid.waitForFinished(60000));
        QCOMPARE(nerid.exitCode(), 1);
    }

    // At a device pixel ratio of 2 the picture has twice the pixels and the lines and dots are
    // drawn at that resolution, not enlarged.
    void sharpAtTwice()
    {
        QTemporaryDir dir;
        NeridTest::makeFile(dir.path(), "a", QByteArray());
        NeridTest::makeFile(dir.path(), "b", QByteArray(1000, 'x'));
        NeridTest::makeFile(dir.path(), "c", QByteArray(2000, 'x'));
        const QImage image = snapshot(dir.path(), {"--scale", "2"});
        QCOMPARE(image.size(), QSize(800, 600));
        // Dot b: radius 3.94 device pixels around (490, 58).
        QVERIFY(grey(image, 490, 58) < 230);
        QVERIFY(grey(image, 492, 58) < 230);
        QVERIFY(white(image, 495, 58));
        // The horizontal axis, 0.4 device pixels wide at device row 570.
        QVERIFY(std::min(grey(image, 400, 569), grey(image, 400, 570)) < 252);
        QVERIFY(white(image, 400, 567) && white(image, 400, 572));
    }
};

NERID_TEST_MAIN(TestRender, QApplication)
#include "tst_render.moc"
