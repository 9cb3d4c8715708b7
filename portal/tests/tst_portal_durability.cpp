// A portal killed with SIGKILL while writes are in flight loses none that it acknowledged:
// after a restart on the same data folder every acknowledged playlist and every
// acknowledged new device is there, identity unchanged.

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "player_requests.h"
#include "portal_process.h"
#include "test_http.h"

using namespace Qt::StringLiterals;

namespace {

// Acknowledged playlists are spread over this many devices, which are created before the load
// starts.
constexpr int kDevices = 4; // playlists are spread over a few devices
// The number of requests kept open at once.
constexpr int kInFlight = 12;
// The number of acknowledged writes, playlists and new devices together, that triggers the kill.
constexpr int kKillAfter = 150; // acknowledged writes before the kill

// A device's MAC address and key, as playlist_info gives them; after the restart they must compare
// equal field by field.
struct Identity
{
    QString mac;
    QString key;
    bool operator==(const Identity &) const = default;
};

// Keeps kInFlight writes going (new playlists and new devices, alternately) and kills
// the portal from inside the answer that makes kKillAfter acknowledgements, so that
// the others are still on their way.
class WriteLoad : public QObject
{
public:
    WriteLoad(PortalProcess &portal, QStringList macs)
        : m_portal(portal)
        , m_macs(std::move(macs))
    {}

    // Starts kInFlight requests, then turns the event loop for up to 30 seconds until an answer
    // triggers the kill.
    void run()
    {
        for (int i = 0; i < kInFlight; ++i)
            sendNext();
        QTRY_VERIFY_WITH_TIMEOUT(m_killed, 30'000);
    }

    // Only writes whose answers arrived before the kill are recorded here; only these must survive
    // the restart.
    QSet<QString> playlistIds;        // acknowledged
    QHash<QString, Identity> devices; // acknowledged, by app_device_id
    int sent = 0;
    int inFlightAtKill = 0;

private:
    // Even n adds a playlist to writer device (n/2) mod 4, so n = 0, 2, 4, 6, 8 go to devices 0,
    // 1, 2, 3, 0. Odd n creates device WINDOWS-NEW-n through playlist_info.
    void sendNext()
    {
        if (m_killed)
            return;
        const int n = sent++;
        QNetworkRequest request(
            QUrl(m_portal.url() + (n % 2 ? u"/api/playlist_info"_s : u"/api//add_playlist"_s)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        const QString deviceId = u"WINDOWS-NEW-%1"_s.arg(n);
        const QByteArray body =
            n % 2 ? m_player.playlistInfo(deviceId)
                  : PlayerRequests::plain({{u"mac_address"_s, m_macs.at((n / 2) % kDevices)},
                                           {u"app_type"_s, u"windows"_s},
                                           {u"playlist_name"_s, u"P%1"_s.arg(n)},
                                           {u"url"_s, u"http://h.example/%1.m3u"_s.arg(n)}});
        QNetworkReply *reply = m_manager.post(request, body);
        ++m_inFlight;
        connect(reply, &QNetworkReply::finished, this, [this, reply, n, deviceId] {
            --m_inFlight;
            reply->deleteLater();
            // Failed replies, and any answer after the kill, count as unacknowledged and start no
            // new request.
            if (m_killed || reply->error() != QNetworkReply::NoError)
                return;
            HttpAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                              reply->readAll(),
                              {},
                              QNetworkReply::NoError};
            if (n % 2) {
                const QJsonObject payload = m_player.payload(answer);
                devices.insert(deviceId, {payload.value("mac_address"_L1).toString(),
                                          payload.value("device_key"_L1).toString()});
            } else if (answer.json().value("status"_L1) == u"success"_s) {
                playlistIds.insert(answer.json().value("id"_L1).toString());
            }
            // Killing inside this handler leaves the other open requests still unanswered, which
            // is what inFlightAtKill counts.
            if (playlistIds.size() + devices.size() >= kKillAfter) {
                inFlightAtKill = m_inFlight;
                m_killed = true;
                m_portal.kill();
                return;
            }
            // Each acknowledged write starts the next one, so kInFlight requests stay open until
            // the kill.
            sendNext();
        });
    }

    PortalProcess &m_portal;
    QStringList m_macs;
    PlayerRequests m_player;
    QNetworkAccessManager m_manager;
    int m_inFlight = 0;
    // Set before the kill so that replies failing afterwards neither count nor send anything.
    bool m_killed = false;
};

} // namespace

class TestPortalDurability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void acknowledgedWritesSurviveKill()
    {
        if (PortalProcess::program().isEmpty())
            QSKIP("VANTRI_PORTAL names no portal program");
        QTemporaryDir data;
        PortalProcess portal;
        // Uses the same data folder as the restart below, so that only what the portal wrote
        // survives.
        QVERIFY(portal.start(data.path()));
        TestHttp http;
        PlayerRequests player;
        QStringList macs;
        for (int i = 0; i < kDevices; ++i) {
            const HttpAnswer answer = http.post(QUrl(portal.url() + u"/api/playlist_info"_s),
                                                player.playlistInfo(u"WINDOWS-WRITER-%1"_s.arg(i)));
            macs.append(player.payload(answer).value("mac_address"_L1).toString());
            QVERIFY(!macs.last().isEmpty());
        }

        WriteLoad load(portal, macs);
        load.run();
        qInfo("%d writes sent, %lld playlists and %lld devices acknowledged, %d in flight at the "
              "kill",
              load.sent, qint64(load.playlistIds.size()), qint64(load.devices.size()),
              load.inFlightAtKill);
        // If no request was open at the kill, no write was cut short, and the test would prove
        // nothing.
        QVERIFY(load.inFlightAtKill > 0);

        // A restart on the same folder must bring back every acknowledged write.
        QVERIFY(portal.start(data.path()));
        QSet<QString> found;
        for (int i = 0; i < kDevices; ++i) {
            const HttpAnswer answer = http.post(QUrl(portal.url() + u"/api/playlist_info"_s),
                                                player.playlistInfo(u"WINDOWS-WRITER-%1"_s.arg(i)));
            const QJsonObject payload = player.payload(answer);
            // Writer devices keep their MAC addresses; their playlists' ids are gathered from all
            // four.
            QCOMPARE(payload.value("mac_address"_L1).toString(), macs.at(i));
            for (const QJsonValue &url : payload.value("urls"_L1).toArray())
                found.insert(url.toObject().value("id"_L1).toString());
        }
        for (const QString &id : std::as_const(load.playlistIds))
            QVERIFY2(found.contains(id), qPrintable(u"acknowledged playlist %1 is lost"_s.arg(id)));
        // playlist_info returns an existing device as it is but creates one it does not know, so a
        // lost device would come back with a new identity and fail the comparison.
        for (auto it = load.devices.cbegin(); it != load.devices.cend(); ++it) {
            const HttpAnswer answer = http.post(QUrl(portal.url() + u"/api/playlist_info"_s),
                                                player.playlistInfo(it.key()));
            const QJsonObject payload = player.payload(answer);
            const Identity now{payload.value("mac_address"_L1).toString(),
                               payload.value("device_key"_L1).toString()};
            QVERIFY2(now == *it, qPrintable(u"device %1 changed identity"_s.arg(it.key())));
        }
    }
};

QTEST_GUILESS_MAIN(TestPortalDurability)
#include "tst_portal_durability.moc"
