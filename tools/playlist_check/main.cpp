// vantri-playlist-check: first aid when a provider's playlist looks wrong. Runs the
// program's own M3U parser over a file or an http(s) address, or its Xtream list readers
// over an account's six lists (nothing cached), and prints what the program would show:
// categories and items per kind, and every skipped entry or element with its reason. For
// an M3U playlist also its guide (read with the program's own XMLTV reader and kept by its
// rules), its channels per catch-up type and its entries that carry request headers, whose
// names (never their values, which hold cookies and tokens) --items shows.
//
//   vantri-playlist-check [--json] [--items] [--no-guide] PLAYLIST.m3u | http(s)://...
//   vantri-playlist-check [--json] [--items] --xtream HOST USER PASSWORD|-
//
// Exit status: 0 when something was loaded, 1 when nothing was, 2 on a usage error.
// Addresses are printed through redactUrl(): providers put the account name and password
// into playlist and stream addresses, and this output gets pasted into public reports. The
// Xtream account name and password are never printed at all.

#include <cstdio>
#include <map>
#include <optional>

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include "catalogue/m3u_parser.h"
#include "catalogue/xmltv/guide_builder.h"
#include "catalogue/xtream_catalogue.h"
#include "repositories/content/content_repository.h"
#include "shared/config/build_settings.h"
#include "shared/net/http_client.h"
#include "shared/net/redact.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kLoaded = 0;
constexpr int kNothingLoaded = 1;
constexpr int kUsage = 2;

const char *const kUsageText =
    "usage: vantri-playlist-check [--json] [--items] [--no-guide] PLAYLIST\n"
    "       vantri-playlist-check [--json] [--items] --xtream HOST USER PASSWORD\n"
    "  PLAYLIST  an M3U file, or the http(s) address of one\n"
    "  --xtream  an Xtream account: HOST is http(s)://host[:port] (http:// when left out);\n"
    "            a PASSWORD of - is read from the standard input\n"
    "  --json    print one JSON object instead of text\n"
    "  --items   list every item as well (kind, id, title, category, address, the\n"
    "            names of its request headers and of those dropped for a control byte)\n"
    "  --no-guide  do not download the guide an M3U playlist announces\n"
    "  --help    print this text; --version prints the version\n"
    "Categories are counted without the pseudo-categories (favourites, recently viewed,\n"
    "continue watching) that the program puts in front of every non-empty list.\n"
    "Exit status: 0 when something was loaded, 1 when nothing was, 2 on a usage error.\n";

