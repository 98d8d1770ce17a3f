/*
 * Updates one folder's bookmark in an XBEL list by cutting new text into the old instead of
 * writing a parsed tree back. withBookmark is the pure half: one pass of QXmlStreamReader notes
 * the offsets of the elements that matter, then Edit values replace or insert text at those
 * offsets. addFolder is the file half: it locks the list, checks that the lock is on the current
 * file, reads it, and renames a finished temporary file over it. An empty result from withBookmark
 * means refusal and ends addFolder before a temporary file is made.
 */
#include "platform/DesktopRecentFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DesktopRecentFiles {

namespace {

const QString bookmarkNs = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString mimeNs = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString appName = QStringLiteral("nerid");
const QString appExec = QStringLiteral("nerid %u");

QString stamp(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

QString escaped(const QString& s)
{
    return s.toHtmlEscaped();
}

QString urlOf(const QByteArray& path)
{
    return QString::fromLatin1("file://" + path.toPercentEncoding("/"));
}

// The path bytes of a local file URL, empty for any other.
QByteArray pathOf(const QString& href)
{
    const QByteArray raw = href.toUtf8();
    if (raw.startsWith("file:///"))
        return QByteArray::fromPercentEncoding(raw.mid(7));
    if (raw.startsWith("file://localhost/"))
        return QByteArray::fromPercentEncoding(raw.mid(16));
    return {};
}

// Namespace declarations for an inserted element when the root does not declare the prefixes.
QString declarations(bool bookmark, bool mime)
{
    QString s;
    if (bookmark)
        s += QStringLiteral(" xmlns:bookmark=\"%1\"").arg(bookmarkNs);
    if (mime)
        s += QStringLiteral(" xmlns:mime=\"%1\"").arg(mimeNs);
    return s;
}

QString application(const QDateTime& now, qint64 count, const QString& decl = {})
{
    // The %u of the exec line survives the later arg(count), since only digits after the percent
    // sign form a place marker.
    return QStringLiteral("<bookmark:application%1 name=\"%2\" exec=\"%3\" modified=\"%4\" "
                          "count=\"%5\"/>")
        .arg(decl, appName, escaped(appExec), stamp(now))
        .arg(count);
}

QString metadata(const QDateTime& now, const QString& decl = {})
{
    return QStringLiteral("<metadata owner=\"http://freedesktop.org\"%1><mime:mime-type "
                          "type=\"inode/directory\"/><bookmark:applications>%2</"
                          "bookmark:applications></metadata>")
        .arg(decl, application(now, 1));
}

QString bookmarkStart(const QString& href, const QString& added, const QDateTime& now,
                      const QString& decl = {})
{
    // href may hold percent codes such as %20, which chained arg calls would take for place
    // markers; a single call fills in all values at once.
    return QStringLiteral("<bookmark%1 href=\"%2\" added=\"%3\" modified=\"%4\" visited=\"%4\">")
        .arg(decl, escaped(href), escaped(added), stamp(now));
}

QString freshBookmark(const QString& href, const QDateTime& now, const QString& decl)
{
    return bookmarkStart(href, stamp(now), now, decl) + QStringLiteral("\n    <info>\n      ") +
           metadata(now) + QStringLiteral("\n    </info>\n  </bookmark>");
}

// Where a start tag that ends at offset begins: attribute values cannot hold '<'.
qsizetype tagBegin(const QString& text, qint64 end)
{
    return text.lastIndexOf(QLatin1Char('<'), end - 1);
}

// Replaces the half-open range [begin, end) of the text; begin equal to end only inserts. Offsets
// are QString positions, not byte positions in the file, and the ranges of one list must not
// overlap.
struct Edit
{
    qsizetype begin = 0;
    qsizetype end = 0;
    QString text;
};

QString applyEdits(QString text, QList<Edit> edits)
{
    // Back to front, so the offsets of the earlier edits stay valid.
    std::sort(edits.begin(), edits.end(),
              [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
    for (const Edit& e : edits)
        text.replace(e.begin, e.end - e.begin, e.text);
    return text;
}

QString freshDocument(const QByteArray& path, const QDateTime& now)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\"%1>\n  "
                          "%2\n</xbel>\n")
        .arg(declarations(true, true), freshBookmark(urlOf(path), now, {}));
}

} // namespace

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/recently-used.xbel");
}

