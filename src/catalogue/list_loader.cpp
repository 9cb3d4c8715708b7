#include "catalogue/list_loader.h"

#include <type_traits>
#include <utility>
#include <vector>

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "catalogue/xtream_json.h"
#include "shared/net/redact.h"

ListLoader::ListLoader(HttpLimits limits)
    : m_http(limits)
    , m_cache([this] { m_freed.returnSoon(); })
{}

int ListLoader::sharesFor(qsizetype bytes)
{
    // A thread of its own costs more than it saves on a small text.
    if (bytes < 1024 * 1024)
        return 1;
    // At most two: measured on two cores only (bench_m3u_parse, bench_xtream_load), where
    // two shares take about two thirds of the time of one, or less.
    return qBound(1, QThread::idealThreadCount(), 2);
}

template<typename Ptr>
QCoro::Task<LoadedList<Ptr>> ListLoader::load(ListLoad<Ptr> list)
{
    // Chunks are joined for record lists; a category list is small.
    constexpr bool kChunked = !std::is_same_v<Ptr, CategoryPtr>;
    // This list's last answer may still be on its way to the cache.
    if (m_cache.writing(list.key))
        co_await m_cache.written();
    const SavedData saved = list.saved();
    LoadedList<Ptr> loaded;
    const auto finish = [&](BuiltList<Ptr> &built, bool fromCache) {
        loaded.report.ok = true;
        loaded.report.fromCache = fromCache;
        loaded.report.received = built.received;
        loaded.report.loaded = built.items.size();
        loaded.report.skippedCount = built.skippedCount;
        loaded.report.skipped = built.skipped;
        if (built.skippedCount > 0)
            qWarning("%s: %lld elements left out, the first because: %s", qPrintable(list.action),
                     qlonglong(built.skippedCount), qPrintable(built.skipped.value(0).reason));
        loaded.items = std::move(built.items);
    };
    if (saved.status == SavedData::Status::NoKey || saved.status == SavedData::Status::Broken)
        co_return loaded;

    if (saved.status == SavedData::Status::Cached) {
        if (list.progress)
            list.progress(qint64(saved.reader.size()), true);
        // Made apart from the co_await, like the tasks below (GCC 12 would destroy the
        // lambda's captures twice).
        auto decoding = QtConcurrent::run([build = list.build, reader = saved.reader] {
            return build(reader.read(), sharesFor(reader.size()));
        });
        BuiltList<Ptr> built = co_await std::move(decoding);
        if (saved.reader.size() >= CacheWriter::kLargeBytes)
            m_freed.returnSoon(); // the text and the readers' buffers are gone by now
        if (!built.ok) {
            qWarning("cached %s does not decode: %s", qPrintable(saved.key),
                     qPrintable(built.error));
            co_return loaded;
        }
        // A cached list that gives no record at all is asked for again.
        if (!built.items.isEmpty()) {
            finish(built, true);
            co_return loaded;
        }
    }

    HttpRequest request;
    request.url = list.url;
    // Chunks are built on workers as they arrive. Each worker has its own copy of its chunk:
    // the body may still move as it grows.
    XtreamCatalogue::ListCutter cutter(kChunkBytes);
    std::vector<QFuture<BuiltList<Ptr>>> chunks;
    const auto startChunk = [&chunks, build = list.build](QByteArray chunk) {
        chunks.push_back(
            QtConcurrent::run([build, chunk = std::move(chunk)] { return build(chunk, 1); }));
    };
    if constexpr (kChunked) {
        request.onBody = [&cutter, &startChunk, &list](const QByteArray &soFar) {
            if (list.progress)
                list.progress(soFar.size(), false);
            for (QByteArray &chunk : cutter.take(soFar))
                startChunk(std::move(chunk));
        };
    } else if (list.progress) {
        request.onBody = [&list](const QByteArray &soFar) { list.progress(soFar.size(), false); };
    }
    auto response = co_await m_http.send(std::move(request));
    if (!response) {
        qWarning("%s failed: %s", qPrintable(redactUrl(list.url)),
                 qPrintable(response.error().message));
        co_return loaded;
    }
    QByteArray body = std::move(response->body);
    if (list.progress)
        list.progress(body.size(), true);
    // The last chunk is built while the previous list's cache write may still be going on.
    bool chunked = false;
    if constexpr (kChunked) {
        if (std::optional<QByteArray> rest = cutter.rest(body)) {
            startChunk(std::move(*rest));
            chunked = true;
        }
    }
    // The server's own text is what is cached: it is the array, already valid JSON. A large
    // one reaches the disk on a second worker while the first builds the records.
    CacheWriter::Entry caching = m_cache.begin(list.store, list.box, saved.key, body);
    BuiltList<Ptr> built;
    if constexpr (kChunked) {
        if (chunked) {
            std::vector<BuiltList<Ptr>> lists;
            lists.reserve(chunks.size());
            for (QFuture<BuiltList<Ptr>> &chunk : chunks) {
                // co_await gives a copy that shares the records with the future's own, and
                // joining shared lists would copy every record pointer: the result is taken
                // out of the future instead.
                (void)co_await chunk;
                lists.push_back(chunk.takeResult());
            }
            // A cut inside a text or a nested value: the whole is built after all.
            if (auto whole = XtreamCatalogue::joinChunks(std::move(lists))) {
                built = std::move(*whole);
                loaded.report.builtChunks = qsizetype(chunks.size());
            }
        }
    }
    if (loaded.report.builtChunks == 0)
        built = co_await QtConcurrent::run(list.build, body, sharesFor(body.size()));
    // An array of which no element converts is not kept, or it would stand for a day.
    const bool keep = built.ok && !built.items.isEmpty();
    const bool large = body.size() >= CacheWriter::kLargeBytes;
    co_await m_cache.end(std::move(caching), keep, std::exchange(body, QByteArray()));
    if (large)
        m_freed.returnSoon();
    if (!built.ok) {
        qWarning("%s: %s", qPrintable(redactUrl(list.url)), qPrintable(built.error));
        co_return loaded;
    }
    finish(built, false);
    co_return loaded;
}

