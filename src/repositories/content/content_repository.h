#pragma once

// Contract: ContentRepository loads the catalogue of the active playlist and its guide.
// It owns its HTTP client and shares the storage and utility services of the locator,
// which outlive it. UI thread only; failures come back as empty results.
//
// Xtream lists are cached in the playlist's data box as the server's JSON text (kept as
// UTF-8, never as a UTF-16 copy) and served from there while the one shared refresh date
// of the core box is less than 24 hours old. Decoding a list into records runs on a worker
// thread while the caller's coroutine waits; the records reach the caller on the UI thread.
// The repository must outlive the operations it has started (it is a service of the run).

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include "box_store/box.h"
#include "models/category/category_model.h"
#include "models/channel/channel_model.h"
#include "models/content/content_model.h"
#include "models/json/loose_json.h"
#include "models/program/program_model.h"
#include "repositories/content/m3u_parser.h"
#include "repositories/content/xtream_catalogue.h"
#include "shared/net/http_client.h"
#include "shared/utils/enums.h"

class StorageRepository;
class UtilRepository;

// What the cache holds for one request.
struct SavedData
{
    enum class Status {
        NoKey,  // the kind has no cache key
        Fetch,  // nothing usable cached (the refresh date has just been rewritten)
        Cached, // `data` holds the cached value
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
    bool ok = false;         // records were built (possibly none)
    bool fromCache = false;
    qsizetype received = 0;  // elements in the server's (or the cached) array
    qsizetype loaded = 0;    // records built
    qsizetype skippedCount = 0;
    QList<SkippedElement> skipped; // the first XtreamCatalogue::kMaxSkipReasons of them
    qsizetype builtPieces = 0; // pieces built while the answer arrived; 0 when built whole
};

// A channel's guide: the programmes in the server's order and the one running now
// (nullptr when none is).
struct ProgramGuide
{
    QList<ProgramPtr> programs;
    ProgramPtr current;
};

class ContentRepository
{
public:
    ContentRepository();
    ContentRepository(StorageRepository &storage, UtilRepository &util,
                      HttpLimits limits = catalogueLimits());

    // Catalogue lists of large providers run to tens of MB.
    static HttpLimits catalogueLimits();

    StorageRepository &storage() const { return m_storage; }
    UtilRepository &util() const { return m_util; }

    // "Now" for the cache date and the guide; the system clock unless a test sets one.
    void setClock(std::function<QDateTime()> now);

    SavedData getSavedData(ContentsType kind, bool isCategories);
    // Stores the downloaded playlist text of an M3U playlist (JSON-encoded, as UTF-8).
    void saveM3uText(const QByteArray &utf8);

    // The whole catalogue of an M3U playlist: the cached text while the shared refresh date
    // is fresh, otherwise the text at `url` (cached when not empty). Decoding the cache and
    // parsing run on a worker. An empty catalogue on any failure outside a single entry.
    QCoro::Task<M3uCatalogue> parseM3U(QString url);
    // Threads a catalogue text of `bytes` (a playlist, an Xtream list) is read on.
    static int piecesFor(qsizetype bytes);

    QCoro::Task<QList<CategoryPtr>> getCategories(ContentsType kind);
    QCoro::Task<QList<ContentPtr>> getContents(ContentsType kind);
    QCoro::Task<QList<ChannelPtr>> getChannels();
    // The server's detail object (not cached); an empty map on any failure.
    QCoro::Task<JsonMap> getDetails(ContentsType kind, QString id);
    // Nothing on any failure; with isOnlyReply only programmes with an archive are listed
    // (the current programme is chosen among all of them).
    QCoro::Task<std::optional<ProgramGuide>> getPrograms(QString streamId, bool isOnlyReply = false);

    // Ends when the cache holds the last large answer that was fetched: its disk write goes
    // on after its records are handed on. Loads wait for it themselves (a load of the same
    // list before it reads the cache, one of a small answer before it writes there); a
    // large answer's write is queued behind it, its records not.
    QCoro::Task<> cacheWritten();
    // Ends when the heap's memory freed by the large loads so far is back with the system.
    // That happens a moment after the last of them, not after each: a catalogue's lists
    // come one after another, and each would fault in again the memory given back before it.
    QCoro::Task<> memoryReturned();

    // The last load of a list of `kind` (isCategories chooses its category list).
    ListReport lastReport(ContentsType kind, bool isCategories) const;
    // Entries of the last M3U parse that were left out, with their reasons.
    const QList<M3uSkipped> &lastM3uSkipped() const { return m_m3uSkipped; }
    // Listings of the last guide that were left out for not converting.
    qsizetype lastGuideSkipped() const { return m_guideSkipped; }

    // A server's wall-clock text "yyyy-MM-dd HH:mm:ss" read as local time, in whole
    // seconds since the epoch; nothing when it does not parse.
    static std::optional<qint64> wallClockSeconds(const QString &text);

private:
    // `build(json, pieces)` makes the records of a list's text, or of a piece of it cut out
    // as an array of its own, on `pieces` threads.
    template<typename Ptr, typename Build>
    QCoro::Task<QList<Ptr>> loadList(ContentsType kind, bool isCategories, QString action,
                                     Build build);
    // The cache rule without decoding the cached M3U text (that is left to a worker). With
    // `lazy` the cached text is left to `reader` and `data` stays empty.
    SavedData savedData(ContentsType kind, bool isCategories, bool lazy = false);
    QUrl actionUrl(const QString &action) const;
    QDateTime now() const;
    PersonalMarks marksOf(ContentsType kind) const;
    void returnMemorySoon();
    bool cacheWritePending() const;
    // Makes the write of `key` the last one, which cacheWritten() waits for; finish the
    // returned promise when it has ended.
    std::shared_ptr<QPromise<void>> beginCacheWrite(const QString &key);

    HttpClient m_http;
    StorageRepository &m_storage;
    UtilRepository &m_util;
    std::function<QDateTime()> m_now;
    QHash<QString, ListReport> m_reports; // by cache key
    QFuture<void> m_cacheWrite;           // the disk write of the last large answer
    QStringList m_cacheWriteKeys;         // the cache keys of the writes not ended yet
    std::unique_ptr<QTimer> m_returnMemory;
    std::shared_ptr<QPromise<void>> m_memoryReturning; // while the timer runs
    QFuture<void> m_memoryReturned;
    qsizetype m_guideSkipped = 0;
    QList<M3uSkipped> m_m3uSkipped;
};
