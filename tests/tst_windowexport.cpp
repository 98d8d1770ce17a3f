// File > Export List… writes what a window shows, byte for byte as the command line's export of
// the same folder and search writes it; File > Export Plot… the plot as it is shown.

#include "app/Export.h"
#include "app/VOK_DocumentController.h"
#include "document/VOK_NeridController.h"
#include "platform/Log.h"
#include "tests/support/TestSupport.h"
#include "view/VOK_KelView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <memory>

class TestWindowExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;

    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase() { Log::setQuiet(true); }

    void exportListWritesWhatIsShown()
    {
        const QString dir = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("folder"));
        NeridTest::makeFile(dir, QStringLiteral("alpha.txt"), "a");
        NeridTest::makeFile(dir, QStringLiteral("beta, quoted.txt"), "bb");
        NeridTest::makeFile(dir, QStringLiteral("gamma.log"), "ccc");
        auto doc = std::make_unique<VOK_NeridController>();
        doc->showWindows();
        doc->setDir(dir);
        doc->setupData();
        auto* search = doc->window()->findChild<QLineEdit*>(QStringLiteral("searchField"));
        search->setText(QStringLiteral("txt"));
        doc->searchFilterString(search->text());
        QCOMPARE(doc->objects().size(), std::size_t(2));

        const QString shown = m_tmp.path() + QStringLiteral("/shown.csv");
        QCOMPARE(Export::writeList(QFile::encodeName(shown), doc->objects()), 0);
        const QList<QByteArray> lines = contents(shown).split('\n');
        QCOMPARE(lines.size(), 4); // header, two entries, the empty rest after the last break
        QCOMPARE(lines[0], QByteArray("name,path,suffix,size,created,changed,owner"));
        QVERIFY(contents(shown).contains("\"beta, quoted.txt\""));
        QVERIFY(!contents(shown).contains("gamma"));

        const QString cli = m_tmp.path() + QStringLiteral("/cli.csv");
        QByteArray args[] = {"nerid",    "--export", QFile::encodeName(cli),
                             "--search", "txt",      QFile::encodeName(dir)};
        char* argv[] = {args[0].data(), args[1].data(), args[2].data(),
                        args[3].data(), args[4].data(), args[5].data()};
        QCOMPARE(Export::run(6, argv), 0);
        QCOMPARE(contents(shown), contents(cli));

        // A file that cannot be made says why.
        QCOMPARE(Export::writeList(QFile::encodeName(m_tmp.path() + QStringLiteral("/no/x.csv")),
                                   doc->objects()),
                 ENOENT);
    }

    // The plot as the window shows it, at its pixel ratio, scrolled as it is.
    void exportPlotIsWhatIsShown()
    {
        const QString dir = NeridTest::makeFolder(m_tmp.path(), QStringLiteral("plot"));
        for (int i = 0; i < 200; ++i)
            NeridTest::makeFile(dir, QStringLiteral("f%1").arg(i));
        auto doc = std::make_unique<VOK_NeridController>();
        doc->showWindows();
        doc->setDir(dir);
        doc->setupData();
        QApplication::processEvents();
        const QImage top = VOK_DocumentController::plotImage(*doc);
        QVERIFY(!top.isNull());
        auto* area = doc->window()->findChild<QAbstractScrollArea*>();
        QVERIFY(area);
        QCOMPARE(top.size(), area->viewport()->size() * area->viewport()->devicePixelRatio());
        QCOMPARE(top.devicePixelRatio(), area->viewport()->devicePixelRatio());
        // Dots and labels, not a blank picture.
        QSet<QRgb> colours;
        for (int y = 0; y < top.height(); y += 3)
            for (int x = 0; x < top.width(); x += 3)
                colours.insert(top.pixel(x, y));
        QVERIFY(colours.size() > 2);
        // Scrolled down, the picture changes with it.
        doc->kelView()->scrollPoint(QPointF(0, 0));
        QApplication::processEvents();
        QVERIFY(VOK_DocumentController::plotImage(*doc) != top);

        const QString svg = m_tmp.path() + QStringLiteral("/plot.svg");
        QVERIFY(VOK_DocumentController::writePlotSvg(*doc, svg));
        QVERIFY(contents(svg).contains("<svg"));
        QVERIFY(contents(svg).contains("<text")); // the labels, as text
        QVERIFY(!VOK_DocumentController::writePlotSvg(*doc, m_tmp.path() +
                                                                QStringLiteral("/no/plot.svg")));
    }
};

NERID_TEST_MAIN(TestWindowExport, QApplication)
#include "tst_windowexport.moc"
