#pragma once

// Reading Xtream answers (tens of MB for the movie list of a large provider) into the
// loose-JSON form that the records are built from. Built on simdjson's on-demand API: the
// lists are walked once, and of every element only the keys that its record reads are
// turned into values, so unused members (plots, cast, backdrop lists) cost no allocation.
//
// Pure functions over bytes: no Qt objects, no state; safe on a worker thread.
// Integers, reals, texts and booleans stay apart; a JSON null is kept as null (every
// record conversion reads it as missing). A byte order mark before the JSON is skipped, and
// invalid UTF-8 reads as U+FFFD. Bad JSON, or nesting deeper than kMaxDepth, is an Error of
// kind Parse.

#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "models/json/loose_json.h"
#include "shared/utils/result.h"

namespace XtreamJson {

inline constexpr int kMaxDepth = 64;
// The parser reads this far past a text's end: a QByteArray with that much spare capacity is
// read in place, any other is copied first.
inline constexpr qsizetype kPadding = 64;

// Called for each element that is not an object.
using SkipFn = std::function<void(qsizetype index, QString reason)>;

// One wanted member of an element as the walk found it. A text stays UTF-8, viewed in the
// parser's buffer (valid until the walk returns), so that a builder converts or shares only
// what it keeps; every other kind is converted. Neither a text nor a value: not present.
struct Member
{
    bool isText = false;
    std::string_view text;
    LooseValue value;
    bool isAbsent() const { return !isText && value.isAbsent(); }
};
// Called for each element: its position, and one Member per wanted name, in that order (a
// repeated name reads as its last value).
using MembersFn = std::function<void(qsizetype index, std::span<const Member> members)>;

// Walks a JSON array of objects, reading of each only the members named in `wanted`
// (UTF-8). Returns the number of elements, or Parse when the text is not one JSON array.
// On a Parse error some elements may already have been reported: callers drop them.
Result<qsizetype> forEachObjectMembers(const QByteArray &json, std::span<const QByteArray> wanted,
                                       const MembersFn &onElement, const SkipFn &onSkip);

// A place where the text of an array of objects can be cut into two arrays, for two walkers:
// the first is the text up to `firstEnd` (just after an element's closing brace) followed by
// "]", the second "[" followed by the text from `secondBegin` (the next element's opening
// brace). It is found by a look at the bytes, not by a parse, so the place may lie inside a
// text or a nested value: then one of the two arrays does not walk, and the caller walks the
// whole text instead. The first such place at or after `from`, if any.
struct Cut
{
    qsizetype firstEnd = 0;
    qsizetype secondBegin = 0;
};
std::optional<Cut> findCut(QByteArrayView json, qsizetype from);

// The whole of a JSON object, or Parse when the text is anything else.
Result<JsonMap> parseObject(const QByteArray &json);

// The text as one JSON string, and back (the cached M3U text is stored this way). A playlist
// runs to a hundred MB: the decoding is done in the given array's own memory when nothing
// else shares it. Invalid UTF-8 in the JSON reads as U+FFFD; a byte order mark and blanks
// around the string are skipped.
QByteArray encodeString(QByteArrayView utf8);
Result<QByteArray> decodeString(QByteArray json);

} // namespace XtreamJson
