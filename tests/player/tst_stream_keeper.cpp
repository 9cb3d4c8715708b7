// The reconnecting rule on the real libmpv, against streams served from 127.0.0.1 at their
// own pace that drop their connection: a live stream comes back, a server that stays down
// ends in the failure after the tries, a zap or dispose cancels the waits, a stream that
// never played fails at once, and a movie reopened after a drop goes on where it was.

#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "fake_http_server.h"
#include "player/mpv_player.h"
#include "player/stream_keeper.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kMediaSeconds = 20;

// One served stream: sent at about its playing speed (so the player cannot read ahead),
// dropped after cutAfterMs of sending, or refused (503) while down.
struct Route
{
    QByteArray body;
    bool withLength = false; // a file (ranges, length) rather than a live stream
    int cutAfterMs = -1;
    bool down = false;
    // Down from the first cut on, so that the engine's own quick reconnecting gives up.
    bool downAfterCut = false;
    int requests = 0;
};

void serve(FakeHttpServer &server, const QString &path, const std::shared_ptr<Route> &route)
{
    server.handle(
        path, [route](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            ++route->requests;
            QPointer<QTcpSocket> socket = responder.socket();
            if (route->down) {
                socket->write(FakeHttpServer::head(503, {{"Content-Length", "0"}}));
                return;
            }
            const qint64 size = route->body.size();
            qint64 first = 0;
            const QByteArray range = request.value("Range");
            if (route->withLength && range.startsWith("bytes="))
                first = qBound<qint64>(0, range.mid(6).split('-').value(0).toLongLong(), size);
            QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "video/mp2t"}};
            if (route->withLength) {
                headers.append(qMakePair("Accept-Ranges"_ba, "bytes"_ba));
                headers.append({"Content-Length", QByteArray::number(size - first)});
                if (first > 0)
                    headers.append({"Content-Range", "bytes " + QByteArray::number(first) + '-' +
                                                         QByteArray::number(size - 1) + '/' +
                                                         QByteArray::number(size)});
            } else {
                headers.append(qMakePair("Connection"_ba, "close"_ba));
            }
            socket->write(FakeHttpServer::head(first > 0 ? 206 : 200, headers));
            // A second ahead, then a little faster than it plays.
            const qint64 perTick = size / kMediaSeconds / 8;
            auto at = std::make_shared<qint64>(first + size / kMediaSeconds);
            socket->write(route->body.mid(first, *at - first));
            auto *timer = new QTimer(socket);
            auto sentMs = std::make_shared<int>(0);
            const int cutAfterMs = route->cutAfterMs;
            QObject::connect(timer, &QTimer::timeout, socket, [=] {
                *sentMs += 100;
                if ((cutAfterMs >= 0 && *sentMs >= cutAfterMs) || *at >= size) {
                    if (*at < size && route->downAfterCut)
                        route->down = true;
                    timer->stop();
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(route->body.mid(*at, perTick));
                *at += perTick;
            });
            timer->start(100);
        });
}

} // namespace

