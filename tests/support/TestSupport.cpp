/*
 * Gives the test suites a world of their own: settings and runtime folders in a temporary place,
 * files, folders and sockets below a chosen root, records built straight from path bytes, and the
 * table of flips that layout tests share. isolateSettings has to run before the application object
 * exists, because Qt picks its platform plugin from the environment at that point. makeFile and
 * makeFolder return the joined path whatever the disk answered, so a failed write shows up in a
 * test's later checks.
 */
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace NeridTest {

void isolateSettings()
{
    // Static, so that the folder lasts until the process ends and the paths put into the
    // environment below stay valid throughout.
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/nerid-test-XXXXXX"));
    const QByteArray base = QFile::encodeName(home.path());
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_DATA_HOME", base + "/data");
    qputenv("XDG_CACHE_HOME", base + "/cache");
    // A meeting point of its own, so that no window of a test hands over to another's.
    const QByteArray runtime = base + "/runtime";
    ::mkdir(runtime.constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", runtime);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString makeFolder(const QString& root, const QString& relative)
{
    const QString path = root + QLatin1Char('/') + relative;
    QDir().mkpath(path);
    return path;
}

bool makeSocket(const QByteArray& path)
{
    sockaddr_un address{};
    // On Linux sun_path holds 108 bytes and the terminator needs one, so 107 is the longest path
    // taken. The zeroed struct supplies that terminator after the copy.
    if (std::size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

QString makeFile(const QString& root, const QString& relative, const QByteArray& contents)
{
    const QString path = root + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(contents);
    return path;
}

void setTimes(const QString& path, double t)
{
    timespec ts[2];
    // Rounding down rather than towards zero keeps the nanoseconds positive before 1970: -0.25
    // becomes -1 s and 750000000 ns.
    ts[0].tv_sec = time_t(std::floor(t));
    ts[0].tv_nsec = long((t - std::floor(t)) * 1e9);
    ts[1] = ts[0];
    utimensat(AT_FDCWD, QFile::encodeName(path).constData(), ts, AT_SYMLINK_NOFOLLOW);
}

VOK_FilePtr record(const QByteArray& path, bool selected, bool folder)
{
    VOK_FilePtr f = VOK_File::create();
    // The last argument is where the name begins. For "/a/b" it is 3; without a slash lastIndexOf
    // gives -1 and the name starts at 0.
    f->assignPath(path.constData(), std::size_t(path.size()),
                  std::size_t(path.lastIndexOf('/') + 1));
    f->setSelected(selected);
    f->setFolder(folder);
    return f;
}

bool canTestPermissions()
{
    return geteuid() != 0 || QFileInfo::exists(QStringLiteral("/usr/bin/setpriv"));
}

QList<float> xs(const VOK_FileList& list)
{
    QList<float> r;
    for (const VOK_FileRef f : list)
        r << f->x();
    return r;
}

QList<float> ys(const VOK_FileList& list)
{
    QList<float> r;
    for (const VOK_FileRef f : list)
        r << f->y();
    return r;
}

void workedExampleRows()
{
    QTest::addColumn<bool>("flipX");
    QTest::addColumn<bool>("flipY");
    QTest::addColumn<QList<float>>("x");
    QTest::addColumn<QList<float>>("y");
    // 1000 of 2000 bytes lies half way along the axis: 110 + (580 - 110) / 2 = 345. Flipping y is
    // no plain reversal of the same heights: the rows, 13 apart, span 345 to 371 one way and 358
    // to 384 the other.
    const QList<float> right{110, 345, 580}, left{580, 345, 110};
    const QList<float> down{384, 371, 358}, up{345, 358, 371};
    QTest::newRow("neither") << false << false << right << up;
    QTest::newRow("flipY") << false << true << right << down;
    QTest::newRow("flipX") << true << false << left << up;
    QTest::newRow("both") << true << true << left << down;
}

} // namespace NeridTest
