// Translations: with the system's language German, the catalogue built into the program turns
// menus and window texts German while the log lines stay as they are; which languages find a
// catalogue; the German catalogue is complete and keeps every placeholder and mnemonic.

#include "app/Translations.h"
#include "app/VOK_DocumentController.h"
#include "app/VOK_PreferenceController.h"
#include "document/VOK_NeridController.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestSupport.h"
#include "view/VOK_KelView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <memory>

namespace {

// The placeholders (%1, %2, %n) of a text, sorted, and its count of mnemonic marks (a lone &).
QString shape(QString text)
{
    QStringList marks;
    const QRegularExpression placeholder(QStringLiteral("%(\\d|n)"));
    for (const auto& match : placeholder.globalMatch(text))
        marks.append(match.captured());
    marks.sort();
    text.replace(QStringLiteral("&&"), QString());
    return marks.join(QLatin1Char(' ')) + QStringLiteral(" &×") +
           QString::number(text.count(QLatin1Char('&')));
}

// The mnemonic letter of a text, lower case; none when it has no lone &.
QChar mnemonic(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toLower();
        ++i;
    }
    return QChar();
}

// The texts among texts whose mnemonic another one has already.
QStringList clashes(const QStringList& texts)
{
    QHash<QChar, QString> taken;
    QStringList clashing;
    for (const QString& text : texts) {
        const QChar m = mnemonic(text);
        if (m.isNull())
            continue;
        if (taken.contains(m))
            clashing << taken[m] + QStringLiteral(" / ") + text;
        taken.insert(m, text);
    }
    return clashing;
}

QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

// The texts of the buttons and of the labels that name a control, in a panel.
QStringList controlTexts(const QWidget* panel)
{
    QStringList texts;
    for (const QAbstractButton* button : panel->findChildren<QAbstractButton*>())
        texts << button->text();
    for (const QLabel* label : panel->findChildren<QLabel*>())
        if (label->buddy())
            texts << label->text();
    return texts;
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

    // In each menu, in the plot's context menu, in View Options and in Preferences no two
    // items share a mnemonic, in German as in English.
    void mnemonicsDistinct_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("German") << "de_DE";
        QTest::newRow("English") << "en_US";
    }
    void mnemonicsDistinct()
    {
        QFETCH(QString, locale);
        Translations::install(QLocale(locale));
        const auto restore = qScopeGuard([] { Translations::install(); });
        VOK_DocumentController controller;
        controller.setQuitsWithLastDocument(false);
        VOK_NeridController* doc = controller.newDocument();
        QList<QPair<QString, QStringList>> groups;
        QStringList bar;
        for (const QAction* menu : doc->window()->menuBar()->actions()) {
            bar << menu->text();
            groups.append({menu->text(), actionTexts(menu->menu())});
        }
        groups.append({QStringLiteral("menu bar"), bar});
        const std::unique_ptr<QMenu> context = doc->kelView()->contextMenuAt(QPointF(), false);
        groups.append({QStringLiteral("context menu"), actionTexts(context.get())});
        groups.append(
            {QStringLiteral("View Options"), controlTexts(doc->window()->findChild<QDockWidget*>(
                                                 QStringLiteral("viewInfoDrawer")))});
        controller.showPreferencePanel();
        groups.append({QStringLiteral("Preferences"),
                       controlTexts(controller.preferenceController()->window())});
        for (const auto& [name, texts] : groups) {
            QVERIFY2(!texts.isEmpty(), qPrintable(name));
            QVERIFY2(clashes(texts).isEmpty(),
                     qPrintable(name + QStringLiteral(": ") +
                                clashes(texts).join(QStringLiteral(", "))));
        }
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
                // A text, or a form for each plural of the language.
                QStringList forms;
                QString text;
                while (!ts.atEnd() && !(ts.readNext() == QXmlStreamReader::EndElement &&
                                        ts.name() == QLatin1String("translation"))) {
                    if (ts.isStartElement() && ts.name() == QLatin1String("numerusform"))
                        forms << ts.readElementText();
                    else if (ts.isCharacters())
                        text += ts.text();
                }
                if (forms.isEmpty())
                    forms << text;
                for (const QString& translation : forms) {
                    QVERIFY2(!unfinished && !translation.isEmpty(), qPrintable(source));
                    QVERIFY2(shape(translation) == shape(source),
                             qPrintable(source + QStringLiteral(" → ") + translation));
                }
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
