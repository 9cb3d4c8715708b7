// The XMLTV reader (times, plain and gzip in any pieces, damage), the matching of a
// playlist's channels, the yesterday cut and tvg-shift, and the stored guide file.

#include <limits>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "catalogue/xmltv/guide_builder.h"
#include "catalogue/xmltv/guide_file.h"
#include "catalogue/xmltv/xmltv_reader.h"
#include "gzip_bytes.h"

using namespace Qt::StringLiterals;

namespace {

// Records every channel and programme the reader reports as one line of text, in the order
// reported, so a test can compare the whole sequence at once. A channel line joins its display
// names with '|'. A programme line gives start and stop in seconds, then title and description.
struct Collected : XmltvSink
{
    QStringList lines;
    void channel(const XmltvChannel &channel) override
    {
        lines << u"channel %1: %2"_s.arg(channel.id, channel.displayNames.join(u'|'));
    }
    void programme(const XmltvProgramme &programme) override
    {
        lines << u"programme %1 %2-%3: %4 / %5"_s.arg(programme.channel)
                     .arg(programme.start)
                     .arg(programme.stop)
                     .arg(programme.title, programme.desc);
    }
};

// Marks a row of times_data whose text must not parse, so that parseXmltvTime is expected to
// return nothing. The minimum qint64 can never be a real expected time there.
constexpr qint64 kNotATime = std::numeric_limits<qint64>::min();
// Marks a row of cutAndShift_data whose programme must not survive the cut. It shares its value
// with kNotATime, but the two sentinels are read in different tables.
constexpr qint64 kDropped = std::numeric_limits<qint64>::min();

// Builds seconds since the epoch for a wall time read as UTC. For example, utc(2026, 12, 16, 17,
// 30) is the instant that kSample's first programme must start at.
qint64 utc(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC)
        .toSecsSinceEpoch();
}

// Wraps a body of channels and programmes in an XML declaration and a <tv> root, so each test
// writes only the elements it cares about.
QByteArray document(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"t\">\n" + body +
           "</tv>\n";
}

// Writes one display-name per given name, in the given order. The icon element never shows in the
// collected lines, so it checks that the reader passes over elements it does not report.
QByteArray channelXml(const QByteArray &id, const QList<QByteArray> &names)
{
    QByteArray xml = "<channel id=\"" + id + "\">";
    for (const QByteArray &name : names)
        xml += "<display-name lang=\"en\">" + name + "</display-name>";
    return xml + "<icon src=\"http://x/y.png\"/></channel>\n";
}

// Times in seconds since the epoch, written as UTC.
QByteArray programmeXml(const QByteArray &channel, qint64 start, qint64 stop,
                        const QByteArray &title, const QByteArray &desc = {})
{
    // Formats in the XMLTV manner with an explicit zero offset. For example, 0 gives
    // "19700101000000 +0000", which is why entitiesStayInside expects "0-60".
    const auto stamp = [](qint64 seconds) {
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
                   .toString(u"yyyyMMddHHmmss"_s)
                   .toLatin1() +
               " +0000";
    };
    // The category element is always appended and never appears in a collected line. The
    // description is written only when one is given.
    QByteArray xml = "<programme start=\"" + stamp(start) + "\" stop=\"" + stamp(stop) +
                     "\" channel=\"" + channel + "\"><title lang=\"en\">" + title + "</title>";
    if (!desc.isEmpty())
        xml += "<desc lang=\"en\">" + desc + "</desc>";
    return xml + "<category>Misc</category></programme>\n";
}

// The first programme carries a +0100 offset, so 18:30 there is 17:30 UTC. It has two titles and
// escaped entities. The second programme has no seconds and no offset in its start and no offset
// in its stop, so both read as UTC. Its title holds a two-byte UTF-8 letter.
const QByteArray kSample = document(
    channelXml("one.tv", {"One", "One HD"}) +
    "<programme start=\"20261216183000 +0100\" stop=\"20261216190000 +0100\" channel=\"one.tv\">"
    "<title lang=\"en\">News &amp; Weather</title><title lang=\"de\">Nachrichten</title>"
    "<desc>Headlines &lt;live&gt;</desc></programme>\n"
    "<programme start=\"202612161900\" stop=\"20261216193000\" channel=\"one.tv\">"
    "<title>Caf\xc3\xa9</title></programme>\n");

