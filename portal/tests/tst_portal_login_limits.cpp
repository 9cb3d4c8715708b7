// The website's login limits, sessions and login form tokens, with time moved by hand, as
// two portals see them on one database file.

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "login_form_tokens.h"
#include "login_limiter.h"
#include "portal_database.h"
#include "session_store.h"

using namespace Qt::StringLiterals;
using namespace portal;

namespace {

constexpr qint64 kMinute = 60'000;
const QString kMac = u"0a:1b:2c:3d:4e:5f"_s;

} // namespace

class TestPortalLoginLimits : public QObject
{
    Q_OBJECT

    qint64 m_now = 1'700'000'000'000;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Two connections to one file stand for two portals behind a load balancer.
    std::unique_ptr<PortalDatabase> m_first;
    std::unique_ptr<PortalDatabase> m_second;

    PortalClock clock()
    {
        return [this] { return m_now; };
    }
    std::unique_ptr<PortalDatabase> open()
    {
        auto opened = PortalDatabase::open(DatabaseSettings{m_dir->filePath(u"p.sqlite"_s), {}});
        if (!opened)
            qFatal("cannot open the test database: %s", qPrintable(opened.error().message));
        return std::move(*opened);
    }
    LoginLimiter limiter(PortalDatabase &database, LoginLimiter::Rules rules = {})
    {
        return LoginLimiter(database, rules, clock());
    }
    qint64 rows(const QString &table)
    {
        auto counted = m_first->query(u"SELECT COUNT(*) FROM "_s + table);
        return counted && counted->next() ? counted->value(0).toLongLong() : -1;
    }

private Q_SLOTS:
    void init()
    {
        m_now = 1'700'000'000'000;
        m_dir = std::make_unique<QTemporaryDir>();
        m_first = open();
        m_second = open();
    }
    void cleanup()
    {
        m_first.reset();
        m_second.reset();
        m_dir.reset();
    }

    // Five failures on one identifier lock it from everywhere until the oldest of them
    // leaves the window, however they were spread over the portals.
    void identifierLockedAfterFiveFailures()
    {
        LoginLimiter first = limiter(*m_first);
        LoginLimiter second = limiter(*m_second);
        for (int i = 0; i < 5; ++i) {
            LoginLimiter &through = i % 2 ? second : first;
            QCOMPARE(*through.retryAfterMs(u"10.0.0.%1"_s.arg(i), kMac), 0);
            QVERIFY(through.recordFailure(u"10.0.0.%1"_s.arg(i), kMac).ok());
            m_now += kMinute;
        }
        // The first failure was 5 minutes ago: it leaves the 15-minute window in 10.
        QCOMPARE(*first.retryAfterMs(u"10.9.9.9"_s, kMac), 10 * kMinute);
        QCOMPARE(*second.retryAfterMs(u"10.9.9.9"_s, kMac), 10 * kMinute);
        QCOMPARE(*first.retryAfterMs(u"10.9.9.9"_s, u"0a:1b:2c:3d:4e:60"_s), 0);
        m_now += 10 * kMinute;
        QCOMPARE(*first.retryAfterMs(u"10.9.9.9"_s, kMac), 0);
        // One slot is free, not five: the next failure locks it again.
        QVERIFY(second.recordFailure(u"10.9.9.9"_s, kMac).ok());
        QVERIFY(*first.retryAfterMs(u"10.9.9.9"_s, kMac) > 0);
    }

    // One address spraying many identifiers is stopped after twenty failures.
    void addressLockedAfterTwentyFailures()
    {
        LoginLimiter first = limiter(*m_first);
        LoginLimiter second = limiter(*m_second);
        for (int i = 0; i < 20; ++i) {
            const QString mac = u"0a:1b:2c:3d:4e:%1"_s.arg(i, 2, 10, QChar(u'0'));
            LoginLimiter &through = i < 10 ? first : second;
            QCOMPARE(*through.retryAfterMs(u"10.0.0.1"_s, mac), 0);
            QVERIFY(through.recordFailure(u"10.0.0.1"_s, mac).ok());
        }
        QCOMPARE(*first.retryAfterMs(u"10.0.0.1"_s, u"fe:ed:00:00:00:01"_s), 15 * kMinute);
        QCOMPARE(*first.retryAfterMs(u"10.0.0.2"_s, u"fe:ed:00:00:00:01"_s), 0);
    }

