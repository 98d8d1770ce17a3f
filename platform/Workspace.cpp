/*
 * Hands files and folders to the desktop from raw path bytes. openFile and showItems turn the
 * bytes into URLs and pass them to the installed opener or revealer, or to desktopOpen and
 * desktopReveal when none is set. Folders and reveals go to the file manager over the session bus
 * first; without a bus, or on an error reply, the default opener gets the folder once a single
 * xdg-mime query has shown that it is not this program. The function-local statics holding this
 * state have no lock, and the replies need a running qApp event loop.
 */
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
#include <QTimer>

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace Workspace {

namespace {

Opener& opener()
{
    static Opener o;
    return o;
}

// Whether the desktop's default application for folders is this program's own desktop entry, so
// that handing a folder to the default opener would start another Nerid. Asked once per run, by
// xdg-mime in the background: it can take seconds, and the window must not wait for it.
struct FolderHandlerQuery
{
    // Empty until the query ends; once set it stays for the run.
    std::optional<bool> answer;
    // Set only while xdg-mime runs, which keeps a second query from starting.
    QProcess* process = nullptr;
    // Callbacks queued until the answer comes, called in the order they were added.
    QList<std::function<void(bool)>> waiting;
};

FolderHandlerQuery& folderHandlerQuery()
{
    static FolderHandlerQuery q;
    return q;
}

// The finish, the failure to start and the timeout all end here, and the first to arrive decides.
void folderHandlerAnswered(bool self)
{
    FolderHandlerQuery& q = folderHandlerQuery();
    if (q.answer)
        return;
    q.answer = self;
    if (q.process) {
        // This may run inside one of the process's own signals, so it is deleted later;
        // disconnecting first keeps the end of a killed process from reporting again.
        q.process->disconnect();
        q.process->deleteLater();
        q.process = nullptr;
    }
    // The list is emptied before the calls, so a callback that asks again finds the answer set and
    // cannot change the list being walked.
    const QList<std::function<void(bool)>> waiting = std::exchange(q.waiting, {});
    for (const auto& then : waiting)
        then(self);
}

// Lets "nerid.desktop" and "nerid" compare equal: the suffix is 8 characters long.
QString withoutDesktopSuffix(QString name)
{
    if (name.endsWith(QLatin1String(".desktop")))
        name.chop(8);
    return name;
}

// Calls then with the answer: at once when it is known, else when xdg-mime has answered, failed
// or taken longer than 3 s (then the answer is no).
void whenFolderHandlerKnown(std::function<void(bool)> then)
{
    FolderHandlerQuery& q = folderHandlerQuery();
    if (q.answer) {
        then(*q.answer);
        return;
    }
    // Queued before the start, which can answer at once when xdg-mime is missing; added
    // afterwards, the callback would wait for good.
    q.waiting.append(std::move(then));
    startFolderHandlerQuery();
}

// True means the request was taken, not that a folder opened: when this program is the handler,
// nothing happens.
bool openFolderWithDefaultOpener(const QUrl& url)
{
    whenFolderHandlerKnown([url](bool self) {
        if (!self)
            QDesktopServices::openUrl(url);
    });
    return true;
}

} // namespace

void startFolderHandlerQuery()
{
    FolderHandlerQuery& q = folderHandlerQuery();
    if (q.answer || q.process)
        return;
    const QString self = withoutDesktopSuffix(QGuiApplication::desktopFileName());
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // An empty own name must stop here: xdg-mime prints nothing when no handler is set, and two
    // empty names would compare as a match.
    if (self.isEmpty() || xdgMime.isEmpty()) {
        folderHandlerAnswered(false);
        return;
    }
    q.process = new QProcess(qApp);
    QProcess* process = q.process;
    QObject::connect(process, &QProcess::finished, process, [process, self] {
        const QString handler = QString::fromUtf8(process->readAllStandardOutput()).trimmed();
        folderHandlerAnswered(withoutDesktopSuffix(handler) == self);
    });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process](QProcess::ProcessError e) {
                         // Only a failed start answers here, since no finish follows it. After a
                         // crash, finished still comes and judges whatever was printed.
                         if (e == QProcess::FailedToStart)
                             folderHandlerAnswered(false);
                         else if (e == QProcess::Timedout || e == QProcess::Crashed)
                             process->kill();
                     });
    // Tied to the process, so the timer does nothing once an earlier answer has had it deleted.
    QTimer::singleShot(3000, process, [process] {
        process->kill();
        folderHandlerAnswered(false);
    });
    process->start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                             QStringLiteral("inode/directory")});
}

std::optional<bool> folderHandlerIsSelf()
{
    return folderHandlerQuery().answer;
}

namespace {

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
    // The reply is awaited for at most 5 s without blocking; a timeout counts as an error and
    // opens the folders instead.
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
    // Decoding the percent-encoded form directly to bytes gives %E9 back as the single byte E9,
    // which a decoded QString would lose.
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
    // Returned before the file manager has replied, so a later failure shows only as the fallback.
    return true;
}

void setOpener(Opener o)
{
    opener() = std::move(o);
}

QString cannotOpenReason(const QByteArray& pathBytes, std::uint32_t knownMode)
{
    struct stat st;
    // A successful stat overrides this. If stat fails for lack of permission, a known pipe is
    // still refused, while an unknown mode of 0 reaches the default case and passes.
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
    // Checked before the opener is chosen, so a replaced opener is not handed pipes or devices
    // either.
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
    // Empty paths are dropped and the rest still shown. Kinds are not checked as in openFile: a
    // named pipe is passed on too.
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
