// vantri-sample-provider: a local Xtream-style provider of generated test streams, for the
// end-to-end tests and for newcomers (scripts/run). It serves player_api.php (login,
// categories, streams, VOD and series info, the guide with archived programmes), the live,
// movie, series and timeshift stream paths, and an M3U export of the same catalogue.
// Media are made with ffmpeg at first use and cached; files are served with byte ranges so
// that seeking works.
//
//   vantri-sample-provider [--listen HOST:PORT] [--media DIR] [--user NAME] [--password PW]
//
// Prints "listening on http://HOST:PORT" once ready (a port of 0 picks a free one).

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

struct Channel
{
    int id;
    QString name;
    QString category;
    bool archive;
};

struct Movie
{
    int id;
    QString name;
    QString extension;
};

const QList<Channel> kChannels{
    {101, u"Sample News"_s, u"1"_s, true},  {102, u"Sample Weather"_s, u"1"_s, true},
    {103, u"Sample Sport"_s, u"2"_s, true}, {104, u"Sample Racing"_s, u"2"_s, false},
    {105, u"Sample Kids"_s, u"3"_s, false}, {106, u"Sample Cartoons"_s, u"3"_s, false},
};
const QList<Movie> kMovies{
    {201, u"Sample Film One"_s, u"mp4"_s},
    {202, u"Sample Film Two"_s, u"mkv"_s},
    {203, u"Sample Film Three"_s, u"mp4"_s},
};
constexpr int kSeriesId = 301;
const QString kSeriesName = u"Sample Show"_s;
// Episode ids: 3000 + season * 10 + number.
constexpr int kSeasons = 2;
constexpr int kEpisodesPerSeason = 2;

class Provider
{
public:
    Provider(QString media, QString user, QString password)
        : m_media(std::move(media))
        , m_user(std::move(user))
        , m_password(std::move(password))
    {
        QDir().mkpath(m_media);
    }

    void handle(const QHttpServerRequest &request, QHttpServerResponder &&responder)
    {
        const QString path = request.url().path();
        const QUrlQuery query(request.url());
        const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
        if (path == u"/player_api.php" || path == u"/get.php") {
            if (query.queryItemValue(u"username"_s, QUrl::FullyDecoded) != m_user ||
                query.queryItemValue(u"password"_s, QUrl::FullyDecoded) != m_password) {
                json(responder, QJsonObject{{u"user_info"_s, QJsonObject{{u"auth"_s, 0}}}});
                return;
            }
            if (path == u"/get.php")
                return m3u(request, responder);
            return api(request, query, responder);
        }
        if (path == u"/streaming/timeshift.php") {
            if (!account(query.queryItemValue(u"username"_s, QUrl::FullyDecoded),
                         query.queryItemValue(u"password"_s, QUrl::FullyDecoded)))
                return notFound(responder);
            return live(request, responder, query.queryItemValue(u"stream"_s).toInt(), u"ts"_s);
        }
        // /live|movie|series/USER/PASS/ID.EXT
        if (parts.size() == 4 && account(parts.at(1), parts.at(2))) {
            const QString id = parts.at(3).section(u'.', 0, 0);
            const QString ext = parts.at(3).section(u'.', 1);
            if (parts.at(0) == u"live")
                return live(request, responder, id.toInt(), ext);
            if (parts.at(0) == u"movie" || parts.at(0) == u"series")
                return vod(request, responder, id.toInt(), ext);
        }
        // HLS segments: /hls/ID/NAME.ts
        if (parts.size() == 3 && parts.at(0) == u"hls") {
            const QString file = m_media + u"/hls_"_s + parts.at(1) + u'/' + parts.at(2);
            if (!parts.at(2).contains(u"..") && QFile::exists(file))
                return sendFile(request, responder, file, "video/mp2t");
        }
        notFound(responder);
    }

private:
    bool account(const QString &user, const QString &password) const
    {
        return user == m_user && password == m_password;
    }

    static void json(QHttpServerResponder &responder, const QJsonValue &value)
    {
        const QByteArray body =
            value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                            : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        responder.write(body, {{"Content-Type", "application/json"}});
    }
    static void notFound(QHttpServerResponder &responder)
    {
        responder.write("not found\n"_ba, {{"Content-Type", "text/plain"}},
                        QHttpServerResponder::StatusCode::NotFound);
    }

    QString base(const QHttpServerRequest &request) const
    {
        QUrl url = request.url();
        return url.scheme() + u"://"_s + url.authority();
    }

