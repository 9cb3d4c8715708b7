/*
 * Implements the test server. Each route maps an exact URL path to a Handler lambda built by
 * reply, replyFile, replyBytes, never, trickle or redirect. handleRequest records every request
 * and then passes it to the matching handler, or to missingHandler for a 404. The raw handlers
 * skip the responder's write and put HTTP/1.1 text built by head and chunk straight onto the
 * socket. Routes are looked up for each request, so a route must be registered before the client's
 * request arrives.
 */
#include "fake_http_server.h"

#include <QHostAddress>
#include <QMetaEnum>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

using Status = QHttpServerResponder::StatusCode;

// Qt's meta-enum gives the key name, which is upper-cased, so Method::Get is recorded as "GET"; a
// value with no key name gives "UNKNOWN".
QByteArray methodName(QHttpServerRequest::Method method)
{
    const char *key = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method));
    return key ? QByteArray(key).toUpper() : QByteArray("UNKNOWN");
}

} // namespace

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    // Headers are scanned in the order they arrived, so with repeated headers the first match
    // wins.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

FakeHttpServer::FakeHttpServer()
{
    start();
}

FakeHttpServer::FakeHttpServer(const QSslCertificate &certificate, const QSslKey &key)
{
    // TLS must be set up before start() opens the listening socket; m_tls only changes the scheme
    // that url() reports.
    sslSetup(certificate, key);
    m_tls = true;
    start();
}

FakeHttpServer::~FakeHttpServer() = default;

void FakeHttpServer::start()
{
    // Port 0 lets the system choose; listen returns the chosen port, or 0 on failure, and
    // isListening() then reports false.
    m_port = listen(QHostAddress::LocalHost, 0);
}

QUrl FakeHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl((m_tls ? u"https://127.0.0.1:"_s : u"http://127.0.0.1:"_s) +
                QString::number(m_port) + pathAndQuery);
}

QByteArray FakeHttpServer::head(int status, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    // Every status gets the reason phrase "Fake": head(302, {{"Location", "/b"}}) gives "HTTP/1.1
    // 302 Fake\r\nLocation: /b\r\n\r\n".
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " Fake\r\n";
    for (const auto &[name, value] : headers)
        text += name + ": " + value + "\r\n";
    return text + "\r\n";
}

