// The portal's records on an SQLite file: devices and their playlists, the schema and its
// version, and the language tables that the portal serves.

#include <QDirIterator>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "device_store.h"
#include "language_tables.h"
#include "portal_database.h"

using namespace Qt::StringLiterals;
using namespace portal;

namespace {

const QString kPin = u"8362"_s;

Playlist m3u(const QString &name)
{
    return Playlist{0, name, u"general"_s, u"http://h.example/"_s + name + u".m3u"_s, {}, {}};
}

// The text keys the player looks up, from its sources.
QStringList playerTextKeys()
{
    QStringList keys;
    static const QRegularExpression call(
        uR"re(getText\((?:u|QStringLiteral\()?"([a-z_0-9]+)")re"_s);
    QDirIterator files(qEnvironmentVariable("VANTRI_SOURCE_DIR") + u"/src"_s,
                       {u"*.cpp"_s, u"*.h"_s, u"*.qml"_s}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        auto matches = call.globalMatch(QString::fromUtf8(file.readAll()));
        while (matches.hasNext())
            keys.append(matches.next().captured(1));
    }
    keys.removeDuplicates();
    return keys;
}

} // namespace

class TestPortalStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PortalDatabase> m_database;

    QString file() const { return m_dir->filePath(u"portal.sqlite"_s); }
    PortalDatabase &open()
    {
        m_database.reset();
        auto opened = PortalDatabase::open(DatabaseSettings{file(), {}});
        if (!opened)
            qFatal("cannot open the test database: %s", qPrintable(opened.error().message));
        m_database = std::move(*opened);
        return *m_database;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        open();
    }
    void cleanup()
    {
        m_database.reset();
        m_dir.reset();
    }

    // A device is created once and keeps its identity across calls and reopenings.
    void deviceIsCreatedOnceAndKept()
    {
        DeviceStore store(*m_database, {kPin, {}});
        auto first = store.findOrCreate(u"WINDOWS-A"_s, u"windows"_s);
        QVERIFY(first.ok());
        QVERIFY(QRegularExpression(u"^[0-9a-f][26ae](:[0-9a-f]{2}){5}$"_s)
                    .match(first->macAddress)
                    .hasMatch());
        QVERIFY(QRegularExpression(u"^[1-9][0-9]{5}$"_s).match(first->deviceKey).hasMatch());
        QCOMPARE(first->parentPin, kPin);

        auto again = store.findOrCreate(u"WINDOWS-A"_s, u"windows"_s);
        QVERIFY(again.ok());
        QCOMPARE(again->id, first->id);
        QCOMPARE(again->macAddress, first->macAddress);
        QCOMPARE(again->deviceKey, first->deviceKey);

        DeviceStore reopened(open(), {u"0000"_s, {}});
        auto afterReopen = reopened.findOrCreate(u"WINDOWS-A"_s, u"windows"_s);
        QVERIFY(afterReopen.ok());
        QCOMPARE(afterReopen->macAddress, first->macAddress);
        QCOMPARE(afterReopen->deviceKey, first->deviceKey);
        QCOMPARE(afterReopen->parentPin, kPin);
        auto byMac = reopened.byMac(first->macAddress);
        QVERIFY(byMac.ok() && byMac->has_value());
        QCOMPARE((*byMac)->appDeviceId, u"WINDOWS-A"_s);
    }

    // A drawn identity that is taken (MAC or key) is drawn again, never shared.
    void takenIdentityIsDrawnAgain()
    {
        QList<DeviceIdentity> draws{{u"02:00:00:00:00:01"_s, u"111111"_s},
                                    {u"02:00:00:00:00:01"_s, u"222222"_s}, // MAC taken
                                    {u"02:00:00:00:00:02"_s, u"111111"_s}, // key taken
                                    {u"02:00:00:00:00:03"_s, u"333333"_s}};
        DeviceStore store(*m_database, {kPin, {}}, [&draws] { return draws.takeFirst(); });
        QVERIFY(store.findOrCreate(u"one"_s, u"windows"_s).ok());
        auto second = store.findOrCreate(u"two"_s, u"windows"_s);
        QVERIFY(second.ok());
        QCOMPARE(second->macAddress, u"02:00:00:00:00:03"_s);
        QCOMPARE(second->deviceKey, u"333333"_s);
        QVERIFY(draws.isEmpty());
    }

    void identitySpaceExhaustedIsAnError()
    {
        DeviceStore store(*m_database, {kPin, {}}, [] {
            return DeviceIdentity{u"02:00:00:00:00:01"_s, u"111111"_s};
        });
        QVERIFY(store.findOrCreate(u"one"_s, u"windows"_s).ok());
        auto second = store.findOrCreate(u"two"_s, u"windows"_s);
        QVERIFY(!second);
        QVERIFY(second.error().message.contains(u"cannot create a device"_s));
        auto none = store.byMac(u"02:00:00:00:00:02"_s);
        QVERIFY(none.ok() && !none->has_value());
    }

    void seedPlaylistsGoToNewDevicesOnly()
    {
        DeviceStore plain(*m_database, {kPin, {}});
        auto old = plain.findOrCreate(u"old"_s, u"windows"_s);
        QVERIFY(old.ok());

        DeviceStore seeding(*m_database, {kPin, {m3u(u"sample"_s), m3u(u"films"_s)}});
        auto fresh = seeding.findOrCreate(u"new"_s, u"windows"_s);
        QVERIFY(fresh.ok());
        auto list = seeding.playlists(fresh->id);
        QVERIFY(list.ok());
        QCOMPARE(list->size(), 2);
        QCOMPARE(list->at(0).name, u"sample"_s);
        QCOMPARE(list->at(1).name, u"films"_s);
        QVERIFY(seeding.findOrCreate(u"old"_s, u"windows"_s).ok());
        QCOMPARE(seeding.playlists(old->id)->size(), 0);
    }

    void playlistsBelongToTheirDevice()
    {
        DeviceStore store(*m_database, {kPin, {}});
        const qint64 a = store.findOrCreate(u"A"_s, u"windows"_s)->id;
        const qint64 b = store.findOrCreate(u"B"_s, u"windows"_s)->id;
        auto first = store.addPlaylist(a, m3u(u"one"_s));
        auto xtream = store.addPlaylist(
            a, Playlist{0, u"two"_s, u"xc"_s, u"http://x.example:8080"_s, u"joe"_s, u"s3cret"_s});
        auto ofB = store.addPlaylist(b, m3u(u"b"_s));
        QVERIFY2(first.ok() && xtream.ok() && ofB.ok(),
                 qPrintable(first.ok() ? QString() : first.error().message));

        auto listA = store.playlists(a);
        QCOMPARE(listA->size(), 2);
        QCOMPARE(listA->at(0).id, *first);
        QCOMPARE(listA->at(1).type, u"xc"_s);
        QCOMPARE(listA->at(1).username, u"joe"_s);
        QCOMPARE(listA->at(1).password, u"s3cret"_s);

        // B's playlist id through A removes nothing.
        QCOMPARE(*store.removePlaylist(a, *ofB), false);
        QCOMPARE(store.playlists(b)->size(), 1);
        QCOMPARE(*store.removePlaylist(a, *first), true);
        QCOMPARE(*store.removePlaylist(a, *first), false);
        QCOMPARE(store.playlists(a)->size(), 1);

        QVERIFY(store.setParentPin(b, u"1234"_s).ok());
        QCOMPARE((*store.byId(b))->parentPin, u"1234"_s);
        QCOMPARE((*store.byId(a))->parentPin, kPin);
    }

    void playlistCountIsCapped()
    {
        DeviceStore store(*m_database, {kPin, {}});
        const qint64 id = store.findOrCreate(u"A"_s, u"windows"_s)->id;
        for (int i = 0; i < DeviceStore::kMaxPlaylistsPerDevice; ++i)
            QVERIFY(store.addPlaylist(id, m3u(QString::number(i))).ok());
        auto refused = store.addPlaylist(id, m3u(u"one too many"_s));
        QVERIFY(!refused);
        QCOMPARE(refused.error().kind, Error::Kind::InvalidArgument);
        QCOMPARE(store.playlists(id)->size(), DeviceStore::kMaxPlaylistsPerDevice);
    }

    void schemaIsVersionedInWalMode()
    {
        QCOMPARE(*m_database->schemaVersion(), PortalDatabase::kSchemaVersion);
        auto mode = m_database->query(u"PRAGMA journal_mode"_s);
        QVERIFY(mode.ok() && mode->next());
        QCOMPARE(mode->value(0).toString(), u"wal"_s);
        auto sync = m_database->query(u"PRAGMA synchronous"_s);
        QVERIFY(sync.ok() && sync->next());
        QCOMPARE(sync->value(0).toInt(), 2); // FULL
    }

    // A file that a newer portal migrated further is refused, and left alone.
    void newerSchemaIsRefused()
    {
        QVERIFY(m_database->query(u"UPDATE portal_schema SET version = 99"_s).ok());
        m_database.reset();
        auto opened = PortalDatabase::open(DatabaseSettings{file(), {}});
        QVERIFY(!opened);
        QVERIFY2(opened.error().message.contains(u"schema version 99"_s),
                 qPrintable(opened.error().message));
    }

    // A file of the first released schema opens, keeps its devices and gains the tables
    // that the website's sessions and login limits live in.
    void firstSchemaIsUpgraded()
    {
        m_database.reset();
        QFile::remove(file());
        {
            QSqlDatabase old = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"old"_s);
            old.setDatabaseName(file());
            QVERIFY(old.open());
            QSqlQuery sql(old);
            for (const QString &statement :
                 {u"CREATE TABLE portal_schema (version INTEGER NOT NULL)"_s,
                  u"INSERT INTO portal_schema (version) VALUES (1)"_s,
                  u"CREATE TABLE devices (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                  "app_device_id TEXT NOT NULL UNIQUE, app_type TEXT NOT NULL, "
                  "mac_address TEXT NOT NULL UNIQUE, device_key TEXT NOT NULL UNIQUE, "
                  "parent_pin TEXT NOT NULL, created_at BIGINT NOT NULL)"_s,
                  u"CREATE TABLE playlists (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                  "device_id INTEGER NOT NULL REFERENCES devices(id) ON DELETE CASCADE, "
                  "playlist_name TEXT NOT NULL, playlist_type TEXT NOT NULL, url TEXT NOT NULL, "
                  "username TEXT NOT NULL, password TEXT NOT NULL, created_at BIGINT NOT NULL)"_s,
                  u"CREATE INDEX playlists_by_device ON playlists (device_id, id)"_s,
                  u"INSERT INTO devices VALUES (1, 'OLD', 'windows', '0a:00:00:00:00:01', "
                  "'123456', '1111', 0)"_s})
                QVERIFY2(sql.exec(statement), qPrintable(sql.lastError().text()));
            old.close();
        }
        QSqlDatabase::removeDatabase(u"old"_s);

        PortalDatabase &database = open();
        QCOMPARE(*database.schemaVersion(), PortalDatabase::kSchemaVersion);
        DeviceStore store(database, DeviceDefaults{kPin, {}});
        QCOMPARE((*store.byMac(u"0a:00:00:00:00:01"_s))->deviceKey, u"123456"_s);
        QVERIFY(database
                    .query(u"SELECT id_hash, csrf_token, device_id, last_used_at, flash "
                           "FROM web_sessions"_s)
                    .ok());
        QVERIFY(database.query(u"SELECT limit_key, failed_at FROM login_failures"_s).ok());
        QVERIFY(database.query(u"SELECT name, value FROM portal_secrets"_s).ok());
    }

    // Earlier portals stored a session for every view of the login page; the upgrade
    // drops those and keeps the ones of users logged in.
    void anonymousSessionsGoOnUpgrade()
    {
        for (const QString &statement :
             {u"DROP TABLE portal_secrets"_s, u"UPDATE portal_schema SET version = 2"_s,
              u"INSERT INTO web_sessions VALUES ('anonymous', 't1', 0, 0, '')"_s,
              u"INSERT INTO web_sessions VALUES ('logged-in', 't2', 1, 0, '')"_s})
            QVERIFY2(m_database->query(statement).ok(), qPrintable(statement));
        m_database.reset();
        PortalDatabase &database = open();
        QCOMPARE(*database.schemaVersion(), PortalDatabase::kSchemaVersion);
        auto kept = database.query(u"SELECT id_hash FROM web_sessions"_s);
        QVERIFY(kept.ok() && kept->next());
        QCOMPARE(kept->value(0).toString(), u"logged-in"_s);
        QVERIFY(!kept->next());
    }

    void notADatabaseIsRefused()
    {
        m_database.reset();
        QFile junk(file());
        QVERIFY(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
        junk.write(QByteArray(8192, 'j'));
        junk.close();
        QFile::remove(file() + u"-wal"_s);
        QFile::remove(file() + u"-shm"_s);
        QVERIFY(!PortalDatabase::open(DatabaseSettings{file(), {}}));
    }

    void postgresAddressesAreTakenApart_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("options");
        // clang-format off
        QTest::addRow("full")           << u"postgresql://vantri:p%40ss@db.example:6543/portal?sslmode=require"_s << true << u"db.example"_s << 6543 << u"vantri"_s << u"p@ss"_s << u"portal"_s << u"sslmode=require"_s;
        QTest::addRow("default port")   << u"postgres://u@localhost/p"_s << true << u"localhost"_s << 5432 << u"u"_s << QString() << u"p"_s << QString();
        QTest::addRow("no database")    << u"postgresql://u@localhost/"_s << false << QString() << 0 << QString() << QString() << QString() << QString();
        QTest::addRow("other scheme")   << u"mysql://u@localhost/p"_s << false << QString() << 0 << QString() << QString() << QString() << QString();
        // clang-format on
    }
    void postgresAddressesAreTakenApart()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"address-test"_s);
        QString problem;
        QCOMPARE(applyPostgresUrl(database, url, &problem), accepted);
        if (accepted) {
            QTEST(database.hostName(), "host");
            QTEST(database.port(), "port");
            QTEST(database.userName(), "user");
            QTEST(database.password(), "password");
            QTEST(database.databaseName(), "name");
            QTEST(database.connectOptions(), "options");
        } else {
            QVERIFY(problem.contains(u"postgresql://"_s));
        }
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"address-test"_s);
    }

    // Every table has a text for every key the player looks up, English has exactly the
    // player's fallbacks' keys, and English comes first.
    void languageTablesCoverThePlayer()
    {
        auto tables = LanguageTables::load();
        QVERIFY2(tables.ok(), qPrintable(tables.ok() ? QString() : tables.error().message));
        const QStringList codes = tables->codes();
        QCOMPARE(codes.first(), u"en"_s);
        QVERIFY(codes.size() >= 3);
        const QJsonObject english =
            tables->languages().at(0).toObject().value("words"_L1).toObject();
        const QStringList playerKeys = playerTextKeys();
        QVERIFY(!playerKeys.isEmpty());
        for (const QJsonValue &table : tables->languages()) {
            const QJsonObject language = table.toObject();
            const QJsonObject words = language.value("words"_L1).toObject();
            const QString code = language.value("code"_L1).toString();
            QVERIFY(!language.value("name"_L1).toString().isEmpty());
            QCOMPARE(words.keys(), english.keys());
            for (const QString &key : playerKeys)
                QVERIFY2(!words.value(key).toString().isEmpty(), qPrintable(code + u": "_s + key));
            if (code != u"en") // a real translation, not a copy of English
                QVERIFY2(words.value("live_tv"_L1) != english.value("live_tv"_L1),
                         qPrintable(code));
        }
    }

    void malformedTableNamesItsFile()
    {
        QFile bad(m_dir->filePath(u"xx.json"_s));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(R"({"code": "xx", "name": "X", "words": {"ok": 1}})");
        bad.close();
        auto tables = LanguageTables::load(m_dir->path());
        QVERIFY(!tables);
        QVERIFY2(tables.error().message.contains(u"xx.json"_s), qPrintable(tables.error().message));
        QVERIFY(tables.error().message.contains(u"\"ok\""_s));
    }
};

QTEST_GUILESS_MAIN(TestPortalStore)
#include "tst_portal_store.moc"
