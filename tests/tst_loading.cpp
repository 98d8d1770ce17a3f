// ctest-labels: threads
// Loading a folder into a document: in line and on a worker, the hand-over, loads queued
// behind a load, closing during a load, many loads while the plot draws.

#include "document/VOK_NeridController.h"
#include "platform/DirectoryEnumerator.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"
#include "view/VOK_KelView.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QLabel* label(VOK_NeridController& doc, const char* name)
{
    return doc.window()->findChild<QLabel*>(QString::fromLatin1(name));
}

// A document with its window shown, as the document controller makes one.
std::unique_ptr<VOK_NeridController> makeDocument()
{
    auto doc = std::make_unique<VOK_NeridController>();
    doc->showWindows();
    return doc;
}

// A folder named in raw bytes holding that many empty files; its path, empty on failure.
QByteArray makeByteFolder(const QString& parent, const QByteArray& name, int files)
{
    const QByteArray path = QFile::encodeName(parent) + '/' + name;
    if (::mkdir(path.constData(), 0755) != 0)
        return {};
    for (int i = 0; i < files; ++i) {
        const int fd = ::open(QByteArray(path + "/f" + QByteArray::number(i)).constData(),
                              O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return {};
        ::close(fd);
    }
    return path;
}

bool waitForLoad(VOK_NeridController& doc, int loads = 1)
{
    QSignalSpy finished(&doc, &VOK_NeridController::loadFinished);
    while (finished.count() < loads) {
        if (!finished.wait(20000))
            return false;
    }
    return true;
}

} // namespace

