#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace UserDefaults {

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString kindOf(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return QCoreApplication::translate("UserDefaults", "a folder");
    case S_IFIFO:
        return QCoreApplication::translate("UserDefaults", "a named pipe");
    case S_IFSOCK:
        return QCoreApplication::translate("UserDefaults", "a socket");
    case S_IFCHR:
        return QCoreApplication::translate("UserDefaults", "a character device");
    case S_IFBLK:
        return QCoreApplication::translate("UserDefaults", "a block device");
    default:
        return QCoreApplication::translate("UserDefaults", "not a regular file");
    }
}

// The nearest folder at or above path that exists.
QByteArray existingFolder(QByteArray path)
{
    struct stat st;
    while (!path.isEmpty() && ::stat(path.constData(), &st) != 0) {
        const qsizetype slash = path.lastIndexOf('/');
        path = slash > 0 ? path.left(slash) : QByteArray(slash == 0 ? "/" : "");
    }
    return path;
}

struct State
{
    QString problem;
    bool useFile = true; // false: the file is not to be opened; the values live in memory
    bool told = false;
};

// Looked at once, before QSettings opens anything: QSettings reads its file as it is made, and
// opening a named pipe blocks until a writer comes, which may be never.
State examine(const QString& path)
{
    State state;
    const QByteArray file = QFile::encodeName(path);
    const QString shown = QDir::toNativeSeparators(path);
    const auto cannot = [&](const QString& why) {
        return QCoreApplication::translate("UserDefaults", "Settings cannot be read or saved: %1")
            .arg(why);
    };
    struct stat st;
    if (::lstat(file.constData(), &st) == 0) {
        struct stat target = st;
        const bool link = S_ISLNK(st.st_mode);
        if (link && ::stat(file.constData(), &target) != 0) {
            // A dangling link: QSettings would write a new file over the link itself.
            state.useFile = false;
            state.problem =
                cannot(QCoreApplication::translate("UserDefaults", "%1 is a link to nothing (%2)")
                           .arg(shown, errorText(errno)));
            return state;
        }
        if (!S_ISREG(target.st_mode)) {
            state.useFile = false;
            const QString kind = kindOf(target.st_mode);
            state.problem = cannot(
                link ? QCoreApplication::translate("UserDefaults", "%1 is a link to %2")
                           .arg(shown, kind)
                     : QCoreApplication::translate("UserDefaults", "%1 is %2").arg(shown, kind));
            return state;
        }
        if (::access(file.constData(), R_OK) != 0) {
            // Saving would replace what could not be read.
            state.useFile = false;
            state.problem = cannot(QStringLiteral("%1: %2").arg(shown, errorText(errno)));
            return state;
        }
    }
    // A save writes a new file beside the old one and renames it: the folder must be writable
    // (or, when it does not exist yet, the folder it would be made in).
    const qsizetype slash = file.lastIndexOf('/');
    const QByteArray folder = existingFolder(slash > 0 ? file.left(slash) : QByteArray("."));
    struct stat fs;
    if (folder.isEmpty() || ::stat(folder.constData(), &fs) != 0 || !S_ISDIR(fs.st_mode) ||
        ::access(folder.constData(), W_OK | X_OK) != 0) {
        const int error = folder.isEmpty() ? ENOENT : (S_ISDIR(fs.st_mode) ? errno : ENOTDIR);
        state.problem =
            QCoreApplication::translate("UserDefaults",
                                        "Settings cannot be saved: %1 cannot be written (%2)")
                .arg(QDir::toNativeSeparators(QFile::decodeName(folder)), errorText(error));
    }
    return state;
}

State& state()
{
    static State s = examine(filePath());
    return s;
}

QSettings& settings()
{
    // One per thread would be safer, but the defaults are touched from the main thread only.
    // A file that is not to be opened is replaced by one that cannot be (an empty name):
    // QSettings then keeps the values in memory and saves nothing.
    static QSettings s(state().useFile ? filePath() : QString(), QSettings::IniFormat);
    return s;
}

} // namespace

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/nerid/nerid.conf");
}

QString problem()
{
    return state().problem;
}

QString takeProblem()
{
    State& s = state();
    if (s.told)
        return {};
    s.told = true;
    return s.problem;
}

bool boolForKey(const QString& key, bool fallback)
{
    const QVariant v = settings().value(key);
    if (!v.isValid())
        return fallback;
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0") || text == QLatin1String("no"))
        return false;
    return fallback;
}

void setBool(const QString& key, bool value)
{
    settings().setValue(key, value);
}

double doubleForKey(const QString& key, double fallback, double min, double max)
{
    bool ok = false;
    const double v = settings().value(key).toString().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < min || v > max)
        return fallback;
    return v;
}

void setDouble(const QString& key, double value)
{
    settings().setValue(key, value);
}

QString stringForKey(const QString& key, const QString& fallback)
{
    const QVariant v = settings().value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : fallback;
}

void setString(const QString& key, const QString& value)
{
    settings().setValue(key, value);
}

QStringList stringListForKey(const QString& key)
{
    const QVariant v = settings().value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QString)
        return {v.toString()};
    return {};
}

void setStringList(const QString& key, const QStringList& value)
{
    settings().setValue(key, value);
}

QByteArray dataForKey(const QString& key)
{
    const QVariant v = settings().value(key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

void setData(const QString& key, const QByteArray& value)
{
    settings().setValue(key, value);
}

void remove(const QString& key)
{
    settings().remove(key);
}

void sync()
{
    settings().sync();
}

} // namespace UserDefaults
