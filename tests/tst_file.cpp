/*
 * Exercises single file records and the lists that hold them through their public calls. The
 * record tests set a field and read back what is derived from it, such as the size text, the name
 * order, or the name and suffix cut from a path. The list tests follow store lifetime through weak
 * pointers and compare record addresses, showing that lists refer to records instead of copying
 * them. A slot ending in _data fills a table, and Qt Test runs the slot without that ending once
 * per row; columns are fetched by string name and type, so the two must agree.
 */
#include "model/VOK_File.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>

#include <cmath>

class TestFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshRecord()
    {
        const VOK_FilePtr f = VOK_File::create();
        QCOMPARE(f->sizeAsString(), QStringLiteral("0 b"));
        for (const QString& s : {f->name(), f->suffix(), f->HFSType(), f->owner(), f->path()})
            QVERIFY(s.isEmpty());
        QVERIFY(!f->selected());
        QVERIFY(!f->nearest());
        // A new record shows the current day for both dates, not an empty text.
        QCOMPARE(f->createdAsString(), QDate::currentDate().toString(QStringLiteral("dd.MM.yy")));
        QCOMPARE(f->changedAsString(), QDate::currentDate().toString(QStringLiteral("dd.MM.yy")));
        QCOMPARE(f->x(), 0.0f);
        QCOMPARE(f->drawingSize(), 0.0f);
    }

    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // The constants are qint64 so that products such as 2 * G and 5 * G are computed in 64
        // bits; in a 32-bit int they would overflow.
        const qint64 k = 1024, M = k * k, G = M * k;
        QTest::newRow("0") << qint64(0) << "0 b";
        QTest::newRow("1") << qint64(1) << "1 b";
        // The unit changes only above 1024 of the smaller one, so 1024 stays in bytes and 1025
        // becomes 1 k. The division drops the remainder: 1536 / 1024 is 1.5 and shows as 1 k.
        QTest::newRow("1024") << k << "1024 b";
        QTest::newRow("1025") << k + 1 << "1 k";
        QTest::newRow("1536") << qint64(1536) << "1 k";
        QTest::newRow("2^20") << M << "1024 k";
        QTest::newRow("2^20+1") << M + 1 << "1 M";
        QTest::newRow("2^30") << G << "1024 M";
        QTest::newRow("2^30+1") << G + 1 << "1 G";
        // Just under two units still shows 1 G, and the next row, 2^31, is the first size that no
        // longer fits a signed 32-bit integer.
        QTest::newRow("2^31-1") << 2 * G - 1 << "1 G";
        QTest::newRow("2^31") << 2 * G << "2 G";
        QTest::newRow("5 GiB") << 5 * G << "5 G";
        QTest::newRow("10 GiB") << 10 * G << "10 G";
        // G is the largest unit here, so the count simply grows: 2^62 / 2^30 = 2^32 = 4294967296,
        // which itself needs more than 32 bits.
        QTest::newRow("2^62") << (qint64(1) << 62) << "4294967296 G";
    }
    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        const VOK_FilePtr f = VOK_File::create();
        f->setSize(bytes);
        QCOMPARE(f->sizeAsString(), text);
    }

    void toggleSelection()
    {
        const VOK_FilePtr f = VOK_File::create();
        // Any nonzero byte would read as selected, so 7 tells a logical toggle from a bitwise one:
        // the first toggle must give 0, and the second gives 1, not the old 7.
        f->setSelected(7);
        QVERIFY(f->selected());
        f->toggleSelection();
        QCOMPARE(f->selectedByte(), std::uint8_t(0));
        f->toggleSelection();
        QCOMPARE(f->selectedByte(), std::uint8_t(1));
    }

    void compareName_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        // Capitals sort before small letters because Z is 0x5A and a is 0x61.
        QTest::newRow("Z before a") << "Zebra"
                                    << "apple" << -1;
        QTest::newRow("a after Z") << "apple"
                                   << "Zebra" << 1;
        QTest::newRow("equal") << "same"
                               << "same" << 0;
        QTest::newRow("B before a") << "B"
                                    << "a" << -1;
        // Digits are compared one by one, not as numbers: at the fifth character 1 is less than 9.
        QTest::newRow("file10 before file9") << "file10"
                                             << "file9" << -1;
        QTest::newRow("prefix first") << "abc"
                                      << "abcd" << -1;
        // One side has four code units and the other five, yet they are canonically equivalent and
        // must compare as 0.
        QTest::newRow("composed equals decomposed")
            << QStringLiteral("caf\u00e9") << QStringLiteral("cafe\u0301") << 0;
        // U+00E9 is greater than f (U+0066), while a locale's order would usually put it next to
        // e.
        QTest::newRow("code units, not locale") << QStringLiteral("\u00e9") << "f" << 1;
        // U+1F600 is stored as the pair D83D DE00, and D83D is less than FFFD, so it comes first
        // although its code point is larger.
        QTest::newRow("surrogates by code unit")
            << QStringLiteral("\U0001F600") << QStringLiteral("\uFFFD") << -1;
    }
    void compareName()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        const VOK_FilePtr fa = VOK_File::create(), fb = VOK_File::create();
        fa->setName(a);
        fb->setName(b);
        // The result is compared exactly, so compareName has to return -1, 0 or 1 and not just a
        // value of the right sign; swapping the sides must negate it.
        QCOMPARE(fa->compareName(*fb), order);
        QCOMPARE(fb->compareName(*fa), -order);
    }

    void settersKeepValues()
    {
        const VOK_FilePtr f = VOK_File::create();
        f->setName(QStringLiteral("n"));
        // Setting the same name a second time must leave it as it was.
        f->setName(QStringLiteral("n"));
        QCOMPARE(f->name(), QStringLiteral("n"));
        f->setOwner(QStringLiteral("alice"));
        f->setSuffix(QStringLiteral("txt"));
        f->setHFSType(QStringLiteral("TEXT"));
        QCOMPARE(f->owner(), QStringLiteral("alice"));
        QCOMPARE(f->suffix(), QStringLiteral("txt"));
        QCOMPARE(f->HFSType(), QStringLiteral("TEXT"));
    }

    void assignPathMakesNameAndSuffix_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("nameStart");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix");
        // nameStart is the byte offset of the name: 3 skips "/d/". The suffix begins after the
        // last dot, so it is gz and not tar.gz.
        QTest::newRow("tar.gz") << QByteArray("/d/archive.tar.gz") << 3 << "archive.tar.gz"
                                << "gz";
        // The dot in the folder d.x must not count, so the suffix is looked for only from byte 5
        // on.
        QTest::newRow("none") << QByteArray("/d.x/README") << 5 << "README"
                              << "";
        // A leading dot counts like any other, which makes the whole rest of the name the suffix.
        QTest::newRow("hidden") << QByteArray("/d/.profile") << 3 << ".profile"
                                << "profile";
        QTest::newRow("trailing dot") << QByteArray("/d/a.") << 3 << "a."
                                      << "";
    }
    void assignPathMakesNameAndSuffix()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, nameStart);
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        const VOK_FilePtr f = VOK_File::create();
        f->assignPath(path.constData(), std::size_t(path.size()), std::size_t(nameStart));
        QCOMPARE(f->pathBytes(), path);
        QCOMPARE(f->name(), name);
        QCOMPARE(f->suffix(), suffix);
    }

    void invalidUtf8KeepsBytes()
    {
        // The bytes ff and fe do not occur in valid UTF-8. The decoded name shows U+FFFD for them
        // and cannot be turned back into the real path, so the raw bytes have to be kept.
        const QByteArray path("/tmp/bad\xff\xfename");
        const VOK_FilePtr f = VOK_File::create();
        f->assignPath(path.constData(), std::size_t(path.size()), 5);
        QCOMPARE(f->pathBytes(), path);
        QCOMPARE(f->image().path, path);
        QVERIFY(f->name().contains(QChar(0xFFFD)));
    }

    void valueForKey()
    {
        const VOK_FilePtr f = VOK_File::create();
        f->setX(1.5f);
        f->setSelected(1);
        f->setSize(4096);
        // Dates are seconds since the Unix epoch; 86400 is exactly one day after it.
        f->setChanged(86400.0);
        // NaN means that there is no date: valueForKey then gives an invalid variant and
        // numberForKey gives 0.0.
        f->setCreated(std::nan(""));
        f->setName(QStringLiteral("a.txt"));
        QCOMPARE(f->valueForKey(QStringLiteral("x")).toFloat(), 1.5f);
        QCOMPARE(f->valueForKey(QStringLiteral("selected")).toBool(), true);
        QCOMPARE(f->valueForKey(QStringLiteral("size")).toLongLong(), qint64(4096));
        QCOMPARE(f->valueForKey(QStringLiteral("changed")).toDateTime().toSecsSinceEpoch(),
                 qint64(86400));
        QVERIFY(!f->valueForKey(QStringLiteral("created")).isValid());
        QCOMPARE(f->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("a.txt"));
        // Keys are case-sensitive: "size" was found above, "Size" is unknown and gives an invalid
        // variant, as any unknown key does.
        QVERIFY(!f->valueForKey(QStringLiteral("Size")).isValid());
        QVERIFY(!f->valueForKey(QStringLiteral("nothing")).isValid());
        QCOMPARE(f->numberForKey(VOK_File::keyForName(QStringLiteral("changed"))), 86400.0);
        QCOMPARE(f->numberForKey(VOK_File::keyForName(QStringLiteral("created"))), 0.0);
    }

    void listsShareRecords()
    {
        auto store = std::make_shared<VOK_FileStore>();
        for (int i = 0; i < 3; ++i)
            store->append();
        const VOK_FileList a = VOK_FileStore::list(store);
        VOK_FileList b = a;
        std::weak_ptr<VOK_FileStore> weak = store;
        // From here on only the two lists keep the store alive.
        store.reset();
        b[1]->setSelected(1);
        QVERIFY(a[1]->selected());
        QVERIFY(!weak.expired());
        // The store must outlive this, since the other list still refers to it.
        b.clear();
        QVERIFY(!weak.expired());
        const_cast<VOK_FileList&>(a).clear();
        QVERIFY(weak.expired());
    }

    // A list names the records of its first store by index and any other record through a
    // table of its own; either way it keeps their stores alive, and copies, sublists and
    // written slots name the same records.
    void listsOfSeveralStores()
    {
        auto store = std::make_shared<VOK_FileStore>();
        for (int i = 0; i < 3; ++i)
            store->append();
        std::weak_ptr<VOK_FileStore> weakFirst = store;
        VOK_FileList list = VOK_FileStore::list(store);
        store.reset();
        std::weak_ptr<VOK_FileStore> weakLoose;
        {
            const VOK_FilePtr loose = VOK_File::create();
            // A weak pointer to the loose record's store watches its lifetime without becoming an
            // owner.
            weakLoose = std::weak_ptr<VOK_FileStore>(
                std::const_pointer_cast<VOK_FileStore>(loose->store()->shared_from_this()));
            list.push_back(loose);
            // A null record takes up a slot of its own, hence the size 3 + 1 + 1 = 5 below.
            list.push_back(VOK_FilePtr());
        }
        QCOMPARE(list.size(), std::size_t(5));
        QVERIFY(!weakLoose.expired());
        QVERIFY(!list[4]);
        QVERIFY(list[3]->store() != list[0]->store());

        // A sublist, built by position, names the same records.
        VOK_FileList picked;
        // The loose record goes in first, so in picked the roles of the two stores are swapped
        // compared with list; the last position is the null slot.
        for (const std::size_t i : {std::size_t(3), std::size_t(1), std::size_t(4)})
            picked.push_back(list, i);
        QVERIFY(picked[0] == list[3]);
        QVERIFY(picked[1] == list[1]);
        QVERIFY(!picked[2]);
        picked[1]->setSelected(1);
        QVERIFY(list[1]->selected());

        // A slot written with another record; a VOK_FilePtr taken from a list shares its store.
        list[0] = VOK_FilePtr(picked[0]);
        QVERIFY(list[0] == picked[0]);
        const VOK_FilePtr held = list[2];
        // The same record may fill several slots: the loose one is now in both 0 and 3.
        QCOMPARE(list, (VOK_FileList{picked[0], list[1], held, picked[0], VOK_FilePtr()}));
        list.clear();
        picked.clear();
        QVERIFY(!weakFirst.expired()); // held shares it
        QVERIFY(weakLoose.expired());
    }

    // Copies of a list share its handles until one of them changes; then the one that changes
    // has its own, and neither the others nor handles taken before see the change, whichever
    // way it changes (appended, written slot, resized, moved from).
    void copiesShareHandlesUntilOneChanges_data()
    {
        // The number indexes names here and selects the case in the test's switch, so both must
        // stay in the same order; 4 falls to the default, reserve.
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("changeTheCopy");
        const char* names[] = {"push_back", "push_back from a list", "slot", "resize", "reserve"};
        for (int c = 0; c < 5; ++c) {
            QTest::addRow("%s, the copy", names[c]) << c << true;
            QTest::addRow("%s, the original", names[c]) << c << false;
        }
    }
    void copiesShareHandlesUntilOneChanges()
    {
        QFETCH(int, change);
        QFETCH(bool, changeTheCopy);
        auto store = std::make_shared<VOK_FileStore>();
        for (int i = 0; i < 3; ++i)
            store->append();
        VOK_FileList original = VOK_FileStore::list(store);
        const std::vector<VOK_File*> before{original[0].get(), original[1].get(),
                                            original[2].get()};
        VOK_FileList copy = original;
        // Equal data pointers show that copying the list did not copy its handles.
        QCOMPARE(copy.data(), original.data());
        const std::shared_ptr<const std::vector<std::uint32_t>> taken = original.sharedHandles();
        // A copy by value, because taken points to the shared vector itself and would change along
        // with it if a list wrote in place.
        const std::vector<std::uint32_t> handlesBefore = *taken;

        VOK_FileList& changed = changeTheCopy ? copy : original;
        const VOK_FileList& kept = changeTheCopy ? original : copy;
        const VOK_FilePtr other = VOK_File::create();
        switch (change) {
        case 0:
            changed.push_back(other);
            break;
        case 1:
            // Both lists still share one vector here, so the handle is read from the same storage
            // that the append has to leave alone.
            changed.push_back(kept, 0);
            break;
        case 2:
            changed[1] = other;
            break;
        case 3:
            changed.resize(1);
            break;
        default:
            // No slot changes, but growing the capacity must also give the list handles of its
            // own.
            changed.reserve(100);
        }
        QCOMPARE(kept.size(), std::size_t(3));
        for (std::size_t i = 0; i < 3; ++i)
            QCOMPARE(kept[i].get(), before[i]);
        QCOMPARE(*taken, handlesBefore);
        // The untouched list still uses the original vector; it is the changed one that moved to
        // new storage.
        QCOMPARE(kept.data(), static_cast<const void*>(taken->data()));
        QVERIFY(changed.data() != kept.data());
        if (change == 2)
            QVERIFY(changed[1] == other);

        // A list moved from is empty; the list moved to has its handles.
        VOK_FileList moved = std::move(changed);
        QVERIFY(changed.empty());
        // A moved-from list can be used again and starts from nothing, so one append gives size 1.
        changed.push_back(other);
        QCOMPARE(changed.size(), std::size_t(1));
        QCOMPARE(kept.size(), std::size_t(3));
        // The size depends on the change: 4 after an append, 3 after a written slot or reserve, 1
        // after resize.
        QVERIFY(moved.size() >= 1);
    }
};

// The moc output is included after this because the Q_OBJECT class is declared in a source file,
// not in a header.
NERID_TEST_MAIN(TestFile, QCoreApplication)
#include "tst_file.moc"
