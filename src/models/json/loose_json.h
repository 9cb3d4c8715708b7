#pragma once

// Contract: a loosely typed JSON value (LooseValue) and a string-keyed map of them (JsonMap),
// the input of every record's fromJson. Unlike QJsonValue it keeps integers and reals apart,
// which the record conversions depend on ("text of" 12 is "12", of 12.0 it is "12.0").
//
// Who fills it: the catalogue readers (from the server's JSON, see parseLooseJson() in
// loose_json_reader.h, or their own faster reader) and the M3U parser (directly).
// A JSON null is kept as Kind::Null so that it can be told apart when that matters, but every
// conversion below treats it exactly like a missing key.
//
// JsonMap is a flat vector of (UTF-8 key, value) pairs, looked up linearly: catalogue objects
// have a dozen keys, and a flat vector costs one allocation where a hash costs one per node.
// A repeated key reads as its last value, as in most JSON readers.

#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include "shared/utils/result.h"

class JsonMap;

class LooseValue
{
public:
    // The order matches the alternatives of m_value.
    enum class Kind {
        Missing,
        Null,
        Bool,
        Int,
        Real,
        Text,
        Array,
        Object
    };

    LooseValue() = default; // Missing

    static LooseValue null() { return LooseValue(Data(std::in_place_index<1>, nullptr)); }
    static LooseValue fromBool(bool value) { return LooseValue(Data(value)); }
    static LooseValue fromInt(qint64 value) { return LooseValue(Data(value)); }
    static LooseValue fromReal(double value) { return LooseValue(Data(value)); }
    static LooseValue fromText(QString value) { return LooseValue(Data(std::move(value))); }
    static LooseValue fromArray(QList<LooseValue> items);
    static LooseValue fromObject(JsonMap map);

    Kind kind() const { return Kind(m_value.index()); }
    // Missing and null are the same thing to every conversion.
    bool isAbsent() const { return m_value.index() <= 1; }
    bool isText() const { return kind() == Kind::Text; }

    // The payload of each kind; the caller checks kind() first (a wrong kind gives a default).
    bool toBool() const;
    qint64 toInt() const;
    double toReal() const;
    const QString &toText() const;
    const QList<LooseValue> &toArray() const;
    const JsonMap &toObject() const;

private:
    using Data =
        std::variant<std::monostate, std::nullptr_t, bool, qint64, double, QString,
                     std::shared_ptr<const QList<LooseValue>>, std::shared_ptr<const JsonMap>>;
    explicit LooseValue(Data value)
        : m_value(std::move(value))
    {}
    Data m_value;
};

class JsonMap
{
public:
    using Entry = std::pair<QByteArray, LooseValue>;

    void reserve(qsizetype count) { m_entries.reserve(size_t(count)); }
    // Empties the map but keeps its storage, for a reader that fills one map per element.
    void clear() { m_entries.clear(); }
    // Keys are UTF-8. A key given as a "..."_ba literal costs no allocation.
    void insert(QByteArray key, LooseValue value)
    {
        m_entries.emplace_back(std::move(key), std::move(value));
    }
    void insertText(QByteArray key, QString text)
    {
        insert(std::move(key), LooseValue::fromText(std::move(text)));
    }

    // The value under key, or a Missing value.
    const LooseValue &value(QByteArrayView key) const;
    bool contains(QByteArrayView key) const { return !value(key).isAbsent(); }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    const std::vector<Entry> &entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

namespace LooseJson {

// "text of": a text unchanged; an integer its digits; a real its shortest round-trip form
// with at least one digit after the point (7.5, 8.0, 1e+21); true/false; a missing or null
// value "null"; a list or map its compact JSON text.
QString textOf(const LooseValue &value);

// The shortest round-trip text of a real, always with a point or an exponent.
QString realText(double value);

// "required text": the value must be a text; anything else (absent included) fails.
Result<QString> requiredText(const JsonMap &map, QByteArrayView key);

// "text or default": absent gives the default; a present value must be a text.
Result<QString> textOr(const JsonMap &map, QByteArrayView key, QString fallback);
// The same for a value already looked up; `key` names it in the error.
Result<QString> textOr(const LooseValue &value, QByteArrayView key, QString fallback);

// "flag or default": absent gives the default; a present value must be a boolean.
Result<bool> flagOr(const JsonMap &map, QByteArrayView key, bool fallback);

// "validated, not kept": fails like textOr() would, keeps nothing.
VoidResult validateText(const JsonMap &map, QByteArrayView key);

// A real number when present (an integer fails, the loaders always write reals); default 0.0.
Result<double> realOr(const JsonMap &map, QByteArrayView key, double fallback);

// A container extension from a provider ends up inside stream addresses: only letters and
// digits, 1 to 8 of them, are accepted.
bool isPlainExtension(QStringView text);

// The value's text when it is a plain extension, otherwise the fallback (a non-text value,
// "../x", "mp4?a=b" and the empty text all count as missing).
QString plainExtensionOr(const LooseValue &value, QString fallback);

// Reads the fields of one record and keeps the first failure, so that a fromJson reads like
// its table of fields and checks once at the end.
class FieldReader
{
public:
    explicit FieldReader(const JsonMap &map)
        : m_map(map)
    {}

    QString required(QByteArrayView key) { return take(requiredText(m_map, key), QString()); }
    QString textOr(QByteArrayView key, QString fallback)
    {
        return take(LooseJson::textOr(m_map, key, fallback), fallback);
    }
    bool flagOr(QByteArrayView key, bool fallback)
    {
        return take(LooseJson::flagOr(m_map, key, fallback), fallback);
    }
    double realOr(QByteArrayView key, double fallback)
    {
        return take(LooseJson::realOr(m_map, key, fallback), fallback);
    }
    void validate(QByteArrayView key) { take(LooseJson::textOr(m_map, key, QString()), QString()); }
    // "text of", a missing value replaced by "Unknown", an empty result "Unknown" too.
    QString title(QByteArrayView key);
    const LooseValue &value(QByteArrayView key) const { return m_map.value(key); }

    bool failed() const { return m_error.has_value(); }
    const Error &error() const { return *m_error; }

private:
    template<typename T>
    T take(Result<T> result, T fallback)
    {
        if (result)
            return std::move(*result);
        if (!m_error)
            m_error = result.error();
        return fallback;
    }

    const JsonMap &m_map;
    std::optional<Error> m_error;
};

// The value of a complete JSON text with integers and reals kept apart. Bad or nested
// deeper than maxDepth gives Kind::Parse.
Result<LooseValue> parse(QByteArrayView utf8, int maxDepth = 64);

} // namespace LooseJson
