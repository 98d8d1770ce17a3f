// ctest-labels: threads
// Live updates: each kind of change shows without a reload, with the selection, the filters,
// the rows in view and the pointer's entry kept; bursts coalesced; the watch limit.

#include "document/VOK_LiveWatcher.h"
#include "document/VOK_NeridController.h"
#include "model/VOK_LiveUpdate.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"
#include "view/VOK_KelView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <pwd.h>
#include <unistd.h>
#include <unordered_set>

namespace {

// An account that exists everywhere and owns none of the test's files: daemon.
constexpr uid_t OtherOwner = 1;

QString accountName(uid_t uid)
{
    const passwd* pw = ::getpwuid(uid);
    return pw ? QString::fromUtf8(pw->pw_name) : QString();
}

VOK_FilePtr byName(const VOK_FileList& list, const QString& name)
{
    for (const VOK_FilePtr& f : list)
        if (f->name() == name)
            return f;
    return nullptr;
}

// The record in the top row of the view.
VOK_FilePtr topRow(VOK_NeridController& doc)
{
    const QRectF visible = doc.kelView()->visibleRect();
    const float top = float(visible.y() + visible.height());
    VOK_FilePtr row;
    for (const VOK_FilePtr& f : doc.objects())
        if (f->orig_y() <= top && (!row || f->orig_y() > row->orig_y()))
            row = f;
    return row;
}

// Scrolls the view halfway down: the row then at the top, and its distance from the view's top.
struct TopRow
{
    VOK_FilePtr row;
    float offset = 0.0f;
};
TopRow scrollHalfway(VOK_NeridController& doc)
{
    VOK_KelView* view = doc.kelView();
    view->scrollPoint(QPointF(0, view->frameHeight() / 2));
    TopRow top{topRow(doc)};
    if (top.row)
        top.offset = float(view->visibleRect().bottom()) - top.row->orig_y();
    return top;
}

// A document with its window, on folder, with subfolder contents and folders as asked.
std::unique_ptr<VOK_NeridController> openOn(const QString& folder, bool subdirectories,
                                            int watchLimit = -1)
{
    UserDefaults::setBool(QStringLiteral("VOK_subpaths"), subdirectories);
    UserDefaults::setBool(QStringLiteral("VOK_folders"), true);
    auto doc = std::make_unique<VOK_NeridController>();
    UserDefaults::remove(QStringLiteral("VOK_subpaths"));
    UserDefaults::remove(QStringLiteral("VOK_folders"));
    doc->showWindows();
    doc->window()->resize(800, 400);
    if (watchLimit >= 0)
        doc->liveWatcher()->setWatchLimit(watchLimit);
    doc->setDir(folder);
    doc->setupData();
    return doc;
}

// The folder and sub, watched.
struct TwoFolders : VOK_LiveFolders
{
    bool isWatched(const std::string& relative) const override
    {
        return relative.empty() || (relative == "sub" && sub);
    }
    void watch(const std::string&) override {}
    void unwatch(const std::string& relative) override { sub = sub && relative != "sub"; }
    bool sub = true;
};

bool waitForUpdate(VOK_NeridController& doc)
{
    QSignalSpy updated(&doc, &VOK_NeridController::liveUpdated);
    return updated.wait(3000);
}

} // namespace

class TestLive : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_dir;

