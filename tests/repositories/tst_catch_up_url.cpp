// The archive addresses of M3U channels: each catch-up type and each placeholder, and when
// the archive holds a programme.

#include <QTest>

#include "repositories/player/catch_up_url.h"

using namespace Qt::StringLiterals;

namespace {

// 2023-11-14 22:13:20 UTC, an hour long; "now" is 2023-11-15 01:00:00 UTC.
constexpr CatchUpTimes kTimes{1700000000, 1700003600, 1700010000};

} // namespace

// Lets CatchUpType travel through QTest data columns, which need a registered metatype.
Q_DECLARE_METATYPE(CatchUpType)

class TestCatchUpUrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void address_data()
    {
        QTest::addColumn<CatchUpType>("type");
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("expected");

        const QByteArray live = "http://h.example/live/1.m3u8"_ba;
        using T = CatchUpType;
        // clang-format off
        QTest::addRow("default {utc} {utcend}")    << T::Default << live << "http://a/{utc}/{utcend}"_ba << u"http://a/1700000000/1700003600"_s;
        QTest::addRow("default {start} {end}")     << T::Default << live << "http://a/{start}-{end}"_ba << u"http://a/1700000000-1700003600"_s;
        // {lutc}, {now} and {timestamp} all give the now time, 1700010000.
        QTest::addRow("default {lutc} {now} {timestamp}") << T::Default << live << "http://a/?l={lutc}&n={now}&t={timestamp}"_ba << u"http://a/?l=1700010000&n=1700010000&t=1700010000"_s;
        // {duration} is stop minus start, 3600, and {offset} is now minus start, 10000.
        QTest::addRow("default {duration} {offset}") << T::Default << live << "http://a/?d={duration}&o={offset}"_ba << u"http://a/?d=3600&o=10000"_s;
        // The date parts come from the start time in UTC, 2023-11-14 22:13:20.
        QTest::addRow("default {Y} {m} {d} {H} {M} {S}") << T::Default << live << "http://a/{Y}/{m}/{d}/{H}-{M}-{S}.ts"_ba << u"http://a/2023/11/14/22-13-20.ts"_s;
        // The dollar forms give the same values as the braced forms.
        QTest::addRow("default ${start} ${end} ${timestamp}") << T::Default << live << "http://a/?s=${start}&e=${end}&t=${timestamp}"_ba << u"http://a/?s=1700000000&e=1700003600&t=1700010000"_s;
        QTest::addRow("default ${duration} ${offset}") << T::Default << live << "http://a/?d=${duration}&o=${offset}"_ba << u"http://a/?d=3600&o=10000"_s;
        // A number after the colon divides: 3600/60 gives 60, and 10000/60 gives 166 with the
        // remainder dropped.
        QTest::addRow("default {duration:60} {offset:60}") << T::Default << live << "http://a/{duration:60}/{offset:60}"_ba << u"http://a/60/166"_s;
        // A format after the colon writes the time: utcend 1700003600 gives 23:13, and lutc, the
        // now time, gives 20231115010000.
        QTest::addRow("default {utc:Y-m-d} {utcend:H:M} {lutc:YmdHMS}") << T::Default << live << "http://a/{utc:Y-m-d}/{utcend:H:M}/{lutc:YmdHMS}"_ba << u"http://a/2023-11-14/23:13/20231115010000"_s;
        // Unknown names, a zero divisor and an unclosed brace are all left as written.
        QTest::addRow("default unknown placeholders stay") << T::Default << live << "http://a/{x}/{duration:0}/${y}/{utc"_ba << u"http://a/{x}/{duration:0}/${y}/{utc"_s;
        // With no source, the stream address itself serves as the template.
        QTest::addRow("default without source: the stream address") << T::Default << "http://h/1.ts?s={utc}"_ba << QByteArray() << u"http://h/1.ts?s=1700000000"_s;
        // Append adds the filled-in source to the end of the stream address.
        QTest::addRow("append")                    << T::Append << live << "?utc={utc}&lutc={lutc}"_ba << u"http://h.example/live/1.m3u8?utc=1700000000&lutc=1700010000"_s;
        // With no source, Append behaves like Shift.
        QTest::addRow("append without source: as shift") << T::Append << live << QByteArray() << u"http://h.example/live/1.m3u8?utc=1700000000&lutc=1700010000"_s;
        QTest::addRow("shift")                     << T::Shift << live << QByteArray() << u"http://h.example/live/1.m3u8?utc=1700000000&lutc=1700010000"_s;
        // Shift joins with & when the address already has a query.
        QTest::addRow("shift after a query")       << T::Shift << "http://h/1.m3u8?token=a"_ba << QByteArray() << u"http://h/1.m3u8?token=a&utc=1700000000&lutc=1700010000"_s;
        // Flussonic replaces the file name with name-start-duration and keeps the query, so
        // index.m3u8 becomes index-1700000000-3600.m3u8.
        QTest::addRow("flussonic index.m3u8")      << T::Flussonic << "http://fs.example/ch1/index.m3u8?token=t"_ba << QByteArray() << u"http://fs.example/ch1/index-1700000000-3600.m3u8?token=t"_s;
        QTest::addRow("flussonic video.m3u8")      << T::Flussonic << "https://fs.example:8443/ch1/video.m3u8"_ba << QByteArray() << u"https://fs.example:8443/ch1/video-1700000000-3600.m3u8"_s;
        QTest::addRow("flussonic mono.m3u8, deeper path") << T::Flussonic << "http://fs/a/ch1/mono.m3u8"_ba << QByteArray() << u"http://fs/a/ch1/mono-1700000000-3600.m3u8"_s;
        // playlist.m3u8 is not kept by name; it is rewritten as index.
        QTest::addRow("flussonic other playlist name") << T::Flussonic << "http://fs/ch1/playlist.m3u8"_ba << QByteArray() << u"http://fs/ch1/index-1700000000-3600.m3u8"_s;
        // Only the path is rewritten, so a slash inside the query does not move the split.
        QTest::addRow("flussonic slash in the query") << T::Flussonic << "http://fs/ch1/index.m3u8?t=a/b.m3u8"_ba << QByteArray() << u"http://fs/ch1/index-1700000000-3600.m3u8?t=a/b.m3u8"_s;
        // An mpegts stream becomes timeshift_abs- followed by the start and .ts, with no duration.
        QTest::addRow("flussonic mpegts")          << T::Flussonic << "http://fs/ch1/mpegts?token=t"_ba << QByteArray() << u"http://fs/ch1/timeshift_abs-1700000000.ts?token=t"_s;
        // When Flussonic cannot read the stream address, a source is used as a template; without
        // one, the result is empty.
        QTest::addRow("flussonic unreadable, source") << T::Flussonic << "http://fs/ch1.ts"_ba << "http://a/{utc}"_ba << u"http://a/1700000000"_s;
        QTest::addRow("flussonic unreadable")      << T::Flussonic << "http://fs/ch1.ts"_ba << QByteArray() << QString();
        // Xc builds host/timeshift/user/password/minutes/start/id. Here minutes is 60 for the
        // hour, the start is written as yyyy-MM-dd:HH-mm, and the extension defaults to .ts.
        QTest::addRow("xc without live/ and extension") << T::Xc << "http://x.example:8080/u/p/42"_ba << QByteArray() << u"http://x.example:8080/timeshift/u/p/60/2023-11-14:22-13/42.ts"_s;
        QTest::addRow("xc live with extension")    << T::Xc << "http://x.example/live/u/p/42.m3u8"_ba << QByteArray() << u"http://x.example/timeshift/u/p/60/2023-11-14:22-13/42.m3u8"_s;
        // With these extra path parts, the user, password and id cannot be read, so the address is
        // empty.
        QTest::addRow("xc unreadable")             << T::Xc << "http://x/a/b/c/d/42.ts"_ba << QByteArray() << QString();
        // None gives an empty address even when there is a source.
        QTest::addRow("none")                      << T::None << live << "http://a/{utc}"_ba << QString();
        // clang-format on
    }
    void address()
    {
        QFETCH(CatchUpType, type);
        QFETCH(QByteArray, stream);
        QFETCH(QByteArray, source);
        const CatchUp catchUp{type, 3, source};
        QTEST(catchUpUrl(stream, catchUp, kTimes), "expected");
    }

    void available_data()
    {
        QTest::addColumn<CatchUpType>("type");
        QTest::addColumn<int>("days");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("stop");
        QTest::addColumn<bool>("available");

        constexpr qint64 now = kTimes.now;
        constexpr qint64 day = 24 * 3600;
        // clang-format off
        QTest::addRow("ended")                  << CatchUpType::Shift << 0 << now - 7200 << now - 3600 << true;
        // A programme that ends exactly at now counts as ended.
        QTest::addRow("ends right now")         << CatchUpType::Shift << 0 << now - 3600 << now << true;
        // A programme still running, or one in the future, is not available.
        QTest::addRow("still running")          << CatchUpType::Shift << 0 << now - 60 << now + 60 << false;
        QTest::addRow("future")                 << CatchUpType::Shift << 0 << now + 60 << now + 120 << false;
        // With days set to 2, the start may be at most two days before now; one second older
        // fails.
        QTest::addRow("within the days")        << CatchUpType::Xc << 2 << now - 2 * day << now - 2 * day + 60 << true;
        QTest::addRow("older than the days")    << CatchUpType::Xc << 2 << now - 2 * day - 1 << now - day << false;
        // A depth of 0 sets no age limit.
        QTest::addRow("no depth given: any age") << CatchUpType::Default << 0 << now - 30 * day << now - 29 * day << true;
        QTest::addRow("no catch-up")            << CatchUpType::None << 7 << now - 7200 << now - 3600 << false;
        // A programme with no length is not available.
        QTest::addRow("empty programme")        << CatchUpType::Shift << 0 << now - 60 << now - 60 << false;
        // clang-format on
    }
    void available()
    {
        QFETCH(CatchUpType, type);
        QFETCH(int, days);
        QFETCH(qint64, start);
        QFETCH(qint64, stop);
        const CatchUp catchUp{type, days, {}};
        // The second argument is a start, stop and now triple, laid out like kTimes.
        QTEST(catchUpAvailable(catchUp, {start, stop, kTimes.now}), "available");
    }
};

QTEST_GUILESS_MAIN(TestCatchUpUrl)
#include "tst_catch_up_url.moc"