// Only the first title of a programme is reported, and entities come back decoded. A programme
// without a description still ends in "/ ".
const QStringList kSampleLines = {
    u"channel one.tv: One|One HD"_s,
    u"programme one.tv %1-%2: News & Weather / Headlines <live>"_s.arg(utc(2026, 12, 16, 17, 30))
        .arg(utc(2026, 12, 16, 18, 0)),
    u"programme one.tv %1-%2: Café / "_s.arg(utc(2026, 12, 16, 19, 0))
        .arg(utc(2026, 12, 16, 19, 30)),
};

// Feeds the bytes in slices of piece bytes: 10 bytes with piece 3 go in as 3, 3, 3 and 1. It stops
// feeding once feed returns false, but always calls finish. It returns whatever lines came
// through, even from a broken document. piece must be positive whenever bytes is non-empty, or the
// loop never advances.
QStringList readAll(const QByteArray &bytes, qsizetype piece, bool *whole = nullptr,
                    QString *error = nullptr)
{
    Collected sink;
    XmltvReader reader(sink);
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        if (!reader.feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at))))
            break;
    }
    const bool ok = reader.finish();
    if (whole)
        *whole = ok;
    if (error)
        *error = reader.error();
    return sink.lines;
}

// "title@start" for each stored programme of a channel.
QStringList storedTitles(const GuideFile &guide, const QByteArray &channelId)
{
    // Walks the indexes first through first + count - 1 of the channel's range. An id with no
    // stored programmes yields an empty list, as fileRoundTrip expects for "ch-3" and "ch".
    QStringList titles;
    const GuideFile::Range range = guide.find(channelId);
    for (quint32 i = range.first; i < range.first + range.count; ++i) {
        const GuideFile::Programme programme = guide.programme(i);
        titles << QString::fromUtf8(programme.title) + u'@' + QString::number(programme.start);
    }
    return titles;
}

// Fields go in the order id, tvgId, name, shift in seconds, and the shift defaults to none.
GuideTarget target(const QString &id, const QString &tvgId, const QString &name, qint64 shift = 0)
{
    return GuideTarget{id, tvgId, name, shift};
}

} // namespace

class TestXmltv : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void times_data();
    void times();
    void readsInPieces_data();
    void readsInPieces();
    void damage_data();
    void damage();
    void piecesDoNotMatter_data();
    void piecesDoNotMatter();
    void entitiesStayInside();
    void matching_data();
    void matching();
    void cutAndShift_data();
    void cutAndShift();
    void laterGuidesFillOnlyWhatIsMissing();
    void fileRoundTrip();
    void fileDamage();
    void channelsFromRecords();
};

void TestXmltv::times_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected"); // nothing: not a time

    // A +0100 offset means the written time is an hour ahead of UTC, so the instant is base -
    // 3600. Likewise -0530 adds 5 * 3600 + 1800 = 19800 seconds.
    const qint64 base = utc(2026, 12, 16, 18, 30);
    QTest::newRow("offset +0100") << u"20261216183000 +0100"_s << base - 3600;
    QTest::newRow("offset -0530") << u"20261216183000 -0530"_s << base + 5 * 3600 + 1800;
    QTest::newRow("no offset is UTC") << u"20261216183000"_s << base;
    QTest::newRow("no seconds") << u"202612161830 +0000"_s << base;
    QTest::newRow("seconds kept") << u"20261216183045"_s << base + 45;
    QTest::newRow("offset without space") << u"20261216183000+0200"_s << base - 7200;
    QTest::newRow("offset with colon") << u"20261216183000 +01:00"_s << base - 3600;
    QTest::newRow("spaces around") << u"  20261216183000 +0000 "_s << base;
    QTest::newRow("leap day") << u"20280229000000"_s << utc(2028, 2, 29, 0, 0);
    // One second before the epoch must come out as -1, not be rejected.
    QTest::newRow("before 1970") << u"19691231235959"_s << qint64(-1);
    QTest::newRow("month 13") << u"20261316183000"_s << kNotATime;
    QTest::newRow("hour 24") << u"20261216243000"_s << kNotATime;
    QTest::newRow("letters") << u"2026121618300a"_s << kNotATime;
    QTest::newRow("too short") << u"2026121618"_s << kNotATime;
    QTest::newRow("junk after offset") << u"20261216183000 +0100 x"_s << kNotATime;
    QTest::newRow("offset without digits") << u"20261216183000 +"_s << kNotATime;
    QTest::newRow("empty") << QString() << kNotATime;
}

