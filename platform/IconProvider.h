#pragma once

#include <QByteArray>
#include <QIcon>
#include <QString>

#include <cstdint>

// Icons for entries, made on the GUI thread the first time they are asked for and then kept, one
// per type. The type comes from the entry's name and mode alone: no file is opened or read. An
// entry is its path's exact bytes, its st_mode (0 when unknown) and whether it is a folder.
namespace IconProvider {

// The mime type name that chooses the icon: "inode/directory" for folders, "inode/fifo" and the
// like for special files, otherwise the type that the name's extension gives
// ("application/octet-stream" when none matches).
QString typeName(const QByteArray& path, std::uint32_t mode, bool folder);

// The icon of the entry's type; GUI thread only. Never null: a generic file or folder icon
// stands in where the icon theme has none.
QIcon icon(const QByteArray& path, std::uint32_t mode, bool folder);

} // namespace IconProvider
