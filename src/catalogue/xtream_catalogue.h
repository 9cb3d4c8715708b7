#pragma once

// Xtream list answers → records. Pure functions of the answer's bytes and of the personal
// marks read before (favourites, watched, continue-watching), so that a whole catalogue can
// be built on a worker thread while the UI keeps running; the records are handed over only
// when done.
//
// One element that fails its conversion costs only that element: it is left out, and its
// position and the reason are reported in `skipped` (the count is exact; the list of
// reasons stops at kMaxSkipReasons). A text that is not one JSON array fails the whole list.

#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "models/category/category_model.h"
#include "models/channel/channel_model.h"
#include "models/content/content_model.h"
#include "shared/utils/enums.h"

struct SkippedElement
{
    qsizetype index = 0; // position in the server's array
    QString reason;
};

template<typename Ptr>
struct BuiltList
{
    bool ok = false; // false: not one JSON array (error says why)
    QString error;
    qsizetype received = 0; // elements in the array
    qsizetype skippedCount = 0;
    QList<SkippedElement> skipped;
    QList<Ptr> items;
};

// What the user marked, read from the playlist's data box before a load.
struct PersonalMarks
{
    QSet<QString> liked;
    QSet<QString> watched;
    // The continue-watching list as stored: "id-progress" items, most recent first.
    QStringList continueWatching;
};

namespace XtreamCatalogue {

inline constexpr qsizetype kMaxSkipReasons = 1000;

// A category list: each element {"category_id", "category_name"}.
BuiltList<CategoryPtr> buildCategories(const QByteArray &json);
// A movie list (kind movie) or a series list (kind series). With `shares` 2 the list is
// read on two threads, in two halves; the result is the same.
BuiltList<ContentPtr> buildContents(const QByteArray &json, ContentsType kind,
                                    const PersonalMarks &marks, int shares = 1);
BuiltList<ChannelPtr> buildChannels(const QByteArray &json, const PersonalMarks &marks,
                                    int shares = 1);

// A list's text cut into arrays of its own while it is still arriving, so that they can be
// built (each with buildContents or buildChannels, on any thread) before the whole is in.
// Cuts are found by a look at the bytes (XtreamJson::findCut): one that falls inside a text
// or a nested value leaves a chunk that does not walk, and the list is then built whole.
class ListCutter
{
public:
    // Chunks of at least `chunkBytes` of the text.
    explicit ListCutter(qsizetype chunkBytes);
    // The chunks that the text received so far allows, each an array of its own. `text` is
    // the same text each time, grown by what arrived since.
    QList<QByteArray> take(QByteArrayView text);
    // The last chunk once the whole text is in; empty when no chunk was cut before.
    std::optional<QByteArray> rest(QByteArrayView whole);

private:
    qsizetype m_chunkBytes;
    qsizetype m_begin = 0;    // where the chunk after the last cut starts
    qsizetype m_searched = 0; // where the look for the next cut goes on
    bool m_cut = false;
};

// The lists of consecutive chunks as the one list of their whole: positions of skipped
// elements count from the start of the whole. Empty when a chunk did not build.
std::optional<BuiltList<ContentPtr>> joinChunks(std::vector<BuiltList<ContentPtr>> chunks);
std::optional<BuiltList<ChannelPtr>> joinChunks(std::vector<BuiltList<ChannelPtr>> chunks);

// The progress lookup: of the first item whose part before its first "-" is `key`, the
// real number after its last "-"; 0.0 when no item matches (or the number does not read).
double progressOf(const QStringList &continueWatching, QStringView key);

// The same lookup for every key at once: the first item of each key wins.
QHash<QString, double> progressIndex(const QStringList &continueWatching);

// The ids of a stored favourite or watched list. Its empty items (the lists start or end
// with a comma) match no id, not even a record's empty one.
QSet<QString> markSet(const QStringList &items);

} // namespace XtreamCatalogue
