#pragma once

// A playlist the user brought: an M3U address or an Xtream account. Immutable once built;
// shared between successive states by pointer, and compared by identity.

#include <memory>

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include "shared/utils/result.h"

struct PlayListModel
{
    QString id;
    QString url;
    QString title;
    QString username;
    QString password;
    QString type;

    // From a playlist object of the portal. Fails when "url" or "id" is not text.
    static Result<std::shared_ptr<const PlayListModel>> fromJson(const QJsonObject &json);
};

using PlayListPtr = std::shared_ptr<const PlayListModel>;

// One query parameter of an address: its name as written and its first value.
struct UriQuerytModel
{
    QString key;
    QString value;

    static QList<UriQuerytModel> fromUrl(const QUrl &url);
    bool operator==(const UriQuerytModel &) const = default;
};
