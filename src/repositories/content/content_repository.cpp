/*
 * Fetches the Xtream catalogue lists, item details and programme guides over HTTP, and reads,
 * stores and reopens M3U playlists and their guide files. The three list getters describe a load
 * to m_loader, which uses savedData() to choose between the stored copy and a fresh download, and
 * the outcome of each load is kept in m_reports under the list's cache key. The guide for a
 * playlist is built from downloaded documents, written to a file in the playlist's box and opened
 * again; the opened file is kept in m_guide with m_guidePath. m_guideGeneration makes sure that
 * only the latest loadM3uGuide() call replaces that file and m_guideReport.
 */
#include "repositories/content/content_repository.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "catalogue/m3u/m3u_extras.h"
#include "catalogue/xtream_json.h"
#include "repositories/content/m3u_marks.h"
#include "repositories/player/catch_up_url.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"
#include "shared/net/redact.h"

using namespace Qt::StringLiterals;

namespace {

// Minutes are not stored, so a stamp written at 10:59 reads back as 10:00, and at 10:00 the next
// day the list counts as 24 hours old and is fetched again, after 23 hours and one minute.
const QString kDateFormat = u"yyyy-MM-dd HH"_s;
// The same limit applies to the cached lists in savedData() and to the stored M3U guide in
// loadM3uGuide().
constexpr qint64 kFreshHours = 24;

// Details and guides are small; a list-sized answer there is not what was asked for.
HttpLimits smallAnswerLimits()
{
    // 20 s without data, one minute in all and 16 MiB at most.
    HttpLimits limits;
    limits.inactivityMs = 20'000;
    limits.deadlineMs = 60'000;
    limits.maxBytes = 16 * 1024 * 1024;
    return limits;
}

// A guide is streamed through a reader, but the body still arrives whole: gzip guides
// are tens of MB, plain ones may reach hundreds.
HttpLimits guideLimits()
{
    HttpLimits limits;
    limits.inactivityMs = 30'000;
    limits.deadlineMs = 600'000;
    limits.maxBytes = qint64(512) * 1024 * 1024;
    return limits;
}

// An M3U playlist has a single key whatever isCategories is. Any other kind gets an empty key,
// which savedData() treats as nothing to cache and lastReport() as a key that was never stored.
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

// The title is the translated text for textKey, or `fallback` when there is none.
CategoryPtr pseudoCategory(const QString &id, const QString &textKey, const QString &fallback)
{
    auto category = std::make_shared<CategoryModel>();
    category->id = id;
    category->title = UtilRepository::getText(textKey, fallback);
    return category;
}

// Reserved characters such as '&' and '=' are percent-encoded, so an id can only ever fill its own
// query value.
QString encoded(const QString &text)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(text));
}

} // namespace

// The storage and util services come from the service locator, and the three-argument
// constructor's default limits are used.
ContentRepository::ContentRepository()
    : ContentRepository(service<StorageRepository>(), service<UtilRepository>())
{}

// The same limits serve the direct HTTP client and the list loader. Details and guides pass their
// own limits for each request.
ContentRepository::ContentRepository(StorageRepository &storage, UtilRepository &util,
                                     HttpLimits limits)
    : m_http(limits)
    , m_storage(storage)
    , m_util(util)
    , m_loader(limits)
{}

HttpLimits ContentRepository::catalogueLimits()
{
    HttpLimits limits;
    limits.inactivityMs = 30'000;
    // A 100k-movie list is some 35 MB; give a slow line minutes, not forever.
    limits.deadlineMs = 600'000;
    // At most 256 MiB.
    limits.maxBytes = qint64(256) * 1024 * 1024;
    return limits;
}

// An empty function restores the system clock, because now() tests whether m_now is set.
void ContentRepository::setClock(std::function<QDateTime()> now)
{
    m_now = std::move(now);
}

QDateTime ContentRepository::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTime();
}

// The configured API address must already have a query, since "&action=" is appended to it. Strict
// parsing makes a malformed result an invalid QUrl, which is not repaired.
QUrl ContentRepository::actionUrl(const QString &action) const
{
    return QUrl(appGlobals().xtreamApiUrl + u"&action="_s + action, QUrl::StrictMode);
}

// ---- the cache rule --------------------------------------------------------------------

