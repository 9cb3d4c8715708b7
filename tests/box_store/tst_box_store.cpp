// Reading side of the box store: frame layout, checksums, opening, repair of damaged
// tails, refusal of unreadable frames, copy-file handling, locking and file names.

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "box_store/box.h"
#include "box_store/crc32.h"
#include "temp_box.h"

using namespace Qt::StringLiterals;

using Pairs = QList<QPair<QString, QString>>;

class TestBoxStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void frameLayout_data();
    void frameLayout();
    void crc32KnownValues_data();
    void crc32KnownValues();
    void crc32PathsAgree();
    void cutAtEveryByte();
    void flippedBitLosesFrameAndRest();
    void unreadableFrameFailsOpen_data();
    void unreadableFrameFailsOpen();
    void numberKeysAreKeptButHidden();
    void nullValueReadsAsEmpty();
    void leftoverCopyIsDeleted();
    void copyWithoutLogIsRestored();
    void sameNameGivesSameBox_data();
    void sameNameGivesSameBox();
    void secondStoreIsLocked();
    void otherProcessIsLocked();
    void fileStem_data();
    void fileStem();
    void fileStemsStaySafeAndDistinct();
};

namespace {

// The last four bytes are replaced by the little-endian CRC-32 of everything before them, so a
// hand-edited frame passes the checksum and only its contents are wrong. The frame must be at
// least four bytes long.
QByteArray withChecksum(QByteArray frame)
{
    auto p = reinterpret_cast<uchar *>(frame.data());
    // The checksum is written in place over the frame's own tail, so the frame keeps its length.
    qToLittleEndian<quint32>(boxcrc::crc32(p, std::size_t(frame.size() - 4)), p + frame.size() - 4);
    return frame;
}

// A log of four frames: a=1, b=22, remove a, c=333; and the state after each prefix.
QByteArray fourFrameLog()
{
    // The removal of `a` sits between the two other writes, so the states below show `a` first
    // present and then gone.
    return TempBox::textFrame("a", "1") + TempBox::textFrame("b", "22") +
           TempBox::removalFrame("a") + TempBox::textFrame("c", "333");
}

// Entry k is the state after the first k frames: entry 0 is the empty log and entry 4 the whole
// log. Pairs are in `keys()` order, which follows the frame that last wrote each key.
const QList<Pairs> kFourFrameStates = {
    {},
    {{u"a"_s, u"1"_s}},
    {{u"a"_s, u"1"_s}, {u"b"_s, u"22"_s}},
    {{u"b"_s, u"22"_s}},
    {{u"b"_s, u"22"_s}, {u"c"_s, u"333"_s}},
};

} // namespace

void TestBoxStore::init()
{
    // Any warning that a test has not declared with QTest::ignoreMessage fails it. So each
    // expected recovery or restore message must be declared before the call that prints it, and
    // any other warning stops the test.
    QTest::failOnWarning(QRegularExpression(u"."_s));
}

void TestBoxStore::frameLayout_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("removal");
    QTest::addColumn<QByteArray>("expected");

    // QByteArray::fromHex skips the spaces, which only group the bytes for reading. Each row's
    // bytes are what the box appends for that one write, trailing checksum included.
    QTest::newRow("text") << u"volume"_s << u"80"_s << false
                          << QByteArray::fromHex(
                                 "17000000 0106766f6c756d65 04 02000000 3830 1032d275");
    QTest::newRow("empty value") << u"a"_s << QString() << false
                                 << QByteArray::fromHex("10000000 010161 04 00000000 865a382b");
    QTest::newRow("utf-8") << u"é"_s << u"✓"_s << false
                           << QByteArray::fromHex("14000000 0102c3a9 04 03000000 e29c93 b65add6d");
    // This row's bytes are only the removal frame, because frameLayout cuts off what the preceding
    // put wrote.
    QTest::newRow("removal") << u"volume"_s << QString() << true
                             << QByteArray::fromHex("10000000 0106766f6c756d65 4a72efd0");
}

void TestBoxStore::frameLayout()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, removal);
    QFETCH(QByteArray, expected);

    TempBox temp;
    BoxStore store(temp.folder());
    Box *box = *store.open(temp.name());
    QVERIFY(box->put(key, value).ok());
    // For removal rows, `before` is the file length after the put, so `mid(before)` leaves only
    // the removal frame. For other rows it is 0 and the whole file is compared. Both sides go
    // through `toHex(' ')` so a mismatch prints readable byte groups.
    const qint64 before = removal ? temp.bytes().size() : 0;
    if (removal)
        QVERIFY(box->remove(key).ok());
    QCOMPARE(temp.bytes().mid(before).toHex(' '), expected.toHex(' '));
}

