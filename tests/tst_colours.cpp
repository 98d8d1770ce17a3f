/*
 * Checks the plot's colour schemes at three levels: the contrast arithmetic and colour sets by
 * themselves, the pixels a real view draws, and the choice made in the preferences window together
 * with its saved text. The scheme is a global, VOK_plotColourScheme, and its change is announced
 * by a notification, so the tests set it through useScheme, which does both. The application
 * palette is shared in the same way, and init and cleanup put both back around each test. A test
 * with a _data companion runs once for each row of its table.
 */
#include "app/VOK_PreferenceController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "tests/PlotFixture.h"
#include "tests/support/TestSupport.h"
#include "view/VOK_PlotColours.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPalette>
#include <QRadioButton>
#include <QTest>

// The test tables carry the scheme as a metatype, in addColumn and again in QFETCH. The macro
// specialises a Qt template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(VOK_ColourScheme)

namespace {

// Base, Text and Highlight come back in the tests as literal numbers: the system scheme's paper,
// nearest label and selected label. Change them here and there together.
QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(49, 54, 59));
    dark.setColor(QPalette::WindowText, QColor(239, 240, 241));
    dark.setColor(QPalette::Base, QColor(35, 38, 41));
    dark.setColor(QPalette::Text, QColor(239, 240, 241));
    dark.setColor(QPalette::Highlight, QColor(61, 174, 233));
    dark.setColor(QPalette::HighlightedText, QColor(252, 252, 252));
    return dark;
}

// Sets the scheme every plot shows, as Preferences does.
void useScheme(VOK_ColourScheme scheme)
{
    VOK_plotColourScheme = scheme;
    // Posted after the assignment, so that an observer which reads the global finds the new
    // scheme.
    NotificationCenter::defaultCenter().post(VOK_plotColoursDidChange);
}

