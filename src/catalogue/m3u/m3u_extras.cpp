/*
 * Reads what an M3U entry says about its stream beyond the address: guide key, shift, catch-up and
 * request headers. readPlaylistHeader turns the "#EXTM3U" line into defaults. For each entry,
 * ExtraAttributes::take collects views of the "#EXTINF" attributes. ExtrasBuilder::build then
 * starts from the defaults and applies those attributes, then the directive lines, then the
 * address suffix, a later header overriding an earlier one of the same name. setHeader is the one
 * entry point for headers, and build returns shared pointers, reusing the defaults or the previous
 * result when equal.
 */
#include "catalogue/m3u/m3u_extras.h"

#include <cmath>
#include <memory>
#include <string_view>

#include <QJsonDocument>
#include <QJsonObject>

#include "catalogue/m3u/m3u_bytes.h"

namespace m3u {

namespace {

bool sameText(QByteArrayView a, std::string_view b)
{
    // The comparison ignores letter case, so "HTTP-Referrer" matches "http-referrer".
    return a.compare(QByteArrayView(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

// A line break would start another header; a NUL ends the text early on its way to the
// engine and silently takes the headers after it along.
bool hasControlByte(QByteArrayView bytes)
{
    for (const char c : bytes) {
        // Bytes below 0x20 and DEL count, which takes in tab, CR, LF and NUL.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

// A name as a report may show it: control bytes as '?'.
QByteArray printableName(QByteArrayView name)
{
    QByteArray out = name.toByteArray();
    for (char &c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return out;
}

void setOnce(QByteArrayView &into, QByteArrayView value, bool &any)
{
    // A null data pointer marks an unset field, so only the first occurrence of an attribute is
    // kept; any is set only when a value is stored.
    if (into.data() == nullptr) {
        into = value;
        any = true;
    }
}

// Calls f(key, value) for each name="value" or name=value of an "#EXTM3U" line.
template<typename F>
void forEachAttribute(QByteArrayView line, F &&f)
{
    const char *p = line.data();
    const char *const end = p + line.size();
    // Example: url-tvg="a,b" x-tvg-url=c yields ("url-tvg", "a,b") and then ("x-tvg-url", "c").
    while (p < end) {
        while (p < end && (isBlank(*p) || *p == ','))
            ++p;
        const char *const keyStart = p;
        p = findFieldEnd<true>(p, end);
        const QByteArrayView key(keyStart, p - keyStart);
        // A word without '=' is skipped along with the byte that ended it, so bare words do not
        // stop the scan.
        if (p >= end || *p != '=') {
            if (p < end)
                ++p;
            continue;
        }
        ++p;
        QByteArrayView value;
        if (p < end && *p == '"') {
            ++p;
            const char *const quote = findQuote(p, end);
            value = QByteArrayView(p, quote);
            // An unclosed quote runs the value to the end of the line.
            p = quote < end ? quote + 1 : end;
        } else {
            const char *const valueStart = p;
            // An unquoted value ends only at a blank, so it may hold commas or '='.
            while (p < end && !isBlank(*p))
                ++p;
            value = QByteArrayView(valueStart, p);
        }
        f(key, value);
    }
}

int days(QByteArrayView text)
{
    bool ok = false;
    const int value = trimmed(text).toInt(&ok);
    // Unparsable, zero and negative counts become 0, e.g. "-3" gives 0 and " 7 " gives 7.
    return ok && value > 0 ? value : 0;
}

double hours(QByteArrayView text)
{
    bool ok = false;
    const double value = trimmed(text).toDouble(&ok);
    // Fractions and negative shifts pass, e.g. "-2.5" stays -2.5; NaN, infinity and unparsable
    // text give 0.
    return ok && std::isfinite(value) ? value : 0;
}

void readCatchUp(CatchUp &catchUp, const ExtraAttributes &attributes)
{
    // Only attributes present on the line replace a value, so values copied in from the defaults
    // survive for the rest.
    if (attributes.catchUpType.data())
        catchUp.type = catchUpType(attributes.catchUpType);
    if (attributes.catchUpDays.data())
        catchUp.days = days(attributes.catchUpDays);
    if (attributes.catchUpSource.data())
        catchUp.source = trimmed(attributes.catchUpSource).toByteArray();
}

void readHeaders(StreamHeaders &headers, const ExtraAttributes &attributes)
{
    if (attributes.userAgent.data())
        setHeader(headers, "User-Agent", attributes.userAgent);
    if (attributes.referrer.data())
        setHeader(headers, "Referer", attributes.referrer);
}

// "#EXTVLCOPT:http-user-agent=..." or "#EXTHTTP:{...}".
void readDirective(StreamHeaders &headers, QByteArrayView line)
{
    if (startsWith(line, "#EXTHTTP:")) {
        // Nine bytes is the prefix. Text that is not a JSON object gives an empty object and sets
        // nothing, and non-string values are skipped.
        const QJsonDocument document = QJsonDocument::fromJson(line.sliced(9).toByteArray());
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.value().isString())
                setHeader(headers, it.key().toUtf8(), it.value().toString().toUtf8());
        }
        return;
    }
    // Any line that is not "#EXTHTTP:" is taken as "#EXTVLCOPT:"; only the three option names
    // below set headers, and other options are ignored.
    const QByteArrayView option = trimmed(line.sliced(11)); // after "#EXTVLCOPT:"
    const qsizetype equals = option.indexOf('=');
    if (equals < 0)
        return;
    const QByteArrayView name = trimmed(option.first(equals));
    const QByteArrayView value = trimmed(option.sliced(equals + 1));
    if (sameText(name, "http-user-agent"))
        setHeader(headers, "User-Agent", value);
    else if (sameText(name, "http-referrer") || sameText(name, "http-referer"))
        setHeader(headers, "Referer", value);
}

// "Name=value&Name=value", values percent-encoded.
void readSuffix(StreamHeaders &headers, QByteArrayView suffix)
{
    while (!suffix.isEmpty()) {
        qsizetype amp = suffix.indexOf('&');
        if (amp < 0)
            amp = suffix.size();
        const QByteArrayView pair = suffix.first(amp);
        // qMin keeps the last pair, which has no '&', from slicing past the end.
        suffix = suffix.sliced(qMin(amp + 1, suffix.size()));
        const qsizetype equals = pair.indexOf('=');
        // Pairs without '=' or with an empty name are skipped: "User-Agent=Foo%20Bar&x" sets
        // User-Agent to "Foo Bar" and ignores "x".
        if (equals <= 0)
            continue;
        QByteArrayView value = trimmed(pair.sliced(equals + 1));
        // Some playlists quote the value.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.sliced(1, value.size() - 2);
        // Quotes come off before percent decoding, so an encoded quote (%22) stays in the value.
        setHeader(headers, trimmed(pair.first(equals)),
                  QByteArray::fromPercentEncoding(value.toByteArray()));
    }
}

bool sameExtras(const StreamExtras &a, const StreamExtras &b)
{
    // Only parsed results are compared, so entries that spell the same values differently still
    // match.
    return a.tvgId == b.tvgId && a.tvgShiftHours == b.tvgShiftHours &&
           a.catchUp.type == b.catchUp.type && a.catchUp.days == b.catchUp.days &&
           a.catchUp.source == b.catchUp.source && a.headers == b.headers;
}

bool isEmpty(const StreamExtras &extras)
{
    // Extras holding only dropped header names are not empty, so those names are kept.
    return extras.tvgId.isEmpty() && extras.tvgShiftHours == 0 &&
           extras.catchUp.type == CatchUpType::None && extras.headers.isEmpty() &&
           extras.headers.dropped.isEmpty();
}

} // namespace

// Called for every attribute of every "#EXTINF" line that is not a name, logo or group:
// mostly "tvg-id", so the keys are told apart by their first byte and length.
bool ExtraAttributes::take(QByteArrayView key, QByteArrayView value)
{
    // An empty value says nothing (providers write tvg-id="" on every movie).
    if (value.isEmpty())
        return false;
    const std::string_view name(key.data(), size_t(key.size()));
    // An empty key switches on '\0' and falls to default. Each case returns true when the name is
    // known, even if an earlier value already filled the field.
    switch (name.empty() ? '\0' : name[0]) {
    case 't':
        // "timeshift" and "tvg-rec" fill the same field as "catchup-days", whichever comes first.
        if (name == "tvg-id")
            setOnce(tvgId, value, any);
        else if (name == "tvg-shift")
            setOnce(tvgShift, value, any);
        else if (name == "timeshift" || name == "tvg-rec")
            setOnce(catchUpDays, value, any);
        else
            return false;
        return true;
    case 'c':
        if (name == "catchup" || name == "catchup-type")
            setOnce(catchUpType, value, any);
        else if (name == "catchup-days")
            setOnce(catchUpDays, value, any);
        else if (name == "catchup-source")
            setOnce(catchUpSource, value, any);
        else
            return false;
        return true;
    case 'u':
        if (name != "user-agent")
            return false;
        setOnce(userAgent, value, any);
        return true;
    case 'h':
        if (name == "http-user-agent")
            setOnce(userAgent, value, any);
        else if (name == "http-referrer" || name == "http-referer")
            setOnce(referrer, value, any);
        else
            return false;
        return true;
    default:
        return false;
    }
}

PlaylistHeader readPlaylistHeader(QByteArrayView text)
{
    PlaylistHeader header;
    const char *const end = text.data() + text.size();
    const char *p = text.data();
    // Leading blanks and empty lines are skipped; if the first non-empty line is not "#EXTM3U",
    // the header stays empty.
    while (p < end && (isBlank(*p) || *p == '\r' || *p == '\n'))
        ++p;
    const QByteArrayView line = trimmed(QByteArrayView(p, findLineEnd(p, end)));
    if (!startsWith(line, "#EXTM3U"))
        return header;
    ExtraAttributes attributes;
    forEachAttribute(line.sliced(7), [&](QByteArrayView key, QByteArrayView value) {
        // Both guide attributes may be given, each a comma list.
        if (key == "url-tvg" || key == "x-tvg-url") {
            // Each URL is trimmed and kept once, in order, across both attributes: url-tvg="a, b"
            // x-tvg-url="b,c" gives a, b, c.
            for (QByteArrayView url : value.toByteArray().split(',')) {
                url = trimmed(url);
                if (!url.isEmpty() && !header.guideUrls.contains(url))
                    header.guideUrls.append(url.toByteArray());
            }
            return;
        }
        // The header's own attributes go through the same take() as an entry's, so the same names
        // and the first-wins rule apply.
        attributes.take(key, value);
    });
    readHeaders(header.headers, attributes);
    readCatchUp(header.catchUp, attributes);
    // A catch-up source with no type attribute means the default form; a type attribute naming no
    // known form leaves None.
    if (header.catchUp.type == CatchUpType::None && !header.catchUp.source.isEmpty() &&
        !attributes.catchUpType.data())
        header.catchUp.type = CatchUpType::Default;
    return header;
}

CatchUpType catchUpType(QByteArrayView text)
{
    text = trimmed(text);
    // Surrounding blanks are trimmed first, so "  FS " gives Flussonic.
    if (sameText(text, "default"))
        return CatchUpType::Default;
    if (sameText(text, "append"))
        return CatchUpType::Append;
    if (sameText(text, "shift") || sameText(text, "timeshift"))
        return CatchUpType::Shift;
    if (sameText(text, "flussonic") || sameText(text, "flussonic-hls") ||
        sameText(text, "flussonic-ts") || sameText(text, "fs"))
        return CatchUpType::Flussonic;
    if (sameText(text, "xc"))
        return CatchUpType::Xc;
    return CatchUpType::None;
}

void setHeader(StreamHeaders &headers, QByteArrayView name, QByteArrayView value)
{
    value = trimmed(value);
    // Names holding ':' are refused without a trace, unlike control bytes, whose names are
    // recorded.
    if (name.isEmpty() || value.isEmpty() || name.contains(':'))
        return;
    if (hasControlByte(name) || hasControlByte(value)) {
        const QByteArray shown = printableName(name);
        // The report list keeps each dropped name once.
        if (!headers.dropped.contains(shown))
            headers.dropped.append(shown);
        return;
    }
    // Both spellings of Referer share one field. Other names are matched against earlier fields
    // ignoring case, and a match keeps the first spelling of the name with the new value.
    if (sameText(name, "User-Agent")) {
        headers.userAgent = value.toByteArray();
    } else if (sameText(name, "Referer") || sameText(name, "Referrer")) {
        headers.referrer = value.toByteArray();
    } else {
        for (auto &field : headers.fields) {
            if (sameText(field.first, std::string_view(name.data(), size_t(name.size())))) {
                field.second = value.toByteArray();
                return;
            }
        }
        headers.fields.append({name.toByteArray(), value.toByteArray()});
    }
}

SplitAddress splitAddress(QByteArrayView url)
{
    // Only the first '|' splits. The address is trimmed only when a suffix exists, and the suffix
    // is returned raw for readSuffix to split and decode.
    const qsizetype bar = url.indexOf('|');
    if (bar < 0)
        return {url, {}};
    return {trimmed(url.first(bar)), url.sliced(bar + 1)};
}

QList<std::pair<QByteArray, QByteArray>> headerPairs(const StreamHeaders &headers)
{
    QList<std::pair<QByteArray, QByteArray>> pairs;
    // User-Agent and Referer come first, then the other fields in the order they were first set.
    if (!headers.userAgent.isEmpty())
        pairs.append({QByteArrayLiteral("User-Agent"), headers.userAgent});
    if (!headers.referrer.isEmpty())
        pairs.append({QByteArrayLiteral("Referer"), headers.referrer});
    pairs.append(headers.fields);
    return pairs;
}

ExtrasBuilder::ExtrasBuilder(const StreamExtrasPtr &defaults, packed::RecordBlocks &records,
                             packed::SharedSlices &slices)
    : m_defaults(defaults)
    , m_last(defaults)
    , m_records(records)
    , m_slices(slices)
{}

StreamExtrasPtr ExtrasBuilder::build(const ExtraAttributes &attributes,
                                     const std::vector<QByteArrayView> &directives,
                                     QByteArrayView suffix, bool live)
{
    // An entry with none of these attributes, no directives and no suffix shares the defaults
    // pointer, which may be null.
    if (!attributes.any && directives.empty() && suffix.isEmpty())
        return m_defaults;
    // Starting from a copy of the defaults lets an entry override single values and keep the rest.
    StreamExtras extras = m_defaults ? *m_defaults : StreamExtras();
    // The guide and the archive are those of live channels.
    if (live) {
        if (attributes.tvgId.data())
            extras.tvgId = m_slices.slice(trimmed(attributes.tvgId));
        if (attributes.tvgShift.data())
            extras.tvgShiftHours = hours(attributes.tvgShift);
        readCatchUp(extras.catchUp, attributes);
        // A source alone means the default form, as players read it.
        if (extras.catchUp.type == CatchUpType::None && attributes.catchUpSource.data() &&
            !attributes.catchUpType.data() && !extras.catchUp.source.isEmpty())
            extras.catchUp.type = CatchUpType::Default;
    }
    readHeaders(extras.headers, attributes);
    for (const QByteArrayView line : directives)
        readDirective(extras.headers, line);
    readSuffix(extras.headers, suffix);

    // Null when nothing at all is set, which can happen only when there are no defaults to copy.
    if (isEmpty(extras))
        return nullptr;
    // Checking the defaults and then the previous result lets runs of equal entries share one
    // object; only a new combination is made in the record blocks, and it becomes m_last.
    if (m_defaults && sameExtras(extras, *m_defaults))
        return m_defaults;
    if (m_last && sameExtras(extras, *m_last))
        return m_last;
    // In the reader's blocks, beside the records: live channels carry a tvg-id each.
    auto made = m_records.make<StreamExtras>();
    *made = std::move(extras);
    m_last = std::move(made);
    return m_last;
}

} // namespace m3u
