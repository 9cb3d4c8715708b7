// Xtream catalogue loading: speed, UI event-loop gaps and resident memory, on a generated
// catalogue (default 100,000 movies, 20,000 series, 30,000 channels), each figure printed
// next to its reference measured in the same run:
//   lists → records (best of 5), on one thread and as a load reads them (a large list on two
//   threads)  vs  simdjson on-demand walking every member of the same bytes on one thread
//   cold load (6 lists from a local server, cached into the box)  vs  sum of those references
//     (the server is this program run with --serve, in a process of its own; a large list is
//     built in chunks while it arrives, and its cache write may end after its records)
//   warm load (6 lists from the box)                              vs  the same sum
//     (each load the first of three and the best of three, each cold one from an empty box)
//   longest gap between ticks of a 5 ms timer during any full load (target < 50 ms)
//   resident memory with the catalogue loaded  vs  the size of the catalogue's JSON
//   title search over every item (target < 5 ms)  vs  lower-casing and searching each title
// Usage: bench_xtream_load [movies series channels] [--loads-only]

#include <cstdio>
#include <limits>
#include <malloc.h>
#include <optional>
#include <simdjson.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include "bench_util.h"
#include "catalogue/xtream_catalogue.h"
#include "gen/xtream_gen.h"
#include "models/search/title_search.h"
#include "repositories/content/content_repository.h"
#include "repositories/register_services.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"

using namespace Qt::StringLiterals;

namespace {

// The reference: simdjson's on-demand API visiting every member of every element (keys
// unescaped, texts unescaped, numbers parsed), which is the least any reader must do.
qint64 referenceNs(const QByteArray &json)
{
    QElapsedTimer timer;
    timer.start();
    simdjson::padded_string padded(json.constData(), size_t(json.size()));
    simdjson::ondemand::parser parser;
    auto document = parser.iterate(padded);
    size_t members = 0;
    for (auto element : document.get_array()) {
        for (auto field : element.get_object()) {
            std::string_view key = field.unescaped_key();
            members += key.size() > 0;
            auto value = field.value();
            switch (value.type()) {
            case simdjson::ondemand::json_type::string:
                members += std::string_view(value.get_string()).size() > 0;
                break;
            case simdjson::ondemand::json_type::number:
                members += value.get_double() > 0;
                break;
            default:
                break; // skipped by the iterator
            }
        }
    }
    const qint64 elapsed = timer.nsecsElapsed();
    if (members == 0)
        std::printf("(no members?)\n");
    return elapsed;
}

template<typename Fn>
qint64 bestOf(int runs, Fn fn)
{
    qint64 best = std::numeric_limits<qint64>::max();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        best = std::min(best, timer.nsecsElapsed());
    }
    return best;
}

// Serves the catalogue (`--serve movies series channels`): in a process of its own, so
// that the server's work and memory (its TLS set-up, its copies of the answers) count
// neither as a stall of the loop under test nor as the program's memory. Prints its port.
int serve(qsizetype movies, qsizetype series, qsizetype channels)
{
    const XtreamCatalogueText text = generateXtreamCatalogue(movies, series, channels);
    QHttpServer server;
    server.route(u"/player_api.php"_s, [&text](const QHttpServerRequest &request) {
        const QString action = QUrlQuery(request.url()).queryItemValue(u"action"_s);
        const QByteArray *body = action == u"get_vod_categories"      ? &text.movieCategories
                                 : action == u"get_series_categories" ? &text.seriesCategories
                                 : action == u"get_live_categories"   ? &text.channelCategories
                                 : action == u"get_vod_streams"       ? &text.movies
                                 : action == u"get_series"            ? &text.series
                                                                      : &text.channels;
        return QHttpServerResponse("application/json", *body);
    });
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    std::printf("%u\n", unsigned(port));
    std::fflush(stdout);
    if (port == 0)
        return 1;
    return QCoreApplication::exec(); // until the bench ends it
}

// The serving process, and its port once it listens (0 when it did not start).
quint16 startServer(QProcess &process, qsizetype movies, qsizetype series, qsizetype channels)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
                  {u"--serve"_s, QString::number(movies), QString::number(series),
                   QString::number(channels)});
    while (process.waitForReadyRead(60000)) {
        if (process.canReadLine())
            return quint16(process.readLine().trimmed().toUInt());
    }
    return 0;
}

struct Loaded
{
    QList<CategoryPtr> categories[3];
    QList<ContentPtr> movies;
    QList<ContentPtr> series;
    QList<ChannelPtr> channels;
    qsizetype count() const
    {
        return categories[0].size() + categories[1].size() + categories[2].size() + movies.size() +
               series.size() + channels.size();
    }
};

// The order in which the content state machine asks.
QCoro::Task<> loadAll(ContentRepository &repository, Loaded &out)
{
    out.categories[0] = co_await repository.getCategories(ContentsType::movie);
    out.categories[1] = co_await repository.getCategories(ContentsType::series);
    out.categories[2] = co_await repository.getCategories(ContentsType::channel);
    out.movies = co_await repository.getContents(ContentsType::movie);
    out.series = co_await repository.getContents(ContentsType::series);
    out.channels = co_await repository.getChannels();
}

