// The XMLTV guide of an M3U playlist against a fake server: what getPrograms() answers
// for a channel (plain titles, the current programme, the archive mark), the 24-hour
// rule of the stored guide, addresses that fail, and removal.

#include <QDateTime>
#include <QFile>
#include <QTest>

#include "fake_http_server.h"
#include "gzip_bytes.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "test_services.h"

using namespace Qt::StringLiterals;

namespace {

QByteArray stamp(const QDateTime &time)
{
    return time.toUTC().toString(u"yyyyMMddHHmmss"_s).toLatin1() + " +0000";
}

// Extras are attached only when there is a tvg-id or a catch-up type, so channel B (no tvg-id, no
// catch-up) has none. The tests expect such a channel to be matched to the guide by its title.
ChannelPtr channel(const QString &id, const QString &title, const QByteArray &tvgId,
                   CatchUpType catchUp = CatchUpType::None, int days = 0)
{
    auto model = std::make_shared<ChannelModel>();
    model->id = id;
    model->title = title;
    if (!tvgId.isEmpty() || catchUp != CatchUpType::None) {
        auto extras = std::make_shared<StreamExtras>();
        extras->tvgId = tvgId;
        extras->catchUp.type = catchUp;
        extras->catchUp.days = days;
        model->extras = extras;
    }
    return model;
}

// One programme as the archive checks see it. The defaulted == lets QCOMPARE compare whole rows.
struct Row
{
    QString title;
    bool hasArchive;
    bool operator==(const Row &) const = default;
};

} // namespace

class TestM3uGuide : public QObject
{
    Q_OBJECT

private:
    // Owns the storage that m_repository is built on, which is why cleanup() resets the repository
    // first.
    std::unique_ptr<TestServices> m_services;
    std::unique_ptr<ContentRepository> m_repository;
    // One server for the whole test case. Its replies are registered once in initTestCase(), and
    // its recorded requests pile up across tests, so counts are compared before and after a load
    // rather than as totals.
    FakeHttpServer m_server;
    // 10:30 local time (TZ=UTC in tests); the guide runs from two days ago to tomorrow.
    QDateTime m_now{QDate(2026, 12, 16), QTime(10, 30)};
    // Rebuilt in init(). A has tvg-id a.tv and one day of default catch-up. B has neither and a
    // lower-case title. C has an id that no served guide declares.
    QList<ChannelPtr> m_channels;

    // Hourly programmes "<prefix> <hours from 10:00 today>", from -50 h to +24 h.
    QByteArray guide(const QByteArray &channelId, const QByteArray &name,
                     const QByteArray &prefix) const
    {
        // Fixed at 10:00 while m_now is 10:30, so hour 0 is the programme on air. The 74 hourly
        // programmes run from hour -50 (08:00 two days back) to hour 23, whose stop is 10:00
        // tomorrow.
        const QDateTime base(QDate(2026, 12, 16), QTime(10, 0));
        QByteArray xml = "<?xml version=\"1.0\"?>\n<tv><channel id=\"" + channelId +
                         "\"><display-name>" + name + "</display-name></channel>\n";
        for (int hour = -50; hour < 24; ++hour) {
            xml += "<programme start=\"" + stamp(base.addSecs(hour * 3600)) + "\" stop=\"" +
                   stamp(base.addSecs((hour + 1) * 3600)) + "\" channel=\"" + channelId +
                   "\"><title>" + prefix + ' ' + QByteArray::number(hour) + "</title><desc>About " +
                   QByteArray::number(hour) + "</desc></programme>\n";
        }
        return xml + "</tv>\n";
    }

