// The packed texts of catalogue records must read exactly as QString::fromUtf8 would give
// them, whatever the bytes: the records are compared, searched and stored by these texts.

#include <QTest>

#include "repositories/content/packed_records.h"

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
};

QTEST_GUILESS_MAIN(TestPackedRecords)
#include "tst_packed_records.moc"