// Runs a full load while a 5 ms timer ticks; returns the elapsed time and the longest gap.
std::pair<qint64, qint64> timedLoad(ContentRepository &repository, Loaded &out)
{
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    ticker.start();
    sinceTick.start();
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(loadAll(repository, out));
    const qint64 elapsed = timer.nsecsElapsed();
    longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
    return {elapsed, longestGap};
}

constexpr int kLoadRuns = 3;

// The times of several full loads of one kind.
struct LoadTimes
{
    qint64 first = -1;
    qint64 best = std::numeric_limits<qint64>::max();
    qint64 longestGap = 0;

    void add(std::pair<qint64, qint64> load)
    {
        if (first < 0)
            first = load.first;
        best = std::min(best, load.first);
        longestGap = std::max(longestGap, load.second);
    }

    void print(const char *what, qint64 reference, qsizetype records) const
    {
        std::printf(
            "%s first %6.1f ms, best of %d %6.1f ms   reference sum: %6.1f ms   ratio first "
            "%.2f, best %.2f (target ≤ 3); longest loop gap %.1f ms (target < 50)  [%lld "
            "records]\n",
            what, ms(first), kLoadRuns, ms(best), ms(reference), double(first) / double(reference),
            double(best) / double(reference), ms(longestGap), qlonglong(records));
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 4 && args[1] == u"--serve")
        return serve(args[2].toLongLong(), args[3].toLongLong(), args[4].toLongLong());
    const bool sized = args.size() > 3 && args[1].at(0).isDigit();
    const qsizetype movies = sized ? args[1].toLongLong() : 100000;
    const qsizetype series = sized ? args[2].toLongLong() : 20000;
    const qsizetype channels = sized ? args[3].toLongLong() : 30000;

    const qint64 baseKiB = residentKiB();
    const qint64 baseAnonKiB = residentKiB("RssAnon:");
    const qint64 baseFileKiB = residentKiB("RssFile:");
    auto text =
        std::make_unique<XtreamCatalogueText>(generateXtreamCatalogue(movies, series, channels));
    const qint64 jsonBytes = text->totalBytes();
    std::printf("catalogue: %lld movies (%.1f MB), %lld series (%.1f MB), %lld channels (%.1f MB); "
                "JSON %.1f MB in all\n",
                qlonglong(movies), text->movies.size() / 1e6, qlonglong(series),
                text->series.size() / 1e6, qlonglong(channels), text->channels.size() / 1e6,
                jsonBytes / 1e6);

    // ---- lists → records, against simdjson on the same bytes ----
    PersonalMarks marks;
    qint64 referenceSum = 0;
    const struct
    {
        const char *name;
        const QByteArray *json;
        int which;
    } lists[] = {{"movies", &text->movies, 0},
                 {"series", &text->series, 1},
                 {"channels", &text->channels, 2}};
    // --loads-only: skip the direct figures (for profiling the full loads alone).
    const bool loadsOnly = args.contains(u"--loads-only"_s);
    for (const auto &list : lists) {
        if (loadsOnly)
            break;
        const qint64 reference = bestOf(5, [&] { referenceNs(*list.json); });
        referenceSum += reference;
        qsizetype built = 0;
        const auto buildOn = [&](int shares) {
            return bestOf(5, [&] {
                if (list.which == 0)
                    built = XtreamCatalogue::buildContents(*list.json, ContentsType::movie, marks,
                                                           shares)
                                .items.size();
                else if (list.which == 1)
                    built = XtreamCatalogue::buildContents(*list.json, ContentsType::series, marks,
                                                           shares)
                                .items.size();
                else
                    built = XtreamCatalogue::buildChannels(*list.json, marks, shares).items.size();
            });
        };
        const qint64 ours = buildOn(1);
        std::printf("%-8s → records: %8.1f ms   simdjson on-demand: %7.1f ms   ratio %.2f (target "
                    "≤ 3)  [%lld records]\n",
                    list.name, ms(ours), ms(reference), double(ours) / double(reference),
                    qlonglong(built));
        // What a load does with a list of 1 MB or more on two cores or more.
        const int shares = ListLoader::sharesFor(list.json->size());
        const qint64 spread = buildOn(shares);
        std::printf("%-8s   on %d thread(s): %8.1f ms                              ratio %.2f  "
                    "[%lld records]\n",
                    list.name, shares, ms(spread), double(spread) / double(reference),
                    qlonglong(built));
    }

    // ---- full loads through the repository ----
    QTemporaryDir dir;
    ServiceLocator::instance().reset();
    QCoro::waitFor(setUpServices());
    auto &storage = service<StorageRepository>();
    storage.initBoxStore(dir.path());
    if (!storage.initCoreStorage() || !storage.initDataStroage(u"bench"_s)) {
        std::printf("cannot open boxes in %s\n", qPrintable(dir.path()));
        return 1;
    }
    // Storing the answer, as one call (in a load its disk write runs on a worker).
    {
        QTemporaryDir scratch;
        const QString path = scratch.filePath(u"raw"_s);
        const qint64 raw = bestOf(3, [&] {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(text->movies);
        });
        const qint64 boxed =
            bestOf(3, [&] { storage.saveBytesData(u"bench-movies"_s, text->movies); });
        storage.saveBytesData(u"bench-movies"_s, QByteArray());
        std::printf("box write of the movie list: %.1f ms   write() of the same bytes: %.1f ms\n",
                    ms(boxed), ms(raw));
    }