    M3uGuideReport load(const QList<QByteArray> &urls, StreamHeaders headers = {})
    {
        // Blocks until the coroutine finishes. Each call sends the current m_channels, so matching
        // follows the list built in init().
        return QCoro::waitFor(m_repository->loadM3uGuide(urls, headers, m_channels));
    }
    std::optional<ProgramGuide> programs(const QString &id, bool onlyReply = false)
    {
        // onlyReply is passed straight through. channelGuideFromTheStoredFile expects it to keep
        // only archived programmes (23 of 58) while still giving the current one.
        return QCoro::waitFor(m_repository->getPrograms(id, onlyReply));
    }
    QByteArray url(const QString &path) const { return m_server.url(path).toEncoded(); }
    qsizetype requestsOf(const QString &path) const
    {
        return std::count_if(
            m_server.requests().cbegin(), m_server.requests().cend(),
            [&path](const RecordedRequest &request) { return request.path == path; });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A gzip body under a plain .xml address: the bytes decide, not the name.
        m_server.reply(u"/guide.xml"_s, 200, gzipped(guide("a.tv", "Alpha TV", "Alpha")),
                       "text/xml");
        // Serves b.tv under the display name "Beta" with titles "Other <hour>". No channel has
        // that id, so only a title match can use it.
        m_server.reply(u"/other.xml"_s, 200, guide("b.tv", "Beta", "Other"), "text/xml");
        // Always 404, for the tests of failing addresses.
        m_server.reply(u"/missing.xml"_s, 404);
    }

    void init()
    {
        // A fresh TestServices for each test, so every test starts with no stored guide and its
        // first load must fetch.
        m_services = std::make_unique<TestServices>();
        StorageRepository &storage = m_services->openStorage();
        QVERIFY(storage.initDataStroage(u"p1"_s).ok());
        // A process-wide flag, set before the repository is made; nothing in this file clears it.
        appGlobals().isM3u = true;
        m_repository = std::make_unique<ContentRepository>(storage, service<UtilRepository>());
        // The lambda reads m_now on each call, so tests age the stored guide just by moving m_now.
        m_repository->setClock([this] { return m_now; });
        // Reset here because several tests advance m_now.
        m_now = QDateTime(QDate(2026, 12, 16), QTime(10, 30));
        m_channels = {channel(u"A"_s, u"Alpha"_s, "a.tv", CatchUpType::Default, 1),
                      channel(u"B"_s, u"beta"_s, {}), channel(u"C"_s, u"Gamma"_s, "c.tv")};
    }

    void cleanup()
    {
        // The repository goes first because it was built on the storage that m_services owns.
        m_repository.reset();
        m_services.reset();
    }

