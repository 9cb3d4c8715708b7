/*
 * Checks the loose JSON layer and the record parsers built on it. LooseJson::parse turns bytes
 * into a LooseValue tree that keeps integers, reals, text, booleans, null and missing keys apart,
 * and LooseJson::textOf renders any value as text. Each model's fromJson reads a JsonMap and
 * returns either a shared record or a Parse error. The cases pin down which fields accept any kind
 * and read it as text, which must have one exact kind and fail otherwise, and which fall back to
 * defaults such as Unknown, ts or mp4.
 */
#include <QTest>

#include "models/category/category_model.h"
#include "models/channel/channel_model.h"
#include "models/content/content_model.h"
#include "models/program/program_model.h"
#include "models/series/episod_model.h"
#include "models/series/season_model.h"

using namespace Qt::StringLiterals;

namespace {

// Parses a fixture and aborts the run with qFatal when it is not a JSON object, so a broken
// fixture stops the run instead of being reported as a failing parser case.
JsonMap mapOf(const QByteArray &json)
{
    auto value = LooseJson::parse(json);
    if (!value || value->kind() != LooseValue::Kind::Object)
        qFatal("test fixture is not a JSON object: %s", json.constData());
    return value->toObject();
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textOf_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");

        // The value sits under "v"; a fixture without "v" is the missing key.
        // clang-format off
        QTest::addRow("integer")             << R"({"v":12})"_ba                << u"12"_s;
        QTest::addRow("negative integer")    << R"({"v":-7})"_ba                << u"-7"_s;
        // Integers print as written. Reals use the shortest text that reads back to the same
        // double and keep a .0 when whole, so 3.50 gives 3.5 while 8.0 stays 8.0.
        QTest::addRow("real")                << R"({"v":7.5})"_ba               << u"7.5"_s;
        QTest::addRow("whole real")          << R"({"v":8.0})"_ba               << u"8.0"_s;
        QTest::addRow("shortest round trip") << R"({"v":0.1})"_ba               << u"0.1"_s;
        QTest::addRow("real 3.5 not 3.50")   << R"({"v":3.50})"_ba              << u"3.5"_s;
        // Reals of 1e21 and up, and those below 1e-6 in size, switch to exponent form with an
        // explicit sign, while 1e20 and 0.0001 stay plain. At double precision,
        // 1.2345678901234567e21 rounds to …68e+21.
        QTest::addRow("huge real")           << R"({"v":1e300})"_ba             << u"1e+300"_s;
        QTest::addRow("round real, plain")   << R"({"v":100000.0})"_ba          << u"100000.0"_s;
        QTest::addRow("small real, plain")   << R"({"v":0.0001})"_ba            << u"0.0001"_s;
        QTest::addRow("below 1e-6")          << R"({"v":-1.5e-7})"_ba           << u"-1.5e-7"_s;
        QTest::addRow("from 1e21")           << R"({"v":1e21})"_ba              << u"1e+21"_s;
        QTest::addRow("from 1e21, many digits") << R"({"v":1.2345678901234567e21})"_ba << u"1.2345678901234568e+21"_s;
        QTest::addRow("just below 1e21")     << R"({"v":1e20})"_ba              << u"100000000000000000000.0"_s;
        // The sign of negative zero survives rendering.
        QTest::addRow("zero real")           << R"({"v":-0.0})"_ba              << u"-0.0"_s;
        // A value past the unsigned 64-bit range is read as a real: 18446744073709551615 rounds to
        // the double 2^64 and prints as 18446744073709551616.0.
        QTest::addRow("above int64")         << R"({"v":18446744073709551615})"_ba << u"18446744073709551616.0"_s;
        // Text comes back unquoted, with its JSON escapes resolved.
        QTest::addRow("text")                << R"({"v":"6.3"})"_ba             << u"6.3"_s;
        QTest::addRow("escaped text")        << R"({"v":"a\/b \u00e1"})"_ba     << u"a/b á"_s;
        QTest::addRow("boolean")             << R"({"v":true})"_ba              << u"true"_s;
        // Missing and null both render as null, the same text a model field gets when its key is
        // absent.
        QTest::addRow("missing")             << R"({})"_ba                      << u"null"_s;
        QTest::addRow("null")                << R"({"v":null})"_ba              << u"null"_s;
        // Lists and objects render as compact JSON, with each element keeping its own kind, so 2.0
        // stays 2.0.
        QTest::addRow("list")                << R"({"v":[1,"a",2.0]})"_ba       << uR"([1,"a",2.0])"_s;
        QTest::addRow("nested lists (fuzz)") << R"({"v":[[1,[2.5]],{"k":null}]})"_ba << uR"([[1,[2.5]],{"k":null}])"_s;
        // With a repeated key, the last value wins.
        QTest::addRow("repeated key, last")  << R"({"v":1,"v":2})"_ba           << u"2"_s;
        // clang-format on
    }
    void textOf()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        // value on a JsonMap hands back a Missing value for an absent key, and textOf still
        // renders that value.
        QCOMPARE(LooseJson::textOf(mapOf(json).value("v")), text);
    }

    void parseKeepsKindsApart()
    {
        // 1, 1.0 and "1" are three different kinds; the archive and extension checks further down
        // rely on that distinction.
        const JsonMap map = mapOf(R"({"i":1,"r":1.0,"t":"1","b":true,"n":null})"_ba);
        QCOMPARE(map.value("i").kind(), LooseValue::Kind::Int);
        QCOMPARE(map.value("r").kind(), LooseValue::Kind::Real);
        QCOMPARE(map.value("t").kind(), LooseValue::Kind::Text);
        QCOMPARE(map.value("b").kind(), LooseValue::Kind::Bool);
        QCOMPARE(map.value("n").kind(), LooseValue::Kind::Null);
        QCOMPARE(map.value("none").kind(), LooseValue::Kind::Missing);
    }

    void parseRejectsBadInput_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("html error page") << "<html><body>502 Bad Gateway</body></html>"_ba;
        QTest::addRow("cut short") << R"([{"name":"A")"_ba;
        // 100 nested arrays exceed the depth limit, while the 30 levels in
        // parseAcceptsThirtyLevels pass, so the limit lies between the two.
        QTest::addRow("too deep") << QByteArray(100, '[') + QByteArray(100, ']');
        // The string holds a byte that cannot start a UTF-8 sequence.
        QTest::addRow("bad utf-8") << "[\"\xff\"]"_ba;
    }
    void parseRejectsBadInput()
    {
        QFETCH(QByteArray, text);
        const auto value = LooseJson::parse(text);
        QVERIFY(!value.ok());
        // Each bad input must come back as an error of kind Parse.
        QCOMPARE(value.error().kind, Error::Kind::Parse);
    }

    void parseAcceptsThirtyLevels()
    {
        const auto value = LooseJson::parse(QByteArray(30, '[') + QByteArray(30, ']'));
        QVERIFY(value.ok());
        QCOMPARE(value->kind(), LooseValue::Kind::Array);
    }

    void category_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("title");

        // clang-format off
        QTest::addRow("plain")         << R"({"id":"3","title":"News"})"_ba << true  << u"News"_s;
        // A missing, empty or null title falls back to Unknown, and a numeric title is rendered as
        // text. The id, by contrast, must be JSON text.
        QTest::addRow("missing title") << R"({"id":"3"})"_ba                << true  << u"Unknown"_s;
        QTest::addRow("empty title")   << R"({"id":"3","title":""})"_ba     << true  << u"Unknown"_s;
        QTest::addRow("null title")    << R"({"id":"3","title":null})"_ba   << true  << u"Unknown"_s;
        QTest::addRow("numeric title") << R"({"id":"3","title":2024})"_ba   << true  << u"2024"_s;
        QTest::addRow("numeric id")    << R"({"id":3,"title":"A"})"_ba      << false << QString();
        QTest::addRow("missing id")    << R"({"title":"A"})"_ba             << false << QString();
        // clang-format on
    }
    void category()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(QString, title);
        const auto model = CategoryModel::fromJson(mapOf(json));
        // On failure the error must be of kind Parse, the same kind that LooseJson::parse reports.
        QCOMPARE(model.ok(), ok);
        if (ok)
            QCOMPARE((*model)->title, title);
        else
            QCOMPARE(model.error().kind, Error::Kind::Parse);
    }

    void channel_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("hasArchive");
        QTest::addColumn<QString>("categoryId");

        // clang-format off
        QTest::addRow("xtream shape")
            << R"({"stream_id":42,"name":"A","stream_type":"live","tv_archive":1,"category_id":"7","added":"1535126376"})"_ba
            << true << u"42"_s << u"ts"_s << true << u"7"_s;
        // hasArchive is set only when tv_archive is the integer 1; the text "1" and the real 1.0
        // both leave it false.
        QTest::addRow("archive as text 1 is false")
            << R"({"stream_id":1,"tv_archive":"1"})"_ba << true << u"1"_s << u"ts"_s << false << QString();
        QTest::addRow("archive 1.0 is not the integer 1")
            << R"({"stream_id":1,"tv_archive":1.0})"_ba << true << u"1"_s << u"ts"_s << false << QString();
        // stream_id accepts any kind and is rendered as text the way textOf does it, so 42 and "9"
        // give text ids and a missing key gives null.
        QTest::addRow("missing stream id reads null")
            << R"({"name":"A"})"_ba << true << u"null"_s << u"ts"_s << false << QString();
        QTest::addRow("null category is missing")
            << R"({"stream_id":"9","category_id":null,"stream_type":null})"_ba << true << u"9"_s << u"ts"_s << false << QString();
        // container_extension is kept only when it is short plain text. A path, a query, nine
        // letters or a number all fall back to ts.
        QTest::addRow("plain extension kept")
            << R"({"stream_id":1,"container_extension":"m3u8"})"_ba << true << u"1"_s << u"m3u8"_s << false << QString();
        QTest::addRow("path in extension dropped")
            << R"({"stream_id":1,"container_extension":"../../x"})"_ba << true << u"1"_s << u"ts"_s << false << QString();
        QTest::addRow("query in extension dropped")
            << R"({"stream_id":1,"container_extension":"ts?token=1"})"_ba << true << u"1"_s << u"ts"_s << false << QString();
        QTest::addRow("long extension dropped")
            << R"({"stream_id":1,"container_extension":"abcdefghi"})"_ba << true << u"1"_s << u"ts"_s << false << QString();
        QTest::addRow("numeric extension dropped")
            << R"({"stream_id":1,"container_extension":4})"_ba << true << u"1"_s << u"ts"_s << false << QString();
        // added and category_id must be text and liked must be a boolean, and any other kind fails
        // the whole record. A null category_id, however, reads as missing.
        QTest::addRow("numeric added fails")
            << R"({"stream_id":1,"added":1535126376})"_ba << false << QString() << QString() << false << QString();
        QTest::addRow("numeric category fails")
            << R"({"stream_id":1,"category_id":7})"_ba << false << QString() << QString() << false << QString();
        QTest::addRow("liked as text fails")
            << R"({"stream_id":1,"liked":"true"})"_ba << false << QString() << QString() << false << QString();
        // clang-format on
    }
    void channel()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        const auto model = ChannelModel::fromJson(mapOf(json));
        QCOMPARE(model.ok(), ok);
        if (!ok)
            return;
        QTEST((*model)->id, "id");
        QTEST((*model)->extension, "extension");
        QTEST((*model)->hasArchive, "hasArchive");
        QTEST((*model)->categoryId, "categoryId");
        // A freshly parsed channel carries no programs.
        QVERIFY((*model)->programs.isEmpty());
    }

    void channelDefaults()
    {
        // An empty name becomes Unknown, and the absent icon and playlist url stay empty byte
        // arrays.
        const auto model = ChannelModel::fromJson(mapOf(R"({"stream_id":5,"name":""})"_ba));
        QVERIFY(model.ok());
        const ChannelModel &c = **model;
        QCOMPARE(c.title, u"Unknown"_s);
        QCOMPARE(c.icon, QByteArray());
        QCOMPARE(c.m3uUrl, QByteArray());
        QVERIFY(!c.liked && !c.watched);
    }

    void content_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("rating");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<double>("progress");

        // clang-format off
        QTest::addRow("full")
            << R"({"id":"1","category_id":"2","title":"T","rating":"7.5","rating5":"3.8","extension":"mkv","added":"123","progress":0.45,"liked":true})"_ba
            << true << u"7.5"_s << u"123"_s << u"mkv"_s << 0.45;
        // Defaults: rating and rating5 are 0.0, added is 0 (also for empty text), and extension is
        // empty. A bad extension is dropped to empty instead of failing the record.
        QTest::addRow("defaults")       << R"({"id":"1","category_id":""})"_ba << true << u"0.0"_s << u"0"_s << QString() << 0.0;
        QTest::addRow("empty added")    << R"({"id":"1","category_id":"","added":""})"_ba << true << u"0.0"_s << u"0"_s << QString() << 0.0;
        QTest::addRow("null rating")    << R"({"id":"1","category_id":"","rating":null})"_ba << true << u"0.0"_s << u"0"_s << QString() << 0.0;
        QTest::addRow("bad extension")  << R"({"id":"1","category_id":"","extension":"mp4/../x"})"_ba << true << u"0.0"_s << u"0"_s << QString() << 0.0;
        // progress must be a JSON real, so the integer 0 and the text "0.5" both fail. rating must
        // be text, so the number 7.5 fails as well.
        QTest::addRow("integer progress fails") << R"({"id":"1","category_id":"","progress":0})"_ba << false << QString() << QString() << QString() << 0.0;
        QTest::addRow("text progress fails")    << R"({"id":"1","category_id":"","progress":"0.5"})"_ba << false << QString() << QString() << QString() << 0.0;
        QTest::addRow("numeric rating fails")   << R"({"id":"1","category_id":"","rating":7.5})"_ba << false << QString() << QString() << QString() << 0.0;
        // category_id is required, though empty text passes, and id may not be null.
        QTest::addRow("missing category fails") << R"({"id":"1"})"_ba << false << QString() << QString() << QString() << 0.0;
        QTest::addRow("null id fails")          << R"({"id":null,"category_id":""})"_ba << false << QString() << QString() << QString() << 0.0;
        // clang-format on
    }
    void content()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        const auto model = ContentModel::fromJson(mapOf(json));
        QCOMPARE(model.ok(), ok);
        if (!ok)
            return;
        QTEST((*model)->rating, "rating");
        QTEST((*model)->added, "added");
        QTEST((*model)->extension, "extension");
        QTEST((*model)->progress, "progress");
        // Only the full fixture carries rating5, so every other case expects the 0.0 default.
        QCOMPARE((*model)->rating5, json.contains("rating5") ? u"3.8"_s : u"0.0"_s);
        // Seasons and episodes are never filled from this JSON.
        QVERIFY((*model)->seasons().isEmpty() && (*model)->episods().isEmpty());
    }

    void season_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("number");

        // clang-format off
        QTest::addRow("xtream shape") << R"({"name":"Season 3","season_number":3,"releaseDate":"2020","cover_big":""})"_ba << true << u"Season 3"_s << u"3"_s;
        // Unlike a category, a season keeps an empty name empty; only a missing name becomes
        // Unknown.
        QTest::addRow("missing name") << R"({"season_number":"2"})"_ba << true << u"Unknown"_s << u"2"_s;
        QTest::addRow("empty name stays empty") << R"({"name":"","season_number":1})"_ba << true << QString() << u"1"_s;
        // season_number is read as text, so 3 and "2" both give text and a missing number gives
        // null.
        QTest::addRow("missing number") << R"({"name":"S"})"_ba << true << u"S"_s << u"null"_s;
        QTest::addRow("numeric release date fails") << R"({"releaseDate":2020})"_ba << false << QString() << QString();
        // clang-format on
    }
    void season()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        const auto model = SeasonModel::fromJson(mapOf(json));
        QCOMPARE(model.ok(), ok);
        if (!ok)
            return;
        QTEST((*model)->title, "title");
        QTEST((*model)->seasonNumber, "number");
    }

    void episod_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("season");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("seriesId");

        // clang-format off
        QTest::addRow("xtream shape") << R"({"id":"1207853","series_id":40,"season":2,"container_extension":"mkv","added":"1"})"_ba
                                      << true << u"2"_s << u"mkv"_s << u"40"_s;
        // season defaults to 1, also when null, while the text "10" is kept. container_extension
        // defaults to mp4, also when empty, and a missing series_id reads as null.
        QTest::addRow("defaults")     << R"({"id":"1"})"_ba << true << u"1"_s << u"mp4"_s << u"null"_s;
        QTest::addRow("null season")  << R"({"id":"1","season":null})"_ba << true << u"1"_s << u"mp4"_s << u"null"_s;
        QTest::addRow("text season")  << R"({"id":"1","season":"10"})"_ba << true << u"10"_s << u"mp4"_s << u"null"_s;
        QTest::addRow("bad extension") << R"({"id":"1","container_extension":""})"_ba << true << u"1"_s << u"mp4"_s << u"null"_s;
        // As with films, the id must be text and progress must be a real.
        QTest::addRow("numeric id fails") << R"({"id":1207853})"_ba << false << QString() << QString() << QString();
        QTest::addRow("integer progress fails") << R"({"id":"1","progress":1})"_ba << false << QString() << QString() << QString();
        // clang-format on
    }
    void episod()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        const auto model = EpisodModel::fromJson(mapOf(json));
        QCOMPARE(model.ok(), ok);
        if (!ok)
            return;
        QTEST((*model)->season, "season");
        QTEST((*model)->extension, "extension");
        QTEST((*model)->seriesId, "seriesId");
        // No fixture has a title key, so each parsed episode is expected to be titled Unknown.
        QCOMPARE((*model)->title, json.contains("title") ? QString() : u"Unknown"_s);
    }

    void program_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("hasArchive");

        // clang-format off
        QTest::addRow("archive integer 1") << R"({"id":"1","start_timestamp":"1","stop_timestamp":"2","has_archive":1})"_ba << true << true;
        // Here the text "1" counts as archived, unlike tv_archive on channels. The real 1.0, 0 and
        // a missing key do not count.
        QTest::addRow("archive text 1")    << R"({"id":"1","start_timestamp":"1","stop_timestamp":"2","has_archive":"1"})"_ba << true << true;
        QTest::addRow("archive 0")         << R"({"id":"1","start_timestamp":"1","stop_timestamp":"2","has_archive":0})"_ba << true << false;
        QTest::addRow("archive real 1.0")  << R"({"id":"1","start_timestamp":"1","stop_timestamp":"2","has_archive":1.0})"_ba << true << false;
        QTest::addRow("archive missing")   << R"({"id":"1","start_timestamp":"1","stop_timestamp":"2"})"_ba << true << false;
        // Both timestamps and channel_id must be JSON text.
        QTest::addRow("integer timestamps fail") << R"({"id":"1","start_timestamp":1,"stop_timestamp":2})"_ba << false << false;
        QTest::addRow("numeric channel id fails") << R"({"id":"1","start_timestamp":"1","stop_timestamp":"2","channel_id":5})"_ba << false << false;
        // clang-format on
    }
    void program()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        const auto model = ProgramModel::fromJson(mapOf(json));
        QCOMPARE(model.ok(), ok);
        if (ok)
            QTEST((*model)->hasArchive, "hasArchive");
    }

    // Successive states share records: a change made through one list shows through the other.
    void recordsAreSharedAndComparedByIdentity()
    {
        const JsonMap map = mapOf(R"({"id":"1","category_id":"2"})"_ba);
        auto first = ContentModel::fromJson(map);
        auto second = ContentModel::fromJson(map);
        QVERIFY(first.ok() && second.ok());
        // ContentPtr is shared: copying the list copies the pointers, so setting liked through
        // newer is seen through older.
        const QList<ContentPtr> older{*first};
        QList<ContentPtr> newer = older;
        newer.first()->liked = true;
        QVERIFY(older.first()->liked);
        // Two records parsed from the same map still compare unequal, because the comparison is by
        // identity, not by content.
        QVERIFY(*first != *second);
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
