#pragma once

// Contract: HttpClient is the one way this program speaks HTTP. Each service owns one; it
// lives on the UI thread and must outlive the requests it has started (services live for
// the whole run). Requests never throw: each ends in a Result.
//
// Failure means: a status outside 200-299 (Kind::HttpStatus); no bytes for the inactivity
// time, or the whole exchange longer than the deadline (Kind::Timeout, since a server that
// trickles one byte at a time defeats an inactivity limit alone); an answer larger than
// maxBytes, too many redirects, a redirect to anything but http(s), a refused connection
// or a TLS certificate that does not verify (Kind::Network). Certificates are always
// verified; nothing here ignores SSL errors.
//
// Error messages never hold a raw address: whatever is logged goes through redactUrl().
// The client logs nothing itself.

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QNetworkReply>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "shared/utils/result.h"

class QNetworkAccessManager;

struct HttpLimits
{
    int inactivityMs = 30000;          // no byte for this long fails the request; 0 = no limit
    int deadlineMs = 120000;           // the whole request, redirects included; 0 = no limit
    qint64 maxBytes = 4 * 1024 * 1024; // largest accepted body; 0 = no limit
    int maxRedirects = 5;
};

struct HttpResponse
{
    int status = 0;
    QByteArray body;
    QUrl finalUrl; // after redirects; may hold credentials, so redact before logging
    QList<QNetworkReply::RawHeaderPair> headers;

    // The value of the first header of that name, any letter case; empty if none.
    QByteArray header(const QByteArray &name) const;
};

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    QByteArray body;                             // sent when not empty
    QList<QNetworkReply::RawHeaderPair> headers; // extra request headers
    // Headers a playlist asks for (User-Agent, Referer, Cookie, ...): they come from
    // untrusted text, so one whose name or value holds a line break is not sent. They go
    // after `headers` and over the client's own (a User-Agent replaces Qt's). Values are
    // secrets: nothing here ever puts them in a message.
    QList<QNetworkReply::RawHeaderPair> ownHeaders;
    std::optional<HttpLimits> limits; // the client's defaults when empty
    // Called on this thread as a successful (2xx) answer's body grows, with the body so far,
    // so that a large answer can be worked on before it is complete. Only a hint: the
    // request may still fail, and the final body is the one in the result.
    std::function<void(const QByteArray &bodySoFar)> onBody;
};

class HttpClient
{
public:
    explicit HttpClient(HttpLimits defaults = {});
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    const HttpLimits &defaults() const { return m_defaults; }

    QCoro::Task<Result<HttpResponse>> get(QUrl url, std::optional<HttpLimits> limits = {});
    // Sends json as the body with Content-Type: application/json.
    QCoro::Task<Result<HttpResponse>> postJson(QUrl url, QByteArray json,
                                               std::optional<HttpLimits> limits = {});
    QCoro::Task<Result<HttpResponse>> send(HttpRequest request);

    // Any JSON value of a body (objects, arrays and bare values); bad text is Kind::Parse.
    [[nodiscard]] static Result<QJsonValue> parseJson(const QByteArray &body);

private:
    HttpLimits m_defaults;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};