    void channelGuideFromTheStoredFile()
    {
        StreamHeaders headers;
        headers.userAgent = "GuideAgent/1";
        // The headers given to load are expected on the request itself; the last recorded request
        // is checked.
        const M3uGuideReport report = load({url(u"/guide.xml"_s)}, headers);
        QCOMPARE(report.addresses, 1);
        QCOMPARE(report.channels, 1);
        // From 00:00 yesterday (-34 h) to the guide's end.
        QCOMPARE(report.programmes, 34 + 24);
        QCOMPARE(m_server.requests().last().header("User-Agent"), "GuideAgent/1"_ba);
        QVERIFY(
            QFile::exists(ContentRepository::m3uGuidePath(service<StorageRepository>(), u"p1"_s)));

        const auto guide = programs(u"A"_s);
        QVERIFY(guide);
        // 58 programmes, hours -34 to 23: anything before 00:00 yesterday is dropped when stored.
        QCOMPARE(guide->programs.size(), 58);
        QVERIFY(guide->current);
        // At 10:30 the programme running 10:00 to 11:00 (hour 0) is on air.
        QCOMPARE(guide->current->title, u"Alpha 0"_s);
        QCOMPARE(guide->current->description, u"About 0"_s);
        // Shown as it came, never as base64.
        QCOMPARE(UtilRepository::programTitle(*guide->current), u"Alpha 0"_s);
        const QDateTime nine(QDate(2026, 12, 16), QTime(9, 0));
        // Start times are epoch seconds held as strings. Index 0 is hour -34 and index 33 is hour
        // -1, so index = hour + 34.
        QCOMPARE(guide->programs.first()->startTimestamp,
                 QString::number(QDateTime(QDate(2026, 12, 15), QTime(0, 0)).toSecsSinceEpoch()));
        QCOMPARE(guide->programs.at(33)->startTimestamp, QString::number(nine.toSecsSinceEpoch()));

        QList<Row> rows;
        for (const auto &program : guide->programs)
            rows.append({program->title, program->hasArchive});
        // One day of archive: started at or after 10:30 yesterday, and over (the programme
        // on air has no archive address yet).
        QCOMPARE(rows.at(0), (Row{u"Alpha -34"_s, false}));
        QCOMPARE(rows.at(9), (Row{u"Alpha -25"_s, false}));
        // Hour -24 starts at 10:00 yesterday, half an hour before the one-day window opens at
        // 10:30, so it has no archive. Hour -23, starting at 11:00, is the first with one.
        QCOMPARE(rows.at(10), (Row{u"Alpha -24"_s, false}));
        QCOMPARE(rows.at(11), (Row{u"Alpha -23"_s, true}));
        // Hour -1 ended at 10:00, so it is archived.
        QCOMPARE(rows.at(33), (Row{u"Alpha -1"_s, true}));
        QCOMPARE(rows.at(34), (Row{u"Alpha 0"_s, false}));
        // Programmes still to come carry no archive mark.
        QCOMPARE(rows.at(35), (Row{u"Alpha 1"_s, false}));

        const auto replay = programs(u"A"_s, true);
        QVERIFY(replay);
        // The 23 archived programmes are hours -23 to -1.
        QCOMPARE(replay->programs.size(), 23);
        QVERIFY(replay->current);

        // A channel the guide does not cover has an empty guide; no channel, the same.
        const auto empty = programs(u"C"_s);
        QVERIFY(empty);
        // C is in the channel list, but no guide has c.tv. The answer is a guide with no
        // programmes, not nullopt; in nothingWithoutAGuide, where nothing is stored, the answer is
        // nullopt.
        QVERIFY(empty->programs.isEmpty());
        QVERIFY(!empty->current);
    }

    void storedGuideRule_data()
    {
        // hoursLater moves the clock after the first load. otherAddresses makes the second load
        // ask for a different list. damage spoils the stored file first. fetched says whether the
        // second load must reach the server.
        QTest::addColumn<int>("hoursLater");
        QTest::addColumn<bool>("otherAddresses");
        QTest::addColumn<bool>("damage");
        QTest::addColumn<bool>("fetched");

        // The stored guide is reused while it is under 24 hours old and fetched again at exactly
        // 24. A clock set back (a negative age) still reuses it.
        QTest::newRow("23 hours later: stored") << 23 << false << false << false;
        QTest::newRow("24 hours later: fetched") << 24 << false << false << true;
        QTest::newRow("clock set back: stored") << -5 << false << false << false;
        // A changed address list refetches, even though it still contains /guide.xml.
        QTest::newRow("other addresses: fetched") << 1 << true << false << true;
        QTest::newRow("damaged file: fetched") << 1 << false << true << true;
    }