class TestLoading : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_three, m_empty, m_plain, m_missing, m_many;
    // Two folders whose names are not UTF-8 and differ only where they show U+FFFD.
    QByteArray m_badFF, m_badFE;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        Log::setQuiet(true);
        const QString root = m_tmp.path();
        m_three = NeridTest::makeFolder(root, QStringLiteral("three"));
        NeridTest::makeFile(m_three, QStringLiteral("a.txt"), "a");
        NeridTest::makeFile(m_three, QStringLiteral("b.txt"), "bb");
        NeridTest::makeFile(m_three, QStringLiteral("c.txt"), "ccc");
        m_empty = NeridTest::makeFolder(root, QStringLiteral("empty"));
        m_plain = NeridTest::makeFile(root, QStringLiteral("plain.txt"), "just a file");
        m_missing = root + QStringLiteral("/missing");
        m_many = NeridTest::makeFolder(root, QStringLiteral("many"));
        for (int i = 0; i < 3000; ++i)
            NeridTest::makeFile(m_many, QStringLiteral("f%1").arg(i));
        m_badFF = makeByteFolder(root,
                                 "bad\xff"
                                 "dir",
                                 2);
        m_badFE = makeByteFolder(root,
                                 "bad\xfe"
                                 "dir",
                                 1);
        QVERIFY(!m_badFF.isEmpty() && !m_badFE.isEmpty());
    }

    // QTemporaryDir cannot remove names that are not UTF-8.
    void cleanupTestCase()
    {
        for (const QByteArray& folder : {m_badFF, m_badFE}) {
            for (int i = 0; i < 2; ++i)
                ::unlink(QByteArray(folder + "/f" + QByteArray::number(i)).constData());
            ::rmdir(folder.constData());
        }
    }

    void cleanup() { VOK_NeridController::waitForWorkers(); }

    void load_data()
    {
        QTest::addColumn<bool>("background");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("problem");
        for (const bool background : {false, true}) {
            const char* mode = background ? "worker" : "main thread";
            QTest::addRow("%s: folder", mode)
                << background << QFile::encodeName(m_three) << 3 << "three"
                << "";
            QTest::addRow("%s: empty folder", mode)
                << background << QFile::encodeName(m_empty) << 0 << "empty"
                << "";
            QTest::addRow("%s: plain file", mode)
                << background << QFile::encodeName(m_plain) << 0 << "plain.txt"
                << "Not a directory";
            QTest::addRow("%s: missing folder", mode)
                << background << QFile::encodeName(m_missing) << 0 << "missing"
                << "No such file or directory";
            QTest::addRow("%s: name not UTF-8", mode)
                << background << m_badFF << 2 << "bad\uFFFDdir"
                << "";
        }
    }

    void load()
    {
        QFETCH(bool, background);
        QFETCH(QByteArray, path);
        QFETCH(int, count);
        QFETCH(QString, title);
        QFETCH(QString, problem);

        auto doc = makeDocument();
        Log::Capture log;
        doc->setDirBytes(path);
        if (background) {
            doc->setupDataInBackground();
            QVERIFY(doc->isLoading());
            // While it is read, the empty plot names it rather than asking for a folder.
            QCOMPARE(doc->kelView()->emptyText(), QStringLiteral("Reading %1\u2026").arg(title));
            QVERIFY(waitForLoad(*doc));
        } else {
            doc->setupData();
        }
        QVERIFY(!doc->isLoading());
        QCOMPARE(doc->kelView()->emptyText(), QStringLiteral("Drag your folder here"));
        QCOMPARE(int(doc->objects().size()), count);
        QCOMPARE(doc->window()->windowTitle(), title);
        QCOMPARE(label(*doc, "objectsField")->text(), QStringLiteral("%1 objects").arg(count));
        QVERIFY(!label(*doc, "objectsField")->isHidden());
        QCOMPARE(label(*doc, "loadProblemField")->text(), problem);
        QCOMPARE(label(*doc, "loadProblemField")->isHidden(), problem.isEmpty());
        QVERIFY(doc->window()->findChild<QProgressBar*>()->isHidden());

        const int readdir =
            log.indexOf(QStringLiteral("-function: readdir (dir: ") + QFile::decodeName(path));
        QVERIFY(readdir >= 0);
        const int counted = log.indexOf(QStringLiteral("files count: %1").arg(count), readdir);
        QVERIFY(counted > readdir);
        QVERIFY(log.indexOf(QStringLiteral("DataRep. return fileArray: %1 objects").arg(count),
                            counted) > counted);
        // The records are the scanner's, shared, not copies.
        if (count > 0) {
            QCOMPARE(doc->objects().front().get(),
                     doc->dataRepresentation()->fileArray().front().get());
            QVERIFY(doc->objects().front()->pathBytes().startsWith(QByteArray(path + '/')));
        }
    }

    // Folders whose names show the same text are still different folders: the second, asked
    // for at once, is read and not skipped as the folder just read.
    void foldersThatLookAlike()
    {
        QCOMPARE(QFile::decodeName(m_badFF), QFile::decodeName(m_badFE));
        auto doc = makeDocument();
        doc->setDirBytes(m_badFF);
        doc->setupData();
        QCOMPARE(doc->objects().size(), std::size_t(2));
        doc->setDirBytes(m_badFE);
        doc->setupData();
        QCOMPARE(doc->dirBytes(), m_badFE);
        QCOMPARE(doc->objects().size(), std::size_t(1));
        // A path given as text reaches the same bytes.
        doc->setDir(m_three);
        QCOMPARE(doc->dirBytes(), QFile::encodeName(m_three));
    }

    // While a worker reads, the list is empty, the count hidden and the spinner shown.
    void loadingState()
    {
        auto doc = makeDocument();
        doc->setDir(m_three);
        doc->setupData();
        QCOMPARE(doc->objects().size(), std::size_t(3));

        QSignalSpy started(doc.get(), &VOK_NeridController::loadStarted);
        doc->setDir(m_many);
        doc->setupDataInBackground();
        QCOMPARE(started.count(), 1);
        QVERIFY(doc->objects().empty());
        QVERIFY(label(*doc, "objectsField")->isHidden());
        QVERIFY(!doc->window()->findChild<QProgressBar*>()->isHidden());
        QVERIFY(!label(*doc, "progressField")->isHidden());
        QVERIFY(waitForLoad(*doc));
        QCOMPARE(doc->objects().size(), std::size_t(3000));
        QVERIFY(doc->window()->findChild<QProgressBar*>()->isHidden());
        QVERIFY(label(*doc, "progressField")->isHidden());
        QCOMPARE(doc->loadProgress(), qint64(0));
    }

    // The counts a load's display reads move while a flat folder is listed and its attributes
    // read, before the first record is made: the enumerator reads the folder whole when made.
    void readingCountsMoveBeforeRecords()
    {
        const QByteArray many = QFile::encodeName(m_many);
        {
            DirectoryProgress reading;
            DirectoryEnumerator e(many.constData(), 1, nullptr, &reading);
            QCOMPARE(reading.listed.load(), std::int64_t(3000));
            QCOMPARE(reading.read.load(), std::int64_t(3000));
        }
        // Cancelled before the attributes: the names were listed all the same.
        DirectoryProgress reading;
        std::atomic<qint64> records{0};
        const std::atomic<bool> cancel{true};
        const VOK_ScanResult r =
            VOK_DataRepresentation::scanPath(many, {}, &records, &cancel, &reading);
        QVERIFY(r.cancelled);
        QCOMPARE(records.load(), qint64(0));
        QCOMPARE(reading.listed.load(), std::int64_t(3000));
        QCOMPARE(reading.read.load(), std::int64_t(0));
    }

    // Requests during a load wait for it; of several, only the latest runs.
    void requestDuringLoad_data()
    {
        QTest::addColumn<bool>("inLine");
        QTest::newRow("worker requests") << false;
        QTest::newRow("in-line request") << true;
    }

    void requestDuringLoad()
    {
        QFETCH(bool, inLine);
        auto doc = makeDocument();
        Log::Capture log;
        doc->setDir(m_many);
        doc->setupDataInBackground();
        // The first load's result cannot have been taken over: no event has been handled.
        doc->setDir(m_empty);
        doc->setupDataInBackground();
        doc->setDir(m_three);
        if (inLine)
            doc->setupData();
        else
            doc->setupDataInBackground();
        QVERIFY(doc->isLoading());
        QVERIFY(waitForLoad(*doc, 2));
        QVERIFY(!doc->isLoading());
        QCOMPARE(doc->objects().size(), std::size_t(3));
        QCOMPARE(doc->window()->windowTitle(), QStringLiteral("three"));
        QVERIFY(log.indexOf(QStringLiteral("-function: readdir (dir: ") + m_many) >= 0);
        QCOMPARE(log.indexOf(QStringLiteral("-function: readdir (dir: ") + m_empty), -1);
        QVERIFY(log.indexOf(QStringLiteral("files count: 3000")) <
                log.indexOf(QStringLiteral("-function: readdir (dir: ") + m_three));
    }

    // Closing a document while its worker reads: the result is dropped, nothing is touched.
    void closeDuringLoad_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::newRow("at once") << 0;
        QTest::newRow("while reading") << 2;
        QTest::newRow("after the worker posted") << 200;
    }

    void closeDuringLoad()
    {
        QFETCH(int, delayMs);
        auto doc = makeDocument();
        Log::Capture log;
        doc->setDir(m_many);
        doc->setupDataInBackground();
        if (delayMs > 0) {
            // Sleep, not spin: the worker's result must stay untaken.
            QThread::msleep(delayMs);
        }
        QPointer<QMainWindow> window = doc->window();
        window->close();
        doc.reset();
        QVERIFY(!window); // the document took its window with it
        VOK_NeridController::waitForWorkers();
        // The worker's call for the destroyed document is dropped: nothing takes the list.
        QTest::qWait(50);
        QVERIFY(log.indexOf(QStringLiteral("-function: readdir (dir: ") + m_many) >= 0);
        for (const QString& line : log.lines())
            QVERIFY2(!line.startsWith(QLatin1String("DataRep. return fileArray:")),
                     qPrintable(line));

        // The next document loads as usual.
        auto next = makeDocument();
        next->setDir(m_three);
        next->setupDataInBackground();
        QVERIFY(waitForLoad(*next));
        QCOMPARE(next->objects().size(), std::size_t(3));
    }

    // Stop, or Escape once Stop shows, ends a worker's load at once: what was read is shown
    // and said. A reload reads the whole folder again, even within the guard's 0.8 s.
    void stopKeepsWhatWasRead_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Stop") << false;
        QTest::newRow("Escape") << true;
    }

    void stopKeepsWhatWasRead()
    {
        QFETCH(bool, escape);
        // Folders read one after the other: the walk is under way and far from done when
        // Stop comes.
        constexpr int folders = 100, perFolder = 1000;
        const QString root = m_tmp.path() + QStringLiteral("/tree");
        ::mkdir(QFile::encodeName(root).constData(), 0755);
        if (!QFile::exists(root + QStringLiteral("/d0")))
            for (int d = 0; d < folders; ++d)
                QVERIFY(!makeByteFolder(m_tmp.path(), "tree/d" + QByteArray::number(d), perFolder)
                             .isEmpty());
        // On a busy machine the walk may end before the stop comes (and the result may be taken
        // while the key is sent): then again, with a document that has no guard to skip it.
        std::unique_ptr<VOK_NeridController> doc;
        QPushButton* stop = nullptr;
        std::size_t shown = 0;
        const std::size_t all = std::size_t(folders) * perFolder;
        for (int attempt = 0; attempt < 10 && (shown == 0 || shown == all); ++attempt) {
            UserDefaults::setBool(QStringLiteral("VOK_subpaths"), true);
            doc = makeDocument();
            UserDefaults::remove(QStringLiteral("VOK_subpaths"));
            doc->setStopButtonDelay(0);
            stop = doc->window()->findChild<QPushButton*>(QStringLiteral("stopButton"));
            QVERIFY(stop);
            doc->setDir(root);
            QSignalSpy finished(doc.get(), &VOK_NeridController::loadFinished);
            doc->setupDataInBackground();
            QVERIFY(stop->isHidden());
            // Spin without handling events: the worker's result cannot be taken over meanwhile.
            while (doc->loadProgress() < 256)
                std::this_thread::yield();
            QCoreApplication::processEvents(); // the Stop delay of 0 ms
            if (finished.isEmpty()) {
                QVERIFY(!stop->isHidden());
                if (escape)
                    QTest::keyClick(doc->window()->windowHandle(), Qt::Key_Escape);
                else
                    stop->click();
            }
            QVERIFY(!finished.isEmpty() || finished.wait(20000));
            shown = doc->objects().size();
        }
        QVERIFY2(shown >= 256 && shown < all, qPrintable(QString::number(shown)));
        QCOMPARE(doc->dataRepresentation()->fileArray().size(), shown);
        QCOMPARE(label(*doc, "objectsField")->text(), QStringLiteral("%1 objects").arg(shown));
        QCOMPARE(label(*doc, "loadProblemField")->text(),
                 QStringLiteral("Stopped after %1 entries").arg(shown));
        QVERIFY(!label(*doc, "loadProblemField")->isHidden());
        QVERIFY(stop->isHidden());

        doc->setupDataInBackground();
        QVERIFY(waitForLoad(*doc));
        QCOMPARE(doc->objects().size(), std::size_t(folders * perFolder));
        QVERIFY(label(*doc, "loadProblemField")->isHidden());
        // Between loads there is nothing to stop.
        doc->stopLoad();
        QCOMPARE(doc->objects().size(), std::size_t(folders * perFolder));
    }

    // A hundred loads one after the other while the plot animates and repaints.
    void hundredLoadsWhileDrawing()
    {
        auto doc = makeDocument();
        VOK_KelView* view = doc->window()->findChild<VOK_KelView*>();
        QVERIFY(view);
        view->startTimer();
        QTest::mouseMove(view, QPoint(200, 100));
        QTimer painter;
        painter.setInterval(1);
        int paints = 0;
        connect(&painter, &QTimer::timeout, view, [view, &paints] {
            view->repaint();
            ++paints;
        });
        painter.start();
        const QString folders[] = {m_three, m_many, m_empty};
        for (int i = 0; i < 100; ++i) {
            doc->setDir(folders[i % 3]);
            doc->setupDataInBackground();
            QVERIFY(waitForLoad(*doc));
            const std::size_t expected = i % 3 == 0 ? 3 : i % 3 == 1 ? 3000 : 0;
            QCOMPARE(doc->objects().size(), expected);
        }
        painter.stop();
        QVERIFY(paints > 0);
    }

    // A folder that cannot be read loads as an empty list, and the window says why.
    // What the window says beside the count, in the words of --export and --snapshot.
    void loadProblemWords_data()
    {
        QTest::addColumn<int>("unreadable");
        QTest::addColumn<int>("vanished");
        QTest::addColumn<int>("attributes");
        QTest::addColumn<QString>("said");
        QTest::newRow("all read") << 0 << 0 << 0 << "";
        QTest::newRow("one of each")
            << 1 << 1 << 1
            << "1 folder below could not be read; 1 folder vanished while reading; attributes of "
               "1 entry could not be read";
        QTest::newRow("vanished only") << 0 << 3 << 0 << "3 folders vanished while reading";
        QTest::newRow("many") << 2 << 0 << 5
                              << "2 folders below could not be read; attributes of 5 entries "
                                 "could not be read";
    }
    void loadProblemWords()
    {
        QFETCH(int, unreadable);
        QFETCH(int, vanished);
        QFETCH(int, attributes);
        QFETCH(QString, said);
        VOK_NeridController doc;
        VOK_ScanResult r;
        r.dir = QStringLiteral("/somewhere");
        r.unreadableFolders = unreadable;
        r.vanishedFolders = vanished;
        r.unreadableAttributes = attributes;
        doc.dataRepresentation()->adopt(std::move(r));
        QCOMPARE(doc.loadProblem(), said);
    }

    void unreadableFolder()
    {
        if (geteuid() == 0) {
            if (!qEnvironmentVariableIsEmpty("NERID_TEST_UNPRIVILEGED"))
                QFAIL("still root after dropping privileges");
            if (!QFile::exists(QStringLiteral("/usr/bin/setpriv")))
                QSKIP("running as root and setpriv is missing: cannot drop privileges");
            // Run this test again without privileges: as root, mode bits do not stop reading.
            QTemporaryDir shared(QStringLiteral("/tmp/nerid-unreadable-XXXXXX"));
            QVERIFY(shared.isValid());
            QCOMPARE(::chown(QFile::encodeName(shared.path()).constData(), 65534, 65534), 0);
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("NERID_TEST_UNPRIVILEGED"), shared.path());
            env.remove(QStringLiteral("XDG_CONFIG_HOME"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QStringLiteral("/usr/bin/setpriv"),
                        {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                         QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                         QStringLiteral("unreadableFolder")});
            QVERIFY(child.waitForFinished(60000));
            const QByteArray output = child.readAll();
            QVERIFY2(child.exitCode() == 0, output.constData());
            QVERIFY2(output.contains("PASS   : TestLoading::unreadableFolder"), output.constData());
            return;
        }
        QString base = qEnvironmentVariable("NERID_TEST_UNPRIVILEGED");
        if (base.isEmpty())
            base = m_tmp.path();
        const QString root = NeridTest::makeFolder(base, QStringLiteral("perm"));
        NeridTest::makeFile(root, QStringLiteral("open/x"));
        NeridTest::makeFile(root, QStringLiteral("locked/secret"));
        NeridTest::makeFile(root, QStringLiteral("shut/secret"));
        const QString locked = root + QStringLiteral("/locked");
        QCOMPARE(::chmod(QFile::encodeName(locked).constData(), 0), 0);
        QCOMPARE(::chmod(QFile::encodeName(root + QStringLiteral("/shut")).constData(), 0), 0);

        auto doc = makeDocument();
        doc->setDir(locked);
        doc->setupDataInBackground();
        QVERIFY(waitForLoad(*doc));
        QCOMPARE(label(*doc, "objectsField")->text(), QStringLiteral("0 objects"));
        QCOMPARE(label(*doc, "loadProblemField")->text(), QStringLiteral("Permission denied"));
        QVERIFY(!label(*doc, "loadProblemField")->isHidden());

        // With subfolders: what could be read is shown, and how many folders could not.
        UserDefaults::setBool(QStringLiteral("VOK_subpaths"), true);
        doc.reset();
        doc = makeDocument();
        UserDefaults::remove(QStringLiteral("VOK_subpaths"));
        QVERIFY(doc->scanOptions().subdirectories);
        doc->setDir(root);
        doc->setupDataInBackground();
        QVERIFY(waitForLoad(*doc));
        QCOMPARE(label(*doc, "loadProblemField")->text(),
                 QStringLiteral("2 folders below could not be read"));
        QCOMPARE(doc->objects().size(), std::size_t(1)); // open/x

        ::chmod(QFile::encodeName(locked).constData(), 0755);
        ::chmod(QFile::encodeName(root + QStringLiteral("/shut")).constData(), 0755);
    }
};

NERID_TEST_MAIN(TestLoading, QApplication)
#include "tst_loading.moc"
