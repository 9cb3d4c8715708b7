// The player's side of the portal, in process: what playlist_info, add_playlist,
// remove_playlist and changeParentPin answer to requests built as the player builds them,
// and how every kind of bad request is refused.

#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include "device_store.h"
#include "in_process_portal.h"
#include "player_requests.h"
#include "test_http.h"

using namespace Qt::StringLiterals;
using namespace portal;

// Starts a new portal for each test function and each data row, with one seeded playlist, and
// drives its API with bodies built as the player builds them.
class TestPortalApi : public QObject
{
    Q_OBJECT

    std::unique_ptr<InProcessPortal> m_portal;
    TestHttp m_http;
    PlayerRequests m_player;

    // The path is joined by plain string concatenation, so it must start with '/'.
    QUrl at(const QString &path) const { return QUrl(m_portal->url() + path); }
    HttpAnswer post(const QString &path, const QByteArray &body)
    {
        return m_http.post(at(path), body);
    }
    QJsonObject deviceInfo(const QString &deviceId)
    {
        const HttpAnswer answer = post(u"/api/playlist_info"_s, m_player.playlistInfo(deviceId));
        // Any status but 200 gives an empty object, so the checks that follow fail on values
        // instead of reading a refusal as a payload.
        return answer.status == 200 ? m_player.payload(answer) : QJsonObject();
    }
    // insert replaces keys that are already present, so mac_address and app_type always come from
    // here.
    QJsonObject playerRecord(const QString &mac, QJsonObject fields) const
    {
        fields.insert(u"mac_address"_s, mac);
        fields.insert(u"app_type"_s, u"windows"_s);
        return fields;
    }

private Q_SLOTS:
    void init()
    {
        // The seed playlist is copied into every new device; firstCallCreatesTheDevice and the
        // count of 2 in refusals depend on it.
        m_portal = std::make_unique<InProcessPortal>(QList<Playlist>{
            {0, u"Sample"_s, u"general"_s, u"http://127.0.0.1:8391/sample.m3u"_s, {}, {}}});
        QVERIFY2(m_portal->ok(), qPrintable(m_portal->problem()));
    }
    void cleanup() { m_portal.reset(); }

    // One answer holds the discovery fields and the device's: the player's bootstrap and
    // API addresses lead to the same place.
    void firstCallCreatesTheDevice()
    {
        // The first playlist_info for an unseen app_device_id creates the device.
        const QJsonObject info = deviceInfo(u"WINDOWS-1234"_s);
        QCOMPARE(info.value("main_domain"_L1).toString(), m_portal->url());
        QCOMPARE(info.value("domains"_L1).toArray(), QJsonArray{m_portal->url() + u"/api/"_s});
        // Six lowercase hex pairs joined by colons.
        QVERIFY(QRegularExpression(u"^([0-9a-f]{2}:){5}[0-9a-f]{2}$"_s)
                    .match(info.value("mac_address"_L1).toString())
                    .hasMatch());
        QVERIFY(QRegularExpression(u"^[0-9]{6}$"_s)
                    .match(info.value("device_key"_L1).toString())
                    .hasMatch());
        // A new device's parent PIN; refusals checks that no refusal changes it.
        QCOMPARE(info.value("parent_pin"_L1).toString(), u"8362"_s);

        const QJsonArray languages = info.value("languages"_L1).toArray();
        QVERIFY(languages.size() >= 3);
        QCOMPARE(languages.at(0).toObject().value("code"_L1).toString(), u"en"_s);
        QCOMPARE(
            languages.at(0).toObject().value("words"_L1).toObject().value("live_tv"_L1).toString(),
            u"Live TV"_s);

        const QJsonArray urls = info.value("urls"_L1).toArray();
        // A new device holds just the seed playlist from init.
        QCOMPARE(urls.size(), 1);
        const QJsonObject seed = urls.at(0).toObject();
        QVERIFY(seed.value("id"_L1).isString());
        QCOMPARE(seed.value("url"_L1).toString(), u"http://127.0.0.1:8391/sample.m3u"_s);
        QCOMPARE(seed.value("playlist_name"_L1).toString(), u"Sample"_s);
        QCOMPARE(seed.value("playlist_type"_L1).toString(), u"general"_s);
        QCOMPARE(seed.value("username"_L1).toString(), QString());

        // A repeated id returns the same device instead of making a new one, and a different id
        // gets a different MAC address.
        const QJsonObject again = deviceInfo(u"WINDOWS-1234"_s);
        QCOMPARE(again.value("mac_address"_L1), info.value("mac_address"_L1));
        QCOMPARE(again.value("device_key"_L1), info.value("device_key"_L1));
        const QJsonObject other = deviceInfo(u"WINDOWS-5678"_s);
        QVERIFY(other.value("mac_address"_L1) != info.value("mac_address"_L1));
    }

