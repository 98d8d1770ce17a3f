#include "Version.h"
#include "app/CommandLine.h"
#include "app/Export.h"
#include "app/Snapshot.h"
#include "app/VOK_DocumentController.h"
#include "document/VOK_NeridController.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    // The display-less modes run before any GUI exists.
    if (Export::isRequested(argc, argv))
        return Export::run(argc, argv);
    if (Snapshot::isRequested(argc, argv))
        return Snapshot::run(argc, argv);

    Q_INIT_RESOURCE(nerid);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("nerid"));
    QApplication::setApplicationDisplayName(QStringLiteral("Nerid"));
    QApplication::setApplicationVersion(QStringLiteral(NERID_VERSION));
    // The desktop finds the icon and name through the desktop entry of this id.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.nerid.Nerid"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.nerid.Nerid"),
                                                 QIcon(QStringLiteral(":/icons/nerid.png"))));
    // The controller quits when the last document closes, not when some panel is left.
    QApplication::setQuitOnLastWindowClosed(false);

    const QList<QByteArray> folders = CommandLine::process(app, argc, argv);

    NotificationCenter::defaultCenter().installWindowNotifications();
    int result = 0;
    {
        VOK_DocumentController controller;
        controller.newDocument();
        controller.openPaths(folders);
        result = QApplication::exec();
    }
    // The documents are gone and their loads cancelled; let the workers end before the statics.
    VOK_NeridController::waitForWorkers();
    return result;
}
