// Writing side of the box store: values and key limits, removals, clear, compaction and
// its thresholds, and failed writes (through the store's fault hook). Compaction while the
// box is in use is in tst_box_compaction.

#include <thread>

#include <QRegularExpression>
#include <QTest>

#include "box_store/box.h"
#include "box_store/box_io.h"
#include "temp_box.h"

using namespace Qt::StringLiterals;

using Pairs = QList<QPair<QString, QString>>;

// init gives each test a fresh TempBox, store and open box, and cleanup tears them down. `m_box`
// belongs to `m_store`, so it is replaced by every reopen and must not be kept across one.
class TestBoxWrites : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void valuesReadBack_data();
    void valuesReadBack();
    void keysKeepFrameOrder();
    void keyLengthLimit_data();
    void keyLengthLimit();
    void removingAbsentKeyWritesNothing();
    void removalSurvivesReopen();
    void clearEmptiesFileAndMemory();
    void compactionThreshold_data();
    void compactionThreshold();
    void removingEverythingCompactsToEmptyLog();
    void compactionKeepsOrderAndBytes();
    void failedWriteKeepsNewValues_data();
    void failedWriteKeepsNewValues();
    void failedCompactionKeepsLog();
    void largeBytesReadBack_data();
    void largeBytesReadBack();
    void readerOfReplacedLogReadsEmpty();
    void writeOnAnotherThread_data();
    void writeOnAnotherThread();
    void failedWriteOnAnotherThreadLeavesNoTrace();
    void abandonedWrite_data();
    void abandonedWrite();

private:
    std::unique_ptr<TempBox> m_temp;
    std::unique_ptr<BoxStore> m_store;
    Box *m_box = nullptr;
    Box *reopen();
};

Box *TestBoxWrites::reopen()
{
    // The new store is assigned before `open` is called, so the old store and its lock are
    // destroyed by then. The box can therefore open again in this process.
    m_store = std::make_unique<BoxStore>(m_temp->folder());
    auto box = m_store->open(m_temp->name());
    // A failed open leaves `m_box` null, which the `QVERIFY(reopen())` callers catch.
    m_box = box ? *box : nullptr;
    return m_box;
}

void TestBoxWrites::init()
{
    QTest::failOnWarning(QRegularExpression(u"."_s));
    m_temp = std::make_unique<TempBox>();
    QVERIFY(reopen());
}

void TestBoxWrites::cleanup()
{
    // The fault hook is reset, so failures armed by a test that stopped early do not reach the
    // next test. The store is destroyed before the TempBox, so the box is closed before its files
    // go.
    boxio::failNextWritesForTesting(0);
    m_store.reset();
    m_temp.reset();
}

void TestBoxWrites::valuesReadBack_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    const QString bom(QChar(0xFEFF));
    QTest::newRow("ascii") << u"key"_s << u"80"_s << u"80"_s;
    QTest::newRow("empty") << u"key"_s << QString() << QString();
    QTest::newRow("unicode") << u"ключ"_s << u"Ünïcödé ✓ 😀 中文"_s << u"Ünïcödé ✓ 😀 中文"_s;
    QTest::newRow("json") << u"key"_s << u"{\"a\": [1, 2, \"\\u0000\"]}"_s
                          << u"{\"a\": [1, 2, \"\\u0000\"]}"_s;
    QTest::newRow("nul characters") << u"key"_s << QString(3, QChar(0)) << QString(3, QChar(0));
    // A leading U+FEFF is kept as an ordinary character in both key and value.
    QTest::newRow("leading byte order mark")
        << bom + u"key"_s << bom + u"text"_s << bom + u"text"_s;
    // A lone surrogate has no UTF-8 form: memory holds what the log will give back.
    QTest::newRow("lone surrogate")
        << u"key"_s << QString(QChar(0xD800)) + u'x' << QString(QChar(0xFFFD)) + u'x';
    QTest::newRow("1 MiB") << u"key"_s << QString(1 << 20, u'j') << QString(1 << 20, u'j');
}

