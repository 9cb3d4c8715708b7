// The report of a changed PIN to the portal: the request as the portal reads it, and every
// way the portal can fail it, through the program's HTTP client and its limits.

#include <QJsonObject>
#include <QTest>

#include "fake_portal.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_globals.h"
#include "test_services.h"

using namespace Qt::StringLiterals;

namespace {
// The double slash is what the portal sees when the route is joined to an apiUrl ending in /api/.
constexpr auto kRoute = "/api//changeParentPin";

// The request form undone by hand, to the JSON text itself: the decoder of the repository
// gives a QJsonObject, which has lost the order of the members.
QByteArray requestText(const QString &alphabet, const QString &payload)
{
    // The first payload character's place in the alphabet gives where filler was inserted into the
    // Base64 text, and the second gives how long the filler is. For example, with split 5 and fill
    // 3, characters 5 to 7 of the body are cut out before decoding.
    const qsizetype split = alphabet.indexOf(payload.at(0));
    const qsizetype fill = alphabet.indexOf(payload.at(1));
    const QString body = payload.mid(2);
    return QByteArray::fromBase64((body.left(split) + body.mid(split + fill)).toLatin1());
}
} // namespace

class TestChangePin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        m_portal = std::make_unique<FakePortal>();
        // Points the repository's portal address at the fake portal.
        appGlobals().apiUrl = m_portal->base(u"/api/"_s);
        // The default MAC for the answers tests; each request row overwrites it.
        appGlobals().macAddress = u"86:3b:08:bc:e5:e0"_s;
    }
    void cleanup()
    {
        m_portal.reset();
        m_services.reset();
    }

    void request_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QByteArray>("json");
        // clang-format off
        QTest::addRow("members in the portal's order") << u"86:3b:08:bc:e5:e0"_s << u"4321"_s
            << "{\"mac_address\":\"86:3b:08:bc:e5:e0\",\"app_type\":\"windows\",\"pin_code\":\"4321\"}"_ba;
        // Quotes and backslashes in the MAC are escaped in the JSON text.
        QTest::addRow("texts escaped")                 << u"a\"b\\c"_s          << u"0007"_s
            << "{\"mac_address\":\"a\\\"b\\\\c\",\"app_type\":\"windows\",\"pin_code\":\"0007\"}"_ba;
        // An empty MAC and PIN still send all three members, as empty strings.
        QTest::addRow("no identifier yet")             << QString()             << u""_s
            << "{\"mac_address\":\"\",\"app_type\":\"windows\",\"pin_code\":\"\"}"_ba;
        // clang-format on
    }
    void request()
    {
        QFETCH(QString, mac);
        QFETCH(QString, pin);
        QFETCH(QByteArray, json);
        appGlobals().macAddress = mac;
        m_portal->answer(QString::fromLatin1(kRoute), QJsonObject{{u"status"_s, u"success"_s}});
        UtilRepository util(*m_storage, m_portal->encoder);

        QVERIFY(QCoro::waitFor(util.changePinCode(pin)));
        QCOMPARE(m_portal->hits(), QStringList{QString::fromLatin1(kRoute)});
        // The first request is the only one, as the hits check above shows.
        const RecordedRequest &sent = m_portal->server.requests().first();
        QCOMPARE(sent.method, "POST"_ba);
        QVERIFY(sent.header("content-type").startsWith("application/json"));
        const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
        // The body's only member is data, which holds the scrambled request text.
        QCOMPARE(body.keys(), QStringList{u"data"_s});
        QCOMPARE(requestText(m_portal->encoder.alphabet(), body.value(u"data").toString()), json);
    }

    void answers_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<bool>("result");
        // clang-format off
        QTest::addRow("scrambled data")            << u"answer"_s       << true;
        QTest::addRow("data that does not read")   << u"unscramblable"_s << false;
        QTest::addRow("object without data")       << u"noData"_s       << false;
        QTest::addRow("array")                     << u"array"_s        << false;
        QTest::addRow("html page")                 << u"garbage"_s      << false;
        QTest::addRow("server error")              << u"500"_s          << false;
        QTest::addRow("no route")                  << u"404"_s          << false;
        QTest::addRow("silent portal")             << u"silent"_s       << false;
        QTest::addRow("answer over the size cap")  << u"huge"_s         << false;
        // A redirect to a file: address is not followed.
        QTest::addRow("redirect to a file")        << u"fileRedirect"_s << false;
        QTest::addRow("redirect within the portal") << u"redirect"_s    << true;
        QTest::addRow("portal not listening")      << u"closed"_s       << false;
        // clang-format on
    }
    void answers()
    {
        QFETCH(QString, behaviour);
        QFETCH(bool, result);
        const QString route = QString::fromLatin1(kRoute);
        const QJsonObject status{{u"status"_s, u"success"_s}};
        if (behaviour == u"answer") {
            m_portal->answer(route, status);
        } else if (behaviour == u"unscramblable") {
            m_portal->answerUnscramblable(route);
        } else if (behaviour == u"noData") {
            m_portal->server.reply(route, 200, "{\"status\":\"success\"}");
        } else if (behaviour == u"array") {
            m_portal->server.reply(route, 200, "[{\"data\":\"x\"}]");
        } else if (behaviour == u"garbage") {
            m_portal->answerGarbage(route);
        } else if (behaviour == u"500") {
            m_portal->fail(route, 500);
        } else if (behaviour == u"silent") {
            m_portal->silent(route);
        } else if (behaviour == u"huge") {
            // Sends 4096 bytes, four times the 1024-byte cap set below.
            m_portal->server.replyBytes(route, 4096);
        } else if (behaviour == u"fileRedirect") {
            m_portal->server.redirect(route, "file:///etc/hostname");
        } else if (behaviour == u"redirect") {
            m_portal->server.redirect(route, "/moved");
            m_portal->answer(u"/moved"_s, status);
        } else if (behaviour == u"closed") {
            // Port 1 on the local host, where the test expects nothing to be listening, so the
            // connection fails.
            appGlobals().apiUrl = u"http://127.0.0.1:1/api/"_s;
        }
        // Short limits, so that the silent and the oversized cases end soon.
        HttpLimits limits = UtilRepository::portalLimits();
        limits.inactivityMs = 300;
        limits.deadlineMs = 2000;
        limits.maxBytes = 1024;
        // The limits go in through the constructor; the request test relies on the default ones.
        UtilRepository util(*m_storage, m_portal->encoder, limits);
        QCOMPARE(QCoro::waitFor(util.changePinCode(u"1234"_s)), result);
    }

private:
    // Owns the storage that m_storage points into; cleanup resets it after the portal.
    std::unique_ptr<TestServices> m_services;
    StorageRepository *m_storage = nullptr;
    std::unique_ptr<FakePortal> m_portal;
};

QTEST_GUILESS_MAIN(TestChangePin)
#include "tst_change_pin.moc"
