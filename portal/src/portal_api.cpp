#include "portal_api.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "http_helpers.h"
#include "language_tables.h"
#include "portal_log.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "shared/net/json_value.h"
#include "validation.h"

using namespace Qt::StringLiterals;

namespace portal {

namespace {

QHttpServerResponse databaseFailure(const Error &error)
{
    qCWarning(lcPortal) << "database:" << error.message;
    return jsonError(u"The portal cannot reach its database; try again later."_s,
                     HttpStatus::InternalServerError);
}

QHttpServerResponse invalid(const Error &error)
{
    return jsonError(error.message, HttpStatus::BadRequest);
}

// A text field, or a number sent where a text was expected ("id": 7 for "id": "7").
QString textField(const QJsonObject &body, const QString &key)
{
    const QJsonValue value = body.value(key);
    if (value.isDouble())
        return QString::number(value.toInteger());
    return value.toString();
}

QHttpServerResponse methodNotAllowed()
{
    QHttpServerResponse response = jsonError(u"Use POST."_s, HttpStatus::MethodNotAllowed);
    response.setHeader("Allow"_ba, "POST"_ba);
    return response;
}

} // namespace

PortalApi::PortalApi(DeviceStore &store, const LanguageTables &languages,
                     DataEncodeRepository &encoder)
    : m_store(store)
    , m_languages(languages)
    , m_encoder(encoder)
{}

OrRefusal<QJsonObject> PortalApi::readBody(const QHttpServerRequest &request, bool scrambled) const
{
    if (request.method() != QHttpServerRequest::Method::Post)
        return methodNotAllowed();
    auto value = parseJsonValue(request.body());
    if (!value || !value->isObject())
        return jsonError(u"The body must be a JSON object."_s, HttpStatus::BadRequest);
    if (!scrambled)
        return value->toObject();
    const QJsonValue data = value->toObject().value("data"_L1);
    if (!data.isString())
        return jsonError(u"The body must hold the payload under \"data\"."_s,
                         HttpStatus::BadRequest);
    auto decoded = m_encoder.customDecodeRequest(data.toString());
    if (!decoded)
        return jsonError(u"\"data\" is not a readable payload: "_s + decoded.error().message,
                         HttpStatus::BadRequest);
    if (!decoded->has_value() || !(*decoded)->isObject())
        return jsonError(u"\"data\" does not hold a JSON object."_s, HttpStatus::BadRequest);
    return (*decoded)->toObject();
}

OrRefusal<Device> PortalApi::deviceOf(const QJsonObject &body)
{
    if (auto type = Validation::appType(body.value("app_type"_L1).toString()); !type)
        return invalid(type.error());
    auto mac = Validation::macAddress(body.value("mac_address"_L1).toString());
    if (!mac)
        return invalid(mac.error());
    auto device = m_store.byMac(*mac);
    if (!device)
        return databaseFailure(device.error());
    if (!*device)
        return jsonError(u"No device has this mac_address."_s, HttpStatus::NotFound);
    return **device;
}

QJsonObject PortalApi::playlistJson(const Playlist &playlist)
{
    return QJsonObject{{u"id"_s, QString::number(playlist.id)}, {u"url"_s, playlist.url},
                       {u"playlist_name"_s, playlist.name},     {u"playlist_type"_s, playlist.type},
                       {u"username"_s, playlist.username},      {u"password"_s, playlist.password}};
}

QJsonObject PortalApi::devicePayload(const Device &device, const QList<Playlist> &playlists) const
{
    QJsonArray urls;
    for (const Playlist &playlist : playlists)
        urls.append(playlistJson(playlist));
    return QJsonObject{{u"main_domain"_s, m_publicUrl},
                       {u"domains"_s, QJsonArray{m_publicUrl + u"/api/"_s}},
                       {u"device_key"_s, device.deviceKey},
                       {u"mac_address"_s, device.macAddress},
                       {u"parent_pin"_s, device.parentPin},
                       {u"languages"_s, m_languages.languages()},
                       {u"urls"_s, urls}};
}

QHttpServerResponse PortalApi::scrambledReply(const QJsonObject &payload) const
{
    const QString data = m_encoder.encode(QJsonDocument(payload).toJson(QJsonDocument::Compact),
                                          DataEncodeRepository::Form::Reply);
    return jsonReply(QJsonObject{{u"data"_s, data}});
}

QHttpServerResponse PortalApi::playlistInfo(const QHttpServerRequest &request)
{
    auto body = readBody(request, true);
    if (auto *refusal = std::get_if<QHttpServerResponse>(&body))
        return std::move(*refusal);
    const QJsonObject &fields = std::get<QJsonObject>(body);
    auto deviceId = Validation::appDeviceId(fields.value("app_device_id"_L1).toString());
    if (!deviceId)
        return invalid(deviceId.error());
    auto appType = Validation::appType(fields.value("app_type"_L1).toString());
    if (!appType)
        return invalid(appType.error());
    auto device = m_store.findOrCreate(*deviceId, *appType);
    if (!device)
        return databaseFailure(device.error());
    auto playlists = m_store.playlists(device->id);
    if (!playlists)
        return databaseFailure(playlists.error());
    return scrambledReply(devicePayload(*device, *playlists));
}

QHttpServerResponse PortalApi::addPlaylist(const QHttpServerRequest &request)
{
    auto body = readBody(request, false);
    if (auto *refusal = std::get_if<QHttpServerResponse>(&body))
        return std::move(*refusal);
    const QJsonObject &fields = std::get<QJsonObject>(body);
    auto device = deviceOf(fields);
    if (auto *refusal = std::get_if<QHttpServerResponse>(&device))
        return std::move(*refusal);
    auto name = Validation::playlistName(fields.value("playlist_name"_L1).toString());
    if (!name)
        return invalid(name.error());
    auto url = Validation::playlistUrl(fields.value("url"_L1).toString());
    if (!url)
        return invalid(url.error());
    // The player composes Xtream accounts into one address itself: to the portal every
    // playlist it adds is a plain address.
    auto id = m_store.addPlaylist(std::get<Device>(device).id,
                                  Playlist{0, *name, u"general"_s, *url, {}, {}});
    if (!id)
        return id.error().kind == Error::Kind::InvalidArgument ? invalid(id.error())
                                                               : databaseFailure(id.error());
    return jsonReply(QJsonObject{{u"status"_s, u"success"_s}, {u"id"_s, QString::number(*id)}});
}

QHttpServerResponse PortalApi::removePlaylist(const QHttpServerRequest &request)
{
    auto body = readBody(request, false);
    if (auto *refusal = std::get_if<QHttpServerResponse>(&body))
        return std::move(*refusal);
    const QJsonObject &fields = std::get<QJsonObject>(body);
    auto device = deviceOf(fields);
    if (auto *refusal = std::get_if<QHttpServerResponse>(&device))
        return std::move(*refusal);
    bool numeric = false;
    const qint64 id = textField(fields, u"id"_s).toLongLong(&numeric);
    if (!numeric || id <= 0)
        return jsonError(u"\"id\" must be the id of one of the device's playlists."_s,
                         HttpStatus::BadRequest);
    auto removed = m_store.removePlaylist(std::get<Device>(device).id, id);
    if (!removed)
        return databaseFailure(removed.error());
    if (!*removed)
        return jsonError(u"The device has no playlist with this id."_s, HttpStatus::NotFound);
    return jsonReply(QJsonObject{{u"status"_s, u"success"_s}});
}

QHttpServerResponse PortalApi::changeParentPin(const QHttpServerRequest &request)
{
    auto body = readBody(request, true);
    if (auto *refusal = std::get_if<QHttpServerResponse>(&body))
        return std::move(*refusal);
    const QJsonObject &fields = std::get<QJsonObject>(body);
    auto device = deviceOf(fields);
    if (auto *refusal = std::get_if<QHttpServerResponse>(&device))
        return std::move(*refusal);
    auto pin = Validation::pin(textField(fields, u"pin_code"_s));
    if (!pin)
        return invalid(pin.error());
    if (auto changed = m_store.setParentPin(std::get<Device>(device).id, *pin); !changed)
        return databaseFailure(changed.error());
    return scrambledReply(QJsonObject{{u"status"_s, u"success"_s}, {u"parent_pin"_s, *pin}});
}

} // namespace portal