void TestBoxWrites::valuesReadBack()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QVERIFY(m_box->put(key, value).ok());
    QCOMPARE(m_box->get(key), expected);
    QVERIFY(reopen());
    QCOMPARE(m_box->keys(), QStringList{key});
    QCOMPARE(m_box->get(key), expected);
    QVERIFY(m_box->contains(key));
    QVERIFY(!m_box->contains(u"other"_s));
    // An absent key reads as an empty string, like an empty value. Only `contains` tells the two
    // apart.
    QCOMPARE(m_box->get(u"other"_s), QString());
}

void TestBoxWrites::keysKeepFrameOrder()
{
    // The batch writes c, a and b. Putting `a` again moves it behind `b`, because the order
    // follows the frame that last wrote each key.
    QVERIFY(m_box->putAll({{u"c"_s, u"1"_s}, {u"a"_s, u"2"_s}, {u"b"_s, u"3"_s}}).ok());
    QVERIFY(m_box->put(u"a"_s, u"4"_s).ok());
    const Pairs expected = {{u"c"_s, u"1"_s}, {u"b"_s, u"3"_s}, {u"a"_s, u"4"_s}};
    QCOMPARE(TempBox::snapshot(*m_box), expected);
    QVERIFY(reopen());
    QCOMPARE(TempBox::snapshot(*m_box), expected);
}

void TestBoxWrites::keyLengthLimit_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("accepted");
    // The limit counts UTF-8 bytes. 85 euro signs at three bytes each make 255 and fit, while 86
    // make 258 and do not.
    QTest::newRow("255 ascii") << QString(255, u'k') << true;
    QTest::newRow("256 ascii") << QString(256, u'k') << false;
    QTest::newRow("255 bytes of euro signs") << QString(85, u'€') << true;
    QTest::newRow("258 bytes of euro signs") << QString(86, u'€') << false;
    QTest::newRow("empty") << QString() << true;
}

void TestBoxWrites::keyLengthLimit()
{
    QFETCH(QString, key);
    QFETCH(bool, accepted);
    QVERIFY(m_box->put(u"first"_s, u"1"_s).ok());
    const QByteArray before = m_temp->bytes();

    // In a batch, a key that does not fit stops the whole call before anything happens.
    const auto put = m_box->putAll({{u"second"_s, u"2"_s}, {key, u"value"_s}});
    QCOMPARE(put.ok(), accepted);
    if (!accepted) {
        QCOMPARE(put.error().kind, Error::Kind::InvalidArgument);
        QCOMPARE(m_temp->bytes(), before);
        QCOMPARE(m_box->keys(), QStringList{u"first"_s});
        return;
    }
    QVERIFY(reopen());
    QCOMPARE(m_box->get(key), u"value"_s);
}

void TestBoxWrites::removingAbsentKeyWritesNothing()
{
    QVERIFY(m_box->put(u"a"_s, u"1"_s).ok());
    const QByteArray before = m_temp->bytes();
    // Removing a key that is not there succeeds but appends no frame. So the frame count stays 1
    // and nothing becomes obsolete.
    QVERIFY(m_box->remove(u"never-written"_s).ok());
    QCOMPARE(m_temp->bytes(), before);
    QCOMPARE(m_box->stats().frames, 1);
    QCOMPARE(m_box->stats().obsolete, 0);
}

void TestBoxWrites::removalSurvivesReopen()
{
    QVERIFY(m_box->putAll({{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}}).ok());
    QVERIFY(m_box->remove(u"a"_s).ok());
    QVERIFY(!m_box->contains(u"a"_s));
    // The superseded value frame and the removal frame are both dead weight.
    QCOMPARE(m_box->stats().obsolete, 2);
    QVERIFY(reopen());
    QCOMPARE(TempBox::snapshot(*m_box), (Pairs{{u"b"_s, u"2"_s}}));
    // After reopening, the obsolete count is rebuilt from the log and comes out the same, 2.
    QCOMPARE(m_box->stats().obsolete, 2);
    QVERIFY(m_box->put(u"a"_s, u"3"_s).ok());
    QVERIFY(reopen());
    // A key put again after its removal is listed after `b`, since its newest frame is the last
    // one.
    QCOMPARE(TempBox::snapshot(*m_box), (Pairs{{u"b"_s, u"2"_s}, {u"a"_s, u"3"_s}}));
}