private Q_SLOTS:
    void initTestCase() { Log::setQuiet(true); }

    // 60 files f00 ... f59, keep, c (3 bytes) and sub/x, fresh for each test.
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        m_dir = m_tmp->path();
        for (int i = 0; i < 60; ++i)
            NeridTest::makeFile(m_dir, QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')));
        NeridTest::makeFile(m_dir, QStringLiteral("keep"));
        NeridTest::makeFile(m_dir, QStringLiteral("c"), "ccc");
        NeridTest::makeFile(m_dir, QStringLiteral("sub/x"));
    }

    void cleanup() { VOK_NeridController::waitForWorkers(); }

    // The index of a list large enough to be made in parallel: an entry is found by its path
    // wherever its record lies in the list, a removal takes exactly the records named, and a
    // record added later is found as well.
    void indexOfALargeList()
    {
        const QByteArray dir = QFile::encodeName(m_dir);
        const QByteArray slashed = dir + '/';
        const QByteArray sub = dir + "/sub/";
        auto store = std::make_shared<VOK_FileStore>();
        const std::uint32_t top = store->addFolder(VOK_FileStore::NoFolder, slashed.constData(),
                                                   std::size_t(slashed.size()));
        const std::uint32_t below =
            store->addFolder(VOK_FileStore::NoFolder, sub.constData(), std::size_t(sub.size()));
        constexpr int n = 150000;
        for (int i = 0; i < n; ++i) {
            const QByteArray name = "gone" + QByteArray::number(i);
            store->appendEntry(i % 2 ? below : top, name.constData(), std::size_t(name.size()));
        }
        const VOK_FileList list = VOK_FileStore::list(store);

        // None of these is on disk, so each leaves; keep exists and is new.
        std::vector<std::string> changed;
        std::vector<const VOK_File*> named;
        for (int i = 0; i < n; i += 997) {
            changed.push_back((i % 2 ? "sub/gone" : "gone") + std::to_string(i));
            named.push_back(list[std::size_t(i)].get());
        }
        changed.push_back("sub/gone-never-listed");
        changed.push_back("keep");
        VOK_LiveUpdate update(dir, VOK_ScanOptions{true, false, true});
        TwoFolders folders;
        const VOK_LiveUpdate::Outcome out = update.apply(list, changed, {}, folders);
        QCOMPARE(out.removed, qint64(named.size()));
        QCOMPARE(out.added, qint64(1));
        QCOMPARE(out.files.size(), list.size() - named.size() + 1);
        const auto records = [](const VOK_FileList& files) {
            std::unordered_set<const VOK_File*> set;
            for (std::size_t i = 0; i < files.size(); ++i)
                set.insert(files[i].get());
            return set;
        };
        const std::unordered_set<const VOK_File*> left = records(out.files);
        for (const VOK_File* f : named)
            QVERIFY(!left.count(f));
        QCOMPARE(out.files[out.files.size() - 1]->name(), QStringLiteral("keep"));

        // Again: the removed ones are not found, keep now is (its record stays), and the
        // records of sub leave with it.
        changed.pop_back();
        changed.push_back("keep");
        changed.push_back("sub");
        QVERIFY(QDir(m_dir + QStringLiteral("/sub")).removeRecursively());
        const VOK_File* keep = out.files[out.files.size() - 1].get();
        const VOK_LiveUpdate::Outcome again = update.apply(out.files, changed, {}, folders);
        QCOMPARE(again.added, qint64(0));
        QCOMPARE(again.updated, qint64(1));
        const auto inSub = [&](const VOK_File* f) { return f->pathBytes().startsWith(sub); };
        QCOMPARE(again.removed, qint64(n / 2 - std::count_if(named.begin(), named.end(), inSub)));
        QCOMPARE(again.files.size(), out.files.size() - std::size_t(again.removed));
        const std::unordered_set<const VOK_File*> leftAgain = records(again.files);
        QVERIFY(leftAgain.count(keep));
        QVERIFY(std::none_of(leftAgain.begin(), leftAgain.end(), inSub));
    }

    void eachChange_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("appear");
        QTest::addColumn<QStringList>("vanish");
        QTest::newRow("add") << "add" << QStringList{QStringLiteral("a-new")} << QStringList{};
        QTest::newRow("remove") << "remove" << QStringList{} << QStringList{QStringLiteral("c")};
        QTest::newRow("rename") << "rename" << QStringList{QStringLiteral("z-renamed")}
                                << QStringList{QStringLiteral("c")};
        QTest::newRow("grow") << "grow" << QStringList{} << QStringList{};
        QTest::newRow("touch") << "touch" << QStringList{} << QStringList{};
        QTest::newRow("owner") << "chown" << QStringList{} << QStringList{};
        QTest::newRow("new subfolder")
            << "mkdir" << QStringList{QStringLiteral("new"), QStringLiteral("y")} << QStringList{};
        QTest::newRow("removed subfolder")
            << "rmdir" << QStringList{} << QStringList{QStringLiteral("sub"), QStringLiteral("x")};
    }

    void eachChange()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, appear);
        QFETCH(QStringList, vanish);
        if (kind == QLatin1String("chown") && ::geteuid() != 0)
            QSKIP("giving a file to another owner needs root");
        auto doc = openOn(m_dir, true);
        const std::size_t before = doc->objects().size();
        QCOMPARE(before, std::size_t(64)); // 62 files, sub and sub/x

        // Selected: c (which the rename takes along) and keep; the pointer is on keep; the
        // view is scrolled below the top.
        const VOK_FilePtr keep = byName(doc->objects(), QStringLiteral("keep"));
        const VOK_FilePtr c = byName(doc->objects(), QStringLiteral("c"));
        keep->setSelected(1);
        c->setSelected(1);
        keep->setNearest(1);
        VOK_KelView* view = doc->kelView();
        const auto [top, topOffset] = scrollHalfway(*doc);
        QVERIFY(top);

        Log::Capture log;
        const QString path = m_dir + QStringLiteral("/c");
        if (kind == QLatin1String("add")) {
            NeridTest::makeFile(m_dir, QStringLiteral("a-new"));
        } else if (kind == QLatin1String("remove")) {
            QVERIFY(QFile::remove(path));
        } else if (kind == QLatin1String("rename")) {
            QVERIFY(QFile::rename(path, m_dir + QStringLiteral("/z-renamed")));
        } else if (kind == QLatin1String("grow")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            f.write("more bytes");
        } else if (kind == QLatin1String("touch")) {
            NeridTest::setTimes(path, 1000000000.0);
        } else if (kind == QLatin1String("chown")) {
            QVERIFY(c->owner() != accountName(OtherOwner));
            QCOMPARE(::chown(QFile::encodeName(path).constData(), OtherOwner, gid_t(-1)), 0);
        } else if (kind == QLatin1String("mkdir")) {
            NeridTest::makeFile(m_dir, QStringLiteral("new/y"));
        } else {
            QVERIFY(QDir(m_dir + QStringLiteral("/sub")).removeRecursively());
        }
        QVERIFY(waitForUpdate(*doc));
        // One more update may come for entries that changed again as the first one read.
        QTest::qWait(200);

        const VOK_FileList& shown = doc->objects();
        for (const QString& name : appear)
            QVERIFY2(byName(shown, name), qPrintable(name));
        for (const QString& name : vanish)
            QVERIFY2(!byName(shown, name), qPrintable(name));
        QCOMPARE(shown.size(), before + appear.size() - vanish.size());
        QCOMPARE(doc->dataRepresentation()->lastResult().files.size(), shown.size());
        QCOMPARE(log.indexOf(QStringLiteral("live update: %1 objects").arg(shown.size())) >= 0,
                 true);
        QCOMPARE(log.indexOf(QStringLiteral("-function: readdir (dir: ") + m_dir), -1);

        if (kind == QLatin1String("grow"))
            QCOMPARE(c->size(), qint64(13));
        if (kind == QLatin1String("touch"))
            QCOMPARE(c->changed(), 1000000000.0);
        if (kind == QLatin1String("chown"))
            QCOMPARE(c->owner(), accountName(OtherOwner));
        if (kind == QLatin1String("rename"))
            QVERIFY(byName(shown, QStringLiteral("z-renamed"))->selected());
        // The same records, not copies: their flags and the rows in view stay.
        QCOMPARE(byName(shown, QStringLiteral("keep")), keep);
        QVERIFY(keep->selected());
        if (!vanish.contains(QStringLiteral("c")))
            QVERIFY(c->selected());
        QCOMPARE(view->nearestIndex(),
                 int(std::find(shown.begin(), shown.end(), keep) - shown.begin()));
        QCOMPARE(topRow(*doc), top);
        QCOMPARE(float(view->visibleRect().bottom()) - top->orig_y(), topOffset);
    }

    // The name filter and the selection filter stay on through an update.
    void filtersKept()
    {
        auto doc = openOn(m_dir, false);
        byName(doc->objects(), QStringLiteral("f10"))->setSelected(1);
        auto* search = doc->window()->findChild<QLineEdit*>(QStringLiteral("searchField"));
        search->setText(QStringLiteral("f1"));
        doc->searchFilterString(search->text());
        doc->filterBySelection();
        QCOMPARE(doc->objects().size(), std::size_t(1));
        NeridTest::makeFile(m_dir, QStringLiteral("f1-new"));
        QFile::remove(m_dir + QStringLiteral("/f11"));
        QVERIFY(waitForUpdate(*doc));
        QCOMPARE(doc->objects().size(), std::size_t(1));
        QVERIFY(doc->selectionFilter());
        doc->resetSelectionFilter();
        // f1, f10 ... f19 less f11, and f1-new
        QCOMPARE(doc->objects().size(), std::size_t(10));
        QVERIFY(byName(doc->objects(), QStringLiteral("f1-new")));
    }

    // In a folder too large to filter within a frame, an update's name filter runs beside the
    // main thread as a typed search does: the list shown stays until it ends, and a search
    // typed meanwhile wins. The selection and the top row stay.
    void largeFilterRunsBeside_data()
    {
        QTest::addColumn<QString>("typed"); // searched while the update's filter runs
        QTest::addColumn<QString>("shownTerm");
        QTest::newRow("update alone") << QString() << QStringLiteral("\u00e91");
        QTest::newRow("search typed meanwhile")
            << QStringLiteral("\u00e919") << QStringLiteral("\u00e919");
    }
    void largeFilterRunsBeside()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shownTerm);
        const QString big = NeridTest::makeFolder(m_dir, QStringLiteral("big"));
        for (int i = 0; i < 20000; ++i) // not ASCII: each new list is folded again
            NeridTest::makeFile(big, QStringLiteral("\u00e9%1").arg(i, 5, 10, QLatin1Char('0')));
        auto doc = openOn(big, false);
        QSignalSpy searched(doc.get(), &VOK_NeridController::searchFinished);
        doc->searchFilterString(QStringLiteral("\u00e91"));
        QVERIFY(doc->isSearching());
        QVERIFY(searched.wait(10000));
        QCOMPARE(doc->objects().size(), std::size_t(10000)); // é10000 ... é19999
        const VOK_FilePtr picked = byName(doc->objects(), QStringLiteral("\u00e915000"));
        picked->setSelected(1);
        VOK_KelView* view = doc->kelView();
        const auto [top, topOffset] = scrollHalfway(*doc);
        QVERIFY(top);

        // Right after the update took the changes: still the list before, its filter running.
        bool besides = false;
        std::size_t shownMeanwhile = 0;
        connect(doc->liveWatcher(), &VOK_LiveWatcher::changesPending, this, [&] {
            besides = doc->isSearching();
            shownMeanwhile = doc->objects().size();
            if (!typed.isEmpty())
                doc->searchFilterString(typed);
        });
        Log::Capture log;
        NeridTest::makeFile(big, QStringLiteral("\u00e919-new"));
        QVERIFY(waitForUpdate(*doc));
        QVERIFY(besides);
        QCOMPARE(shownMeanwhile, std::size_t(10000));
        QVERIFY(!doc->isSearching());

        const VOK_FileList& shown = doc->objects();
        const std::size_t expected = typed.isEmpty() ? 10001 : 1001; // and é19-new
        QCOMPARE(shown.size(), expected);
        for (const VOK_FilePtr& f : shown)
            QVERIFY2(f->name().startsWith(shownTerm), qPrintable(f->name()));
        QVERIFY(byName(shown, QStringLiteral("\u00e919-new")));
        QVERIFY(log.indexOf(QStringLiteral("live update: %1 objects").arg(expected)) >= 0);
        QCOMPARE(log.lines().filter(QStringLiteral("DataRep. return returnArray")).last(),
                 QStringLiteral("DataRep. return returnArray: %1 objects").arg(expected));
        QVERIFY(picked->selected());
        if (typed.isEmpty()) {
            QCOMPARE(topRow(*doc), top);
            QCOMPARE(float(view->visibleRect().bottom()) - top->orig_y(), topOffset);
        }
    }

    // A burst is coalesced: at most one update a second, and all of it shows.
    void burstCoalesced()
    {
        auto doc = openOn(m_dir, true);
        QSignalSpy updated(doc.get(), &VOK_NeridController::liveUpdated);
        QElapsedTimer clock;
        clock.start();
        std::vector<qint64> at;
        connect(doc.get(), &VOK_NeridController::liveUpdated, this,
                [&] { at.push_back(clock.elapsed()); });
        for (int i = 0; i < 400; ++i) {
            NeridTest::makeFile(m_dir, QStringLiteral("burst/b%1").arg(i));
            if (i % 100 == 99)
                QTest::qWait(150); // the burst goes on across updates
        }
        QTRY_VERIFY_WITH_TIMEOUT(byName(doc->objects(), QStringLiteral("b399")), 4000);
        QCOMPARE(doc->objects().size(), std::size_t(64 + 401));
        QVERIFY(at.size() >= 1 && at.size() <= 3);
        for (std::size_t i = 1; i < at.size(); ++i)
            QVERIFY2(at[i] - at[i - 1] >= VOK_LiveWatcher::Interval - 50,
                     qPrintable(QString::number(at[i] - at[i - 1])));
    }

    // Without changes nothing is logged; turned off, changes wait for a reload.
    void quietAndOff()
    {
        auto doc = openOn(m_dir, false);
        QVERIFY(doc->liveUpdates());
        Log::Capture log;
        QTest::qWait(300);
        for (const QString& line : log.lines())
            QVERIFY2(!line.startsWith(QLatin1String("live update")) &&
                         !line.startsWith(QLatin1String("DataRep.")),
                     qPrintable(line));

        doc->setLiveUpdates(false);
        NeridTest::makeFile(m_dir, QStringLiteral("while-off"));
        QSignalSpy updated(doc.get(), &VOK_NeridController::liveUpdated);
        QVERIFY(!updated.wait(1500));
        QVERIFY(!byName(doc->objects(), QStringLiteral("while-off")));
        doc->setLiveUpdates(true);
        NeridTest::makeFile(m_dir, QStringLiteral("after-on"));
        QVERIFY(waitForUpdate(*doc));
        QVERIFY(byName(doc->objects(), QStringLiteral("after-on")));
    }

    // With fewer watches than folders the window says so; the watched folders stay live.
    void watchLimitReached()
    {
        for (int i = 0; i < 4; ++i)
            NeridTest::makeFile(m_dir, QStringLiteral("d%1/e").arg(i));
        const auto field = [](VOK_NeridController& d) {
            return d.window()->findChild<QLabel*>(QStringLiteral("liveField"));
        };
        auto roomy = openOn(m_dir, true, 6); // the folder, sub and d0 ... d3
        QVERIFY(field(*roomy)->isHidden());
        roomy.reset();

        auto doc = openOn(m_dir, true, 3);
        QCOMPARE(doc->liveWatcher()->watchCount(), 3);
        QVERIFY(!field(*doc)->isHidden());
        NeridTest::makeFile(m_dir, QStringLiteral("top-new"));
        QVERIFY(waitForUpdate(*doc));
        QVERIFY(byName(doc->objects(), QStringLiteral("top-new")));
    }
};

NERID_TEST_MAIN(TestLive, QApplication)
#include "tst_live.moc"
