/*
 * Maps a path and its stat mode to a MIME type name, and that name to an icon. typeName decides
 * without touching the file: folders and special files by mode, the rest by name, then by mode
 * again. icon uses its result as the cache key, so entries of one type share a single theme
 * lookup.
 */
#include "platform/IconProvider.h"

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QHash>
#include <QMimeDatabase>
#include <QThread>

#include <sys/stat.h>

namespace IconProvider {

QString typeName(const QByteArray& path, std::uint32_t entryMode, bool folder)
{
    if (folder)
        return QStringLiteral("inode/directory");
    const mode_t mode = entryMode;
    if (S_ISFIFO(mode))
        return QStringLiteral("inode/fifo");
    if (S_ISSOCK(mode))
        return QStringLiteral("inode/socket");
    if (S_ISCHR(mode))
        return QStringLiteral("inode/chardevice");
    if (S_ISBLK(mode))
        return QStringLiteral("inode/blockdevice");

    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole path; "a/b.txt" gives 1 and
    // "b.txt".
    const int slash = path.lastIndexOf('/');
    const QString name = QString::fromUtf8(path.mid(slash + 1));
    // By the name alone: the database's default mode would read the file to sniff its contents.
    static const QMimeDatabase db;
    const QList<QMimeType> types = db.mimeTypesForFileName(name);
    if (!types.isEmpty())
        return types.first().name();
    // Checked after the name, so a link called photo.png gets the image type and only an unmatched
    // name ends here.
    if (S_ISLNK(mode))
        return QStringLiteral("inode/symlink");
    if (S_ISREG(mode) && (mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
        return QStringLiteral("application/x-executable");
    return QStringLiteral("application/octet-stream");
}

QIcon icon(const QByteArray& path, std::uint32_t mode, bool folder)
{
    // QIcon and the icon theme belong to the GUI thread.
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    // Unlocked, which relies on the GUI-thread rule above.
    static QHash<QString, QIcon> cache;
    const QString type = typeName(path, mode, folder);
    const auto found = cache.constFind(type);
    if (found != cache.constEnd())
        return *found;

    static const QMimeDatabase db;
    const QMimeType mime = db.mimeTypeForName(type);
    QIcon result = QIcon::fromTheme(mime.iconName());
    if (result.isNull())
        result = QIcon::fromTheme(mime.genericIconName());
    if (result.isNull()) {
        static const QFileIconProvider provider;
        result = provider.icon(folder ? QFileIconProvider::Folder : QFileIconProvider::File);
    }
    // Fallback icons are stored too, so a type the theme lacks is searched for once.
    cache.insert(type, result);
    return result;
}

} // namespace IconProvider
