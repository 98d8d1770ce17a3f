// Settings files that are not regular files, or that cannot be read or saved.
#include "document/VOK_NeridController.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The text is taken only when the label would show with its window, so the window itself need not
// be on screen. A missing label, a hidden one and an empty one all give an empty string, which is
// what a window without a notice is compared with.
QString noticeOf(VOK_NeridController& doc)
{
    auto* field = doc.window()->findChild<QLabel*>(QStringLiteral("noticeField"));
    return field && field->isVisibleTo(doc.window()) ? field->text() : QString();
}

} // namespace

// The cases share one temporary folder, and each works in a subfolder of its own. The first case
// points XDG_CONFIG_HOME of this process at its pipe and leaves it so; the later ones replace the
// variable in the environment of the program they start.
class TestSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp{QStringLiteral("/tmp/nerid-settings-XXXXXX")};

private Q_SLOTS:
    void initTestCase()
    {
        Log::setQuiet(true);
        QVERIFY(m_tmp.isValid());
        // Open to the unprivileged account of the permission cases.
        QCOMPARE(::chmod(QFile::encodeName(m_tmp.path()).constData(), 0777), 0);
    }

    // In this process the settings file is a named pipe from the start: nothing blocks, the
    // defaults hold, values set live in memory, and the first window alone says why.
    void namedPipeInThisProcess()
    {
        const QByteArray config = QFile::encodeName(m_tmp.path()) + "/own";
        QVERIFY(QDir().mkpath(QFile::decodeName(config + "/nerid")));
        const QByteArray file = config + "/nerid/nerid.conf";
        QCOMPARE(::mkfifo(file.constData(), 0644), 0);
        // The pipe exists and the variable is set before this class first asks UserDefaults for
        // anything.
        qputenv("XDG_CONFIG_HOME", config);

        const QString expected =
            QStringLiteral("Settings cannot be read or saved: %1 is a named pipe")
                .arg(QFile::decodeName(file));
        QCOMPARE(UserDefaults::problem(), expected);
        QCOMPARE(UserDefaults::boolForKey(QStringLiteral("VOK_folders"), true), true);
        // The fallback in both reads is true, so only a value kept in memory can make the second
        // read false.
        UserDefaults::setBool(QStringLiteral("VOK_folders"), false);
        // Opening a named pipe with nobody at its other end normally blocks, so a sync that opened
        // it in the plain way would hang here.
        UserDefaults::sync();
        QCOMPARE(UserDefaults::boolForKey(QStringLiteral("VOK_folders"), true), false);

        VOK_NeridController first;
        first.makeWindowControllers();
        QCOMPARE(noticeOf(first), expected);
        // The first controller is still alive here, so the second window opens beside it and must
        // show no notice.
        VOK_NeridController second;
        second.makeWindowControllers();
        QCOMPARE(noticeOf(second), QString());

        // lstat looks at the entry itself and does not follow links. A save that renamed a new
        // file over the pipe would leave a regular file here.
        struct stat st;
        QCOMPARE(::lstat(file.constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode)); // not replaced by a save
    }

    // Each kind of broken settings, in a program of its own: `nerid --snapshot` finishes, draws
    // and says why on stderr.
    void brokenSettingsFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // %1: the file, %2: its folder
        const QString cannot = QStringLiteral("Settings cannot be read or saved: ");
        QTest::newRow("named pipe") << "fifo" << cannot + "%1 is a named pipe";
        QTest::newRow("link to a named pipe")
            << "link to fifo" << cannot + "%1 is a link to a named pipe";
        QTest::newRow("link to /dev/zero")
            << "link to /dev/zero" << cannot + "%1 is a link to a character device";
        QTest::newRow("socket") << "socket" << cannot + "%1 is a socket";
        QTest::newRow("folder") << "folder" << cannot + "%1 is a folder";
        QTest::newRow("link to nothing")
            << "dangling" << cannot + "%1 is a link to nothing (No such file or directory)";
        QTest::newRow("unreadable file") << "unreadable" << cannot + "%1: Permission denied";
        // The file can be read in this row and only its folder refuses writing, so the message
        // speaks of saving alone and names the folder through %2.
        QTest::newRow("folder not writable")
            << "read-only folder"
            << "Settings cannot be saved: %2 cannot be written (Permission denied)";
        // The counter-check: with a usable file the empty message means that no settings line may
        // appear on stderr.
        QTest::newRow("regular file") << "file"
                                      << "";
    }
    void brokenSettingsFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        // Only these two kinds depend on mode bits, which root bypasses, so as root they need a
        // way to drop privileges. The other kinds run under any account.
        const bool needsPermissions = kind == "unreadable" || kind == "read-only folder";
        if (needsPermissions && !NeridTest::canTestPermissions())
            QSKIP("running as root and setpriv is missing: cannot drop privileges");

        // The slashes would split the folder name: "link to /dev/zero" becomes the single folder
        // "link to _dev_zero".
        const QString base = m_tmp.path() + QLatin1Char('/') + QString(kind).replace('/', '_');
        const QString folder = base + QStringLiteral("/config/nerid");
        QVERIFY(QDir().mkpath(folder));
        NeridTest::makeFile(base, QStringLiteral("plot/entry.txt"));
        const QByteArray file = QFile::encodeName(folder) + "/nerid.conf";
        const QByteArray target = QFile::encodeName(base) + "/target";
        // Stays 0 only if each step succeeds. The system calls give -1 on failure, and the || of
        // the linked pipe gives 1 if either of its calls fails. The final else writes a regular
        // file for the three remaining kinds.
        int made = 0;
        if (kind == "fifo")
            made = ::mkfifo(file.constData(), 0644);
        else if (kind == "link to fifo")
            made = ::mkfifo(target.constData(), 0644) ||
                   ::symlink(target.constData(), file.constData());
        else if (kind == "link to /dev/zero")
            made = ::symlink("/dev/zero", file.constData());
        else if (kind == "socket")
            made = NeridTest::makeSocket(file) ? 0 : -1;
        else if (kind == "folder")
            made = ::mkdir(file.constData(), 0755);
        else if (kind == "dangling")
            made = ::symlink("nothing here", file.constData());
        else
            NeridTest::makeFile(folder, QStringLiteral("nerid.conf"),
                                "[General]\nVOK_folders=true\n");
        if (kind == "unreadable")
            made = ::chmod(file.constData(), 0);
        // Done after the file was written, since a folder with mode 0555 takes no new entries from
        // an ordinary account.
        if (kind == "read-only folder")
            made = ::chmod(QFile::encodeName(folder).constData(), 0555);
        QCOMPARE(made, 0);
        // The program may run under another account and has to create shot.png here. chmod, unlike
        // mkdir, is not narrowed by the umask.
        QCOMPARE(::chmod(QFile::encodeName(base).constData(), 0777), 0);

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/config"));
        p.setProcessEnvironment(env);
        QStringList args{QStringLiteral(NERID_BINARY), QStringLiteral("--snapshot"),
                         base + QStringLiteral("/shot.png"), base + QStringLiteral("/plot")};
        // setpriv changes the account and then becomes the program given after its options, so the
        // exit code and stderr read below are still those of nerid.
        if (needsPermissions && geteuid() == 0) // as root, mode bits do not stop reading
            args = QStringList{QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--reuid=65534"),
                               QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")} +
                   args;
        const QString program = args.takeFirst();
        p.start(program, args);
        const bool finished = p.waitForFinished(10000);
        // A failed QVERIFY2 returns from the function at once, so the hanging program is ended and
        // waited for first.
        if (!finished) {
            p.kill();
            p.waitForFinished();
        }
        QVERIFY2(finished, "nerid --snapshot did not finish within 10 s");
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, err.constData());
        QVERIFY(QFile::exists(base + QStringLiteral("/shot.png")));
        // Other lines on stderr are ignored. The prefix "nerid: " has 7 characters, so mid(7)
        // leaves the text from "Settings" on. Comparing lists also catches a message that is
        // printed twice.
        QStringList said;
        for (const QByteArray& line : err.split('\n'))
            if (line.startsWith("nerid: Settings"))
                said << QString::fromLocal8Bit(line.mid(7));
        // replace is used because arg fills the lowest marker present: a message holding only %2
        // would get the file instead of the folder.
        QCOMPARE(said, message.isEmpty() ? QStringList()
                                         : QStringList{QString(message)
                                                           .replace("%1", QFile::decodeName(file))
                                                           .replace("%2", folder)});
    }
};

NERID_TEST_MAIN(TestSettings, QApplication)
#include "tst_settings.moc"