void TestBoxWrites::clearEmptiesFileAndMemory()
{
    QVERIFY(m_box->putAll({{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}}).ok());
    // Clear truncates the log to zero bytes and empties memory; the box still takes writes
    // afterwards.
    QVERIFY(m_box->clear().ok());
    QCOMPARE(m_temp->bytes().size(), 0);
    QVERIFY(m_box->keys().isEmpty());
    QCOMPARE(m_box->stats().frames, 0);
    QVERIFY(reopen());
    QVERIFY(m_box->keys().isEmpty());
    QVERIFY(m_box->put(u"c"_s, u"3"_s).ok());
    QVERIFY(reopen());
    QCOMPARE(TempBox::snapshot(*m_box), (Pairs{{u"c"_s, u"3"_s}}));
}

void TestBoxWrites::compactionThreshold_data()
{
    QTest::addColumn<int>("liveKeys");
    QTest::addColumn<int>("overwrites");
    QTest::addColumn<bool>("compacted");
    // One key written 61 times leaves 60 obsolete frames, 62 times leaves 61.
    QTest::newRow("1 key, 60 obsolete") << 1 << 60 << false;
    QTest::newRow("1 key, 61 obsolete") << 1 << 61 << true;
    // With 500 live keys, obsolete frames must also exceed 0.15 * 500 = 75.
    QTest::newRow("500 keys, 75 obsolete") << 500 << 75 << false;
    QTest::newRow("500 keys, 76 obsolete") << 500 << 76 << true;
}

void TestBoxWrites::compactionThreshold()
{
    QFETCH(int, liveKeys);
    QFETCH(int, overwrites);
    QFETCH(bool, compacted);
    Pairs pairs;
    for (int i = 0; i < liveKeys; ++i)
        pairs.append({u"key%1"_s.arg(i), u"value"_s});
    // One batch writes the live keys. Each overwrite of `key0` then leaves one more obsolete
    // frame, so `overwrites` equals the obsolete count.
    QVERIFY(m_box->putAll(pairs).ok());
    for (int i = 0; i < overwrites; ++i)
        QVERIFY(m_box->put(u"key0"_s, u"v%1"_s.arg(i)).ok());
    // `compacting()` is read right after the last write and before waiting, so it shows whether
    // that write started a compaction.
    QCOMPARE(m_box->compacting(), compacted);
    m_box->waitForCompaction();

    const qint64 framesInFile = TempBox::frameEnds(m_temp->bytes()).size();
    // After compaction the file holds one frame per live key; without it, it still has every
    // frame.
    QCOMPARE(framesInFile, compacted ? liveKeys : liveKeys + overwrites);
    QCOMPARE(m_box->stats().obsolete, compacted ? 0 : overwrites);
    QVERIFY(!QFile::exists(m_temp->copyPath()));
    QVERIFY(reopen());
    // The last overwrite wins either way: with 61 overwrites, `key0` reads "v60".
    QCOMPARE(m_box->get(u"key0"_s), u"v%1"_s.arg(overwrites - 1));
    QCOMPARE(m_box->keys().size(), liveKeys);
}

