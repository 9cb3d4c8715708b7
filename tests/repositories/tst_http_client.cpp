#include <memory>

#include <QJsonArray>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>

#include "fake_http_server.h"
#include "result_helpers.h"
#include "shared/net/http_client.h"
#include "shared/net/redact.h"

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(HttpLimits)
Q_DECLARE_METATYPE(Error::Kind)

namespace {

// Every address in the tables carries this, in the user-info and in the query: no error
// message and no log line may show it.
constexpr auto kSecret = "s3cret"_L1;

HttpLimits limits(int inactivityMs, int deadlineMs, qint64 maxBytes = 4 * 1024 * 1024,
                  int maxRedirects = 5)
{
    return HttpLimits{inactivityMs, deadlineMs, maxBytes, maxRedirects};
}

// A throwaway self-signed certificate for 127.0.0.1 (valid 2020-2120) and its key; they
// guard nothing but this test.
const QByteArray kCertificatePem = R"(-----BEGIN CERTIFICATE-----
MIIBWzCCAQKgAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w
LjEwIBcNMjAwMTAxMDAwMDAwWhgPMjEyMDAxMDEwMDAwMDBaMBQxEjAQBgNVBAMM
CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABPtWgfmNoLrxUlQH
sNiox/Gip+QpYx9he+UFodjPIdlenRDwyIAKh73e6E+AE+UyImNylNWnMDHZxRR7
GGGBL52jQzBBMA8GA1UdEwEB/wQFMAMBAf8wDwYDVR0RBAgwBocEfwAAATAdBgNV
HQ4EFgQU9xH0Jli5MyJZUsFD6LPElb70b0YwCgYIKoZIzj0EAwIDRwAwRAIgdaMt
Ifu07nemkq0tDwX9oRW0SRPYS+wlWEwcOz/cHZgCIAyRcK2eBc4GVSoQkivDydXi
Ri2dO8/k54WtHP76cDCx
-----END CERTIFICATE-----
)"_ba;
const QByteArray kKeyPem = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgD67euADXttcrmj8G
qqfsAUjq6ycMHfZgSnEgZfHCiNqhRANCAAT7VoH5jaC68VJUB7DYqMfxoqfkKWMf
YXvlBaHYzyHZXp0Q8MiACoe93uhPgBPlMiJjcpTVpzAx2cUUexhhgS+d
-----END PRIVATE KEY-----
)"_ba;

QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_messages.append(message);
    g_previousHandler(type, context, message);
}

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void succeeds_data();
    void succeeds();
    void fails_data();
    void fails();
    void postJsonSendsJsonBody();
    void ownHeaders();
    void bodySoFar_data();
    void bodySoFar();
    void untrustedCertificateFails();
    void parseJson_data();
    void parseJson();

    void redactUrl_data();
    void redactUrl();
    void redactText_data();
    void redactText();

private:
    QUrl secretUrl(const QString &path) const;

    std::unique_ptr<FakeHttpServer> m_server;
    quint16 m_closedPort = 0;
};

