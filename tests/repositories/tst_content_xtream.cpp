// The Xtream catalogue client against a fake server on 127.0.0.1: real provider answers,
// the cache rule with its one shared date, fetch-through, pseudo-categories, record maps,
// left-out elements, and bad bodies.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "catalogue/xtream_catalogue.h"
#include "catalogue/xtream_json.h"
#include "fake_http_server.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "test_services.h"

using namespace Qt::StringLiterals;

namespace {

// Returns an empty path when the variable is unset or the directory is missing, and callers skip
// on empty. The ".." is joined onto the source directory first, and canonicalPath then gives one
// resolved form of the path that every row's file name is built on.
QString corpusDir()
{
    const QByteArray source = qgetenv("VANTRI_SOURCE_DIR");
    if (source.isEmpty())
        return {};
    const QString dir = QDir(QString::fromLocal8Bit(source)).filePath(u"../shared/corpus/xtream"_s);
    return QDir(dir).exists() ? QDir(dir).canonicalPath() : QString();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array. corpusLoadsEveryElement rejects an empty
    // body, so a missing corpus file fails its row instead of passing with zero elements.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Category ids in list order, so a whole category list, pseudo-categories included, can be
// compared against one QStringList.
QStringList ids(const QList<CategoryPtr> &list)
{
    QStringList out;
    for (const auto &item : list)
        out.append(item->id);
    return out;
}

// Hour precision: the shared update date is written and compared to the hour, so minutes never
// change a cache decision. setDate and cacheRule both write with this format, and cacheRule
// compares the rewritten date against it.
const QString kDateFormat = u"yyyy-MM-dd HH"_s;

// Everything a built list says, record by record, to compare two builds of one text.
QString fields(const ContentModel &c)
{
    // The fields are joined in a fixed order with '|'; the bools and the progress become numbers.
    // Two builds give equal strings only when every field of every record agrees, marks included.
    return QStringList{c.id,
                       c.categoryId,
                       c.title,
                       QString::fromUtf8(c.icon),
                       c.rating,
                       c.rating5,
                       c.extension,
                       c.added,
                       c.trailer(),
                       QString::number(c.progress),
                       QString::number(c.liked),
                       QString::number(c.watched)}
        .join(u'|');
}
// The channel form adds the M3U address and the archive flag, which content records do not carry.
QString fields(const ChannelModel &c)
{
    return QStringList{c.id,
                       c.title,
                       QString::fromUtf8(c.icon),
                       c.extension,
                       c.categoryId,
                       QString::fromUtf8(c.m3uUrl),
                       QString::number(c.hasArchive),
                       QString::number(c.liked),
                       QString::number(c.watched)}
        .join(u'|');
}
// The first line sums up the result (ok, error, received and skipped counts), then one line per
// skipped element with its index and reason, then one line per record. Two builds described this
// way compare equal only when their error state, counts, skip positions, reasons and records all
// match.
template<typename Ptr>
QStringList described(const BuiltList<Ptr> &built)
{
    QStringList out{u"ok %1 (%2), %3 received, %4 skipped"_s.arg(built.ok)
                        .arg(built.error)
                        .arg(built.received)
                        .arg(built.skippedCount)};
    for (const SkippedElement &skipped : built.skipped)
        out.append(u"skipped %1: %2"_s.arg(skipped.index).arg(skipped.reason));
    for (const Ptr &item : built.items)
        out.append(fields(*item));
    return out;
}
// The marks are fixed: id "2" liked and id "3" at progress 0.5, so the liked and progress fields
// take part in every comparison. `shares` is the number of parts the list is read in: 1 reads it
// whole and 2 reads it in two halves. Channels go through buildChannels; every other kind goes
// through buildContents with that kind.
QStringList builtOn(const QByteArray &json, ContentsType kind, int shares)
{
    PersonalMarks marks;
    marks.liked = {u"2"_s};
    marks.continueWatching = {u"3-0.5"_s};
    if (kind == ContentsType::channel)
        return described(XtreamCatalogue::buildChannels(json, marks, shares));
    return described(XtreamCatalogue::buildContents(json, kind, marks, shares));
}

// Texts that look like the place between two elements ("},{\"") where none is: inside
// texts, names, nested arrays and objects.
QByteArray trickyList()
{
    // Among the elements are a bare number, null, a bare string, a nested array, an element whose
    // icon is a number, white space around separators, an escaped non-ASCII name and objects
    // nested inside arrays. Several of them hold the text "},{" where it separates nothing.
    return "[{\"stream_id\":1,\"name\":\"A},{\\\"name\\\":\\\"x\\\"}\",\"rating\":7},7,"
           "{\"x},{\":1,\"stream_id\":2,\"name\":\"a},{\",\"info\":[{\"a\":1},{\"b\":{\"c\":[{"
           "\"d\":2}]}}]},"
           "\"},{\\\"stream_id\\\":9}\",{\"stream_id\":3,\"stream_icon\":5},null,"
           "{ \"stream_id\" : 4 , \"name\" : \"B\" } , { "
           "\"stream_id\":5,\"category_id\":\"c\"},[\"x\"],"
           "{\"stream_id\":6,\"name\":\"\\u00c9},{\"},{\"stream_id\":7,\"trailer\":false},"
           "{\"stream_id\":8,\"name\":\"C\",\"category_id\":\"c\",\"container_extension\":\"mkv\"}"
           "]";
}

// The list as a load builds it while it arrives: cut into chunks of `chunkBytes` from
// prefixes growing by `step`, each chunk built on its own, then joined. "not cut" when no
// chunk was cut, "not joined" when a chunk did not build.
QStringList inChunks(const QByteArray &json, ContentsType kind, qsizetype chunkBytes,
                     qsizetype step = 1)
{
    // The cutter is handed ever longer prefixes of the same body, the way bytes arrive, and
    // decides itself where chunks end.
    XtreamCatalogue::ListCutter cutter(chunkBytes);
    QList<QByteArray> chunks;
    // `size` grows by `step` each pass. With step == json.size() there is a single pass with the
    // whole body, as if everything arrived at once. For a 10-byte body with step 4, the prefixes
    // are 4, 8 and 10 bytes.
    for (qsizetype size = 0; size < json.size();) {
        // std::min makes the last prefix exactly the whole body, so no view reaches past its end.
        size = std::min(size + step, json.size());
        chunks.append(cutter.take(QByteArrayView(json).first(size)));
    }
    // `rest` closes the cut with the whole body. An empty optional means the cutter could not
    // finish, and the result then reads "not cut" and nothing is built.
    const auto rest = cutter.rest(json);
    if (!rest)
        return {u"not cut"_s};
    chunks.append(*rest);
    // The lambda is generic in the build function, so channels and contents share one join path.
    // The vector's element type is taken from what `build` returns, and joinChunks consumes the
    // vector. An empty result from joinChunks reads "not joined".
    const auto joined = [&](auto build) -> QStringList {
        std::vector<decltype(build(QByteArray()))> lists;
        for (const QByteArray &chunk : chunks)
            lists.push_back(build(chunk));
        const auto whole = XtreamCatalogue::joinChunks(std::move(lists));
        return whole ? described(*whole) : QStringList{u"not joined"_s};
    };
    // The same marks as builtOn, so a joined result can equal builtOn's one read field by field.
    // The chunk builds use buildChannels and buildContents without a share count.
    PersonalMarks marks;
    marks.liked = {u"2"_s};
    marks.continueWatching = {u"3-0.5"_s};
    if (kind == ContentsType::channel)
        return joined(
            [&](const QByteArray &chunk) { return XtreamCatalogue::buildChannels(chunk, marks); });
    return joined([&](const QByteArray &chunk) {
        return XtreamCatalogue::buildContents(chunk, kind, marks);
    });
}

} // namespace

// Each test gets fresh services, storage opened as box "p1", and a new repository, so no cache or
// date carries over between tests. The fake server and its handler are set up once and read the
// per-test answers through `this`.
class TestContentXtream : public QObject
{
    Q_OBJECT

private:
    // Owns the storage that m_storage points into; m_storage is valid only until cleanup resets
    // this.
    std::unique_ptr<TestServices> m_services;
    StorageRepository *m_storage = nullptr;
    // Holds a reference to the storage, so it must be destroyed before m_services; cleanup keeps
    // that order.
    std::unique_ptr<ContentRepository> m_repository;
    FakeHttpServer m_server;
    // Answers by action: status and body. A missing action gets 404.
    QHash<QString, QPair<int, QByteArray>> m_answers;
    QStringList m_actions; // actions asked for, in order
    // The full query of the latest request, so details can check how ids and credentials were
    // encoded on the wire.
    QUrlQuery m_lastQuery;

