#pragma once

// `nerid --export FILE [--subfolders] [--folders] [--invisibles] [--search TEXT] FOLDER`:
// writes the scanned entries as CSV without a display.
namespace Export {

// Whether the command line asks for an export.
bool isRequested(int argc, char** argv);
// Runs it: 0 on success (an unreadable folder included), 2 on a bad command line.
int run(int argc, char** argv);

} // namespace Export