void printErr(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// Real categories, without the pseudo-categories in front.
qsizetype realCategories(const QList<CategoryPtr> &categories)
{
    static const QStringList pseudo{u"all"_s, u"favorites"_s, u"recent"_s, u"continue-watching"_s};
    qsizetype count = 0;
    for (const auto &category : categories)
        count += pseudo.contains(category->id) ? 0 : 1;
    return count;
}

struct Item
{
    QString kind;
    QString id;
    QString title;
    QString category;
    QString url;
    QStringList headers;        // names only
    QStringList droppedHeaders; // names of headers left out (a control byte in them)
};

// An M3U playlist's guide, as the program would keep it.
struct GuideCount
{
    bool checked = false;    // false with --no-guide, and for Xtream accounts
    qsizetype addresses = 0; // downloaded and read to their end
    qsizetype channels = 0;  // playlist channels with programmes
    qsizetype programmes = 0;
};

struct Skip
{
    qsizetype entry = 0;
    QString reason;
};

// What the program would show, from either source.
struct Report
{
    qsizetype entries = -1; // "#EXTINF" lines; -1 for an Xtream account
    qsizetype channels = 0;
    qsizetype movies = 0;
    qsizetype series = 0;
    qsizetype episodes = 0;
    QList<CategoryPtr> channelCategories;
    QList<CategoryPtr> movieCategories;
    QList<CategoryPtr> seriesCategories;
    QList<Skip> skipped;
    QList<Item> items;
    QStringList failures; // lists that could not be read at all, guides that failed
    GuideCount guide;
    std::map<QString, qsizetype> catchUps; // channels per catch-up type (M3U)
    qsizetype withHeaders = -1;            // entries with request headers; -1 for Xtream
};

QString catchUpName(CatchUpType type)
{
    switch (type) {
    case CatchUpType::Default:
        return u"default"_s;
    case CatchUpType::Append:
        return u"append"_s;
    case CatchUpType::Shift:
        return u"shift"_s;
    case CatchUpType::Flussonic:
        return u"flussonic"_s;
    case CatchUpType::Xc:
        return u"xc"_s;
    case CatchUpType::None:
        break;
    }
    return {};
}

QStringList headerNames(const StreamExtrasPtr &extras)
{
    QStringList names;
    if (extras) {
        for (const QByteArray &name : extras->headers.names())
            names.append(QString::fromLatin1(name));
    }
    return names;
}

QStringList droppedHeaderNames(const StreamExtrasPtr &extras)
{
    QStringList names;
    if (extras) {
        for (const QByteArray &name : extras->headers.dropped)
            names.append(QString::fromLatin1(name));
    }
    return names;
}

// Items and their addresses only when they are printed: building and redacting the
// address of every entry of a large playlist costs many times the parse.
Report reportOf(const M3uCatalogue &catalogue, bool withItems)
{
    Report report;
    report.entries = catalogue.entries;
    report.channels = catalogue.channels.size();
    report.movies = catalogue.movies.size();
    report.series = catalogue.series.size();
    report.episodes = catalogue.episods;
    report.channelCategories = catalogue.channelCategories;
    report.movieCategories = catalogue.movieCategories;
    report.seriesCategories = catalogue.seriesCategories;
    for (const auto &skip : catalogue.skipped)
        report.skipped.append({skip.entry, skip.reason});
    report.withHeaders = catalogue.withHeaders;
    for (const auto &channel : catalogue.channels) {
        if (channel->extras && channel->extras->catchUp.type != CatchUpType::None)
            ++report.catchUps[catchUpName(channel->extras->catchUp.type)];
    }
    if (!withItems)
        return report;
    for (const auto &channel : catalogue.channels)
        report.items.append({u"channel"_s, channel->id, channel->title, channel->categoryId,
                             redactUrl(QString::fromUtf8(channel->m3uUrl)),
                             headerNames(channel->extras), droppedHeaderNames(channel->extras)});
    for (const auto &movie : catalogue.movies)
        report.items.append({u"movie"_s, movie->id, movie->title, movie->categoryId,
                             redactUrl(QString::fromUtf8(movie->m3uUrl)),
                             headerNames(movie->extras), droppedHeaderNames(movie->extras)});
    for (const auto &series : catalogue.series) {
        for (const auto &episod : series->episods())
            report.items.append({u"episode"_s, episod->id, episod->title, series->categoryId,
                                 redactUrl(QString::fromUtf8(episod->m3uUrl)),
                                 headerNames(episod->extras), droppedHeaderNames(episod->extras)});
    }
    return report;
}

QByteArray jsonReport(const Report &report, bool withItems)
{
    QJsonObject json;
    json[u"channels"_s] = report.channels;
    json[u"movies"_s] = report.movies;
    json[u"series"_s] = report.series;
    json[u"episodes"_s] = report.episodes;
    json[u"categories"_s] = QJsonObject{
        {u"channel"_s, realCategories(report.channelCategories)},
        {u"movie"_s, realCategories(report.movieCategories)},
        {u"series"_s, realCategories(report.seriesCategories)},
    };
    QJsonArray skipped;
    for (const Skip &skip : report.skipped)
        skipped.append(QJsonObject{{u"entry"_s, skip.entry}, {u"reason"_s, skip.reason}});
    json[u"skipped"_s] = skipped;
    if (!report.failures.isEmpty())
        json[u"failed"_s] = QJsonArray::fromStringList(report.failures);
    if (report.guide.checked)
        json[u"guide"_s] = QJsonObject{{u"addresses"_s, report.guide.addresses},
                                       {u"channels"_s, report.guide.channels},
                                       {u"programmes"_s, report.guide.programmes}};
    if (report.withHeaders >= 0) {
        QJsonObject catchUps;
        for (const auto &[type, count] : report.catchUps)
            catchUps[type] = count;
        json[u"catchup"_s] = catchUps;
        json[u"headers"_s] = report.withHeaders;
    }
    if (withItems) {
        QJsonArray items;
        for (const Item &item : report.items) {
            QJsonObject one{{u"kind"_s, item.kind},
                            {u"id"_s, item.id},
                            {u"title"_s, item.title},
                            {u"category"_s, item.category},
                            {u"url"_s, item.url}};
            if (!item.headers.isEmpty())
                one[u"headers"_s] = QJsonArray::fromStringList(item.headers);
            if (!item.droppedHeaders.isEmpty())
                one[u"droppedHeaders"_s] = QJsonArray::fromStringList(item.droppedHeaders);
            items.append(one);
        }
        json[u"items"_s] = items;
    }
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

QString textReport(const Report &report, bool withItems)
{
    QString out;
    const auto categoryLine = [&out](const char *kind, const QList<CategoryPtr> &categories) {
        QStringList names;
        for (const auto &category : categories)
            names << category->title;
        out += u"%1 categories (%2): %3\n"_s.arg(QString::fromLatin1(kind))
                   .arg(realCategories(categories))
                   .arg(names.join(u", "_s));
    };
    const QString counts =
        u"%1 channels, %2 movies, %3 series with %4 episodes, %5 skipped\n"_s.arg(report.channels)
            .arg(report.movies)
            .arg(report.series)
            .arg(report.episodes)
            .arg(report.skipped.size());
    out += report.entries >= 0 ? u"%1 entries: "_s.arg(report.entries) + counts : counts;
    categoryLine("channel", report.channelCategories);
    categoryLine("movie", report.movieCategories);
    categoryLine("series", report.seriesCategories);
    if (report.guide.checked)
        out += u"guide: %1 addresses read, %2 channels with programmes, %3 programmes kept\n"_s
                   .arg(report.guide.addresses)
                   .arg(report.guide.channels)
                   .arg(report.guide.programmes);
    if (report.withHeaders >= 0) {
        QStringList catchUps;
        for (const auto &[type, count] : report.catchUps)
            catchUps.append(u"%1 %2"_s.arg(type).arg(count));
        out += u"catch-up channels: %1\n"_s.arg(catchUps.isEmpty() ? u"none"_s
                                                                   : catchUps.join(u", "_s));
        out += u"entries with request headers: %1\n"_s.arg(report.withHeaders);
    }
    for (const QString &failure : report.failures)
        out += u"failed %1\n"_s.arg(failure);
    for (const Skip &skip : report.skipped)
        out += u"skipped entry %1: %2\n"_s.arg(skip.entry).arg(skip.reason);
    if (withItems) {
        for (const Item &item : report.items) {
            out += u"%1 %2 \"%3\" [%4] %5"_s.arg(item.kind, item.id, item.title, item.category,
                                                 item.url);
            if (!item.headers.isEmpty())
                out += u" (headers: %1)"_s.arg(item.headers.join(u", "_s));
            if (!item.droppedHeaders.isEmpty())
                out += u" (headers dropped for a control byte: %1)"_s.arg(
                    item.droppedHeaders.join(u", "_s));
            out += u'\n';
        }
    }
    return out;
}

// waitFor() needs a default-constructible result, which Result is not: the answer comes
// back through `out`.
QCoro::Task<> fetch(QUrl url, std::optional<Result<QByteArray>> *out)
{
    HttpLimits limits;
    limits.maxBytes = 1024LL * 1024 * 1024; // provider playlists run to a few hundred MB
    limits.deadlineMs = 10 * 60 * 1000;
    HttpClient client(limits);
    auto response = co_await client.get(url);
    if (response)
        out->emplace(std::move(response->body));
    else
        out->emplace(response.error());
}

// The guides an M3U playlist announces, downloaded with the playlist's own headers and kept
// by the program's rules: the playlist's channels only, from yesterday 00:00 on.
QCoro::Task<> fetchGuide(const M3uCatalogue *catalogue, Report *report)
{
    report->guide.checked = true;
    if (catalogue->guideUrls.isEmpty())
        co_return;
    HttpClient client;
    const StreamHeaders &defaults = catalogue->headers;
    QList<QNetworkReply::RawHeaderPair> headers;
    if (!defaults.userAgent.isEmpty())
        headers.append({"User-Agent", defaults.userAgent});
    if (!defaults.referrer.isEmpty())
        headers.append({"Referer", defaults.referrer});
    for (const auto &field : defaults.fields)
        headers.append({field.first, field.second});
    const qint64 keepFrom = QDate::currentDate().addDays(-1).startOfDay().toSecsSinceEpoch();
    GuideBuilder builder(GuideTarget::fromChannels(catalogue->channels), keepFrom);
    for (const QByteArray &address : catalogue->guideUrls) {
        HttpRequest request;
        request.url = QUrl::fromEncoded(address.trimmed());
        request.ownHeaders = headers;
        HttpLimits limits;
        limits.maxBytes = 1024LL * 1024 * 1024; // a guide runs to a few hundred MB
        limits.deadlineMs = 10 * 60 * 1000;
        request.limits = limits;
        const QString printed = redactUrl(request.url);
        auto response = co_await client.send(std::move(request));
        if (!response) {
            report->failures.append(u"guide %1: %2"_s.arg(printed, response.error().message));
            continue;
        }
        QString why;
        if (builder.readDocument(response->body, &why))
            ++report->guide.addresses;
        else
            report->failures.append(u"guide %1: %2"_s.arg(printed, why));
    }
    const BuiltGuide built = builder.take();
    report->guide.channels = built.channels;
    report->guide.programmes = qsizetype(built.programmes.size());
}

// The account's six lists, read as the player reads them, with nothing cached.
QCoro::Task<> fetchXtream(QUrl api, Report *report)
{
    HttpClient client(ContentRepository::catalogueLimits());
    // By value: a coroutine outlives the temporaries of its call.
    const auto get = [&](QString action) -> QCoro::Task<std::optional<QByteArray>> {
        QUrl url = api;
        QUrlQuery query(url);
        query.addQueryItem(u"action"_s, action);
        url.setQuery(query);
        auto response = co_await client.get(url);
        if (!response) {
            // The client's messages carry no address; the account is never printed.
            report->failures.append(action + u": "_s + response.error().message);
            co_return std::nullopt;
        }
        co_return std::move(response->body);
    };
    const auto note = [&](const QString &action, const auto &built) {
        if (!built.ok)
            report->failures.append(action + u": "_s + built.error);
        for (const SkippedElement &skip : built.skipped)
            report->skipped.append({skip.index, action + u": "_s + skip.reason});
    };
    const PersonalMarks none;

    struct CategoryList
    {
        QString action;
        QList<CategoryPtr> *target;
    };
    const CategoryList categoryLists[] = {
        {u"get_live_categories"_s, &report->channelCategories},
        {u"get_vod_categories"_s, &report->movieCategories},
        {u"get_series_categories"_s, &report->seriesCategories},
    };
    for (const CategoryList &list : categoryLists) {
        auto request = get(list.action);
        if (const auto body = co_await std::move(request)) {
            const auto built = XtreamCatalogue::buildCategories(*body);
            note(list.action, built);
            *list.target = built.items;
        }
    }

    auto channelRequest = get(u"get_live_streams"_s);
    if (const auto body = co_await std::move(channelRequest)) {
        const auto built =
            XtreamCatalogue::buildChannels(*body, none, ListLoader::sharesFor(body->size()));
        note(u"get_live_streams"_s, built);
        report->channels = built.items.size();
        for (const auto &channel : built.items)
            report->items.append(
                {u"channel"_s, channel->id, channel->title, channel->categoryId, {}, {}, {}});
    }
    struct ContentList
    {
        QString action;
        ContentsType kind;
        QString itemKind;
        qsizetype *count;
    };
    const ContentList contentLists[] = {
        {u"get_vod_streams"_s, ContentsType::movie, u"movie"_s, &report->movies},
        {u"get_series"_s, ContentsType::series, u"series"_s, &report->series},
    };
    for (const ContentList &list : contentLists) {
        auto request = get(list.action);
        if (const auto body = co_await std::move(request)) {
            const auto built = XtreamCatalogue::buildContents(*body, list.kind, none,
                                                              ListLoader::sharesFor(body->size()));
            note(list.action, built);
            *list.count = built.items.size();
            for (const auto &item : built.items)
                report->items.append(
                    {list.itemKind, item->id, item->title, item->categoryId, {}, {}, {}});
        }
    }
}

// "host:port" or "http(s)://host[:port][/path]" → the player_api.php address with the
// account; nothing when HOST is not a plain http(s) address.
std::optional<QUrl> xtreamApi(QString host, const QString &user, const QString &password)
{
    if (!host.contains(u"://"_s))
        host.prepend(u"http://"_s);
    QUrl url(host, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") ||
        url.host().isEmpty() || url.hasQuery() || !url.userInfo().isEmpty())
        return std::nullopt;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + u"player_api.php"_s);
    QUrlQuery query;
    // Encoded as query values: "&" or "#" in a password must stay inside it.
    query.addQueryItem(u"username"_s, QString::fromLatin1(QUrl::toPercentEncoding(user)));
    query.addQueryItem(u"password"_s, QString::fromLatin1(QUrl::toPercentEncoding(password)));
    url.setQuery(query);
    return url;
}

void print(const Report &report, bool json, bool withItems)
{
    if (json) {
        const QByteArray out = jsonReport(report, withItems);
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    } else {
        std::fputs(textReport(report, withItems).toLocal8Bit().constData(), stdout);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    bool json = false;
    bool withItems = false;
    bool xtream = false;
    bool guide = true;
    QStringList operands;
    const QStringList args = app.arguments().mid(1);
    for (const QString &arg : args) {
        if (arg == u"--json") {
            json = true;
        } else if (arg == u"--items") {
            withItems = true;
        } else if (arg == u"-h" || arg == u"--help") {
            std::fputs(kUsageText, stdout);
            return kLoaded;
        } else if (arg == u"-v" || arg == u"--version") {
            std::printf("vantri-playlist-check %s\n", BuildSettings::kProjectVersion);
            return kLoaded;
        } else if (arg == u"--xtream") {
            xtream = true;
        } else if (arg == u"--no-guide") {
            guide = false;
        } else if (arg.startsWith(u'-') && arg != u"-") {
            std::fputs(kUsageText, stderr);
            return kUsage;
        } else {
            operands.append(arg);
        }
    }
    if (operands.size() != (xtream ? 3 : 1)) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }

    if (xtream) {
        QString password = operands.at(2);
        if (password == u"-") {
            QFile in;
            if (!in.open(stdin, QIODevice::ReadOnly)) {
                printErr(u"cannot read the password from the standard input"_s);
                return kUsage;
            }
            password = QString::fromUtf8(in.readLine()).remove(u'\n').remove(u'\r');
        }
        const auto api = xtreamApi(operands.at(0), operands.at(1), password);
        if (!api) {
            printErr(u"HOST must be an http(s) address or host:port"_s);
            return kUsage;
        }
        Report report;
        QCoro::waitFor(fetchXtream(*api, &report));
        print(report, json, withItems);
        return report.channels + report.movies + report.series > 0 ? kLoaded : kNothingLoaded;
    }

    const QString playlist = operands.first();
    QByteArray text;
    const QUrl url(playlist);
    if (url.scheme() == u"http" || url.scheme() == u"https") {
        std::optional<Result<QByteArray>> answer;
        QCoro::waitFor(fetch(url, &answer));
        auto &body = *answer;
        if (!body) {
            // The client's messages are already free of raw addresses.
            printErr(u"cannot download %1: %2"_s.arg(redactUrl(url), body.error().message));
            return kNothingLoaded;
        }
        text = std::move(*body);
    } else {
        QFile file(playlist);
        if (!file.open(QIODevice::ReadOnly)) {
            printErr(u"cannot read %1: %2"_s.arg(playlist, file.errorString()));
            return kNothingLoaded;
        }
        text = file.readAll();
    }

    const int shares = ListLoader::sharesFor(text.size());
    const M3uCatalogue catalogue = parseM3u(std::move(text), {}, {}, shares);
    Report report = reportOf(catalogue, withItems);
    if (guide)
        QCoro::waitFor(fetchGuide(&catalogue, &report));
    print(report, json, withItems);
    const qsizetype loaded = report.channels + report.movies + report.episodes;
    return loaded > 0 ? kLoaded : kNothingLoaded;
}
