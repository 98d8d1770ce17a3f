#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

// The desktop's workspace: opening entries with their default applications. Main thread.
namespace Workspace {

// A file URL that names exactly these path bytes: "#", "%" and spaces stay part of the name, and
// a name that is not valid UTF-8 keeps its bytes (percent-encoded).
QUrl fileUrl(const QByteArray& pathBytes);
// The path bytes of a local file URL (the inverse of fileUrl); empty for any other URL.
QByteArray pathBytes(const QUrl& url);

// Asks the desktop to open the entry: a folder is shown by the file manager, anything else goes
// to its default application. Never through a shell. False when the request could not be made;
// whether the application then manages to open the entry is not known.
bool openFile(const QByteArray& pathBytes, bool folder);

// What openFile hands its request to. Tests replace it; an empty function restores the desktop's.
using Opener = std::function<bool(const QUrl& url, bool folder)>;
void setOpener(Opener opener);

// The desktop's own opener, as openFile uses it by default.
bool desktopOpen(const QUrl& url, bool folder);

// Asks the file manager to show the entries highlighted in their folders; where no file manager
// answers on the bus, the folders holding them are opened instead. False when nothing was asked.
bool showItems(const QList<QByteArray>& pathBytes);

// What showItems hands its request to. Tests replace it; an empty function restores the
// desktop's.
using Revealer = std::function<bool(const QList<QUrl>& urls)>;
void setRevealer(Revealer revealer);

} // namespace Workspace
