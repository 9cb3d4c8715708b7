// Compaction while the box is in use: the copy runs on a worker (held back here through
// the store's test hook, so that the test decides what happens meanwhile), reads and
// writes go on, and the compacted log holds exactly the live frames of the moment the copy
// began followed by every frame appended since.

#include <thread>

#include <QRegularExpression>
#include <QTest>

#include "box_store/box.h"
#include "box_store/box_io.h"
#include "box_store/file_box.h"
#include "temp_box.h"

using namespace Qt::StringLiterals;

using Pairs = QList<QPair<QString, QString>>;

namespace {

const Pairs kBefore = {{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}, {u"c"_s, u"3"_s}, {u"hot"_s, u"v61"_s}};

// The log right after the compaction that kBefore's writes start.
QByteArray compactedBefore()
{
    QByteArray bytes;
    for (const auto &[key, value] : kBefore)
        bytes += TempBox::textFrame(key.toUtf8(), value.toUtf8());
    return bytes;
}

} // namespace

class TestBoxCompaction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void writeReturnsBeforeTheCopy();
    void changesWhileCopying_data();
    void changesWhileCopying();
    void clearStopsTheCopy();
    void closingStopsTheCopy();

private:
    std::unique_ptr<TempBox> m_temp;
    std::unique_ptr<BoxStore> m_store;
    Box *m_box = nullptr;
    Box *reopen();
    // Three keys, then one key overwritten until the 62nd write starts a compaction.
    void startCompaction();
};

Box *TestBoxCompaction::reopen()
{
    m_store = std::make_unique<BoxStore>(m_temp->folder());
    auto box = m_store->open(m_temp->name());
    m_box = box ? *box : nullptr;
    return m_box;
}

void TestBoxCompaction::init()
{
    QTest::failOnWarning(QRegularExpression(u"."_s));
    m_temp = std::make_unique<TempBox>();
    QVERIFY(reopen());
    FileBox::holdCompactionsForTesting(true);
}

void TestBoxCompaction::cleanup()
{
    FileBox::holdCompactionsForTesting(false);
    boxio::failNextWritesForTesting(0);
    m_store.reset();
    m_temp.reset();
}

void TestBoxCompaction::startCompaction()
{
    QVERIFY(m_box->putAll({{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}, {u"c"_s, u"3"_s}}).ok());
    for (int i = 0; i < 62; ++i) {
        QVERIFY(!m_box->compacting());
        QVERIFY(m_box->put(u"hot"_s, u"v%1"_s.arg(i)).ok());
    }
    QVERIFY(m_box->compacting());
}

// The write that starts a compaction returns before the copy is made, and the box's own
// event loop puts the copy in place once the worker is done.
void TestBoxCompaction::writeReturnsBeforeTheCopy()
{
    startCompaction();
    QCOMPARE(TempBox::frameEnds(m_temp->bytes()).size(), 65);
    QCOMPARE(m_box->stats().obsolete, 61);
    QCOMPARE(TempBox::snapshot(*m_box), kBefore);

    FileBox::holdCompactionsForTesting(false);
    QTRY_VERIFY(!m_box->compacting());
    QCOMPARE(m_temp->bytes(), compactedBefore());
    QCOMPARE(m_box->stats().obsolete, 0);
    QVERIFY(!QFile::exists(m_temp->copyPath()));
}

void TestBoxCompaction::changesWhileCopying_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<Pairs>("expected");
    QTest::addColumn<QByteArray>("appended"); // frames written while the copy ran

    const QByteArray big(200 * 1024, 'g');
    const QByteArray huge(700 * 1024, 'h');
    Pairs withD = kBefore;
    withD.append({u"d"_s, u"4"_s});
    Pairs aMoved = kBefore.sliced(1);
    aMoved.append({u"a"_s, u"new"_s});
    Pairs withBig = kBefore;
    withBig.append({u"big"_s, QString::fromLatin1(big)});
    Pairs twoHuge = kBefore;
    twoHuge.append({u"h1"_s, QString::fromLatin1(huge)});
    twoHuge.append({u"h2"_s, QString::fromLatin1(huge)});

    // clang-format off
    QTest::newRow("new key")          << u"put"_s << withD << TempBox::textFrame("d", "4");
    QTest::newRow("copied key overwritten") << u"overwrite"_s << aMoved << TempBox::textFrame("a", "new");
    QTest::newRow("copied key removed") << u"remove"_s
        << Pairs{kBefore[0], kBefore[2], kBefore[3]} << TempBox::removalFrame("b");
    QTest::newRow("large value")      << u"large"_s << withBig << TempBox::textFrame("big", big);
    QTest::newRow("large value written on another thread") << u"thread"_s << withBig
        << TempBox::textFrame("big", big);
    // More than the box's thread copies itself: a second round on the worker takes them.
    QTest::newRow("megabytes: another round") << u"huge"_s << twoHuge
        << TempBox::textFrame("h1", huge) + TempBox::textFrame("h2", huge);
    QTest::newRow("failed write")     << u"fail"_s << withD << QByteArray();
    // clang-format on
}

