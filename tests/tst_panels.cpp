/*
 * Drives document windows, the shared file info panel, the display settings windows and the
 * hand-off to the desktop, and checks them from the outside: through widget text, captured log
 * lines and callbacks put in place of the real opener, revealer and confirmation. Most tests
 * either load a small folder through documentFor or push records straight into a document's list,
 * then call one command and compare. The info panel is one object for the whole process, so what
 * one test shows in it is still there for the next, and the first test depends on no other having
 * shown it. Replaced callbacks are process-wide too and are taken out again after each test. Tests
 * that need the real desktop route skip themselves unless an environment variable is set.
 */
#include "document/VOK_NeridController.h"
#include "model/VOK_DataRepresentation.h"
#include "panels/VOK_DisplaySettingsController.h"
#include "panels/VOK_FileInfoController.h"
#include "platform/IconProvider.h"
#include "platform/Log.h"
#include "platform/Workspace.h"
#include "tests/support/TestSupport.h"
#include "view/VOK_Globals.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDBusConnection>
#include <QDateTime>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMimeData>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// ctest-labels: threads

namespace {

using NeridTest::record;

// Reads a panel widget by object name, trying labels before line edits. The bracketed texts keep a
// missing window or a missing field apart from a field that is there but empty, so a comparison
// with QString() passes only for an existing empty field.
QString panelText(const char* field)
{
    QWidget* w = VOK_FileInfoController::fileInfoController()->window();
    if (!w)
        return QStringLiteral("<no window>");
    if (auto* label = w->findChild<QLabel*>(QLatin1String(field)))
        return label->text();
    if (auto* edit = w->findChild<QLineEdit*>(QLatin1String(field)))
        return edit->text();
    return QStringLiteral("<no field>");
}

// Keeps the captured order and repeated lines, so callers can count events as well as compare
// texts; no match gives an empty list.
QStringList linesStartingWith(const Log::Capture& capture, const QString& prefix)
{
    QStringList out;
    for (const QString& line : capture.lines()) {
        if (line.startsWith(prefix))
            out.append(line);
    }
    return out;
}

// A document window showing folder, loaded in line.
std::unique_ptr<VOK_NeridController> documentFor(const QString& folder)
{
    auto doc = std::make_unique<VOK_NeridController>();
    doc->makeWindowControllers();
    doc->setDir(folder);
    // Returns with the list filled, which is why callers read objects() at once and need no wait.
    // Reloads started by closing a settings window differ: those tests wait on isLoading().
    doc->setupData();
    return doc;
}

// Looks only inside this document's own settings window, so two documents with equally named boxes
// do not mix. The result is null for a name that does not exist, and callers use it unchecked.
QCheckBox* box(VOK_NeridController& doc, const char* name)
{
    return doc.displaySettingsController()->window()->findChild<QCheckBox*>(QLatin1String(name));
}

// Closes the window as a user would. The close is the moment at which changed boxes reach the
// documents, so tests set boxes first and call this last.
void closeSettings(VOK_NeridController& doc)
{
    doc.displaySettingsController()->window()->close();
}

// Reads the document's own option, not the check box; the two can differ, as settingsBothShown
// demonstrates. Any nonzero number counts as on.
bool option(const VOK_NeridController& doc, const char* key)
{
    return doc.valueForKey(QLatin1String(key)).toInt() != 0;
}

// The desktop's file manager on the session bus, as the test's own service.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Collects the URIs over all calls, so a folder sent twice would appear twice and fail the
    // comparison.
    QStringList shown;

public Q_SLOTS:
    // The parameter types form the D-Bus signature of the call, a string list and a string, so
    // changing them would stop callers from reaching the slot. ShowItems accepts its call but
    // records nothing.
    void ShowFolders(const QStringList& uris, const QString&) { shown += uris; }
    void ShowItems(const QStringList&, const QString&) {}
};

} // namespace

