#include "repositories/content/content_repository.h"

#include <type_traits>
#include <vector>

#include <QPromise>
#include <QThread>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "repositories/content/m3u_marks.h"
#include "repositories/content/xtream_json.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"
#include "shared/net/redact.h"
#include "shared/utils/memory_pools.h"

using namespace Qt::StringLiterals;

namespace {

const QString kDateFormat = u"yyyy-MM-dd HH"_s;
constexpr qint64 kFreshHours = 24;

// Details and guides are small; a list-sized answer there is not what was asked for.
HttpLimits smallAnswerLimits()
{
    HttpLimits limits;
    limits.inactivityMs = 20'000;
    limits.deadlineMs = 60'000;
    limits.maxBytes = 16 * 1024 * 1024;
    return limits;
}

QString cacheKey(ContentsType kind, bool isCategories)
{
    switch (kind) {
    case ContentsType::movie:
        return isCategories ? StoreKeys::kSavedMovieCategories : StoreKeys::kSavedMovies;
    case ContentsType::series:
        return isCategories ? StoreKeys::kSavedSeriesCategories : StoreKeys::kSavedSeries;
    case ContentsType::channel:
        return isCategories ? StoreKeys::kSavedChannelCategories : StoreKeys::kSavedChannels;
    case ContentsType::m3u:
        return StoreKeys::kSavedM3uData;
    default:
        return {};
    }
}

CategoryPtr pseudoCategory(const QString &id, const QString &textKey, const QString &fallback)
{
    auto category = std::make_shared<CategoryModel>();
    category->id = id;
    category->title = UtilRepository::getText(textKey, fallback);
    return category;
}

QString encoded(const QString &text)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(text));
}

// How long after the last large load the heap's freed memory goes back to the system.
constexpr int kReturnMemoryDelayMs = 200;

// An answer's write to the box, with the disk write on a worker: tens of MB take the kernel
// tens of ms to take in, which the UI thread would otherwise spend waiting. Started before
// the answer's records are built, both run at once; end() keeps it or drops it once the
// records tell whether the answer is worth it.
class CacheWrite
{
public:
    CacheWrite() = default;
    CacheWrite(Box *box, const QString &key, const QByteArray &utf8)
        : m_box(box)
        , m_key(key)
        , m_write(box->startPutBytes(key, utf8))
        , m_running(QtConcurrent::run([write = m_write] { write->run(); }))
    {
    }

    QCoro::Task<> end(bool keep)
    {
        if (!keep) {
            // Too late only when another change of the box applied it meanwhile.
            if (!m_box->abandonPutBytes(m_write))
                (void)m_box->remove(m_key);
            co_return;
        }
        co_await m_running;
        if (const VoidResult done = m_box->finishPutBytes(m_write); !done)
            qWarning("%s not cached: %s", qPrintable(m_key), qPrintable(done.error().message));
    }

private:
    Box *m_box = nullptr;
    QString m_key;
    std::shared_ptr<BoxPendingWrite> m_write;
    QFuture<void> m_running;
};

// After a large answer's records were handed on: its cache write ends, then `written`
// runs and `done` is finished.
QCoro::Task<> endCacheWrite(CacheWrite write, bool keep, std::shared_ptr<QPromise<void>> done,
                            std::function<void()> written)
{
    co_await write.end(keep);
    write = CacheWrite();
    written();
    done->finish();
}

// Stores an answer in the box, the disk write on a worker.
QCoro::Task<> storeBytes(Box *box, QString key, QByteArray utf8)
{
    CacheWrite write(box, key, utf8);
    utf8 = QByteArray(); // the write holds what it needs
    co_await write.end(true);
}

// A large answer's cache write that starts once `before` (the write under way) has ended;
// then `written` runs and `done` is finished. The box is found again by its name then.
QCoro::Task<> queuedCacheWrite(QFuture<void> before, BoxStore *store, QString boxName, QString key,
                               QByteArray utf8, std::shared_ptr<QPromise<void>> done,
                               std::function<void()> written)
{
    co_await before;
    if (Box *box = store->find(boxName))
        co_await storeBytes(box, key, std::exchange(utf8, QByteArray()));
    written();
    done->finish();
}

