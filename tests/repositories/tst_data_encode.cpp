/*
 * Tests the scrambled Base64 format of DataEncodeRepository. JSON bytes become Base64, a filler
 * string is slipped in after a chosen number of letters, and two alphabet letters record that cut
 * and the filler's length: in front for a request, at the end for a reply. The static scramble
 * builds fixed payloads so that exact strings can be checked. customEncode draws the cut and
 * filler at random, and customDecode or customDecodeRequest undo the reply or request form. A
 * decode gives either a Parse error, a success with no value, or a success holding any JSON value,
 * null included.
 */
#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include "repositories/data_encode/data_encode_repository.h"
#include "result_helpers.h"
#include "shared/config/app_config.h"

using namespace Qt::StringLiterals;

namespace {

using Form = DataEncodeRepository::Form;

// Plain order, so that a marker can be read by eye: 'a' is 0, 'f' is 5, 'A' is 26.
const QString kPlain = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"_s;

// A reply carrying bytes as they are, cut after two Base64 letters with no filler.
QString replyOf(const QByteArray &bytes)
{
    // In kPlain 'c' marks a cut after 2 letters and 'a' an empty filler, so these payloads pass
    // the marker checks and reach the UTF-8 and JSON checks.
    return QString::fromLatin1(bytes.toBase64()) + u"ca"_s;
}

QByteArray compact(const QJsonObject &object)
{
    // Compact output has no blanks, and QJsonObject keeps its keys sorted, so one object always
    // gives the same bytes.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills a table that the slot of
// the same name reads row by row through QFETCH.
class TestDataEncode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void alphabetSettingIsSixtyTwoDistinctLettersAndDigits();
    void knownPayloadInBothForms();
    void roundTripsEveryCutAndFill();
    void emptyFillerLeavesBase64BetweenMarkers();
    void encodingsOfOneTextDifferButDecodeEqual();
    void randomChoicesCoverTheirWholeRange();
    void shortTextIsCutBeforeItsLastLetter();
    void decodesAnyJsonValue_data();
    void decodesAnyJsonValue();
    void rejects_data();
    void rejects();
    void noValue_data();
    void noValue();
};

void TestDataEncode::alphabetSettingIsSixtyTwoDistinctLettersAndDigits()
{
    const QString alphabet = AppConfig().scrambleAlphabet();
    QCOMPARE(alphabet.size(), 62);
    // A repeated letter would give two different cuts or filler lengths the same marker, so they
    // could not be told apart when decoding.
    QCOMPARE(QSet<QChar>(alphabet.cbegin(), alphabet.cend()).size(), 62);
    for (const QChar c : alphabet)
        QVERIFY2(c.unicode() < 0x80 && c.isLetterOrNumber(), qPrintable(QString(c)));
    // A repository built without an alphabet takes the build setting.
    QCOMPARE(DataEncodeRepository().alphabet(), alphabet);
}

void TestDataEncode::knownPayloadInBothForms()
{
    // {"a":1} is "eyJhIjoxfQ==" in Base64; cut after 5 letters ('f') with 3 letters ('d').
    const QByteArray json = R"({"a":1})"_ba;
    // The split marker always comes before the fill marker, in both forms; only their place
    // differs.
    QCOMPARE(DataEncodeRepository::scramble(kPlain, json, 5, u"XYZ"_s, Form::Request),
             u"fdeyJhIXYZjoxfQ=="_s);
    QCOMPARE(DataEncodeRepository::scramble(kPlain, json, 5, u"XYZ"_s, Form::Reply),
             u"eyJhIXYZjoxfQ==fd"_s);

    const DataEncodeRepository repository(kPlain);
    const auto reply = repository.customDecode(u"eyJhIXYZjoxfQ==fd"_s);
    QVERIFY(reply.ok());
    QCOMPARE(**reply, QJsonValue(QJsonObject{{u"a"_s, 1}}));
    // The request form reads the same two markers from the front instead of the end.
    const auto request = repository.customDecodeRequest(u"fdeyJhIXYZjoxfQ=="_s);
    QVERIFY(request.ok());
    QCOMPARE(**request, QJsonValue(QJsonObject{{u"a"_s, 1}}));
}

void TestDataEncode::roundTripsEveryCutAndFill()
{
    const QJsonObject object{{u"app_device_id"_s, u"5e:21:9a:00:7c:13"_s},
                             {u"app_type"_s, u"windows"_s},
                             {u"version"_s, u"1.0.0"_s}};
    const QByteArray json = compact(object);
    const QString base64 = QString::fromLatin1(json.toBase64());
    // Every cut in the loop must fall inside the Base64 text, so that no split is moved back and
    // each split value gets its own marker.
    QVERIFY(base64.size() > DataEncodeRepository::kMaxSplit);

    // Not the build setting, so that a marker read from the wrong alphabet shows.
    QString alphabet = AppConfig().scrambleAlphabet();
    std::reverse(alphabet.begin(), alphabet.end());
    const DataEncodeRepository repository(alphabet);

    for (int split = DataEncodeRepository::kMinSplit; split <= DataEncodeRepository::kMaxSplit;
         ++split) {
        for (int fill = 0; fill <= DataEncodeRepository::kMaxFill; ++fill) {
            const QString where = u"split %1, fill %2"_s.arg(split).arg(fill);
            // The filler is made of alphabet letters, so the decoder can drop it only by its
            // counted length, not by what it looks like.
            const QString filler = repository.randomString(fill);
            const QString request =
                DataEncodeRepository::scramble(alphabet, json, split, filler, Form::Request);
            // The two markers and the filler are the only additions; the Base64 itself is neither
            // trimmed nor padded.
            QCOMPARE(request.size(), base64.size() + fill + 2);
            QCOMPARE(request.at(0), alphabet.at(split));
            QCOMPARE(request.at(1), alphabet.at(fill));

            // The portal answers with the markers moved to the end.
            const auto decoded = repository.customDecode(request.mid(2) + request.left(2));
            QVERIFY2(decoded.ok(), qPrintable(where + u": "_s + errorMessage(decoded)));
            QVERIFY2(decoded->has_value(), qPrintable(where));
            QVERIFY2(**decoded == QJsonValue(object), qPrintable(where));
        }
    }
}

void TestDataEncode::emptyFillerLeavesBase64BetweenMarkers()
{
    const QByteArray json = R"({"playlist":"http://example.test/get.php","x":1})"_ba;
    const QString base64 = QString::fromLatin1(json.toBase64());
    // An empty filler leaves the body unchanged, so the reply is plain Base64 followed by 'r' for
    // a cut at 17 and 'a' for length zero.
    const QString reply = DataEncodeRepository::scramble(kPlain, json, 17, QString(), Form::Reply);
    QCOMPARE(reply, base64 + kPlain.at(17) + kPlain.at(0));
}

void TestDataEncode::encodingsOfOneTextDifferButDecodeEqual()
{
    const DataEncodeRepository repository;
    const QJsonObject object{{u"app_device_id"_s, u"00:11:22:33:44:55"_s},
                             {u"app_type"_s, u"windows"_s}};
    const QString text = QString::fromUtf8(compact(object));

    // Two encodings match by chance about once in 160,000; five all matching, never.
    QSet<QString> seen;
    for (int i = 0; i < 5; ++i) {
        const QString request = repository.customEncode(text);
        seen.insert(request);
        const auto decoded = repository.customDecodeRequest(request);
        QVERIFY(decoded.ok());
        QCOMPARE(**decoded, QJsonValue(object));
    }
    QVERIFY(seen.size() > 1);
}

void TestDataEncode::randomChoicesCoverTheirWholeRange()
{
    // 3,000 draws miss one of 62 equally likely letters with odds below 1e-12, so a range
    // that is one short or one long shows as a missing or an extra letter.
    const DataEncodeRepository repository(kPlain);
    // Sixty padding letters make the Base64 much longer than the largest cut, so no draw is moved
    // back and the split markers show the raw range.
    const QString json = QString::fromUtf8(compact({{u"padding"_s, QString(60, u'p')}}));
    QSet<QChar> splits;
    QSet<QChar> fills;
    for (int i = 0; i < 3000; ++i) {
        const QString request = repository.customEncode(json);
        splits.insert(request.at(0));
        fills.insert(request.at(1));
    }
    // Cuts are expected after 2 through 43 letters ('c' through 'R'), and fill lengths 0 through
    // 61, which is the whole alphabet.
    const QString expectedSplits = kPlain.mid(2, 42);
    QCOMPARE(splits, QSet<QChar>(expectedSplits.cbegin(), expectedSplits.cend()));
    QCOMPARE(fills, QSet<QChar>(kPlain.cbegin(), kPlain.cend()));

    const QString letters = repository.randomString(3000);
    QCOMPARE(letters.size(), 3000);
    QCOMPARE(QSet<QChar>(letters.cbegin(), letters.cend()),
             QSet<QChar>(kPlain.cbegin(), kPlain.cend()));
    QVERIFY(repository.randomString(0).isEmpty());
}

void TestDataEncode::shortTextIsCutBeforeItsLastLetter()
{
    // "1" is "MQ==": a cut after letter 43 would leave an empty tail, which reads as none.
    const QString request =
        DataEncodeRepository::scramble(kPlain, "1"_ba, 43, u"ab"_s, Form::Request);
    // Four letters allow a cut after at most 3, so the markers become 'd' (3) and 'c' (two filler
    // letters), and the filler lands before the last '='.
    QCOMPARE(request, u"dcMQ=ab="_s);
    const DataEncodeRepository repository(kPlain);
    for (int i = 0; i < 20; ++i) {
        // Most random cuts are larger than 3 here, so each draw must be moved back into range and
        // still decode to 1.
        const auto decoded = repository.customDecodeRequest(repository.customEncode(u"1"_s));
        QVERIFY(decoded.ok());
        QCOMPARE(**decoded, QJsonValue(1));
    }
    // Nothing to cut at all: no value, and no crash.
    const auto empty = repository.customDecodeRequest(repository.customEncode(QString()));
    QVERIFY(empty.ok());
    QVERIFY(!empty->has_value());
}

void TestDataEncode::decodesAnyJsonValue_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QJsonValue>("expected");