// With nothing live the ratio has no denominator: past 60 obsolete frames, compact anyway.
void TestBoxWrites::removingEverythingCompactsToEmptyLog()
{
    Pairs pairs;
    for (int i = 0; i < 31; ++i)
        pairs.append({u"key%1"_s.arg(i), u"value"_s});
    QVERIFY(m_box->putAll(pairs).ok());
    for (int i = 0; i < 30; ++i)
        QVERIFY(m_box->remove(u"key%1"_s.arg(i)).ok());
    // 31 puts and 30 removals make 61 frames. Each removal makes its key's value frame and itself
    // obsolete: 30 × 2 = 60.
    QCOMPARE(m_box->stats().obsolete, 60);
    QCOMPARE(TempBox::frameEnds(m_temp->bytes()).size(), 61);
    // The last removal brings the count to 62 obsolete frames with nothing live, which starts a
    // compaction down to an empty log.
    QVERIFY(m_box->remove(u"key30"_s).ok());
    m_box->waitForCompaction();
    QCOMPARE(m_temp->bytes().size(), 0);
    QCOMPARE(m_box->stats().frames, 0);
    QVERIFY(m_box->put(u"again"_s, u"1"_s).ok());
    QVERIFY(reopen());
    QCOMPARE(TempBox::snapshot(*m_box), (Pairs{{u"again"_s, u"1"_s}}));
}

// The compacted log is the live frames of the old one, byte for byte, in the old order.
void TestBoxWrites::compactionKeepsOrderAndBytes()
{
    for (int i = 0; i < 20; ++i)
        QVERIFY(m_box->put(u"k%1"_s.arg(i), u"value %1 ✓"_s.arg(i)).ok());
    for (int i = 0; i < 20; i += 3)
        QVERIFY(m_box->remove(u"k%1"_s.arg(i)).ok());
    for (int i = 0; i < 47; ++i)
        QVERIFY(m_box->put(u"k%1"_s.arg(i % 4 + 1), u"again %1"_s.arg(i)).ok());
    const Pairs before = TempBox::snapshot(*m_box);
    // The seven removals (keys 0, 3, …, 18) give 14 obsolete frames. Of the 47 overwrites, 35 hit
    // k1, k2 or k4 and each obsoletes a frame. k3 was removed, so its first put of 12 obsoletes
    // nothing and the other 11 do: 14 + 35 + 11 = 60.
    QCOMPARE(m_box->stats().obsolete, 60); // one write short of compaction

    QVERIFY(m_box->put(u"k2"_s, u"last"_s).ok());
    m_box->waitForCompaction();
    QCOMPARE(m_box->stats().obsolete, 0);
    Pairs expected = before;
    // `k2` leaves its old place and goes to the end, since its newest frame is last.
    expected.removeIf([](const auto &pair) { return pair.first == u"k2"_s; });
    expected.append({u"k2"_s, u"last"_s});
    QCOMPARE(TempBox::snapshot(*m_box), expected);

    QByteArray rebuilt;
    for (const auto &[key, value] : std::as_const(expected))
        rebuilt += TempBox::textFrame(key.toUtf8(), value.toUtf8());
    QCOMPARE(m_temp->bytes(), rebuilt);
    QVERIFY(reopen());
    QCOMPARE(TempBox::snapshot(*m_box), expected);
}

void TestBoxWrites::failedWriteKeepsNewValues_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("carriedByClose");
    QTest::addColumn<Pairs>("expected");
    const QString large(1 << 20, u'L');
    const QString largeBytes = QString(1 << 20, u'B') + u'é';
    // clang-format off
    QTest::newRow("new key")            << u"put new"_s     << false << Pairs{{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}, {u"c"_s, u"3"_s}};
    QTest::newRow("overwrite")          << u"put old"_s     << false << Pairs{{u"b"_s, u"2"_s}, {u"a"_s, u"changed"_s}};
    QTest::newRow("removal")            << u"remove"_s      << false << Pairs{{u"b"_s, u"2"_s}};
    // In the batch, `b` is written twice. The pending state lists `c` before `b`, because the
    // second write of `b` is its last.
    QTest::newRow("batch")              << u"batch"_s       << false << Pairs{{u"a"_s, u"1"_s}, {u"c"_s, u"y"_s}, {u"b"_s, u"z"_s}};
    QTest::newRow("large value")        << u"large"_s       << false << Pairs{{u"b"_s, u"2"_s}, {u"a"_s, large}};
    QTest::newRow("large bytes")        << u"large bytes"_s << false << Pairs{{u"b"_s, u"2"_s}, {u"a"_s, largeBytes}};
    QTest::newRow("two failures")       << u"twice"_s       << false << Pairs{{u"b"_s, u"2"_s}, {u"c"_s, u"3"_s}, {u"a"_s, u"4"_s}};
    // `c` stays only in memory after its failed put, and the following removal drops it again.
    // Nothing of `c` survives the reopen.
    QTest::newRow("removed before retry") << u"put, remove"_s << false << Pairs{{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}};
    // These rows make no later write. The reopen closes the box, and closing alone must write the
    // pending values.
    QTest::newRow("carried by closing") << u"put old"_s     << true  << Pairs{{u"b"_s, u"2"_s}, {u"a"_s, u"changed"_s}};
    QTest::newRow("removal carried by closing") << u"remove"_s << true << Pairs{{u"b"_s, u"2"_s}};
    // clang-format on
}