// path must already be in QDir::cleanPath form, as addFolder passes it, or an existing bookmark
// would not compare equal and a second one would be added.
QByteArray withBookmark(const QByteArray& bytes, const QByteArray& path, const QDateTime& now)
{
    if (bytes.trimmed().isEmpty())
        return freshDocument(path, now).toUtf8();
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        return {}; // not UTF-8: rewriting it could not keep the other entries' bytes
    // Reading the QString rather than the bytes makes characterOffset() an index into text, which
    // the edits rely on when the file holds non-ASCII characters.
    QXmlStreamReader xml(text);
    bool rootBookmarkPrefix = false;
    bool rootMimePrefix = false;
    qsizetype rootEnd = -1;
    bool rootEmpty = false;
    // The bookmark of this folder, when there is one.
    bool found = false;
    bool foundSelfClosing = false;
    QString href;
    QString added;
    qsizetype startBegin = -1, startEnd = -1, elementEnd = -1;
    qsizetype ownAppBegin = -1, ownAppEnd = -1;
    qint64 ownCount = 0;
    qsizetype appsClose = -1, metadataClose = -1, infoClose = -1, bookmarkClose = -1;
    // Elements open around the current one: 0 at the root, 1 at its children. End tags are judged
    // after the decrement, so both tags of an element see the same number.
    int depth = 0;
    bool inOwnBookmark = false;
    bool inFreedesktopMetadata = false;
    qint64 lastEnd = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        const qint64 offset = xml.characterOffset();
        if (token == QXmlStreamReader::StartElement) {
            if (depth == 0) {
                if (xml.name() != QLatin1String("xbel") || !xml.namespaceUri().isEmpty())
                    return {};
                // Inserted elements use the literal prefixes bookmark and mime, so a root that
                // binds these namespaces to other prefixes counts as not declaring them.
                for (const QXmlStreamNamespaceDeclaration& d : xml.namespaceDeclarations()) {
                    if (d.prefix() == QLatin1String("bookmark") && d.namespaceUri() == bookmarkNs)
                        rootBookmarkPrefix = true;
                    if (d.prefix() == QLatin1String("mime") && d.namespaceUri() == mimeNs)
                        rootMimePrefix = true;
                }
            } else if (depth == 1 && !found && xml.name() == QLatin1String("bookmark") &&
                       xml.namespaceUri().isEmpty()) {
                const QString h = xml.attributes().value(QLatin1String("href")).toString();
                if (!pathOf(h).isEmpty() &&
                    QDir::cleanPath(QString::fromLatin1(pathOf(h))) == QString::fromLatin1(path)) {
                    found = inOwnBookmark = true;
                    href = h;
                    added = xml.attributes().value(QLatin1String("added")).toString();
                    startEnd = offset;
                    startBegin = tagBegin(text, offset);
                }
            } else if (inOwnBookmark) {
                if (xml.name() == QLatin1String("metadata") && xml.namespaceUri().isEmpty() &&
                    xml.attributes().value(QLatin1String("owner")) ==
                        QLatin1String("http://freedesktop.org"))
                    inFreedesktopMetadata = true;
                if (inFreedesktopMetadata && xml.namespaceUri() == bookmarkNs &&
                    xml.name() == QLatin1String("application") &&
                    xml.attributes().value(QLatin1String("name")) == appName && ownAppBegin < 0) {
                    ownAppBegin = tagBegin(text, offset);
                    ownCount = xml.attributes().value(QLatin1String("count")).toLongLong();
                }
            }
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            // The reader reports an empty-element tag as a start and an end at the same offset, so
            // an unchanged offset plus a slash before the closing bracket tells it from a pair of
            // tags.
            const bool selfClosing = offset == lastEnd && tagBegin(text, offset) >= 0 &&
                                     text.at(offset - 2) == QLatin1Char('/');
            const qsizetype closeBegin = tagBegin(text, offset);
            if (depth == 0) {
                rootEnd = closeBegin;
                rootEmpty = selfClosing;
            } else if (inOwnBookmark) {
                if (depth == 1) {
                    inOwnBookmark = false;
                    elementEnd = offset;
                    bookmarkClose = closeBegin;
                    foundSelfClosing = selfClosing;
                } else if (xml.namespaceUri() == bookmarkNs &&
                           xml.name() == QLatin1String("application") && ownAppBegin >= 0 &&
                           ownAppEnd < 0) {
                    ownAppEnd = offset;
                } else if (inFreedesktopMetadata && xml.namespaceUri() == bookmarkNs &&
                           xml.name() == QLatin1String("applications") && appsClose < 0) {
                    // An empty-element tag has no closing tag to insert before; -2 is below zero,
                    // so the choice of edits below moves on to a place further out.
                    appsClose = selfClosing ? -2 : closeBegin;
                } else if (xml.name() == QLatin1String("metadata") && inFreedesktopMetadata) {
                    inFreedesktopMetadata = false;
                    if (metadataClose < 0 && !selfClosing)
                        metadataClose = closeBegin;
                } else if (depth == 2 && xml.name() == QLatin1String("info") && !selfClosing) {
                    infoClose = closeBegin;
                }
            }
        }
        lastEnd = offset;
    }
    if (xml.hasError() || rootEnd < 0)
        return {};
    if (rootEmpty) // "<xbel/>": nothing of anyone's to keep
        return freshDocument(path, now).toUtf8();

    QList<Edit> edits;
    // The new bookmark goes right before the root's closing tag and carries missing prefix
    // declarations on its own start tag, where they cover the elements inside it.
    if (!found) {
        const QString decl = declarations(!rootBookmarkPrefix, !rootMimePrefix);
        edits.append(
            {rootEnd, rootEnd,
             QStringLiteral("  ") + freshBookmark(urlOf(path), now, decl) + QStringLiteral("\n")});
        return applyEdits(text, edits).toUtf8();
    }
    const QString decl = declarations(!rootBookmarkPrefix, false);
    const QString declBoth = declarations(!rootBookmarkPrefix, !rootMimePrefix);
    if (added.isEmpty())
        added = stamp(now);
    if (foundSelfClosing) {
        edits.append({startBegin, elementEnd, freshBookmark(href, now, declBoth)});
        return applyEdits(text, edits).toUtf8();
    }
    edits.append({startBegin, startEnd, bookmarkStart(href, added, now)});
    // The entry goes to the innermost level that exists: over the old application element, else
    // before the closing tag of applications, metadata, info or the bookmark, with the missing
    // levels added around it. A stored count of 4 becomes 5; a missing, unreadable or negative one
    // becomes 1.
    if (ownAppBegin >= 0 && ownAppEnd >= 0)
        edits.append(
            {ownAppBegin, ownAppEnd, application(now, qMax<qint64>(ownCount, 0) + 1, decl)});
    else if (appsClose >= 0)
        edits.append({appsClose, appsClose, application(now, 1, decl)});
    else if (metadataClose >= 0)
        edits.append({metadataClose, metadataClose,
                      QStringLiteral("<bookmark:applications%1>%2</bookmark:applications>")
                          .arg(decl, application(now, 1))});
    else if (infoClose >= 0)
        edits.append({infoClose, infoClose, metadata(now, declBoth)});
    else
        edits.append({bookmarkClose, bookmarkClose,
                      QStringLiteral("<info>%1</info>").arg(metadata(now, declBoth))});
    return applyEdits(text, edits).toUtf8();
}