    void successClearsTheIdentifierNotTheAddress()
    {
        LoginLimiter first = limiter(*m_first);
        LoginLimiter second = limiter(*m_second);
        for (int i = 0; i < 4; ++i)
            QVERIFY(first.recordFailure(u"10.0.0.1"_s, kMac).ok());
        QVERIFY(second.recordSuccess(kMac).ok());
        for (int i = 0; i < 4; ++i)
            QVERIFY(first.recordFailure(u"10.0.0.2"_s, kMac).ok());
        QCOMPARE(*first.retryAfterMs(u"10.0.0.2"_s, kMac), 0);
        for (int i = 0; i < 16; ++i)
            QVERIFY(first.recordFailure(u"10.0.0.1"_s, u"other-%1"_s.arg(i)).ok());
        QVERIFY(*second.retryAfterMs(u"10.0.0.1"_s, u"fresh"_s) > 0);
    }

    // Under a flood of failures the table is cut back, the oldest first; what is kept
    // still counts.
    void failuresStayBounded()
    {
        LoginLimiter limits = limiter(*m_first, LoginLimiter::Rules{5, 20, 15 * kMinute, 50});
        for (int i = 0; i < 100; ++i) {
            QVERIFY(limits.recordFailure(u"10.1.%1.1"_s.arg(i), u"id-%1"_s.arg(i / 5)).ok());
            m_now += 1;
        }
        QVERIFY(rows(u"login_failures"_s) <= 50);
        QVERIFY(*limits.retryAfterMs(u"10.9.9.9"_s, u"id-19"_s) > 0);
        QCOMPARE(*limits.retryAfterMs(u"10.9.9.9"_s, u"id-0"_s), 0);
    }

    void sessionsExpireWhenIdle()
    {
        SessionStore first(*m_first, clock());
        SessionStore second(*m_second, clock());
        const QByteArray id = first.login({}, 7)->id;
        m_now += SessionStore::kIdleMs;
        QVERIFY(second.find(id)->has_value()); // used now: the idle time starts again
        m_now += SessionStore::kIdleMs;
        QVERIFY(first.find(id)->has_value());
        m_now += SessionStore::kIdleMs + 1;
        QVERIFY(!first.find(id)->has_value());
        QVERIFY(!second.find(id)->has_value());
        QVERIFY(!first.find(QByteArray())->has_value());
    }

    // Logging in again ends the session the browser had: its id and its form token are
    // both worthless after it, through either portal.
    void loginGivesNewIdAndToken()
    {
        SessionStore first(*m_first, clock());
        SessionStore second(*m_second, clock());
        const Session before = *first.login({}, 7);
        const Session after = *second.login(before.id, 42);
        QCOMPARE(after.deviceId, 42);
        QVERIFY(after.id != before.id);
        QVERIFY(after.csrfToken != before.csrfToken);
        QVERIFY(!first.find(before.id)->has_value());
        const auto found = *first.find(after.id);
        QVERIFY(found.has_value());
        QCOMPARE(found->deviceId, 42);
        QCOMPARE(found->csrfToken, after.csrfToken);
        // 32 random bytes, URL-safe Base64 without padding.
        QCOMPARE(after.id.size(), 43);
        QVERIFY(!after.id.contains('+') && !after.id.contains('/') && !after.id.contains('='));

        QVERIFY(first.remove(after.id).ok());
        QVERIFY(!second.find(after.id)->has_value());
    }

    // Whoever reads the table learns no cookie that would log them in.
    void onlyTheIdsHashIsStored()
    {
        SessionStore sessions(*m_first, clock());
        const Session session = *sessions.login({}, 7);
        auto stored = m_first->query(u"SELECT id_hash FROM web_sessions"_s);
        QVERIFY(stored.ok() && stored->next());
        const QString idHash = stored->value(0).toString();
        QCOMPARE(idHash,
                 QString::fromLatin1(
                     QCryptographicHash::hash(session.id, QCryptographicHash::Sha256).toHex()));
        QVERIFY(!sessions.find(idHash.toLatin1())->has_value());
    }

    // A message set through one portal shows once, on whichever serves the next page.
    void flashShowsOnce()
    {
        SessionStore first(*m_first, clock());
        SessionStore second(*m_second, clock());
        const Session session = *first.login({}, 7);
        QVERIFY(first.setFlash(session, u"Playlist deleted."_s).ok());
        Session next = **second.find(session.id);
        QCOMPARE(*second.takeFlash(next), u"Playlist deleted."_s);
        Session after = **first.find(session.id);
        QCOMPARE(*first.takeFlash(after), QString());
    }

