#pragma once

// `nerid --export FILE [--subfolders] [--folders] [--invisibles] [--search TEXT] FOLDER`:
// writes the scanned entries as CSV without a display.
#include <QByteArray>

namespace Export {

// The text an export writes for a date (seconds since 1970), in the local time zone as it is
// set now: ISO 8601 with the zone's offset, or in UTC with "Z" where that offset is not a
// whole number of minutes. Empty for an absent (NaN) date.
QByteArray dateText(double secondsSince1970);

// Runs it: 0 on success, 1 when the folder cannot be read or the file cannot be written (the
// reason on stderr), 2 on a bad command line.
int run(int argc, char** argv);

} // namespace Export
