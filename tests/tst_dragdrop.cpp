/*
 * Checks which drags the plot accepts, what a drop does to the document, and what a drag out of
 * the plot carries. The cases within one process send enter and drop events straight to the view,
 * or call the VOK_DragDrop functions without a window. Folders made in initTestCase are shared by
 * the tables and the drop cases, so a case has to leave them as it found them. The last three
 * cases are single ends of real drags between processes: they skip unless environment variables
 * name the files through which the two sides signal each other.
 */
#include "document/VOK_NeridController.h"
#include "platform/Log.h"
#include "platform/RecentDocuments.h"
#include "platform/Workspace.h"
#include "tests/support/TestSupport.h"
#include "view/VOK_KelView.h"
#include "view/VOK_KelViewDragDrop.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMainWindow>
#include <QMimeData>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using NeridTest::record;

// The caller owns the result. Drag and drop events hold a bare pointer to their mime data and
// never delete it, so the object has to outlive each event that uses it.
QMimeData* mimeWithUrls(const QList<QUrl>& urls)
{
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

QUrl local(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// Starts the drag out on a button press, as the plot's pointer handling does.
struct DragOnPress : QObject
{
    // Set before the filter is installed. While it is null no watched object equals it, and the
    // filter lets each event through.
    VOK_KelView* view = nullptr;
    bool dragged = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == view && event->type() == QEvent::MouseButtonPress && !dragged) {
            // Set before the call, so that a press arriving while the drag still runs cannot start
            // a second one. dragSourceProcess waits on the same flag.
            dragged = true;
            view->startDragOut();
            // Swallows the press, so the view's own mouse handling does not act on it as well.
            return true;
        }
        return false;
    }
};

// A drop target in a process of its own: keeps what a drop carries.
class DropTarget : public QWidget
{
public:
    // Qt delivers drag and drop events only to widgets that have asked for them.
    DropTarget() { setAcceptDrops(true); }
    QList<QUrl> urls;
    QString text;
    bool dropped = false;

protected:
    // An enter event left unaccepted would mean that no drop follows.
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        // Copied out during the event, because the mime data belongs to the drag and may be gone
        // once the handler returns.
        urls = event->mimeData()->urls();
        text = event->mimeData()->text();
        // Set once both copies are made: dropTargetProcess waits on this flag and then writes the
        // two members out.
        dropped = true;
        event->acceptProposedAction();
    }
};

// The existence of the file is the signal, its content is incidental. Callers make it only after
// their window is exposed, so whoever waits for the path can press or drop at once.
void touch(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("ready\n");
}

} // namespace

