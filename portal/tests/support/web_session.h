#pragma once

// One browser's visit to the website, by hand: it keeps the session cookie that the site
// sets and the form token of the last page, posts forms with both, and follows the
// redirect after a form.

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
    // GET / to get a session, then the login form.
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

    QByteArray cookie() const { return m_cookie; }
    void setCookie(const QByteArray &cookie) { m_cookie = cookie; }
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
    TestHttp::Headers cookieHeader() const
    {
        if (m_cookie.isEmpty())
            return {};
        return {{"Cookie", "vantri_session=" + m_cookie}};
    }

    HttpAnswer absorb(HttpAnswer answer)
    {
        const QByteArray setCookie = answer.header("Set-Cookie");
        static const QRegularExpression cookiePattern(QStringLiteral("^vantri_session=([^;]*)"));
        const auto cookie = cookiePattern.match(QString::fromLatin1(setCookie));
        if (cookie.hasMatch())
            m_cookie = cookie.captured(1).toLatin1();
        static const QRegularExpression tokenPattern(
            QStringLiteral("name=\"csrf\" value=\"([^\"]+)\""));
        const auto token = tokenPattern.match(answer.text());
        if (token.hasMatch())
            m_csrf = token.captured(1);
        return answer;
    }

    TestHttp &m_http;
    QString m_base;
    QByteArray m_cookie;
    QString m_csrf;
    HttpAnswer m_lastPage;
};