// A write whose disk write fails is cut off the file, but reads see its new values at once
// (and it is logged); the next write, or closing the box, puts them in the log.
void TestBoxWrites::failedWriteKeepsNewValues()
{
    QFETCH(QString, operation);
    QFETCH(bool, carriedByClose);
    QFETCH(Pairs, expected);
    QVERIFY(m_box->putAll({{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}}).ok());
    const QByteArray bytes = m_temp->bytes();
    const BoxStats stats = m_box->stats();

    const QRegularExpression warning(
        u"^Box test: cannot write .*; the values stay in memory until a write succeeds$"_s);
    // The lambda arms the fault hook for one write, declares the expected warning, and checks that
    // the write reports an Io error.
    auto failing = [&](auto &&write) {
        boxio::failNextWritesForTesting(1);
        QTest::ignoreMessage(QtWarningMsg, warning);
        const VoidResult failed = write();
        QVERIFY(!failed.ok());
        QCOMPARE(failed.error().kind, Error::Kind::Io);
    };
    if (operation == u"put new"_s) {
        failing([&] { return m_box->put(u"c"_s, u"3"_s); });
    } else if (operation == u"put old"_s) {
        failing([&] { return m_box->put(u"a"_s, u"changed"_s); });
    } else if (operation == u"remove"_s) {
        failing([&] { return m_box->remove(u"a"_s); });
    } else if (operation == u"batch"_s) {
        failing([&] {
            return m_box->putAll({{u"b"_s, u"x"_s}, {u"c"_s, u"y"_s}, {u"b"_s, u"z"_s}});
        });
    } else if (operation == u"large bytes"_s) {
        failing([&] { return m_box->putBytes(u"a"_s, QByteArray(1 << 20, 'B') + "é"); });
    } else if (operation == u"large"_s) {
        failing([&] { return m_box->put(u"a"_s, QString(1 << 20, u'L')); });
    } else if (operation == u"twice"_s) {
        failing([&] { return m_box->put(u"c"_s, u"3"_s); });
        failing([&] { return m_box->put(u"a"_s, u"4"_s); });
    } else if (operation == u"put, remove"_s) {
        failing([&] { return m_box->put(u"c"_s, u"3"_s); });
        QVERIFY(m_box->remove(u"c"_s).ok());
    }
    // A QVERIFY inside the lambda only returns from the lambda. The test checks
    // `currentTestFailed` to stop here instead of running on.
    if (QTest::currentTestFailed())
        return;
    // The failed frame was cut off: file bytes, frame count and good length all match the state
    // before.
    QCOMPARE(m_temp->bytes(), bytes);
    QCOMPARE(m_box->stats().frames, stats.frames);
    QCOMPARE(m_box->stats().goodLength, stats.goodLength);
    // Memory already holds the new values, so reads see them at once.
    QCOMPARE(TempBox::snapshot(*m_box), expected);
    for (const QString &key : {u"a"_s, u"b"_s, u"c"_s}) {
        const auto it = std::find_if(expected.cbegin(), expected.cend(),
                                     [&key](const auto &pair) { return pair.first == key; });
        QCOMPARE(m_box->contains(key), it != expected.cend());
        QCOMPARE(m_box->getBytes(key), it != expected.cend() ? it->second.toUtf8() : QByteArray());
    }

    if (!carriedByClose) {
        // The next successful write also writes the pending values. They stay ahead of `later` in
        // key order.
        QVERIFY(m_box->put(u"later"_s, u"5"_s).ok());
        expected.append({u"later"_s, u"5"_s});
        QCOMPARE(TempBox::snapshot(*m_box), expected);
    }
    QVERIFY(reopen());
    QCOMPARE(TempBox::snapshot(*m_box), expected);
}