void TestHttpClient::initTestCase()
{
    m_server = std::make_unique<FakeHttpServer>();
    QVERIFY(m_server->isListening());
    FakeHttpServer &s = *m_server;

    s.reply(u"/json"_s, 200, R"({"user_info":{"auth":1}})"_ba);
    s.reply(u"/empty"_s, 204);
    s.reply(u"/broken"_s, 500, "oops"_ba, "text/plain"_ba);
    s.never(u"/silent"_s);
    s.trickle(u"/trickle"_s, 20, "x"_ba, 1000000);
    s.trickle(u"/trickle-short"_s, 20, "x"_ba, 10);
    s.replyBytes(u"/length-over"_s, 5000);
    s.replyBytes(u"/chunked-over"_s, 5000, FakeHttpServer::Framing::Chunked);
    s.replyBytes(u"/close-over"_s, 5000, FakeHttpServer::Framing::CloseDelimited);
    s.replyBytes(u"/chunked-exact"_s, 1000, FakeHttpServer::Framing::Chunked);
    s.replyBytes(u"/close-exact"_s, 1000, FakeHttpServer::Framing::CloseDelimited);
    s.trickle(u"/endless"_s, 1, QByteArray(64 * 1024, 'x'));
    // Announces 10 MiB, then sends nothing: only the declared length can refuse it.
    s.handle(u"/length-only"_s, [](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        responder.socket()->write(FakeHttpServer::head(200, {{"Content-Length", "10485760"}}));
    });
    s.redirect(u"/hop1"_s, "/json");
    for (int hop = 2; hop <= 6; ++hop)
        s.redirect(u"/hop%1"_s.arg(hop), "/hop" + QByteArray::number(hop - 1));
    s.redirect(u"/relative"_s, "json", 301);
    s.redirect(u"/to-file"_s, "file:///etc/hostname");
    s.redirect(u"/to-ftp"_s, "ftp://127.0.0.1/json");
    s.handle(u"/echo"_s, [](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        responder.write(request.body(), "application/json");
    });

    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    m_closedPort = closed.serverPort();
}

void TestHttpClient::init()
{
    g_messages.clear();
    g_previousHandler = qInstallMessageHandler(recordMessage);
}

void TestHttpClient::cleanup()
{
    qInstallMessageHandler(g_previousHandler);
    for (const QString &message : std::as_const(g_messages))
        QVERIFY2(!message.contains(kSecret), qPrintable(message));
}

QUrl TestHttpClient::secretUrl(const QString &path) const
{
    QUrl url = m_server->url(path + u"?username=bob&password="_s + kSecret);
    url.setUserInfo(u"bob:"_s + kSecret);
    return url;
}

void TestHttpClient::succeeds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<HttpLimits>("limits");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("finalPath");

    const QByteArray json = R"({"user_info":{"auth":1}})"_ba;
    // clang-format off
    QTest::addRow("200 JSON")            << u"/json"_s  << HttpLimits{} << 200 << json << u"/json"_s;
    QTest::addRow("204 is a success")    << u"/empty"_s << HttpLimits{} << 204 << QByteArray() << u"/empty"_s;
    QTest::addRow("5 redirects, 5 allowed") << u"/hop5"_s << HttpLimits{} << 200 << json << u"/json"_s;
    QTest::addRow("relative redirect")   << u"/relative"_s << HttpLimits{} << 200 << json << u"/json"_s;
    QTest::addRow("chunked body at the cap") << u"/chunked-exact"_s << limits(5000, 20000, 1000)
                                         << 200 << QByteArray(1000, 'x') << u"/chunked-exact"_s;
    QTest::addRow("unframed body at the cap") << u"/close-exact"_s << limits(5000, 20000, 1000)
                                         << 200 << QByteArray(1000, 'x') << u"/close-exact"_s;
    QTest::addRow("slow but steady, inside the deadline") << u"/trickle-short"_s << limits(2000, 10000)
                                         << 200 << QByteArray(10, 'x') << u"/trickle-short"_s;
    // clang-format on
}

void TestHttpClient::succeeds()
{
    QFETCH(QString, path);
    QFETCH(HttpLimits, limits);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, finalPath);

    HttpClient client(limits);
    const auto response = waitForResult(client.get(secretUrl(path)));
    QVERIFY2(response.ok(), qPrintable(errorMessage(response)));
    QCOMPARE(response->status, status);
    QCOMPARE(response->body, body);
    QCOMPARE(response->finalUrl.path(), finalPath);
}

