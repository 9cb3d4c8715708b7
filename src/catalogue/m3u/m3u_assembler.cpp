/*
 * Joins the shares of one playlist, each read apart, into one catalogue in file order. finish()
 * adds up the counts and skipped entries using per-share offsets. It then numbers repeated ids on
 * a second thread while the movie and channel lists are joined and episodes are grouped into
 * series. Last, it lists each kind's categories with pseudo-categories in front. Shares must be
 * given in file order and must outlive the assembler; finish() moves their records and its own
 * result out, so it serves one call.
 */
#include "catalogue/m3u/m3u_assembler.h"

#include <thread>
#include <utility>

#include "catalogue/m3u/m3u_ids.h"

using namespace Qt::StringLiterals;

namespace m3u {

Assembler::Assembler(std::vector<Share> &shares, const M3uMarks &marks)
    : m_shares(shares)
    , m_marks(marks)
{}

M3uCatalogue Assembler::finish(const M3uTexts &texts)
{
    // Skipped entry numbers are local to a share; base adds the entries of the shares before it,
    // so entry 5 of a second share, after a first share of 100 entries, is reported as 105.
    qsizetype base = 0;
    for (const Share &share : m_shares) {
        for (const auto &[number, skip] : share.skipped) {
            m_result.skipped.append({base + number, skip == Skip::NoAddress
                                                        ? u"no address after #EXTINF"_s
                                                        : u"not an http(s) address"_s});
        }
        base += share.entries;
        m_result.withHeaders += share.withHeaders;
    }
    m_result.entries = base;

    {
        // Numbering repeats writes only ids and marks of records, through their notes;
        // the lists and series below move the records' pointers and read series ids.
        // The two do not meet, so a text read in several shares also assembles on two threads.
        std::jthread repeats;
        // With one share there is nothing to overlap, so the numbering runs inline; a started
        // jthread is joined when the block closes, before the categories are built.
        if (m_shares.size() > 1)
            repeats = std::jthread([this] { numberRepeats(); });
        else
            numberRepeats();
        joinLists(&Share::movies, m_result.movies);
        joinLists(&Share::channels, m_result.channels);
        buildSeries();
    }

    // The categories read only each share's firstUse lists, which the joins above leave in place.
    m_result.movieCategories = categories(Kind::Movie);
    m_result.seriesCategories = categories(Kind::Episod);
    m_result.channelCategories = categories(Kind::Channel);
    if (!m_result.movieCategories.isEmpty()) {
        // Each prepend goes to the front, so the second one ends up first: continue-watching, then
        // favorites, then the playlist's own categories. A list with no categories of its own gets
        // no pseudo-categories.
        m_result.movieCategories.prepend(pseudo(u"favorites"_s, texts.favorites));
        m_result.movieCategories.prepend(
            pseudo(u"continue-watching"_s, texts.continueWatching + u' ' + texts.movies));
    }
    if (!m_result.seriesCategories.isEmpty()) {
        m_result.seriesCategories.prepend(pseudo(u"favorites"_s, texts.favorites));
        m_result.seriesCategories.prepend(
            pseudo(u"recent"_s, texts.recentlyViewed + u' ' + texts.series));
    }
    if (!m_result.channelCategories.isEmpty()) {
        m_result.channelCategories.prepend(pseudo(u"favorites"_s, texts.favorites));
        m_result.channelCategories.prepend(pseudo(u"recent"_s, texts.recentlyViewed));
    }
    return std::move(m_result);
}

CategoryPtr Assembler::pseudo(QString id, QString title)
{
    auto category = std::make_shared<CategoryModel>();
    category->id = std::move(id);
    category->title = std::move(title);
    return category;
}

// A repeated address gets "_2", "_3", ...: ids stay unique across the three kinds. The
// marks of such a record were looked up under the first id and are looked up again.
void Assembler::numberRepeats()
{
    size_t kept = 0;
    for (const Share &share : m_shares)
        kept += share.ids.size();
    IdCounts counts(kept);
    constexpr size_t kAhead = 16;
    // Shares and notes are walked in file order, so the first record of an address keeps the plain
    // id and later ones get 2, 3, ... whatever the number of shares. The prefetch asks for the
    // count slot of the note 16 places ahead while the current one is taken.
    for (const Share &share : m_shares) {
        const std::vector<IdNote> &ids = share.ids;
        for (size_t i = 0; i < ids.size(); ++i) {
            if (i + kAhead < ids.size())
                counts.prefetch(ids[i + kAhead].hashAndKind & kIdMask);
            const quint64 hash = ids[i].hashAndKind & kIdMask;
            const quint32 occurrence = counts.take(hash);
            if (occurrence > 1)
                renumber(ids[i], hash, occurrence);
        }
    }
}

void Assembler::renumber(const IdNote &note, quint64 hash, quint32 occurrence)
{
    const QString id = idText(hash, occurrence);
    // The kind sits in the top 16 bits of hashAndKind and the id in the bits kIdMask keeps; the
    // record pointer is cast according to that kind.
    switch (Kind(note.hashAndKind >> 48)) {
    case Kind::Movie: {
        auto &movie = *static_cast<ContentModel *>(note.record);
        movie.id = id;
        markMovie(movie, m_marks);
        break;
    }
    case Kind::Channel: {
        auto &channel = *static_cast<ChannelModel *>(note.record);
        channel.id = id;
        markChannel(channel, m_marks);
        break;
    }
    case Kind::Episod: {
        auto &episod = *static_cast<EpisodModel *>(note.record);
        episod.id = id;
        markEpisod(episod, m_marks);
        break;
    }
    }
}

template<typename T>
void Assembler::joinLists(QList<T> Share::*member, QList<T> &into)
{
    // With one share the whole list is moved at once. Otherwise the target is reserved once, and
    // items are moved share by share, each share's list emptied behind it.
    if (m_shares.size() == 1) {
        into = std::move(m_shares.front().*member);
        return;
    }
    qsizetype size = 0;
    for (const Share &share : m_shares)
        size += (share.*member).size();
    into.reserve(size);
    for (Share &share : m_shares) {
        for (T &item : share.*member)
            into.append(std::move(item));
        (share.*member) = {};
    }
}

// Episodes come in runs of one series; a run may cross the cut between two shares.
void Assembler::buildSeries()
{
    static const QString zeroRating = u"0.0"_s;
    static const QString zeroAdded = u"0"_s;
    // series, seasons, episods and seasonNumber live outside the share loop, so a run of one
    // series id that ends one share and begins the next stays one series.
    ContentModel *series = nullptr;
    QList<SeasonPtr> seasons;
    QList<EpisodPtr> episods;
    int seasonNumber = -1;
    const auto close = [&] {
        if (!series)
            return;
        series->addSeriesParts(std::exchange(seasons, {}), std::exchange(episods, {}));
    };
    for (Share &share : m_shares) {
        for (EpisodNote &note : share.episods) {
            const QString &seriesId = note.episod->seriesId;
            // A new series id closes the previous series and starts another; its category is the
            // group's short text, and an empty name gets the unknown title.
            if (!series || series->id != seriesId) {
                close();
                auto created = std::make_shared<ContentModel>();
                created->id = seriesId;
                created->categoryId = note.group->shortText;
                const QString title = QString::fromUtf8(note.seriesName);
                created->title = title.isEmpty() ? unknownTitle() : title;
                created->rating = zeroRating;
                created->rating5 = zeroRating;
                created->added = zeroAdded;
                created->liked = marked(m_marks.favoriteSeries, seriesId);
                created->watched = marked(m_marks.watchedSeries, seriesId);
                series = created.get();
                m_result.series.append(std::move(created));
            }
            // After close() seasons is empty, so the first episode of each series always opens a
            // season; after that, any change of number opens one, e.g. seasons 1, 1, 2, 1 give
            // three seasons.
            if (seasons.isEmpty() || seasonNumber != note.season) {
                seasonNumber = note.season;
                auto season = std::make_shared<SeasonModel>();
                season->seasonNumber = seasonText(note.season);
                season->title = u"Season "_s + season->seasonNumber;
                seasons.append(std::move(season));
            }
            episods.append(std::move(note.episod));
            ++m_result.episods;
        }
        share.episods = {};
    }
    // The last run has no following id to close it.
    close();
}

// The categories of one kind, in order of first appearance. Groups were listed per share;
// different groups can give the same text.
QList<CategoryPtr> Assembler::categories(Kind kind)
{
    QSet<QString> seen;
    QList<CategoryPtr> list;
    // One text can come from several groups and shares; the set keeps the first, so the order is
    // that of first appearance in the file. Movies use the group's full text, series and channels
    // its short text; an empty text stays the id but gets the unknown title.
    for (const Share &share : m_shares) {
        for (const GroupTexts *group : share.firstUse[int(kind)]) {
            const QString &text = kind == Kind::Movie ? group->full : group->shortText;
            if (seen.contains(text))
                continue;
            seen.insert(text);
            auto category = std::make_shared<CategoryModel>();
            category->id = text;
            category->title = text.isEmpty() ? unknownTitle() : text;
            list.append(std::move(category));
        }
    }
    return list;
}

} // namespace m3u
