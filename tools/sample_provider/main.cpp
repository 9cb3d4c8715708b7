// vantri-sample-provider: a local Xtream-style provider of generated test streams, for the
// end-to-end tests and for newcomers (scripts/run). It serves player_api.php (login,
// categories, streams, VOD and series info, the guide with archived programmes), the live,
// movie, series and timeshift stream paths, the posters, covers and stills of its catalogue,
// an M3U export of the same catalogue, and an M3U playlist as providers ship it: with its
// gzip XMLTV guide, catch-up attributes and their archive paths, channels that want request
// headers, and a channel that drops its connection.
// Media are made with ffmpeg at first use and cached; files are served with byte ranges so
// that seeking works. Pictures are drawn in process and kept in memory.
//
//   vantri-sample-provider [--listen HOST:PORT] [--media DIR] [--user NAME] [--password PW]
//
// Prints "listening on http://HOST:PORT" once ready (a port of 0 picks a free one).

#include <cstdio>
#include <memory>

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include "catalogue.h"
#include "guide.h"
#include "live_channels.h"
#include "pictures.h"
#include "shared/config/build_settings.h"

using namespace Qt::StringLiterals;

namespace {

using SampleCatalogue::catalogue;

// Pads to two digits: 7 gives "07"; larger numbers are not cut, so 123 stays "123".
QString twoDigits(int n)
{
    return u"%1"_s.arg(n, 2, 10, QChar(u'0'));
}

// Seconds as HH:MM:SS: 3725 gives "01:02:05", and 90 gives "00:01:30".
QString clock(int seconds)
{
    return u"%1:%2:%3"_s.arg(twoDigits(seconds / 3600), twoDigits(seconds / 60 % 60),
                             twoDigits(seconds % 60));
}

// Answers every request of the server: it routes by path, checks the account, and serves JSON,
// playlists, the guide, generated media and pictures. Media are made on demand in m_media and kept
// there between runs; pictures are kept in m_pictures for the life of the object.
class Provider
{
public:
    // The account is fixed here; every route that checks one compares against these two values.
    Provider(QString media, QString user, QString password)
        : m_media(std::move(media))
        , m_user(std::move(user))
        , m_password(std::move(password))
    {
        // Makes the media folder up front, because ffmpeg writes into it and does not create
        // folders.
        QDir().mkpath(m_media);
    }

    // Routes in a fixed order, so earlier matches win: the Xtream API, timeshift.php, the M3U and
    // guide addresses, archives, the stream paths, images, then HLS segments. Anything left over
    // gets a 404.
    void handle(const QHttpServerRequest &request, QHttpServerResponder &&responder)
    {
        const QString path = request.url().path();
        const QUrlQuery query(request.url());
        const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
        // Both Xtream entry points check the account in the query and answer a failed login with
        // auth 0, not a 404.
        if (path == u"/player_api.php" || path == u"/get.php") {
            if (query.queryItemValue(u"username"_s, QUrl::FullyDecoded) != m_user ||
                query.queryItemValue(u"password"_s, QUrl::FullyDecoded) != m_password) {
                json(responder, QJsonObject{{u"user_info"_s, QJsonObject{{u"auth"_s, 0}}}});
                return;
            }
            // The Xtream export get.php is the plain playlist, without guide or header attributes.
            if (path == u"/get.php")
                return m3u(request, responder);
            return api(request, query, responder);
        }
        // The account is in the query and the stream id in `stream`; every span asked for here
        // plays the live medium, and no span is checked.
        if (path == u"/streaming/timeshift.php") {
            if (!account(query.queryItemValue(u"username"_s, QUrl::FullyDecoded),
                         query.queryItemValue(u"password"_s, QUrl::FullyDecoded)))
                return notFound(responder);
            return live(request, responder, query.queryItemValue(u"stream"_s).toInt(), u"ts"_s);
        }
        // /m3u/USER/PASS.m3u: the same export at an address that does not look like an
        // Xtream account, so a player takes it as a plain M3U playlist.
        if (parts.size() == 3 && parts.at(0) == u"m3u" && parts.at(2).endsWith(u".m3u") &&
            account(parts.at(1), parts.at(2).chopped(4)))
            return m3u(request, responder);
        // /m3u/USER/PASS/live.m3u: the playlist as providers ship it, with its guide,
        // archives and headers.
        if (parts.size() == 4 && parts.at(0) == u"m3u" && parts.at(3) == u"live.m3u" &&
            account(parts.at(1), parts.at(2)))
            return m3u(request, responder, true);
        // /epg/USER/PASS.xml.gz, or .xml
        if (parts.size() == 3 && parts.at(0) == u"epg") {
            // ".xml.gz" is seven characters and ".xml" four: "demo.xml.gz" and "demo.xml" both
            // leave the password "demo".
            const bool packed = parts.at(2).endsWith(u".xml.gz");
            // A last part with neither ending falls through to the checks below.
            const QString password = parts.at(2).chopped(packed ? 7 : 4);
            if ((packed || parts.at(2).endsWith(u".xml")) && account(parts.at(1), password))
                return guide(responder, packed);
        }
        // /archive/ID/START-SECONDS.ts, the "default" catch-up source of its channel.
        if (parts.size() == 3 && parts.at(0) == u"archive" && parts.at(2).endsWith(u".ts")) {
            // "1700000000-3600.ts" splits into start and length; with no dash the length is empty
            // and badSpan rejects it.
            const QStringList span = parts.at(2).chopped(3).split(u'-');
            // This path holds no account; the channel id alone picks the medium.
            return archive(request, responder, parts.at(1).toInt(), span.value(0),
                           span.size() == 2 ? span.at(1) : QString());
        }
        // /timeshift/USER/PASS/MINUTES/yyyy-MM-dd:HH-mm/ID.ts, the "xc" form.
        if (parts.size() == 6 && parts.at(0) == u"timeshift" && account(parts.at(1), parts.at(2)))
            return timeshift(request, responder, parts);
        // /live|movie|series/USER/PASS/ID.EXT
        if (parts.size() == 4 && account(parts.at(1), parts.at(2))) {
            // "101.ts" gives id "101", and "101.m3u8" gives id "101" with ext "m3u8".
            const QString id = parts.at(3).section(u'.', 0, 0);
            // Everything after the first dot, so "7.mkv" gives "mkv".
            const QString ext = parts.at(3).section(u'.', 1);
            if (parts.at(0) == u"live")
                return liveOrArchive(request, query, responder, id.toInt(), ext);
            if (parts.at(0) == u"movie" || parts.at(0) == u"series")
                return vod(request, responder, parts.at(0) == u"movie", id.toInt(), ext);
        }
        // The rest of the path, after "/images/", is the key the pictures are drawn and cached by.
        if (path.startsWith(u"/images/"))
            return image(responder, path.mid(8));
        // HLS segments: /hls/ID/NAME.ts
        if (parts.size() == 3 && parts.at(0) == u"hls") {
            // Segments live where live() has ffmpeg write them, in m_media/hls_ID.
            const QString file = m_media + u"/hls_"_s + parts.at(1) + u'/' + parts.at(2);
            // A part with ".." is refused, so the path cannot climb out of the media folder.
            if (!parts.at(2).contains(u"..") && QFile::exists(file))
                return sendFile(request, responder, file, "video/mp2t");
        }
        notFound(responder);
    }

private:
    // Used by every path-based route; an exact, case-sensitive match.
    bool account(const QString &user, const QString &password) const
    {
        return user == m_user && password == m_password;
    }

