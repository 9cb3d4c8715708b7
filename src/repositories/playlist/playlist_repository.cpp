/*
 * Finds a working portal at start, reads the device's identity, languages and playlists from its
 * scrambled answer, and activates a playlist; it also adds and deletes playlists through the
 * portal. load() tries the stored API address, then bootstrap addresses, then stored or built-in
 * candidates, and falls back to the stored copy of the last answer when none gives a payload.
 * loadData() installs languages, publishes playlists and starts select(), which opens the
 * playlist's data box and lets checkIsXtreme() and login() decide between Xtream and M3U. Results
 * are shared through appGlobals() and the storage's core data, which later starts and the add and
 * delete calls read back.
 */
#include "repositories/playlist/playlist_repository.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include <qcoro/qcorotimer.h>

#include "models/playlist/playlist_model.h"
#include "repositories/content/content_repository.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/json_text.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "repositories/view_context.h"
#include "shared/config/app_config.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"
#include "shared/utils/strings.h"

using namespace std::chrono_literals;

namespace {

// Percent-encodes the UTF-8 bytes, so "a&b" becomes "a%26b" and an "&" or "=" in a name or
// password cannot end its query value.
QString encoded(const QString &text)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(text));
}

// Another process holds the lock of the box: in practice, another copy of the program.
const auto kAlreadyRunning = QStringLiteral("Vantri is already running.");
const auto kDataBoxUnavailable = QStringLiteral("The data of this playlist cannot be opened.");
} // namespace

// Takes the storage, utility and encoding services from the locator.
PlaylistRepository::PlaylistRepository()
    : PlaylistRepository(service<StorageRepository>(), service<UtilRepository>(),
                         service<DataEncodeRepository>())
{}

// One bootstrap address comes from the build's configuration; the fallback list is used only when
// no other candidate list is known.
PortalSettings PortalSettings::fromBuild()
{
    const AppConfig config;
    PortalSettings settings;
    settings.bootstrapUrls = {config.portalBootstrapUrl()};
    settings.fallbackUrls = config.portalFallbackUrls();
    // Portal and login answers are small; anything larger is not a portal. A silent
    // server must not keep the splash screen up for good.
    settings.limits.inactivityMs = 30'000;
    settings.limits.deadlineMs = 90'000;
    settings.limits.maxBytes = 4 * 1024 * 1024;
    return settings;
}

PlaylistRepository::PlaylistRepository(StorageRepository &storage, UtilRepository &util,
                                       DataEncodeRepository &dataEncode, PortalSettings settings)
    : m_settings(std::move(settings))
    , m_http(m_settings.limits)
    , m_storage(storage)
    , m_util(util)
    , m_dataEncode(dataEncode)
{}

// ---- addresses -------------------------------------------------------------------------

QString PlaylistRepository::normaliseWebsite(const QString &mainDomain)
{
    return mainDomain.contains(u"http") ? mainDomain : QStringLiteral("https://") + mainDomain;
}

QString PlaylistRepository::normaliseApiBase(const QString &domain)
{
    QString base = domain.contains(u"http") ? domain : QStringLiteral("https://") + domain;
    if (!base.contains(u"/api"))
        base += QStringLiteral("/api/");
    return base;
}

// Reads host, user name and password from a playlist address in one of three forms: query
// parameters, a "/playlist/user/password" path, or neither.
XtreamAccount XtreamAccount::fromUrl(const QString &url)
{
    // Parameter names are matched in any letter case ("Username=" is common).
    if (url.contains(u"username=", Qt::CaseInsensitive) &&
        url.contains(u"password=", Qt::CaseInsensitive)) {
        const QUrl parsed(url);
        XtreamAccount account;
        account.host = parsed.scheme() + QStringLiteral("://") + parsed.host(QUrl::FullyEncoded);
        const int defaultPort = parsed.scheme() == u"https" ? 443 : 80;
        if (parsed.port() != -1 && parsed.port() != defaultPort)
            account.host += u':' + QString::number(parsed.port());
        for (const auto &pair : UriQuerytModel::fromUrl(parsed)) {
            // An empty value is skipped, so it cannot wipe out an earlier non-empty value of the
            // same name.
            if (pair.value.isEmpty())
                continue;
            // When two names meet after lower-casing, the later one wins.
            const QString name = pair.key.toLower();
            if (name == u"username")
                account.username = pair.value;
            else if (name == u"password")
                account.password = pair.value;
        }
        return account;
    }
    const qsizetype marker = url.indexOf(u"/playlist/");
    if (marker >= 0) {
        const QStringList segments = url.mid(marker + 10).split(u'/');
        XtreamAccount account;
        account.host = url.left(marker);
        account.username = QUrl::fromPercentEncoding(segments.value(0).toUtf8());
        account.password = QUrl::fromPercentEncoding(segments.value(1).toUtf8());
        return account;
    }
    // Anything else keeps the whole address as host, with empty credentials.
    return {url, {}, {}};
}