    // When full, the least recently used go first, whoever made them.
    void leastRecentlyUsedGoWhenFull()
    {
        SessionStore first(*m_first, clock(), 10);
        SessionStore second(*m_second, clock(), 10);
        QList<QByteArray> ids;
        for (int i = 0; i < 10; ++i) {
            ids.append((i % 2 ? second : first).login({}, 7)->id);
            m_now += SessionStore::kTouchMs;
        }
        QVERIFY(first.find(ids.at(0))->has_value());
        m_now += SessionStore::kTouchMs;
        const QByteArray newest = second.login({}, 7)->id;
        QCOMPARE(rows(u"web_sessions"_s), 10);
        QVERIFY(!first.find(ids.at(1))->has_value());
        QVERIFY(first.find(ids.at(0))->has_value());
        QVERIFY(first.find(ids.at(2))->has_value());
        QVERIFY(first.find(newest)->has_value());
    }

    // A login form's token, made through one portal and checked through the other: they
    // share the key through the database, so nothing about a token is stored.
    void loginFormTokens_data()
    {
        QTest::addColumn<QString>("change"); // what is done to the token on its way
        QTest::addColumn<qint64>("ageMs");   // on the checking portal's clock
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("fresh");
        constexpr qint64 life = LoginFormTokens::kLifetimeMs;
        constexpr qint64 skew = LoginFormTokens::kClockSkewMs;
        // clang-format off
        QTest::addRow("just made")             << QString() << 0ll << true << true;
        QTest::addRow("half its life")         << QString() << life / 2 << true << false;
        QTest::addRow("end of its life")       << QString() << life << true << false;
        QTest::addRow("expired")               << QString() << life + 1 << false << false;
        QTest::addRow("maker's clock ahead")   << QString() << -skew << true << true;
        QTest::addRow("made in the future")    << QString() << -skew - 1 << false << false;
        QTest::addRow("time changed")          << u"time"_s << 0ll << false << false;
        QTest::addRow("random part changed")   << u"nonce"_s << 0ll << false << false;
        QTest::addRow("signature changed")     << u"signature"_s << 0ll << false << false;
        QTest::addRow("no signature")          << u"unsigned"_s << 0ll << false << false;
        QTest::addRow("another database's key") << u"key"_s << 0ll << false << false;
        QTest::addRow("empty")                 << u"empty"_s << 0ll << false << false;
        // clang-format on
    }
    void loginFormTokens()
    {
        QFETCH(QString, change);
        QFETCH(qint64, ageMs);
        auto first = LoginFormTokens::open(*m_first, clock());
        auto second = LoginFormTokens::open(*m_second, clock());
        QVERIFY(first.ok() && second.ok());
        const LoginFormTokens elsewhere(SessionStore::randomToken(), clock());
        QByteArray token = (change == u"key" ? elsewhere : *first).make();
        QList<QByteArray> parts = token.split('.');
        QCOMPARE(parts.size(), 3);
        if (change == u"time")
            parts[0] = QByteArray::number(parts[0].toLongLong() + 1);
        else if (change == u"nonce")
            parts[1][0] = parts[1][0] == 'A' ? 'B' : 'A';
        else if (change == u"signature")
            parts[2][0] = parts[2][0] == 'A' ? 'B' : 'A';
        else if (change == u"unsigned")
            parts.removeLast();
        token = change == u"empty" ? QByteArray() : parts.join('.');
        m_now += ageMs;
        QTEST(second->isValid(token), "valid");
        QTEST(second->isFresh(token), "fresh");
    }

    // The key is made once per database: a portal opened later reads it, whichever
    // portal made it, and a token of before still passes.
    void loginFormKeyIsKept()
    {
        const QByteArray token = LoginFormTokens::open(*m_first, clock())->make();
        m_second.reset();
        m_second = open();
        QVERIFY(LoginFormTokens::open(*m_second, clock())->isValid(token));
        QCOMPARE(rows(u"portal_secrets"_s), 1);
    }

    void tokensCompareWhole_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal") << "abc"_ba
                               << "abc"_ba << true;
        QTest::newRow("last byte") << "abc"_ba
                                   << "abd"_ba << false;
        QTest::newRow("longer") << "abc"_ba
                                << "abcd"_ba << false;
        QTest::newRow("empty right") << "abc"_ba << QByteArray() << false;
        QTest::newRow("empty left") << QByteArray() << "abc"_ba << false;
    }
    void tokensCompareWhole()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, same);
        QCOMPARE(SessionStore::sameToken(a, b), same);
    }
};

QTEST_GUILESS_MAIN(TestPortalLoginLimits)
#include "tst_portal_login_limits.moc"
