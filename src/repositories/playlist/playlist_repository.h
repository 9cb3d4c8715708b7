#pragma once

// Contract: PlaylistRepository talks to the device portal and activates playlists. At
// start it identifies the device to the portal (load), finds a portal address that
// answers, installs the languages and playlists it sends (or the stored copy when none
// answers) and activates the remembered playlist (select), logging into its Xtream
// server. It owns its HTTP client and shares the storage, utility and scrambling services
// of the locator, which outlive it. The view context passed in must outlive each call.
// UI thread only; failures come back as results and documented fall-backs, never as
// exceptions.

#include <optional>

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "shared/net/http_client.h"

class DataEncodeRepository;
class StorageRepository;
class UtilRepository;
class ViewContext;

// The three parts of an Xtream account taken from a playlist address.
struct XtreamAccount
{
    QString host;
    QString username;
    QString password;

    static XtreamAccount fromUrl(const QString &url);
    // host + "/player_api.php?username=...&password=..." with the credentials encoded.
    QString apiUrl() const;
    bool operator==(const XtreamAccount &) const = default;
};

// Where the portal is looked for when no stored address answers, and how long a silent
// server is waited for. The defaults come from the build settings.
struct PortalSettings
{
    QStringList bootstrapUrls; // each joined with "/playlist_info"
    QStringList fallbackUrls;  // each joined with "playlist_info"
    HttpLimits limits;

    static PortalSettings fromBuild();
};

class PlaylistRepository
{
public:
    PlaylistRepository();
    PlaylistRepository(StorageRepository &storage, UtilRepository &util,
                       DataEncodeRepository &dataEncode,
                       PortalSettings settings = PortalSettings::fromBuild());

    QCoro::Task<> load(ViewContext *context);
    QCoro::Task<> loadData(ViewContext *context, bool isFromLocal, QJsonObject data);
    QCoro::Task<> loadLocalContents(ViewContext *context);

    QCoro::Task<> select(ViewContext *context, QString id, bool isFromStart);
    QCoro::Task<bool> checkIsXtreme(ViewContext *context, QString url);
    QCoro::Task<bool> login(ViewContext *context);
    static void setStreamFormat(const QString &url);
    static QString streamExtensionFor(const QString &url);

    // Adds a playlist on the portal and appends it to the playlist state.
    QCoro::Task<bool> addPlaylist(ViewContext *context, QString name, QString url);
    // Removes a playlist on the portal and from the playlist state, closing its data box
    // (the file stays); a selected playlist hands the selection to a neighbour, or, as the
    // last one, empties the catalogue.
    QCoro::Task<bool> deletePlaylist(ViewContext *context, QString id);
    // The body of an unscrambled portal request: a JSON object with the members in the
    // order given (the portal reads them in that order).
    static QByteArray portalBody(const QList<std::pair<QString, QString>> &members);
    // The get.php address of an Xtream account typed as host, user name and password; the
    // credentials are percent-encoded, the host is kept as typed.
    static QString xcAddress(const QString &host, const QString &username, const QString &password);

    // The portal's address forms.
    static QString normaliseWebsite(const QString &mainDomain);
    static QString normaliseApiBase(const QString &domain);

    StorageRepository &storage() const { return m_storage; }
    UtilRepository &util() const { return m_util; }
    DataEncodeRepository &dataEncode() const { return m_dataEncode; }
    HttpClient &http() { return m_http; }

private:
    struct PortalReply
    {
        bool ok = false;    // the request succeeded and the reply is an object (or empty)
        bool empty = false; // the reply had no body
        QJsonObject object;
    };
    QCoro::Task<PortalReply> postPlaylistInfo(QString address, QByteArray body);
    QCoro::Task<std::optional<QJsonObject>> askBootstrap(QByteArray body);
    QCoro::Task<std::optional<QJsonObject>> searchCandidates(QStringList candidates,
                                                             QByteArray body);
    QCoro::Task<bool> postPlain(QString path, QByteArray body, QJsonObject *reply);
    std::optional<QJsonObject> unscramble(const QJsonObject &reply, bool *failed) const;
    void storeIdentity(const QJsonObject &payload);
    bool installLanguages(const QJsonArray &languages);

    PortalSettings m_settings;
    HttpClient m_http;
    StorageRepository &m_storage;
    UtilRepository &m_util;
    DataEncodeRepository &m_dataEncode;
};