    // Writes the value as compact JSON with status 200, whether it is an array or an object.
    static void json(QHttpServerResponder &responder, const QJsonValue &value)
    {
        const QByteArray body =
            value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                            : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        responder.write(body, {{"Content-Type", "application/json"}});
    }
    // Plain-text 404, used for unknown routes, unknown ids and media that could not be made.
    static void notFound(QHttpServerResponder &responder)
    {
        responder.write("not found\n"_ba, {{"Content-Type", "text/plain"}},
                        QHttpServerResponder::StatusCode::NotFound);
    }

    // The scheme and authority the request came to, so every address written into answers points
    // back at the host and port the client used.
    QString base(const QHttpServerRequest &request) const
    {
        QUrl url = request.url();
        return url.scheme() + u"://"_s + url.authority();
    }

    // Answers player_api.php once the account has passed; `action` picks the answer, and an
    // unknown action gets an empty array.
    void api(const QHttpServerRequest &request, const QUrlQuery &query,
             QHttpServerResponder &responder) const
    {
        // Read with the default encoding, unlike username and password, which are read fully
        // decoded.
        const QString action = query.queryItemValue(u"action"_s);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // No action is the login: account and server details, with a null exp_date and
        // max_connections as a string.
        if (action.isEmpty()) {
            const QUrl url = request.url();
            json(responder,
                 QJsonObject{
                     {u"user_info"_s, QJsonObject{{u"auth"_s, 1},
                                                  {u"status"_s, u"Active"_s},
                                                  {u"username"_s, m_user},
                                                  {u"exp_date"_s, QJsonValue()},
                                                  {u"max_connections"_s, u"1"_s}}},
                     {u"server_info"_s,
                      QJsonObject{{u"url"_s, url.host()},
                                  {u"port"_s, QString::number(url.port())},
                                  {u"server_protocol"_s, u"http"_s},
                                  {u"timestamp_now"_s, now},
                                  {u"time_now"_s, QDateTime::fromSecsSinceEpoch(now).toString(
                                                      u"yyyy-MM-dd HH:mm:ss"_s)}}}});
            return;
        }
        // One category object; parent_id is always 0 because the categories are flat.
        const auto category = [](const QString &id, const QString &name) {
            return QJsonObject{
                {u"category_id"_s, id}, {u"category_name"_s, name}, {u"parent_id"_s, 0}};
        };
        // The Xtream account has three live categories; category "4" exists only in the M3U
        // playlist.
        if (action == u"get_live_categories")
            return json(responder,
                        QJsonArray{category(u"1"_s, u"News"_s), category(u"2"_s, u"Sport"_s),
                                   category(u"3"_s, u"Kids"_s)});
        // Turns the catalogue's category lists into Xtream category arrays, in catalogue order.
        const auto categories = [&](const QList<SampleCatalogue::Category> &list) {
            QJsonArray answer;
            for (const SampleCatalogue::Category &one : list)
                answer.append(category(one.id, one.name));
            return answer;
        };
        if (action == u"get_vod_categories")
            return json(responder, categories(catalogue().movieCategories));
        if (action == u"get_series_categories")
            return json(responder, categories(catalogue().seriesCategories));
        // Lists only the Xtream channels, numbered from 1 in list order; the archive depth is
        // kArchiveDays for the channels that announce an archive and 0 for the rest.
        if (action == u"get_live_streams") {
            QJsonArray list;
            int num = 0;
            for (const SampleChannels::Channel &channel : SampleChannels::xtreamChannels())
                list.append(QJsonObject{{u"num"_s, ++num},
                                        {u"name"_s, channel.name},
                                        {u"stream_type"_s, u"live"_s},
                                        {u"stream_id"_s, channel.id},
                                        {u"stream_icon"_s, u""_s},
                                        {u"epg_channel_id"_s, QJsonValue()},
                                        {u"category_id"_s, channel.category},
                                        {u"tv_archive"_s, channel.xtreamArchive ? 1 : 0},
                                        {u"tv_archive_duration"_s,
                                         channel.xtreamArchive ? SampleChannels::kArchiveDays : 0},
                                        {u"added"_s, u"1700000000"_s}});
            return json(responder, list);
        }
        // Lists may be narrowed to one category, as real panels allow.
        const QString only = query.queryItemValue(u"category_id"_s);
        // Only the list actions below need the root, so the answers above never use it.
        const QString root = base(request);
        // `num` counts every film, including those a category filter leaves out, so a film keeps
        // the same num whether the list is filtered or not.
        if (action == u"get_vod_streams") {
            QJsonArray list;
            int num = 0;
            for (const SampleCatalogue::Movie &movie : catalogue().movies) {
                // Counted before the filter; filtering on the third category could give nums 3, 7
                // and 9.
                ++num;
                if (only.isEmpty() || only == movie.categoryId)
                    list.append(movieItem(root, movie, num));
            }
            return json(responder, list);
        }
        if (action == u"get_series") {
            QJsonArray list;
            int num = 0;
            for (const SampleCatalogue::Series &series : catalogue().series) {
                ++num;
                if (only.isEmpty() || only == series.categoryId)
                    list.append(seriesItem(root, series, num));
            }
            return json(responder, list);
        }
        // An unknown or unparsable vod_id is answered with an empty array, not a 404.
        if (action == u"get_vod_info") {
            const SampleCatalogue::Movie *movie =
                catalogue().movie(query.queryItemValue(u"vod_id"_s).toInt());
            return json(responder, movie ? movieInfo(root, *movie) : QJsonValue(QJsonArray()));
        }
        if (action == u"get_series_info") {
            const SampleCatalogue::Series *series =
                catalogue().show(query.queryItemValue(u"series_id"_s).toInt());
            return json(responder, series ? seriesInfo(root, *series) : QJsonValue(QJsonArray()));
        }
        // Both EPG actions answer with the same 24 listings, whatever stream_id asks; the id is
        // only echoed back.
        if (action == u"get_simple_data_table" || action == u"get_short_epg") {
            // Half-hour programmes from six hours ago to six hours ahead, archived when past.
            const QString stream = query.queryItemValue(u"stream_id"_s);
            const qint64 slot = 1800;
            // Rounds down to the current half hour and goes back twelve slots: with now = 100000,
            // now / 1800 = 55, so first = 43 * 1800 = 77400.
            const qint64 first = (now / slot - 12) * slot;
            QJsonArray listings;
            // 24 slots of 1800 s: from 77400 to 120600 in the example, six hours each side of the
            // current slot.
            for (int i = 0; i < 24; ++i) {
                const qint64 start = first + i * slot;
                const qint64 stop = start + slot;
                const auto text = [](qint64 t) {
                    return QDateTime::fromSecsSinceEpoch(t).toString(u"yyyy-MM-dd HH:mm:ss"_s);
                };
                // Title and description are Base64 of their UTF-8 text, as the fields are sent in
                // this API; times are given both as local text and as epoch seconds.
                listings.append(QJsonObject{
                    {u"id"_s, QString::number(i + 1)},
                    {u"epg_id"_s, stream},
                    {u"title"_s,
                     QString::fromLatin1(u"Programme %1"_s.arg(i + 1).toUtf8().toBase64())},
                    {u"description"_s, QString::fromLatin1("A generated programme."_ba.toBase64())},
                    {u"start"_s, text(start)},
                    {u"end"_s, text(stop)},
                    {u"start_timestamp"_s, QString::number(start)},
                    {u"stop_timestamp"_s, QString::number(stop)},
                    {u"now_playing"_s, start <= now && now < stop ? 1 : 0},
                    {u"has_archive"_s, stop <= now ? 1 : 0}});
            }
            // Wrapped in an epg_listings object even when the list is empty.
            return json(responder, QJsonObject{{u"epg_listings"_s, listings}});
        }
        // The answer for any action not handled above.
        json(responder, QJsonArray());
    }