    void api(const QHttpServerRequest &request, const QUrlQuery &query,
             QHttpServerResponder &responder) const
    {
        const QString action = query.queryItemValue(u"action"_s);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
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
        const auto category = [](const QString &id, const QString &name) {
            return QJsonObject{
                {u"category_id"_s, id}, {u"category_name"_s, name}, {u"parent_id"_s, 0}};
        };
        if (action == u"get_live_categories")
            return json(responder,
                        QJsonArray{category(u"1"_s, u"News"_s), category(u"2"_s, u"Sport"_s),
                                   category(u"3"_s, u"Kids"_s)});
        if (action == u"get_vod_categories")
            return json(responder, QJsonArray{category(u"10"_s, u"Films"_s)});
        if (action == u"get_series_categories")
            return json(responder, QJsonArray{category(u"20"_s, u"Shows"_s)});
        if (action == u"get_live_streams") {
            QJsonArray list;
            int num = 0;
            for (const Channel &channel : kChannels)
                list.append(QJsonObject{{u"num"_s, ++num},
                                        {u"name"_s, channel.name},
                                        {u"stream_type"_s, u"live"_s},
                                        {u"stream_id"_s, channel.id},
                                        {u"stream_icon"_s, u""_s},
                                        {u"epg_channel_id"_s, QJsonValue()},
                                        {u"category_id"_s, channel.category},
                                        {u"tv_archive"_s, channel.archive ? 1 : 0},
                                        {u"tv_archive_duration"_s, channel.archive ? 3 : 0},
                                        {u"added"_s, u"1700000000"_s}});
            return json(responder, list);
        }
        if (action == u"get_vod_streams") {
            QJsonArray list;
            for (const Movie &movie : kMovies)
                list.append(QJsonObject{{u"name"_s, movie.name},
                                        {u"stream_id"_s, movie.id},
                                        {u"stream_icon"_s, u""_s},
                                        {u"rating"_s, u"7.5"_s},
                                        {u"rating_5based"_s, 3.75},
                                        {u"category_id"_s, u"10"_s},
                                        {u"container_extension"_s, movie.extension},
                                        {u"added"_s, u"1700000000"_s}});
            return json(responder, list);
        }
        if (action == u"get_series")
            return json(responder, QJsonArray{QJsonObject{{u"name"_s, kSeriesName},
                                                          {u"series_id"_s, kSeriesId},
                                                          {u"cover"_s, u""_s},
                                                          {u"rating"_s, u"8"_s},
                                                          {u"rating_5based"_s, 4},
                                                          {u"category_id"_s, u"20"_s},
                                                          {u"last_modified"_s, u"1700000000"_s}}});
        if (action == u"get_series_info") {
            QJsonArray seasons;
            QJsonObject episodes;
            for (int s = 1; s <= kSeasons; ++s) {
                seasons.append(QJsonObject{{u"id"_s, QString::number(s)},
                                           {u"name"_s, u"Season %1"_s.arg(s)},
                                           {u"season_number"_s, s},
                                           {u"cover"_s, u""_s}});
                QJsonArray list;
                for (int e = 1; e <= kEpisodesPerSeason; ++e)
                    list.append(QJsonObject{{u"id"_s, QString::number(3000 + s * 10 + e)},
                                            {u"episode_num"_s, e},
                                            {u"title"_s, u"%1 - S%2E%3"_s.arg(kSeriesName)
                                                             .arg(s, 2, 10, QChar(u'0'))
                                                             .arg(e, 2, 10, QChar(u'0'))},
                                            {u"container_extension"_s, u"mkv"_s},
                                            {u"season"_s, s},
                                            {u"info"_s, QJsonObject{{u"duration_secs"_s, 30}}}});
                episodes.insert(QString::number(s), list);
            }
            return json(responder, QJsonObject{{u"seasons"_s, seasons},
                                               {u"info"_s, QJsonObject{{u"name"_s, kSeriesName}}},
                                               {u"episodes"_s, episodes}});
        }
        if (action == u"get_vod_info") {
            const int id = query.queryItemValue(u"vod_id"_s).toInt();
            for (const Movie &movie : kMovies) {
                if (movie.id == id)
                    return json(
                        responder,
                        QJsonObject{
                            {u"info"_s, QJsonObject{{u"name"_s, movie.name},
                                                    {u"duration_secs"_s, 30},
                                                    {u"plot"_s, u"A generated test film."_s}}},
                            {u"movie_data"_s,
                             QJsonObject{{u"stream_id"_s, movie.id},
                                         {u"name"_s, movie.name},
                                         {u"container_extension"_s, movie.extension}}}});
            }
            return json(responder, QJsonArray());
        }
        if (action == u"get_simple_data_table" || action == u"get_short_epg") {
            // Half-hour programmes from six hours ago to six hours ahead, archived when past.
            const QString stream = query.queryItemValue(u"stream_id"_s);
            const qint64 slot = 1800;
            const qint64 first = (now / slot - 12) * slot;
            QJsonArray listings;
            for (int i = 0; i < 24; ++i) {
                const qint64 start = first + i * slot;
                const qint64 stop = start + slot;
                const auto text = [](qint64 t) {
                    return QDateTime::fromSecsSinceEpoch(t).toString(u"yyyy-MM-dd HH:mm:ss"_s);
                };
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
            return json(responder, QJsonObject{{u"epg_listings"_s, listings}});
        }
        json(responder, QJsonArray());
    }

    void m3u(const QHttpServerRequest &request, QHttpServerResponder &responder) const
    {
        const QString root = base(request);
        const QString account = m_user + u'/' + m_password;
        QString text = u"#EXTM3U\n"_s;
        static const QHash<QString, QString> groups{
            {u"1"_s, u"News"_s}, {u"2"_s, u"Sport"_s}, {u"3"_s, u"Kids"_s}};
        for (const Channel &channel : kChannels)
            text +=
                u"#EXTINF:-1 tvg-id=\"%1\" tvg-name=\"%2\" tvg-logo=\"\" group-title=\"%3\",%2\n%4/live/%5/%1.ts\n"_s
                    .arg(channel.id)
                    .arg(channel.name, groups.value(channel.category), root, account);
        for (const Movie &movie : kMovies)
            text += u"#EXTINF:-1 tvg-name=\"%2\" group-title=\"Films\",%2\n%3/movie/%4/%1.%5\n"_s
                        .arg(movie.id)
                        .arg(movie.name, root, account, movie.extension);
        for (int s = 1; s <= kSeasons; ++s) {
            for (int e = 1; e <= kEpisodesPerSeason; ++e)
                text +=
                    u"#EXTINF:-1 tvg-name=\"%1 S%2 E%3\" group-title=\"Shows\",%1 S%2 E%3\n%4/series/%5/%6.mkv\n"_s
                        .arg(kSeriesName)
                        .arg(s, 2, 10, QChar(u'0'))
                        .arg(e, 2, 10, QChar(u'0'))
                        .arg(root, account)
                        .arg(3000 + s * 10 + e);
        }
        responder.write(text.toUtf8(), {{"Content-Type", "audio/x-mpegurl"}});
    }

    // Runs ffmpeg once for `target`; false when it failed.
    static bool generate(const QString &target, const QStringList &arguments)
    {
        if (QFile::exists(target))
            return true;
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_s, QStringList{u"-loglevel"_s, u"error"_s, u"-y"_s} + arguments);
        if (!ffmpeg.waitForFinished(120'000) || ffmpeg.exitCode() != 0) {
            std::fprintf(stderr, "ffmpeg failed for %s: %s\n", qPrintable(target),
                         ffmpeg.readAllStandardError().constData());
            QFile::remove(target);
            return false;
        }
        return QFile::exists(target);
    }

    static QStringList picture(const QString &title, int seconds)
    {
        // The name burned into the picture shows which stream plays.
        return {
            u"-f"_s, u"lavfi"_s, u"-i"_s,
            u"testsrc2=size=640x360:rate=25:duration=%1,drawtext=font=Roboto:fontsize=48:"
            "fontcolor=white:box=1:boxcolor=black@0.6:x=(w-tw)/2:y=h-80:text='%2'"_s.arg(seconds)
                .arg(title)};
    }

    void live(const QHttpServerRequest &request, QHttpServerResponder &responder, int id,
              const QString &ext)
    {
        const auto found = std::find_if(kChannels.cbegin(), kChannels.cend(),
                                        [id](const Channel &c) { return c.id == id; });
        if (found == kChannels.cend())
            return notFound(responder);
        const QString ts = u"%1/live_%2.ts"_s.arg(m_media).arg(id);
        const QStringList source =
            picture(found->name, 60) +
            QStringList{u"-f"_s,   u"lavfi"_s,   u"-i"_s,      u"sine=frequency=440:duration=60"_s,
                        u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s,
                        u"-g"_s,   u"25"_s,      u"-c:a"_s,    u"aac"_s};
        if (ext == u"m3u8") {
            const QString dir = u"%1/hls_%2"_s.arg(m_media).arg(id);
            QDir().mkpath(dir);
            const QString playlist = dir + u"/index.m3u8"_s;
            if (!generate(playlist, source + QStringList{u"-f"_s, u"hls"_s, u"-hls_time"_s, u"2"_s,
                                                         u"-hls_list_size"_s, u"0"_s,
                                                         u"-hls_segment_filename"_s,
                                                         dir + u"/seg_%03d.ts"_s, playlist}))
                return notFound(responder);
            QFile file(playlist);
            if (!file.open(QIODevice::ReadOnly))
                return notFound(responder);
            QByteArray text = file.readAll();
            text.replace("seg_", ("/hls/" + QByteArray::number(id) + "/seg_"));
            responder.write(text, {{"Content-Type", "application/vnd.apple.mpegurl"}});
            return;
        }
        if (!generate(ts, source + QStringList{u"-f"_s, u"mpegts"_s, ts}))
            return notFound(responder);
        sendFile(request, responder, ts, "video/mp2t");
    }

    void vod(const QHttpServerRequest &request, QHttpServerResponder &responder, int id,
             const QString &ext)
    {
        if (ext != u"mp4" && ext != u"mkv")
            return notFound(responder);
        const QString target = u"%1/vod_%2.%3"_s.arg(m_media).arg(id).arg(ext);
        const QString subtitles = m_media + u"/subs.srt"_s;
        if (!QFile::exists(subtitles)) {
            QFile file(subtitles);
            if (file.open(QIODevice::WriteOnly))
                file.write("1\n00:00:01,000 --> 00:00:05,000\nA generated subtitle.\n");
        }
        // Two audio languages and a subtitle track.
        const QStringList arguments = picture(u"Item %1"_s.arg(id), 30) +
                                      QStringList{u"-f"_s,
                                                  u"lavfi"_s,
                                                  u"-i"_s,
                                                  u"sine=frequency=440:duration=30"_s,
                                                  u"-f"_s,
                                                  u"lavfi"_s,
                                                  u"-i"_s,
                                                  u"sine=frequency=660:duration=30"_s,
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
        if (!generate(target, arguments))
            return notFound(responder);
        sendFile(request, responder, target, ext == u"mp4" ? "video/mp4" : "video/x-matroska");
    }

    // The file, or the part a "Range: bytes=A-B" header asks for.
    static void sendFile(const QHttpServerRequest &request, QHttpServerResponder &responder,
                         const QString &path, const QByteArray &type)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return notFound(responder);
        const qint64 size = file.size();
        const QByteArray range = request.value("Range");
        if (range.startsWith("bytes=")) {
            const QByteArray spec = range.mid(6).split(',').value(0);
            bool okFrom = false, okTo = true;
            const qsizetype dash = spec.indexOf('-');
            qint64 from = spec.left(dash).trimmed().toLongLong(&okFrom);
            const QByteArray toText = dash < 0 ? QByteArray() : spec.mid(dash + 1).trimmed();
            qint64 to = toText.isEmpty() ? size - 1 : toText.toLongLong(&okTo);
            if (!okFrom || !okTo || from > to || from >= size) {
                responder.write(QByteArray(),
                                {{"Content-Range", "bytes */" + QByteArray::number(size)}},
                                QHttpServerResponder::StatusCode::RequestRangeNotSatisfiable);
                return;
            }
            to = qMin(to, size - 1);
            file.seek(from);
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
        responder.write(file.readAll(), {{"Content-Type", type}, {"Accept-Ranges", "bytes"}});
    }

    QString m_media;
    QString m_user;
    QString m_password;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"A local provider of generated test streams."_s);
    parser.addHelpOption();
    const QCommandLineOption listen(u"listen"_s, u"Address and port (default 127.0.0.1:8391)."_s,
                                    u"HOST:PORT"_s, u"127.0.0.1:8391"_s);
    const QCommandLineOption media(u"media"_s, u"Folder of the generated media."_s, u"DIR"_s,
                                   QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                       u"/vantri-sample-provider"_s);
    const QCommandLineOption user(u"user"_s, u"Account name (default demo)."_s, u"NAME"_s,
                                  u"demo"_s);
    const QCommandLineOption password(u"password"_s, u"Account password (default demo)."_s, u"PW"_s,
                                      u"demo"_s);
    parser.addOptions({listen, media, user, password});
    parser.process(app);

    const QString address = parser.value(listen);
    const QHostAddress host(address.section(u':', 0, -2));
    bool portOk = false;
    const quint16 port = address.section(u':', -1).toUShort(&portOk);
    if (host.isNull() || !portOk) {
        std::fprintf(stderr, "--listen wants HOST:PORT\n");
        return 2;
    }

    Provider provider(parser.value(media), parser.value(user), parser.value(password));
    QHttpServer server;
    server.setMissingHandler(
        [&provider](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            provider.handle(request, std::move(responder));
        });
    auto *tcp = new QTcpServer(&server);
    if (!tcp->listen(host, port)) {
        std::fprintf(stderr, "cannot listen on %s: %s\n", qPrintable(address),
                     qPrintable(tcp->errorString()));
        return 1;
    }
    server.bind(tcp);
    std::printf("listening on http://%s:%u\n", qPrintable(host.toString()),
                unsigned(tcp->serverPort()));
    std::fflush(stdout);
    return app.exec();
}
