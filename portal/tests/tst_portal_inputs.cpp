// What the portal accepts from users, players and its command line, and the message a
// refusal carries.

#include <QTemporaryDir>
#include <QTest>

#include "server_settings.h"
#include "validation.h"

using namespace Qt::StringLiterals;
using namespace portal;

namespace {

// The check of one kind of input, by the name the rows use.
Result<QString> check(const QString &kind, const QString &text)
{
    // Kinds are tried in turn, and any kind not named here, such as the rows' "type", falls
    // through to the app type check at the end. The "user" check gets "user name" as its label,
    // and the "user empty" row expects that label inside its refusal message.
    if (kind == u"name")
        return Validation::playlistName(text);
    if (kind == u"url")
        return Validation::playlistUrl(text);
    if (kind == u"host")
        return Validation::xtreamHost(text);
    if (kind == u"user")
        return Validation::xtreamCredential(text, u"user name"_s);
    if (kind == u"pin")
        return Validation::pin(text);
    if (kind == u"mac")
        return Validation::macAddress(text);
    if (kind == u"key")
        return Validation::deviceKey(text);
    if (kind == u"device")
        return Validation::appDeviceId(text);
    return Validation::appType(text);
}

Result<ParsedArguments> parse(const QStringList &arguments)
{
    // The first entry fills the program name's place in the list, so each row gives only its
    // options.
    return parseServerArguments(QStringList{u"vantri-portal"_s} + arguments);
}

} // namespace