    // Builds the address of a catalogue picture, such as ROOT/images/movie/12/poster.png, which
    // image() later draws from the path after /images/.
    static QString picture(const QString &root, const QString &kind, int id, const QString &form)
    {
        return u"%1/images/%2/%3/%4"_s.arg(root, kind, QString::number(id), form);
    }

    // A film in the get_vod_streams list; `num` comes from the caller's count.
    static QJsonObject movieItem(const QString &root, const SampleCatalogue::Movie &movie, int num)
    {
        return QJsonObject{{u"num"_s, num},
                           {u"name"_s, movie.name},
                           {u"stream_type"_s, u"movie"_s},
                           {u"stream_id"_s, movie.id},
                           {u"stream_icon"_s, picture(root, u"movie"_s, movie.id, u"poster.png"_s)},
                           {u"rating"_s, movie.rating},
                           {u"rating_5based"_s, movie.rating5},
                           {u"added"_s, QString::number(movie.added)},
                           {u"category_id"_s, movie.categoryId},
                           {u"category_ids"_s, QJsonArray{movie.categoryId}},
                           {u"container_extension"_s, movie.extension},
                           {u"trailer"_s, movie.trailer},
                           {u"custom_sid"_s, u""_s},
                           {u"direct_source"_s, u""_s}};
    }

    // The get_vod_info answer: display details under "info" and the stream details a player builds
    // the address from under "movie_data".
    static QJsonObject movieInfo(const QString &root, const SampleCatalogue::Movie &movie)
    {
        const QString poster = picture(root, u"movie"_s, movie.id, u"poster.png"_s);
        const QString cover = picture(root, u"movie"_s, movie.id, u"cover.jpg"_s);
        // All films share one length, so the duration comes from the constant and not from the
        // film: 90 s is "00:01:30".
        constexpr int seconds = SampleCatalogue::kMovieSeconds;
        return QJsonObject{
            {u"info"_s, QJsonObject{{u"movie_image"_s, poster},
                                    {u"cover_big"_s, cover},
                                    {u"backdrop_path"_s, QJsonArray{cover}},
                                    {u"name"_s, movie.name},
                                    {u"o_name"_s, movie.name},
                                    {u"youtube_trailer"_s, movie.trailer},
                                    {u"genre"_s, movie.genre},
                                    {u"director"_s, movie.director},
                                    {u"cast"_s, movie.cast},
                                    {u"actors"_s, movie.cast},
                                    {u"plot"_s, movie.plot},
                                    {u"description"_s, movie.plot},
                                    {u"releasedate"_s, movie.released},
                                    {u"rating"_s, movie.rating},
                                    {u"duration_secs"_s, seconds},
                                    {u"duration"_s, clock(seconds)}}},
            {u"movie_data"_s, QJsonObject{{u"stream_id"_s, movie.id},
                                          {u"name"_s, movie.name},
                                          {u"added"_s, QString::number(movie.added)},
                                          {u"category_id"_s, movie.categoryId},
                                          {u"container_extension"_s, movie.extension},
                                          {u"custom_sid"_s, u""_s},
                                          {u"direct_source"_s, u""_s}}}};
    }

    // The members that get_series and the "info" of get_series_info share.
    static QJsonObject seriesFields(const QString &root, const SampleCatalogue::Series &series)
    {
        // The series cover is the JPEG cover, while the "cover" field below uses the poster PNG.
        const QString cover = picture(root, u"series"_s, series.id, u"cover.jpg"_s);
        // "episode_run_time" is always "1", since every episode is kEpisodeSeconds long.
        return QJsonObject{{u"name"_s, series.name},
                           {u"cover"_s, picture(root, u"series"_s, series.id, u"poster.png"_s)},
                           {u"plot"_s, series.plot},
                           {u"cast"_s, series.cast},
                           {u"director"_s, series.director},
                           {u"genre"_s, series.genre},
                           {u"releaseDate"_s, series.released},
                           {u"last_modified"_s, QString::number(series.modified)},
                           {u"rating"_s, series.rating},
                           {u"rating_5based"_s, series.rating5},
                           {u"backdrop_path"_s, QJsonArray{cover}},
                           {u"youtube_trailer"_s, series.trailer},
                           {u"episode_run_time"_s, u"1"_s},
                           {u"category_id"_s, series.categoryId}};
    }

    // Adds the list-only members to the shared fields; release_date sits next to the shared
    // releaseDate with the same value.
    static QJsonObject seriesItem(const QString &root, const SampleCatalogue::Series &series,
                                  int num)
    {
        // Shared fields first, then the list members are inserted after them.
        QJsonObject item = seriesFields(root, series);
        item.insert(u"num"_s, num);
        item.insert(u"series_id"_s, series.id);
        item.insert(u"stream_type"_s, u"series"_s);
        item.insert(u"release_date"_s, series.released);
        item.insert(u"category_ids"_s, QJsonArray{series.categoryId});
        return item;
    }