template QCoro::Task<LoadedList<CategoryPtr>> ListLoader::load(ListLoad<CategoryPtr>);
template QCoro::Task<LoadedList<ContentPtr>> ListLoader::load(ListLoad<ContentPtr>);
template QCoro::Task<LoadedList<ChannelPtr>> ListLoader::load(ListLoad<ChannelPtr>);

QCoro::Task<std::optional<M3uCatalogue>> ListLoader::loadM3u(M3uLoad playlist)
{
    const SavedData &saved = playlist.saved;
    if (saved.status == SavedData::Status::Broken)
        co_return std::nullopt;
    const bool cached = saved.status == SavedData::Status::Cached;
    QByteArray text;
    std::optional<QCoro::Task<>> storing; // the cache write, alongside the parse
    if (cached && playlist.progress)
        playlist.progress(qint64(saved.reader.size()), true);
    if (!cached) {
        HttpRequest request;
        request.url = playlist.url;
        request.ownHeaders = playlist.headers;
        if (playlist.progress)
            request.onBody = [&playlist](const QByteArray &soFar) {
                playlist.progress(soFar.size(), false);
            };
        auto response = co_await m_http.send(std::move(request));
        if (!response) {
            qWarning("playlist %s failed: %s", qPrintable(redactUrl(playlist.url)),
                     qPrintable(response.error().message));
            co_return std::nullopt;
        }
        text = std::move(response->body);
        if (playlist.progress)
            playlist.progress(text.size(), true);
        if (!text.isEmpty() && playlist.box)
            storing.emplace(CacheWriter::storeAsJsonString(playlist.box, saved.key, text));
    }

    const qsizetype size = cached ? qsizetype(saved.reader.size()) : text.size();
    // The cached text (a hundred MB for half a million entries) is read, checked and decoded
    // on the worker too.
    auto parsing = QtConcurrent::run(
        [](QByteArray text, BoxValueReader reader, M3uMarks marks, M3uTexts texts,
           int shares) -> std::optional<M3uCatalogue> {
            if (text.isEmpty() && reader.size() > 0) {
                auto decoded = XtreamJson::decodeString(reader.read());
                if (!decoded)
                    return std::nullopt;
                text = std::move(*decoded);
            }
            return parseM3u(std::move(text), std::move(marks), std::move(texts), shares);
        },
        std::move(text), cached ? saved.reader : BoxValueReader(), std::move(playlist.marks),
        std::move(playlist.texts), sharesFor(size));
    std::optional<M3uCatalogue> catalogue = co_await std::move(parsing);
    if (storing)
        co_await std::move(*storing);
    if (size >= CacheWriter::kLargeBytes)
        m_freed.returnSoon();
    if (!catalogue)
        qWarning("the cached playlist does not decode");
    co_return catalogue;
}
