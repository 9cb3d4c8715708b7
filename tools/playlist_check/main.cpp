// vantri-playlist-check: first aid when a provider's playlist looks wrong. Runs the
// program's own M3U parser over a file or an http(s) address and prints what the program
// would show: categories and items per kind, and every skipped entry with its reason.
//
//   vantri-playlist-check [--json] [--items] PLAYLIST.m3u | http(s)://...
//
// Exit status: 0 when something was loaded, 1 when nothing was, 2 on a usage error.
// Addresses are printed through redactUrl(): providers put the account name and password
// into playlist and stream addresses, and this output gets pasted into public reports.

#include <cstdio>
#include <optional>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "repositories/content/m3u_parser.h"
#include "shared/net/http_client.h"
#include "shared/net/redact.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kLoaded = 0;
constexpr int kNothingLoaded = 1;
constexpr int kUsage = 2;

const char *const kUsageText =
    "usage: vantri-playlist-check [--json] [--items] PLAYLIST\n"
    "  PLAYLIST  an M3U file, or the http(s) address of one\n"
    "  --json    print one JSON object instead of text\n"
    "  --items   list every item as well (kind, id, title, category, address)\n"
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
};

QList<Item> itemsOf(const M3uCatalogue &catalogue)
{
    QList<Item> items;
    for (const auto &channel : catalogue.channels)
        items.append({u"channel"_s, channel->id, channel->title, channel->categoryId,
                      redactUrl(channel->m3uUrl)});
    for (const auto &movie : catalogue.movies)
        items.append(
            {u"movie"_s, movie->id, movie->title, movie->categoryId, redactUrl(movie->m3uUrl)});
    for (const auto &series : catalogue.series) {
        for (const auto &episod : series->episods)
            items.append({u"episode"_s, episod->id, episod->title, series->categoryId,
                          redactUrl(episod->m3uUrl)});
    }
    return items;
}

QByteArray jsonReport(const M3uCatalogue &catalogue, bool withItems)
{
    QJsonObject report;
    report[u"channels"_s] = catalogue.channels.size();
    report[u"movies"_s] = catalogue.movies.size();
    report[u"series"_s] = catalogue.series.size();
    report[u"episodes"_s] = catalogue.episods;
    report[u"categories"_s] = QJsonObject{
        {u"channel"_s, realCategories(catalogue.channelCategories)},
        {u"movie"_s, realCategories(catalogue.movieCategories)},
        {u"series"_s, realCategories(catalogue.seriesCategories)},
    };
    QJsonArray skipped;
    for (const auto &skip : catalogue.skipped)
        skipped.append(QJsonObject{{u"entry"_s, skip.entry}, {u"reason"_s, skip.reason}});
    report[u"skipped"_s] = skipped;
    if (withItems) {
        QJsonArray items;
        for (const Item &item : itemsOf(catalogue)) {
            items.append(QJsonObject{{u"kind"_s, item.kind},
                                     {u"id"_s, item.id},
                                     {u"title"_s, item.title},
                                     {u"category"_s, item.category},
                                     {u"url"_s, item.url}});
        }
        report[u"items"_s] = items;
    }
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

QString textReport(const M3uCatalogue &catalogue, bool withItems)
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
    out += u"%1 entries: %2 channels, %3 movies, %4 series with %5 episodes, %6 skipped\n"_s
               .arg(catalogue.entries)
               .arg(catalogue.channels.size())
               .arg(catalogue.movies.size())
               .arg(catalogue.series.size())
               .arg(catalogue.episods)
               .arg(catalogue.skipped.size());
    categoryLine("channel", catalogue.channelCategories);
    categoryLine("movie", catalogue.movieCategories);
    categoryLine("series", catalogue.seriesCategories);
    for (const auto &skip : catalogue.skipped)
        out += u"skipped entry %1: %2\n"_s.arg(skip.entry).arg(skip.reason);
    if (withItems) {
        for (const Item &item : itemsOf(catalogue))
            out += u"%1 %2 \"%3\" [%4] %5\n"_s.arg(item.kind, item.id, item.title, item.category,
                                                   item.url);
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    bool json = false;
    bool withItems = false;
    QString playlist;
    const QStringList args = app.arguments().mid(1);
    for (const QString &arg : args) {
        if (arg == u"--json") {
            json = true;
        } else if (arg == u"--items") {
            withItems = true;
        } else if (arg == u"-h" || arg == u"--help") {
            std::fputs(kUsageText, stdout);
            return kLoaded;
        } else if (arg == u"--xtream") {
            printErr(u"--xtream is not available in this version"_s);
            return kUsage;
        } else if (arg.startsWith(u'-') || !playlist.isEmpty()) {
            std::fputs(kUsageText, stderr);
            return kUsage;
        } else {
            playlist = arg;
        }
    }
    if (playlist.isEmpty()) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }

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

    const M3uCatalogue catalogue = parseM3u(std::move(text), {}, {});
    if (json) {
        const QByteArray report = jsonReport(catalogue, withItems);
        std::fwrite(report.constData(), 1, size_t(report.size()), stdout);
    } else {
        std::fputs(textReport(catalogue, withItems).toLocal8Bit().constData(), stdout);
    }
    const qsizetype loaded =
        catalogue.channels.size() + catalogue.movies.size() + catalogue.episods;
    return loaded > 0 ? kLoaded : kNothingLoaded;
}
