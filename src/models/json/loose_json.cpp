/*
 * Holds the loose JSON value and its readers. parse copies the bytes into simdjson's padded
 * buffer, builds the DOM and converts it recursively into LooseValue trees, with arrays and
 * objects behind shared pointers to const lists and maps. The typed readers look a key up in a
 * JsonMap, accept one kind and otherwise return a Parse error naming the key. textOf and realText
 * turn any value back into text, with compact JSON for containers.
 */
#include "models/json/loose_json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <simdjson.h>

using namespace Qt::StringLiterals;

// The list is held through a shared pointer to const, so it cannot be changed through the value.
LooseValue LooseValue::fromArray(QList<LooseValue> items)
{
    return LooseValue(Data(std::make_shared<const QList<LooseValue>>(std::move(items))));
}

LooseValue LooseValue::fromObject(JsonMap map)
{
    return LooseValue(Data(std::make_shared<const JsonMap>(std::move(map))));
}

// Each accessor answers only for its own kind and otherwise returns a zero or empty default, never
// converting: an Int 1 reads as 0.0 through toReal and as false through toBool.
bool LooseValue::toBool() const
{
    const bool *value = std::get_if<bool>(&m_value);
    return value && *value;
}

qint64 LooseValue::toInt() const
{
    const qint64 *value = std::get_if<qint64>(&m_value);
    return value ? *value : 0;
}

double LooseValue::toReal() const
{
    const double *value = std::get_if<double>(&m_value);
    return value ? *value : 0.0;
}

// The empty fallbacks are function-local statics, so a reference can be returned for any kind.
const QString &LooseValue::toText() const
{
    static const QString empty;
    const QString *value = std::get_if<QString>(&m_value);
    return value ? *value : empty;
}

const QList<LooseValue> &LooseValue::toArray() const
{
    static const QList<LooseValue> empty;
    const auto *value = std::get_if<std::shared_ptr<const QList<LooseValue>>>(&m_value);
    return value ? **value : empty;
}

const JsonMap &LooseValue::toObject() const
{
    static const JsonMap empty;
    const auto *value = std::get_if<std::shared_ptr<const JsonMap>>(&m_value);
    return value ? **value : empty;
}

// The search runs from the last entry backwards with an exact byte comparison, so a key present
// twice reads as its later value; an unknown key returns a shared default.
const LooseValue &JsonMap::value(QByteArrayView key) const
{
    static const LooseValue missing;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (QByteArrayView(it->first) == key)
            return it->second;
    }
    return missing;
}