QString PlaylistRepository::xcAddress(const QString &host, const QString &username,
                                      const QString &password)
{
    // The same credential encoding as apiUrl(), but for the get.php playlist address.
    return host + QStringLiteral("/get.php?username=") + encoded(username) +
           QStringLiteral("&password=") + encoded(password);
}

QString XtreamAccount::apiUrl() const
{
    return host + QStringLiteral("/player_api.php?username=") + encoded(username) +
           QStringLiteral("&password=") + encoded(password);
}

QString PlaylistRepository::streamExtensionFor(const QString &url)
{
    const QLatin1String marker("output=");
    // The value runs from the first "output=" to the next one or to the end: "...&output=hls"
    // gives "m3u8", and an address without the marker gives "ts".
    const qsizetype start = url.indexOf(marker);
    if (start < 0)
        return QStringLiteral("ts");
    const qsizetype from = start + marker.size();
    const qsizetype next = url.indexOf(marker, from);
    const QString value = url.mid(from, next < 0 ? -1 : next - from);
    if (value == u"hls" || value == u"m3u8")
        return QStringLiteral("m3u8");
    return QStringLiteral("ts");
}

void PlaylistRepository::setStreamFormat(const QString &url)
{
    // Called from select() for each activation, before the data box is opened and before the login
    // check.
    appGlobals().streamExtension = streamExtensionFor(url);
}

// ---- the portal query ------------------------------------------------------------------

QCoro::Task<PlaylistRepository::PortalReply> PlaylistRepository::postPlaylistInfo(QString address,
                                                                                  QByteArray body)
{
    // Three outcomes: a transport failure or a body that is not a JSON object gives ok false, and
    // callers move on to the next address; a blank body gives ok and empty; otherwise the object
    // is returned.
    auto response = co_await m_http.postJson(QUrl(address), body);
    if (!response)
        co_return PortalReply{};
    if (response->body.trimmed().isEmpty())
        co_return PortalReply{true, true, {}};
    const QJsonDocument document = QJsonDocument::fromJson(response->body);
    if (!document.isObject())
        co_return PortalReply{};
    co_return PortalReply{true, false, document.object()};
}

// Three outcomes: a payload; none with *failed set (no "data" text, a decode error, or a decoded
// value that is not an object); or none without *failed when the decoder reports no value.
// searchCandidates treats the last as the end of its search.
std::optional<QJsonObject> PlaylistRepository::unscramble(const QJsonObject &reply,
                                                          bool *failed) const
{
    *failed = false;
    const QJsonValue data = reply.value(QLatin1String("data"));
    if (!data.isString()) {
        *failed = true;
        return std::nullopt;
    }
    auto decoded = m_dataEncode.customDecode(data.toString());
    if (!decoded) {
        *failed = true;
        return std::nullopt;
    }
    if (!decoded->has_value())
        return std::nullopt;
    // A payload that is not an object carries none of the fields: it is as good as none.
    if (!(*decoded)->isObject()) {
        *failed = true;
        return std::nullopt;
    }
    return (*decoded)->toObject();
}