    void storedGuideRule()
    {
        QFETCH(int, hoursLater);
        QFETCH(bool, otherAddresses);
        QFETCH(bool, damage);
        QFETCH(bool, fetched);

        // Storage is fresh, so this first load always fetches.
        QCOMPARE(load({url(u"/guide.xml"_s)}).addresses, 1);
        const qsizetype before = requestsOf(u"/guide.xml"_s) + requestsOf(u"/other.xml"_s);
        const QString path = ContentRepository::m3uGuidePath(service<StorageRepository>(), u"p1"_s);
        // Overwrites the last three bytes in place; ReadWrite without truncation keeps the length,
        // so only a check of the content can notice.
        if (damage) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(file.size() - 3));
            file.write("###");
        }
        m_now = m_now.addSecs(hoursLater * 3600);
        // The other list puts /other.xml first, so it differs from the stored list in both content
        // and order.
        const QList<QByteArray> urls = otherAddresses
                                           ? QList{url(u"/other.xml"_s), url(u"/guide.xml"_s)}
                                           : QList{url(u"/guide.xml"_s)};
        const M3uGuideReport report = load(urls);
        const qsizetype after = requestsOf(u"/guide.xml"_s) + requestsOf(u"/other.xml"_s);
        // A fetch shows as new requests to either path, and fromStore must say the opposite.
        // Either way a guide is stored and A gets an answer.
        QCOMPARE(after > before, fetched);
        QCOMPARE(report.fromStore, !fetched);
        QVERIFY(report.stored);
        QVERIFY(programs(u"A"_s));
    }

    void failingAddressesArePassedOver()
    {
        // The first address fails; the second fills what it can ("beta" by name).
        M3uGuideReport report = load({url(u"/missing.xml"_s), url(u"/other.xml"_s)});
        // Only the answering address is counted, and only B, matched by title, gets programmes.
        QCOMPARE(report.addresses, 1);
        QCOMPARE(report.channels, 1);
        QVERIFY(programs(u"B"_s)->current);
        // The programme on air carries no archive mark, and B has no catch-up extras in any case.
        QCOMPARE(programs(u"B"_s)->current->hasArchive, false);

        // Later on nothing answers: the stored guide, however old, stays in use.
        m_now = m_now.addDays(3);
        report = load({url(u"/missing.xml"_s)});
        // Three days on, the stored guide is far past 24 hours old, yet the failed fetch leaves it
        // in place.
        QCOMPARE(report.addresses, 0);
        QVERIFY(report.stored);
        // Still the 58 programmes kept at the first load: moving the clock three days does not
        // trim them when read.
        QCOMPARE(programs(u"B"_s)->programs.size(), 24 + 34);
    }

    void nothingWithoutAGuide()
    {
        // Fresh storage and only a failing address, so nothing gets stored.
        const M3uGuideReport report = load({url(u"/missing.xml"_s)});
        QVERIFY(!report.stored);
        // With no stored guide, getPrograms gives nullopt rather than an empty guide.
        QVERIFY(!programs(u"A"_s));
        QVERIFY(
            !QFile::exists(ContentRepository::m3uGuidePath(service<StorageRepository>(), u"p1"_s)));
    }

    // The guide is opened (every byte checked) once; later answers come from its mapping,
    // which stays readable even when the file is replaced or gone.
    void answersFromTheMappingItHolds()
    {
        QVERIFY(load({url(u"/guide.xml"_s)}).stored);
        QVERIFY(
            QFile::remove(ContentRepository::m3uGuidePath(service<StorageRepository>(), u"p1"_s)));
        // Repeated after the file is gone: each answer still comes from what was opened at load.
        for (int i = 0; i < 3; ++i) {
            const auto guide = programs(u"A"_s);
            QVERIFY(guide);
            QVERIFY(guide->current);
        }
    }

    void removedWithThePlaylistsData()
    {
        QVERIFY(load({url(u"/guide.xml"_s)}).stored);
        QVERIFY(programs(u"A"_s));
        const QString path = ContentRepository::m3uGuidePath(service<StorageRepository>(), u"p1"_s);
        QVERIFY(QFile::exists(path));
        // Takes a list of profile ids; here, the only profile in use.
        m_repository->removeM3uGuides({u"p1"_s});
        QVERIFY(!QFile::exists(path));
        // After removal the answer is nullopt, the same as when no guide was ever loaded.
        QVERIFY(!programs(u"A"_s));
    }
};

QTEST_GUILESS_MAIN(TestM3uGuide)
#include "tst_m3u_guide.moc"
