#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the built program; prefix (e.g. setpriv ...) goes before it.
Run run(const QStringList& args, const QStringList& prefix = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    p.setProcessEnvironment(env);
    QStringList all = prefix;
    all << QStringLiteral(NERID_BINARY) << args;
    p.start(all.takeFirst(), all);
    Run r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// stderr without the scanner's log lines.
QList<QByteArray> messages(const QByteArray& err)
{
    QList<QByteArray> out;
    for (const QByteArray& line : err.split('\n'))
        if (line.startsWith("nerid: "))
            out << line;
    return out;
}

const QByteArray Header = "name,path,suffix,size,created,changed,owner\n";

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QByteArray m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // Readable to the unprivileged account of the permission case.
        QCOMPARE(::chmod(QFile::encodeName(m_tmp.path()).constData(), 0755), 0);
        m_dir = QFile::encodeName(m_tmp.path()) + "/list";
        QCOMPARE(::mkdir(m_dir.constData(), 0755), 0);
        for (const QByteArray& name :
             {QByteArray("plain.txt"), QByteArray("with,comma"), QByteArray("with\"quote"),
              QByteArray("line\nbreak"), QByteArray("caf\xe9.txt")}) {
            const int fd =
                ::open(QByteArray(m_dir + '/' + name).constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "12345", 5), ssize_t(5));
            ::close(fd);
        }
        // 2010-01-01 12:00:00.75 UTC, 13:00 in Berlin
        NeridTest::setTimes(QString::fromUtf8(m_dir + "/plain.txt"), 1262347200.75);
    }

    void cleanupTestCase()
    {
        // QDir cannot see the name that is not UTF-8.
        ::unlink(QByteArray(m_dir + "/caf\xe9.txt").constData());
    }

    void fields()
    {
        const Run r =
            run({QStringLiteral("--export"), QStringLiteral("-"), QString::fromUtf8(m_dir)});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith(Header));
        QCOMPARE(r.out.count('\n'), 8); // header, five records, a line break in a name and path
        QVERIFY(r.err.contains("files count: 5"));

        const QByteArray owner = getpwuid(geteuid())->pw_name;
        const QRegularExpression plain(
            QStringLiteral("^plain\\.txt,%1/plain\\.txt,txt,5,"
                           "(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d),"
                           "2010-01-01T13:00:00\\+01:00,%2$")
                .arg(QRegularExpression::escape(QString::fromUtf8(m_dir)),
                     QString::fromUtf8(owner)),
            QRegularExpression::MultilineOption);
        QVERIFY2(plain.match(QString::fromUtf8(r.out)).hasMatch(), r.out.constData());

        // Quoting as RFC 4180 has it, and the exact bytes of a name that is not UTF-8.
        QVERIFY(r.out.contains(QByteArray("\n\"with,comma\",\"" + m_dir + "/with,comma\",,5,")));
        QVERIFY(
            r.out.contains(QByteArray("\n\"with\"\"quote\",\"" + m_dir + "/with\"\"quote\",,5,")));
        QVERIFY(r.out.contains(QByteArray("\n\"line\nbreak\",\"" + m_dir + "/line\nbreak\",,5,")));
        QVERIFY(r.out.contains(QByteArray("\ncaf\xe9.txt," + m_dir + "/caf\xe9.txt,txt,5,")));
    }

    // Local time with the offset in force at that moment, around both changes of 2024.
    void dates_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("before spring change")
            << 1711846799.9 << QByteArray("2024-03-31T01:59:59+01:00");
        QTest::newRow("after spring change")
            << 1711846800.0 << QByteArray("2024-03-31T03:00:00+02:00");
        QTest::newRow("before autumn change")
            << 1729990799.0 << QByteArray("2024-10-27T02:59:59+02:00");
        QTest::newRow("after autumn change")
            << 1729990800.0 << QByteArray("2024-10-27T02:00:00+01:00");
        QTest::newRow("summer") << 1720000000.0 << QByteArray("2024-07-03T11:46:40+02:00");
        QTest::newRow("before 1970") << -31536000.0 << QByteArray("1969-01-01T01:00:00+01:00");
        QTest::newRow("last second of 1969") << -0.5 << QByteArray("1970-01-01T00:59:59+01:00");
    }
    void dates()
    {
        QFETCH(double, time);
        QFETCH(QByteArray, text);
        const QString dir = m_tmp.path() + QStringLiteral("/dates");
        const QString file = NeridTest::makeFile(dir, QStringLiteral("f"));
        NeridTest::setTimes(file, time);
        const Run r = run({QStringLiteral("--export"), QStringLiteral("-"), dir});
        QCOMPARE(r.exitCode, 0);
        const QList<QByteArray> fields = r.out.split('\n').value(1).split(',');
        QCOMPARE(fields.size(), 7);
        QCOMPARE(fields[5], text);
    }

    void toFileAndSearch()
    {
        const QString file = m_tmp.path() + QStringLiteral("/out.csv");
        Run r = run({QStringLiteral("--export"), file, QStringLiteral("--search"),
                     QStringLiteral("TXT PLA"), QString::fromUtf8(m_dir)});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.isEmpty());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray csv = f.readAll();
        QVERIFY(csv.startsWith(QByteArray(Header + "plain.txt,")));
        QCOMPARE(csv.count('\n'), 2);
        QVERIFY(r.err.contains("DataRep. return returnArray: 1 objects"));
    }

    void unreadablePaths_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("missing") << m_tmp.path() + QStringLiteral("/missing");
        QTest::newRow("plain file") << m_tmp.path() + QStringLiteral("/list/plain.txt");
    }
    // A folder that cannot be read fails with one line saying why, and a file named for the
    // export is left as it was.
    void unreadablePaths()
    {
        QFETCH(QString, folder);
        const Run r = run({QStringLiteral("--export"), QStringLiteral("-"), folder});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.isEmpty());
        const QList<QByteArray> said = messages(r.err);
        QCOMPARE(said.size(), 1);
        QVERIFY(said[0].startsWith(
            QByteArray("nerid: cannot read " + QFile::encodeName(folder) + ": ")));

        const QString kept = m_tmp.path() + QStringLiteral("/kept.csv");
        NeridTest::makeFile(m_tmp.path(), QStringLiteral("kept.csv"), "before");
        QCOMPARE(run({QStringLiteral("--export"), kept, folder}).exitCode, 1);
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("before"));
    }

    void badCommandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        const QString d = m_tmp.path();
        QTest::newRow("unknown option") << QStringList{"--export", "-", "--recursive", d};
        QTest::newRow("no file") << QStringList{"--export"};
        QTest::newRow("empty file") << QStringList{"--export=", d};
        QTest::newRow("no folder") << QStringList{"--export", "-", "--folders"};
        QTest::newRow("two folders") << QStringList{"--export", "-", d, d};
        QTest::newRow("search without text") << QStringList{"--export", "-", d, "--search"};
        QTest::newRow("value on a flag") << QStringList{"--export", "-", "--folders=1", d};
    }
    void badCommandLine()
    {
        QFETCH(QStringList, args);
        const Run r = run(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY(r.err.startsWith("nerid: "));
    }

    // Without privileges a locked folder is listed, its contents are not, and stderr says so.
    // As root this runs the program as nobody; it is never passed over silently.
    void lockedFolder()
    {
        QStringList prefix;
        if (geteuid() == 0) {
            if (!QFile::exists(QStringLiteral("/usr/bin/setpriv")))
                QSKIP("running as root and setpriv is missing: cannot drop privileges");
            prefix =
                QStringList{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        }
        const QString root = m_tmp.path() + QStringLiteral("/perm");
        NeridTest::makeFile(root, QStringLiteral("open/x"));
        NeridTest::makeFile(root, QStringLiteral("locked/secret"));
        const QByteArray locked = QFile::encodeName(root + QStringLiteral("/locked"));
        QCOMPARE(::chmod(locked.constData(), 0), 0);

        const Run all = run({QStringLiteral("--export"), QStringLiteral("-"),
                             QStringLiteral("--subfolders"), QStringLiteral("--folders"), root},
                            prefix);
        const Run top = run(
            {QStringLiteral("--export"), QStringLiteral("-"), QString::fromUtf8(locked)}, prefix);
        ::chmod(locked.constData(), 0755);

        QCOMPARE(all.exitCode, 0);
        QVERIFY(all.out.contains(QByteArray("\nlocked," + locked + ",")));
        QVERIFY(all.out.contains("\nx,"));
        QVERIFY(!all.out.contains("secret"));
        QCOMPARE(all.out.count('\n'), 4); // header, open, open/x, locked
        QCOMPARE(messages(all.err),
                 QList<QByteArray>{"nerid: 1 folder below " + QFile::encodeName(root) +
                                   " could not be read"});

        QCOMPARE(top.exitCode, 1);
        QVERIFY(top.out.isEmpty());
        QCOMPARE(messages(top.err),
                 QList<QByteArray>{"nerid: cannot read " + locked + ": Permission denied"});
    }
};

NERID_TEST_MAIN(TestExport, QCoreApplication)
#include "tst_export.moc"