QCoro::Task<std::optional<QJsonObject>> PlaylistRepository::askBootstrap(QByteArray body)
{
    // Bootstrap bases are tried in order; unreachable or blank answers, and answers that give no
    // payload, move on to the next base. The first payload wins.
    for (const QString &base : m_settings.bootstrapUrls) {
        const auto reply = co_await postPlaylistInfo(base + QStringLiteral("/playlist_info"), body);
        if (!reply.ok || reply.empty)
            continue;
        bool failed = false;
        const auto payload = unscramble(reply.object, &failed);
        if (payload)
            co_return payload;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> PlaylistRepository::searchCandidates(QStringList candidates,
                                                                             QByteArray body)
{
    // Each candidate that answers at all is recorded as apiUrl and stored before its payload is
    // checked, so a later candidate may overwrite an earlier one whose payload failed.
    for (const QString &candidate : candidates) {
        const auto reply =
            co_await postPlaylistInfo(candidate + QStringLiteral("playlist_info"), body);
        if (!reply.ok)
            continue;
        appGlobals().apiUrl = candidate;
        m_storage.saveCoreData(StoreKeys::kApiUrl, candidate);
        bool failed = false;
        auto payload = unscramble(reply.object, &failed);
        if (failed)
            continue;
        co_return payload; // a payload, or none: either ends the search
    }
    co_return std::nullopt;
}

QCoro::Task<> PlaylistRepository::load(ViewContext *context)
{
    // The request is scrambled once, and the same body is sent to every address tried.
    const QJsonObject request{{QStringLiteral("app_device_id"), appGlobals().deviceId},
                              {QStringLiteral("app_type"), QStringLiteral("windows")},
                              {QStringLiteral("version"), QStringLiteral("1.0.0")}};
    // One scrambled text serves every address tried.
    const QString scrambled = m_dataEncode.customEncode(
        QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("data"), scrambled}})
                                .toJson(QJsonDocument::Compact);

    std::optional<QJsonObject> payload;
    bool searched = false;
    const QString storedApi = m_storage.getCoreData(StoreKeys::kApiUrl);
    // The stored API address is tried first. If it cannot be reached, the stored data is loaded at
    // once and no other address is tried. A blank answer falls through to discovery.
    if (!storedApi.isEmpty()) {
        const auto reply =
            co_await postPlaylistInfo(storedApi + QStringLiteral("playlist_info"), body);
        if (!reply.ok) {
            co_await loadLocalContents(context);
            co_return;
        }
        if (!reply.empty) {
            appGlobals().apiUrl = storedApi;
            const QString storedMain = m_storage.getCoreData(StoreKeys::kMainUrl);
            if (!storedMain.isEmpty())
                appGlobals().mainUrl = storedMain;
            // searched is set even when unscrambling fails, so a failed payload leads to local
            // data rather than to a search.
            bool failed = false;
            payload = unscramble(reply.object, &failed);
            searched = true;
        }
    }

    if (!searched) {
        // Discovery: a bootstrap answer gives the main domain and a new candidate list; without
        // one, the stored main address and the candidate list saved by an earlier bootstrap are
        // used.
        QStringList candidates;
        const auto bootstrap = co_await askBootstrap(body);
        if (bootstrap) {
            const QJsonValue mainDomain = bootstrap->value(QLatin1String("main_domain"));
            if (mainDomain.isString()) {
                appGlobals().mainUrl = normaliseWebsite(mainDomain.toString());
                m_storage.saveCoreData(StoreKeys::kMainUrl, appGlobals().mainUrl);
            }
            // The candidate list is saved comma-joined only when "domains" is present, so a later
            // start without a bootstrap can reuse it.
            if (bootstrap->contains(QLatin1String("domains"))) {
                for (const auto &domain : bootstrap->value(QLatin1String("domains")).toArray())
                    candidates.append(normaliseApiBase(domain.toString()));
                m_storage.saveCoreData(StoreKeys::kApiUrls, candidates.join(u','));
            }
        } else {
            const QString storedMain = m_storage.getCoreData(StoreKeys::kMainUrl);
            if (!storedMain.isEmpty())
                appGlobals().mainUrl = storedMain;
            candidates = StorageRepository::splitList(m_storage.getCoreData(StoreKeys::kApiUrls));
        }
        // The build's fallback addresses are used only when neither source gave a candidate.
        if (candidates.isEmpty())
            candidates = m_settings.fallbackUrls;
        payload = co_await searchCandidates(candidates, body);
    }

    // No payload from any address: the stored copy of the last answer is used instead.
    if (!payload) {
        co_await loadLocalContents(context);
        co_return;
    }
    // The identity is stored before loadData, so the device key and MAC address are in the globals
    // before any playlist work starts.
    storeIdentity(*payload);
    co_await loadData(context, false, *payload);
}

void PlaylistRepository::storeIdentity(const QJsonObject &payload)
{
    // jsonText reads each member as text. The parent PIN is only stored; it does not go into the
    // globals.
    auto &globals = appGlobals();
    globals.deviceKey = jsonText(payload.value(QLatin1String("device_key")));
    m_storage.saveCoreData(StoreKeys::kDeviceKey, globals.deviceKey);
    globals.macAddress = jsonText(payload.value(QLatin1String("mac_address")));
    m_storage.saveCoreData(StoreKeys::kMacAddress, globals.macAddress);
    m_storage.saveCoreData(StoreKeys::kLockCode,
                           jsonText(payload.value(QLatin1String("parent_pin"))));
}