void TestBoxStore::crc32KnownValues_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint32>("crc");
    // Each row pairs an input with its known CRC-32. The 64 KiB row is long enough to run the
    // block path over many blocks.
    QTest::newRow("empty") << QByteArray() << 0u;
    QTest::newRow("check") << QByteArray("123456789") << 0xCBF43926u;
    QTest::newRow("fox") << QByteArray("The quick brown fox jumps over the lazy dog")
                         << 0x414FA339u;
    QTest::newRow("64 KiB of zeros") << QByteArray(65536, '\0') << 0xD7978EEBu;
}

void TestBoxStore::crc32KnownValues()
{
    QFETCH(QByteArray, data);
    QFETCH(quint32, crc);
    QCOMPARE(boxcrc::crc32(data), crc);
    // The portable entry takes the starting value explicitly. Seeding it with 0 must give the same
    // result as the one-shot call, so the one-shot call also starts from 0.
    QCOMPARE(boxcrc::crc32Portable(0, data.constData(), std::size_t(data.size())), crc);
}

// The folding path handles 16-byte blocks from 64 bytes on; every length and alignment
// around those edges must agree with the table path, also when continued in two parts.
void TestBoxStore::crc32PathsAgree()
{
    // The fill pattern changes from byte to byte, so a skipped, repeated or misplaced block
    // changes the checksum.
    QByteArray data(600, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 131 + 7) ^ (i >> 3));
    // Offsets 0 to 15 move the start through every position inside a 16-byte block. For each
    // offset, sizes run from 0 to the end of the buffer, covering every length under and over the
    // 64-byte edge.
    for (int offset = 0; offset < 16; ++offset) {
        for (int size = 0; size + offset <= data.size(); ++size) {
            const char *p = data.constData() + offset;
            const quint32 expected = boxcrc::crc32Portable(0, p, std::size_t(size));
            QCOMPARE(boxcrc::crc32(p, std::size_t(size)), expected);
            // The first part is a third of the range, despite the name `half`. For size 100 the
            // first call covers 33 bytes and crc32Update continues over the remaining 67. The
            // chained result must equal the checksum of the whole range.
            const int half = size / 3;
            QCOMPARE(boxcrc::crc32Update(boxcrc::crc32(p, std::size_t(half)), p + half,
                                         std::size_t(size - half)),
                     expected);
        }
    }
}

// A log cut anywhere opens with exactly the frames before the cut, is shortened to the
// end of the last of them, and takes further writes there.
void TestBoxStore::cutAtEveryByte()
{
    const QByteArray log = fourFrameLog();
    // A leading 0 is added, so `ends[k]` is the length of a log holding exactly k whole frames:
    // five entries for four frames.
    const QList<qint64> ends = QList<qint64>{0} + TempBox::frameEnds(log);
    QCOMPARE(ends.size(), 5);
    for (qint64 cut = 0; cut <= log.size(); ++cut) {
        TempBox temp;
        temp.setBytes(log);
        temp.truncateTo(cut);
        // upper_bound finds the first end past the cut, and one less is the number of whole frames
        // before it. A cut at `ends[2]` gives kept 2 and is clean. A cut one byte later still
        // gives kept 2 but leaves a partial frame.
        const auto kept =
            qsizetype(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin() - 1);
        // A cut exactly on a frame boundary is a valid shorter log. It must open without the
        // recovery warning, which init would otherwise turn into a failure.
        const bool damaged = cut != ends[kept];
        if (damaged)
            QTest::ignoreMessage(QtWarningMsg, "Recovering corrupted box.");
        {
            // The inner scope closes this store and its lock before the second store below opens
            // the same box; a second store would otherwise be refused as locked.
            BoxStore store(temp.folder());
            auto box = store.open(temp.name());
            QVERIFY2(box.ok(), qPrintable(u"cut %1"_s.arg(cut)));
            QCOMPARE(TempBox::snapshot(**box), kFourFrameStates[kept]);
            const BoxStats stats = (*box)->stats();
            QCOMPARE(stats.frames, kept);
            QCOMPARE(stats.goodLength, ends[kept]);
            // `fileLength` is the size found on disk before repair and `goodLength` the size kept;
            // the next check shows the file itself was cut to `goodLength`.
            QCOMPARE(stats.fileLength, cut);
            QCOMPARE(stats.damaged, damaged);
            QCOMPARE(temp.bytes(), log.left(ends[kept]));
            // A write after repair must land right after the last good frame. The reopen below
            // proves it, by reading the kept state followed by `z`.
            QVERIFY((*box)->put(u"z"_s, u"after"_s).ok());
        }
        BoxStore store(temp.folder());
        Pairs expected = kFourFrameStates[kept];
        expected.append({u"z"_s, u"after"_s});
        QCOMPARE(TempBox::snapshot(**store.open(temp.name())), expected);
    }
}

