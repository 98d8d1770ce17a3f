#include "model/VOK_DataRepresentation.h"
#include "model/VOK_NameFilter.h"
#include "model/VOK_NameIndex.h"
#include "platform/Log.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDebug>
#include <QRandomGenerator>

#include <algorithm>

namespace {

// Records of a store of their own with the given names (as bytes), each in folder "/base dir/".
std::shared_ptr<VOK_FileStore> storeOf(const QList<QByteArray>& names)
{
    auto store = std::make_shared<VOK_FileStore>();
    for (const QByteArray& n : names) {
        const QByteArray path = "/base dir/" + n;
        store->append().assignPath(path.constData(), std::size_t(path.size()), 10);
    }
    return store;
}

// A scanner whose last scan found the given names.
void fillBytes(VOK_DataRepresentation& rep, const QList<QByteArray>& names)
{
    VOK_ScanResult r;
    r.dir = QStringLiteral("/base dir");
    r.store = storeOf(names);
    r.files = VOK_FileStore::list(r.store);
    rep.adopt(std::move(r));
}

void fill(VOK_DataRepresentation& rep, const QStringList& names)
{
    QList<QByteArray> bytes;
    for (const QString& n : names)
        bytes << n.toUtf8();
    fillBytes(rep, bytes);
}

// The filter as plainly as it can be said: a name stays when its folded, composed text
// contains that of every non-empty term.
QString plainKey(const QString& s)
{
    return s.normalized(QString::NormalizationForm_D)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_C);
}

