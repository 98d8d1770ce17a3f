/*
 * Runs the built program as a child process and checks its CSV export: fields and quoting, dates,
 * escapes on a terminal, messages and exit codes. Cases make small folders below one shared
 * temporary directory, start the program and compare exit code, stdout and stderr with the
 * expected bytes. One case calls Export::dateText in this process instead, and so has to change
 * and restore the process's own time zone. The exit codes expected are 0 for a finished export, 1
 * for a folder that cannot be read and 2 for a command line that is refused. Cases about
 * permissions give up root first, because root is not held back by mode bits.
 */
#include "app/Export.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The exit code stays at -1 when the program did not start, crashed or ran past the time limit, so
// a comparison with 0, 1 or 2 fails in each of these cases.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the built program; prefix (e.g. setpriv ...) goes before it.
Run run(const QStringList& args, const QStringList& prefix = {},
        const QString& zone = QStringLiteral("Europe/Berlin"))
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for the child only. With a fixed zone the expected offsets do not depend on the machine
    // that runs the tests.
    env.insert(QStringLiteral("TZ"), zone);
    p.setProcessEnvironment(env);
    QStringList all = prefix;
    // The first element of the joined list is what gets started. Without a prefix that is the
    // program itself; with setpriv in front, setpriv is started and the program becomes one of its
    // arguments.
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
    // Log lines begin with a date, so the program's name right at the start of a line marks a
    // message meant for the user.
    QList<QByteArray> out;
    for (const QByteArray& line : err.split('\n'))
        if (line.startsWith("nerid: "))
            out << line;
    return out;
}

