#include "Version.h"
#include "app/CommandLine.h"
#include "app/Export.h"
#include "app/Snapshot.h"
#include "app/Translations.h"
#include "app/VOK_DocumentController.h"
#include "document/VOK_NeridController.h"
#include "platform/NotificationCenter.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstance.h"
#include "platform/Workspace.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>

#include <cstdio>

int main(int argc, char** argv)
{
    // The command line is read before any application object exists: only the window session
    // connects to a display.
    const CommandLine::Request request = CommandLine::parse(argc, argv);
    switch (request.mode) {
    case CommandLine::Mode::Help: {
        QCoreApplication app(argc, argv);
        Translations::install();
        std::fputs(qPrintable(CommandLine::helpText(QStringLiteral("nerid"))), stdout);
        return CommandLine::Success;
    }
    case CommandLine::Mode::Version:
        std::printf("nerid %s\n", NERID_VERSION);
        return CommandLine::Success;
    case CommandLine::Mode::Export:
        return Export::run(argc, argv);
    case CommandLine::Mode::Snapshot:
        return Snapshot::run(argc, argv);
    case CommandLine::Mode::Window:
        break;
    }
    if (!request.error.isEmpty())
        return CommandLine::usageError(request.error);

    Q_INIT_RESOURCE(nerid);
    QApplication app(argc, argv);
    // Before any text is made: the menus and windows take the user's language.
    Translations::install();
    QApplication::setApplicationName(QStringLiteral("nerid"));
    QApplication::setApplicationDisplayName(QStringLiteral("Nerid"));
    QApplication::setApplicationVersion(QStringLiteral(NERID_VERSION));
    // The desktop finds the icon and name through the desktop entry of this id.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.nerid.Nerid"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.nerid.Nerid"),
                                                 QIcon(QStringLiteral(":/icons/nerid.png"))));
    // The controller quits when the last document closes, not when some panel is left.
    QApplication::setQuitOnLastWindowClosed(false);

    // QApplication has taken its own options out of argc and argv; the folders keep their exact
    // bytes from there, since QCoreApplication::arguments() has decoded them.
    const QList<QByteArray> folders = CommandLine::openRequestPaths(
        CommandLine::positionalArguments(argc, argv), QFile::encodeName(QDir::currentPath()));

    // Before any window: a process that hands its folders over shows none.
    SingleInstance instance;
    if (!request.newInstance && instance.start(folders) == SingleInstance::HandedOff)
        return CommandLine::Success;

    NotificationCenter::defaultCenter().installWindowNotifications();
    // In the background, so that the answer is there when a folder is first opened from the plot.
    Workspace::startFolderHandlerQuery();
    int result = 0;
    {
        VOK_DocumentController controller;
        QObject::connect(&instance, &SingleInstance::openRequested, &controller,
                         &VOK_DocumentController::openHandedOverPaths);
        QuitSignals quitSignals;
        QObject::connect(&quitSignals, &QuitSignals::quitRequested, &controller,
                         &VOK_DocumentController::quit);
        controller.newDocument();
        controller.openPaths(folders);
        result = QApplication::exec();
    }
    // The documents are gone and their loads cancelled; let the workers end before the statics.
    VOK_NeridController::waitForWorkers();
    return result;
}
