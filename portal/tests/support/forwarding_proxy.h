#pragma once

// A reverse proxy in the test process, as a site puts one in front of the portal. It listens
// on a free port of 127.0.0.1 and takes one request per connection; it rewrites Host to the
// portal's own address, appends the address it was reached from to X-Forwarded-For (as
// nginx's $proxy_add_x_forwarded_for does), and passes the request on over a connection
// from its own address: another address of 127.0.0.0/8, so that the portal can tell the
// proxy from clients that come to it directly. The answer goes back untouched.

#include <memory>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

class ForwardingProxy
{
public:
    explicit ForwardingProxy(QHostAddress ownAddress)
        : m_ownAddress(std::move(ownAddress))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                serve(client);
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    void forwardTo(quint16 portalPort) { m_portalPort = portalPort; }

private:
    void serve(QTcpSocket *client)
    {
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        // What has come of the request so far; it lives as long as the connection does.
        auto received = std::make_shared<QByteArray>();
        QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, received] {
            *received += client->readAll();
            const qsizetype headEnd = received->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            QList<QByteArray> lines = received->first(headEnd).split('\n');
            qsizetype length = 0;
            for (const QByteArray &line : lines) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.sliced(15).trimmed().toLongLong();
            }
            if (received->size() < headEnd + 4 + length)
                return;
            pass(client, lines, received->sliced(headEnd + 4, length));
            received->clear();
        });
    }

    void pass(QTcpSocket *client, const QList<QByteArray> &lines, const QByteArray &body)
    {
        const QByteArray peer = client->peerAddress().toString().toLatin1();
        QByteArray head = lines.constFirst().trimmed() + "\r\n";
        bool forwarded = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
            if (name == "host" || name == "connection")
                continue;
            if (name == "x-forwarded-for") {
                head += line + ", " + peer + "\r\n";
                forwarded = true;
            } else {
                head += line + "\r\n";
            }
        }
        if (!forwarded)
            head += "X-Forwarded-For: " + peer + "\r\n";
        head += "Host: 127.0.0.1:" + QByteArray::number(m_portalPort) + "\r\nConnection: close\r\n";

        auto *upstream = new QTcpSocket(client);
        // From anywhere else the portal would not take this for its proxy.
        if (!upstream->bind(m_ownAddress, 0)) {
            client->abort();
            return;
        }
        QObject::connect(upstream, &QTcpSocket::readyRead, client,
                         [client, upstream] { client->write(upstream->readAll()); });
        QObject::connect(upstream, &QTcpSocket::disconnected, client, [client, upstream] {
            client->write(upstream->readAll());
            client->disconnectFromHost();
        });
        upstream->connectToHost(QHostAddress::LocalHost, m_portalPort);
        upstream->write(head + "\r\n" + body);
    }

    QHostAddress m_ownAddress;
    QTcpServer m_server;
    quint16 m_portalPort = 0;
};
