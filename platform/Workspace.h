#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

// The desktop's workspace: opening entries with their default applications. Main thread.
namespace Workspace {

// A file URL that names exactly these path bytes: "#", "%" and spaces stay part of the name, and
// a name that is not valid UTF-8 keeps its bytes (percent-encoded).
QUrl fileUrl(const QByteArray& pathBytes);
// The path bytes of a local file URL (the inverse of fileUrl); empty for any other URL.
QByteArray pathBytes(const QUrl& url);

// Why the entry must not go to an opener, as a phrase ("a named pipe"); empty when it may. Only
// regular files, folders and links to them may: an application handed a named pipe, a socket
// or a device blocks on it or reads it without end. The entry is examined now, following links;
// knownMode (the st_mode a scan saw, 0 when unknown) decides when it cannot be examined.
QString cannotOpenReason(const QByteArray& pathBytes, std::uint32_t knownMode = 0);

// Asks the desktop to open the entry: a folder is shown by the file manager, anything else goes
// to its default application. Never through a shell. False when the request could not be made
// or the entry must not be opened (cannotOpenReason); whether the application then manages to
// open the entry is not known.
bool openFile(const QByteArray& pathBytes, bool folder, std::uint32_t knownMode = 0);

// What openFile hands its request to. Tests replace it; an empty function restores the desktop's.
using Opener = std::function<bool(const QUrl& url, bool folder)>;
void setOpener(Opener opener);

// The desktop's own opener, as openFile uses it by default.
bool desktopOpen(const QUrl& url, bool folder);

// Starts finding out, in the background, whether the desktop's default application for folders is
// Nerid itself (then a folder is never handed to the default opener, which would start Nerid).
// Done once per run; the first folder handed to the default opener starts it too, and waits for
// the answer without blocking the event loop.
void startFolderHandlerQuery();
// The answer once it is known.
std::optional<bool> folderHandlerIsSelf();

// Asks the file manager to show the entries highlighted in their folders; where no file manager
// answers on the bus, the folders holding them are opened instead. False when nothing was asked.
bool showItems(const QList<QByteArray>& pathBytes);

// What showItems hands its request to. Tests replace it; an empty function restores the
// desktop's.
using Revealer = std::function<bool(const QList<QUrl>& urls)>;
void setRevealer(Revealer revealer);

} // namespace Workspace
