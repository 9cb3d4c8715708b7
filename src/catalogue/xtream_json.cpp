#include "catalogue/xtream_json.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <simdjson.h>

#include "shared/utils/same_bytes.h"

using namespace Qt::StringLiterals;
namespace od = simdjson::ondemand;

namespace XtreamJson {
namespace {

Error parseError(simdjson::error_code code)
{
    return Error{Error::Kind::Parse,
                 u"not valid JSON: %1"_s.arg(QString::fromUtf8(simdjson::error_message(code)))};
}

static_assert(kPadding >= qsizetype(simdjson::SIMDJSON_PADDING));

// simdjson reads up to SIMDJSON_PADDING bytes past the end. A QByteArray that already has
// that much spare capacity is used in place; anything else is copied once.
//
// Some servers put a byte order mark before the JSON, which is skipped. Now and then one
// title of a list comes in another encoding: rather than lose the whole list to it, the
// text is read again with each invalid UTF-8 sequence as U+FFFD, which is also how the
// box stores such a text.
class Padded
{
public:
    explicit Padded(const QByteArray &json) { use(json); }

    // Iterates the text, repaired if it is not valid UTF-8.
    simdjson::error_code iterate(od::parser &parser, od::document &document)
    {
        simdjson::error_code error = parser.iterate(m_view).get(document);
        if (error == simdjson::UTF8_ERROR) {
            m_repaired = QString::fromUtf8(m_view.data(), qsizetype(m_view.size())).toUtf8();
            m_repaired.reserve(m_repaired.size() + kPadding);
            use(m_repaired);
            error = parser.iterate(m_view).get(document);
        }
        return error;
    }

private:
    void use(const QByteArray &json)
    {
        const qsizetype skip = json.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        const auto size = size_t(json.size() - skip);
        const auto capacity = size_t(json.capacity() - skip);
        if (capacity >= size + simdjson::SIMDJSON_PADDING) {
            m_view = simdjson::padded_string_view(json.constData() + skip, size, capacity);
        } else {
            m_copy = simdjson::padded_string(json.constData() + skip, size);
            m_view = m_copy;
        }
    }

