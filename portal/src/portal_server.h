#pragma once

// Contract: PortalServer is the whole portal in one object: it opens the database (and
// creates the data folder), loads the language tables, and serves the player's API under
// /api (a double slash after "/api" is accepted, since the player builds "<base>/name"
// from a base that ends in "/") and the website under /. Every response carries headers
// that keep browsers from sniffing, framing or caching it. Requests larger than 1 MB are
// refused before they are read (GuardedTcpServer). start() reports failure as a result;
// nothing here exits the process. It owns everything it creates; UI thread only.

#include <memory>

#include <QHttpServer>
#include <QObject>
#include <QUrl>

#include "portal_clock.h"
#include "server_settings.h"
#include "shared/utils/result.h"

class DataEncodeRepository;

namespace portal {

class DeviceStore;
class GuardedTcpServer;
class LanguageTables;
class LoginFormTokens;
class LoginLimiter;
class PortalApi;
class PortalDatabase;
class SessionStore;
class Website;

class PortalServer : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        ServerSettings settings;
        PortalClock clock = systemClock();
        QString languageFolder; // empty: the built-in tables
    };

    explicit PortalServer(Options options, QObject *parent = nullptr);
    ~PortalServer() override;

    // Opens the data and starts listening; the result is the public address.
    Result<QString> start();
    quint16 port() const;
    QString publicUrl() const { return m_publicUrl; }
    DeviceStore &store() { return *m_store; }

private:
    VoidResult openData();
    void addRoutes();
    template<typename Handler>
    void addApiRoute(const QString &name, Handler handler);

    Options m_options;
    QString m_publicUrl;
    std::unique_ptr<PortalDatabase> m_database;
    std::unique_ptr<DeviceStore> m_store;
    std::unique_ptr<LanguageTables> m_languages;
    std::unique_ptr<DataEncodeRepository> m_encoder;
    std::unique_ptr<SessionStore> m_sessions;
    std::unique_ptr<LoginLimiter> m_limiter;
    std::unique_ptr<LoginFormTokens> m_loginTokens;
    std::unique_ptr<PortalApi> m_api;
    std::unique_ptr<Website> m_website;
    QHttpServer m_http;
    GuardedTcpServer *m_tcp = nullptr; // owned by m_http
};

} // namespace portal
