#pragma once

// Contract: PortalApi answers the player's requests under /api, as the player sends them:
//   playlist_info     scrambled request {"app_device_id", "app_type", "version"}; the device
//                     is created on its first call. The scrambled reply holds the fields of
//                     a discovery answer ("main_domain", "domains") and of the device
//                     ("device_key", "mac_address", "parent_pin", "languages", "urls"), so one
//                     address can serve as both.
//   add_playlist      plain JSON {"mac_address", "app_type", "playlist_name", "url"} ->
//                     {"status": "success", "id"}
//   remove_playlist   plain JSON {"mac_address", "app_type", "id"} -> {"status": "success"}
//   changeParentPin   scrambled {"mac_address", "app_type", "pin_code"} -> scrambled status
// The player sends no device key with the last three: the random MAC-style identifier is
// what names the device. Every refusal is a 4xx with {"status": "error", "message"} and no
// "data" member; a failing database is a 500. It holds references to services that the
// server owns and that outlive it. UI thread only.

#include <variant>

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonObject>
#include <QString>

#include "device_store.h"

class DataEncodeRepository;

namespace portal {

class LanguageTables;

// A value, or the reply that refuses the request.
template<typename T>
using OrRefusal = std::variant<T, QHttpServerResponse>;

class PortalApi
{
public:
    PortalApi(DeviceStore &store, const LanguageTables &languages, DataEncodeRepository &encoder);

    // The address the website is announced under; the API base is it + "/api/".
    void setPublicUrl(const QString &publicUrl) { m_publicUrl = publicUrl; }

    QHttpServerResponse playlistInfo(const QHttpServerRequest &request);
    QHttpServerResponse addPlaylist(const QHttpServerRequest &request);
    QHttpServerResponse removePlaylist(const QHttpServerRequest &request);
    QHttpServerResponse changeParentPin(const QHttpServerRequest &request);

    // A playlist as the player reads it.
    static QJsonObject playlistJson(const Playlist &playlist);

private:
    // The body as an object, unscrambled when `scrambled`.
    OrRefusal<QJsonObject> readBody(const QHttpServerRequest &request, bool scrambled) const;
    // The device named by "mac_address", with a valid "app_type".
    OrRefusal<Device> deviceOf(const QJsonObject &body);
    QJsonObject devicePayload(const Device &device, const QList<Playlist> &playlists) const;
    QHttpServerResponse scrambledReply(const QJsonObject &payload) const;

    DeviceStore &m_store;
    const LanguageTables &m_languages;
    DataEncodeRepository &m_encoder;
    QString m_publicUrl;
};

} // namespace portal
