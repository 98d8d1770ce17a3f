#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QUrl>

namespace CommandLine {

QStringList process(const QCoreApplication& app)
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
    return openRequests(parser.positionalArguments(), QDir::currentPath());
}

QStringList openRequests(const QStringList& arguments, const QString& cwd)
{
    QStringList paths;
    const QDir base(cwd);
    for (const QString& argument : arguments) {
        if (argument.isEmpty())
            continue;
        QString path = argument;
        if (argument.startsWith(QLatin1String("file:"))) {
            const QUrl url(argument);
            if (url.isLocalFile())
                path = url.toLocalFile();
        }
        // Not canonical: a link to a folder keeps the name the user gave.
        paths.append(QDir::cleanPath(base.absoluteFilePath(path)));
    }
    return paths;
}

} // namespace CommandLine
