// The portal behind a reverse proxy, as its README recommends running it: the real program,
// told to trust the proxy's address, with a forwarding proxy of the test's in front. Failed
// logins count per client that the proxy names, never per proxy nor per address a client
// claims for itself, and forms are checked against the public address, whatever Host the
// proxy passes on. Then the rule that reads the client from the headers, case by case.

#include <QJsonArray>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "forwarding_proxy.h"
#include "player_requests.h"
#include "portal_process.h"
#include "raw_http.h"
#include "trusted_proxies.h"

using namespace Qt::StringLiterals;
using namespace portal;

namespace {

// The proxy passes requests on from this address; clients come from others of 127.0.0.0/8.
const QHostAddress kProxyAddress(u"127.0.0.2"_s);

using Headers = QList<QPair<QByteArray, QByteArray>>;

// "Name: value" lines, as a table row writes them.
Headers headerLines(const QByteArray &text)
{
    Headers headers;
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            headers.append({line.first(colon).trimmed(), line.sliced(colon + 1).trimmed()});
    }
    return headers;
}

QByteArray loginFields(const QString &mac, const QString &key)
{
    return "mac_address=" + QUrl::toPercentEncoding(mac) + "&device_key=" + key.toLatin1();
}

} // namespace

class TestPortalProxy : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<PortalProcess> m_portal;
    std::unique_ptr<ForwardingProxy> m_proxy;
    quint16 m_portalPort = 0;
    QByteArray m_publicUrl;
    TestHttp m_http;
    PlayerRequests m_player;
    QString m_mac;
    QString m_key;

    QByteArray portalAddress() const { return "127.0.0.1:" + QByteArray::number(m_portalPort); }
    // A browser on `client` that reaches the portal through the proxy.
    RawVisitor throughProxy(const QString &client) const
    {
        return RawVisitor(QHostAddress(client), m_proxy->port(),
                          "127.0.0.1:" + QByteArray::number(m_proxy->port()), m_publicUrl);
    }
    // A client on `client` that goes round the proxy, straight to the portal.
    RawVisitor straight(const QString &client) const
    {
        return RawVisitor(QHostAddress(client), m_portalPort, portalAddress(), m_publicUrl);
    }
    QJsonObject deviceInfo()
    {
        return m_player.payload(m_http.post(
            QUrl(u"http://%1/api/playlist_info"_s.arg(QLatin1StringView(portalAddress()))),
            m_player.playlistInfo(u"WINDOWS-PROXY"_s)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (PortalProcess::program().isEmpty())
            QSKIP("VANTRI_PORTAL names no portal program");
        QTcpSocket probe;
        QVERIFY2(probe.bind(QHostAddress(u"127.0.0.3"_s), 0),
                 "cannot bind to 127.0.0.3: the test needs all of 127.0.0.0/8 on loopback");
    }

    // A fresh portal each time, so that no failed login of one case counts in another.
    void init()
    {
        m_data = std::make_unique<QTemporaryDir>();
        m_proxy = std::make_unique<ForwardingProxy>(kProxyAddress);
        QVERIFY(m_proxy->listen());
        m_publicUrl = "http://127.0.0.1:" + QByteArray::number(m_proxy->port());
        // The program prints the public address, not the one it listens on: the port is
        // chosen here.
        QTcpServer free;
        QVERIFY(free.listen(QHostAddress::LocalHost, 0));
        m_portalPort = free.serverPort();
        free.close();
        m_portal = std::make_unique<PortalProcess>();
        QVERIFY2(
            m_portal->start(m_data->path(), {u"--listen"_s, QString::fromLatin1(portalAddress()),
                                             u"--public-url"_s, QString::fromLatin1(m_publicUrl),
                                             u"--trusted-proxy"_s, u"10.0.0.0/8, 127.0.0.2"_s}),
            "the portal did not start");
        m_proxy->forwardTo(m_portalPort);
        const QJsonObject device = deviceInfo();
        m_mac = device.value("mac_address"_L1).toString();
        m_key = device.value("device_key"_L1).toString();
        QVERIFY(!m_mac.isEmpty());
    }
    void cleanup()
    {
        m_portal.reset();
        m_proxy.reset();
        m_data.reset();
    }

    // Twenty failed logins lock the address they came from, and only that one: the client
    // the proxy names, whatever the client claims in the headers.
    void loginLimitCountsEachClient_data()
    {
        QTest::addColumn<QString>("attacker");
        QTest::addColumn<bool>("viaProxy");
        QTest::addColumn<QByteArray>("claim"); // headers the attacker sends along
        // The victim comes through the proxy from 127.0.0.4.
        // clang-format off
        QTest::addRow("two clients behind the proxy")       << u"127.0.0.3"_s << true << QByteArray();
        QTest::addRow("victim claimed through the proxy")   << u"127.0.0.3"_s << true << "X-Forwarded-For: 127.0.0.4"_ba;
        QTest::addRow("victim claimed, straight, XFF")      << u"127.0.0.1"_s << false << "X-Forwarded-For: 127.0.0.4"_ba;
        QTest::addRow("victim claimed, straight, Forwarded") << u"127.0.0.1"_s << false << "Forwarded: for=127.0.0.4"_ba;
        // clang-format on
    }
    void loginLimitCountsEachClient()
    {
        QFETCH(QString, attacker);
        QFETCH(bool, viaProxy);
        QFETCH(QByteArray, claim);
        RawVisitor victim = throughProxy(u"127.0.0.4"_s);
        QCOMPARE(victim.get("/").status, 200);
        RawVisitor guesser = viaProxy ? throughProxy(attacker) : straight(attacker);
        QCOMPARE(guesser.get("/").status, 200);
        for (int i = 0; i < 20; ++i) {
            const QString mac = u"02:00:00:00:00:%1"_s.arg(i, 2, 16, QChar(u'0'));
            const RawAnswer answer =
                guesser.post("/login", loginFields(mac, u"123456"_s), headerLines(claim));
            QVERIFY2(answer.status == 403,
                     qPrintable(u"attempt %1: %2"_s.arg(i).arg(answer.status)));
        }
        QCOMPARE(guesser.post("/login", loginFields(m_mac, m_key), headerLines(claim)).status, 429);
        const RawAnswer answer = victim.post("/login", loginFields(m_mac, m_key));
        QCOMPARE(answer.status, 303);
        QCOMPARE(answer.header("Location"), "/device");
    }

    // A form posted through the proxy is judged by its Origin against the public address;
    // the Host header the proxy rewrote plays no part.
    void formsAreCheckedAgainstThePublicAddress_data()
    {
        // {public}: the public address, {portal}: the portal's own, {port}: the proxy's port
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<int>("status");
        // clang-format off
        QTest::addRow("public address")        << "{public}"_ba << 303;
        QTest::addRow("no origin")             << QByteArray() << 303;
        QTest::addRow("foreign page")          << "http://evil.example"_ba << 403;
        QTest::addRow("portal's own address")  << "http://{portal}"_ba << 403;
        QTest::addRow("public host, https")    << "https://127.0.0.1:{port}"_ba << 403;
        // clang-format on
    }
    void formsAreCheckedAgainstThePublicAddress()
    {
        QFETCH(QByteArray, origin);
        RawVisitor browser = throughProxy(u"127.0.0.3"_s);
        QCOMPARE(browser.get("/").status, 200);
        QCOMPARE(browser.post("/login", loginFields(m_mac, m_key)).status, 303);
        QCOMPARE(browser.get("/device").status, 200);

        origin.replace("{public}", m_publicUrl)
            .replace("{portal}", portalAddress())
            .replace("{port}", QByteArray::number(m_proxy->port()));
        browser.setOrigin(origin);
        const RawAnswer answer = browser.post(
            "/device/playlists/m3u", "playlist_name=News&url=http%3A%2F%2Ftv.example%2Fn.m3u");
        QTEST(answer.status, "status");
        QFETCH(int, status);
        QCOMPARE(deviceInfo().value("urls"_L1).toArray().size(), status == 303 ? 1 : 0);
    }

    void clientFromTheHeaders_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QString>("client");
        // Trusted: 10.0.0.0/8, 192.0.2.1, 2001:db8::/32.
        // clang-format off
        QTest::addRow("untrusted peer, XFF ignored")       << u"203.0.113.5"_s << "X-Forwarded-For: 198.51.100.1"_ba << u"203.0.113.5"_s;
        QTest::addRow("untrusted peer, Forwarded ignored") << u"203.0.113.5"_s << "Forwarded: for=198.51.100.1"_ba << u"203.0.113.5"_s;
        QTest::addRow("trusted peer, no header")           << u"10.0.0.1"_s << QByteArray() << u"10.0.0.1"_s;
        QTest::addRow("one proxy")                         << u"10.0.0.1"_s << "X-Forwarded-For: 198.51.100.1"_ba << u"198.51.100.1"_s;
        QTest::addRow("claim left of the real client")     << u"10.0.0.1"_s << "X-Forwarded-For: 10.0.0.3, 198.51.100.1"_ba << u"198.51.100.1"_s;
        QTest::addRow("chain of trusted proxies")          << u"10.0.0.1"_s << "X-Forwarded-For: 198.51.100.1, 192.0.2.1, 10.1.2.3"_ba << u"198.51.100.1"_s;
        QTest::addRow("every hop trusted")                 << u"10.0.0.1"_s << "X-Forwarded-For: 10.0.0.9, 10.0.0.8"_ba << u"10.0.0.9"_s;
        QTest::addRow("repeated header lines")             << u"10.0.0.1"_s << "X-Forwarded-For: 203.0.113.9\nx-forwarded-for: 198.51.100.1"_ba << u"198.51.100.1"_s;
        QTest::addRow("unknown hop stops the walk")        << u"10.0.0.1"_s << "X-Forwarded-For: 198.51.100.1, unknown, 10.0.0.7"_ba << u"10.0.0.7"_s;
        QTest::addRow("empty header")                      << u"10.0.0.1"_s << "X-Forwarded-For: "_ba << u"10.0.0.1"_s;
        QTest::addRow("address with port")                << u"10.0.0.1"_s << "X-Forwarded-For: 198.51.100.1:4711"_ba << u"198.51.100.1"_s;
        QTest::addRow("Forwarded")                         << u"10.0.0.1"_s << "Forwarded: for=198.51.100.1;proto=https"_ba << u"198.51.100.1"_s;
        QTest::addRow("Forwarded, quoted IPv6 and port")   << u"10.0.0.1"_s << "Forwarded: For=\"[2a00:1450::17]:4711\""_ba << u"2a00:1450::17"_s;
        QTest::addRow("Forwarded chain")                   << u"10.0.0.1"_s << "Forwarded: for=10.0.0.3, for=198.51.100.1;by=10.0.0.1"_ba << u"198.51.100.1"_s;
        QTest::addRow("Forwarded element without for")     << u"10.0.0.1"_s << "Forwarded: for=198.51.100.1, proto=https"_ba << u"10.0.0.1"_s;
        QTest::addRow("X-Forwarded-For over Forwarded")    << u"10.0.0.1"_s << "Forwarded: for=203.0.113.9\nX-Forwarded-For: 198.51.100.1"_ba << u"198.51.100.1"_s;
        QTest::addRow("IPv4 peer in IPv6 form")            << u"::ffff:10.0.0.1"_s << "X-Forwarded-For: 198.51.100.1"_ba << u"198.51.100.1"_s;
        QTest::addRow("IPv4 peer in IPv6 form, untrusted") << u"::ffff:203.0.113.5"_s << "X-Forwarded-For: 198.51.100.1"_ba << u"203.0.113.5"_s;
        QTest::addRow("trusted IPv6 range")                << u"2001:db8::5"_s << "X-Forwarded-For: 2a00:1450::17"_ba << u"2a00:1450::17"_s;
        // clang-format on
    }
    void clientFromTheHeaders()
    {
        QFETCH(QString, peer);
        QFETCH(QByteArray, headers);
        TrustedProxies proxies;
        QVERIFY(proxies.add(u"10.0.0.0/8, 192.0.2.1 2001:db8::/32"_s).ok());
        QTEST(proxies.clientAddress(QHostAddress(peer), headerLines(headers)).toString(), "client");
    }
};

QTEST_GUILESS_MAIN(TestPortalProxy)
#include "tst_portal_proxy.moc"