QCoro::Task<> PlaylistRepository::loadLocalContents(ViewContext *context)
{
    // The stored playlists are written only by an earlier successful loadData; without them there
    // is nothing to show but the toast.
    if (m_storage.getCoreData(StoreKeys::kPlaylists).isEmpty()) {
        context->showToast(QStringLiteral("Failed to connect server"));
        co_return;
    }
    appGlobals().deviceKey = m_storage.getCoreData(StoreKeys::kDeviceKey);
    appGlobals().macAddress = m_storage.getCoreData(StoreKeys::kMacAddress);
    co_await loadData(context, true, QJsonObject());
}

// ---- installing languages and playlists ------------------------------------------------

bool PlaylistRepository::installLanguages(const QJsonArray &source)
{
    // Each entry is copied as an object, so an entry that is not an object is stored as an empty
    // object.
    QJsonArray languages;
    for (const auto &entry : source)
        languages.append(entry.toObject());
    m_storage.saveCoreData(StoreKeys::kLanguages, QString::fromUtf8(QJsonDocument(languages).toJson(
                                                      QJsonDocument::Compact)));

    const auto codeOf = [](const QJsonValue &language) {
        return language.toObject().value(QLatin1String("code")).toString().toLower();
    };
    // The stored code is kept only if an offered language has it, compared in lower case: a stored
    // "FR" matches a language with code "fr". Otherwise "en" is chosen and saved.
    QString code = m_storage.getCoreData(StoreKeys::kLanguageCode).toLower();
    const bool known =
        std::any_of(languages.begin(), languages.end(),
                    [&](const QJsonValue &language) { return codeOf(language) == code; });
    if (code.isEmpty() || !known) {
        code = QStringLiteral("en");
        m_storage.saveCoreData(StoreKeys::kLanguageCode, code);
    }
    appGlobals().languageCode = code;
    // The first language whose code matches installs its "words". False when no language matches,
    // including when "en" is not offered; loadData then stops before the playlists.
    for (const auto &language : languages) {
        if (codeOf(language) == code) {
            LanguageStrings::install(language.toObject().value(QLatin1String("words")).toObject());
            return true;
        }
    }
    // Neither the chosen language nor English is offered: nothing more is installed.
    return false;
}

QCoro::Task<> PlaylistRepository::loadData(ViewContext *context, bool isFromLocal, QJsonObject data)
{
    if (isFromLocal) {
        // Local loading rebuilds the answer from the two stored texts, so the steps below are the
        // same for both sources.
        data = QJsonObject();
        const QString languages = m_storage.getCoreData(StoreKeys::kLanguages);
        if (!languages.isEmpty())
            data.insert(QLatin1String("languages"),
                        QJsonDocument::fromJson(languages.toUtf8()).array());
        const QString playlists = m_storage.getCoreData(StoreKeys::kPlaylists);
        if (!playlists.isEmpty())
            data.insert(QLatin1String("urls"), QJsonDocument::fromJson(playlists.toUtf8()).array());
    }
    if (data.contains(QLatin1String("languages")) &&
        !installLanguages(data.value(QLatin1String("languages")).toArray()))
        co_return;
    if (!data.contains(QLatin1String("urls")))
        co_return;

    const QJsonArray urls = data.value(QLatin1String("urls")).toArray();
    QList<PlayListPtr> playlists;
    // Entries whose "url" lacks "http" are left out of the view.
    for (const auto &entry : urls) {
        const QJsonObject object = entry.toObject();
        if (!object.value(QLatin1String("url")).toString().contains(u"http"))
            continue;
        // One malformed entry costs only that entry, not the device's whole list.
        if (auto model = PlayListModel::fromJson(object))
            playlists.append(*model);
    }
    // The raw "urls" array is stored, including entries left out above; it is what a later local
    // load reads back.
    m_storage.saveCoreData(StoreKeys::kPlaylists,
                           QString::fromUtf8(QJsonDocument(urls).toJson(QJsonDocument::Compact)));
    context->updatePlayList(playlists);
    // select() reads the list back from the context, so it starts only after updatePlayList and
    // this pause.
    co_await QCoro::sleepFor(100ms);
    // Activation runs on its own; loading is done once it has started.
    [](PlaylistRepository *self, ViewContext *context) -> QCoro::Task<> {
        co_await self->select(context, QString(), true);
    }(this, context);
}

