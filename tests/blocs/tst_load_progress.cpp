// What the loading views show while a catalogue loads: the list on its way and how much
// of it has arrived, from servers that answer slowly in parts, published in order, with
// growing amounts, throttled, and cleared at the end.

#include <algorithm>
#include <cmath>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "blocs/content/content_bloc.h"
#include "blocs/content/load_progress.h"
#include "fake_http_server.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/app_globals.h"
#include "test_services.h"

using namespace Qt::StringLiterals;

namespace {

struct Shown
{
    QString list;
    QString amount;
    QString text;
};

// Every text a ContentBloc publishes, in order.
class ProgressRecorder
{
public:
    explicit ProgressRecorder(ContentBloc &bloc)
    {
        QObject::connect(&bloc, &ContentBloc::loadingChanged, &m_context, [this, &bloc] {
            m_shown.append({bloc.loadingList(), bloc.loadingAmount(), bloc.loadingText()});
        });
    }
    const QList<Shown> &shown() const { return m_shown; }
    // The lists in the order they were shown, each once.
    QStringList lists() const
    {
        QStringList lists;
        for (const Shown &one : m_shown) {
            if (!one.list.isEmpty() && (lists.isEmpty() || lists.last() != one.list))
                lists.append(one.list);
        }
        return lists;
    }
    // The amounts shown for one list, in bytes as far as the texts tell.
    QList<double> amounts(const QString &list) const
    {
        static const QRegularExpression number(u"^([0-9.]+) (KB|MB)$"_s);
        QList<double> amounts;
        for (const Shown &one : m_shown) {
            const QRegularExpressionMatch match = number.match(one.amount);
            if (one.list == list && match.hasMatch())
                amounts.append(match.captured(1).toDouble() *
                               (match.captured(2) == u"MB" ? 1024 * 1024 : 1024));
        }
        return amounts;
    }

private:
    QObject m_context;
    QList<Shown> m_shown;
};

// Answers `body` in `parts` pieces, one every intervalMs, with its length declared.
void answerInParts(QHttpServerResponder &responder, const QByteArray &body, int parts,
                   int intervalMs)
{
    QPointer<QTcpSocket> socket = responder.socket();
    socket->write(FakeHttpServer::head(200, {{"Content-Type", "application/octet-stream"},
                                             {"Content-Length", QByteArray::number(body.size())}}));
    auto *timer = new QTimer(socket);
    auto sent = std::make_shared<int>(0);
    const qsizetype piece = (body.size() + parts - 1) / parts;
    QObject::connect(timer, &QTimer::timeout, socket, [=] {
        socket->write(body.mid(*sent * piece, piece));
        if (++*sent >= parts)
            timer->stop();
    });
    timer->start(intervalMs);
}

QByteArray movies(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{u"stream_id"_s, i + 1},
                                {u"name"_s, u"Movie number %1 with a long enough title"_s.arg(i)},
                                {u"category_id"_s, u"10"_s},
                                {u"stream_icon"_s, u"http://pictures.invalid/%1.jpg"_s.arg(i)}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QByteArray playlist(int entries)
{
    QByteArray text = "#EXTM3U\n";
    for (int i = 0; i < entries; ++i)
        text += "#EXTINF:-1 tvg-name=\"Channel " + QByteArray::number(i) +
                "\" tvg-logo=\"http://logos.invalid/" + QByteArray::number(i) +
                ".png\" group-title=\"Group " + QByteArray::number(i % 20) + "\",Channel " +
                QByteArray::number(i) + "\nhttp://streams.invalid/live/u/p/" +
                QByteArray::number(i) + ".ts\n";
    return text;
}

} // namespace

class TestLoadProgress : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestServices> m_services;
    std::unique_ptr<ContentBloc> m_bloc;
    std::unique_ptr<FakeHttpServer> m_server;

private Q_SLOTS:
    void init()
    {
        m_services = std::make_unique<TestServices>();
        QVERIFY(m_services->openStorage().initDataStroage(u"p1"_s).ok());
        m_server = std::make_unique<FakeHttpServer>();
        m_bloc = std::make_unique<ContentBloc>();
    }
    void cleanup()
    {
        m_bloc.reset();
        // A transfer still open ends with its server, before the services go.
        m_server.reset();
        QTest::qWait(100);
        m_services.reset();
    }

