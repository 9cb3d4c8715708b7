// The writers of the personal lists and their readers: the exact stored forms (the leading
// and trailing commas of the first write included), toggling, de-duplication, and failures.

#include <QTest>

#include "box_store/box_io.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "test_services.h"

using namespace Qt::StringLiterals;

// Each test gets fresh services and a storage with the data box for "p1" open, so every
// PlayerRepository made inside a test writes into that box and each list text starts empty.
class TestPersonalLists : public QObject
{
    Q_OBJECT

private:
    // Owns the storage that m_storage points into, so m_storage is only valid between init and
    // cleanup; resetting this pointer ends both.
    std::unique_ptr<TestServices> m_services;
    StorageRepository *m_storage = nullptr;

private Q_SLOTS:
    void init()
    {
        m_services = std::make_unique<TestServices>();
        // Taken again on every init because the storage of the previous test went away with its
        // services.
        m_storage = &m_services->openStorage();
        // Opens the data box the writers need; noActivePlaylistIsAFailure leaves this step out and
        // every write then fails.
        QVERIFY(m_storage->initDataStroage(u"p1"_s).ok());
    }
    void cleanup() { m_services.reset(); }

    // Each step is "like:ID", "watch:ID" or "save:ID:PROGRESS" on one kind; the list's
    // stored text after all of them.
    void storedForms_data()
    {
        QTest::addColumn<ContentsType>("kind");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("key");
        // A null QString here means the key reads as empty after the steps.
        QTest::addColumn<QString>("stored");

        const auto movie = ContentsType::movie;
        // A favourite is appended as ",ID", so the first like on an empty list gives ",12" rather
        // than "12".
        QTest::addRow("first favourite has a leading comma")
            << movie << QStringList{u"like:12"_s} << QString(StoreKeys::kFavoriteMovies)
            << u",12"_s;
        // Liking toggles: the second like of 12 takes it out again and nothing is left.
        QTest::addRow("liking twice removes it")
            << movie << QStringList{u"like:12"_s, u"like:12"_s}
            << QString(StoreKeys::kFavoriteMovies) << QString();
        QTest::addRow("favourites oldest first")
            << movie << QStringList{u"like:12"_s, u"like:15"_s}
            << QString(StoreKeys::kFavoriteMovies) << u",12,15"_s;
        QTest::addRow("unliking keeps the others")
            << ContentsType::series << QStringList{u"like:1"_s, u"like:2"_s, u"like:1"_s}
            << QString(StoreKeys::kFavoriteSeries) << u",2"_s;
        // Watched ids are put in front as "ID,": 7 gives "7,", then 9 gives "9,7,".
        QTest::addRow("watched newest first, trailing comma")
            << ContentsType::channel << QStringList{u"watch:7"_s, u"watch:9"_s}
            << QString(StoreKeys::kWatchedChannels) << u"9,7,"_s;
        QTest::addRow("watching again changes nothing")
            << ContentsType::channel << QStringList{u"watch:7"_s, u"watch:9"_s, u"watch:7"_s}
            << QString(StoreKeys::kWatchedChannels) << u"9,7,"_s;
        // Watched episode marks join series and episode with a dash; liking an episode writes no
        // favourite, and only the watched text is checked.
        QTest::addRow("episode marks are composite")
            << ContentsType::episod << QStringList{u"watch:40-7"_s, u"like:40-7"_s}
            << QString(StoreKeys::kWatchedEpisods) << u"40-7,"_s;
        // Saves are stored as "ID-PROGRESS," with two decimals, so 0.3 becomes "0.30" and 0.456
        // becomes "0.46"; the second save of 12 drops its older entry and its new one comes first.
        QTest::addRow("progress with two decimals replaces the older entry")
            << movie << QStringList{u"save:12:0.2"_s, u"save:13:0.3"_s, u"save:12:0.456"_s}
            << QString(StoreKeys::kContinueWatchMovies) << u"12-0.46,13-0.30,"_s;
        // The id is everything before the last colon, so an episode's progress keeps "40:7" with a
        // colon, unlike its watched mark "40-7".
        QTest::addRow("episode progress")
            << ContentsType::episod << QStringList{u"save:40:7:0.5"_s}
            << QString(StoreKeys::kContinueWatchEpisods) << u"40:7-0.50,"_s;
        // Saving progress 0 removes the item: only 13 is left.
        QTest::addRow("a finished item leaves the list")
            << movie << QStringList{u"save:12:0.2"_s, u"save:13:0.3"_s, u"save:12:0"_s}
            << QString(StoreKeys::kContinueWatchMovies) << u"13-0.30,"_s;
        QTest::addRow("a finished episode leaves the list")
            << ContentsType::episod << QStringList{u"save:40:7:0.5"_s, u"save:40:7:0"_s}
            << QString(StoreKeys::kContinueWatchEpisods) << QString();
        // Series have no list of their own for progress and are written under the movie key.
        QTest::addRow("series progress goes to the movie list")
            << ContentsType::series << QStringList{u"save:S:0.9"_s}
            << QString(StoreKeys::kContinueWatchMovies) << u"S-0.90,"_s;
    }
    // Runs every step on one PlayerRepository, stops at the first step that returns false, then
    // reads the raw stored text, so each comma counts.
    void storedForms()
    {
        QFETCH(ContentsType, kind);
        QFETCH(QStringList, steps);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        PlayerRepository player;
        for (const QString &step : std::as_const(steps)) {
            // Text before the first colon is the verb and all after it is the rest:
            // "save:40:7:0.5" gives "save" and "40:7:0.5".
            const QString verb = step.section(u':', 0, 0);
            const QString rest = step.section(u':', 1);
            bool ok = false;
            if (verb == u"like")
                ok = player.liked(kind, rest);
            else if (verb == u"watch")
                ok = player.watched(kind, rest);
            else
                ok = player.saveToContinueWatching(kind, rest.section(u':', 0, -2),
                                                   rest.section(u':', -1).toDouble());
            // The failing step is printed with the failure.
            QVERIFY2(ok, qPrintable(step));
        }
        QCOMPARE(m_storage->getStringData(key), stored);
    }

