#pragma once

// The requests exactly as the player sends them to its portal, built with the player's own
// scrambling code, and the reading of the portal's scrambled answers.

#include <QJsonDocument>
#include <QJsonObject>

#include "repositories/data_encode/data_encode_repository.h"
#include "shared/config/app_config.h"
#include "test_http.h"

class PlayerRequests
{
public:
    // {"data": request form of the record's JSON}
    QByteArray scrambled(const QJsonObject &record) const
    {
        const QString data = m_encoder.customEncode(
            QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
        return QJsonDocument(QJsonObject{{QStringLiteral("data"), data}})
            .toJson(QJsonDocument::Compact);
    }
    QByteArray playlistInfo(const QString &deviceId) const
    {
        return scrambled({{QStringLiteral("app_device_id"), deviceId},
                          {QStringLiteral("app_type"), QStringLiteral("windows")},
                          {QStringLiteral("version"), QStringLiteral("1.0.0")}});
    }
    static QByteArray plain(const QJsonObject &record)
    {
        return QJsonDocument(record).toJson(QJsonDocument::Compact);
    }
    // The payload of a scrambled answer; empty when it has none or it cannot be read.
    QJsonObject payload(const HttpAnswer &answer) const
    {
        auto decoded =
            m_encoder.customDecode(answer.json().value(QStringLiteral("data")).toString());
        if (!decoded || !decoded->has_value())
            return {};
        return (*decoded)->toObject();
    }
    const DataEncodeRepository &encoder() const { return m_encoder; }

private:
    DataEncodeRepository m_encoder{AppConfig().scrambleAlphabet()};
};
