// ctest-labels: threads
#include "tests/PlotFixture.h"
#include "tests/support/TestSupport.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>

namespace {

// A document window over a folder of six entries.
struct Folder
{
    // Declared before the controller, so it is destroyed after it: the folder on disk outlives the
    // document that shows it.
    QTemporaryDir dir;
    VOK_NeridController doc;
    // Both point at widgets of the document's window, looked up by object name in the constructor;
    // the window owns them, so nothing here deletes them.
    QLineEdit* search = nullptr;
    QLabel* selectionField = nullptr;

    // The order counts: the entries must exist before setupData() loads the folder, and the window
    // must exist before its fields can be looked up.
    Folder()
    {
        for (const char* name : {"doc1.txt", "doc2.txt", "image.png", "notes.doc", "zeta", "alpha"})
            NeridTest::makeFile(dir.path(), QString::fromLatin1(name));
        doc.showWindows();
        search = doc.window()->findChild<QLineEdit*>(QStringLiteral("searchField"));
        selectionField = doc.window()->findChild<QLabel*>(QStringLiteral("selectionField"));
        doc.setDir(dir.path());
        doc.setupData();
    }
    // The names in sorted order, so a comparison says which entries are shown and not in what
    // order; an empty list gives an empty string.
    QString shown() const
    {
        QStringList names;
        for (const VOK_FilePtr& f : doc.objects())
            names << f->name();
        names.sort();
        return names.join(QLatin1Char(' '));
    }
    // Sets the flag of each record in the current list: named ones are selected, the rest
    // deselected. Records hidden by a filter are not in objects(), so theirs stay as they are.
    void select(const QStringList& names)
    {
        for (const VOK_FilePtr& f : doc.objects())
            f->setSelected(names.contains(f->name()) ? 1 : 0);
    }
    // Calls the filter directly, so a test can check the list at once instead of waiting for the
    // typing pause.
    void searchFor(const QString& text)
    {
        search->setText(text);
        doc.searchFilterString(text);
    }
};

// A document without a window whose scanner read names "n0" ... with the given tail each.
void fillScanner(VOK_NeridController& doc, int count, const char* tail)
{
    // The scan result is put together in memory; no folder "/big" has to exist.
    VOK_ScanResult r;
    r.dir = QStringLiteral("/big");
    r.store = std::make_shared<VOK_FileStore>();
    for (int i = 0; i < count; ++i) {
        const QByteArray path = "/big/n" + QByteArray::number(i) + tail;
        // The length passed is in bytes, not characters, so a tail with accented letters goes in
        // whole.
        r.store->append().assignPath(path.constData(), std::size_t(path.size()), 5);
    }
    r.files = VOK_FileStore::list(r.store);
    doc.dataRepresentation()->adopt(std::move(r));
    // Read back from the data representation, because r was moved from on the line before.
    doc.objects() = doc.dataRepresentation()->fileArray();
}

} // namespace

class TestCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row. The sizes are globals: highlightSize()
    // ends with 1.5, while labelSizeFields() counts on starting from 12.
    void init() { resetPlotGlobals(); }

    // A filter over many names that would take longer than a frame runs beside the main thread;
    // the list shown stays until it ends, and of several requests the latest wins.
    void longSearchRunsBeside()
    {
        VOK_NeridController doc;
        fillScanner(doc, 200000, "\u00e9t\u00e9"); // not ASCII: the first search folds them
        QSignalSpy finished(&doc, &VOK_NeridController::searchFinished);
        Log::Capture log;
        doc.searchFilterString(QStringLiteral("n1 \u00c9T"));
        QVERIFY(doc.isSearching());
        QCOMPARE(doc.objects().size(), std::size_t(200000)); // still the whole list
        doc.searchFilterString(QStringLiteral("n19 9"));     // waits for the first
        doc.searchFilterString(QStringLiteral("n1999 "));    // replaces the waiting one
        // Waiting here turns the event loop, which lets the result reach the main thread; 20
        // seconds is only the upper limit.
        QVERIFY(QTest::qWaitFor([&] { return !doc.isSearching(); }, 20000));
        QStringList names;
        for (const VOK_FilePtr& f : doc.objects())
            names << f->name();
        // 1 + 10 + 100 names. The letter n comes only at the start of a name, so numbers with 1999
        // further in, such as 11999, do not match.
        QCOMPARE(names.size(), 111); // n1999, n19990 ... n19999, n199900 ... n199999
        // The shortest match comes first because the filter keeps the order of the full list.
        QVERIFY(names.startsWith(QStringLiteral("n1999\u00e9t\u00e9")));
        for (const QString& name : names)
            QVERIFY(name.startsWith(QStringLiteral("n1999")));
        // The overtaken search and the waiting one show nothing; the last one's terms and result
        // are logged as in line.
        QCOMPARE(log.lines().filter(QStringLiteral("DataRep. return returnArray")),
                 QStringList{QStringLiteral("DataRep. return returnArray: 111 objects")});
        const int last = log.indexOf(QStringLiteral("n1999"));
        QVERIFY(last >= 0);
        // The space at the end of "n1999 " makes a second, empty term. It is logged as an empty
        // line and rules out no name.
        QCOMPARE(log.lines().mid(last, 3),
                 (QStringList{"n1999", "", "DataRep. return returnArray: 111 objects"}));
        // How many of the three requests send the signal is left open; only that at least one
        // arrives is required.
        QVERIFY(finished.size() >= 1);

        // The names are folded now: a one-term search of this size runs in line.
        doc.searchFilterString(QStringLiteral("n7777"));
        // No event has been processed since the call, so the result must have been in place when
        // it returned.
        QVERIFY(!doc.isSearching());
        QCOMPARE(doc.objects().size(), std::size_t(11)); // n7777 and n77770 to n77779
        // An empty text shows the whole list at once, overtaking a search that runs.
        doc.searchFilterString(QStringLiteral("n1 n2"));
        // Two terms are again enough to leave the main thread, even with the names folded.
        QVERIFY(doc.isSearching());
        doc.searchFilterString(QString());
        QCOMPARE(doc.objects().size(), std::size_t(200000));
        QVERIFY(QTest::qWaitFor([&] { return !doc.isSearching(); }, 20000));
        // Counted again after the wait: a late result of the overtaken search would be shorter,
        // since n3, for one, matches neither term.
        QCOMPARE(doc.objects().size(), std::size_t(200000));
    }

    void filterBySelection()
    {
        Folder f;
        QCOMPARE(f.shown(), QStringLiteral("alpha doc1.txt doc2.txt image.png notes.doc zeta"));
        QVERIFY(f.selectionField->isHidden());
        // Nothing selected: nothing shown.
        f.doc.filterBySelection();
        QVERIFY(f.doc.selectionFilter());
        QVERIFY(!f.selectionField->isHidden());
        QCOMPARE(f.shown(), QString());
        f.doc.resetSelectionFilter();
        QVERIFY(f.selectionField->isHidden());
        QCOMPARE(f.shown(), QStringLiteral("alpha doc1.txt doc2.txt image.png notes.doc zeta"));

        // Both criteria; the search text applies with the filter on and off.
        f.select(
            {QStringLiteral("doc1.txt"), QStringLiteral("image.png"), QStringLiteral("notes.doc")});
        f.searchFor(QStringLiteral("doc"));
        // image.png is selected but has no "doc" in its name, and doc2.txt is shown although it is
        // not selected: so far only the text counts.
        QCOMPARE(f.shown(), QStringLiteral("doc1.txt doc2.txt notes.doc"));
        f.doc.filterBySelection();
        // What both criteria leave: of doc1.txt, doc2.txt and notes.doc, the selected ones.
        QCOMPARE(f.shown(), QStringLiteral("doc1.txt notes.doc"));
        f.searchFor(QString());
        // image.png is back without being selected again, because its flag survived while the text
        // hid it.
        QCOMPARE(f.shown(), QStringLiteral("doc1.txt image.png notes.doc"));

        // Filtering again drops what was deselected since.
        f.select({QStringLiteral("image.png")});
        // The list held doc1.txt, image.png and notes.doc when the flags changed. It is a result
        // of the earlier call and shrinks only when the filter runs again.
        f.doc.filterBySelection();
        QCOMPARE(f.shown(), QStringLiteral("image.png"));
        f.doc.resetSelectionFilter();
        QCOMPARE(f.shown(), QStringLiteral("alpha doc1.txt doc2.txt image.png notes.doc zeta"));
        // Every command laid the list out: no dot at the origin.
        for (const VOK_FilePtr& r : f.doc.objects())
            QVERIFY(r->orig_y() > 0 && r->y() == r->orig_y());
    }

    // Flags belong to the records: hidden ones keep theirs.
    void selectAllUnderANameFilter()
    {
        Folder f;
        f.select({QStringLiteral("zeta")});
        f.searchFor(QStringLiteral("doc"));
        // Only the three "doc" entries are in the list at this point, so only they gain the flag.
        f.doc.selectAll();
        // The text is cleared before the flags are read, since objects() would otherwise leave out
        // zeta.
        f.searchFor(QString());
        QStringList selected;
        for (const VOK_FilePtr& r : f.doc.objects())
            if (r->selected())
                selected << r->name();
        selected.sort();
        QCOMPARE(selected.join(QLatin1Char(' ')),
                 QStringLiteral("doc1.txt doc2.txt notes.doc zeta"));
    }

    void searchFieldMenu()
    {
        Folder f;
        // Typing filters after a pause; Return at once.
        QTest::keyClicks(f.search, QStringLiteral("png"));
        // Retries while the event loop runs, so that the pause after the last key can end.
        QTRY_COMPARE(f.shown(), QStringLiteral("image.png"));
        f.search->clear();
        QTest::keyClicks(f.search, QStringLiteral("zeta"));
        QTest::keyClick(f.search, Qt::Key_Return);
        // Compared once, without retrying: Return must have filtered by the time keyClick() comes
        // back.
        QCOMPARE(f.shown(), QStringLiteral("zeta"));
        auto* menu = f.search->findChild<QMenu*>(QStringLiteral("searchMenu"));
        QVERIFY(menu);
        // Emits the signal that opening the menu would send, so entries made at that moment are up
        // to date without a popup on the screen. Separators are left out.
        auto items = [menu] {
            Q_EMIT menu->aboutToShow();
            QStringList texts;
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    texts << a->text();
            return texts;
        };
        // The latest search comes first, between the heading and the Clear command.
        QCOMPARE(items(), (QStringList{QStringLiteral("Recent Searches"), QStringLiteral("zeta"),
                                       QStringLiteral("png"), QStringLiteral("Clear")}));

        // Pauses while typing one search leave one entry, the last.
        f.search->clear();
        QTest::keyClicks(f.search, QStringLiteral("no"));
        // Waits for the pause to end, so that "no" really becomes an entry before the rest of the
        // word is typed.
        QTRY_VERIFY(items().contains(QStringLiteral("no")));
        QTest::keyClicks(f.search, QStringLiteral("tes"));
        QTRY_VERIFY(items().contains(QStringLiteral("notes")));
        QCOMPARE(f.shown(), QStringLiteral("notes.doc"));
        // "no" has given way to "notes", while the two finished searches stay below it.
        QCOMPARE(items(), (QStringList{QStringLiteral("Recent Searches"), QStringLiteral("notes"),
                                       QStringLiteral("zeta"), QStringLiteral("png"),
                                       QStringLiteral("Clear")}));
    }

    // Return after the typing pause filtered changes nothing and filters nothing again; after a
    // load, or a changed selection under the selection filter, it does.
    void returnFiltersOnlyWhatChanged()
    {
        Folder f;
        // Created after the folder was loaded, so the counts below begin with the typing.
        Log::Capture log;
        // The filter's own log line.
        const auto filters = [&log] {
            // A filter run writes one such line, so the number of lines is the number of runs.
            return log.lines().filter(QStringLiteral("DataRep. return returnArray")).size();
        };
        QTest::keyClicks(f.search, QStringLiteral("png"));
        QTRY_COMPARE(f.shown(), QStringLiteral("image.png"));
        // Three keys, one run: the filter waits for the pause instead of running at each key.
        QCOMPARE(filters(), 1);
        QTest::keyClick(f.search, Qt::Key_Return);
        QTest::keyClick(f.search, Qt::Key_Return);
        QCOMPARE(filters(), 1);

        f.doc.setupData();
        // Loading shows the whole folder although the field still says "png"; this is what gives
        // the next Return something to do.
        QCOMPARE(f.shown(), QStringLiteral("alpha doc1.txt doc2.txt image.png notes.doc zeta"));
        QTest::keyClick(f.search, Qt::Key_Return);
        QCOMPARE(f.shown(), QStringLiteral("image.png"));

        f.search->setText(QStringLiteral("doc"));
        QTest::keyClick(f.search, Qt::Key_Return);
        f.select({QStringLiteral("doc1.txt"), QStringLiteral("notes.doc")});
        f.doc.filterBySelection();
        QCOMPARE(f.shown(), QStringLiteral("doc1.txt notes.doc"));
        // Drops the lines of the runs above, so that zero below speaks for this Return alone.
        log.clear();
        QTest::keyClick(f.search, Qt::Key_Return);
        QCOMPARE(filters(), 0);
        // The plot's click reports the flags it changed.
        f.select({QStringLiteral("doc1.txt")});
        // select() sets the flags on the records without telling the controller. This call reports
        // the change, and the next Return then filters again.
        f.doc.selectionDidChange();
        QTest::keyClick(f.search, Qt::Key_Return);
        QCOMPARE(f.shown(), QStringLiteral("doc1.txt"));
    }

    void selectionByRect_data()
    {
        // The rectangle is half open: a dot is inside when left <= x < right and lower <= y <
        // upper. For x from 200 to 250 the dot at 200 is in, for 150 to 200 it is out, and with
        // zero width 200 <= x < 200 holds for no dot. "Lower" and "upper" mean the smaller and the
        // larger y.
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<bool>("inside");
        // The dot is at (200, 100).
        QTest::newRow("left edge through it") << QRectF(200, 50, 50, 100) << true;
        QTest::newRow("right edge through it") << QRectF(150, 50, 50, 100) << false;
        QTest::newRow("lower edge through it") << QRectF(150, 100, 100, 50) << true;
        QTest::newRow("upper edge through it") << QRectF(150, 50, 100, 50) << false;
        QTest::newRow("zero width") << QRectF(200, 50, 0, 100) << false;
        QTest::newRow("around") << QRectF(199.5, 99.5, 1, 1) << true;
    }
    void selectionByRect()
    {
        QFETCH(QRectF, rect);
        QFETCH(bool, inside);
        VOK_NeridController doc;
        VOK_FilePtr dot = VOK_File::create();
        dot->setX(200);
        dot->setY(100);
        // Selected before and far outside: stays selected.
        VOK_FilePtr other = VOK_File::create();
        other->setX(500);
        other->setY(500);
        other->setSelected(1);
        // No rectangle of the table reaches beyond x = 250 or y = 150, so this second record can
        // only be selected from before.
        doc.objects() = {dot, other};
        doc.selectionByRect(rect);
        // The first call adds to the selection: the dot follows the table while the other record
        // keeps its flag.
        QCOMPARE(dot->selected(), inside);
        QVERIFY(other->selected());
        // Reset first: the rectangle replaces the selection.
        doc.resetSelection();
        doc.selectionByRect(rect);
        QCOMPARE(dot->selected(), inside);
        QVERIFY(!other->selected());
    }

    void fittingFontSize_data()
    {
        // The expected size is (visible - 35) / records - 1, raised to at least 2 and then held to
        // the highlight size. For 435: 30 records give 12.3, held to 12; 100 give 3; 1000 give
        // -0.6, raised to 2. The highlight size has the last word, so 1.5 wins over the minimum of
        // 2.
        QTest::addColumn<int>("visible");
        QTest::addColumn<int>("records");
        QTest::addColumn<float>("highlight");
        QTest::addColumn<float>("fitting");
        QTest::newRow("30 bounded") << 435 << 30 << 12.0f << 12.0f;
        QTest::newRow("100") << 435 << 100 << 12.0f << 3.0f;
        QTest::newRow("1000") << 435 << 1000 << 12.0f << 2.0f;
        // Without records the division is by zero: 400 / 0 is infinite and ends at the highlight
        // size, 0 / 0 is not a number and does so too, -5 / 0 is minus infinity and ends at 2.
        QTest::newRow("none") << 435 << 0 << 12.0f << 12.0f;
        QTest::newRow("none at 35") << 35 << 0 << 12.0f << 12.0f;
        QTest::newRow("none below 35") << 30 << 0 << 12.0f << 2.0f;
        QTest::newRow("highlight 1.5") << 435 << 30 << 1.5f << 1.5f;
        QTest::newRow("highlight 1.5, many") << 435 << 1000 << 1.5f << 1.5f;
    }
    void fittingFontSize()
    {
        QFETCH(int, visible);
        QFETCH(int, records);
        QFETCH(float, highlight);
        QFETCH(float, fitting);
        VOK_highlightFontSize = highlight;
        PlotFixture p(600, visible);
        for (int i = 0; i < records; ++i)
            p.add(QStringLiteral("f%1").arg(i));
        QCOMPARE(p.view->visibleRect().height(), double(visible));
        QCOMPARE(p.doc.fittingFontSize(), fitting);
        if (records == 100) {
            p.doc.fitFontSizeToBounds();
            // The factor is relative to the highlight size: 3 / 12.
            QCOMPARE(p.doc.fontFactor(), 0.25f);
            QCOMPARE(p.doc.heightSliderValue(), 0.25f);
            // Content height n × (s + 1) + 25 leaves 10 to spare.
            QCOMPARE(p.view->frameHeight(), float(visible));
        }
    }

    // Re-fitting only ever grows the labels.
    void checkIfFontSizeIsFitting_data()
    {
        // With 100 records in 435 the fitting size is 3, a factor of 0.25 at the highlight size of
        // 12. Only a factor below that is replaced.
        QTest::addColumn<float>("factor");
        QTest::addColumn<float>("after");
        QTest::newRow("smaller: fitted") << 0.1f << 0.25f;
        QTest::newRow("equal: nothing") << 0.25f << 0.25f;
        QTest::newRow("larger: kept") << 1.0f << 1.0f;
    }
    void checkIfFontSizeIsFitting()
    {
        QFETCH(float, factor);
        QFETCH(float, after);
        PlotFixture p(600, 435);
        for (int i = 0; i < 100; ++i)
            p.add(QStringLiteral("f%1").arg(i));
        p.doc.setFontFactor(factor);
        // Laid out before the capture begins, so a "height1" line in the log can only come from
        // the check itself.
        p.doc.setXandY();
        Log::Capture log;
        p.doc.checkIfFontSizeIsFitting();
        QCOMPARE(p.doc.fontFactor(), after);
        const bool laidOut = !log.lines().filter(QStringLiteral("height1")).isEmpty();
        QCOMPARE(laidOut, factor != after);
    }

    // A window that grows lets the labels grow with it, through the resize notification.
    void growingWindowRefits()
    {
        // Needed before the window is resized: the refit is driven by the notification, not by a
        // direct call.
        NotificationCenter::defaultCenter().installWindowNotifications();
        QTemporaryDir dir;
        for (int i = 0; i < 100; ++i)
            NeridTest::makeFile(dir.path(), QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')));
        VOK_NeridController doc;
        doc.showWindows();
        QMainWindow* w = doc.window();
        w->resize(900, 500);
        doc.setDir(dir.path());
        doc.setupData();
        QApplication::processEvents();
        doc.fitFontSizeToBounds();
        const float small = doc.fontFactor();
        // Makes sure the labels are below full size at first; otherwise a larger window would have
        // nothing to improve.
        QVERIFY(small < 1.0f);
        w->resize(900, 900);
        QApplication::processEvents();
        // A second round, for whatever handling the resize may have queued.
        QApplication::processEvents();
        // A size divided by the highlight size gives a factor, which can be compared with
        // fontFactor().
        const float fitted = doc.fittingFontSize() / VOK_highlightFontSize;
        QVERIFY(fitted > small);
        QCOMPARE(doc.fontFactor(), fitted);
        // Smaller again: the labels keep their size.
        w->resize(900, 500);
        QApplication::processEvents();
        QCOMPARE(doc.fontFactor(), fitted);
    }

    void highlightSize()
    {
        PlotFixture p(600, 400);
        for (int i = 0; i < 200; ++i)
            p.add(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')));
        p.doc.setXandY();
        // Halfway down the plot.
        const float H = p.view->frameHeight();
        p.view->scrollPoint(p.view->constrainScrollPoint(QPointF(0, H / 2)));
        // One unit of tolerance, as the scroll position may be rounded.
        QVERIFY(std::fabs(p.view->visibleRect().y() - H / 2) <= 1);
        const float before = float(p.view->visibleRect().y()) / H;

        p.doc.setHighlightFontSizeWithSize(24.0f);
        QCOMPARE(VOK_highlightFontSize, 24.0f);
        // 200 rows of 24 + 1, plus 25: 5025, up from 2625 at size 12.
        QCOMPARE(p.view->frameHeight(), 200.0f * 25.0f + 25.0f);
        QCOMPARE(UserDefaults::doubleForKey(QStringLiteral("VOK_highlightFontSize"), 0, 0, 1000),
                 24.0);
        // The position is kept as a share of the height, not as a distance: halfway down stays
        // halfway down although the plot nearly doubled.
        const float rel = float(p.view->visibleRect().y()) / p.view->frameHeight();
        QVERIFY(std::fabs(rel - before) < 0.001f);

        p.doc.setHighlightFontSize(1.5f);
        QVERIFY(p.doc.fittingFontSize() <= 1.5f);
        // Not a size: nothing changes.
        p.doc.setHighlightFontSizeWithSize(0.0f);
        p.doc.setHighlightFontSizeWithSize(std::nanf(""));
        // NaN needs its own care: it compares false with everything, so a test for size <= 0 alone
        // would let it through.
        QCOMPARE(VOK_highlightFontSize, 1.5f);
    }

    // View Options shows the sizes in effect: "Other labels" the size they are drawn at.
    // A size typed there keeps the keyboard in the field.
    void labelSizeFields()
    {
        Folder f;
        auto* highlight =
            f.doc.window()->findChild<QLineEdit*>(QStringLiteral("highlightFontSizeField"));
        auto* other = f.doc.window()->findChild<QLineEdit*>(QStringLiteral("displayFontSizeField"));
        QVERIFY(highlight && other);
        QVERIFY(other->isReadOnly());
        QCOMPARE(other->text(), QStringLiteral("12"));
        f.doc.zoomYProcess(0.25f);
        // The highlight size times the factor: 12 × 0.25 = 3. Below, 12 × 0.1 = 1.2 is shown as
        // the minimum of 2, and 12 × 1.5 gives 18.
        QCOMPARE(other->text(), QStringLiteral("3"));
        f.doc.zoomYProcess(0.1f);
        QCOMPARE(other->text(), QStringLiteral("2")); // drawn no smaller
        f.doc.zoomYProcess(1.5f);
        QCOMPARE(other->text(), QStringLiteral("18"));

        f.doc.showViewInfo();
        // A widget has the keyboard focus only in the active window, and activation may take a
        // moment, hence the retry below.
        QApplication::setActiveWindow(f.doc.window());
        highlight->setFocus();
        QTRY_VERIFY(highlight->hasFocus());
        // With the old number selected, typing replaces it instead of adding to it.
        highlight->selectAll();
        QTest::keyClicks(highlight, QStringLiteral("20"));
        QTest::keyClick(highlight, Qt::Key_Return);
        QCOMPARE(VOK_highlightFontSize, 20.0f);
        // The factor of 1.5 outlives the new highlight size: 20 × 1.5.
        QCOMPARE(other->text(), QStringLiteral("30"));
        QVERIFY(highlight->hasFocus());
        f.doc.fitFontSizeToBounds();
        // Six entries have room at full size, so fitting stops at the highlight size and the
        // factor returns to 1.
        QCOMPARE(other->text(), QStringLiteral("20"));
        QVERIFY(highlight->hasFocus());
    }

    void displayFontSizeAndNames()
    {
        PlotFixture p(600, 400);
        p.add(QStringLiteral("a"));
        p.doc.setDrawingParameters();
        const float y = p.doc.objects()[0]->y();
        // Asking for 30 leaves the factor, the highlight size and the record's place as they were.
        p.doc.setDisplayFontSize(30.0f);
        QCOMPARE(p.doc.fontFactor(), 1.0f);
        QCOMPARE(VOK_highlightFontSize, 12.0f);
        QCOMPARE(p.doc.objects()[0]->y(), y);

        p.doc.setDrawAllNames(Qt::Unchecked);
        QVERIFY(!p.doc.drawAllNames());
        // A partly checked box counts as on.
        p.doc.setDrawAllNames(Qt::PartiallyChecked);
        QVERIFY(p.doc.drawAllNames());
        // Switched off in between, so the last check cannot pass on the state left by the partly
        // checked one.
        p.doc.setDrawAllNames(Qt::Unchecked);
        p.doc.setDrawAllNames(Qt::Checked);
        QVERIFY(p.doc.drawAllNames());
    }
};

// The tests create widgets, which need a QApplication and not just a QCoreApplication.
NERID_TEST_MAIN(TestCommands, QApplication)
#include "tst_commands.moc"