// QtTest runs initTestCase first and then the slots in order, each once per row of the _data slot
// of the same name. A failed QVERIFY or QCOMPARE returns from its slot at once, so anything after
// it is not run.
class TestDragDrop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The number of files in each folder is what drop() counts later: two in m_one, one each in
    // m_two and m_start, badFiles in m_bad.
    void initTestCase()
    {
        Log::setQuiet(true);
        QVERIFY(m_tmp.isValid());
        m_one = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("one"));
        NeridTest::makeFile(m_one, QStringLiteral("a.txt"), "a");
        NeridTest::makeFile(m_one, QStringLiteral("b.txt"), "bb");
        m_two = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("two"));
        NeridTest::makeFile(m_two, QStringLiteral("c.txt"));
        m_three = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("three"));
        m_plain = NeridTest::makeFile(m_tmp.path(), QStringLiteral("plain.txt"), "x");
        m_start = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("start"));
        NeridTest::makeFile(m_start, QStringLiteral("s.txt"));
        // The literal is split because d is a hexadecimal digit: written in one piece, the d of
        // dir would be read as part of the \xff escape.
        m_bad = QFile::encodeName(m_tmp.path()) + "/bad\xff"
                                                  "dir";
        // Made with system calls on raw bytes. The byte 0xff is not valid UTF-8, so a path that
        // went through QString would come back as a different name.
        QCOMPARE(::mkdir(m_bad.constData(), 0755), 0);
        for (int i = 0; i < badFiles; ++i) {
            const QByteArray file = m_bad + "/f" + QByteArray::number(i);
            const int fd = ::open(file.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
    }

    // QTemporaryDir cannot remove names that are not UTF-8.
    void cleanupTestCase()
    {
        // Files go first, since rmdir removes only an empty folder. QTemporaryDir clears the
        // remaining tree when it is destroyed.
        for (int i = 0; i < badFiles; ++i)
            ::unlink(QByteArray(m_bad + "/f" + QByteArray::number(i)).constData());
        ::rmdir(m_bad.constData());
    }

    // What a drag entering the plot is offered, by what it carries.
    void offer_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // The member paths are usable here because QtTest runs initTestCase before it asks for a
        // table.
        const QString one = QUrl::fromLocalFile(m_one).toString();
        QTest::newRow("one folder") << QStringList{one} << QString() << true;
        QTest::newRow("three folders")
            << QStringList{one, local(m_two).toString(), local(m_three).toString()} << QString()
            << true;
        QTest::newRow("plain file") << QStringList{local(m_plain).toString()} << QString() << true;
        QTest::newRow("web address only")
            << QStringList{QStringLiteral("https://example.org/folder/")} << QString() << false;
        // A web address in front does not spoil the offer: one local URL further down the list is
        // enough.
        QTest::newRow("web address, then a folder")
            << QStringList{QStringLiteral("https://example.org/"), one} << QString() << true;
        // The text is the path of a folder that exists, yet without URLs the drag is refused.
        QTest::newRow("text only") << QStringList{} << m_one << false;
    }
    void offer()
    {
        QFETCH(QStringList, urls);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QMimeData data;
        QList<QUrl> list;
        for (const QString& u : urls)
            list.append(QUrl(u));
        // URLs and text are set only when the row has them, so that the data really lacks the
        // format instead of carrying an empty one.
        if (!list.isEmpty())
            data.setUrls(list);
        if (!text.isEmpty())
            data.setText(text);
        // The rule is checked by itself first and then through the view, so a failure shows
        // whether the rule or the event handling is off.
        QCOMPARE(VOK_DragDrop::acceptsDrop(&data), accepted);

        VOK_KelView view;
        QVERIFY(view.acceptDrops());
        // A file manager offers every action; the plot never takes a move, which could let the
        // source delete what it dragged.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                              Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        if (accepted)
            QCOMPARE(enter.dropAction(), Qt::CopyAction);

        // With a move as the only action there is no copy to fall back on, so the drag is refused
        // in every row, including those with a folder.
        QDragEnterEvent moveOnly(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton,
                                 Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &moveOnly);
        QVERIFY(!moveOnly.isAccepted());
    }

    // Drops onto the plot of a document that shows m_start.
    void drop_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("expectedDir"); // empty: the folder stays as it was
        // Entries shown after the drop. Rows that leave the folder alone expect 1, the single
        // s.txt of m_start.
        QTest::addColumn<int>("expectedCount");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("one folder") << QStringList{local(m_one).toString()} << m_one << 2 << true;
        // m_two comes first and holds one file. Had m_one been opened instead, the count would be
        // 2.
        QTest::newRow("three folders: the first counts")
            << QStringList{local(m_two).toString(), local(m_one).toString(),
                           local(m_three).toString()}
            << m_two << 1 << true;
        // Accepted without effect, like the row for a missing path below: the URL being local
        // decides acceptance, and whether it names a folder shows only at the drop.
        QTest::newRow("plain file")
            << QStringList{local(m_plain).toString()} << QString() << 1 << true;
        QTest::newRow("gone")
            << QStringList{local(m_tmp.path() + QStringLiteral("/gone")).toString()} << QString()
            << 1 << true;
        QTest::newRow("web address only")
            << QStringList{QStringLiteral("https://example.org/")} << QString() << 1 << false;
        // The URL is spelled by hand with %FF, because local() starts from a QString and could not
        // carry the raw byte. The expected folder is the decoded form, in which that byte has
        // become U+FFFD.
        QTest::newRow("folder name not UTF-8")
            << QStringList{QStringLiteral("file://") + m_tmp.path() + QStringLiteral("/bad%FFdir")}
            << QFile::decodeName(m_bad) << badFiles << true;
    }
    void drop()
    {
        QFETCH(QStringList, urls);
        QFETCH(QString, expectedDir);
        QFETCH(int, expectedCount);
        QFETCH(bool, accepted);

        // The recent list is shared by all documents of the process, so entries of an earlier row
        // would otherwise turn up in the comparisons below.
        RecentDocuments::shared().clear();
        VOK_NeridController doc;
        doc.makeWindowControllers();
        doc.window()->show();
        VOK_KelView* view = doc.window()->findChild<VOK_KelView*>();
        QVERIFY(view);
        // Loading the start folder this way must not enter the recent list either: rows that
        // change nothing expect the list to be empty at the end.
        doc.setDir(m_start);
        doc.setupData();
        QCOMPARE(int(doc.objects().size()), 1);

        QList<QUrl> list;
        for (const QString& u : urls)
            list.append(QUrl(u));
        std::unique_ptr<QMimeData> data(mimeWithUrls(list));
        // As from the desktop: the drag enters, then drops.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, data.get(),
                              Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        // Sent even when the enter was refused, to show that such a drop leaves the folder as it
        // was.
        QDropEvent event(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);

        QCOMPARE(event.isAccepted(), accepted);
        if (accepted)
            QCOMPARE(event.dropAction(), Qt::CopyAction);
        // The folder is read before the drop returns.
        QVERIFY(!doc.isLoading());
        // An empty expectedDir stands for no change, so the document must still show m_start.
        QCOMPARE(doc.dir(), expectedDir.isEmpty() ? m_start : expectedDir);
        QCOMPARE(int(doc.objects().size()), expectedCount);
        if (expectedDir.isEmpty())
            QVERIFY(RecentDocuments::shared().paths().isEmpty());
        else
            QCOMPARE(RecentDocuments::shared().paths(), QStringList{expectedDir});
        // The bytes reached the load and the recent list as dropped.
        if (!expectedDir.isEmpty()) {
            // For the bad name this comparison alone would also hold if 0xff had turned into an
            // encoded U+FFFD. The count of badFiles above rules that out, as no folder of that
            // other name exists.
            QCOMPARE(QFile::decodeName(doc.dirBytes()), expectedDir);
            QCOMPARE(RecentDocuments::shared().pathBytes(), QList<QByteArray>{doc.dirBytes()});
            // The rows that get here expect at least one entry, and the count has been checked, so
            // front() is valid.
            QCOMPARE(doc.objects().front()->pathBytes().left(doc.dirBytes().size()),
                     doc.dirBytes());
        }
    }

    // The drag out carries every selected entry, in list order, as file URLs and as text.
    void payload_data()
    {
        QTest::addColumn<QList<QByteArray>>("paths");
        // Runs parallel to paths, one flag for each.
        QTest::addColumn<QList<bool>>("selected");
        QTest::addColumn<QStringList>("expectedUris"); // text/uri-list lines
        QTest::addColumn<QString>("expectedText");
        QTest::newRow("none selected") << QList<QByteArray>{"/tmp/a", "/tmp/b"}
                                       << QList<bool>{false, false} << QStringList{} << QString();
        QTest::newRow("one") << QList<QByteArray>{"/tmp/a", "/tmp/x/report.pdf"}
                             << QList<bool>{false, true}
                             << QStringList{QStringLiteral("file:///tmp/x/report.pdf")}
                             << QStringLiteral("/tmp/x/report.pdf");
        // Selection, order and escaping in one row. In a URI a space becomes %20, # becomes %23
        // because it would start a fragment, and a literal % becomes %25, so 100%20 turns into
        // 100%2520. The text is quoted for a shell: names with a space or # stand in single
        // quotes, a quote inside is written as '\'', and 100%20 needs none.
        QTest::newRow("three, in list order")
            << QList<QByteArray>{"/d/z last", "/d/skip", "/d/#1 a'b", "/d/100%20"}
            << QList<bool>{true, false, true, true}
            << QStringList{QStringLiteral("file:///d/z%20last"),
                           QStringLiteral("file:///d/%231%20a'b"),
                           QStringLiteral("file:///d/100%2520")}
            << QStringLiteral("'/d/z last' '/d/#1 a'\\''b' /d/100%20");
        // The URI keeps the byte as %E9. The text is Unicode and can only show U+FFFD, and the
        // name is then quoted.
        QTest::newRow("name that is not UTF-8")
            << QList<QByteArray>{"/d/caf\xe9.txt"} << QList<bool>{true}
            << QStringList{QStringLiteral("file:///d/caf%E9.txt")}
            << QStringLiteral("'/d/caf\uFFFD.txt'");
    }
    void payload()
    {
        QFETCH(QList<QByteArray>, paths);
        QFETCH(QList<bool>, selected);
        QFETCH(QStringList, expectedUris);
        QFETCH(QString, expectedText);
        VOK_FileList records;
        for (qsizetype i = 0; i < paths.size(); ++i)
            records.push_back(record(paths[i], selected[i]));

        const VOK_FileList chosen = VOK_DragDrop::selectedRecords(records);
        QCOMPARE(int(chosen.size()), int(expectedUris.size()));
        const std::unique_ptr<QMimeData> data = VOK_DragDrop::dragOutMimeData(chosen);
        if (expectedUris.isEmpty()) {
            // With nothing chosen the result is a null pointer, not an empty object, so callers
            // have to test it.
            QVERIFY(!data);
            return;
        }
        QVERIFY(data);
        QStringList uriLines;
        // Reads the raw format instead of urls(), to see the escapes as they are sent. Lines of
        // this format end in CR LF: the split at LF and the trim remove the CR, and the empty
        // piece after the last line is skipped.
        for (const QByteArray& line : data->data(QStringLiteral("text/uri-list")).split('\n')) {
            if (!line.trimmed().isEmpty())
                uriLines.append(QString::fromLatin1(line.trimmed()));
        }
        QCOMPARE(uriLines, expectedUris);
        QCOMPARE(data->text(), expectedText);
        // The receiver gets the exact bytes back.
        QList<QByteArray> back;
        // Goes back through the function for the receiving direction: %E9 has to return as the one
        // byte 0xe9, not as the UTF-8 form of a letter.
        for (const QUrl& url : data->urls())
            back.append(Workspace::pathBytes(url));
        QList<QByteArray> want;
        for (const VOK_FilePtr& r : chosen)
            want.append(r->pathBytes());
        QCOMPARE(back, want);
    }

    // Offscreen, QDrag::exec returns at once: the log lines and the clipboard can be checked.
    void dragOutLogsAndLeavesClipboard_data()
    {
        QTest::addColumn<QList<bool>>("selected");
        QTest::addColumn<QStringList>("expectedLines");
        QTest::newRow("none") << QList<bool>{false, false, false} << QStringList{};
        QTest::newRow("one") << QList<bool>{false, true, false}
                             << QStringList{QStringLiteral("drag out: /d/b")};
        QTest::newRow("three") << QList<bool>{true, true, true}
                               << QStringList{QStringLiteral("drag out: /d/a"),
                                              QStringLiteral("drag out: /d/b"),
                                              QStringLiteral("drag out: /d/c c")};
    }
    void dragOutLogsAndLeavesClipboard()
    {
        QFETCH(QList<bool>, selected);
        QFETCH(QStringList, expectedLines);
        VOK_NeridController doc;
        // A reference to the document's own list, filled here without reading a folder; the case
        // makes no files at these paths.
        VOK_FileList& list = doc.objects();
        const QList<QByteArray> paths{"/d/a", "/d/b", "/d/c c"};
        for (int i = 0; i < 3; ++i)
            list.push_back(record(paths[i], selected[i]));
        // Declared after doc and so destroyed before it: the view's data source outlives the view.
        VOK_KelView view;
        view.setDataSource(&doc);
        // A known text put there first: a drag that also copied its payload would replace it, or
        // add URLs, which the last check looks for.
        QGuiApplication::clipboard()->setText(QStringLiteral("sentinel"));

        Log::Capture capture;
        view.startDragOut();
        QStringList lines;
        for (const QString& line : capture.lines()) {
            // Other log lines may fall into the capture, so only those of the drag are compared.
            if (line.startsWith(QLatin1String("drag out: ")))
                lines.append(line);
        }
        QCOMPARE(lines, expectedLines);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("sentinel"));
        QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasUrls());
        list.clear();
    }

    // The two ends of a drag between processes under a real X server; tests/drag_out.sh runs
    // them and moves the pointer from the plot to the target with xdotool.
    void dragSourceProcess()
    {
        // Unset in an ordinary run, where no one would press the button. The case then skips
        // instead of waiting for its timeout.
        const QString ready = qEnvironmentVariable("NERID_DRAG_SOURCE_READY");
        if (ready.isEmpty())
            QSKIP("run by tests/drag_out.sh under Xvfb");
        VOK_NeridController doc;
        VOK_FileList& list = doc.objects();
        // One name with a space, one unselected, one with # and one that is not UTF-8, so each
        // kind crosses the process border.
        list.push_back(record("/srv/drag/one a.txt", true));
        list.push_back(record("/srv/drag/left out", false));
        list.push_back(record("/srv/drag/#two", true));
        list.push_back(record("/srv/drag/caf\xe9", true));
        VOK_KelView view;
        view.setDataSource(&doc);
        view.setGeometry(0, 0, 400, 300);
        DragOnPress starter;
        starter.view = &view;
        view.installEventFilter(&starter);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Starts before the marker is written, because the press may come as soon as the marker
        // exists.
        Log::Capture capture;
        touch(ready);
        // The waiting macro keeps the event loop running, without which the press would never be
        // delivered.
        QTRY_VERIFY_WITH_TIMEOUT(starter.dragged, 30000);
        // The target asks for the data after the drop: keep answering until it has it.
        const QString received = qEnvironmentVariable("NERID_DROP_TARGET_OUT");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(received), 30000);
        QStringList lines;
        for (const QString& line : capture.lines()) {
            if (line.startsWith(QLatin1String("drag out: ")))
                lines.append(line);
        }
        // The unselected entry is missing and the last name is shown decoded. The extra
        // parentheses keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE(lines, (QStringList{QStringLiteral("drag out: /srv/drag/one a.txt"),
                                     QStringLiteral("drag out: /srv/drag/#two"),
                                     QStringLiteral("drag out: /srv/drag/caf\uFFFD")}));
        list.clear();
    }
    void dropTargetProcess()
    {
        const QString out = qEnvironmentVariable("NERID_DROP_TARGET_OUT");
        if (out.isEmpty())
            QSKIP("run by tests/drag_out.sh under Xvfb");
        DropTarget target;
        // Placed from x 700 on, clear of the source window, which asks for 0 to 399.
        target.setGeometry(700, 100, 150, 150);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        // A name of its own, since the source process takes the existence of the output file
        // itself as proof that the data has arrived.
        touch(out + QStringLiteral(".ready"));
        QTRY_VERIFY_WITH_TIMEOUT(target.dropped, 30000);
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One encoded URL per line, then the text on a line with its own prefix, so that a reader
        // can tell the two apart.
        for (const QUrl& url : target.urls)
            f.write(url.toEncoded() + '\n');
        f.write("text: " + target.text.toUtf8() + '\n');
    }

    // A file manager's end of a folder drag onto the plot (tests/e2e_open_drag.sh): a small
    // window that drags the folder on a press, offering every action, and writes down the one
    // the plot took.
    void folderDragSourceProcess()
    {
        const QString folder = qEnvironmentVariable("NERID_DRAG_FOLDER");
        const QString out = qEnvironmentVariable("NERID_DRAG_RESULT");
        if (folder.isEmpty() || out.isEmpty())
            QSKIP("run by tests/e2e_open_drag.sh under Xvfb");
        QWidget source;
        source.setGeometry(700, 100, 150, 150);
        struct Starter : QObject
        {
            QWidget* widget = nullptr;
            QString folder;
            // -1 means that no drag has ended yet. Qt's actions are 0 for ignored, 1 for copy, 2
            // for move and 4 for link, so each result, a refusal included, is at least 0.
            int action = -1;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (watched != widget || event->type() != QEvent::MouseButtonPress || action >= 0)
                    return false;
                // setMimeData hands the data over to the drag, so neither object is deleted here.
                auto* drag = new QDrag(widget);
                auto* data = new QMimeData;
                data->setUrls({QUrl::fromLocalFile(folder)});
                drag->setMimeData(data);
                // Blocks until the drag ends. Move is proposed as the default on purpose: a target
                // that simply took the proposal would give 2, while one that insists on a copy
                // gives 1.
                action = int(
                    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction));
                return true;
            }
        } starter;
        starter.widget = &source;
        starter.folder = folder;
        source.installEventFilter(&starter);
        source.show();
        QVERIFY(QTest::qWaitForWindowExposed(&source));
        touch(out + QStringLiteral(".ready"));
        // A refused drag ends the wait too. The number is written down as it is, and this case
        // does not judge it.
        QTRY_VERIFY_WITH_TIMEOUT(starter.action >= 0, 30000);
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(starter.action) + '\n');
        // The plot reads the data after the drop: keep answering for a moment.
        QTest::qWait(1000);
    }

private:
    QTemporaryDir m_tmp;
    QString m_one, m_two, m_three, m_plain, m_start;
    QByteArray m_bad; // a folder named in bytes that are not UTF-8, with badFiles files
    // Used for making, removing and counting the files, so the three stay in step.
    static constexpr int badFiles = 3;
};

// Widgets, the clipboard and drags need a full QApplication. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
NERID_TEST_MAIN(TestDragDrop, QApplication)
#include "tst_dragdrop.moc"
