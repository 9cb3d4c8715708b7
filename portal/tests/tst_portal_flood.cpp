// The website under a flood of anonymous page views, against the real program: 30,000
// cookieless GET / at once over many connections. A view of the login page stores
// nothing, so the flood can neither fill the session table nor push out the session of a
// user who logged in before it.

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "player_requests.h"
#include "portal_database.h"
#include "portal_process.h"
#include "raw_http.h"
#include "test_http.h"
#include "web_session.h"

using namespace Qt::StringLiterals;
using namespace portal;

namespace {

constexpr int kViews = 30'000;
constexpr int kConnections = 16;
// Far more than the flood needs; only there so that a stuck portal fails with a message.
constexpr int kFloodDeadlineMs = 150'000;

// `count` GET / without a cookie over `connections` kept-alive connections at once; the
// statuses of the answers and how many got none.
struct FloodResult
{
    QMap<int, int> statuses;
    int unanswered = 0;
};

FloodResult flood(quint16 port, int count, int connections)
{
    FloodResult result;
    const QByteArray request =
        RawConnection::request("GET", "/", "127.0.0.1:" + QByteArray::number(port));
    QEventLoop loop;
    int sent = 0;
    int idle = 0;
    std::vector<std::unique_ptr<RawConnection>> lanes;
    std::function<void(RawConnection *)> next = [&](RawConnection *lane) {
        if (sent == count) {
            if (++idle == connections)
                loop.quit();
            return;
        }
        ++sent;
        lane->send(request, [&, lane](const RawAnswer &answer) {
            ++result.statuses[answer.status];
            // A lane whose connection broke stops; what it did not send counts as unanswered.
            if (answer.status == 0 && ++idle == connections)
                loop.quit();
            else if (answer.status != 0)
                next(lane);
        });
    };
    for (int i = 0; i < connections; ++i)
        next(lanes.emplace_back(std::make_unique<RawConnection>(QHostAddress::LocalHost, port))
                 .get());
    QTimer::singleShot(kFloodDeadlineMs, &loop, &QEventLoop::quit);
    if (idle < connections)
        loop.exec();
    int answered = 0;
    for (auto it = result.statuses.cbegin(); it != result.statuses.cend(); ++it)
        answered += it.key() == 0 ? 0 : it.value();
    result.unanswered = count - answered;
    return result;
}

} // namespace

class TestPortalFlood : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    PortalProcess m_portal;
    TestHttp m_http;
    PlayerRequests m_player;

    // Rows of the session table, read from the database file next to the running portal.
    qint64 sessionRows()
    {
        auto database =
            PortalDatabase::open(DatabaseSettings{m_data.filePath(u"portal.sqlite"_s), {}});
        if (!database)
            return -1;
        auto counted = (*database)->query(u"SELECT COUNT(*) FROM web_sessions"_s);
        return counted && counted->next() ? counted->value(0).toLongLong() : -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (PortalProcess::program().isEmpty())
            QSKIP("VANTRI_PORTAL names no portal program");
        QVERIFY(m_portal.start(m_data.path()));
    }

    void anonymousViewsCostNoSession()
    {
        const QJsonObject device = m_player.payload(m_http.post(
            QUrl(m_portal.url() + u"/api/playlist_info"_s), m_player.playlistInfo(u"FLOODED"_s)));
        const QString mac = device.value("mac_address"_L1).toString();
        QVERIFY(!mac.isEmpty());
        WebSession user(m_http, m_portal.url());
        QCOMPARE(user.login(mac, device.value("device_key"_L1).toString()).status, 303);
        QCOMPARE(user.lastPage().status, 200);
        const qint64 before = sessionRows();
        QCOMPARE(before, 1);

        const FloodResult result = flood(QUrl(m_portal.url()).port(), kViews, kConnections);
        QVERIFY2(result.unanswered == 0,
                 qPrintable(u"%1 of %2 views got no answer"_s.arg(result.unanswered).arg(kViews)));
        QCOMPARE(result.statuses.value(200), kViews);

        QCOMPARE(sessionRows(), before);
        const HttpAnswer page = user.get(u"/device"_s);
        QCOMPARE(page.status, 200);
        QVERIFY(page.text().contains(mac));
    }
};

QTEST_GUILESS_MAIN(TestPortalFlood)
#include "tst_portal_flood.moc"