void TestXmltv::times()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    // Rows marked kNotATime expect an empty optional; every other row expects exactly its number
    // of seconds.
    QCOMPARE(parseXmltvTime(text), expected == kNotATime ? std::nullopt : std::optional(expected));
}

void TestXmltv::readsInPieces_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("piece");
    QTest::addColumn<bool>("gzip");

    // half is where the second programme begins. members holds two gzip members, split there and
    // placed back to back, so the reader must go on past the end of the first member.
    const QByteArray gz = gzipped(kSample);
    const qsizetype half = kSample.indexOf("<programme start=\"2026121619");
    const QByteArray members = gzipped(kSample.left(half)) + gzipped(kSample.mid(half));
    QTest::newRow("plain, whole") << kSample << kSample.size() << false;
    QTest::newRow("plain, byte by byte") << kSample << qsizetype(1) << false;
    QTest::newRow("gzip, whole") << gz << gz.size() << true;
    QTest::newRow("gzip, byte by byte") << gz << qsizetype(1) << true;
    QTest::newRow("gzip, two members") << members << qsizetype(7) << true;
    // Zero bytes after a complete member must still let finish succeed.
    QTest::newRow("gzip, padding after it") << gz + QByteArray(16, '\0') << qsizetype(5) << true;
}

void TestXmltv::readsInPieces()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, piece);
    QFETCH(bool, gzip);

    Collected sink;
    XmltvReader reader(sink);
    // Unlike readAll, this feeds every piece whatever feed returns. finish must succeed, and
    // isGzip must agree with how the bytes were stored.
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        reader.feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
    QVERIFY2(reader.finish(), qPrintable(reader.error()));
    QCOMPARE(reader.isGzip(), gzip);
    QCOMPARE(sink.lines, kSampleLines);
}

void TestXmltv::damage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kept"); // lines of kSampleLines that come through

    const qsizetype second = kSample.indexOf("<programme start=\"2026121619");
    const QByteArray gz = gzipped(kSample);
    // Forty bytes past the start of the second programme ends inside its opening tag, so only the
    // channel and first programme come through.
    QTest::newRow("cut inside the second programme") << kSample.left(second + 40) << 2;
    // All three lines come through, yet the document is not whole because the root never closes.
    QTest::newRow("cut before the closing tag") << kSample.left(kSample.lastIndexOf("</tv>")) << 3;
    // The broken closing tag lies inside the first programme, so only the channel line survives.
    QTest::newRow("mismatched tag")
        << QByteArray(kSample).replace("</desc></programme>", "</dsc></programme>") << 1;
    QTest::newRow("gzip cut in its middle") << gz.left(gz.size() / 2) << -1;
    QTest::newRow("gzip with a broken byte")
        << QByteArray(gz).replace(gz.size() / 2, 1, "\xff") << -1;
    QTest::newRow("not XML") << QByteArray("HTTP error page, not a guide") << 0;
    // A channel outside a <tv> root yields no line, so only a guide's own root counts.
    QTest::newRow("XML that is no guide")
        << QByteArray("<html><body><channel id=\"x\"><display-name>X</display-name>"
                      "</channel></body></html>")
        << 0;
    QTest::newRow("nothing") << QByteArray() << 0;
}