void TestHttpClient::fails_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<HttpLimits>("limits");
    QTest::addColumn<Error::Kind>("kind");
    QTest::addColumn<QString>("messagePart");

    using K = Error::Kind;
    QUrl refused = secretUrl(u"/json"_s);
    refused.setPort(m_closedPort);

    // clang-format off
    QTest::addRow("404")                 << secretUrl(u"/nowhere"_s) << HttpLimits{} << K::HttpStatus << u"404"_s;
    QTest::addRow("500")                 << secretUrl(u"/broken"_s)  << HttpLimits{} << K::HttpStatus << u"500"_s;
    QTest::addRow("silent server")       << secretUrl(u"/silent"_s)  << limits(300, 20000) << K::Timeout << u"no data"_s;
    // One byte every 20 ms never trips a 500 ms inactivity limit; the deadline ends it.
    QTest::addRow("trickle past the deadline") << secretUrl(u"/trickle"_s) << limits(500, 1500) << K::Timeout << u"1500 ms"_s;
    QTest::addRow("declared length over the cap") << secretUrl(u"/length-over"_s) << limits(5000, 20000, 1000) << K::Network << u"larger"_s;
    QTest::addRow("declared length over the cap, no body") << secretUrl(u"/length-only"_s) << limits(10000, 20000) << K::Network << u"larger"_s;
    QTest::addRow("chunked body over the cap") << secretUrl(u"/chunked-over"_s) << limits(5000, 20000, 1000) << K::Network << u"larger"_s;
    QTest::addRow("unframed body over the cap") << secretUrl(u"/close-over"_s) << limits(5000, 20000, 1000) << K::Network << u"larger"_s;
    QTest::addRow("endless stream")      << secretUrl(u"/endless"_s) << limits(5000, 60000, 256 * 1024) << K::Network << u"larger"_s;
    QTest::addRow("6 redirects, 5 allowed") << secretUrl(u"/hop6"_s) << HttpLimits{} << K::Network << u"redirects"_s;
    QTest::addRow("1 redirect, none allowed") << secretUrl(u"/hop1"_s) << limits(5000, 20000, 1000, 0) << K::Network << u"redirects"_s;
    QTest::addRow("redirect to file:")   << secretUrl(u"/to-file"_s) << HttpLimits{} << K::Network << u"file"_s;
    QTest::addRow("redirect to ftp:")    << secretUrl(u"/to-ftp"_s)  << HttpLimits{} << K::Network << u"ftp"_s;
    QTest::addRow("refused connection")  << refused                  << HttpLimits{} << K::Network << QString();
    QTest::addRow("not an http address") << QUrl(u"file:///etc/hostname"_s) << HttpLimits{} << K::InvalidArgument << QString();
    // clang-format on
}

void TestHttpClient::fails()
{
    QFETCH(QUrl, url);
    QFETCH(HttpLimits, limits);
    QFETCH(Error::Kind, kind);
    QFETCH(QString, messagePart);

    HttpClient client(limits);
    const auto response = waitForResult(client.get(url));
    QVERIFY(!response.ok());
    const QString message = response.error().message;
    QCOMPARE(response.error().kind, kind);
    QVERIFY2(message.contains(messagePart), qPrintable(message));
    QVERIFY2(!message.contains(kSecret), qPrintable(message));
}

void TestHttpClient::postJsonSendsJsonBody()
{
    HttpClient client;
    const QByteArray json = R"({"data":"fdeyJhIXYZjoxfQ=="})"_ba;
    const auto response = waitForResult(client.postJson(m_server->url(u"/echo?v=2"_s), json));
    QVERIFY2(response.ok(), qPrintable(errorMessage(response)));
    QCOMPARE(response->body, json);
    QCOMPARE(response->header("content-type"), "application/json"_ba);

    const RecordedRequest &request = m_server->requests().last();
    QCOMPARE(request.method, "POST"_ba);
    QCOMPARE(request.path, u"/echo"_s);
    QCOMPARE(request.query.queryItemValue(u"v"_s), u"2"_s);
    QCOMPARE(request.header("Content-Type"), "application/json"_ba);
    QCOMPARE(request.body, json);

    const auto got = waitForResult(client.get(m_server->url(u"/echo"_s)));
    QVERIFY(got.ok());
    QCOMPARE(m_server->requests().last().method, "GET"_ba);
    QVERIFY(m_server->requests().last().body.isEmpty());
}

