// vantri-boxtool as scripts see it: output lines and exit codes of the built program.

#include <QDir>
#include <QProcess>
#include <QTest>

#include "box_store/box.h"
#include "temp_box.h"

using namespace Qt::StringLiterals;

namespace {

// Outcome of one run of the program. The default exitCode of -1, with empty output, is what
// boxtool() returns for a run that timed out or crashed, so no expectation of 0, 1 or 2 can match
// it.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the built program at the path given by VANTRI_BOXTOOL with args as its whole argument list,
// then collects the exit code and both output streams once the process has finished.
Run boxtool(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(VANTRI_BOXTOOL), args);
    // Waits at most 30000 ms. A crash counts as an abnormal exit, and then the exit code means
    // nothing, so both a crash and a timeout yield a default Run.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Seven frames: an overwrite, a removal, a number key, a null value and text to escape.
QByteArray sampleLog()
{
    // Of the seven frames, four keys stay live: title, 7, empty and the second volume. The other
    // three frames are obsolete: the first volume, the text under "gone" and its removal. That
    // gives the 7 / 4 / 3 that the verify row expects.
    return TempBox::textFrame("volume", "80") + TempBox::textFrame("title", "Ünï \"q\"\n\t\\\x01") +
           TempBox::numberFrame(7, "seven") + TempBox::nullFrame("empty") +
           TempBox::textFrame("gone", "x") + TempBox::removalFrame("gone") +
           TempBox::textFrame("volume", "90");
}

} // namespace

class TestBoxtool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commands_data();
    void commands();
    void editsGoThroughTheStore();
    void readOnlyCommandsLeaveDamagedBoxAlone();
    void unreadableBoxExitsTwo_data();
    void unreadableBoxExitsTwo();
    void lockedBoxCanBeReadNotEdited();
};

void TestBoxtool::commands_data()
{
    QTest::addColumn<QStringList>("args"); // "FILE" stands for the sample box
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("dump")
        << QStringList{u"dump"_s, u"FILE"_s}
        << QByteArray("{\"key\": \"title\", \"value\": \"Ünï \\\"q\\\"\\n\\t\\\\\\u0001\"}\n"
                      "{\"key\": 7, \"value\": \"seven\"}\n"
                      "{\"key\": \"empty\", \"value\": null}\n"
                      "{\"key\": \"volume\", \"value\": \"90\"}\n")
        << 0;
    // good_length equals file_length (152) when nothing trails the last whole frame, so damaged is
    // false and the exit code is 0.
    QTest::newRow("verify")
        << QStringList{u"verify"_s, u"FILE"_s}
        << QByteArray("{\"frames\": 7, \"live\": 4, \"obsolete\": 3, \"good_length\": 152, "
                      "\"file_length\": 152, \"damaged\": false}\n")
        << 0;
    QTest::newRow("get") << QStringList{u"get"_s, u"FILE"_s, u"volume"_s} << QByteArray("90\n")
                         << 0;
    // A null value prints an empty line and exits 0. An absent key prints nothing and exits 1, so
    // scripts can tell the two apart.
    QTest::newRow("get null") << QStringList{u"get"_s, u"FILE"_s, u"empty"_s} << QByteArray("\n")
                              << 0;
    QTest::newRow("get absent") << QStringList{u"get"_s, u"FILE"_s, u"gone"_s} << QByteArray() << 1;
    // Exit code 2 covers bad usage and boxes that cannot be opened. For these, commands() also
    // requires exactly one line on stderr.
    QTest::newRow("no command") << QStringList{} << QByteArray() << 2;
    QTest::newRow("unknown command") << QStringList{u"show"_s, u"FILE"_s} << QByteArray() << 2;
    QTest::newRow("get without key") << QStringList{u"get"_s, u"FILE"_s} << QByteArray() << 2;
    QTest::newRow("put without value")
        << QStringList{u"put"_s, u"FILE"_s, u"k"_s} << QByteArray() << 2;
    // The ".box" argument is rewritten to a path inside the fresh temp folder, where no such file
    // exists.
    QTest::newRow("dump missing file")
        << QStringList{u"dump"_s, u"missing.box"_s} << QByteArray() << 2;
    QTest::newRow("get from a foreign file name")
        << QStringList{u"get"_s, u"Not.A.Box.box"_s, u"k"_s} << QByteArray() << 2;
}

void TestBoxtool::commands()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QFETCH(int, exitCode);

    // Each row gets its own temp box holding the sample bytes, so no row sees another row's
    // changes.
    TempBox temp(u"sample"_s);
    temp.setBytes(sampleLog());
    // Pins the sample length that the verify row's good_length and file_length of 152 rely on.
    QCOMPARE(sampleLog().size(), 152);
    // "FILE" becomes the sample's log path. Any other name ending in ".box" becomes a path in the
    // same folder, so rows naming other files still point beside the sample.
    for (QString &arg : args) {
        if (arg == u"FILE"_s || arg.endsWith(u".box"_s))
            arg = arg == u"FILE"_s ? temp.logPath() : QDir(temp.folder()).filePath(arg);
    }
    const Run run = boxtool(args);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, out);
    if (exitCode == 2)
        QCOMPARE(run.err.count('\n'), 1);
    // No command in this table may change the log, whether it succeeded or failed.
    QCOMPARE(temp.bytes(), sampleLog());
}