    // clang-format off
    QTest::addRow("object, text beyond ASCII") << R"({"city":"Zürich – 5 €"})"_ba
        << QJsonValue(QJsonObject{{u"city"_s, u"Zürich – 5 €"_s}});
    QTest::addRow("array")         << "[1,\"two\"]"_ba << QJsonValue(QJsonArray{1, u"two"_s});
    QTest::addRow("bare text")     << "\"ok\""_ba       << QJsonValue(u"ok"_s);
    QTest::addRow("bare number")   << "-12.5"_ba        << QJsonValue(-12.5);
    QTest::addRow("bare false")    << "false"_ba        << QJsonValue(false);
    QTest::addRow("null is a value, not none") << "null"_ba << QJsonValue(QJsonValue::Null);
    // Blanks around the value are accepted, while blank text alone is a Parse error in rejects.
    QTest::addRow("blanks around") << " {} \n"_ba       << QJsonValue(QJsonObject());
    // clang-format on
}

void TestDataEncode::decodesAnyJsonValue()
{
    QFETCH(QByteArray, json);
    QFETCH(QJsonValue, expected);
    // A cut after 2 with filler Qz9 fits every row, since even the shortest JSON here gives eight
    // Base64 letters; the reply ends in 'c' and 'd'.
    const QString reply = DataEncodeRepository::scramble(kPlain, json, 2, u"Qz9"_s, Form::Reply);
    const auto decoded = DataEncodeRepository(kPlain).customDecode(reply);
    QVERIFY2(decoded.ok(), qPrintable(errorMessage(decoded)));
    QVERIFY(decoded->has_value());
    QCOMPARE(**decoded, expected);
}