// ---- activation --------------------------------------------------------------------------

QCoro::Task<> PlaylistRepository::select(ViewContext *context, QString id, bool isFromStart)
{
    const QList<PlayListPtr> list = context->playlists();
    if (list.isEmpty())
        co_return;
    PlayListPtr chosen = list.last();
    if (id.isEmpty())
        id = m_storage.getCoreData(StoreKeys::kRecentPlaylistId);
    if (id.isEmpty())
        id = chosen->id;
    const auto match = std::find_if(list.begin(), list.end(), [&id](const PlayListPtr &playlist) {
        return playlist->id == id;
    });
    if (match != list.end())
        chosen = *match;
    id = chosen->id;
    const QString url = chosen->url;

    setStreamFormat(url);
    // The recent id is saved before the box is opened, so it stays saved even when opening fails.
    m_storage.saveCoreData(StoreKeys::kRecentPlaylistId, id);
    // The data box must be open before any catalogue or personal-list operation runs; a
    // box that cannot be opened leaves the playlist without one, so activation stops. The
    // user is told why: at start the splash screen would otherwise wait for ever. (A box
    // whose log cannot be read does not stop it: storage sets that log aside.)
    if (const VoidResult opened = m_storage.initDataStroage(id); !opened) {
        const QString why =
            opened.error().kind == Error::Kind::Locked ? kAlreadyRunning : kDataBoxUnavailable;
        if (isFromStart)
            context->showStartProblem(why);
        else
            context->showToast(why);
        co_return;
    }
    if (isFromStart)
        context->selectPlayList(id, true);

    // Any failed login (no answer, an unexpected reply or an expired account) marks the playlist
    // as M3U, and its contents then load from the address itself.
    const bool xtream = co_await checkIsXtreme(context, url);
    appGlobals().isM3u = !xtream;
    context->loadContents(xtream ? std::nullopt : std::optional<QString>(url));

    // At start the home screen follows a fixed 5 s wait after the contents load begins.
    if (isFromStart) {
        co_await QCoro::sleepFor(5s);
        context->showHomeScreen();
    }
}

QCoro::Task<bool> PlaylistRepository::checkIsXtreme(ViewContext *context, QString url)
{
    // The credentials go into the globals first, because login() reads xtreamApiUrl from them.
    const XtreamAccount account = XtreamAccount::fromUrl(url);
    auto &globals = appGlobals();
    globals.xtreamHost = account.host;
    globals.xtreamUsername = account.username;
    globals.xtreamPassword = account.password;
    globals.xtreamApiUrl = account.apiUrl();
    co_return co_await login(context);
}

QCoro::Task<bool> PlaylistRepository::login(ViewContext *context)
{
    // The address is parsed in strict mode.
    auto response = co_await m_http.get(QUrl(appGlobals().xtreamApiUrl, QUrl::StrictMode));
    if (!response)
        co_return false;
    const QJsonDocument document = QJsonDocument::fromJson(response->body);
    const QJsonObject reply = document.object();
    if (!document.isObject() || !reply.contains(QLatin1String("user_info")) ||
        !reply.contains(QLatin1String("server_info")))
        co_return false;

    const QJsonObject serverInfo = reply.value(QLatin1String("server_info")).toObject();
    const QDateTime serverTime =
        QDateTime::fromString(serverInfo.value(QLatin1String("time_now")).toString(),
                              QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    bool stampOk = false;
    const qint64 serverStamp =
        jsonText(serverInfo.value(QLatin1String("timestamp_now"))).toLongLong(&stampOk);
    if (!serverTime.isValid() || !stampOk)
        co_return false;
    // The offset is the server's timestamp minus its wall-clock text read in local time: a stamp
    // 7200 s ahead of that reading gives an offset of 7200.
    appGlobals().serverTimeOffset = serverStamp - serverTime.toSecsSinceEpoch();

    // Unlimited accounts come with "exp_date": null as often as without the key.
    const QJsonValue expiry =
        reply.value(QLatin1String("user_info")).toObject().value(QLatin1String("exp_date"));
    // A string, null or missing expiry is accepted; any other type, such as a JSON number, fails
    // the login.
    if (!expiry.isString() && !expiry.isNull() && !expiry.isUndefined())
        co_return false;
    const QString expDate = expiry.toString();
    // The view is told the expiry even when it is empty (an unlimited account).
    context->updateExpired(expDate);
    if (expDate.isEmpty())
        co_return true;
    bool expiryOk = false;
    const qint64 expiresAt = expDate.toLongLong(&expiryOk);
    // A non-numeric expiry such as "abc" counts as expired, as does one not later than the current
    // time.
    co_return expiryOk &&QDateTime::currentSecsSinceEpoch() < expiresAt;
}

// ---- adding and deleting -----------------------------------------------------------------

QByteArray PlaylistRepository::portalBody(const QList<std::pair<QString, QString>> &members)
{
    // QJsonObject sorts its keys, so the object is written here; each text goes through the
    // JSON writer for its escaping (a one-element array, brackets cut off).
    const auto quoted = [](const QString &text) {
        // Writing ["x"] gives the bytes ["x"]; cutting the first and last byte leaves "x" with its
        // quotes and escapes, so a value a"b is written as "a\"b".
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2);
    };
    // Members are written in the order given: {{"id","7"}} becomes {"id":"7"}.
    QByteArray body("{");
    for (const auto &[key, value] : members) {
        if (body.size() > 1)
            body += ',';
        body += quoted(key) + ':' + quoted(value);
    }
    return body + '}';
}