void TestBoxCompaction::changesWhileCopying()
{
    QFETCH(QString, meanwhile);
    QFETCH(Pairs, expected);
    QFETCH(QByteArray, appended);
    startCompaction();
    std::shared_ptr<BoxPendingWrite> write;
    if (meanwhile == u"put"_s || meanwhile == u"fail"_s) {
        if (meanwhile == u"fail"_s) {
            boxio::failNextWritesForTesting(1);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Box test: cannot write"_s));
        }
        QCOMPARE(m_box->put(u"d"_s, u"4"_s).ok(), meanwhile == u"put"_s);
    } else if (meanwhile == u"overwrite"_s) {
        QVERIFY(m_box->put(u"a"_s, u"new"_s).ok());
    } else if (meanwhile == u"remove"_s) {
        QVERIFY(m_box->remove(u"b"_s).ok());
    } else if (meanwhile == u"large"_s) {
        QVERIFY(m_box->putBytes(u"big"_s, expected.last().second.toLatin1()).ok());
    } else if (meanwhile == u"thread"_s) {
        write = m_box->startPutBytes(u"big"_s, expected.last().second.toLatin1());
        std::thread([write] { write->run(); }).join();
    } else if (meanwhile == u"huge"_s) {
        QVERIFY(m_box->putBytes(u"h1"_s, expected[4].second.toLatin1()).ok());
        QVERIFY(m_box->putBytes(u"h2"_s, expected[5].second.toLatin1()).ok());
    }
    if (write) {
        // The copy may be done, but the write in flight holds the swap back.
        FileBox::holdCompactionsForTesting(false);
        QTest::qWait(100);
        QVERIFY(m_box->compacting());
        QVERIFY(m_box->finishPutBytes(write).ok());
    }
    // Reads come from memory and from the old log meanwhile.
    QCOMPARE(TempBox::snapshot(*m_box), expected);

    FileBox::holdCompactionsForTesting(false);
    QTRY_VERIFY(!m_box->compacting());
    const QByteArray log = m_temp->bytes();
    QCOMPARE(log.size(), compactedBefore().size() + appended.size());
    QVERIFY(log == compactedBefore() + appended);
    QVERIFY(!QFile::exists(m_temp->copyPath()));
    QCOMPARE(m_box->stats().frames, TempBox::frameEnds(log).size());
    QCOMPARE(m_box->stats().goodLength, log.size());
    // Values read from the new log where their frames went.
    QCOMPARE(TempBox::snapshot(*m_box), expected);
    for (const auto &[key, value] : std::as_const(expected))
        QCOMPARE(m_box->bytesReader(key).read(), value.toUtf8());

    QVERIFY(reopen());
    QCOMPARE(TempBox::snapshot(*m_box), expected);
}

// Emptying the box throws the copy away instead of putting it in place afterwards.
void TestBoxCompaction::clearStopsTheCopy()
{
    startCompaction();
    QVERIFY(m_box->clear().ok());
    QVERIFY(!m_box->compacting());
    QVERIFY(!QFile::exists(m_temp->copyPath()));
    QVERIFY(m_box->put(u"x"_s, u"after"_s).ok());
    FileBox::holdCompactionsForTesting(false);
    QTest::qWait(50);
    QCOMPARE(m_temp->bytes(), TempBox::textFrame("x", "after"));
    QVERIFY(reopen());
    QCOMPARE(TempBox::snapshot(*m_box), (Pairs{{u"x"_s, u"after"_s}}));
}

// Closing a box gives up a copy under way: the old log, with the writes made since, is it.
void TestBoxCompaction::closingStopsTheCopy()
{
    startCompaction();
    QVERIFY(m_box->put(u"d"_s, u"4"_s).ok());
    const QByteArray log = m_temp->bytes();
    m_store->close(m_temp->name());
    QVERIFY(!QFile::exists(m_temp->copyPath()));
    QCOMPARE(m_temp->bytes(), log);
    FileBox::holdCompactionsForTesting(false);
    QVERIFY(reopen());
    Pairs expected = kBefore;
    expected.append({u"d"_s, u"4"_s});
    QCOMPARE(TempBox::snapshot(*m_box), expected);
}

QTEST_GUILESS_MAIN(TestBoxCompaction)
#include "tst_box_compaction.moc"
