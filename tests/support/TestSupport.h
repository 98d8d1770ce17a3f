#pragma once

#include "model/VOK_File.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTest>

// Helpers shared by the test suites.
namespace NeridTest {

// Points XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR at a fresh temporary
// folder, so that a test never touches the user's own settings nor meets another Nerid. Call
// before anything reads the settings.
void isolateSettings();

// Creates a file (and its parent folders) below root with the given contents; returns its path.
QString makeFile(const QString& root, const QString& relative, const QByteArray& contents = {});
QString makeFolder(const QString& root, const QString& relative);
// A Unix socket bound at path (left behind when the descriptor closes); false when none could be.
bool makeSocket(const QByteArray& path);
// Sets access and modification times (seconds since 1970) of path itself, not following links.
void setTimes(const QString& path, double secondsSince1970);

// A record of its own whose path is path (its name follows the last '/').
VOK_FilePtr record(const QByteArray& path, bool selected = false, bool folder = false);

// Whether the process can drop to an unprivileged account (root) or already is one.
bool canTestPermissions();

// The drawn x and y of every record of a list, in list order.
QList<float> xs(const VOK_FileList& list);
QList<float> ys(const VOK_FileList& list);

// The worked example's table: records a, b, c of 0, 1000 and 2000 bytes on the size axis, in a
// plot 600 wide seen through a clip view 400 high. Columns flipX, flipY and the expected x and y
// of a, b, c; a row for each of the four flips.
void workedExampleRows();

} // namespace NeridTest

// QTEST_MAIN with the settings isolated first. Application is QApplication, QGuiApplication or
// QCoreApplication.
#define NERID_TEST_MAIN(TestObject, Application)                                                   \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        NeridTest::isolateSettings();                                                              \
        Application app(argc, argv);                                                               \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
