#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <optional>
#include <sys/stat.h>

namespace Workspace {

namespace {

Opener& opener()
{
    static Opener o;
    return o;
}

// Whether the desktop's default application for folders is this program's own desktop entry, so
// that handing a folder to the default opener would start another Nerid. Asked once per run.
bool defaultFolderHandlerIsSelf()
{
    static std::optional<bool> answer;
    if (answer)
        return *answer;
    answer = false;
    const QString self = QGuiApplication::desktopFileName();
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (self.isEmpty() || xdgMime.isEmpty())
        return false;
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                          QStringLiteral("inode/directory")});
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    QString handler = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    if (handler.endsWith(QLatin1String(".desktop")))
        handler.chop(8);
    QString own = self;
    if (own.endsWith(QLatin1String(".desktop")))
        own.chop(8);
    answer = handler == own;
    return *answer;
}

bool openFolderWithDefaultOpener(const QUrl& url)
{
    if (defaultFolderHandlerIsSelf())
        return false;
    return QDesktopServices::openUrl(url);
}

Revealer& revealer()
{
    static Revealer r;
    return r;
}

// The folders holding the entries, each once, in the entries' order.
void openContainingFolders(const QList<QUrl>& urls)
{
    QList<QUrl> folders;
    for (const QUrl& url : urls) {
        const QUrl folder = url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
        if (!folders.contains(folder))
            folders.append(folder);
    }
    for (const QUrl& folder : folders)
        openFolderWithDefaultOpener(folder);
}

bool desktopReveal(const QList<QUrl>& urls)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openContainingFolders(urls);
        return true;
    }
    QStringList encoded;
    for (const QUrl& url : urls)
        encoded.append(QString::fromLatin1(url.toEncoded()));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << encoded << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp,
                     [urls](QDBusPendingCallWatcher* w) {
                         if (w->isError())
                             openContainingFolders(urls);
                         w->deleteLater();
                     });
    return true;
}

} // namespace

QUrl fileUrl(const QByteArray& pathBytes)
{
    const QString text = QString::fromUtf8(pathBytes);
    if (text.toUtf8() == pathBytes)
        return QUrl::fromLocalFile(text);
    // Not valid UTF-8: QString would replace the bytes, the percent-encoded form keeps them.
    return QUrl::fromEncoded("file://" + pathBytes.toPercentEncoding("/"));
}

QByteArray pathBytes(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

bool desktopOpen(const QUrl& url, bool folder)
{
    if (!folder)
        return QDesktopServices::openUrl(url);

    // A folder goes to the file manager, since the default opener may offer Nerid itself for it.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return openFolderWithDefaultOpener(url);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowFolders"));
    call << QStringList{QString::fromLatin1(url.toEncoded())} << QString();
    // A bus without a file manager answers with an error; then the default opener gets it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp,
                     [url](QDBusPendingCallWatcher* w) {
                         if (w->isError())
                             openFolderWithDefaultOpener(url);
                         w->deleteLater();
                     });
    return true;
}

void setOpener(Opener o)
{
    opener() = std::move(o);
}

QString cannotOpenReason(const QByteArray& pathBytes, std::uint32_t knownMode)
{
    struct stat st;
    std::uint32_t mode = knownMode;
    if (::stat(pathBytes.constData(), &st) == 0) {
        mode = st.st_mode;
    } else if (errno == ENOENT && ::lstat(pathBytes.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        return QCoreApplication::translate("Workspace", "a link to nothing");
    }
    switch (mode & S_IFMT) {
    case S_IFIFO:
        return QCoreApplication::translate("Workspace", "a named pipe");
    case S_IFSOCK:
        return QCoreApplication::translate("Workspace", "a socket");
    case S_IFCHR:
        return QCoreApplication::translate("Workspace", "a character device");
    case S_IFBLK:
        return QCoreApplication::translate("Workspace", "a block device");
    default: // a regular file, a folder, or not known: the opener says what it can do
        return {};
    }
}

bool openFile(const QByteArray& pathBytes, bool folder, std::uint32_t knownMode)
{
    if (pathBytes.isEmpty() || !cannotOpenReason(pathBytes, knownMode).isEmpty())
        return false;
    const QUrl url = fileUrl(pathBytes);
    if (opener())
        return opener()(url, folder);
    return desktopOpen(url, folder);
}

bool showItems(const QList<QByteArray>& pathBytes)
{
    QList<QUrl> urls;
    for (const QByteArray& path : pathBytes)
        if (!path.isEmpty())
            urls.append(fileUrl(path));
    if (urls.isEmpty())
        return false;
    if (revealer())
        return revealer()(urls);
    return desktopReveal(urls);
}

void setRevealer(Revealer r)
{
    revealer() = std::move(r);
}

} // namespace Workspace
