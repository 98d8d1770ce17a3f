#include "app/CommandLine.h"

#include "platform/Workspace.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

namespace {

// Bytes outside printable ASCII percent-encoded, so that none of a URL is decoded as text.
QByteArray asciiOnly(const QByteArray& url)
{
    QByteArray out;
    for (const char c : url) {
        const auto b = static_cast<unsigned char>(c);
        if (b > 0x20 && b < 0x7f)
            out.append(c);
        else
            out.append('%').append(QByteArray::number(b, 16).rightJustified(2, '0').toUpper());
    }
    return out;
}

} // namespace

namespace CommandLine {

QList<QByteArray> process(const QCoreApplication& app, int argc, const char* const* argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine",
        "Shows the entries of folders as scatter plots, one window per folder.\n\n"
        "Without a display: nerid --export FILE [--subfolders] [--folders] [--invisibles]\n"
        "[--search TEXT] FOLDER writes a folder's entries as CSV (- for standard output)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("folders"),
        QCoreApplication::translate("CommandLine", "Folders to show, each in a window."),
        QStringLiteral("[FOLDER...]"));
    parser.process(app);
    return openRequestPaths(positionalArguments(argc, argv),
                            QFile::encodeName(QDir::currentPath()));
}

QList<QByteArray> positionalArguments(int argc, const char* const* argv)
{
    QList<QByteArray> arguments;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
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
    for (const QByteArray& path : openRequestPaths(bytes, QFile::encodeName(cwd)))
        paths.append(QFile::decodeName(path));
    return paths;
}

QList<QByteArray> openRequestPaths(const QList<QByteArray>& arguments, const QByteArray& cwd)
{
    QList<QByteArray> paths;
    for (const QByteArray& argument : arguments) {
        if (argument.isEmpty())
            continue;
        QByteArray path = argument;
        if (argument.startsWith("file:")) {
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
    return QDir::cleanPath(base.absoluteFilePath(QString::fromLatin1(path))).toLatin1();
}

} // namespace CommandLine
