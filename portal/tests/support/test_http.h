/*
 * Sends blocking GET and POST requests for tests and returns each reply as an HttpAnswer value.
 * Each request runs on the manager's event loop while the caller waits, so a server on the same
 * thread keeps serving. Redirects come back as they are, and no cookie is stored or sent unless
 * the caller passes it as a header. After 15 seconds with no reply, the answer is marked
 * TimeoutError and the status stays 0.
 */
#pragma once

// A blocking HTTP client for tests: it turns the event loop until the answer is in, so a
// server on the same thread keeps working. It follows no redirect and keeps no cookie:
// the tests decide what is sent.

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QTimer>

struct HttpAnswer
{
    int status = 0; // 0: no answer at all
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;

    // Linear, case-insensitive search that returns the first matching header's value, or an empty
    // array if there is none.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    // A body that is not a JSON object, or is empty, yields an empty object, so tests read missing
    // keys rather than crash.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QString text() const { return QString::fromUtf8(body); }
};

class TestHttp
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    TestHttp()
    {
        // A 3xx reply is returned as is, so tests can check its status and Location header.
        m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        // The manager takes ownership of the jar.
        m_manager.setCookieJar(new NoCookies);
    }

    HttpAnswer get(const QUrl &url, const Headers &headers = {})
    {
        return wait(m_manager.get(request(url, headers)));
    }
    HttpAnswer post(const QUrl &url, const QByteArray &body,
                    const QByteArray &contentType = "application/json", const Headers &headers = {})
    {
        QNetworkRequest http = request(url, headers);
        http.setRawHeader("Content-Type", contentType);
        return wait(m_manager.post(http, body));
    }

private:
    // Storing nothing and returning nothing keeps each request's cookies exactly as the caller's
    // headers give them.
    class NoCookies : public QNetworkCookieJar
    {
    public:
        QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
        bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override
        {
            return false;
        }
    };

    static QNetworkRequest request(const QUrl &url, const Headers &headers)
    {
        QNetworkRequest http(url);
        for (const auto &[name, value] : headers)
            http.setRawHeader(name, value);
        return http;
    }

    static HttpAnswer wait(QNetworkReply *reply)
    {
        QEventLoop loop;
        QTimer::singleShot(15'000, &loop, &QEventLoop::quit);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that finished at once emits no further signal, so waiting on it would last the
        // full 15 seconds.
        if (!reply->isFinished())
            loop.exec();
        HttpAnswer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.headers = reply->rawHeaderPairs();
        // Finished replies keep their own error; an unfinished one can only mean the timer fired.
        answer.error = reply->isFinished() ? reply->error() : QNetworkReply::TimeoutError;
        // Ends a reply that timed out so that it delivers nothing later; deleteLater is used
        // because the reply may still be emitting.
        reply->abort();
        reply->deleteLater();
        return answer;
    }

    QNetworkAccessManager m_manager;
};
