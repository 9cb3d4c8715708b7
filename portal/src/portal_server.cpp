#include "portal_server.h"

#include <QDir>
#include <QFile>

#include "device_store.h"
#include "guarded_tcp_server.h"
#include "http_helpers.h"
#include "language_tables.h"
#include "login_form_tokens.h"
#include "login_limiter.h"
#include "portal_api.h"
#include "portal_database.h"
#include "portal_log.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "session_store.h"
#include "shared/config/app_config.h"
#include "website.h"

using namespace Qt::StringLiterals;

namespace portal {

Q_LOGGING_CATEGORY(lcPortal, "vantri.portal")

namespace {

QHttpServerResponse withSafetyHeaders(QHttpServerResponse &&response)
{
    response.setHeader("X-Content-Type-Options"_ba, "nosniff"_ba);
    response.setHeader("X-Frame-Options"_ba, "DENY"_ba);
    // Not "no-referrer": with it browsers send "Origin: null" on form posts, and the origin
    // check against cross-site forms could not tell our own pages from anybody's.
    response.setHeader("Referrer-Policy"_ba, "same-origin"_ba);
    response.setHeader("Content-Security-Policy"_ba,
                       "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
                       "frame-ancestors 'none'; base-uri 'none'"_ba);
    if (!response.hasHeader("Cache-Control"_ba))
        response.setHeader("Cache-Control"_ba, "no-store"_ba);
    return std::move(response);
}

} // namespace

PortalServer::PortalServer(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{}

PortalServer::~PortalServer() = default;

quint16 PortalServer::port() const
{
    return m_tcp ? m_tcp->serverPort() : 0;
}

VoidResult PortalServer::openData()
{
    const ServerSettings &settings = m_options.settings;
    DatabaseSettings database;
    database.postgresUrl = settings.databaseUrl;
    if (settings.databaseUrl.isEmpty()) {
        if (!QDir().mkpath(settings.dataDir))
            return Error{Error::Kind::Io,
                         u"cannot create the data folder %1"_s.arg(settings.dataDir)};
        // Device keys are in there: only the portal's user may read the folder.
        QFile::setPermissions(settings.dataDir,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        database.sqliteFile = settings.sqliteFile();
    }
    auto opened = PortalDatabase::open(database);
    if (!opened)
        return opened.error();
    m_database = std::move(*opened);
    auto languages = m_options.languageFolder.isEmpty()
                         ? LanguageTables::load()
                         : LanguageTables::load(m_options.languageFolder);
    if (!languages)
        return languages.error();
    m_languages = std::make_unique<LanguageTables>(std::move(*languages));
    m_store = std::make_unique<DeviceStore>(
        *m_database, DeviceDefaults{AppConfig().defaultPin(), settings.seedPlaylists});
    return success();
}

Result<QString> PortalServer::start()
{
    if (auto opened = openData(); !opened)
        return opened.error();
    m_encoder = std::make_unique<DataEncodeRepository>(AppConfig().scrambleAlphabet());
    m_sessions = std::make_unique<SessionStore>(*m_database, m_options.clock);
    m_limiter = std::make_unique<LoginLimiter>(*m_database, LoginLimiter::Rules{}, m_options.clock);
    auto loginTokens = LoginFormTokens::open(*m_database, m_options.clock);
    if (!loginTokens)
        return loginTokens.error();
    m_loginTokens = std::make_unique<LoginFormTokens>(std::move(*loginTokens));
    m_api = std::make_unique<PortalApi>(*m_store, *m_languages, *m_encoder);

    auto *tcp = new GuardedTcpServer(GuardedTcpServer::Limits{}, &m_http);
    const ServerSettings &settings = m_options.settings;
    if (!tcp->listen(settings.listenAddress, settings.listenPort)) {
        const QString problem = tcp->errorString();
        delete tcp;
        return Error{Error::Kind::Network,
                     u"cannot listen on %1:%2: %3"_s.arg(settings.listenAddress.toString())
                         .arg(settings.listenPort)
                         .arg(problem)};
    }
    m_tcp = tcp;
    m_http.bind(tcp);
    m_publicUrl = settings.publicUrlFor(tcp->serverPort());
    m_api->setPublicUrl(m_publicUrl);
    m_website =
        std::make_unique<Website>(*m_store, *m_sessions, *m_limiter, *m_loginTokens,
                                  Website::Options{m_publicUrl.startsWith(u"https:"),
                                                   settings.publicUrl, settings.trustedProxies});
    addRoutes();
    return m_publicUrl;
}

template<typename Handler>
void PortalServer::addApiRoute(const QString &name, Handler handler)
{
    // "<base>/" + name from a base ending in "/api/" gives "/api//name".
    for (const QString &path : {u"/api/"_s + name, u"/api//"_s + name}) {
        m_http.route(path, [this, handler](const QHttpServerRequest &request) {
            return (m_api.get()->*handler)(request);
        });
    }
}

void PortalServer::addRoutes()
{
    addApiRoute(u"playlist_info"_s, &PortalApi::playlistInfo);
    addApiRoute(u"add_playlist"_s, &PortalApi::addPlaylist);
    addApiRoute(u"remove_playlist"_s, &PortalApi::removePlaylist);
    addApiRoute(u"changeParentPin"_s, &PortalApi::changeParentPin);

    const auto page = [this](const QString &path,
                             QHttpServerResponse (Website::*handler)(const QHttpServerRequest &)) {
        m_http.route(path, [this, handler](const QHttpServerRequest &request) {
            return (m_website.get()->*handler)(request);
        });
    };
    page(u"/"_s, &Website::home);
    page(u"/login"_s, &Website::login);
    page(u"/device"_s, &Website::device);
    page(u"/device/playlists/m3u"_s, &Website::addM3u);
    page(u"/device/playlists/xtream"_s, &Website::addXtream);
    page(u"/device/playlists/delete"_s, &Website::deletePlaylist);
    page(u"/device/pin"_s, &Website::changePin);
    page(u"/logout"_s, &Website::logout);
    m_http.route(u"/static/portal.css"_s, [] {
        QHttpServerResponse response = Website::stylesheet();
        response.setHeader("Cache-Control"_ba, "max-age=3600"_ba);
        return response;
    });
    m_http.route(u"/healthz"_s, [] { return QHttpServerResponse("text/plain"_ba, "ok\n"_ba); });

    m_http.afterRequest(
        [](QHttpServerResponse &&response) { return withSafetyHeaders(std::move(response)); });
    m_http.setMissingHandler(
        [](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            const bool api = request.url().path().startsWith(u"/api/");
            QHttpServerResponse response =
                api ? jsonError(u"No such endpoint."_s, HttpStatus::NotFound)
                    : QHttpServerResponse("text/plain; charset=utf-8"_ba, "Not found.\n"_ba,
                                          HttpStatus::NotFound);
            withSafetyHeaders(std::move(response)).write(std::move(responder));
        });
}

} // namespace portal
