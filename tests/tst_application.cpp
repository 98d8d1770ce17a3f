// The document controller: windows, the open dialog, open requests, the recent list through
// the menus, preferences, and the command line.

#include "Version.h"
#include "app/CommandLine.h"
#include "app/OpenPanel.h"
#include "app/VOK_DocumentController.h"
#include "app/VOK_PreferenceController.h"
#include "document/VOK_NeridController.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/RecentDocuments.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"
#include "view/VOK_KelView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns at once when no load is running, since loadFinished would then not come and the spy
// would sit out its 20 s. Otherwise it turns the event loop until the signal arrives and gives
// false on timeout, so callers wrap it in QVERIFY.
bool waitForLoad(VOK_NeridController* doc)
{
    if (!doc->isLoading())
        return true;
    QSignalSpy finished(doc, &VOK_NeridController::loadFinished);
    return finished.wait(20000);
}

// Finds the dialog by object name below the window and gives null when there is none. The test
// class has a slot of the same name that hides this function, so the tests call it as ::openPanel.
QFileDialog* openPanel(QWidget* window)
{
    return window->findChild<QFileDialog*>(QStringLiteral("openPanel"));
}

} // namespace

// Drives a real controller with real windows. QTest runs each slot between init() and cleanup(),
// so a test gets a fresh controller, but the folders, the recent list and the user defaults are
// shared by the whole process: a test that changes a default has to set it back. A slot ending in
// _data fills the table of the slot it is named after, and the column names and types must match
// the QFETCH lines there.
class TestApplication : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    // m_one holds one file and m_two holds two, so an object count of 1 or 2 tells which folder a
    // document has read.
    QString m_one, m_two;
    QByteArray m_bad; // a folder named in bytes that are not UTF-8, holding one file
    // Made in init() and destroyed in cleanup(). Pointers to documents, actions and menus taken
    // from it are good for one test at most.
    std::unique_ptr<VOK_DocumentController> m_controller;