// One flipped bit anywhere in a frame fails its checksum: that frame and all after it go.
void TestBoxStore::flippedBitLosesFrameAndRest()
{
    const QByteArray log = fourFrameLog();
    const QList<qint64> ends = TempBox::frameEnds(log);
    for (qint64 offset = 0; offset < log.size(); ++offset) {
        // Both the lowest and the highest bit of every byte are flipped, so header, key, value and
        // checksum bytes each get damaged in turn.
        for (const uchar mask : {uchar(0x01), uchar(0x80)}) {
            TempBox temp;
            temp.setBytes(log);
            temp.flipByte(offset, mask);
            // Here `ends` has no leading 0, so upper_bound gives the index of the frame containing
            // `offset`. Offset 0 gives frame 0. Offset `ends[0]`, the first byte of the second
            // frame, gives 1. The state and file length kept are those before that frame.
            const auto frame =
                qsizetype(std::upper_bound(ends.begin(), ends.end(), offset) - ends.begin());
            // Every flip breaks a checksum, so every case is announced as a recovery.
            QTest::ignoreMessage(QtWarningMsg, "Recovering corrupted box.");
            BoxStore store(temp.folder());
            auto box = store.open(temp.name());
            QVERIFY(box.ok());
            QCOMPARE(TempBox::snapshot(**box), kFourFrameStates[frame]);
            QCOMPARE(temp.bytes(), log.left(frame == 0 ? 0 : ends[frame - 1]));
        }
    }
}

void TestBoxStore::unreadableFrameFailsOpen_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("problem");

    const QByteArray text = TempBox::textFrame("k", "v"); // key type at 4, value type at 7
    // Each edit copies the valid frame, changes one byte and then repairs the checksum. This way
    // the open reaches the content check instead of treating the frame as a torn tail.
    auto edit = [&](qsizetype at, char value) {
        QByteArray frame = text;
        frame[at] = value;
        return withChecksum(frame);
    };
    QTest::newRow("key type 2") << edit(4, 2) << u"unknown key type 2"_s;
    QTest::newRow("key type 255") << edit(4, char(0xFF)) << u"unknown key type 255"_s;
    QTest::newRow("key size past frame") << edit(5, 100) << u"key runs past the frame"_s;
    // These rows put invalid bytes straight into textFrame, whose checksum already covers them, so
    // no edit is needed.
    QTest::newRow("key not utf-8")
        << TempBox::textFrame("\xC3\x28", "v") << u"key is not valid UTF-8"_s;
    QTest::newRow("value surrogate")
        << TempBox::textFrame("k", "\xED\xA0\x80") << u"text is not valid UTF-8"_s;
    QTest::newRow("value overlong")
        << TempBox::textFrame("k", "\xC0\xAF") << u"text is not valid UTF-8"_s;
    QTest::newRow("value type number") << edit(7, 1) << u"unknown value type 1"_s;
    QTest::newRow("value type list") << edit(7, 6) << u"unknown value type 6"_s;
    QTest::newRow("null followed by data") << edit(7, 0) << u"null value followed by data"_s;
    QTest::newRow("text size too small") << edit(8, 0) << u"text size 0 does not match"_s;
    // Built from raw bytes; withChecksum overwrites the last four with the right checksum.
    QTest::newRow("no key") << withChecksum(QByteArray::fromHex("08000000 00000000"))
                            << u"no key"_s;
    QTest::newRow("number key cut short")
        << withChecksum(QByteArray::fromHex("0b000000 000102 00000000"))
        << u"number key runs past"_s;
}