// Seven columns, indexed 0 to 6 after a split; the changed time is number 5. The line break is
// part of the constant, so a test can append the first record directly.
const QByteArray Header = "name,path,suffix,size,created,changed,owner\n";

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Kept as bytes, because names that are not UTF-8 are appended to it.
    QByteArray m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // Readable to the unprivileged account of the permission case.
        QCOMPARE(::chmod(QFile::encodeName(m_tmp.path()).constData(), 0755), 0);
        m_dir = QFile::encodeName(m_tmp.path()) + "/list";
        QCOMPARE(::mkdir(m_dir.constData(), 0755), 0);
        // One plain name and one for each thing that can go wrong in a CSV: a comma, a quote, a
        // line break and a byte that is not UTF-8.
        for (const QByteArray& name :
             {QByteArray("plain.txt"), QByteArray("with,comma"), QByteArray("with\"quote"),
              QByteArray("line\nbreak"), QByteArray("caf\xe9.txt")}) {
            const int fd =
                ::open(QByteArray(m_dir + '/' + name).constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            // Five bytes in each file give the 5 that the size column shows in fields().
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

        // The test made the files itself, and the child runs as the same user here, so the
        // effective user is the owner to expect.
        const QByteArray owner = getpwuid(geteuid())->pw_name;
        // The created time cannot be set from here, so only its shape is matched, while the
        // changed time is matched exactly: the .75 set on the file must be cut off, as rounding
        // would give 13:00:01. The folder is escaped because a path may hold characters special to
        // a pattern, and the multiline option lets ^ and $ match at each record.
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
        // A quote inside is doubled and the field is enclosed in quotes. The name has no dot, so
        // its suffix is empty, hence the two commas before the size.
        QVERIFY(
            r.out.contains(QByteArray("\n\"with\"\"quote\",\"" + m_dir + "/with\"\"quote\",,5,")));
        QVERIFY(r.out.contains(QByteArray("\n\"line\nbreak\",\"" + m_dir + "/line\nbreak\",,5,")));
        // A byte that is not UTF-8 is no reason for quotes; the field stands bare.
        QVERIFY(r.out.contains(QByteArray("\ncaf\xe9.txt," + m_dir + "/caf\xe9.txt,txt,5,")));
    }

    // Local time with the offset in force at that moment, around both changes of 2024.
    void dates_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<QByteArray>("text");
        // A tenth of a second before the clocks change at 01:00 UTC. The fraction is dropped,
        // since rounding up would land on the other side of the change.
        QTest::newRow("before spring change")
            << 1711846799.9 << QByteArray("2024-03-31T01:59:59+01:00");
        // The next full second: local time jumps from 01:59:59 to 03:00:00.
        QTest::newRow("after spring change")
            << 1711846800.0 << QByteArray("2024-03-31T03:00:00+02:00");
        QTest::newRow("before autumn change")
            << 1729990799.0 << QByteArray("2024-10-27T02:59:59+02:00");
        // One second after the row above, yet the clock reads almost an hour earlier. The hour
        // from 02:00 occurs twice that night, and only the offset tells the two apart.
        QTest::newRow("after autumn change")
            << 1729990800.0 << QByteArray("2024-10-27T02:00:00+01:00");
        QTest::newRow("summer") << 1720000000.0 << QByteArray("2024-07-03T11:46:40+02:00");
        QTest::newRow("before 1970") << -31536000.0 << QByteArray("1969-01-01T01:00:00+01:00");
        // Half a second before the epoch lies in second -1, which is 00:59:59 in Berlin. Cutting
        // towards zero would give second 0 and 01:00:00.
        QTest::newRow("last second of 1969") << -0.5 << QByteArray("1970-01-01T00:59:59+01:00");
    }
    void dates()
    {
        QFETCH(double, time);
        QFETCH(QByteArray, text);
        // Each row uses the same folder and file and only sets new times, so the export always has
        // exactly one record.
        const QString dir = m_tmp.path() + QStringLiteral("/dates");
        const QString file = NeridTest::makeFile(dir, QStringLiteral("f"));
        NeridTest::setTimes(file, time);
        const Run r = run({QStringLiteral("--export"), QStringLiteral("-"), dir});
        QCOMPARE(r.exitCode, 0);
        // Element 0 is the header and element 1 the record. value(1) gives an empty array when the
        // output is too short, and the size check below then fails before fields[5] is read.
        const QList<QByteArray> fields = r.out.split('\n').value(1).split(',');
        QCOMPARE(fields.size(), 7);
        QCOMPARE(fields[5], text);
    }

    // A zone's offset at the time, whole minutes or not, through the real program: historical
    // offsets with seconds are written as UTC with "Z".
    void datesInZones_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<double>("time");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("Amsterdam 1920, +00:19:32 in winter, +01:19:32 in summer")
            << "Europe/Amsterdam" << -1564790400.0 << QByteArray("1920-06-01T00:00:00Z");
        QTest::newRow("Monrovia 1960, -00:44:30")
            << "Africa/Monrovia" << -315576000.0 << QByteArray("1960-01-01T12:00:00Z");
        QTest::newRow("Kolkata 1905, +05:21:10")
            << "Asia/Kolkata" << -2051222400.0 << QByteArray("1905-01-01T00:00:00Z");
        // The same instant as in the next row, midnight UTC at the start of 2020: offsets of a
        // half and a three-quarter hour are whole minutes and are written out.
        QTest::newRow("Kolkata now")
            << "Asia/Kolkata" << 1577836800.0 << QByteArray("2020-01-01T05:30:00+05:30");
        QTest::newRow("Kathmandu")
            << "Asia/Kathmandu" << 1577836800.0 << QByteArray("2020-01-01T05:45:00+05:45");
        // A negative offset with minutes: 12:00 UTC less two and a half hours is 09:30.
        QTest::newRow("St John's summer")
            << "America/St_Johns" << 1593604800.0 << QByteArray("2020-07-01T09:30:00-02:30");
        QTest::newRow("Berlin") << "Europe/Berlin" << 1709643731.0
                                << QByteArray("2024-03-05T14:02:11+01:00");
        // UTC as a zone is written as +00:00. The Z appears in this table only for offsets that
        // have seconds.
        QTest::newRow("UTC") << "UTC" << 1709643731.0 << QByteArray("2024-03-05T13:02:11+00:00");
    }
    void datesInZones()
    {
        QFETCH(QString, zone);
        QFETCH(double, time);
        QFETCH(QByteArray, text);
        if (!QFile::exists(QStringLiteral("/usr/share/zoneinfo/") + zone))
            QSKIP("zone missing from the time-zone database");
        const QString dir = m_tmp.path() + QStringLiteral("/zones");
        const QString file = NeridTest::makeFile(dir, QStringLiteral("f"));
        NeridTest::setTimes(file, time);
        const Run r = run({QStringLiteral("--export"), QStringLiteral("-"), dir}, {}, zone);
        QCOMPARE(r.exitCode, 0);
        // value() is used for both splits, so a missing record shows up as a failed comparison
        // with an empty text.
        QCOMPARE(r.out.split('\n').value(1).split(',').value(5), text);
    }

    // Every zone of the system's database, at instants from 1901 to 2106 and around each of the
    // zone's changes: the text reads back to the same second.
    void datesReadBackInEveryZone()
    {
        const QList<QByteArray> zones = QTimeZone::availableTimeZoneIds();
        QVERIFY(zones.size() > 100);
        // Whether TZ was set is kept apart from its value, because an unset TZ means the system's
        // zone while an empty one means UTC.
        const QByteArray savedTz = qgetenv("TZ");
        const bool hadTz = qEnvironmentVariableIsSet("TZ");
        const QDateTime from(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
        const QDateTime to(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC);
        int checked = 0, utc = 0;
        QString failure;
        for (const QByteArray& zone : zones) {
            if (!QFile::exists(QStringLiteral("/usr/share/zoneinfo/") + QString::fromLatin1(zone)))
                continue; // known to Qt by another name only
            // dateText runs in this process, so the zone has to be switched here; tzset makes the
            // C library read the changed variable.
            qputenv("TZ", zone);
            tzset();
            // The fixed instants touch the limits of signed 32-bit time: the first is the lowest
            // such value, and 2147483648 is one past the highest. -1 and 0 lie on either side of
            // the epoch.
            QList<qint64> instants{-2147483648LL, -1500000000,  -1000000000, -900000000,
                                   -500000000,    -1,           0,           1000000000,
                                   1700000000,    2147483648LL, 4000000000LL};
            for (const QTimeZone::OffsetData& t : QTimeZone(zone).transitions(from, to)) {
                const qint64 at = t.atUtc.toSecsSinceEpoch();
                // The second before a change, the change itself and the second after it, where a
                // wrong offset would show.
                instants << at - 1 << at << at + 1;
            }
            for (qint64 at : std::as_const(instants)) {
                // The quarter second must vanish downwards. For instant -1 the argument is -0.75,
                // which has to be written as second -1; cutting towards zero would give 0.
                const QByteArray text = Export::dateText(double(at) + 0.25);
                const QDateTime back =
                    QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
                ++checked;
                utc += text.endsWith('Z');
                // Only the first mismatch is kept, and it is reported after the loop. An assertion
                // in here would return at once and leave the process in a foreign zone.
                if (back.toSecsSinceEpoch() != at && failure.isEmpty())
                    failure = QStringLiteral("%1 at %2: %3")
                                  .arg(QString::fromLatin1(zone))
                                  .arg(at)
                                  .arg(QString::fromLatin1(text));
            }
        }
        // Restored before the assertions below, for the same reason, so that later cases find the
        // environment they started with.
        if (hadTz)
            qputenv("TZ", savedTz);
        else
            qunsetenv("TZ");
        tzset();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Guards against an empty pass: if zones or their changes were not found, the loop would
        // do little and still report no failure.
        QVERIFY(checked > 10000);
        QVERIFY(utc > 0); // the zones with seconds in their offsets were met
    }

    // On a terminal, control characters in names are written as escapes; a pipe gets the bytes.
    void controlCharactersOnATerminal()
    {
        const QByteArray dir = QFile::encodeName(m_tmp.path()) + "/controls";
        QCOMPARE(::mkdir(dir.constData(), 0755), 0);
        // Split in two places because b and e are hexadecimal digits, which the escapes \x07 and
        // \x9b would otherwise take in.
        const QByteArray name = "a\x1b]0;title\x07"
                                "b\tc\\d\xc2\x9b"
                                "e\x7f";
        const int fd = ::open(QByteArray(dir + '/' + name).constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);

        const Run piped =
            run({QStringLiteral("--export"), QStringLiteral("-"), QFile::decodeName(dir)});
        QCOMPARE(piped.exitCode, 0);
        // The name holds no comma, quote or line break, so it stands unquoted and its bytes can be
        // compared directly.
        QVERIFY(piped.out.startsWith(QByteArray(Header + name + ',' + dir + '/' + name + ',')));

        // A pseudo-terminal: the test reads the master end while the program writes to the slave.
        // O_NOCTTY keeps it from becoming the test's controlling terminal, and grantpt and
        // unlockpt have to come before the slave is opened.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QCOMPARE(::grantpt(master), 0);
        QCOMPARE(::unlockpt(master), 0);
        const QString slave = QString::fromLatin1(::ptsname(master));
        {
            // Raw, so that the terminal passes the bytes as the program wrote them.
            const int s = ::open(slave.toLatin1().constData(), O_RDWR | O_NOCTTY);
            QVERIFY(s >= 0);
            termios mode{};
            QCOMPARE(::tcgetattr(s, &mode), 0);
            ::cfmakeraw(&mode);
            // The mode belongs to the terminal and not to this descriptor, so it still holds when
            // the program's output is opened on the slave. Without it each line feed would arrive
            // as CR LF.
            QCOMPARE(::tcsetattr(s, TCSANOW, &mode), 0);
            ::close(s);
        }
        // Started without run(), which collects stdout through a pipe; here the program has to
        // find a terminal at its output.
        QProcess p;
        p.setStandardOutputFile(slave);
        p.start(QStringLiteral(NERID_BINARY),
                {QStringLiteral("--export"), QStringLiteral("-"), QFile::decodeName(dir)});
        QVERIFY(p.waitForFinished(60000)); // a few hundred bytes: the terminal holds them
        QByteArray shown;
        char buffer[4096];
        pollfd ready{master, POLLIN, 0};
        // Reads until nothing has come for 100 ms. The program has ended by now, so a hang-up
        // without data, or a failing read, stops the loop as well.
        while (::poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN)) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            shown.append(buffer, n);
        }
        ::close(master);
        QCOMPARE(p.exitCode(), 0);
        // ESC becomes \033, BEL \a, tab \t, a backslash two of them, and DEL \177. The two bytes
        // c2 9b form one control character in UTF-8 and are written as \302\233. In \ab the escape
        // is \a, and the b is the next letter of the name.
        const QByteArray escaped = "a\\033]0;title\\ab\\tc\\\\d\\302\\233e\\177";
        // Only the first four fields are really compared: escaped name, escaped path, empty suffix
        // and size 0. The two times and the owner are taken from the output itself, as they differ
        // from run to run.
        QCOMPARE(shown, Header + escaped + ',' + dir + '/' + escaped + ",,0," +
                            shown.split('\n').value(1).split(',').mid(4).join(',') + '\n');
    }

    void toFileAndSearch()
    {
        const QString file = m_tmp.path() + QStringLiteral("/out.csv");
        // Two terms that both have to match, whatever the case of the letters: two names contain
        // txt, but only plain.txt also contains pla.
        Run r = run({QStringLiteral("--export"), file, QStringLiteral("--search"),
                     QStringLiteral("TXT PLA"), QString::fromUtf8(m_dir)});
        QCOMPARE(r.exitCode, 0);
        // With a file named for the export nothing goes to stdout.
        QVERIFY(r.out.isEmpty());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray csv = f.readAll();
        QVERIFY(csv.startsWith(QByteArray(Header + "plain.txt,")));
        QCOMPARE(csv.count('\n'), 2);
        // Each term a log line of its own, with the date, time and process, before the result.
        static const QRegularExpression line(QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} nerid\\[\\d+:\\d+\\] (.*)$"));
        QStringList texts;
        for (const QByteArray& l : r.err.split('\n'))
            if (const QRegularExpressionMatch m = line.match(QString::fromUtf8(l)); m.hasMatch())
                texts << m.captured(1);
        // -1 when the line is missing. The check for at least 2 covers that and also makes sure
        // that two lines come before it.
        const qsizetype result =
            texts.indexOf(QStringLiteral("DataRep. return returnArray: 1 objects"));
        QVERIFY(result >= 2);
        // The terms must stand directly before the result line, in the order they were typed.
        QCOMPARE(texts.mid(result - 2, 2), (QStringList{"TXT", "PLA"}));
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
        // The reason after the colon is left open, because it differs between a missing path and
        // one that is not a folder.
        QVERIFY(said[0].startsWith(
            QByteArray("nerid: cannot read " + QFile::encodeName(folder) + ": ")));

        const QString kept = m_tmp.path() + QStringLiteral("/kept.csv");
        // Filled beforehand, so the text survives only if the program finds the folder unreadable
        // before it truncates the output file.
        NeridTest::makeFile(m_tmp.path(), QStringLiteral("kept.csv"), "before");
        QCOMPARE(run({QStringLiteral("--export"), kept, folder}).exitCode, 1);
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("before"));
    }

    void badCommandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        // A folder that exists, so where a row names it the exit code of 2 comes from the
        // arguments and not from a failed read.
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
        // The whole of stderr is counted, not just the messages: the refusal comes before the
        // scanner has logged anything.
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY(r.err.startsWith("nerid: "));
    }

    // What could not be read below the folder is said by --export and --snapshot in the same
    // words (the window's, see tst_loading); entries without attributes keep their rows.
    void problemsSaidAlike()
    {
        // Root may read folders whatever their mode, so the program is then run under an
        // unprivileged id without extra groups. Otherwise the prefix stays empty and the user's
        // own limits apply.
        QStringList prefix;
        if (geteuid() == 0) {
            if (!QFile::exists(QStringLiteral("/usr/bin/setpriv")))
                QSKIP("running as root and setpriv is missing: cannot drop privileges");
            prefix =
                QStringList{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        }
        const QString root = m_tmp.path() + QStringLiteral("/alike");
        NeridTest::makeFile(root, QStringLiteral("shut/secret"));
        NeridTest::makeFile(root, QStringLiteral("nosearch/one"));
        NeridTest::makeFile(root, QStringLiteral("nosearch/two"));
        const QByteArray r = QFile::encodeName(root);
        QCOMPARE(::chmod(QByteArray(r + "/shut").constData(), 0), 0);
        // Read permission gives the names, but without the execute bit no entry can be examined:
        // this is where the two entries without attributes come from.
        QCOMPARE(::chmod(QByteArray(r + "/nosearch").constData(), 0644), 0); // listed, not searched
        const QString shots = m_tmp.path() + QStringLiteral("/alike-shots");
        QCOMPARE(::mkdir(QFile::encodeName(shots).constData(), 0777), 0);
        // Repeated with chmod because the umask takes bits away from the mode given to mkdir, and
        // the unprivileged child has to write its picture here.
        QCOMPARE(::chmod(QFile::encodeName(shots).constData(), 0777), 0);

        // The same arguments for both runs, so a difference in the messages can only come from the
        // mode of the program.
        const QStringList scan{QStringLiteral("--subfolders"), QStringLiteral("--folders"), root};
        const Run exported =
            run(QStringList{QStringLiteral("--export"), QStringLiteral("-")} + scan, prefix);
        const Run snapshot =
            run(QStringList{QStringLiteral("--snapshot"), shots + QStringLiteral("/s.png")} + scan,
                prefix);
        ::chmod(QByteArray(r + "/shut").constData(), 0755);
        ::chmod(QByteArray(r + "/nosearch").constData(), 0755);

        // The folder shut accounts for the first line, the files one and two for the second;
        // nosearch itself could be listed and is not counted as unread. The modes have been put
        // back before the first comparison, since a failed one returns and would leave folders
        // that cannot be cleared away.
        const QList<QByteArray> said{"nerid: " + r + ": 1 folder below could not be read",
                                     "nerid: " + r + ": attributes of 2 entries could not be read"};
        QCOMPARE(exported.exitCode, 0);
        const auto about = [&r](const QByteArray& err) {
            QList<QByteArray> out; // the settings of nobody may have their own line
            for (const QByteArray& line : messages(err))
                if (line.startsWith(QByteArray("nerid: " + r)))
                    out << line;
            return out;
        };
        QCOMPARE(about(exported.err), said);
        QCOMPARE(snapshot.exitCode, 0);
        QCOMPARE(about(snapshot.err), said);
        // Name and path come from the listing alone. The five fields after them, from suffix to
        // owner, are empty.
        QVERIFY(exported.out.contains(QByteArray("\none," + r + "/nosearch/one,,,,,\n")));
        QVERIFY(exported.out.contains(QByteArray("\ntwo," + r + "/nosearch/two,,,,,\n")));
    }

    // Without privileges a locked folder is listed, its contents are not, and stderr says so.
    // As root this runs the program as nobody; it is never passed over silently.
    void lockedFolder()
    {
        // The same drop of privileges as in problemsSaidAlike, for the same reason: as root the
        // locked folder would simply be read.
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

        // Both runs have to come before the mode is restored: this one meets the locked folder
        // below its root, the next one is given it as the folder to export.
        const Run all = run({QStringLiteral("--export"), QStringLiteral("-"),
                             QStringLiteral("--subfolders"), QStringLiteral("--folders"), root},
                            prefix);
        const Run top = run(
            {QStringLiteral("--export"), QStringLiteral("-"), QString::fromUtf8(locked)}, prefix);
        ::chmod(locked.constData(), 0755);

        QCOMPARE(all.exitCode, 0);
        QVERIFY(all.out.contains(QByteArray("\nlocked," + locked + ",")));
        QVERIFY(all.out.contains("\nx,"));
        // Searches the whole output, so the name may not appear in a path either.
        QVERIFY(!all.out.contains("secret"));
        QCOMPARE(all.out.count('\n'), 4); // header, open, open/x, locked
        QCOMPARE(messages(all.err), QList<QByteArray>{"nerid: " + QFile::encodeName(root) +
                                                      ": 1 folder below could not be read"});

        // The same folder that costs only a message when it lies below the root is a failure when
        // it is the one asked for, and not even the header is written.
        QCOMPARE(top.exitCode, 1);
        QVERIFY(top.out.isEmpty());
        QCOMPARE(messages(top.err),
                 QList<QByteArray>{"nerid: cannot read " + locked + ": Permission denied"});
    }
};

// No widgets are made in this process, so a QCoreApplication is enough and the tests need no
// display of their own.
NERID_TEST_MAIN(TestExport, QCoreApplication)
#include "tst_export.moc"
