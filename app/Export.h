#pragma once

// `nerid --export FILE [--subfolders] [--folders] [--invisibles] [--search TEXT] FOLDER`:
// writes the scanned entries as CSV without a display.
#include "model/VOK_File.h"

#include <QByteArray>

namespace Export {

// The text an export writes for a date (seconds since 1970), in the local time zone as it is
// set now: ISO 8601 with the zone's offset, or in UTC with "Z" where that offset is not a
// whole number of minutes. Empty for an absent (NaN) date.
QByteArray dateText(double secondsSince1970);

// Writes files, in their order, to the file at path as the command line writes its CSV (File >
// Export List… writes what a window shows); 0 when written, else the errno of the failure.
int writeList(const QByteArray& path, const VOK_FileList& files);

// Runs it: 0 on success, 1 when the folder cannot be read or the file cannot be written (the
// reason on stderr), 2 on a bad command line.
int run(int argc, char** argv);

} // namespace Export
