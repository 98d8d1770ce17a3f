// The entries that the scan options leave out: counted for each of the eight option sets, and
// said in the window beside the count with a button that lists them.

#include "document/VOK_NeridController.h"
#include "model/VOK_DataRepresentation.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

class TestLeftOut : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_dir, m_onlyFolders;

    QLabel* field(VOK_NeridController& doc)
    {
        return doc.window()->findChild<QLabel*>(QStringLiteral("leftOutField"));
    }
    QPushButton* button(VOK_NeridController& doc)
    {
        return doc.window()->findChild<QPushButton*>(QStringLiteral("showLeftOutButton"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        Log::setQuiet(true);
        m_dir = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("mixed"));
        for (const char* path : {"a", ".h", "sub/x", "sub/.y", "sub/.d/w", ".git/z"})
            NeridTest::makeFile(m_dir, QString::fromLatin1(path));
        m_onlyFolders = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("only"));
        NeridTest::makeFolder(m_onlyFolders, QStringLiteral("p"));
        NeridTest::makeFolder(m_onlyFolders, QStringLiteral("q"));
    }

    void cleanup() { VOK_NeridController::waitForWorkers(); }

    // A hidden folder directly in the folder counts once: what lies below it is not read.
    // sub/.d is hidden by its own name; what lies in it is listed with subfolder contents.
    void counts_data()
    {
        QTest::addColumn<bool>("subdirectories");
        QTest::addColumn<bool>("invisibles");
        QTest::addColumn<bool>("folders");
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("foldersLeftOut");
        QTest::addColumn<int>("hiddenLeftOut");
        QTest::newRow("none") << false << false << false << 1 << 1 << 2;
        QTest::newRow("folders") << false << false << true << 2 << 0 << 2;
        QTest::newRow("invisibles") << false << true << false << 2 << 2 << 0;
        QTest::newRow("invisibles, folders") << false << true << true << 4 << 0 << 0;
        QTest::newRow("subfolders") << true << false << false << 3 << 1 << 4;
        QTest::newRow("subfolders, folders") << true << false << true << 4 << 0 << 4;
        QTest::newRow("subfolders, invisibles") << true << true << false << 6 << 3 << 0;
        QTest::newRow("all") << true << true << true << 9 << 0 << 0;
    }

    void counts()
    {
        QFETCH(bool, subdirectories);
        QFETCH(bool, invisibles);
        QFETCH(bool, folders);
        QFETCH(int, listed);
        QFETCH(int, foldersLeftOut);
        QFETCH(int, hiddenLeftOut);
        const VOK_ScanResult r =
            VOK_DataRepresentation::scan(m_dir, {subdirectories, invisibles, folders});
        QCOMPARE(int(r.files.size()), listed);
        QCOMPARE(r.foldersLeftOut, foldersLeftOut);
        QCOMPARE(r.hiddenLeftOut, hiddenLeftOut);
    }

    // The window says what was left out and Show Them lists it in this window only.
    void windowSaysAndShows()
    {
        auto doc = std::make_unique<VOK_NeridController>();
        doc->showWindows();
        doc->setDir(m_dir);
        doc->setupData();
        QCOMPARE(field(*doc)->text(), QStringLiteral("1 folder and 2 hidden entries not shown"));
        QVERIFY(!field(*doc)->isHidden());
        QVERIFY(!button(*doc)->isHidden());

        QSignalSpy finished(doc.get(), &VOK_NeridController::loadFinished);
        button(*doc)->click();
        QVERIFY(finished.wait(20000));
        QCOMPARE(doc->objects().size(), std::size_t(4));
        QVERIFY(doc->scanOptions().folders && doc->scanOptions().invisibles);
        QVERIFY(field(*doc)->isHidden());
        QVERIFY(button(*doc)->isHidden());
        // The defaults, and so the next window, are as they were.
        QVERIFY(!UserDefaults::boolForKey(QStringLiteral("VOK_folders")));

        // A folder of folders no longer opens to an empty plot without a word.
        auto other = std::make_unique<VOK_NeridController>();
        other->showWindows();
        other->setDir(m_onlyFolders);
        other->setupData();
        QVERIFY(other->objects().empty());
        QCOMPARE(field(*other)->text(), QStringLiteral("2 folders not shown"));
    }
};

NERID_TEST_MAIN(TestLeftOut, QApplication)
#include "tst_leftout.moc"
