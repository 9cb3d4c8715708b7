#include "catalogue/xtream_catalogue.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "catalogue/packed_records.h"
#include "catalogue/xtream_json.h"
#include "shared/utils/same_bytes.h"

using namespace Qt::StringLiterals;

namespace XtreamCatalogue {
namespace {

// Only these members of an element are read; the parser leaves all others untouched.
const std::array kCategoryKeys{"category_id"_ba, "category_name"_ba};
const std::array kMovieKeys{"stream_id"_ba,           "category_id"_ba, "name"_ba,
                            "stream_icon"_ba,         "rating"_ba,      "rating_5based"_ba,
                            "container_extension"_ba, "trailer"_ba,     "added"_ba};
const std::array kSeriesKeys{"series_id"_ba,
                             "category_id"_ba,
                             "name"_ba,
                             "cover"_ba,
                             "rating"_ba,
                             "rating_5based"_ba,
                             "container_extension"_ba,
                             "youtube_trailer"_ba,
                             "last_modified"_ba};
const std::array kChannelKeys{
    "stream_id"_ba,  "name"_ba,        "stream_icon"_ba, "container_extension"_ba,
    "tv_archive"_ba, "category_id"_ba, "m3u_url"_ba,     "stream_type"_ba,
    "added"_ba};
// Positions in those lists (movies and series share theirs).
enum ContentKey : size_t {
    kId,
    kCategory,
    kName,
    kIcon,
    kRating,
    kRating5,
    kExtension,
    kTrailer,
    kAdded
};
enum ChannelKey : size_t {
    kChannelId,
    kChannelName,
    kChannelIcon,
    kChannelExtension,
    kChannelArchive,
    kChannelCategory,
    kChannelAddress,
    kChannelType,
    kChannelAdded
};

// Category ids, ratings and extensions repeat across a catalogue: one shared copy of each
// text instead of one per record (tens of MB for 100,000 movies), found by its UTF-8 bytes
// so that a repeated text is never converted again.
class Interner
{
public:
    QString text(std::string_view utf8)
    {
        if (utf8.empty())
            return QString();
        // A catalogue has a few hundred distinct texts here, looked up once or more per
        // element: a table of recent hits, found by a cheap hash of the first bytes, spares
        // the map's hash and its node in most look-ups.
        std::uint64_t hash = utf8.size() * 0x100 + uchar(utf8.back());
        for (size_t i = 0; i < std::min<size_t>(utf8.size(), 8); ++i)
            hash = hash * 0x100 + uchar(utf8[i]);
        Recent &recent = m_recent[size_t((hash * 0x9E3779B97F4A7C15ULL) >> 56)];
        if (recent.key && recent.key->size() == utf8.size() &&
            sameBytes(recent.key->data(), utf8.data(), qsizetype(utf8.size())))
            return *recent.text;
        auto found = m_texts.find(utf8);
        if (found == m_texts.end())
            found = m_texts
                        .emplace(std::string(utf8),
                                 QString::fromUtf8(utf8.data(), qsizetype(utf8.size())))
                        .first;
        // Nodes of the map never move.
        recent = {&found->first, &found->second};
        return found->second;
    }
    // "text of" a value that is not a text, shared by the value: ratings are often numbers.
    QString textOf(const LooseValue &value)
    {
        std::uint64_t key = 0;
        if (value.kind() == LooseValue::Kind::Int)
            key = std::uint64_t(value.toInt());
        else if (value.kind() == LooseValue::Kind::Real)
            key = std::bit_cast<std::uint64_t>(value.toReal());
        else
            return LooseJson::textOf(value);
        auto &numbers = value.kind() == LooseValue::Kind::Int ? m_integers : m_reals;
        const auto found = numbers.find(key);
        if (found != numbers.end())
            return found->second;
        QString text = LooseJson::textOf(value);
        numbers.emplace(key, text);
        return text;
    }

private:
    struct Hash
    {
        using is_transparent = void;
        size_t operator()(std::string_view text) const
        {
            return std::hash<std::string_view>()(text);
        }
    };
    struct Recent
    {
        const std::string *key = nullptr;
        const QString *text = nullptr;
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_texts;
    std::array<Recent, 256> m_recent{};
    std::unordered_map<std::uint64_t, QString> m_integers;
    std::unordered_map<std::uint64_t, QString> m_reals; // by their bits
};

using XtreamJson::Member;

// The texts and records of one list, packed (see packed_records.h), with the conversions of
// loose_json.h for a member as the walk found it.
class Packer
{
public:
    template<typename T>
    std::shared_ptr<T> record()
    {
        return m_records.make<T>();
    }