void TestBoxtool::editsGoThroughTheStore()
{
    TempBox temp(u"Edit Me"_s); // stored as "edit%20me.box"
    QVERIFY(temp.logPath().endsWith(u"edit%20me.box"_s));
    // The non-ASCII value goes in as an argument and must come back byte for byte on stdout from
    // get.
    QCOMPARE(boxtool({u"put"_s, temp.logPath(), u"k"_s, u"välue"_s}).exitCode, 0);
    QCOMPARE(boxtool({u"put"_s, temp.logPath(), u"other"_s, u"1"_s}).exitCode, 0);
    QCOMPARE(boxtool({u"get"_s, temp.logPath(), u"k"_s}).out, QByteArray("välue\n"));
    QCOMPARE(boxtool({u"del"_s, temp.logPath(), u"k"_s}).exitCode, 0);
    // Deleting a key that is already absent still exits 0, unlike get on an absent key, which
    // exits 1.
    QCOMPARE(boxtool({u"del"_s, temp.logPath(), u"k"_s}).exitCode, 0);
    QCOMPARE(boxtool({u"get"_s, temp.logPath(), u"k"_s}).exitCode, 1);

    // Reopening the box through BoxStore under its display name checks that the program wrote
    // through the store's own format: only "other" is left.
    BoxStore store(temp.folder());
    auto box = store.open(u"edit me"_s);
    QVERIFY(box.ok());
    QCOMPARE(TempBox::snapshot(**box), (QList<QPair<QString, QString>>{{u"other"_s, u"1"_s}}));
}

// dump and verify report a torn tail without cutting it, and take no lock; get repairs.
void TestBoxtool::readOnlyCommandsLeaveDamagedBoxAlone()
{
    TempBox temp(u"sample"_s);
    temp.setBytes(sampleLog());
    // Appends the first 9 bytes of a frame as a torn tail, which makes the file 152 + 9 = 161
    // bytes.
    temp.appendRaw(TempBox::textFrame("torn", "frame").left(9));
    const QByteArray log = temp.bytes();

    const Run dump = boxtool({u"dump"_s, temp.logPath()});
    QCOMPARE(dump.exitCode, 0);
    QCOMPARE(dump.out.count('\n'), 4);
    const Run verify = boxtool({u"verify"_s, temp.logPath()});
    // A damaged box makes verify exit with 1, not 2, while its counts still describe the 152 good
    // bytes.
    QCOMPARE(verify.exitCode, 1);
    QCOMPARE(verify.out,
             QByteArray("{\"frames\": 7, \"live\": 4, \"obsolete\": 3, \"good_length\": 152, "
                        "\"file_length\": 161, \"damaged\": true}\n"));
    QCOMPARE(temp.bytes(), log);
    QVERIFY(!QFile::exists(temp.path(u".lock"_s)));

    // get opens the box for real. It cuts the tail back to 152 bytes and notes the recovery on
    // stderr, after which verify exits 0 again.
    const Run get = boxtool({u"get"_s, temp.logPath(), u"volume"_s});
    QCOMPARE(get.exitCode, 0);
    QVERIFY(get.err.contains("Recovering corrupted box."));
    QCOMPARE(temp.bytes(), sampleLog());
    QCOMPARE(boxtool({u"verify"_s, temp.logPath()}).exitCode, 0);
}

void TestBoxtool::unreadableBoxExitsTwo_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("dump") << QStringList{u"dump"_s};
    QTest::newRow("verify") << QStringList{u"verify"_s};
    QTest::newRow("get") << QStringList{u"get"_s, u"volume"_s};
    QTest::newRow("put") << QStringList{u"put"_s, u"volume"_s, u"1"_s};
}

void TestBoxtool::unreadableBoxExitsTwo()
{
    QFETCH(QStringList, args);
    TempBox temp(u"sample"_s);
    temp.setBytes(sampleLog());
    // The second frame starts at offset 23, which is the length of the first frame; the error text
    // below names that offset.
    temp.setByte(23 + 4, 9); // key type of the second frame
    // The checksum is recomputed so that the frame fails only on its key type, which is what the
    // expected message names.
    temp.rewriteChecksum(23);
    const QByteArray log = temp.bytes();

    // The log path goes right after the command name, for example "put PATH volume 1".
    args.insert(1, temp.logPath());
    const Run run = boxtool(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("unreadable frame at offset 23: unknown key type 9"),
             run.err.constData());
    QCOMPARE(run.err.count('\n'), 1);
    // Even put leaves the bytes untouched when an earlier frame cannot be read.
    QCOMPARE(temp.bytes(), log);
}

void TestBoxtool::lockedBoxCanBeReadNotEdited()
{
    TempBox temp(u"sample"_s);
    temp.setBytes(sampleLog());
    BoxStore store(temp.folder());
    // The store stays alive for the rest of the test. While it does, put fails with "open
    // elsewhere" and exit 2, but dump still reads the four live keys.
    QVERIFY(store.open(temp.name()).ok());

    QCOMPARE(boxtool({u"dump"_s, temp.logPath()}).out.count('\n'), 4);
    const Run put = boxtool({u"put"_s, temp.logPath(), u"k"_s, u"v"_s});
    QCOMPARE(put.exitCode, 2);
    QVERIFY2(put.err.contains("open elsewhere"), put.err.constData());
    QCOMPARE(temp.bytes(), sampleLog());
}

QTEST_GUILESS_MAIN(TestBoxtool)
#include "tst_boxtool.moc"
