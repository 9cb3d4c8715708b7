/*
 * Builds the portal's HTTP replies and reads request parts: JSON, HTML and redirect responses,
 * url-encoded form bodies, headers and cookies. jsonError wraps its message in the same compact
 * JSON reply that jsonReply writes.
 */
#include "http_helpers.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace portal {

QHttpServerResponse jsonReply(const QJsonObject &object, HttpStatus status)
{
    return QHttpServerResponse("application/json"_ba,
                               QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

QHttpServerResponse jsonError(const QString &message, HttpStatus status)
{
    return jsonReply(QJsonObject{{u"status"_s, u"error"_s}, {u"message"_s, message}}, status);
}

QHttpServerResponse htmlReply(const QString &html, HttpStatus status)
{
    return QHttpServerResponse("text/html; charset=utf-8"_ba, html.toUtf8(), status);
}

QHttpServerResponse redirectTo(const QByteArray &location)
{
    QHttpServerResponse response(HttpStatus::SeeOther);
    response.setHeader("Location"_ba, location);
    return response;
}

QHash<QString, QString> parseForm(const QByteArray &body)
{
    // Pairs after the 64th are ignored, so a long body cannot build a large map.
    constexpr int kMaxFields = 64;
    QHash<QString, QString> fields;
    const QList<QByteArray> pairs = body.split('&');
    for (qsizetype i = 0; i < pairs.size() && i < kMaxFields; ++i) {
        QByteArray pair = pairs.at(i);
        // Plus signs become spaces before percent-decoding, so "a+b%2Bc" reads as "a b+c".
        pair.replace('+', ' ');
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.first(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.sliced(equals + 1);
        const QString key = QString::fromUtf8(QByteArray::fromPercentEncoding(name));
        // Fields with an empty name are dropped, and for a repeated name the first value stays.
        if (!key.isEmpty() && !fields.contains(key))
            fields.insert(key, QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return fields;
}

QByteArray headerValue(const QHttpServerRequest &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers()) {
        // When a header is repeated, the first one found wins.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QByteArray cookieValue(const QHttpServerRequest &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers()) {
        if (key.compare("cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &part : value.split(';')) {
            const QByteArray cookie = part.trimmed();
            // Matching the name plus "=" keeps "sid" from matching "sidx=1"; every Cookie header
            // is searched and the first match is returned.
            if (cookie.startsWith(name + '='))
                return cookie.sliced(name.size() + 1);
        }
    }
    return {};
}

} // namespace portal