// A playlist's headers reach the server, replace Qt's User-Agent and follow a redirect; one
// with a line break (a second header smuggled in) is not sent at all.
void TestHttpClient::ownHeaders()
{
    HttpClient client;
    HttpRequest request;
    request.url = m_server->url(u"/hop1"_s);
    request.ownHeaders = {{"User-Agent", "Provider/1.0"},
                          {"Referer", "http://ref.example/"},
                          {"Cookie", "a=1\r\nX-Injected: yes"},
                          {"X-Bad\nName", "v"},
                          {"X-Token", "t"}};
    const auto response = waitForResult(client.send(request));
    QVERIFY2(response.ok(), qPrintable(errorMessage(response)));
    for (const qsizetype at : {m_server->requests().size() - 2, m_server->requests().size() - 1}) {
        const RecordedRequest &seen = m_server->requests().at(at);
        QCOMPARE(seen.header("User-Agent"), "Provider/1.0"_ba);
        QCOMPARE(seen.header("Referer"), "http://ref.example/"_ba);
        QCOMPARE(seen.header("X-Token"), "t"_ba);
        QVERIFY(seen.header("Cookie").isEmpty());
        QVERIFY(seen.header("X-Injected").isEmpty());
    }
    QCOMPARE(m_server->requests().last().path, u"/json"_s);
}

// A large answer can be worked on as it arrives: the hook sees the growing body of a
// successful answer only, never a redirect's or an error page's.
void TestHttpClient::bodySoFar_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("leastCalls");
    QTest::addRow("trickled") << u"/trickle-short"_s << 2;
    QTest::addRow("after redirects") << u"/hop5"_s << 1;
    QTest::addRow("error status") << u"/broken"_s << 0;
}

void TestHttpClient::bodySoFar()
{
    QFETCH(QString, path);
    QFETCH(int, leastCalls);
    QList<QByteArray> seen;
    HttpRequest request;
    request.url = secretUrl(path);
    request.onBody = [&seen](const QByteArray &soFar) { seen.append(soFar); };
    HttpClient client(limits(2000, 10000));
    const auto response = waitForResult(client.send(std::move(request)));
    if (leastCalls == 0) {
        QVERIFY(!response.ok());
        QCOMPARE(seen.size(), 0);
        return;
    }
    QVERIFY2(response.ok(), qPrintable(errorMessage(response)));
    QVERIFY2(seen.size() >= leastCalls, qPrintable(QString::number(seen.size())));
    for (qsizetype i = 0; i < seen.size(); ++i) {
        QVERIFY(response->body.startsWith(seen[i]));
        QVERIFY(i == 0 || seen[i].size() > seen[i - 1].size());
    }
}

void TestHttpClient::untrustedCertificateFails()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend on this machine");
    const QSslCertificate certificate(kCertificatePem);
    const QSslKey key(kKeyPem, QSsl::Ec);
    QVERIFY(!certificate.isNull() && !key.isNull());
    FakeHttpServer server(certificate, key);
    QVERIFY(server.isListening());
    server.reply(u"/json"_s, 200, "{}"_ba);

    HttpClient client;
    const auto refused = waitForResult(client.get(server.url(u"/json"_s)));
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error().kind, Error::Kind::Network);

    // The same server is answered once its certificate is trusted, so the refusal above
    // was about trust and not a broken server. A new client: Qt keeps a connection's TLS
    // settings for the next request to the same host.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    HttpClient trustingClient;
    const auto accepted = waitForResult(trustingClient.get(server.url(u"/json"_s)));
    QSslConfiguration::setDefaultConfiguration(saved);
    QVERIFY2(accepted.ok(), qPrintable(errorMessage(accepted)));
    QCOMPARE(accepted->body, "{}"_ba);
}