    QProcess server;
    const quint16 port = startServer(server, movies, series, channels);
    if (port == 0) {
        std::printf("the catalogue server did not start\n");
        return 1;
    }
    appGlobals().xtreamApiUrl =
        u"http://127.0.0.1:%1/player_api.php?username=u&password=p"_s.arg(port);

    // Several loads of each kind, as the references are best of several runs; the first is
    // printed too, since the program loads once per start. Each cold load starts from an
    // empty box and a new repository. The loop-gap target holds for every load.
    std::unique_ptr<ContentRepository> repository;
    Loaded loaded;
    LoadTimes coldTimes;
    qint64 cacheTail = 0;
    for (int run = 0; run < kLoadRuns; ++run) {
        loaded = Loaded();
        repository.reset();
        (void)storage.dataHive()->clear();
        repository = std::make_unique<ContentRepository>(storage, service<UtilRepository>());
        coldTimes.add(timedLoad(*repository, loaded));
        // The last large answer's cache write ends after its records are handed on.
        QElapsedTimer sinceRecords;
        sinceRecords.start();
        QCoro::waitFor(repository->loader().cacheWritten());
        cacheTail = std::max(cacheTail, sinceRecords.nsecsElapsed());
    }
    coldTimes.print("cold load (local server, cached into the box):", referenceSum, loaded.count());
    std::printf("  the last cache write ended at most %.1f ms after the records\n", ms(cacheTail));

    server.kill();
    server.waitForFinished();
    text.reset();
    malloc_trim(0);

    LoadTimes warmTimes;
    for (int run = 0; run < kLoadRuns; ++run) {
        loaded = Loaded();
        warmTimes.add(timedLoad(*repository, loaded));
    }
    warmTimes.print("warm load (from the box):                     ", referenceSum, loaded.count());

    // No malloc_trim here: the loader gives freed memory back itself a moment after the
    // last list, as in the program.
    QCoro::waitFor(repository->loader().memoryReturned());
    const qint64 loadedKiB = residentKiB();
    std::printf("resident with the catalogue loaded: %.1f MB (process start %.1f MB); "
                "catalogue JSON %.1f MB; ratio %.2f (target < 2.5)\n",
                loadedKiB / 1024.0, baseKiB / 1024.0, jsonBytes / 1048576.0,
                double(loadedKiB) * 1024.0 / double(jsonBytes));
    {
        const struct mallinfo2 heap = mallinfo2();
        std::printf(
            "  anonymous resident %.1f MB (process start %.1f MB); malloc holds %.1f MB in use, "
            "%.1f MB free\n",
            residentKiB("RssAnon:") / 1024.0, baseAnonKiB / 1024.0,
            double(heap.uordblks + heap.hblkhd) / 1048576.0, double(heap.fordblks) / 1048576.0);
        std::printf("  file pages resident %.1f MB (process start %.1f MB)\n",
                    residentKiB("RssFile:") / 1024.0, baseFileKiB / 1024.0);
    }

    // Search by title over every item: the index of the screens against the plain rule
    // (each title lower-cased and searched) over the same titles.
    QList<QString> titles;
    titles.reserve(loaded.movies.size() + loaded.series.size() + loaded.channels.size());
    for (const auto &m : loaded.movies)
        titles.append(m->title);
    for (const auto &s : loaded.series)
        titles.append(s->title);
    for (const auto &c : loaded.channels)
        titles.append(c->title);
    std::optional<TitleSearch> search;
    const qint64 built = bestOf(3, [&] { search.emplace(titles); });
    std::printf("title search over %lld items: index built in %.1f ms\n", qlonglong(titles.size()),
                ms(built));
    for (const QString &query : {u"a"_s, u"storm"_s, u"ÉDITION"_s, u"ᴴᴰ"_s, u"zzz"_s}) {
        qsizetype hits = 0;
        qsizetype plainHits = 0;
        const qint64 indexed = bestOf(5, [&] { hits = search->find(query).size(); });
        const qint64 plain = bestOf(3, [&] {
            const QString lowered = query.toLower();
            plainHits = 0;
            for (const QString &title : titles)
                plainHits += title.toLower().contains(lowered);
        });
        std::printf(
            "  \"%s\": %6.2f ms (target < 5)   toLower().contains() over every title: %7.2f ms"
            "   [%lld hits%s]\n",
            qPrintable(query), ms(indexed), ms(plain), qlonglong(hits),
            hits == plainHits ? "" : ", DIFFERENT from the plain rule");
    }

    repository.reset();
    ServiceLocator::instance().reset();
    return 0;
}