void TestXmltv::damage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kept);

    // whole starts true so that the check below proves readAll cleared it.
    bool whole = true;
    QString error;
    const QStringList lines = readAll(bytes, 3, &whole, &error);
    QVERIFY(!whole);
    QVERIFY(!error.isEmpty());
    // A negative kept allows any strict prefix of the sample lines, as long as it is a prefix.
    if (kept < 0) {
        // Where a gzip stream breaks depends on the compressor; what came is a good prefix.
        QVERIFY(lines.size() < kSampleLines.size());
        QCOMPARE(lines, kSampleLines.first(lines.size()));
    } else {
        QCOMPARE(lines, kSampleLines.first(kept));
    }
}

void TestXmltv::piecesDoNotMatter_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("whole");

    // Junk after the closed root is ignored, and the document still counts as whole. Broken UTF-8
    // in the same place does not.
    QTest::newRow("junk after the root") << kSample + "<channel id=\"late\"/>" << true;
    // The bad bytes spoil their block, and the end of the root with it.
    QTest::newRow("bad UTF-8 after the root") << kSample + "\xff\xfe" << false;
    QTest::newRow("bad UTF-8 in a title")
        << QByteArray(kSample).replace("Caf\xc3\xa9", "Caf\xc3") << false;
    QTest::newRow("gzip of junk after the root") << gzipped(kSample + "<x>") << true;
    // After the junk, a piece may start with a member's first byte: it is junk all the same.
    const qsizetype end = kSample.lastIndexOf("</tv>");
    QTest::newRow("junk after a gzip member, then a member")
        << gzipped(kSample.left(end)) + "\xff" + gzipped(kSample.mid(end)) << false;
}

// What is read, and whether the document counts as whole, never depends on how the bytes
// were cut into pieces on the way.
void TestXmltv::piecesDoNotMatter()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, whole);

    // The reading with one piece for all the bytes is the reference. Each smaller piece size must
    // give the same lines and the same wholeness, and that wholeness must match the row.
    bool wholeAtOnce = false;
    const QStringList atOnce = readAll(bytes, bytes.size(), &wholeAtOnce);
    for (const qsizetype piece : {1, 2, 7, 64}) {
        bool wholeInPieces = false;
        QCOMPARE(readAll(bytes, piece, &wholeInPieces), atOnce);
        QCOMPARE(wholeInPieces, wholeAtOnce);
    }
    QCOMPARE(wholeAtOnce, whole);
}

void TestXmltv::entitiesStayInside()
{
    // Writes a file with known contents into a fresh directory, so that the document below can
    // point an external entity at it.
    QTemporaryDir dir;
    const QString secret = dir.filePath(u"secret.txt"_s);
    QFile file(secret);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("SECRET");
    file.close();
    // The DOCTYPE declares an internal entity and an external SYSTEM entity naming that file. Both
    // are used in one title.
    const QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [\n<!ENTITY hi \"Hello\">\n"
                           "<!ENTITY ext SYSTEM \"file://" +
                           secret.toUtf8() + "\">\n]>\n<tv>" +
                           programmeXml("a", 0, 60, "&hi; &ext;") + "</tv>\n";
    const QStringList lines = readAll(xml, 64);
    // The internal entity is expanded; the external one is left out, never read.
    QCOMPARE(lines, QStringList{u"programme a 0-60: Hello / "_s});
}

void TestXmltv::matching_data()
{
    QTest::addColumn<QString>("channelId");
    QTest::addColumn<QStringList>("titles");

    // Each row names a playlist channel and the titles that must be stored for it.
    QTest::newRow("tvg-id before a name that also matches") << u"A"_s << QStringList{u"by id"_s};
    QTest::newRow("name, letter case ignored") << u"B"_s << QStringList{u"beta"_s};
    QTest::newRow("tvg-id unknown, so the name") << u"C"_s << QStringList{u"gamma"_s};
    QTest::newRow("undeclared guide channel, by tvg-id") << u"D"_s << QStringList{u"delta"_s};
    QTest::newRow("two entries of one guide channel") << u"A2"_s << QStringList{u"by id"_s};
    QTest::newRow("no match") << u"E"_s << QStringList();
}

void TestXmltv::matching()
{
    QFETCH(QString, channelId);
    QFETCH(QStringList, titles);

    const qint64 at = utc(2026, 12, 16, 12, 0);
    // Guide channel "byname" is called "Alpha", so target A matches both by tvg-id and by name.
    // "undeclared" has programmes but no channel element, and "nobody.tv" matches no target.
    const QByteArray xml = document(
        channelXml("alpha.id", {"Something else"}) + channelXml("byname", {"Alpha"}) +
        channelXml("b", {"x", "Beta One"}) + channelXml("g", {"GAMMA"}) +
        programmeXml("alpha.id", at, at + 600, "by id") +
        programmeXml("byname", at, at + 600, "by name") + programmeXml("b", at, at + 600, "beta") +
        programmeXml("g", at, at + 600, "gamma") +
        programmeXml("undeclared", at, at + 600, "delta") +
        programmeXml("nobody.tv", at, at + 600, "nobody"));
    // The second argument is the cut. At 0 nothing here is old enough to drop.
    GuideBuilder builder(
        {target(u"A"_s, u"alpha.id"_s, u"alpha"_s),
         target(u"A2"_s, u"alpha.id"_s, u"Alpha Backup"_s), target(u"B"_s, {}, u"BETA one"_s),
         target(u"C"_s, u"missing"_s, u"Gamma"_s), target(u"D"_s, u"undeclared"_s, u"Delta"_s),
         target(u"E"_s, {}, u"Nobody"_s)},
        0);
    QVERIFY(builder.readDocument(xml));
    BuiltGuide built = builder.take();
    // Five of the six targets, all but E, found programmes.
    QCOMPARE(built.channels, 5);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"g.guide"_s);
    QVERIFY(writeGuideFile(path, built, 0, 0));
    const GuideFilePtr guide = GuideFile::open(path);
    QVERIFY(guide);
    QStringList found;
    // section drops the "@start" part that storedTitles adds.
    for (const QString &title : storedTitles(*guide, channelId.toUtf8()))
        found << title.section(u'@', 0, 0);
    QCOMPARE(found, titles);
}