// Qt Test runs the private slots in the order they are declared, calls initTestCase once before
// them and cleanup after each test or data row. A slot ending in _data supplies the rows for the
// slot of the same name. Moving a test can change its result where it relies on the shared panel's
// state.
class TestPanels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Keeps log output off the test's own output; Log::Capture still has to see the lines,
        // since many checks count them.
        Log::setQuiet(true);
        QVERIFY(m_tmp.isValid());
        // Three plain files and nothing else: index 2 is the last valid one and 3 the first one
        // outside, which infoPanelIndexRules relies on.
        m_three = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("three"));
        NeridTest::makeFile(m_three, QStringLiteral("alpha.txt"), "a");
        NeridTest::makeFile(m_three, QStringLiteral("beta.tar.gz"), QByteArray(3000, 'b'));
        NeridTest::makeFile(m_three, QStringLiteral("gamma"), "g");
        // One file, one subfolder with a file, one hidden file: each option changes the count.
        m_mixed = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("mixed"));
        // With folders, invisibles and subpaths all off, a load lists top.txt alone. Turning on
        // folders adds sub and turning on invisibles adds .hidden, so either one moves the count
        // from 1 to 2.
        NeridTest::makeFile(m_mixed, QStringLiteral("top.txt"));
        NeridTest::makeFile(m_mixed, QStringLiteral("sub/inner.txt"));
        NeridTest::makeFile(m_mixed, QStringLiteral(".hidden"));
        m_empty = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("empty"));
    }

    // Runs even when a check has failed and left the test early. The callbacks capture locals of
    // the test by reference, so one left in place would be called with dead references by a later
    // test.
    void cleanup()
    {
        Workspace::setOpener({});
        Workspace::setRevealer({});
        VOK_NeridController::setOpenConfirmation({});
        // Lets background loads end here, so that their log lines and results do not fall into the
        // next test.
        VOK_NeridController::waitForWorkers();
    }

    // Runs first: the panel has no window until it is first shown.
    void sharedPanel()
    {
        VOK_FileInfoController* shared = VOK_FileInfoController::fileInfoController();
        QVERIFY(shared);
        // A repeated init gives back the existing panel and does not make a second one.
        QCOMPARE(VOK_FileInfoController::init(), shared);
        QCOMPARE(VOK_FileInfoController::fileInfoController(), shared);
        QVERIFY(!shared->window());
        // Handing over a record before there is a window must neither fail nor create the window;
        // showWindow alone does that.
        shared->setPanelValues(record("/tmp/early.txt"));
        QVERIFY(!shared->window());

        shared->showWindow();
        QVERIFY(shared->window() && shared->window()->isVisible());
        // Set before the window existed, the early record does not show.
        QCOMPARE(panelText("name"), QString());
    }

    void panelValues()
    {
        // The name has a space, a hash and two dots. The hash must come through as plain text, and
        // the suffix is what follows the last dot: gz, not tar.gz.
        VOK_FilePtr f = record("/data/reports/q3 #final.tar.gz");
        // 5 × 1024 × 1024 + 7 is 5242887 bytes. The panel counts in units of 1024 and the odd 7
        // bytes do not show, which gives 5 M.
        f->setSize(5 * 1024 * 1024 + 7);
        const double changed = 1766052799.0; // 2025-12-18 10:13:19 UTC
        const double created = 1700000000.0;
        f->setChanged(changed);
        f->setCreated(created);
        VOK_FileInfoController* panel = VOK_FileInfoController::fileInfoController();
        panel->showWindow();
        panel->setPanelValues(f);

        QCOMPARE(panelText("name"), QStringLiteral("q3 #final.tar.gz"));
        QCOMPARE(panelText("size"), QStringLiteral("5 M"));
        QCOMPARE(panelText("suffix"), QStringLiteral("gz"));
        QCOMPARE(panelText("path"), QStringLiteral("/data/reports/q3 #final.tar.gz"));
        // Builds the expected text with the running machine's locale and time zone, so the test
        // holds wherever it runs.
        const auto local = [](double t) {
            return QLocale().toString(QDateTime::fromSecsSinceEpoch(qint64(t)).toLocalTime(),
                                      QLocale::ShortFormat);
        };
        QCOMPARE(panelText("changed"), local(changed));
        QCOMPARE(panelText("created"), local(created));
        // Makes sure the two dates give different texts; if they were equal, swapped fields would
        // pass the two checks above.
        QVERIFY(panelText("changed") != panelText("created"));

        auto* image = panel->window()->findChild<QLabel*>(QStringLiteral("imageView"));
        QVERIFY(image);
        const QPixmap pixmap = image->pixmap();
        QVERIFY(!pixmap.isNull());
        // The pixmap's width is in device pixels. Divided by the ratio it is the size on screen:
        // 128 pixels at a ratio of 2 make 64.
        QCOMPARE(qRound(pixmap.width() / pixmap.devicePixelRatio()),
                 VOK_FileInfoController::iconSize);

        // An absent date shows nothing rather than 1970.
        VOK_FilePtr undated = record("/x/undated");
        // NaN is how a record says it has no date. Cast to an integer it would have no defined
        // value, so the panel has to test for it first.
        undated->setCreated(std::nan(""));
        panel->setPanelValues(undated);
        // The previous record had a created date, so this also proves that the field is emptied
        // and not just left alone.
        QCOMPARE(panelText("created"), QString());
        QCOMPARE(panelText("name"), QStringLiteral("undated"));
    }

    // A folder loaded into a document: the panel leaves the previous folder's entry.
    void infoPanelFollowsLoad()
    {
        auto doc = documentFor(m_three);
        doc->updateInfoPanel(2);
        QCOMPARE(panelText("name"), doc->objects()[2]->name());
        // The list goes from three records to one, so the index 2 shown before no longer exists.
        // The panel is expected to go to record 0 by itself, without another updateInfoPanel call.
        doc->setDir(m_mixed);
        doc->setupData();
        QCOMPARE(panelText("name"), doc->objects()[0]->name());
    }

    // The highlight size set in one window: every window lays out for it and shows it; an
    // entry out of range goes back to the size in effect.
    void highlightSizeInEveryWindow()
    {
        // The size is one global for all windows. It is set to a known value here and put back at
        // the end, because later documents lay out with it too.
        VOK_highlightFontSize = 12.0f;
        auto one = documentFor(m_three);
        auto two = documentFor(m_three);
        auto* field1 =
            one->window()->findChild<QLineEdit*>(QStringLiteral("highlightFontSizeField"));
        auto* field2 =
            two->window()->findChild<QLineEdit*>(QStringLiteral("highlightFontSizeField"));
        const float factor = two->fontFactor();
        // setText does not emit editingFinished, so the signal is sent by hand; together they
        // stand for typing a value and pressing Enter.
        const auto enter = [field1](const QString& text) {
            field1->setText(text);
            Q_EMIT field1->editingFinished();
        };
        // Starts only after both documents are loaded, so the layout lines of those loads are not
        // counted below.
        Log::Capture log;
        enter(QStringLiteral("20"));
        QCOMPARE(VOK_highlightFontSize, 20.0f);
        QCOMPARE(field2->text(), QStringLiteral("20"));
        // Three label lines of 20 × factor + 1 in the other plot, laid out now.
        const QStringList heights = linesStartingWith(log, QStringLiteral("height1: "));
        // One line for each of the two windows: the one where the size was typed and the one that
        // only follows.
        QCOMPARE(heights.size(), 2);
        // With a factor of 1 this is 3 × (20 + 1) + 25 = 88, logged as 88.000000. The casts repeat
        // the mix of float and double steps, since six decimals would show a difference in
        // rounding.
        QCOMPARE(heights.last(),
                 QStringLiteral("height1: %1")
                     .arg(double(float(double(3.0f * (20.0f * factor + 1.0f)) + 25.0)), 0, 'f', 6));
        // Zero, a value far too large and a negative one. Each must leave the global at 20 and put
        // 20 back into the field, so the field never shows a size that is not in use.
        for (const char* rejected : {"0", "500", "-3"}) {
            enter(QLatin1String(rejected));
            QCOMPARE(field1->text(), QStringLiteral("20"));
            QCOMPARE(VOK_highlightFontSize, 20.0f);
        }
        VOK_highlightFontSize = 12.0f;
    }

    // updateInfoPanel and showFileInfo pick the record by the index rules.
    void infoPanelIndexRules()
    {
        auto doc = documentFor(m_three);
        const VOK_FileList& list = doc->objects();
        QCOMPARE(int(list.size()), 3);
        // Reads through a reference to the document's list, so it follows that list and not a copy
        // taken here.
        const auto nameAt = [&](int i) { return list[std::size_t(i)]->name(); };

        doc->updateInfoPanel(1);
        QCOMPARE(panelText("name"), nameAt(1));
        // One below the first index, one past the last of three, and one far outside. All are
        // ignored, and the panel keeps record 1.
        for (int outside : {-1, 3, 1000}) {
            doc->updateInfoPanel(outside);
            QCOMPARE(panelText("name"), nameAt(1));
        }

        // No nearest dot: the first record.
        for (const VOK_FilePtr& f : list)
            f->setNearest(0);
        doc->showFileInfo();
        QVERIFY(VOK_FileInfoController::fileInfoController()->window()->isVisible());
        QCOMPARE(panelText("name"), nameAt(0));
        // Several flagged: the last one.
        list[1]->setNearest(1);
        list[2]->setNearest(1);
        doc->showFileInfo();
        QCOMPARE(panelText("name"), nameAt(2));
        // With this flag cleared, record 1 is the only one still flagged, so the choice falls back
        // to it.
        list[2]->setNearest(0);
        doc->showFileInfo();
        QCOMPARE(panelText("name"), nameAt(1));

        // An empty list: the panel shows and keeps what it showed.
        auto empty = documentFor(m_empty);
        QVERIFY(empty->objects().empty());
        // Hidden first, so that the visibility check below proves showFileInfo itself shows the
        // panel, even with no record to put in it.
        VOK_FileInfoController::fileInfoController()->window()->hide();
        empty->showFileInfo();
        QVERIFY(VOK_FileInfoController::fileInfoController()->window()->isVisible());
        // Still the name from the first document, as an empty list gives the panel nothing to
        // replace it with.
        QCOMPARE(panelText("name"), nameAt(1));

        // Two documents: the latest report wins, whichever document made it.
        auto other = documentFor(m_mixed);
        QVERIFY(!other->objects().empty());
        other->updateInfoPanel(0);
        QCOMPARE(panelText("name"), other->objects()[0]->name());
        doc->updateInfoPanel(2);
        QCOMPARE(panelText("name"), nameAt(2));
    }

    void openFilesThroughOpener()
    {
        // No window and no load here: the records go straight into the list, and the paths need
        // not exist. The later arguments of record mark an entry as selected and as a folder.
        VOK_NeridController doc;
        VOK_FileList& list = doc.objects();
        list.push_back(record("/w/first one.txt", true));
        list.push_back(record("/w/skipped.txt", false));
        list.push_back(record("/w/#hash%20.txt", true));
        list.push_back(record("/w/a folder", true, true));

        QList<QUrl> urls;
        QList<bool> folders;
        // The desktop refusing one entry does not stop the others.
        Workspace::setOpener([&](const QUrl& url, bool folder) {
            urls.append(url);
            folders.append(folder);
            // The size is 1 only during the first call, so the first entry alone is refused while
            // the remaining two are accepted.
            return urls.size() != 1;
        });
        Log::Capture capture;
        doc.openFiles();

        QCOMPARE(urls, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/w/first one.txt")),
                                    QUrl::fromLocalFile(QStringLiteral("/w/#hash%20.txt")),
                                    QUrl::fromLocalFile(QStringLiteral("/w/a folder"))}));
        // The name holds a literal %20, which must not be read as an escape: # becomes %23 and %
        // becomes %25, so %20 turns into %2520.
        QCOMPARE(urls[1].toEncoded(), QByteArray("file:///w/%23hash%2520.txt"));
        QCOMPARE(folders, (QList<bool>{false, false, true}));
        // The refused first entry is logged as well, so the line records the attempt and not its
        // success. Paths appear unescaped and in list order.
        QCOMPARE(linesStartingWith(capture, QStringLiteral("open: ")),
                 (QStringList{QStringLiteral("open: /w/first one.txt"),
                              QStringLiteral("open: /w/#hash%20.txt"),
                              QStringLiteral("open: /w/a folder")}));

        for (const VOK_FilePtr& f : list)
            f->setSelected(0);
        // Both records start empty again, so anything found after the second call comes from that
        // call, made with nothing selected.
        urls.clear();
        capture.clear();
        doc.openFiles();
        QVERIFY(urls.isEmpty());
        QVERIFY(linesStartingWith(capture, QStringLiteral("open: ")).isEmpty());
        list.clear();
    }

    // Only regular files, folders and links to them reach the opener; the others are named in
    // the window and can still be shown in the file manager.
    void specialEntriesAreNotOpened_data()
    {
        // The kind tells the test body how to build the entry on disk. The expected notice quotes
        // the entry's name in curly quotes, as the window does.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("notice"); // empty: handed to the opener
        QTest::newRow("regular file") << "file"
                                      << "";
        QTest::newRow("folder") << "folder"
                                << "";
        QTest::newRow("link to a file") << "link to file"
                                        << "";
        QTest::newRow("link to a folder") << "link to folder"
                                          << "";
        QTest::newRow("named pipe") << "fifo"
                                    << "\u201centry\u201d cannot be opened: it is a named pipe";
        // The link is followed before its kind is judged, so the notice tells what the target is
        // and not that the entry is a link.
        QTest::newRow("link to a named pipe")
            << "link to fifo"
            << "\u201centry\u201d cannot be opened: it is a named pipe";
        QTest::newRow("socket") << "socket"
                                << "\u201centry\u201d cannot be opened: it is a socket";
        // Linking to an existing device covers this case without root; the two rows that make a
        // device themselves are skipped when that is not allowed.
        QTest::newRow("link to a character device")
            << "link to /dev/null"
            << "\u201centry\u201d cannot be opened: it is a character device";
        QTest::newRow("character device")
            << "chr"
            << "\u201centry\u201d cannot be opened: it is a character device";
        QTest::newRow("block device") << "blk"
                                      << "\u201centry\u201d cannot be opened: it is a block device";
        QTest::newRow("link to nothing")
            << "dangling"
            << "\u201centry\u201d cannot be opened: it is a link to nothing";
    }
    void specialEntriesAreNotOpened()
    {
        QFETCH(QString, kind);
        QFETCH(QString, notice);
        QTemporaryDir dir;
        // Each row ends with one visible name, entry. A link's target is called .target so that
        // the scan leaves it out as hidden, which the check for exactly one record depends on.
        const QByteArray entry = QFile::encodeName(dir.path()) + "/entry";
        const QByteArray target = QFile::encodeName(dir.path()) + "/.target";
        int made = 0;
        if (kind == "file" || kind == "link to file")
            NeridTest::makeFile(dir.path(), kind == "file" ? "entry" : ".target");
        else if (kind == "folder" || kind == "link to folder")
            made = ::mkdir(kind == "folder" ? entry.constData() : target.constData(), 0755);
        else if (kind == "fifo" || kind == "link to fifo")
            made = ::mkfifo(kind == "fifo" ? entry.constData() : target.constData(), 0644);
        else if (kind == "socket")
            made = NeridTest::makeSocket(entry) ? 0 : -1;
        else if (kind == "chr" || kind == "blk")
            made = ::mknod(entry.constData(), (kind == "chr" ? S_IFCHR : S_IFBLK) | 0600,
                           kind == "chr" ? makedev(1, 3) : makedev(7, 0));
        // A second chain, not a continuation of the first: for link rows the target is made above
        // and the link here. The /dev/null row makes no target of its own.
        if (kind.startsWith("link to"))
            made = ::symlink(kind == "link to /dev/null" ? "/dev/null" : target.constData(),
                             entry.constData());
        else if (kind == "dangling")
            made = ::symlink("nothing here", entry.constData());
        // Only the device rows may fail for lack of rights. Failure for any other kind goes on to
        // the comparison below and fails the test.
        if (made != 0 && (kind == "chr" || kind == "blk"))
            QSKIP("making a device needs root");
        QCOMPARE(made, 0);

        VOK_DataRepresentation rep;
        // Scans the folder directly and moves the result into a document, so the records carry the
        // real file modes without a document load.
        rep.adopt(
            VOK_DataRepresentation::scanPath(QFile::encodeName(dir.path()), {false, false, true}));
        VOK_NeridController doc;
        doc.makeWindowControllers();
        doc.objects() = rep.lastResult().files;
        QCOMPARE(doc.objects().size(), std::size_t(1));
        doc.objects()[0]->setSelected(1);
        QList<QUrl> opened, shown;
        Workspace::setOpener([&](const QUrl& url, bool) {
            opened.append(url);
            return true;
        });
        // Assigns instead of appending, so shown holds the URLs of the last call.
        Workspace::setRevealer([&](const QList<QUrl>& urls) {
            shown = urls;
            return true;
        });
        Log::Capture capture;
        doc.openFiles();
        const QList<QUrl> entryUrl{Workspace::fileUrl(entry)};
        QCOMPARE(opened, notice.isEmpty() ? entryUrl : QList<QUrl>());
        // A special entry is turned down before the log line is written, unlike an entry the
        // desktop refuses, which is still logged.
        QCOMPARE(linesStartingWith(capture, "open: ").size(), notice.isEmpty() ? 1 : 0);
        QCOMPARE(doc.notice(), notice);
        auto* field = doc.window()->findChild<QLabel*>("noticeField");
        QCOMPARE(field->text(), notice);
        // The window is never shown in this test, so isVisible would be false for every row.
        // isVisibleTo asks whether the label would show once its window does.
        QCOMPARE(field->isVisibleTo(doc.window()), !notice.isEmpty());
        // Never handed to the opener by any caller.
        QCOMPARE(Workspace::openFile(entry, false), notice.isEmpty());
        // Showing in the file manager has no filter on the kind: pipes, devices and even a link to
        // nothing are passed on, since showing an entry does not open it.
        doc.showInFileManager();
        QCOMPARE(shown, entryUrl);
        doc.objects().clear();
    }

    // Two pipes and a socket are refused while the plain file in the same selection still opens.
    // One refusal is reported by name, but several give a single notice with their number, here 2
    // + 1 = 3.
    void manySpecialEntriesAreCounted()
    {
        QTemporaryDir dir;
        const QByteArray d = QFile::encodeName(dir.path());
        QCOMPARE(::mkfifo(QByteArray(d + "/a fifo").constData(), 0644), 0);
        QCOMPARE(::mkfifo(QByteArray(d + "/b fifo").constData(), 0644), 0);
        QVERIFY(NeridTest::makeSocket(d + "/c socket"));
        NeridTest::makeFile(dir.path(), "d file");
        VOK_DataRepresentation rep;
        rep.adopt(VOK_DataRepresentation::scanPath(d, {false, false, true}));
        VOK_NeridController doc;
        doc.objects() = rep.lastResult().files;
        for (const VOK_FilePtr& f : doc.objects())
            f->setSelected(1);
        QList<QUrl> opened;
        Workspace::setOpener([&](const QUrl& url, bool) {
            opened.append(url);
            return true;
        });
        doc.openFiles();
        QCOMPARE(opened, QList<QUrl>{Workspace::fileUrl(d + "/d file")});
        QCOMPARE(doc.notice(), QStringLiteral("3 entries cannot be opened: named pipes, sockets "
                                              "and devices go to no application"));
        // The next open that refuses nothing clears it.
        for (const VOK_FilePtr& f : doc.objects())
            f->setSelected(f->name() == "d file");
        doc.openFiles();
        QCOMPARE(doc.notice(), QString());
        doc.objects().clear();
    }

    void openingManyEntriesAsksFirst_data()
    {
        QTest::addColumn<bool>("reveal");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("opened");
        // Taken from the controller, so the rows stay on both sides of the limit if it is changed.
        const int limit = VOK_NeridController::OpenWithoutAsking;
        for (bool reveal : {false, true}) {
            const char* how = reveal ? "show in file manager" : "open";
            // Exactly at the limit nothing is asked. The answer is set to false here on purpose:
            // if a question were asked after all, nothing would open and the row would fail.
            QTest::addRow("%s at the limit: no question", how)
                << reveal << limit << false << 0 << limit;
            // One entry above the limit brings one question, and declining it opens nothing at
            // all, not the first few entries up to the limit.
            QTest::addRow("%s above, declined", how) << reveal << limit + 1 << false << 1 << 0;
            QTest::addRow("%s above, accepted", how)
                << reveal << limit + 1 << true << 1 << limit + 1;
        }
    }
    void openingManyEntriesAsksFirst()
    {
        QFETCH(bool, reveal);
        QFETCH(int, selected);
        QFETCH(bool, answer);
        QFETCH(int, asked);
        QFETCH(int, opened);
        VOK_NeridController doc;
        // Adds two unselected records beyond the selected ones. At the limit the list is therefore
        // longer than the limit, which proves that the selection is counted and not the list.
        for (int i = 0; i < selected + 2; ++i)
            doc.objects().push_back(
                record(QStringLiteral("/w/f%1.txt").arg(i).toUtf8(), i < selected));
        int questions = 0, opens = 0, askedCount = 0;
        auto askedFor = VOK_NeridController::ManyEntries::Open;
        VOK_NeridController::setOpenConfirmation(
            [&](QWidget*, int count, VOK_NeridController::ManyEntries command) {
                ++questions;
                askedCount = count;
                askedFor = command;
                return answer;
            });
        // Counts the call and returns true in one expression, so each entry is reported as opened.
        Workspace::setOpener([&](const QUrl&, bool) { return ++opens > 0; });
        Workspace::setRevealer([&](const QList<QUrl>& urls) {
            // The revealer gets the URLs as a list, so they are counted rather than the calls;
            // that makes the total comparable with the opener's one call per entry.
            opens += int(urls.size());
            return true;
        });
        if (reveal)
            doc.showInFileManager();
        else
            doc.openFiles();
        QCOMPARE(questions, asked);
        // Count and command are compared only if a question was expected; without one they still
        // hold their starting values.
        if (asked) {
            QCOMPARE(askedCount, selected);
            QCOMPARE(askedFor, reveal ? VOK_NeridController::ManyEntries::ShowInFileManager
                                      : VOK_NeridController::ManyEntries::Open);
        }
        QCOMPARE(opens, opened);
        doc.objects().clear();
    }

    // The desktop's own opener, under a real X server (tests/desktop_open.sh runs this with a
    // stand-in xdg-open first on PATH that appends one line per call: the argument count and
    // each argument).
    void openFilesWithDesktopOpener()
    {
        // Not set in an ordinary run, so the test is skipped and no real application is started.
        const QString log = qEnvironmentVariable("NERID_XDG_OPEN_LOG");
        if (log.isEmpty())
            QSKIP("needs the stand-in xdg-open of tests/desktop_open.sh");
        VOK_NeridController doc;
        VOK_FileList& list = doc.objects();
        list.push_back(record("/srv/share/q3 report #2.pdf", true));
        list.push_back(record("/srv/share/not this one", false));
        // The lone byte E9 is not valid UTF-8. It must reach the program as %E9, and the percent
        // sign in the name as %25.
        list.push_back(record("/srv/share/caf\xe9 100%.txt", true));
        list.push_back(record("/srv/share/a folder", true, true));
        // No opener is set in this test, so the call goes through the real desktop route.
        doc.openFiles();
        // Opens the log anew at each call, as other processes are writing to it. While the file
        // does not exist yet the list is empty and the polling goes on.
        const auto lines = [&] {
            QFile f(log);
            if (!f.open(QIODevice::ReadOnly))
                return QStringList{};
            QStringList out = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
            // The newline after the last entry leaves an empty string at the end of the split,
            // which would make three calls count as four lines.
            out.removeAll(QString());
            out.sort(); // the opener runs detached: calls may finish in any order
            return out;
        };
        QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 3, 10000);
        // The leading 1 is the argument count: a path with spaces must arrive as one argument. The
        // order is that of the sorted list, not that of the records.
        QCOMPARE(lines(),
                 (QStringList{QStringLiteral("1 file:///srv/share/a%20folder"),
                              QStringLiteral("1 file:///srv/share/caf%E9%20100%25.txt"),
                              QStringLiteral("1 file:///srv/share/q3%20report%20%232.pdf")}));
        list.clear();
    }

    // With a file manager on the session bus, a folder goes there and never to the default
    // opener, which may offer Nerid itself for folders (tests/desktop_open.sh runs this).
    void folderGoesToFileManager()
    {
        const QString log = qEnvironmentVariable("NERID_XDG_OPEN_LOG");
        if (log.isEmpty())
            QSKIP("needs a session bus and the stand-in xdg-open of tests/desktop_open.sh");
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.isConnected());
        FakeFileManager manager;
        // The object is registered before the service name, so whoever sees the name on the bus
        // also finds the object behind it.
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportAllSlots));
        // Fails when another process already owns this name, in which case the folder would go
        // there and not to the fake.
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

        VOK_NeridController doc;
        VOK_FileList& list = doc.objects();
        list.push_back(record("/srv/a folder #1", true, true));
        list.push_back(record("/srv/file.txt", true, false));
        doc.openFiles();
        // The fake lives in this thread, so its slot runs only while events are processed. The
        // retrying check does that; a plain comparison would always see an empty list.
        QTRY_COMPARE_WITH_TIMEOUT(
            manager.shown, QStringList{QStringLiteral("file:///srv/a%20folder%20%231")}, 10000);
        const auto lines = [&] {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!lines().isEmpty(), 10000);
        // The complete log is one line for the plain file, which proves that the folder did not go
        // to the default opener as well.
        QCOMPARE(lines(), QStringLiteral("1 file:///srv/file.txt\n"));
        // Gives the name up again, because the next test needs a bus without a file manager.
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        list.clear();
    }

    // Without a file manager on the bus, a folder is not handed to the default opener when that
    // would start Nerid itself (tests/desktop_open.sh puts a stand-in xdg-mime on PATH that names
    // Nerid's desktop entry as the folder handler).
    void folderNotHandedToSelf()
    {
        const QString log = qEnvironmentVariable("NERID_XDG_OPEN_LOG");
        if (log.isEmpty() || qEnvironmentVariable("NERID_FOLDER_HANDLER_IS_SELF").isEmpty())
            QSKIP("run by tests/desktop_open.sh with a stand-in xdg-mime");
        QGuiApplication::setDesktopFileName(QStringLiteral("org.nerid.Nerid"));
        VOK_NeridController doc;
        VOK_FileList& list = doc.objects();
        list.push_back(record("/srv/some folder", true, true));
        list.push_back(record("/srv/notes.txt", true, false));
        Log::Capture capture;
        doc.openFiles();
        // The folder waits for the background check, which says Nerid: nothing is started for it.
        QTRY_VERIFY_WITH_TIMEOUT(Workspace::folderHandlerIsSelf().has_value(), 10000);
        // The optional has no value until the background check is done, so it may be dereferenced
        // only after the wait above.
        QVERIFY(*Workspace::folderHandlerIsSelf());
        // Runs whatever the finished check has queued, so that a folder wrongly started at that
        // point has its chance before the log is read.
        QCoreApplication::processEvents();
        const auto lines = [&] {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!lines().isEmpty(), 10000);
        QCOMPARE(lines(), QStringLiteral("1 file:///srv/notes.txt\n"));
        // The log line is written all the same.
        QCOMPARE(linesStartingWith(capture, QStringLiteral("open: ")).size(), 2);
        list.clear();
    }

    // The icon's type comes from the name and the mode alone, never from the contents.
    void iconTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<uint>("mode");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("type");
        // The name ends in .png, but being a folder outranks the extension.
        QTest::newRow("folder") << "photos.png" << QByteArray() << uint(S_IFDIR | 0755) << true
                                << "inode/directory";
        QTest::newRow("by extension")
            << "notes.txt" << QByteArray() << uint(S_IFREG | 0644) << false << "text/plain";
        // Both extensions together decide the type here; .gz alone would name a plain gzip file.
        QTest::newRow("last extension of two")
            << "src.tar.gz" << QByteArray() << uint(S_IFREG | 0644) << false
            << "application/x-compressed-tar";
        // The first line marks a shell script, but the contents are not looked at. Without an
        // extension or an execute bit, only the general type is left.
        QTest::newRow("script without extension, contents unread")
            << "deploy" << QByteArray("#!/bin/sh\necho hi\n") << uint(S_IFREG | 0644) << false
            << "application/octet-stream";
        // The execute bits in 0755 give this type, not the ELF bytes. The literal is split because
        // E is a hex digit and would otherwise be read as part of the \x7f escape.
        QTest::newRow("executable without extension")
            << "tool"
            << QByteArray("\x7f"
                          "ELF")
            << uint(S_IFREG | 0755) << false << "application/x-executable";
        // The file type bits of the mode come before the extension, so .txt does not make this
        // text.
        QTest::newRow("fifo named like text")
            << "pipe.txt" << QByteArray() << uint(S_IFIFO | 0644) << false << "inode/fifo";
        QTest::newRow("socket") << "s" << QByteArray() << uint(S_IFSOCK | 0755) << false
                                << "inode/socket";
    }
    void iconTypes()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(uint, mode);
        QFETCH(bool, folder);
        QFETCH(QString, type);
        // Makes an ordinary file for every row, including the folder, pipe and socket rows. Their
        // types can therefore come only from the mode and folder arguments, not from a look at the
        // disk.
        const QString path =
            NeridTest::makeFile(m_tmp.path(), QStringLiteral("icons/") + name, contents);
        const VOK_FileIcon entry{QFile::encodeName(path), mode, folder};
        QCOMPARE(IconProvider::typeName(entry.path, entry.mode, entry.folder), type);
        QVERIFY(!IconProvider::icon(entry.path, entry.mode, entry.folder).isNull());
    }

    // The URL handed to the desktop names exactly the entry's bytes.
    void fileUrls_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("plain") << QByteArray("/a/b.txt") << QByteArray("file:///a/b.txt");
        QTest::newRow("space and hash")
            << QByteArray("/a/x y#1.txt") << QByteArray("file:///a/x%20y%231.txt");
        // The name really contains %25. Only its percent sign is escaped, which gives %2525, and
        // decoding once returns the name.
        QTest::newRow("percent") << QByteArray("/a/100%25") << QByteArray("file:///a/100%2525");
        QTest::newRow("question mark")
            << QByteArray("/a/why?.txt") << QByteArray("file:///a/why%3F.txt");
        // Going through a QString would replace the byte E9 and the URL would name another file,
        // so paths are kept as bytes.
        QTest::newRow("not UTF-8")
            << QByteArray("/a/caf\xe9 x") << QByteArray("file:///a/caf%E9%20x");
        QTest::newRow("UTF-8") << QByteArray("/a/caf\xc3\xa9") << QByteArray("file:///a/caf%C3%A9");
    }
    void fileUrls()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, encoded);
        const QUrl url = Workspace::fileUrl(path);
        QVERIFY(url.isLocalFile());
        QCOMPARE(url.toEncoded(), encoded);
        // The way back must give the same bytes, also for the name that is not valid UTF-8. A URL
        // that is not a local file gives an empty path.
        QCOMPARE(Workspace::pathBytes(url), path);
        QCOMPARE(Workspace::pathBytes(QUrl(QStringLiteral("https://example.org/a"))), QByteArray());
    }

    void viewInfoDrawerToggles()
    {
        VOK_NeridController doc;
        doc.makeWindowControllers();
        // A child of a hidden window is never visible, so without this the drawer would read as
        // hidden both before and after the toggle.
        doc.window()->show();
        auto* drawer = doc.window()->findChild<QDockWidget*>();
        QVERIFY(drawer);
        // The starting state is read and not assumed: the first call must reverse it and the
        // second bring it back.
        const bool before = drawer->isVisible();
        doc.showViewInfo();
        QCOMPARE(drawer->isVisible(), !before);
        doc.showViewInfo();
        QCOMPARE(drawer->isVisible(), before);
    }

    void copyPutsSelectionOnClipboard()
    {
        VOK_NeridController doc;
        VOK_FileList& list = doc.objects();
        list.push_back(record("/c/one.txt", true));
        list.push_back(record("/c/not me", false));
        list.push_back(record("/c/two words", true));
        QClipboard* clipboard = QGuiApplication::clipboard();
        doc.copy();
        const QMimeData* data = clipboard->mimeData();
        QVERIFY(data);
        QCOMPARE(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/c/one.txt")),
                                            QUrl::fromLocalFile(QStringLiteral("/c/two words"))}));
        // Paths are joined by spaces for use in a shell, and only the one that has a space itself
        // gets quotes.
        QCOMPARE(data->text(), QStringLiteral("/c/one.txt '/c/two words'"));
        // The format file managers read for pasting: the operation on the first line, then one URL
        // per line with no newline at the end.
        QCOMPARE(data->data(QStringLiteral("x-special/gnome-copied-files")),
                 QByteArray("copy\nfile:///c/one.txt\nfile:///c/two%20words"));

        // Nothing selected: the clipboard keeps what it has.
        for (const VOK_FilePtr& f : list)
            f->setSelected(0);
        // Replaces the clipboard's contents, so the mime data pointer fetched above must not be
        // used from here on.
        clipboard->setText(QStringLiteral("kept"));
        doc.copy();
        QCOMPARE(clipboard->text(), QStringLiteral("kept"));
        list.clear();
    }

    // The check boxes show the document's own options.
    void settingsShowDocumentOptions()
    {
        auto doc = documentFor(m_mixed);
        QVERIFY(!doc->defaultsChangedFlag());
        doc->showDisplaySettings();
        // The flag goes up as soon as the window is shown and down when it closes, though no box
        // was touched. It marks a document whose settings window is in play, not an edited option.
        QVERIFY(doc->defaultsChangedFlag());
        QDialog* window = doc->displaySettingsController()->window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(box(*doc, "withFolders")->isChecked(), option(*doc, "displayFols"));
        QCOMPARE(box(*doc, "withInvisibles")->isChecked(), option(*doc, "displayInvs"));
        QCOMPARE(box(*doc, "withSubpaths")->isChecked(), option(*doc, "displaySubs"));
        // The same window again, not a second one.
        doc->showDisplaySettings();
        QCOMPARE(doc->displaySettingsController()->window(), window);
        closeSettings(*doc);
        QVERIFY(!window->isVisible());
        QVERIFY(!doc->defaultsChangedFlag());
        // Still readable after the close. These keys are spelled differently from the document's
        // own, such as displayFolders against displayFols, and the map returns them sorted, which
        // fixes the order of the expected list.
        const QVariantMap prefs = doc->displaySettingsController()->windowPrefs();
        QCOMPARE(prefs.keys(),
                 (QStringList{QStringLiteral("displayFolders"), QStringLiteral("displayInvisibles"),
                              QStringLiteral("displaySubpaths")}));
    }

    // A showed its window, the user changes a box and closes it: A takes the states and reloads,
    // B ignores the notification.
    void settingsChangedReloadsOnlyTheShower()
    {
        auto a = documentFor(m_mixed);
        auto b = documentFor(m_mixed);
        QCOMPARE(int(a->objects().size()), 1);
        a->showDisplaySettings();
        // Shown twice, closed once: one reload.
        a->showDisplaySettings();
        // Ticks the box in the window; what the document does with it is checked after the close.
        box(*a, "withFolders")->setChecked(true);
        Log::Capture capture;
        closeSettings(*a);

        // The new option is in place as soon as the close returns, while the reload it starts runs
        // on and has to be waited for.
        QVERIFY(option(*a, "displayFols"));
        QVERIFY(!option(*b, "displayFols"));
        QVERIFY(!b->isLoading());
        QTRY_VERIFY(!a->isLoading());
        // The log is read once the worker that writes to it has ended.
        const QString line = QStringLiteral("->> notification object: ") +
                             a->displaySettingsController()->description();
        // Both documents hear the notification and log it with the sender's description, hence two
        // equal lines. Only A then starts an enumeration, because only A had its window shown.
        QCOMPARE(linesStartingWith(capture, QStringLiteral("->> notification object: ")),
                 (QStringList{line, line}));
        QCOMPARE(linesStartingWith(capture, QStringLiteral("start enumeration")).size(), 1);
        QCOMPARE(int(a->objects().size()), 2); // top.txt and sub
        QCOMPARE(int(b->objects().size()), 1);
        QVERIFY(!a->defaultsChangedFlag());
        QVERIFY(!b->defaultsChangedFlag());
    }

    // Closing without a change, or after changing a box and changing it back, reloads nothing.
    void settingsUnchangedReloadNothing_data()
    {
        QTest::addColumn<bool>("toggleTwice");
        QTest::newRow("untouched") << false;
        QTest::newRow("changed and changed back") << true;
    }
    void settingsUnchangedReloadNothing()
    {
        QFETCH(bool, toggleTwice);
        auto a = documentFor(m_mixed);
        a->showDisplaySettings();
        if (toggleTwice) {
            // Two toggles end where they began. The reload depends on whether the final states
            // differ from the document's, not on whether a box was clicked.
            box(*a, "withSubpaths")->toggle();
            box(*a, "withSubpaths")->toggle();
        }
        Log::Capture capture;
        closeSettings(*a);
        // One line, as a is the only document alive; documents of earlier tests no longer listen.
        QCOMPARE(linesStartingWith(capture, QStringLiteral("->> notification object: ")).size(), 1);
        QVERIFY(!a->isLoading());
        QVERIFY(!a->defaultsChangedFlag());
        QCOMPARE(int(a->objects().size()), 1);
    }

    // A and B both showed their windows; closing A's makes each one that differs take A's
    // states; then closing B's reloads no one.
    void settingsBothShown()
    {
        auto a = documentFor(m_mixed);
        auto b = documentFor(m_mixed);
        auto bystander = documentFor(m_mixed);
        a->showDisplaySettings();
        b->showDisplaySettings();
        box(*a, "withInvisibles")->setChecked(true);
        // B's window asks for subfolder contents, which closing A's window overrides.
        box(*b, "withSubpaths")->setChecked(true);
        // A's window has invisibles on and the other two off. A and B both take that whole set, so
        // B gains invisibles and its own unsaved tick for subpaths is not applied.
        closeSettings(*a);

        QVERIFY(option(*a, "displayInvs"));
        QVERIFY(option(*b, "displayInvs"));
        QVERIFY(!option(*b, "displaySubs"));
        // This document never showed its window, so it ignores the notification and keeps its
        // single record.
        QVERIFY(!option(*bystander, "displayInvs"));
        QVERIFY(!bystander->isLoading());
        // B's flag is cleared too, although its window is still open. That is why closing B's
        // window afterwards changes nothing.
        QVERIFY(!a->defaultsChangedFlag() && !b->defaultsChangedFlag());
        QTRY_VERIFY(!a->isLoading() && !b->isLoading());
        QCOMPARE(int(a->objects().size()), 2); // top.txt and .hidden
        QCOMPARE(int(b->objects().size()), 2);
        QCOMPARE(int(bystander->objects().size()), 1);

        Log::Capture capture;
        closeSettings(*b);
        // All three documents hear B's notification, yet none has its flag up, so none takes B's
        // states or reloads.
        QCOMPARE(linesStartingWith(capture, QStringLiteral("->> notification object: ")).size(), 3);
        QVERIFY(!a->isLoading() && !b->isLoading() && !bystander->isLoading());
        QVERIFY(!option(*b, "displaySubs"));
        QCOMPARE(int(b->objects().size()), 2);
        // B's window still shows what the user left in it; B itself kept A's states.
        QCOMPARE(b->displaySettingsController()
                     ->windowPrefs()
                     .value(QStringLiteral("displaySubpaths"))
                     .toInt(),
                 1);
    }

private:
    // Everything the tests share on disk lies in here, including the icon files, and is removed
    // when the test object is destroyed.
    QTemporaryDir m_tmp;
    // Set once in initTestCase and then only read. No test writes into these folders, so the
    // record counts hold whatever ran before.
    QString m_three, m_mixed, m_empty;
};

// The full QApplication is needed because the tests build real widgets.
NERID_TEST_MAIN(TestPanels, QApplication)
#include "tst_panels.moc"
