#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QCoreApplication;

// The command line of a window session: `nerid [FOLDER...]`, with --help and --version.
namespace CommandLine {

// Parses the application's arguments; --help, --version and a bad option print and exit.
// Returns the folders as absolute paths, in order. argc and argv are what the application left
// of main's (its own options taken out): the folders keep their exact bytes from there, since
// QCoreApplication::arguments() has decoded them.
QList<QByteArray> process(const QCoreApplication& app, int argc, const char* const* argv);

// The arguments that are not options, as bytes: those not starting with "-" ("-" itself is
// one) and everything after "--". No option of the window session takes a value.
QList<QByteArray> positionalArguments(int argc, const char* const* argv);

// The open requests for arguments given relative to cwd: absolute and cleaned; file: URLs
// become their local paths; empty arguments are dropped.
QStringList openRequests(const QStringList& arguments, const QString& cwd);
// The same on the exact bytes.
QList<QByteArray> openRequestPaths(const QList<QByteArray>& arguments, const QByteArray& cwd);
// path made absolute against cwd and cleaned, byte for byte.
QByteArray absolutePath(const QByteArray& path, const QByteArray& cwd);

} // namespace CommandLine
