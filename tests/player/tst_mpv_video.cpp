// The video item draws the player's picture: frames arrive, the picture is the clip's, the
// right way up, and fitted on black; disposing the player under a shown item is safe.
// Headless (offscreen) this is the software path; the same test runs under Xvfb with
// VANTRI_EXPECT_OPENGL=1 for the OpenGL path.

#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "fake_http_server.h"
#include "player/mpv_player.h"
#include "player/mpv_video_item.h"

using namespace Qt::StringLiterals;

class TestMpvVideo : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    FakeHttpServer m_server;

private Q_SLOTS:
    void initTestCase()
    {
        // A 4:3 picture, four seconds: colour bars over a black quarter.
        const QString media = m_dir.filePath(u"bars.mkv"_s);
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_s,
                     {u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                      u"smptebars=size=320x180:rate=25:duration=4,pad=320:240:0:0:black"_s,
                      u"-c:v"_s, u"mpeg4"_s, media});
        QVERIFY(ffmpeg.waitForFinished(60'000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        QFile file(media);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_server.reply(u"/bars.mkv"_s, 200, file.readAll(), "video/x-matroska");
    }

    void drawsThePictureFittedOnBlack()
    {
        QQuickWindow window;
        window.resize(640, 360); // wider than 4:3: black bands left and right
        auto *item = new MpvVideoItem(window.contentItem());
        item->setSize(QSizeF(640, 360));
        window.show();
        MpvPlayer player({.video = true, .audio = false});
        item->setPlayer(&player);
        QCOMPARE(item->usesOpenGl(), qEnvironmentVariableIntValue("VANTRI_EXPECT_OPENGL") == 1);
        QVERIFY(QCoro::waitFor(player.open(m_server.url(u"/bars.mkv"_s).toString())));
        QTRY_VERIFY_WITH_TIMEOUT(item->framesDrawn() > 3, 10'000);

        const QImage frame = window.grabWindow();
        QCOMPARE(frame.size(), QSize(640, 360) * window.devicePixelRatio());
        const auto brightness = [&](int x, int y) {
            const QColor c = frame.pixelColor(x * frame.width() / 640, y * frame.height() / 360);
            return c.red() + c.green() + c.blue();
        };
        // Colour bars at the top, black at the sides (480 px picture in 640) and in the
        // picture's bottom quarter (upside down, bars would be there).
        QVERIFY(brightness(200, 100) > 150);
        QVERIFY(brightness(320, 40) > 150);
        QVERIFY(brightness(320, 330) < 30);
        QVERIFY(brightness(20, 180) < 30);
        QVERIFY(brightness(620, 180) < 30);

        // The player goes first; the item keeps drawing nothing, without a crash.
        player.dispose();
        item->update();
        QTest::qWait(100);
    }
};

QTEST_MAIN(TestMpvVideo)
#include "tst_mpv_video.moc"