SavedData ContentRepository::savedData(ContentsType kind, bool isCategories, bool lazy)
{
    SavedData saved;
    // With no key, the result has only an empty key, and nothing is read or written.
    saved.key = cacheKey(kind, isCategories);
    if (saved.key.isEmpty())
        return saved;

    // All list kinds share one stamp. A refresh of any kind rewrites it, and every kind's age is
    // then counted from that write.
    const QString date = m_storage.getCoreData(StoreKeys::kSavedContentUpdateDate);
    const BoxValueReader cached = m_storage.getBytesReader(saved.key);
    const QDateTime current = now();
    // The stamp is written when a fetch is chosen, before anything has been downloaded.
    const auto refresh = [&] {
        m_storage.saveCoreData(StoreKeys::kSavedContentUpdateDate, current.toString(kDateFormat));
        saved.status = SavedData::Status::Fetch;
        return saved;
    };
    // A first run, with no stamp yet, always fetches.
    if (date.isEmpty())
        return refresh();
    const QDateTime stamp = QDateTime::fromString(date, kDateFormat);
    // An unreadable stamp is left as it is, and the list is reported as Broken.
    if (!stamp.isValid()) {
        saved.status = SavedData::Status::Broken;
        return saved;
    }
    // For example, 5400 s gives 1 hour. A clock set back gives a negative age, which counts as
    // fresh.
    const qint64 hours = stamp.secsTo(current) / 3600; // rounded towards zero
    // An empty stored list is fetched even when the stamp is fresh.
    if (hours >= kFreshHours || cached.size() == 0)
        return refresh();

    // Lazy callers get a reader and the bytes are read later; the others get the bytes at once.
    if (lazy)
        saved.reader = cached;
    else
        saved.data = cached.read();
    saved.status = SavedData::Status::Cached;
    return saved;
}

SavedData ContentRepository::getSavedData(ContentsType kind, bool isCategories)
{
    // The M3U text is stored in the encoded form that saveM3uText() writes. If it cannot be
    // decoded, the status becomes Broken and the data is empty.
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
    // Liked and watched marks exist for every kind, but the continue-watching list exists only for
    // movies.
    PersonalMarks marks;
    marks.liked = XtreamCatalogue::markSet(m_storage.getFavoriteContents(kind));
    marks.watched = XtreamCatalogue::markSet(m_storage.getWatchedContents(kind));
    if (kind == ContentsType::movie)
        marks.continueWatching =
            StorageRepository::splitList(m_storage.getStringData(StoreKeys::kContinueWatchMovies));
    return marks;
}

template<typename Ptr>
QCoro::Task<QList<Ptr>>
ContentRepository::loadList(ContentsType kind, bool isCategories, QString action,
                            std::function<BuiltList<Ptr>(const QByteArray &, int)> build)
{
    // Everything the loader needs is given in the load, so no member has to be read after the
    // await.
    ListLoad<Ptr> list;
    list.key = cacheKey(kind, isCategories);
    list.action = action;
    list.url = actionUrl(action);
    // The box of the playlist that asked: another one may be active when the answer is in.
    list.store = m_storage.boxStore();
    list.box = m_storage.dataHive();
    // The loader asks for the stored copy itself, and gets it in lazy form as a reader.
    list.saved = [this, kind, isCategories] { return savedData(kind, isCategories, true); };
    list.build = std::move(build);
    if (m_progress)
        list.progress = [listener = m_progress, kind, isCategories](qint64 bytes, bool whole) {
            listener(kind, isCategories, bytes, whole);
        };
    // While the load runs, lastReport() returns an empty report for this list.
    m_reports.insert(list.key, ListReport());
    LoadedList<Ptr> loaded = co_await m_loader.load(std::move(list));
    // The key is computed again because `list` was moved into the loader.
    m_reports.insert(cacheKey(kind, isCategories), loaded.report);
    co_return std::move(loaded.items);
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
    // No other kind has categories, so the answer is an empty list and nothing is fetched.
    default:
        co_return {};
    }
    auto load = loadList<CategoryPtr>(kind, true, action, [](const QByteArray &json, int) {
        return XtreamCatalogue::buildCategories(json);
    });
    QList<CategoryPtr> categories = co_await std::move(load);
    // An empty or failed load gets no pseudo categories, so callers see it as empty.
    if (categories.isEmpty())
        co_return categories;

    // The pseudo categories come first. Movies get continue-watching, favorites and all; series
    // get recently viewed, favorites and all; channels get only recently viewed and favorites.
    QList<CategoryPtr> pseudo;
    if (kind == ContentsType::movie)
        pseudo.append(
            pseudoCategory(u"continue-watching"_s, u"continue_watching"_s, u"Continue Watching"_s));
    else
        pseudo.append(pseudoCategory(u"recent"_s, u"recently_viewed"_s, u"Recently Viewed"_s));
    pseudo.append(pseudoCategory(u"favorites"_s, u"favorites"_s, u"Favorites"_s));
    if (kind != ContentsType::channel)
        pseudo.append(pseudoCategory(u"all"_s, u"all"_s, u"ALL"_s));
    co_return pseudo + categories;
}