private Q_SLOTS:
    // Builds the folders once for the whole run. Tests should not add files to m_one or m_two,
    // because others compare their object counts with 1 and 2; reload() makes a folder of its own
    // for that reason.
    void initTestCase()
    {
        Log::setQuiet(true);
        NotificationCenter::defaultCenter().installWindowNotifications();
        m_one = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("one"));
        NeridTest::makeFile(m_one, QStringLiteral("x"));
        m_two = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("two"));
        NeridTest::makeFile(m_two, QStringLiteral("y"));
        NeridTest::makeFile(m_two, QStringLiteral("z"));
        // The literal is cut after \xff because a hex escape takes as many hex digits as follow:
        // in "\xffdir" the d would be read as part of the number. The same cut appears in the
        // tables below.
        m_bad = QFile::encodeName(m_tmp.path()) + "/bad\xff"
                                                  "dir";
        // The folder and its file are made with plain system calls, which take the name as bytes.
        // A QString could not carry the lone 0xFF and would name a different folder.
        QCOMPARE(::mkdir(m_bad.constData(), 0755), 0);
        const int fd = ::open(QByteArray(m_bad + "/f").constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }

    // QTemporaryDir cannot remove names that are not UTF-8.
    void cleanupTestCase()
    {
        ::unlink(QByteArray(m_bad + "/f").constData());
        ::rmdir(m_bad.constData());
    }

    // Each test starts as the application does: one empty document window.
    void init()
    {
        // The list is shared by the process and outlives the controller, so entries noted by the
        // test before would otherwise show up in the checks of this one.
        RecentDocuments::shared().clear();
        m_controller = std::make_unique<VOK_DocumentController>();
        // closeWindow() closes the last document and goes on using the controller, so losing that
        // document must not end the application.
        m_controller->setQuitsWithLastDocument(false);
        m_controller->newDocument();
    }

    // The controller goes first and the wait comes second. Some tests end with a load still under
    // way, as closeWindow() does with its last openFile(); waiting here keeps such a worker from
    // running on into the next test.
    void cleanup()
    {
        m_controller.reset();
        VOK_NeridController::waitForWorkers();
    }

    // Rows are resolved against /home/u. For "./b/../c" the dot is dropped and b cancels against
    // "..", which leaves /home/u/c; "d/" loses its trailing slash.
    void openRequests_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("relative") << QStringList{"a", "./b/../c", "d/"}
                                  << QStringList{"/home/u/a", "/home/u/c", "/home/u/d"};
        // An absolute path ignores the working folder but is still tidied: the double slash
        // becomes one and the last one goes.
        QTest::newRow("absolute stays") << QStringList{"/srv//data/"} << QStringList{"/srv/data"};
        QTest::newRow("parent of cwd") << QStringList{".."} << QStringList{"/home"};
        QTest::newRow("file URL") << QStringList{"file:///tmp/with%20space"}
                                  << QStringList{"/tmp/with space"};
        // An empty argument yields no entry at all. Joined to the working folder it would have
        // meant /home/u itself, and the list would have two entries instead of one.
        QTest::newRow("empty dropped") << QStringList{"", "x"} << QStringList{"/home/u/x"};
    }

    // The working folder is passed in, so the result does not depend on where the test runs, and
    // none of the paths has to exist.
    void openRequests()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, paths);
        QCOMPARE(CommandLine::openRequests(arguments, QStringLiteral("/home/u")), paths);
    }

    // The same on bytes: nothing of a path is decoded, not even inside a file URL.
    void openRequestPaths_data()
    {
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::addColumn<QList<QByteArray>>("paths");
        // The dots are resolved between bytes that are not text: "." goes, c cancels against "..",
        // and 0xFF and 0xFE come through unchanged.
        QTest::newRow("not UTF-8, relative")
            << QList<QByteArray>{"b\xff/./c/../d\xfe"} << QList<QByteArray>{"/home/u/b\xff/d\xfe"};
        QTest::newRow("not UTF-8, absolute")
            << QList<QByteArray>{"/srv/\xff\xfe//"} << QList<QByteArray>{"/srv/\xff\xfe"};
        // %FF becomes the single byte 0xFF. Going through a text URL would have turned it into a
        // replacement character and lost the folder's name.
        QTest::newRow("file URL, percent-encoded") << QList<QByteArray>{"file:///tmp/bad%FFdir"}
                                                   << QList<QByteArray>{"/tmp/bad\xff"
                                                                        "dir"};
        // Raw bytes and spaces that are not percent-encoded are taken as they stand, both the
        // invalid 0xFF and the valid UTF-8 pair C3 A9.
        QTest::newRow("file URL, raw bytes") << QList<QByteArray>{"file:///tmp/bad\xff"
                                                                  "dir and \xc3\xa9"}
                                             << QList<QByteArray>{"/tmp/bad\xff"
                                                                  "dir and \xc3\xa9"};
    }

    void openRequestPaths()
    {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(QList<QByteArray>, paths);
        QCOMPARE(CommandLine::openRequestPaths(arguments, "/home/u"), paths);
    }

    // The folders of main's arguments (the options Qt takes are gone by then).
    void positionalArguments_data()
    {
        QTest::addColumn<QList<QByteArray>>("argv");
        QTest::addColumn<QList<QByteArray>>("folders");
        // The first element is the program's own name and does not count as a folder, so a bare
        // call gives an empty list.
        QTest::newRow("none") << QList<QByteArray>{"nerid"} << QList<QByteArray>{};
        QTest::newRow("bytes kept") << QList<QByteArray>{"nerid",
                                                         "/tmp/bad\xff"
                                                         "dir",
                                                         "x"}
                                    << QList<QByteArray>{"/tmp/bad\xff"
                                                         "dir",
                                                         "x"};
        // A lone "-" has no option name behind the dash and stays in the list, while "--version"
        // and "-h" are left out.
        QTest::newRow("options left out")
            << QList<QByteArray>{"nerid", "--version", "a", "-h", "-", "b"}
            << QList<QByteArray>{"a", "-", "b"};
        // The first "--" ends the options and is itself dropped. After it "-b" is a folder, and so
        // is the second "--".
        QTest::newRow("after --, all are folders")
            << QList<QByteArray>{"nerid", "a", "--", "-b", "--"}
            << QList<QByteArray>{"a", "-b", "--"};
    }

    void positionalArguments()
    {
        QFETCH(QList<QByteArray>, argv);
        QFETCH(QList<QByteArray>, folders);
        // The pointers borrow the buffers of argv, which has to outlive the call. No null pointer
        // closes the array as it would in main, so the count passed along is the only thing that
        // marks its end.
        std::vector<const char*> raw;
        for (const QByteArray& a : argv)
            raw.push_back(a.constData());
        QCOMPARE(CommandLine::positionalArguments(int(raw.size()), raw.data()), folders);
    }

    // A folder whose name is not UTF-8, chosen in the open dialog (which answers in text, the
    // bytes shown as U+FFFD) and then from Open Recent: the folder itself is read both times,
    // and the recent list keeps it exactly across runs.
    void folderNameNotUtf8()
    {
        VOK_NeridController* doc = m_controller->currentDocument();
        // Calls the handler that takes the dialog's result directly, with the text the dialog
        // would give. That text has U+FFFD where the byte 0xFF was, so the check of dirBytes()
        // shows that the real bytes were found again rather than the text encoded back.
        m_controller->openPanelDidEnd(QDialog::Accepted, QFile::decodeName(m_bad), doc);
        QVERIFY(waitForLoad(doc));
        QCOMPARE(doc->dirBytes(), m_bad);
        QCOMPARE(doc->objects().size(), std::size_t(1));
        QCOMPARE(doc->window()->windowTitle(), QStringLiteral("bad\uFFFDdir"));
        // The dialog cannot show that folder by its text; it starts in the folder above.
        m_controller->action(VOK_DocumentController::Open)->trigger();
        QFileDialog* panel = ::openPanel(doc->window());
        QVERIFY(panel);
        // A path containing U+FFFD names nothing on disk, so the dialog is expected in the parent,
        // whose name is plain text.
        QCOMPARE(panel->directory().absolutePath(), m_tmp.path());
        panel->reject();

        RecentDocuments& recent = RecentDocuments::shared();
        QCOMPARE(recent.pathBytes(), QList<QByteArray>{m_bad});
        // A second entry puts m_one in front of m_bad, so the stored list has one path of each
        // kind to compare.
        recent.noteNewRecentDocument(m_one);
        // Writes the defaults out and then looks at them through a separate QSettings, so the
        // checks below see the stored form and not what the list holds in memory.
        UserDefaults::sync();
        QSettings stored(QStringLiteral("nerid"), QStringLiteral("nerid"));
        const QStringList kept = stored.value(QStringLiteral("VOK_recentDocuments")).toStringList();
        QCOMPARE(kept.size(), 2);
        QCOMPARE(kept[0], m_one); // readable where the text keeps the bytes
        // The byte 0xFF is stored as %FF, which keeps the entry readable as text while the exact
        // name can be restored from it.
        QVERIFY(kept[1].endsWith(QStringLiteral("/bad%FFdir")));
        // Reading the list back from storage stands for the next run: %FF has to become the byte
        // 0xFF again, in the same order as before.
        recent.reload();
        QCOMPARE(recent.pathBytes(), (QList<QByteArray>{QFile::encodeName(m_one), m_bad}));

        // Moves the document to another folder first; otherwise the dirBytes() check after the
        // menu command would hold even if the command did nothing. Loading this way leaves the
        // recent list alone, so m_bad is still its second entry.
        doc->setDir(m_two);
        doc->setupData();
        auto* menu = doc->window()->menuBar()->findChild<QMenu*>(QStringLiteral("openRecentMenu"));
        QVERIFY(menu);
        // Emitting the signal by hand stands in for opening the menu, without a popup that would
        // take over the mouse and keyboard.
        Q_EMIT menu->aboutToShow();
        // value(1) gives null when the menu is too short, so the test fails at the next check
        // instead of asserting inside the list.
        QAction* item = menu->actions().value(1);
        QVERIFY(item);
        QVERIFY(item->text().startsWith(QStringLiteral("bad\uFFFDdir")));
        QVERIFY(item->isEnabled());
        item->trigger();
        QVERIFY(waitForLoad(doc));
        QCOMPARE(doc->dirBytes(), m_bad);
        QCOMPARE(doc->objects().size(), std::size_t(1));
        // Choosing an entry moves it to the front: the order was m_one, m_bad and m_bad now leads.
        QCOMPARE(recent.pathBytes().front(), m_bad);
    }

    // `nerid a b`: a into the window that is there, b into a window of its own.
    void commandLineOpensTwoFolders()
    {
        // Kept to show that the empty window made in init() is reused. Two folders therefore end
        // in two documents and not three.
        VOK_NeridController* first = m_controller->documents().front();
        m_controller->openFiles({m_one, m_two});
        QCOMPARE(m_controller->documents().size(), std::size_t(2));
        QCOMPARE(m_controller->documents().front(), first);
        VOK_NeridController* second = m_controller->documents().back();
        QVERIFY(waitForLoad(first));
        QVERIFY(waitForLoad(second));
        QCOMPARE(first->window()->windowTitle(), QStringLiteral("one"));
        // One object here and two in the second window show that the folders went to the windows
        // in the order they were given.
        QCOMPARE(first->objects().size(), std::size_t(1));
        QCOMPARE(second->window()->windowTitle(), QStringLiteral("two"));
        QCOMPARE(second->objects().size(), std::size_t(2));
        QVERIFY(second->window()->isVisible());
        // Open requests of the desktop are not recent documents.
        QVERIFY(RecentDocuments::shared().paths().isEmpty());
    }

    // Every mode but the window session runs without a display; --help and --version win over
    // the rest of the line, and a line that is not understood exits 2 with one line saying why.
    void commandLineOfTheProgram_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArrayList>("expected"); // in stdout for 0, else in stderr
        const QString png = m_tmp.path() + QStringLiteral("/cli.png");
        // Pieces of the help text, looked for one by one, so its layout and wording elsewhere may
        // change without touching the table.
        const QByteArrayList help{"[FOLDER...]",     "--new-instance",
                                  "--export <FILE>", "--snapshot <FILE.png>",
                                  "--size <WxH>",    "--search <TEXT>",
                                  "Exit status:",    "  2  the command line is not understood"};
        QTest::newRow("version") << QStringList{"--version"} << 0
                                 << QByteArrayList{"nerid " NERID_VERSION "\n"};
        QTest::newRow("help") << QStringList{"--help"} << 0 << help;
        // Without the rule that help wins, this line would export to stdout and exit 0 as well;
        // the pieces of help text are what tells the two apart.
        QTest::newRow("help after an export")
            << QStringList{"--export", "-", "--help"} << 0 << help;
        QTest::newRow("-h among folders") << QStringList{m_one, "-h"} << 0 << help;
        // "-" sends the table to stdout. The row is matched from "/two/y," on, since the path
        // before it changes with the temporary folder.
        QTest::newRow("export") << QStringList{"--export", "-", m_two} << 0
                                << QByteArrayList{"name,path,", "/two/y,"};
        // Nothing is expected in stdout; the picture itself is checked in the test body. The file
        // name has to stay the second argument, because the body finds it there.
        QTest::newRow("snapshot") << QStringList{"--snapshot", png, m_two} << 0 << QByteArrayList{};
        QTest::newRow("unknown option")
            << QStringList{"--bogus", m_one} << 2 << QByteArrayList{"nerid: ", "bogus"};
        QTest::newRow("snapshot option in a window session")
            << QStringList{"--size", "9x9", m_one} << 2
            << QByteArrayList{"nerid: --size is an option of --snapshot"};
        QTest::newRow("export and snapshot")
            << QStringList{"--export", "-", "--snapshot", png, m_one} << 2
            << QByteArrayList{"nerid: --export and --snapshot cannot be used together"};
    }

    void commandLineOfTheProgram()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QByteArrayList, expected);
        QProcess nerid;
        // The child inherits the environment without the variables that would give it a display or
        // choose a Qt platform, so a mode that needed a display could not get it from there.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        nerid.setProcessEnvironment(env);
        nerid.start(QStringLiteral(NERID_BINARY), arguments);
        QVERIFY(nerid.waitForFinished(30000));
        QCOMPARE(nerid.exitStatus(), QProcess::NormalExit);
        const QByteArray out = nerid.readAllStandardOutput();
        const QByteArray err = nerid.readAllStandardError();
        // QVERIFY2 instead of QCOMPARE, so that a wrong exit code is reported together with what
        // the program wrote to stderr.
        QVERIFY2(nerid.exitCode() == status, err.constData());
        const QByteArray& said = status == 0 ? out : err;
        for (const QByteArray& text : expected)
            QVERIFY2(said.contains(text), text.constData());
        // A refused line leaves stdout empty, so a pipe reading an export gets no stray text, and
        // the single newline proves that the reason is one line and no more.
        if (status != 0) {
            QVERIFY(out.isEmpty());
            QCOMPARE(err.count('\n'), 1);
        }
        // Exit status 0 alone would not prove that a picture was written, so it is loaded. The row
        // that combines --export and --snapshot has its file at another index, but it exits 2 and
        // does not get here.
        if (arguments.contains(QStringLiteral("--snapshot")) && status == 0) {
            QVERIFY(!QImage(arguments[1]).isNull());
            QFile::remove(arguments[1]);
        }
    }

    // A second `nerid FOLDER...` hands its folders (made absolute where it started) to the
    // running instance, which opens a window for each, and exits; --new-instance keeps them and
    // the display-less modes never hand over.
    void secondInstanceHandsOver()
    {
        SingleInstance instance;
        // This process has to become the primary before any child starts; the children then find
        // it at the meeting point.
        QCOMPARE(instance.start({}), SingleInstance::Primary);
        QSignalSpy handed(&instance, &SingleInstance::openRequested);
        connect(&instance, &SingleInstance::openRequested, m_controller.get(),
                &VOK_DocumentController::openHandedOverPaths);
        // Runs the program to its end while this thread keeps handling events; a blocking
        // waitForFinished() would leave the child without its answer. The process is passed in
        // because a QProcess cannot be copied and the caller may want its output. A failed check
        // inside returns from the lambda and not from the test, though it still counts as a
        // failure.
        const auto runSecond = [&](const QStringList& arguments, QProcess& nerid) {
            nerid.setWorkingDirectory(m_tmp.path());
            nerid.start(QStringLiteral(NERID_BINARY), arguments);
            QVERIFY(nerid.waitForStarted());
            // The instance answers on this thread's event loop.
            QTRY_VERIFY_WITH_TIMEOUT(nerid.state() == QProcess::NotRunning, 20000);
            QCOMPARE(nerid.exitStatus(), QProcess::NormalExit);
            QCOMPARE(nerid.exitCode(), 0);
        };
        QProcess second;
        // "one" is relative and the child runs in the temporary folder, so it has to arrive as the
        // full path of m_one. Had the first instance resolved it, its own working folder would
        // have been used.
        runSecond({QStringLiteral("one"), m_two}, second);
        QCOMPARE(handed.count(), 1);
        // takeFirst() also empties the spy. The count of 0 at the end therefore covers both the
        // export and the --new-instance run that follow.
        const auto paths = handed.takeFirst().at(0).value<QList<QByteArray>>();
        QCOMPARE(paths, (QList<QByteArray>{QFile::encodeName(m_one), QFile::encodeName(m_two)}));
        // The first into the empty window that is there, the second into a new one.
        QCOMPARE(m_controller->documents().size(), std::size_t(2));
        QCOMPARE(m_controller->documents().front()->dir(), m_one);
        QCOMPARE(m_controller->documents().back()->dir(), m_two);
        QVERIFY(m_controller->documents().back()->window()->isVisible());

        QProcess exporting;
        // The table comes out of the child itself, although a primary is running that could have
        // been asked.
        runSecond({QStringLiteral("--export"), QStringLiteral("-"), m_two}, exporting);
        QVERIFY(exporting.readAllStandardOutput().startsWith("name,path,"));

        // On its own: its window starts and logs while the first instance hears nothing.
        QProcess own;
        own.setWorkingDirectory(m_tmp.path());
        // This child opens a window and does not exit by itself, so it is started without the
        // helper, which waits for the end, and is killed below.
        own.start(QStringLiteral(NERID_BINARY), {QStringLiteral("--new-instance"), m_one});
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += own.readAllStandardError()).contains("window start"),
                                 20000);
        QCOMPARE(own.state(), QProcess::Running);
        own.kill();
        own.waitForFinished();
        QCOMPARE(handed.count(), 0);
    }

    // The meeting point's name fits a socket whatever the display is called (a WAYLAND_DISPLAY
    // may be a whole path); different displays meet at different points.
    void longDisplayName()
    {
        // A null result means the variable was not set, which differs from set but empty; the
        // guard below needs the difference to put back exactly what was there.
        const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
        // A failed check returns from the middle of the test, and the guard restores the variable
        // then too. Later tests would otherwise run with a made-up display name.
        const auto restore = qScopeGuard([&] {
            if (wayland.isNull())
                qunsetenv("WAYLAND_DISPLAY");
            else
                qputenv("WAYLAND_DISPLAY", wayland);
        });
        // 15 + 120 + 10 = 145 bytes, more than the 108 that a Unix socket address holds on Linux,
        // even before a folder and a prefix are added.
        const QByteArray longName = "/run/user/1000/" + QByteArray(120, 'w') + "/wayland-0";
        QStringList paths;
        // The second and third names differ in their last character only. Simply cutting long
        // names short would give both the same path and fail the check for distinct paths.
        for (const QByteArray& display : {QByteArray("wayland-0"), longName,
                                          QByteArray(longName + "x"), QByteArray(300, 'y')}) {
            qputenv("WAYLAND_DISPLAY", display);
            const QString path = SingleInstance::serverPath();
            QVERIFY(!path.isEmpty());
            // The limit is in bytes, so the encoded name is measured and not the number of
            // characters.
            QVERIFY2(QFile::encodeName(path).size() <= 106, qPrintable(path));
            QVERIFY(!paths.contains(path));
            paths << path;
        }
        // A short name is used as it is, so the usual socket can be recognised by its display.
        QVERIFY(paths.front().endsWith(QStringLiteral("org.nerid.Nerid.wayland-0")));
        qputenv("WAYLAND_DISPLAY", longName);
        {
            // The block ends this instance before the loop below starts others.
            SingleInstance instance;
            QCOMPARE(instance.start({}), SingleInstance::Primary);
            QVERIFY(QFileInfo(SingleInstance::serverPath()).exists());
        }
        // Names around the longest a socket takes: each one listens and is reached.
        const qsizetype prefix =
            qgetenv("XDG_RUNTIME_DIR").size() + qsizetype(strlen("/org.nerid.Nerid."));
        // The number of w's is chosen so that folder, prefix and name together would come to
        // exactly this length. With /run/user/1000 the prefix is 14 + 17 = 31 bytes, so length 104
        // takes 73 w's. The values lie on both sides of the limit to catch an error of one, where
        // a path could pass the length check and still not fit.
        for (const qsizetype length : {104, 105, 106, 107, 108}) {
            qputenv("WAYLAND_DISPLAY", QByteArray(length - prefix, 'w'));
            SingleInstance instance;
            QCOMPARE(instance.start({}), SingleInstance::Primary);
            QLocalSocket socket;
            // Asks serverPath() again, as a second process would, so both sides must work out the
            // same name. The connection waits in the listening socket's queue, so the instance
            // needs no turn of the event loop for it.
            socket.connectToServer(SingleInstance::serverPath());
            QVERIFY2(socket.waitForConnected(2000), qPrintable(SingleInstance::serverPath()));
        }
    }

    // Only a folder of the user's own that nobody else may enter holds the meeting point.
    void runtimeFolderMustBePrivate_data()
    {
        // The text is either an octal mode for chmod or the name of a special case that the test
        // body sets up.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("own, 0700") << "0700" << true;
        QTest::newRow("readable by others") << "0755" << false;
        QTest::newRow("open to the group") << "0770" << false;
        QTest::newRow("link to a private folder") << "link" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("relative") << "relative" << false;
        QTest::newRow("another user's") << "other" << false;
    }

    void runtimeFolderMustBePrivate()
    {
        QFETCH(QString, mode);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        // The tests work on a folder inside the temporary one, so its mode, owner and name can be
        // changed freely.
        const QByteArray own = QFile::encodeName(dir.path()) + "/run";
        QCOMPARE(::mkdir(own.constData(), 0700), 0);
        QByteArray folder = own;
        // The link points to a folder that would be accepted under its own name, so the refusal
        // can come only from its being a link.
        if (mode == QLatin1String("link")) {
            folder = QFile::encodeName(dir.path()) + "/link";
            QCOMPARE(::symlink(own.constData(), folder.constData()), 0);
        } else if (mode == QLatin1String("missing")) {
            folder += "/gone";
        } else if (mode == QLatin1String("relative")) {
            folder = "run";
        } else if (mode == QLatin1String("other")) {
            // Giving a folder away needs root, so the row is skipped for ordinary users and not
            // reported as passed.
            if (::geteuid() != 0)
                QSKIP("needs root to give a folder to another user");
            // The mode stays 0700, which leaves the owner as the one thing that can cause the
            // refusal.
            QCOMPARE(::chown(own.constData(), 65534, 65534), 0);
        } else {
            // chmod sets the mode exactly, whereas the mode given to mkdir is cut down by the
            // umask. toUInt reads the text in base 8, so "0755" is rwxr-xr-x.
            QCOMPARE(::chmod(own.constData(), mode.toUInt(nullptr, 8)), 0);
        }
        QCOMPARE(SingleInstance::isPrivateFolder(folder), accepted);
    }

    void openPanel_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("chosen") << QStringLiteral("accept");
        QTest::newRow("cancelled") << QStringLiteral("reject");
        QTest::newRow("window closed") << QStringLiteral("close");
    }

    void openPanel()
    {
        QFETCH(QString, ending);
        m_controller->newDocument(); // a second window, so that closing one leaves the other
        VOK_NeridController* doc = m_controller->currentDocument();
        // Has to be in place before the dialog opens, since the test counts how often its end is
        // logged: once, whichever way it ends.
        Log::Capture log;
        m_controller->action(VOK_DocumentController::Open)->trigger();
        QFileDialog* panel = ::openPanel(doc->window());
        QVERIFY(panel);
        QCOMPARE(panel->windowModality(), Qt::WindowModal);
        QCOMPARE(panel->fileMode(), QFileDialog::Directory);
        QVERIFY(panel->isVisible());
        // The folder is selected in all three cases. A cancelled dialog thus has something to
        // return, and the checks show that it is ignored.
        panel->setDirectory(m_tmp.path());
        panel->selectFile(m_two);
        if (ending == QLatin1String("accept")) {
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object; reject() is public.
            QMetaObject::invokeMethod(panel, "accept");
        } else if (ending == QLatin1String("reject")) {
            panel->reject();
        } else {
            // The spy is set up before close() so that the signal cannot be missed. After the wait
            // the document is gone and doc must not be used again, so this branch looks at the
            // remaining window and returns.
            QSignalSpy closed(m_controller.get(), &VOK_DocumentController::documentClosed);
            doc->window()->close();
            QVERIFY(closed.wait(5000));
            QCOMPARE(log.lines().count(QStringLiteral("-> did end")), 1);
            QVERIFY(RecentDocuments::shared().paths().isEmpty());
            QVERIFY(m_controller->documents().front()->dir().isEmpty());
            return;
        }
        QCOMPARE(log.lines().count(QStringLiteral("-> did end")), 1);
        QCOMPARE(m_controller->documents().size(), std::size_t(2));
        if (ending != QLatin1String("accept")) {
            QVERIFY(!doc->isLoading());
            QVERIFY(doc->dir().isEmpty());
            QVERIFY(RecentDocuments::shared().paths().isEmpty());
            return;
        }
        // The load must still be running when accept returns: reading the folder on this thread
        // would freeze the window.
        QVERIFY(doc->isLoading()); // on a worker
        QVERIFY(waitForLoad(doc));
        QCOMPARE(doc->dir(), m_two);
        QCOMPARE(doc->objects().size(), std::size_t(2));
        QCOMPARE(doc->window()->windowTitle(), QStringLiteral("two"));
        QCOMPARE(RecentDocuments::shared().paths(), QStringList{m_two});
    }

    // A plain file selected in the folder dialog keeps Choose enabled and loads as an empty plot
    // titled after it.
    void openPanelTakesPlainFile()
    {
        const QString file = NeridTest::makeFile(m_tmp.path(), QStringLiteral("plain.txt"));
        VOK_NeridController* doc = m_controller->currentDocument();
        m_controller->action(VOK_DocumentController::Open)->trigger();
        // The cast does two things: it proves that the dialog is the application's own class and
        // gives access to its Choose button.
        auto* panel = qobject_cast<OpenPanel*>(::openPanel(doc->window()));
        QVERIFY(panel);
        QPushButton* choose = panel->chooseButton();
        QVERIFY(choose);
        auto* model = panel->findChild<QFileSystemModel*>();
        QVERIFY(model);
        // The dialog's model reads the folder on a thread of its own and checks the button again
        // when it has.
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        panel->setDirectory(m_tmp.path());
        panel->selectFile(file);
        // Checked straight after the selection and again once the model has read the folder, since
        // the second look is the one that could turn the button off for a plain file.
        QVERIFY(choose->isEnabled());
        QVERIFY(loaded.wait(5000));
        QTRY_VERIFY(choose->isEnabled());
        // A real click goes the way a user does and has no effect on a disabled button, unlike
        // calling accept() directly.
        QTest::mouseClick(choose, Qt::LeftButton);
        QVERIFY(waitForLoad(doc));
        QCOMPARE(doc->dir(), file);
        QVERIFY(doc->objects().empty());
        QCOMPARE(doc->window()->windowTitle(), QStringLiteral("plain.txt"));
        QCOMPARE(RecentDocuments::shared().paths(), QStringList{file});
    }

    // Open Recent in every window's menu bar loads into the current document.
    void openRecentMenu()
    {
        // Noted in this order the newest comes first, so the menu is expected to list m_two and
        // then m_one.
        RecentDocuments::shared().noteNewRecentDocument(m_one);
        RecentDocuments::shared().noteNewRecentDocument(m_two);
        m_controller->action(VOK_DocumentController::NewWindow)->trigger();
        QCOMPARE(m_controller->documents().size(), std::size_t(2));
        VOK_NeridController* doc = m_controller->currentDocument();
        QCOMPARE(doc, m_controller->documents().back());
        auto* menu = doc->window()->menuBar()->findChild<QMenu*>(QStringLiteral("openRecentMenu"));
        QVERIFY(menu);
        Q_EMIT menu->aboutToShow();
        const QList<QAction*> items = menu->actions();
        // The two folders and at least one further entry.
        QVERIFY(items.size() >= 3);
        // The full path is kept in the action's data; the visible text need not be the path.
        QCOMPARE(items[0]->data().toString(), m_two);
        QCOMPARE(items[1]->data().toString(), m_one);
        items[1]->trigger();
        QVERIFY(waitForLoad(doc));
        QCOMPARE(doc->window()->windowTitle(), QStringLiteral("one"));
        // Choosing m_one moves it to the front without listing it twice.
        QCOMPARE(RecentDocuments::shared().paths(), (QStringList{m_one, m_two}));
        // The first window stays empty: the menu loads into the current document and not into the
        // first one.
        QVERIFY(m_controller->documents().front()->dir().isEmpty());
    }

    void closeWindow()
    {
        m_controller->newDocument();
        QCOMPARE(m_controller->documents().size(), std::size_t(2));
        // A QPointer turns null when its object is destroyed, so the check below proves that the
        // document was deleted and not merely hidden.
        QPointer<VOK_NeridController> last = m_controller->currentDocument();
        QSignalSpy closed(m_controller.get(), &VOK_DocumentController::documentClosed);
        m_controller->action(VOK_DocumentController::CloseWindow)->trigger();
        QVERIFY(closed.wait(5000));
        QVERIFY(!last);
        QCOMPARE(m_controller->documents().size(), std::size_t(1));

        // Closing the last window while it loads.
        VOK_NeridController* doc = m_controller->documents().front();
        // The load is started and the window closed with no event loop turn between, so the
        // document goes away while its load is still unfinished on this thread.
        doc->setDir(m_two);
        doc->setupDataInBackground();
        m_controller->closeWindow();
        QVERIFY(closed.wait(5000));
        QVERIFY(m_controller->documents().empty());
        QVERIFY(!m_controller->currentDocument());
        // Without a document the forwarding commands do nothing.
        for (auto command :
             {VOK_DocumentController::Copy, VOK_DocumentController::SelectAll,
              VOK_DocumentController::FilterBySelection,
              VOK_DocumentController::ResetSelectionFilter, VOK_DocumentController::ShowFileInfo,
              VOK_DocumentController::ShowViewOptions, VOK_DocumentController::DisplaySettings})
            m_controller->action(command)->trigger();
        // With no window left, opening a folder still has to succeed. The load is not waited for
        // here; cleanup() takes care of it.
        QVERIFY(m_controller->openFile(m_one));
    }

    // One preferences window; its boxes write the defaults that new documents start with.
    void preferences()
    {
        // Made before the box is clicked, so it can show that a changed default leaves open
        // documents alone.
        VOK_NeridController* existing = m_controller->currentDocument();
        // The preferences controller does not exist until the command is first used.
        QVERIFY(!m_controller->preferenceController());
        m_controller->action(VOK_DocumentController::Preferences)->trigger();
        VOK_PreferenceController* prefs = m_controller->preferenceController();
        QVERIFY(prefs);
        QDialog* window = prefs->window();
        QVERIFY(window && window->isVisible());
        auto* folders = window->findChild<QCheckBox*>(QStringLiteral("withFolders"));
        auto* subpaths = window->findChild<QCheckBox*>(QStringLiteral("withSubpaths"));
        QVERIFY(folders && subpaths &&
                window->findChild<QCheckBox*>(QStringLiteral("withInvisibles")));
        QVERIFY(!folders->isChecked());
        // The click alone writes the default, with no button to confirm. The check on VOK_subpaths
        // shows that the box writes its own key and leaves that one as it was.
        QTest::mouseClick(folders, Qt::LeftButton);
        QVERIFY(UserDefaults::boolForKey(QStringLiteral("VOK_folders")));
        QVERIFY(!UserDefaults::boolForKey(QStringLiteral("VOK_subpaths")));

        m_controller->newDocument();
        VOK_NeridController* made = m_controller->documents().back();
        QCOMPARE(made->valueForKey(QStringLiteral("displayFols")).toInt(), 1);
        QCOMPARE(existing->valueForKey(QStringLiteral("displayFols")).toInt(), 0);

        // Closing hides the window without destroying it. The same controller and window come
        // back, and the pointer to the box stays good for the lines below.
        window->close();
        m_controller->showPreferencePanel();
        QCOMPARE(m_controller->preferenceController(), prefs);
        QCOMPARE(prefs->window(), window);
        QVERIFY(window->isVisible());
        QVERIFY(folders->isChecked());
        // The second click sets the default back to false. It is shared by the process, and
        // documents made by later tests would otherwise start with folders shown.
        QTest::mouseClick(folders, Qt::LeftButton);
        QVERIFY(!UserDefaults::boolForKey(QStringLiteral("VOK_folders")));
        window->close();
    }

    // View > Reload reads the folder again, on a worker; within 0.8 s of the last read the
    // guard skips it and the list stands. Disabled while the document has no folder.
    void reload()
    {
        QAction* reload = m_controller->action(VOK_DocumentController::Reload);
        QCOMPARE(reload->shortcut(), QKeySequence(QKeySequence::Refresh));
        VOK_NeridController* doc = m_controller->currentDocument();
        QVERIFY(!reload->isEnabled());
        // Triggered without a folder it must not start a load.
        reload->trigger();
        QVERIFY(!doc->isLoading());

        // The guard's clock, as seconds after the end of the last read.
        VOK_DataRepresentation* rep = doc->dataRepresentation();
        // Shared with the clock, because the clock is stored in the document's data and lives
        // until cleanup() destroys the document, after this function has returned. A reference to
        // a local would dangle by then.
        auto after = std::make_shared<double>(0.0);
        // The time is always the last read plus the chosen seconds, so the guard sees exactly that
        // gap however slow the machine is: 0.5 lies inside the 0.8 s and 1.0 outside.
        rep->setClock([rep, after] { return rep->lastRead() + *after; });
        const QString folder = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("reloaded"));
        NeridTest::makeFile(folder, QStringLiteral("a"));
        // The gap is still 0 here, yet the folder is read: the guard does not hold back the first
        // read of a newly opened folder.
        QVERIFY(m_controller->openFile(folder));
        QVERIFY(waitForLoad(doc));
        QVERIFY(reload->isEnabled());
        QCOMPARE(doc->objects().size(), std::size_t(1));

        // The new file makes a second read visible: the count stays 1 if the reload was skipped
        // and becomes 2 if it took place.
        NeridTest::makeFile(folder, QStringLiteral("b"));
        *after = 0.5;
        reload->trigger();
        QVERIFY(waitForLoad(doc));
        QCOMPARE(doc->objects().size(), std::size_t(1));
        *after = 1.0;
        reload->trigger();
        QVERIFY(doc->isLoading());
        QVERIFY(waitForLoad(doc));
        QCOMPARE(doc->objects().size(), std::size_t(2));

        // A new window without a folder in front disables it again.
        VOK_NeridController* other = m_controller->newDocument();
        // The current document may change only after the window system has activated the new
        // window, so the check is repeated while events are handled.
        QTRY_COMPARE(m_controller->currentDocument(), other);
        QVERIFY(!reload->isEnabled());
    }

    // Edit > Deselect All clears what Select All selected.
    void deselectAll()
    {
        VOK_NeridController* doc = m_controller->currentDocument();
        QVERIFY(m_controller->openFile(m_two));
        QVERIFY(waitForLoad(doc));
        QCOMPARE(doc->objects().size(), std::size_t(2));
        QAction* deselect = m_controller->action(VOK_DocumentController::DeselectAll);
        QCOMPARE(deselect->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
        m_controller->action(VOK_DocumentController::SelectAll)->trigger();
        QVERIFY(doc->objects()[0]->selected() && doc->objects()[1]->selected());
        deselect->trigger();
        QVERIFY(!doc->objects()[0]->selected() && !doc->objects()[1]->selected());
        // It stays enabled with nothing selected, unlike Copy and the other commands tested in
        // selectionCommandsEnabled().
        QVERIFY(deselect->isEnabled());
    }

    // View > Zoom In and Zoom Out step the height slider, which zooms as when dragged; Fit
    // Labels keeps Ctrl+0.
    void zoomKeys()
    {
        QAction* in = m_controller->action(VOK_DocumentController::ZoomIn);
        QAction* out = m_controller->action(VOK_DocumentController::ZoomOut);
        QVERIFY(in->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Plus)));
        // On many keyboards plus is Shift with the equals key, so the unshifted key zooms in as
        // well.
        QVERIFY(in->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Equal)));
        QCOMPARE(out->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Minus));
        QCOMPARE(m_controller->action(VOK_DocumentController::FitLabels)->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_0));
        VOK_NeridController* doc = m_controller->currentDocument();
        auto* slider = doc->window()->findChild<QSlider*>(QStringLiteral("heightSlider"));
        QVERIFY(slider);
        const int start = slider->value();
        Log::Capture log;
        in->trigger();
        QCOMPARE(slider->value(), start + slider->pageStep());
        // The slider counts in hundredths: a value of 150 stands for a factor of 1.5.
        QCOMPARE(doc->fontFactor(), float(start + slider->pageStep()) / 100.0f);
        // One step must zoom once. The text repeats the log's format with six decimals, so a
        // change to that format has to be made here too.
        QCOMPARE(log.lines().count(
                     QStringLiteral("zoom factor: %1").arg(double(doc->fontFactor()), 0, 'f', 6)),
                 1);
        out->trigger();
        QCOMPARE(slider->value(), start);
        // At the top of its range the slider stays where it is, so a further step cannot push the
        // zoom past the maximum.
        slider->setValue(slider->maximum());
        in->trigger();
        QCOMPARE(slider->value(), slider->maximum());
    }

    // Copy, Open Selected Entries and Show in File Manager are enabled while the plot shows a
    // selected entry, whichever way it was selected; Copy also for a field's selected text.
    void selectionCommandsEnabled()
    {
        VOK_NeridController* doc = m_controller->currentDocument();
        QVERIFY(m_controller->openFile(m_two));
        QVERIFY(waitForLoad(doc));
        // The order matters further down, where commands[0] is Copy and commands[1] is Open
        // Selected Entries.
        const QList<QAction*> commands = {
            m_controller->action(VOK_DocumentController::Copy),
            m_controller->action(VOK_DocumentController::OpenSelection),
            m_controller->action(VOK_DocumentController::ShowInFileManager)};
        // Counts the enabled commands, so that 0 or 3 checks the whole group in one comparison and
        // anything between shows that they have come apart.
        const auto enabled = [&commands] {
            int n = 0;
            for (QAction* a : commands)
                n += a->isEnabled() ? 1 : 0;
            return n;
        };
        QCOMPARE(enabled(), 0);
        m_controller->action(VOK_DocumentController::SelectAll)->trigger();
        QCOMPARE(enabled(), 3);
        m_controller->action(VOK_DocumentController::DeselectAll)->trigger();
        QCOMPARE(enabled(), 0);

        // A click on the dot marked nearest.
        VOK_KelView* plot = doc->kelView();
        // The mark is set by hand, so the click need not land on the dot: the plot selects the
        // entry that is marked nearest.
        doc->objects()[1]->setNearest(true);
        QTest::mouseClick(plot, Qt::LeftButton, {}, plot->rect().center());
        QVERIFY(doc->objects()[1]->selected());
        QTRY_COMPARE(enabled(), 3);
        // A filter that hides the selected entry.
        auto* search = doc->window()->findChild<QLineEdit*>(QStringLiteral("searchField"));
        // The text is the name of the first entry while the second is the selected one, so the
        // filter leaves one entry and hides the selection.
        search->setText(doc->objects()[0]->name());
        // Setting the text from code does not count as typing and emits no textEdited, so the
        // filter is run directly.
        doc->searchFilterString(search->text());
        QCOMPARE(doc->objects().size(), std::size_t(1));
        QCOMPARE(enabled(), 0);

        // A widget has keyboard focus only in the active window, and activation may take a few
        // turns of the event loop; hence the repeated check for focus.
        QApplication::setActiveWindow(doc->window());
        search->setFocus();
        QTRY_VERIFY(search->hasFocus());
        search->selectAll();
        auto* edit = doc->window()->menuBar()->findChild<QMenu*>(QStringLiteral("editMenu"));
        QVERIFY(edit);
        // Opening the Edit menu brings the commands up to date with the focused field. Copy is now
        // enabled for its selected text, while Open Selected Entries stays off because the plot
        // shows no selected entry.
        Q_EMIT edit->aboutToShow();
        QVERIFY(commands[0]->isEnabled());
        QVERIFY(!commands[1]->isEnabled());
    }

    void menus()
    {
        QMenuBar* bar = m_controller->currentDocument()->window()->menuBar();
        QStringList titles;
        for (QAction* a : bar->actions())
            titles << a->text();
        QCOMPARE(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"),
                                      QStringLiteral("&View"), QStringLiteral("&Help")}));
        // Every command sits in some menu of the window, so its shortcut works there.
        for (int c = 0; c < VOK_DocumentController::CommandCount; ++c) {
            // Walks the enum by number up to CommandCount, so a command added before that value is
            // checked without a change here, provided the numbers have no gaps.
            QAction* action = m_controller->action(VOK_DocumentController::Command(c));
            bool inMenu = false;
            // The search takes in submenus at any depth, while actions() lists just the direct
            // entries of one menu.
            for (QMenu* menu : bar->findChildren<QMenu*>())
                inMenu = inMenu || menu->actions().contains(action);
            QVERIFY2(inMenu, qPrintable(action->text()));
        }
        QCOMPARE(m_controller->action(VOK_DocumentController::SelectAll)->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_A));
        QCOMPARE(m_controller->action(VOK_DocumentController::CloseWindow)->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_W));
        QCOMPARE(m_controller->action(VOK_DocumentController::Quit)->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_Q));
    }
};

// The windows need a QApplication; a core or GUI application object cannot carry widgets. The moc
// file is included below because the class with Q_OBJECT is defined in this source file and not in
// a header.
NERID_TEST_MAIN(TestApplication, QApplication)
#include "tst_application.moc"