bool addFolder(const QByteArray& path)
{
    return addFolder(path, QDateTime::currentDateTimeUtc());
}

bool addFolder(const QByteArray& path, const QDateTime& now)
{
    struct stat folder;
    if (!path.startsWith('/') || ::stat(path.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return false;
    const QString file = filePath();
    QDir().mkpath(QFileInfo(file).path());
    const QByteArray name = QFile::encodeName(file);
    // The lock is on the file itself; a writer that got it after another replaced the file holds
    // the old one, sees that, and starts again on the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A missing list is created empty so that there is a file to lock. O_CLOEXEC matters for
        // the lock: flock belongs to the open file description, so a program that inherited the
        // descriptor would keep the list locked after the close here.
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const auto fail = [fd] {
            ::close(fd);
            return false;
        };
        struct stat held;
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode))
            return fail();
        QDeadlineTimer deadline(2000);
        // Polled without blocking, so a writer that does not let go costs about 2 seconds instead
        // of a hang. Each attempt of the outer loop gets a new deadline.
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
                return fail();
            QThread::msleep(2);
        }
        struct stat current;
        // Say this thread waits on inode 10 while another writer renames inode 11 into place: the
        // lock then won is on 10, the name leads to 11, and going on would overwrite the other
        // writer's entry. The open descriptor keeps inode 10 from being reused, so equal numbers
        // do mean the same file.
        if (::stat(name.constData(), &current) != 0 || current.st_ino != held.st_ino ||
            current.st_dev != held.st_dev) {
            ::close(fd);
            continue;
        }
        QByteArray old;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return fail();
            if (n == 0)
                break;
            old.append(buffer, n);
        }
        const QByteArray updated =
            withBookmark(old, QDir::cleanPath(QString::fromLatin1(path)).toLatin1(), now);
        if (updated.isEmpty())
            return fail();
        // The temporary file sits beside the list, so the rename stays within one directory and
        // readers see either the old list or the new one, not a part.
        QByteArray temp = name + ".XXXXXX";
        const int out = ::mkostemp(temp.data(), O_CLOEXEC);
        if (out < 0)
            return fail();
        // mkostemp gives access to the owner only, so the list's permission bits are copied over
        // before the rename.
        bool ok = ::fchmod(out, held.st_mode & 07777) == 0;
        // write may take fewer bytes than asked, so the loop goes on from done; a result of 0
        // counts as failure, which keeps it from spinning for ever.
        for (qsizetype done = 0; ok && done < updated.size();) {
            const ssize_t n = ::write(out, updated.constData() + done, updated.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += n > 0 ? n : 0;
        }
        // The data must reach the disk before the rename, or a crash could leave the list's name
        // on an incomplete file.
        ok = ok && ::fsync(out) == 0;
        // close stands first so that it runs even after a failure, and its own error still
        // prevents the rename.
        ok = ::close(out) == 0 && ok;
        ok = ok && ::rename(temp.constData(), name.constData()) == 0;
        if (!ok)
            ::unlink(temp.constData());
        ::close(fd); // releases the lock, after the new file is in place
        return ok;
    }
    // Reached when the list was replaced or removed during each of the 100 attempts.
    return false;
}

} // namespace DesktopRecentFiles
