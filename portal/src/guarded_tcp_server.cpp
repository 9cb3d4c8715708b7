#include "guarded_tcp_server.h"

#include <QTcpSocket>
#include <QTimer>

#include "request_framing.h"

using namespace Qt::StringLiterals;

namespace portal {

namespace {

QByteArray refusalText(int status)
{
    switch (status) {
    case 411:
        return "411 Length Required"_ba;
    case 413:
        return "413 Payload Too Large"_ba;
    case 431:
        return "431 Request Header Fields Too Large"_ba;
    default:
        return "400 Bad Request"_ba;
    }
}

QByteArray refusalMessage(int status)
{
    switch (status) {
    case 411:
        return "The request body must have a Content-Length."_ba;
    case 413:
        return "The request body is larger than 1 MB."_ba;
    case 431:
        return "The request head is larger than 16 KB."_ba;
    default:
        return "The request is malformed."_ba;
    }
}

// Watches one connection; see the header.
class ConnectionGuard : public QObject
{
public:
    ConnectionGuard(QTcpSocket *socket, const GuardedTcpServer::Limits &limits)
        : QObject(socket)
        , m_socket(socket)
        , m_limits(limits)
        , m_framing(limits.maxBodyBytes)
    {
        connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::inspect);
        m_idle.setSingleShot(true);
        m_head.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, socket, &QTcpSocket::abort);
        connect(&m_head, &QTimer::timeout, socket, &QTcpSocket::abort);
        m_idle.start(limits.idleMs);
    }

private:
    void inspect()
    {
        m_idle.start(m_limits.idleMs);
        // The HTTP server reads everything on each readyRead, so what is unread now is
        // exactly what arrived since the last time.
        const QByteArray fresh = m_socket->peek(m_socket->bytesAvailable());
        const auto verdict = m_framing.feed(fresh);
        if (verdict != RequestFraming::Verdict::Continue) {
            refuse(RequestFraming::statusOf(verdict));
            return;
        }
        // A client that sends a head a byte at a time must not hold a connection forever.
        if (!m_framing.midHead())
            m_head.stop();
        else if (!m_head.isActive())
            m_head.start(m_limits.headMs);
    }

    void refuse(int status)
    {
        m_head.stop();
        // From here on the HTTP server sees nothing more of this connection.
        QObject::disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
        connect(m_socket, &QTcpSocket::readyRead, this, &ConnectionGuard::drop);
        const QByteArray body = refusalMessage(status) + '\n';
        m_socket->write("HTTP/1.1 " + refusalText(status) +
                        "\r\nContent-Type: text/plain\r\n"
                        "Content-Length: " +
                        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closing while the client still sends would reset the connection and could
        // destroy the answer before it is read: read and drop a while first.
        m_idle.start(m_limits.lingerMs);
        disconnect(&m_idle, &QTimer::timeout, nullptr, nullptr);
        connect(&m_idle, &QTimer::timeout, m_socket, &QTcpSocket::disconnectFromHost);
        m_dropBudget = std::max<qint64>(m_framing.declaredLength(), 0) + 64 * 1024;
        drop();
    }

    void drop()
    {
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
        m_dropBudget -= m_socket->skip(m_socket->bytesAvailable());
        if (m_dropBudget <= 0)
            m_socket->disconnectFromHost();
    }

    QTcpSocket *m_socket;
    GuardedTcpServer::Limits m_limits;
    RequestFraming m_framing;
    QTimer m_idle;
    QTimer m_head;
    qint64 m_dropBudget = 0;
};

} // namespace

GuardedTcpServer::GuardedTcpServer(Limits limits, QObject *parent)
    : QTcpServer(parent)
    , m_limits(limits)
{}

void GuardedTcpServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    new ConnectionGuard(socket, m_limits);
    addPendingConnection(socket);
}

} // namespace portal
