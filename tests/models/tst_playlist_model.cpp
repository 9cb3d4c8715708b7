/*
 * Checks how PlayListModel::fromJson turns a stored playlist entry into its title, url, type and
 * id, and how UriQuerytModel::fromUrl splits a query string into key and value pairs. Each
 * data-driven case feeds one JSON object through QJsonDocument and compares the fields, while the
 * rejecting cases only check that the result is not ok.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "models/playlist/playlist_model.h"

using namespace Qt::StringLiterals;

class TestPlayListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("type");

        // clang-format off
        QTest::addRow("m3u entry") << R"({"id":"1","url":"http://a/list.m3u","playlist_name":"Home"})"_ba
                                   << u"Home"_s << u"http://a/list.m3u"_s << QString();
        // A missing or empty playlist_name falls back to Unknown.
        QTest::addRow("no name") << R"({"id":"1","url":"http://a"})"_ba << u"Unknown"_s << u"http://a"_s << QString();
        QTest::addRow("empty name") << R"({"id":"1","url":"http://a","playlist_name":""})"_ba << u"Unknown"_s << u"http://a"_s << QString();
        QTest::addRow("xc loses one trailing slash")
            << R"({"id":"1","url":"http://h:8080/","playlist_type":"xc","username":"u","password":"p"})"_ba
            << u"Unknown"_s << u"http://h:8080/get.php?username=u&password=p"_s << u"xc"_s;
        QTest::addRow("xc without slash")
            << R"({"id":"1","url":"http://h","playlist_type":"xc","username":"u","password":"p"})"_ba
            << u"Unknown"_s << u"http://h/get.php?username=u&password=p"_s << u"xc"_s;
        // An empty password leaves the url exactly as stored, trailing slash included.
        QTest::addRow("xc with empty password keeps url")
            << R"({"id":"1","url":"http://h/","playlist_type":"xc","username":"u","password":""})"_ba
            << u"Unknown"_s << u"http://h/"_s << u"xc"_s;
        // User name and password are percent-encoded: & becomes %26, space %20, # %23, ? %3F, /
        // %2F, % %25 and + %2B. Left raw, these would split or end the query.
        QTest::addRow("xc reserved characters are encoded")
            << R"({"id":"1","url":"http://h","playlist_type":"xc","username":"a&b c","password":"p#?/%+"})"_ba
            << u"Unknown"_s << u"http://h/get.php?username=a%26b%20c&password=p%23%3F%2F%25%2B"_s << u"xc"_s;
        // Only the xc type builds a query, so general keeps its url even when credentials are
        // present.
        QTest::addRow("general type keeps url")
            << R"({"id":"1","url":"http://h/","playlist_type":"general","username":"u","password":"p"})"_ba
            << u"Unknown"_s << u"http://h/"_s << u"general"_s;
        // clang-format on
    }
    void fromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, title);
        QFETCH(QString, url);
        QFETCH(QString, type);
        const auto model = PlayListModel::fromJson(QJsonDocument::fromJson(json).object());
        QVERIFY(model.ok());
        QCOMPARE((*model)->title, title);
        QCOMPARE((*model)->url, url);
        QCOMPARE((*model)->type, type);
        QCOMPARE((*model)->id, u"1"_s);
    }

    // id and url must both be present as JSON text, and a number in either place fails the parse.
    void fromJsonRejects_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addRow("url missing") << R"({"id":"1"})"_ba;
        QTest::addRow("url not text") << R"({"id":"1","url":5})"_ba;
        QTest::addRow("id missing") << R"({"url":"http://a"})"_ba;
        QTest::addRow("id is a number") << R"({"id":7,"url":"http://a"})"_ba;
    }
    void fromJsonRejects()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!PlayListModel::fromJson(QJsonDocument::fromJson(json).object()).ok());
    }

    void queryPairs()
    {
        // Keys keep their case and values are percent-decoded. With the repeated password only the
        // first value, x, is kept.
        const auto pairs = UriQuerytModel::fromUrl(
            QUrl(u"http://h/get.php?Username=a%26b&password=x&password=y&type=m3u"_s));
        const QList<UriQuerytModel> expected{
            {u"Username"_s, u"a&b"_s}, {u"password"_s, u"x"_s}, {u"type"_s, u"m3u"_s}};
        QCOMPARE(pairs, expected);
    }
};

QTEST_GUILESS_MAIN(TestPlayListModel)
#include "tst_playlist_model.moc"
