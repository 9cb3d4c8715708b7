// The programme guide against a fake server: the server clock offset, the current
// programme, catch-up-only lists, and answers that end in no guide.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "fake_http_server.h"
#include "repositories/content/content_repository.h"
#include "repositories/util/util_repository.h"
#include "test_services.h"

using namespace Qt::StringLiterals;

namespace {

// One listing as panels send it; times are the server's wall clock.
QJsonObject listing(const QString &id, const QString &start, const QString &end, int archive = 0)
{
    return QJsonObject{{u"id"_s, id},
                       {u"title"_s, u"TmV3cw=="_s}, // "News"
                       {u"start"_s, start},
                       {u"end"_s, end},
                       {u"start_timestamp"_s, u"1"_s},
                       {u"has_archive"_s, archive}};
}

QByteArray guide(const QJsonArray &listings)
{
    return QJsonDocument(QJsonObject{{u"epg_listings"_s, listings}}).toJson(QJsonDocument::Compact);
}

QStringList ids(const QList<ProgramPtr> &programs)
{
    QStringList out;
    for (const auto &program : programs)
        out.append(program->id);
    return out;
}

} // namespace

class TestGuide : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestServices> m_services;
    std::unique_ptr<ContentRepository> m_repository;
    FakeHttpServer m_server;
    QByteArray m_body;
    int m_status = 200;
    QUrlQuery m_lastQuery;
    // The device clock: 10:30 local time (TZ=UTC in tests).
    const QDateTime m_now{QDate(2026, 9, 14), QTime(10, 30)};

    std::optional<ProgramGuide> load(bool onlyReply = false)
    {
        return QCoro::waitFor(m_repository->getPrograms(u"42"_s, onlyReply));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server.handle(u"/player_api.php"_s, [this](const QHttpServerRequest &request,
                                                     QHttpServerResponder &&responder) {
            m_lastQuery = QUrlQuery(request.url());
            responder.write(m_body, "application/json", QHttpServerResponder::StatusCode(m_status));
        });
    }

    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_services->openStorage();
        appGlobals().xtreamApiUrl =
            m_server.url(u"/player_api.php"_s).toString() + u"?username=u&password=p"_s;
        m_repository = std::make_unique<ContentRepository>(service<StorageRepository>(),
                                                           service<UtilRepository>());
        m_repository->setClock([this] { return m_now; });
        m_status = 200;
    }

    void cleanup()
    {
        m_repository.reset();
        m_services.reset();
    }

    // The offset moves the server's wall clock to the true instant.
    void offsetDecidesCurrent_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("current");
        QTest::addRow("server an hour ahead") << qint64(-3600) << false;
        QTest::addRow("same clock") << qint64(0) << true;
        QTest::addRow("server an hour behind") << qint64(3600) << false;
    }

    void offsetDecidesCurrent()
    {
        QFETCH(qint64, offset);
        QFETCH(bool, current);
        appGlobals().serverTimeOffset = offset;
        m_body = guide({listing(u"1"_s, u"2026-09-14 10:00:00"_s, u"2026-09-14 11:00:00"_s)});
        const auto result = load();
        QVERIFY(result);
        QCOMPARE(result->programs.size(), 1);
        const qint64 start =
            QDateTime(QDate(2026, 9, 14), QTime(10, 0)).toSecsSinceEpoch() + offset;
        QCOMPARE(result->programs[0]->startTimestamp, QString::number(start));
        QCOMPARE(result->programs[0]->stopTimestamp, QString::number(start + 3600));
        QCOMPARE(bool(result->current), current);
        QCOMPARE(m_lastQuery.queryItemValue(u"action"_s), u"get_simple_data_table"_s);
        QCOMPARE(m_lastQuery.queryItemValue(u"stream_id"_s), u"42"_s);
    }

    // Strictly between start and stop; the first of overlapping programmes wins; with
    // isOnlyReply the list keeps only archived programmes but the current one is still named.
    void currentProgramme_data()
    {
        QTest::addColumn<QJsonArray>("listings");
        QTest::addColumn<bool>("onlyReply");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("current");
        const QString day = u"2026-09-14 "_s;
        QTest::addRow("starts now")
            << QJsonArray{listing(u"a"_s, day + u"10:30:00"_s, day + u"11:00:00"_s)} << false
            << QStringList{u"a"_s} << QString();
        QTest::addRow("ends now") << QJsonArray{listing(u"a"_s, day + u"10:00:00"_s,
                                                        day + u"10:30:00"_s)}
                                  << false << QStringList{u"a"_s} << QString();
        QTest::addRow("first overlap wins")
            << QJsonArray{listing(u"a"_s, day + u"09:00:00"_s, day + u"10:00:00"_s),
                          listing(u"b"_s, day + u"10:00:00"_s, day + u"11:00:00"_s),
                          listing(u"c"_s, day + u"10:15:00"_s, day + u"10:45:00"_s)}
            << false << QStringList{u"a"_s, u"b"_s, u"c"_s} << u"b"_s;
        QTest::addRow("only replay keeps current")
            << QJsonArray{listing(u"a"_s, day + u"09:00:00"_s, day + u"10:00:00"_s, 1),
                          listing(u"b"_s, day + u"10:00:00"_s, day + u"11:00:00"_s, 0),
                          listing(u"c"_s, day + u"11:00:00"_s, day + u"12:00:00"_s, 1)}
            << true << QStringList{u"a"_s, u"c"_s} << u"b"_s;
    }

    void currentProgramme()
    {
        QFETCH(QJsonArray, listings);
        QFETCH(bool, onlyReply);
        QFETCH(QStringList, listed);
        QFETCH(QString, current);
        m_body = guide(listings);
        const auto result = load(onlyReply);
        QVERIFY(result);
        QCOMPARE(ids(result->programs), listed);
        QCOMPARE(result->current ? result->current->id : QString(), current);
    }

    // The title stays base64 until the display decodes it; "has_archive" 1 or "1" counts.
    void titleAndArchive()
    {
        QJsonObject text = listing(u"t"_s, u"2026-09-14 09:00:00"_s, u"2026-09-14 10:00:00"_s);
        text.insert(u"has_archive"_s, u"1"_s);
        m_body =
            guide({listing(u"n"_s, u"2026-09-14 08:00:00"_s, u"2026-09-14 09:00:00"_s, 1), text});
        const auto result = load(true);
        QVERIFY(result);
        QCOMPARE(ids(result->programs), (QStringList{u"n"_s, u"t"_s}));
        QCOMPARE(result->programs[0]->title, u"TmV3cw=="_s);
        QCOMPARE(*UtilRepository::decodeBase64(result->programs[0]->title), u"News"_s);
    }

    void noGuide_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // clang-format off
        QTest::addRow("no listings")        << 200 << R"({"other":[]})"_ba;
        QTest::addRow("null listings")      << 200 << R"({"epg_listings":null})"_ba;
        QTest::addRow("listings an object") << 200 << R"({"epg_listings":{"id":"1"}})"_ba;
        QTest::addRow("array body")         << 200 << R"([{"epg_listings":[]}])"_ba;
        QTest::addRow("html")               << 200 << "<html>502</html>"_ba;
        QTest::addRow("empty body")         << 200 << QByteArray();
        QTest::addRow("server error")       << 500 << R"({"epg_listings":[]})"_ba;
        // clang-format on
    }

    void noGuide()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_status = status;
        m_body = body;
        QVERIFY(!load());
    }

    // A listing that does not convert is left out and counted; the others stay.
    void badListingsAreLeftOut()
    {
        const QString day = u"2026-09-14 "_s;
        QJsonObject noId = listing(u"x"_s, day + u"10:00:00"_s, day + u"11:00:00"_s);
        noId.remove(u"id"_s);
        m_body = guide({listing(u"a"_s, day + u"bad"_s, day + u"11:00:00"_s), noId, 5,
                        listing(u"b"_s, day + u"12:00:00"_s, day + u"13:00:00"_s)});
        const auto result = load();
        QVERIFY(result);
        QCOMPARE(ids(result->programs), QStringList{u"b"_s});
        QCOMPARE(m_repository->lastGuideSkipped(), 3);
        QVERIFY(!result->current);
    }

    // A real panel's guide (listing ids are numbers there) loads whole.
    void corpusGuide()
    {
        const QByteArray source = qgetenv("VANTRI_SOURCE_DIR");
        const QString path =
            QDir(QString::fromLocal8Bit(source))
                .filePath(u"../shared/corpus/xtream/panelr_fixtures/get_simple_data_table.json"_s);
        QFile file(path);
        if (source.isEmpty() || !file.open(QIODevice::ReadOnly))
            QSKIP("corpus not found (VANTRI_SOURCE_DIR/../shared/corpus)");
        m_body = file.readAll();
        const qsizetype expected =
            QJsonDocument::fromJson(m_body).object().value(u"epg_listings"_s).toArray().size();
        const auto result = load();
        QVERIFY(result);
        QCOMPARE(m_repository->lastGuideSkipped(), 0);
        QCOMPARE(result->programs.size(), expected);
        QCOMPARE(result->programs[0]->id, u"341731"_s);
        // The server's own timestamps are replaced by the computed ones.
        QCOMPARE(result->programs[0]->startTimestamp,
                 QString::number(QDateTime(QDate(2026, 9, 14), QTime(0, 0)).toSecsSinceEpoch()));
        QCOMPARE(result->current->id, u"341736"_s); // 10:00 to 12:00
    }
};

QTEST_GUILESS_MAIN(TestGuide)
#include "tst_guide.moc"