void TestXmltv::cutAndShift_data()
{
    QTest::addColumn<double>("shiftHours");
    QTest::addColumn<qint64>("start"); // minutes from the cut
    QTest::addColumn<qint64>("stop");
    QTest::addColumn<qint64>("keptStart"); // minutes from the cut

    // Times are minutes relative to the cut. A programme is kept only if it still ends after the
    // cut once shifted, so one that ends exactly at the cut is dropped.
    QTest::newRow("ends after the cut") << 0.0 << qint64(-30) << qint64(30) << qint64(-30);
    QTest::newRow("ends at the cut") << 0.0 << qint64(-30) << qint64(0) << kDropped;
    QTest::newRow("ended a day before") << 0.0 << qint64(-1500) << qint64(-1440) << kDropped;
    // Ten days ahead is kept, so there is no upper bound.
    QTest::newRow("far ahead") << 0.0 << qint64(14400) << qint64(14460) << qint64(14400);
    // A shift of 2 hours moves -150 to -60 into -30 to 60, which now ends after the cut.
    QTest::newRow("shift brings it in") << 2.0 << qint64(-150) << qint64(-60) << qint64(-30);
    // A shift of -1 hour moves -30 to 30 into -90 to -30, which ends before the cut.
    QTest::newRow("shift takes it out") << -1.0 << qint64(-30) << qint64(30) << kDropped;
    QTest::newRow("half-hour shift") << 1.5 << qint64(0) << qint64(60) << qint64(90);
}

void TestXmltv::cutAndShift()
{
    QFETCH(double, shiftHours);
    QFETCH(qint64, start);
    QFETCH(qint64, stop);
    QFETCH(qint64, keptStart);

    const qint64 cut = utc(2026, 12, 15, 0, 0);
    // Hours become seconds for the target, so 1.5 gives 5400.
    GuideBuilder builder({target(u"A"_s, u"a"_s, u"A"_s, qint64(shiftHours * 3600))}, cut);
    QVERIFY(builder.readDocument(document(
        channelXml("a", {"A"}) + programmeXml("a", cut + start * 60, cut + stop * 60, "p"))));
    BuiltGuide built = builder.take();
    if (keptStart == kDropped) {
        QCOMPARE(built.programmes.size(), size_t(0));
        return;
    }
    QCOMPARE(built.programmes.size(), size_t(1));
    QCOMPARE(built.programmes.front().start, cut + keptStart * 60);
    // Shifting moves the start only; the duration stays stop minus start.
    QCOMPARE(qint64(built.programmes.front().duration), (stop - start) * 60);
}

