// ctest-labels: threads
#include "model/VOK_DataRepresentation.h"
#include "platform/DirectoryEnumerator.h"
#include "platform/Log.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Relative paths of a scan's records (the part after "D/"), in scan order.
QStringList relativePaths(const VOK_ScanResult& r)
{
    QStringList out;
    // The extra 1 drops the slash between folder and name, so with dirBytes "/t/x" the path
    // "/t/x/a/b" gives "a/b".
    const qsizetype skip = r.dirBytes.size() + 1;
    for (const VOK_FilePtr& f : r.files)
        out << QString::fromUtf8(f->pathBytes().mid(skip));
    return out;
}

// Takes its list by value, so the caller's scan order survives. Tests sort both sides because the
// order in which a directory lists its entries is not specified.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// Compares the stored path bytes, not decoded text. The returned pointer is borrowed from r.files,
// so r has to outlive it; null means no record has that path.
const VOK_File* find(const VOK_ScanResult& r, const QString& relative)
{
    const QByteArray want = r.dirBytes + '/' + relative.toUtf8();
    for (const VOK_FilePtr& f : r.files)
        if (f->pathBytes() == want)
            return f.get();
    return nullptr;
}

// The log lines readDirectory must write for one scan, compared exactly and in this order. Mind
// the arguments: here they run folders, invisibles, subfolders, while readDirectory takes
// subfolders, invisibles, folders.
QStringList scanLines(const QString& dir, bool folders, bool invisibles, bool subfolders, int n)
{
    return {QStringLiteral("-function: readdir (dir: ") + dir,
            QStringLiteral("l_fol: %1").arg(int(folders)),
            QStringLiteral("l_inv: %1").arg(int(invisibles)),
            QStringLiteral("l_sub: %1").arg(int(subfolders)),
            QStringLiteral("start enumeration"),
            QStringLiteral("stop enumeration"),
            QStringLiteral("files count: %1").arg(n)};
}

// Removes a tree through descriptors, for trees deeper than PATH_MAX.
void removeTree(int parent, const char* name)
{
    // Opening relative to the parent's descriptor keeps the path to one component, however deep
    // the tree is. O_NOFOLLOW keeps the removal from stepping through a link into another tree.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
        ::unlinkat(fd, "f", 0);
        // Fits the tree of deepTree alone: a file "f" and a folder of thirty 'd' per level. The
        // recursion ends where openat finds no further folder, and one descriptor stays open per
        // level until then.
        removeTree(fd, QByteArray(30, 'd').constData());
        ::close(fd);
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

// Makes the process act as an unprivileged account while it lives, when it runs as root: mode
// bits then apply to it (real and saved ids stay root, so it can switch back).
class Unprivileged
{
public:
    // The group has to change first: once the effective user is no longer root, the process may
    // not change its group.
    Unprivileged()
    {
        if (geteuid() == 0)
            m_switched = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    }
    // Goes back in the opposite order: the user id first, since root's rights are needed to set
    // the group again.
    ~Unprivileged()
    {
        if (m_switched) {
            [[maybe_unused]] const int u = ::seteuid(0);
            [[maybe_unused]] const int g = ::setegid(0);
        }
    }
    // A copy would switch back to root when it died, while the first object still counts on the
    // lowered rights.
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;
    // Also true when the process was not root to begin with. It is false when it runs as root and
    // the switch failed, in which case mode bits do not hold it back.
    bool active() const { return m_switched || geteuid() != 0; }

private:
    // Stays false for an ordinary account, so the destructor then leaves the ids alone.
    bool m_switched = false;
};

// Everything a walk returns, one line per entry, then its counts: what must not change with the
// number of threads. skip: relative paths whose descendants the caller skips.
QStringList walk(const QByteArray& dir, int threads, unsigned hints = 0,
                 const std::function<bool(const std::string&)>& skip = {})
{
    QStringList seen;
    // A thread count of 1 is the walk without helpers, which the tests use as the reference for
    // the higher counts.
    DirectoryEnumerator e(dir.constData(), threads, nullptr, nullptr, hints);
    while (e.next()) {
        const DirectoryEnumerator::Attributes& a = e.attributes();
        // The arg calls bind to the literal before the path is joined on, so a "%1" in a file name
        // is not replaced. A readable 5-byte file x at depth 1 gives "x 1 5 0 1".
        seen << QString::fromStdString(e.relativePath()) + QStringLiteral(" %1 %2 %3 %4")
                                                               .arg(a.valid)
                                                               .arg(a.size)
                                                               .arg(e.isFolder())
                                                               .arg(e.depth());
        // Asked after the entry was recorded, so a skipped folder keeps its own line and loses
        // just what is below it.
        if (skip && skip(e.relativePath()))
            e.skipDescendents();
    }
    // Read after next() has returned false, so the counts cover the whole walk. Tests rely on this
    // being the last line of the list.
    seen << QStringLiteral("unreadable %1 vanished %2 attributes %3")
                .arg(e.unreadableFolders())
                .arg(e.vanishedFolders())
                .arg(e.unreadableAttributes());
    return seen;
}

// Meant for comparing a count before and after a scan. QDir::System brings in links that lead to
// no ordinary file, which is how pipes and sockets appear in this folder. Without /proc the list
// is empty and the count 0.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

} // namespace

