/*
 * Turns a command line into one PNG of a folder's plot and an exit status. The arguments are
 * parsed into a plain struct first, so a bad command line ends before a Qt application exists. The
 * folder is then scanned, the entries go to a document, and the document sets up a plot view
 * inside a scroll view that is laid out without appearing on a screen. The order counts: entries
 * and options are set before the view is attached, and the scroll position is fixed before the
 * plot is painted.
 */
#include "app/Snapshot.h"

#include "document/VOK_NeridController.h"
#include "model/VOK_DataRepresentation.h"
#include "platform/UserDefaults.h"
#include "view/VOK_Globals.h"
#include "view/VOK_KelView.h"
#include "view/VOK_PlotColours.h"
#include "view/VOK_ScrollView.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The initial values are what an absent option means; parse overwrites only what the command line
// names.
struct Options
{
    QString output;
    int width = 1000;
    int height = 700;
    double scale = 1.0;
    // 0 created, 1 changed, 2 size; handed on unchanged as the document's x value index.
    int xAxis = 0;
    // 0 uniform, 1 size.
    int dotSize = 0;
    float labelSize = 12.0f; // the highlighted label size
    float heightZoom = 1.0f; // fontFactor
    double scrollDown = 0.0; // of the scrollable range: 0 the top, 1 the bottom
    VOK_ColourScheme colours = VOK_ColourScheme::Classic;
    VOK_ScanOptions scan;
    QString search; // null: no name filter
    QString folder;
};

// Returns the status for a bad command line, so that parse can print the reason and leave in one
// statement.
int usage(const char* why)
{
    std::fprintf(stderr,
                 "nerid: %s\n"
                 "usage: nerid --snapshot FILE.png [--size WxH] [--scale F]"
                 " [--x-axis created|changed|size] [--dot-size uniform|size]"
                 " [--label-size PT] [--height-zoom F] [--scroll top|bottom|FRACTION]"
                 " [--colours classic|system|high-contrast] [--subfolders] [--folders] "
                 "[--invisibles] [--search TEXT] FOLDER\n",
                 why);
    return 2;
}

// Sets w and h only when both are in range. The trailing %c catches leftovers: "800x600" fills two
// fields and passes, "800x600px" fills three and "800" one, so both are refused.
bool parseSize(const char* text, int& w, int& h)
{
    int a = 0, b = 0;
    char extra = 0;
    if (std::sscanf(text, "%dx%d%c", &a, &b, &extra) != 2)
        return false;
    // Large enough for any screen, small enough for one image.
    if (a < 1 || b < 1 || a > 16384 || b > 16384)
        return false;
    w = a;
    h = b;
    return true;
}

// A whole number or a decimal within [low, high].
bool parseNumber(const char* text, double low, double high, double& value)
{
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // Refuses text without a number and text with anything after it. The range test is negated as
    // a whole so that NaN, which strtod reads from "nan" and which compares false with everything,
    // is refused too.
    if (end == text || *end || !(v >= low && v <= high))
        return false;
    value = v;
    return true;
}

// 0 when parsed; otherwise the exit status.
int parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // A value option matches only when another argument follows. A trailing "--size" therefore
        // falls through to the "unknown or incomplete option" branch.
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(a, "--snapshot") == 0 && hasValue) {
            o.output = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(a, "--size") == 0 && hasValue) {
            if (!parseSize(argv[++i], o.width, o.height))
                return usage("--size takes WxH, each from 1 to 16384");
        } else if (std::strcmp(a, "--scale") == 0 && hasValue) {
            // Text without a number needs no test of its own here: strtod gives 0 for it, which is
            // below 0.5.
            char* end = nullptr;
            o.scale = std::strtod(argv[++i], &end);
            if (*end || !(o.scale >= 0.5 && o.scale <= 4.0))
                return usage("--scale takes a factor from 0.5 to 4");
        } else if (std::strcmp(a, "--x-axis") == 0 && hasValue) {
            const QByteArray v = argv[++i];
            // -1 stands for a word that is not known and never leaves parse.
            o.xAxis = v == "created" ? 0 : v == "changed" ? 1 : v == "size" ? 2 : -1;
            if (o.xAxis < 0)
                return usage("--x-axis takes created, changed or size");
        } else if (std::strcmp(a, "--dot-size") == 0 && hasValue) {
            const QByteArray v = argv[++i];
            o.dotSize = v == "uniform" ? 0 : v == "size" ? 1 : -1;
            if (o.dotSize < 0)
                return usage("--dot-size takes uniform or size");
        } else if (std::strcmp(a, "--label-size") == 0 && hasValue) {
            double v = 0;
            if (!parseNumber(argv[++i], 1.0, 200.0, v))
                return usage("--label-size takes a size from 1 to 200");
            o.labelSize = float(v);
        } else if (std::strcmp(a, "--height-zoom") == 0 && hasValue) {
            double v = 0;
            if (!parseNumber(argv[++i], 0.1, 4.0, v))
                return usage("--height-zoom takes a factor from 0.1 to 4");
            o.heightZoom = float(v);
        } else if (std::strcmp(a, "--scroll") == 0 && hasValue) {
            const char* v = argv[++i];
            if (std::strcmp(v, "top") == 0)
                o.scrollDown = 0.0;
            else if (std::strcmp(v, "bottom") == 0)
                o.scrollDown = 1.0;
            else if (!parseNumber(v, 0.0, 1.0, o.scrollDown))
                return usage("--scroll takes top, bottom or a fraction from 0 to 1");
        } else if (std::strcmp(a, "--colours") == 0 && hasValue) {
            const std::optional<VOK_ColourScheme> scheme =
                VOK_colourSchemeFromName(QString::fromLocal8Bit(argv[++i]));
            if (!scheme)
                return usage("--colours takes classic, system or high-contrast");
            o.colours = *scheme;
        } else if (std::strcmp(a, "--subfolders") == 0) {
            o.scan.subdirectories = true;
        } else if (std::strcmp(a, "--folders") == 0) {
            o.scan.folders = true;
        } else if (std::strcmp(a, "--invisibles") == 0) {
            o.scan.invisibles = true;
        } else if (std::strcmp(a, "--search") == 0 && hasValue) {
            o.search = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(a, "--") == 0 && i + 2 == argc) {
            // "--" has to be the last argument but one. What follows it is the folder even when
            // its name begins with two dashes.
            o.folder = QString::fromLocal8Bit(argv[++i]);
        } else if (a[0] == '-' && a[1] == '-') {
            // Only two leading dashes make an option, so a folder called "-a" is still accepted
            // below.
            return usage("unknown or incomplete option");
        } else if (o.folder.isNull()) {
            o.folder = QString::fromLocal8Bit(a);
        } else {
            return usage("one folder only");
        }
    }
    if (o.output.isEmpty())
        return usage("--snapshot needs a file name");
    if (o.folder.isEmpty())
        return usage("no folder given");
    return 0;
}

} // namespace

