/*
 * Tests for the storage repository. It keeps a core box of settings that every playlist shares,
 * and one data box per playlist, each stored as a file in the services' folder. Every test starts
 * from fresh TestServices whose storage is opened in init, opens a data box with initDataStroage
 * and reads back what the save calls wrote. The restart tests reset the service locator to release
 * the box locks, then build a second StorageRepository on the same folder. That repository needs
 * initBoxStore, initCoreStorage and initDataStroage in that order before any read. Disk write
 * failures are forced through the box I/O test hook.
 */
#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include "box_bytes.h"
#include "box_store/box_io.h"
#include "repositories/storage/store_keys.h"
#include "test_services.h"

using namespace Qt::StringLiterals;

class TestStorageRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test gets its own TestServices; m_storage is a reference into them and stays valid only
    // until cleanup.
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
    }
    // Destroying the services ends the storage m_storage points at, so nothing may use it after
    // cleanup.
    void cleanup() { m_services.reset(); }

    // Reading a key that was never written gives an empty string or an empty list, for core keys,
    // data keys and each list getter alike.
    void keyNeverWrittenReadsEmpty()
    {
        QVERIFY(m_storage->initDataStroage(u"1"_s).ok());
        QCOMPARE(m_storage->getCoreData(StoreKeys::kMacAddress), QString());
        QCOMPARE(m_storage->getStringData(StoreKeys::kWatchedMovies), QString());
        QCOMPARE(m_storage->getWatchedContents(ContentsType::movie), QStringList());
        QCOMPARE(m_storage->getFavoriteContents(ContentsType::channel), QStringList());
        QCOMPARE(m_storage->getLockedCategories(ContentsType::series), QStringList());
    }

    // No initDataStroage call comes first, so there is no data box yet; the write leaves nothing
    // to read and the read gives an empty string.
    void dataBoxBeforeActivationIsEmptyAndIgnoresWrites()
    {
        m_storage->saveStringData(StoreKeys::kFavoriteMovies, u"1"_s);
        QCOMPARE(m_storage->getStringData(StoreKeys::kFavoriteMovies), QString());
    }

    // Only kLockedChannels holds locked items, and the movie, series and channel rows all expect
    // its 7 and 9. The episod row expects no locked list, and program and m3u have no stored
    // lists, so all three of their getters give empty lists.
    void listsByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("locked");
        QTest::addColumn<QStringList>("watched");
        QTest::addColumn<QStringList>("favorite");
        const QStringList locked{u"7"_s, u"9"_s};
        QTest::addRow("movie") << int(ContentsType::movie) << locked << QStringList{u"wm"_s}
                               << QStringList{u"fm"_s};
        QTest::addRow("series") << int(ContentsType::series) << locked << QStringList{u"ws"_s}
                                << QStringList{u"fs"_s};
        QTest::addRow("channel") << int(ContentsType::channel) << locked << QStringList{u"wc"_s}
                                 << QStringList{u"fc"_s};
        // The stored text 12-5, splits on the comma into 12-5 and an empty last item, and the
        // getter keeps that empty item.
        QTest::addRow("episod") << int(ContentsType::episod) << QStringList()
                                << QStringList{u"12-5"_s, u""_s} << QStringList{u"fe"_s};
        QTest::addRow("program") << int(ContentsType::program) << QStringList() << QStringList()
                                 << QStringList();
        QTest::addRow("m3u") << int(ContentsType::m3u) << QStringList() << QStringList()
                             << QStringList();
    }
    void listsByKind()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, locked);
        QFETCH(QStringList, watched);
        QFETCH(QStringList, favorite);
        QVERIFY(m_storage->initDataStroage(u"p1"_s).ok());
        // Every kind's keys are written before any read, so each row checks that its kind picks
        // only its own keys.
        m_storage->saveStringData(StoreKeys::kLockedChannels, u"7,9"_s);
        m_storage->saveStringData(StoreKeys::kWatchedMovies, u"wm"_s);
        m_storage->saveStringData(StoreKeys::kWatchedSeries, u"ws"_s);
        m_storage->saveStringData(StoreKeys::kWatchedChannels, u"wc"_s);
        // Writers insert into the list of the empty text, so empty items occur.
        m_storage->saveStringData(StoreKeys::kWatchedEpisods, u"12-5,"_s);
        m_storage->saveStringData(StoreKeys::kFavoriteMovies, u"fm"_s);
        m_storage->saveStringData(StoreKeys::kFavoriteSeries, u"fs"_s);
        m_storage->saveStringData(StoreKeys::kFavoriteChannels, u"fc"_s);
        m_storage->saveStringData(StoreKeys::kFavoriteEpisods, u"fe"_s);
        // The kind passes through the data table as an int column and is cast back to ContentsType
        // here.
        const auto type = ContentsType(kind);
        QCOMPARE(m_storage->getLockedCategories(type), locked);
        QCOMPARE(m_storage->getWatchedContents(type), watched);
        QCOMPARE(m_storage->getFavoriteContents(type), favorite);
    }

    void switchingPlaylistsSwitchesDataKeysOnly()
    {
        // The theme goes into the core box before any data box is open, so core writes need no
        // playlist.
        m_storage->saveCoreData(StoreKeys::kTheme, u"background1.jpg"_s);
        QVERIFY(m_storage->initDataStroage(u"A"_s).ok());
        m_storage->saveStringData(StoreKeys::kWatchedMovies, u"1,2"_s);
        // Playlist b gets a box of its own, so A's watched list of 1 and 2 is not visible there.
        // Writing 3 into b leaves A's box as it was, as the last read shows.
        QVERIFY(m_storage->initDataStroage(u"b"_s).ok());
        QCOMPARE(m_storage->getWatchedContents(ContentsType::movie), QStringList());
        m_storage->saveStringData(StoreKeys::kWatchedMovies, u"3"_s);
        QCOMPARE(m_storage->getCoreData(StoreKeys::kTheme), u"background1.jpg"_s);

        // Letter case does not make another box: "a" is the box of "A".
        QVERIFY(m_storage->initDataStroage(u"a"_s).ok());
        QCOMPARE(m_storage->getWatchedContents(ContentsType::movie), QStringList({u"1"_s, u"2"_s}));
    }

    void valuesSurviveARestart()
    {
        QVERIFY(m_storage->initDataStroage(u"42"_s).ok());
        m_storage->saveCoreData(StoreKeys::kDeviceKey, u"123456"_s);
        m_storage->saveStringData(StoreKeys::kFavoriteChannels, u"5,6"_s);
        // Only the folder path is carried over into the second run.
        const QString folder = m_services->folder();
        // A new run: the first one's services are gone and its locks released.
        ServiceLocator::instance().reset();
        // The order below is initBoxStore, then initCoreStorage, then initDataStroage, and only
        // then the reads.
        StorageRepository next;
        next.initBoxStore(folder);
        QVERIFY(next.initCoreStorage().ok());
        QVERIFY(next.initDataStroage(u"42"_s).ok());
        QCOMPARE(next.getCoreData(StoreKeys::kDeviceKey), u"123456"_s);
        QCOMPARE(next.getFavoriteContents(ContentsType::channel), QStringList({u"5"_s, u"6"_s}));
    }

    // clearCoreData empties the core keys but leaves the open data box and its watched value 9
    // alone.
    void clearCoreDataEmptiesTheCoreBoxOnly()
    {
        QVERIFY(m_storage->initDataStroage(u"1"_s).ok());
        m_storage->saveCoreData(StoreKeys::kWindowsDeviceId, u"WINDOWS-abc"_s);
        m_storage->saveStringData(StoreKeys::kWatchedMovies, u"9"_s);
        QVERIFY(m_storage->clearCoreData().ok());
        QCOMPARE(m_storage->getCoreData(StoreKeys::kWindowsDeviceId), QString());
        QCOMPARE(m_storage->getStringData(StoreKeys::kWatchedMovies), u"9"_s);
        // The box stays open and usable.
        m_storage->saveCoreData(StoreKeys::kWindowsDeviceId, u"WINDOWS-def"_s);
        QCOMPARE(m_storage->getCoreData(StoreKeys::kWindowsDeviceId), u"WINDOWS-def"_s);
    }

    // The same check runs once through the core box and once through the data box of playlist 7.
    void readAfterAFailedDiskWriteSeesTheNewValue_data()
    {
        QTest::addColumn<bool>("core");
        QTest::addRow("core box") << true;
        QTest::addRow("data box") << false;
    }
    void readAfterAFailedDiskWriteSeesTheNewValue()
    {
        QFETCH(bool, core);
        QVERIFY(m_storage->initDataStroage(u"7"_s).ok());
        // The two lambdas send the key and value to whichever box the row picks, so one body
        // covers both rows.
        const auto save = [&](const QString &key, const QString &value) {
            core ? m_storage->saveCoreData(key, value) : m_storage->saveStringData(key, value);
        };
        const auto read = [&](const QString &key) {
            return core ? m_storage->getCoreData(key) : m_storage->getStringData(key);
        };
        save(StoreKeys::kTheme, u"old"_s);
        // The hook makes the next write fail. Saving new then warns and writes nothing to disk,
        // while the value in memory already holds new.
        boxio::failNextWritesForTesting(1);
        // ignoreMessage also fails the test if this warning is never emitted.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"cannot write .*; the values stay in memory"_s));
        save(StoreKeys::kTheme, u"new"_s);
        QCOMPARE(read(StoreKeys::kTheme), u"new"_s);
        // The next write that reaches the disk takes it along.
        save(StoreKeys::kLockCode, u"1234"_s);
        const QString folder = m_services->folder();
        // The second repository reads only what reached the disk, so finding new there proves the
        // lock code write carried the theme along with it.
        ServiceLocator::instance().reset();
        StorageRepository next;
        next.initBoxStore(folder);
        QVERIFY(next.initCoreStorage().ok());
        QVERIFY(next.initDataStroage(u"7"_s).ok());
        QCOMPARE(core ? next.getCoreData(StoreKeys::kTheme) : next.getStringData(StoreKeys::kTheme),
                 u"new"_s);
    }

    // A data box holding a frame this program cannot read (under a good checksum) is kept
    // under another name, and the playlist goes on with an empty box.
    void unreadableDataBoxIsSetAside()
    {
        // The frame carries key type 7, which the warning below must report as unknown. It is
        // written straight to playlist p1's box file before any init runs.
        const QByteArray frame = unreadableLog("favorite-movies", u"1,2"_s, 4, 7); // key type
        const QDir folder(m_services->folder());
        QFile file(folder.filePath(u"vantri-p1.box"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(frame), frame.size());
        file.close();

        // The warning must name the box, give the reason, and give the new name: the same file in
        // the same folder with a -damaged suffix of eight and six digits.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(u"^Box vantri-p1 could not be read \\(.*unknown key type 7.*\\)\\. "
                               u"It was set aside as .*/vantri-p1\\.box-damaged-\\d{8}-\\d{6} "
                               u"and starts empty\\.$"_s));
        // Opening still succeeds, and the box then reads empty and accepts new writes.
        QVERIFY(m_storage->initDataStroage(u"p1"_s).ok());
        QCOMPARE(m_storage->getFavoriteContents(ContentsType::movie), QStringList());
        m_storage->saveStringData(StoreKeys::kFavoriteMovies, u"3"_s);
        QCOMPARE(m_storage->getFavoriteContents(ContentsType::movie), QStringList{u"3"_s});

        // Exactly one set-aside file exists, and it holds the frame byte for byte, so the damaged
        // data is moved aside unchanged.
        const QStringList aside = folder.entryList({u"vantri-p1.box-damaged-*"_s}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(folder.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), frame);
    }

    void lockedDataBoxIsAnError()
    {
        QVERIFY(m_storage->initDataStroage(u"a"_s).ok());
        // A second BoxStore on the same folder opens playlist b's box first and holds it.
        BoxStore other(m_services->folder());
        QVERIFY(other.open(u"vantri-b"_s).ok());
        // The switch returns an error of kind Locked and leaves the repository on the box of
        // playlist a.
        const VoidResult opened = m_storage->initDataStroage(u"b"_s);
        QVERIFY(!opened.ok());
        QCOMPARE(opened.error().kind, Error::Kind::Locked);
        QCOMPARE(m_storage->dataHive()->name(), u"vantri-a"_s);
    }

    // Each id holds characters that mean something in a path: parent folder steps, a leading
    // slash, a backslash, and a NUL and a newline.
    void playlistIdFromAServerStaysInsideTheFolder_data()
    {
        QTest::addColumn<QString>("playlistId");
        QTest::addRow("parent folder") << u"../../escape"_s;
        QTest::addRow("absolute path") << u"/tmp/escape"_s;
        QTest::addRow("backslash") << u"..\\escape"_s;
        QTest::addRow("NUL and control") << QStringLiteral("a\0b\nc");
    }
    void playlistIdFromAServerStaysInsideTheFolder()
    {
        QFETCH(QString, playlistId);
        const QDir folder(m_services->folder());
        const auto before = folder.entryList(QDir::Files | QDir::NoDotAndDotDot);
        // After the box is opened and written once, no escape.box exists in the parent folder or
        // in /tmp. The folder also holds more files than before, so the box was created inside it.
        QVERIFY(m_storage->initDataStroage(playlistId).ok());
        m_storage->saveStringData(StoreKeys::kWatchedMovies, u"1"_s);
        QDir parent = folder;
        QVERIFY(parent.cdUp());
        QVERIFY(!parent.exists(u"escape.box"_s));
        QVERIFY(!QFile::exists(u"/tmp/escape.box"_s));
        const auto after = folder.entryList(QDir::Files | QDir::NoDotAndDotDot);
        QVERIFY(after.size() > before.size());
    }

private:
    std::unique_ptr<TestServices> m_services;
    // Not owned: it points into m_services.
    StorageRepository *m_storage = nullptr;
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, so these tests run without a GUI.
QTEST_GUILESS_MAIN(TestStorageRepository)
#include "tst_storage_repository.moc"