// Chunk sizes are written in hex, so a 16384-byte piece is prefixed with "4000\r\n".
QByteArray FakeHttpServer::chunk(const QByteArray &data)
{
    // An empty chunk is the end of the body.
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

void FakeHttpServer::reply(const QString &path, int status, const QByteArray &body,
                           const QByteArray &contentType)
{
    handle(path, [status, body, contentType](const QHttpServerRequest &,
                                             QHttpServerResponder &&responder) {
        responder.write(body, contentType, Status(status));
    });
}

void FakeHttpServer::replyFile(const QString &path, const QByteArray &body,
                               const QByteArray &contentType)
{
    handle(path, [body, contentType](const QHttpServerRequest &request,
                                     QHttpServerResponder &&responder) {
        QTcpSocket *socket = responder.socket();
        const qint64 size = body.size();
        // For "bytes=10-19" on a 100-byte body, first is 10 and last is 19; for "bytes=10-", last
        // stays 99; an end past the body is clamped to 99.
        const QByteArray range = request.value("Range");
        qint64 first = 0;
        qint64 last = size - 1;
        bool partial = false;
        if (range.startsWith("bytes=")) {
            const QList<QByteArray> ends = range.mid(6).split('-');
            bool ok = false;
            first = ends.value(0).toLongLong(&ok);
            // The start must parse, so a suffix form such as "bytes=-5" is not a partial range.
            partial = ok && ends.size() == 2;
            if (partial && !ends[1].isEmpty())
                last = std::min(last, ends[1].toLongLong(&ok));
            partial = partial && ok && first <= last;
        }
        // A bytes= header without a usable range, including a start past the end of the body, gets
        // 416 with the full size and no body.
        if (range.startsWith("bytes=") && !partial) {
            socket->write(head(416, {{"Content-Range", "bytes */" + QByteArray::number(size)},
                                     {"Content-Length", "0"}}));
            return;
        }
        // Without a Range header, first and last span the whole body, so the reply is 200 with
        // every byte.
        const QByteArray part = body.mid(first, last - first + 1);
        QList<QPair<QByteArray, QByteArray>> headers{
            {"Content-Type", contentType},
            {"Accept-Ranges", "bytes"},
            {"Content-Length", QByteArray::number(part.size())}};
        if (partial)
            headers.append({"Content-Range", "bytes " + QByteArray::number(first) + '-' +
                                                 QByteArray::number(last) + '/' +
                                                 QByteArray::number(size)});
        socket->write(head(partial ? 206 : 200, headers) + part);
    });
}

void FakeHttpServer::replyBytes(const QString &path, qint64 size, Framing framing)
{
    handle(path, [size, framing](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        QTcpSocket *socket = responder.socket();
        const QByteArray body(size, 'x');
        switch (framing) {
        case Framing::ContentLength:
            socket->write(head(200, {{"Content-Length", QByteArray::number(size)}}) + body);
            break;
        case Framing::Chunked: {
            socket->write(head(200, {{"Transfer-Encoding", "chunked"}}));
            // 40000 bytes go out as chunks of 16384, 16384 and 7232 bytes, then the empty chunk
            // that ends the body.
            constexpr qint64 kPiece = 16 * 1024;
            for (qint64 at = 0; at < size; at += kPiece)
                socket->write(chunk(body.mid(at, kPiece)));
            socket->write(chunk({}) + "\r\n");
            break;
        }
        case Framing::CloseDelimited:
            socket->write(head(200, {{"Connection", "close"}}) + body);
            // With no length, the client sees the end of the body only when the connection closes.
            socket->disconnectFromHost();
            break;
        }
    });
}

void FakeHttpServer::never(const QString &path)
{
    handle(path, [this](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        // Keeping the responder in m_held leaves the request unanswered until the server itself is
        // destroyed.
        m_held.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
    });
}

void FakeHttpServer::trickle(const QString &path, int intervalMs, const QByteArray &piece,
                             qint64 declaredLength)
{
    handle(path, [intervalMs, piece, declaredLength](const QHttpServerRequest &,
                                                     QHttpServerResponder &&responder) {
        QPointer<QTcpSocket> socket = responder.socket();
        const bool chunked = declaredLength < 0;
        socket->write(head(
            200, {chunked ? qMakePair("Transfer-Encoding"_ba, "chunked"_ba)
                          : qMakePair("Content-Length"_ba, QByteArray::number(declaredLength))}));
        // The timer dies with the socket, so a client that gives up ends the stream.
        auto *timer = new QTimer(socket);
        // The lambda is copied into the connection, so the count is kept behind a shared_ptr that
        // every tick updates.
        auto sent = std::make_shared<qint64>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [=] {
            QByteArray data = piece;
            // The last piece is cut to fit: with declaredLength 5 and piece "xx", ticks send 2, 2
            // and 1 bytes, then the timer stops.
            if (!chunked)
                data.truncate(declaredLength - *sent);
            *sent += data.size();
            socket->write(chunked ? chunk(data) : data);
            // In chunked mode nothing stops the timer; only the socket going away ends the stream.
            if (!chunked && *sent >= declaredLength)
                timer->stop();
        });
        timer->start(intervalMs);
    });
}

void FakeHttpServer::redirect(const QString &path, const QByteArray &location, int status)
{
    handle(path, [location, status](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        responder.socket()->write(head(status, {{"Location", location}, {"Content-Length", "0"}}));
    });
}

void FakeHttpServer::handle(const QString &path, Handler handler)
{
    // The key is the path alone, and a later handler for the same path replaces the earlier one.
    m_routes.insert(path, std::move(handler));
}

bool FakeHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Recording comes before routing, so unrouted requests also show up in requests(); "/a?x=1"
    // and "/a?x=2" share one route.
    m_requests.append(RecordedRequest{methodName(request.method()), request.url().path(),
                                      request.query(), request.body(), request.headers()});
    const auto route = m_routes.constFind(request.url().path());
    if (route == m_routes.cend())
        missingHandler(request, socket);
    else
        (*route)(request, makeResponder(request, socket));
    // Returning true marks every request as handled, even one answered later or never.
    return true;
}

void FakeHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write("no such route", "text/plain", Status::NotFound);
}