QStringList plainFilter(const VOK_FileList& all, const QString& text)
{
    QStringList out;
    for (const VOK_FilePtr& f : all) {
        const QString name = plainKey(f->name());
        bool keep = true;
        for (const QString& term : text.split(QLatin1Char(' ')))
            if (!term.isEmpty() && !name.contains(plainKey(term)))
                keep = false;
        if (keep)
            out << f->name();
    }
    return out;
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

    // Random names and terms from an alphabet of the cases that fold or compose in a special
    // way, against the plain filter above.
    void againstPlainFilter()
    {
        const QStringList alphabet{
            "a",
            "A",
            "b",
            "B",
            "e",
            "E",
            "s",
            "S",
            "k",
            "K",
            ".",
            "-",
            "1",
            QStringLiteral("\u00e9"),     // é
            QStringLiteral("\u00c9"),     // É
            QStringLiteral("\u0301"),     // combining acute
            QStringLiteral("\u00df"),     // ß
            QStringLiteral("\u212a"),     // Kelvin sign, folds to k
            QStringLiteral("\u017f"),     // long s, folds to s
            QStringLiteral("\u03a3"),     // Σ
            QStringLiteral("\u03c2"),     // final ς
            QStringLiteral("\U0001F600"), // outside the BMP
            QStringLiteral("\ufffd"),     // what an invalid byte shows as
        };
        QRandomGenerator rng(20261218);
        const auto word = [&](int maxLength) {
            QString w;
            const int n = int(rng.bounded(maxLength + 1));
            for (int i = 0; i < n; ++i)
                w += alphabet[int(rng.bounded(int(alphabet.size())))];
            return w;
        };
        for (int round = 0; round < 400; ++round) {
            QList<QByteArray> bytes;
            for (int i = 0; i < 60; ++i) {
                // Some names longer than one 16-byte step of the search, a few than 256 bytes.
                QByteArray name = word(rng.bounded(6) == 0 ? 90 : 8).toUtf8();
                if (rng.bounded(10) == 0)
                    name.insert(int(rng.bounded(int(name.size()) + 1)), '\xff'); // not UTF-8
                bytes << name;
            }
            VOK_DataRepresentation rep;
            fillBytes(rep, bytes);
            const VOK_FileList& all = rep.lastResult().files;
            for (int query = 0; query < 10; ++query) {
                QStringList terms;
                const int n = int(rng.bounded(5));
                for (int t = 0; t < n; ++t) {
                    QString term = word(3);
                    if (rng.bounded(3) == 0) { // a piece of a name, so that some names match
                        const QString name = all[rng.bounded(int(all.size()))]->name();
                        const int from = name.isEmpty() ? 0 : int(rng.bounded(int(name.size())));
                        term = name.mid(from, 1 + int(rng.bounded(rng.bounded(4) == 0 ? 24 : 3)));
                        if (rng.bounded(2) == 0)
                            term = term.toUpper();
                    }
                    if (rng.bounded(4) == 0 && !terms.isEmpty())
                        term = terms.last(); // repeated terms
                    terms << term;
                }
                const QString text = terms.join(QLatin1Char(' '));
                if (text.isEmpty())
                    continue; // the whole list, tested below
                Log::Capture log;
                const VOK_FileList out = rep.fileArrayByNameFilter(text);
                if (names(out) != plainFilter(all, text))
                    qWarning() << "text" << text << "names" << names(all);
                QCOMPARE(names(out), plainFilter(all, text));
                QCOMPARE(log.lines().mid(0, log.lines().size() - 1), text.split(QLatin1Char(' ')));
                QCOMPARE(names(VOK_DataRepresentation::filterArray(all, text)),
                         plainFilter(all, text));
            }
        }
    }

    // A live update's list keeps records of the last list in their order, less some, and has
    // new records (of a store of their own) after them: its name index takes the kept names'
    // folded forms from the last index. The filter finds what the plain one does, on the
    // document's path and on a worker's (an unfolded index folded there), also for a list in
    // another order and after two updates without a filter between.
    void replacedList()
    {
        VOK_DataRepresentation rep;
        fill(rep, {"\u00dcberweisung", "caf\u00e9", "alpha", "\u00c9T\u00c9", "stra\u00dfe",
                   "na\u00efve", "zeta", "\u00c5ngstr\u00f6m"});
        rep.fileArrayByNameFilter(QStringLiteral("a")); // the index the next one takes from
        const QStringList texts{"\u00e9",   "CAF\u00c9",   "\u00df",         "a",
                                "\u00e5NG", "\u00fcber e", "T\u00c9 \u00e9t"};
        const auto check = [&](bool onWorker) {
            const VOK_FileList& all = rep.lastResult().files;
            std::shared_ptr<VOK_NameIndex> index;
            if (onWorker) {
                index = rep.unfoldedNameIndex();
                index->fold();
                rep.keepNameIndex(index, rep.generation());
            }
            for (const QString& text : texts) {
                const QStringList found = onWorker ? names(VOK_DataRepresentation::pick(
                                                         all, index->match(VOK_NameFilter(text))))
                                                   : names(rep.fileArrayByNameFilter(text));
                QCOMPARE(found, plainFilter(all, text));
            }
        };
        // Kept: every record but the ones named; then the new names.
        const auto update = [&](const QStringList& gone, const QStringList& added, bool reverse) {
            const VOK_FileList& all = rep.lastResult().files;
            VOK_FileList next;
            for (std::size_t k = 0; k < all.size(); ++k)
                if (const std::size_t i = reverse ? all.size() - 1 - k : k;
                    !gone.contains(all[i]->name()))
                    next.push_back(all, i);
            QList<QByteArray> bytes;
            for (const QString& name : added)
                bytes << name.toUtf8();
            const VOK_FileList made = VOK_FileStore::list(storeOf(bytes));
            for (std::size_t i = 0; i < made.size(); ++i)
                next.push_back(made, i);
            rep.replaceFiles(std::move(next));
        };
        update({"caf\u00e9", "zeta"}, {"Caf\u00e9 noir", "\u00e9t\u00e9 2", "plain"}, false);
        check(true);
        update({"\u00c9T\u00c9"}, {"\u00dcBER"}, false);
        check(false);
        update({"alpha"}, {"STRASSE \u00e9"}, true);
        check(false);
        update({"plain"}, {}, false);
        update({"na\u00efve"}, {"na\u00efvet\u00e9"}, false);
        check(false);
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