class TestScanner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Filled by initTestCase and left unchanged by the tests, several of which count its entries.
    QString m_root;
    // The half second shows whether the fraction of a time survives the scan, and the year keeps
    // it far from the fixture's birth time.
    const double m_mtime = 1262347200.5; // 2010-01-01 12:00:00.5 UTC

private Q_SLOTS:
    void initTestCase()
    {
        // A failure in here makes Qt Test skip the test functions, so none of them runs on half a
        // fixture.
        Log::setQuiet(true);
        QVERIFY(m_tmp.isValid());
        m_root = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("fixture"));
        using NeridTest::makeFile;
        using NeridTest::makeFolder;
        makeFile(m_root, QStringLiteral("file.txt"), "12345");
        makeFile(m_root, QStringLiteral("archive.tar.gz"), QByteArray(3000, 'x'));
        makeFile(m_root, QStringLiteral("noext"));
        makeFile(m_root, QStringLiteral(".profile"));
        makeFile(m_root, QStringLiteral(".git/config"));
        makeFile(m_root, QStringLiteral("a/b.txt"));
        makeFile(m_root, QStringLiteral("a/.b"));
        // A visible file in a hidden folder below the top level, unlike .git/config, whose hidden
        // folder sits at the top. The expected lists treat the two differently.
        makeFile(m_root, QStringLiteral("a/.h/c"));
        makeFile(m_root, QStringLiteral("locked/secret"));
        makeFile(m_root, QStringLiteral("n1/n2/n3.txt")); // two folders with no other entry
        const QByteArray r = QFile::encodeName(m_root);
        // The size of a link is the length of its target text: 1 for "a" here and 7 for "nowhere"
        // below, which attributes() checks.
        QCOMPARE(::symlink("a", QByteArray(r + "/linkdir").constData()), 0);
        QCOMPARE(::symlink("nowhere", QByteArray(r + "/dangling").constData()), 0);
        // Opening a FIFO for reading normally waits for a writer, so a scan that opened its
        // entries instead of just asking for their attributes could hang here.
        QCOMPARE(::mkfifo(QByteArray(r + "/fifo").constData(), 0644), 0);
        // Comes after locked/secret was made, because an ordinary account could not create it once
        // the mode is 0.
        QCOMPARE(::chmod(QByteArray(r + "/locked").constData(), 0), 0);
        NeridTest::setTimes(m_root + QStringLiteral("/file.txt"), m_mtime);
    }

    // Gives the folder its mode bits back, so that an ordinary account can delete its contents
    // along with the temporary folder.
    void cleanupTestCase()
    {
        ::chmod(QFile::encodeName(m_root + QStringLiteral("/locked")).constData(), 0755);
    }

    // The eight combinations of the three options on one tree. As root the locked folder
    // reads like any other; the unprivileged case is in unreadableFolderBelow and tst_export.
    void options_data()
    {
        QTest::addColumn<bool>("subfolders");
        QTest::addColumn<bool>("invisibles");
        QTest::addColumn<bool>("folders");
        QTest::addColumn<QStringList>("expected");
        // What is listed with all options off. The dangling link counts as a file because
        // following it leads to no folder.
        const QStringList plain{"file.txt", "archive.tar.gz", "noext", "dangling", "fifo"};
        // A link to a folder is listed as a folder but not entered: no row expects linkdir/b.txt.
        const QStringList top{"a", "linkdir", "locked", "n1"};
        const QStringList nested{"n1/n2/n3.txt"};
        // Root reads the folder in spite of mode 0, so the expected list depends on who runs the
        // test.
        const QStringList secret = geteuid() == 0 ? QStringList{"locked/secret"} : QStringList();
        QTest::newRow("---") << false << false << false << plain;
        QTest::newRow("--F") << false << false << true << plain + top;
        QTest::newRow("-I-") << false << true << false << plain + QStringList{".profile"};
        QTest::newRow("-IF") << false << true << true
                             << plain + top + QStringList{".profile", ".git"};
        // With invisibles off, .git at the top is not entered, so .git/config is absent. Below the
        // top level a hidden folder loses its own record but is still walked: a/.h is missing
        // while a/.h/c is listed. The hidden file a/.b is left out.
        QTest::newRow("S--") << true << false << false
                             << plain + QStringList{"a/b.txt", "a/.h/c"} + secret + nested;
        // Shows the same rule with folders on: a/.h still has no record, though its content a/.h/c
        // has one.
        QTest::newRow("S-F") << true << false << true
                             << plain + top + QStringList{"a/b.txt", "a/.h/c", "n1/n2"} + secret +
                                    nested;
        QTest::newRow("SI-") << true << true << false
                             << plain +
                                    QStringList{".profile", ".git/config", "a/b.txt", "a/.b",
                                                "a/.h/c"} +
                                    secret + nested;
        QTest::newRow("SIF") << true << true << true
                             << plain + top +
                                    QStringList{".profile", ".git", ".git/config", "a/b.txt",
                                                "a/.b",     "a/.h", "a/.h/c",      "n1/n2"} +
                                    secret + nested;
    }
    void options()
    {
        QFETCH(bool, subfolders);
        QFETCH(bool, invisibles);
        QFETCH(bool, folders);
        QFETCH(QStringList, expected);
        Log::Capture log;
        VOK_DataRepresentation rep;
        // Drops the line the constructor has just logged, so the comparison below sees the scan's
        // lines alone.
        log.clear();
        QVERIFY(rep.readDirectory(m_root, subfolders, invisibles, folders));
        const VOK_ScanResult& r = rep.lastResult();
        const QStringList got = relativePaths(r);
        QCOMPARE(sorted(got), sorted(expected));
        QCOMPARE(log.lines(),
                 scanLines(m_root, folders, invisibles, subfolders, int(expected.size())));
        QVERIFY(r.folderReadable);
        // The one folder is locked. Without subfolders it is listed but not opened, so nothing is
        // counted.
        QCOMPARE(r.unreadableFolders, subfolders && geteuid() != 0 ? 1 : 0);
        // A folder comes before its contents.
        for (const QString& p : got) {
            // The parent may have no record, as with a/.h/c when invisibles are off; then there is
            // no order to check. A top-level name has no slash, lastIndexOf gives -1 and it is
            // passed over.
            const int slash = int(p.lastIndexOf(QLatin1Char('/')));
            if (slash > 0 && got.contains(p.left(slash)))
                QVERIFY(got.indexOf(p.left(slash)) < got.indexOf(p));
        }
    }

    void attributes()
    {
        // All options are on, so that the hidden entries and the folders looked up below have
        // records. The result is kept in r because the pointers from find() point into it.
        const VOK_ScanResult r =
            VOK_DataRepresentation::scan(m_root, VOK_ScanOptions{true, true, true});
        const VOK_File* file = find(r, QStringLiteral("file.txt"));
        QVERIFY(file);
        QCOMPARE(file->name(), QStringLiteral("file.txt"));
        QCOMPARE(file->path(), m_root + QStringLiteral("/file.txt"));
        QCOMPARE(file->suffix(), QStringLiteral("txt"));
        QCOMPARE(file->size(), qint64(5));
        // QCOMPARE on doubles allows about one part in 10^12, roughly a millisecond at this value,
        // so a time cut to whole seconds would fail.
        QCOMPARE(file->changed(), m_mtime);
        QVERIFY(file->HFSType().isEmpty());
        // Birth time where the file system has one, else the modification time.
        const double now = double(QDateTime::currentSecsSinceEpoch());
        // The fixture was made moments ago, so a real birth time lies within 600 s of now. The
        // modification time was set to 2010, so the fallback cannot be mistaken for it.
        QVERIFY(file->created() == file->changed() || std::abs(file->created() - now) < 600);
        // New files belong to the effective user, so the expected owner is looked up with geteuid,
        // not the real id.
        const passwd* pw = getpwuid(geteuid());
        QVERIFY(pw);
        QCOMPARE(file->owner(), QString::fromUtf8(pw->pw_name));
        QVERIFY(!file->isFolder());

        const VOK_File* archive = find(r, QStringLiteral("archive.tar.gz"));
        QVERIFY(archive);
        // Just the part after the last dot counts, not "tar.gz".
        QCOMPARE(archive->suffix(), QStringLiteral("gz"));
        // 3000 bytes are 2.93 times 1024, and the expected text is cut to 2, not rounded to 3.
        QCOMPARE(archive->sizeAsString(), QStringLiteral("2 k"));
        QCOMPARE(find(r, QStringLiteral("noext"))->suffix(), QString());
        // A leading dot is treated like any other, so a dot file's whole name after it is the
        // suffix.
        QCOMPARE(find(r, QStringLiteral(".profile"))->suffix(), QStringLiteral("profile"));

        // Links are described as themselves; only the folder test follows them.
        const VOK_File* link = find(r, QStringLiteral("linkdir"));
        // Both hold for one record: isFolder looks at the target, while mode and size describe the
        // link itself.
        QVERIFY(link && link->isFolder());
        QVERIFY(S_ISLNK(link->mode()));
        QCOMPARE(link->size(), qint64(1)); // the target "a"
        const VOK_File* dangling = find(r, QStringLiteral("dangling"));
        QVERIFY(dangling && !dangling->isFolder());
        QCOMPARE(dangling->size(), qint64(7));
        // NaN is the mark for a missing time. A dangling link still has times of its own, so it
        // must not get that mark.
        QVERIFY(!std::isnan(dangling->changed()));
        QVERIFY(S_ISFIFO(find(r, QStringLiteral("fifo"))->mode()));
        QVERIFY(find(r, QStringLiteral("a"))->isFolder());
    }

    void folderPaths_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("count");
        // The 5 are the plain entries from options_data, since all options are off in this test.
        QTest::newRow("trailing slash") << "/" << true << 0 << 5;
        QTest::newRow("plain file") << "/file.txt" << false << ENOTDIR << 0;
        QTest::newRow("missing") << "/missing" << false << ENOENT << 0;
        // A link given as the folder to scan is followed, unlike one met during the walk. The
        // single record is b.txt: .b is hidden, and .h is a hidden folder.
        QTest::newRow("link to folder") << "/linkdir" << true << 0 << 1;
    }
    void folderPaths()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, readable);
        QFETCH(int, error);
        QFETCH(int, count);
        const QString dir = m_root + suffix;
        Log::Capture log;
        VOK_DataRepresentation rep;
        log.clear();
        // The return value says whether a scan ran, not whether the folder could be read. A
        // missing folder also gives true, and the reason is in folderError.
        QVERIFY(rep.readDirectory(dir, false, false, false));
        const VOK_ScanResult& r = rep.lastResult();
        QCOMPARE(int(r.files.size()), count);
        QCOMPARE(r.folderReadable, readable);
        QCOMPARE(r.folderError, error);
        // The folder is logged as the caller wrote it, trailing slash included, and a failed scan
        // still logs its start, stop and a count of 0.
        QCOMPARE(log.lines(), scanLines(dir, false, false, false, count));
        QVERIFY(rep.lastRead() > 0);
        if (suffix == QLatin1String("/")) {
            const VOK_File* f = find(r, QStringLiteral("file.txt"));
            QVERIFY(f);
            // The name is joined on with a slash of its own and the given folder is not tidied up,
            // hence two slashes. The name must still come out without one.
            QCOMPARE(f->path(), m_root + QStringLiteral("//file.txt"));
            QCOMPARE(f->name(), QStringLiteral("file.txt"));
        }
    }

    // The guard skips only the same folder with the same options within 0.8 s of the last end.
    void guard_data()
    {
        QTest::addColumn<bool>("sameFolder");
        QTest::addColumn<bool>("sameOptions");
        QTest::addColumn<double>("after");
        QTest::addColumn<bool>("skipped");
        QTest::newRow("same, 0.5 s") << true << true << 0.5 << true;
        // The rows at 0.79 and 0.81 enclose the limit closely without testing exactly 0.8, where
        // floating-point rounding could decide.
        QTest::newRow("same, 0.79 s") << true << true << 0.79 << true;
        QTest::newRow("same, 0.81 s") << true << true << 0.81 << false;
        QTest::newRow("same, 3 s") << true << true << 3.0 << false;
        QTest::newRow("other folder, 0.5 s") << false << true << 0.5 << false;
        QTest::newRow("other options, 0.5 s") << true << false << 0.5 << false;
    }
    void guard()
    {
        QFETCH(bool, sameFolder);
        QFETCH(bool, sameOptions);
        QFETCH(double, after);
        QFETCH(bool, skipped);
        VOK_DataRepresentation rep;
        QVERIFY(!rep.guardSkips(m_root, {})); // never skips before the first scan
        QVERIFY(rep.readDirectory(m_root, false, false, false));
        // The first scan runs on the real clock; its end is the moment the guard measures from.
        const double end = rep.lastRead();
        const VOK_File* first = rep.lastResult().files.front().get();
        // A fixed clock replaces waiting: with after = 0.5 the second call appears to come half a
        // second after the first one ended.
        rep.setClock([end, after] { return end + after; });

        const QString dir = sameFolder ? m_root : m_root + QStringLiteral("/a");
        // Created after the first scan, so it holds the lines of the second call alone.
        Log::Capture log;
        // "Other options" changes just the folders flag, which is enough to make the guard let the
        // scan through. readDirectory returns false when it was skipped.
        QCOMPARE(rep.readDirectory(dir, false, false, !sameOptions), !skipped);
        if (skipped) {
            QVERIFY(log.lines().isEmpty());
            // A skipped call must not move the time, or repeated calls could keep pushing the end
            // of the guard's interval forward.
            QCOMPARE(rep.lastRead(), end);
            // The same record address shows that the earlier result was kept, not read again with
            // equal contents.
            QCOMPARE(rep.lastResult().files.front().get(), first);
        } else {
            QCOMPARE(log.lines().size(), 7);
            QCOMPARE(rep.lastResult().dir, dir);
            QVERIFY(rep.lastResult().files.front().get() != first);
        }
    }

    void logsInitAndWholeList()
    {
        // The capture has to exist before the object, because the constructor writes the line
        // checked here.
        Log::Capture log;
        VOK_DataRepresentation rep;
        QCOMPARE(log.lines(), QStringList{"DataRepresentation init did end"});
        rep.readDirectory(m_root, false, false, false);
        log.clear();
        // Asking for the list writes a log line by itself, which is why the scan's own lines were
        // cleared first.
        QCOMPARE(rep.fileArray().size(), std::size_t(5));
        QCOMPARE(log.lines(), QStringList{"DataRep. return fileArray: 5 objects"});
    }

    void invalidUtf8Name()
    {
        // The byte 0xFF occurs nowhere in valid UTF-8, so the folder's name cannot pass through
        // QString and back unchanged.
        const QByteArray dir = QFile::encodeName(m_tmp.path()) + "/bytes\xff";
        QCOMPARE(::mkdir(dir.constData(), 0755), 0);
        const QByteArray name = "caf\xe9.txt"; // Latin-1, not UTF-8
        const int fd = ::open(QByteArray(dir + '/' + name).constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        // scanPath takes the folder as bytes, so the name reaches the file system exactly as it
        // was created.
        const VOK_ScanResult r = VOK_DataRepresentation::scanPath(dir, {});
        QCOMPARE(int(r.files.size()), 1);
        const VOK_File& f = *r.files[0];
        // Bytes must come back untouched, because they are what can open the file again. The text
        // form is for display and carries U+FFFD in place of the bad byte.
        QCOMPARE(f.pathBytes(), dir + '/' + name);
        QCOMPARE(f.nameBytes(), name);
        QVERIFY(f.name().contains(QChar(0xFFFD)));
        QCOMPARE(f.suffix(), QStringLiteral("txt"));
        // QDir cannot see these names to clean them up.
        ::unlink(QByteArray(dir + '/' + name).constData());
        ::rmdir(dir.constData());
    }

    // Deeper than PATH_MAX, with a file beside every folder so that many levels stay
    // unfinished at once and the walk has to close and reopen folders on its way back.
    void deepTree()
    {
        const QByteArray root = QFile::encodeName(m_tmp.path()) + "/deep";
        QCOMPARE(::mkdir(root.constData(), 0755), 0);
        // The tree is built by going down from descriptor to descriptor, since its full paths
        // become too long for the system to accept.
        int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY);
        // Each level adds 30 letters and a slash, so 400 levels give 12400 bytes below root, just
        // over the 3 * 4096 = 12288 checked at the end.
        const int levels = 400;
        const QByteArray name(30, 'd');
        for (int i = 0; i < levels; ++i) {
            const int file = ::openat(fd, "f", O_CREAT | O_WRONLY, 0644);
            QVERIFY(file >= 0);
            QCOMPARE(::write(file, "xyz", 3), ssize_t(3));
            ::close(file);
            QCOMPARE(::mkdirat(fd, name.constData(), 0755), 0);
            // The child is opened before its parent is closed, because openat needs the parent's
            // descriptor.
            const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
            QVERIFY(fd >= 0);
        }
        ::close(fd);

        std::atomic<qint64> progress{0};
        const VOK_ScanResult r =
            VOK_DataRepresentation::scanPath(root, {true, false, true}, &progress);
        // One file and one folder per level. The innermost folder is empty but still has its
        // record.
        QCOMPARE(int(r.files.size()), 2 * levels);
        // The progress counter ends at the number of records, which cancelMidWalk uses to time its
        // cancelling.
        QCOMPARE(progress.load(), qint64(2 * levels));
        QCOMPARE(r.unreadableFolders, 0);
        // Every level's file, with its whole path: root, then as many folder names as its level.
        QList<bool> seen(levels, false);
        std::size_t longest = 0;
        for (const VOK_FilePtr& f : r.files) {
            const QByteArray path = f->pathBytes();
            longest = std::max(longest, std::size_t(path.size()));
            if (f->name() != QLatin1String("f"))
                continue;
            QCOMPARE(f->size(), qint64(3));
            // What remains is 31 bytes per level. At level 2 that is 62, which divides evenly by
            // 31 and gives 2 again; any other remainder means a damaged path.
            const qsizetype inner = path.size() - root.size() - 2; // without "/" and "/f"
            QVERIFY(inner >= 0 && inner % (name.size() + 1) == 0);
            const int level = int(inner / (name.size() + 1));
            QByteArray expected = root + '/';
            for (int i = 0; i < level; ++i)
                expected += name + '/';
            QCOMPARE(path, expected + 'f');
            seen[level] = true;
        }
        // Together with the record count this rules out a level being listed twice while another
        // is missing.
        QVERIFY(!seen.contains(false));
        QVERIFY(longest > 4096 * 3);
        // Removed by hand because the paths are too long for a removal that uses full names.
        removeTree(AT_FDCWD, root.constData());
    }

    // Helper threads read ahead, yet the walk returns what a walk on its own returns, in the
    // same order, also where it skips folders (and so abandons what helpers read below them).
    void helpersKeepOrder()
    {
        const QString root = m_tmp.path() + QStringLiteral("/wide");
        for (int a = 0; a < 12; ++a)
            for (int b = 0; b < 6; ++b)
                for (int c = 0; c < 8; ++c)
                    NeridTest::makeFile(root, QStringLiteral("%1%2/d%3/f%4")
                                                  .arg(a % 3 == 0 ? "skip" : "keep")
                                                  .arg(a)
                                                  .arg(b)
                                                  .arg(c));
        const QByteArray dir = QFile::encodeName(root);
        // Hides the function of the same name above. It records path and size, and skips below the
        // top-level "skip" folders at every thread count.
        const auto walk = [&](int threads) {
            QStringList seen;
            DirectoryEnumerator e(dir.constData(), threads);
            while (e.next()) {
                const QString p = QString::fromUtf8(e.relativePath());
                seen << p + QLatin1Char(' ') + QString::number(e.attributes().size);
                if (p.startsWith(QLatin1String("skip")) && e.depth() == 1)
                    e.skipDescendents();
            }
            return seen;
        };
        const QStringList alone = walk(1);
        // 12 top folders, of which 0, 3, 6 and 9 are skipped. The other 8 hold 6 folders of 8
        // files each: 12 + 48 + 384 = 444 entries.
        QCOMPARE(alone.size(), 12 + 8 * 6 + 8 * 6 * 8);
        // Compared unsorted, since the order is part of what must not change.
        for (int threads : {2, 4, 8})
            QCOMPARE(walk(threads), alone);
    }

    // More entries than the helpers may hold ahead of the walk, with names of many lengths: the
    // room of listings the walk has taken is used again for later ones, and every name and size
    // comes out as a walk on its own reads it.
    void beyondTheReadAhead()
    {
        const QByteArray dir = QFile::encodeName(m_tmp.path()) + "/many";
        QCOMPARE(::mkdir(dir.constData(), 0755), 0);
        constexpr int folders = 300, perFolder = 700;
        for (int d = 0; d < folders; ++d) {
            const QByteArray folder = dir + "/d" + QByteArray::number(d);
            QCOMPARE(::mkdir(folder.constData(), 0755), 0);
            for (int f = 0; f < perFolder; ++f) {
                const QByteArray path = folder + "/f" + QByteArray::number(f) + '-' +
                                        QByteArray((d * perFolder + f) % 61, 'n');
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                QVERIFY(fd >= 0);
                if (f % 97 == 0)
                    QCOMPARE(::write(fd, "sized", 5), ssize_t(5));
                ::close(fd);
            }
        }
        const QStringList alone = walk(dir, 1);
        QCOMPARE(alone.size(), folders * (perFolder + 1) + 1);
        QCOMPARE(walk(dir, 8), alone);
    }

    // One tree with what makes helpers take other paths than the walk: a deep chain, folders
    // wide enough to share their statx calls out, more folders with subfolders than helpers
    // keep descriptors for, links, hidden folders, and (without privileges) folders that cannot
    // be read or searched. Every thread count returns what one thread does.
    void sameAtAnyThreadCount_data()
    {
        QTest::addColumn<unsigned>("hints");
        QTest::addColumn<QString>("skipped"); // prefix of names whose descendants are skipped
        QTest::newRow("everything") << 0u << QString();
        QTest::newRow("skips some") << 0u << QStringLiteral("skip");
        // The hint goes to the walks with helpers, while the reference walk runs without it. The
        // caller skips the same folders in both, so the hint must make no difference to what is
        // returned.
        QTest::newRow("hidden top level skipped")
            << unsigned(DirectoryEnumerator::SkipsHiddenTopLevel) << QStringLiteral(".");
        QTest::newRow("top level only")
            << unsigned(DirectoryEnumerator::TopLevelOnly) << QStringLiteral("*");
    }
    void sameAtAnyThreadCount()
    {
        QFETCH(unsigned, hints);
        QFETCH(QString, skipped);
        const QString root = m_tmp.path() + QStringLiteral("/same");
        const QByteArray dir = QFile::encodeName(root);
        // Built by the first row and reused by the others. It has to happen before the rights are
        // lowered below.
        if (!QFileInfo::exists(root)) {
            using NeridTest::makeFile;
            QString chain = root + QStringLiteral("/chain");
            // Each level holds a file, a side folder and the next link of the chain. The file
            // sizes run from 0 to 119, so attributes given to the wrong level would show.
            for (int i = 0; i < 120; ++i) {
                makeFile(chain, QStringLiteral("f%1").arg(i), QByteArray(i, 'x'));
                makeFile(chain, QStringLiteral("side/g"));
                chain += QStringLiteral("/c");
            }
            // Sizes repeat from 0 to 6, so attributes that end up with a neighbouring entry change
            // the list.
            for (int i = 0; i < 3000; ++i)
                makeFile(root, QStringLiteral("wide/n%1").arg(i), QByteArray(i % 7, 'y'));
            // Every fifth folder is a "skip" one: 140 of them, and 560 named "many".
            for (int i = 0; i < 700; ++i)
                makeFile(root, QStringLiteral("%1%2/sub/file").arg(i % 5 ? "many" : "skip").arg(i));
            makeFile(root, QStringLiteral(".hidden/deep/x"));
            makeFile(root, QStringLiteral("locked/secret"));
            makeFile(root, QStringLiteral("nosearch/a/b"));
            makeFile(root, QStringLiteral("nosearch/c"));
            QCOMPARE(::symlink("chain", QByteArray(dir + "/tochain").constData()), 0);
            // Points back to the root of the tree, so a walk that followed links would go round in
            // circles.
            QCOMPARE(::symlink("..", QByteArray(dir + "/wide/up").constData()), 0);
            QCOMPARE(::symlink("nowhere", QByteArray(dir + "/dangling").constData()), 0);
            QCOMPARE(::chmod(QByteArray(dir + "/locked").constData(), 0), 0);
            // Read without search permission: the names can be listed, but the entries' attributes
            // cannot be fetched.
            QCOMPARE(::chmod(QByteArray(dir + "/nosearch").constData(), 0444), 0);
            QCOMPARE(::chmod(QFile::encodeName(m_tmp.path()).constData(), 0755), 0);
        }
        // An empty prefix skips nothing and "*" skips below every entry. Otherwise the name must
        // be at the top level and start with the prefix, which is what rfind from position 0
        // tests: "skip5" matches, "many1/sub" does not.
        const auto skip = [&](const std::string& p) {
            return !skipped.isEmpty() &&
                   (skipped == QLatin1String("*") ||
                    (p.find('/') == std::string::npos && p.rfind(skipped.toStdString(), 0) == 0));
        };
        // Made before the enumerators, so their helper threads start with the lowered rights, and
        // kept until the last walk is done.
        Unprivileged guard;
        const QStringList alone = walk(dir, 1, 0, skip);
        // Makes sure the reference is no near-empty list, with which the comparisons would prove
        // little. The wide folder alone brings 3000 files.
        QVERIFY(alone.size() > (skipped == QLatin1String("*") ? 5 : 3000));
        // The unreadable folder is locked, and the two missing attributes belong to nosearch/a and
        // nosearch/c. With "*" neither folder is opened, so these counts do not apply.
        if (guard.active() && skipped != QLatin1String("*"))
            QCOMPARE(alone.last(), QStringLiteral("unreadable 1 vanished 0 attributes 2"));
        for (int threads : {2, 3, 8})
            QCOMPARE(walk(dir, threads, hints, skip), alone);
    }

    // A folder removed after the walk listed its parent is either read by a helper before it
    // went or found gone; either way the walk says which.
    void vanishingWithHelpers()
    {
        const QString root = m_tmp.path() + QStringLiteral("/vanishing");
        // Each round needs its folders made anew, because the one before moved them all away.
        for (int threads : {1, 2, 8}) {
            for (int i = 0; i < 20; ++i)
                NeridTest::makeFile(root, QStringLiteral("d%1/inside").arg(i));
            const QByteArray dir = QFile::encodeName(root);
            // Created before the folders are moved, and the test depends on the root having been
            // listed by then: all 20 must still be returned.
            DirectoryEnumerator e(dir.constData(), threads);
            // Moved out in one step: a helper that opened a folder in between still sees its
            // entry, where removing the entry first could leave it an empty folder to read.
            const QByteArray away = dir + ".away" + QByteArray::number(threads);
            QCOMPARE(::mkdir(away.constData(), 0700), 0);
            for (int i = 0; i < 20; ++i) {
                const QByteArray name = "/d" + QByteArray::number(i);
                QCOMPARE(::rename(QByteArray(dir + name).constData(),
                                  QByteArray(away + name).constData()),
                         0);
            }
            int folders = 0, inside = 0;
            // Depth 1 holds nothing but the d folders, so whatever lies deeper is an "inside"
            // file.
            while (e.next())
                ++(e.depth() == 1 ? folders : inside);
            QCOMPARE(folders, 20);
            // Each folder gives either its one file or one vanished count, so the sum is 20
            // however the threads are timed.
            QCOMPARE(inside + e.vanishedFolders(), 20);
            QCOMPARE(e.unreadableFolders(), 0);
            // With no helper nothing is read ahead, so each folder is opened after the move and
            // found gone.
            if (threads == 1)
                QCOMPARE(e.vanishedFolders(), 20);
        }
    }

    // Cancelled from another thread in the middle of a walk: the scan ends with the records
    // read until then, a prefix of the whole scan's, and leaves no descriptor open.
    void cancelMidWalk()
    {
        const QString root = m_tmp.path() + QStringLiteral("/cancel");
        for (int a = 0; a < 40; ++a)
            for (int b = 0; b < 100; ++b)
                NeridTest::makeFile(root, QStringLiteral("a%1/b%2").arg(a).arg(b));
        const VOK_ScanResult whole = VOK_DataRepresentation::scan(root, {true, true, true});
        const QStringList all = relativePaths(whole);
        // 40 folders, each with its own record and 100 files.
        QCOMPARE(all.size(), 40 * 101);
        for (const char* threads : {"1", "8"}) {
            // scan takes no thread count as an argument, so the test sets it through the
            // environment.
            qputenv("NERID_SCAN_THREADS", threads);
            const int before = openDescriptors();
            // The canceller may come too late on a busy machine: then the walk is whole, and
            // it tries again.
            bool stopped = false;
            for (int attempt = 0; attempt < 20 && !stopped; ++attempt) {
                std::atomic<bool> cancel{false};
                std::atomic<qint64> progress{0};
                // Waits for 1000 records before it cancels. The tree has 4040, so the wait also
                // ends when the walk finishes first.
                std::thread canceller([&] {
                    while (progress.load() < 1000)
                        std::this_thread::yield();
                    cancel.store(true);
                });
                const VOK_ScanResult r =
                    VOK_DataRepresentation::scan(root, {true, true, true}, &progress, &cancel);
                // Joined before the two atomics it uses go out of scope; destroying a thread that
                // is still joinable would end the program.
                canceller.join();
                const QStringList got = relativePaths(r);
                stopped = r.cancelled;
                if (stopped) {
                    // At least 1000, because the flag is raised after that many were counted, and
                    // fewer than all, or nothing was cut short.
                    QVERIFY(got.size() >= 1000 && got.size() < all.size());
                    QCOMPARE(got, all.mid(0, got.size()));
                } else {
                    QCOMPARE(got, all);
                }
                QCOMPARE(openDescriptors(), before);
            }
            QVERIFY(stopped);
        }
        // The variable belongs to the whole process and would otherwise set the thread count of
        // the tests that follow.
        qunsetenv("NERID_SCAN_THREADS");
    }

    // With few descriptors left, a bushy deep tree still reads whole at every thread count.
    void descriptorLimit()
    {
        const QString root = m_tmp.path() + QStringLiteral("/bushy");
        QString level = root;
        for (int i = 0; i < 150; ++i) {
            NeridTest::makeFile(level, QStringLiteral("b/file"));
            NeridTest::makeFile(level, QStringLiteral("c/file"));
            level += QStringLiteral("/a");
        }
        const QByteArray dir = QFile::encodeName(root);
        rlimit old{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &old), 0);
        rlimit low = old;
        // The tree is 150 folders deep, so a walk that kept one descriptor open per level could
        // not finish with 64 to spare. Lowering just the soft limit lets an ordinary account raise
        // it again.
        low.rlim_cur = rlim_t(openDescriptors() + 64);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        // Both walks are checked after the old limit is back: a failing QCOMPARE leaves the
        // function at once and would leave the limit low for later tests.
        QStringList alone, shared;
        alone = walk(dir, 1);
        shared = walk(dir, 8);
        ::setrlimit(RLIMIT_NOFILE, &old);
        QCOMPARE(alone.size(), 150 * 5); // the innermost level has no "a", and the counts line
        QCOMPARE(alone.last(), QStringLiteral("unreadable 0 vanished 0 attributes 0"));
        QCOMPARE(shared, alone);
    }

    void cancel()
    {
        // The flag is set before the scan begins, so not even the first record may be read. It
        // also shows that the progress counter can be null.
        const std::atomic<bool> cancelled{true};
        const VOK_ScanResult r =
            VOK_DataRepresentation::scan(m_root, {true, true, true}, nullptr, &cancelled);
        QVERIFY(r.cancelled);
        QVERIFY(r.files.empty());
    }

    // Without privileges: the unreadable folder is listed, its contents are not and it is
    // counted; the entries of a folder that can be listed but not searched keep their rows,
    // without attributes, and are counted apart.
    void unreadableFolderBelow()
    {
        const QString root = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("perm"));
        NeridTest::makeFile(root, QStringLiteral("locked/secret"));
        NeridTest::makeFile(root, QStringLiteral("nosearch/one"));
        NeridTest::makeFile(root, QStringLiteral("nosearch/two/three"));
        NeridTest::makeFile(root, QStringLiteral("plain"));
        const QByteArray r8 = QFile::encodeName(root);
        QCOMPARE(::chmod(QByteArray(r8 + "/locked").constData(), 0), 0);
        QCOMPARE(::chmod(QByteArray(r8 + "/nosearch").constData(), 0444), 0);
        // The temporary folder is the test account's own; the unprivileged one must enter it.
        QCOMPARE(::chmod(QFile::encodeName(m_tmp.path()).constData(), 0755), 0);
        // Declared outside the block so the results outlive the lowered rights. The mode bits are
        // put back and the checks made once the block has ended.
        VOK_ScanResult r, top;
        {
            Unprivileged guard;
            // Without the switch root would read everything, and the expectations below would not
            // hold.
            if (!guard.active())
                QSKIP("cannot act as an unprivileged account");
            r = VOK_DataRepresentation::scan(root, VOK_ScanOptions{true, true, true});
            // The same folder as the start of a scan: its failure is then reported through
            // folderReadable and folderError, not only as a count.
            top = VOK_DataRepresentation::scan(root + QStringLiteral("/locked"), {});
        }
        ::chmod(QByteArray(r8 + "/locked").constData(), 0755);
        ::chmod(QByteArray(r8 + "/nosearch").constData(), 0755);
        QCOMPARE(sorted(relativePaths(r)),
                 sorted({"locked", "nosearch", "nosearch/one", "nosearch/two", "plain"}));
        QCOMPARE(r.unreadableFolders, 1);
        QCOMPARE(r.vanishedFolders, 0);
        // The two are nosearch/one and nosearch/two, which have names but no attributes.
        QCOMPARE(r.unreadableAttributes, 2);
        const VOK_File* one = find(r, QStringLiteral("nosearch/one"));
        QCOMPARE(one->name(), QStringLiteral("one"));
        QCOMPARE(one->path(), root + QStringLiteral("/nosearch/one"));
        // A size of -1 means unknown, which keeps it apart from an empty file; unknown times are
        // NaN and an unknown owner is an empty string.
        QCOMPARE(one->size(), qint64(-1));
        QVERIFY(std::isnan(one->changed()) && std::isnan(one->created()));
        QCOMPARE(one->owner(), QString());
        // It is a folder on disk, but without attributes it counts as none, so the walk does not
        // try to enter it and "three" is not listed.
        QVERIFY(!find(r, QStringLiteral("nosearch/two"))->isFolder());
        QVERIFY(!top.folderReadable);
        QCOMPARE(top.folderError, EACCES);
    }

    // A folder removed after its parent was listed, before the walk came to open it, is
    // counted as gone, not as unreadable; so is one replaced by a file.
    void vanishedFolder()
    {
        const QString root = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("vanish"));
        NeridTest::makeFile(root, QStringLiteral("gone/inside"));
        NeridTest::makeFile(root, QStringLiteral("replaced/inside"));
        NeridTest::makeFile(root, QStringLiteral("kept/inside"));
        const QByteArray dir = QFile::encodeName(root);
        // One thread, so that no helper can read a folder before the loop below removes it.
        DirectoryEnumerator e(dir.constData(), 1);
        QStringList seen;
        while (e.next()) {
            const QByteArray full = dir + '/' + QByteArray::fromStdString(e.relativePath());
            seen << QString::fromStdString(e.relativePath());
            // The walk opens a folder on the next() after the one that returned it, which leaves
            // this moment to take it away.
            if (e.relativePath() == "gone" || e.relativePath() == "replaced") {
                QCOMPARE(::unlink(QByteArray(full + "/inside").constData()), 0);
                QCOMPARE(::rmdir(full.constData()), 0);
            }
            // The name exists again but is no folder, so opening it fails differently from a
            // missing one. Both must count as vanished.
            if (e.relativePath() == "replaced")
                QVERIFY(::close(::open(full.constData(), O_CREAT | O_WRONLY, 0644)) == 0);
        }
        // The removed folders keep the records they had already been given; just their contents
        // are absent.
        QCOMPARE(sorted(seen), sorted({"gone", "replaced", "kept", "kept/inside"}));
        QCOMPARE(e.vanishedFolders(), 2);
        QCOMPARE(e.unreadableFolders(), 0);
    }
};

// The moc file is included below because a class with Q_OBJECT is declared in this source file and
// not in a header.
NERID_TEST_MAIN(TestScanner, QCoreApplication)
#include "tst_scanner.moc"