    void xtreamListsInOrder()
    {
        const QByteArray vod = movies(3000); // some 300 KB
        const QByteArray categories =
            QJsonDocument(QJsonArray{QJsonObject{{u"category_id"_s, u"10"_s},
                                                 {u"category_name"_s, u"Films"_s}}})
                .toJson(QJsonDocument::Compact);
        m_server->handle(u"/player_api.php"_s, [&](const QHttpServerRequest &request,
                                                   QHttpServerResponder &&responder) {
            const QString action = QUrlQuery(request.url()).queryItemValue(u"action"_s);
            if (action == u"get_vod_streams")
                answerInParts(responder, vod, 6, 150);
            else if (action == u"get_vod_categories")
                answerInParts(responder, categories, 2, 150);
            else
                responder.write("[]"_ba, "application/json");
        });
        appGlobals().xtreamApiUrl =
            m_server->url(u"/player_api.php"_s).toString() + u"?username=u&password=p"_s;

        ProgressRecorder recorder(*m_bloc);
        m_bloc->loadContents();
        QVERIFY(m_bloc->loading());
        QTRY_COMPARE_WITH_TIMEOUT(m_bloc->state().status, ContentProcessStatus::LOADED, 10'000);

        QCOMPARE(recorder.lists(),
                 (QStringList{u"Movie Categories (1/6)"_s, u"Series Categories (2/6)"_s,
                              u"Live Categories (3/6)"_s, u"Movies (4/6)"_s, u"Series (5/6)"_s,
                              u"Live Channels (6/6)"_s}));
        // The movies arrived in six parts: their amount grew, part by part, to the whole.
        const QList<double> amounts = recorder.amounts(u"Movies (4/6)"_s);
        QVERIFY2(amounts.size() >= 3, qPrintable(QString::number(amounts.size())));
        for (qsizetype i = 1; i < amounts.size(); ++i)
            QVERIFY(amounts.at(i) > amounts.at(i - 1));
        QCOMPARE(amounts.last(), std::ceil(vod.size() / 1024.0) * 1024);
        // A new list starts without an amount; the one line says all of it.
        const auto firstOfMovies =
            std::find_if(recorder.shown().cbegin(), recorder.shown().cend(),
                         [](const Shown &one) { return one.list == u"Movies (4/6)"; });
        QVERIFY(firstOfMovies->amount.isEmpty());
        const auto lastOfMovies =
            std::find_if(recorder.shown().crbegin(), recorder.shown().crend(),
                         [](const Shown &one) { return one.list == u"Movies (4/6)"; });
        QCOMPARE(lastOfMovies->text, u"Loading Movies (4/6)… "_s + lastOfMovies->amount);

        // Cleared at the end, before the lists are published.
        QVERIFY(!m_bloc->loading());
        QCOMPARE(recorder.shown().last().text, QString());
        QCOMPARE(m_bloc->loadingList(), QString());
        QCOMPARE(m_bloc->loadingAmount(), QString());
        QCOMPARE(m_bloc->state().movies.size(), 3000);
    }

    void m3uInMegabytes()
    {
        const QByteArray text = playlist(20'000); // some 3 MB
        m_server->handle(u"/list.m3u"_s,
                         [&](const QHttpServerRequest &, QHttpServerResponder &&responder) {
                             answerInParts(responder, text, 5, 150);
                         });
        ProgressRecorder recorder(*m_bloc);
        m_bloc->loadContents(m_server->url(u"/list.m3u"_s).toString());
        QTRY_COMPARE_WITH_TIMEOUT(m_bloc->state().status, ContentProcessStatus::LOADED, 20'000);
        QCOMPARE(m_bloc->state().channels.size(), 20'000);

        QCOMPARE(recorder.lists(), QStringList{u"Playlist"_s});
        QStringList megabytes;
        for (const Shown &one : recorder.shown()) {
            if (one.amount.endsWith(u" MB"))
                megabytes.append(one.amount);
        }
        QVERIFY2(megabytes.size() >= 2, qPrintable(megabytes.join(u", ")));
        QCOMPARE(megabytes.last(), LoadProgress::amountText(text.size()));
        const QList<double> amounts = recorder.amounts(u"Playlist"_s);
        for (qsizetype i = 1; i < amounts.size(); ++i)
            QVERIFY(amounts.at(i) > amounts.at(i - 1));
        QVERIFY(!m_bloc->loading());
        QCOMPARE(recorder.shown().last().text, QString());

        // From the saved copy the whole size is known at once.
        ProgressRecorder again(*m_bloc);
        m_bloc->loadContents(m_server->url(u"/list.m3u"_s).toString());
        QTRY_COMPARE_WITH_TIMEOUT(m_bloc->state().status, ContentProcessStatus::LOADED, 20'000);
        const QList<double> cached = again.amounts(u"Playlist"_s);
        QCOMPARE(cached.size(), 1);
        QVERIFY(cached.first() >= text.size() - 1024 * 1024 / 10);
        QCOMPARE(again.shown().last().text, QString());
    }

    // Deleting the playlist while its list still trickles in: the page must not go on
    // telling of a load that no longer counts.
    void clearEndsTheProgress()
    {
        m_server->trickle(u"/slow.m3u"_s, 50, QByteArray(20'000, 'x'));
        m_bloc->loadContents(m_server->url(u"/slow.m3u"_s).toString());
        QTRY_VERIFY(!m_bloc->loadingAmount().isEmpty());
        m_bloc->clear();
        QVERIFY(!m_bloc->loading());
        QCOMPARE(m_bloc->loadingText(), QString());
        QTest::qWait(300); // more bytes of the dropped load arrive meanwhile
        QCOMPARE(m_bloc->loadingText(), QString());
    }

    // However often the bytes come, the page hears of them now and then, and of the last.
    void amountsAreThrottled()
    {
        LoadProgress progress;
        int changes = 0;
        connect(&progress, &LoadProgress::changed, this, [&] { ++changes; });
        progress.begin(ContentsType::movie, false, 4, 6);
        QCOMPARE(changes, 1);
        QCOMPARE(progress.list(), u"Movies (4/6)"_s);
        for (qint64 bytes = 1; bytes <= 100'000; ++bytes)
            progress.advance(ContentsType::movie, false, bytes * 100);
        // Another list's bytes are not this one's.
        progress.advance(ContentsType::series, false, 1);
        QTRY_COMPARE(progress.amount(), u"9.5 MB"_s);
        QVERIFY2(changes < 10, qPrintable(QString::number(changes)));
        // The whole size comes straight after a flood of parts: it shows without waiting.
        progress.advance(ContentsType::movie, false, 10'000'100);
        progress.advance(ContentsType::movie, false, 20'000'000, true);
        QCOMPARE(progress.amount(), u"19.1 MB"_s);

        progress.finish();
        QCOMPARE(progress.list(), QString());
        QCOMPARE(progress.text(), QString());
        progress.advance(ContentsType::movie, false, 1);
        QTest::qWait(2 * LoadProgress::kIntervalMs);
        QCOMPARE(progress.amount(), QString());
    }

    void amountTexts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing yet") << qint64(0) << u"0 KB"_s;
        QTest::newRow("a few bytes") << qint64(10) << u"1 KB"_s;
        QTest::newRow("under a megabyte") << qint64(640 * 1024) << u"640 KB"_s;
        QTest::newRow("a megabyte") << qint64(1024 * 1024) << u"1.0 MB"_s;
        QTest::newRow("tens of megabytes") << qint64(13'002'342) << u"12.4 MB"_s;
    }
    void amountTexts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(LoadProgress::amountText(bytes), text);
    }
};

QTEST_GUILESS_MAIN(TestLoadProgress)
#include "tst_load_progress.moc"