    simdjson::padded_string m_copy;
    QByteArray m_repaired;
    simdjson::padded_string_view m_view;
};

simdjson::error_code convert(od::value value, int depth, LooseValue &out);

simdjson::error_code convertObject(od::object object, int depth, JsonMap &out)
{
    for (auto field : object) {
        std::string_view key;
        if (auto error = field.unescaped_key().get(key))
            return error;
        LooseValue member;
        if (auto error = convert(field.value(), depth + 1, member))
            return error;
        out.insert(QByteArray(key.data(), qsizetype(key.size())), std::move(member));
    }
    return simdjson::SUCCESS;
}

simdjson::error_code convert(od::value value, int depth, LooseValue &out)
{
    if (depth > kMaxDepth)
        return simdjson::DEPTH_ERROR;
    od::json_type type;
    if (auto error = value.type().get(type))
        return error;
    switch (type) {
    case od::json_type::object: {
        od::object object;
        if (auto error = value.get_object().get(object))
            return error;
        JsonMap map;
        if (auto error = convertObject(object, depth, map))
            return error;
        out = LooseValue::fromObject(std::move(map));
        return simdjson::SUCCESS;
    }
    case od::json_type::array: {
        od::array array;
        if (auto error = value.get_array().get(array))
            return error;
        QList<LooseValue> items;
        for (auto item : array) {
            od::value element;
            if (auto error = item.get(element))
                return error;
            LooseValue converted;
            if (auto error = convert(element, depth + 1, converted))
                return error;
            items.append(std::move(converted));
        }
        out = LooseValue::fromArray(std::move(items));
        return simdjson::SUCCESS;
    }
    case od::json_type::number: {
        od::number_type kind;
        if (auto error = value.get_number_type().get(kind))
            return error;
        if (kind == od::number_type::signed_integer) {
            int64_t number = 0;
            if (auto error = value.get_int64().get(number))
                return error;
            out = LooseValue::fromInt(number);
            return simdjson::SUCCESS;
        }
        // Reals, and integers beyond 64 bits, which only a real can hold.
        double number = 0;
        if (auto error = value.get_double().get(number))
            return error;
        out = LooseValue::fromReal(number);
        return simdjson::SUCCESS;
    }
    case od::json_type::string: {
        std::string_view text;
        if (auto error = value.get_string().get(text))
            return error;
        out = LooseValue::fromText(QString::fromUtf8(text.data(), qsizetype(text.size())));
        return simdjson::SUCCESS;
    }
    case od::json_type::boolean: {
        bool flag = false;
        if (auto error = value.get_bool().get(flag))
            return error;
        out = LooseValue::fromBool(flag);
        return simdjson::SUCCESS;
    }
    case od::json_type::null: {
        // type() looks at the first letter only: "nope" must fail here, not throw.
        bool isNull = false;
        if (auto error = value.is_null().get(isNull))
            return error;
        if (!isNull)
            return simdjson::N_ATOM_ERROR;
        out = LooseValue::null();
        return simdjson::SUCCESS;
    }
    }
    return simdjson::INCORRECT_TYPE;
}

// Anything but white space after the root value makes the text something else than JSON.
bool trailingContent(od::document &document)
{
    const char *location = nullptr;
    return document.current_location().get(location) == simdjson::SUCCESS;
}

} // namespace

namespace {

// Walks the array, handing each object element to `onObject` (which returns a simdjson
// error to stop the walk) and reporting every other element as skipped.
template<typename OnObject>
Result<qsizetype> walkObjects(const QByteArray &json, OnObject onObject, const SkipFn &onSkip)
{
    Padded padded(json);
    od::parser parser;
    od::document document;
    if (auto error = padded.iterate(parser, document))
        return parseError(error);
    od::array array;
    if (auto error = document.get_array().get(array))
        return parseError(error);

    qsizetype index = 0;
    for (auto item : array) {
        od::value element;
        if (auto error = item.get(element))
            return parseError(error);
        od::json_type type;
        if (auto error = element.type().get(type))
            return parseError(error);
        if (type != od::json_type::object) {
            onSkip(index++, u"not an object"_s);
            continue;
        }
        od::object object;
        if (auto error = element.get_object().get(object))
            return parseError(error);
        if (auto error = onObject(index++, object))
            return parseError(error);
    }
    if (trailingContent(document))
        return Error{Error::Kind::Parse, u"not valid JSON: text after the array"_s};
    return index;
}

// Finds a member's name among the wanted ones. A series element has some 25 members, of
// which a third are wanted: the names are first told apart by their length, so that most
// members cost one look-up and no comparison of bytes.
class WantedNames
{
public:
    explicit WantedNames(std::span<const QByteArray> wanted)
        : m_wanted(wanted)
    {
        for (size_t i = 0; i < wanted.size(); ++i) {
            const qsizetype length = wanted[i].size();
            Bucket &bucket = m_byLength[size_t(std::min(length, kLengths - 1))];
            if (bucket.count < kPerBucket)
                bucket.index[bucket.count++] = qint8(i);
            else
                m_crowded = true;
        }
    }