QCoro::Task<QList<ContentPtr>> ContentRepository::getContents(ContentsType kind)
{
    // Channels have their own getter, and M3U content is not listed here, so both give an empty
    // list.
    if (kind != ContentsType::movie && kind != ContentsType::series)
        co_return {};
    // The task is made apart from the co_await: GCC 12 destroys a temporary argument with
    // captures twice when it is built inside a co_await expression.
    auto load = loadList<ContentPtr>(
        kind, false, kind == ContentsType::movie ? u"get_vod_streams"_s : u"get_series"_s,
        [kind, marks = marksOf(kind)](const QByteArray &json, int shares) {
            // The marks are read once, when the load is set up, so marks that change while the
            // download runs are missing from this build.
            return XtreamCatalogue::buildContents(json, kind, marks, shares);
        });
    co_return co_await std::move(load);
}

QCoro::Task<QList<ChannelPtr>> ContentRepository::getChannels()
{
    auto load = loadList<ChannelPtr>(
        ContentsType::channel, false, u"get_live_streams"_s,
        [marks = marksOf(ContentsType::channel)](const QByteArray &json, int shares) {
            return XtreamCatalogue::buildChannels(json, marks, shares);
        });
    co_return co_await std::move(load);
}

ListReport ContentRepository::lastReport(ContentsType kind, bool isCategories) const
{
    // A list that was never loaded gives a default ListReport.
    return m_reports.value(cacheKey(kind, isCategories));
}

// ---- details -------------------------------------------------------------------------------

QCoro::Task<JsonMap> ContentRepository::getDetails(ContentsType kind, QString id)
{
    // Any kind that is not a movie is asked for as a series.
    const QString action = kind == ContentsType::movie
                               ? u"get_vod_info&vod_id="_s + encoded(id)
                               : u"get_series_info&series_id="_s + encoded(id);
    const QUrl url = actionUrl(action);
    auto response = co_await m_http.get(url, smallAnswerLimits());
    // A failed request and a body that cannot be parsed (below) both give an empty map, so the
    // caller cannot tell them apart from an empty answer.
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
    // The text is read as local wall-clock time. Any other layout, such as one with no seconds,
    // gives nullopt.
    const QDateTime time = QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
    if (!time.isValid())
        return std::nullopt;
    return time.toSecsSinceEpoch();
}

QCoro::Task<std::optional<ProgramGuide>> ContentRepository::getPrograms(QString streamId,
                                                                        bool isOnlyReply)
{
    // An M3U playlist's guide comes from its stored guide file, and the server is not asked.
    if (appGlobals().isM3u) {
        const GuideFilePtr guide = co_await currentGuide();
        if (!guide)
            co_return std::nullopt;
        co_return programsOf(*guide, streamId, isOnlyReply);
    }
    const QUrl url = actionUrl(u"get_simple_data_table&stream_id="_s + encoded(streamId));
    auto response = co_await m_http.get(url, smallAnswerLimits());
    if (!response) {
        qWarning("%s failed: %s", qPrintable(redactUrl(url)), qPrintable(response.error().message));
        co_return std::nullopt;
    }
    const auto answer = XtreamJson::parseObject(response->body);
    if (!answer)
        co_return std::nullopt;
    // A missing or non-array listing list gives nullopt, while an empty array gives an empty
    // guide.
    const LooseValue &listings = answer->value("epg_listings");
    if (listings.kind() != LooseValue::Kind::Array)
        co_return std::nullopt;

    const qint64 current = now().toSecsSinceEpoch();
    // The server offset is added to the start and end times that were read. The server's own
    // timestamps are dropped and built again from these.
    const qint64 offset = appGlobals().serverTimeOffset;
    ProgramGuide guide;
    // The count of skipped listings starts again on each Xtream call. It counts listings that are
    // not objects, that lack a readable start or end, or that ProgramModel rejects.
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
            // These two keys are written below from the corrected times.
            if (key == "start_timestamp" || key == "stop_timestamp")
                continue;
            // Newer panels send the listing id as a number.
            if (key == "id" && (value.kind() == LooseValue::Kind::Int))
                map.insertText(key, LooseJson::textOf(value));
            else
                map.insert(key, value);
        }
        // For example, a start read as T with an offset of 3600 is stored as T + 3600 seconds.
        const qint64 from = *start + offset;
        const qint64 to = *stop + offset;
        map.insertText("start_timestamp"_ba, QString::number(from));
        map.insertText("stop_timestamp"_ba, QString::number(to));
        auto program = ProgramModel::fromJson(map);
        if (!program) {
            ++m_guideSkipped;
            continue;
        }
        // `current` is chosen before this filter applies, so with isOnlyReply it may be a
        // programme that is not in the list.
        if (!isOnlyReply || (*program)->hasArchive)
            guide.programs.append(*program);
        // The first programme whose span strictly contains now is chosen, and both ends are
        // excluded.
        if (!guide.current && from < current && current < to)
            guide.current = *program;
    }
    co_return guide;
}