    // Inserting again for the same action replaces the earlier answer, so a test can change what
    // the server says halfway through.
    void answer(const QString &action, const QByteArray &body, int status = 200)
    {
        m_answers.insert(action, {status, body});
    }
    ContentRepository &repo() { return *m_repository; }
    // Writes the one update date that every kind's cache decision reads. Passing a time 25 or 30
    // hours back ages every cached list at once.
    void setDate(const QDateTime &date)
    {
        m_storage->saveCoreData(StoreKeys::kSavedContentUpdateDate, date.toString(kDateFormat));
    }

private Q_SLOTS:
    // One handler serves every action on the path. The action and query are recorded before the
    // lookup, so requests answered with 404 still show in m_actions and m_lastQuery.
    void initTestCase()
    {
        m_server.handle(u"/player_api.php"_s, [this](const QHttpServerRequest &request,
                                                     QHttpServerResponder &&responder) {
            const QUrlQuery query(request.url());
            const QString action = query.queryItemValue(u"action"_s);
            m_actions.append(action);
            m_lastQuery = query;
            const auto found = m_answers.find(action);
            if (found == m_answers.end()) {
                responder.write(QHttpServerResponder::StatusCode::NotFound);
                return;
            }
            // Every answer is labelled JSON whatever its body, so HTML or broken text reaches the
            // parser; the stored int status is cast to the responder's status code.
            responder.write(found->second, "application/json",
                            QHttpServerResponder::StatusCode(found->first));
        });
    }

    // The API URL is set before the repository is built and carries credentials that are already
    // percent-encoded. details checks that they arrive decoded once, as "u&x". Answers and actions
    // are cleared, so an action the current test does not set gets 404.
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        QVERIFY(m_storage->initDataStroage(u"p1"_s).ok());
        // Credentials with characters that must be percent-encoded, as activation writes them.
        appGlobals().xtreamApiUrl =
            m_server.url(u"/player_api.php"_s).toString() + u"?username=u%26x&password=p%20w"_s;
        // The repository reads and writes the storage opened just above for box "p1".
        m_repository = std::make_unique<ContentRepository>(*m_storage, service<UtilRepository>());
        m_answers.clear();
        m_actions.clear();
    }

    // Resetting the repository first matters: it refers to the storage owned by m_services.
    void cleanup()
    {
        m_repository.reset();
        m_services.reset();
    }

    // Every well-formed element of the real answers becomes a record.
    void corpusLoadsEveryElement_data()
    {
        // Each row names a corpus file, the kind it loads as, and whether it is a category list or
        // an item list.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("categories");
        const QString dir = corpusDir();
        if (dir.isEmpty())
            QSKIP("corpus not found (VANTRI_SOURCE_DIR/../shared/corpus)");
        // The six lists a provider answers. The suffix is also the action name, which the test
        // reads back from the file name.
        const struct
        {
            const char *suffix;
            ContentsType kind;
            bool categories;
        } lists[] = {
            {"get_vod_categories", ContentsType::movie, true},
            {"get_series_categories", ContentsType::series, true},
            {"get_live_categories", ContentsType::channel, true},
            {"get_vod_streams", ContentsType::movie, false},
            {"get_series", ContentsType::series, false},
            {"get_live_streams", ContentsType::channel, false},
        };
        // Rows for these providers are added whether or not the file exists. A missing file then
        // fails through readFile's empty result.
        for (const QString &provider : {u"eternal"_s, u"hellraiser"_s, u"iris"_s, u"tnt"_s}) {
            for (const auto &list : lists) {
                const QString file = dir + u"/go.xtream-codes_testData/"_s + provider + u'/' +
                                     QLatin1String(list.suffix) + u".json"_s;
                QTest::addRow("%s/%s", qPrintable(provider), list.suffix)
                    << file << int(list.kind) << list.categories;
            }
        }
        // This set adds only the files that exist, trying the full file and the excerpt for each
        // list.
        for (const auto &list : lists) {
            for (const QString &ending : {u".json"_s, u".excerpt.json"_s}) {
                const QString file =
                    dir + u"/panelr_fixtures/"_s + QLatin1String(list.suffix) + ending;
                if (QFile::exists(file))
                    QTest::addRow("xui/%s", list.suffix)
                        << file << int(list.kind) << list.categories;
            }
        }
    }

    // A loading test that counts on its own: QJsonDocument gives the expected number of elements,
    // and the repository must build exactly that many records, skipping none.
    void corpusLoadsEveryElement()
    {
        QFETCH(QString, file);
        QFETCH(int, kind);
        QFETCH(bool, categories);
        const QByteArray body = readFile(file);
        QVERIFY(!body.isEmpty());
        // An independent count of the array's elements.
        const qsizetype expected = QJsonDocument::fromJson(body).array().size();
        const auto type = ContentsType(kind);
        // The action is the file name up to its first dot, so "get_vod_streams.excerpt.json"
        // answers "get_vod_streams".
        const QString action = QFileInfo(file).fileName().section(u'.', 0, 0);
        answer(action, body);

        qsizetype loaded = 0;
        if (categories) {
            const auto list = QCoro::waitFor(repo().getCategories(type));
            // Non-empty category lists gain pseudo-categories: two for channels and three for
            // movies and series, as pseudoCategories shows. An empty list gains none. For example,
            // 10 real categories load as 13 for movies and as 12 for channels.
            const qsizetype pseudo = expected == 0 ? 0 : (type == ContentsType::channel ? 2 : 3);
            QCOMPARE(list.size(), expected + pseudo);
            loaded = list.size() - pseudo;
        } else if (type == ContentsType::channel) {
            loaded = QCoro::waitFor(repo().getChannels()).size();
        } else {
            loaded = QCoro::waitFor(repo().getContents(type)).size();
        }
        // The report describes the last load of this kind and list type, whether the list came
        // from the server or from the cache.
        const ListReport report = repo().lastReport(type, categories);
        // value(0) returns a default element when nothing was skipped, so building the message is
        // harmless when the check passes.
        QVERIFY2(report.skippedCount == 0,
                 qPrintable(u"index %1: %2"_s.arg(report.skipped.value(0).index)
                                .arg(report.skipped.value(0).reason)));
        QCOMPARE(loaded, expected);
        QCOMPARE(report.received, expected);
        // Read in two halves on two threads, as a large list is, or in chunks as it arrives,
        // it says the same.
        if (!categories && expected > 1) {
            const QStringList whole = builtOn(body, type, 1);
            QCOMPARE(builtOn(body, type, 2), whole);
            QCOMPARE(inChunks(body, type, body.size() / 4, 4096), whole);
        }
        // Cached exactly when the server's array had elements.
        QCOMPARE(m_storage->getBytesData(StoreKeys::kSavedMovies).isEmpty() &&
                     m_storage->getBytesData(StoreKeys::kSavedSeries).isEmpty() &&
                     m_storage->getBytesData(StoreKeys::kSavedChannels).isEmpty() &&
                     m_storage->getBytesData(StoreKeys::kSavedMovieCategories).isEmpty() &&
                     m_storage->getBytesData(StoreKeys::kSavedSeriesCategories).isEmpty() &&
                     m_storage->getBytesData(StoreKeys::kSavedChannelCategories).isEmpty(),
                 expected == 0);
    }