void TestHttpClient::parseJson_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QJsonValue>("value");

    // clang-format off
    QTest::addRow("object")         << R"({"a":[1]})"_ba << true << QJsonValue(QJsonObject{{u"a"_s, QJsonArray{1}}});
    QTest::addRow("bare text")      << "\"x\""_ba        << true << QJsonValue(u"x"_s);
    QTest::addRow("bare number")    << "7"_ba            << true << QJsonValue(7);
    QTest::addRow("empty body")     << QByteArray()      << false << QJsonValue();
    QTest::addRow("cut object")     << "{\"a\":"_ba      << false << QJsonValue();
    QTest::addRow("two values")     << "[1] [2]"_ba      << false << QJsonValue();
    QTest::addRow("HTML error page") << "<html></html>"_ba << false << QJsonValue();
    // clang-format on
}

void TestHttpClient::parseJson()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QJsonValue, value);
    const auto parsed = HttpClient::parseJson(body);
    QCOMPARE(parsed.ok(), ok);
    if (ok)
        QCOMPARE(*parsed, value);
    else
        QCOMPARE(parsed.error().kind, Error::Kind::Parse);
}

void TestHttpClient::redactUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");

    // clang-format off
    QTest::addRow("user-info") << u"http://bob:hunter2@h.test:8080/p"_s << u"http://h.test:8080/p"_s;
    QTest::addRow("user name alone") << u"http://bob@h.test/p"_s << u"http://h.test/p"_s;
    QTest::addRow("query secrets, any case")
        << u"http://h.test/get.php?username=bob&Password=hunter2&type=m3u_plus"_s
        << u"http://h.test/get.php?username=***&Password=***&type=m3u_plus"_s;
    QTest::addRow("every secret key")
        << u"http://h.test/a?user=1&pass=2&pin=3&parent_pin=4&token=5&TOKEN=6&id=7"_s
        << u"http://h.test/a?user=***&pass=***&pin=***&parent_pin=***&token=***&TOKEN=***&id=7"_s;
    QTest::addRow("look-alike keys kept")
        << u"http://h.test/a?usernames=1&passport=2&pinned=3&tokens=4"_s
        << u"http://h.test/a?usernames=1&passport=2&pinned=3&tokens=4"_s;
    QTest::addRow("percent-encoded key") << u"http://h.test/a?pass%77ord=x"_s << u"http://h.test/a?password=***"_s;
    QTest::addRow("empty value")     << u"http://h.test/a?pin="_s << u"http://h.test/a?pin=***"_s;
    QTest::addRow("key without value") << u"http://h.test/a?token"_s << u"http://h.test/a?token"_s;
    QTest::addRow("token in fragment") << u"http://h.test/cb#token=abc&x=1"_s << u"http://h.test/cb#token=***&x=1"_s;
    QTest::addRow("live")      << u"http://h.test:25461/live/bob/hunter2/123.ts"_s << u"http://h.test:25461/live/***/***/123.ts"_s;
    QTest::addRow("movie")     << u"http://h.test/movie/bob/hunter2/9.mp4"_s << u"http://h.test/movie/***/***/9.mp4"_s;
    QTest::addRow("series")    << u"https://h.test/series/bob/hunter2/9.mkv"_s << u"https://h.test/series/***/***/9.mkv"_s;
    QTest::addRow("timeshift") << u"http://h.test/timeshift/bob/hunter2/60/2024-01-01:10-00/123.ts"_s
                               << u"http://h.test/timeshift/***/***/60/2024-01-01:10-00/123.ts"_s;
    QTest::addRow("kind in capitals") << u"http://h.test/LIVE/bob/hunter2/1.m3u8"_s << u"http://h.test/LIVE/***/***/1.m3u8"_s;
    QTest::addRow("bare account path") << u"http://h.test/bob/hunter2/123"_s << u"http://h.test/***/***/123"_s;
    QTest::addRow("bare account path, extension") << u"http://h.test/bob/hunter2/123.ts"_s << u"http://h.test/***/***/123.ts"_s;
    QTest::addRow("live, no extension") << u"http://h.test/live/bob/hunter2/123"_s << u"http://h.test/live/***/***/123"_s;
    QTest::addRow("kind deeper in the path") << u"http://h.test/c/live/bob/hunter2/5.ts"_s << u"http://h.test/c/live/***/***/5.ts"_s;
    QTest::addRow("escaped account") << u"http://h.test/movie/b%40b/p%2Fw/7.mp4"_s << u"http://h.test/movie/***/***/7.mp4"_s;
    QTest::addRow("escapes kept")     << u"http://h.test/movie/The%20Classic.mp4"_s << u"http://h.test/movie/The%20Classic.mp4"_s;
    QTest::addRow("escape in the query kept") << u"http://h.test/get.php?password=p&t=A%20B"_s << u"http://h.test/get.php?password=***&t=A%20B"_s;
    QTest::addRow("playlist account") << u"http://h.test/playlist/bob/hunter2/m3u_plus"_s << u"http://h.test/playlist/***/***/m3u_plus"_s;
    QTest::addRow("playlist account, no more") << u"http://h.test/playlist/bob/hunter2"_s << u"http://h.test/playlist/***/***"_s;
    QTest::addRow("playlist without an account kept") << u"http://h.test/playlist/all.m3u"_s << u"http://h.test/playlist/all.m3u"_s;
    QTest::addRow("live channel kept") << u"http://h.test/live/safetv/playlist.m3u8"_s << u"http://h.test/live/safetv/playlist.m3u8"_s;
    QTest::addRow("live words kept")   << u"http://h.test/live/news/hd/index.m3u8"_s << u"http://h.test/live/news/hd/index.m3u8"_s;
    QTest::addRow("timeshift without a stream id kept")
        << u"http://h.test/timeshift/a/b/c/d/e.ts"_s << u"http://h.test/timeshift/a/b/c/d/e.ts"_s;
    QTest::addRow("ordinary path kept") << u"http://h.test/player_api.php"_s << u"http://h.test/player_api.php"_s;
    QTest::addRow("three words kept")   << u"http://h.test/a/b/c"_s << u"http://h.test/a/b/c"_s;
    QTest::addRow("bare kind kept")     << u"http://h.test/live"_s << u"http://h.test/live"_s;
    QTest::addRow("all at once")
        << u"http://bob:hunter2@h.test/live/bob/hunter2/1.ts?token=t&x=1"_s
        << u"http://h.test/live/***/***/1.ts?token=***&x=1"_s;
    QTest::addRow("unreadable") << u"http://h.test:port/live/bob/hunter2/1.ts"_s << u"(unreadable address)"_s;
    // clang-format on
}

