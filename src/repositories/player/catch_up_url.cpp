/*
 * Builds archive addresses for M3U channels. catchUpUrl picks a strategy by catch-up type, and
 * text sources go through expandCatchUpPlaceholders, which scans for braces and asks `placeholder`
 * for each name's value. `placeholder` resolves a name either to a moment (written as seconds or
 * through formatTime) or to a number (optionally divided). flussonic and xtream rebuild a stream
 * address matched against a fixed pattern and return empty text when it does not match, which lets
 * catchUpUrl fall back to the source. catchUpAvailable checks only the times and the archive
 * depth.
 */
#include "repositories/player/catch_up_url.h"

#include <optional>

#include <QDateTime>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Left-pads with a zero to two characters: 7 gives "07", 12 stays "12".
QByteArray twoDigits(int value)
{
    return QByteArray::number(value).rightJustified(2, '0');
}

// The letters Y m d H M S of `format` as the fields of `seconds` in UTC; other bytes stay.
QByteArray formatTime(QByteArrayView format, qint64 seconds)
{
    // UTC is fixed here, so the written fields never depend on the machine's time zone.
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    const QDate date = time.date();
    const QTime clock = time.time();
    QByteArray out;
    for (const char c : format) {
        switch (c) {
        case 'Y':
            out += QByteArray::number(date.year());
            break;
        case 'm':
            out += twoDigits(date.month());
            break;
        case 'd':
            out += twoDigits(date.day());
            break;
        case 'H':
            out += twoDigits(clock.hour());
            break;
        case 'M':
            out += twoDigits(clock.minute());
            break;
        case 'S':
            out += twoDigits(clock.second());
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The value of one placeholder (the text between the braces), or nothing when unknown.
std::optional<QByteArray> placeholder(QByteArrayView name, const CatchUpTimes &times)
{
    const qint64 duration = times.stop - times.start;
    const qint64 offset = times.now - times.start;
    QByteArrayView argument;
    // The first colon splits name from argument: "utc:Y-m-d" gives "utc" and "Y-m-d"; "end:H:M"
    // gives "end" and "H:M".
    const qsizetype colon = name.indexOf(':');
    if (colon >= 0) {
        argument = name.sliced(colon + 1);
        name = name.first(colon);
    }
    std::optional<qint64> number;
    std::optional<qint64> moment; // a time that a format may write
    if (name == "utc" || name == "start") {
        moment = times.start;
    } else if (name == "utcend" || name == "end") {
        moment = times.stop;
    } else if (name == "lutc" || name == "now" || name == "timestamp") {
        moment = times.now;
    } else if (name == "duration") {
        number = duration;
    } else if (name == "offset") {
        number = offset;
    } else if (argument.isEmpty() && name.size() == 1 &&
               QByteArrayView("YmdHMS").contains(name[0])) {
        return formatTime(name, times.start);
    } else {
        return std::nullopt;
    }
    if (moment) {
        // For a moment, the argument is a format: "{end:H:M}" writes the stop's hour, a colon and
        // its minute.
        if (!argument.isEmpty())
            return formatTime(argument, *moment);
        return QByteArray::number(*moment);
    }
    if (!argument.isEmpty()) {
        bool ok = false;
        // For a number, the argument is a divisor and the division truncates: 5400 with ":60"
        // gives "90", 100 gives "1". A non-numeric or non-positive divisor makes the placeholder
        // unknown, so it stays as written.
        const qint64 divisor = argument.toLongLong(&ok);
        if (!ok || divisor <= 0)
            return std::nullopt;
        return QByteArray::number(*number / divisor);
    }
    return QByteArray::number(*number);
}

// The parts of a stream address that flussonic and xc rebuild.
const QRegularExpression &flussonicForm()
{
    // host, channel path, file name ("index.m3u8", "video.m3u8", "mpegts", ...), query
    static const QRegularExpression form(
        u"^(https?://[^/]+)/([^?]+)/([^/?]*?)(\\.m3u8|mpegts)(\\?.*)?$"_s);
    return form;
}

const QRegularExpression &xtreamForm()
{
    // host, user, password, stream id, extension
    static const QRegularExpression form(
        u"^(https?://[^/]+)/(?:live/)?([^/]+)/([^/]+)/([^/.?]+)(?:\\.([A-Za-z0-9]+))?$"_s);
    return form;
}

QString shifted(QByteArrayView streamUrl, const CatchUpTimes &times)
{
    QByteArray url = streamUrl.toByteArray();
    // A "&" joins the new parameters when the address already carries a query.
    url += url.contains('?') ? '&' : '?';
    url += "utc=" + QByteArray::number(times.start) + "&lutc=" + QByteArray::number(times.now);
    return QString::fromUtf8(url);
}

QString flussonic(const QString &stream, const CatchUpTimes &times)
{
    const QRegularExpressionMatch match = flussonicForm().match(stream);
    if (!match.hasMatch())
        return {};
    const QString base = match.captured(1) + u'/' + match.captured(2) + u'/';
    const QString query = match.captured(5);
    if (match.captured(4) == u"mpegts")
        return base + u"timeshift_abs-%1.ts"_s.arg(times.start) + query;
    const QString name = match.captured(3);
    // Any other file name, such as "playlist", is written as "index".
    const QString list = name == u"video" || name == u"mono" ? name : u"index"_s;
    return base + u"%1-%2-%3.m3u8"_s.arg(list).arg(times.start).arg(times.stop - times.start) +
           query;
}

QString xtream(const QString &stream, const CatchUpTimes &times)
{
    const QRegularExpressionMatch match = xtreamForm().match(stream);
    if (!match.hasMatch())
        return {};
    const QString extension = match.captured(5).isEmpty() ? u"ts"_s : match.captured(5);
    return match.captured(1) + u"/timeshift/"_s + match.captured(2) + u'/' + match.captured(3) +
           u'/' + QString::number((times.stop - times.start) / 60) + u'/' +
           QString::fromLatin1(formatTime("Y-m-d:H-M", times.start)) + u'/' + match.captured(4) +
           u'.' + extension;
}

} // namespace

QByteArray expandCatchUpPlaceholders(QByteArrayView text, const CatchUpTimes &times)
{
    QByteArray out;
    out.reserve(text.size() + 32);
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf('{', i);
        if (open < 0)
            break;
        // A "{" with no later "}" ends the scan; the rest is copied unchanged after the loop.
        const qsizetype close = text.indexOf('}', open + 1);
        if (close < 0)
            break;
        // "${start}" is the same as "{start}", the "$" included.
        const bool dollar = open > i && text[open - 1] == '$';
        const std::optional<QByteArray> value =
            placeholder(text.sliced(open + 1, close - open - 1), times);
        // An unknown name copies only up to its "{", so an inner brace can still open a
        // placeholder: "{x{start}}" becomes "{x" + start + "}".
        if (!value) {
            out += text.sliced(i, open + 1 - i);
            i = open + 1;
            continue;
        }
        out += text.sliced(i, open - i - (dollar ? 1 : 0));
        out += *value;
        i = close + 1;
    }
    out += text.sliced(i);
    return out;
}

QString catchUpUrl(QByteArrayView streamUrl, const CatchUp &catchUp, const CatchUpTimes &times)
{
    const QString stream = QString::fromUtf8(streamUrl);
    const auto withSource = [&](QByteArrayView source) {
        return QString::fromUtf8(expandCatchUpPlaceholders(source, times));
    };
    QString built;
    switch (catchUp.type) {
    case CatchUpType::None:
        return {};
    case CatchUpType::Default:
        return withSource(catchUp.source.isEmpty() ? streamUrl : QByteArrayView(catchUp.source));
    case CatchUpType::Append:
        // Without a source, append behaves exactly like shift.
        if (catchUp.source.isEmpty())
            return shifted(streamUrl, times);
        // Only the source is expanded; the stream address is used as it stands.
        return stream + withSource(catchUp.source);
    case CatchUpType::Shift:
        return shifted(streamUrl, times);
    case CatchUpType::Flussonic:
        built = flussonic(stream, times);
        break;
    case CatchUpType::Xc:
        built = xtream(stream, times);
        break;
    }
    // Reached only for flussonic and xc, since every other type returned above.
    if (built.isEmpty() && !catchUp.source.isEmpty())
        return withSource(catchUp.source);
    return built;
}

bool catchUpAvailable(const CatchUp &catchUp, const CatchUpTimes &times)
{
    // The programme must have a non-empty span and have ended by `now`. Days of zero or less means
    // no depth limit; with days 3, the start must be no earlier than now minus 259,200 seconds.
    if (catchUp.type == CatchUpType::None || times.stop <= times.start || times.stop > times.now)
        return false;
    return catchUp.days <= 0 || times.start >= times.now - qint64(catchUp.days) * 24 * 3600;
}
