#pragma once

// HTTP/1.1 on a bare socket, for what QNetworkAccessManager cannot do in a test: choose the
// source address of a connection (all of 127.0.0.0/8 is this machine, so one test can be
// several clients on 127.0.0.1) and keep many requests going over a few kept-alive
// connections. Answers are read by Content-Length, which is how the portal sends them.

#include <functional>
#include <memory>

#include <QEventLoop>
#include <QHostAddress>
#include <QMap>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

struct RawAnswer
{
    int status = 0; // 0: no answer at all
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const
    {
        const QList<QByteArray> all = headersNamed(name);
        return all.isEmpty() ? QByteArray() : all.constFirst();
    }
    QList<QByteArray> headersNamed(const QByteArray &name) const
    {
        QList<QByteArray> values;
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                values.append(value);
        }
        return values;
    }
    QString text() const { return QString::fromUtf8(body); }
};

// One connection, one request at a time.
class RawConnection
{
public:
    using Answered = std::function<void(const RawAnswer &)>;

    // From `from` (an address of this machine) to 127.0.0.1:port.
    RawConnection(const QHostAddress &from, quint16 port)
    {
        m_bound = m_socket.bind(from, 0);
        QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] { read(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, &m_socket, [this] { finish({}); });
        QObject::connect(&m_socket, &QTcpSocket::errorOccurred, &m_socket,
                         [this](QAbstractSocket::SocketError error) {
                             // The server closing after its answer is no failure.
                             if (error != QAbstractSocket::RemoteHostClosedError)
                                 finish({});
                         });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }

    // A socket being destroyed still signals: nothing of this object may answer then.
    ~RawConnection() { QObject::disconnect(&m_socket, nullptr, nullptr, nullptr); }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool bound() const { return m_bound; }

    // Sends a whole request (see request()); `answered` is called once, with status 0 when
    // the connection ends without an answer.
    void send(const QByteArray &request, Answered answered)
    {
        m_answered = std::move(answered);
        m_buffer.clear();
        m_socket.write(request);
    }

    // One request and its answer, waited for; status 0 after 15 s without one.
    RawAnswer exchange(const QByteArray &request)
    {
        RawAnswer answer;
        bool done = false;
        QEventLoop loop;
        send(request, [&](const RawAnswer &received) {
            answer = received;
            done = true;
            loop.quit();
        });
        QTimer::singleShot(15'000, &loop, &QEventLoop::quit);
        if (!done)
            loop.exec();
        if (!done)
            m_answered = nullptr;
        return answer;
    }

    // A request as a browser would send it to `host`.
    static QByteArray request(const QByteArray &method, const QByteArray &path,
                              const QByteArray &host,
                              const QList<QPair<QByteArray, QByteArray>> &headers = {},
                              const QByteArray &body = {})
    {
        QByteArray text = method + ' ' + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const auto &[name, value] : headers)
            text += name + ": " + value + "\r\n";
        if (method == "POST")
            text += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n";
        return text + "\r\n" + body;
    }

private:
    void read()
    {
        m_buffer += m_socket.readAll();
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        RawAnswer answer;
        const QList<QByteArray> lines = m_buffer.first(headEnd).split('\n');
        answer.status = lines.constFirst().split(' ').value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            if (colon > 0)
                answer.headers.append(
                    {lines.at(i).first(colon).trimmed(), lines.at(i).sliced(colon + 1).trimmed()});
        }
        const qsizetype length = answer.header("Content-Length").toLongLong();
        if (m_buffer.size() < headEnd + 4 + length)
            return;
        answer.body = m_buffer.sliced(headEnd + 4, length);
        m_buffer.remove(0, headEnd + 4 + length);
        finish(answer);
    }

    void finish(const RawAnswer &answer)
    {
        if (Answered answered = std::exchange(m_answered, nullptr))
            answered(answer);
    }

    QTcpSocket m_socket;
    bool m_bound = false;
    QByteArray m_buffer;
    Answered m_answered;
};

// A visitor of the website over RawConnections from one source address: it keeps the
// cookies the site sets and the form token of the last page, as a browser would.
class RawVisitor
{
public:
    RawVisitor(const QHostAddress &from, quint16 port, QByteArray host, QByteArray origin)
        : m_from(from)
        , m_port(port)
        , m_host(std::move(host))
        , m_origin(std::move(origin))
    {}

    // `extra` headers go with the request, after the cookies.
    RawAnswer get(const QByteArray &path, const QList<QPair<QByteArray, QByteArray>> &extra = {})
    {
        return exchange("GET", path, {}, extra);
    }
    // Posts the fields (percent-encoded already) with the page's token and the Origin.
    RawAnswer post(const QByteArray &path, const QByteArray &fields,
                   const QList<QPair<QByteArray, QByteArray>> &extra = {})
    {
        QList<QPair<QByteArray, QByteArray>> headers = extra;
        if (!m_origin.isEmpty())
            headers.prepend({QByteArrayLiteral("Origin"), m_origin});
        return exchange("POST", path, "csrf=" + m_csrf + '&' + fields, headers);
    }
    QByteArray csrf() const { return m_csrf; }
    void setOrigin(const QByteArray &origin) { m_origin = origin; }

private:
    RawAnswer exchange(const QByteArray &method, const QByteArray &path, const QByteArray &body,
                       QList<QPair<QByteArray, QByteArray>> headers)
    {
        RawConnection connection(m_from, m_port);
        // From another address the answer would say nothing about this client.
        if (!connection.bound())
            return {};
        QByteArray cookies;
        for (auto cookie = m_cookies.cbegin(); cookie != m_cookies.cend(); ++cookie)
            cookies += (cookies.isEmpty() ? "" : "; ") + cookie.key() + '=' + cookie.value();
        if (!cookies.isEmpty())
            headers.prepend({QByteArrayLiteral("Cookie"), cookies});
        headers.append({QByteArrayLiteral("Connection"), QByteArrayLiteral("close")});
        const RawAnswer answer =
            connection.exchange(RawConnection::request(method, path, m_host, headers, body));
        for (const QByteArray &cookie : answer.headersNamed("Set-Cookie")) {
            const QByteArray pair = cookie.split(';').constFirst();
            const qsizetype equals = pair.indexOf('=');
            if (cookie.contains("Max-Age=0"))
                m_cookies.remove(pair.first(equals));
            else if (equals > 0)
                m_cookies.insert(pair.first(equals), pair.sliced(equals + 1));
        }
        static const QRegularExpression token(QStringLiteral("name=\"csrf\" value=\"([^\"]+)\""));
        if (const auto match = token.match(answer.text()); match.hasMatch())
            m_csrf = QUrl::toPercentEncoding(match.captured(1));
        return answer;
    }

    QHostAddress m_from;
    quint16 m_port;
    QByteArray m_host;
    QByteArray m_origin;
    QMap<QByteArray, QByteArray> m_cookies;
    QByteArray m_csrf;
};