// The playlist's text is cached as one JSON string. Encoding a playlist of a hundred MB
// takes a while: on a worker, alongside the parse, and so is the write.
QCoro::Task<> storeM3uText(Box *box, QByteArray text)
{
    auto encoding = QtConcurrent::run(XtreamJson::encodeString, QByteArrayView(text));
    QByteArray encoded = co_await std::move(encoding);
    text = QByteArray();
    co_await storeBytes(box, StoreKeys::kSavedM3uData, std::move(encoded));
}

// Below this an answer is built first and written after, as one short step.
constexpr qsizetype kConcurrentCacheBytes = 1024 * 1024;

// A list that arrives from the server is built in pieces of about this size while the rest
// of it is still on its way; a slow line then hides nearly all of the building.
constexpr qsizetype kArrivingPieceBytes = 4 * 1024 * 1024;

} // namespace

ContentRepository::ContentRepository()
    : ContentRepository(service<StorageRepository>(), service<UtilRepository>())
{
}

ContentRepository::ContentRepository(StorageRepository &storage, UtilRepository &util,
                                     HttpLimits limits)
    : m_http(limits)
    , m_storage(storage)
    , m_util(util)
{
}

HttpLimits ContentRepository::catalogueLimits()
{
    HttpLimits limits;
    limits.inactivityMs = 30'000;
    // A 100k-movie list is some 35 MB; give a slow line minutes, not forever.
    limits.deadlineMs = 600'000;
    limits.maxBytes = qint64(256) * 1024 * 1024;
    return limits;
}

void ContentRepository::setClock(std::function<QDateTime()> now)
{
    m_now = std::move(now);
}

QDateTime ContentRepository::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTime();
}

QUrl ContentRepository::actionUrl(const QString &action) const
{
    return QUrl(appGlobals().xtreamApiUrl + u"&action="_s + action, QUrl::StrictMode);
}

// ---- the cache rule --------------------------------------------------------------------

SavedData ContentRepository::savedData(ContentsType kind, bool isCategories, bool lazy)
{
    SavedData saved;
    saved.key = cacheKey(kind, isCategories);
    if (saved.key.isEmpty())
        return saved;

    const QString date = m_storage.getCoreData(StoreKeys::kSavedContentUpdateDate);
    const BoxValueReader cached = m_storage.getBytesReader(saved.key);
    const QDateTime current = now();
    const auto refresh = [&] {
        m_storage.saveCoreData(StoreKeys::kSavedContentUpdateDate, current.toString(kDateFormat));
        saved.status = SavedData::Status::Fetch;
        return saved;
    };
    if (date.isEmpty())
        return refresh();
    const QDateTime stamp = QDateTime::fromString(date, kDateFormat);
    if (!stamp.isValid()) {
        saved.status = SavedData::Status::Broken;
        return saved;
    }
    const qint64 hours = stamp.secsTo(current) / 3600; // rounded towards zero
    if (hours >= kFreshHours || cached.size() == 0)
        return refresh();

    if (lazy)
        saved.reader = cached;
    else
        saved.data = cached.read();
    saved.status = SavedData::Status::Cached;
    return saved;
}

SavedData ContentRepository::getSavedData(ContentsType kind, bool isCategories)
{
    SavedData saved = savedData(kind, isCategories);
    if (kind == ContentsType::m3u && saved.status == SavedData::Status::Cached) {
        auto text = XtreamJson::decodeString(saved.data);
        saved.data = text ? std::move(*text) : QByteArray();
        if (!text)
            saved.status = SavedData::Status::Broken;
    }
    return saved;
}

void ContentRepository::saveM3uText(const QByteArray &utf8)
{
    m_storage.saveBytesData(StoreKeys::kSavedM3uData, XtreamJson::encodeString(utf8));
}

// ---- fetch-through -----------------------------------------------------------------------

