#pragma once

// Contract: GuardedTcpServer is the listening socket under the portal's HTTP server. Every
// connection it accepts gets a guard that sees the incoming bytes before the HTTP server
// does (its readyRead slot is connected first) and only peeks at them. When a request
// must be refused from its head alone (RequestFraming), the guard unhooks the HTTP server
// from the socket, answers with the status itself, drops what the client still sends and
// closes. It also closes connections that stay silent, or that take too long to send one
// head. Sockets belong to the HTTP server once handed over; a guard is the socket's child
// and dies with it. UI thread only.

#include <QTcpServer>

namespace portal {

class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    struct Limits
    {
        qint64 maxBodyBytes = 1024 * 1024;
        int idleMs = 60'000;  // no byte for this long closes a connection
        int headMs = 15'000;  // a head must be complete this long after its first byte
        int lingerMs = 2'000; // after a refusal, how long the rest is read and dropped
    };

    explicit GuardedTcpServer(Limits limits, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr handle) override;

private:
    Limits m_limits;
};

} // namespace portal
