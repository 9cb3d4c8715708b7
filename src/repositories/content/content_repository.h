#pragma once

// Contract: ContentRepository loads the catalogue of the active playlist and its guide.
// It owns its HTTP client and shares the storage and utility services of the locator,
// which outlive it. UI thread only; failures come back as empty results.
//
// Xtream lists are cached in the playlist's data box as the server's JSON text (kept as
// UTF-8, never as a UTF-16 copy) and served from there while the one shared refresh date
// of the core box is less than 24 hours old. That rule is decided here; bringing a list
// from the cache or the server and building its records is the catalogue's ListLoader.
// The repository must outlive the operations it has started (it is a service of the run).
//
// An M3U playlist's XMLTV guide is stored in a file of its own beside the playlist's data
// box (GuideFile) under the same 24-hour rule, measured from when the file was written.
// Downloads, reading and storing run off the UI thread's way (reading and writing on
// workers); getPrograms() answers from the mapped file while an M3U playlist is active.

#include <functional>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "catalogue/list_loader.h"
#include "catalogue/xmltv/guide_file.h"
#include "models/category/category_model.h"
#include "models/channel/channel_model.h"
#include "models/content/content_model.h"
#include "models/json/loose_json.h"
#include "models/program/program_model.h"
#include "shared/utils/enums.h"

class StorageRepository;
class UtilRepository;

// A channel's guide: the programmes in the server's order and the one running now
// (nullptr when none is).
struct ProgramGuide
{
    QList<ProgramPtr> programs;
    ProgramPtr current;
};

// What the last M3U guide load found, for tests and the playlist check tool.
struct M3uGuideReport
{
    qsizetype addresses = 0;  // guide addresses that gave a document
    qsizetype channels = 0;   // playlist channels with programmes
    qsizetype programmes = 0; // programmes kept
    bool fromStore = false;   // the stored guide was young enough; nothing was downloaded
    bool stored = false;      // a guide is there to answer getPrograms()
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

    // Hears how much of a catalogue list (kind m3u: the playlist) has come so far, in bytes,
    // on this thread and as often as the network delivers. One listener; an empty function
    // removes it. Loads already started keep the listener they began with.
    using ProgressListener =
        std::function<void(ContentsType kind, bool isCategories, qint64 bytes, bool whole)>;
    void setProgressListener(ProgressListener listener) { m_progress = std::move(listener); }

    SavedData getSavedData(ContentsType kind, bool isCategories);
    // Stores the downloaded playlist text of an M3U playlist (JSON-encoded, as UTF-8).
    void saveM3uText(const QByteArray &utf8);

    // The whole catalogue of an M3U playlist: the cached text while the shared refresh date
    // is fresh, otherwise the text at `url` (cached when not empty). Decoding the cache and
    // parsing run on a worker. An empty catalogue on any failure outside a single entry.
    QCoro::Task<M3uCatalogue> parseM3U(QString url);
    QCoro::Task<QList<CategoryPtr>> getCategories(ContentsType kind);
    QCoro::Task<QList<ContentPtr>> getContents(ContentsType kind);
    QCoro::Task<QList<ChannelPtr>> getChannels();
    // The server's detail object (not cached); an empty map on any failure.
    QCoro::Task<JsonMap> getDetails(ContentsType kind, QString id);
    // Nothing on any failure; with isOnlyReply only programmes with an archive are listed
    // (the current programme is chosen among all of them).
    QCoro::Task<std::optional<ProgramGuide>> getPrograms(QString streamId,
                                                         bool isOnlyReply = false);

    // The guide of the active M3U playlist for `channels`: the stored one while it is less
    // than 24 hours old and made from the same addresses; otherwise read from `urls` in
    // order, each fetched with the playlist's `headers`, and stored. Addresses that fail
    // are passed over; when all fail, a stored guide of any age is kept in use.
    QCoro::Task<M3uGuideReport> loadM3uGuide(QList<QByteArray> urls, StreamHeaders headers,
                                             QList<ChannelPtr> channels);
    const M3uGuideReport &lastM3uGuide() const { return m_guideReport; }
    // Deletes the stored guides of these playlists.
    void removeM3uGuides(const QStringList &playlistIds);
    // Where the guide of a playlist is stored; empty before the box store is set up.
    static QString m3uGuidePath(const StorageRepository &storage, const QString &playlistId);

    // The engine under the lists, for tests and tools that wait for its cache writes or
    // measure it.
    ListLoader &loader() { return m_loader; }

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
    template<typename Ptr>
    QCoro::Task<QList<Ptr>> loadList(ContentsType kind, bool isCategories, QString action,
                                     std::function<BuiltList<Ptr>(const QByteArray &, int)> build);
    // The cache rule without decoding the cached M3U text (that is left to a worker). With
    // `lazy` the cached text is left to `reader` and `data` stays empty.
    SavedData savedData(ContentsType kind, bool isCategories, bool lazy = false);
    QUrl actionUrl(const QString &action) const;
    // The active playlist's default headers as its last read gave them.
    QList<std::pair<QByteArray, QByteArray>> savedM3uHeaders() const;
    void saveM3uHeaders(const QList<std::pair<QByteArray, QByteArray>> &pairs);
    QDateTime now() const;
    QString currentGuidePath() const;
    QCoro::Task<GuideFilePtr> currentGuide();
    ProgramGuide programsOf(const GuideFile &guide, const QString &streamId,
                            bool isOnlyReply) const;
    PersonalMarks marksOf(ContentsType kind) const;

    HttpClient m_http; // details and guides
    StorageRepository &m_storage;
    UtilRepository &m_util;
    ListLoader m_loader;
    std::function<QDateTime()> m_now;
    ProgressListener m_progress;
    QHash<QString, ListReport> m_reports; // by cache key
    qsizetype m_guideSkipped = 0;
    QList<M3uSkipped> m_m3uSkipped;
    // The M3U guide in use and the file it maps; the catch-up of its channels by id.
    GuideFilePtr m_guide;
    QString m_guidePath;
    QHash<QString, CatchUp> m_catchUps;
    quint64 m_guideGeneration = 0;
    M3uGuideReport m_guideReport;
};