PersonalMarks ContentRepository::marksOf(ContentsType kind) const
{
    PersonalMarks marks;
    marks.liked = XtreamCatalogue::markSet(m_storage.getFavoriteContents(kind));
    marks.watched = XtreamCatalogue::markSet(m_storage.getWatchedContents(kind));
    if (kind == ContentsType::movie)
        marks.continueWatching =
            StorageRepository::splitList(m_storage.getStringData(StoreKeys::kContinueWatchMovies));
    return marks;
}

template<typename Ptr, typename Build>
QCoro::Task<QList<Ptr>> ContentRepository::loadList(ContentsType kind, bool isCategories,
                                                    QString action, Build build)
{
    // This list's last answer may still be on its way to the cache.
    if (m_cacheWriteKeys.contains(cacheKey(kind, isCategories)))
        co_await cacheWritten();
    const SavedData saved = savedData(kind, isCategories, true);
    // The box of the playlist that asked: another one may be active when the answer is in.
    Box *const box = m_storage.dataHive();
    ListReport report;
    const auto finish = [&](const BuiltList<Ptr> &built, bool fromCache) {
        report.ok = true;
        report.fromCache = fromCache;
        report.received = built.received;
        report.loaded = built.items.size();
        report.skippedCount = built.skippedCount;
        report.skipped = built.skipped;
        m_reports.insert(saved.key, report);
        if (built.skippedCount > 0)
            qWarning("%s: %lld elements left out, the first because: %s", qPrintable(action),
                     qlonglong(built.skippedCount), qPrintable(built.skipped.value(0).reason));
    };
    m_reports.insert(saved.key, report);
    if (saved.status == SavedData::Status::NoKey || saved.status == SavedData::Status::Broken)
        co_return {};

    if (saved.status == SavedData::Status::Cached) {
        // Made apart from the co_await, like the tasks below (GCC 12 would destroy the
        // lambda's captures twice).
        auto decoding = QtConcurrent::run([build, reader = saved.reader] {
            return build(reader.read(), piecesFor(reader.size()));
        });
        BuiltList<Ptr> built = co_await std::move(decoding);
        if (saved.reader.size() >= kConcurrentCacheBytes)
            returnMemorySoon(); // the text and the parser's buffers are gone by now
        if (!built.ok) {
            qWarning("cached %s does not decode: %s", qPrintable(saved.key), qPrintable(built.error));
            co_return {};
        }
        // A cached list that gives no record at all is asked for again.
        if (!built.items.isEmpty()) {
            finish(built, true);
            co_return built.items;
        }
    }

    const QUrl url = actionUrl(action);
    HttpRequest request;
    request.url = url;
    // Pieces of a record list are built on workers as they arrive. Each worker has its own
    // copy of its piece: the body may still move as it grows.
    XtreamCatalogue::ListCutter cutter(kArrivingPieceBytes);
    std::vector<QFuture<BuiltList<Ptr>>> pieces;
    const auto startPiece = [&pieces, build](QByteArray piece) {
        pieces.push_back(QtConcurrent::run([build, piece = std::move(piece)] { return build(piece, 1); }));
    };
    if constexpr (!std::is_same_v<Ptr, CategoryPtr>) {
        request.onBody = [&cutter, &startPiece](const QByteArray &soFar) {
            for (QByteArray &piece : cutter.take(soFar))
                startPiece(std::move(piece));
        };
    }
    auto response = co_await m_http.send(std::move(request));
    if (!response) {
        qWarning("%s failed: %s", qPrintable(redactUrl(url)), qPrintable(response.error().message));
        co_return {};
    }
    QByteArray body = std::move(response->body);
    // The last piece is built while the previous list's cache write may still be going on.
    bool inPieces = false;
    if constexpr (!std::is_same_v<Ptr, CategoryPtr>) {
        if (std::optional<QByteArray> rest = cutter.rest(body)) {
            startPiece(std::move(*rest));
            inPieces = true;
        }
    }
    // The server's own text is what is cached: it is the array, already valid JSON. A
    // large one reaches the disk on a second worker while the first builds the records.
    // The box takes one large answer at a time: while another list's is still going in,
    // the records do not wait for it, and this answer's write is queued behind it.
    const bool large = box && body.size() >= kConcurrentCacheBytes;
    std::optional<CacheWrite> write;
    std::shared_ptr<QPromise<void>> writeDone;
    if (large && !cacheWritePending()) {
        write.emplace(box, saved.key, body);
        writeDone = beginCacheWrite(saved.key);
    }
    BuiltList<Ptr> built;
    if constexpr (!std::is_same_v<Ptr, CategoryPtr>) {
        if (inPieces) {
            std::vector<BuiltList<Ptr>> lists;
            lists.reserve(pieces.size());
            for (QFuture<BuiltList<Ptr>> &piece : pieces) {
                // co_await gives a copy that shares the records with the future's own, and
                // joining shared lists would copy every record pointer: the result is taken
                // out of the future instead.
                (void)co_await piece;
                lists.push_back(piece.takeResult());
            }
            // A cut inside a text or a nested value: the whole is built after all.
            if (auto whole = XtreamCatalogue::joinPieces(std::move(lists))) {
                built = std::move(*whole);
                report.builtPieces = qsizetype(pieces.size());
            }
        }
    }
    if (report.builtPieces == 0)
        built = co_await QtConcurrent::run(build, body, piecesFor(body.size()));
    // An array of which no element converts is not kept, or it would stand for a day.
    const bool keep = built.ok && !built.items.isEmpty();
    // The records need not wait for the disk: the write ends after they are handed on,
    // and the next load (or cacheWritten()) waits for it.
    const auto writeEnded = [this, key = saved.key] {
        m_cacheWriteKeys.removeOne(key);
        returnMemorySoon();
    };
    if (write) {
        body = QByteArray();
        endCacheWrite(std::move(*write), keep, writeDone, writeEnded);
    } else if (keep && large) {
        // Taken before beginCacheWrite() makes this write the last one.
        const QFuture<void> before = m_cacheWrite;
        queuedCacheWrite(before, m_storage.boxStore(), box->name(), saved.key,
                         std::exchange(body, QByteArray()), beginCacheWrite(saved.key), writeEnded);
    } else if (keep && box) {
        co_await cacheWritten();
        co_await storeBytes(box, saved.key, body);
    }
    if (!write && body.size() >= kConcurrentCacheBytes) {
        body = QByteArray();
        returnMemorySoon();
    }
    if (!built.ok) {
        qWarning("%s: %s", qPrintable(redactUrl(url)), qPrintable(built.error));
        co_return {};
    }
    finish(built, false);
    co_return built.items;
}

