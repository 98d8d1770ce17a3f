#include "model/VOK_DataRepresentation.h"
#include "platform/Log.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// A scanner whose last scan found the given names, each in folder "/base dir/".
void fill(VOK_DataRepresentation& rep, const QStringList& names)
{
    VOK_ScanResult r;
    r.dir = QStringLiteral("/base dir");
    r.store = std::make_shared<VOK_FileStore>();
    for (const QString& n : names) {
        const QByteArray path = "/base dir/" + n.toUtf8();
        r.store->append().assignPath(path.constData(), std::size_t(path.size()), 10);
    }
    r.files = VOK_FileStore::list(r.store);
    rep.adopt(std::move(r));
}

QStringList names(const VOK_FileList& list)
{
    QStringList out;
    for (const VOK_FilePtr& f : list)
        out << f->name();
    return out;
}

} // namespace

class TestFilters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Log::setQuiet(true); }

    void byName_data()
    {
        QTest::addColumn<QStringList>("all");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("terms");
        const QStringList abc{"defabc", "ABCdef", "abc.txt", "xAbC-dEfx", "other"};
        QTest::newRow("two terms, any order")
            << abc << "abc def" << QStringList{"defabc", "ABCdef", "xAbC-dEfx"}
            << QStringList{"abc", "def"};
        QTest::newRow("space at the end")
            << abc << "abc " << QStringList{"defabc", "ABCdef", "abc.txt", "xAbC-dEfx"}
            << QStringList{"abc", ""};
        QTest::newRow("double space")
            << abc << "abc  def" << QStringList{"defabc", "ABCdef", "xAbC-dEfx"}
            << QStringList{"abc", "", "def"};
        QTest::newRow("one space keeps all") << abc << " " << abc << QStringList{"", ""};
        QTest::newRow("extension is part of the name")
            << abc << ".TXT" << QStringList{"abc.txt"} << QStringList{".TXT"};
        QTest::newRow("tab is not a separator") << QStringList{"a\tb", "a b", "ab"} << "a\tb"
                                                << QStringList{"a\tb"} << QStringList{"a\tb"};
        QTest::newRow("folder name above does not count")
            << abc << "base" << QStringList() << QStringList{"base"};
        QTest::newRow("overlapping terms") << QStringList{"aaa", "aa"} << "aa aaa"
                                           << QStringList{"aaa"} << QStringList{"aa", "aaa"};
        const QString composed = QStringLiteral("Caf\u00e9 cr\u00e8me");
        const QString decomposed = QStringLiteral("Cafe\u0301 cre\u0300me");
        QTest::newRow("decomposed name, composed term")
            << QStringList{decomposed, "Cafe"} << QStringLiteral("CAF\u00c9")
            << QStringList{decomposed} << QStringList{QStringLiteral("CAF\u00c9")};
        QTest::newRow("composed name, decomposed term")
            << QStringList{composed, "Cafe"} << QStringLiteral("cafe\u0301")
            << QStringList{composed} << QStringList{QStringLiteral("cafe\u0301")};
        QTest::newRow("non-ASCII case")
            << QStringList{QStringLiteral("\u00dcBER.txt"), "uber"} << QStringLiteral("\u00fcber")
            << QStringList{"\u00dcBER.txt"} << QStringList{QStringLiteral("\u00fcber")};
        QTest::newRow("no match") << abc << "zzz" << QStringList() << QStringList{"zzz"};
    }
    void byName()
    {
        QFETCH(QStringList, all);
        QFETCH(QString, text);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, terms);
        VOK_DataRepresentation rep;
        fill(rep, all);
        Log::Capture log;
        const VOK_FileList out = rep.fileArrayByNameFilter(text);
        QCOMPARE(names(out), kept);
        QCOMPARE(log.lines(),
                 terms + QStringList{QStringLiteral("DataRep. return returnArray: %1 objects")
                                         .arg(kept.size())});
        // The same records, not copies.
        for (const VOK_FilePtr& f : out)
            QVERIFY(std::any_of(rep.lastResult().files.begin(), rep.lastResult().files.end(),
                                [&](const VOK_FilePtr& g) { return g.get() == f.get(); }));
    }

    void emptyTextAndSelection()
    {
        VOK_DataRepresentation rep;
        fill(rep, {"one", "two", "three"});
        Log::Capture log;
        QCOMPARE(rep.fileArrayByNameFilter(QString(), false).size(), std::size_t(3));
        QCOMPARE(rep.fileArrayByNameFilter(QStringLiteral(""), false).size(), std::size_t(3));
        QCOMPARE(log.lines(),
                 QStringList(2, QStringLiteral("DataRep. return fileArray: 3 objects")));
        log.clear();
        QVERIFY(rep.fileArrayBySelection(true).empty());
        QCOMPARE(log.lines(), QStringList{"DataRep. return returnArray: 0 objects"});

        rep.lastResult().files[2]->setSelected(1);
        rep.lastResult().files[0]->setSelected(1);
        QCOMPARE(names(rep.fileArrayBySelection(true)), (QStringList{"one", "three"}));
        QCOMPARE(names(VOK_DataRepresentation::filterArrayBySelection(rep.lastResult().files)),
                 (QStringList{"one", "three"}));
    }

    void nameThenSelection()
    {
        VOK_DataRepresentation rep;
        fill(rep, {"alpha", "beta", "alphabet", "gamma"});
        const VOK_FileList& all = rep.lastResult().files;
        all[1]->setSelected(1); // beta: selected, no match
        all[2]->setSelected(1); // alphabet: both
        Log::Capture log;
        QCOMPARE(names(rep.fileArrayByNameFilter(QStringLiteral("alpha"), true)),
                 QStringList{"alphabet"});
        QCOMPARE(log.lines(), (QStringList{"alpha", "DataRep. return returnArray: 1 objects"}));
        // The filters always start from the whole list of the last scan.
        QCOMPARE(names(rep.fileArrayByNameFilter(QStringLiteral("a"))),
                 (QStringList{"alpha", "beta", "alphabet", "gamma"}));
    }
};

NERID_TEST_MAIN(TestFilters, QCoreApplication)
#include "tst_filters.moc"
