// The sample provider as the player meets it: the Xtream answers with the on-demand
// catalogue the pages show, its pictures, the M3U export, byte ranges, and its generated
// streams really playing in the libmpv player; and the M3U playlist as providers ship it,
// with its gzip guide, its archive paths, its guarded channels and its dropping channel.

#include <algorithm>
#include <numeric>
#include <zlib.h>

#include <QDate>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <qcoro/qcorotask.h>

#include "catalogue/m3u_parser.h"
#include "catalogue/xtream_catalogue.h"
#include "player/mpv_player.h"
#include "repositories/util/util_repository.h"

using namespace Qt::StringLiterals;

namespace {

// Inflates a whole gzip buffer in one go. It returns the bytes only when the stream ends properly,
// and an empty array on a bad header, corrupt data or a stream cut short.
QByteArray gunzip(const QByteArray &packed)
{
    z_stream stream{};
    // A window of 15 plus 16 tells zlib to expect a gzip header and trailer rather than a raw zlib
    // stream.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    QByteArray out;
    int status = Z_OK;
    // inflate keeps returning Z_OK while it fills 64 KiB chunks. Any other status ends the loop:
    // Z_STREAM_END on success, or an error.
    while (status == Z_OK) {
        char chunk[64 * 1024];
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        // Only the part of the chunk that inflate actually wrote is appended: its size minus the
        // space still free.
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

// "20261216183000 +0100" → epoch seconds; -1 when it is not of that form.
qint64 guideTime(const QString &text)
{
    // Accepts only 14 digits, one space and a signed four-digit offset. Anything else, such as a
    // missing offset, gives -1.
    static const QRegularExpression form(u"^(\\d{14}) ([+-])(\\d\\d)(\\d\\d)$"_s);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return -1;
    const QString digits = match.captured(1);
    // The digits are read as if they were UTC and then corrected by the offset. For +0100 the
    // offset is (1*60+0)*60 = 3600, which is taken off; for -0230 it is 9000, which is added.
    const QDateTime wall(QDate::fromString(digits.left(8), u"yyyyMMdd"_s),
                         QTime::fromString(digits.mid(8), u"HHmmss"_s), Qt::UTC);
    const int offset = (match.captured(3).toInt() * 60 + match.captured(4).toInt()) * 60;
    return wall.toSecsSinceEpoch() - (match.captured(2) == u"-" ? -offset : offset);
}

// One channel of the shipped playlist: its #EXTINF line, the option lines after it and its
// address.
struct Entry
{
    // The whole #EXTINF line. Its attributes and, after the last comma, the channel name are read
    // from it.
    QString info;
    // Every '#' line between the #EXTINF line and the address, in order. These are the sources of
    // announced headers.
    QStringList options;
    // The full address line, including any '|' suffix of headers.
    QString address;
};

} // namespace

// Runs the sample provider as a child process and checks its HTTP answers. It uses the catalogue
// parsers and the libmpv player, and checks the shipped playlist, the guide, the archive paths,
// the guarded channels and the dropping channel.
class TestSampleProvider : public QObject
{
    Q_OBJECT

private:
    // The directory handed to the provider as --media. It lives as long as the test object.
    QTemporaryDir m_media;
    // The provider process. It is started once in initTestCase and killed in cleanupTestCase, so
    // every test shares one instance.
    QProcess m_provider;
    // The address the provider reported. Every request path and every address the provider hands
    // out is checked against it.
    QString m_base;
    QNetworkAccessManager m_http;

    // Blocks until the reply finishes or 120 s pass. On a timeout it only warns and still returns
    // the reply, so the caller's checks are what fail.
    QNetworkReply *get(const QString &pathAndQuery, const QByteArray &range = {})
    {
        QNetworkRequest request(QUrl(m_base + pathAndQuery));
        if (!range.isEmpty())
            request.setRawHeader("Range", range);
        QNetworkReply *reply = m_http.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // A reply that is already finished would never emit finished again, so the spy waits only
        // when it is not yet done.
        if (!reply->isFinished() && !finished.wait(120'000))
            qWarning("no answer for %s", qPrintable(pathAndQuery));
        // The reply is removed once control returns to the event loop, so each caller reads what
        // it needs from it before waiting on anything else.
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
        // Only addresses under the provider's /images/ path are fetched. Any other address yields
        // a null image, and a comparison against the expected size then fails.
        if (!url.startsWith(m_base + u"/images/"_s))
            return {};
        QNetworkReply *reply = get(url.mid(m_base.size()));
        // A 404 for a missing picture also gives a null image.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return {};
        return QImage::fromData(reply->readAll());
    }

    // The shipped playlist's channels by name.
    QHash<QString, Entry> shippedChannels()
    {
        // The shipped playlist, split into lines. The loop below groups each #EXTINF line with the
        // option lines and the address that follow it.
        const QStringList lines =
            QString::fromUtf8(get(u"/m3u/demo/demo/live.m3u"_s)->readAll()).split(u'\n');
        QHash<QString, Entry> channels;
        Entry entry;
        for (const QString &line : lines) {
            if (line.startsWith(u"#EXTINF:"_s)) {
                // Each #EXTINF line starts a fresh entry, dropping the options gathered for the
                // one before.
                entry = {line, {}, {}};
            } else if (line.startsWith(u'#')) {
                // Any other comment line, such as #EXTVLCOPT or #EXTHTTP, belongs to the current
                // entry.
                entry.options.append(line);
            } else if (!line.isEmpty() && line.contains(u"/live/"_s)) {
                entry.address = line;
                // A line holding /live/ ends the entry. The text after the last comma of its
                // #EXTINF line is the key, so a repeated name would replace the earlier channel.
                channels.insert(entry.info.section(u',', -1), entry);
            }
        }
        return channels;
    }
    static QString attribute(const Entry &entry, const QString &name)
    {
        // The leading space and the quotes make "tvg-id" match only that attribute and not, for
        // example, the tail of another name. A missing attribute gives an empty string.
        const QRegularExpression pattern(u" %1=\"([^\"]*)\""_s.arg(name));
        return pattern.match(entry.info).captured(1);
    }
    // The headers an entry announces, in each of the forms the playlist uses.
    static QList<std::pair<QByteArray, QByteArray>> announcedHeaders(const Entry &entry)
    {
        // Three sources are collected, each possibly empty: VLC options, an #EXTHTTP JSON object,
        // and the '|' suffix of the address.
        QList<std::pair<QByteArray, QByteArray>> headers;
        for (const QString &option : entry.options) {
            if (option.startsWith(u"#EXTVLCOPT:http-user-agent="_s))
                headers.append({"User-Agent", option.section(u'=', 1).toUtf8()});
            if (option.startsWith(u"#EXTVLCOPT:http-referrer="_s))
                headers.append({"Referer", option.section(u'=', 1).toUtf8()});
            if (option.startsWith(u"#EXTHTTP:"_s)) {
                // mid(9) skips "#EXTHTTP:", which is nine characters, leaving the JSON object of
                // header names and values.
                const QJsonObject fields = QJsonDocument::fromJson(option.mid(9).toUtf8()).object();
                for (auto it = fields.begin(); it != fields.end(); ++it)
                    headers.append({it.key().toUtf8(), it.value().toString().toUtf8()});
            }
        }
        // For "addr|User-Agent=a&Cookie=b=c", two headers come out: User-Agent "a" and Cookie
        // "b=c". Only the first '=' splits a pair, and empty pieces are skipped.
        for (const QString &pair : entry.address.section(u'|', 1).split(u'&', Qt::SkipEmptyParts))
            headers.append({pair.section(u'=', 0, 0).toUtf8(), pair.section(u'=', 1).toUtf8()});
        return headers;
    }
    QNetworkReply *getWithHeaders(const QString &address,
                                  const QList<std::pair<QByteArray, QByteArray>> &headers)
    {
        // Requests the address exactly as the playlist gives it, with only the listed raw headers
        // added. Used to probe the guarded channels with and without their headers.
        QNetworkRequest request{QUrl(address)};
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply *reply = m_http.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(120'000))
            qWarning("no answer for %s", qPrintable(address));
        reply->deleteLater();
        return reply;
    }
    static int statusOf(QNetworkReply *reply)
    {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Port 0 lets the system choose a free port, which the provider then reports on its first
        // line of output.
        m_provider.start(QStringLiteral(VANTRI_SAMPLE_PROVIDER),
                         {u"--listen"_s, u"127.0.0.1:0"_s, u"--media"_s, m_media.path()});
        // The test waits for output before reading, because the base address is known only once
        // the provider prints it.
        QVERIFY(m_provider.waitForReadyRead(10'000));
        const QByteArray line = m_provider.readLine().trimmed();
        QVERIFY2(line.startsWith("listening on "), line.constData());
        // 13 is the length of "listening on ", so m_base is the rest of the line.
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
        // auth is 1 for the right password and 0 for a wrong one. A null exp_date means the
        // account never expires.
        QCOMPARE(login[u"user_info"_s][u"auth"_s].toInt(), 1);
        QVERIFY(login[u"user_info"_s][u"exp_date"_s].isNull());
        QCOMPARE(api(u"username=demo&password=wrong"_s).object()[u"user_info"_s][u"auth"_s].toInt(),
                 0);
        QCOMPARE(api(u"username=demo&password=demo&action=get_live_streams"_s).array().size(), 6);
        const QJsonArray guide =
            api(u"username=demo&password=demo&action=get_simple_data_table&stream_id=101"_s)
                .object()[u"epg_listings"_s]
                .toArray();
        // 24 listings for stream 101, with exactly one marked as now playing.
        QCOMPARE(guide.size(), 24);
        int archived = 0, now = 0;
        for (const QJsonValue &listing : guide) {
            archived += listing[u"has_archive"_s].toInt();
            now += listing[u"now_playing"_s].toInt();
            // Titles come base64-encoded and must decode to something.
            QVERIFY(!QByteArray::fromBase64(listing[u"title"_s].toString().toLatin1()).isEmpty());
        }
        QCOMPARE(now, 1);
        // At least 11 of the 24 listings have an archive.
        QVERIFY(archived >= 11);
    }

    // The lists as the player reads them: every element converts, every item sits in a
    // listed category, and the adult shelf is there for the PIN.
    void onDemandLists()
    {
        // The raw answers go through the same builders the pages use, so "received" counts what
        // the provider sent and "skippedCount" counts what failed to convert.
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
            // Every title carries an 11-character trailer and a known container, mp4 or mkv.
            QCOMPARE(movie->trailer().size(), 11);
            QVERIFY(movie->added.toLongLong() > 1'600'000'000);
            QVERIFY2(movie->extension == u"mp4" || movie->extension == u"mkv",
                     qPrintable(movie->extension));
        }
        // 36 distinct ids out of 36 received: no title is repeated.
        QCOMPARE(ids.size(), 36);
        QVERIFY(rated > 0 && unrated > 0);
        QVERIFY(adultTitles >= 1);
        QStringList adultCategories;
        for (const CategoryPtr &category : movieCategories.items) {
            // Every listed category holds at least three titles, and one of them has an adult
            // title.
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
        // Filtering by category_id returns exactly the titles buildContents placed in that
        // category.
        QCOMPARE(shelf.size(), perCategory.value(adult));

        // Posters are the provider's own pictures, one per title.
        const QImage poster = picture(QString::fromUtf8(movies.items.at(0)->icon));
        QCOMPARE(poster.size(), QSize(300, 450));
        // The second title's poster differs from the first, so pictures are per title and not one
        // shared image.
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
        // Title 234 is the adult one; its details must still carry every field the details page
        // reads.
        QCOMPARE(info[u"name"_s].toString(), u"Adult Night Stories"_s);
        QVERIFY(QDate::fromString(info[u"releasedate"_s].toString(), u"yyyy-MM-dd"_s).isValid());
        QCOMPARE(info[u"youtube_trailer"_s].toString().size(), 11);
        // As long as the medium, so that a resume point lands inside it.
        QVERIFY(info[u"duration_secs"_s].toInt() >= 60);
        QCOMPARE(picture(info[u"cover_big"_s].toString()).size(), QSize(780, 440));
        const QJsonObject data = details[u"movie_data"_s].toObject();
        QCOMPARE(data[u"stream_id"_s].toInt(), 234);
        // The category id is a string in movie_data.
        QCOMPARE(data[u"category_id"_s].toString(), u"15"_s);
        QVERIFY(!data[u"container_extension"_s].toString().isEmpty());

        // An unknown vod_id does not answer with a JSON object.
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
        // Seasons and episodes are numbered from 1, and the episodes object is keyed by the season
        // number as a string.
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
                // For "Sample Show", season 1 and episode 2, the title must start with "Sample
                // Show - S01E02 - ".
                QVERIFY2(episode[u"title"_s].toString().startsWith(u"%1 - S%2E%3 - "_s.arg(name)
                                                                       .arg(s, 2, 10, QChar(u'0'))
                                                                       .arg(e, 2, 10, QChar(u'0'))),
                         qPrintable(episode[u"title"_s].toString()));
                QVERIFY(!episode[u"info"_s][u"movie_image"_s].toString().isEmpty());
                QVERIFY(episode[u"info"_s][u"duration_secs"_s].toInt() >= 60);
            }
        }
        // Episode ids are unique across the whole show. For {4, 4} that makes 8 distinct ids.
        QCOMPARE(ids.size(),
                 std::accumulate(episodesPerSeason.cbegin(), episodesPerSeason.cend(), 0));
        const QString still =
            episodes[u"1"_s].toArray().at(0)[u"info"_s][u"movie_image"_s].toString();
        // An episode still is 400x225, unlike the 300x450 posters and the 780x440 cover.
        QCOMPARE(picture(still).size(), QSize(400, 225));
    }

    void missingPictures_data()
    {
        QTest::addColumn<QString>("path");
        // Each row is a well-formed image path that names nothing the provider has, and each must
        // answer 404.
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
        // Both the Xtream-shaped export and the plain address must give the same counts.
        const M3uCatalogue catalogue = parseM3u(text, {}, {}, 1);
        QCOMPARE(catalogue.channels.size(), 6);
        QCOMPARE(catalogue.movies.size(), 36);
        QCOMPARE(catalogue.series.size(), 3);
        // 23 episodes are 4+4 + 3+3+3 + 3+3 from the three shows in seriesDetails.
        QCOMPARE(catalogue.episods, 23);
        QVERIFY(catalogue.skipped.isEmpty());
        // Behind "continue watching" and "favorites", the provider's shelves by name.
        QCOMPARE(catalogue.movieCategories.size(), 2 + 6);
        // Index 2 is the first of the provider's own shelves, after the two built-in ones.
        QCOMPARE(catalogue.movieCategories.at(2)->title, u"Action"_s);
        QCOMPARE(catalogue.seriesCategories.size(), 2 + 2);
        QVERIFY(!catalogue.movies.at(0)->icon.isEmpty());

        // Shows are rebuilt from "<Show> S01 E02" names.
        const ContentPtr &harbour = catalogue.series.at(1);
        QCOMPARE(harbour->title.trimmed(), u"Harbour Lights"_s);
        QCOMPARE(harbour->seasons().size(), 3);
        QCOMPARE(harbour->episods().size(), 9);
        // With three episodes per season, index 4 is the second episode of season 2: S02 E02.
        QCOMPARE(harbour->episods().at(4)->title, u"Harbour Lights S02 E02"_s);
        QCOMPARE(harbour->episods().at(4)->season, u"2"_s);
        QVERIFY(!harbour->episods().at(4)->icon.isEmpty());
    }

    void plainM3uAddressChecksTheAccount()
    {
        // A wrong password in the plain M3U path answers 404.
        QCOMPARE(get(u"/m3u/demo/wrong.m3u"_s)
                     ->attribute(QNetworkRequest::HttpStatusCodeAttribute)
                     .toInt(),
                 404);
    }

    // The playlist as providers ship it reads as the plain export does, with a guide address
    // on its own host, an archive of each kind and request headers.
    void shippedPlaylist()
    {
        const QByteArray text = get(u"/m3u/demo/demo/live.m3u"_s)->readAll();
        QVERIFY(
            text.startsWith("#EXTM3U url-tvg=\"" + m_base.toUtf8() + "/epg/demo/demo.xml.gz\"\n"));
        const M3uCatalogue catalogue = parseM3u(text, {}, {}, 1);
        // The shipped playlist has 9 channels against the export's 6, while movies and episodes
        // match it.
        QCOMPARE(catalogue.channels.size(), 9);
        QCOMPARE(catalogue.movies.size(), 36);
        QCOMPARE(catalogue.episods, 23);
        QVERIFY(catalogue.skipped.isEmpty());

        const QHash<QString, Entry> channels = shippedChannels();
        QCOMPARE(channels.size(), 9);
        QStringList types;
        for (const Entry &entry : channels) {
            if (const QString type = attribute(entry, u"catchup"_s); !type.isEmpty()) {
                types.append(type);
                // Every channel with an archive offers 3 days, which is why the archive test's
                // 4-day row fails.
                QCOMPARE(attribute(entry, u"catchup-days"_s), u"3"_s);
            }
        }
        types.sort();
        // Four channels have an archive, one of each kind.
        QCOMPARE(types, (QStringList{u"append"_s, u"default"_s, u"shift"_s, u"xc"_s}));
        QVERIFY(attribute(channels[u"Sample Cartoons"_s], u"tvg-id"_s).isEmpty());
        // Premium announces two headers, User-Agent and Referer; the guarded-channel rows drop
        // each of them in turn.
        QCOMPARE(announcedHeaders(channels[u"Sample Premium"_s]).size(), 2);
        QCOMPARE(announcedHeaders(channels[u"Sample Music"_s]).size(), 3);
    }

    // The guide the playlist points at: gzip, valid XMLTV, times with their offset, every
    // playlist channel covered (one only by its display name) from yesterday 00:00 on.
    void shippedGuide()
    {
        const QHash<QString, Entry> channels = shippedChannels();
        const QString address =
            attribute({QString::fromUtf8(get(u"/m3u/demo/demo/live.m3u"_s)->readLine()), {}, {}},
                      u"url-tvg"_s);
        QVERIFY(address.startsWith(m_base));
        QNetworkReply *reply = get(address.mid(m_base.size()));
        QCOMPARE(statusOf(reply), 200);
        const QByteArray xml = gunzip(reply->readAll());
        QVERIFY(!xml.isEmpty());

        QXmlStreamReader reader(xml);
        QHash<QString, QString> names; // guide id → display name
        QHash<QString, qint64> lastStop;
        QHash<QString, qint64> firstStart;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QSet<QString> onNow;
        bool wide = false;
        QString channel;
        while (!reader.atEnd()) {
            // Only start elements matter. The text of display-name, title and desc is read right
            // at their start tag.
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            const auto attributes = reader.attributes();
            if (reader.name() == u"channel") {
                // The current channel id, so the display-name that follows is stored under it.
                channel = attributes.value(u"id"_s).toString();
            } else if (reader.name() == u"display-name") {
                names.insert(channel, reader.readElementText());
            } else if (reader.name() == u"programme") {
                const QString id = attributes.value(u"channel"_s).toString();
                QVERIFY2(names.contains(id), qPrintable(id));
                const QString startText = attributes.value(u"start"_s).toString();
                // Every start time carries +0100, which the coverage check below relies on.
                QVERIFY2(startText.endsWith(u" +0100"), qPrintable(startText));
                const qint64 start = guideTime(startText);
                const qint64 stop = guideTime(attributes.value(u"stop"_s).toString());
                // guideTime gives -1 for a malformed time, which fails the start > 0 check.
                QVERIFY(start > 0 && stop > start);
                // Back to back, each channel's programmes in order.
                if (lastStop.contains(id))
                    QCOMPARE(start, lastStop.value(id));
                else
                    firstStart.insert(id, start);
                // Each stop becomes the start the channel's next programme must have, so gaps and
                // overlaps fail.
                lastStop.insert(id, stop);
                // A programme is on now when now lies in [start, stop).
                if (start <= now && now < stop)
                    onNow.insert(id);
            } else if (reader.name() == u"title" || reader.name() == u"desc") {
                const QString text = reader.readElementText();
                QVERIFY(!text.isEmpty());
                // Becomes true as soon as any title or description holds a character above 127, so
                // the guide must carry non-ASCII text.
                wide = wide || std::any_of(text.cbegin(), text.cend(),
                                           [](QChar c) { return c.unicode() > 127; });
            }
        }
        // A parse error ends the loop without failing anything inside it, so the reader's error
        // state is checked afterwards.
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QVERIFY(wide);

        // The current time in the guide's +0100 zone.
        const QDateTime nowThere = QDateTime::fromSecsSinceEpoch(now, Qt::UTC).addSecs(3600);
        const qint64 yesterday =
            QDateTime(nowThere.date().addDays(-1), {0, 0}, Qt::UTC).toSecsSinceEpoch() - 3600;
        QSet<QString> covered;
        for (const Entry &entry : channels) {
            const QString tvgId = attribute(entry, u"tvg-id"_s);
            QString id = tvgId;
            if (tvgId.isEmpty()) {
                // Found by its name, as the guide writes it in another case.
                const QString name = attribute(entry, u"tvg-name"_s);
                // names.key returns an empty id when no guide name equals the lowercased playlist
                // name. The next check also requires the case to differ.
                id = names.key(name.toLower());
                QVERIFY2(!id.isEmpty() && names.value(id) != name, qPrintable(name));
            }
            QVERIFY2(names.contains(id), qPrintable(id));
            // Each channel's guide starts exactly at yesterday's midnight and reaches at least two
            // days ahead.
            QCOMPARE(firstStart.value(id), yesterday);
            QVERIFY(lastStop.value(id) >= now + 2 * 86400);
            QVERIFY(onNow.contains(id));
            covered.insert(id);
        }
        // The guide lists at least one channel that no playlist entry points at.
        QVERIFY(names.size() > covered.size()); // and a channel the playlist does not have
    }

    // Each archive address, built as its catch-up type says, serves media for a past
    // programme and 400 for a span that cannot be.
    void archivePaths_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("ago"); // seconds between the start and now
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("status");
        const QString news = u"Sample News"_s, weather = u"Sample Weather"_s,
                      sport = u"Sample Sport"_s, racing = u"Sample Racing"_s;
        // Started an hour ago and 30 minutes long, so it ended half an hour ago: 200.
        QTest::newRow("default") << news << 3600 << 1800 << 200;
        // A start 600 s in the future cannot be archived.
        QTest::newRow("default, start ahead") << news << -600 << 1800 << 400;
        QTest::newRow("default, no length") << news << 3600 << 0 << 400;
        // Four days back is past the 3 catch-up days the playlist announces.
        QTest::newRow("default, older than the archive") << news << 4 * 86400 << 1800 << 400;
        QTest::newRow("append") << weather << 7200 << 1800 << 200;
        QTest::newRow("append, negative length") << weather << 3600 << -60 << 400;
        // Shift sends only the start and the current time, so its length is 0 and it still
        // succeeds.
        QTest::newRow("shift") << sport << 3600 << 0 << 200;
        QTest::newRow("shift, start ahead") << sport << -600 << 0 << 400;
        QTest::newRow("xc") << racing << 3600 << 1800 << 200;
        // 0 seconds becomes 0 minutes in the xc path, which the provider refuses.
        QTest::newRow("xc, no minutes") << racing << 3600 << 0 << 400;
    }
    void archivePaths()
    {
        QFETCH(QString, channel);
        QFETCH(int, ago);
        QFETCH(int, length);
        QFETCH(int, status);
        const Entry entry = shippedChannels().value(channel);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The programme start as epoch seconds. A negative ago puts it in the future.
        const qint64 start = now - ago;
        const QString type = attribute(entry, u"catchup"_s);
        const auto expand = [&](QString source) {
            // The {utc} and {duration} placeholders become the start in epoch seconds and the
            // length in seconds.
            return source.replace(u"{utc}"_s, QString::number(start))
                .replace(u"{duration}"_s, QString::number(length));
        };
        QString address;
        if (type == u"default") {
            address = expand(attribute(entry, u"catchup-source"_s));
        } else if (type == u"append") {
            // An append source is a suffix added to the live address.
            address = entry.address + expand(attribute(entry, u"catchup-source"_s));
        } else if (type == u"shift") {
            // shift passes the start and the current time as query parameters on the live address.
            address = entry.address + u"?utc=%1&lutc=%2"_s.arg(start).arg(now);
        } else if (type == u"xc") {
            // /live/USER/PASS/ID.ts → /timeshift/USER/PASS/MINUTES/yyyy-MM-dd:HH-mm/ID.ts
            QStringList parts = entry.address.split(u'/');
            const QString id = parts.takeLast();
            // After takeLast, the parts are the scheme, an empty piece, the host, "live", the user
            // and the password, so the third from the end is "live".
            parts[parts.size() - 3] = u"timeshift"_s;
            // For a length of 1800 this adds "/30/<start>/<id>". The start is formatted by
            // fromSecsSinceEpoch in the machine's local time zone.
            address =
                parts.join(u'/') +
                u"/%1/%2/%3"_s.arg(length / 60)
                    .arg(QDateTime::fromSecsSinceEpoch(start).toString(u"yyyy-MM-dd:HH-mm"_s), id);
        }
        // An unknown catchup type leaves the address empty, which fails here with the type in the
        // message.
        QVERIFY2(address.startsWith(m_base), qPrintable(type));
        QNetworkReply *reply = get(address.mid(m_base.size()));
        QCOMPARE(statusOf(reply), status);
        if (status == 200)
            QCOMPARE(reply->read(1), "\x47"_ba); // an MPEG-TS packet
    }

    void guardedChannels_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QByteArray>("leftOut"); // an announced header not sent
        QTest::addColumn<int>("status");
        QTest::newRow("options, all sent") << u"Sample Premium"_s << QByteArray() << 200;
        QTest::newRow("options, no referrer") << u"Sample Premium"_s << "Referer"_ba << 403;
        QTest::newRow("options, no user agent") << u"Sample Premium"_s << "User-Agent"_ba << 403;
        QTest::newRow("suffix and EXTHTTP, all sent") << u"Sample Music"_s << QByteArray() << 200;
        QTest::newRow("suffix and EXTHTTP, no cookie") << u"Sample Music"_s << "Cookie"_ba << 403;
        QTest::newRow("suffix and EXTHTTP, no referrer")
            << u"Sample Music"_s << "Referer"_ba << 403;
    }
    void guardedChannels()
    {
        QFETCH(QString, channel);
        QFETCH(QByteArray, leftOut);
        QFETCH(int, status);
        const Entry entry = shippedChannels().value(channel);
        QList<std::pair<QByteArray, QByteArray>> headers = announcedHeaders(entry);
        QVERIFY(!headers.isEmpty());
        if (!leftOut.isEmpty())
            QCOMPARE(headers.removeIf([&](const auto &h) { return h.first == leftOut; }), 1);
        // The '|' suffix is dropped from the address, because its headers are sent as real request
        // headers instead.
        const QString address = entry.address.section(u'|', 0, 0);
        QCOMPARE(statusOf(getWithHeaders(address, headers)), status);
        // With no headers at all, both channels refuse.
        QCOMPARE(statusOf(getWithHeaders(address, {})), 403);
    }

    // The dropping channel ends its answer after a few seconds of media, is down for a few
    // seconds more, and then serves the stream again.
    void droppingChannelServesAgain()
    {
        const QString address = shippedChannels().value(u"Sample Relay"_s).address;
        // The whole medium of a channel, for scale.
        QNetworkReply *whole = get(u"/live/demo/demo/101.ts"_s, "bytes=0-0");
        // A one-byte range answers "bytes 0-0/N". The part after '/' is the medium's full size,
        // used as a scale.
        const qint64 full = whole->rawHeader("Content-Range").split('/').value(1).toLongLong();
        QVERIFY(full > 0);
        for (int attempt = 0; attempt < 2; ++attempt) {
            QNetworkReply *reply = get(address.mid(m_base.size()));
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(statusOf(reply), 200);
            const QByteArray body = reply->readAll();
            QVERIFY(body.startsWith('\x47'));
            // The body ends on a whole MPEG-TS packet of 188 bytes, even though it is cut short.
            QCOMPARE(body.size() % 188, 0);
            // Less than a quarter of a full medium, so the answer really stopped early instead of
            // serving the whole file.
            QVERIFY2(body.size() > 0 && body.size() < full / 4,
                     qPrintable(u"%1 of %2"_s.arg(body.size()).arg(full)));
            // Right after the cut, the channel is down and answers 503.
            QCOMPARE(statusOf(get(address.mid(m_base.size()))), 503);
            // Only the first attempt waits out the down time, so the second attempt checks that
            // the stream is back, and then that it drops again.
            if (attempt == 0)
                QTest::qWait(8'200); // the provider's down time, 8 s
        }
    }

    void byteRangesAndPlayback()
    {
        // A range of 10 to 19 is inclusive: 10 bytes, answered with 206 and a matching
        // Content-Range.
        QNetworkReply *part = get(u"/movie/demo/demo/202.mkv"_s, "bytes=10-19");
        QCOMPARE(part->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
        QCOMPARE(part->readAll().size(), 10);
        QVERIFY(part->rawHeader("Content-Range").startsWith("bytes 10-19/"));
        QCOMPARE(get(u"/movie/demo/demo/999.mkv"_s)
                     ->attribute(QNetworkRequest::HttpStatusCodeAttribute)
                     .toInt(),
                 404);
        // A wrong password in the movie path answers 404, the same as an unknown id.
        QCOMPARE(get(u"/movie/demo/wrong/202.mkv"_s)
                     ->attribute(QNetworkRequest::HttpStatusCodeAttribute)
                     .toInt(),
                 404);

        MpvPlayer player({.video = false, .audio = false});
        QVERIFY(QCoro::waitFor(player.open(m_base + u"/movie/demo/demo/202.mkv"_s)));
        // Playback has moved past 0.3 s, that is, 300'000 µs, so the ranged file is really being
        // decoded.
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 300'000, 10'000);
        QCOMPARE(player.audioTracks().size(), 4); // no, auto, eng, fra
        QCOMPARE(player.subtitleTracks().size(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(player.duration() >= 60'000'000, 10'000);
        // A resume point well into the film.
        player.seek(50'000'000);
        QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 49'500'000, 10'000);

        // The same player reopens channel 103 in both the .ts and the .m3u8 form. Each must play
        // and advance past 0.3 s.
        for (const QString &ext : {u"ts"_s, u"m3u8"_s}) {
            QVERIFY(QCoro::waitFor(player.open(m_base + u"/live/demo/demo/103."_s + ext)));
            QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying() && player.position() > 300'000, 15'000);
        }
    }
};

QTEST_GUILESS_MAIN(TestSampleProvider)
#include "tst_sample_provider.moc"
