#pragma once

// One browser's visit to the website, by hand: it keeps the cookies that the site sets (the
// login form's and, once logged in, the session's) and the form token of the last page,
// posts forms with both, and follows the redirect after a form.

#include <QMap>
#include <QRegularExpression>
#include <QUrl>

#include "test_http.h"

class WebSession
{
public:
    using Fields = QList<QPair<QString, QString>>;

    WebSession(TestHttp &http, QString base)
        : m_http(http)
        , m_base(std::move(base))
    {}

    HttpAnswer get(const QString &path) { return absorb(m_http.get(url(path), cookieHeader())); }
    // GET / for the login form and its token, then the form.
    HttpAnswer login(const QString &mac, const QString &key)
    {
        if (m_csrf.isEmpty())
            get(QStringLiteral("/"));
        return post(QStringLiteral("/login"),
                    {{QStringLiteral("mac_address"), mac}, {QStringLiteral("device_key"), key}});
    }
    // Posts the fields with the current form token (unless the fields name one themselves).
    HttpAnswer post(const QString &path, Fields fields, const TestHttp::Headers &extra = {})
    {
        const bool ownToken = std::any_of(fields.cbegin(), fields.cend(),
                                          [](const auto &field) { return field.first == u"csrf"; });
        if (!ownToken)
            fields.prepend({QStringLiteral("csrf"), m_csrf});
        HttpAnswer answer =
            absorb(m_http.post(url(path), encode(fields), "application/x-www-form-urlencoded",
                               cookieHeader() + extra));
        // Like a browser, fetch the page the form leads to: it carries the next token.
        if (answer.status == 303)
            m_lastPage = get(QString::fromLatin1(answer.header("Location")));
        return answer;
    }
    // The page fetched after the last redirect.
    const HttpAnswer &lastPage() const { return m_lastPage; }

    // The session cookie.
    QByteArray cookie() const { return cookie(QByteArrayLiteral("vantri_session")); }
    void setCookie(const QByteArray &value)
    {
        setCookie(QByteArrayLiteral("vantri_session"), value);
    }
    QByteArray cookie(const QByteArray &name) const { return m_cookies.value(name); }
    void setCookie(const QByteArray &name, const QByteArray &value)
    {
        m_cookies.insert(name, value);
    }
    // Every cookie, as another browser tab or a request by hand would send them.
    void takeCookiesOf(const WebSession &other) { m_cookies = other.m_cookies; }
    TestHttp::Headers cookieHeader() const
    {
        QByteArray cookies;
        for (auto cookie = m_cookies.cbegin(); cookie != m_cookies.cend(); ++cookie) {
            if (!cookie.value().isEmpty())
                cookies += (cookies.isEmpty() ? "" : "; ") + cookie.key() + '=' + cookie.value();
        }
        if (cookies.isEmpty())
            return {};
        return {{QByteArrayLiteral("Cookie"), cookies}};
    }
    QString csrf() const { return m_csrf; }
    QUrl url(const QString &path) const { return QUrl(m_base + path); }

    static QByteArray encode(const Fields &fields)
    {
        QByteArray body;
        for (const auto &[name, value] : fields) {
            if (!body.isEmpty())
                body += '&';
            body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
        }
        return body;
    }

private:
    HttpAnswer absorb(HttpAnswer answer)
    {
        // Qt puts several Set-Cookie headers into one value, a line each.
        for (const QByteArray &setCookie : answer.header("Set-Cookie").split('\n')) {
            const QByteArray pair = setCookie.split(';').constFirst().trimmed();
            const qsizetype equals = pair.indexOf('=');
            if (equals <= 0)
                continue;
            if (setCookie.contains("Max-Age=0"))
                m_cookies.remove(pair.first(equals));
            else
                m_cookies.insert(pair.first(equals), pair.sliced(equals + 1));
        }
        static const QRegularExpression tokenPattern(
            QStringLiteral("name=\"csrf\" value=\"([^\"]+)\""));
        const auto token = tokenPattern.match(answer.text());
        if (token.hasMatch())
            m_csrf = token.captured(1);
        return answer;
    }

    TestHttp &m_http;
    QString m_base;
    QMap<QByteArray, QByteArray> m_cookies;
    QString m_csrf;
    HttpAnswer m_lastPage;
};
