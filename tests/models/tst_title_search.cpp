/*
 * Checks TitleSearch against a plain rule: a title matches when its lower-cased form contains the
 * lower-cased search text, and hits come back as ascending title indices with no duplicates. Each
 * data row checks find over all titles, matches title by title with text the test has lowered, and
 * find kept to the even and then the odd indices. The rows cover case folding, empty inputs, text
 * that would only match across two titles, zero characters and lone surrogates. everyPlace puts
 * the needle at every offset of the scan, and agreesWithPlainRule compares results over two
 * thousand generated titles.
 */
#include <QTest>

#include "models/search/title_search.h"

using namespace Qt::StringLiterals;

using Indices = QList<qsizetype>;

class TestTitleSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void find_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("text");
        // The indices find must return, ascending; matches is expected true for exactly these.
        QTest::addColumn<Indices>("expected");

        const QStringList films{u"The Storm"_s, u"Calm Sea"_s, u"STORMY night"_s, u"storm"_s};
        // clang-format off
        QTest::addRow("ascii, any case") << films << u"sToRm"_s << Indices{0, 2, 3};
        // "The Storm" and "STORMY night" each hold two t's yet are listed once each, and "Calm
        // Sea" has none.
        QTest::addRow("one letter, one hit per title") << films << u"T"_s << Indices{0, 2, 3};
        QTest::addRow("no match") << films << u"rain"_s << Indices{};
        // The leading space must match too, and only "The Storm" has a space before "storm".
        QTest::addRow("spaces count, not trimmed") << films << u" storm"_s << Indices{0};
        QTest::addRow("empty text matches all") << films << QString() << Indices{0, 1, 2, 3};
        QTest::addRow("no titles") << QStringList() << u"a"_s << Indices{};
        // An empty title matches nothing and does not shift the index of the title after it.
        QTest::addRow("empty title") << QStringList{QString(), u"a"_s} << u"a"_s << Indices{1};
        // Joined with nothing between them, "ab" and "cd" would read "abcd" and hold "bc", so
        // titles must be searched one by one.
        QTest::addRow("not across two titles") << QStringList{u"ab"_s, u"cd"_s, u"xbcx"_s} << u"bc"_s << Indices{2};
        // "ÉCOLE" lowers to "école": "ecole" lacks the accent and misses, while "L'ÉCOLE" lowers
        // to "l'école" and hits.
        QTest::addRow("non-ascii, upper text") << QStringList{u"École de nuit"_s, u"ecole"_s, u"L'ÉCOLE"_s}
                                               << u"ÉCOLE"_s << Indices{0, 2};
        QTest::addRow("non-ascii, lower text") << QStringList{u"ÉCOLE"_s, u"Zürich ᴴᴰ"_s} << u"école"_s << Indices{0};
        // A title holding a non-ascii letter must not shift the index reported for the title after
        // it.
        QTest::addRow("after a non-ascii title") << QStringList{u"Cœur"_s, u"Storm"_s} << u"storm"_s << Indices{1};
        // toLower turns U+0130 into "i" and a combining dot, so "i" is found in it.
        QTest::addRow("lower-casing that grows") << QStringList{u"\u0130STANBUL"_s, u"Oslo"_s} << u"i"_s << Indices{0};
        // Were titles joined by zero characters, "a" and "b" would spell the text across indices 0
        // and 1, so no title may match.
        QTest::addRow("zero character, not across titles")
            << QStringList{u"a"_s, u"b"_s, QStringView(u"x\0y", 3).toString()} << QStringView(u"a\0b", 3).toString() << Indices{};
        // Inside a title the zero is an ordinary character: "x\0Y" lowers to "x\0y", which equals
        // the lowered text.
        QTest::addRow("zero character inside a title")
            << QStringList{u"a"_s, QStringView(u"x\0Y", 3).toString()} << QStringView(u"X\0y", 3).toString() << Indices{1};
        // U+1F600 is stored as the pair D83D DE00, so the lone high half is contained in it, as
        // the plain rule on QString says.
        QTest::addRow("half of a surrogate pair") << QStringList{u"a"_s, u"\U0001F600"_s} << QString(QChar(0xD83D)) << Indices{1};
        QTest::addRow("lone surrogate in a title")
            << QStringList{u"a"_s + QChar(0xD800) + u"b"_s, u"c"_s} << QString(QChar(0xD800)) << Indices{0};
        // Title 0 ends in a lone surrogate, and only title 1 holds U+FFFD; turning lone surrogates
        // into U+FFFD would wrongly make title 0 match.
        QTest::addRow("replacement character is not a lone surrogate")
            << QStringList{u"a"_s + QChar(0xD800), u"\uFFFD"_s} << u"\uFFFD"_s << Indices{1};
        // clang-format on
    }
    void find()
    {
        QFETCH(QStringList, titles);
        QFETCH(QString, text);
        QFETCH(Indices, expected);
        // A fresh index is built from each row's titles.
        const TitleSearch search(titles);
        QCOMPARE(search.size(), titles.size());
        QCOMPARE(search.find(text), expected);
        // matches takes text already lowered, so it is lowered here once for every index.
        const QString lowered = text.toLower();
        for (qsizetype i = 0; i < titles.size(); ++i)
            QCOMPARE(search.matches(i, lowered), expected.contains(i));
        // Among some of the items: the same rule, kept to those.
        for (const qsizetype first : {0, 1}) {
            Indices among;
            for (qsizetype i = first; i < titles.size(); i += 2)
                among.append(i);
            Indices kept;
            for (const qsizetype i : expected) {
                if (among.contains(i))
                    kept.append(i);
            }
            QCOMPARE(search.find(text, among), kept);
        }
    }

    void matchesOutOfRange()
    {
        // A search over one title, so only index 0 is valid.
        const TitleSearch search({u"a"_s});
        // Indices below zero or at size() yield false.
        QVERIFY(!search.matches(-1, QString()));
        QVERIFY(!search.matches(1, u"a"_s));
    }

    // The scan takes sixteen places a step: the needle at every place of a step, across the
    // end of one, at the very end of the text, and near misses that agree only on the first
    // and last bytes.
    void everyPlace_data()
    {
        QTest::addColumn<QString>("needle");
        QTest::addRow("one byte") << u"q"_s;
        QTest::addRow("two bytes") << u"qz"_s;
        QTest::addRow("five bytes") << u"qbcdz"_s;
        QTest::addRow("longer than a step") << u"q0123456789abcdefz"_s;
        QTest::addRow("two-byte letters") << u"ébcdè"_s;
    }
    void everyPlace()
    {
        QFETCH(QString, needle);
        // For "qbcdz" the near miss is "q___z"; needles of one or two characters use "_".
        const QString nearMiss =
            needle.size() > 2 ? needle.first(1) + QString(needle.size() - 2, u'_') + needle.last(1)
                              : u"_"_s;
        QStringList titles;
        // Even indices hold near misses and odd ones the upper-cased needle, each after place x's
        // and before a few y's, so the match starts at every offset from 0 to 39.
        for (int place = 0; place < 40; ++place) {
            titles.append(QString(place, u'x') + nearMiss + QString(place % 5, u'y'));
            titles.append(QString(place, u'x') + needle.toUpper() + QString(place % 3, u'y'));
        }
        titles.append(QString(37, u'w') + needle); // the last bytes of the text
        const TitleSearch search(titles);
        Indices plain;
        for (qsizetype i = 0; i < titles.size(); ++i) {
            // The needle is already lower case, so only the title is lowered.
            if (titles[i].toLower().contains(needle))
                plain.append(i);
        }
        // Guards the data itself: the 40 upper-cased copies plus the last title match, and no near
        // miss does.
        QCOMPARE(plain.size(), 41);
        QCOMPARE(search.find(needle), plain);
    }

    // The same answers as the plain rule over a catalogue-sized mix of titles.
    void agreesWithPlainRule()
    {
        const QStringList words{u"Night"_s, u"Storm"_s,  u"Édition"_s, u"Cœur"_s,
                                u"ᴴᴰ"_s,    u"ZÜRICH"_s, u"red"_s,     u"2018"_s};
        QStringList titles;
        // Title i joins two words picked from i and the number i, e.g. i = 1 gives "Storm Édition
        // 1".
        for (int i = 0; i < 2000; ++i)
            titles.append(words[i % 8] + u' ' + words[(i * 7 + 3) % 8] + u' ' + QString::number(i));
        const TitleSearch search(titles);
        for (const QString &text :
             {u"a"_s, u"STORM"_s, u"m n"_s, u"édi"_s, u"zü"_s, u"1 r"_s, u"99"_s}) {
            Indices plain;
            for (qsizetype i = 0; i < titles.size(); ++i) {
                if (titles[i].toLower().contains(text.toLower()))
                    plain.append(i);
            }
            QCOMPARE(search.find(text), plain);
            // A text that grows by a letter, searched among the hits of the shorter one.
            const QString longer = text + u'e';
            Indices plainLonger;
            for (const qsizetype i : std::as_const(plain)) {
                if (titles[i].toLower().contains(longer.toLower()))
                    plainLonger.append(i);
            }
            QCOMPARE(search.find(longer, plain), plainLonger);
        }
    }
};

QTEST_GUILESS_MAIN(TestTitleSearch)
#include "tst_title_search.moc"