// ---- M3U playlists -----------------------------------------------------------------------

QList<std::pair<QByteArray, QByteArray>> ContentRepository::savedM3uHeaders() const
{
    // Headers are stored as a JSON array of [name, value] pairs. Text that is missing or not JSON
    // gives no pairs, and an entry that is not a pair is skipped.
    QList<std::pair<QByteArray, QByteArray>> pairs;
    const QJsonArray stored =
        QJsonDocument::fromJson(m_storage.getStringData(StoreKeys::kM3uHeaders).toUtf8()).array();
    for (const QJsonValue &pair : stored) {
        const QJsonArray nameAndValue = pair.toArray();
        if (nameAndValue.size() == 2)
            pairs.append(
                {nameAndValue.at(0).toString().toUtf8(), nameAndValue.at(1).toString().toUtf8()});
    }
    return pairs;
}

void ContentRepository::saveM3uHeaders(const QList<std::pair<QByteArray, QByteArray>> &pairs)
{
    // When the list is unchanged, including its order, nothing is written.
    if (pairs == savedM3uHeaders())
        return;
    QJsonArray stored;
    for (const auto &[name, value] : pairs)
        stored.append(QJsonArray{QString::fromUtf8(name), QString::fromUtf8(value)});
    m_storage.saveStringData(StoreKeys::kM3uHeaders, QString::fromUtf8(QJsonDocument(stored).toJson(
                                                         QJsonDocument::Compact)));
}

QCoro::Task<M3uCatalogue> ContentRepository::parseM3U(QString url)
{
    // The skipped entries are cleared first, so during the load and after a failed one the list is
    // empty.
    m_m3uSkipped.clear();
    M3uLoad playlist;
    playlist.url = QUrl(url);
    // Whether the stored text is used or the playlist is downloaded again is left to the loader.
    playlist.saved = savedData(ContentsType::m3u, false, true);
    // The playlist's own box: another playlist may be active by the time the text is in.
    playlist.box = m_storage.dataHive();
    playlist.marks = readM3uMarks(m_storage);
    playlist.texts = readM3uTexts();
    if (m_progress)
        playlist.progress = [listener = m_progress](qint64 bytes, bool whole) {
            listener(ContentsType::m3u, false, bytes, whole);
        };
    // The defaults are known only from a text already read: a first download goes without.
    playlist.headers = savedM3uHeaders();
    StorageRepository &storage = m_storage;
    // This is the box at call time, and it is compared with the active box once the text is in.
    Box *const box = playlist.box;
    std::optional<M3uCatalogue> catalogue = co_await m_loader.loadM3u(std::move(playlist));
    // When loading fails, the result is an empty catalogue, and no headers or skipped entries are
    // kept.
    if (!catalogue)
        co_return {};
    // Kept in the box of the playlist that was read, should another be active by now.
    if (box == storage.dataHive())
        saveM3uHeaders(m3u::headerPairs(catalogue->headers));
    m_m3uSkipped = catalogue->skipped;
    if (!catalogue->skipped.isEmpty())
        qWarning("parsing m3u: %lld entries left out, the first because: %s",
                 qlonglong(catalogue->skipped.size()),
                 qPrintable(catalogue->skipped.first().reason));
    co_return std::move(*catalogue);
}