    // The position of `key` in the wanted names, or -1.
    qsizetype find(std::string_view key) const
    {
        const QByteArrayView name(key.data(), qsizetype(key.size()));
        if (m_crowded) {
            for (size_t i = 0; i < m_wanted.size(); ++i) {
                if (m_wanted[i] == name)
                    return qsizetype(i);
            }
            return -1;
        }
        const Bucket &bucket = m_byLength[size_t(std::min(name.size(), kLengths - 1))];
        for (int i = 0; i < bucket.count; ++i) {
            const QByteArray &wanted = m_wanted[size_t(bucket.index[i])];
            if (sameBytes(wanted, name))
                return bucket.index[i];
        }
        return -1;
    }

private:
    static constexpr qsizetype kLengths = 32; // the last holds every longer name
    static constexpr int kPerBucket = 4;
    struct Bucket
    {
        int count = 0;
        qint8 index[kPerBucket] = {};
    };
    std::span<const QByteArray> m_wanted;
    std::array<Bucket, kLengths> m_byLength{};
    bool m_crowded = false; // too many names of one length: each is compared
};

} // namespace

Result<qsizetype> forEachObjectMembers(const QByteArray &json, std::span<const QByteArray> wanted,
                                       const MembersFn &onElement, const SkipFn &onSkip)
{
    std::vector<Member> members(wanted.size());
    const WantedNames names(wanted);
    return walkObjects(
        json,
        [&](qsizetype index, od::object &object) -> simdjson::error_code {
            for (Member &member : members)
                member = Member();
            for (auto field : object) {
                std::string_view key;
                if (auto error = field.unescaped_key().get(key))
                    return error;
                const qsizetype match = names.find(key);
                if (match < 0)
                    continue; // skipped unread by the iterator
                // A repeated key reads as its last value, as in a map.
                Member &member = members[size_t(match)];
                member = Member();
                od::value value = field.value();
                od::json_type type;
                if (auto error = value.type().get(type))
                    return error;
                if (type == od::json_type::string) {
                    if (auto error = value.get_string().get(member.text))
                        return error;
                    member.isText = true;
                } else if (auto error = convert(value, 2, member.value)) {
                    return error;
                }
            }
            onElement(index, members);
            return simdjson::SUCCESS;
        },
        onSkip);
}

std::optional<Cut> findCut(QByteArrayView json, qsizetype from)
{
    const char *const begin = json.data();
    const char *const end = begin + json.size();
    const auto skipSpace = [end](const char *p) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
        return p;
    };
    const char *p = begin + std::clamp<qsizetype>(from, 0, json.size());
    while (p < end) {
        const auto *brace = static_cast<const char *>(std::memchr(p, '}', size_t(end - p)));
        if (!brace)
            break;
        p = brace + 1;
        const char *comma = skipSpace(p);
        if (comma == end || *comma != ',')
            continue;
        const char *open = skipSpace(comma + 1);
        if (open == end || *open != '{')
            continue;
        const char *quote = skipSpace(open + 1);
        if (quote == end || *quote != '"')
            continue;
        // A quote that ends a text ("...},{") is followed by ':', ',', '}', ']' or a space;
        // the quote that opens an element's first name, by the name.
        const char next = quote + 1 < end ? quote[1] : ' ';
        if (std::strchr(" \t\r\n:,}]", next) == nullptr)
            return Cut{brace + 1 - begin, open - begin};
    }
    return std::nullopt;
}

Result<JsonMap> parseObject(const QByteArray &json)
{
    Padded padded(json);
    od::parser parser;
    od::document document;
    if (auto error = padded.iterate(parser, document))
        return parseError(error);
    od::object object;
    if (auto error = document.get_object().get(object))
        return parseError(error);
    JsonMap map;
    if (auto error = convertObject(object, 1, map))
        return parseError(error);
    if (trailingContent(document))
        return Error{Error::Kind::Parse, u"not valid JSON: text after the object"_s};
    return map;
}

namespace {

// The length of the run of bytes from `p` that a JSON string holds as they are: up to the
// first quote, backslash or control character, or `end`.
qsizetype plainRun(const char *p, const char *end)
{
    const char *const start = p;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i controls = _mm_set1_epi8(char(0xE0)); // a control character has none of these
    const __m128i zero = _mm_setzero_si128();
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i stop = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
            _mm_cmpeq_epi8(_mm_and_si128(bytes, controls), zero));
        if (const int mask = _mm_movemask_epi8(stop))
            return p - start + std::countr_zero(unsigned(mask));
    }
#endif
    for (; p < end; ++p) {
        const auto byte = uchar(*p);
        if (byte == '"' || byte == '\\' || byte < 0x20)
            break;
    }
    return p - start;
}

const char *skipBlanks(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    return p;
}

std::optional<char16_t> hexUnit(const char *p, const char *end)
{
    if (end - p < 4)
        return std::nullopt;
    char16_t unit = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return std::nullopt;
        unit = char16_t(unit * 16 + digit);
    }
    return unit;
}

// Writes the code point as UTF-8; never more bytes than the escape it came from.
char *putUtf8(char *out, char32_t point)
{
    if (point < 0x80) {
        *out++ = char(point);
    } else if (point < 0x800) {
        *out++ = char(0xC0 | (point >> 6));
        *out++ = char(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        *out++ = char(0xE0 | (point >> 12));
        *out++ = char(0x80 | ((point >> 6) & 0x3F));
        *out++ = char(0x80 | (point & 0x3F));
    } else {
        *out++ = char(0xF0 | (point >> 18));
        *out++ = char(0x80 | ((point >> 12) & 0x3F));
        *out++ = char(0x80 | ((point >> 6) & 0x3F));
        *out++ = char(0x80 | (point & 0x3F));
    }
    return out;
}

Error stringError(const QString &what)
{
    return Error{Error::Kind::Parse, u"not valid JSON: "_s + what};
}

} // namespace