// Succeeds only for a JSON object whose "status" is "success"; *reply is written only then.
QCoro::Task<bool> PlaylistRepository::postPlain(QString path, QByteArray body, QJsonObject *reply)
{
    // Without a portal that answered at start there is no address to send to.
    if (appGlobals().apiUrl.isEmpty())
        co_return false;
    auto response = co_await m_http.postJson(QUrl(appGlobals().apiUrl + path), body);
    if (!response)
        co_return false;
    const QJsonDocument document = QJsonDocument::fromJson(response->body);
    if (!document.isObject() ||
        document.object().value(QLatin1String("status")).toString() != u"success")
        co_return false;
    *reply = document.object();
    co_return true;
}

QCoro::Task<bool> PlaylistRepository::addPlaylist(ViewContext *context, QString name, QString url)
{
    const QByteArray body = portalBody({{QStringLiteral("mac_address"), appGlobals().macAddress},
                                        {QStringLiteral("app_type"), QStringLiteral("windows")},
                                        {QStringLiteral("playlist_name"), name},
                                        {QStringLiteral("url"), url}});
    QJsonObject reply;
    if (!co_await postPlain(QStringLiteral("/add_playlist"), body, &reply))
        co_return false;
    const QJsonValue id = reply.value(QLatin1String("id"));
    if (!id.isString())
        co_return false;
    // The new playlist is appended to the view's list with the id the portal returned and type
    // "general"; it is not activated.
    auto model = std::make_shared<PlayListModel>();
    model->id = id.toString();
    model->url = url;
    model->title = name;
    model->type = QStringLiteral("general");
    QList<PlayListPtr> list = context->playlists();
    list.append(std::move(model));
    context->updatePlayList(std::move(list));
    co_return true;
}

QCoro::Task<bool> PlaylistRepository::deletePlaylist(ViewContext *context, QString id)
{
    const QByteArray body = portalBody({{QStringLiteral("mac_address"), appGlobals().macAddress},
                                        {QStringLiteral("app_type"), QStringLiteral("windows")},
                                        {QStringLiteral("id"), id}});
    QJsonObject reply;
    if (!co_await postPlain(QStringLiteral("/remove_playlist"), body, &reply))
        co_return false;
    // The data box is closed and the stored guide removed as soon as the portal confirms, before
    // the list is searched.
    m_storage.closeDataStorage(id);
    // The playlist's stored guide is of no use to any other.
    QFile::remove(ContentRepository::m3uGuidePath(m_storage, id));

    QList<PlayListPtr> list = context->playlists();
    const auto match = std::find_if(list.begin(), list.end(), [&id](const PlayListPtr &playlist) {
        return playlist->id == id;
    });
    // An id not in the view's list returns false, even though the portal has already removed it.
    if (match == list.end())
        co_return false;
    const qsizetype index = match - list.begin();
    // Moving the selection happens before removal, so index still refers to the full list. With
    // [A, B, C], deleting A selects B and deleting C selects B; deleting the only playlist clears
    // the contents.
    if (id == context->selectedPlaylistId()) {
        if (list.size() < 2)
            context->clearContents();
        else
            context->selectPlayList(list.at(index == 0 ? 1 : index - 1)->id, false);
    }
    list.removeAt(index);
    context->updatePlayList(std::move(list));
    co_return true;
}
