#pragma once

// Contract: ListLoader brings one catalogue list (an Xtream list, or an M3U playlist's whole
// catalogue) from the playlist's cache or from the server, and turns it into records.
//
// - Which source serves is the caller's cache rule, asked once the list's own previous
//   answer has reached the cache (a load of the same list must not read half of it).
// - The records are built on workers while the caller's coroutine waits; a list of 1 MB or
//   more is built in two shares on two threads (sharesFor()).
// - A list that comes from the server is cut into chunks of about kChunkBytes while the rest
//   of it is still arriving, and each chunk is built as soon as it is cut; the chunks' records
//   are joined in order. Where a cut fell inside a text or a nested value, the whole is built
//   after the transfer instead. Either way the records, their order and the skipped elements
//   are those of one read.
// - The server's answer is cached as it came (CacheWriter), unless no element of it converts.
// - After a large load the heap's freed memory goes back to the system (FreedMemory).
// - `progress`, when set, hears the bytes of the list so far: as the answer arrives (on
//   this thread, as often as the network delivers; callers throttle), or once with the
//   size of the cached text.
//
// UI thread only; the loader must outlive the loads it has started (it belongs to a service
// of the run).

#include <functional>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "box_store/box.h"
#include "catalogue/cache_writer.h"
#include "catalogue/freed_memory.h"
#include "catalogue/m3u_parser.h"
#include "catalogue/xtream_catalogue.h"
#include "shared/net/http_client.h"

// What the cache holds for one request.
struct SavedData
{
    enum class Status {
        NoKey,  // the kind has no cache key
        Fetch,  // nothing usable cached (the refresh date has just been rewritten)
        Cached, // `data` (or `reader`) holds the cached value
        Broken, // a date or cached text that does not read: give up without a request
    };
    Status status = Status::NoKey;
    QString key;
    // Cached: for m3u the playlist text, for the other kinds the JSON text of the list
    // (decoded by the caller; a text that does not decode counts as Broken).
    QByteArray data;
    // Cached, when asked for lazily instead of `data`: reads that text on a worker (a
    // catalogue list of tens of MB is not read on the UI thread).
    BoxValueReader reader;
};

// How the last load of one list went, for tests and diagnostics.
struct ListReport
{
    bool ok = false; // records were built (possibly none)
    bool fromCache = false;
    qsizetype received = 0; // elements in the server's (or the cached) array
    qsizetype loaded = 0;   // records built
    qsizetype skippedCount = 0;
    QList<SkippedElement> skipped; // the first XtreamCatalogue::kMaxSkipReasons of them
    qsizetype builtChunks = 0;     // chunks built while the answer arrived; 0 when built whole
};

template<typename Ptr>
struct ListLoad
{
    QString key;    // the list's cache key
    QString action; // for the log
    QUrl url;       // where the server has it
    BoxStore *store = nullptr;
    Box *box = nullptr; // where its answer is cached (the playlist that asked)
    // The cache rule: asked once any write of this list's previous answer has ended.
    std::function<SavedData()> saved;
    // The records of a list's text, or of a chunk of it cut out as an array of its own, on
    // the given number of threads.
    std::function<BuiltList<Ptr>(const QByteArray &json, int shares)> build;
    // Bytes so far; `whole` once the answer is complete (or comes from the saved copy).
    std::function<void(qint64 bytes, bool whole)> progress;
};

template<typename Ptr>
struct LoadedList
{
    QList<Ptr> items;
    ListReport report;
};

struct M3uLoad
{
    QUrl url;
    Box *box = nullptr;
    SavedData saved; // the cache rule's answer, asked lazily
    M3uMarks marks;
    M3uTexts texts;
    std::function<void(qint64 bytes, bool whole)> progress; // as for ListLoad
    // The playlist's default headers ("#EXTM3U" user-agent, referrer), as its last read
    // gave them (M3uCatalogue::headers): its download sends them.
    QList<std::pair<QByteArray, QByteArray>> headers;
};

class ListLoader
{
public:
    // A list that arrives from the server is cut into chunks of about this size; a slow
    // line then hides nearly all of the building.
    static constexpr qsizetype kChunkBytes = 4 * 1024 * 1024;

    explicit ListLoader(HttpLimits limits);

    // Threads a catalogue text of `bytes` (a playlist, an Xtream list) is read on.
    static int sharesFor(qsizetype bytes);

    template<typename Ptr>
    QCoro::Task<LoadedList<Ptr>> load(ListLoad<Ptr> list);
    // The M3U catalogue from the cached text (a JSON string, decoded on the worker that
    // parses it) or from the server, which is then cached. Nothing on any failure.
    QCoro::Task<std::optional<M3uCatalogue>> loadM3u(M3uLoad playlist);

    // Ends when the cache holds the last large answer that was fetched.
    QCoro::Task<> cacheWritten() { return m_cache.written(); }
    // Ends when the heap's memory freed by the large loads so far is back with the system.
    QCoro::Task<> memoryReturned() { return m_freed.returned(); }

private:
    HttpClient m_http;
    FreedMemory m_freed;
    CacheWriter m_cache;
};

extern template QCoro::Task<LoadedList<CategoryPtr>> ListLoader::load(ListLoad<CategoryPtr>);
extern template QCoro::Task<LoadedList<ContentPtr>> ListLoader::load(ListLoad<ContentPtr>);
extern template QCoro::Task<LoadedList<ChannelPtr>> ListLoader::load(ListLoad<ChannelPtr>);