void TestDataEncode::rejects_data()
{
    QTest::addColumn<QString>("payload");

    // Markers in kPlain: split then fill, at the end.
    // clang-format off
    QTest::addRow("empty")                  << QString();
    QTest::addRow("one letter")             << u"a"_s;
    QTest::addRow("split marker not in alphabet") << u"eyJhIjoxfQ==-a"_s;
    QTest::addRow("fill marker not in alphabet")  << u"eyJhIjoxfQ==f+"_s;
    QTest::addRow("marker beyond ASCII")    << u"eyJhIjoxfQ==fé"_s;
    // 'k' asks for a cut after 10 letters, but the body eyJh has only 4.
    QTest::addRow("cut beyond the body")    << u"eyJhka"_s;
    // 'i' claims 8 filler letters, yet only 7 follow the cut after 5.
    QTest::addRow("filler runs past the end") << u"eyJhIjoxfQ==fi"_s;
    // A cut after 1 in an empty body lies beyond it and is an error, unlike split 0 on an empty
    // body, which noValue accepts.
    QTest::addRow("empty body, split 1")    << u"ba"_s;
    QTest::addRow("not a Base64 letter")    << u"eyJh*joxfQ==ea"_s;
    QTest::addRow("padding inside")         << u"eyJh=joxfQ==ea"_s;
    QTest::addRow("letter beyond ASCII")    << u"eyJhIjoxfQ\u0141=ea"_s;
    // The body eyJhI has five letters, and Base64 of whole bytes never has a length one more than
    // a multiple of four.
    QTest::addRow("Base64 one letter over") << u"eyJhIca"_s;
    // These rows carry valid markers and Base64, so only the UTF-8 or JSON check can reject them.
    QTest::addRow("bad UTF-8")              << replyOf("\"\xff\"");
    QTest::addRow("UTF-8 surrogate")        << replyOf("\"\xed\xa0\x80\"");
    QTest::addRow("cut JSON")               << replyOf(R"({"a":)");
    QTest::addRow("two JSON values")        << replyOf("1 2");
    QTest::addRow("blank JSON text")        << replyOf("  ");
    QTest::addRow("closing bracket only")   << replyOf("]");
    // clang-format on
}