// A frame whose checksum is good was written whole, so contents this program cannot read
// mean a foreign writer: refuse to open and touch nothing, not even the damaged tail.
void TestBoxStore::unreadableFrameFailsOpen()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, problem);

    TempBox temp;
    const QByteArray good = TempBox::textFrame("a", "1");
    // A good frame goes first, so the bad frame starts at offset `good.size()`, which the error
    // message must name. A valid frame after it and a torn tail show that nothing past the bad
    // frame is cut either.
    temp.setBytes(good + frame + TempBox::textFrame("b", "2"));
    temp.appendRaw(QByteArray("\x05\x00", 2)); // a torn tail, which must not be cut either
    const QByteArray log = temp.bytes();
    // A stale copy file shows that a refused open also leaves the copy alone.
    TempBox::writeFile(temp.copyPath(), "stale copy");

    BoxStore store(temp.folder());
    auto box = store.open(temp.name());
    QVERIFY(!box.ok());
    QCOMPARE(box.error().kind, Error::Kind::Corrupt);
    QVERIFY2(box.error().message.contains(u"offset %1"_s.arg(good.size())),
             qPrintable(box.error().message));
    QVERIFY2(box.error().message.contains(problem), qPrintable(box.error().message));
    // The log must be unchanged byte for byte, and the failed box must not be registered in the
    // store.
    QCOMPARE(temp.bytes(), log);
    QVERIFY(store.find(temp.name()) == nullptr);

    // The lock went with the failed open.
    temp.setBytes(good);
    // The same store opens the repaired log. That could not happen if the failed open had kept its
    // lock on the box.
    QVERIFY(store.open(temp.name()).ok());
}

void TestBoxStore::numberKeysAreKeptButHidden()
{
    TempBox temp;
    // The frames are text `a`, number 7, number 9, text `b`, removal of 9, and number 7 again.
    // That leaves `a`, `b` and 7 live. The first 7, the 9 and its removal are obsolete: six
    // frames, three of each.
    temp.setBytes(TempBox::textFrame("a", "1") + TempBox::numberFrame(7, "seven") +
                  TempBox::numberFrame(9, "nine") + TempBox::textFrame("b", "2") +
                  TempBox::numberRemovalFrame(9) + TempBox::numberFrame(7, "again"));
    BoxStore store(temp.folder());
    auto box = store.open(temp.name());
    QVERIFY(box.ok());
    // Only text keys are listed; a number key cannot be reached by its decimal spelling either.
    QCOMPARE(TempBox::snapshot(**box), (Pairs{{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}}));
    QVERIFY(!(*box)->contains(u"7"_s));
    const BoxStats stats = (*box)->stats();
    QCOMPARE(stats.frames, 6);
    QCOMPARE(stats.live, 3);
    QCOMPARE(stats.obsolete, 3);

    // Compaction carries the number key over byte for byte, in frame order.
    // Number keys count as live and obsolete like any other: 3 + 58 obsolete frames compact.
    int i = 0;
    // Put number i (counting from 0) adds the live key `x` and leaves 3 + i obsolete frames. At i
    // = 57 there are 60, which does not pass the threshold. At i = 58 there are 61, which exceeds
    // 60 and is far above 0.15 × 4 live keys.
    for (; i < 100; ++i) {
        QVERIFY((*box)->put(u"x"_s, QString::number(i)).ok());
        if ((*box)->compacting())
            break;
    }
    QCOMPARE(i, 58);
    (*box)->waitForCompaction();
    QCOMPARE((*box)->stats().obsolete, 0);
    // The compacted log keeps the live frames in their last-written order: `a`, `b`, number 7
    // "again", then `x` with the value of put 58.
    QCOMPARE(temp.bytes(), TempBox::textFrame("a", "1") + TempBox::textFrame("b", "2") +
                               TempBox::numberFrame(7, "again") + TempBox::textFrame("x", "58"));
}

void TestBoxStore::nullValueReadsAsEmpty()
{
    TempBox temp;
    // The null frame keeps the key present but without text; the earlier text frame it replaces
    // becomes obsolete.
    temp.setBytes(TempBox::textFrame("n", "before") + TempBox::nullFrame("n"));
    BoxStore store(temp.folder());
    Box *box = *store.open(temp.name());
    QVERIFY(box->contains(u"n"_s));
    QCOMPARE(box->get(u"n"_s), QString());
    QCOMPARE(box->keys(), QStringList{u"n"_s});
    QCOMPARE(box->stats().obsolete, 1);
}