bool ContentRepository::cacheWritePending() const
{
    return m_cacheWrite.isValid() && !m_cacheWrite.isFinished();
}

std::shared_ptr<QPromise<void>> ContentRepository::beginCacheWrite(const QString &key)
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    m_cacheWrite = done->future();
    m_cacheWriteKeys.append(key);
    return done;
}

QCoro::Task<> ContentRepository::cacheWritten()
{
    if (cacheWritePending())
        co_await QFuture<void>(m_cacheWrite);
}

void ContentRepository::returnMemorySoon()
{
    if (!m_returnMemory) {
        m_returnMemory = std::make_unique<QTimer>();
        m_returnMemory->setSingleShot(true);
        QObject::connect(m_returnMemory.get(), &QTimer::timeout, [this] {
            (void)QtConcurrent::run([done = std::exchange(m_memoryReturning, nullptr)] {
                returnFreedMemory();
                done->finish();
            });
        });
    }
    if (!m_memoryReturning) {
        m_memoryReturning = std::make_shared<QPromise<void>>();
        m_memoryReturning->start();
        m_memoryReturned = m_memoryReturning->future();
    }
    m_returnMemory->start(kReturnMemoryDelayMs);
}

QCoro::Task<> ContentRepository::memoryReturned()
{
    QFuture<void> pending = m_memoryReturned;
    if (pending.isValid() && !pending.isFinished())
        co_await pending;
}

