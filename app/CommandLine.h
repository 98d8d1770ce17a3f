#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

// The command line of a window session: `nerid [FOLDER...]`, with --help and --version.
namespace CommandLine {

// Parses the application's arguments; --help, --version and a bad option print and exit.
// Returns the folders as absolute paths, in order.
QStringList process(const QCoreApplication& app);

// The open requests for arguments given relative to cwd: absolute and cleaned; file: URLs
// become their local paths; empty arguments are dropped.
QStringList openRequests(const QStringList& arguments, const QString& cwd);

} // namespace CommandLine