void TestBoxStore::leftoverCopyIsDeleted()
{
    TempBox temp;
    const QByteArray log = TempBox::textFrame("a", "1");
    temp.setBytes(log);
    // A copy next to a log is discarded unread: the log keeps its value and its bytes, and the
    // copy file is removed.
    TempBox::writeFile(temp.copyPath(), TempBox::textFrame("a", "half-written copy"));
    BoxStore store(temp.folder());
    Box *box = *store.open(temp.name());
    QCOMPARE(box->get(u"a"_s), u"1"_s);
    QVERIFY(!QFile::exists(temp.copyPath()));
    QCOMPARE(temp.bytes(), log);
}

// A copy without a log can only be a finished compaction whose log vanished: it is the box.
void TestBoxStore::copyWithoutLogIsRestored()
{
    TempBox temp;
    const QByteArray copy = TempBox::textFrame("a", "1") + TempBox::textFrame("b", "2");
    // Only the copy exists, with no log. The open announces the restore, and afterwards the log
    // holds exactly the copy's bytes and the copy file is gone.
    TempBox::writeFile(temp.copyPath(), copy);
    QTest::ignoreMessage(QtWarningMsg, "Restoring compacted file.");
    BoxStore store(temp.folder());
    Box *box = *store.open(temp.name());
    QCOMPARE(TempBox::snapshot(*box), (Pairs{{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}}));
    QVERIFY(!QFile::exists(temp.copyPath()));
    QCOMPARE(temp.bytes(), copy);
}

void TestBoxStore::sameNameGivesSameBox_data()
{
    QTest::addColumn<QString>("other");
    QTest::newRow("same") << u"hive-box"_s;
    QTest::newRow("upper") << u"HIVE-BOX"_s;
    QTest::newRow("mixed") << u"Hive-Box"_s;
}

void TestBoxStore::sameNameGivesSameBox()
{
    QFETCH(QString, other);
    TempBox temp(u"hive-box"_s);
    BoxStore store(temp.folder());
    auto first = store.open(u"hive-box"_s);
    auto second = store.open(other);
    QVERIFY(first.ok() && second.ok());
    // These compare Box pointers, so the names differing only in case must reach the very same
    // object. `name()` keeps the spelling of the first open.
    QCOMPARE(*second, *first);
    QCOMPARE(store.find(other), *first);
    QCOMPARE((*first)->name(), u"hive-box"_s);
    // Closing by another spelling of the name closes the same box.
    store.close(other);
    QVERIFY(store.find(u"hive-box"_s) == nullptr);
}

// Locking comes before any file handling: the holder's leftover copy stays untouched.
void TestBoxStore::secondStoreIsLocked()
{
    TempBox temp;
    BoxStore holder(temp.folder());
    QVERIFY((*holder.open(temp.name()))->put(u"a"_s, u"1"_s).ok());
    const QByteArray log = temp.bytes();
    TempBox::writeFile(temp.copyPath(), "copy in progress");

    BoxStore other(temp.folder());
    // The second store in this process is refused even under an upper-cased name, so the lock goes
    // by the case-folded name. The leftover copy and the log stay untouched because the lock is
    // checked first.
    auto box = other.open(temp.name().toUpper());
    QVERIFY(!box.ok());
    QCOMPARE(box.error().kind, Error::Kind::Locked);
    QVERIFY(QFile::exists(temp.copyPath()));
    QCOMPARE(temp.bytes(), log);

    holder.close(temp.name());
    // Once the holder closes, the other store opens the box and clears the leftover copy, as in
    // leftoverCopyIsDeleted.
    QVERIFY(other.open(temp.name()).ok());
    QVERIFY(!QFile::exists(temp.copyPath()));
}

void TestBoxStore::otherProcessIsLocked()
{
    TempBox temp;
    QProcess holder;
    // The helper holds the box in its own process and prints "ready" once the box is open. The
    // test waits for that line before it touches anything.
    holder.start(QStringLiteral(BOX_CRASH_WRITER), {u"hold"_s, temp.folder(), temp.name()});
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("ready"));
    const QByteArray log = temp.bytes();
    TempBox::writeFile(temp.copyPath(), "copy in progress");

    {
        // This store lives in an inner scope, so it is gone before the helper is told to finish.
        BoxStore store(temp.folder());
        auto box = store.open(temp.name());
        QVERIFY(!box.ok());
        QCOMPARE(box.error().kind, Error::Kind::Locked);
        QVERIFY2(box.error().message.contains(u"open elsewhere"_s),
                 qPrintable(box.error().message));
        QVERIFY(QFile::exists(temp.copyPath()));
        QCOMPARE(temp.bytes(), log);
    }
    // The hold ends when the helper's standard input is closed; the test then expects exit code 0
    // and a normal open.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.exitCode(), 0);
    BoxStore store(temp.folder());
    QVERIFY(store.open(temp.name()).ok());
}

