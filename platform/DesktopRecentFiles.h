#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The desktop's list of recently used files, $XDG_DATA_HOME/recently-used.xbel, shared with the
// file chooser and the file manager (freedesktop desktop bookmarks). Only Nerid's own bookmark is
// rewritten; every other byte of the file stays as it was. Writers take an exclusive lock on the
// file and replace it atomically, so concurrent writers (threads or processes) lose nothing.
// Any thread.
namespace DesktopRecentFiles {

// Where the list is kept.
QString filePath();

// Adds the folder path (absolute bytes as the file system has them) as a bookmark for the
// application "nerid" with the exec line "nerid %u", or refreshes its times and count. Returns
// false, leaving the file as it was, when path is not a folder or the file cannot be read as a
// bookmark list or not written.
bool addFolder(const QByteArray& path);

// The same with a given time (for tests).
bool addFolder(const QByteArray& path, const QDateTime& now);

// The text of a file with the bookmark for the folder path added or refreshed; empty when the
// text is not a bookmark list. Pure, for tests.
QByteArray withBookmark(const QByteArray& text, const QByteArray& path, const QDateTime& now);

} // namespace DesktopRecentFiles
