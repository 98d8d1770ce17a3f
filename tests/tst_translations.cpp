// Translations: with the system's language German, the catalogue built into the program turns
// menus and window texts German while the log lines stay as they are; which languages find a
// catalogue; the German catalogue is complete and keeps every placeholder and mnemonic.

#include "app/Translations.h"
#include "app/VOK_DocumentController.h"
#include "document/VOK_NeridController.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <memory>

namespace {

// The placeholders (%1, %2) of a text, sorted, and its count of mnemonic marks (a lone &).
QString shape(QString text)
{
    QStringList marks;
    const QRegularExpression placeholder(QStringLiteral("%\\d"));
    for (const auto& match : placeholder.globalMatch(text))
        marks.append(match.captured());
    marks.sort();
    text.replace(QStringLiteral("&&"), QString());
    return marks.join(QLatin1Char(' ')) + QStringLiteral(" &×") +
           QString::number(text.count(QLatin1Char('&')));
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;

private Q_SLOTS:
    void initTestCase()
    {
        NotificationCenter::defaultCenter().installWindowNotifications();
        // The system locale as main() sees it: LANGUAGE and LANG are German (set before the
        // application was made).
        QCOMPARE(QLocale::system().language(), QLocale::German);
        QVERIFY(Translations::install());
    }

    // The menus read German; the log lines of a window and a load stay English.
    void germanMenusEnglishLog()
    {
        Log::Capture log;
        VOK_DocumentController controller;
        controller.setQuitsWithLastDocument(false);
        VOK_NeridController* doc = controller.newDocument();
        QStringList menus;
        for (const QAction* menu : doc->window()->menuBar()->actions())
            menus.append(menu->text());
        QCOMPARE(menus, (QStringList{QStringLiteral("&Datei"), QStringLiteral("&Bearbeiten"),
                                     QStringLiteral("&Ansicht"), QStringLiteral("&Hilfe")}));
        QCOMPARE(controller.action(VOK_DocumentController::Open)->text(),
                 QStringLiteral("Ordner ö&ffnen …"));
        QCOMPARE(doc->window()->windowTitle(), QStringLiteral("Unbenannt"));

        const QString folder = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("fünf"));
        for (const char* name : {"a", "b", "c", "d", "e"})
            NeridTest::makeFile(folder, QString::fromLatin1(name));
        doc->setDir(folder);
        doc->setupData();
        QCOMPARE(doc->window()->findChild<QLabel*>(QStringLiteral("objectsField"))->text(),
                 QStringLiteral("5 Objekte"));
        for (const char* line : {"*    nib loaded    *", "*   window start   *",
                                 "DataRep. return fileArray: 5 objects", "files count: 5"})
            QVERIFY2(log.lines().contains(QString::fromUtf8(line)), line);
    }

    // Qt's own texts (dialog buttons) come in the same language, when Debian's catalogue of
    // them is installed.
    void qtOwnTexts()
    {
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                           QStringLiteral("/qtbase_de.qm")))
            QSKIP("qt6-translations-l10n is not installed (scripts/setup installs it)");
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                 QStringLiteral("Abbrechen"));
    }

    // The first of the user's languages with a catalogue wins; English, the texts' own
    // language, ends the search.
    void languages_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("german");
        QTest::newRow("de_DE") << "de_DE" << true;
        QTest::newRow("de_AT falls back to de") << "de_AT" << true;
        QTest::newRow("en_GB") << "en_GB" << false;
        QTest::newRow("fr_FR: no catalogue") << "fr_FR" << false;
        QTest::newRow("C") << "C" << false;
    }
    void languages()
    {
        QFETCH(QString, locale);
        QFETCH(bool, german);
        QCOMPARE(Translations::install(QLocale(locale)), german);
        QCOMPARE(VOK_NeridController::tr("Untitled"),
                 german ? QStringLiteral("Unbenannt") : QStringLiteral("Untitled"));
        // Installing again replaces: no catalogue of an earlier call is left behind.
        QVERIFY(Translations::install(QLocale(QStringLiteral("de_DE"))));
        QVERIFY(!Translations::install(QLocale(QStringLiteral("en_US"))));
        QCOMPARE(VOK_NeridController::tr("Untitled"), QStringLiteral("Untitled"));
        QVERIFY(Translations::install());
    }

    // Every message of the German catalogue is translated, with the source's placeholders and
    // one mnemonic where the source has one.
    void germanComplete()
    {
        QFile file(QStringLiteral(NERID_SOURCE_DIR "/translations/nerid_de.ts"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader ts(&file);
        int messages = 0;
        QString source;
        while (!ts.atEnd()) {
            if (ts.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (ts.name() == QLatin1String("source")) {
                source = ts.readElementText();
            } else if (ts.name() == QLatin1String("translation")) {
                ++messages;
                const bool unfinished = !ts.attributes().value(QLatin1String("type")).isEmpty();
                const QString translation = ts.readElementText();
                QVERIFY2(!unfinished && !translation.isEmpty(), qPrintable(source));
                QVERIFY2(shape(translation) == shape(source),
                         qPrintable(source + QStringLiteral(" → ") + translation));
            }
        }
        QVERIFY2(!ts.hasError(), qPrintable(ts.errorString()));
        QVERIFY(messages > 100);
    }
};

int main(int argc, char** argv)
{
    NeridTest::isolateSettings();
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANGUAGE", "de");
    qputenv("LANG", "de_DE.UTF-8");
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    Log::setQuiet(true);
    TestTranslations tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_translations.moc"