    // Record maps of movies and series, from a real classic-panel movie and XUI series.
    void recordMaps()
    {
        // The second movie carries a number as its name and its rating, null category, extension,
        // added and icon, and a trailer. This checks how numbers and nulls turn into text.
        answer(u"get_vod_streams"_s,
               R"([{"num":1,"name":"Adam Hills","stream_type":"movie","stream_id":18254,)"
               R"("stream_icon":"http:\/\/x\/6.jpg","rating":"6.6","rating_5based":3.5,)"
               R"("added":"1519215427","category_id":"108","container_extension":"mkv",)"
               R"("custom_sid":null,"direct_source":""},)"
               R"({"name":2024,"stream_id":7,"rating":7,"rating_5based":4.0,"category_id":null,)"
               R"("container_extension":null,"added":null,"stream_icon":null,"trailer":"yt1"}])");
        answer(u"get_series"_s,
               R"([{"num":1,"name":"24","title":"","series_id":40,"cover":"c.jpg",)"
               R"("youtube_trailer":"tr","last_modified":"1600000000","rating":"8.4",)"
               R"("rating_5based":4.2,"category_id":"5","backdrop_path":["a","b"]}])");
        const auto movies = QCoro::waitFor(repo().getContents(ContentsType::movie));
        QCOMPARE(movies.size(), 2);
        const ContentModel &a = *movies[0];
        QCOMPARE(a.id, u"18254"_s);
        QCOMPARE(a.categoryId, u"108"_s);
        QCOMPARE(a.title, u"Adam Hills"_s);
        // The escaped slashes in the icon come out as plain '/'.
        QCOMPARE(a.icon, "http://x/6.jpg"_ba);
        QCOMPARE(a.rating, u"6.6"_s);
        QCOMPARE(a.rating5, u"3.5"_s);
        QCOMPARE(a.extension, u"mkv"_s);
        QCOMPARE(a.added, u"1519215427"_s);
        // A movie with no trailer key gives an empty trailer.
        QCOMPARE(a.trailer(), QString());
        // Numbers as text of their value, nulls as missing.
        const ContentModel &b = *movies[1];
        QCOMPARE(b.title, u"2024"_s);
        QCOMPARE(b.rating, u"7"_s);
        QCOMPARE(b.rating5, u"4.0"_s);
        QCOMPARE(b.categoryId, QString());
        // A null extension falls back to "mp4" for movies, and a null "added" reads as "0".
        QCOMPARE(b.extension, u"mp4"_s);
        QCOMPARE(b.added, u"0"_s);
        QCOMPARE(b.icon, QByteArray());
        QCOMPARE(b.trailer(), u"yt1"_s);

        // Series records take their id from series_id, their icon from cover, their trailer from
        // youtube_trailer and "added" from last_modified. The title comes from "name" even though
        // "title" is present and empty.
        const auto series = QCoro::waitFor(repo().getContents(ContentsType::series));
        QCOMPARE(series.size(), 1);
        QCOMPARE(series[0]->id, u"40"_s);
        QCOMPARE(series[0]->title, u"24"_s);
        QCOMPARE(series[0]->icon, "c.jpg"_ba);
        QCOMPARE(series[0]->trailer(), u"tr"_s);
        QCOMPARE(series[0]->added, u"1600000000"_s);
        // Series get the movie default "mp4" for their extension, and progress stays 0 because no
        // continue-watching list is stored.
        QCOMPARE(series[0]->extension, u"mp4"_s);
        QCOMPARE(series[0]->progress, 0.0);

        // The first channel has "name" twice; the second has a text id, an empty name, a null
        // icon, no extension and tv_archive given as the text "1".
        answer(
            u"get_live_streams"_s,
            R"([{"num":1,"name":"BBC \u00c9","name":"BBC One ᴴᴰ","stream_type":"live","stream_id":101,)"
            R"("stream_icon":"http:\/\/logo\/1.png","tv_archive":1,"category_id":"7",)"
            R"("added":"1535126376","container_extension":"m3u8"},)"
            R"({"name":"","stream_id":"x2","tv_archive":"1","stream_icon":null,"category_id":"7"}])");
        const auto channels = QCoro::waitFor(repo().getChannels());
        QCOMPARE(channels.size(), 2);
        // A repeated key reads as its last value.
        QCOMPARE(channels[0]->title, u"BBC One ᴴᴰ"_s);
        QCOMPARE(channels[0]->id, u"101"_s);
        QCOMPARE(channels[0]->icon, "http://logo/1.png"_ba);
        QCOMPARE(channels[0]->extension, u"m3u8"_s);
        QCOMPARE(channels[0]->categoryId, u"7"_s);
        QVERIFY(channels[0]->hasArchive);
        // Xtream channels carry no M3U address; the field stays empty.
        QCOMPARE(channels[0]->m3uUrl, QByteArray());
        // An empty name reads as "Unknown".
        QCOMPARE(channels[1]->title, u"Unknown"_s);
        QCOMPARE(channels[1]->id, u"x2"_s);
        QCOMPARE(channels[1]->icon, QByteArray());
        // Channels without a usable extension fall back to "ts", not the movie default.
        QCOMPARE(channels[1]->extension, u"ts"_s);
        QVERIFY(!channels[1]->hasArchive); // only the integer 1 counts
        // Repeated texts are shared, not copied per record.
        QVERIFY(channels[0]->categoryId.constData() == channels[1]->categoryId.constData());
    }

    // Category ids that differ only inside (same size, start and end) share the interner's
    // table of recent hits: each record must still get its own.
    void internedTextsStayApart()
    {
        // Ids have the form "12345678" + letter + digit + "z": the same length, start and end,
        // differing only in the two inner characters. For example, i=0 gives 12345678a1z, i=1
        // gives 12345678b0z and i=4 gives 12345678b1z. The letter cycles every 3 records and the
        // digit is 1 every 4th, so nearby records keep changing in the middle.
        QByteArray json = "[";
        QStringList expected;
        for (int i = 0; i < 60; ++i) {
            const QString category = u"12345678%1%2z"_s.arg(QChar(u'a' + i % 3)).arg(i % 4 ? 0 : 1);
            expected << category;
            if (i > 0)
                json += ',';
            json += "{\"stream_id\":" + QByteArray::number(i) + ",\"category_id\":\"" +
                    category.toUtf8() + "\"}";
        }
        answer(u"get_live_streams"_s, json + "]");
        const auto channels = QCoro::waitFor(repo().getChannels());
        QCOMPARE(channels.size(), expected.size());
        // Compared one by one, so a record that received another record's shared text shows at its
        // index.
        for (qsizetype i = 0; i < channels.size(); ++i)
            QCOMPARE(channels[i]->categoryId, expected[i]);
    }

    // A large list is cut near its middle and read in two halves on two threads. Wherever
    // the middle falls (moved by white space before or after the array), the result is that
    // of one read: records, skipped positions and reasons, or the error.
    void halvesReadAsTheWhole_data()
    {
        // Besides good lists, the rows cover bodies whose one read ends in an error or in skipped
        // elements. The two-thread read must reproduce those as well.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("kind");
        const QByteArray tricky = trickyList();
        // clang-format off
        QTest::addRow("movies, tricky texts") << tricky << int(ContentsType::movie);
        QTest::addRow("channels, tricky texts") << tricky << int(ContentsType::channel);
        QTest::addRow("series") << "[{\"series_id\":1,\"name\":\"S\",\"cover\":\"c\"},{\"series_id\":2},{\"series_id\":3,\"last_modified\":5}]"_ba << int(ContentsType::series);
        QTest::addRow("broken late") << "[{\"stream_id\":1,\"name\":\"A\"},{\"stream_id\":2,\"name\":\"B\"},{\"stream_id\":3,\"name\":\"C\"},{\"stream_id\":4,\"na\"}]"_ba << int(ContentsType::movie);
        QTest::addRow("text after the array") << "[{\"stream_id\":1,\"name\":\"A\"},{\"stream_id\":2,\"name\":\"B\"}] [{\"stream_id\":3}]"_ba << int(ContentsType::movie);
        QTest::addRow("two arrays") << "[{\"stream_id\":1}],[{\"stream_id\":2}]"_ba << int(ContentsType::channel);
        QTest::addRow("object") << "{\"a\":{\"stream_id\":1},\"b\":{\"stream_id\":2}}"_ba << int(ContentsType::movie);
        QTest::addRow("html") << "<html><body>},{\"502\"}</body></html>"_ba << int(ContentsType::movie);
        QTest::addRow("empty objects") << "[{},{},{}]"_ba << int(ContentsType::channel);
        // clang-format on
    }

