#pragma once

#include "model/VOK_File.h"

#include <QIcon>
#include <QString>

// Icons for entries, made on the GUI thread the first time they are asked for and then kept, one
// per type. The type comes from the entry's name and mode alone: no file is opened or read.
namespace IconProvider {

// The mime type name that chooses the icon: "inode/directory" for folders, "inode/fifo" and the
// like for special files, otherwise the type that the name's extension gives
// ("application/octet-stream" when none matches).
QString typeName(const VOK_FileIcon& entry);

// The icon of the entry's type; GUI thread only. Never null: a generic file or folder icon
// stands in where the icon theme has none.
QIcon icon(const VOK_FileIcon& entry);

} // namespace IconProvider
