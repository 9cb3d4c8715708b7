// Players are made and disposed many times in a row under a shown video item, as zapping
// and Back do, while their streams play, open slowly, fail, drop or are refused, and while
// other threads keep the CPU busy. None of it may hang: a dispose that does not return
// within a bound ends the test with a message instead of waiting for the test watchdog.
//
// The server runs on a thread of its own, so that a UI thread stuck in libmpv cannot also
// stop the streams the engine is waiting for.

#include <atomic>
#include <random>
#include <thread>

#include <QPointer>
#include <QProcess>
#include <QQuickWindow>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include "fake_http_server.h"
#include "player/mpv_player.h"
#include "player/mpv_video_item.h"
#include "stall_guard.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class ServerThread : public QThread
{
public:
    explicit ServerThread(QByteArray media)
        : m_media(std::move(media))
    {}

    ~ServerThread() override
    {
        quit();
        wait();
    }

    quint16 port() const { return m_port; }

protected:
    void run() override
    {
        FakeHttpServer server;
        server.replyFile(u"/clip.ts"_s, m_media, "video/mp2t");
        server.reply(u"/garbage.ts"_s, 200, QByteArray(64 * 1024, 'x'), "video/mp2t");
        server.never(u"/silent.ts"_s);
        // Half a clip, then the connection closes.
        const QByteArray half = m_media.left(m_media.size() / 2);
        server.handle(u"/cut.ts"_s,
                      [half](const QHttpServerRequest &, QHttpServerResponder &&responder) {
                          QPointer<QTcpSocket> socket = responder.socket();
                          socket->write(FakeHttpServer::head(
                              200, {{"Content-Type", "video/mp2t"}, {"Connection", "close"}}));
                          socket->write(half);
                          socket->disconnectFromHost();
                      });
        // A live stream: a second ahead, then paced, until the client goes.
        const QByteArray media = m_media;
        server.handle(u"/live.ts"_s,
                      [media](const QHttpServerRequest &, QHttpServerResponder &&responder) {
                          QPointer<QTcpSocket> socket = responder.socket();
                          socket->write(FakeHttpServer::head(
                              200, {{"Content-Type", "video/mp2t"}, {"Connection", "close"}}));
                          const qint64 step = media.size() / 40;
                          auto at = std::make_shared<qint64>(step * 4);
                          socket->write(media.left(*at));
                          auto *timer = new QTimer(socket);
                          QObject::connect(timer, &QTimer::timeout, socket, [=] {
                              if (*at >= media.size()) {
                                  timer->stop();
                                  socket->disconnectFromHost();
                                  return;
                              }
                              socket->write(media.mid(*at, step));
                              *at += step;
                          });
                          timer->start(100);
                      });
        m_port = server.port();
        m_ready.release();
        exec();
    }

public:
    void waitReady() { m_ready.acquire(); }

private:
    QByteArray m_media;
    QSemaphore m_ready;
    std::atomic<quint16> m_port = 0;
};

// Threads that keep every core busy until destroyed.
class BusyThreads
{
public:
    explicit BusyThreads(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_threads.emplace_back([this] {
                volatile quint64 sink = 0;
                while (!m_done)
                    sink = sink * 6364136223846793005ull + 1;
            });
        }
    }
    ~BusyThreads()
    {
        m_done = true;
        for (std::thread &thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_done = false;
    std::vector<std::thread> m_threads;
};

void runFor(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

QCoro::Task<> openDetached(QPointer<MpvPlayer> player, QString url)
{
    if (player)
        co_await player->open(std::move(url));
}

} // namespace

class TestPlayerChurn : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ServerThread> m_server;

    QString url(const QString &path) const
    {
        return u"http://127.0.0.1:%1%2"_s.arg(m_server->port()).arg(path);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString media = m_dir.filePath(u"clip.ts"_s);
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_s, {u"-loglevel"_s,
                                   u"error"_s,
                                   u"-y"_s,
                                   u"-f"_s,
                                   u"lavfi"_s,
                                   u"-i"_s,
                                   u"testsrc=size=320x180:rate=25:duration=8"_s,
                                   u"-f"_s,
                                   u"lavfi"_s,
                                   u"-i"_s,
                                   u"sine=frequency=440:duration=8"_s,
                                   u"-c:v"_s,
                                   u"mpeg2video"_s,
                                   u"-g"_s,
                                   u"12"_s,
                                   u"-c:a"_s,
                                   u"mp2"_s,
                                   u"-f"_s,
                                   u"mpegts"_s,
                                   media});
        QVERIFY(ffmpeg.waitForFinished(60'000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        QFile file(media);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_server = std::make_unique<ServerThread>(file.readAll());
        m_server->start();
        m_server->waitReady();
        QVERIFY(m_server->port() != 0);
    }

    void disposingUnderLoadNeverHangs()
    {
        const QStringList urls{
            url(u"/clip.ts"_s),    url(u"/live.ts"_s),
            url(u"/cut.ts"_s),     url(u"/silent.ts"_s),
            url(u"/garbage.ts"_s), url(u"/missing.ts"_s),
            url(u"/live.ts"_s),    u"http://127.0.0.1:9/refused.ts"_s,
        };
        QQuickWindow window;
        window.resize(480, 270);
        window.show();
        auto *item = new MpvVideoItem(window.contentItem());
        item->setSize(QSizeF(480, 270));

        StallGuard guard(std::chrono::seconds(30));
        BusyThreads busy(2);
        std::mt19937 random(20261218);
        constexpr int kRounds = 120;
        int framesSeen = 0;
        QPointer<MpvPlayer> previous;
        for (int round = 0; round < kRounds; ++round) {
            guard.step("make a player");
            auto *player = new MpvPlayer({.video = true, .audio = false});
            QVERIFY(player->isValid());
            // The next player takes the item while the last one is still there, then the
            // last one goes in a deferred delete, as a page's controller does.
            guard.step("hand the item to the next player");
            item->setPlayer(player);
            if (previous)
                previous->deleteLater();
            guard.step("open");
            openDetached(player, urls.at(round % urls.size()));
            const int frames = item->framesDrawn();
            guard.step("let it run");
            runFor(std::chrono::milliseconds(random() % 600));
            framesSeen += item->framesDrawn() > frames;
            switch (random() % 4) {
            case 0:
                // The page goes with the player: the player is disposed first.
                guard.step("dispose under the item");
                player->dispose();
                break;
            case 1:
                // The item goes first, its player a little later.
                guard.step("destroy the item");
                delete item;
                item = new MpvVideoItem(window.contentItem());
                item->setSize(QSizeF(480, 270));
                break;
            default:
                break;
            }
            previous = player;
        }
        guard.step("last player");
        delete previous;
        guard.step("done");
        // Pictures kept coming through the whole churn.
        QVERIFY2(framesSeen > kRounds / 8,
                 qPrintable(u"frames in only %1 of %2 rounds"_s.arg(framesSeen).arg(kRounds)));

        // And the item still shows a new player's stream.
        MpvPlayer last({.video = true, .audio = false});
        item->setPlayer(&last);
        QVERIFY(QCoro::waitFor(last.open(url(u"/clip.ts"_s))));
        QTRY_VERIFY2_WITH_TIMEOUT(item->framesDrawn() > 3, "no frames after the churn", 20'000);
        guard.step("closing");
        last.dispose();
    }
};

QTEST_MAIN(TestPlayerChurn)
#include "tst_player_churn.moc"