QCoro::Task<QList<CategoryPtr>> ContentRepository::getCategories(ContentsType kind)
{
    QString action;
    switch (kind) {
    case ContentsType::movie:
        action = u"get_vod_categories"_s;
        break;
    case ContentsType::series:
        action = u"get_series_categories"_s;
        break;
    case ContentsType::channel:
        action = u"get_live_categories"_s;
        break;
    default:
        co_return {};
    }
    auto load = loadList<CategoryPtr>(kind, true, action, [](const QByteArray &json, int) {
        return XtreamCatalogue::buildCategories(json);
    });
    QList<CategoryPtr> categories = co_await std::move(load);
    if (categories.isEmpty())
        co_return categories;

    QList<CategoryPtr> pseudo;
    if (kind == ContentsType::movie)
        pseudo.append(pseudoCategory(u"continue-watching"_s, u"continue_watching"_s,
                                     u"Continue Watching"_s));
    else
        pseudo.append(pseudoCategory(u"recent"_s, u"recently_viewed"_s, u"Recently Viewed"_s));
    pseudo.append(pseudoCategory(u"favorites"_s, u"favorites"_s, u"Favorites"_s));
    if (kind != ContentsType::channel)
        pseudo.append(pseudoCategory(u"all"_s, u"all"_s, u"ALL"_s));
    co_return pseudo + categories;
}

QCoro::Task<QList<ContentPtr>> ContentRepository::getContents(ContentsType kind)
{
    if (kind != ContentsType::movie && kind != ContentsType::series)
        co_return {};
    // The task is made apart from the co_await: GCC 12 destroys a temporary argument with
    // captures twice when it is built inside a co_await expression.
    auto load = loadList<ContentPtr>(
        kind, false, kind == ContentsType::movie ? u"get_vod_streams"_s : u"get_series"_s,
        [kind, marks = marksOf(kind)](const QByteArray &json, int pieces) {
            return XtreamCatalogue::buildContents(json, kind, marks, pieces);
        });
    co_return co_await std::move(load);
}

QCoro::Task<QList<ChannelPtr>> ContentRepository::getChannels()
{
    auto load = loadList<ChannelPtr>(ContentsType::channel, false, u"get_live_streams"_s,
                                     [marks = marksOf(ContentsType::channel)](
                                         const QByteArray &json, int pieces) {
                                         return XtreamCatalogue::buildChannels(json, marks,
                                                                               pieces);
                                     });
    co_return co_await std::move(load);
}

ListReport ContentRepository::lastReport(ContentsType kind, bool isCategories) const
{
    return m_reports.value(cacheKey(kind, isCategories));
}

// ---- details -------------------------------------------------------------------------------

QCoro::Task<JsonMap> ContentRepository::getDetails(ContentsType kind, QString id)
{
    const QString action = kind == ContentsType::movie
                               ? u"get_vod_info&vod_id="_s + encoded(id)
                               : u"get_series_info&series_id="_s + encoded(id);
    const QUrl url = actionUrl(action);
    auto response = co_await m_http.get(url, smallAnswerLimits());
    if (!response) {
        qWarning("%s failed: %s", qPrintable(redactUrl(url)), qPrintable(response.error().message));
        co_return JsonMap();
    }
    auto details = XtreamJson::parseObject(response->body);
    if (!details)
        co_return JsonMap();
    co_return std::move(*details);
}

// ---- the guide -------------------------------------------------------------------------------

std::optional<qint64> ContentRepository::wallClockSeconds(const QString &text)
{
    const QDateTime time = QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
    if (!time.isValid())
        return std::nullopt;
    return time.toSecsSinceEpoch();
}

