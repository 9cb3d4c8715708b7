/*
 * Checks each field that a form or a device sends. Free text is bounded in length and refused when
 * it holds control or format characters; some fields are trimmed first. Both address checks share
 * webAddress, which tests emptiness, length, scheme, then validity, host, spaces and control
 * characters, so the first rule that fails picks the message. PIN, MAC address and device key are
 * matched against anchored patterns. Each public check returns either the value to store or an
 * InvalidArgument error built by invalid(), whose message names the field.
 */
#include "validation.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace portal {

namespace {

Error invalid(const QString &message)
{
    return Error{Error::Kind::InvalidArgument, message};
}

bool hasControl(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        // Other_Format covers invisible characters such as zero-width and direction marks, which
        // would make a stored value differ from what the user sees.
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    });
}

bool hasSpace(const QString &text)
{
    // isSpace matches every Unicode white space, so tabs and non-breaking spaces are refused as
    // well as the plain space.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

// Shared by playlist and server addresses; `label` starts the messages.
Result<QUrl> webAddress(const QString &text, const QString &label)
{
    if (text.isEmpty())
        return invalid(u"Enter the %1."_s.arg(label));
    // The length is checked before parsing, so an over-long text is refused without being parsed.
    if (text.size() > Validation::kMaxUrlLength)
        return invalid(u"The %1 is too long: at most %2 characters."_s.arg(label).arg(
            Validation::kMaxUrlLength));
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return invalid(u"The %1 must start with http:// or https://."_s.arg(label));
    // Spaces and control characters are looked for in the typed text, not in the parsed url,
    // because parsing may have encoded them.
    if (!url.isValid() || url.host().isEmpty() || hasSpace(text) || hasControl(text))
        return invalid(u"The %1 is not a valid web address."_s.arg(label));
    return url;
}

} // namespace

namespace Validation {

Result<QString> playlistName(const QString &text)
{
    // Only the trimmed name is checked and returned: "  News  " is stored as "News", and a name of
    // only spaces counts as empty.
    const QString name = text.trimmed();
    if (name.isEmpty())
        return invalid(u"Enter a playlist name."_s);
    if (name.size() > kMaxNameLength)
        return invalid(
            u"The playlist name is too long: at most %1 characters."_s.arg(kMaxNameLength));
    if (hasControl(name))
        return invalid(u"The playlist name contains characters that are not allowed."_s);
    return name;
}

Result<QString> playlistUrl(const QString &text)
{
    const QString trimmed = text.trimmed();
    auto url = webAddress(trimmed, u"playlist address"_s);
    if (!url)
        return url.error();
    // The trimmed text is what gets stored, not the url as QUrl would write it back.
    return trimmed;
}

Result<QString> xtreamHost(const QString &text)
{
    QString host = text.trimmed();
    auto url = webAddress(host, u"server address"_s);
    if (!url)
        return url.error();
    if (url->hasQuery() || url->hasFragment())
        return invalid(u"The server address must not contain \"?\" or \"#\": enter only "
                       "the address of the server, like http://example.com:8080."_s);
    if (host.endsWith(u'/'))
        host.chop(1);
    return host;
}

Result<QString> xtreamCredential(const QString &text, const QString &what)
{
    // The player puts these into an address as they are, so characters that end a query
    // value or start a path would change which account it logs into.
    static const QRegularExpression forbidden(u"[\\s&#?/%]"_s);
    // Credentials are not trimmed, so a leading or trailing space is refused by the pattern
    // instead of being silently removed.
    if (text.isEmpty())
        return invalid(u"Enter the %1."_s.arg(what));
    if (text.size() > kMaxCredentialLength)
        return invalid(
            u"The %1 is too long: at most %2 characters."_s.arg(what).arg(kMaxCredentialLength));
    if (text.contains(forbidden) || hasControl(text))
        return invalid(u"The %1 must not contain spaces or any of & # ? / %."_s.arg(what));
    return text;
}

Result<QString> pin(const QString &text)
{
    static const QRegularExpression fourDigits(u"^[0-9]{4}$"_s);
    const QString trimmed = text.trimmed();
    // The text is trimmed before the anchored match, so " 1234 " passes and is stored as "1234".
    if (!fourDigits.match(trimmed).hasMatch())
        return invalid(u"The PIN must be exactly 4 digits."_s);
    return trimmed;
}

Result<QString> macAddress(const QString &text)
{
    static const QRegularExpression pairs(u"^([0-9a-f]{2}:){5}[0-9a-f]{2}$"_s);
    // Lower-casing and turning "-" into ":" come before the match, so "0A-1B-2C-3D-4E-5F" and even
    // mixed separators give "0a:1b:2c:3d:4e:5f".
    const QString mac = text.trimmed().toLower().replace(u'-', u':');
    if (!pairs.match(mac).hasMatch())
        return invalid(
            u"Enter the MAC address as six pairs of hex digits, like 0a:1b:2c:3d:4e:5f."_s);
    return mac;
}

Result<QString> deviceKey(const QString &text)
{
    static const QRegularExpression sixDigits(u"^[0-9]{6}$"_s);
    const QString key = text.trimmed();
    // The key stays text, so leading zeros such as "012345" are kept.
    if (!sixDigits.match(key).hasMatch())
        return invalid(u"The device key is 6 digits."_s);
    return key;
}

Result<QString> appDeviceId(const QString &text)
{
    // Not trimmed; size() counts UTF-16 code units, so some characters use two of the allowed
    // units.
    if (text.isEmpty() || text.size() > kMaxDeviceIdLength || hasControl(text))
        return invalid(u"app_device_id must be a text of 1 to %1 printable characters."_s.arg(
            kMaxDeviceIdLength));
    return text;
}

Result<QString> appType(const QString &text)
{
    if (text.isEmpty() || text.size() > kMaxAppTypeLength || hasControl(text))
        return invalid(
            u"app_type must be a text of 1 to %1 printable characters."_s.arg(kMaxAppTypeLength));
    return text;
}

} // namespace Validation

} // namespace portal
