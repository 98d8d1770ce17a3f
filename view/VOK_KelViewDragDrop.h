#pragma once

#include "model/VOK_File.h"

#include <QByteArray>
#include <QList>

#include <memory>

class QMimeData;

// What the plot's drag and drop reads and writes, apart from the view itself.
namespace VOK_DragDrop {

// The local paths that a drag carries (file URLs in text/uri-list), in its order, as exact
// bytes. Web addresses and other URLs are left out.
QList<QByteArray> droppedPaths(const QMimeData* data);
// Whether a drag may be dropped on the plot: it carries at least one local path. A drag of web
// addresses only, or of contents only, is refused.
bool acceptsDrop(const QMimeData* data);

// The records whose selected flag is set, in list order.
VOK_FileList selectedRecords(const VOK_FileList& records);
// What a drag out (and Edit ▸ Copy) carries: the records' file URLs (text/uri-list, exact bytes)
// and their paths as plain text, separated by spaces, each quoted as a shell word when it holds
// anything but letters, digits and _@%+=:,./- (a terminal then sees file names, never a
// command). Null for no records.
std::unique_ptr<QMimeData> dragOutMimeData(const VOK_FileList& records);

} // namespace VOK_DragDrop
