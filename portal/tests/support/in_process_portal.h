#pragma once

// The whole portal inside the test process, on a free port of 127.0.0.1, with its data in
// a temporary folder and a clock the test moves by hand.

#include <memory>

#include <QTemporaryDir>

#include "portal_server.h"

class InProcessPortal
{
public:
    explicit InProcessPortal(QList<portal::Playlist> seeds = {})
    {
        portal::ServerSettings settings;
        settings.listenPort = 0;
        settings.dataDir = m_dir.path();
        settings.seedPlaylists = std::move(seeds);
        m_server = std::make_unique<portal::PortalServer>(
            portal::PortalServer::Options{settings, [this] { return now; }, {}});
        auto started = m_server->start();
        if (started)
            m_url = *started;
        else
            m_problem = started.error().message;
    }

    bool ok() const { return !m_url.isEmpty(); }
    QString problem() const { return m_problem; }
    QString url() const { return m_url; }
    portal::PortalServer &server() { return *m_server; }
    portal::DeviceStore &store() { return m_server->store(); }

    qint64 now = 1'700'000'000'000;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<portal::PortalServer> m_server;
    QString m_url;
    QString m_problem;
};
