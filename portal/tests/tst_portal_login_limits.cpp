// The website's login limits and sessions, with time moved by hand.

#include <QTest>

#include "login_limiter.h"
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
    PortalClock clock()
    {
        return [this] { return m_now; };
    }
    LoginLimiter limiter() { return LoginLimiter(LoginLimiter::Rules{}, clock()); }

private Q_SLOTS:
    void init() { m_now = 1'700'000'000'000; }

    // Five failures on one identifier lock it from everywhere until the oldest of them
    // leaves the window.
    void identifierLockedAfterFiveFailures()
    {
        LoginLimiter limits = limiter();
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(limits.retryAfterMs(u"10.0.0.%1"_s.arg(i), kMac), 0);
            limits.recordFailure(u"10.0.0.%1"_s.arg(i), kMac);
            m_now += kMinute;
        }
        // The first failure was 5 minutes ago: it leaves the 15-minute window in 10.
        QCOMPARE(limits.retryAfterMs(u"10.9.9.9"_s, kMac), 10 * kMinute);
        QCOMPARE(limits.retryAfterMs(u"10.9.9.9"_s, u"0a:1b:2c:3d:4e:60"_s), 0);
        m_now += 10 * kMinute;
        QCOMPARE(limits.retryAfterMs(u"10.9.9.9"_s, kMac), 0);
        // One slot is free, not five: the next failure locks it again.
        limits.recordFailure(u"10.9.9.9"_s, kMac);
        QVERIFY(limits.retryAfterMs(u"10.9.9.9"_s, kMac) > 0);
    }

    // One address spraying many identifiers is stopped after twenty failures.
    void addressLockedAfterTwentyFailures()
    {
        LoginLimiter limits = limiter();
        for (int i = 0; i < 20; ++i) {
            const QString mac = u"0a:1b:2c:3d:4e:%1"_s.arg(i, 2, 10, QChar(u'0'));
            QCOMPARE(limits.retryAfterMs(u"10.0.0.1"_s, mac), 0);
            limits.recordFailure(u"10.0.0.1"_s, mac);
        }
        QCOMPARE(limits.retryAfterMs(u"10.0.0.1"_s, u"fe:ed:00:00:00:01"_s), 15 * kMinute);
        QCOMPARE(limits.retryAfterMs(u"10.0.0.2"_s, u"fe:ed:00:00:00:01"_s), 0);
    }

    void successClearsTheIdentifierNotTheAddress()
    {
        LoginLimiter limits = limiter();
        for (int i = 0; i < 4; ++i)
            limits.recordFailure(u"10.0.0.1"_s, kMac);
        limits.recordSuccess(kMac);
        for (int i = 0; i < 4; ++i)
            limits.recordFailure(u"10.0.0.2"_s, kMac);
        QCOMPARE(limits.retryAfterMs(u"10.0.0.2"_s, kMac), 0);
        for (int i = 0; i < 16; ++i)
            limits.recordFailure(u"10.0.0.1"_s, u"other-%1"_s.arg(i));
        QVERIFY(limits.retryAfterMs(u"10.0.0.1"_s, u"fresh"_s) > 0);
    }

    void sessionsExpireWhenIdle()
    {
        SessionStore sessions(clock());
        const QByteArray id = sessions.create()->id;
        m_now += SessionStore::kIdleMs;
        QVERIFY(sessions.find(id)); // used now: the idle time starts again
        m_now += SessionStore::kIdleMs + 1;
        QVERIFY(!sessions.find(id));
        QVERIFY(!sessions.find(QByteArray()));
    }

    // The id and the form token known before login are both worthless after it.
    void loginGivesNewIdAndToken()
    {
        SessionStore sessions(clock());
        const Session before = *sessions.create();
        const Session after = *sessions.login(before.id, 42);
        QCOMPARE(after.deviceId, 42);
        QVERIFY(after.id != before.id);
        QVERIFY(after.csrfToken != before.csrfToken);
        QVERIFY(!sessions.find(before.id));
        QCOMPARE(sessions.find(after.id)->deviceId, 42);
        // 32 random bytes, URL-safe Base64 without padding.
        QCOMPARE(after.id.size(), 43);
        QVERIFY(!after.id.contains('+') && !after.id.contains('/') && !after.id.contains('='));
    }

    void tokensCompareWhole()
    {
        QVERIFY(SessionStore::sameToken("abc", "abc"));
        QVERIFY(!SessionStore::sameToken("abc", "abd"));
        QVERIFY(!SessionStore::sameToken("abc", "abcd"));
        QVERIFY(!SessionStore::sameToken("abc", ""));
        QVERIFY(!SessionStore::sameToken("", "abc"));
    }
};

QTEST_GUILESS_MAIN(TestPortalLoginLimits)
#include "tst_portal_login_limits.moc"
