#pragma once

// The portal's settings: command-line options, optionally read from a config file first
// (--config FILE, lines "name = value" with the options' names; "#" starts a comment).
// A value on the command line wins over the file's; repeated options (--seed-playlist,
// --trusted-proxy) from the command line replace the file's list.

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include "device_store.h"
#include "shared/utils/result.h"
#include "trusted_proxies.h"

namespace portal {

struct ServerSettings
{
    QHostAddress listenAddress{QHostAddress::LocalHost};
    quint16 listenPort = 8390;
    QString dataDir;     // holds portal.sqlite
    QString databaseUrl; // PostgreSQL instead of SQLite when not empty
    QString publicUrl;   // without trailing "/"; empty: taken from the listen address
    QList<Playlist> seedPlaylists;
    TrustedProxies trustedProxies; // whose X-Forwarded-For and Forwarded are believed

    QString sqliteFile() const;
    // publicUrl, or "http://" + the address actually listened on.
    QString publicUrlFor(quint16 boundPort) const;
};

struct ParsedArguments
{
    bool helpRequested = false;
    bool versionRequested = false;
    QString helpText;
    ServerSettings settings;
};

// `arguments` includes the program name, as QCoreApplication::arguments() gives it.
Result<ParsedArguments> parseServerArguments(const QStringList &arguments);

} // namespace portal