void TestXmltv::laterGuidesFillOnlyWhatIsMissing()
{
    const qint64 at = utc(2026, 12, 16, 12, 0);
    // Two documents go into one builder. A already has a programme from the first document, so the
    // second document's "second a" is dropped even though it does not overlap. B had nothing, so
    // "second b" is taken.
    GuideBuilder builder({target(u"A"_s, u"a"_s, u"A"_s), target(u"B"_s, u"b"_s, u"B"_s)}, 0);
    QVERIFY(builder.readDocument(document(channelXml("a", {"A"}) + channelXml("b", {"B"}) +
                                          programmeXml("a", at, at + 60, "first a"))));
    QVERIFY(builder.readDocument(document(channelXml("a", {"A"}) + channelXml("b", {"B"}) +
                                          programmeXml("a", at + 60, at + 120, "second a") +
                                          programmeXml("b", at, at + 60, "second b"))));
    BuiltGuide built = builder.take();
    QTemporaryDir dir;
    QVERIFY(writeGuideFile(dir.filePath(u"g"_s), built, 0, 0));
    const GuideFilePtr guide = GuideFile::open(dir.filePath(u"g"_s));
    QVERIFY(guide);
    QCOMPARE(storedTitles(*guide, "A"), QStringList{u"first a@%1"_s.arg(at)});
    QCOMPARE(storedTitles(*guide, "B"), QStringList{u"second b@%1"_s.arg(at)});
}