// ---- the M3U guide --------------------------------------------------------------------------

QString ContentRepository::m3uGuidePath(const StorageRepository &storage, const QString &playlistId)
{
    // With no box store there is no guide path. Otherwise the path is built from the store's
    // folder and the box name for that playlist.
    BoxStore *store = storage.boxStore();
    return store
               ? guideformat::guidePath(store->folder(), StorageRepository::setBoxName(playlistId))
               : QString();
}

QString ContentRepository::currentGuidePath() const
{
    BoxStore *store = m_storage.boxStore();
    Box *box = m_storage.dataHive();
    // Both a box store and an active box are needed, and without either the path is empty.
    return store && box ? guideformat::guidePath(store->folder(), box->name()) : QString();
}

void ContentRepository::removeM3uGuides(const QStringList &playlistIds)
{
    for (const QString &id : playlistIds) {
        const QString path = m3uGuidePath(m_storage, id);
        // Each guide file is removed. A failed remove is not reported.
        if (path.isEmpty())
            continue;
        // A mapping stays valid after its file is gone; dropping it frees the memory.
        if (path == m_guidePath) {
            m_guide.reset();
            m_guidePath.clear();
        }
        QFile::remove(path);
    }
}

QCoro::Task<GuideFilePtr> ContentRepository::currentGuide()
{
    // An empty path gives a null guide, and so getPrograms() gives nullopt.
    const QString path = currentGuidePath();
    if (path.isEmpty())
        co_return GuideFilePtr();
    // A copy: QCoro's co_return moves even from a member.
    if (path == m_guidePath && m_guide)
        co_return GuideFilePtr(m_guide);
    // Opening checks every byte of the file: not on the UI thread. The futures here are made
    // apart from their co_await (GCC 12 would destroy the lambdas' captures twice).
    auto opening = QtConcurrent::run([path] { return GuideFile::open(path); });
    GuideFilePtr opened = co_await std::move(opening);
    // The opened guide is kept only if its playlist is still active and no other call has kept one
    // for it during the open. It is returned either way. A failed open is not kept, so the next
    // call tries again.
    if (opened && path == currentGuidePath() && !(path == m_guidePath && m_guide)) {
        m_guide = opened;
        m_guidePath = path;
    }
    co_return opened;
}

ProgramGuide ContentRepository::programsOf(const GuideFile &guide, const QString &streamId,
                                           bool isOnlyReply) const
{
    ProgramGuide result;
    // The guide's range of programmes for this stream id is walked, and an id with no programmes
    // gives an empty guide.
    const GuideFile::Range range = guide.find(streamId.toUtf8());
    const qint64 current = now().toSecsSinceEpoch();
    // A channel with no catch-up entry gets a default CatchUp, which is checked like any other.
    const CatchUp catchUp = m_catchUps.value(streamId);
    result.programs.reserve(range.count);
    for (quint32 i = range.first; i < range.first + range.count; ++i) {
        const GuideFile::Programme stored = guide.programme(i);
        auto program = std::make_shared<ProgramModel>();
        // The id and the start timestamp are both the start time in seconds, as text.
        program->id = QString::number(stored.start);
        program->title = QString::fromUtf8(stored.title);
        program->description = QString::fromUtf8(stored.desc);
        program->plainTitle = true;
        program->startTimestamp = program->id;
        program->stopTimestamp = QString::number(stored.stop);
        // The mark promises what the player can play: the rule of the archive addresses.
        program->hasArchive = catchUpAvailable(catchUp, {stored.start, stored.stop, current});
        // The rule for the current programme is the same as in getPrograms(): the first one whose
        // span strictly contains now.
        if (!result.current && stored.start < current && current < stored.stop)
            result.current = program;
        if (!isOnlyReply || program->hasArchive)
            result.programs.append(std::move(program));
    }
    return result;
}