// The data of a write is safe before compaction starts, so a failed compaction is only
// logged: the old log stays, the copy goes, and the next write tries again.
void TestBoxWrites::failedCompactionKeepsLog()
{
    for (int i = 0; i < 61; ++i)
        QVERIFY(m_box->put(u"k"_s, u"v%1"_s.arg(i)).ok());
    // The hook is armed so that the next put still succeeds and the compaction it starts fails, as
    // the checks below show.
    boxio::failNextWritesForTesting(1, 1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Compaction of box test failed: .*"_s));
    QVERIFY(m_box->put(u"k"_s, u"v61"_s).ok());
    m_box->waitForCompaction();
    // After the failed compaction the log still has all 62 frames, the copy file is removed, and
    // the newest value reads back.
    QCOMPARE(TempBox::frameEnds(m_temp->bytes()).size(), 62);
    QVERIFY(!QFile::exists(m_temp->copyPath()));
    QCOMPARE(m_box->get(u"k"_s), u"v61"_s);

    // The next write checks the threshold again, so this time the log compacts down to the single
    // live frame.
    QVERIFY(m_box->put(u"k"_s, u"v62"_s).ok());
    m_box->waitForCompaction();
    QCOMPARE(m_temp->bytes(), TempBox::textFrame("k", "v62"));
    QVERIFY(reopen());
    QCOMPARE(m_box->get(u"k"_s), u"v62"_s);
}

void TestBoxWrites::largeBytesReadBack_data()
{
    QTest::addColumn<QByteArray>("value");
    // Values from 64 KiB on are read back from the log, not kept in memory.
    QTest::newRow("just below 64 KiB") << QByteArray(64 * 1024 - 1, 'x');
    // The two small rows straddle the 64 KiB edge between values kept in memory and values read
    // back from the log.
    QTest::newRow("64 KiB") << QByteArray(64 * 1024, 'y');
    QByteArray mixed;
    // Pieces are appended until the text reaches 3 MiB, so the final size is just over it.
    for (int i = 0; mixed.size() < 3 * 1024 * 1024; ++i)
        mixed += "[{\"name\":\"Cœur ᴴᴰ " + QByteArray::number(i) + "\"}],";
    QTest::newRow("3 MiB, not ASCII") << mixed;
}

// Written without a copy into the encoding buffer, a large value still lies in the log as
// the format says, and reads back after writes, compaction and reopening.
void TestBoxWrites::largeBytesReadBack()
{
    QFETCH(QByteArray, value);
    QVERIFY(m_box->putBytes(u"a"_s, "1").ok());
    QVERIFY(m_box->putBytes(u"big"_s, value).ok());
    QVERIFY(m_box->put(u"b"_s, u"2"_s).ok());
    // The file must hold the large value framed exactly as textFrame frames a small one.
    QCOMPARE(m_temp->bytes(), TempBox::textFrame("a", "1") + TempBox::textFrame("big", value) +
                                  TempBox::textFrame("b", "2"));
    QCOMPARE(m_box->getBytes(u"big"_s), value);
    QCOMPARE(m_box->get(u"big"_s), QString::fromUtf8(value));
    // This reader is taken before compaction moves the frame. After the move and a reopen it still
    // reads the value from its own view of the log.
    const BoxValueReader early = m_box->bytesReader(u"big"_s);

    // Compaction moves the frame to the start of the log.
    for (int i = 0; i < 61; ++i)
        QVERIFY(m_box->put(u"a"_s, QString::number(i)).ok());
    // 61 overwrites of `a` make 61 obsolete frames, which starts a compaction.
    m_box->waitForCompaction();
    QCOMPARE(m_box->stats().obsolete, 0);
    QCOMPARE(m_box->getBytes(u"big"_s), value);
    QCOMPARE(m_box->bytesReader(u"big"_s).read(), value);

    QVERIFY(reopen());
    QCOMPARE(early.read(), value); // its own view of the log, from before compaction
    QCOMPARE(m_box->bytesReader(u"big"_s).read(), value);
    QCOMPARE(m_box->bytesReader(u"b"_s).read(), "2"_ba);
    // A reader for an absent key reads nothing.
    QCOMPARE(m_box->bytesReader(u"none"_s).read(), QByteArray());
    QCOMPARE(m_box->getBytes(u"big"_s), value);
    QCOMPARE(m_box->get(u"big"_s), QString::fromUtf8(value));
    // The last of the 61 overwrites was "60".
    QCOMPARE(m_box->get(u"a"_s), u"60"_s);
    QCOMPARE(m_box->getBytes(u"b"_s), "2"_ba);
}

// The log was cleared and written again under a reader: the checksum tells, and it reads
// nothing rather than someone else's bytes.
void TestBoxWrites::readerOfReplacedLogReadsEmpty()
{
    QVERIFY(m_box->putBytes(u"big"_s, QByteArray(100000, 'a')).ok());
    // The reader refers to offset 0 of the log. After the clear, a new frame of the same length
    // but a different key lies there, and the reader detects the change.
    const BoxValueReader reader = m_box->bytesReader(u"big"_s);
    QVERIFY(m_box->clear().ok());
    QVERIFY(m_box->putBytes(u"bog"_s, QByteArray(100000, 'a')).ok());
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"value at 0 not read: the log has changed"_s));
    QCOMPARE(reader.read(), QByteArray());
    QVERIFY(m_box->clear().ok());
    // After the second clear the log is empty, so the read fails outright and is logged as such.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"value at 0 not read: cannot read"_s));
    QCOMPARE(reader.read(), QByteArray());
}

