#include "server_settings.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include "validation.h"

using namespace Qt::StringLiterals;

namespace portal {

namespace {

Error bad(const QString &message)
{
    return Error{Error::Kind::InvalidArgument, message};
}

QList<QCommandLineOption> portalOptions()
{
    return {
        {u"listen"_s,
         u"Address and port to serve on; port 0 picks a free port. The address "
         "served is printed as the first line of standard output. Default: "
         "127.0.0.1:8390."_s,
         u"address:port"_s},
        {u"data"_s,
         u"Data folder; the SQLite file portal.sqlite is kept in it. Default: "
         "vantri-portal under the user's data directory."_s,
         u"dir"_s},
        {u"database"_s,
         u"Use PostgreSQL instead of SQLite, e.g. "
         "postgresql://user:password@host:5432/vantri"_s,
         u"url"_s},
        {u"public-url"_s,
         u"Address of this portal as players and browsers reach it; announced "
         "to players as the website (\"main_domain\") and, with \"/api/\", as the API. "
         "Default: http:// and the listen address."_s,
         u"url"_s},
        {u"seed-playlist"_s, u"A playlist that every new device receives; repeatable."_s,
         u"name=url"_s},
        {u"trusted-proxy"_s,
         u"Addresses or ranges (like 10.0.0.0/8) of the reverse proxies in front of the "
         "portal, separated by commas; repeatable. For requests from them, the client's "
         "address is read from X-Forwarded-For or Forwarded. Default: none."_s,
         u"addresses"_s},
        {u"config"_s,
         u"Read settings from this file first: one \"name = value\" per line, "
         "with the names of these options."_s,
         u"file"_s},
    };
}

// "name = value" lines; the names are checked against the known options.
Result<QList<std::pair<QString, QString>>> readConfig(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return bad(u"cannot read the config file %1"_s.arg(path));
    QList<std::pair<QString, QString>> entries;
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        const QString name = line.left(equals).trimmed();
        static const QStringList known{u"listen"_s,     u"data"_s,          u"database"_s,
                                       u"public-url"_s, u"seed-playlist"_s, u"trusted-proxy"_s};
        if (equals < 0 || !known.contains(name))
            return bad(u"%1:%2: expected \"name = value\" with one of %3"_s.arg(path)
                           .arg(lineNumber)
                           .arg(known.join(u", "_s)));
        entries.append({name, line.mid(equals + 1).trimmed()});
    }
    return entries;
}

VoidResult applyListen(ServerSettings &settings, const QString &text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool portOk = false;
    const uint port = text.mid(colon + 1).toUInt(&portOk);
    QHostAddress address;
    if (host == u"localhost")
        address = QHostAddress(QHostAddress::LocalHost);
    else
        address.setAddress(host);
    if (colon <= 0 || !portOk || port > 65535 || address.isNull())
        return bad(u"--listen must be address:port with a numeric address, like 127.0.0.1:8390"_s);
    settings.listenAddress = address;
    settings.listenPort = quint16(port);
    return success();
}

VoidResult applyPublicUrl(ServerSettings &settings, QString text)
{
    while (text.endsWith(u'/'))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") ||
        url.host().isEmpty() || url.hasQuery() || url.hasFragment())
        return bad(
            u"--public-url must be an http:// or https:// address, like https://portal.example.com"_s);
    settings.publicUrl = text;
    return success();
}

VoidResult applySeed(ServerSettings &settings, const QString &text)
{
    const qsizetype equals = text.indexOf(u'=');
    auto name = Validation::playlistName(text.left(std::max<qsizetype>(equals, 0)));
    auto url = Validation::playlistUrl(equals < 0 ? QString() : text.mid(equals + 1));
    if (equals < 0 || !name || !url)
        return bad(u"--seed-playlist %1: %2"_s.arg(text).arg(
            equals < 0 ? u"expected name=url"_s
                       : (!name ? name.error().message : url.error().message)));
    settings.seedPlaylists.append(Playlist{0, *name, u"general"_s, *url, {}, {}});
    return success();
}

VoidResult apply(ServerSettings &settings, const QString &name, const QString &value)
{
    if (name == u"listen")
        return applyListen(settings, value);
    if (name == u"public-url")
        return applyPublicUrl(settings, value);
    if (name == u"seed-playlist")
        return applySeed(settings, value);
    if (name == u"trusted-proxy")
        return settings.trustedProxies.add(value);
    if (value.isEmpty())
        return bad(u"--%1 needs a value"_s.arg(name));
    (name == u"data" ? settings.dataDir : settings.databaseUrl) = value;
    return success();
}

} // namespace

QString ServerSettings::sqliteFile() const
{
    return QDir(dataDir).filePath(u"portal.sqlite"_s);
}

QString ServerSettings::publicUrlFor(quint16 boundPort) const
{
    if (!publicUrl.isEmpty())
        return publicUrl;
    // An address that means "every interface" is no address to reach: announce loopback.
    QHostAddress host = listenAddress;
    if (host == QHostAddress::Any || host == QHostAddress::AnyIPv4)
        host = QHostAddress(QHostAddress::LocalHost);
    else if (host == QHostAddress::AnyIPv6)
        host = QHostAddress(QHostAddress::LocalHostIPv6);
    const QString text = host.protocol() == QAbstractSocket::IPv6Protocol
                             ? u"[%1]"_s.arg(host.toString())
                             : host.toString();
    return u"http://%1:%2"_s.arg(text).arg(boundPort);
}

Result<ParsedArguments> parseServerArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(u"The Vantri device portal: device identities, playlists, "
                                     "parental PINs and language tables for the player, and a "
                                     "website to manage a device's playlists."_s);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOptions(portalOptions());
    ParsedArguments parsed;
    if (!parser.parse(arguments))
        return bad(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return bad(u"unexpected argument: %1"_s.arg(parser.positionalArguments().constFirst()));
    parsed.helpRequested = parser.isSet(help);
    parsed.versionRequested = parser.isSet(version);
    parsed.helpText = parser.helpText();

    ServerSettings &settings = parsed.settings;
    settings.dataDir = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                           .filePath(u"vantri-portal"_s);
    QList<std::pair<QString, QString>> entries;
    if (parser.isSet(u"config"_s)) {
        auto fromFile = readConfig(parser.value(u"config"_s));
        if (!fromFile)
            return fromFile.error();
        entries = *fromFile;
    }
    for (const QString &name : {u"listen"_s, u"data"_s, u"database"_s, u"public-url"_s}) {
        if (parser.isSet(name))
            entries.append({name, parser.value(name)});
    }
    // A list given on the command line replaces the file's rather than adding to it.
    for (const QString &list : {u"seed-playlist"_s, u"trusted-proxy"_s}) {
        if (!parser.isSet(list))
            continue;
        entries.removeIf([&](const auto &entry) { return entry.first == list; });
        for (const QString &value : parser.values(list))
            entries.append({list, value});
    }
    for (const auto &[name, value] : entries) {
        if (auto applied = apply(settings, name, value); !applied)
            return applied.error();
    }
    return parsed;
}

} // namespace portal