QCoro::Task<std::optional<ProgramGuide>> ContentRepository::getPrograms(QString streamId,
                                                                      bool isOnlyReply)
{
    const QUrl url = actionUrl(u"get_simple_data_table&stream_id="_s + encoded(streamId));
    auto response = co_await m_http.get(url, smallAnswerLimits());
    if (!response) {
        qWarning("%s failed: %s", qPrintable(redactUrl(url)), qPrintable(response.error().message));
        co_return std::nullopt;
    }
    const auto answer = XtreamJson::parseObject(response->body);
    if (!answer)
        co_return std::nullopt;
    const LooseValue &listings = answer->value("epg_listings");
    if (listings.kind() != LooseValue::Kind::Array)
        co_return std::nullopt;

    const qint64 current = now().toSecsSinceEpoch();
    const qint64 offset = appGlobals().serverTimeOffset;
    ProgramGuide guide;
    m_guideSkipped = 0;
    for (const LooseValue &listing : listings.toArray()) {
        const JsonMap &members = listing.toObject();
        const auto start = wallClockSeconds(members.value("start").toText());
        const auto stop = wallClockSeconds(members.value("end").toText());
        if (listing.kind() != LooseValue::Kind::Object || !start || !stop) {
            ++m_guideSkipped;
            continue;
        }
        JsonMap map;
        map.reserve(members.size() + 2);
        for (const auto &[key, value] : members.entries()) {
            if (key == "start_timestamp" || key == "stop_timestamp")
                continue;
            // Newer panels send the listing id as a number.
            if (key == "id" && (value.kind() == LooseValue::Kind::Int))
                map.insertText(key, LooseJson::textOf(value));
            else
                map.insert(key, value);
        }
        const qint64 from = *start + offset;
        const qint64 to = *stop + offset;
        map.insertText("start_timestamp"_ba, QString::number(from));
        map.insertText("stop_timestamp"_ba, QString::number(to));
        auto program = ProgramModel::fromJson(map);
        if (!program) {
            ++m_guideSkipped;
            continue;
        }
        if (!isOnlyReply || (*program)->hasArchive)
            guide.programs.append(*program);
        if (!guide.current && from < current && current < to)
            guide.current = *program;
    }
    co_return guide;
}

// ---- M3U playlists -----------------------------------------------------------------------

int ContentRepository::piecesFor(qsizetype bytes)
{
    // A thread of its own costs more than it saves on a small text.
    if (bytes < 1024 * 1024)
        return 1;
    // At most two: measured on two cores only (bench_m3u_parse, bench_xtream_load), where
    // two pieces take about two thirds of the time of one, or less.
    return qBound(1, QThread::idealThreadCount(), 2);
}

QCoro::Task<M3uCatalogue> ContentRepository::parseM3U(QString url)
{
    m_m3uSkipped.clear();
    SavedData saved = savedData(ContentsType::m3u, false);
    if (saved.status == SavedData::Status::Broken)
        co_return {};

    // The playlist's own box: another playlist may be active by the time the text is in.
    Box *const box = m_storage.dataHive();
    const bool cached = saved.status == SavedData::Status::Cached;
    QByteArray text = std::move(saved.data);
    std::optional<QCoro::Task<>> storing; // the cache write, alongside the parse
    if (!cached) {
        auto response = co_await m_http.get(QUrl(url));
        if (!response) {
            qWarning("playlist %s failed: %s", qPrintable(redactUrl(QUrl(url))),
                     qPrintable(response.error().message));
            co_return {};
        }
        text = std::move(response->body);
        if (!text.isEmpty() && box)
            storing.emplace(storeM3uText(box, text));
    }

    const int pieces = piecesFor(text.size());
    const bool large = text.size() >= kConcurrentCacheBytes;
    auto parsing = QtConcurrent::run(
        [](QByteArray text, bool encoded, M3uMarks marks, M3uTexts texts,
           int pieces) -> std::optional<M3uCatalogue> {
            if (encoded) {
                auto decoded = XtreamJson::decodeString(text);
                if (!decoded)
                    return std::nullopt;
                text = std::move(*decoded);
            }
            return parseM3u(std::move(text), std::move(marks), std::move(texts), pieces);
        },
        std::move(text), cached, readM3uMarks(m_storage), readM3uTexts(), pieces);
    std::optional<M3uCatalogue> catalogue = co_await std::move(parsing);
    if (storing)
        co_await std::move(*storing);
    if (large)
        returnMemorySoon();
    if (!catalogue) {
        qWarning("the cached playlist does not decode");
        co_return {};
    }
    m_m3uSkipped = catalogue->skipped;
    if (!catalogue->skipped.isEmpty())
        qWarning("parsing m3u: %lld entries left out, the first because: %s",
                 qlonglong(catalogue->skipped.size()), qPrintable(catalogue->skipped.first().reason));
    co_return std::move(*catalogue);
}