QTEST_GUILESS_MAIN(TestBoxWrites)
void TestBoxWrites::writeOnAnotherThread_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("nothing") << u"nothing"_s;
    QTest::newRow("another write") << u"put"_s;
    QTest::newRow("removal of the key") << u"remove"_s;
    QTest::newRow("never run by a thread") << u"not run"_s;
    QTest::newRow("box closed") << u"close"_s;
}

// A large value written on another thread: the box reads the old value until the write is
// finished, any other change of the log waits for it and lands behind it, and closing the
// box finishes it.
void TestBoxWrites::writeOnAnotherThread()
{
    QFETCH(QString, meanwhile);
    const QByteArray value = QByteArray(200 * 1024, 'v') + "é";
    QVERIFY(m_box->putBytes(u"big"_s, "old").ok());
    // `startPutBytes` only prepares the write, and `run` does the disk write on whichever thread
    // calls it. Until `finishPutBytes` applies it, or a close finishes it, `get` still returns the
    // old value.
    const auto write = m_box->startPutBytes(u"big"_s, value);
    if (meanwhile != u"not run"_s)
        std::thread([write] { write->run(); }).join();
    // In every row the old value is still what reads back at this point.
    QCOMPARE(m_box->getBytes(u"big"_s), "old"_ba);

    // The log gets the old frame, then the new one, then anything done meanwhile behind it. In the
    // "not run" row, finishing does the disk write itself.
    QByteArray expected = TempBox::textFrame("big", "old") + TempBox::textFrame("big", value);
    QByteArray finalValue = value;
    if (meanwhile == u"put"_s) {
        QVERIFY(m_box->put(u"after"_s, u"1"_s).ok());
        expected += TempBox::textFrame("after", "1");
    } else if (meanwhile == u"remove"_s) {
        QVERIFY(m_box->remove(u"big"_s).ok());
        expected += TempBox::removalFrame("big");
        finalValue.clear();
    } else if (meanwhile == u"close"_s) {
        // Closing the store finishes the pending write, so this row never calls `finishPutBytes`.
        m_store->close(m_temp->name());
        QVERIFY(reopen());
    }
    if (meanwhile != u"close"_s)
        QVERIFY(m_box->finishPutBytes(write).ok());
    QCOMPARE(m_temp->bytes(), expected);
    QCOMPARE(m_box->getBytes(u"big"_s), finalValue);
    QVERIFY(reopen());
    QCOMPARE(m_box->getBytes(u"big"_s), finalValue);
}

