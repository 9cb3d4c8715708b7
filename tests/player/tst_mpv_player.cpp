// The libmpv player against media generated with ffmpeg and served from 127.0.0.1: opening
// completes when the media is loaded, playback advances, seeks, volume bounds, the track
// lists with the pseudo tracks, refused and broken addresses, disposal mid-open, and that
// the position and duration are always those of the file last opened.

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "fake_http_server.h"
#include "player/mpv_player.h"

using namespace Qt::StringLiterals;

namespace {

// Blocks until the open coroutine finishes; true once the media has loaded.
bool openNow(MpvPlayer &player, const QString &url)
{
    return QCoro::waitFor(player.open(url));
}

} // namespace

class TestMpvPlayer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    FakeHttpServer m_server;
    QByteArray m_media;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // One subtitle cue shown from 0 to 3 seconds.
        QFile subtitles(m_dir.filePath(u"subs.srt"_s));
        QVERIFY(subtitles.open(QIODevice::WriteOnly));
        subtitles.write("1\n00:00:00,000 --> 00:00:03,000\nHello\n");
        subtitles.close();
        // Four seconds of picture, two audio languages and one subtitle track.
        const QString media = m_dir.filePath(u"clip.mkv"_s);
        QProcess ffmpeg;
        // Maps the picture, the 440 Hz and 880 Hz tones and the subtitles into one Matroska file,
        // with the first audio tagged eng and the second fra.
        ffmpeg.start(u"ffmpeg"_s, {u"-loglevel"_s,
                                   u"error"_s,
                                   u"-y"_s,
                                   u"-f"_s,
                                   u"lavfi"_s,
                                   u"-i"_s,
                                   u"testsrc=size=320x240:rate=25:duration=4"_s,
                                   u"-f"_s,
                                   u"lavfi"_s,
                                   u"-i"_s,
                                   u"sine=frequency=440:duration=4"_s,
                                   u"-f"_s,
                                   u"lavfi"_s,
                                   u"-i"_s,
                                   u"sine=frequency=880:duration=4"_s,
                                   u"-i"_s,
                                   subtitles.fileName(),
                                   u"-map"_s,
                                   u"0"_s,
                                   u"-map"_s,
                                   u"1"_s,
                                   u"-map"_s,
                                   u"2"_s,
                                   u"-map"_s,
                                   u"3"_s,
                                   u"-metadata:s:a:0"_s,
                                   u"language=eng"_s,
                                   u"-metadata:s:a:1"_s,
                                   u"language=fra"_s,
                                   u"-c:v"_s,
                                   u"mpeg4"_s,
                                   u"-c:a"_s,
                                   u"mp2"_s,
                                   u"-c:s"_s,
                                   u"srt"_s,
                                   media});
        QVERIFY(ffmpeg.waitForFinished(60'000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        QFile file(media);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_media = file.readAll();
        // Served with ranges, so that seeks do not depend on how much is buffered yet.
        m_server.replyFile(u"/clip.mkv"_s, m_media, "video/x-matroska");
        m_server.reply(u"/missing.mkv"_s, 404, "not here", "text/plain");
        // 64 KiB of one repeated byte, served with status 200 but not decodable as media.
        m_server.reply(u"/garbage.ts"_s, 200, QByteArray(64 * 1024, '\x5a'), "video/mp2t");
        // Used where an open has to stay pending.
        m_server.never(u"/never.ts"_s);

        // Twenty seconds, to be far into when the next file opens.
        const QString longMedia = m_dir.filePath(u"long.ts"_s);
        // Ten frames a second with a group of ten frames, giving a keyframe every second for the
        // seek to 15 seconds.
        ffmpeg.start(u"ffmpeg"_s, {u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s,
                                   u"-i"_s, u"testsrc=size=160x120:rate=10:duration=20"_s,
                                   u"-c:v"_s, u"mpeg2video"_s, u"-g"_s, u"10"_s, longMedia});
        QVERIFY(ffmpeg.waitForFinished(60'000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        QFile longFile(longMedia);
        QVERIFY(longFile.open(QIODevice::ReadOnly));
        m_server.replyFile(u"/long.ts"_s, longFile.readAll(), "video/mp2t");
    }

    void opensAndPlays()
    {
        MpvPlayer player({.video = false, .audio = false});
        QVERIFY(player.isValid());
        // Recorded from before the open, so the first change to playing is caught.
        QSignalSpy playing(&player, &MpvPlayer::playingChanged);
        const QString url = m_server.url(u"/clip.mkv"_s).toString();
        QVERIFY(openNow(player, url));
        QCOMPARE(player.playlist(), QStringList{url});
        QTRY_VERIFY(player.isPlaying());
        QVERIFY(!playing.isEmpty());
        // Times are in microseconds: over half a second played within five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 500'000, 5000);
        // Four seconds, within 0.2 seconds.
        QTRY_VERIFY(qAbs(player.duration() - 4'000'000) < 200'000);

        // The pseudo tracks come first, then the engine's own.
        const QList<PlayerTrack> audio = player.audioTracks();
        // The pseudo tracks "no" and "auto", then eng and fra in file order.
        QCOMPARE(audio.size(), 4);
        QCOMPARE(audio.at(0).id, u"no"_s);
        QCOMPARE(audio.at(1).id, u"auto"_s);
        QCOMPARE(audio.at(2).language, u"eng"_s);
        QCOMPARE(audio.at(3).language, u"fra"_s);
        // The same two pseudo tracks plus the file's one subtitle stream.
        QCOMPARE(player.subtitleTracks().size(), 3);
        player.setAudioTrack(audio.at(3));
        QCOMPARE(player.currentAudioTrack(), audio.at(3));

        // Playing, so the toggle pauses.
        player.playOrPause();
        QTRY_VERIFY(!player.isPlaying());
        player.play();
        QTRY_VERIFY(player.isPlaying());
    }

    void seekAndVolume()
    {
        MpvPlayer player({.video = false, .audio = false});
        QVERIFY(openNow(player, m_server.url(u"/clip.mkv"_s).toString()));
        player.seek(2'500'000);
        // 2.5 seconds asked for, 0.1 seconds of slack allowed below it.
        QTRY_VERIFY(player.position() >= 2'400'000);
        // 250 is held at kMaxVolume and -5 at zero, while 120 stays as asked.
        player.setVolume(250);
        QTRY_COMPARE(player.volume(), MpvPlayer::kMaxVolume);
        player.setVolume(-5);
        QTRY_COMPARE(player.volume(), 0.0);
        player.setVolume(120);
        QTRY_COMPARE(player.volume(), 120.0);
    }

    void refusedAndBrokenAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addRow("404") << m_server.url(u"/missing.mkv"_s).toString();
        QTest::addRow("not media") << m_server.url(u"/garbage.ts"_s).toString();
        // Nothing listens on that port, so the connection is refused.
        QTest::addRow("refused") << u"http://127.0.0.1:9/live.ts"_s;
        // Addresses other than http are rejected, whether local files, generated sources, edit
        // lists or memory.
        QTest::addRow("local file") << u"file:///etc/passwd"_s;
        QTest::addRow("bare path") << u"/etc/passwd"_s;
        QTest::addRow("generated source") << u"av://lavfi:sine"_s;
        QTest::addRow("edit list") << u"edl://x"_s;
        QTest::addRow("memory") << u"memory://abc"_s;
    }
    void refusedAndBrokenAddresses()
    {
        QFETCH(QString, url);
        MpvPlayer player({.video = false, .audio = false});
        QSignalSpy errors(&player, &MpvPlayer::errorOccurred);
        QVERIFY(!openNow(player, url));
        // Exactly one error per failed open.
        QCOMPARE(errors.size(), 1);
        QVERIFY(!player.isPlaying());
        // The player still works afterwards.
        QVERIFY(openNow(player, m_server.url(u"/clip.mkv"_s).toString()));
    }

    void disposeWhileOpening()
    {
        auto player =
            std::make_unique<MpvPlayer>(MpvPlayer::Options{.video = false, .audio = false});
        // The open stays pending because this path gets no answer.
        auto opening = player->open(m_server.url(u"/never.ts"_s).toString());
        QTest::qWait(100);
        // dispose must settle the pending open with false rather than leave it hanging.
        player->dispose();
        QVERIFY(!QCoro::waitFor(std::move(opening)));
        player.reset();

        // Destroyed outright with commands in flight.
        auto other =
            std::make_unique<MpvPlayer>(MpvPlayer::Options{.video = false, .audio = false});
        // Open, seek and volume are still in flight when the player is destroyed; the open must
        // still resolve, with false.
        auto pending = other->open(m_server.url(u"/clip.mkv"_s).toString());
        other->seek(1'000'000);
        other->setVolume(50);
        other.reset();
        QVERIFY(!QCoro::waitFor(std::move(pending)));
    }

    // Position and duration events of the file being replaced may still be on their way
    // when the next file is asked for: from then on the player reports only the new file's.
    void timesBelongToTheOpenFile()
    {
        MpvPlayer player({.video = false, .audio = false});
        QVERIFY(openNow(player, m_server.url(u"/long.ts"_s).toString()));
        QTRY_VERIFY(player.duration() > 15'000'000);
        player.seek(15'000'000);
        QTRY_VERIFY(player.position() > 15'000'000);
        QList<qint64> positions;
        QList<qint64> durations;
        // Connected after the seek, so only signals from the switch onward are recorded.
        connect(&player, &MpvPlayer::positionChanged, this,
                [&positions](qint64 us) { positions.append(us); });
        connect(&player, &MpvPlayer::durationChanged, this,
                [&durations](qint64 us) { durations.append(us); });
        // The engine queues more of the long file's events meanwhile.
        QThread::msleep(300);
        auto opening = player.open(m_server.url(u"/clip.mkv"_s).toString());
        // Both times drop to zero as soon as the new open starts, before it completes.
        QCOMPARE(player.position(), 0);
        QCOMPARE(player.duration(), 0);
        QVERIFY(QCoro::waitFor(std::move(opening)));
        QTRY_VERIFY(player.position() > 1'000'000);
        // The clip lasts four seconds, so any position of 4.5 seconds or more came from the long
        // file.
        for (const qint64 us : std::as_const(positions))
            QVERIFY2(us < 4'500'000, qPrintable(u"a position of %1 us"_s.arg(us)));
        // Each duration seen is either zero or the clip's four seconds, within 0.3 seconds.
        for (const qint64 us : std::as_const(durations))
            QVERIFY2(us == 0 || qAbs(us - 4'000'000) < 300'000,
                     qPrintable(u"a duration of %1 us"_s.arg(us)));
    }

    void replacingKeepsOnlyTheLastOpen()
    {
        MpvPlayer player({.video = false, .audio = false});
        // Stays pending on the path that never answers until the next open replaces it.
        auto first = player.open(m_server.url(u"/never.ts"_s).toString());
        const QString url = m_server.url(u"/clip.mkv"_s).toString();
        QVERIFY(openNow(player, url));
        // The superseded open resolves false, and the playlist holds only the second address.
        QVERIFY(!QCoro::waitFor(std::move(first)));
        QCOMPARE(player.playlist(), QStringList{url});
    }
};

QTEST_GUILESS_MAIN(TestMpvPlayer)
#include "tst_mpv_player.moc"
