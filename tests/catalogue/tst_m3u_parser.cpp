/*
 * Tests the M3U playlist parser: parseExtInf on single #EXTINF lines, and parseM3u on whole texts
 * with marks, localized pseudo-category texts and an optional share count. Local helpers flatten
 * an M3uCatalogue into string lists (items, dump, extrasText), so the expectations are plain text.
 * The cases cover attribute parsing, request headers and catch-up drawn from attributes,
 * directives, address suffixes and the "#EXTM3U" line, and how an entry's kind is read from its
 * address. They also cover categories, series runs, stable and unique ids, marks carried across an
 * edited playlist, and agreement with the fromJson records. Two tests compare against real
 * playlists when VANTRI_SOURCE_DIR leads to them, and another checks that splitting a text into
 * shares changes nothing.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "catalogue/m3u_parser.h"

using namespace Qt::StringLiterals;

namespace {

// One line per item, in file order: "kind|title|category|address".
QStringList items(const M3uCatalogue &catalogue)
{
    // Lists channels first, then movies, then episodes, so file order holds only within a kind.
    // The corpus test sorts both sides for that reason.
    QStringList lines;
    for (const auto &channel : catalogue.channels)
        lines << u"channel|%1|%2|%3"_s.arg(channel->title, channel->categoryId,
                                           QString::fromUtf8(channel->m3uUrl));
    for (const auto &movie : catalogue.movies)
        lines << u"movie|%1|%2|%3"_s.arg(movie->title, movie->categoryId,
                                         QString::fromUtf8(movie->m3uUrl));
    for (const auto &series : catalogue.series) {
        // Episodes have no category of their own here, so each line carries the series'
        // categoryId.
        for (const auto &episod : series->episods())
            lines << u"episod|%1|%2|%3"_s.arg(episod->title, series->categoryId,
                                              QString::fromUtf8(episod->m3uUrl));
    }
    return lines;
}

QStringList ids(const QList<CategoryPtr> &categories)
{
    QStringList list;
    for (const auto &category : categories)
        list << category->id;
    return list;
}

QStringList skipped(const M3uCatalogue &catalogue)
{
    QStringList list;
    // skip.entry counts #EXTINF lines from 0. In the "a bad entry costs only itself" row, the good
    // entry is number 3, and 0, 1, 2 and 4 are listed as skipped.
    for (const auto &skip : catalogue.skipped)
        list << u"%1: %2"_s.arg(skip.entry).arg(skip.reason);
    return list;
}

// Uses empty marks and default M3uTexts, and leaves the share count to parseM3u.
M3uCatalogue parse(const QByteArray &text, M3uMarks marks = {})
{
    return parseM3u(text, std::move(marks), M3uTexts());
}

// What an entry's extras hold, in one line; "-" for none.
QString extrasText(const StreamExtrasPtr &extras)
{
    if (!extras)
        return u"-"_s;
    // Indexed by int(catchUp.type). These are the names the extras expectations spell, as in
    // "catchup=flussonic/5/".
    static const char *const types[] = {"none", "default", "append", "shift", "flussonic", "xc"};
    QStringList parts;
    if (!extras->tvgId.isEmpty())
        parts << u"id="_s + QString::fromUtf8(extras->tvgId);
    if (extras->tvgShiftHours != 0)
        parts << u"shift="_s + QString::number(extras->tvgShiftHours);
    const CatchUp &catchUp = extras->catchUp;
    if (catchUp.type != CatchUpType::None || catchUp.days != 0 || !catchUp.source.isEmpty())
        parts << u"catchup=%1/%2/%3"_s.arg(QLatin1StringView(types[int(catchUp.type)]))
                     .arg(catchUp.days)
                     .arg(QString::fromUtf8(catchUp.source));
    if (!extras->headers.userAgent.isEmpty())
        parts << u"ua="_s + QString::fromUtf8(extras->headers.userAgent);
    if (!extras->headers.referrer.isEmpty())
        parts << u"ref="_s + QString::fromUtf8(extras->headers.referrer);
    // Headers other than the user agent and the referrer, as name=value in the order they are
    // stored, for example "Cookie=s=1; t=2".
    for (const auto &[name, value] : extras->headers.fields)
        parts << QString::fromUtf8(name) + u'=' + QString::fromUtf8(value);
    // Headers rejected for bad bytes are named only, joined by commas, as in
    // "dropped=Cookie,User-Agent".
    if (!extras->headers.dropped.isEmpty())
        parts << u"dropped="_s + QString::fromUtf8(extras->headers.dropped.join(','));
    // A null extras prints "-". An extras object that holds nothing printable prints an empty
    // string instead.
    return parts.join(u' ');
}

// Everything the catalogue holds, ids included, as lines.
QStringList dump(const M3uCatalogue &catalogue)
{
    // Starts with the skipped list and then three lines of category ids, so any difference in
    // skips or category order shows up in the share test.
    QStringList lines = skipped(catalogue);
    for (const auto *list :
         {&catalogue.channelCategories, &catalogue.movieCategories, &catalogue.seriesCategories})
        lines << ids(*list).join(u',');
    // Channels also print their id, their extras and "|archive" when hasArchive is set, so ids of
    // repeated addresses are compared too.
    for (const auto &channel : catalogue.channels)
        lines << channel->id + u'|' + channel->title + u'|' + channel->categoryId + u'|' +
                     extrasText(channel->extras) + (channel->hasArchive ? u"|archive"_s : u""_s);
    for (const auto &movie : catalogue.movies)
        lines << movie->id + u'|' + movie->title + u'|' + movie->categoryId + u'|' +
                     extrasText(movie->extras);
    // A series prints one line for itself, one per season title and one per episode, so the test
    // sees where series runs split.
    for (const auto &series : catalogue.series) {
        lines << series->id + u'|' + series->title;
        for (const auto &season : series->seasons())
            lines << season->title;
        for (const auto &episod : series->episods())
            lines << episod->id + u'|' + episod->title + u'|' + episod->season + u'|' +
                         extrasText(episod->extras);
    }
    // The last two lines are the entry count and the count of entries that carry headers.
    lines << QString::number(catalogue.entries) << QString::number(catalogue.withHeaders);
    return lines;
}

QString corpusDir()
{
    // Returns an empty string when the variable is unset or when "../shared/corpus/m3u" below it
    // does not exist. The tests that use real playlists skip or shrink in that case.
    const QByteArray source = qgetenv("VANTRI_SOURCE_DIR");
    if (source.isEmpty())
        return {};
    const QString dir = QString::fromLocal8Bit(source) + u"/../shared/corpus/m3u"_s;
    return QDir(dir).exists() ? dir : QString();
}

} // namespace

class TestM3uParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extInf_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("group");
        QTest::addColumn<QByteArray>("title");

        // clang-format off
        QTest::addRow("provider shape")
            << "#EXTINF:-1 tvg-id=\"a.b\" tvg-name=\"A\" tvg-logo=\"http://l/a.png\" group-title=\"News\",A HD"_ba
            << "A"_ba << "News"_ba << "A HD"_ba;
        QTest::addRow("comma inside a quoted value")
            << "#EXTINF:-1 tvg-name=\"A, the first\" group-title=\"Sports,HD\",A"_ba
            << "A, the first"_ba << "Sports,HD"_ba << "A"_ba;
        // Everything after the first unquoted comma is title, even when it looks like an
        // attribute, so this group-title="X" stays in the title.
        QTest::addRow("attribute text after the title comma is title")
            << "#EXTINF:-1 tvg-name=\"\" group-title=\"Hong Kong\",group-title=\"X\",TVB News"_ba
            << ""_ba << "Hong Kong"_ba << "group-title=\"X\",TVB News"_ba;
        QTest::addRow("no attributes")           << "#EXTINF:-1,Plain Title"_ba << ""_ba << ""_ba << "Plain Title"_ba;
        QTest::addRow("duration 0")              << "#EXTINF:0 group-title=\"G\",T"_ba << ""_ba << "G"_ba << "T"_ba;
        QTest::addRow("real duration")           << "#EXTINF:10.5 tvg-name=\"N\",T"_ba << "N"_ba << ""_ba << "T"_ba;
        QTest::addRow("unquoted value")          << "#EXTINF:-1 group-title=News,A"_ba << ""_ba << "News"_ba << "A"_ba;
        // Only the first of two equal attribute names counts.
        QTest::addRow("first attribute counts")  << "#EXTINF:-1 tvg-name=\"A\" tvg-name=\"B\",T"_ba << "A"_ba << ""_ba << "T"_ba;
        // Blanks around the title are trimmed, and a blank before the comma does not cut off the
        // attributes.
        QTest::addRow("space before the comma")  << "#EXTINF:-1 tvg-name=\"A\" ,  T  "_ba << "A"_ba << ""_ba << "T"_ba;
        // An unterminated quote runs to the end of the line and swallows the comma, so the name is
        // "A,T" and the title is empty.
        QTest::addRow("unterminated quote")      << "#EXTINF:-1 tvg-name=\"A,T"_ba << "A,T"_ba << ""_ba << ""_ba;
        // Attribute names match only as whole names, so "x-tvg-name" is not taken for "tvg-name".
        QTest::addRow("prefix of a name is not it") << "#EXTINF:-1 x-tvg-name=\"A\",T"_ba << ""_ba << ""_ba << "T"_ba;
        // Keys, values and blanks far enough from the line's end to be found sixteen bytes a step.
        QTest::addRow("long fields, tabs")
            << "#EXTINF:-1\ta-key-longer-than-sixteen=\"v\"\ttvg-name=\"A name past sixteen bytes\"\tgroup-title=UnquotedGroupLonger\tbare-word-longer-than-sixteen,Title"_ba
            << "A name past sixteen bytes"_ba << "UnquotedGroupLonger"_ba << "Title"_ba;
        // The same unterminated case, long enough that the quote's end is searched in whole
        // 16-byte steps.
        QTest::addRow("long unterminated quote")
            << "#EXTINF:-1 tvg-logo=\"x\" tvg-name=\"An unterminated value, longer than sixteen bytes"_ba
            << "An unterminated value, longer than sixteen bytes"_ba << ""_ba << ""_ba;
        // A duration word longer than 16 bytes must still be skipped before the attributes.
        QTest::addRow("long duration-like word")
            << "#EXTINF:-1.000000000000000000000 group-title=\"G\",T"_ba << ""_ba << "G"_ba << "T"_ba;
        // clang-format on
    }
    // parseExtInf's fields are compared through toByteArray against the expected bytes of each
    // row.
    void extInf()
    {
        QFETCH(QByteArray, line);
        const M3uExtInf extInf = parseExtInf(line);
        QTEST(extInf.tvgName.toByteArray(), "name");
        QTEST(extInf.groupTitle.toByteArray(), "group");
        QTEST(extInf.title.toByteArray(), "title");
    }

    // What an entry says beyond its address, from its attributes, its directives, its
    // address suffix and the playlist's "#EXTM3U" line.
    void extras_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("extras");
        QTest::addColumn<QByteArray>("address");

        // Every row uses this same address, so the suffix rows also check that the "|..." part is
        // cut from m3uUrl.
        const QByteArray a = "http://h/live/1.ts"_ba;
        // clang-format off
        QTest::addRow("nothing")               << "#EXTINF:-1 tvg-name=\"A\",A\nhttp://h/live/1.ts"_ba << u"-"_s << a;
        // Empty attribute values count as absent, so nothing is printed ("-").
        QTest::addRow("empty values")          << "#EXTINF:-1 tvg-id=\"\" catchup=\"\" user-agent=\"\",A\nhttp://h/live/1.ts"_ba << u"-"_s << a;
        QTest::addRow("tvg-id")                << "#EXTINF:-1 tvg-id=\"bbc.uk\",A\nhttp://h/live/1.ts"_ba << u"id=bbc.uk"_s << a;
        // tvg-shift keeps its fraction.
        QTest::addRow("tvg-shift fractional")  << "#EXTINF:-1 tvg-shift=\"-1.5\",A\nhttp://h/live/1.ts"_ba << u"shift=-1.5"_s << a;
        // Unquoted values are read too, and "+2" prints as 2. Parts print in extrasText's order,
        // not the attribute order.
        QTest::addRow("tvg-shift unquoted")    << "#EXTINF:-1 tvg-shift=+2 tvg-id=x,A\nhttp://h/live/1.ts"_ba << u"id=x shift=2"_s << a;
        // A tvg-shift that is not a number is ignored.
        QTest::addRow("tvg-shift not a number") << "#EXTINF:-1 tvg-shift=\"two\",A\nhttp://h/live/1.ts"_ba << u"-"_s << a;
        QTest::addRow("catchup default")       << "#EXTINF:-1 catchup=\"default\" catchup-days=\"7\" catchup-source=\"http://a/{utc}\",A\nhttp://h/live/1.ts"_ba << u"catchup=default/7/http://a/{utc}"_s << a;
        QTest::addRow("catchup-type append")   << "#EXTINF:-1 catchup-type=\"Append\" catchup-source=\"?s={start}\",A\nhttp://h/live/1.ts"_ba << u"catchup=append/0/?s={start}"_s << a;
        // timeshift gives the days the same way as catchup-days.
        QTest::addRow("shift, timeshift days") << "#EXTINF:-1 catchup=shift timeshift=3,A\nhttp://h/live/1.ts"_ba << u"catchup=shift/3/"_s << a;
        // tvg-rec gives the days too.
        QTest::addRow("flussonic, tvg-rec")    << "#EXTINF:-1 catchup=\"flussonic\" tvg-rec=\"5\",A\nhttp://h/live/1.ts"_ba << u"catchup=flussonic/5/"_s << a;
        // "fs" is read as flussonic.
        QTest::addRow("fs")                    << "#EXTINF:-1 catchup=\"fs\",A\nhttp://h/live/1.ts"_ba << u"catchup=flussonic/0/"_s << a;
        QTest::addRow("xc")                    << "#EXTINF:-1 catchup=\"xc\" catchup-days=\"2\",A\nhttp://h/live/1.ts"_ba << u"catchup=xc/2/"_s << a;
        // A source with no type makes the type default.
        QTest::addRow("source alone is default") << "#EXTINF:-1 catchup-source=\"http://a/{utc}\",A\nhttp://h/live/1.ts"_ba << u"catchup=default/0/http://a/{utc}"_s << a;
        // An unknown catch-up type drops the whole catch-up, its days included.
        QTest::addRow("unknown type")          << "#EXTINF:-1 catchup=\"vod\" catchup-days=\"7\",A\nhttp://h/live/1.ts"_ba << u"-"_s << a;
        // Negative days become 0, while the type is kept.
        QTest::addRow("bad days")              << "#EXTINF:-1 catchup=\"shift\" catchup-days=\"-3\",A\nhttp://h/live/1.ts"_ba << u"catchup=shift/0/"_s << a;
        QTest::addRow("attributes after the title comma are title")
            << "#EXTINF:-1 tvg-name=\"A\",A tvg-id=\"x\" catchup=\"shift\"\nhttp://h/live/1.ts"_ba << u"-"_s << a;
        QTest::addRow("header attributes")
            << "#EXTINF:-1 http-user-agent=\"UA/1\" http-referrer=\"http://r/\",A\nhttp://h/live/1.ts"_ba << u"ua=UA/1 ref=http://r/"_s << a;
        QTest::addRow("user-agent attribute")  << "#EXTINF:-1 user-agent=\"UA/2\",A\nhttp://h/live/1.ts"_ba << u"ua=UA/2"_s << a;
        // Only the user-agent and referrer EXTVLCOPT options are taken; network-caching leaves no
        // trace.
        QTest::addRow("EXTVLCOPT")
            << "#EXTINF:-1,A\n#EXTVLCOPT:http-user-agent=VLC UA\n#EXTVLCOPT:http-referrer=http://r/\n#EXTVLCOPT:network-caching=1000\nhttp://h/live/1.ts"_ba
            << u"ua=VLC UA ref=http://r/"_s << a;
        // An EXTVLCOPT directive overrides the matching attribute of the same entry.
        QTest::addRow("EXTVLCOPT over the attribute")
            << "#EXTINF:-1 user-agent=\"Attr\",A\n#EXTVLCOPT:http-user-agent=Opt\nhttp://h/live/1.ts"_ba << u"ua=Opt"_s << a;
        // A directive after the address comes after its entry has ended, and no later entry picks
        // it up.
        QTest::addRow("EXTVLCOPT after the address belongs to no one")
            << "#EXTINF:-1,A\nhttp://h/live/1.ts\n#EXTVLCOPT:http-user-agent=Late\n"_ba << u"-"_s << a;
        // JSON keys are matched case-insensitively ("referer"). Cookie is kept as a named field,
        // and the numeric value of "X-N" is not kept.
        QTest::addRow("EXTHTTP")
            << "#EXTINF:-1,A\n#EXTHTTP:{\"User-Agent\":\"J\",\"referer\":\"http://r/\",\"Cookie\":\"s=1; t=2\",\"X-N\":5}\nhttp://h/live/1.ts"_ba
            << u"ua=J ref=http://r/ Cookie=s=1; t=2"_s << a;
        // JSON that does not parse is ignored as a whole.
        QTest::addRow("EXTHTTP not JSON")      << "#EXTINF:-1,A\n#EXTHTTP:{\"Cookie\":\nhttp://h/live/1.ts"_ba << u"-"_s << a;
        // The suffix after "|" is split on "&" and its values percent-decoded, so "My%20UA"
        // becomes "My UA". Origin is kept as a named field.
        QTest::addRow("address suffix")
            << "#EXTINF:-1,A\nhttp://h/live/1.ts|User-Agent=My%20UA&Referer=http%3A%2F%2Fr%2F&Origin=http://o"_ba
            << u"ua=My UA ref=http://r/ Origin=http://o"_s << a;
        // Quotes around a suffix value are removed, and a lower-case "user-agent" still sets the
        // user agent.
        QTest::addRow("address suffix, quoted, lower case")
            << "#EXTINF:-1,A\nhttp://h/live/1.ts|user-agent=\"Q UA\""_ba << u"ua=Q UA"_s << a;
        // For the same header, the address suffix wins over EXTHTTP. The name is matched
        // case-insensitively and printed as "Cookie".
        QTest::addRow("suffix over EXTHTTP")
            << "#EXTINF:-1,A\n#EXTHTTP:{\"Cookie\":\"a\"}\nhttp://h/live/1.ts|cookie=b"_ba << u"Cookie=b"_s << a;
        // A CR LF inside a value drops just that header, wherever it came from, and names it in
        // dropped. The Referer survives.
        QTest::addRow("line break in a value is dropped")
            << "#EXTINF:-1,A\n#EXTHTTP:{\"Cookie\":\"a\\r\\nX-Evil: 1\",\"Referer\":\"http://r/\"}\nhttp://h/live/1.ts|User-Agent=x%0D%0AX-Evil:%201"_ba
            << u"ref=http://r/ dropped=Cookie,User-Agent"_s << a;
        // A decoded NUL byte drops User-Agent alone. Referer and Cookie in the same suffix are
        // kept.
        QTest::addRow("a NUL in the suffix drops that header only")
            << "#EXTINF:-1,A\nhttp://h/live/1.ts|User-Agent=a%00b&Referer=http%3A%2F%2Fr%2F&Cookie=c"_ba
            << u"ref=http://r/ Cookie=c dropped=User-Agent"_s << a;
        // A header whose name holds a control byte is dropped, and its name is listed with that
        // byte shown as "?".
        QTest::addRow("a control byte in a name")
            << "#EXTINF:-1,A\n#EXTHTTP:{\"X\\u0001A\":\"v\",\"Cookie\":\"c\"}\nhttp://h/live/1.ts"_ba
            << u"Cookie=c dropped=X?A"_s << a;
        // An entry whose only header was dropped still has extras, and they print just the dropped
        // list.
        QTest::addRow("only a dropped header")
            << "#EXTINF:-1,A\nhttp://h/live/1.ts|Cookie=%07"_ba << u"dropped=Cookie"_s << a;
        // A bare "|" adds nothing, so the entry has no extras.
        QTest::addRow("empty suffix")          << "#EXTINF:-1,A\nhttp://h/live/1.ts|"_ba << u"-"_s << a;
        // Catch-up and headers on the "#EXTM3U" line apply to entries that have none of their own.
        // url-tvg is a guide address and does not appear in extras.
        QTest::addRow("playlist defaults")
            << "#EXTM3U url-tvg=\"http://g/a.xml\" http-user-agent=\"Def\" catchup=\"shift\" catchup-days=\"4\"\n#EXTINF:-1,A\nhttp://h/live/1.ts"_ba
            << u"catchup=shift/4/ ua=Def"_s << a;
        // Defaults are overridden field by field: the entry's own catch-up and user agent win,
        // while the referrer still comes from the playlist line.
        QTest::addRow("entry over the playlist defaults")
            << "#EXTM3U user-agent=\"Def\" http-referrer=\"http://d/\" catchup=\"xc\"\n#EXTINF:-1 tvg-id=\"i\" catchup=\"append\" catchup-source=\"?a\" user-agent=\"Own\",A\nhttp://h/live/1.ts"_ba
            << u"id=i catchup=append/0/?a ua=Own ref=http://d/"_s << a;
        QTest::addRow("playlist source alone is default")
            << "#EXTM3U catchup-source=\"http://a/{start}\"\n#EXTINF:-1,A\nhttp://h/live/1.ts"_ba
            << u"catchup=default/0/http://a/{start}"_s << a;
        // clang-format on
    }
    void extras()
    {
        QFETCH(QByteArray, text);
        const M3uCatalogue catalogue = parse(text);
        // Every extras row is built to yield exactly one channel.
        QCOMPARE(catalogue.channels.size(), 1);
        const ChannelModel &channel = *catalogue.channels[0];
        QTEST(extrasText(channel.extras), "extras");
        QTEST(channel.m3uUrl, "address");
        // hasArchive must be set exactly when a catch-up type is present.
        const bool archive = channel.extras && channel.extras->catchUp.type != CatchUpType::None;
        QCOMPARE(channel.hasArchive, archive);
        // withHeaders counts the entries whose extras carry any header, so it is 1 or 0 for one
        // channel.
        QCOMPARE(catalogue.withHeaders,
                 channel.extras && !channel.extras->headers.isEmpty() ? 1 : 0);
    }

    // The "#EXTM3U" line: guide addresses (both attributes, comma lists) and the defaults,
    // which entries with nothing of their own share; movies and episodes get headers too,
    // but no guide key or catch-up of their own.
    void playlistHeader()
    {
        // Both guide attributes are read and their comma lists split and trimmed. a.xml appears in
        // both but is kept once, in order of first appearance.
        const M3uCatalogue catalogue =
            parse("#EXTM3U url-tvg=\"http://g/a.xml, http://g/b.xml.gz\" "
                  "x-tvg-url=\"http://g/a.xml,http://g/c.xml\" "
                  "user-agent=\"Def\" http-referrer=\"http://d/\"\n"
                  "#EXTINF:-1,A\nhttp://h/live/1.ts\n"
                  "#EXTINF:-1,B\nhttp://h/live/2.ts\n"
                  "#EXTINF:-1 tvg-id=\"c\",C\nhttp://h/live/3.ts\n"
                  "#EXTINF:-1 tvg-id=\"m\" catchup=\"shift\",M\nhttp://h/movie/1.mp4|Cookie=k\n"
                  "#EXTINF:-1,S S01 E01\nhttp://h/series/1.mp4\n"_ba);
        QCOMPARE(catalogue.guideUrls,
                 (QList<QByteArray>{"http://g/a.xml", "http://g/b.xml.gz", "http://g/c.xml"}));
        QCOMPARE(catalogue.headers.userAgent, "Def"_ba);
        QCOMPARE(catalogue.headers.referrer, "http://d/"_ba);
        // All five entries (three channels, the movie and the episode) inherit the default
        // headers, so all five count.
        QCOMPARE(catalogue.withHeaders, 5);
        QCOMPARE(catalogue.channels.size(), 3);
        QVERIFY(catalogue.channels[0]->extras);
        // Channels A and B have nothing of their own and point to one shared extras object.
        QCOMPARE(catalogue.channels[0]->extras.get(), catalogue.channels[1]->extras.get());
        QVERIFY(!catalogue.channels[0]->hasArchive);
        QCOMPARE(extrasText(catalogue.channels[2]->extras), u"id=c ua=Def ref=http://d/"_s);
        // The movie's tvg-id and catchup are not kept; only the headers are. Its own Cookie suffix
        // joins the defaults, and the suffix is cut from m3uUrl.
        QCOMPARE(extrasText(catalogue.movies[0]->extras), u"ua=Def ref=http://d/ Cookie=k"_s);
        QCOMPARE(catalogue.movies[0]->m3uUrl, "http://h/movie/1.mp4"_ba);
        QCOMPARE(extrasText(catalogue.series[0]->episods()[0]->extras), u"ua=Def ref=http://d/"_s);
    }

    // Marks are kept under the id of the address: an address with headers after a "|" has
    // the id of the address without them, and adding headers moves no mark.
    void idsIgnoreTheHeaderSuffix()
    {
        // The first two entries share an address, one of them with a suffix, so the second gets
        // "_2". The movie's blank before "|" is trimmed off the address.
        const M3uCatalogue catalogue = parse("#EXTINF:-1,A\nhttp://h/live/1.ts|User-Agent=x\n"
                                             "#EXTINF:-1,B\nhttp://h/live/1.ts\n"
                                             "#EXTINF:-1,M\nhttp://h/movie/1.mp4 |Referer=y\n"_ba);
        QCOMPARE(catalogue.channels[0]->id, m3uStreamId("http://h/live/1.ts"));
        QCOMPARE(catalogue.channels[1]->id, m3uStreamId("http://h/live/1.ts") + u"_2"_s);
        QCOMPARE(catalogue.movies[0]->id, m3uStreamId("http://h/movie/1.mp4"));
        QCOMPARE(catalogue.movies[0]->m3uUrl, "http://h/movie/1.mp4"_ba);
    }

    void entries_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("skipped");

        // Shared empty "skipped" expectation for rows in which every entry is kept.
        const QStringList none;
        // clang-format off
        QTest::addRow("two live channels")
            << "#EXTM3U\n#EXTINF:-1 tvg-name=\"A\" group-title=\"News\",A\nhttp://h/1\n"
               "#EXTINF:-1 tvg-name=\"B\" group-title=\"News\",B\nhttp://h/2\n"_ba
            << QStringList{u"channel|A|News|http://h/1"_s, u"channel|B|News|http://h/2"_s} << none;
        QTest::addRow("https kept")
            << "#EXTINF:-1 tvg-name=\"A\",A\nhttps://h/1.m3u8\n"_ba
            << QStringList{u"channel|A|Uncategorized|https://h/1.m3u8"_s} << none;
        // Directives, other "#" lines and a blank line between #EXTINF and its address are passed
        // over. So is a directive whose value holds another directive's text.
        QTest::addRow("directives before the address")
            << "#EXTINF:-1 tvg-name=\"A\",A\n#EXTVLCOPT:http-referrer=http://ref/\n#KODIPROP:x=y\n\n"
               "#EXTVLCOPT:http-user-agent=#EXTVLCOPT:http-origin=http://o/\nhttp://h/1\n"_ba
            << QStringList{u"channel|A|Uncategorized|http://h/1"_s} << none;
        // With no group-title, #EXTGRP names the group.
        QTest::addRow("EXTGRP gives the group")
            << "#EXTINF:-1,A\n#EXTGRP:Music\nhttp://h/1\n"_ba
            << QStringList{u"channel|A|Music|http://h/1"_s} << none;
        // group-title takes precedence over #EXTGRP when both are present.
        QTest::addRow("group-title wins over EXTGRP")
            << "#EXTINF:-1 group-title=\"News\",A\n#EXTGRP:Music\nhttp://h/1\n"_ba
            << QStringList{u"channel|A|News|http://h/1"_s} << none;
        // The BOM is skipped, CRLF is accepted, and blanks around the title, the name and the
        // address are trimmed.
        QTest::addRow("CRLF, BOM and trailing spaces")
            << "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1 tvg-name=\"A \" group-title=\"News\",A  \r\n  http://h/1 \t\r\n"_ba
            << QStringList{u"channel|A|News|http://h/1"_s} << none;
        // A bare CR ends lines too, and a last line without a line end still counts as an address.
        QTest::addRow("CR line ends")
            << "#EXTM3U\r#EXTINF:-1,A\rhttp://h/1\r#EXTINF:-1,B\rhttp://h/2"_ba
            << QStringList{u"channel|A|Uncategorized|http://h/1"_s, u"channel|B|Uncategorized|http://h/2"_s} << none;
        // A BOM directly before an #EXTINF, with no "#EXTM3U", must not hide that entry.
        QTest::addRow("BOM right before the first entry")
            << "\xEF\xBB\xBF#EXTINF:-1,A\nhttp://h/1"_ba
            << QStringList{u"channel|A|Uncategorized|http://h/1"_s} << none;
        // An empty tvg-name falls back to the title after the first unquoted comma, commas in the
        // title included. The channel group is cut at its comma.
        QTest::addRow("name from the title when tvg-name is empty")
            << "#EXTINF:-1 tvg-id=\"x\" tvg-name=\"\" group-title=\"G, H\",Title, with comma\nhttp://h/1\n"_ba
            << QStringList{u"channel|Title, with comma|G|http://h/1"_s} << none;
        // Any duration starts an entry; no tvg- attribute is needed.
        QTest::addRow("every duration starts an entry, no tvg- needed")
            << "#EXTM3U\n#EXTINF:0,A\nhttp://h/1\n#EXTINF:10,B\nhttp://h/2\n#EXTINF:-1,C\nhttp://h/3\n"_ba
            << QStringList{u"channel|A|Uncategorized|http://h/1"_s, u"channel|B|Uncategorized|http://h/2"_s,
                           u"channel|C|Uncategorized|http://h/3"_s} << none;
        // Entry 0 is followed by another #EXTINF, entries 1 and 2 have lines that are not http(s)
        // addresses, and entry 4 ends the text. Each is skipped with its own reason, and entry 3
        // is still kept.
        QTest::addRow("a bad entry costs only itself")
            << "#EXTINF:-1,NoUrl\n#EXTINF:-1,Rtmp\nrtmp://h/x\n#EXTINF:-1,Name\nQatar Edu 2 TV\n#EXTINF:-1,Good\nhttp://h/1\n#EXTINF:-1,Last"_ba
            << QStringList{u"channel|Good|Uncategorized|http://h/1"_s}
            << QStringList{u"0: no address after #EXTINF"_s, u"1: not an http(s) address"_s,
                           u"2: not an http(s) address"_s, u"4: no address after #EXTINF"_s};
        // "#" lines are never taken for addresses, whether before the address or after it.
        QTest::addRow("stray comment lines are not addresses")
            << "#EXTINF:-1,A\n#SPORTS\nhttp://h/1\n#NEWS\n"_ba
            << QStringList{u"channel|A|Uncategorized|http://h/1"_s} << none;
        // The /movie/ path makes the second entry a movie, and movies keep the group whole.
        QTest::addRow("group with comma: short for channels, whole for movies")
            << "#EXTINF:-1 group-title=\"Sports,HD\",C\nhttp://h/live/1.ts\n"
               "#EXTINF:-1 group-title=\"Sports,HD\",M\nhttp://h/movie/u/p/2.mp4\n"_ba
            << QStringList{u"channel|C|Sports|http://h/live/1.ts"_s, u"movie|M|Sports,HD|http://h/movie/u/p/2.mp4"_s} << none;
        // Each of "/vod", "type=movie" and "=movie" in an address makes a movie.
        QTest::addRow("movie markers")
            << "#EXTINF:-1,A\nhttp://h/vod/1\n#EXTINF:-1,B\nhttp://h/get?type=movie\n#EXTINF:-1,C\nhttp://h/x==movie==\n"_ba
            << QStringList{u"movie|A|Uncategorized|http://h/vod/1"_s, u"movie|B|Uncategorized|http://h/get?type=movie"_s,
                           u"movie|C|Uncategorized|http://h/x==movie=="_s} << none;
        // Marks in the last bytes of a long address, which are read as an overlapping block.
        QTest::addRow("markers near the end of long addresses")
            << "#EXTINF:-1,A\nhttp://a-long-host.example/movie/1\n#EXTINF:-1,B\nhttp://host.example:8080/vod\n"
               "#EXTINF:-1,C\nhttp://host.example/get?type=movie\n#EXTINF:-1,D\nrtmp://host.example/x/http:\n"_ba
            << QStringList{u"channel|D|Uncategorized|rtmp://host.example/x/http:"_s,
                           u"movie|A|Uncategorized|http://a-long-host.example/movie/1"_s,
                           u"movie|B|Uncategorized|http://host.example:8080/vod"_s,
                           u"movie|C|Uncategorized|http://host.example/get?type=movie"_s} << none;
        // A "/series/" address needs a season marker in the name to become an episode; without
        // one, the entry is live.
        QTest::addRow("series address without a season marker is live")
            << "#EXTINF:-1 tvg-name=\"\" group-title=\"Thailand\",Series\nhttp://h:8081/live/series/index.m3u8\n"_ba
            << QStringList{u"channel|Series|Thailand|http://h:8081/live/series/index.m3u8"_s} << none;
        // An empty name with an empty title shows as "Unknown".
        QTest::addRow("empty name is Unknown")
            << "#EXTINF:-1 tvg-name=\"\",\nhttp://h/1\n"_ba
            << QStringList{u"channel|Unknown|Uncategorized|http://h/1"_s} << none;
        // Text without any #EXTINF gives no items and no skips, without an error.
        QTest::addRow("html error page")
            << "<html><head><title>502 Bad Gateway</title></head></html>"_ba << QStringList() << none;
        QTest::addRow("empty text") << QByteArray() << QStringList() << none;
        // A header line alone gives an empty catalogue.
        QTest::addRow("header only") << "#EXTM3U x-tvg-url=\"http://e/g.xml\"\r\n"_ba << QStringList() << none;
        // clang-format on
    }
    void entries()
    {
        QFETCH(QByteArray, text);
        const M3uCatalogue catalogue = parse(text);
        QTEST(items(catalogue), "items");
        QTEST(skipped(catalogue), "skipped");
    }

    // Texts are converted without a QString of their own each, with a fast path for ASCII;
    // they must come out as QString::fromUtf8 makes them, whatever the bytes.
    void textsAsFromUtf8_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("short") << "Abc"_ba;
        // Lengths of 16 and 17 bytes sit right at the edge of one 16-byte step.
        QTest::newRow("16 bytes") << "0123456789abcdef"_ba;
        QTest::newRow("17 bytes") << "0123456789abcdefg"_ba;
        QTest::newRow("accent in the last 16 bytes") << "Channel name caf\xC3\xA9"_ba;
        QTest::newRow("accent in the first 16 bytes") << "Caf\xC3\xA9 channel with a long name"_ba;
        QTest::newRow("four-byte sequence") << "Music \xF0\x9F\x8E\xB5 channel"_ba;
        // Invalid and cut-off UTF-8 must be replaced just as QString::fromUtf8 replaces it.
        QTest::newRow("invalid bytes") << "Bad \xFF\xFE bytes and a cut \xC3"_ba;
        // Longer than one text block, so the conversion must continue across blocks.
        QTest::newRow("longer than a text block, ASCII") << QByteArray(5000, 'x');
        QTest::newRow("longer than a text block") << QByteArray(3000, 'n') + "\xC3\xA9";
    }
    void textsAsFromUtf8()
    {
        QFETCH(QByteArray, name);
        // The name goes into the logo, the title and the address, so all three conversions are
        // checked in one entry.
        const M3uCatalogue catalogue = parse("#EXTINF:-1 tvg-logo=\"http://l/" + name + "\"," +
                                             name + "\nhttp://h/" + name + "\n");
        QCOMPARE(catalogue.channels.size(), 1);
        const ChannelModel &channel = *catalogue.channels[0];
        QCOMPARE(channel.title, QString::fromUtf8(name));
        QCOMPARE(channel.icon, QByteArray("http://l/" + name));
        QCOMPARE(channel.m3uUrl, QByteArray("http://h/" + name));
    }

    void categoriesWithPseudoCategories()
    {
        const auto text =
            "#EXTM3U\n"
            "#EXTINF:-1 tvg-name=\"A\" group-title=\"News\",A\nhttp://h/1\n"
            "#EXTINF:-1 tvg-name=\"B\" group-title=\"Kids\",B\nhttp://h/2\n"
            "#EXTINF:-1 tvg-name=\"C\" group-title=\"News\",C\nhttp://h/3\n"
            "#EXTINF:-1 tvg-name=\"M\" group-title=\"Films\",M\nhttp://h/movie/1.mp4\n"
            "#EXTINF:-1 tvg-name=\"S S01 E01\",S\nhttp://h/series/1.mp4\n"_ba;
        // Only these three texts are set. The other pseudo-category titles keep their defaults,
        // such as "Recently Viewed".
        M3uTexts texts;
        texts.continueWatching = u"Weiterschauen"_s;
        texts.movies = u"Filme"_s;
        texts.favorites = u"Favoriten"_s;
        const M3uCatalogue catalogue = parseM3u(text, {}, texts);
        // Each kind starts with two pseudo-categories, then the groups in order of first
        // appearance: News comes before Kids although News appears twice.
        QCOMPARE(ids(catalogue.channelCategories),
                 (QStringList{u"recent"_s, u"favorites"_s, u"News"_s, u"Kids"_s}));
        QCOMPARE(ids(catalogue.movieCategories),
                 (QStringList{u"continue-watching"_s, u"favorites"_s, u"Films"_s}));
        QCOMPARE(ids(catalogue.seriesCategories),
                 (QStringList{u"recent"_s, u"favorites"_s, u"Uncategorized"_s}));
        // The continue-watching title is built as continueWatching + " " + movies.
        QCOMPARE(catalogue.movieCategories[0]->title, u"Weiterschauen Filme"_s);
        QCOMPARE(catalogue.movieCategories[1]->title, u"Favoriten"_s);
        QCOMPARE(catalogue.seriesCategories[0]->title, u"Recently Viewed Series"_s);
        QCOMPARE(catalogue.channelCategories[0]->title, u"Recently Viewed"_s);
        QCOMPARE(catalogue.channelCategories[3]->title, u"Kids"_s);

        // A kind without entries gets no pseudo-categories either.
        const M3uCatalogue onlyLive = parse("#EXTINF:-1,A\nhttp://h/1\n"_ba);
        QVERIFY(onlyLive.movieCategories.isEmpty());
        QVERIFY(onlyLive.seriesCategories.isEmpty());
        // A lone channel gives three live categories: recent, favorites and Uncategorized.
        QCOMPARE(onlyLive.channelCategories.size(), 3);

        // A channel's category is the group up to its first comma: when that is empty, the
        // category keeps the empty id and shows "Unknown", as a category record would.
        const M3uCatalogue unnamed = parse("#EXTINF:-1 group-title=\",HD\",A\nhttp://h/1\n"_ba);
        // The group ",HD" cuts to an empty id. The category keeps that id and shows "Unknown".
        QCOMPARE(unnamed.channels[0]->categoryId, QString());
        QCOMPARE(unnamed.channelCategories[2]->id, QString());
        QCOMPARE(unnamed.channelCategories[2]->title, u"Unknown"_s);
    }

    // An address is read sixteen places a step: a mark must count wherever it starts, the
    // step's first and last places and the address's last bytes included.
    void addressMarksAtEveryPlace_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QByteArray>("mark");
        QTest::addColumn<QString>("kind");
        // clang-format off
        QTest::addRow("/movie/")     << "http://h"_ba << "/movie/1"_ba << u"movie"_s;
        QTest::addRow("vod")         << "http://h"_ba << "vod"_ba      << u"movie"_s;
        QTest::addRow("=movie")      << "http://h"_ba << "=movie"_ba   << u"movie"_s;
        QTest::addRow("http: late")  << "rtmp://h"_ba << "http:"_ba    << u"channel"_s;
        QTest::addRow("https: late") << "rtmp://h"_ba << "https:"_ba   << u"channel"_s;
        // Part of a mark is not a mark.
        QTest::addRow("no mark")     << "http://h"_ba << "/movi"_ba    << u"channel"_s;
        // An rtmp address with no http(s) mark is neither kind, so the entry is skipped.
        QTest::addRow("none at all") << "rtmp://h"_ba << "/xyz"_ba     << u"none"_s;
        // clang-format on
    }
    void addressMarksAtEveryPlace()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(QByteArray, mark);
        QFETCH(QString, kind);
        // Padding from 0 to 39 slides the mark across every offset of more than two 16-byte steps,
        // the last bytes of the address included.
        for (int padding = 0; padding < 40; ++padding) {
            const QByteArray url = prefix + QByteArray(padding, 'x') + mark;
            const M3uCatalogue catalogue = parse("#EXTINF:-1,A\n"_ba + url + '\n');
            // A movie is checked first. The kind is "none" when the entry became neither a movie
            // nor a channel.
            const QString found = !catalogue.movies.isEmpty()     ? u"movie"_s
                                  : !catalogue.channels.isEmpty() ? u"channel"_s
                                                                  : u"none"_s;
            QVERIFY2(found == kind, url.constData());
        }
    }

    void seriesGrouping_data()
    {
        QTest::addColumn<QStringList>("names");
        // "id|title|season numbers|episode count" per series record, in order.
        QTest::addColumn<QStringList>("series");

        // clang-format off
        QTest::addRow("one run, two seasons")
            << QStringList{u"Show S01 E01"_s, u"Show S01 E02"_s, u"Show S02 E01"_s}
            << QStringList{u"Show|Show |1,2|3"_s};
        // A series record covers one unbroken run of entries with the same name. When another
        // series interrupts the run, a second record with the same id follows.
        QTest::addRow("interrupted run gives two records")
            << QStringList{u"Show S01 E01"_s, u"Show S01 E02"_s, u"Other S01 E01"_s, u"Show S02 E01"_s}
            << QStringList{u"Show|Show |1|2"_s, u"Other|Other |1|1"_s, u"Show|Show |2|1"_s};
        // Season numbers are kept without their leading zero, and S10 starts its own season.
        QTest::addRow("S10 is not season 1")
            << QStringList{u"Show S01 E01"_s, u"Show S10 E01"_s}
            << QStringList{u"Show|Show |1,10|2"_s};
        // The id drops the blanks and dashes of the name. The title keeps them, up to the season
        // marker.
        QTest::addRow("spaces and dashes leave the id")
            << QStringList{u"The Big - Show S02E05"_s}
            << QStringList{u"TheBigShow|The Big - Show |2|1"_s};
        // A new season record starts each time the number changes, so a return to season 1 after
        // season 2 gives three season records.
        QTest::addRow("season back after another season")
            << QStringList{u"Show S01 E01"_s, u"Show S02 E01"_s, u"Show S01 E02"_s}
            << QStringList{u"Show|Show |1,2,1|3"_s};
        // clang-format on
    }
    void seriesGrouping()
    {
        QFETCH(QStringList, names);
        QByteArray text = "#EXTM3U\n"_ba;
        // Each name becomes one entry whose /series/ address carries its index, so every address,
        // and every id, differs.
        for (qsizetype i = 0; i < names.size(); ++i)
            text += "#EXTINF:-1 tvg-name=\"" + names[i].toUtf8() + "\" group-title=\"Drama\"," +
                    names[i].toUtf8() + "\nhttp://h/series/u/p/" + QByteArray::number(i) + ".mkv\n";
        const M3uCatalogue catalogue = parse(text);
        QStringList series;
        qsizetype episods = 0;
        for (const auto &show : catalogue.series) {
            QStringList seasons;
            for (const auto &season : show->seasons()) {
                QCOMPARE(season->title, u"Season "_s + season->seasonNumber);
                seasons << season->seasonNumber;
            }
            for (const auto &episod : show->episods()) {
                QCOMPARE(episod->seriesId, show->id);
                // Every episode reports the extension "mp4", although these addresses end in
                // ".mkv".
                QCOMPARE(episod->extension, u"mp4"_s);
            }
            episods += show->episods().size();
            series << u"%1|%2|%3|%4"_s.arg(show->id, show->title, seasons.join(u','))
                          .arg(show->episods().size());
            QCOMPARE(show->categoryId, u"Drama"_s);
        }
        QTEST(series, "series");
        QCOMPARE(episods, names.size());
        // The catalogue's own episode counter must match the episodes spread over all records.
        QCOMPARE(catalogue.episods, names.size());
        QVERIFY(catalogue.skipped.isEmpty());
    }

    void episodFields()
    {
        const M3uCatalogue catalogue = parse(
            "#EXTINF:-1 tvg-name=\"Show S02 E05\" tvg-logo=\"http://l/e.jpg\",x\nhttp://h/series/u/p/9.mkv\n"_ba);
        QCOMPARE(catalogue.series.size(), 1);
        const ContentModel &show = *catalogue.series[0];
        // The series record has neither icon nor address; the logo and the address go to the
        // episode.
        QCOMPARE(show.icon, QByteArray());
        QCOMPARE(show.m3uUrl, QByteArray());
        QCOMPARE(show.episods().size(), 1);
        const EpisodModel &episod = *show.episods()[0];
        QCOMPARE(episod.title, u"Show S02 E05"_s);
        // "S02" gives the episode season "2".
        QCOMPARE(episod.season, u"2"_s);
        QCOMPARE(episod.icon, "http://l/e.jpg"_ba);
        // An episode's id is made from its address, the same way as channel and movie ids.
        QCOMPARE(episod.id, m3uStreamId("http://h/series/u/p/9.mkv"));
    }

    // The parser fills records directly for speed; they must be what fromJson makes of the
    // record map of each kind.
    void recordsMatchTheirRecordMaps()
    {
        const M3uCatalogue catalogue = parse(
            "#EXTINF:-1 tvg-name=\"\" tvg-logo=\"http://l/c.png\" group-title=\"News,HD\",\n"
            "http://h/live/1.ts\n"
            "#EXTINF:-1 tvg-name=\"M\" tvg-logo=\"http://l/m.png\" group-title=\"Films\",M\n"
            "http://h/movie/1.mp4\n"
            "#EXTINF:-1 tvg-name=\"S S03 E01\" tvg-logo=\"http://l/e.png\",S\nhttp://h/series/1.mp4\n"_ba);

        // An empty tvg-name with an empty title, and the group "News,HD", must give the same
        // record as name "" and category "News" given to fromJson.
        JsonMap channelMap;
        channelMap.insertText("stream_id", catalogue.channels[0]->id);
        channelMap.insertText("name", QString());
        channelMap.insertText("stream_icon", u"http://l/c.png"_s);
        channelMap.insertText("category_id", u"News"_s);
        channelMap.insertText("m3u_url", u"http://h/live/1.ts"_s);
        channelMap.insert("liked", LooseValue::fromBool(false));
        channelMap.insert("watched", LooseValue::fromBool(false));
        const ChannelPtr channel = *ChannelModel::fromJson(channelMap);
        const ChannelModel &c = *catalogue.channels[0];
        QCOMPARE(c.title, channel->title);
        QCOMPARE(c.icon, channel->icon);
        QCOMPARE(c.extension, channel->extension);
        QCOMPARE(c.categoryId, channel->categoryId);
        QCOMPARE(c.m3uUrl, channel->m3uUrl);
        QCOMPARE(c.hasArchive, channel->hasArchive);

        JsonMap movieMap;
        movieMap.insertText("id", catalogue.movies[0]->id);
        movieMap.insertText("category_id", u"Films"_s);
        movieMap.insertText("title", u"M"_s);
        movieMap.insertText("icon", u"http://l/m.png"_s);
        movieMap.insertText("m3u_url", u"http://h/movie/1.mp4"_s);
        const ContentPtr movie = *ContentModel::fromJson(movieMap);
        const ContentModel &m = *catalogue.movies[0];
        QCOMPARE(m.title, movie->title);
        QCOMPARE(m.rating, movie->rating);
        QCOMPARE(m.rating5, movie->rating5);
        QCOMPARE(m.extension, movie->extension);
        QCOMPARE(m.added, movie->added);
        QCOMPARE(m.trailer(), movie->trailer());
        QCOMPARE(m.progress, movie->progress);

        JsonMap seriesMap;
        seriesMap.insertText("id", u"S"_s);
        seriesMap.insertText("category_id", u"Uncategorized"_s);
        // The series title keeps the blank that stood before the season marker. The id is the
        // title without blanks.
        seriesMap.insertText("title", u"S "_s);
        const ContentPtr series = *ContentModel::fromJson(seriesMap);
        const ContentModel &s = *catalogue.series[0];
        QCOMPARE(s.id, series->id);
        QCOMPARE(s.title, series->title);
        QCOMPARE(s.icon, series->icon);
        QCOMPARE(s.rating, series->rating);
        QCOMPARE(s.added, series->added);
        QCOMPARE(s.m3uUrl, series->m3uUrl);

        JsonMap seasonMap;
        seasonMap.insertText("name", u"Season 3"_s);
        seasonMap.insertText("season_number", u"3"_s);
        const SeasonPtr season = *SeasonModel::fromJson(seasonMap);
        QCOMPARE(s.seasons()[0]->title, season->title);
        QCOMPARE(s.seasons()[0]->seasonNumber, season->seasonNumber);
        QCOMPARE(s.seasons()[0]->cover, season->cover);

        JsonMap episodMap;
        episodMap.insertText("id", s.episods()[0]->id);
        episodMap.insertText("series_id", u"S"_s);
        episodMap.insertText("title", u"S S03 E01"_s);
        episodMap.insertText("movie_image", u"http://l/e.png"_s);
        episodMap.insertText("season", u"3"_s);
        episodMap.insertText("m3u_url", u"http://h/series/1.mp4"_s);
        const EpisodPtr episod = *EpisodModel::fromJson(episodMap);
        const EpisodModel &e = *s.episods()[0];
        QCOMPARE(e.seriesId, episod->seriesId);
        QCOMPARE(e.title, episod->title);
        QCOMPARE(e.icon, episod->icon);
        QCOMPARE(e.season, episod->season);
        QCOMPARE(e.extension, episod->extension);
        QCOMPARE(e.m3uUrl, episod->m3uUrl);
    }

    // Ids are part of the stored personal lists: the same address must give the same id in
    // every version, or every mark moves.
    void idsAreStable()
    {
        // Fixed expected ids, the empty address included. Any change to how they are computed
        // makes these fail.
        QCOMPARE(m3uStreamId(""), u"0ac74e2e5a26"_s);
        QCOMPARE(m3uStreamId("http://h/1"), u"4ce34412e1ee"_s);
        QCOMPARE(m3uStreamId("http://example.com:8080/movie/user/pass/12345.mp4"),
                 u"7b9648991dea"_s);
    }

    void idsSurviveAnEditedPlaylist()
    {
        // "after" puts a new channel and a new movie before the same entries, so the marked items
        // move to index 1 and must be found again by id.
        const QByteArray before = "#EXTINF:-1,A\nhttp://h/a\n#EXTINF:-1,M\nhttp://h/movie/m.mp4\n"
                                  "#EXTINF:-1,S S01 E01\nhttp://h/series/s.mp4\n"_ba;
        const QByteArray after =
            "#EXTINF:-1,New\nhttp://h/new\n#EXTINF:-1,New movie\nhttp://h/movie/n.mp4\n"_ba +
            before;
        const M3uCatalogue first = parse(before);
        M3uMarks marks;
        marks.favoriteChannels = {first.channels[0]->id};
        marks.watchedMovies = {first.movies[0]->id};
        const QString episod = first.series[0]->episods()[0]->id;
        // Episode marks are keyed as the series id, "-", and the episode id. The series id here is
        // "S".
        marks.favoriteEpisods = {u"S-"_s + episod};
        marks.watchedEpisods = {u"S-"_s + episod};
        marks.favoriteSeries = {u"S"_s};
        marks.movieProgress = {{first.movies[0]->id, 0.45}};

        const M3uCatalogue second = parse(after, marks);
        QCOMPARE(second.channels.size(), 2);
        QVERIFY(!second.channels[0]->liked);
        QVERIFY(second.channels[1]->liked);
        QCOMPARE(second.channels[1]->title, u"A"_s);
        QVERIFY(!second.movies[0]->watched);
        QVERIFY(second.movies[1]->watched);
        // A movie without a progress mark gets 0.
        QCOMPARE(second.movies[0]->progress, 0.0);
        QCOMPARE(second.movies[1]->progress, 0.45);
        QVERIFY(second.series[0]->liked);
        QVERIFY(second.series[0]->episods()[0]->liked);
        QVERIFY(second.series[0]->episods()[0]->watched);
    }

    void repeatedAddressesGetUniqueIds()
    {
        // The same address as a channel, a movie and a channel again (the kind is read from
        // the address, so repeats keep their kind; the ids must still differ).
        const M3uCatalogue catalogue =
            parse("#EXTINF:-1,A\nhttp://h/1\n#EXTINF:-1,B\nhttp://h/1\n"
                  "#EXTINF:-1,M\nhttp://h/vod/1\n#EXTINF:-1,C\nhttp://h/1\n"_ba);
        // Each later repeat of an address gets "_" and its occurrence number. The movie's
        // different address has no suffix.
        const QString base = m3uStreamId("http://h/1");
        QCOMPARE(catalogue.channels.size(), 3);
        QCOMPARE(catalogue.channels[0]->id, base);
        QCOMPARE(catalogue.channels[1]->id, base + u"_2"_s);
        QCOMPARE(catalogue.channels[2]->id, base + u"_3"_s);
        QCOMPARE(catalogue.movies[0]->id, m3uStreamId("http://h/vod/1"));
    }

    // The count of a repeated address has a compact form for the first 65535 repeats and
    // goes on in another table after them.
    void manyRepeatsOfOneAddress()
    {
        // 70000 passes the 65535 boundary. Each entry is 13 + 11 = 24 bytes, hence the reserve.
        constexpr int repeats = 70'000;
        QByteArray text;
        text.reserve(repeats * 24);
        for (int i = 0; i < repeats; ++i)
            text += "#EXTINF:-1,A\nhttp://h/1\n";
        const M3uCatalogue catalogue = parse(text);
        QCOMPARE(catalogue.channels.size(), repeats);
        const QString base = m3uStreamId("http://h/1");
        QSet<QString> ids;
        for (const auto &channel : catalogue.channels)
            ids.insert(channel->id);
        QCOMPARE(ids.size(), repeats);
        // Occurrence n has the suffix "_n", and these occurrences sit on both sides of the
        // boundary.
        for (const int occurrence : {65'535, 65'536, 65'537, repeats})
            QCOMPARE(catalogue.channels[occurrence - 1]->id,
                     base + u'_' + QString::number(occurrence));
    }

    // Every real playlist: each entry with an http(s) address is exactly one item, with its
    // display name and group; the rest is listed as skipped. The expectation is computed
    // line by line with regular expressions, independently of the parser.
    void corpus()
    {
        const QString dir = corpusDir();
        if (dir.isEmpty())
            QSKIP("the real playlists are not beside the source tree");
        // Matches only name="value" pairs with quoted values.
        const QRegularExpression attribute(u"([A-Za-z-]+)=\"([^\"]*)\""_s);
        const QStringList files = QDir(dir).entryList({u"*.m3u"_s}, QDir::Files, QDir::Name);
        QVERIFY(!files.isEmpty());
        qsizetype total = 0;
        for (const QString &name : files) {
            QFile file(dir + u'/' + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();

            QStringList expected;
            qsizetype entries = 0;
            QString pendingName, pendingGroup;
            bool pending = false;
            // Splits on CRLF, CR and LF, like the parser.
            const QStringList lines =
                QString::fromUtf8(text).split(QRegularExpression(u"\r\n|\r|\n"_s));
            for (QString line : lines) {
                line = line.trimmed();
                // Each #EXTINF line counts as an entry. The next line that is neither blank nor a
                // "#" line is taken as its address.
                if (line.startsWith(u"#EXTINF"_s)) {
                    ++entries;
                    pending = true;
                    // Attributes end at the first comma outside quotes.
                    qsizetype comma = 0;
                    bool quoted = false;
                    for (; comma < line.size(); ++comma) {
                        if (line[comma] == u'"')
                            quoted = !quoted;
                        else if (line[comma] == u',' && !quoted)
                            break;
                    }
                    const QString head = line.left(comma);
                    QString tvgName, group;
                    bool haveName = false, haveGroup = false;
                    for (const auto &m : attribute.globalMatch(head)) {
                        if (m.captured(1) == u"tvg-name" && !haveName)
                            tvgName = m.captured(2).trimmed(), haveName = true;
                        if (m.captured(1) == u"group-title" && !haveGroup)
                            group = m.captured(2).trimmed(), haveGroup = true;
                    }
                    // The name falls back to the title after the comma, and then to "Unknown"; the
                    // group falls back to "Uncategorized".
                    pendingName = tvgName.isEmpty() ? line.mid(comma + 1).trimmed() : tvgName;
                    if (pendingName.isEmpty())
                        pendingName = u"Unknown"_s;
                    pendingGroup = group.isEmpty() ? u"Uncategorized"_s : group;
                } else if (pending && !line.isEmpty() && !line.startsWith(u'#')) {
                    pending = false;
                    // Headers after a "|" are not part of the address.
                    const QString address = line.section(u'|', 0, 0).trimmed();
                    // An address counts as kept when it contains "http:" or "https:" anywhere, as
                    // in the rtmp row that ends in "http:".
                    if (address.contains(u"http:"_s) || address.contains(u"https:"_s))
                        expected << pendingName + u'|' + pendingGroup + u'|' + address;
                }
            }

            const M3uCatalogue catalogue = parse(text);
            QStringList actual;
            // Drops the kind so that channels and movies compare as one list.
            for (const QString &item : items(catalogue))
                actual << item.section(u'|', 1);
            // Channels come first in items(); the corpus has live and movie entries only.
            QCOMPARE(catalogue.series.size(), 0);
            // Both sides are sorted because items() groups by kind. The first differing pair is
            // logged before the full comparison.
            QStringList sortedExpected = expected, sortedActual = actual;
            sortedExpected.sort();
            sortedActual.sort();
            if (sortedActual != sortedExpected) {
                for (qsizetype i = 0; i < qMin(sortedActual.size(), sortedExpected.size()); ++i) {
                    if (sortedActual[i] != sortedExpected[i]) {
                        qWarning() << name << "first difference:" << sortedActual[i] << "vs"
                                   << sortedExpected[i];
                        break;
                    }
                }
            }
            QCOMPARE(sortedActual, sortedExpected);
            // Every entry is either an item or a skip, and the parser's count of #EXTINF lines
            // must match the one computed here.
            QCOMPARE(catalogue.entries, entries);
            QCOMPARE(catalogue.skipped.size() + actual.size(), entries);
            total += actual.size();
        }
        // Guards against a corpus too small to mean anything.
        QVERIFY(total > 10000);
    }

    // Big playlists are read in shares on several threads; cuts between entries must not
    // change anything: not the ids of repeated addresses, not series runs across a cut.
    void sharesGiveTheSameCatalogue()
    {
        QList<QByteArray> texts;
        // Starts with a BOM and a CRLF header carrying default headers and catch-up, which every
        // share must apply.
        QByteArray generated =
            "\xEF\xBB\xBF#EXTM3U http-user-agent=\"UA\" catchup=\"shift\"\r\n"_ba;
        for (int i = 0; i < 300; ++i) {
            const QByteArray n = QByteArray::number(i);
            // Groups change every 40 entries, and every third entry has a guide id and catch-up
            // days. Addresses repeat modulo 50 so that repeat suffixes cross cuts, and every
            // fourth entry has a Referer suffix.
            generated += "#EXTINF:-1 group-title=\"G" + QByteArray::number(i / 40) + "\"" +
                         (i % 3 ? "" : " tvg-id=\"c" + n + "\" catchup-days=\"3\"") + ",Live " + n +
                         "\r\nhttp://h/live/" + QByteArray::number(i % 50) + ".ts" +
                         (i % 4 ? "" : "|Referer=http%3A%2F%2Fr%2F" + n) + "\r\n";
            // Series entries are indented and use LF line ends. The show name changes every 25
            // entries and the season every 10, so runs and season changes fall on both sides of
            // cuts.
            generated += "  #EXTINF:-1 tvg-name=\"Show" + QByteArray::number(i / 25) + " S0" +
                         QByteArray::number(i / 10 % 3 + 1) + " E" + n +
                         "\",x\n#EXTVLCOPT:a=b\n"
                         "http://h/series/" +
                         n + ".mkv\n";
            // Every 17th entry has no address and ends with a bare CR, which leaves a skip in the
            // text.
            if (i % 17 == 0)
                generated += "#EXTINF:-1,no address\r";
            // The same movie address every 23 entries, so movie repeat suffixes cross cuts too.
            if (i % 23 == 0)
                generated += "#EXTINF:-1 tvg-name=\"M\",M\nhttp://h/movie/1.mp4\n";
        }
        texts << generated;
        if (const QString dir = corpusDir(); !dir.isEmpty()) {
            for (const QString &name : {u"2019-09_index.full.m3u"_s, u"2025_in.m3u"_s}) {
                QFile file(dir + u'/' + name);
                QVERIFY(file.open(QIODevice::ReadOnly));
                texts << file.readAll();
            }
        }
        for (const QByteArray &text : texts) {
            // Parsing in one share gives the reference dump. Two, three, seven and 64 shares must
            // give exactly the same lines, counts included.
            const QStringList whole = dump(parseM3u(text, {}, {}, 1));
            for (const int shares : {2, 3, 7, 64}) {
                const QStringList cut = dump(parseM3u(text, {}, {}, shares));
                QCOMPARE(cut, whole);
            }
        }
    }

    // A huge line without a line end must not hang or blow up.
    void longLineWithoutLineEnd()
    {
        // An unterminated quote of 8 MiB with no line end. It is still one entry, skipped for
        // lacking an address.
        QByteArray text = "#EXTM3U\n#EXTINF:-1 tvg-name=\""_ba;
        text += QByteArray(8 * 1024 * 1024, 'a');
        const M3uCatalogue catalogue = parse(text);
        QCOMPARE(catalogue.entries, 1);
        QCOMPARE(catalogue.skipped.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestM3uParser)
#include "tst_m3u_parser.moc"