int Snapshot::run(int argc, char** argv)
{
    Options o;
    if (const int status = parse(argc, argv, o))
        return status;

    // A snapshot never needs a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt is shown the program name alone and so never looks at the snapshot's own options.
    // QApplication keeps references to both variables, which must live as long as app does.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);

    VOK_DataRepresentation scanner;
    const QString folder = QFileInfo(o.folder).absoluteFilePath();
    scanner.adopt(VOK_DataRepresentation::scan(folder, o.scan));
    const VOK_ScanResult& scanned = scanner.lastResult();
    // Only an unreadable folder ends the run here; the problems listed below are reported and the
    // plot is drawn all the same.
    if (!scanned.folderReadable) {
        std::fprintf(stderr, "nerid: cannot read %s: %s\n", QFile::encodeName(folder).constData(),
                     std::strerror(scanned.folderError));
        return 1;
    }
    // In the words the window uses.
    for (const QString& problem : VOK_DataRepresentation::readProblems(scanned))
        std::fprintf(stderr, "nerid: %s: %s\n", QFile::encodeName(folder).constData(),
                     problem.toLocal8Bit().constData());

    VOK_NeridController document; // reads the defaults
    if (const QString problem = UserDefaults::takeProblem(); !problem.isEmpty())
        std::fprintf(stderr, "nerid: %s\n", problem.toLocal8Bit().constData());
    document.objects() =
        o.search.isNull() ? scanner.fileArray() : scanner.fileArrayByNameFilter(o.search, false);
    // Set after the document has read the defaults, so that the command line wins over them.
    document.setXValueIndex(o.xAxis);
    document.setSValueIndex(o.dotSize);
    // Set for this run only: a snapshot writes no defaults.
    VOK_highlightFontSize = o.labelSize;
    VOK_plotColourScheme = o.colours;
    document.setFontFactor(o.heightZoom);

    // The plot at W × H: the scroll view's viewport is the visible region, the plot scrolled to
    // its top and the pointer outside.
    VOK_ScrollView scrollView;
    // A vertical bar would take its width from the viewport, and the plot would be narrower than
    // W.
    scrollView.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* view = new VOK_KelView;
    scrollView.setWidget(view);
    // With this attribute show() lays the widgets out without putting a window on a screen.
    scrollView.setAttribute(Qt::WA_DontShowOnScreen);
    scrollView.resize(o.width, o.height);
    scrollView.show();
    QApplication::processEvents();
    document.setPlotView(view, &scrollView);
    document.setDrawingParameters();
    // Lets pending layout and resize events run before the frame height is read below.
    QApplication::processEvents();
    // The lower edge of the visible region, from the top (frame height − clip) down to 0.
    const double range = std::max(0.0, double(view->frameHeight()) - double(view->clipHeight()));
    // With a frame of 3000 and a clip of 700 the range is 2300: a fraction of 0 gives y = 2300
    // (the top), 0.25 gives 1725 and 1 gives 0 (the bottom). A plot that fits has range 0.
    view->scrollPoint(view->constrainScrollPoint(QPointF(0.0, range * (1.0 - o.scrollDown))));
    view->setMouseOverKEL(false);

    // Rounded up so that a part of a pixel at the edge is kept: 1001 × 701 at 1.5 makes 1502 ×
    // 1052. The device pixel ratio then lets the painter work in points.
    QImage image(int(std::ceil(o.width * o.scale)), int(std::ceil(o.height * o.scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(o.scale);
    image.fill(view->colours().paper);
    {
        // The block ends the painter before the image is saved.
        QPainter painter(&image);
        // The view's position in the viewport is negative once scrolled, so this moves the visible
        // part to the image's corner: at (0, -300) the plot's row 300 becomes the top row.
        painter.translate(view->pos());
        view->drawPlot(painter);
    }
    // The scroll view is declared after the document and goes first on return, so the document
    // gives up its pointers here.
    document.setPlotView(nullptr, nullptr);
    if (!image.save(o.output, "PNG")) {
        std::fprintf(stderr, "nerid: cannot write %s\n", qPrintable(o.output));
        return 1;
    }
    return 0;
}
