#include "app/Export.h"
#include "app/Snapshot.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    // The display-less modes run before any GUI exists.
    if (Export::isRequested(argc, argv))
        return Export::run(argc, argv);
    if (Snapshot::isRequested(argc, argv))
        return Snapshot::run(argc, argv);

    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(900, 700);
    window.show();
    return app.exec();
}