    // The get_series_info answer: seasons, the shared info, and episodes grouped under their
    // season number as a string key ("1", "2", ...).
    static QJsonObject seriesInfo(const QString &root, const SampleCatalogue::Series &series)
    {
        QJsonArray seasons;
        QJsonObject episodes;
        constexpr int seconds = SampleCatalogue::kEpisodeSeconds;
        // Seasons run from 1 to series.seasons whether or not episodes exist for each one; an
        // empty season gets count 0 and an empty air_date.
        for (int s = 1; s <= series.seasons; ++s) {
            // One picture per season, season1.png, season2.png and so on, used as both cover and
            // cover_big.
            const QString cover = picture(root, u"series"_s, series.id, u"season%1.png"_s.arg(s));
            QJsonArray list;
            QString airDate;
            // Walks the whole episode list once per season and keeps that season's episodes, in
            // list order.
            for (const SampleCatalogue::Episode &episode : series.episodes) {
                if (episode.season != s)
                    continue;
                // The season's air date is the release date of its first listed episode.
                if (airDate.isEmpty())
                    airDate = episode.released;
                list.append(QJsonObject{
                    {u"id"_s, QString::number(episode.id)},
                    {u"episode_num"_s, episode.number},
                    {u"title"_s, episode.title},
                    {u"container_extension"_s, u"mkv"_s},
                    {u"added"_s, QString::number(episode.added)},
                    {u"season"_s, s},
                    {u"custom_sid"_s, u""_s},
                    {u"direct_source"_s, u""_s},
                    {u"info"_s, QJsonObject{{u"movie_image"_s, picture(root, u"episode"_s,
                                                                       episode.id, u"still.jpg"_s)},
                                            {u"name"_s, episode.name},
                                            {u"plot"_s, episode.plot},
                                            {u"releaseDate"_s, episode.released},
                                            {u"rating"_s, episode.rating},
                                            {u"duration_secs"_s, seconds},
                                            {u"duration"_s, clock(seconds)}}}});
            }
            // episode_count is the number of episodes just gathered, not a stored figure.
            seasons.append(QJsonObject{{u"air_date"_s, airDate},
                                       {u"episode_count"_s, list.size()},
                                       {u"id"_s, QString::number(s)},
                                       {u"name"_s, u"Season %1"_s.arg(s)},
                                       {u"season_number"_s, s},
                                       {u"overview"_s, u""_s},
                                       {u"cover"_s, cover},
                                       {u"cover_big"_s, cover}});
            // Keyed by the season as text, so the episodes of season 2 sit under "2".
            episodes.insert(QString::number(s), list);
        }
        return QJsonObject{{u"seasons"_s, seasons},
                           {u"info"_s, seriesFields(root, series)},
                           {u"episodes"_s, episodes}};
    }

    // The catalogue as an M3U playlist; `asShipped` adds what real providers' playlists carry
    // (a guide address, catch-up attributes, request headers) and the M3U-only channels.
    void m3u(const QHttpServerRequest &request, QHttpServerResponder &responder,
             bool asShipped = false) const
    {
        // Every address in the playlist is absolute and built from the request's own host.
        const QString root = base(request);
        // The "USER/PASS" part every stream and guide address carries.
        const QString account = m_user + u'/' + m_password;
        // Replaced whole when `asShipped` is set, so only one #EXTM3U header is written.
        QString text = u"#EXTM3U\n"_s;
        if (asShipped) {
            // The guide address points at the gzip form, which guide() serves at this path.
            text = u"#EXTM3U url-tvg=\"%1/epg/%2.xml.gz\"\n"_s.arg(root, account);
            for (const SampleChannels::Channel &channel : SampleChannels::m3uChannels())
                text += shippedChannel(root, account, channel);
        } else {
            // The plain export lists only the Xtream channels, without guide or header attributes.
            for (const SampleChannels::Channel &channel : SampleChannels::xtreamChannels())
                text +=
                    u"#EXTINF:-1 tvg-id=\"%1\" tvg-name=\"%2\" tvg-logo=\"\" group-title=\"%3\",%2\n%4/live/%5/%1.ts\n"_s
                        .arg(channel.id)
                        .arg(channel.name, SampleChannels::groupTitle(channel.category), root,
                             account);
        }
        // Films follow the channels in both forms, grouped by their category name.
        for (const SampleCatalogue::Movie &movie : catalogue().movies)
            text +=
                u"#EXTINF:-1 tvg-id=\"\" tvg-name=\"%1\" tvg-logo=\"%2\" group-title=\"%3\",%1\n%4/movie/%5/%6.%7\n"_s
                    .arg(movie.name, picture(root, u"movie"_s, movie.id, u"poster.png"_s),
                         catalogue().categoryName(movie.categoryId), root, account,
                         QString::number(movie.id), movie.extension);
        // Episodes carry "<Show> S01 E02" names, from which an M3U reader rebuilds the shows.
        for (const SampleCatalogue::Series &series : catalogue().series) {
            // Each episode is listed on its own with its m3uName; the show itself never appears as
            // an entry.
            for (const SampleCatalogue::Episode &episode : series.episodes)
                text +=
                    u"#EXTINF:-1 tvg-id=\"\" tvg-name=\"%1\" tvg-logo=\"%2\" group-title=\"%3\",%1\n%4/series/%5/%6.mkv\n"_s
                        .arg(episode.m3uName,
                             picture(root, u"episode"_s, episode.id, u"still.jpg"_s),
                             catalogue().categoryName(series.categoryId), root, account,
                             QString::number(episode.id));
        }
        // The whole playlist is built in memory and sent in one response.
        responder.write(text.toUtf8(), {{"Content-Type", "audio/x-mpegurl"}});
    }

    // One playlist entry as providers ship it; which attributes, header lines and address suffix
    // appear depends on the channel's flags.
    static QString shippedChannel(const QString &root, const QString &account,
                                  const SampleChannels::Channel &channel)
    {
        using SampleChannels::Archive;
        QString attributes;
        // A channel without tvgId has no tvg-id, and the guide gives it a lowercased name to be
        // matched by.
        if (channel.tvgId)
            attributes += u"tvg-id=\"%1\" "_s.arg(channel.guideId);
        attributes += u"tvg-name=\"%1\" tvg-logo=\"\" group-title=\"%2\""_s.arg(
            channel.name, SampleChannels::groupTitle(channel.category));
        // Maps each archive kind to its catchup attribute value; None gives an empty string, but
        // it is never written.
        const auto type = [](Archive archive) {
            switch (archive) {
            case Archive::Default:
                return u"default"_s;
            case Archive::Append:
                return u"append"_s;
            case Archive::Shift:
                return u"shift"_s;
            case Archive::Xc:
                return u"xc"_s;
            case Archive::None:
                break;
            }
            return QString();
        };
        // Any archive kind announces catchup and catchup-days; only the default and append kinds
        // add a catchup-source below.
        if (channel.archive != Archive::None)
            attributes += u" catchup=\"%1\" catchup-days=\"%2\""_s.arg(type(channel.archive))
                              .arg(SampleChannels::kArchiveDays);
        // Default: an absolute template that the /archive route reads as START-SECONDS.ts.
        if (channel.archive == Archive::Default)
            attributes += u" catchup-source=\"%1/archive/%2/{utc}-{duration}.ts\""_s.arg(root).arg(
                channel.id);
        // Append: a query template; liveOrArchive reads its archive and len items on the /live
        // path.
        if (channel.archive == Archive::Append)
            attributes += u" catchup-source=\"?archive={utc}&len={duration}\""_s;

        // Attributes come before the comma, the display name after it.
        QString text = u"#EXTINF:-1 %1,%2\n"_s.arg(attributes, channel.name);
        // Two arg() calls: the first fills %1 and %2 with root and account, the second puts the id
        // into %3.
        QString address = u"%1/live/%2/%3.ts"_s.arg(root, account).arg(channel.id);
        const QString userAgent = QString::fromLatin1(SampleChannels::kUserAgent);
        const QString referrer = QString::fromLatin1(SampleChannels::kReferrer);
        // Guarded channels other than the cookie channel carry their headers as #EXTVLCOPT lines
        // before the address.
        if (channel.guarded && channel.id != SampleChannels::kCookieChannel) {
            text += u"#EXTVLCOPT:http-user-agent=%1\n#EXTVLCOPT:http-referrer=%2\n"_s.arg(userAgent,
                                                                                          referrer);
        } else if (channel.guarded) {
            text += u"#EXTHTTP:{\"Cookie\":\"%1\"}\n"_s.arg(
                QString::fromLatin1(SampleChannels::kCookie));
            // Referer is the HTTP header's own spelling, which admitted() reads.
            address += u"|User-Agent=%1&Referer=%2"_s.arg(userAgent, referrer);
        }
        return text + address + u'\n';
    }