class TestStreamKeeper : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    FakeHttpServer m_server;
    QByteArray m_media;

    std::shared_ptr<Route> route(const QString &path, bool withLength, int cutAfterMs)
    {
        auto made = std::make_shared<Route>();
        made->body = m_media;
        made->withLength = withLength;
        made->cutAfterMs = cutAfterMs;
        serve(m_server, path, made);
        return made;
    }
    QString url(const QString &path) const { return m_server.url(path).toString(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString media = m_dir.filePath(u"live.ts"_s);
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_s, {u"-loglevel"_s,
                                   u"error"_s,
                                   u"-y"_s,
                                   u"-f"_s,
                                   u"lavfi"_s,
                                   u"-i"_s,
                                   u"testsrc=size=160x120:rate=25:duration=%1"_s.arg(kMediaSeconds),
                                   u"-f"_s,
                                   u"lavfi"_s,
                                   u"-i"_s,
                                   u"sine=frequency=440:duration=%1"_s.arg(kMediaSeconds),
                                   u"-c:v"_s,
                                   u"mpeg2video"_s,
                                   u"-g"_s,
                                   u"25"_s,
                                   u"-c:a"_s,
                                   u"mp2"_s,
                                   u"-f"_s,
                                   u"mpegts"_s,
                                   media});
        QVERIFY(ffmpeg.waitForFinished(60'000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        QFile file(media);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_media = file.readAll();
    }

    void defaultWaitsDouble()
    {
        QList<std::chrono::milliseconds> waits;
        for (int attempt = 1; attempt <= StreamKeeper::kTries; ++attempt)
            waits.append(StreamKeeper::defaultWait(attempt));
        QCOMPARE(waits, (QList<std::chrono::milliseconds>{1s, 2s, 4s, 8s, 16s}));
    }

    void liveStreamComesBack()
    {
        const auto live = route(u"/back.ts"_s, false, 1500);
        live->downAfterCut = true;
        MpvPlayer player({.video = false, .audio = false});
        StreamKeeper *keeper = StreamKeeper::attach(&player);
        QCOMPARE(StreamKeeper::attach(&player), keeper);
        keeper->setWait([](int) { return 50ms; });
        keeper->setSteadyPlay(500ms);
        QSignalSpy reconnecting(keeper, &StreamKeeper::reconnectingChanged);
        QSignalSpy errors(&player, &MpvPlayer::errorOccurred);
        const StreamHeaders headers{"KeeperTest/1", "http://127.0.0.1/", {}, {}};
        QVERIFY(QCoro::waitFor(player.open(url(u"/back.ts"_s), headers)));
        QTRY_VERIFY(player.isPlaying());

        // Each connection drops after a while: the stream comes back each time.
        for (int round = 1; round <= 2; ++round) {
            QTRY_VERIFY_WITH_TIMEOUT(keeper->reconnecting(), 15'000);
            live->down = false;
            QTRY_VERIFY_WITH_TIMEOUT(!keeper->reconnecting(), 10'000);
            QTRY_VERIFY(player.isPlaying());
            // Back once it has played on for a while: the next drop starts a new count.
            QTRY_COMPARE_WITH_TIMEOUT(keeper->attempt(), 0, 5000);
        }
        QCOMPARE(reconnecting.size(), 4);
        QCOMPARE(player.playlist(), QStringList{url(u"/back.ts"_s)});
        QCOMPARE(player.headers(), headers);
        QVERIFY(errors.isEmpty());
    }

    // A zap from a stream that plays: the player never stops playing in between, and the
    // stream it changed to is still known to have played.
    void zapToStreamThatDrops()
    {
        route(u"/steady.ts"_s, false, -1);
        const auto live = route(u"/zapped.ts"_s, false, 2500);
        live->downAfterCut = true;
        MpvPlayer player({.video = false, .audio = false});
        StreamKeeper *keeper = StreamKeeper::attach(&player);
        keeper->setWait([](int) { return 50ms; });
        QVERIFY(QCoro::waitFor(player.open(url(u"/steady.ts"_s))));
        QTRY_VERIFY(player.isPlaying() && player.position() > 300'000);
        QVERIFY(QCoro::waitFor(player.open(url(u"/zapped.ts"_s))));
        QTRY_VERIFY_WITH_TIMEOUT(keeper->reconnecting(), 15'000);
        live->down = false;
        QTRY_VERIFY_WITH_TIMEOUT(!keeper->reconnecting(), 10'000);
        QTRY_VERIFY(player.isPlaying());
        QCOMPARE(player.playlist(), QStringList{url(u"/zapped.ts"_s)});
    }

    void serverStaysDown()
    {
        const auto live = route(u"/down.ts"_s, false, 1500);
        MpvPlayer player({.video = false, .audio = false});
        StreamKeeper *keeper = StreamKeeper::attach(&player);
        QList<std::chrono::milliseconds> asked;
        keeper->setWait([&asked](int attempt) {
            asked.append(StreamKeeper::defaultWait(attempt));
            return 20ms;
        });
        QVERIFY(QCoro::waitFor(player.open(url(u"/down.ts"_s))));
        QTRY_VERIFY(player.isPlaying());
        live->down = true;
        QSignalSpy gaveUp(keeper, &StreamKeeper::gaveUp);
        QSignalSpy errors(&player, &MpvPlayer::errorOccurred);
        int before = -1;
        connect(keeper, &StreamKeeper::reconnectingChanged, this, [&] {
            if (before < 0)
                before = live->requests;
        });
        QTRY_VERIFY_WITH_TIMEOUT(keeper->reconnecting(), 15'000);
        // The tries fail while the round goes on; only the last failure stands.
        QTRY_COMPARE_WITH_TIMEOUT(gaveUp.size(), 1, 15'000);
        QVERIFY(!keeper->reconnecting());
        QCOMPARE(asked, (QList<std::chrono::milliseconds>{1s, 2s, 4s, 8s, 16s}));
        QCOMPARE(live->requests, before + StreamKeeper::kTries);
        QTRY_VERIFY(!errors.isEmpty());
        QVERIFY(!player.isPlaying());

        // After the last try nothing more happens, even when the server is back.
        live->down = false;
        QTest::qWait(300);
        QCOMPARE(live->requests, before + StreamKeeper::kTries);
    }

    // Each try loads and ends again before it has played for long (a whole short body, so
    // the engine has nothing to retry by itself): the tries run out instead of the stream
    // being reopened for ever.
    void streamThatDropsAtOnceUsesUpTheTries()
    {
        constexpr qsizetype kPacket = 188;
        const qsizetype twoSeconds = m_media.size() / kMediaSeconds * 2 / kPacket * kPacket;
        m_server.replyFile(u"/short.ts"_s, m_media.left(twoSeconds), "video/mp2t");
        MpvPlayer player({.video = false, .audio = false});
        StreamKeeper *keeper = StreamKeeper::attach(&player);
        keeper->setWait([](int) { return 20ms; });
        QSignalSpy gaveUp(keeper, &StreamKeeper::gaveUp);
        QList<int> attempts;
        connect(keeper, &StreamKeeper::reconnectingChanged, this, [&] {
            if (keeper->reconnecting())
                attempts.append(keeper->attempt());
        });
        QVERIFY(QCoro::waitFor(player.open(url(u"/short.ts"_s))));
        QTRY_VERIFY2_WITH_TIMEOUT(!gaveUp.isEmpty(), "the tries never ran out", 40'000);
        QCOMPARE(attempts, (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(keeper->attempt(), 0);
        QVERIFY(!keeper->reconnecting());
    }

    void waitsAreCancelled_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("another stream") << u"other"_s;
        QTest::addRow("the same stream again") << u"same"_s;
        QTest::addRow("dispose") << u"dispose"_s;
    }

    void waitsAreCancelled()
    {
        QFETCH(QString, how);
        const auto live = route(u"/zap.ts"_s, false, 1500);
        route(u"/other.ts"_s, false, -1);
        MpvPlayer player({.video = false, .audio = false});
        StreamKeeper *keeper = StreamKeeper::attach(&player);
        keeper->setWait([](int) { return 400ms; });
        QVERIFY(QCoro::waitFor(player.open(url(u"/zap.ts"_s))));
        QTRY_VERIFY(player.isPlaying());
        live->down = true;
        QTRY_VERIFY_WITH_TIMEOUT(keeper->reconnecting(), 15'000);
        const int requests = live->requests;
        live->down = false;
        if (how == u"dispose") {
            player.dispose();
        } else {
            auto opening = player.open(url(how == u"same" ? u"/zap.ts"_s : u"/other.ts"_s));
            Q_UNUSED(opening);
        }
        QVERIFY(!keeper->reconnecting());
        QCOMPARE(keeper->attempt(), 0);
        // Long enough for the cancelled try to have come.
        QTest::qWait(800);
        QCOMPARE(live->requests, requests + (how == u"same" ? 1 : 0));
        QVERIFY(!keeper->reconnecting());
    }

    void neverPlayedFailsAtOnce()
    {
        const auto live = route(u"/never.ts"_s, false, -1);
        live->down = true;
        MpvPlayer player({.video = false, .audio = false});
        StreamKeeper *keeper = StreamKeeper::attach(&player);
        keeper->setWait([](int) { return 20ms; });
        QSignalSpy reconnecting(keeper, &StreamKeeper::reconnectingChanged);
        QSignalSpy errors(&player, &MpvPlayer::errorOccurred);
        QVERIFY(!QCoro::waitFor(player.open(url(u"/never.ts"_s))));
        QCOMPARE(errors.size(), 1);
        live->down = false;
        QTest::qWait(300);
        QVERIFY(reconnecting.isEmpty());
        QCOMPARE(live->requests, 1);
    }

    // A played stream replaced by one that never plays: the new one fails at once.
    void zapToDeadStreamFailsAtOnce()
    {
        route(u"/first.ts"_s, false, -1);
        const auto dead = route(u"/dead.ts"_s, false, -1);
        dead->down = true;
        MpvPlayer player({.video = false, .audio = false});
        StreamKeeper *keeper = StreamKeeper::attach(&player);
        keeper->setWait([](int) { return 20ms; });
        QVERIFY(QCoro::waitFor(player.open(url(u"/first.ts"_s))));
        QTRY_VERIFY(player.isPlaying());
        QSignalSpy reconnecting(keeper, &StreamKeeper::reconnectingChanged);
        QVERIFY(!QCoro::waitFor(player.open(url(u"/dead.ts"_s))));
        QTest::qWait(300);
        QVERIFY(reconnecting.isEmpty());
        QCOMPARE(dead->requests, 1);
    }

    void movieGoesOnWhereItWas()
    {
        const auto movie = route(u"/movie.ts"_s, true, 3000);
        MpvPlayer player({.video = false, .audio = false});
        StreamKeeper *keeper = StreamKeeper::attach(&player);
        keeper->setLive(false);
        keeper->setWait([](int) { return 100ms; });
        QVERIFY(QCoro::waitFor(player.open(url(u"/movie.ts"_s))));
        QTRY_VERIFY(player.isPlaying());
        QTRY_VERIFY(player.duration() > 10'000'000);
        // The engine's own reconnecting is refused until ours has begun.
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 1'500'000, 5000);
        movie->down = true;
        movie->cutAfterMs = 0;
        QTRY_VERIFY_WITH_TIMEOUT(keeper->reconnecting(), 20'000);
        const qint64 before = player.position();
        QVERIFY(before > 2'000'000);
        movie->down = false;
        movie->cutAfterMs = -1;
        QTRY_VERIFY_WITH_TIMEOUT(!keeper->reconnecting(), 10'000);

        // Started over, it would pass through the seconds already seen.
        QList<qint64> positions;
        connect(&player, &MpvPlayer::positionChanged, this,
                [&positions](qint64 us) { positions.append(us); });
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > before + 1'000'000, 10'000);
        for (const qint64 us : std::as_const(positions))
            QVERIFY2(us < 300'000 || us > before - 1'000'000, qPrintable(QString::number(us)));
    }
};

QTEST_GUILESS_MAIN(TestStreamKeeper)
#include "tst_stream_keeper.moc"
