/*
 * Builds playlist records from the portal's JSON and splits an address's query into name/value
 * pairs. fromJson rejects a non-text "url" or "id" before allocating, then reads the other fields
 * as text. An "xc" playlist with both credentials gets an Xtream get.php query appended to its
 * address.
 */
#include "models/playlist/playlist_model.h"

#include <QSet>
#include <QUrlQuery>

namespace {
QString textOrEmpty(const QJsonObject &json, QLatin1String key)
{
    // A missing key or a non-text value gives the empty text, never a failure.
    return json.value(key).toString();
}
} // namespace

Result<PlayListPtr> PlayListModel::fromJson(const QJsonObject &json)
{
    const QJsonValue url = json.value(QLatin1String("url"));
    const QJsonValue id = json.value(QLatin1String("id"));
    if (!url.isString())
        return Error{Error::Kind::Parse, QStringLiteral("playlist \"url\" is not text")};
    if (!id.isString())
        return Error{Error::Kind::Parse, QStringLiteral("playlist \"id\" is not text")};

    auto model = std::make_shared<PlayListModel>();
    model->title = textOrEmpty(json, QLatin1String("playlist_name"));
    if (model->title.isEmpty())
        model->title = QStringLiteral("Unknown");
    model->url = url.toString();
    model->type = textOrEmpty(json, QLatin1String("playlist_type"));
    model->username = textOrEmpty(json, QLatin1String("username"));
    model->password = textOrEmpty(json, QLatin1String("password"));
    if (model->type == u"xc" && !model->username.isEmpty() && !model->password.isEmpty()) {
        if (model->url.endsWith(u'/'))
            model->url.chop(1);
        // Credentials are percent-encoded so that a reserved character cannot change
        // where the address points; plain credentials come out unchanged.
        model->url += QStringLiteral("/get.php?username=") +
                      QString::fromUtf8(QUrl::toPercentEncoding(model->username)) +
                      QStringLiteral("&password=") +
                      QString::fromUtf8(QUrl::toPercentEncoding(model->password));
    }
    model->id = id.toString();
    return PlayListPtr(std::move(model));
}

QList<UriQuerytModel> UriQuerytModel::fromUrl(const QUrl &url)
{
    QList<UriQuerytModel> pairs;
    // Names already taken, so "a=1&a=2&b=3" gives (a,1), (b,3) in written order.
    QSet<QString> seen;
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // A repeated name counts with its first value.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        pairs.append({key, value});
    }
    return pairs;
}