void TestDataEncode::rejects()
{
    QFETCH(QString, payload);
    const auto decoded = DataEncodeRepository(kPlain).customDecode(payload);
    QVERIFY(!decoded.ok());
    // Each malformed payload must fail with the Parse kind, not with any other error kind.
    QCOMPARE(decoded.error().kind, Error::Kind::Parse);
}

void TestDataEncode::noValue_data()
{
    QTest::addColumn<QString>("payload");

    // clang-format off
    QTest::addRow("markers only")              << u"aa"_s;
    // Split 0 leaves no head, and the decoder treats that as no value even when a body or filler
    // follows.
    QTest::addRow("empty head (split 0)")      << u"eyJhIjoxfQ==aa"_s;
    QTest::addRow("split 0 with filler")       << u"XYZeyJhIjoxfQ==ad"_s;
    // 'm' cuts after all 12 letters, leaving nothing after the cut.
    QTest::addRow("empty tail")                << u"eyJhIjoxfQ==ma"_s;
    // Filler XYZ takes the last 3 of the 8 letters after the cut at 5, so the tail is empty; one
    // more claimed letter would be a Parse error, as in rejects.
    QTest::addRow("filler runs to the end")    << u"eyJhIXYZfd"_s;
    // clang-format on
}

void TestDataEncode::noValue()
{
    QFETCH(QString, payload);
    const auto decoded = DataEncodeRepository(kPlain).customDecode(payload);
    QVERIFY2(decoded.ok(), qPrintable(errorMessage(decoded)));
    QVERIFY(!decoded->has_value());
}

// Runs the tests with a core application object only, with no GUI.
QTEST_GUILESS_MAIN(TestDataEncode)
#include "tst_data_encode.moc"