void TestHttpClient::redactUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(::redactUrl(url), expected);
    QCOMPARE(::redactUrl(QUrl(url)), expected);
}

void TestHttpClient::redactText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // clang-format off
    QTest::addRow("no address") << u"download failed: 3 of 4 done."_s << u"download failed: 3 of 4 done."_s;
    QTest::addRow("log line")
        << u"GET http://bob:pw@h.test/live/bob/pw/1.ts failed"_s
        << u"GET http://h.test/live/***/***/1.ts failed"_s;
    QTest::addRow("two addresses, punctuation after")
        << u"from https://h.test/a?token=x, to http://h.test/b?pin=1."_s
        << u"from https://h.test/a?token=***, to http://h.test/b?pin=***."_s;
    QTest::addRow("quoted and bracketed")
        << u"url=\"http://h.test/?password=x\" (http://h.test/get.php?username=u)"_s
        << u"url=\"http://h.test/?password=***\" (http://h.test/get.php?username=***)"_s;
    QTest::addRow("escaped address")
        << u"GET http://h.test/movie/The%20Classic.mp4 failed"_s << u"GET http://h.test/movie/The%20Classic.mp4 failed"_s;
    QTest::addRow("Qt error text")
        << u"Error transferring http://h.test/get.php?username=a&password=b - server replied: Not Found"_s
        << u"Error transferring http://h.test/get.php?username=***&password=*** - server replied: Not Found"_s;
    // clang-format on
}

void TestHttpClient::redactText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::redactText(text), expected);
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
