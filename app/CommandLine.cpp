/*
 * Sorts the command line into a mode or an error, and turns folder arguments into absolute paths.
 * describe fills one parser description that parse and helpText share, so the options accepted and
 * the options listed stay the same. parse works on decoded text and takes no path from it. Folder
 * names go a separate way as raw bytes: positionalArguments picks them out and openRequestPaths
 * resolves them through absolutePath, with openRequests as its QString front.
 */
#include "app/CommandLine.h"

#include "platform/Workspace.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <cstdio>

namespace {

// The context has to equal the one in the QT_TRANSLATE_NOOP marks below, or the lookup finds
// nothing and the English source text comes back.
QString tr(const char* text)
{
    return QCoreApplication::translate("CommandLine", text);
}

// Bytes outside printable ASCII percent-encoded, so that none of a URL is decoded as text.
QByteArray asciiOnly(const QByteArray& url)
{
    QByteArray out;
    for (const char c : url) {
        // Where char is signed, a byte such as 0xe9 would be negative and not yield its two hex
        // digits.
        const auto b = static_cast<unsigned char>(c);
        // "%" passes through, so escapes already in the URL are not encoded twice; a space (0x20)
        // and DEL (0x7f) are encoded. Byte 0x0a gives the single digit "a", padded and raised to
        // %0A.
        if (b > 0x20 && b < 0x7f)
            out.append(c);
        else
            out.append('%').append(QByteArray::number(b, 16).rightJustified(2, '0').toUpper());
    }
    return out;
}

// Options of --export and --snapshot alike, and those of --snapshot alone.
const QStringList scanOptions{QStringLiteral("subfolders"), QStringLiteral("folders"),
                              QStringLiteral("invisibles"), QStringLiteral("search")};
// An option added to describe for --snapshot belongs here too: parse refuses only listed names in
// a window session, so an unlisted one would be ignored there without a word.
const QStringList snapshotOptions{QStringLiteral("size"),       QStringLiteral("scale"),
                                  QStringLiteral("x-axis"),     QStringLiteral("dot-size"),
                                  QStringLiteral("label-size"), QStringLiteral("height-zoom"),
                                  QStringLiteral("scroll"),     QStringLiteral("colours")};

void describe(QCommandLineParser& parser)
{
    // "-platform xcb" and the other options of Qt's windows read as the long options they are.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The macro only marks the text for the translation tools and yields it unchanged; tr looks it
    // up when the description is set.
    static const char* const summary = QT_TRANSLATE_NOOP(
        "CommandLine",
        "Shows the entries of folders as scatter plots, one window per folder. Folders\n"
        "given while Nerid runs open in the running instance.\n\n"
        "Without a display:\n"
        "  nerid --export FILE [--subfolders] [--folders] [--invisibles] [--search TEXT] "
        "FOLDER\n"
        "    writes the folder's entries as CSV (FILE - is standard output).\n"
        "  nerid --snapshot FILE.png [--size WxH] [--scale F] [--x-axis created|changed|size]\n"
        "        [--dot-size uniform|size] [--label-size PT] [--height-zoom F]\n"
        "        [--scroll top|bottom|FRACTION] [--colours classic|system|high-contrast]\n"
        "        [--subfolders] [--folders] [--invisibles] [--search TEXT] FOLDER\n"
        "    draws the folder's plot into a PNG.");
    parser.setApplicationDescription(tr(summary));
    // An empty value name makes a plain switch. With a name, the parser takes the text after "="
    // or else the next argument, even one that starts with a dash.
    const auto add = [&](const QStringList& names, const char* description,
                         const QString& value = {}) {
        parser.addOption(QCommandLineOption(names, tr(description), value));
    };
    // Since single-dash words are long options, -help equals --help, and -hv is one unknown name,
    // not -h with -v.
    add({QStringLiteral("h"), QStringLiteral("help")},
        QT_TRANSLATE_NOOP("CommandLine", "Shows this help and exits."));
    add({QStringLiteral("v"), QStringLiteral("version")},
        QT_TRANSLATE_NOOP("CommandLine", "Shows the version and exits."));
    add({QStringLiteral("new-instance")},
        QT_TRANSLATE_NOOP("CommandLine",
                          "Opens the folders in a process of their own, not in the running one."));
    add({QStringLiteral("export")},
        QT_TRANSLATE_NOOP("CommandLine", "Writes the folder's entries as CSV to FILE and exits."),
        QStringLiteral("FILE"));
    add({QStringLiteral("snapshot")},
        QT_TRANSLATE_NOOP("CommandLine", "Draws the folder's plot into a PNG file and exits."),
        QStringLiteral("FILE.png"));
    add({QStringLiteral("subfolders")},
        QT_TRANSLATE_NOOP("CommandLine", "Export, snapshot: lists the contents of subfolders."));
    add({QStringLiteral("folders")},
        QT_TRANSLATE_NOOP("CommandLine", "Export, snapshot: lists folders themselves."));
    add({QStringLiteral("invisibles")},
        QT_TRANSLATE_NOOP("CommandLine", "Export, snapshot: lists invisible entries."));
    add({QStringLiteral("search")},
        QT_TRANSLATE_NOOP("CommandLine",
                          "Export, snapshot: only names that hold the terms of TEXT."),
        QStringLiteral("TEXT"));
    add({QStringLiteral("size")},
        QT_TRANSLATE_NOOP("CommandLine", "Snapshot: W x H points (1000x700 unless given)."),
        QStringLiteral("WxH"));
    add({QStringLiteral("scale")},
        QT_TRANSLATE_NOOP("CommandLine",
                          "Snapshot: device pixels a point, 0.5 to 4 (1 unless given)."),
        QStringLiteral("F"));
    add({QStringLiteral("x-axis")},
        QT_TRANSLATE_NOOP("CommandLine", "Snapshot: created, changed or size across."),
        QStringLiteral("AXIS"));
    add({QStringLiteral("dot-size")},
        QT_TRANSLATE_NOOP("CommandLine", "Snapshot: uniform dots, or dots by size."),
        QStringLiteral("KIND"));
    add({QStringLiteral("label-size")},
        QT_TRANSLATE_NOOP("CommandLine",
                          "Snapshot: highlighted label size, 1 to 200 (12 unless given)."),
        QStringLiteral("PT"));
    add({QStringLiteral("height-zoom")},
        QT_TRANSLATE_NOOP("CommandLine", "Snapshot: height zoom, 0.1 to 4 (1 unless given)."),
        QStringLiteral("F"));
    add({QStringLiteral("scroll")},
        QT_TRANSLATE_NOOP(
            "CommandLine",
            "Snapshot: top, bottom, or a fraction of the way down from 0 (top) to 1 (bottom)."),
        QStringLiteral("WHERE"));
    add({QStringLiteral("colours")},
        QT_TRANSLATE_NOOP("CommandLine",
                          "Snapshot: classic (white paper, unless given), system (the desktop's "
                          "colours) or high-contrast."),
        QStringLiteral("SCHEME"));
    // What QApplication takes out of the arguments before a window session reads them.
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
          "qwindowicon", "qwindowtitle", "session", "display", "style", "stylesheet"}) {
        // Declared so that parse does not refuse them as unknown. The value name ties the next
        // word to the option: xcb in "-platform xcb".
        QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    // These take no value: with a value name, "-reverse --new-instance" would swallow
    // --new-instance.
    for (const char* name : {"reverse", "widgetcount"}) {
        QCommandLineOption qt(QString::fromLatin1(name));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    // This feeds the help text only; the parser itself accepts any number of folders, or none.
    parser.addPositionalArgument(
        QStringLiteral("FOLDER"),
        tr(QT_TRANSLATE_NOOP("CommandLine", "Folders to show, each in a window of its own.")),
        QStringLiteral("[FOLDER...]"));
}

} // namespace

