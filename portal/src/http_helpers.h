#pragma once

// Small pieces shared by the API and the website: replies of each kind, form bodies and
// cookies. Forms are read by hand because a browser writes a space as "+", which
// QUrlQuery keeps as a plus sign.

#include <QByteArray>
#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonObject>
#include <QString>

namespace portal {

using HttpStatus = QHttpServerResponse::StatusCode;

QHttpServerResponse jsonReply(const QJsonObject &object, HttpStatus status = HttpStatus::Ok);
// {"status": "error", "message": message}
QHttpServerResponse jsonError(const QString &message, HttpStatus status);
QHttpServerResponse htmlReply(const QString &html, HttpStatus status = HttpStatus::Ok);
// 303: after a form, the browser fetches `location` with GET.
QHttpServerResponse redirectTo(const QByteArray &location);

// The fields of an application/x-www-form-urlencoded body; the first of a repeated name
// wins. Bad UTF-8 becomes replacement characters, which validation then refuses.
QHash<QString, QString> parseForm(const QByteArray &body);
// The value of a cookie, or empty.
QByteArray cookieValue(const QHttpServerRequest &request, const QByteArray &name);
// The value of a request header, any letter case.
QByteArray headerValue(const QHttpServerRequest &request, const QByteArray &name);

} // namespace portal