QCoro::Task<M3uGuideReport> ContentRepository::loadM3uGuide(QList<QByteArray> urls,
                                                            StreamHeaders headers,
                                                            QList<ChannelPtr> channels)
{
    // Every call takes a new number. Calls overtaken by a later call still return their report,
    // but only the latest one replaces m_guide and m_guideReport.
    const quint64 generation = ++m_guideGeneration;
    // The catch-up rules are replaced at once from the channels whose catch-up type is not None,
    // and programsOf() reads them.
    m_catchUps.clear();
    for (const ChannelPtr &channel : std::as_const(channels)) {
        if (channel->extras && channel->extras->catchUp.type != CatchUpType::None)
            m_catchUps.insert(channel->id, channel->extras->catchUp);
    }
    M3uGuideReport report;
    const QString path = currentGuidePath();
    // The counts are filled in for any guide. The guide itself is kept only if this call is still
    // the latest and its playlist is still active.
    const auto finish = [&](const GuideFilePtr &guide) {
        if (guide) {
            report.channels = guide->channelCount();
            report.programmes = guide->programmeCount();
            report.stored = true;
        }
        if (generation == m_guideGeneration && guide && path == currentGuidePath()) {
            m_guide = guide;
            m_guidePath = path;
        }
        if (generation == m_guideGeneration)
            m_guideReport = report;
        return report;
    };
    // With no playlist box or no addresses, the report is empty and the kept guide is left as it
    // is.
    if (path.isEmpty() || urls.isEmpty())
        co_return finish(GuideFilePtr());

    // A stored file that was built from a different address list does not match this key and is
    // built again.
    const quint32 sources = guideSourcesKey(urls);
    const QDateTime current = now();
    auto opening = QtConcurrent::run([path] { return GuideFile::open(path); });
    GuideFilePtr stored = co_await std::move(opening);
    // The Xtream lists' rule: whole hours since the guide was written, fewer than 24.
    if (stored && stored->sources() == sources &&
        (current.toSecsSinceEpoch() - stored->builtAt()) / 3600 < kFreshHours) {
        // For example, a file built 23 h 59 min ago gives 23 and is reused, while one built 30 h
        // ago is downloaded again. A reused file counts all of its addresses.
        report.addresses = urls.size();
        report.fromStore = true;
        co_return finish(stored);
    }

    // The builder gets the local midnight that begins the day before today as its keepFrom.
    const qint64 keepFrom =
        current.toLocalTime().date().addDays(-1).startOfDay().toSecsSinceEpoch();
    auto builder = std::make_shared<GuideBuilder>(GuideTarget::fromChannels(channels), keepFrom);
    // The channels are already in the target, so this coroutine's copy is let go before the
    // downloads.
    channels.clear();
    for (const QByteArray &address : std::as_const(urls)) {
        HttpRequest request;
        request.url = QUrl::fromEncoded(address.trimmed());
        request.ownHeaders = m3u::headerPairs(headers);
        request.limits = guideLimits();
        // The response is scoped so that only the body is still held while the document is read.
        QByteArray body;
        {
            auto response = co_await m_http.send(std::move(request));
            if (!response) {
                qWarning("guide %s failed: %s", qPrintable(redactUrl(QUrl::fromEncoded(address))),
                         qPrintable(response.error().message));
                continue;
            }
            body = std::move(response->body);
        }
        // The documents are read into the shared builder one after another, because each read is
        // awaited before the next request.
        auto reading = QtConcurrent::run([builder, body = std::move(body)] {
            QString why;
            builder->readDocument(body, &why);
            return why;
        });
        const QString error = co_await std::move(reading);
        // A damaged guide keeps what came before the damage.
        if (!error.isEmpty())
            qWarning("guide %s: %s", qPrintable(redactUrl(QUrl::fromEncoded(address))),
                     qPrintable(error));
        // This counts every address that answered, including ones whose document was damaged.
        ++report.addresses;
    }
    // If no address answered, the stored file is kept, whether it is old or null.
    if (report.addresses == 0)
        co_return finish(stored);

    const qint64 builtAt = current.toSecsSinceEpoch();
    // Taking the result, writing the file and opening it again all run off the UI thread. A failed
    // write gives null, and then the stored file is used.
    auto storing = QtConcurrent::run([builder, path, builtAt, sources] {
        BuiltGuide guide = builder->take();
        QString error;
        if (!writeGuideFile(path, guide, builtAt, sources, &error)) {
            qWarning("storing the guide failed: %s", qPrintable(error));
            return GuideFilePtr();
        }
        return GuideFile::open(path);
    });
    GuideFilePtr written = co_await std::move(storing);
    co_return finish(written ? written : stored);
}
