// The sample provider as the player meets it: the Xtream answers, the M3U export, byte
// ranges, and its generated streams really playing in the libmpv player.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "catalogue/m3u_parser.h"
#include "player/mpv_player.h"

using namespace Qt::StringLiterals;

class TestSampleProvider : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_media;
    QProcess m_provider;
    QString m_base;
    QNetworkAccessManager m_http;

    QNetworkReply *get(const QString &pathAndQuery, const QByteArray &range = {})
    {
        QNetworkRequest request(QUrl(m_base + pathAndQuery));
        if (!range.isEmpty())
            request.setRawHeader("Range", range);
        QNetworkReply *reply = m_http.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(120'000))
            qWarning("no answer for %s", qPrintable(pathAndQuery));
        reply->deleteLater();
        return reply;
    }
    QJsonDocument api(const QString &query)
    {
        return QJsonDocument::fromJson(get(u"/player_api.php?"_s + query)->readAll());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_provider.start(QStringLiteral(VANTRI_SAMPLE_PROVIDER),
                         {u"--listen"_s, u"127.0.0.1:0"_s, u"--media"_s, m_media.path()});
        QVERIFY(m_provider.waitForReadyRead(10'000));
        const QByteArray line = m_provider.readLine().trimmed();
        QVERIFY2(line.startsWith("listening on "), line.constData());
        m_base = QString::fromLatin1(line.mid(13));
    }
    void cleanupTestCase()
    {
        m_provider.kill();
        m_provider.waitForFinished();
    }

    void xtreamAnswers()
    {
        const QJsonObject login = api(u"username=demo&password=demo"_s).object();
        QCOMPARE(login[u"user_info"_s][u"auth"_s].toInt(), 1);
        QVERIFY(login[u"user_info"_s][u"exp_date"_s].isNull());
        QCOMPARE(api(u"username=demo&password=wrong"_s).object()[u"user_info"_s][u"auth"_s].toInt(),
                 0);
        QCOMPARE(api(u"username=demo&password=demo&action=get_live_streams"_s).array().size(), 6);
        QCOMPARE(api(u"username=demo&password=demo&action=get_vod_streams"_s).array().size(), 3);
        const QJsonObject info =
            api(u"username=demo&password=demo&action=get_series_info&series_id=301"_s).object();
        QCOMPARE(info[u"episodes"_s].toObject().size(), 2);
        const QJsonArray guide =
            api(u"username=demo&password=demo&action=get_simple_data_table&stream_id=101"_s)
                .object()[u"epg_listings"_s]
                .toArray();
        QCOMPARE(guide.size(), 24);
        int archived = 0, now = 0;
        for (const QJsonValue &listing : guide) {
            archived += listing[u"has_archive"_s].toInt();
            now += listing[u"now_playing"_s].toInt();
            QVERIFY(!QByteArray::fromBase64(listing[u"title"_s].toString().toLatin1()).isEmpty());
        }
        QCOMPARE(now, 1);
        QVERIFY(archived >= 11);
    }

    void m3uExportParses()
    {
        const QByteArray text =
            get(u"/get.php?username=demo&password=demo&type=m3u_plus"_s)->readAll();
        const M3uCatalogue catalogue = parseM3u(text, {}, {}, 1);
        QCOMPARE(catalogue.channels.size(), 6);
        QCOMPARE(catalogue.movies.size(), 3);
        QCOMPARE(catalogue.series.size(), 1);
        QCOMPARE(catalogue.episods, 4);
        QVERIFY(catalogue.skipped.isEmpty());
    }

    void byteRangesAndPlayback()
    {
        QNetworkReply *part = get(u"/movie/demo/demo/202.mkv"_s, "bytes=10-19");
        QCOMPARE(part->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
        QCOMPARE(part->readAll().size(), 10);
        QVERIFY(part->rawHeader("Content-Range").startsWith("bytes 10-19/"));
        QCOMPARE(get(u"/movie/demo/wrong/202.mkv"_s)
                     ->attribute(QNetworkRequest::HttpStatusCodeAttribute)
                     .toInt(),
                 404);

        MpvPlayer player({.video = false, .audio = false});
        QVERIFY(QCoro::waitFor(player.open(m_base + u"/movie/demo/demo/202.mkv"_s)));
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 300'000, 10'000);
        QCOMPARE(player.audioTracks().size(), 4); // no, auto, eng, fra
        QCOMPARE(player.subtitleTracks().size(), 3);
        player.seek(20'000'000);
        QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 19'500'000, 10'000);

        for (const QString &ext : {u"ts"_s, u"m3u8"_s}) {
            QVERIFY(QCoro::waitFor(player.open(m_base + u"/live/demo/demo/103."_s + ext)));
            QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying() && player.position() > 300'000, 15'000);
        }
    }
};

QTEST_GUILESS_MAIN(TestSampleProvider)
#include "tst_sample_provider.moc"
