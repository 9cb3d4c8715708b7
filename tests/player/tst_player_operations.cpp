// The player operations the overlays share: volume steps, 30-second seeks on a real
// player, and the track chooser's offered list and height.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "fake_http_server.h"
#include "player/mpv_player.h"
#include "repositories/player/player_repository.h"

using namespace Qt::StringLiterals;

namespace {
// Builds an engine track from just an id and an optional language, with the member between them
// left empty, so each data row stays one short line.
PlayerTrack track(const QString &id, const QString &language = {})
{
    return PlayerTrack{id, {}, language};
}
// Keeps the ids in their order, so comparing with the expected list checks both which tracks are
// offered and the order they come in.
QStringList ids(const QList<PlayerTrack> &tracks)
{
    QStringList out;
    for (const PlayerTrack &t : tracks)
        out.append(t.id);
    return out;
}
} // namespace

// Checks the volume, seek and track-chooser helpers: the chooser rules against fixed track lists,
// and the seeks and volume against a real player on a 70-second clip.
class TestPlayerOperations : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    FakeHttpServer m_server;

private Q_SLOTS:
    void offeredTracks_data()
    {
        QTest::addColumn<QList<PlayerTrack>>("engine");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<bool>("real");
        // Track "3" is dropped because "eng" is already offered by "1", and the first track of
        // each language keeps its place.
        QTest::addRow("one per language")
            << QList<PlayerTrack>{track(u"no"_s), track(u"auto"_s), track(u"1"_s, u"eng"_s),
                                  track(u"2"_s, u"fra"_s), track(u"3"_s, u"eng"_s)}
            << QStringList{u"no"_s, u"auto"_s, u"1"_s, u"2"_s} << true;
        // Repeated "no" and "auto" collapse to one each, and a list holding only those pseudo
        // tracks has no real track.
        QTest::addRow("pseudo tracks once")
            << QList<PlayerTrack>{track(u"no"_s), track(u"no"_s), track(u"auto"_s),
                                  track(u"auto"_s)}
            << QStringList{u"no"_s, u"auto"_s} << false;
        // Streams that lose their languages (HLS) still offer a real track.
        QTest::addRow("no languages")
            << QList<PlayerTrack>{track(u"no"_s), track(u"auto"_s), track(u"1"_s), track(u"2"_s)}
            << QStringList{u"no"_s, u"auto"_s, u"1"_s} << true;
        QTest::addRow("empty") << QList<PlayerTrack>{} << QStringList{} << false;
    }
    void offeredTracks()
    {
        QFETCH(QList<PlayerTrack>, engine);
        QFETCH(QStringList, offered);
        QFETCH(bool, real);
        QCOMPARE(ids(PlayerRepository::offeredTracks(engine)), offered);
        QCOMPARE(PlayerRepository::hasRealTracks(engine), real);
    }

    // 3 entries give 350 while 8 and 20 both give 600, so the height stops growing at 600, reached
    // no later than 8 entries.
    void chooserHeight()
    {
        QCOMPARE(PlayerRepository::chooserHeight(3), 350.0);
        QCOMPARE(PlayerRepository::chooserHeight(8), 600.0);
        QCOMPARE(PlayerRepository::chooserHeight(20), 600.0);
    }

    void seeksAndVolume()
    {
        const QString media = m_dir.filePath(u"long.mkv"_s);
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_s,
                     {u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                      u"testsrc=size=64x48:rate=5:duration=70"_s, u"-c:v"_s, u"mpeg4"_s, media});
        QVERIFY(ffmpeg.waitForFinished(60'000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        QFile file(media);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Served with ranges, so that seeks do not depend on how much is buffered yet.
        m_server.replyFile(u"/long.mkv"_s, file.readAll(), "video/x-matroska");

        MpvPlayer player({.video = false, .audio = false});
        QVERIFY(QCoro::waitFor(player.open(m_server.url(u"/long.mkv"_s).toString())));
        // Times are in microseconds: 60'000'000 is 60 s, so the 70-second clip's length must be
        // known before seeking.
        QTRY_VERIFY(player.duration() > 60'000'000);
        player.playOrPause(); // paused, so positions stay where the seeks put them
        QTRY_VERIFY(!player.isPlaying());

        PlayerRepository::seekForward(player);
        // A 30-second step from 0 must land within 1 s of 30 s, that is, within 1'000'000.
        QTRY_VERIFY(qAbs(player.position() - 30'000'000) < 1'000'000);
        PlayerRepository::seekForward(player);
        QTRY_VERIFY(qAbs(player.position() - 60'000'000) < 1'000'000);
        // Less than 30 s left: to the end.
        PlayerRepository::seekForward(player);
        // From 60 s only 10 s are left, so the seek goes to the end: either the position is past
        // 65 s or playback has stopped.
        QTRY_VERIFY(player.position() > 65'000'000 || !player.isPlaying());
        player.seek(40'000'000);
        QTRY_VERIFY(qAbs(player.position() - 40'000'000) < 1'000'000);
        PlayerRepository::seekPreview(player);
        // seekPreview goes 30 s back: 40 s becomes 10 s, and from 10 s it stops at the start,
        // below 0.5 s.
        QTRY_VERIFY(qAbs(player.position() - 10'000'000) < 1'000'000);
        PlayerRepository::seekPreview(player);
        QTRY_VERIFY(player.position() < 500'000);

        // Volume starts at 100 and moves in steps of 10: one up gives 110, and two downs give 90.
        QTRY_COMPARE(player.volume(), 100.0);
        PlayerRepository::volumUp(player);
        QTRY_COMPARE(player.volume(), 110.0);
        PlayerRepository::volumDown(player);
        PlayerRepository::volumDown(player);
        QTRY_COMPARE(player.volume(), 90.0);
    }
};

QTEST_GUILESS_MAIN(TestPlayerOperations)
#include "tst_player_operations.moc"