void TestBoxStore::fileStem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stem");
    // Lower-case ASCII letters, digits, '-' and '_' pass through, and upper case is lower-cased.
    // Every other UTF-8 byte becomes '%' plus two upper-case hex digits, including dots, '%'
    // itself and NUL. So "Café" becomes "caf%C3%A9", and "É" is lower-cased before encoding.
    QTest::newRow("plain") << u"hive-vantri-box"_s << u"hive-vantri-box"_s;
    QTest::newRow("data box") << u"vantri-42"_s << u"vantri-42"_s;
    QTest::newRow("underscore") << u"a_b"_s << u"a_b"_s;
    QTest::newRow("upper case") << u"Vantri-ABC"_s << u"vantri-abc"_s;
    QTest::newRow("slash") << u"a/b"_s << u"a%2Fb"_s;
    QTest::newRow("backslash") << u"a\\b"_s << u"a%5Cb"_s;
    QTest::newRow("dot dot") << u".."_s << u"%2E%2E"_s;
    // Slashes and dots are escaped, so a name containing "../" still yields a single file name
    // inside the folder.
    QTest::newRow("escape") << u"vantri-../../etc/passwd"_s
                            << u"vantri-%2E%2E%2F%2E%2E%2Fetc%2Fpasswd"_s;
    QTest::newRow("nul") << QString::fromUtf8("a\0b", 3) << u"a%00b"_s;
    QTest::newRow("control and space") << u"a b\n"_s << u"a%20b%0A"_s;
    QTest::newRow("percent") << u"100%"_s << u"100%25"_s;
    QTest::newRow("unicode") << u"Café"_s << u"caf%C3%A9"_s;
    QTest::newRow("unicode upper") << u"É"_s << u"%C3%A9"_s;
}

void TestBoxStore::fileStem()
{
    QFETCH(QString, name);
    QFETCH(QString, stem);
    QCOMPARE(BoxStore::fileStem(name), stem);
}

// Names that differ (after lower-casing) never share a stem, and every stem is a short,
// plain file name; long ones end in a hash of the whole name.
void TestBoxStore::fileStemsStaySafeAndDistinct()
{
    const QString longName = QString(300, u'x');
    const QString longUnicode = QString(150, u'é');
    // Pairs here would collide if escaping or cutting slipped. "a/b" and "a%2fb" differ only
    // because '%' is escaped, and "." and "%2E" likewise. The long names share long prefixes, so
    // only the hash can tell them apart.
    const QStringList names = {u"a/b"_s,
                               u"a%2fb"_s,
                               u"a%252fb"_s,
                               u"a_2fb"_s,
                               u"."_s,
                               u"%2E"_s,
                               u"x"_s,
                               longName,
                               longName.left(299) + u'y',
                               longName.left(200),
                               longName.left(168) + u"~aa"_s,
                               longUnicode,
                               longUnicode.left(149) + u'e',
                               u'a' + longUnicode,
                               u"ab"_s + longUnicode}; // every place of the cut
    // Whole escapes only, also where a long stem was cut for its hash.
    const QRegularExpression safe(u"^([a-z0-9_-]|%[0-9A-F]{2})+(~[0-9a-f]{32})?$"_s);
    QSet<QString> stems;
    for (const QString &name : names) {
        const QString stem = BoxStore::fileStem(name);
        // Every stem must match the pattern and stay at or under 200 characters.
        QVERIFY2(safe.match(stem).hasMatch() && stem.size() <= 200, qPrintable(stem));
        stems.insert(stem);
    }
    // The set must be as large as the list, so no two names share a stem.
    QCOMPARE(stems.size(), names.size());
    // The long name and its upper-case form give the same stem, so the hash also covers the
    // case-folded name.
    QCOMPARE(BoxStore::fileStem(longName.toUpper()), BoxStore::fileStem(longName));
    QVERIFY(BoxStore::fileStem(longName).contains(u'~'));
}

QTEST_GUILESS_MAIN(TestBoxStore)
#include "tst_box_store.moc"
