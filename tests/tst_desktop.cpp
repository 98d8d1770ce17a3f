// The desktop's shared state: its recent files list and the check for the folder handler.
// ctest-labels: threads
#include "platform/DesktopRecentFiles.h"
#include "platform/RecentDocuments.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

#include <thread>
#include <vector>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// What the list says about one bookmark, read back through an XML reader.
struct Bookmark
{
    int count = 0; // bookmarks with this href
    QString added, modified, visited, mimeType, exec;
    qint64 neridCount = 0;
    QStringList applications;
};

Bookmark bookmarkOf(const QByteArray& xbel, const QString& href)
{
    const QString bns = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
    const QString mns = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
    Bookmark b;
    QXmlStreamReader xml(xbel);
    bool inside = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("bookmark") &&
            xml.namespaceUri().isEmpty()) {
            inside = xml.attributes().value(QLatin1String("href")) == href;
            if (inside) {
                ++b.count;
                b.added = xml.attributes().value(QLatin1String("added")).toString();
                b.modified = xml.attributes().value(QLatin1String("modified")).toString();
                b.visited = xml.attributes().value(QLatin1String("visited")).toString();
            }
        } else if (inside && xml.isStartElement() && xml.namespaceUri() == mns &&
                   xml.name() == QLatin1String("mime-type")) {
            b.mimeType = xml.attributes().value(QLatin1String("type")).toString();
        } else if (inside && xml.isStartElement() && xml.namespaceUri() == bns &&
                   xml.name() == QLatin1String("application")) {
            const QString name = xml.attributes().value(QLatin1String("name")).toString();
            b.applications.append(name);
            if (name == QLatin1String("nerid")) {
                b.exec = xml.attributes().value(QLatin1String("exec")).toString();
                b.neridCount = xml.attributes().value(QLatin1String("count")).toLongLong();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("bookmark") &&
                   xml.namespaceUri().isEmpty()) {
            inside = false;
        }
    }
    if (xml.hasError())
        b.count = -1;
    return b;
}