class TestPortalInputs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the kind of input, the text and what should be kept. An empty "stored" marks
    // a refusal, so no accepted input may keep an empty string, or its row would be checked as a
    // refusal.
    void validation_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("stored");  // what is kept; empty when refused
        QTest::addColumn<QString>("message"); // part of the refusal's message

        // The message defaults to empty, and every text contains the empty string, so accepted
        // rows need not give one.
        const auto row = [](const char *name, const QString &kind, const QString &input,
                            const QString &stored, const QString &message = {}) {
            QTest::addRow("%s", name) << kind << input << stored << message;
        };
        // One character past the longest name allowed; the refusal text the row expects assumes
        // that limit is 100.
        const QString longName(Validation::kMaxNameLength + 1, u'n');
        // clang-format off
        row("name trimmed",              u"name"_s, u"  News  "_s, u"News"_s);
        row("name empty",                u"name"_s, u"   "_s, {}, u"Enter a playlist name"_s);
        row("name too long",             u"name"_s, longName, {}, u"at most 100"_s);
        row("name with a control char",  u"name"_s, u"a\u0007b"_s, {}, u"not allowed"_s);
        row("name non-ASCII kept",       u"name"_s, u"Télé – Ñ"_s, u"Télé – Ñ"_s);
        row("url http",                  u"url"_s, u"http://h.example/a.m3u"_s, u"http://h.example/a.m3u"_s);
        row("url HTTPS upper case",      u"url"_s, u"HTTPS://h.example:8443/get.php?a=1"_s, u"HTTPS://h.example:8443/get.php?a=1"_s);
        row("url ftp",                   u"url"_s, u"ftp://h.example/a.m3u"_s, {}, u"must start with http:// or https://"_s);
        row("url javascript",            u"url"_s, u"javascript:alert(1)"_s, {}, u"must start with http:// or https://"_s);
        row("url without host",          u"url"_s, u"http:///a.m3u"_s, {}, u"not a valid web address"_s);
        row("url with a space",          u"url"_s, u"http://h.example/a b.m3u"_s, {}, u"not a valid web address"_s);
        row("url empty",                 u"url"_s, QString(), {}, u"Enter the playlist address"_s);
        row("url too long",              u"url"_s, u"http://h/"_s + QString(2048, u'a'), {}, u"at most 2048"_s);
        row("host trailing slash gone",  u"host"_s, u"http://x.example:8080/"_s, u"http://x.example:8080"_s);
        row("host with a query",         u"host"_s, u"http://x.example/get.php?username=a"_s, {}, u"must not contain"_s);
        row("host not http",             u"host"_s, u"rtmp://x.example"_s, {}, u"server address must start"_s);
        row("user plain",                u"user"_s, u"joe.doe-1@x"_s, u"joe.doe-1@x"_s);
        row("user with &",               u"user"_s, u"a&password=b"_s, {}, u"must not contain spaces or any of & # ? / %"_s);
        row("user with a space",         u"user"_s, u"a b"_s, {}, u"must not contain"_s);
        row("user empty",                u"user"_s, QString(), {}, u"Enter the user name"_s);
        // Surrounding spaces are trimmed and the leading zero stays, because the PIN is kept as
        // text, not as a number.
        row("pin 4 digits",              u"pin"_s, u" 0123 "_s, u"0123"_s);
        row("pin 3 digits",              u"pin"_s, u"123"_s, {}, u"exactly 4 digits"_s);
        row("pin 5 digits",              u"pin"_s, u"12345"_s, {}, u"exactly 4 digits"_s);
        row("pin with a letter",         u"pin"_s, u"12a4"_s, {}, u"exactly 4 digits"_s);
        // These are digits to Unicode but are still refused, so the PIN check goes beyond "is a
        // digit".
        row("pin Arabic-Indic digits",   u"pin"_s, u"\u0661\u0662\u0663\u0664"_s, {}, u"exactly 4 digits"_s);
        row("mac canonical",             u"mac"_s, u"0a:1b:2c:3d:4e:5f"_s, u"0a:1b:2c:3d:4e:5f"_s);
        // Trimmed, lowered and with dashes turned into colons, the address is kept in the same
        // form as the canonical row above.
        row("mac upper case, dashes",    u"mac"_s, u" 0A-1B-2C-3D-4E-5F "_s, u"0a:1b:2c:3d:4e:5f"_s);
        row("mac five pairs",            u"mac"_s, u"0a:1b:2c:3d:4e"_s, {}, u"six pairs of hex digits"_s);
        row("mac not hex",               u"mac"_s, u"0g:1b:2c:3d:4e:5f"_s, {}, u"six pairs"_s);
        row("key 6 digits",              u"key"_s, u"123456"_s, u"123456"_s);
        row("key 7 digits",              u"key"_s, u"1234567"_s, {}, u"6 digits"_s);
        row("device id",                 u"device"_s, u"WINDOWS-ABC"_s, u"WINDOWS-ABC"_s);
        row("device id empty",           u"device"_s, QString(), {}, u"app_device_id"_s);
        // 257 characters, one past a limit of 256, assuming the limit sits just below this row.
        row("device id too long",        u"device"_s, QString(257, u'a'), {}, u"app_device_id"_s);
        row("app type too long",         u"type"_s, QString(33, u'w'), {}, u"app_type"_s);
        // clang-format on
    }

    void validation()
    {
        QFETCH(QString, kind);
        QFETCH(QString, input);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        const Result<QString> result = check(kind, input);
        // A refusal must be of the InvalidArgument kind and carry the expected phrase. The full
        // message is printed when it does not, so a changed wording shows at once.
        if (stored.isEmpty()) {
            QVERIFY(!result);
            QCOMPARE(result.error().kind, Error::Kind::InvalidArgument);
            QVERIFY2(result.error().message.contains(message), qPrintable(result.error().message));
        } else {
            // error() is only read when the result failed, so a passing row never touches the
            // error of a good result.
            QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().message));
            QCOMPARE(*result, stored);
        }
    }

    // With no arguments the portal listens on loopback port 8390. It has no database URL, seed
    // playlists or trusted proxies, and its data directory ends in "vantri-portal".
    void defaults()
    {
        auto parsed = parse({});
        QVERIFY(parsed.ok());
        const ServerSettings &settings = parsed->settings;
        QCOMPARE(settings.listenAddress, QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(settings.listenPort, 8390);
        QVERIFY(settings.dataDir.endsWith(u"/vantri-portal"));
        QVERIFY(settings.databaseUrl.isEmpty());
        QCOMPARE(settings.publicUrlFor(8390), u"http://127.0.0.1:8390"_s);
        QVERIFY(settings.seedPlaylists.isEmpty());
        QVERIFY(settings.trustedProxies.isEmpty());
    }

    void arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("publicUrl"); // for bound port 4000; empty when refused
        QTest::addColumn<QString>("message");

        // clang-format off
        QTest::addRow("free port")              << QStringList{u"--listen"_s, u"127.0.0.1:0"_s} << u"http://127.0.0.1:4000"_s << QString();
        QTest::addRow("localhost")              << QStringList{u"--listen"_s, u"localhost:9000"_s} << u"http://127.0.0.1:4000"_s << QString();
        QTest::addRow("IPv6 loopback")          << QStringList{u"--listen"_s, u"[::1]:9000"_s} << u"http://[::1]:4000"_s << QString();
        QTest::addRow("every interface")        << QStringList{u"--listen"_s, u"0.0.0.0:8390"_s} << u"http://127.0.0.1:4000"_s << QString();
        // An explicit public URL ignores the bound port, and its trailing slash is dropped.
        QTest::addRow("public url wins")        << QStringList{u"--public-url"_s, u"https://portal.example.com/"_s} << u"https://portal.example.com"_s << QString();
        QTest::addRow("listen without port")    << QStringList{u"--listen"_s, u"127.0.0.1"_s} << QString() << u"--listen must be address:port"_s;
        QTest::addRow("listen port too big")    << QStringList{u"--listen"_s, u"127.0.0.1:70000"_s} << QString() << u"--listen"_s;
        QTest::addRow("listen host name")       << QStringList{u"--listen"_s, u"portal.example:80"_s} << QString() << u"numeric address"_s;
        QTest::addRow("public url ftp")         << QStringList{u"--public-url"_s, u"ftp://x"_s} << QString() << u"--public-url must be"_s;
        // One option can carry several entries split by commas, with spaces allowed, and the
        // option may repeat. Ranges and single addresses are both taken.
        QTest::addRow("trusted proxies")        << QStringList{u"--trusted-proxy"_s, u"10.0.0.0/8, ::1"_s, u"--trusted-proxy"_s, u"192.0.2.7"_s} << u"http://127.0.0.1:4000"_s << QString();
        QTest::addRow("trusted proxy by name")  << QStringList{u"--trusted-proxy"_s, u"proxy.example"_s} << QString() << u"\"proxy.example\" is neither an address nor a range"_s;
        // An IPv4 prefix runs from 0 to 32, so /33 is refused.
        QTest::addRow("trusted prefix too long") << QStringList{u"--trusted-proxy"_s, u"10.0.0.0/33"_s} << QString() << u"--trusted-proxy"_s;
        QTest::addRow("seed without url")       << QStringList{u"--seed-playlist"_s, u"Sample"_s} << QString() << u"expected name=url"_s;
        QTest::addRow("seed with bad url")      << QStringList{u"--seed-playlist"_s, u"Sample=file:///etc/passwd"_s} << QString() << u"http:// or https://"_s;
        // An unknown option is refused rather than skipped; only its name is matched, since the
        // rest of the wording is left open.
        QTest::addRow("unknown option")         << QStringList{u"--port"_s, u"1"_s} << QString() << u"port"_s;
        QTest::addRow("stray argument")         << QStringList{u"serve"_s} << QString() << u"unexpected argument: serve"_s;
        // clang-format on
    }

    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, publicUrl);
        QFETCH(QString, message);
        auto parsed = parse(arguments);
        // As with validation, an empty expected URL marks a row that must be refused with its
        // message.
        if (publicUrl.isEmpty()) {
            QVERIFY(!parsed);
            QVERIFY2(parsed.error().message.contains(message), qPrintable(parsed.error().message));
        } else {
            QVERIFY2(parsed.ok(), qPrintable(parsed.ok() ? QString() : parsed.error().message));
            QCOMPARE(parsed->settings.publicUrlFor(4000), publicUrl);
        }
    }

    void seedPlaylistsKeepTheirOrderAndEquals()
    {
        // The first URL holds two '=' signs in its query, so a seed is cut only at its first '=':
        // the name is before it and everything after is the URL.
        auto parsed =
            parse({u"--seed-playlist"_s, u"Sample TV=http://127.0.0.1:8391/get.php?a=1&b=2"_s,
                   u"--seed-playlist"_s, u"Films=http://127.0.0.1:8391/films.m3u"_s});
        QVERIFY(parsed.ok());
        const auto &seeds = parsed->settings.seedPlaylists;
        QCOMPARE(seeds.size(), 2);
        QCOMPARE(seeds.at(0).name, u"Sample TV"_s);
        QCOMPARE(seeds.at(0).url, u"http://127.0.0.1:8391/get.php?a=1&b=2"_s);
        // A seed given on the command line gets the "general" type.
        QCOMPARE(seeds.at(0).type, u"general"_s);
        QCOMPARE(seeds.at(1).name, u"Films"_s);
    }

    // The command line wins over the file; a repeated option on the command line replaces
    // the file's whole list.
    void configFileUnderCommandLine()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(u"portal.conf"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# local portal\n"
                   "listen = 127.0.0.1:9100\n"
                   "data = /srv/portal\n"
                   "public-url = http://tv.example\n"
                   "seed-playlist = A=http://a.example/a.m3u\n"
                   "seed-playlist = B=http://b.example/b.m3u\n"
                   "trusted-proxy = 10.0.0.0/8, 192.0.2.7\n");
        file.close();
        const QString config = file.fileName();

        // With only the file, each of its keys fills the matching setting, and the two
        // seed-playlist lines make a list of two.
        auto fromFile = parse({u"--config"_s, config});
        QVERIFY(fromFile.ok());
        QCOMPARE(fromFile->settings.listenPort, 9100);
        QCOMPARE(fromFile->settings.dataDir, u"/srv/portal"_s);
        QCOMPARE(fromFile->settings.publicUrlFor(1), u"http://tv.example"_s);
        QCOMPARE(fromFile->settings.seedPlaylists.size(), 2);
        QVERIFY(fromFile->settings.trustedProxies.contains(QHostAddress(u"10.20.30.40"_s)));
        QVERIFY(fromFile->settings.trustedProxies.contains(QHostAddress(u"192.0.2.7"_s)));
        QVERIFY(!fromFile->settings.trustedProxies.contains(QHostAddress(u"192.0.2.8"_s)));

        // --listen replaces the file's port, and data, which the command line leaves out, still
        // comes from the file. The one seed given replaces both seeds of the file instead of
        // adding a third.
        auto overridden = parse({u"--config"_s, config, u"--listen"_s, u"127.0.0.1:9200"_s,
                                 u"--seed-playlist"_s, u"C=http://c.example/c.m3u"_s});
        QVERIFY(overridden.ok());
        QCOMPARE(overridden->settings.listenPort, 9200);
        QCOMPARE(overridden->settings.dataDir, u"/srv/portal"_s);
        QCOMPARE(overridden->settings.seedPlaylists.size(), 1);
        QCOMPARE(overridden->settings.seedPlaylists.at(0).name, u"C"_s);
        // Trusted proxies were not on the command line, so the file's list still applies.
        QVERIFY(overridden->settings.trustedProxies.contains(QHostAddress(u"192.0.2.7"_s)));

        // An empty --trusted-proxy is a way to clear the file's list from the command line.
        auto noProxies = parse({u"--config"_s, config, u"--trusted-proxy"_s, u""_s});
        QVERIFY(noProxies.ok());
        QVERIFY(noProxies->settings.trustedProxies.isEmpty());
    }

    void configFileMistakesNameTheLine()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(u"bad.conf"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("listen = 127.0.0.1:1\nport = 3\n");
        file.close();
        auto parsed = parse({u"--config"_s, file.fileName()});
        QVERIFY(!parsed);
        QVERIFY2(parsed.error().message.contains(u"bad.conf:2"_s),
                 qPrintable(parsed.error().message));
        // A config file that does not exist is refused rather than ignored.
        QVERIFY(!parse({u"--config"_s, dir.filePath(u"missing.conf"_s)}));
    }

    void helpListsEveryOption()
    {
        // --help is a successful parse with a flag and text, not an error, so the caller decides
        // what to print.
        auto parsed = parse({u"--help"_s});
        QVERIFY(parsed.ok());
        QVERIFY(parsed->helpRequested);
        for (const QString &option :
             {u"--listen"_s, u"--data"_s, u"--database"_s, u"--public-url"_s, u"--seed-playlist"_s,
              u"--trusted-proxy"_s, u"--config"_s})
            QVERIFY2(parsed->helpText.contains(option), qPrintable(option));
    }
};

// The test runs without a GUI application, since nothing here needs one.
QTEST_GUILESS_MAIN(TestPortalInputs)
#include "tst_portal_inputs.moc"
