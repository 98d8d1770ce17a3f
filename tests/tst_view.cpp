/*
 * Checks the plot view from its colours, dot sizes and texts up to scrolling, layout and
 * repainting. Many cases build a PlotFixture, add records, let the document lay them out with
 * setXandY and read the result from the view; processEvents in between lets pending resizes and
 * paints happen. One case replaces the document by a source that only records the commands it
 * gets. The painting cases compare paintRegion, which may use a cached layer, pixel by pixel with
 * drawPlot, which paints everything. Label size, axis position and colour scheme are globals
 * shared by all cases, so they have to be put back between them.
 */
#include "tests/PlotFixture.h"
#include "tests/support/TestSupport.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "view/VOK_PlotColours.h"
#include "view/VOK_PlotDataSource.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <cmath>

namespace {

// The default tolerance is a little more than one step of an 8-bit colour channel (1/255 is about
// 0.0039), so rounding by a single step passes. A NaN fails, as its comparison is false.
bool near(double a, double b, double tolerance = 0.004)
{
    return std::fabs(a - b) <= tolerance;
}

// A plot of n records whose height is n × 13 + 25 at the default label size.
void fill(PlotFixture& p, int n)
{
    // Padding to five digits makes name order the same as index order: r00002 comes before r00010,
    // while r2 would come after r10.
    for (int i = 0; i < n; ++i)
        p.add(QStringLiteral("r%1").arg(i, 5, 10, QLatin1Char('0')));
}

// n records "r00000" ... read by the document's scanner, so that filters find them.
void fillScanned(PlotFixture& p, int n)
{
    // The result of a scan, built by hand: first the records go into the store, then the list is
    // made from the store, then the document's representation takes it over.
    VOK_ScanResult r;
    r.dir = QStringLiteral("/plot");
    r.store = std::make_shared<VOK_FileStore>();
    for (int i = 0; i < n; ++i) {
        const QByteArray path = "/plot/r" + QByteArray::number(i).rightJustified(5, '0');
        r.store->append().assignPath(path.constData(), std::size_t(path.size()), 6);
    }
    r.files = VOK_FileStore::list(r.store);
    p.doc.dataRepresentation()->adopt(std::move(r));
    // r has been moved from by now, so the list is read back from the representation that adopted
    // it.
    p.doc.objects() = p.doc.dataRepresentation()->fileArray();
}

// A data source of records placed by hand: what the view reads of it, and the commands it
// receives, in order.
struct FakeSource : VOK_PlotDataSource
{
    VOK_FileList files;
    // Holds positions in files, so the two are set together: one record goes with {0}.
    std::vector<std::uint32_t> order;
    QString search;
    QString folder;
    QStringList calls;

    VOK_FileList& objects() override { return files; }
    bool drawAllNames() const override { return true; }
    float fontFactor() const override { return 1.0f; }
    float dotZoom() const override { return 1.0f; }
    bool flipX() const override { return false; }
    // Axis 2 shows sizes. With the extremes 0 and 2048 below, the middle of the pointer's range
    // reads 1024 bytes.
    int selectedX() const override { return 2; }
    float minXinData() const override { return 0.0f; }
    float maxXinData() const override { return 2048.0f; }
    const std::vector<std::uint32_t>& nameOrder() const override { return order; }
    float maxDrawingSize() const override { return 1.0f; }
    quint64 listGeneration() const override { return 1; }
    bool selectionFilter() const override { return false; }
    QString searchText() const override { return search; }
    bool isLoading() const override { return false; }
    const QString& dir() const override { return folder; }
    // The commands from here on only note their names and change nothing. The view therefore gets
    // no layout or selection in return, and a case can compare the exact sequence of calls.
    void setXandY(bool) override { calls << QStringLiteral("setXandY"); }
    void setLastScollPoint(QPointF) override { calls << QStringLiteral("setLastScollPoint"); }
    void resetSelection() override { calls << QStringLiteral("resetSelection"); }
    void resetSelectionFilter() override { calls << QStringLiteral("resetSelectionFilter"); }
    void selectionByRect(const QRectF&) override { calls << QStringLiteral("selectionByRect"); }
    void selectAll() override { calls << QStringLiteral("selectAll"); }
    void openFiles() override { calls << QStringLiteral("openFiles"); }
    void copy() override { calls << QStringLiteral("copy"); }
    void showInFileManager() override { calls << QStringLiteral("showInFileManager"); }
    // The index is noted too, so that a case sees which record was reported.
    void updateInfoPanel(int index) override { calls << QStringLiteral("info %1").arg(index); }
    void loadDroppedFolder(const QByteArray&) override { calls << QStringLiteral("drop"); }
};

} // namespace

