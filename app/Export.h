#pragma once

// `nerid --export FILE [--subfolders] [--folders] [--invisibles] [--search TEXT] FOLDER`:
// writes the scanned entries as CSV without a display.
namespace Export {

// Runs it: 0 on success, 1 when the folder cannot be read or the file cannot be written (the
// reason on stderr), 2 on a bad command line.
int run(int argc, char** argv);

} // namespace Export