void TestXmltv::fileRoundTrip()
{
    const qint64 at = utc(2026, 12, 16, 12, 0);
    // Out of order in the guide; "ch-2" before "ch-10" by bytes is not the playlist order.
    const QByteArray xml =
        document(channelXml("x", {"X"}) + channelXml("y", {"Y"}) +
                 programmeXml("x", at + 600, at + 1200, "later", "second \xe2\x98\x85") +
                 programmeXml("x", at, at + 600, "earlier", "first") +
                 programmeXml("y", at, at + 60, "only"));
    // ch-3's tvg-id matches no guide channel and none of the three targets has a name, so ch-3
    // gets nothing.
    GuideBuilder builder({target(u"ch-2"_s, u"x"_s, {}), target(u"ch-10"_s, u"y"_s, {}),
                          target(u"ch-3"_s, u"none"_s, {})},
                         0);
    // The builder takes the gzip form of the document as well.
    QVERIFY(builder.readDocument(gzipped(xml)));
    BuiltGuide built = builder.take();

    QTemporaryDir dir;
    const QString path = dir.filePath(u"vantri-p1.guide"_s);
    // The build time and the sources value are stored as given and read back below.
    QVERIFY(writeGuideFile(path, built, 1'800'000'000, 0xABCD));
    const GuideFilePtr guide = GuideFile::open(path);
    QVERIFY(guide);
    QCOMPARE(guide->builtAt(), qint64(1'800'000'000));
    QCOMPARE(guide->sources(), 0xABCDu);
    // Only the two channels with programmes are stored.
    QCOMPARE(guide->channelCount(), 2u);
    QCOMPARE(guide->programmeCount(), 3u);
    // Programmes come back sorted by start, although the guide listed "later" first.
    QCOMPARE(storedTitles(*guide, "ch-2"),
             (QStringList{u"earlier@%1"_s.arg(at), u"later@%1"_s.arg(at + 600)}));
    QCOMPARE(storedTitles(*guide, "ch-10"), QStringList{u"only@%1"_s.arg(at)});
    QCOMPARE(storedTitles(*guide, "ch-3"), QStringList());
    // "ch" is a prefix of stored ids but matches none of them.
    QCOMPARE(storedTitles(*guide, "ch"), QStringList());
    const GuideFile::Programme later = guide->programme(guide->find("ch-2").first + 1);
    QCOMPARE(later.stop, at + 1200);
    QCOMPARE(QString::fromUtf8(later.desc), u"second ★"_s);

    // A guide without any programme is a guide too (nothing to fetch for a day).
    BuiltGuide empty = GuideBuilder({}, 0).take();
    // This overwrites the file that guide still has mapped.
    QVERIFY(writeGuideFile(path, empty, 5, 6));
    const GuideFilePtr emptyGuide = GuideFile::open(path);
    QVERIFY(emptyGuide);
    QCOMPARE(emptyGuide->channelCount(), 0u);
    QCOMPARE(storedTitles(*emptyGuide, "ch-2"), QStringList());
    // The earlier mapping still reads the file it mapped.
    QCOMPARE(storedTitles(*guide, "ch-10"), QStringList{u"only@%1"_s.arg(at)});
}

void TestXmltv::fileDamage()
{
    const qint64 at = utc(2026, 12, 16, 12, 0);
    // The document declares no channels, so both targets match by tvg-id alone.
    GuideBuilder builder({target(u"a"_s, u"a"_s, {}), target(u"b"_s, u"b"_s, {})}, 0);
    QVERIFY(builder.readDocument(document(programmeXml("a", at, at + 60, "one", "d") +
                                          programmeXml("b", at, at + 60, "two"))));
    BuiltGuide built = builder.take();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"g.guide"_s);
    QVERIFY(writeGuideFile(path, built, 1, 2));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    QVERIFY(GuideFile::verify(good));
    QVERIFY(!GuideFile::open(dir.filePath(u"absent.guide"_s)));

    // Every prefix shorter than the whole file, including the empty one, must be refused.
    for (qsizetype size = 0; size < good.size(); ++size) {
        if (GuideFile::verify(good.first(size)))
            QFAIL(qPrintable(u"a file cut to %1 bytes was taken"_s.arg(size)));
    }
    // Flipping bit 0x10 in any single byte must make the file refused.
    for (qsizetype at = 0; at < good.size(); ++at) {
        QByteArray damaged = good;
        damaged[at] = char(damaged[at] ^ 0x10);
        if (GuideFile::verify(damaged))
            QFAIL(qPrintable(u"a file damaged at byte %1 was taken"_s.arg(at)));
    }
    // The same through open(): a cut file on disk is nothing, not a crash.
    QFile::resize(path, good.size() - 1);
    QString why;
    QVERIFY(!GuideFile::open(path, &why));
    QVERIFY(!why.isEmpty());
}

void TestXmltv::channelsFromRecords()
{
    auto plain = std::make_shared<ChannelModel>();
    plain->id = u"1"_s;
    plain->title = u"One"_s;
    auto extras = std::make_shared<StreamExtras>();
    // The spaces around the tvg-id must be trimmed away in the target.
    extras->tvgId = " one.tv ";
    // -2.5 hours becomes -9000 seconds.
    extras->tvgShiftHours = -2.5;
    auto shifted = std::make_shared<ChannelModel>();
    shifted->id = u"2"_s;
    shifted->title = u"Two"_s;
    shifted->extras = extras;
    auto absurd = std::make_shared<StreamExtras>();
    // A shift this large must come out as no shift at all.
    absurd->tvgShiftHours = 1e300;
    auto broken = std::make_shared<ChannelModel>();
    broken->extras = absurd;

    // Each channel gives one target, even one with no id, title or tvg-id set.
    const QList<GuideTarget> targets = GuideTarget::fromChannels({plain, shifted, broken});
    QCOMPARE(targets.size(), 3);
    // With no extras, the target has no tvg-id and takes the channel's title as its name.
    QCOMPARE(targets.at(0).tvgId, QString());
    QCOMPARE(targets.at(0).name, u"One"_s);
    QCOMPARE(targets.at(1).tvgId, u"one.tv"_s);
    QCOMPARE(targets.at(1).shiftSeconds, qint64(-9000));
    QCOMPARE(targets.at(2).shiftSeconds, qint64(0));
}

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this file.
QTEST_GUILESS_MAIN(TestXmltv)
#include "tst_xmltv.moc"