class TestView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row. Without it the
    // label size 1.5 of one zoomSlider row, for example, would still hold in the layouts of later
    // cases.
    void init() { resetPlotGlobals(); }

    void creation()
    {
        // The capture has to exist before the view, because the line checked first is written
        // while the view is constructed.
        Log::Capture log;
        VOK_KelView view;
        QCOMPARE(log.lines().value(0), QStringLiteral("init KelView "));
        QVERIFY(view.setNearest());
        QVERIFY(!view.copy() && !view.locked() && !view.selection() && !view.moveYAxis());
        QVERIFY(view.mouseOverKEL());
        QCOMPARE(view.magnet(), 0.0);
        QCOMPARE(view.lastMove(), 0.0);
        QCOMPARE(view.lastbounds(), QRectF());
        QCOMPARE(view.labelOpacity(), 0.15f);
        QCOMPARE(view.renderTimer(), nullptr);
        // Ordinary and highlighted names may be shortened in the middle; the name nearest to the
        // pointer is not shortened.
        QCOMPARE(view.attribsDict().lineBreakMode, Qt::ElideMiddle);
        QCOMPARE(view.attribsDictHighlighted().lineBreakMode, Qt::ElideMiddle);
        QCOMPARE(view.attribsDictNearest().lineBreakMode, Qt::ElideNone);
        QVERIFY(!view.attribsDict().color.has_value());
        QCOMPARE(*view.attribsDictXAxisLabels().color, QColor::fromRgbF(0, 0, 0, 0.5f));
        // Fonts at the given sizes, a point being a pixel: a 12-point label fits its line.
        QCOMPARE(QFontInfo(*view.attribsDict().font).pixelSize(), 12);
        QCOMPARE(QFontInfo(*view.attribsDictXAxisLabels().font).pixelSize(), 9);
    }

    // The table starts with four fixed values. From index 4 on, the expected values follow
    // exp(-(i/35)^4): index 20 gives exp(-0.107), about 0.9, index 35 gives exp(-1), and index 50
    // gives exp(-4.16), about 0.016.
    void gauss()
    {
        VOK_KelView view;
        const std::vector<float>& g = view.gauss();
        QCOMPARE(g.size(), std::size_t(69));
        QCOMPARE(g[0], 0.0f);
        QCOMPARE(g[1], 0.0001f);
        QCOMPARE(g[2], 0.05f);
        QCOMPARE(g[3], 0.1f);
        QVERIFY(g[4] < 1.0f && near(g[4], 1 - 1.7e-4, 1e-5));
        QVERIFY(near(g[20], 0.9, 0.01));
        QCOMPARE(g[35], float(std::exp(-1.0)));
        QVERIFY(near(g[50], 1.6e-2, 1e-3));
        QVERIFY(near(g[60], 1.8e-4, 2e-5));
        QVERIFY(near(g[68], 6.5e-7, 1e-7));
        // The table ends with the first value below 0.000001: by the formula index 67 is still
        // about 1.5e-6, and index 68 is 6.5e-7. Index 0 is exempt because its value is exactly 0.
        for (std::size_t i = 0; i + 1 < g.size(); ++i)
            QVERIFY2(double(g[i]) >= 0.000001 || i == 0, qPrintable(QString::number(i)));
        QVERIFY(double(g[68]) < 0.000001);
    }

    // A selected or nearest dot has a fixed colour in these rows, while the opacity of a plain dot
    // depends on its size. Its label stays the same grey at each size.
    void colours_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("nearest");
        QTest::addColumn<float>("drawingSize");
        QTest::addColumn<QColor>("dot");
        QTest::addColumn<QColor>("label");
        const QColor grey = QColor::fromRgbF(2 / 3.0f, 2 / 3.0f, 2 / 3.0f);
        QTest::newRow("selected") << true << false << 15.0f << QColor::fromHsvF(0.6, 1, 0.3, 0.4)
                                  << QColor::fromHsvF(0.6, 0.5, 0.5, 1);
        QTest::newRow("nearest") << false << true << 15.0f << QColor::fromRgbF(0, 0, 0, 0.5)
                                 << QColor(Qt::black);
        QTest::newRow("both") << true << true << 15.0f << QColor::fromHsvF(0.6, 1, 0.3, 0.6)
                              << QColor::fromHsvF(0.6, 1, 0.2, 1);
        QTest::newRow("plain, 1") << false << false << 1.0f << QColor::fromRgbF(0, 0, 0, 0.3)
                                  << grey;
        // Bigger dots are fainter, but only slowly: 256 times the size halves the opacity, from
        // 0.3 to 0.15.
        QTest::newRow("plain, 256")
            << false << false << 256.0f << QColor::fromRgbF(0, 0, 0, 0.15) << grey;
        // 0.3 / 0 is unbounded and counts as 1.
        QTest::newRow("plain, 0") << false << false << 0.0f << QColor::fromRgbF(0, 0, 0, 1) << grey;
    }
    void colours()
    {
        QFETCH(bool, selected);
        QFETCH(bool, nearest);
        QFETCH(float, drawingSize);
        QFETCH(QColor, dot);
        QFETCH(QColor, label);
        VOK_KelView view;
        const VOK_FilePtr f = VOK_File::create();
        f->setSelected(selected);
        f->setNearest(nearest);
        f->setDrawingSize(drawingSize);
        // Compared channel by channel, since QColor's own equality also compares the colour model,
        // and a colour given as HSV would differ from the same colour given as RGB.
        const QColor d = view.getColorForDot(*f), l = view.getColorForName(*f);
        QVERIFY2(near(d.redF(), dot.redF()) && near(d.greenF(), dot.greenF()) &&
                     near(d.blueF(), dot.blueF()) && near(d.alphaF(), dot.alphaF()),
                 qPrintable(d.name(QColor::HexArgb)));
        QVERIFY2(near(l.redF(), label.redF()) && near(l.greenF(), label.greenF()) &&
                     near(l.blueF(), label.blueF()) && near(l.alphaF(), label.alphaF()),
                 qPrintable(l.name(QColor::HexArgb)));
    }

    // The radius is the fourth root of the drawing size times the dot zoom, and the square lies
    // centred on the record. Size 16 at zoom 2 gives 2 × 2 = 4, so around (200, 300) it starts at
    // (196, 296) and is 8 wide.
    void dotRect_data()
    {
        QTest::addColumn<float>("drawingSize");
        QTest::addColumn<int>("zoomIndex");
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("size 1") << 1.0f << 2 << QRectF(199, 299, 2, 2);
        QTest::newRow("size 16, zoom 2") << 16.0f << 4 << QRectF(196, 296, 8, 8);
        // Size 0 would give a dot of no extent; it counts as 0.5, which at zoom 0.5 leaves a
        // radius of about 0.42.
        const float r = float(std::pow(0.5, 0.25) * 0.5);
        QTest::newRow("size 0, zoom 0.5")
            << 0.0f << 1 << QRectF(200 - r, 300 - r, float(2 * double(r)), float(2 * double(r)));
    }
    void dotRect()
    {
        QFETCH(float, drawingSize);
        QFETCH(int, zoomIndex);
        QFETCH(QRectF, rect);
        // Declared before the view, so the view, which reads the dot zoom from it, is destroyed
        // first.
        VOK_NeridController doc;
        doc.setDotZoom(zoomIndex);
        VOK_KelView view;
        view.setDataSource(&doc);
        const VOK_FilePtr f = VOK_File::create();
        f->setX(200);
        f->setY(300);
        f->setDrawingSize(drawingSize);
        QCOMPARE(view.makeDotRect(*f), rect);
    }

    // A larger unit starts only above 1024 of the smaller one, and fractions are cut, not rounded:
    // 1024 stays "1024 b", 1536 is 1.5 k and reads "1 k", and one byte short of 2 GiB reads "1 G".
    // Negative values stay in bytes.
    void sizeAsString_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 b";
        QTest::newRow("1024") << qint64(1024) << "1024 b";
        QTest::newRow("1536") << qint64(1536) << "1 k";
        QTest::newRow("2^20") << qint64(1048576) << "1024 k";
        QTest::newRow("2^30") << qint64(1073741824) << "1024 M";
        QTest::newRow("2^31-1") << qint64(2147483647) << "1 G";
        QTest::newRow("-5") << qint64(-5) << "-5 b";
        QTest::newRow("10 GiB") << (qint64(10) << 30) + 1 << "10 G";
    }
    void sizeAsString()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(VOK_KelView::sizeAsString(bytes), text);
    }

    // A filter that hides every entry says so instead of asking for a folder.
    void emptyText()
    {
        PlotFixture p(400, 300);
        QCOMPARE(p.view->emptyText(), QStringLiteral("Drag your folder here"));
        // The fixture has no records at any point, so the list is just as empty before and after.
        // Only the active filter changes the text.
        p.doc.searchFilterString(QStringLiteral("no such name"));
        QVERIFY(p.doc.objects().empty());
        QCOMPARE(p.view->emptyText(), QStringLiteral("No entries match"));
        p.doc.searchFilterString(QString());
        QCOMPARE(p.view->emptyText(), QStringLiteral("Drag your folder here"));
        // Nothing is selected, so this filter leaves nothing either, and it has to count as a
        // filter like the search text does.
        p.doc.filterBySelection();
        QCOMPARE(p.view->emptyText(), QStringLiteral("No entries match"));
        p.doc.resetSelectionFilter();
        QCOMPARE(p.view->emptyText(), QStringLiteral("Drag your folder here"));
    }

    // The drag runs left in x and up in value in y, from (50, 80) to (20, 100). The rectangle is
    // normalised: its origin is the smaller of each coordinate and its width 30 is positive.
    // Without movement it has no size but keeps its place.
    void selectionRect()
    {
        VOK_KelView view;
        view.setDownPoint(QPointF(50, 80));
        view.setCurrentPoint(QPointF(20, 100));
        QCOMPARE(view.selectionRect(), QRectF(20, 80, 30, 20));
        view.setCurrentPoint(QPointF(50, 80));
        QCOMPARE(view.selectionRect(), QRectF(50, 80, 0, 0));
    }

    // A plot 530 wide with the axis at 110: the pointer's range runs from x 110 to 520.
    void valueUnderPointer_data()
    {
        QTest::addColumn<int>("axis");
        QTest::addColumn<qint64>("largest"); // the sizes are 0 and this
        QTest::addColumn<bool>("flipX");
        QTest::addColumn<double>("pointerX");
        QTest::addColumn<QString>("text");
        // The range is 410 wide, so x 315 lies at (315 - 110) / 410 = 0.5, half of 2048. Pointers
        // outside the range count as its nearer end: 20 reads as 0 and 600 as 2048. Flipped, the
        // largest value stands at the axis.
        QTest::newRow("middle") << 2 << qint64(2048) << false << 315.0 << "1024 b";
        QTest::newRow("left of the range") << 2 << qint64(2048) << false << 20.0 << "0 b";
        QTest::newRow("right of the range") << 2 << qint64(2048) << false << 600.0 << "2 k";
        QTest::newRow("flipped, at the axis") << 2 << qint64(2048) << true << 110.0 << "2 k";
        // Not cut to 32 bits.
        QTest::newRow("10 GiB") << 2 << (qint64(10) << 30) << false << 520.0 << "10 G";
        // An axis index without a meaning gives an empty text instead of a number.
        QTest::newRow("no such axis") << 3 << qint64(2048) << false << 315.0 << "";
    }
    void valueUnderPointer()
    {
        QFETCH(int, axis);
        QFETCH(qint64, largest);
        QFETCH(bool, flipX);
        QFETCH(double, pointerX);
        QFETCH(QString, text);
        PlotFixture p(530, 400);
        p.add("a", 0);
        p.add("b", largest);
        p.doc.setXValueIndex(axis);
        p.doc.setFlipX(flipX);
        // Comes after the records, the axis and the flip are set, since the layout and the
        // extremes that the pointer's value is read from depend on them.
        p.doc.setXandY();
        p.view->setMouseCoordinates(QPointF(pointerX, 200));
        QCOMPARE(p.view->valueUnderPointer(), text);
    }

    void dateUnderPointer()
    {
        PlotFixture p(530, 400);
        p.add("a", 0, 0, 1.6e9);
        p.add("b", 0, 0, 1.6e9 + 86400 * 20);
        p.doc.setXValueIndex(1);
        p.doc.setXandY();
        // x 520 is the right end of the range, so the value is the later of the two dates. The
        // expected text goes through the same formatter and uses the document's own maximum, so
        // the case does not depend on how a date is written.
        p.view->setMouseCoordinates(QPointF(520, 200));
        QCOMPARE(p.view->valueUnderPointer(), VOK_File::dateText(double(p.doc.maxXinData())));
    }

    // A plot 2000 high through a clip view 400 high.
    void keepAndRestoreScroll_data()
    {
        // Positions are lower edges, counted upwards from the bottom of the plot. What is kept is
        // the edge as a fraction of the plot's height: 1600 of 2000 is 0.8, which in a plot 3000
        // high is restored to 2400.
        QTest::addColumn<float>("lowerEdge");
        QTest::addColumn<float>("kept");
        QTest::addColumn<float>("restoredEdge"); // after the plot grew to 3000
        QTest::newRow("middle") << 1000.0f << 0.5f << 1500.0f;
        // At the very bottom: kept as 0, restored to the top.
        QTest::newRow("bottom") << 0.0f << 0.0f << 2600.0f;
        QTest::newRow("top") << 1600.0f << 0.8f << 2400.0f;
    }
    void keepAndRestoreScroll()
    {
        QFETCH(float, lowerEdge);
        QFETCH(float, kept);
        QFETCH(float, restoredEdge);
        PlotFixture p(600, 400);
        p.view->setFrameHeight(2000);
        QApplication::processEvents();
        p.view->scrollPoint(QPointF(0, lowerEdge));
        QCOMPARE(p.view->visibleRect(), QRectF(0, lowerEdge, 600, 400));
        // Captured only from here on, so that the line of keepScrollPosition is the only one
        // expected.
        Log::Capture log;
        p.doc.keepScrollPosition();
        QCOMPARE(p.doc.relScrollPoint(), kept);
        QCOMPARE(log.lines(), QStringList{QStringLiteral("resScrPO: %1").arg(kept, 0, 'f', 6)});
        p.view->setFrameHeight(3000);
        QApplication::processEvents();
        p.doc.restoreScrollPosition();
        QCOMPARE(p.view->visibleRect().y(), double(restoredEdge));
    }

    // A restored point beyond the scrollable range stops at its end.
    void restoreIsConstrained()
    {
        PlotFixture p(600, 400);
        p.view->setFrameHeight(2000);
        QApplication::processEvents();
        // The top of the plot is kept as 1600 / 2000 = 0.8. In the plot of 1000 that would be 800,
        // but a view 400 high can start at 600 at most.
        p.view->scrollPoint(QPointF(0, 1600));
        p.doc.keepScrollPosition();
        p.view->setFrameHeight(1000);
        QApplication::processEvents();
        p.doc.restoreScrollPosition();
        QCOMPARE(p.view->visibleRect(), QRectF(0, 600, 600, 400));
    }

    void updateDisplay_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("line");
        QTest::addColumn<float>("lowerEdge");
        // Ten records need 10 × 13 + 25 = 155 points, less than the view's 400, so there is
        // nothing to scroll.
        QTest::newRow("short plot") << 10 << "x: 0, y:0" << 0.0f;
        // 100 × 13 + 25 = 1325 high: the top of it.
        QTest::newRow("tall plot") << 100 << "x: 0, y:925" << 925.0f;
    }
    void updateDisplay()
    {
        QFETCH(int, records);
        QFETCH(QString, line);
        QFETCH(float, lowerEdge);
        PlotFixture p(600, 400);
        fill(p, records);
        p.doc.setXandY();
        QApplication::processEvents();
        // Starting at the bottom makes the jump of the tall plot to its top visible.
        p.view->scrollPoint(QPointF(0, 0));
        Log::Capture log;
        p.doc.updateDisplay();
        QCOMPARE(log.lines(), (QStringList{"-function: updateDisplay", line}));
        QCOMPARE(p.view->visibleRect().y(), double(lowerEdge));

        // A document for which no window was made: the call must get by without a view and logs
        // the same two lines.
        VOK_NeridController bare;
        Log::Capture log2;
        bare.updateDisplay();
        QCOMPARE(log2.lines(), (QStringList{"-function: updateDisplay", "x: 0, y:0"}));
    }

    // V = 435, 100 records: the fitting size is 3.0, the factor 0.25.
    void zoomSlider_data()
    {
        QTest::addColumn<float>("highlight");
        QTest::addColumn<float>("factor");
        QTest::addColumn<float>("slider"); // -1: untouched
        // Factor 0.1 makes the labels 12 × 0.1 = 1.2, smaller than the fitting 3.0, so the slider
        // is moved to 3.0 / 12 = 0.25. In the next two rows the labels are 3.0 and 18, and the
        // slider is left alone.
        QTest::newRow("below the fitting size") << 12.0f << 0.1f << 0.25f;
        QTest::newRow("at the fitting size") << 12.0f << 0.25f << -1.0f;
        QTest::newRow("above it") << 12.0f << 1.5f << -1.0f;
        QTest::newRow("highlight 1.5") << 1.5f << 0.5f << float(2.0f / 1.5f);
    }
    void zoomSlider()
    {
        QFETCH(float, highlight);
        QFETCH(float, factor);
        QFETCH(float, slider);
        PlotFixture p(600, 435);
        fill(p, 100);
        VOK_highlightFontSize = highlight;
        p.doc.setXandY();
        QApplication::processEvents();
        p.view->scrollPoint(QPointF(0, 0));
        // A value that no row expects, so that an untouched slider can be told from one set by the
        // zoom.
        p.doc.setHeightSliderValue(0.77f);
        Log::Capture log;
        p.doc.zoomY(factor);
        QCOMPARE(log.lines().value(0), QStringLiteral("zoom factor: %1").arg(factor, 0, 'f', 6));
        QVERIFY(log.indexOf("resScrPO: 0.000000") > 0);
        // The document keeps the factor it was given even where the slider is moved to another
        // value.
        QCOMPARE(p.doc.fontFactor(), factor);
        QCOMPARE(p.doc.heightSliderValue(), slider < 0 ? 0.77f : slider);
        // Laid out with the factor passed, scrolled to the top.
        const float L = highlight * factor + 1.0f;
        // A row is the label size plus 1, and the plot is never lower than its view. Factor 1.5
        // gives rows of 19 and 100 × 19 + 25 = 1925; factor 0.1 gives rows of 2.2 and 245, which
        // is raised to 435.
        QCOMPARE(p.view->frameHeight(),
                 std::max(435.0f, std::ceil(float(double(100.0f * L) + 25.0))));
        QCOMPARE(p.view->visibleRect().y(), double(p.view->frameHeight() - 435.0f));
    }

    // New bounds lay the records out in the resize, before any paint; the paint never lays out.
    // A plot that only filled its clip view follows it as the window shrinks and grows.
    void resizeRelaysOutOnNewBounds()
    {
        PlotFixture p(600, 400);
        fill(p, 10);
        Log::Capture log;
        // Counts the layouts so far by the line that each of them logs, so that the case can tell
        // a paint from a layout.
        const auto layouts = [&log] {
            const QStringList lines = log.lines();
            return int(std::count_if(lines.begin(), lines.end(), [](const QString& l) {
                return l.startsWith(QLatin1String("height1: "));
            }));
        };
        p.doc.setXandY();
        QCOMPARE(layouts(), 1);
        QCOMPARE(p.view->lastbounds(), QRectF(0, 0, 600, 400));
        // Two paints in a row with unchanged bounds must leave the count as it is.
        p.view->grab();
        p.view->grab();
        QCOMPARE(layouts(), 1);
        // The first record hangs from the top edge, 16 points below it. This is why a plot that
        // only fills its view has to be laid out again when the height changes.
        QCOMPARE(p.doc.objects()[0]->y(), 400.0f - 16.0f);

        p.scroll.resize(500, 300);
        QApplication::processEvents();
        QCOMPARE(p.view->bounds(), QRectF(0, 0, 500, 300));
        QCOMPARE(layouts(), 2);
        QCOMPARE(p.doc.objects()[0]->y(), 300.0f - 16.0f);
        p.view->grab();
        QCOMPARE(layouts(), 2);

        // A taller viewport over a plot taller still: the bounds stay, no layout.
        fill(p, 100);
        p.doc.setXandY();
        QCOMPARE(layouts(), 3);
        // At 13 points each, a hundred more records are higher than both 300 and 320, so the
        // plot's height does not follow the viewport here.
        p.scroll.resize(500, 320);
        QApplication::processEvents();
        QCOMPARE(layouts(), 3);

        // An empty list is not laid out.
        p.doc.objects().clear();
        // The new width does change the bounds, so with records in the list this resize would lay
        // them out.
        p.scroll.resize(520, 300);
        QApplication::processEvents();
        p.view->grab();
        QCOMPARE(layouts(), 3);
    }

    // The view on a source of its own: it draws the source's records where they stand, reads
    // the value under the pointer from its extremes, marks and reports the nearest dot, and its
    // keys, clicks and resizes reach the source as commands.
    void fakeSource()
    {
        // Declared before the scroll view, so it outlives the view that reads from it.
        FakeSource source;
        VOK_FilePtr dot = VOK_File::create();
        dot->setName(QStringLiteral("only"));
        // x 315 is the middle between the axis at 110 and the right end at 520. y and orig_y are
        // equal, so the dot starts at rest.
        dot->setX(315);
        dot->setY(200);
        dot->setOrig_y(200);
        dot->setDrawingSize(1);
        source.files = {dot};
        source.order = {0};
        VOK_ScrollView scroll;
        // The window is laid out and gets its events as if shown, but does not appear on the
        // screen.
        scroll.setAttribute(Qt::WA_DontShowOnScreen);
        auto* view = new VOK_KelView;
        scroll.setWidget(view);
        scroll.resize(530, 400);
        scroll.show();
        QApplication::processEvents();
        view->setDataSource(&source);

        // Its dot, darker than the plot's white, and no layout asked for by the paint.
        const QImage image = view->grab().toImage();
        QVERIFY(qGray(image.pixel(315, 200)) < 250);
        QVERIFY(source.calls.isEmpty());
        view->setMouseCoordinates(QPointF(315, 210));
        QCOMPARE(view->valueUnderPointer(), QStringLiteral("1024 b"));

        view->setMouseOverKEL(true);
        // The pointer counts as moved just now, and move() is called directly, so the case does
        // not wait for a timer.
        view->setLastMove(VOK_KelView::secondsSince1970());
        view->move();
        QVERIFY(dot->nearest());
        QCOMPARE(source.calls, QStringList{QStringLiteral("info 0")});

        // Cleared so that the next comparison covers only the key, the double click and the
        // resize. As the list is compared whole, it also shows that none of the three sends a
        // further command.
        source.calls.clear();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Escape);
        QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(315, 200));
        scroll.resize(500, 400);
        QApplication::processEvents();
        QCOMPARE(source.calls, (QStringList{"resetSelectionFilter", "openFiles", "setXandY"}));

        // With no records left, a search text in the source is enough to make the view speak of a
        // filter.
        source.files.clear();
        source.search = QStringLiteral("x");
        QCOMPARE(view->emptyText(), QStringLiteral("No entries match"));
        view->setDataSource(nullptr);
    }

    // An animation frame repaints only the rows that changed and the bottom strip; what it
    // paints there over the last picture comes out, pixel for pixel, as the whole pass.
    void framePaintsWhatChanged_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }
    void framePaintsWhatChanged()
    {
        QFETCH(double, ratio);
        PlotFixture p(600, 400);
        fill(p, 300);
        p.doc.setXandY();
        p.doc.topScrollPosition();
        // With a magnet above 0 the pointer pushes dots off their rest, so there is movement to
        // repaint.
        p.view->setMagnet(0.05f);
        p.view->setMouseOverKEL(true);
        const auto whole = [&] {
            QImage image(int(600 * ratio), int(400 * ratio), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            QPainter painter(&image);
            p.view->drawPlot(painter);
            return image;
        };
        // The first picture is complete; after that only the reported regions are painted over it.
        // A changed spot missing from a region would keep its old pixels and fail the comparison
        // of that frame.
        QImage kept = whole();
        double y = p.view->visibleRect().y() + 300;
        int partial = 0;
        // The pointer starts 300 above the lower edge and goes down 5 a frame for 30 frames,
        // ending 150 above it, so it stays within the visible 400.
        for (int frame = 0; frame < 60; ++frame) {
            // Down the plot, then resting: the dots settle back.
            if (frame < 30)
                y -= 5;
            p.view->setMouseCoordinates(QPointF(300, y));
            p.view->setLastMove(VOK_KelView::secondsSince1970());
            p.view->move();
            const QRegion dirty = p.view->lastFrameRegion();
            // The rectangles of a QRegion do not overlap, so the sum of their areas is the area of
            // the region.
            int area = 0;
            for (const QRect& r : dirty)
                area += r.width() * r.height();
            if (area < 600 * 400)
                ++partial;
            {
                // The block ends the painter before the picture is compared.
                QPainter painter(&kept);
                painter.setClipRegion(dirty);
                p.view->paintRegion(painter, dirty);
            }
            QVERIFY2(kept == whole(), qPrintable(QStringLiteral("frame %1").arg(frame)));
        }
        // Guards the comparison above: repainting everything in each frame would also give equal
        // pixels, so nearly all of the 60 frames must cover less than the whole view.
        QVERIFY(partial > 50);
        // The layer of what does not follow the pointer was drawn once and served every frame.
        QCOMPARE(p.view->staticLayerDraws(), 1);
    }

    // The static layer after a change: painted whole through the layer, the view comes out as
    // the whole pass paints it, and the layer is drawn again exactly when what it holds changed.
    void staticLayerFollowsChanges_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("redrawn");
        // Each change runs at both ratios. The rows expecting no redraw change nothing or only
        // move the animation on; what follows the pointer is not part of the layer.
        for (const double ratio : {1.0, 2.0}) {
            const auto row = [&](const char* change, bool redrawn) {
                QTest::addRow("%s %gx", change, ratio)
                    << ratio << QString::fromLatin1(change) << redrawn;
            };
            row("none", false);
            row("pointer rests", false);
            row("scroll", true);
            row("resize", true);
            row("ratio", true);
            row("select all", true);
            row("deselect one", true);
            row("filter", true);
            row("axis", true);
            row("label size", true);
            row("dot zoom", true);
            row("all names off", true);
            row("colours", true);
            row("distribution", true);
        }
    }
    void staticLayerFollowsChanges()
    {
        QFETCH(double, ratio);
        QFETCH(QString, change);
        QFETCH(bool, redrawn);
        resetPlotGlobals();
        PlotFixture p(600, 400);
        fillScanned(p, 300);
        p.doc.setDrawingParameters();
        p.doc.topScrollPosition();
        // 300 records make a plot of 3925 points, so 1000 lies well inside it, with rows above and
        // below the visible part.
        p.view->scrollPoint(p.view->constrainScrollPoint(QPointF(0, 1000)));
        p.view->setMagnet(0.05f);
        p.view->setMouseOverKEL(true);
        const auto image = [&](double r) {
            QImage i(int(p.view->width() * r), int(p.view->height() * r),
                     QImage::Format_ARGB32_Premultiplied);
            i.setDevicePixelRatio(r);
            // Black stands out against the plot's white background, so a part that one way of
            // painting leaves out shows up in the comparison.
            i.fill(Qt::black);
            return i;
        };
        const auto whole = [&](double r) {
            QImage i = image(r);
            QPainter painter(&i);
            p.view->drawPlot(painter);
            return i;
        };
        // Painted in two parts, as two exposures: the first draws the layer when it is stale.
        const auto cached = [&](double r) {
            QImage i = image(r);
            QPainter painter(&i);
            const QRect all = p.view->rect();
            const QRect upper(0, 0, all.width(), all.height() / 2);
            // Neither part covers the view alone, so this does not count as exposing all of it,
            // which is checked separately further down.
            p.view->paintRegion(painter, upper);
            p.view->paintRegion(painter, QRegion(all) - upper);
            return i;
        };
        // Some dots pushed off their rest, one marked nearest.
        const double mid = p.view->visibleRect().y() + 200;
        for (int frame = 0; frame < 8; ++frame) {
            p.view->setMouseCoordinates(QPointF(300, mid - 4 * frame));
            p.view->setLastMove(VOK_KelView::secondsSince1970());
            p.view->move();
        }
        QVERIFY(p.view->nearestIndex() >= 0);
        // Besides comparing, this brings the layer up to date, so the count taken next is that of
        // a current layer and any later draw is due to the change.
        QCOMPARE(cached(ratio), whole(ratio));
        const int before = p.view->staticLayerDraws();

        double paintRatio = ratio;
        if (change == "pointer rests") {
            p.view->setLastMove(VOK_KelView::secondsSince1970());
            p.view->move();
        } else if (change == "scroll") {
            // 37 points further than before, which is not a whole number of rows of 13.
            p.view->scrollPoint(p.view->constrainScrollPoint(QPointF(0, 1037)));
        } else if (change == "resize") {
            p.scroll.resize(560, 380);
            QApplication::processEvents();
        } else if (change == "ratio") {
            // Swaps the two ratios: 1 becomes 2 and 2 becomes 1.
            paintRatio = 3 - ratio;
        } else if (change == "select all") {
            p.doc.selectAll();
        } else if (change == "deselect one") {
            p.doc.selectAll();
            // Draws the layer for the full selection first, so that the single record deselected
            // below is the only thing left that can make it stale.
            QCOMPARE(cached(ratio), whole(ratio));
            // One record in the middle of the view, at rest and not the nearest.
            const VOK_FileList& files = p.doc.objects();
            // The pointer went from mid down to mid - 28, so a record about 120 above mid is far
            // from it and still in view. Rows are 13 apart, so the window of 20 either way holds
            // several; the last match is taken.
            int k = -1;
            for (int i = 0; i < int(files.size()); ++i)
                if (!files[std::size_t(i)]->nearest() &&
                    files[std::size_t(i)]->y() == files[std::size_t(i)]->orig_y() &&
                    std::abs(files[std::size_t(i)]->y() - (mid + 120)) < 20)
                    k = i;
            QVERIFY(k >= 0);
            // The record is changed directly, without a call to the document or the view, and the
            // layer still has to be drawn again.
            files[std::size_t(k)]->setSelected(0);
        } else if (change == "filter") {
            p.doc.searchFilterString(QStringLiteral("r001"));
            // "r001" occurs in r00100 to r00199, a hundred of the 300 names.
            QCOMPARE(p.doc.objects().size(), std::size_t(100));
        } else if (change == "axis") {
            VOK_yAxis_xValue = 160;
            p.doc.setXandY();
        } else if (change == "label size") {
            VOK_highlightFontSize = 15.0f;
            p.doc.setXandY();
        } else if (change == "dot zoom") {
            p.doc.setDotZoom(3);
            p.doc.setXandY();
        } else if (change == "all names off") {
            // No new layout follows here: the switch alone must make the layer stale.
            p.doc.setDrawAllNames(0);
        } else if (change == "distribution") {
            // The band above the bottom strip, over dots at rest.
            p.view->setShowsDistribution(true);
            p.doc.setXandY();
        } else if (change == "colours") {
            // The scheme is set before the notification goes out, so whoever receives it already
            // reads the new one.
            VOK_plotColourScheme = VOK_ColourScheme::HighContrast;
            NotificationCenter::defaultCenter().post(VOK_plotColoursDidChange);
        }
        // The extra draw comes from the comparison after selectAll, which is also why the last
        // count check adds one for this change.
        if (change == "deselect one")
            QCOMPARE(p.view->staticLayerDraws(), before + 1);
        // All of the view exposed with a stale layer: the whole pass, and the layer is left;
        // exposed whole again in the same state, the layer is drawn and serves.
        const auto wholeExposure = [&] {
            QImage i = image(paintRatio);
            QPainter painter(&i);
            p.view->paintRegion(painter, p.view->rect());
            return i;
        };
        // For a change that makes the layer stale the count stays at draws after the first
        // exposure and becomes draws + 1 after the second. Otherwise the layer serves both and the
        // count does not move.
        const int draws = p.view->staticLayerDraws();
        QCOMPARE(wholeExposure(), whole(paintRatio));
        QCOMPARE(p.view->staticLayerDraws(), draws);
        QCOMPARE(wholeExposure(), whole(paintRatio));
        QCOMPARE(p.view->staticLayerDraws(), draws + (redrawn ? 1 : 0));
        const QImage got = cached(paintRatio);
        QCOMPARE(got, whole(paintRatio));
        QCOMPARE(p.view->staticLayerDraws() > before + (change == "deselect one"), redrawn);
        // The widget's own paint takes the same way.
        if (paintRatio == 1.0)
            QCOMPARE(p.view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                     whole(1.0));
        // The scheme goes back together with its notification, as it was changed, so that later
        // cases start from the classic colours.
        resetPlotGlobals();
        VOK_plotColourScheme = VOK_ColourScheme::Classic;
        NotificationCenter::defaultCenter().post(VOK_plotColoursDidChange);
    }

    // Ten million rows of 801 points (label size 200, height zoom 4): the bar's int range
    // covers the plot with steps smaller than a row, its maximum is the very end, and a content
    // that shrinks keeps the offset from the top within the new range.
    void scrollBarUnitsOfAHugePlot()
    {
        VOK_ScrollView scroll;
        scroll.setAttribute(Qt::WA_DontShowOnScreen);
        scroll.resize(600, 400);
        scroll.show();
        // A row is 200 × 4 + 1 = 801 points. The product is taken in float and the margin of 25
        // added in double, the same steps as in the height checked by zoomSlider, so the rounding
        // is the same.
        const double height = double(float(double(1e7f * 801.0f) + 25.0));
        scroll.setContentHeight(height);
        QScrollBar* bar = scroll.verticalScrollBar();
        QCOMPARE(scroll.scrollRange(), height - 400);
        // About 8.01e9 points in steps below 801 means that the bar has more than ten million
        // units.
        QVERIFY(scroll.pointsPerBarUnit() < 801.0);
        QCOMPARE(bar->maximum(), VOK_ScrollView::BarUnits);
        bar->setValue(bar->maximum());
        QCOMPARE(scroll.offset(), height - 400);
        // One unit before the maximum must already leave the very end, but by less than a row, so
        // that no row is skipped.
        bar->setValue(bar->maximum() - 1);
        QVERIFY(scroll.offset() < height - 400 && scroll.offset() > height - 400 - 801);
        bar->setValue(1);
        QCOMPARE(scroll.offset(), scroll.pointsPerBarUnit());
        // Set from code, the offset keeps its points and the bar follows.
        scroll.setOffset(123456789.5);
        QCOMPARE(scroll.offset(), 123456789.5);
        QCOMPARE(bar->value(), int(std::lround(123456789.5 / scroll.pointsPerBarUnit())));
        // Small plots: one point a unit, as a widget's scroll bar.
        scroll.setContentHeight(1000);
        // The offset was far beyond the new content, so it is cut to the new range of 1000 - 400 =
        // 600.
        QCOMPARE(scroll.offset(), 600.0);
        QCOMPARE(bar->maximum(), 600);
        QCOMPARE(scroll.pointsPerBarUnit(), 1.0);
        scroll.setContentHeight(100);
        // Content lower than the viewport is raised to the viewport's 400, which leaves nothing to
        // scroll and puts the offset at 0.
        QCOMPARE(scroll.plotHeight(), 400.0);
        QCOMPARE(bar->maximum(), 0);
        QCOMPARE(scroll.offset(), 0.0);
    }

    // Scrolling repaints the whole visible plot, the axes at its edges included.
    void scrollRepaintsAll()
    {
        PlotFixture p(600, 400);
        fill(p, 100);
        p.doc.setXandY();
        QApplication::processEvents();

        // Collects the region of each paint event the view receives. Returning false passes the
        // event on, so the view still paints as usual.
        struct Spy : QObject
        {
            QRegion painted;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint)
                    painted += static_cast<QPaintEvent*>(e)->region();
                return false;
            }
        } spy;
        // Installed after the events of the first layout were handled, so that what is collected
        // comes from the scroll.
        p.view->installEventFilter(&spy);
        const double before = p.view->visibleRect().y();
        // The bar counts from the top and y from the bottom, so 10 units more on the bar, at one
        // point a unit, lower the visible edge by 10.
        p.scroll.verticalScrollBar()->setValue(p.scroll.verticalScrollBar()->value() + 10);
        QCOMPARE(p.view->visibleRect().y(), before - 10);
        QApplication::processEvents();
        // The view is the viewport's size: all of it is the visible region.
        QCOMPARE(spy.painted, QRegion(p.view->rect()));
    }
};

NERID_TEST_MAIN(TestView, QApplication)
#include "tst_view.moc"
