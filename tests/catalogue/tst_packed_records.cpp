// The packed texts of catalogue records must read exactly as QString::fromUtf8 would give
// them, whatever the bytes: the records are compared, searched and stored by these texts.

#include <thread>
#include <vector>

#include <QTest>

#include "catalogue/packed_records.h"

using namespace Qt::StringLiterals;

class TestPackedRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textsReadAsQtDecodes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // clang-format off
        QTest::addRow("ascii")                 << "Night River (2001)"_ba;
        QTest::addRow("long ascii")            << QByteArray(300, 'a') + "b";
        QTest::addRow("two-byte")              << "Zürich Édition Cœur"_ba;
        QTest::addRow("three-byte")            << "CH Golden ᴴᴰ"_ba;
        QTest::addRow("four-byte")             << "Film \xF0\x9F\x8E\xAC night"_ba;
        QTest::addRow("byte order mark")       << "\xEF\xBB\xBFName"_ba;
        QTest::addRow("lone continuation")     << "a\x80 b"_ba;
        QTest::addRow("cut-off sequence")      << "caf\xC3"_ba;
        QTest::addRow("cut-off inside")        << "\xE2\x82 x"_ba;
        QTest::addRow("overlong slash")        << "\xC0\xAF"_ba;
        QTest::addRow("overlong three-byte")   << "\xE0\x80\xAF"_ba;
        QTest::addRow("encoded surrogate")     << "\xED\xA0\x80"_ba;
        QTest::addRow("beyond U+10FFFF")       << "\xF4\x90\x80\x80"_ba;
        QTest::addRow("noncharacter U+FFFE")   << "\xEF\xBF\xBE"_ba;
        QTest::addRow("noncharacter U+1FFFF")  << "\xF0\x9F\xBF\xBF"_ba;
        QTest::addRow("latin-1 byte")          << "Caf\xE9"_ba;
        QTest::addRow("bad lead F8")           << "\xF8\x88\x80\x80\x80"_ba;
        QTest::addRow("nul inside")            << QByteArray("a\0b", 3);
        // clang-format on
    }

    void textsReadAsQtDecodes()
    {
        QFETCH(QByteArray, bytes);
        packed::TextBlocks texts;
        // Between other texts, so that a wrong length shows in its neighbours.
        const QString before = texts.utf8("before");
        const QString text = texts.utf8(bytes);
        const QString after = texts.utf8("after");
        QCOMPARE(text, QString::fromUtf8(bytes));
        QCOMPARE(before, u"before"_s);
        QCOMPARE(after, u"after"_s);
        QCOMPARE(texts.number(-1234567890123), u"-1234567890123"_s);
    }

    // Texts and records outlive their blocks' reader, and a changed text leaves the others.
    void textsOutliveTheirReader()
    {
        QString kept;
        std::shared_ptr<QString> record;
        {
            packed::TextBlocks texts;
            packed::RecordBlocks records;
            for (int i = 0; i < 5000; ++i) // several blocks
                kept = texts.utf8(QByteArray::number(i) + " Zürich");
            record = records.make<QString>();
            *record = kept;
        }
        QString changed = kept;
        changed[0] = u'X';
        QCOMPARE(kept, u"4999 Zürich"_s);
        QCOMPARE(*record, u"4999 Zürich"_s);
        QCOMPARE(changed, u"X999 Zürich"_s);
    }

    // Records spread over several slabs, dropped out of order on two threads, some kept past
    // their reader: each must stay intact until its own last reference goes (the sanitizer
    // build sees a block or slab given back too early, and one never given back).
    void recordsOutliveTheirSlabs()
    {
        struct Record
        {
            int number = 0;
            char payload[200] = {};
        };
        std::vector<std::shared_ptr<Record>> all;
        {
            packed::RecordBlocks records;
            for (int i = 0; i < 40000; ++i) { // about 9 MB: five slabs
                auto record = records.make<Record>();
                record->number = i;
                record->payload[199] = char(i);
                all.push_back(std::move(record));
            }
        }
        std::vector<std::shared_ptr<Record>> kept;
        for (size_t i = 0; i < all.size(); i += 997)
            kept.push_back(all[i]);
        std::thread other(
            [half = std::vector(all.begin(), all.begin() + 20000)]() mutable { half.clear(); });
        for (size_t i = all.size(); i-- > 0;)
            all[i].reset();
        other.join();
        for (const auto &record : kept) {
            const int number = int((&record - kept.data()) * 997);
            QCOMPARE(record->number, number);
            QCOMPARE(record->payload[199], char(number));
        }
    }

    // Addresses: copied into byte blocks, or shared with the text they are slices of. The
    // shared text's count must come out exact: one too many and it never goes, one too few
    // and it goes while still read (the sanitizer build sees that).
    void addressesAreCopiedOrShared()
    {
        QByteArray copied;
        {
            packed::ByteBlocks bytes;
            for (int i = 0; i < 5000; ++i) // several blocks
                copied = bytes.copy("http://h/" + QByteArray::number(i));
        }
        QCOMPARE(copied, "http://h/4999"_ba);
        QCOMPARE(copied.constData()[copied.size()], '\0');

        QByteArray whole("#EXTINF:-1,A\nhttp://h/a.ts\n#EXTINF:-1,B\nhttp://h/b.ts\n");
        QByteArray first;
        QByteArray second;
        {
            packed::SharedSlices slices(whole);
            first = slices.slice(QByteArrayView(whole).sliced(13, 13));
            second = slices.slice(QByteArrayView(whole).sliced(40, 13));
            QByteArray dropped = slices.slice(QByteArrayView(whole).sliced(13, 4));
        }
        QCOMPARE(first.constData(), whole.constData() + 13);
        QVERIFY(!whole.isDetached());
        whole.clear();
        QCOMPARE(first, "http://h/a.ts"_ba);
        QCOMPARE(second, "http://h/b.ts"_ba);
        QByteArray alone = first;
        first.clear();
        second.clear();
        QVERIFY(alone.isDetached());
        QCOMPARE(alone, "http://h/a.ts"_ba);

        // A text without memory of its own cannot be kept alive: its slices are copies.
        char buffer[] = "http://h/raw.ts";
        const QByteArray raw = QByteArray::fromRawData(buffer, sizeof buffer - 1);
        QByteArray slice;
        {
            packed::SharedSlices slices(raw);
            slice = slices.slice(QByteArrayView(raw).sliced(9));
        }
        buffer[9] = 'X';
        QCOMPARE(slice, "raw.ts"_ba);
    }
};

QTEST_GUILESS_MAIN(TestPackedRecords)
#include "tst_packed_records.moc"
