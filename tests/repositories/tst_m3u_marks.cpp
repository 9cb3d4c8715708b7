/*
 * Checks readM3uMarks and readM3uTexts against a fresh storage that init() opens for profile "7".
 * The marks tests save raw comma-separated lists under StoreKeys. They read them back as id sets
 * and, for continue-watching movies, as a map from id to progress. The texts test installs
 * LanguageStrings and reads back the labels, with English filling any key that was not supplied.
 */
#include <QJsonObject>
#include <QTest>

#include "repositories/content/m3u_marks.h"
#include "repositories/storage/store_keys.h"
#include "test_services.h"

using namespace Qt::StringLiterals;

class TestM3uMarks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        QVERIFY(m_storage->initDataStroage(u"7"_s).ok());
    }
    // Resets the services that own m_storage, which leaves the pointer dangling until the next
    // init() sets it.
    void cleanup() { m_services.reset(); }

    // The stored forms of the writers: leading and trailing commas included.
    void listsAsStored()
    {
        m_storage->saveStringData(StoreKeys::kFavoriteMovies, u",a1,b2"_s);
        m_storage->saveStringData(StoreKeys::kWatchedChannels, u"c3,"_s);
        m_storage->saveStringData(StoreKeys::kFavoriteEpisods, u",Show-e5"_s);
        m_storage->saveStringData(StoreKeys::kWatchedSeries, u"Show,"_s);
        const M3uMarks marks = readM3uMarks(*m_storage);
        QVERIFY(marks.favoriteMovies.contains(u"a1"_s) && marks.favoriteMovies.contains(u"b2"_s));
        QVERIFY(marks.watchedChannels.contains(u"c3"_s));
        QVERIFY(marks.favoriteEpisods.contains(u"Show-e5"_s));
        QVERIFY(marks.watchedSeries.contains(u"Show"_s));
        // watchedMovies is never written, so it reads as empty.
        QVERIFY(marks.watchedMovies.isEmpty());
        // An empty item marks nothing, not even a record whose id is empty.
        QVERIFY(!marks.favoriteMovies.contains(QString()));
        QVERIFY(!marks.watchedChannels.contains(QString()));
    }

    void progress_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("id");
        QTest::addColumn<double>("progress");

        // clang-format off
        QTest::addRow("found")               << u"a1-0.45"_s              << u"a1"_s  << 0.45;
        // Entries are read in stored order, and the first one for an id wins: 0.45, not 0.20.
        QTest::addRow("most recent counts")  << u"a1-0.45,a1-0.20"_s      << u"a1"_s  << 0.45;
        // The id must match up to the dash exactly. "a12" is not "a1", so value() falls back to
        // 0.0.
        QTest::addRow("prefix is not the id") << u"a12-0.45"_s            << u"a1"_s  << 0.0;
        QTest::addRow("among others")        << u"b2-0.10,a1-0.90,"_s     << u"a1"_s  << 0.9;
        // An id with its own suffix is a separate key: "a1_2" reads 0.3 even though an "a1" entry
        // follows.
        QTest::addRow("suffixed id")         << u"a1_2-0.30,a1-0.60"_s    << u"a1_2"_s << 0.3;
        // clang-format on
    }
    void progress()
    {
        QFETCH(QString, stored);
        QFETCH(QString, id);
        m_storage->saveStringData(StoreKeys::kContinueWatchMovies, stored);
        // An id with no entry reads as 0.0 through value()'s default.
        QTEST(readM3uMarks(*m_storage).movieProgress.value(id, 0.0), "progress");
    }

    void textsInTheUsersLanguage()
    {
        // Checked before install(), so this assumes nothing has installed strings earlier in the
        // process.
        QCOMPARE(readM3uTexts().favorites, u"Favorites"_s);
        LanguageStrings::install(QJsonObject{{u"favorites"_s, u"Favoriten"_s},
                                             {u"recently_viewed"_s, u"Zuletzt gesehen"_s}});
        const M3uTexts texts = readM3uTexts();
        QCOMPARE(texts.favorites, u"Favoriten"_s);
        QCOMPARE(texts.recentlyViewed, u"Zuletzt gesehen"_s);
        // A key missing from the installed object keeps its English text.
        QCOMPARE(texts.movies, u"Movies"_s);
    }

private:
    std::unique_ptr<TestServices> m_services;
    // Borrowed from m_services and reset with it.
    StorageRepository *m_storage = nullptr;
};

QTEST_GUILESS_MAIN(TestM3uMarks)
#include "tst_m3u_marks.moc"
