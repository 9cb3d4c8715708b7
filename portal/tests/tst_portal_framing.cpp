// The guard in front of the HTTP server: which requests it turns away from their head
// alone, fed whole and fed one byte at a time (a head split anywhere must read the same),
// and how it ends connections that send a head too slowly or nothing at all.

#include <QElapsedTimer>
#include <QHttpServer>
#include <QTcpSocket>
#include <QTest>

#include "guarded_tcp_server.h"
#include "request_framing.h"

using namespace Qt::StringLiterals;
using portal::GuardedTcpServer;
using portal::RequestFraming;
using Verdict = RequestFraming::Verdict;

namespace {

QByteArray post(const QByteArray &extraHeaders, const QByteArray &body)
{
    return "POST /api/add_playlist HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

class TestPortalFraming : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void verdicts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Verdict>("verdict");

        const QByteArray limit = QByteArray::number(RequestFraming::kMaxBodyBytes);
        const QByteArray over = QByteArray::number(RequestFraming::kMaxBodyBytes + 1);
        const QByteArray head = "POST /api/playlist_info HTTP/1.1\r\nHost: h\r\n";

        // clang-format off
        QTest::addRow("GET without body")          << "GET / HTTP/1.1\r\nHost: h\r\n\r\n"_ba << Verdict::Continue;
        QTest::addRow("small body")                << post({}, R"({"a":1})"_ba) << Verdict::Continue;
        QTest::addRow("declared 1 MB exactly")     << head + "Content-Length: " + limit + "\r\n\r\n" << Verdict::Continue;
        QTest::addRow("declared 1 MB + 1")         << head + "Content-Length: " + over + "\r\n\r\n" << Verdict::BodyTooLarge;
        QTest::addRow("length in upper case name") << head + "CONTENT-LENGTH: " + over + "\r\n\r\n" << Verdict::BodyTooLarge;
        QTest::addRow("huge length")               << head + "Content-Length: 99999999999999999999\r\n\r\n" << Verdict::BadRequest;
        QTest::addRow("length not a number")       << head + "Content-Length: 12abc\r\n\r\n" << Verdict::BadRequest;
        QTest::addRow("negative length")           << head + "Content-Length: -1\r\n\r\n" << Verdict::BadRequest;
        QTest::addRow("two different lengths")     << head + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n" << Verdict::BadRequest;
        QTest::addRow("same length twice")         << head + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}" << Verdict::Continue;
        QTest::addRow("chunked body")              << head + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n" << Verdict::LengthRequired;
        QTest::addRow("head over 16 KB")           << head + "X-Pad: " + QByteArray(RequestFraming::kMaxHeadBytes, 'p') + "\r\n\r\n" << Verdict::HeadTooLarge;
        QTest::addRow("endless head, no end yet")  << head + "X-Pad: " + QByteArray(RequestFraming::kMaxHeadBytes, 'p') << Verdict::HeadTooLarge;
        // Bytes inside a body that look like a head end or a header are body, not a request.
        QTest::addRow("body holding a blank line") << post({}, "a\r\n\r\nContent-Length: " + over + "\r\n\r\n") << Verdict::Continue;
        QTest::addRow("second request too large")  << post({}, "{}") + head + "Content-Length: " + over + "\r\n\r\n" << Verdict::BodyTooLarge;
        QTest::addRow("three small in a row")      << post({}, "{}") + post({}, "[1]") + post("X-A: b\r\n"_ba, {}) << Verdict::Continue;
        // clang-format on
    }

    void verdicts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Verdict, verdict);

        RequestFraming whole;
        QCOMPARE(whole.feed(bytes), verdict);

        RequestFraming byteByByte;
        Verdict last = Verdict::Continue;
        for (qsizetype i = 0; i < bytes.size() && last == Verdict::Continue; ++i)
            last = byteByByte.feed(QByteArrayView(bytes).sliced(i, 1));
        QCOMPARE(last, verdict);
    }

    void verdictSticksOnceGiven()
    {
        RequestFraming framing;
        QCOMPARE(framing.feed("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"),
                 Verdict::LengthRequired);
        QCOMPARE(framing.feed("GET / HTTP/1.1\r\n\r\n"), Verdict::LengthRequired);
    }

    // A head that never ends is cut off by the head timer, long before the idle one; a
    // complete exchange keeps the connection until the idle time is over.
    void slowAndSilentConnectionsAreClosed()
    {
        QHttpServer http;
        auto *tcp = new GuardedTcpServer({RequestFraming::kMaxBodyBytes, 1500, 300, 200}, &http);
        QVERIFY(tcp->listen(QHostAddress::LocalHost, 0));
        http.bind(tcp);
        http.route(u"/"_s, [] { return QHttpServerResponse("text/plain"_ba, "ok"_ba); });

        QTcpSocket slow;
        slow.connectToHost(QHostAddress::LocalHost, tcp->serverPort());
        QVERIFY(slow.waitForConnected(5000));
        QElapsedTimer clock;
        clock.start();
        slow.write("GET / HTTP/1.1\r\nHost: x\r\n"); // and never the blank line
        QTRY_COMPARE_WITH_TIMEOUT(slow.state(), QAbstractSocket::UnconnectedState, 5000);
        QVERIFY2(clock.elapsed() < 1500, "closed by the idle timer, not the head timer");

        QTcpSocket polite;
        polite.connectToHost(QHostAddress::LocalHost, tcp->serverPort());
        QVERIFY(polite.waitForConnected(5000));
        polite.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        QByteArray reply;
        QTRY_VERIFY_WITH_TIMEOUT((reply += polite.readAll()).endsWith("ok"), 5000);
        QTest::qWait(600); // past the head time: an answered connection is not cut
        QCOMPARE(polite.state(), QAbstractSocket::ConnectedState);
        QTRY_COMPARE_WITH_TIMEOUT(polite.state(), QAbstractSocket::UnconnectedState, 5000);
    }

    void headStateFollowsTheBytes()
    {
        RequestFraming framing;
        QVERIFY(!framing.midHead());
        framing.feed("POST / HTTP/1.1\r\nContent-Le");
        QVERIFY(framing.midHead());
        framing.feed("ngth: 4\r\n\r\nab");
        QVERIFY(!framing.midHead());
        QCOMPARE(framing.bodyLeft(), 2);
        framing.feed("cd");
        QCOMPARE(framing.bodyLeft(), 0);
        QVERIFY(!framing.midHead());
    }
};

QTEST_GUILESS_MAIN(TestPortalFraming)
#include "tst_portal_framing.moc"
