// The headers of a stream reach the server through libmpv for that stream only: a server on
// 127.0.0.1 answers 403 unless the User-Agent, Referer and Cookie match, and the next open
// without headers sends none of them. Their values never reach the log.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "fake_http_server.h"
#include "player/mpv_player.h"

using namespace Qt::StringLiterals;

namespace {

// A comma in each: list options of mpv split at commas.
const QByteArray kAgent = "Provider Box/2.1 (Linux, like nothing)"_ba;
const QByteArray kReferrer = "http://portal.example/page?a=1,2"_ba;
// cleanup looks for "s3cr3t" from this value and "Provider Box" from kAgent in every message a
// test logs.
const QByteArray kCookie = "session=s3cr3t-c00kie, theme=dark"_ba;

// Filled by recordMessage during each test and emptied in init.
QStringList g_messages;
// The handler that was active before init, called on from recordMessage and put back in cleanup.
QtMessageHandler g_previous = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_messages.append(message);
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

class TestMpvHeaders : public QObject
{
    Q_OBJECT

private:
    // Holds the generated clip for the whole run.
    QTemporaryDir m_dir;
    FakeHttpServer m_server;
    // The clip's bytes, served by the path handlers.
    QByteArray m_media;

    // Blocks on the open coroutine and returns its result; the default headers are empty, so
    // nothing extra is asked for.
    bool open(MpvPlayer &player, const QString &path, StreamHeaders headers = {})
    {
        return QCoro::waitFor(player.open(m_server.url(path).toString(), std::move(headers)));
    }
    // The requests the server recorded for one path, in the order it stored them, so last() is the
    // latest open.
    QList<RecordedRequest> requestsOf(const QString &path) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : m_server.requests()) {
            if (request.path == path)
                found.append(request);
        }
        return found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString media = m_dir.filePath(u"clip.ts"_s);
        QProcess ffmpeg;
        // Needs ffmpeg on the path: three seconds of test picture as MPEG-2 video in a transport
        // stream.
        ffmpeg.start(u"ffmpeg"_s, {u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s,
                                   u"-i"_s, u"testsrc=size=160x120:rate=25:duration=3"_s, u"-c:v"_s,
                                   u"mpeg2video"_s, u"-f"_s, u"mpegts"_s, media});
        QVERIFY(ffmpeg.waitForFinished(60'000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        QFile file(media);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_media = file.readAll();

        // The handlers capture this copy by value instead of reaching into the test object.
        const QByteArray media_ = m_media;
        // Answers 403 unless User-Agent, Referer and Cookie all equal the constants byte for byte.
        m_server.handle(u"/guarded.ts"_s, [media_](const QHttpServerRequest &request,
                                                   QHttpServerResponder &&out) {
            const QByteArray cookie = request.value("Cookie");
            if (request.value("User-Agent") != kAgent || request.value("Referer") != kReferrer ||
                cookie != kCookie) {
                out.write("no", "text/plain", QHttpServerResponder::StatusCode::Forbidden);
                return;
            }
            out.write(media_, "video/mp2t");
        });
        // Serves the clip whatever the headers, so tests can inspect what was sent.
        m_server.handle(u"/open.ts"_s,
                        [media_](const QHttpServerRequest &, QHttpServerResponder &&out) {
                            out.write(media_, "video/mp2t");
                        });
        m_server.reply(u"/forbidden.ts"_s, 403, "no", "text/plain");
    }
    void init()
    {
        g_messages.clear();
        // Installed per test so the messages of one test are checked on their own.
        g_previous = qInstallMessageHandler(recordMessage);
    }
    void cleanup()
    {
        // The previous handler is restored before the checks, then every recorded message is
        // searched for parts of the cookie and agent values.
        qInstallMessageHandler(g_previous);
        for (const QString &message : std::as_const(g_messages)) {
            QVERIFY2(!message.contains(u"s3cr3t"_s), qPrintable(message));
            QVERIFY2(!message.contains(u"Provider Box"_s), qPrintable(message));
        }
    }

    void headersForOneStreamOnly()
    {
        MpvPlayer player({.video = false, .audio = false});
        QVERIFY(player.isValid());
        StreamHeaders headers{kAgent, kReferrer, {{"Cookie", kCookie}}, {}};
        // Without headers the guarded stream is refused, so open returns false.
        QVERIFY(!open(player, u"/guarded.ts"_s));
        QVERIFY(open(player, u"/guarded.ts"_s, headers));
        QTRY_VERIFY(player.isPlaying());
        // The player reports the headers of the stream it has open.
        QCOMPARE(player.headers(), headers);

        QVERIFY(open(player, u"/open.ts"_s));
        const QList<RecordedRequest> plain = requestsOf(u"/open.ts"_s);
        QVERIFY(!plain.isEmpty());
        for (const RecordedRequest &request : plain) {
            // Whatever User-Agent goes by default, it must not be kAgent left over from the
            // previous open.
            QVERIFY(request.header("User-Agent") != kAgent);
            QVERIFY(request.header("Referer").isEmpty());
            QVERIFY(request.header("Cookie").isEmpty());
        }
        // And the guarded stream again without them: refused.
        QVERIFY(!open(player, u"/guarded.ts"_s));
    }

    // Only the headers asked for go: a User-Agent alone sends no Referer.
    void userAgentAlone()
    {
        MpvPlayer player({.video = false, .audio = false});
        QVERIFY(open(player, u"/open.ts"_s, StreamHeaders{kAgent, {}, {}, {}}));
        const RecordedRequest last = requestsOf(u"/open.ts"_s).last();
        QCOMPARE(last.header("User-Agent"), kAgent);
        QVERIFY(last.header("Referer").isEmpty());
    }

    // Each header arrives whole whatever its value holds: a backslash at the end (which the
    // engine's list splitting reads as escaping the comma after it), commas, colons.
    void awkwardValuesArriveWhole()
    {
        MpvPlayer player({.video = false, .audio = false});
        const StreamHeaders headers{
            {}, {}, {{"X-Path", "C:\\dir\\"}, {"X-List", "a,b\\,c"}, {"X-Token", "t: 1"}}, {}};
        QVERIFY(open(player, u"/open.ts"_s, headers));
        const RecordedRequest last = requestsOf(u"/open.ts"_s).last();
        QCOMPARE(last.header("X-Path"), "C:\\dir\\"_ba);
        QCOMPARE(last.header("X-List"), "a,b\\,c"_ba);
        QCOMPARE(last.header("X-Token"), "t: 1"_ba);
    }

    // The loadfile command in the form of the engine's client API: an index before the
    // options from 2.3 on.
    void loadFileCommandByVersion_data()
    {
        // The client API version with the major number shifted left by 16 bits plus the minor,
        // e.g. 2.3 is 131075.
        QTest::addColumn<unsigned long>("version");
        QTest::addColumn<QList<QByteArray>>("words");
        const QByteArray url = "http://127.0.0.1/a.ts";
        QTest::addRow("2.0 (mpv 0.35)")
            << (2ul << 16) << QList<QByteArray>{"loadfile", url, "replace"};
        QTest::addRow("2.2") << (2ul << 16 | 2) << QList<QByteArray>{"loadfile", url, "replace"};
        QTest::addRow("2.3 (mpv 0.38)")
            << (2ul << 16 | 3) << QList<QByteArray>{"loadfile", url, "replace", "-1"};
        QTest::addRow("3.0") << (3ul << 16) << QList<QByteArray>{"loadfile", url, "replace", "-1"};
    }
    void loadFileCommandByVersion()
    {
        QFETCH(unsigned long, version);
        QFETCH(QList<QByteArray>, words);
        // Only builds the command and its options; no player is involved.
        const LoadFileCommand command = loadFileCommand(
            version, "http://127.0.0.1/a.ts",
            StreamHeaders{kAgent, kReferrer, {{"Cookie", kCookie}, {"X-A", "b\\"}}, {}});
        QCOMPARE(command.words, words);
        // User-Agent and Referer get their own options, and each other header becomes its own
        // append option as "Name: value", in the order given, its trailing backslash kept.
        const std::vector<std::pair<QByteArray, QByteArray>> options{
            {"user-agent", kAgent},
            {"referrer", kReferrer},
            {"http-header-fields-append", "Cookie: " + kCookie},
            {"http-header-fields-append", "X-A: b\\"},
        };
        QVERIFY(command.options == options);
    }

    // A refused stream makes mpv warn; the warning must not carry the cookie.
    void refusedStreamLogsNoValues()
    {
        // The check that no value was logged runs in cleanup, after the warning for the refused
        // stream.
        MpvPlayer player({.video = false, .audio = false});
        QVERIFY(!open(player, u"/forbidden.ts"_s,
                      StreamHeaders{kAgent, kReferrer, {{"Cookie", kCookie}}, {}}));
    }
};

QTEST_GUILESS_MAIN(TestMpvHeaders)
#include "tst_mpv_headers.moc"
