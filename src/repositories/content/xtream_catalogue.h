#pragma once

// Xtream list answers → records. Pure functions of the answer's bytes and of the personal
// marks read before (favourites, watched, continue-watching), so that a whole catalogue can
// be built on a worker thread while the UI keeps running; the records are handed over only
// when done.
//
// One element that fails its conversion costs only that element: it is left out, and its
// position and the reason are reported in `skipped` (the count is exact; the list of
// reasons stops at kMaxSkipReasons). A text that is not one JSON array fails the whole list.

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
    bool ok = false;         // false: not one JSON array (error says why)
    QString error;
    qsizetype received = 0;  // elements in the array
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
// A movie list (kind movie) or a series list (kind series). With `pieces` 2 the list is
// read on two threads, in two halves; the result is the same.
BuiltList<ContentPtr> buildContents(const QByteArray &json, ContentsType kind,
                                    const PersonalMarks &marks, int pieces = 1);
BuiltList<ChannelPtr> buildChannels(const QByteArray &json, const PersonalMarks &marks,
                                    int pieces = 1);

// The progress lookup: of the first item whose part before its first "-" is `key`, the
// real number after its last "-"; 0.0 when no item matches (or the number does not read).
double progressOf(const QStringList &continueWatching, QStringView key);

// The same lookup for every key at once: the first item of each key wins.
QHash<QString, double> progressIndex(const QStringList &continueWatching);

} // namespace XtreamCatalogue