namespace CommandLine {

// The first case that applies decides. Whenever error is set, mode is still Window, so a caller
// has to look at error before mode.
Request parse(int argc, const char* const* argv)
{
    // The program name stays in as the first entry, because the parser skips that one. Decoding
    // may lose bytes that are not valid in the locale.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    describe(parser);
    // parse only records errors, where process would print them and end the program. Its result is
    // checked further down, so that "--help --nonsense" still shows the help.
    const bool parsed = parser.parse(arguments);
    Request request;
    if (parser.isSet(QStringLiteral("help"))) {
        request.mode = Mode::Help;
        return request;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        request.mode = Mode::Version;
        return request;
    }
    const bool exporting = parser.isSet(QStringLiteral("export"));
    const bool snapshot = parser.isSet(QStringLiteral("snapshot"));
    if (exporting && snapshot) {
        request.error = tr("--export and --snapshot cannot be used together");
        return request;
    }
    if (exporting || snapshot) {
        // The mode reads its arguments again as bytes and says what it expects of them.
        request.mode = exporting ? Mode::Export : Mode::Snapshot;
        return request;
    }
    // Only a window session gets this far; a faulty --export or --snapshot line has already
    // returned with its mode set.
    if (!parsed) {
        // Joined into one line, since usageError prints it between a prefix and a closing hint.
        request.error = parser.errorText().replace(QLatin1Char('\n'), QStringLiteral("; "));
        return request;
    }
    request.newInstance = parser.isSet(QStringLiteral("new-instance"));
    // The first option found in list order is named: with both --size and --search given, the
    // message is about --search.
    for (const QString& name : scanOptions + snapshotOptions) {
        if (!parser.isSet(name))
            continue;
        request.error = snapshotOptions.contains(name)
                            ? tr("--%1 is an option of --snapshot").arg(name)
                            : tr("--%1 is an option of --export and --snapshot").arg(name);
        return request;
    }
    return request;
}

QString helpText(const QString& programName)
{
    QCommandLineParser parser;
    describe(parser);
    QString text = parser.helpText();
    // The parser names the program as it was started; the manual page's name reads better.
    // Found by that name on the first line, whatever language "Usage:" is in.
    const QString started = QCoreApplication::arguments().value(0);
    // An empty name would be found at 0, and programName would then be inserted before the text.
    // Without an application object, arguments() is empty and so is started.
    const qsizetype at = started.isEmpty() ? -1 : text.indexOf(started);
    // A match after the first line is left alone, since it would be in the description. "Usage:
    // /usr/bin/nerid [options]" matches at 7 and becomes "Usage: nerid [options]" for the name
    // "nerid".
    if (!programName.isEmpty() && at >= 0 && at < text.indexOf(QLatin1Char('\n')))
        text.replace(at, started.size(), programName);
    // The numbers are part of the translated text, so a change to Status has to be repeated here.
    return text + tr("\nExit status:\n"
                     "  0  success; or the folders were handed to the running instance\n"
                     "  1  --export or --snapshot: the folder could not be read, or the file\n"
                     "     could not be written\n"
                     "  2  the command line is not understood\n");
}

int usageError(const QString& error)
{
    // error is an argument and not the format, because it can hold the user's own text, percent
    // signs included.
    std::fprintf(stderr, "nerid: %s (nerid --help lists the options)\n", qPrintable(error));
    return BadUsage;
}

// Expects the arguments after QApplication has removed its own: in "-platform xcb" the word xcb
// would count as a folder.
QList<QByteArray> positionalArguments(int argc, const char* const* argv)
{
    QList<QByteArray> arguments;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        // Only the first "--" is dropped; a second one is kept as a name. The size test lets "-"
        // through, and also an empty argument, which openRequestPaths drops later. "-x - a -- -b"
        // gives "-", "a" and "-b".
        if (options && argument == "--")
            options = false;
        else if (!options || argument.size() < 2 || !argument.startsWith('-'))
            arguments.append(argument);
    }
    return arguments;
}