namespace LooseJson {
namespace {

void appendJsonString(QString &out, const QString &text)
{
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += u"\\\""_s;
            break;
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        default:
            if (c.unicode() < 0x20)
                out += u"\\u%1"_s.arg(uint(c.unicode()), 4, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    out += u'"';
}

// Text is handled here because textOf returns it without quotes; containers recurse item by item,
// with no spaces.
void appendJson(QString &out, const LooseValue &value)
{
    switch (value.kind()) {
    case LooseValue::Kind::Text:
        appendJsonString(out, value.toText());
        return;
    case LooseValue::Kind::Array: {
        out += u'[';
        bool first = true;
        for (const LooseValue &item : value.toArray()) {
            if (!first)
                out += u',';
            first = false;
            appendJson(out, item);
        }
        out += u']';
        return;
    }
    case LooseValue::Kind::Object: {
        out += u'{';
        bool first = true;
        for (const auto &[key, item] : value.toObject().entries()) {
            if (!first)
                out += u',';
            first = false;
            appendJsonString(out, QString::fromUtf8(key));
            out += u':';
            appendJson(out, item);
        }
        out += u'}';
        return;
    }
    // Scalars reuse textOf, so Missing and Null are both written as null and reals follow
    // realText.
    default:
        out += textOf(value);
    }
}

// Gives messages such as "id" is not text.
Error typeError(QByteArrayView key, const char *expected)
{
    return Error{Error::Kind::Parse,
                 u"\"%1\" is not %2"_s.arg(QString::fromUtf8(key), QString::fromLatin1(expected))};
}

} // namespace

// Worked values: 8.0 gives "8.0", 0.5 gives "0.5", 1e21 gives "1e+21" and 1e-7 gives "1e-7"; zero
// is always plain.
QString realText(double value)
{
    // Plain decimals between 1e-6 and 1e21, as people write numbers; the exponent form
    // outside that range only, where the plain one would run to dozens of zeros.
    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e21);
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value,
                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    if (ec != std::errc())
        return u"NaN"_s;
    QString text = QString::fromLatin1(buffer, end - buffer);
    if (!plain) {
        // "1e-07" as "1e-7".
        const qsizetype digits = text.indexOf(u'e') + 2; // after the exponent's sign
        // With "1e-07" the e is at index 1, so digits is 3: the zero there is dropped and the loop
        // stops at the 7; the size check keeps at least one exponent digit.
        while (digits + 1 < text.size() && text[digits] == u'0')
            text.remove(digits, 1);
        return text;
    }
    // "8" reads back as an integer; a real always shows that it is one.
    if (!text.contains(u'.'))
        text += u".0"_s;
    return text;
}

// Missing and Null both read as null, and text comes back without quotes; only arrays and objects
// become compact JSON, e.g. an array of 1 and "a" as [1,"a"].
QString textOf(const LooseValue &value)
{
    switch (value.kind()) {
    case LooseValue::Kind::Missing:
    case LooseValue::Kind::Null:
        return u"null"_s;
    case LooseValue::Kind::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case LooseValue::Kind::Int:
        return QString::number(value.toInt());
    case LooseValue::Kind::Real:
        return realText(value.toReal());
    case LooseValue::Kind::Text:
        return value.toText();
    case LooseValue::Kind::Array:
    case LooseValue::Kind::Object:
        break;
    }
    QString out;
    appendJson(out, value);
    return out;
}

// Anything but text fails, an absent value included; an empty text passes.
Result<QString> requiredText(const JsonMap &map, QByteArrayView key)
{
    const LooseValue &value = map.value(key);
    if (!value.isText())
        return typeError(key, "text");
    return value.toText();
}

Result<QString> textOr(const JsonMap &map, QByteArrayView key, QString fallback)
{
    return textOr(map.value(key), key, std::move(fallback));
}

// An absent value gives the fallback; a present one must be text, so an integer 5 fails rather
// than becoming "5".
Result<QString> textOr(const LooseValue &value, QByteArrayView key, QString fallback)
{
    if (value.isAbsent())
        return fallback;
    if (!value.isText())
        return typeError(key, "text");
    return value.toText();
}

// Only a boolean passes: an integer 1 or the text "true" is an error.
Result<bool> flagOr(const JsonMap &map, QByteArrayView key, bool fallback)
{
    const LooseValue &value = map.value(key);
    if (value.isAbsent())
        return fallback;
    if (value.kind() != LooseValue::Kind::Bool)
        return typeError(key, "a boolean");
    return value.toBool();
}

// Checks the kind and keeps nothing: an absent value or text passes.
VoidResult validateText(const JsonMap &map, QByteArrayView key)
{
    const LooseValue &value = map.value(key);
    if (!value.isAbsent() && !value.isText())
        return typeError(key, "text");
    return success();
}

// Integers are refused too, since the parser keeps the two kinds apart: a progress of 1 fails
// while 1.0 passes.
Result<double> realOr(const JsonMap &map, QByteArrayView key, double fallback)
{
    const LooseValue &value = map.value(key);
    if (value.isAbsent())
        return fallback;
    if (value.kind() != LooseValue::Kind::Real)
        return typeError(key, "a real number");
    return value.toReal();
}

// A value of any kind is accepted through textOf, so 7 becomes "7"; an absent value or an empty
// text gives "Unknown".
QString FieldReader::title(QByteArrayView key)
{
    const LooseValue &v = m_map.value(key);
    if (v.isAbsent())
        return u"Unknown"_s;
    QString text = textOf(v);
    return text.isEmpty() ? u"Unknown"_s : text;
}

// One to eight ASCII letters or digits: "mp4" and "m3u8" pass, while "tar.gz", an empty text or
// nine characters fail.
bool isPlainExtension(QStringView text)
{
    if (text.isEmpty() || text.size() > 8)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!plain)
            return false;
    }
    return true;
}