    // Runs ffmpeg once for `target`; false when it failed.
    static bool generate(const QString &target, const QStringList &arguments)
    {
        // An existing target counts as made, so ffmpeg runs once per file for as long as the media
        // folder keeps it.
        if (QFile::exists(target))
            return true;
        // Written under another name first: a run cut short leaves no file that looks made.
        const QFileInfo info(target);
        // "film_1.mp4" is first written as "part-film_1.mp4" in the same folder, so that the
        // rename below stays in one directory.
        const QString partial = info.path() + u"/part-"_s + info.fileName();
        QStringList withPartial = arguments;
        // Assumes the caller put the output file last in `arguments`, which every call here does.
        withPartial.last() = partial;
        QProcess ffmpeg;
        // -y lets a run overwrite a partial file left by an earlier run that was cut short.
        ffmpeg.start(u"ffmpeg"_s, QStringList{u"-loglevel"_s, u"error"_s, u"-y"_s} + withPartial);
        // Waits up to two minutes, blocking the server meanwhile; a timeout, a failed start or a
        // non-zero exit removes the partial file.
        if (!ffmpeg.waitForFinished(120'000) || ffmpeg.exitCode() != 0) {
            std::fprintf(stderr, "ffmpeg failed for %s: %s\n", qPrintable(target),
                         ffmpeg.readAllStandardError().constData());
            QFile::remove(partial);
            return false;
        }
        // Only a finished run gets the real name; a failed rename also reports failure.
        return QFile::rename(partial, target);
    }

    // The ffmpeg input of a 640x360, 25 fps test pattern of `seconds` length, with `title` written
    // near the bottom; callers add audio, codecs and the output.
    static QStringList testCard(const QString &title, int seconds)
    {
        // The name burned into the picture shows which stream plays.
        return {
            u"-f"_s, u"lavfi"_s, u"-i"_s,
            u"testsrc2=size=640x360:rate=25:duration=%1,drawtext=font=Roboto:fontsize=48:"
            "fontcolor=white:box=1:boxcolor=black@0.6:x=(w-tw)/2:y=h-80:text='%2'"_s.arg(seconds)
                .arg(title)};
    }

    // A live channel's source: the card plus a 440 Hz tone, both kLiveSeconds long, in H.264 with
    // a keyframe every 25 frames (one per second at 25 fps), so a player can start within a
    // second.
    static QStringList liveSource(const SampleChannels::Channel &channel)
    {
        const QString seconds = QString::number(SampleChannels::kLiveSeconds);
        // Callers append the output format and file, so the target stays last as generate() needs.
        return testCard(channel.name, SampleChannels::kLiveSeconds) +
               QStringList{u"-f"_s,      u"lavfi"_s,
                           u"-i"_s,      u"sine=frequency=440:duration="_s + seconds,
                           u"-c:v"_s,    u"libx264"_s,
                           u"-preset"_s, u"ultrafast"_s,
                           u"-g"_s,      u"25"_s,
                           u"-c:a"_s,    u"aac"_s};
    }

    // Plain-text 400 with the reason on one line.
    static void badRequest(QHttpServerResponder &responder, const QByteArray &why)
    {
        responder.write(why + '\n', {{"Content-Type", "text/plain"}},
                        QHttpServerResponder::StatusCode::BadRequest);
    }

    // An archived span is asked for with its start (epoch seconds) and its length: the start
    // lies in the past within the archive's depth, and the length is positive. Anything
    // else is a wrongly built address, answered with why.
    static QByteArray badSpan(const QString &startText, const QString &secondsText)
    {
        // Checks run in a fixed order and the first failure is the reason given: a bad start is
        // named before a bad length.
        bool startOk = false, secondsOk = false;
        const qint64 start = startText.toLongLong(&startOk);
        const qint64 seconds = secondsText.toLongLong(&secondsOk);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        if (!startOk)
            return "the start is not a number of seconds";
        // With now = 1000000, a start of 1000000 or later is refused.
        if (start >= now)
            return "the start is not in the past";
        // The depth is kArchiveDays * 86400 = 259200 s: with now = 1000000, any start before
        // 740800 is refused.
        if (start < now - SampleChannels::kArchiveDays * 86400)
            return "the start is older than the archive";
        // An empty or non-numeric length, and zero, fail here.
        if (!secondsOk || seconds <= 0)
            return "the length is not a positive number";
        // An empty reason means the span is well formed.
        return {};
    }

    // The archived programmes of every kind play the channel's own medium.
    void archive(const QHttpServerRequest &request, QHttpServerResponder &responder, int id,
                 const QString &start, const QString &seconds)
    {
        // Only channels that announce the default kind answer this path; an unknown id or any
        // other kind gets a 404.
        const SampleChannels::Channel *channel = SampleChannels::find(id);
        if (!channel || channel->archive != SampleChannels::Archive::Default)
            return notFound(responder);
        if (const QByteArray why = badSpan(start, seconds); !why.isEmpty())
            return badRequest(responder, why);
        // Whatever span was asked for, the channel's whole live medium is sent.
        live(request, responder, id, u"ts"_s);
    }

    void timeshift(const QHttpServerRequest &request, QHttpServerResponder &responder,
                   const QStringList &parts)
    {
        // The last part, "101.ts", gives id 101.
        const int id = parts.at(5).section(u'.', 0, 0).toInt();
        if (!SampleChannels::find(id))
            return notFound(responder);
        // The provider's own clock, as Xtream servers have it.
        const QDateTime start = QDateTime::fromString(parts.at(4), u"yyyy-MM-dd:HH-mm"_s);
        // A start that does not parse in the given form is refused before the length is looked at.
        if (!start.isValid())
            return badRequest(responder, "the start is not yyyy-MM-dd:HH-mm");
        bool minutesOk = false;
        // The duration in this form is in minutes and is turned into seconds for badSpan: 90
        // minutes is 5400 s.
        const qint64 minutes = parts.at(3).toLongLong(&minutesOk);
        // A duration that is not a number becomes an empty length, which badSpan reports as not
        // positive.
        if (const QByteArray why = badSpan(QString::number(start.toSecsSinceEpoch()),
                                           minutesOk ? QString::number(minutes * 60) : QString());
            !why.isEmpty())
            return badRequest(responder, why);
        live(request, responder, id, u"ts"_s);
    }

    // /live/USER/PASS/ID.EXT, which also carries the "append" (?archive=START&len=SECONDS)
    // and "shift" (?utc=START&lutc=NOW) archives in its query.
    void liveOrArchive(const QHttpServerRequest &request, const QUrlQuery &query,
                       QHttpServerResponder &responder, int id, const QString &ext)
    {
        // Looks in the M3U list, so the playlist-only channels answer here too.
        const SampleChannels::Channel *channel = SampleChannels::find(id);
        if (!channel)
            return notFound(responder);
        // Headers are checked before any archive query, so a guarded channel refuses archive
        // requests that lack them too.
        if (channel->guarded && !admitted(request, *channel)) {
            responder.write("forbidden\n"_ba, {{"Content-Type", "text/plain"}},
                            QHttpServerResponder::StatusCode::Forbidden);
            return;
        }
        // The append kind wins when a request carries both forms; either item alone is enough to
        // pick it.
        if (query.hasQueryItem(u"archive"_s) || query.hasQueryItem(u"len"_s)) {
            if (const QByteArray why =
                    badSpan(query.queryItemValue(u"archive"_s), query.queryItemValue(u"len"_s));
                !why.isEmpty())
                return badRequest(responder, why);
            return live(request, responder, id, u"ts"_s);
        }
        if (query.hasQueryItem(u"utc"_s) || query.hasQueryItem(u"lutc"_s)) {
            // The span of a shift runs from its start to the moment it was asked for.
            const qint64 start = query.queryItemValue(u"utc"_s).toLongLong();
            const QString lutc = query.queryItemValue(u"lutc"_s);
            // Without lutc the span ends now: utc = now - 600 gives a length of 600.
            const qint64 asked =
                lutc.isEmpty() ? QDateTime::currentSecsSinceEpoch() : lutc.toLongLong();
            // The utc text is checked as given, so a missing or non-numeric utc is refused even
            // though `start` reads it as 0.
            if (const QByteArray why =
                    badSpan(query.queryItemValue(u"utc"_s), QString::number(asked - start));
                !why.isEmpty())
                return badRequest(responder, why);
            return live(request, responder, id, u"ts"_s);
        }
        // Only the plain .ts form drops; an .m3u8 request of the same channel gets the ordinary
        // HLS stream below.
        if (channel->drops && ext == u"ts") {
            // Compares milliseconds; a channel that has never dropped has no entry, reads as 0 and
            // is never down.
            if (QDateTime::currentMSecsSinceEpoch() < m_downUntil.value(channel->id))
                return unavailable(responder);
            return dropping(responder, *channel);
        }
        // Any extension other than m3u8 is served as the MPEG-TS medium.
        live(request, responder, id, ext);
    }

    // All three headers must match their constants byte for byte; the cookie is asked only of
    // kCookieChannel.
    static bool admitted(const QHttpServerRequest &request, const SampleChannels::Channel &channel)
    {
        if (request.value("User-Agent") != SampleChannels::kUserAgent ||
            request.value("Referer") != SampleChannels::kReferrer)
            return false;
        return channel.id != SampleChannels::kCookieChannel ||
               request.value("Cookie") == SampleChannels::kCookie;
    }

    // 503 while a dropping channel is down, until m_downUntil passes.
    static void unavailable(QHttpServerResponder &responder)
    {
        responder.write(QByteArray("down for a moment\n"), "text/plain",
                        QHttpServerResponder::StatusCode::ServiceUnavailable);
    }

    // The first seconds of the channel's medium at about its own pace, then the connection
    // is closed, as a provider's stream that drops, and the channel is down for a few
    // seconds; a request after that starts it over.
    void dropping(QHttpServerResponder &responder, const SampleChannels::Channel &channel)
    {
        // The same file live() serves for this channel, so either path can make it first.
        const QString ts = u"%1/live_%2.ts"_s.arg(m_media).arg(channel.id);
        if (!generate(ts, liveSource(channel) + QStringList{u"-f"_s, u"mpegts"_s, ts}))
            return notFound(responder);
        QFile file(ts);
        if (!file.open(QIODevice::ReadOnly))
            return notFound(responder);
        // MPEG-TS is made of 188-byte packets; each chunk is a whole number of them, so every
        // write ends on a packet boundary.
        constexpr qint64 kPacket = 188;
        constexpr int kTicksPerSecond = 4;
        // About a quarter second of the file, cut to whole packets and one packet added so it is
        // never zero: a 3000000-byte file gives 12500 / 188 = 66 packets, 66 * 188 + 188 = 12596
        // bytes.
        const qint64 perTick =
            qMax<qint64>(1, file.size() / SampleChannels::kLiveSeconds / kTicksPerSecond) /
                kPacket * kPacket +
            kPacket;
        // Only the first kDropAfterSeconds of media are read: 12596 * 4 * 4 = 201536 bytes in the
        // example; a shorter file gives less, and the tick below stops at what was read.
        const auto media = std::make_shared<QByteArray>(
            file.read(perTick * kTicksPerSecond * SampleChannels::kDropAfterSeconds));

        // Written by hand on the connection: the server's responder cannot end a body early.
        QPointer<QTcpSocket> socket = responder.socket();
        // Connection: close and no Content-Length, so the body simply ends when the socket closes.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n\r\n");
        // A second's worth at once, so that playback starts without waiting.
        socket->write(media->left(perTick * kTicksPerSecond));
        // Parented to the socket, so the timer goes away with the connection.
        auto *timer = new QTimer(socket);
        // Shared with the timer's handler so the count lasts across ticks; it starts after the one
        // second already sent.
        auto sent = std::make_shared<qint64>(perTick * kTicksPerSecond);
        // With the socket as the context object, the handler stops being called once the socket is
        // destroyed.
        QObject::connect(timer, &QTimer::timeout, socket,
                         [this, id = channel.id, socket, timer, media, sent, perTick] {
                             // Once all read media is sent, the channel is marked down for
                             // kDownSeconds before the connection is closed, so the next request
                             // is refused with 503 until then.
                             if (*sent >= media->size()) {
                                 timer->stop();
                                 m_downUntil.insert(id, QDateTime::currentMSecsSinceEpoch() +
                                                            SampleChannels::kDownSeconds * 1000);
                                 socket->disconnectFromHost();
                                 return;
                             }
                             // mid() clamps to the buffer, so the last chunk may be shorter than
                             // perTick.
                             socket->write(media->mid(*sent, perTick));
                             *sent += perTick;
                         });
        // Four ticks a second: in the example, twelve more ticks send the remaining three seconds
        // before the drop.
        timer->start(1000 / kTicksPerSecond);
    }

    void guide(QHttpServerResponder &responder, bool packed) const
    {
        // A fresh guide for each request, built from the current time.
        const QByteArray text = SampleGuide::xmltv(QDateTime::currentSecsSinceEpoch());
        // If compression fails the body is empty but is still sent as gzip.
        if (packed)
            responder.write(SampleGuide::gzip(text), {{"Content-Type", "application/gzip"}});
        else
            responder.write(text, {{"Content-Type", "application/xml; charset=utf-8"}});
    }

    void live(const QHttpServerRequest &request, QHttpServerResponder &responder, int id,
              const QString &ext)
    {
        // Every live form goes through here, so an unknown id is answered with a 404 even when it
        // reaches this method from the archive routes.
        const SampleChannels::Channel *found = SampleChannels::find(id);
        if (!found)
            return notFound(responder);
        // One cached file per channel: m_media/live_101.ts for channel 101.
        const QString ts = u"%1/live_%2.ts"_s.arg(m_media).arg(id);
        const QStringList source = liveSource(*found);
        // HLS: ffmpeg splits the medium into two-second segments, and a list size of 0 keeps every
        // segment in the playlist, so the whole minute stays seekable.
        if (ext == u"m3u8") {
            const QString dir = u"%1/hls_%2"_s.arg(m_media).arg(id);
            QDir().mkpath(dir);
            const QString playlist = dir + u"/index.m3u8"_s;
            // Success is judged by index.m3u8 alone: once it exists the segments are assumed made
            // and ffmpeg is not run again.
            if (!generate(playlist, source + QStringList{u"-f"_s, u"hls"_s, u"-hls_time"_s, u"2"_s,
                                                         u"-hls_list_size"_s, u"0"_s,
                                                         u"-hls_segment_filename"_s,
                                                         dir + u"/seg_%03d.ts"_s, playlist}))
                return notFound(responder);
            QFile file(playlist);
            if (!file.open(QIODevice::ReadOnly))
                return notFound(responder);
            QByteArray text = file.readAll();
            // Makes segment names absolute: "seg_000.ts" becomes "/hls/101/seg_000.ts", which the
            // /hls route serves from hls_101.
            text.replace("seg_", ("/hls/" + QByteArray::number(id) + "/seg_"));
            responder.write(text, {{"Content-Type", "application/vnd.apple.mpegurl"}});
            return;
        }
        if (!generate(ts, source + QStringList{u"-f"_s, u"mpegts"_s, ts}))
            return notFound(responder);
        // Sent with byte ranges, so players can seek in the one-minute file.
        sendFile(request, responder, ts, "video/mp2t");
    }

    // Films and episodes share a few media (kMovieMedia, kEpisodeMedia), made at their first
    // request; any of them can be had as mp4 or mkv.
    void vod(const QHttpServerRequest &request, QHttpServerResponder &responder, bool movie, int id,
             const QString &ext)
    {
        // Only the two containers are made; any other extension is a 404 before the id is looked
        // up.
        if (ext != u"mp4" && ext != u"mkv")
            return notFound(responder);
        // Films and episodes map to one of a few shared media, so many titles play the same file.
        int medium = 0;
        if (movie) {
            const SampleCatalogue::Movie *found = catalogue().movie(id);
            if (!found)
                return notFound(responder);
            medium = found->medium;
        } else {
            const SampleCatalogue::Episode *found = catalogue().episode(id);
            if (!found)
                return notFound(responder);
            medium = found->medium;
        }
        // The length depends only on the kind, not the title.
        const int seconds =
            movie ? SampleCatalogue::kMovieSeconds : SampleCatalogue::kEpisodeSeconds;
        const QString name = movie ? u"film"_s : u"episode"_s;
        // Medium 2 of a film as mp4 is m_media/film_3.mp4; the number starts at 1.
        const QString target = u"%1/%2_%3.%4"_s.arg(m_media, name).arg(medium + 1).arg(ext);
        // One subtitle file per length, shared by every medium of that length: subtitles_90s.srt
        // and subtitles_75s.srt.
        const QString subtitles = u"%1/subtitles_%2s.srt"_s.arg(m_media).arg(seconds);
        // Written once; if it cannot be opened no file exists, and the ffmpeg run that needs it
        // fails with a 404.
        if (!QFile::exists(subtitles)) {
            QFile file(subtitles);
            if (file.open(QIODevice::WriteOnly)) {
                // One line every ten seconds, so that a seek shows the subtitles following.
                for (int at = 1, n = 1; at + 4 <= seconds; at += 10, ++n)
                    file.write(u"%1\n%2,000 --> %3,000\nA generated subtitle, line %1.\n\n"_s.arg(n)
                                   .arg(clock(at), clock(at + 4))
                                   .toUtf8());
            }
        }
        // Cues start at 1, 11, 21 s and last four seconds while they fit: 90 s gives nine cues,
        // the last from 81 to 85 s; 75 s gives eight, the last from 71 to 75 s.
        const QString length = QString::number(seconds);
        // Two audio languages and a subtitle track.
        const QStringList arguments =
            testCard(u"Sample %1 %2"_s.arg(name).arg(medium + 1), seconds) +
            QStringList{u"-f"_s,
                        u"lavfi"_s,
                        u"-i"_s,
                        u"sine=frequency=440:duration="_s + length,
                        u"-f"_s,
                        u"lavfi"_s,
                        u"-i"_s,
                        u"sine=frequency=660:duration="_s + length,
                        u"-i"_s,
                        subtitles,
                        u"-map"_s,
                        u"0"_s,
                        u"-map"_s,
                        u"1"_s,
                        u"-map"_s,
                        u"2"_s,
                        u"-map"_s,
                        u"3"_s,
                        u"-metadata:s:a:0"_s,
                        u"language=eng"_s,
                        u"-metadata:s:a:1"_s,
                        u"language=fra"_s,
                        u"-metadata:s:s:0"_s,
                        u"language=eng"_s,
                        u"-c:v"_s,
                        u"libx264"_s,
                        u"-preset"_s,
                        u"ultrafast"_s,
                        u"-c:a"_s,
                        u"aac"_s,
                        u"-c:s"_s,
                        ext == u"mp4" ? u"mov_text"_s : u"srt"_s,
                        target};
        // Inputs 0 to 3 are the card, a 440 Hz tone, a 660 Hz tone and the subtitles, each mapped
        // to its own track; mp4 needs mov_text for subtitles, Matroska takes srt as is.
        if (!generate(target, arguments))
            return notFound(responder);
        // The container's MIME type follows the extension, and byte ranges allow seeking.
        sendFile(request, responder, target, ext == u"mp4" ? "video/mp4" : "video/x-matroska");
    }

    void image(QHttpServerResponder &responder, const QString &path)
    {
        // Pictures are drawn once per path and kept for the life of the provider.
        auto cached = m_pictures.constFind(path);
        if (cached == m_pictures.cend()) {
            SamplePictures::Picture drawn = SamplePictures::draw(path);
            // A path the drawing code cannot make is a 404 and is not cached, so it is tried again
            // on the next request.
            if (drawn.bytes.isEmpty())
                return notFound(responder);
            // insert() returns an iterator to the new entry, so the same code below serves new and
            // cached pictures.
            cached = m_pictures.insert(path, std::move(drawn));
        }
        // The image type comes from the drawing code; clients may cache for a day.
        responder.write(cached->bytes,
                        {{"Content-Type", cached->type}, {"Cache-Control", "max-age=86400"}});
    }

    // The file, or the part a "Range: bytes=A-B" header asks for.
    static void sendFile(const QHttpServerRequest &request, QHttpServerResponder &responder,
                         const QString &path, const QByteArray &type)
    {
        // Opening fails for a missing file, which gives a 404.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return notFound(responder);
        const qint64 size = file.size();
        const QByteArray range = request.value("Range");
        // Only the first range of a list is served; without a Range header the whole file goes out
        // with status 200.
        if (range.startsWith("bytes=")) {
            const QByteArray spec = range.mid(6).split(',').value(0);
            bool okFrom = false, okTo = true;
            const qsizetype dash = spec.indexOf('-');
            // The text before the dash is the first byte; it must be a number.
            qint64 from = spec.left(dash).trimmed().toLongLong(&okFrom);
            const QByteArray toText = dash < 0 ? QByteArray() : spec.mid(dash + 1).trimmed();
            // An open end such as "bytes=100-" runs to the last byte.
            qint64 to = toText.isEmpty() ? size - 1 : toText.toLongLong(&okTo);
            // Unusable ranges get 416 with the full size: for a 1000-byte file, "bytes=1000-" and
            // "bytes=500-100" both fail here.
            if (!okFrom || !okTo || from > to || from >= size) {
                responder.write(QByteArray(),
                                {{"Content-Range", "bytes */" + QByteArray::number(size)}},
                                QHttpServerResponder::StatusCode::RequestRangeNotSatisfiable);
                return;
            }
            // An end past the file is cut back: "bytes=200-5000" of 1000 bytes sends 800 bytes as
            // "bytes 200-999/1000".
            to = qMin(to, size - 1);
            file.seek(from);
            // The whole range is read into memory before it is sent.
            const QByteArray part = file.read(to - from + 1);
            responder.write(
                part,
                {{"Content-Type", type},
                 {"Accept-Ranges", "bytes"},
                 {"Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                       QByteArray::number(to) + '/' + QByteArray::number(size)}},
                QHttpServerResponder::StatusCode::PartialContent);
            return;
        }
        // Whole files are read into memory and sent in one response.
        responder.write(file.readAll(), {{"Content-Type", type}, {"Accept-Ranges", "bytes"}});
    }

    // The folder of generated media, subtitles and HLS segments; made in the constructor.
    QString m_media;
    QHash<int, qint64> m_downUntil; // dropping channels: when they serve again
    QString m_user;
    QString m_password;
    // Drawn pictures by path under /images/; it only grows, one entry per distinct path served.
    QHash<QString, SamplePictures::Picture> m_pictures;
};

} // namespace

// Parses the options, binds the listening socket, and hands every request to one Provider.
int main(int argc, char *argv[])
{
    // Pictures are drawn with fonts, which want a GUI application, never a screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A GUI application, not a core one, because the pictures are drawn with fonts.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(u"vantri-sample-provider"_s);
    QGuiApplication::setApplicationVersion(QString::fromLatin1(BuildSettings::kProjectVersion));
    QCommandLineParser parser;
    parser.setApplicationDescription(u"A local provider of generated test streams."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    // Port 0 asks the system for a free port; the port really used is printed below.
    const QCommandLineOption listen(u"listen"_s, u"Address and port (default 127.0.0.1:8391)."_s,
                                    u"HOST:PORT"_s, u"127.0.0.1:8391"_s);
    // By default the media go into the user's cache folder, so they persist between runs.
    const QCommandLineOption media(u"media"_s, u"Folder of the generated media."_s, u"DIR"_s,
                                   QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                       u"/vantri-sample-provider"_s);
    const QCommandLineOption user(u"user"_s, u"Account name (default demo)."_s, u"NAME"_s,
                                  u"demo"_s);
    const QCommandLineOption password(u"password"_s, u"Account password (default demo)."_s, u"PW"_s,
                                      u"demo"_s);
    parser.addOptions({listen, media, user, password});
    parser.process(app);

    // Split at the last colon, so an IPv6 host such as "::1:8391" keeps its own colons.
    const QString address = parser.value(listen);
    // QHostAddress takes only numeric addresses, so a name such as localhost is null and refused
    // below.
    const QHostAddress host(address.section(u':', 0, -2));
    bool portOk = false;
    const quint16 port = address.section(u':', -1).toUShort(&portOk);
    // A bad address exits with 2 and a failed listen with 1, both before the ready line is
    // printed.
    if (host.isNull() || !portOk) {
        std::fprintf(stderr, "--listen wants HOST:PORT\n");
        return 2;
    }

    // Lives as long as main(), and so outlives the server and every handler call that uses it.
    Provider provider(parser.value(media), parser.value(user), parser.value(password));
    QHttpServer server;
    // No routes are registered, so every request reaches this handler and Provider::handle does
    // all the routing.
    server.setMissingHandler(
        [&provider](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            provider.handle(request, std::move(responder));
        });
    // A server socket made by hand, so that listen() errors can be reported before serving; owned
    // by the server.
    auto *tcp = new QTcpServer(&server);
    if (!tcp->listen(host, port)) {
        std::fprintf(stderr, "cannot listen on %s: %s\n", qPrintable(address),
                     qPrintable(tcp->errorString()));
        return 1;
    }
    server.bind(tcp);
    // The ready line scripts wait for; serverPort() is the real port even when 0 was asked for.
    std::printf("listening on http://%s:%u\n", qPrintable(host.toString()),
                unsigned(tcp->serverPort()));
    // Flushed at once, because stdout may be a pipe that would otherwise hold the line back.
    std::fflush(stdout);
    // Serving runs entirely in the event loop until the process is stopped.
    return app.exec();
}
