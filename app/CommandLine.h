#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The command line of every mode: `nerid [--new-instance] [FOLDER...]` opens windows; --export
// and --snapshot write a folder's entries or plot and exit; --help and --version print and exit.
// One parser describes them all, and it needs no application object, so that the modes that
// need no display never connect to one.
namespace CommandLine {

enum class Mode
{
    Window,
    Help,
    Version,
    Export,
    Snapshot,
};

// Exit statuses of the program, as --help and the manual page list them.
enum Status
{
    Success = 0,  // also: the folders were handed to the running instance
    Failure = 1,  // --export or --snapshot: the folder could not be read or the file written
    BadUsage = 2, // the command line is not understood
};

struct Request
{
    Mode mode = Mode::Window;
    bool newInstance = false; // the window session keeps its folders, even with one running
    // Why the command line is not understood; empty when it is. A mode's own options are
    // checked by that mode (Export::run, Snapshot::run), which says what it expects.
    QString error;
};

// Reads main's arguments. --help and --version win over everything else (`--export - --help`
// is a request for help).
Request parse(int argc, const char* const* argv);

// The text of --help: every mode with its options, and the exit statuses.
QString helpText(const QString& programName);

// Prints "nerid: ERROR" and where to look on stderr; returns BadUsage.
int usageError(const QString& error);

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