// How many pixels of the rows y0..y1 and columns x0..x1 are colour, within 3 a channel.
int pixelsOf(const QImage& image, const QColor& colour, int x0, int x1, int y0, int y1)
{
    int n = 0;
    // Both ranges include their ends and are cut to the image: with a height of 300, y1 = 310
    // stops at row 299. A range wholly outside the image counts 0.
    for (int y = std::max(0, y0); y <= std::min(image.height() - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(image.width() - 1, x1); ++x) {
            const QRgb p = image.pixel(x, y);
            // The condition adds 0 or 1. For a channel of 170, a pixel value of 173 still matches
            // and 174 does not.
            n += std::abs(qRed(p) - colour.red()) <= 3 &&
                 std::abs(qGreen(p) - colour.green()) <= 3 &&
                 std::abs(qBlue(p) - colour.blue()) <= 3;
        }
    return n;
}

// Renders the view into an image without needing it on screen. Callers index the image with widget
// coordinates, which agree with its pixels only at a device pixel ratio of 1.
QImage drawn(VOK_KelView* view)
{
    return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// QTest finds the private slots through the meta-object and runs them in order of declaration;
// init, cleanup and the slots ending in _data are not tests themselves.
class TestColours : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The globals and the palette are reset before useScheme posts, so observers of the
        // notification already find the starting state.
        resetPlotGlobals();
        QApplication::setPalette(m_startPalette);
        useScheme(VOK_ColourScheme::Classic);
    }
    // Runs after a failed test too. A failing QCOMPARE or QVERIFY returns from the test at once,
    // so restoring the palette only at the end of a test would not be enough.
    void cleanup()
    {
        QApplication::setPalette(m_startPalette);
        useScheme(VOK_ColourScheme::Classic);
    }

    // The WCAG 2 figures: 21:1 at most, symmetric, #767676 is the lightest grey at 4.5:1 on
    // white, the classic labels' grey 2.3:1, an alpha blends over the background first.
    void contrastFormula_data()
    {
        QTest::addColumn<QColor>("fg");
        QTest::addColumn<QColor>("bg");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("same colour") << QColor(0, 100, 200) << QColor(0, 100, 200) << 1.0;
        // This row and the next lie on either side of the 4.5 limit. 118 / 255 is 0.463, a
        // luminance of about 0.181, and 1.05 / (0.181 + 0.05) gives 4.54.
        QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        QTest::newRow("#777777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
        QTest::newRow("classic labels") << QColor(170, 170, 170) << QColor(Qt::white) << 2.32;
        // The blend has to keep its fraction. Half grey has a luminance of about 0.214, which
        // gives 3.98; rounding the grey to 127 or 128 of 255 would give 4.00 or 3.95, both outside
        // the tolerance.
        QTest::newRow("black at alpha 0.5")
            << QColor::fromRgbF(0, 0, 0, 0.5f) << QColor(Qt::white) << 3.98;
        // Pins the weight of the red channel: 1.05 / (0.2126 + 0.05) is 4.0, while green's weight
        // of 0.7152 would give about 1.37.
        QTest::newRow("pure red on white") << QColor(Qt::red) << QColor(Qt::white) << 4.0;
    }
    void contrastFormula()
    {
        QFETCH(QColor, fg);
        QFETCH(QColor, bg);
        QFETCH(double, ratio);
        const double r = VOK_contrastRatio(fg, bg);
        // The expected ratios are rounded to two decimals, hence the tolerance of 0.01.
        QVERIFY2(std::abs(r - ratio) < 0.01, qPrintable(QString::number(r)));
    }

    // Every kind of text the plot draws, in the high-contrast scheme, against its paper.
    void highContrastTexts_data()
    {
        QTest::addColumn<QColor>("text");
        const VOK_PlotColours c = VOK_PlotColours::highContrast();
        QTest::newRow("label") << c.label;
        QTest::newRow("nearest label") << c.nearestLabel;
        QTest::newRow("selected label") << c.selectedLabel;
        QTest::newRow("selected nearest label") << c.selectedNearestLabel;
        QTest::newRow("texts along the bottom edge") << c.axisText;
        QTest::newRow("empty plot's text") << c.ink;
        // The labels the drawing asks for, by flags, are the same colours.
        for (const bool selected : {false, true})
            for (const bool nearest : {false, true})
                QTest::addRow("labelColour(%d, %d)", selected, nearest)
                    << c.labelColour(selected, nearest);
    }
    void highContrastTexts()
    {
        QFETCH(QColor, text);
        const QColor paper = VOK_PlotColours::highContrast().paper;
        // A translucent paper would make the ratio depend on whatever lies beneath it, so opacity
        // is checked before contrast.
        QCOMPARE(paper.alphaF(), 1.0f);
        const double ratio = VOK_contrastRatio(text, paper);
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
    }

    // High contrast: every dot, of any drawing size and selection, at 3:1 or more against the
    // paper, as a graphic needs; the classic plain dots fade with size as they always did.
    void highContrastDots()
    {
        const VOK_PlotColours high = VOK_PlotColours::highContrast();
        // Sizes run from zero to the top of the range, so a fade with size would show at one end
        // or the other. As a float the last one becomes 2147483648.
        for (const float size : {0.0f, 1.0f, 15.0f, 256.0f, 65536.0f, 2147483647.0f})
            for (const bool selected : {false, true})
                for (const bool nearest : {false, true}) {
                    const double ratio =
                        VOK_contrastRatio(high.dotColour(selected, nearest, size), high.paper);
                    QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("size %1, %2 %3: %4")
                                                          .arg(size)
                                                          .arg(selected)
                                                          .arg(nearest)
                                                          .arg(ratio)));
                }
        const VOK_PlotColours classic = VOK_PlotColours::classic();
        // Compared with a tolerance because 0.15 has no exact float form and QColor stores its
        // channels as integers; the alpha of 1 below is exact.
        QVERIFY(std::abs(classic.dotColour(false, false, 256.0f).alphaF() - 0.15f) < 0.001f);
        QCOMPARE(classic.dotColour(false, false, 0.0f).alphaF(), 1.0f);
    }

    // A plot drawn in each scheme: its paper, and each kind of label in its own colour, found
    // as solid pixels of a 30-point label.
    void schemesDrawn_data()
    {
        QTest::addColumn<VOK_ColourScheme>("scheme");
        QTest::addColumn<bool>("dark");
        QTest::newRow("classic") << VOK_ColourScheme::Classic << false;
        QTest::newRow("classic, dark theme") << VOK_ColourScheme::Classic << true;
        QTest::newRow("high contrast") << VOK_ColourScheme::HighContrast << false;
        QTest::newRow("system, light") << VOK_ColourScheme::System << false;
        QTest::newRow("system, dark") << VOK_ColourScheme::System << true;
    }
    void schemesDrawn()
    {
        QFETCH(VOK_ColourScheme, scheme);
        QFETCH(bool, dark);
        // The palette and the scheme are both in place before the fixture builds its view, so this
        // test covers a plot that starts in a scheme; followsPaletteChange covers one that is
        // already open.
        if (dark)
            QApplication::setPalette(darkPalette());
        useScheme(scheme);
        VOK_highlightFontSize = 30.0f;
        PlotFixture p(500, 300);
        p.add(QStringLiteral("aaaa"), 10);
        const VOK_FilePtr entry = p.add(QStringLiteral("llll"), 20);
        p.add(QStringLiteral("mmmm"), 30);
        p.doc.setXValueIndex(2);
        // Has to come before entry->y() is read below, since that position decides which rows are
        // searched.
        p.doc.setXandY();

        const VOK_PlotColours expected =
            VOK_PlotColours::forScheme(scheme, QApplication::palette());
        const VOK_PlotColours& c = p.view->colours();
        QCOMPARE(c.paper, expected.paper);
        QCOMPARE(c.label, expected.label);
        QCOMPARE(c.selectedNearestLabel, expected.selectedNearestLabel);
        // The comparisons above only show that the view agrees with forScheme. The literals here
        // and in the dark system case pin the colours themselves.
        if (scheme == VOK_ColourScheme::Classic) {
            QCOMPARE(c.paper, QColor(Qt::white));
            // QColor's equality also compares the colour model, so the label is brought to RGB
            // first; the same is done before the pixel search below.
            QCOMPARE(c.label.toRgb(), QColor(170, 170, 170));
        }
        if (scheme == VOK_ColourScheme::System && dark) {
            QCOMPARE(c.paper, QColor(35, 38, 41));
            QCOMPARE(c.nearestLabel, QColor(239, 240, 241));
            QCOMPARE(c.selectedLabel, QColor(61, 174, 233));
        }

        // Only the vertical place matters, so the x given to toWidget is arbitrary.
        const int row = qRound(p.view->toWidget(QPointF(0, entry->y())).y());
        for (const bool selected : {false, true})
            for (const bool nearest : {false, true}) {
                entry->setSelected(selected);
                entry->setNearest(nearest);
                // The nearest mark is set on the entry and on the view, and the two must agree:
                // index 1 is the second file added, -1 is none.
                p.view->setNearestIndex(nearest ? 1 : -1);
                const QImage image = drawn(p.view);
                // Empty places of the label column and of the plot show the paper.
                for (const QPoint at : {QPoint(50, 200), QPoint(300, 200), QPoint(495, 5)})
                    QCOMPARE(QColor(image.pixel(at)), expected.paper);
                const QColor label = expected.labelColour(selected, nearest).toRgb();
                // Columns 5 to 100 and 12 rows on either side of the entry's row make a window of
                // 96 by 25, or 2400 pixels, of which ten must match. Smoothed edge pixels, blended
                // with the paper, mostly fall outside the tolerance.
                QVERIFY2(pixelsOf(image, label, 5, 100, row - 12, row + 12) >= 10,
                         qPrintable(QStringLiteral("selected %1, nearest %2: no %3")
                                        .arg(selected)
                                        .arg(nearest)
                                        .arg(label.name())));
            }
        // The last pass leaves the entry marked nearest, so the mark is taken off before the
        // fixture goes.
        entry->setNearest(0);
    }

    // Follow system takes a palette change while the plot is open; the classic paper stays
    // white whatever the palette.
    void followsPaletteChange()
    {
        useScheme(VOK_ColourScheme::System);
        PlotFixture p(400, 300);
        p.add(QStringLiteral("a"));
        p.doc.setXandY();
        // Read before the palette changes, as it serves for both light comparisons.
        const QColor lightBase = QApplication::palette().color(QPalette::Base);
        QCOMPARE(QColor(drawn(p.view).pixel(300, 200)), lightBase);

        QApplication::setPalette(darkPalette());
        // The widgets take the application's palette from the event loop.
        QTRY_COMPARE(p.view->colours().paper, QColor(35, 38, 41));
        QCOMPARE(QColor(drawn(p.view).pixel(300, 200)), QColor(35, 38, 41));

        useScheme(VOK_ColourScheme::Classic);
        // Compared without waiting, unlike a palette change: the new scheme must show in the very
        // next drawing.
        QCOMPARE(QColor(drawn(p.view).pixel(300, 200)), QColor(Qt::white));
        QApplication::setPalette(m_startPalette);
        // Waiting on the widget's own palette, to light and then back to dark, proves that the
        // changes were delivered. Without it the last check could pass merely because the view had
        // not yet heard of them.
        QTRY_COMPARE(p.view->palette().color(QPalette::Base), lightBase);
        QApplication::setPalette(darkPalette());
        QTRY_COMPARE(p.view->palette().color(QPalette::Base), QColor(35, 38, 41));
        QCOMPARE(p.view->colours().paper, QColor(Qt::white));
    }

    // The choice in Preferences is saved, reaches open plots at once and shows when the window
    // opens again; a value the file should not hold reads as classic.
    void preferences()
    {
        PlotFixture p(400, 300);
        VOK_PreferenceController prefs;
        prefs.showWindow();
        QDialog* window = prefs.window();
        auto* classic = window->findChild<QRadioButton*>(QStringLiteral("classicColours"));
        auto* system = window->findChild<QRadioButton*>(QStringLiteral("systemColours"));
        auto* high = window->findChild<QRadioButton*>(QStringLiteral("highContrastColours"));
        QVERIFY(classic && system && high);
        // Follows from init, which selected the classic scheme before the window was opened.
        QVERIFY(classic->isChecked());
        QVERIFY(!classic->text().isEmpty() && !system->text().isEmpty());

        // A click acts as the user's would, so the three checks after it cover the global, the
        // saved text and the open plot.
        high->click();
        QCOMPARE(VOK_plotColourScheme, VOK_ColourScheme::HighContrast);
        QCOMPARE(UserDefaults::stringForKey(QStringLiteral("VOK_plotColours")),
                 QStringLiteral("high-contrast"));
        QCOMPARE(p.view->colours().label, VOK_PlotColours::highContrast().label);

        system->click();
        QCOMPARE(UserDefaults::stringForKey(QStringLiteral("VOK_plotColours")),
                 QStringLiteral("system"));
        // Overwrites the global, so that System can only come back from the saved text.
        VOK_plotColourScheme = VOK_ColourScheme::Classic;
        VOK_PreferenceController::takeSavedColours();
        QCOMPARE(VOK_plotColourScheme, VOK_ColourScheme::System);

        VOK_PreferenceController again;
        again.showWindow();
        QVERIFY(
            again.window()->findChild<QRadioButton*>(QStringLiteral("systemColours"))->isChecked());
    }

    // The rules for reading the setting: spaces around the word are ignored, case counts, and
    // whatever is not a known name gives classic.
    void damagedSetting_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<VOK_ColourScheme>("scheme");
        QTest::newRow("high-contrast")
            << QVariant(QStringLiteral("high-contrast")) << VOK_ColourScheme::HighContrast;
        QTest::newRow("spaces around")
            << QVariant(QStringLiteral(" system ")) << VOK_ColourScheme::System;
        QTest::newRow("unknown word")
            << QVariant(QStringLiteral("purple")) << VOK_ColourScheme::Classic;
        QTest::newRow("other case")
            << QVariant(QStringLiteral("System")) << VOK_ColourScheme::Classic;
        QTest::newRow("empty") << QVariant(QString()) << VOK_ColourScheme::Classic;
        QTest::newRow("a list") << QVariant(QStringList{QStringLiteral("system"),
                                                        QStringLiteral("classic")})
                                << VOK_ColourScheme::Classic;
        // Reaches the settings as the text "3", because damagedSetting writes whatever is not a
        // list through toString.
        QTest::newRow("a number") << QVariant(3) << VOK_ColourScheme::Classic;
        // An invalid QVariant stands for a missing key and makes damagedSetting remove it.
        QTest::newRow("absent") << QVariant() << VOK_ColourScheme::Classic;
    }
    void damagedSetting()
    {
        QFETCH(QVariant, value);
        QFETCH(VOK_ColourScheme, scheme);
        const QString key = QStringLiteral("VOK_plotColours");
        if (!value.isValid())
            UserDefaults::remove(key);
        else if (value.typeId() == QMetaType::QStringList)
            UserDefaults::setStringList(key, value.toStringList());
        else
            UserDefaults::setString(key, value.toString());
        UserDefaults::sync();
        // Starts from a scheme that the damaged rows do not expect, so they pass only if
        // takeSavedColours really assigns classic and does not just leave the global alone.
        VOK_plotColourScheme = VOK_ColourScheme::HighContrast;
        VOK_PreferenceController::takeSavedColours();
        QCOMPARE(VOK_plotColourScheme, scheme);
        // Keeps the value from being found by whatever reads the setting next.
        UserDefaults::remove(key);
    }

    void schemeNames()
    {
        for (const VOK_ColourScheme scheme :
             {VOK_ColourScheme::Classic, VOK_ColourScheme::System, VOK_ColourScheme::HighContrast})
            QCOMPARE(VOK_colourSchemeFromName(VOK_colourSchemeName(scheme)), scheme);
        // This name is what the settings hold. The round trip above would survive a renaming, but
        // choices already saved under the old name would then read as classic.
        QCOMPARE(VOK_colourSchemeName(VOK_ColourScheme::HighContrast),
                 QStringLiteral("high-contrast"));
        // An unknown name gives a result that tests false, not a default scheme; falling back to
        // classic is left to the reading of the setting.
        QVERIFY(!VOK_colourSchemeFromName(QStringLiteral("dark")));
    }

private:
    // Taken when the test object is built, before a test has changed the palette, and const so
    // that each restore returns to the same one.
    const QPalette m_startPalette = QApplication::palette();
};

NERID_TEST_MAIN(TestColours, QApplication)
#include "tst_colours.moc"
