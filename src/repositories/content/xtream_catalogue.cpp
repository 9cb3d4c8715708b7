/*
 * Turns the bytes of an Xtream list answer into shared records. Each public builder hands the
 * `build` template a key array and a conversion lambda, and `build` drives
 * XtreamJson::forEachObject over the array, appending each converted record or counting the
 * element as skipped. The personal marks are looked up per record (the liked and watched sets, and
 * for movies a progress table built once by progressIndex), so records leave with their flags
 * already set. One Interner per builder call lets equal texts share storage across that list's
 * records. The progress helpers read "id-progress" items: the id is what precedes the first dash,
 * the value what follows the last.
 */
#include "repositories/content/xtream_catalogue.h"

#include <array>

#include "repositories/content/xtream_json.h"

using namespace Qt::StringLiterals;

namespace XtreamCatalogue {
namespace {

// Only these members of an element are read; the parser leaves all others untouched.
const std::array kCategoryKeys{"category_id"_ba, "category_name"_ba};
const std::array kMovieKeys{"stream_id"_ba,  "category_id"_ba,         "name"_ba,
                            "stream_icon"_ba, "rating"_ba,             "rating_5based"_ba,
                            "container_extension"_ba, "trailer"_ba,    "added"_ba};
// Series differ from movies only in the names of the id, icon, trailer and date members, matching
// what buildContents reads for each kind.
const std::array kSeriesKeys{"series_id"_ba, "category_id"_ba,         "name"_ba,
                             "cover"_ba,     "rating"_ba,              "rating_5based"_ba,
                             "container_extension"_ba, "youtube_trailer"_ba,
                             "last_modified"_ba};
const std::array kChannelKeys{"stream_id"_ba,   "name"_ba,     "stream_icon"_ba,
                              "container_extension"_ba, "tv_archive"_ba, "category_id"_ba,
                              "m3u_url"_ba,     "stream_type"_ba, "added"_ba};

// Category ids, ratings and extensions repeat across a catalogue: one shared copy of each
// text instead of one per record (tens of MB for 100,000 movies).
class Interner
{
public:
    // The first occurrence of a text is stored; every later equal text is replaced by that stored
    // copy, so they share its data. Empty texts are never stored.
    void apply(QString &text)
    {
        if (text.isEmpty())
            return;
        const auto found = m_texts.constFind(text);
        if (found != m_texts.constEnd())
            text = *found;
        else
            m_texts.insert(text);
    }

private:
    // Lives only as long as one builder call, so sharing spans the records of one list.
    QSet<QString> m_texts;
};

// skippedCount always grows, while reasons stop at kMaxSkipReasons: 1,500 failures give
// skippedCount 1,500 and 1,000 reasons.
template<typename Ptr>
void skip(BuiltList<Ptr> &list, qsizetype index, QString reason)
{
    ++list.skippedCount;
    if (list.skipped.size() < kMaxSkipReasons)
        list.skipped.append(SkippedElement{index, std::move(reason)});
}

// Runs the walk, turning each kept element into a record with `make`, which returns a
// Result of the record pointer.
template<typename Ptr, std::size_t N, typename Make>
BuiltList<Ptr> build(const QByteArray &json, const std::array<QByteArray, N> &keys, Make make)
{
    BuiltList<Ptr> list;
    // The first callback converts an element whose members are already limited to `keys`. The
    // second reports an element the walk itself rejects, counted as a skip in the same way.
    const auto walked = XtreamJson::forEachObject(
        json, keys,
        [&](qsizetype index, JsonMap &&members) {
            auto record = make(std::move(members));
            if (record)
                list.items.append(std::move(*record));
            else
                skip(list, index, record.error().message);
        },
        [&](qsizetype index, QString reason) { skip(list, index, std::move(reason)); });
    // A failed walk discards everything gathered so far: a fresh list with ok false and only the
    // error is returned, so callers never get partial items.
    if (!walked) {
        BuiltList<Ptr> failed;
        failed.error = walked.error().message;
        return failed;
    }
    list.received = *walked;
    list.ok = true;
    return list;
}

// "text of" the value, or `fallback` when it is missing or null.
QString textOr(const LooseValue &value, const QString &fallback)
{
    // Falls back only when the member is missing or null: a present empty string stays "", unlike
    // nonEmptyOr in buildContents.
    return value.isAbsent() ? fallback : LooseJson::textOf(value);
}

} // namespace

BuiltList<CategoryPtr> buildCategories(const QByteArray &json)
{
    // Renames the server's members to the id and title that CategoryModel::fromJson reads; the id
    // is stored as text even when the server sends a number.
    return build<CategoryPtr>(json, kCategoryKeys, [](JsonMap &&source) {
        JsonMap map;
        map.reserve(2);
        map.insertText("id"_ba, LooseJson::textOf(source.value("category_id")));
        map.insert("title"_ba, source.value("category_name"));
        return CategoryModel::fromJson(map);
    });
}

BuiltList<ContentPtr> buildContents(const QByteArray &json, ContentsType kind,
                                    const PersonalMarks &marks)
{
    const bool movie = kind == ContentsType::movie;
    // Built once per call rather than scanning the list for each record with progressOf. Series
    // get an empty table, so their progress is always 0.0.
    const QHash<QString, double> progress =
        movie ? progressIndex(marks.continueWatching) : QHash<QString, double>();
    const QString empty;
    const QString zero = u"0"_s;
    const QString unknown = u"Unknown"_s;
    const QString mp4 = u"mp4"_s;
    Interner interner;
    // The record straight from the server's members, with the conversions ContentModel::
    // fromJson() would apply to the map the loaders used to build first (same results,
    // same first failure: only a non-text icon or trailer fails).
    const auto make = [&](JsonMap &&source) -> Result<ContentPtr> {
        // Also falls back when the value is present but reads as empty text, so "name": "" gives
        // "Unknown".
        const auto nonEmptyOr = [](const LooseValue &value, const QString &fallback) {
            if (value.isAbsent())
                return fallback;
            QString text = LooseJson::textOf(value);
            return text.isEmpty() ? fallback : text;
        };
        // Icon and trailer come first because they are the only conversions that can fail here.
        // Returning the error skips the element with that message before any record is allocated.
        auto icon = LooseJson::textOr(source.value(movie ? "stream_icon" : "cover"), "icon", empty);
        if (!icon)
            return icon.error();
        auto trailer =
            LooseJson::textOr(source.value(movie ? "trailer" : "youtube_trailer"), "trailer", empty);
        if (!trailer)
            return trailer.error();
        auto record = std::make_shared<ContentModel>();
        ContentModel &content = *record;
        // The id must be set before the liked, watched and progress lookups below, which all key
        // on it.
        content.id = LooseJson::textOf(source.value(movie ? "stream_id" : "series_id"));
        content.categoryId = textOr(source.value("category_id"), empty);
        content.title = nonEmptyOr(source.value("name"), unknown);
        content.icon = std::move(*icon);
        content.rating = textOr(source.value("rating"), zero);
        content.rating5 = textOr(source.value("rating_5based"), zero);
        // Goes into stream addresses later: only a plain extension is kept.
        content.extension = LooseJson::plainExtensionOr(source.value("container_extension"), mp4);
        content.added = nonEmptyOr(source.value(movie ? "added" : "last_modified"), zero);
        content.trailer = std::move(*trailer);
        content.liked = marks.liked.contains(content.id);
        content.watched = marks.watched.contains(content.id);
        content.progress = progress.value(content.id, 0.0);
        // The interner is captured by reference, so it is shared by every element of this call.
        interner.apply(content.categoryId);
        interner.apply(content.rating);
        interner.apply(content.rating5);
        interner.apply(content.extension);
        return record;
    };
    // Both kinds share one `make`; only the key array changes, so the walk keeps exactly the
    // member names `make` reads for that kind.
    return movie ? build<ContentPtr>(json, kMovieKeys, make)
                 : build<ContentPtr>(json, kSeriesKeys, make);
}

BuiltList<ChannelPtr> buildChannels(const QByteArray &json, const PersonalMarks &marks)
{
    Interner interner;
    // Channels still go through ChannelModel::fromJson: the liked and watched flags are added to
    // the server's own map as booleans first. Only a successful record is interned; a failure
    // reaches `build` as a skip.
    return build<ChannelPtr>(json, kChannelKeys, [&](JsonMap &&map) -> Result<ChannelPtr> {
        const QString id = LooseJson::textOf(map.value("stream_id"));
        map.insert("liked"_ba, LooseValue::fromBool(marks.liked.contains(id)));
        map.insert("watched"_ba, LooseValue::fromBool(marks.watched.contains(id)));
        auto record = ChannelModel::fromJson(map);
        if (record) {
            interner.apply((*record)->categoryId);
            interner.apply((*record)->extension);
        }
        return record;
    });
}

namespace {

// Without a dash there is no result. "12-3-0.45" gives "12" and 0.45. "12-abc" and "12-" give "12"
// with 0.0, because the number does not read.
std::optional<std::pair<QStringView, double>> splitProgressItem(QStringView item)
{
    const qsizetype first = item.indexOf(u'-');
    if (first < 0)
        return std::nullopt;
    const qsizetype last = item.lastIndexOf(u'-');
    bool ok = false;
    const double value = item.sliced(last + 1).toDouble(&ok);
    return std::pair{item.first(first), ok ? value : 0.0};
}

} // namespace

double progressOf(const QStringList &continueWatching, QStringView key)
{
    for (const QString &item : continueWatching) {
        const auto split = splitProgressItem(item);
        // The first matching item wins; later items with the same id are never consulted.
        if (split && split->first == key)
            return split->second;
    }
    return 0.0;
}

QHash<QString, double> progressIndex(const QStringList &continueWatching)
{
    QHash<QString, double> index;
    index.reserve(continueWatching.size());
    for (const QString &item : continueWatching) {
        const auto split = splitProgressItem(item);
        if (!split)
            continue;
        const QString key = split->first.toString();
        // Keeps the first item of each key, the same one progressOf would return for it.
        if (!index.contains(key))
            index.insert(key, split->second);
    }
    return index;
}

} // namespace XtreamCatalogue