QByteArray encodeString(QByteArrayView utf8)
{
    static constexpr char kHex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(utf8.size() + utf8.size() / 16 + 2);
    out.append('"');
    const char *p = utf8.data();
    const char *const end = p + utf8.size();
    while (p < end) {
        const qsizetype run = plainRun(p, end);
        out.append(p, run);
        p += run;
        if (p == end)
            break;
        const auto byte = uchar(*p++);
        if (byte == '"' || byte == '\\')
            out.append('\\').append(char(byte));
        else if (byte == '\n')
            out.append("\\n");
        else if (byte == '\r')
            out.append("\\r");
        else if (byte == '\t')
            out.append("\\t");
        else
            out.append("\\u00").append(kHex[byte >> 4]).append(kHex[byte & 0xf]);
    }
    out.append('"');
    return out;
}

Result<QByteArray> decodeString(QByteArray json)
{
    if (!QByteArrayView(json).isValidUtf8())
        json = QString::fromUtf8(json).toUtf8();
    // Unescaping only ever shortens the text, so it is written over the JSON it reads.
    char *const begin = json.data();
    const char *const end = begin + json.size();
    const char *p = begin;
    if (end - p >= 3 && uchar(p[0]) == 0xEF && uchar(p[1]) == 0xBB && uchar(p[2]) == 0xBF)
        p += 3;
    p = skipBlanks(p, end);
    if (p == end || *p != '"')
        return stringError(u"not a string"_s);
    ++p;
    char *out = begin;
    for (;;) {
        // The plain bytes up to the next quote, backslash or control character. A whole
        // plain block is stored at `out` at once: whatever of it lands at or after `p` lies
        // in the block just read, which is not read again.
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i controls = _mm_set1_epi8(char(0xE0));
        const __m128i zero = _mm_setzero_si128();
        while (end - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i stop = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                _mm_cmpeq_epi8(_mm_and_si128(bytes, controls), zero));
            const int mask = _mm_movemask_epi8(stop);
            if (mask == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
                out += 16;
                p += 16;
                continue;
            }
            // Byte by byte up to the stop, which is still to be read.
            const int plain = std::countr_zero(unsigned(mask));
            for (int i = 0; i < plain; ++i)
                out[i] = p[i];
            out += plain;
            p += plain;
            break;
        }
#endif
        if (p < end && *p != '"' && *p != '\\' && uchar(*p) >= 0x20) {
            const qsizetype run = plainRun(p, end); // the last few bytes
            std::memmove(out, p, size_t(run));
            out += run;
            p += run;
        }
        if (p == end)
            return stringError(u"the string does not end"_s);
        const char c = *p++;
        if (c == '"')
            break;
        if (c != '\\')
            return stringError(u"a control character in the string"_s);
        if (p == end)
            return stringError(u"the string does not end"_s);
        switch (*p++) {
        case '"':
            *out++ = '"';
            break;
        case '\\':
            *out++ = '\\';
            break;
        case '/':
            *out++ = '/';
            break;
        case 'b':
            *out++ = '\b';
            break;
        case 'f':
            *out++ = '\f';
            break;
        case 'n':
            *out++ = '\n';
            break;
        case 'r':
            *out++ = '\r';
            break;
        case 't':
            *out++ = '\t';
            break;
        case 'u': {
            const std::optional<char16_t> unit = hexUnit(p, end);
            if (!unit)
                return stringError(u"a bad \\u escape"_s);
            p += 4;
            char32_t point = *unit;
            if (QChar::isLowSurrogate(point))
                return stringError(u"a lone surrogate"_s);
            if (QChar::isHighSurrogate(point)) {
                const std::optional<char16_t> low = end - p >= 2 && p[0] == '\\' && p[1] == 'u'
                                                        ? hexUnit(p + 2, end)
                                                        : std::nullopt;
                if (!low || !QChar::isLowSurrogate(*low))
                    return stringError(u"a lone surrogate"_s);
                p += 6;
                point = QChar::surrogateToUcs4(char16_t(point), *low);
            }
            out = putUtf8(out, point);
            break;
        }
        default:
            return stringError(u"a bad escape"_s);
        }
    }
    if (skipBlanks(p, end) != end)
        return stringError(u"text after the string"_s);
    json.truncate(out - begin);
    return json;
}

} // namespace XtreamJson