void TestBoxWrites::failedWriteOnAnotherThreadLeavesNoTrace()
{
    const QByteArray value(200 * 1024, 'v');
    QVERIFY(m_box->putBytes(u"big"_s, "old").ok());
    const QByteArray bytes = m_temp->bytes();
    // The fault is armed before the write starts, so its disk write on the other thread fails.
    // Finishing reports an Io error, leaves the log as it was, and keeps the old value.
    boxio::failNextWritesForTesting(1);
    const auto write = m_box->startPutBytes(u"big"_s, value);
    std::thread([write] { write->run(); }).join();
    const auto finished = m_box->finishPutBytes(write);
    QVERIFY(!finished.ok());
    QCOMPARE(finished.error().kind, Error::Kind::Io);
    QCOMPARE(m_temp->bytes(), bytes);
    QCOMPARE(m_box->getBytes(u"big"_s), "old"_ba);

    // A second attempt with the hook spent succeeds and survives a reopen.
    const auto again = m_box->startPutBytes(u"big"_s, value);
    std::thread([again] { again->run(); }).join();
    QVERIFY(m_box->finishPutBytes(again).ok());
    QVERIFY(reopen());
    QCOMPARE(m_box->getBytes(u"big"_s), value);
}

// A write dropped before it is applied leaves the log and the value as they were, whether or
// not its disk write ran; once another change has applied it, or a small value was put at
// once, it is too late and the new value stands.
void TestBoxWrites::abandonedWrite_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("dropped");
    // `dropped` is what `abandonPutBytes` must return. In the "put" row the later put applies the
    // pending write first, so it is too late to drop. A 10-byte value is put at once by
    // `startPutBytes`.
    QTest::newRow("not run") << u"not run"_s << 200 * 1024 << true;
    QTest::newRow("run") << u"run"_s << 200 * 1024 << true;
    QTest::newRow("run, then a put") << u"put"_s << 200 * 1024 << false;
    QTest::newRow("small value") << u"not run"_s << 10 << false;
}

void TestBoxWrites::abandonedWrite()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, size);
    QFETCH(bool, dropped);
    const QByteArray value(size, 'v');
    QVERIFY(m_box->putBytes(u"big"_s, "old").ok());
    const QByteArray before = m_temp->bytes();
    const auto write = m_box->startPutBytes(u"big"_s, value);
    if (meanwhile != u"not run"_s)
        std::thread([write] { write->run(); }).join();
    if (meanwhile == u"put"_s)
        QVERIFY(m_box->put(u"after"_s, u"1"_s).ok());
    // When the write is dropped, the log keeps its earlier bytes, whether or not `run` already did
    // its disk write.
    QCOMPARE(m_box->abandonPutBytes(write), dropped);
    // A thread that gets to it late writes nothing.
    std::thread([write] { write->run(); }).join();
    QCOMPARE(m_box->getBytes(u"big"_s), dropped ? "old"_ba : value);
    if (dropped)
        QCOMPARE(m_temp->bytes(), before);
    QVERIFY(m_box->put(u"later"_s, u"2"_s).ok());
    QVERIFY(reopen());
    // After a further put and a reopen, the value is still the old one for dropped writes and the
    // new one otherwise.
    QCOMPARE(m_box->getBytes(u"big"_s), dropped ? "old"_ba : value);
    QCOMPARE(m_box->get(u"later"_s), u"2"_s);
}

#include "tst_box_writes.moc"