// A non-text value falls back as well, so an integer 4 is never taken as an extension.
QString plainExtensionOr(const LooseValue &value, QString fallback)
{
    if (value.isText() && isPlainExtension(value.toText()))
        return value.toText();
    return fallback;
}

namespace {

// Only containers count toward depth. The root is depth 0, so with a limit of 64 the 64th nested
// container still converts and the 65th fails; scalars are never limited. The first failing child
// stops the whole conversion.
Result<LooseValue> convert(simdjson::dom::element element, int depth, int maxDepth)
{
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::NULL_VALUE:
        return LooseValue::null();
    case Type::BOOL:
        return LooseValue::fromBool(bool(element.get_bool().value_unsafe()));
    case Type::INT64:
        return LooseValue::fromInt(element.get_int64().value_unsafe());
    case Type::UINT64: // above the largest int64: a real keeps its size
        return LooseValue::fromReal(double(element.get_uint64().value_unsafe()));
    case Type::DOUBLE:
        return LooseValue::fromReal(element.get_double().value_unsafe());
    case Type::STRING: {
        const std::string_view text = element.get_string().value_unsafe();
        return LooseValue::fromText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    case Type::ARRAY: {
        if (depth >= maxDepth)
            return Error{Error::Kind::Parse, u"JSON nested too deeply"_s};
        // Held in a local: a range-for over value_unsafe() of the temporary result would
        // iterate an array that is already gone.
        const simdjson::dom::array array = element.get_array().value_unsafe();
        QList<LooseValue> items;
        items.reserve(qsizetype(array.size()));
        for (simdjson::dom::element item : array) {
            auto converted = convert(item, depth + 1, maxDepth);
            if (!converted)
                return converted.error();
            items.append(std::move(*converted));
        }
        return LooseValue::fromArray(std::move(items));
    }
    case Type::OBJECT: {
        if (depth >= maxDepth)
            return Error{Error::Kind::Parse, u"JSON nested too deeply"_s};
        const simdjson::dom::object object = element.get_object().value_unsafe();
        JsonMap map;
        map.reserve(qsizetype(object.size()));
        // Keys are copied as raw UTF-8 bytes, the form that JsonMap::value compares against.
        for (const simdjson::dom::key_value_pair field : object) {
            auto converted = convert(field.value, depth + 1, maxDepth);
            if (!converted)
                return converted.error();
            map.insert(QByteArray(field.key.data(), qsizetype(field.key.size())),
                       std::move(*converted));
        }
        return LooseValue::fromObject(std::move(map));
    }
    }
    return Error{Error::Kind::Parse, u"unknown JSON value"_s};
}

} // namespace

// Each call uses its own parser and builds the whole DOM before any conversion; bad JSON returns
// simdjson's own message.
Result<LooseValue> parse(QByteArrayView utf8, int maxDepth)
{
    simdjson::dom::parser parser;
    // simdjson reads past the end of its input, so the bytes are copied into a padded buffer and
    // the caller's view need not be padded.
    const simdjson::padded_string padded(utf8.data(), size_t(utf8.size()));
    simdjson::dom::element root;
    if (const auto error = parser.parse(padded).get(root))
        return Error{Error::Kind::Parse, QString::fromLatin1(simdjson::error_message(error))};
    return convert(root, 0, maxDepth);
}

} // namespace LooseJson