    QString text(std::string_view utf8)
    {
        return m_texts.utf8(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    }

    // "text of".
    QString textOf(const Member &member)
    {
        if (member.isText)
            return text(member.text);
        if (member.value.kind() == LooseValue::Kind::Int)
            return m_texts.number(member.value.toInt());
        return LooseJson::textOf(member.value);
    }

    // "text of", or `fallback` when missing, null or empty (titles, dates).
    QString nonEmptyOr(const Member &member, const QString &fallback)
    {
        if (member.isAbsent())
            return fallback;
        QString text = textOf(member);
        return text.isEmpty() ? fallback : text;
    }

    // "text or default": a present member must be a text.
    Result<QString> checkedTextOr(const Member &member, QByteArrayView key, const QString &fallback)
    {
        if (member.isText)
            return text(member.text);
        return LooseJson::textOr(member.value, key, fallback);
    }

    // "text or default" for an address, kept as UTF-8; empty by default.
    Result<QByteArray> checkedAddress(const Member &member, QByteArrayView key)
    {
        if (member.isText)
            return m_bytes.copy(QByteArrayView(member.text.data(), qsizetype(member.text.size())));
        auto text = LooseJson::textOr(member.value, key, QString());
        if (!text)
            return text.error();
        return text->toUtf8();
    }

private:
    packed::TextBlocks m_texts;
    packed::ByteBlocks m_bytes;
    packed::RecordBlocks m_records;
};

// Interned "text or default" for a member that must be a text.
Result<QString> checkedInternedOr(const Member &member, QByteArrayView key, Interner &interner)
{
    if (member.isText)
        return interner.text(member.text);
    return LooseJson::textOr(member.value, key, QString());
}

// Interned "text of", or `fallback` when missing or null.
QString internedOr(const Member &member, const QString &fallback, Interner &interner)
{
    if (member.isText)
        return interner.text(member.text);
    if (member.value.isAbsent())
        return fallback;
    return interner.textOf(member.value);
}

// The member's text when it is a plain extension, otherwise `fallback`.
QString plainExtensionOr(const Member &member, const QString &fallback, Interner &interner)
{
    if (!member.isText)
        return fallback;
    QString text = interner.text(member.text);
    return LooseJson::isPlainExtension(text) ? text : fallback;
}

template<typename Ptr>
void skip(BuiltList<Ptr> &list, qsizetype index, QString reason)
{
    ++list.skippedCount;
    if (list.skipped.size() < kMaxSkipReasons)
        list.skipped.append(SkippedElement{index, std::move(reason)});
}

// Walks one array, turning each kept element into a record with `make`, which returns a
// Result of the record pointer.
template<typename Ptr, std::size_t N, typename Make>
BuiltList<Ptr> walk(const QByteArray &json, const std::array<QByteArray, N> &keys, Make &&make)
{
    BuiltList<Ptr> list;
    const auto walked = XtreamJson::forEachObjectMembers(
        json, keys,
        [&](qsizetype index, std::span<const Member> members) {
            auto record = make(members);
            if (record)
                list.items.append(std::move(*record));
            else
                skip(list, index, record.error().message);
        },
        [&](qsizetype index, QString reason) { skip(list, index, std::move(reason)); });
    if (!walked) {
        BuiltList<Ptr> failed;
        failed.error = walked.error().message;
        return failed;
    }
    list.received = *walked;
    list.ok = true;
    return list;
}

// `a`, `b` and `c`, with the spare room the parser reads past the end, so it is not copied again.
QByteArray joined(QByteArrayView a, QByteArrayView b, QByteArrayView c = {})
{
    QByteArray text;
    text.reserve(a.size() + b.size() + c.size() + XtreamJson::kPadding);
    text.append(a).append(b).append(c);
    return text;
}

// The lists of consecutive chunks as one, squeezed to its size; empty when a chunk failed.
template<typename Ptr>
std::optional<BuiltList<Ptr>> joinBuilt(std::vector<BuiltList<Ptr>> chunks)
{
    if (chunks.empty())
        return std::nullopt;
    qsizetype items = 0;
    for (const BuiltList<Ptr> &chunk : chunks) {
        if (!chunk.ok)
            return std::nullopt;
        items += chunk.items.size();
    }
    BuiltList<Ptr> whole = std::move(chunks.front());
    whole.items.reserve(items);
    for (size_t i = 1; i < chunks.size(); ++i) {
        BuiltList<Ptr> &chunk = chunks[i];
        // Positions count from the first element of the whole array.
        for (SkippedElement &element : chunk.skipped) {
            if (whole.skipped.size() >= kMaxSkipReasons)
                break;
            element.index += whole.received;
            whole.skipped.append(std::move(element));
        }
        whole.received += chunk.received;
        whole.skippedCount += chunk.skippedCount;
        whole.items.append(std::move(chunk.items));
    }
    whole.items.squeeze();
    return whole;
}

// The walk of a large list, cut in two arrays near its middle and walked on two threads,
// each with a record maker of its own from `newMaker`. Empty when either half does not walk
// (the cut fell inside a text or a nested value, or the text is not one array): the whole
// is then walked, which gives its own result or error.
template<typename Ptr, std::size_t N, typename NewMaker>
std::optional<BuiltList<Ptr>>
walkHalves(const QByteArray &json, const std::array<QByteArray, N> &keys, const NewMaker &newMaker)
{
    ListCutter cutter(json.size() / 2);
    const QList<QByteArray> first = cutter.take(json);
    const std::optional<QByteArray> second = cutter.rest(json);
    if (!second)
        return std::nullopt;
    std::vector<BuiltList<Ptr>> halves(2);
    std::thread secondThread([&] { halves[1] = walk<Ptr>(*second, keys, newMaker()); });
    halves[0] = walk<Ptr>(first.front(), keys, newMaker());
    secondThread.join();
    return joinBuilt(std::move(halves));
}

// Builds a list on `shares` threads (one or two).
template<typename Ptr, std::size_t N, typename NewMaker>
BuiltList<Ptr> build(const QByteArray &json, const std::array<QByteArray, N> &keys, int shares,
                     const NewMaker &newMaker)
{
    std::optional<BuiltList<Ptr>> built;
    if (shares > 1)
        built = walkHalves<Ptr>(json, keys, newMaker);
    if (!built)
        built = walk<Ptr>(json, keys, newMaker());
    // The list stays as long as the catalogue: without the room it grew into.
    built->items.squeeze();
    return std::move(*built);
}

} // namespace

BuiltList<CategoryPtr> buildCategories(const QByteArray &json)
{
    return build<CategoryPtr>(json, kCategoryKeys, 1, [] {
        return [packer = Packer()](std::span<const Member> member) mutable {
            JsonMap map;
            map.reserve(2);
            map.insertText("id"_ba, packer.textOf(member[0]));
            map.insert("title"_ba, member[1].isText
                                       ? LooseValue::fromText(packer.text(member[1].text))
                                       : member[1].value);
            return CategoryModel::fromJson(map);
        };
    });
}

BuiltList<ContentPtr> buildContents(const QByteArray &json, ContentsType kind,
                                    const PersonalMarks &marks, int shares)
{
    const bool movie = kind == ContentsType::movie;
    const QHash<QString, double> progress =
        movie ? progressIndex(marks.continueWatching) : QHash<QString, double>();
    // The record straight from the server's members, with the conversions ContentModel::
    // fromJson() would apply to the map the loaders used to build first (same results,
    // same first failure: only a non-text icon or trailer fails). One maker per thread.
    const auto newMaker = [&] {
        return [&, interner = Interner(),
                packer = Packer()](std::span<const Member> member) mutable -> Result<ContentPtr> {
            const QString empty;
            const QString zero = u"0"_s;
            auto icon = packer.checkedAddress(member[kIcon], "icon");
            if (!icon)
                return icon.error();
            auto trailer = packer.checkedTextOr(member[kTrailer], "trailer", empty);
            if (!trailer)
                return trailer.error();
            auto record = packer.record<ContentModel>();
            ContentModel &content = *record;
            content.id = packer.textOf(member[kId]);
            content.categoryId = internedOr(member[kCategory], empty, interner);
            content.title = packer.nonEmptyOr(member[kName], u"Unknown"_s);
            content.icon = std::move(*icon);
            content.rating = internedOr(member[kRating], zero, interner);
            content.rating5 = internedOr(member[kRating5], zero, interner);
            // Goes into stream addresses later: only a plain extension is kept.
            content.extension = plainExtensionOr(member[kExtension], u"mp4"_s, interner);
            content.added = packer.nonEmptyOr(member[kAdded], zero);
            content.setTrailer(*trailer);
            content.liked = marks.liked.contains(content.id);
            content.watched = marks.watched.contains(content.id);
            content.progress = progress.value(content.id, 0.0);
            return record;
        };
    };
    return movie ? build<ContentPtr>(json, kMovieKeys, shares, newMaker)
                 : build<ContentPtr>(json, kSeriesKeys, shares, newMaker);
}

BuiltList<ChannelPtr> buildChannels(const QByteArray &json, const PersonalMarks &marks, int shares)
{
    // ChannelModel::fromJson()'s conversions and order of failures, straight from the
    // server's members. One maker per thread.
    const auto newMaker = [&] {
        return [&, interner = Interner(),
                packer = Packer()](std::span<const Member> member) mutable -> Result<ChannelPtr> {
            auto icon = packer.checkedAddress(member[kChannelIcon], "stream_icon");
            if (!icon)
                return icon.error();
            auto category = checkedInternedOr(member[kChannelCategory], "category_id", interner);
            if (!category)
                return category.error();
            auto address = packer.checkedAddress(member[kChannelAddress], "m3u_url");
            if (!address)
                return address.error();
            for (const auto checked : {kChannelType, kChannelAdded}) {
                if (!member[checked].isText && !member[checked].isAbsent())
                    return LooseJson::textOr(member[checked].value, kChannelKeys[checked],
                                             QString())
                        .error();
            }
            auto record = packer.record<ChannelModel>();
            ChannelModel &channel = *record;
            channel.id = packer.textOf(member[kChannelId]);
            channel.title = packer.nonEmptyOr(member[kChannelName], u"Unknown"_s);
            channel.icon = std::move(*icon);
            channel.extension = plainExtensionOr(member[kChannelExtension], u"ts"_s, interner);
            const LooseValue &archive = member[kChannelArchive].value;
            channel.hasArchive = archive.kind() == LooseValue::Kind::Int && archive.toInt() == 1;
            channel.categoryId = std::move(*category);
            channel.m3uUrl = std::move(*address);
            channel.liked = marks.liked.contains(channel.id);
            channel.watched = marks.watched.contains(channel.id);
            return record;
        };
    };
    return build<ChannelPtr>(json, kChannelKeys, shares, newMaker);
}

ListCutter::ListCutter(qsizetype chunkBytes)
    : m_chunkBytes(std::max<qsizetype>(chunkBytes, 1))
{}

QList<QByteArray> ListCutter::take(QByteArrayView text)
{
    // A cut spans a few bytes (more only with long runs of spaces, which just lose that
    // cut): the look goes on a little before where the last one ended, not from the start.
    constexpr qsizetype kCutBytes = 256;
    QList<QByteArray> chunks;
    while (text.size() - m_begin > m_chunkBytes) {
        // A cut is decided only on bytes that are in, never on the text's unfinished end.
        const auto cut = XtreamJson::findCut(text, std::max(m_begin + m_chunkBytes, m_searched));
        if (!cut) {
            m_searched = std::max(m_searched, text.size() - kCutBytes);
            break;
        }
        chunks.append(joined(m_cut ? "[" : "", text.sliced(m_begin, cut->firstEnd - m_begin), "]"));
        m_begin = cut->secondBegin;
        m_cut = true;
    }
    return chunks;
}

std::optional<QByteArray> ListCutter::rest(QByteArrayView whole)
{
    if (!m_cut)
        return std::nullopt;
    return joined("[", whole.sliced(std::min(m_begin, whole.size())));
}

std::optional<BuiltList<ContentPtr>> joinChunks(std::vector<BuiltList<ContentPtr>> chunks)
{
    return joinBuilt(std::move(chunks));
}

std::optional<BuiltList<ChannelPtr>> joinChunks(std::vector<BuiltList<ChannelPtr>> chunks)
{
    return joinBuilt(std::move(chunks));
}

namespace {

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
        if (split && split->first == key)
            return split->second;
    }
    return 0.0;
}

QSet<QString> markSet(const QStringList &items)
{
    QSet<QString> ids(items.cbegin(), items.cend());
    ids.remove(QString());
    return ids;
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
        if (!index.contains(key))
            index.insert(key, split->second);
    }
    return index;
}

} // namespace XtreamCatalogue