QStringList openRequests(const QStringList& arguments, const QString& cwd)
{
    QList<QByteArray> bytes;
    for (const QString& argument : arguments)
        bytes.append(QFile::encodeName(argument));
    QStringList paths;
    // Order and duplicates are kept, but dropped empty arguments can make the result shorter than
    // the input.
    for (const QByteArray& path : openRequestPaths(bytes, QFile::encodeName(cwd)))
        paths.append(QFile::decodeName(path));
    return paths;
}

QList<QByteArray> openRequestPaths(const QList<QByteArray>& arguments, const QByteArray& cwd)
{
    QList<QByteArray> paths;
    for (const QByteArray& argument : arguments) {
        // An empty argument would otherwise resolve to cwd itself.
        if (argument.isEmpty())
            continue;
        QByteArray path = argument;
        if (argument.startsWith("file:")) {
            // A lone 0xe9 is not valid UTF-8; as %E9 it survives in the URL. If the URL is not a
            // local file, the argument stays as given and counts as a name relative to cwd.
            const QUrl url = QUrl::fromEncoded(asciiOnly(argument));
            if (url.isLocalFile())
                path = Workspace::pathBytes(url);
        }
        // Not canonical: a link to a folder keeps the name the user gave.
        paths.append(absolutePath(path, cwd));
    }
    return paths;
}

QByteArray absolutePath(const QByteArray& path, const QByteArray& cwd)
{
    // Latin-1 maps every byte to one character and back, so the path is cleaned byte for byte.
    const QDir base(QString::fromLatin1(cwd));
    // An absolute path ignores cwd. Cleaning works on the text alone and never asks the disk:
    // "../b/./c" in /home/a becomes /home/b/c. Only the ASCII characters "/" and "." matter to it,
    // so a UTF-8 "é" (C3 A9) passes as two characters and comes back as the same two bytes.
    return QDir::cleanPath(base.absoluteFilePath(QString::fromLatin1(path))).toLatin1();
}

} // namespace CommandLine
