/*
 * Keeps a short list of folder paths as exact bytes and mirrors it in the user defaults. Paths
 * pass through normalised on their way in, so comparing bytes finds duplicates. notePath and clear
 * change m_paths and then call store, which writes the list and emits changed; reload goes the
 * other way and emits only on a difference. fillMenu builds its items from the same list.
 */
#include "platform/RecentDocuments.h"

#include "platform/DesktopRecentFiles.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

#include <sys/stat.h>

namespace {

const QString key = QStringLiteral("VOK_recentDocuments");

const QByteArray urlPrefix = QByteArrayLiteral("file://");

QByteArray normalised(const QByteArray& path)
{
    if (path.isEmpty())
        return {};
    // Latin-1 maps every byte to one character and back, so cleaning keeps the exact bytes.
    QString text = QString::fromLatin1(path);
    // A relative path is taken from the current folder: with /home current, "src/../lib/" becomes
    // "/home/lib".
    if (!QDir::isAbsolutePath(text))
        text =
            QString::fromLatin1(QFile::encodeName(QDir::currentPath())) + QLatin1Char('/') + text;
    return QDir::cleanPath(text).toLatin1();
}

// Plain text when the bytes survive it, which keeps the stored list readable.
QString storedForm(const QByteArray& path)
{
    const QString text = QFile::decodeName(path);
    if (QFile::encodeName(text) == path)
        return text;
    return QString::fromLatin1(QByteArray(urlPrefix + path.toPercentEncoding("/")));
}

QByteArray fromStoredForm(const QString& stored)
{
    if (stored.startsWith(QLatin1String(urlPrefix)))
        return QByteArray::fromPercentEncoding(stored.mid(urlPrefix.size()).toLatin1());
    return QFile::encodeName(stored);
}

} // namespace

RecentDocuments& RecentDocuments::shared()
{
    static RecentDocuments* recent = new RecentDocuments; // lives for the whole run
    return *recent;
}

RecentDocuments::RecentDocuments()
{
    reload();
}

void RecentDocuments::reload()
{
    // A damaged file may hold anything: keep absolute paths, once each, at most maxCount.
    QList<QByteArray> paths;
    for (const QString& stored : UserDefaults::stringListForKey(key)) {
        const QByteArray p = fromStoredForm(stored);
        const QByteArray n = normalised(p);
        // Tests p, not n, for the leading slash: normalised would make a relative entry absolute
        // under the current folder, and it would pass.
        if (!n.isEmpty() && p.startsWith('/') && !paths.contains(n))
            paths.append(n);
        if (paths.size() == maxCount)
            break;
    }
    if (paths != m_paths) {
        m_paths = paths;
        Q_EMIT changed();
    }
}

QStringList RecentDocuments::paths() const
{
    QStringList texts;
    texts.reserve(m_paths.size());
    for (const QByteArray& p : m_paths)
        texts.append(QFile::decodeName(p));
    return texts;
}

void RecentDocuments::noteNewRecentDocument(const QString& path)
{
    notePath(QFile::encodeName(path));
}

void RecentDocuments::notePath(const QByteArray& path)
{
    const QByteArray n = normalised(path);
    if (n.isEmpty())
        return;
    // Removing first moves a known path to the front instead of listing it twice; with ten others
    // already there, a new one makes eleven and the oldest goes.
    m_paths.removeAll(n);
    m_paths.prepend(n);
    while (m_paths.size() > maxCount)
        m_paths.removeLast();
    store();
    DesktopRecentFiles::addFolder(n);
}

void RecentDocuments::clear()
{
    m_paths.clear();
    store();
}

void RecentDocuments::store()
{
    QStringList stored;
    stored.reserve(m_paths.size());
    for (const QByteArray& p : m_paths)
        stored.append(storedForm(p));
    // An empty list is stored as no key at all: QSettings writes an empty one as "@Invalid()".
    if (stored.isEmpty())
        UserDefaults::remove(key);
    else
        UserDefaults::setStringList(key, stored);
    UserDefaults::sync();
    Q_EMIT changed();
}

void RecentDocuments::fillMenu(QMenu* menu,
                               const std::function<void(const QByteArray&)>& open) const
{
    menu->clear();
    for (const QByteArray& bytes : m_paths) {
        const QString path = QFile::decodeName(bytes);
        // Folder names repeat (many "src"), so the parent folder is shown after the name.
        const QFileInfo info(path);
        // For "/home/a/src" the title becomes "src  —  /home/a"; the root has no file name and
        // shows as its path alone.
        QString title = info.fileName().isEmpty() ? path : info.fileName();
        const QString parent = QDir::toNativeSeparators(info.path());
        if (!info.fileName().isEmpty())
            title += QStringLiteral("  \u2014  ") + parent;
        // A single ampersand in a menu title would mark a shortcut letter and not be shown.
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = menu->addAction(title);
        action->setToolTip(path);
        action->setData(path);
        struct stat st;
        // Asks with the stored bytes, since the decoded text may name no file when they are not
        // valid UTF-8.
        action->setEnabled(::stat(bytes.constData(), &st) == 0);
        // The lambda keeps its own copies of open and bytes, as it runs after this method has
        // returned and the list may have changed.
        QObject::connect(action, &QAction::triggered, menu, [open, bytes] { open(bytes); });
    }
    if (!m_paths.isEmpty())
        menu->addSeparator();
    QAction* clearAction = menu->addAction(tr("Clear Menu"));
    clearAction->setEnabled(!m_paths.isEmpty());
    QObject::connect(clearAction, &QAction::triggered, menu,
                     [] { RecentDocuments::shared().clear(); });
}
