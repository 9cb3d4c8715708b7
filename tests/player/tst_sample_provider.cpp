// The sample provider as the player meets it: the Xtream answers with the on-demand
// catalogue the pages show, its pictures, the M3U export, byte ranges, and its generated
// streams really playing in the libmpv player.

#include <algorithm>
#include <numeric>

#include <QDate>
#include <QImage>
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
#include "catalogue/xtream_catalogue.h"
#include "player/mpv_player.h"
#include "repositories/util/util_repository.h"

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
    QByteArray apiBytes(const QString &action)
    {
        return get(u"/player_api.php?username=demo&password=demo&action="_s + action)->readAll();
    }
    QJsonDocument api(const QString &query)
    {
        return QJsonDocument::fromJson(get(u"/player_api.php?"_s + query)->readAll());
    }
    // The picture at `url` (an address the catalogue hands out), decoded; null when none.
    QImage picture(const QString &url)
    {
        if (!url.startsWith(m_base + u"/images/"_s))
            return {};
        QNetworkReply *reply = get(url.mid(m_base.size()));
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return {};
        return QImage::fromData(reply->readAll());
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

    // The lists as the player reads them: every element converts, every item sits in a
    // listed category, and the adult shelf is there for the PIN.
    void onDemandLists()
    {
        const BuiltList<CategoryPtr> movieCategories =
            XtreamCatalogue::buildCategories(apiBytes(u"get_vod_categories"_s));
        const BuiltList<ContentPtr> movies =
            XtreamCatalogue::buildContents(apiBytes(u"get_vod_streams"_s), ContentsType::movie, {});
        QVERIFY(movies.ok);
        QCOMPARE(movieCategories.received, 6);
        QCOMPARE(movies.received, 36);
        QCOMPARE(movies.skippedCount, 0);

        QHash<QString, int> perCategory;
        QSet<QString> ids;
        int rated = 0, unrated = 0, adultTitles = 0;
        for (const ContentPtr &movie : movies.items) {
            ++perCategory[movie->categoryId];
            ids.insert(movie->id);
            (movie->rating.isEmpty() ? unrated : rated)++;
            adultTitles += UtilRepository::isAdult(movie->title);
            QCOMPARE(movie->trailer().size(), 11);
            QVERIFY(movie->added.toLongLong() > 1'600'000'000);
            QVERIFY2(movie->extension == u"mp4" || movie->extension == u"mkv",
                     qPrintable(movie->extension));
        }
        QCOMPARE(ids.size(), 36);
        QVERIFY(rated > 0 && unrated > 0);
        QVERIFY(adultTitles >= 1);
        QStringList adultCategories;
        for (const CategoryPtr &category : movieCategories.items) {
            QVERIFY2(perCategory.value(category->id) >= 3, qPrintable(category->title));
            if (UtilRepository::isAdult(category->title))
                adultCategories.append(category->id);
        }
        QCOMPARE(adultCategories.size(), 1);

        const BuiltList<CategoryPtr> seriesCategories =
            XtreamCatalogue::buildCategories(apiBytes(u"get_series_categories"_s));
        const BuiltList<ContentPtr> series =
            XtreamCatalogue::buildContents(apiBytes(u"get_series"_s), ContentsType::series, {});
        QCOMPARE(seriesCategories.received, 2);
        QCOMPARE(series.received, 3);
        QCOMPARE(series.skippedCount, 0);
        for (const ContentPtr &show : series.items) {
            QVERIFY(std::any_of(seriesCategories.items.cbegin(), seriesCategories.items.cend(),
                                [&](const CategoryPtr &c) { return c->id == show->categoryId; }));
            QCOMPARE(show->trailer().size(), 11);
        }

        // The narrowed list real panels offer.
        const QString adult = adultCategories.value(0);
        const QJsonArray shelf =
            QJsonDocument::fromJson(apiBytes(u"get_vod_streams&category_id="_s + adult)).array();
        QCOMPARE(shelf.size(), perCategory.value(adult));

        // Posters are the provider's own pictures, one per title.
        const QImage poster = picture(QString::fromUtf8(movies.items.at(0)->icon));
        QCOMPARE(poster.size(), QSize(300, 450));
        QVERIFY(picture(QString::fromUtf8(movies.items.at(1)->icon)) != poster);
        QCOMPARE(picture(QString::fromUtf8(series.items.at(0)->icon)).size(), QSize(300, 450));
    }

    void movieDetails()
    {
        const QJsonObject details =
            QJsonDocument::fromJson(apiBytes(u"get_vod_info&vod_id=234"_s)).object();
        const QJsonObject info = details[u"info"_s].toObject();
        for (const QString &key :
             {u"name"_s, u"cover_big"_s, u"movie_image"_s, u"description"_s, u"plot"_s, u"genre"_s,
              u"director"_s, u"cast"_s, u"releasedate"_s, u"youtube_trailer"_s, u"duration"_s})
            QVERIFY2(!info[key].toString().isEmpty(), qPrintable(key));
        QCOMPARE(info[u"name"_s].toString(), u"Adult Night Stories"_s);
        QVERIFY(QDate::fromString(info[u"releasedate"_s].toString(), u"yyyy-MM-dd"_s).isValid());
        QCOMPARE(info[u"youtube_trailer"_s].toString().size(), 11);
        // As long as the medium, so that a resume point lands inside it.
        QVERIFY(info[u"duration_secs"_s].toInt() >= 60);
        QCOMPARE(picture(info[u"cover_big"_s].toString()).size(), QSize(780, 440));
        const QJsonObject data = details[u"movie_data"_s].toObject();
        QCOMPARE(data[u"stream_id"_s].toInt(), 234);
        QCOMPARE(data[u"category_id"_s].toString(), u"15"_s);
        QVERIFY(!data[u"container_extension"_s].toString().isEmpty());

        QVERIFY(!QJsonDocument::fromJson(apiBytes(u"get_vod_info&vod_id=999"_s)).isObject());
    }

    void seriesDetails_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("episodesPerSeason");
        QTest::newRow("two seasons of four") << 301 << u"Sample Show"_s << QList<int>{4, 4};
        QTest::newRow("three seasons") << 302 << u"Harbour Lights"_s << QList<int>{3, 3, 3};
        QTest::newRow("kids") << 303 << u"The Tiny Explorers"_s << QList<int>{3, 3};
    }
    void seriesDetails()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(QList<int>, episodesPerSeason);
        const QJsonObject details =
            QJsonDocument::fromJson(apiBytes(u"get_series_info&series_id=%1"_s.arg(id))).object();
        const QJsonObject info = details[u"info"_s].toObject();
        QCOMPARE(info[u"name"_s].toString(), name);
        for (const QString &key : {u"cover"_s, u"plot"_s, u"genre"_s, u"releaseDate"_s,
                                   u"youtube_trailer"_s, u"director"_s})
            QVERIFY2(!info[key].toString().isEmpty(), qPrintable(key));

        const QJsonArray seasons = details[u"seasons"_s].toArray();
        const QJsonObject episodes = details[u"episodes"_s].toObject();
        QCOMPARE(seasons.size(), episodesPerSeason.size());
        QCOMPARE(episodes.size(), episodesPerSeason.size());
        QSet<QString> ids;
        for (int s = 1; s <= seasons.size(); ++s) {
            const QJsonObject season = seasons.at(s - 1).toObject();
            QCOMPARE(season[u"season_number"_s].toInt(), s);
            QVERIFY(!season[u"cover"_s].toString().isEmpty());
            const QJsonArray list = episodes[QString::number(s)].toArray();
            QCOMPARE(list.size(), episodesPerSeason.at(s - 1));
            for (int e = 1; e <= list.size(); ++e) {
                const QJsonObject episode = list.at(e - 1).toObject();
                QVERIFY(episode[u"id"_s].isString());
                ids.insert(episode[u"id"_s].toString());
                QCOMPARE(episode[u"season"_s].toInt(), s);
                QCOMPARE(episode[u"episode_num"_s].toInt(), e);
                QVERIFY2(episode[u"title"_s].toString().startsWith(u"%1 - S%2E%3 - "_s.arg(name)
                                                                       .arg(s, 2, 10, QChar(u'0'))
                                                                       .arg(e, 2, 10, QChar(u'0'))),
                         qPrintable(episode[u"title"_s].toString()));
                QVERIFY(!episode[u"info"_s][u"movie_image"_s].toString().isEmpty());
                QVERIFY(episode[u"info"_s][u"duration_secs"_s].toInt() >= 60);
            }
        }
        QCOMPARE(ids.size(),
                 std::accumulate(episodesPerSeason.cbegin(), episodesPerSeason.cend(), 0));
        const QString still =
            episodes[u"1"_s].toArray().at(0)[u"info"_s][u"movie_image"_s].toString();
        QCOMPARE(picture(still).size(), QSize(400, 225));
    }

    void missingPictures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("unknown movie") << u"/images/movie/999/poster.png"_s;
        QTest::newRow("unknown form") << u"/images/movie/201/banner.png"_s;
        QTest::newRow("season past the last") << u"/images/series/301/season3.png"_s;
        QTest::newRow("unknown episode") << u"/images/episode/30119/still.jpg"_s;
    }
    void missingPictures()
    {
        QFETCH(QString, path);
        QCOMPARE(get(path)->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    }

    void m3uExportParses_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("xtream shape") << u"/get.php?username=demo&password=demo&type=m3u_plus"_s;
        QTest::newRow("plain address") << u"/m3u/demo/demo.m3u"_s;
    }
    void m3uExportParses()
    {
        QFETCH(QString, path);
        const QByteArray text = get(path)->readAll();
        const M3uCatalogue catalogue = parseM3u(text, {}, {}, 1);
        QCOMPARE(catalogue.channels.size(), 6);
        QCOMPARE(catalogue.movies.size(), 36);
        QCOMPARE(catalogue.series.size(), 3);
        QCOMPARE(catalogue.episods, 23);
        QVERIFY(catalogue.skipped.isEmpty());
        // Behind "continue watching" and "favorites", the provider's shelves by name.
        QCOMPARE(catalogue.movieCategories.size(), 2 + 6);
        QCOMPARE(catalogue.movieCategories.at(2)->title, u"Action"_s);
        QCOMPARE(catalogue.seriesCategories.size(), 2 + 2);
        QVERIFY(!catalogue.movies.at(0)->icon.isEmpty());

        // Shows are rebuilt from "<Show> S01 E02" names.
        const ContentPtr &harbour = catalogue.series.at(1);
        QCOMPARE(harbour->title.trimmed(), u"Harbour Lights"_s);
        QCOMPARE(harbour->seasons().size(), 3);
        QCOMPARE(harbour->episods().size(), 9);
        QCOMPARE(harbour->episods().at(4)->title, u"Harbour Lights S02 E02"_s);
        QCOMPARE(harbour->episods().at(4)->season, u"2"_s);
        QVERIFY(!harbour->episods().at(4)->icon.isEmpty());
    }

    void plainM3uAddressChecksTheAccount()
    {
        QCOMPARE(get(u"/m3u/demo/wrong.m3u"_s)
                     ->attribute(QNetworkRequest::HttpStatusCodeAttribute)
                     .toInt(),
                 404);
    }

    void byteRangesAndPlayback()
    {
        QNetworkReply *part = get(u"/movie/demo/demo/202.mkv"_s, "bytes=10-19");
        QCOMPARE(part->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
        QCOMPARE(part->readAll().size(), 10);
        QVERIFY(part->rawHeader("Content-Range").startsWith("bytes 10-19/"));
        QCOMPARE(get(u"/movie/demo/demo/999.mkv"_s)
                     ->attribute(QNetworkRequest::HttpStatusCodeAttribute)
                     .toInt(),
                 404);
        QCOMPARE(get(u"/movie/demo/wrong/202.mkv"_s)
                     ->attribute(QNetworkRequest::HttpStatusCodeAttribute)
                     .toInt(),
                 404);

        MpvPlayer player({.video = false, .audio = false});
        QVERIFY(QCoro::waitFor(player.open(m_base + u"/movie/demo/demo/202.mkv"_s)));
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 300'000, 10'000);
        QCOMPARE(player.audioTracks().size(), 4); // no, auto, eng, fra
        QCOMPARE(player.subtitleTracks().size(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(player.duration() >= 60'000'000, 10'000);
        // A resume point well into the film.
        player.seek(50'000'000);
        QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 49'500'000, 10'000);

        for (const QString &ext : {u"ts"_s, u"m3u8"_s}) {
            QVERIFY(QCoro::waitFor(player.open(m_base + u"/live/demo/demo/103."_s + ext)));
            QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying() && player.position() > 300'000, 15'000);
        }
    }
};

QTEST_GUILESS_MAIN(TestSampleProvider)
#include "tst_sample_provider.moc"
