#pragma once

// An HTTP server for tests on 127.0.0.1, on a port the system picks. It runs on the test's
// own thread: the code under test never blocks, so QCoro::waitFor() or QTRY_* turning the
// event loop serves both sides.
//
// Each route is an exact path with a canned behaviour; other paths get 404. Every request
// is recorded (method, path, query, body, headers) for the test to check. Raw behaviours
// (a stream, a body without a declared length) write HTTP/1.1 straight to the socket,
// which QHttpServerResponder's all-at-once replies cannot do.

#include <functional>
#include <memory>
#include <vector>

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

class QSslCertificate;
class QSslKey;

struct RecordedRequest
{
    QByteArray method; // "GET", "POST", ...
    QString path;
    QUrlQuery query;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    // The value of the first header of that name, any letter case; empty if none.
    QByteArray header(const QByteArray &name) const;
};

class FakeHttpServer : public QAbstractHttpServer
{
public:
    enum class Framing {
        ContentLength,
        Chunked,
        CloseDelimited, // no length: the body ends when the server closes the connection
    };
    // A handler answers through the responder now, later, or never.
    using Handler = std::function<void(const QHttpServerRequest &, QHttpServerResponder &&)>;

    FakeHttpServer();
    // Serves https with this certificate.
    FakeHttpServer(const QSslCertificate &certificate, const QSslKey &key);
    ~FakeHttpServer() override;

    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    // The address of pathAndQuery ("/a/b?c=d") on this server.
    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const;

    void reply(const QString &path, int status, const QByteArray &body = {},
               const QByteArray &contentType = "application/json");
    // A file that can be read from any byte, as media servers serve it: a "Range: bytes=A-"
    // or "bytes=A-B" request gets those bytes with 206; any other request the whole body.
    void replyFile(const QString &path, const QByteArray &body, const QByteArray &contentType);
    // A body of size bytes ('x'), framed as asked.
    void replyBytes(const QString &path, qint64 size, Framing framing = Framing::ContentLength);
    // Reads the request and never answers; the connection stays open.
    void never(const QString &path);
    // Sends piece every intervalMs until the client goes away, or until declaredLength
    // bytes are out when it is not negative. Without a declared length the body is chunked.
    void trickle(const QString &path, int intervalMs, const QByteArray &piece = "x",
                 qint64 declaredLength = -1);
    // Answers with status and Location: location (absolute or relative).
    void redirect(const QString &path, const QByteArray &location, int status = 302);
    void handle(const QString &path, Handler handler);

    const QList<RecordedRequest> &requests() const { return m_requests; }

    // Raw HTTP/1.1 out of a socket, for handlers that need more than the responder offers.
    static QByteArray head(int status, const QList<QPair<QByteArray, QByteArray>> &headers);
    static QByteArray chunk(const QByteArray &data);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void start();

    QHash<QString, Handler> m_routes;
    std::vector<std::unique_ptr<QHttpServerResponder>> m_held;
    QList<RecordedRequest> m_requests;
    quint16 m_port = 0;
    bool m_tls = false;
};