    // Readers split the stored text; empty items stay but match no id.
    void readersSplitTheStoredText()
    {
        PlayerRepository player;
        QVERIFY(player.liked(ContentsType::movie, u"12"_s));
        QVERIFY(player.watched(ContentsType::series, u"S1"_s));
        // Splitting ",12" at commas gives an empty item and then "12", and "S1," gives "S1" and
        // then an empty item.
        QCOMPARE(m_storage->getFavoriteContents(ContentsType::movie),
                 (QStringList{QString(), u"12"_s}));
        QCOMPARE(m_storage->getWatchedContents(ContentsType::series),
                 (QStringList{u"S1"_s, QString()}));
        // A list never written reads as no items at all, not as one empty item.
        QCOMPARE(m_storage->getWatchedContents(ContentsType::channel), QStringList());
        QCOMPARE(m_storage->getFavoriteContents(ContentsType::program), QStringList());
    }

    void failuresWriteNothing()
    {
        PlayerRepository player;
        QVERIFY(player.liked(ContentsType::movie, u"1"_s));
        // A kind without a list.
        QVERIFY(!player.liked(ContentsType::program, u"1"_s));
        // ContentsType::none has no list either.
        QVERIFY(!player.watched(ContentsType::none, u"1"_s));
        // A disk write that fails is reported, but the list reads as written: the box keeps
        // it in memory and writes it with its next write.
        boxio::failNextWritesForTesting(1);
        QVERIFY(!player.liked(ContentsType::movie, u"2"_s));
        // The text already holds 2 although the write of 2 was reported as failed.
        QCOMPARE(m_storage->getStringData(StoreKeys::kFavoriteMovies), u",1,2"_s);
        // This successful write brings 2 along with 3.
        QVERIFY(player.liked(ContentsType::movie, u"3"_s));
        QCOMPARE(m_storage->getStringData(StoreKeys::kFavoriteMovies), u",1,2,3"_s);
    }

    // Replaces init's services with new ones and never opens a data box, so both writers have no
    // list to write and return false.
    void noActivePlaylistIsAFailure()
    {
        m_services.reset();
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        PlayerRepository player;
        QVERIFY(!player.watched(ContentsType::movie, u"1"_s));
        QVERIFY(!player.saveToContinueWatching(ContentsType::movie, u"1"_s, 0.5));
    }
};

QTEST_GUILESS_MAIN(TestPersonalLists)
#include "tst_personal_lists.moc"