// Another application's list as GLib writes it, with a comment, an emoji and odd spacing that a
// rewrite through a DOM would not keep.
const QByteArray otherEntries = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\"\n"
    "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
    "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
    ">\n"
    "  <!-- kept -->\n"
    "  <bookmark href=\"file:///home/u/%F0%9F%90%9F.txt\" added=\"2024-01-02T03:04:05.123456Z\" "
    "modified=\"2024-01-02T03:04:05.123456Z\" visited=\"2024-01-02T03:04:05.123456Z\">\n"
    "    <title>fish \xF0\x9F\x90\x9F &amp; chips</title>\n"
    "    <info>\n"
    "      <metadata owner=\"http://freedesktop.org\">\n"
    "        <mime:mime-type type=\"text/plain\"/>\n"
    "        <bookmark:applications>\n"
    "          <bookmark:application name=\"gedit\" exec=\"&apos;gedit %u&apos;\" "
    "modified=\"2024-01-02T03:04:05.123456Z\"   count=\"3\"/>\n"
    "        </bookmark:applications>\n"
    "      </metadata>\n"
    "    </info>\n"
    "  </bookmark>\n"
    "</xbel>\n");

} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_folder;
    QString m_url;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_folder = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("my folder #1"));
        m_url = QString::fromLatin1(QUrl::fromLocalFile(m_folder).toEncoded());
    }

    void init() { QFile::remove(DesktopRecentFiles::filePath()); }

    // A new list, then another application's list: Nerid's bookmark is added with its
    // application, the other bytes stay as they were; adding again refreshes the times and the
    // count of the same bookmark.
    void addsAndKeepsOthers()
    {
        const QString file = DesktopRecentFiles::filePath();
        const QDateTime t1(QDate(2026, 5, 6), QTime(7, 8, 9, 10), Qt::UTC);
        const QDateTime t2 = t1.addSecs(3600);
        QVERIFY(DesktopRecentFiles::addFolder(QFile::encodeName(m_folder), t1));
        Bookmark fresh = bookmarkOf(readAll(file), m_url);
        QCOMPARE(fresh.count, 1);
        QCOMPARE(fresh.mimeType, QStringLiteral("inode/directory"));
        QCOMPARE(fresh.exec, QStringLiteral("nerid %u"));
        QCOMPARE(fresh.neridCount, 1);
        QCOMPARE(QDateTime::fromString(fresh.added, Qt::ISODateWithMs), t1);
        QCOMPARE(fresh.visited, fresh.added);

        QVERIFY(writeAll(file, otherEntries));
        QVERIFY(DesktopRecentFiles::addFolder(QFile::encodeName(m_folder), t1));
        QVERIFY(DesktopRecentFiles::addFolder(QFile::encodeName(m_folder + QLatin1Char('/')), t2));
        const QByteArray after = readAll(file);
        const qsizetype ours = after.indexOf(QByteArray("  <bookmark href=\"" + m_url.toUtf8()));
        QVERIFY(ours > 0);
        // Everything before "</xbel>" of the old file comes first, unchanged; then ours; then the
        // end.
        QCOMPARE(after.left(ours), otherEntries.left(otherEntries.indexOf("</xbel>")));
        QVERIFY(after.endsWith("</bookmark>\n</xbel>\n"));
        const Bookmark b = bookmarkOf(after, m_url);
        QCOMPARE(b.count, 1);
        QCOMPARE(b.neridCount, 2);
        QCOMPARE(QDateTime::fromString(b.added, Qt::ISODateWithMs), t1);
        QCOMPARE(QDateTime::fromString(b.modified, Qt::ISODateWithMs), t2);
        QCOMPARE(QDateTime::fromString(b.visited, Qt::ISODateWithMs), t2);
        QCOMPARE(bookmarkOf(after, QStringLiteral("file:///home/u/%F0%9F%90%9F.txt")).neridCount,
                 0);
    }

    // The file manager's bookmark of the same folder (its own spelling of the URL): Nerid joins
    // its applications, the file manager's element stays as it was.
    void joinsBookmarkOfSameFolder()
    {
        // Escaping more than Nerid does ("m" as %6D) names the same folder.
        const QByteArray href = "file://" + QFile::encodeName(m_folder).toPercentEncoding("/", "m");
        const QByteArray app = "<bookmark:application name=\"org.gnome.Nautilus\" "
                               "exec=\"&apos;org.gnome.Nautilus %u&apos;\" "
                               "modified=\"2024-01-02T03:04:05Z\" count=\"7\"/>";
        QByteArray list = otherEntries;
        list.replace(
            QByteArray("</xbel>"),
            QByteArray("  <bookmark href=\"" + href +
                       "\" added=\"2024-01-01T00:00:00Z\" modified=\"2024-01-01T00:00:00Z\" "
                       "visited=\"2024-01-01T00:00:00Z\"><info><metadata "
                       "owner=\"http://freedesktop.org\"><mime:mime-type "
                       "type=\"inode/directory\"/><bookmark:applications>" +
                       app + "</bookmark:applications></metadata></info></bookmark>\n</xbel>"));
        const QString file = DesktopRecentFiles::filePath();
        QVERIFY(writeAll(file, list));
        QVERIFY(DesktopRecentFiles::addFolder(QFile::encodeName(m_folder)));
        const QByteArray after = readAll(file);
        const Bookmark b = bookmarkOf(after, QString::fromLatin1(href));
        QCOMPARE(b.count, 1);
        QCOMPARE(b.applications,
                 (QStringList{QStringLiteral("org.gnome.Nautilus"), QStringLiteral("nerid")}));
        QCOMPARE(b.added, QStringLiteral("2024-01-01T00:00:00Z"));
        QVERIFY(after.contains(app));
        QVERIFY(after.startsWith(otherEntries.left(otherEntries.indexOf("</xbel>"))));
        QCOMPARE(bookmarkOf(after, m_url).count, 0); // no second bookmark in Nerid's spelling
    }

    // A list that is not a bookmark list is left as it was; so is one for a path that is no
    // folder.
    void leavesOtherFilesAlone_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not XML") << QByteArray("recent: yes\n");
        QTest::newRow("cut short") << otherEntries.left(otherEntries.size() - 20);
        QTest::newRow("another root") << QByteArray("<?xml version=\"1.0\"?>\n<opml/>\n");
        QTest::newRow("not UTF-8") << QByteArray(otherEntries).replace("chips", "ch\xFFps");
    }
    void leavesOtherFilesAlone()
    {
        QFETCH(QByteArray, contents);
        const QString file = DesktopRecentFiles::filePath();
        QVERIFY(writeAll(file, contents));
        QVERIFY(!DesktopRecentFiles::addFolder(QFile::encodeName(m_folder)));
        QCOMPARE(readAll(file), contents);
        QVERIFY(writeAll(file, otherEntries));
        QVERIFY(!DesktopRecentFiles::addFolder(QFile::encodeName(m_tmp.filePath("missing"))));
        QCOMPARE(readAll(file), otherEntries);
    }

    // Writers at once, each with its own folders: every folder ends in the list once.
    void concurrentWriters()
    {
        const QString file = DesktopRecentFiles::filePath();
        QVERIFY(writeAll(file, otherEntries));
        constexpr int writers = 4;
        constexpr int each = 15;
        QStringList folders;
        for (int i = 0; i < writers * each; ++i) {
            folders.append(NeridTest::makeFolder(m_tmp.path(), QStringLiteral("c/%1").arg(i)));
            if (i < each)
                NeridTest::makeFolder(m_tmp.path(), QStringLiteral("p/%1").arg(i));
        }
        std::vector<std::thread> threads;
        std::vector<int> failures(writers, 0);
        for (int w = 0; w < writers; ++w)
            threads.emplace_back([&, w] {
                for (int i = 0; i < each; ++i)
                    if (!DesktopRecentFiles::addFolder(QFile::encodeName(folders[w * each + i])))
                        ++failures[w];
            });
        // And a second process at the same time.
        QProcess other;
        other.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("-child"), m_tmp.path()});
        for (std::thread& t : threads)
            t.join();
        QVERIFY(other.waitForFinished(60000));
        QCOMPARE(other.exitCode(), 0);
        QCOMPARE(failures, std::vector<int>(writers, 0));
        const QByteArray after = readAll(file);
        QVERIFY(after.startsWith(otherEntries.left(otherEntries.indexOf("</xbel>"))));
        for (const QString& folder : folders)
            QCOMPARE(bookmarkOf(after, QUrl::fromLocalFile(folder).toString()).count, 1);
        for (int i = 0; i < each; ++i)
            QCOMPARE(
                bookmarkOf(
                    after,
                    QUrl::fromLocalFile(m_tmp.filePath(QStringLiteral("p/%1").arg(i))).toString())
                    .count,
                1);
        QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files).size(), 1); // no temp left
    }

    // Folders chosen in Nerid reach the desktop's list; Clear Menu empties the menu's list and
    // leaves no key (QSettings wrote "@Invalid()" for an empty list).
    void clearMenuRemovesKey()
    {
        RecentDocuments& recent = RecentDocuments::shared();
        recent.noteNewRecentDocument(m_folder);
        QCOMPARE(bookmarkOf(readAll(DesktopRecentFiles::filePath()), m_url).count, 1);
        UserDefaults::sync();
        QVERIFY(readAll(UserDefaults::filePath()).contains("VOK_recentDocuments"));
        recent.clear();
        QVERIFY(recent.paths().isEmpty());
        const QByteArray settings = readAll(UserDefaults::filePath());
        QVERIFY(!settings.contains("@Invalid"));
        QVERIFY(!settings.contains("VOK_recentDocuments"));
        recent.reload();
        QVERIFY(recent.paths().isEmpty());
    }

    // xdg-mime may take seconds: the event loop keeps turning while the check runs, and its
    // answer arrives (a stand-in that sleeps, then names Nerid's desktop entry).
    void folderHandlerCheckInBackground()
    {
        const QString bin = m_tmp.filePath(QStringLiteral("bin"));
        QVERIFY(
            writeAll(bin + QStringLiteral("/xdg-mime"),
                     "#!/bin/sh\nsleep 1.5\n[ \"$1 $2 $3\" = \"query default inode/directory\" ] "
                     "&& echo org.nerid.Nerid.desktop\n"));
        QVERIFY(QFile::setPermissions(bin + QStringLiteral("/xdg-mime"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
        QGuiApplication::setDesktopFileName(QStringLiteral("org.nerid.Nerid"));
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(20);
        Workspace::startFolderHandlerQuery();
        QVERIFY(!Workspace::folderHandlerIsSelf().has_value());
        QTRY_VERIFY_WITH_TIMEOUT(Workspace::folderHandlerIsSelf().has_value(), 10000);
        QVERIFY(*Workspace::folderHandlerIsSelf());
        // About 75 ticks in 1.5 s; a check that blocked the loop would leave one or two.
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
    }
};

int main(int argc, char** argv)
{
    // The second writer of concurrentWriters, with the parent's data folder: the folders
    // ROOT/p/0 to p/14.
    if (argc == 3 && qstrcmp(argv[1], "-child") == 0) {
        int failures = 0;
        for (int i = 0; i < 15; ++i)
            if (!DesktopRecentFiles::addFolder(QByteArray(argv[2]) + "/p/" + QByteArray::number(i)))
                ++failures;
        return failures;
    }
    NeridTest::isolateSettings();
    QGuiApplication app(argc, argv);
    TestDesktop tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_desktop.moc"