    // The player joins "/add_playlist" to a base ending in "/api/"; both forms work.
    void playerOperationsChangeTheDevice_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addRow("double slash") << u"/api//"_s;
        QTest::addRow("single slash") << u"/api/"_s;
    }
    void playerOperationsChangeTheDevice()
    {
        QFETCH(QString, base);
        // Creates the device and takes its MAC address, which every later record must carry.
        const QString mac = deviceInfo(u"WINDOWS-OPS"_s).value("mac_address"_L1).toString();

        const HttpAnswer added = post(
            base + u"add_playlist"_s,
            PlayerRequests::plain(playerRecord(mac, {{u"playlist_name"_s, u"Mine"_s},
                                                     {u"url"_s, u"https://tv.example/x.m3u"_s}})));
        QCOMPARE(added.status, 200);
        QCOMPARE(added.json().value("status"_L1).toString(), u"success"_s);
        const QString id = added.json().value("id"_L1).toString();
        QVERIFY(!id.isEmpty());
        // The new playlist comes after the seed, at index 1.
        QJsonArray urls = deviceInfo(u"WINDOWS-OPS"_s).value("urls"_L1).toArray();
        QCOMPARE(urls.size(), 2);
        QCOMPARE(urls.at(1).toObject().value("id"_L1).toString(), id);
        QCOMPARE(urls.at(1).toObject().value("playlist_name"_L1).toString(), u"Mine"_s);

        const HttpAnswer removed = post(base + u"remove_playlist"_s,
                                        PlayerRequests::plain(playerRecord(mac, {{u"id"_s, id}})));
        QCOMPARE(removed.status, 200);
        QCOMPARE(removed.json().value("status"_L1).toString(), u"success"_s);
        urls = deviceInfo(u"WINDOWS-OPS"_s).value("urls"_L1).toArray();
        QCOMPARE(urls.size(), 1);

        // This endpoint takes only a scrambled body, and its answer is read through payload; the
        // add and remove answers are read as plain JSON.
        const HttpAnswer pin =
            post(base + u"changeParentPin"_s,
                 m_player.scrambled(playerRecord(mac, {{u"pin_code"_s, u"4321"_s}})));
        QCOMPARE(pin.status, 200);
        QCOMPARE(m_player.payload(pin).value("status"_L1).toString(), u"success"_s);
        QCOMPARE(deviceInfo(u"WINDOWS-OPS"_s).value("parent_pin"_L1).toString(), u"4321"_s);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");

        // Placeholders, filled in by the test: {mac} is a device's, {foreign} the id of a
        // playlist of another device.
        const auto plain = [](const QJsonObject &record) { return PlayerRequests::plain(record); };
        // Holds the "{mac}" placeholder; the test swaps in the real address after it creates the
        // device.
        const QJsonObject mac{{u"mac_address"_s, u"{mac}"_s}, {u"app_type"_s, u"windows"_s}};
        // Merges mac_address and app_type into a row's fields, overwriting keys that share their
        // names.
        const auto with = [&mac](QJsonObject fields) {
            for (auto it = mac.begin(); it != mac.end(); ++it)
                fields.insert(it.key(), it.value());
            return fields;
        };
        // A well-formed address that the row expects no device to have.
        const QJsonObject unknown{{u"mac_address"_s, u"02:00:00:00:00:00"_s},
                                  {u"app_type"_s, u"windows"_s},
                                  {u"playlist_name"_s, u"x"_s},
                                  {u"url"_s, u"http://h/x"_s}};
        const QString info = u"/api/playlist_info"_s;
        // The player joins these with a double slash, so the refusals go to that form.
        const QString add = u"/api//add_playlist"_s;
        const QString remove = u"/api//remove_playlist"_s;
        const QString pin = u"/api//changeParentPin"_s;
        // clang-format off
        QTest::addRow("broken JSON")               << info << "{\"data\":"_ba << 400 << u"JSON object"_s;
        QTest::addRow("JSON array")                << info << "[1]"_ba << 400 << u"JSON object"_s;
        QTest::addRow("no data")                   << info << "{}"_ba << 400 << u"under \"data\""_s;
        QTest::addRow("data not scrambled")        << info << R"({"data":"@@ not a payload @@"})"_ba << 400 << u"not a readable payload"_s;
        // Every 'e' in the body becomes '%'. The "data" key has no 'e', so the object stays whole
        // and only its payload string is broken.
        QTest::addRow("data is Base64 of garbage") << info << m_player.scrambled({}).replace("e", "%") << 400 << u"not a readable payload"_s;
        QTest::addRow("no device id")              << info << m_player.scrambled({{u"app_type"_s, u"windows"_s}}) << 400 << u"app_device_id"_s;
        QTest::addRow("unknown device")            << add << plain(unknown) << 404 << u"No device has this mac_address"_s;
        QTest::addRow("malformed MAC")             << add << plain(QJsonObject{{u"mac_address"_s, u"zz"_s}, {u"app_type"_s, u"windows"_s}}) << 400 << u"six pairs"_s;
        QTest::addRow("ftp playlist")              << add << plain(with({{u"playlist_name"_s, u"x"_s}, {u"url"_s, u"ftp://h/x"_s}})) << 400 << u"http:// or https://"_s;
        QTest::addRow("playlist without name")     << add << plain(with({{u"url"_s, u"http://h/x"_s}})) << 400 << u"playlist name"_s;
        QTest::addRow("remove id not a number")    << remove << plain(with({{u"id"_s, u"abc"_s}})) << 400 << u"\"id\""_s;
        QTest::addRow("remove another's playlist") << remove << plain(with({{u"id"_s, u"{foreign}"_s}})) << 404 << u"no playlist with this id"_s;
        // A PIN change sent plain is refused for its missing "data" field, before its fields are
        // looked at.
        QTest::addRow("PIN not scrambled")         << pin << plain(with({{u"pin_code"_s, u"1234"_s}})) << 400 << u"under \"data\""_s;
        QTest::addRow("PIN of five digits")        << pin << m_player.scrambled(with({{u"pin_code"_s, u"12345"_s}})) << 400 << u"4 digits"_s;
        QTest::addRow("unknown endpoint")          << u"/api/delete_everything"_s << "{}"_ba << 404 << u"No such endpoint"_s;
        // Exactly 1 MB passes the size check and then fails as JSON; one more byte, in the next
        // row, is refused for its size.
        QTest::addRow("body of exactly 1 MB")      << add << QByteArray(1024 * 1024, ' ') << 400 << u"JSON object"_s;
        QTest::addRow("body over 1 MB")            << add << QByteArray(1024 * 1024 + 1, ' ') << 413 << u"larger than 1 MB"_s;
        // clang-format on
    }
    void refusals()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        // Each data row starts with a fresh portal, so both devices and the foreign playlist are
        // made again for every row.
        const QString mac = deviceInfo(u"WINDOWS-OWN"_s).value("mac_address"_L1).toString();
        const QString otherMac = deviceInfo(u"WINDOWS-OTHER"_s).value("mac_address"_L1).toString();
        const HttpAnswer added =
            post(u"/api/add_playlist"_s,
                 PlayerRequests::plain(playerRecord(
                     otherMac, {{u"playlist_name"_s, u"theirs"_s}, {u"url"_s, u"http://h/t"_s}})));
        // The id of a playlist owned by the other device; the "remove another's playlist" row must
        // not reach it.
        const QByteArray foreign = added.json().value("id"_L1).toString().toLatin1();
        // Scrambled bodies carry the placeholders inside the payload: rebuild them.
        if (body.startsWith("{\"data\"") && path.endsWith(u"changeParentPin")) {
            QJsonObject record =
                m_player.encoder()
                    .customDecodeRequest(
                        QJsonDocument::fromJson(body).object().value("data"_L1).toString())
                    ->value()
                    .toObject();
            record.insert(u"mac_address"_s, mac);
            body = m_player.scrambled(record);
        }
        // Plain bodies carry the placeholders as literal text, so a byte replacement fills them.
        body.replace("{mac}", mac.toLatin1()).replace("{foreign}", foreign);

        const HttpAnswer answer = post(path, body);
        QCOMPARE(answer.status, status);
        const QString text =
            answer.status == 413 ? answer.text() : answer.json().value("message"_L1).toString();
        QVERIFY2(text.contains(message), qPrintable(answer.text()));
        // A refusal never looks like a payload to the player.
        QVERIFY(!answer.json().contains("data"_L1));
        // ... and changes nothing.
        QCOMPARE(deviceInfo(u"WINDOWS-OTHER"_s).value("urls"_L1).toArray().size(), 2);
        // Still the PIN a new device starts with, so no refused PIN change took effect.
        QCOMPARE(deviceInfo(u"WINDOWS-OWN"_s).value("parent_pin"_L1).toString(), u"8362"_s);
    }

    void onlyPostIsAnswered()
    {
        // A GET to an API endpoint gets 405 and names POST as the only method allowed.
        const HttpAnswer answer = m_http.get(at(u"/api/playlist_info"_s));
        QCOMPARE(answer.status, 405);
        QCOMPARE(answer.header("Allow"), "POST");
    }

    // A declared body over the limit is refused from the head alone: the answer comes
    // although the body is never sent.
    void oversizedBodyRefusedBeforeItIsSent()
    {
        // A raw socket lets the request declare a length and then send no body, which TestHttp
        // cannot do.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_portal->server().port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(
            "POST /api/add_playlist HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            "Content-Length: 5000000000\r\n\r\n");
        QByteArray reply;
        // Reads until the blank line that ends the answer's header block, turning the event loop
        // for up to 5 seconds.
        QTRY_VERIFY_WITH_TIMEOUT((reply += socket.readAll()).contains("\r\n\r\n"), 5000);
        QVERIFY2(reply.startsWith("HTTP/1.1 413 "), reply.constData());
        // The server is still fine for everybody else.
        QCOMPARE(m_http.get(at(u"/healthz"_s)).status, 200);
    }

    void chunkedBodyIsRefused()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_portal->server().port());
        QVERIFY(socket.waitForConnected(5000));
        // A chunked body with no Content-Length gets 411, even though the chunks hold a small,
        // valid object.
        socket.write(
            "POST /api/add_playlist HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
            "2\r\n{}\r\n0\r\n\r\n");
        QByteArray reply;
        QTRY_VERIFY_WITH_TIMEOUT((reply += socket.readAll()).contains("\r\n\r\n"), 5000);
        QVERIFY2(reply.startsWith("HTTP/1.1 411 "), reply.constData());
    }

    void everyAnswerCarriesSafetyHeaders_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addRow("api") << u"/api/playlist_info"_s;
        QTest::addRow("page") << u"/"_s;
        // A path that does not exist, so the headers are also checked on a not-found answer.
        QTest::addRow("missing") << u"/nothing"_s;
    }
    void everyAnswerCarriesSafetyHeaders()
    {
        QFETCH(QString, path);
        // API paths get a POST of "{}", which is refused, so the headers are checked on an error
        // answer.
        const HttpAnswer answer =
            path.startsWith(u"/api") ? post(path, "{}") : m_http.get(at(path));
        // Status 0 would mean no answer came at all, and then every header would be empty.
        QVERIFY(answer.status >= 200);
        QCOMPARE(answer.header("X-Content-Type-Options"), "nosniff");
        QCOMPARE(answer.header("X-Frame-Options"), "DENY");
        QCOMPARE(answer.header("Cache-Control"), "no-store");
        QVERIFY(answer.header("Content-Security-Policy").contains("frame-ancestors 'none'"));
    }
};

QTEST_GUILESS_MAIN(TestPortalApi)
#include "tst_portal_api.moc"