    void halvesReadAsTheWhole()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, kind);
        const auto type = ContentsType(kind);
        const QStringList whole = builtOn(json, type, 1);
        // Padding of s spaces before the body moves the middle of an n-byte body to byte (n-s)/2
        // of it, and padding after moves it to (n+s)/2. As s runs from 0 to n, the cut falls at
        // each part of the JSON in turn. For example, n=10 with 4 spaces before gives a 14-byte
        // body whose middle, 7, is byte 3 of the JSON.
        for (qsizetype spaces = 0; spaces <= json.size(); ++spaces) {
            const QByteArray pad(spaces, ' ');
            QCOMPARE(builtOn(pad + json, type, 2), whole);
            QCOMPARE(builtOn(json + pad, type, 2), whole);
        }
    }

    // A list that arrives is cut into chunks, each built on its own. Wherever the cuts fall
    // and however the bytes arrive, the joined chunks say what one read says; a cut inside a
    // text or a nested value leaves a chunk that does not build, and then nothing is joined.
    void chunksReadAsTheWhole_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("kind");
        // The tricky texts and the empty objects join or not depending on where the cuts fall; a
        // broken element, text after the array or an object at the top never join.
        QTest::addColumn<int>("joins"); // 1 always, 0 never, -1 depending on the cuts
        const QByteArray tricky = trickyList();
        // clang-format off
        QTest::addRow("movies, tricky texts") << tricky << int(ContentsType::movie) << -1;
        QTest::addRow("channels, tricky texts") << tricky << int(ContentsType::channel) << -1;
        QTest::addRow("series") << "[{\"series_id\":1,\"name\":\"S\",\"cover\":\"c\"},{\"series_id\":2},{\"series_id\":3,\"last_modified\":5}]"_ba << int(ContentsType::series) << 1;
        QTest::addRow("bad elements") << "[{\"stream_id\":1,\"name\":\"A\"}, 7 ,{\"stream_id\":2,\"stream_icon\":5},\r\n{\"stream_id\":3}]"_ba << int(ContentsType::movie) << 1;
        QTest::addRow("broken late") << "[{\"stream_id\":1,\"name\":\"A\"},{\"stream_id\":2,\"name\":\"B\"},{\"stream_id\":3,\"name\":\"C\"},{\"stream_id\":4,\"na\"}]"_ba << int(ContentsType::movie) << 0;
        QTest::addRow("text after the array") << "[{\"stream_id\":1,\"name\":\"A\"},{\"stream_id\":2,\"name\":\"B\"}] [{\"stream_id\":3}]"_ba << int(ContentsType::movie) << 0;
        QTest::addRow("object") << "{\"a\":[{\"stream_id\":1},{\"stream_id\":2}]}"_ba << int(ContentsType::movie) << 0;
        QTest::addRow("empty objects") << "[{},{},{}]"_ba << int(ContentsType::channel) << -1;
        // clang-format on
    }

    void chunksReadAsTheWhole()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, kind);
        QFETCH(int, joins);
        const auto type = ContentsType(kind);
        const QStringList whole = builtOn(json, type, 1);
        // Chunk sizes from a single byte upward, each with bytes arriving 1 at a time, 7 at a
        // time, or all at once.
        for (qsizetype chunkBytes : {1, 2, 5, 17, 40}) {
            for (qsizetype step : {qsizetype(1), qsizetype(7), json.size()}) {
                const QStringList chunks = inChunks(json, type, chunkBytes, step);
                // Either sentinel means nothing was joined; anything else is a described list.
                const bool joined =
                    chunks != QStringList{u"not cut"_s} && chunks != QStringList{u"not joined"_s};
                // Whenever a join happens, it must say exactly what one read says.
                if (joined)
                    QCOMPARE(chunks, whole);
                // Rows marked -1 check only the equality above, because whether they join depends
                // on the cuts.
                if (joins >= 0)
                    QCOMPARE(joined, joins == 1);
            }
        }
    }

    // A large list is built in chunks while it arrives, with the result of one read.
    void largeListArrivesInChunks()
    {
        // 100000 elements. Elements 5 and 90000 have a number as their icon and must be skipped.
        // The others carry the name "Movie i", one of 7 category ids, an icon and "mkv".
        QByteArray body = "[";
        const int count = 100000;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                body += ',';
            if (i == 5 || i == 90000)
                body += "{\"stream_id\":" + QByteArray::number(i) + ",\"stream_icon\":5}";
            else
                body += "{\"stream_id\":" + QByteArray::number(i) + ",\"name\":\"Movie " +
                        QByteArray::number(i) + "\",\"category_id\":\"" +
                        QByteArray::number(i % 7) + "\",\"stream_icon\":\"http://img.example/" +
                        QByteArray::number(i) + ".jpg\",\"container_extension\":\"mkv\"}";
        }
        body += ']';
        // The body must pass 9 MiB; the test below then requires at least two built chunks.
        QVERIFY(body.size() > 9 * 1024 * 1024);
        answer(u"get_vod_streams"_s, body);
        const auto movies = QCoro::waitFor(repo().getContents(ContentsType::movie));
        const ListReport report = repo().lastReport(ContentsType::movie, false);
        QVERIFY2(report.builtChunks >= 2, qPrintable(QString::number(report.builtChunks)));
        QCOMPARE(report.received, count);
        // 100000 received minus 2 skipped gives 99998 records.
        QCOMPARE(movies.size(), count - 2);
        QCOMPARE(report.skipped.size(), 2);
        QCOMPARE(report.skipped[0].index, 5);
        QCOMPARE(report.skipped[1].index, 90000);
        // Records after the skipped element 5 shift down by one: element i, for 6 ≤ i < 90000,
        // sits at index i-1. Element 89999 is therefore at 89998.
        QCOMPARE(movies[89998]->title, u"Movie 89999"_s);
        QCOMPARE(movies.last()->id, QString::number(count - 1));
        // The cache takes the answer in after the records are handed on; the next load waits
        // for it and reads the same list from the cache.
        const auto again = QCoro::waitFor(repo().getContents(ContentsType::movie));
        QVERIFY(repo().lastReport(ContentsType::movie, false).fromCache);
        QCOMPARE(m_actions.size(), 1);
        QCOMPARE(again.size(), movies.size());
        QCOMPARE(again[89998]->title, u"Movie 89999"_s);
        // The cache holds the server's body byte for byte.
        QCOMPARE(m_storage->getBytesData(StoreKeys::kSavedMovies), body);
        // The heap's freed memory goes back a moment after the last large load.
        QCoro::waitFor(repo().loader().memoryReturned());
    }

    // A provider's container extension ends up in stream addresses: only a plain one stays.
    void containerExtension_data()
    {
        // Each row gives a raw JSON value for container_extension and the extension expected for a
        // movie and for a channel. Rejected values fall back to "mp4" and "ts".
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("movie");
        QTest::addColumn<QString>("channel");
        // clang-format off
        QTest::addRow("mkv")          << R"("mkv")"_ba       << u"mkv"_s << u"mkv"_s;
        // Upper case and digits are kept as sent.
        QTest::addRow("M3U8 digits")  << R"("M3U8")"_ba      << u"M3U8"_s << u"M3U8"_s;
        QTest::addRow("path")         << R"("../x")"_ba      << u"mp4"_s << u"ts"_s;
        QTest::addRow("query")        << R"("mp4?a=b")"_ba   << u"mp4"_s << u"ts"_s;
        // Nine characters are too many: the value falls back to the defaults.
        QTest::addRow("nine letters") << R"("abcdefghi")"_ba << u"mp4"_s << u"ts"_s;
        QTest::addRow("empty")        << R"("")"_ba          << u"mp4"_s << u"ts"_s;
        QTest::addRow("number")       << "4"_ba              << u"mp4"_s << u"ts"_s;
        QTest::addRow("null")         << "null"_ba           << u"mp4"_s << u"ts"_s;
        // clang-format on
    }

    void containerExtension()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, movie);
        QFETCH(QString, channel);
        // Both lists get the same single element, so one row checks the movie and the channel
        // fallbacks.
        answer(u"get_vod_streams"_s, R"([{"stream_id":1,"container_extension":)" + value + "}]");
        answer(u"get_live_streams"_s, R"([{"stream_id":1,"container_extension":)" + value + "}]");
        const auto movies = QCoro::waitFor(repo().getContents(ContentsType::movie));
        QCOMPARE(movies.size(), 1);
        QCOMPARE(movies[0]->extension, movie);
        const auto channels = QCoro::waitFor(repo().getChannels());
        QCOMPARE(channels.size(), 1);
        QCOMPARE(channels[0]->extension, channel);
    }

    // One bad element costs only itself; its position and reason are reported.
    void badElementsAreLeftOut()
    {
        // Elements 1 to 4 are bad: a number as icon, a bare number, null, and a trailer of false.
        // So the skipped indices are 1, 2, 3 and 4, with 6 received and 2 loaded.
        answer(u"get_vod_streams"_s,
               R"([{"stream_id":1,"name":"A"},{"stream_id":2,"stream_icon":5},7,null,)"
               R"({"stream_id":3,"name":"B","trailer":false},{"stream_id":4,"name":"C"}])");
        // For channels, a number in "added" makes element 0 bad, and the array at index 2 is bad.
        // A null category and a null epg_channel_id still load.
        answer(u"get_live_streams"_s,
               R"([{"stream_id":1,"name":"A","added":1535126376},{"stream_id":2,"name":"B"},)"
               R"(["x"],{"stream_id":3,"name":"C","category_id":null,"epg_channel_id":null}])");
        const auto movies = QCoro::waitFor(repo().getContents(ContentsType::movie));
        QCOMPARE(movies.size(), 2);
        QCOMPARE(movies[0]->title, u"A"_s);
        QCOMPARE(movies[1]->title, u"C"_s);
        ListReport report = repo().lastReport(ContentsType::movie, false);
        QCOMPARE(report.received, 6);
        QCOMPARE(report.loaded, 2);
        QCOMPARE(report.skippedCount, 4);
        QCOMPARE(report.skipped.size(), 4);
        QCOMPARE(report.skipped[0].index, 1);
        QCOMPARE(report.skipped[1].index, 2);
        QCOMPARE(report.skipped[2].index, 3);
        QCOMPARE(report.skipped[3].index, 4);
        // Every skipped element carries a reason.
        for (const auto &skipped : report.skipped)
            QVERIFY(!skipped.reason.isEmpty());
        // The whole answer is cached, bad elements included: the next load sees the same.
        QVERIFY(!m_storage->getBytesData(StoreKeys::kSavedMovies).isEmpty());

        const auto channels = QCoro::waitFor(repo().getChannels());
        QCOMPARE(channels.size(), 2);
        QCOMPARE(channels[0]->title, u"B"_s);
        // The null category reads as an empty id, not as a skip.
        QCOMPARE(channels[1]->categoryId, QString());
        report = repo().lastReport(ContentsType::channel, false);
        QCOMPARE(report.skippedCount, 2);
        QCOMPARE(report.skipped[0].index, 0);
        QCOMPARE(report.skipped[1].index, 2);
    }

    // Bodies that are not one JSON array end in an empty list, and nothing is cached.
    void badBodies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // 30 opening brackets followed by 30 closing ones: arrays nested 30 deep.
        QByteArray nested = QByteArray(30, '[') + QByteArray(30, ']');
        // clang-format off
        QTest::addRow("html error page")   << 200 << "<html><body>502 Bad Gateway</body></html>"_ba;
        QTest::addRow("empty body")        << 200 << QByteArray();
        QTest::addRow("object")            << 200 << R"({"user_info":{"auth":0}})"_ba;
        QTest::addRow("30-level nesting")  << 200 << nested;
        QTest::addRow("cut off")           << 200 << "[{\"stream_id\":1,\"name\":\"A\"},{\"stream_id\":2,\"na"_ba;
        QTest::addRow("text after array")  << 200 << R"([{"stream_id":1}] [])"_ba;
        // Found by fuzzing: a word that starts like null made the reader throw.
        QTest::addRow("not null")          << 200 << R"([{"stream_id":1,"category_id":"1","name":nope,"category_name":nope}])"_ba;
        // A server error counts as a failure even when its body is a valid array.
        QTest::addRow("server error")      << 500 << R"([{"stream_id":1}])"_ba;
        // An empty array also caches nothing and gets no pseudo-categories, so the category list
        // is empty too.
        QTest::addRow("empty array")       << 200 << "[]"_ba;
        // clang-format on
    }

    // Both item and category loads are answered with the same body and status. Each must give an
    // empty list and leave its key uncached.
    void badBodies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        answer(u"get_vod_streams"_s, body, status);
        answer(u"get_vod_categories"_s, body, status);
        QVERIFY(QCoro::waitFor(repo().getContents(ContentsType::movie)).isEmpty());
        QVERIFY(QCoro::waitFor(repo().getCategories(ContentsType::movie)).isEmpty());
        QVERIFY(m_storage->getBytesData(StoreKeys::kSavedMovies).isEmpty());
        QVERIFY(m_storage->getBytesData(StoreKeys::kSavedMovieCategories).isEmpty());
    }

    // Slips of a server's encoding cost no list: a byte order mark before the JSON is
    // skipped, and a title in another encoding reads with U+FFFD, from the server and again
    // from the cache.
    void encodingSlips_data()
    {
        // `second` is the title the second movie must read as.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("second");
        const QByteArray bom = "\xEF\xBB\xBF";
        const QByteArray plain =
            "[{\"stream_id\":1,\"name\":\"A\"},{\"stream_id\":2,\"name\":\"B\"}]";
        const QByteArray latin1 =
            "[{\"stream_id\":1,\"name\":\"A\"},{\"stream_id\":2,\"name\":\"Caf\xe9 \xc3\xa9\"}]";
        QTest::addRow("byte order mark") << bom + plain << u"B"_s;
        QTest::addRow("one Latin-1 title") << latin1 << u"Caf\uFFFD \u00E9"_s;
        QTest::addRow("both") << bom + latin1 << u"Caf\uFFFD \u00E9"_s;
    }
    void encodingSlips()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, second);
        answer(u"get_vod_streams"_s, body);
        // Category names go through the same reading: the byte order mark is skipped and the stray
        // byte becomes U+FFFD.
        answer(u"get_vod_categories"_s,
               "\xEF\xBB\xBF[{\"category_id\":\"7\",\"category_name\":\"N\xe9ws\"}]"_ba);
        // The first pass fetches and writes the date; the second comes from the cache and must
        // read the same titles.
        for (const bool cached : {false, true}) {
            const auto movies = QCoro::waitFor(repo().getContents(ContentsType::movie));
            QCOMPARE(repo().lastReport(ContentsType::movie, false).fromCache, cached);
            QCOMPARE(movies.size(), 2);
            QCOMPARE(movies[0]->title, u"A"_s);
            QCOMPARE(movies[1]->title, second);
            const auto categories = QCoro::waitFor(repo().getCategories(ContentsType::movie));
            // last() is the one real category, after the pseudo-categories.
            QCOMPARE(categories.last()->title, u"N\uFFFDws"_s);
        }
        // One request for the items and one for the categories; the cached pass asks for nothing.
        QCOMPARE(m_actions.size(), 2);
    }

    void pseudoCategories_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected");
        // The second category's id is the number 2 and reads as "2".
        const QByteArray two =
            R"([{"category_id":"1","category_name":"A"},{"category_id":2,"category_name":"B"}])";
        // A null category name reads as "Unknown", which the test checks on the last entry.
        const QByteArray one = R"([{"category_id":"1","category_name":null}])";
        // Movies lead with continue-watching, series and channels with recent; channels get no
        // "all" entry.
        QTest::addRow("movie") << int(ContentsType::movie) << two
                               << QStringList{u"continue-watching"_s, u"favorites"_s, u"all"_s,
                                              u"1"_s, u"2"_s};
        QTest::addRow("series") << int(ContentsType::series) << two
                                << QStringList{u"recent"_s, u"favorites"_s, u"all"_s, u"1"_s,
                                               u"2"_s};
        QTest::addRow("channel") << int(ContentsType::channel) << one
                                 << QStringList{u"recent"_s, u"favorites"_s, u"1"_s};
        // An empty channel list gets no pseudo-categories.
        QTest::addRow("empty channel list")
            << int(ContentsType::channel) << "[]"_ba << QStringList();
        QTest::addRow("episod has none") << int(ContentsType::episod) << two << QStringList();
    }

    void pseudoCategories()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        // Every category action gets the same body, so only the kind decides which one is asked
        // for.
        for (const QString &action :
             {u"get_vod_categories"_s, u"get_series_categories"_s, u"get_live_categories"_s})
            answer(action, body);
        const auto list = QCoro::waitFor(repo().getCategories(ContentsType(kind)));
        QCOMPARE(ids(list), expected);
        // Skips the rows with empty lists. The channel row has 3 ids and its real category has a
        // null name, hence "Unknown"; the other rows end in "B".
        if (list.size() > 2) {
            QCOMPARE(list[1]->title, u"Favorites"_s);
            QCOMPARE(list.last()->title, expected.size() == 3 ? u"Unknown"_s : u"B"_s);
        }
        if (ContentsType(kind) == ContentsType::movie)
            QCOMPARE(list[0]->title, u"Continue Watching"_s);
    }

    // Favourites, watched marks and progress from the playlist's lists.
    void personalMarks()
    {
        // Lists with leading or trailing commas give empty items. Id 123 appears twice in the
        // continue list, and id 9's progress "x" is not a number, so movie 9 keeps progress 0.
        m_storage->saveStringData(StoreKeys::kFavoriteMovies, u",123,9"_s);
        m_storage->saveStringData(StoreKeys::kWatchedMovies, u"1234,"_s);
        m_storage->saveStringData(StoreKeys::kContinueWatchMovies,
                                  u"1234-0.45,123-0.20,123-0.90,9-x"_s);
        m_storage->saveStringData(StoreKeys::kFavoriteChannels, u",7"_s);
        m_storage->saveStringData(StoreKeys::kWatchedChannels, u"8,"_s);
        answer(u"get_vod_streams"_s,
               R"([{"stream_id":123},{"stream_id":1234},{"stream_id":9},{"stream_id":""}])");
        answer(u"get_live_streams"_s, R"([{"stream_id":7},{"stream_id":8}])");
        const auto movies = QCoro::waitFor(repo().getContents(ContentsType::movie));
        QCOMPARE(movies.size(), 4);
        // The lists' empty items mark no record, not even one with an empty id.
        QVERIFY(!movies[3]->liked && !movies[3]->watched);
        // The list says 0.20 before 0.90 for 123; the earlier entry is the one used.
        QCOMPARE(movies[0]->progress, 0.20); // the first entry of 123 wins
        QVERIFY(movies[0]->liked);
        QVERIFY(!movies[0]->watched);
        QCOMPARE(movies[1]->progress, 0.45);
        QVERIFY(!movies[1]->liked);
        QVERIFY(movies[1]->watched);
        // Movie 9 is liked from the favourites, but "9-x" gives it no progress.
        QCOMPARE(movies[2]->progress, 0.0);
        const auto channels = QCoro::waitFor(repo().getChannels());
        // Channel marks come from their own favourite and watched lists: 7 is liked, 8 is watched.
        QVERIFY(channels[0]->liked && !channels[0]->watched);
        QVERIFY(!channels[1]->liked && channels[1]->watched);
    }

    void progressLookup_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("progress");
        // clang-format off
        QTest::addRow("match")               << u"123-0.45"_s          << u"123"_s    << 0.45;
        // "1234" does not match key "123": a prefix is not a match.
        QTest::addRow("longer id no match")  << u"1234-0.45"_s         << u"123"_s    << 0.0;
        QTest::addRow("first wins")          << u"5-0.10,5-0.90"_s     << u"5"_s      << 0.10;
        // Episode keys use a colon and are matched in full the same way.
        QTest::addRow("episode key")         << u"40:7-0.50,40:8-0.6"_s << u"40:7"_s  << 0.50;
        // The number after the last dash is read, so "5-x-0.30" gives 0.30 for key 5.
        QTest::addRow("after last dash")     << u"5-x-0.30"_s          << u"5"_s      << 0.30;
        QTest::addRow("empty items")         << u",,5-0.25,"_s         << u"5"_s      << 0.25;
        QTest::addRow("empty list")          << QString()              << u"5"_s      << 0.0;
        // clang-format on
    }

    void progressLookup()
    {
        QFETCH(QString, list);
        QFETCH(QString, key);
        QFETCH(double, progress);
        // The single lookup and the built index must agree on every row.
        const QStringList items = StorageRepository::splitList(list);
        QCOMPARE(XtreamCatalogue::progressOf(items, key), progress);
        QCOMPARE(XtreamCatalogue::progressIndex(items).value(key, 0.0), progress);
    }

    // The cache rule: the shared date decides, an empty cached text is always fetched.
    void cacheRule_data()
    {
        // Hours between the stored date and the fixed clock; -1 stores no date.
        QTest::addColumn<int>("dateAgeHours"); // -1: no date
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("fetched");
        QTest::addColumn<bool>("dateRewritten");
        // clang-format off
        QTest::addRow("first load")          << -1 << false << true  << true;
        // No date means fetch, even with a cached text.
        QTest::addRow("no date, cached")     << -1 << true  << true  << true;
        QTest::addRow("23 hours, cached")    << 23 << true  << false << false;
        // A fresh date with nothing cached still fetches, and the date is rewritten.
        QTest::addRow("23 hours, nothing")   << 23 << false << true  << true;
        // Past 24 hours the cached text is ignored and fetched again.
        QTest::addRow("25 hours, cached")    << 25 << true  << true  << true;
        // clang-format on
    }

    void cacheRule()
    {
        QFETCH(int, dateAgeHours);
        QFETCH(bool, cached);
        QFETCH(bool, fetched);
        QFETCH(bool, dateRewritten);
        const QDateTime now(QDate(2026, 3, 10), QTime(14, 20));
        // A fixed clock makes the age exact to the hour.
        repo().setClock([now] { return now; });
        // For -1 this gives a time an hour ahead, but it is never stored.
        const QString oldDate = now.addSecs(-3600 * dateAgeHours).toString(kDateFormat);
        if (dateAgeHours >= 0)
            m_storage->saveCoreData(StoreKeys::kSavedContentUpdateDate, oldDate);
        if (cached)
            m_storage->saveBytesData(StoreKeys::kSavedMovieCategories,
                                     R"([{"category_id":"1","category_name":"Old"}])");
        answer(u"get_vod_categories"_s, R"([{"category_id":"1","category_name":"New"}])");

        const auto list = QCoro::waitFor(repo().getCategories(ContentsType::movie));
        // 3 pseudo-categories plus the one real category, whose title shows where the list came
        // from.
        QCOMPARE(list.size(), 4);
        QCOMPARE(list[3]->title, fetched ? u"New"_s : u"Old"_s);
        QCOMPARE(m_actions.size(), fetched ? 1 : 0);
        QCOMPARE(repo().lastReport(ContentsType::movie, true).fromCache, !fetched);
        // A rewritten date is the fixed clock's time in the hour format; otherwise the old date is
        // untouched.
        QCOMPARE(m_storage->getCoreData(StoreKeys::kSavedContentUpdateDate),
                 dateRewritten ? u"2026-03-10 14"_s : oldDate);
    }

    // One date serves every kind: the first list after it aged refreshes it, the next lists
    // come from their own cached texts, however old.
    void sharedDateServesAllKinds()
    {
        // 25 hours old: the first list fetches and rewrites the date for every kind.
        setDate(QDateTime::currentDateTime().addSecs(-25 * 3600));
        m_storage->saveBytesData(StoreKeys::kSavedMovieCategories,
                                 R"([{"category_id":"1","category_name":"Old"}])");
        m_storage->saveBytesData(StoreKeys::kSavedChannelCategories,
                                 R"([{"category_id":"1","category_name":"Old"}])");
        answer(u"get_vod_categories"_s, R"([{"category_id":"1","category_name":"New"}])");
        answer(u"get_live_categories"_s, R"([{"category_id":"1","category_name":"New"}])");
        QCOMPARE(QCoro::waitFor(repo().getCategories(ContentsType::movie)).last()->title, u"New"_s);
        // The date written by the movie load makes the channel cache fresh, so the channel list
        // shows "Old" without a request.
        QCOMPARE(QCoro::waitFor(repo().getCategories(ContentsType::channel)).last()->title,
                 u"Old"_s);
        QCOMPARE(m_actions, QStringList{u"get_vod_categories"_s});
        // Another playlist's box shares the date.
        QVERIFY(m_storage->initDataStroage(u"p2"_s).ok());
        m_storage->saveBytesData(StoreKeys::kSavedMovieCategories,
                                 R"([{"category_id":"1","category_name":"P2"}])");
        QCOMPARE(QCoro::waitFor(repo().getCategories(ContentsType::movie)).last()->title, u"P2"_s);
        QCOMPARE(m_actions.size(), 1);
    }

    // A failed request leaves the old cached text, so the next load in 24 hours shows it;
    // the date written before the request stays written.
    void failedRequestKeepsOldCache()
    {
        // 30 hours old, so the load fetches; the 503 gives an empty list.
        setDate(QDateTime::currentDateTime().addSecs(-30 * 3600));
        const QByteArray old = R"([{"stream_id":1,"name":"Old"}])";
        m_storage->saveBytesData(StoreKeys::kSavedMovies, old);
        answer(u"get_vod_streams"_s, "oops", 503);
        QVERIFY(QCoro::waitFor(repo().getContents(ContentsType::movie)).isEmpty());
        // The failed answer does not replace the cached text.
        QCOMPARE(m_storage->getBytesData(StoreKeys::kSavedMovies), old);
        // The date was written before the failed request, so this load counts as fresh and reads
        // the old text without asking again.
        const auto again = QCoro::waitFor(repo().getContents(ContentsType::movie));
        QCOMPARE(again.size(), 1);
        QCOMPARE(again[0]->title, u"Old"_s);
        QCOMPARE(m_actions.size(), 1);
    }

    // A large answer is written to the cache while its records are built: it stands only
    // when it gives records; otherwise the old cached text is left as it was.
    void largeAnswerCache_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<bool>("kept");
        QTest::addRow("good elements") << R"({"stream_id":7,"name":"New"})"_ba << true;
        QTest::addRow("no element converts") << R"({"stream_id":7,"stream_icon":5})"_ba << false;
        QTest::addRow("html page") << "<p>502 Bad Gateway</p>"_ba << false;
    }

    void largeAnswerCache()
    {
        QFETCH(QByteArray, element);
        QFETCH(bool, kept);
        setDate(QDateTime::currentDateTime().addSecs(-30 * 3600));
        const QByteArray old = R"([{"stream_id":1,"name":"Old"}])";
        m_storage->saveBytesData(StoreKeys::kSavedMovies, old);
        // Repeats the element until the body reaches 2 MiB. Objects are joined into one array; the
        // HTML snippet is repeated as is, without brackets.
        QByteArray body = element.startsWith('{') ? "[" + element : element;
        while (body.size() < 2 * 1024 * 1024)
            body += element.startsWith('{') ? "," + element : element;
        if (element.startsWith('{'))
            body += ']';
        answer(u"get_vod_streams"_s, body);
        const auto movies = QCoro::waitFor(repo().getContents(ContentsType::movie));
        // Records exist only in the good row; a list of which no element converts, and the HTML
        // page, give none.
        QCOMPARE(movies.isEmpty(), !kept);
        if (kept)
            QCOMPARE(movies[0]->title, u"New"_s);
        // A large value is read back from the box's file, once its write has ended.
        QCoro::waitFor(repo().loader().cacheWritten());
        // The new body replaces the old one only when it gave records.
        QCOMPARE(m_storage->getBytesData(StoreKeys::kSavedMovies), kept ? body : old);
    }

    // Large answers one after another: the write of one may still be going in when the next
    // arrives, whose records do not wait for it and whose write follows. Each list loaded
    // again at once comes from the cache, and the cache ends up with every answer.
    void largeAnswersInARow()
    {
        setDate(QDateTime::currentDateTime().addSecs(-30 * 3600));
        // Repeats one element into an array of at least `bytes` bytes.
        const auto list = [](const QByteArray &element, qsizetype bytes) {
            QByteArray body = "[" + element;
            while (body.size() < bytes)
                body += "," + element;
            return body + "]";
        };
        const QByteArray movies = list(R"({"stream_id":7,"name":"M"})", 4 * 1024 * 1024);
        const QByteArray series = list(R"({"series_id":8,"name":"S"})", 2 * 1024 * 1024);
        const QByteArray channels = list(R"({"stream_id":9,"name":"C"})", 2 * 1024 * 1024);
        answer(u"get_vod_streams"_s, movies);
        answer(u"get_series"_s, series);
        answer(u"get_live_streams"_s, channels);
        // Each element names its id key once, so counting that key gives the number of elements.
        const qsizetype movieCount = movies.count("stream_id");
        const qsizetype seriesCount = series.count("series_id");
        const qsizetype channelCount = channels.count("stream_id");
        // All three at once from the server, then one after another from the cache.
        for (int round = 0; round < 2; ++round) {
            auto loadingMovies = repo().getContents(ContentsType::movie);
            auto loadingSeries = repo().getContents(ContentsType::series);
            auto loadingChannels = repo().getChannels();
            QCOMPARE(QCoro::waitFor(std::move(loadingMovies)).size(), movieCount);
            QCOMPARE(QCoro::waitFor(std::move(loadingSeries)).size(), seriesCount);
            QCOMPARE(QCoro::waitFor(std::move(loadingChannels)).size(), channelCount);
        }
        // Concurrent requests reach the server in any order. Three entries after sorting mean
        // round 1 asked nothing.
        m_actions.sort(); // the three requests go out together
        QCOMPARE(m_actions,
                 (QStringList{u"get_live_streams"_s, u"get_series"_s, u"get_vod_streams"_s}));
        // Awaits every pending cache write before the keys are read back.
        QCoro::waitFor(repo().loader().cacheWritten());
        QCOMPARE(m_storage->getBytesData(StoreKeys::kSavedMovies), movies);
        QCOMPARE(m_storage->getBytesData(StoreKeys::kSavedSeries), series);
        QCOMPARE(m_storage->getBytesData(StoreKeys::kSavedChannels), channels);
    }

    // What cannot be read ends the list without asking the server.
    void unreadableCacheAsksNobody_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QByteArray>("cached");
        // "yesterday" is not a date in the hour format.
        QTest::addRow("bad date") << u"yesterday"_s << R"([{"category_id":"1"}])"_ba;
        // The current date makes the cache count as fresh, but its text is cut off in the middle
        // of a value.
        QTest::addRow("bad cached text") << QString() << "[{\"category_id\":"_ba;
    }

    void unreadableCacheAsksNobody()
    {
        QFETCH(QString, date);
        QFETCH(QByteArray, cached);
        // An empty `date` column stands for "now", so only the broken text makes the row fail.
        m_storage->saveCoreData(StoreKeys::kSavedContentUpdateDate,
                                date.isEmpty() ? QDateTime::currentDateTime().toString(kDateFormat)
                                               : date);
        m_storage->saveBytesData(StoreKeys::kSavedMovieCategories, cached);
        answer(u"get_vod_categories"_s, R"([{"category_id":"1","category_name":"New"}])");
        // Both rows end in an empty list, and the server is not asked.
        QVERIFY(QCoro::waitFor(repo().getCategories(ContentsType::movie)).isEmpty());
        QVERIFY(m_actions.isEmpty());
    }

    // The cached playlist's JSON string, decoded in place. A null result is a failure.
    void decodeString_data()
    {
        // Failure rows expect a null QByteArray; the "empty" row expects a literal, so an empty
        // success stays apart from a failure.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("text");
        const QByteArray longRun(40, 'x');
        // clang-format off
        QTest::addRow("plain")        << R"("#EXTM3U")"_ba << "#EXTM3U"_ba;
        QTest::addRow("empty")        << R"("")"_ba << ""_ba;
        QTest::addRow("escapes")      << "\"a\\\"b\\\\c\\/d\\n\\r\\t\\b\\f\""_ba << "a\"b\\c/d\n\r\t\b\f"_ba;
        QTest::addRow("unicode")      << "\"\\u00e9\\u20AC\\u0001\""_ba << "\xC3\xA9\xE2\x82\xAC\x01"_ba;
        // A surrogate pair in escapes becomes one four-byte UTF-8 sequence.
        QTest::addRow("pair")         << "\"\\ud83d\\ude00!\""_ba << "\xF0\x9F\x98\x80!"_ba;
        QTest::addRow("long runs")    << "\"" + longRun + "\\n" + longRun + "\"" << longRun + "\n" + longRun;
        QTest::addRow("UTF-8 kept")   << "\"\xC3\xA9t\xC3\xA9\""_ba << "\xC3\xA9t\xC3\xA9"_ba;
        // The invalid byte becomes the three-byte UTF-8 form of U+FFFD.
        QTest::addRow("bad UTF-8")    << "\"a\xFF" "b\""_ba << "a\xEF\xBF\xBD" "b"_ba;
        // A leading byte order mark and white space on both sides of the string are skipped.
        QTest::addRow("mark, blanks") << "\xEF\xBB\xBF \t\"x\" \r\n"_ba << "x"_ba;
        QTest::addRow("no end")       << "\"abc"_ba << QByteArray();
        QTest::addRow("end escaped")  << "\"abc\\\""_ba << QByteArray();
        QTest::addRow("lone low")     << "\"\\udc00\""_ba << QByteArray();
        // A high surrogate must be followed by a low one; a plain character after it fails.
        QTest::addRow("lone high")    << "\"\\ud83dx\""_ba << QByteArray();
        QTest::addRow("bad escape")   << "\"\\x41\""_ba << QByteArray();
        QTest::addRow("bad hex")      << "\"\\u00g1\""_ba << QByteArray();
        QTest::addRow("short hex")    << "\"\\u00\""_ba << QByteArray();
        QTest::addRow("raw line end") << "\"a\nb\""_ba << QByteArray();
        QTest::addRow("text after")   << R"("a" "b")"_ba << QByteArray();
        QTest::addRow("not a string") << R"(["a"])"_ba << QByteArray();
        QTest::addRow("nothing")      << QByteArray() << QByteArray();
        // clang-format on
    }
    void decodeString()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, text);
        // `before` shares json's data, so writing into that shared data would also show in the
        // comparison below.
        const QByteArray before = json;
        const auto decoded = XtreamJson::decodeString(json);
        QCOMPARE(decoded.ok(), !text.isNull());
        if (decoded)
            QCOMPARE(*decoded, text);
        QCOMPARE(json, before); // a shared array is not written over
        // Encoding any valid UTF-8 result and decoding it again gives the same bytes.
        if (QByteArrayView(text).isValidUtf8())
            QCOMPARE(*XtreamJson::decodeString(XtreamJson::encodeString(text)), text);
    }

    void savedDataKeys_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("categories");
        QTest::addColumn<QString>("key");
        // clang-format off
        QTest::addRow("movie items")     << int(ContentsType::movie)   << false << u"saved-movies"_s;
        QTest::addRow("series cats")     << int(ContentsType::series)  << true  << u"saved-series-categories"_s;
        QTest::addRow("channel items")   << int(ContentsType::channel) << false << u"saved-channels"_s;
        QTest::addRow("m3u either way")  << int(ContentsType::m3u)     << true  << u"saved-m3u-data"_s;
        QTest::addRow("episod has none") << int(ContentsType::episod)  << false << QString();
        QTest::addRow("none has none")   << int(ContentsType::none)    << true  << QString();
        // clang-format on
    }

    void savedDataKeys()
    {
        QFETCH(int, kind);
        QFETCH(bool, categories);
        QFETCH(QString, key);
        // No date is stored yet, so kinds with a key come back as Fetch.
        const SavedData saved = repo().getSavedData(ContentsType(kind), categories);
        QCOMPARE(saved.key, key);
        QCOMPARE(saved.status, key.isEmpty() ? SavedData::Status::NoKey : SavedData::Status::Fetch);
        // A kind without a key leaves the date alone.
        QCOMPARE(m_storage->getCoreData(StoreKeys::kSavedContentUpdateDate).isEmpty(),
                 key.isEmpty());
    }

    // The M3U text goes into the box JSON-encoded and comes back byte for byte.
    void m3uTextRoundTrip()
    {
        // The text holds a byte order mark, CRLF line ends, escaped quotes, a tab, a control byte
        // and non-ASCII characters.
        const QByteArray text = "\xef\xbb\xbf#EXTM3U\r\n#EXTINF:-1 tvg-name=\"A \\\"q\\\"\",A\r\n"
                                "http://h/1\t\x01 é ᴴᴰ\n"_ba;
        repo().saveM3uText(text);
        // A current date makes getSavedData answer Cached instead of Fetch.
        setDate(QDateTime::currentDateTime());
        const SavedData saved = repo().getSavedData(ContentsType::m3u, false);
        QCOMPARE(saved.status, SavedData::Status::Cached);
        QCOMPARE(saved.data, text);
        // Stored as a JSON string that a standard reader takes.
        const QByteArray stored = m_storage->getBytesData(StoreKeys::kSavedM3uData);
        // Brackets turn the stored string into an array, which the standard reader accepts at the
        // top level. The byte order mark comes back as U+FEFF, followed by the rest of the text.
        QCOMPARE(QJsonDocument::fromJson("[" + stored + "]").array().at(0).toString(),
                 u'\uFEFF' + QString::fromUtf8(text.sliced(3)));
    }

    // Large values are held and read back as UTF-8, across a reopen, and agree with the text API.
    void boxBytesRoundTrip()
    {
        const QByteArray utf8 = R"([{"name":"ᴴᴰ é"}])";
        m_storage->saveBytesData(StoreKeys::kSavedSeries, utf8);
        QCOMPARE(m_storage->getBytesData(StoreKeys::kSavedSeries), utf8);
        QCOMPARE(m_storage->getStringData(StoreKeys::kSavedSeries), QString::fromUtf8(utf8));
        m_storage->saveStringData(StoreKeys::kSavedChannels, u"ᴴᴰ"_s);
        // Text saved through the string API reads back as its UTF-8 bytes.
        QCOMPARE(m_storage->getBytesData(StoreKeys::kSavedChannels), "ᴴᴰ"_ba);
        // Invalid UTF-8 is stored as put() would store its decoded text.
        m_storage->saveBytesData(StoreKeys::kSavedMovies, "a\xffz"_ba);
        QCOMPARE(m_storage->getStringData(StoreKeys::kSavedMovies), QString::fromUtf8("a\xffz"));

        // Read back from the file after a reopen.
        m_storage->boxStore()->close(StorageRepository::setBoxName(u"p1"_s));
        QVERIFY(m_storage->initDataStroage(u"p1"_s).ok());
        QCOMPARE(m_storage->getBytesData(StoreKeys::kSavedSeries), utf8);
        QCOMPARE(m_storage->getBytesData(StoreKeys::kSavedChannels), "ᴴᴰ"_ba);
        QCOMPARE(m_storage->getStringData(StoreKeys::kSavedSeries), QString::fromUtf8(utf8));
    }

    void details_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("idParameter");
        // Each kind maps to the action asked for and to the query parameter that carries the id.
        QTest::addRow("movie") << int(ContentsType::movie) << u"get_vod_info"_s << u"vod_id"_s;
        QTest::addRow("series") << int(ContentsType::series) << u"get_series_info"_s
                                << u"series_id"_s;
        // Episodes ask for their series' info.
        QTest::addRow("episod asks series")
            << int(ContentsType::episod) << u"get_series_info"_s << u"series_id"_s;
    }

    void details()
    {
        QFETCH(int, kind);
        QFETCH(QString, action);
        QFETCH(QString, idParameter);
        const QString dir = corpusDir();
        if (dir.isEmpty())
            QSKIP("corpus not found");
        answer(u"get_vod_info"_s, readFile(dir + u"/panelr_fixtures/get_vod_info.json"_s));
        answer(u"get_series_info"_s,
               readFile(dir + u"/panelr_fixtures/get_series_info.excerpt.json"_s));
        // The id holds '&', which must be percent-encoded so the server decodes exactly "12&3".
        const JsonMap map = QCoro::waitFor(repo().getDetails(ContentsType(kind), u"12&3"_s));
        QCOMPARE(m_actions, QStringList{action});
        QCOMPARE(m_lastQuery.queryItemValue(idParameter, QUrl::FullyDecoded), u"12&3"_s);
        // The username written as "u%26x" in the URL reaches the server as "u&x".
        QCOMPARE(m_lastQuery.queryItemValue(u"username"_s, QUrl::FullyDecoded), u"u&x"_s);
        QCOMPARE(map.value("info").kind(), LooseValue::Kind::Object);
        if (action == u"get_series_info") {
            // Integers stay integers and texts stay texts, as the episodes need them.
            const JsonMap &episodes = map.value("episodes").toObject();
            const LooseValue &first = episodes.value("1").toArray().value(0);
            QCOMPARE(first.toObject().value("id").kind(), LooseValue::Kind::Text);
            QCOMPARE(first.toObject().value("season").kind(), LooseValue::Kind::Int);
        }
    }

    void detailsFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A top-level array, an HTML page, a 404 with a valid object, and arrays nested 100 deep
        // inside an object.
        QTest::addRow("array") << 200 << "[1,2]"_ba;
        QTest::addRow("html") << 200 << "<html>"_ba;
        QTest::addRow("not found") << 404 << R"({"info":{}})"_ba;
        QTest::addRow("deep nesting")
            << 200 << (R"({"a":)" + QByteArray(100, '[') + QByteArray(100, ']') + "}");
    }

    void detailsFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        answer(u"get_vod_info"_s, body, status);
        // Every failure gives an empty map.
        QCOMPARE(QCoro::waitFor(repo().getDetails(ContentsType::movie, u"1"_s)).size(), 0);
    }
};

// No GUI is needed. The moc file is included because the test class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestContentXtream)
#include "tst_content_xtream.moc"
