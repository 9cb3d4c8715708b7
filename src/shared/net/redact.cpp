#include "shared/net/redact.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

const QString kMask = u"***"_s;

bool isSecretKey(const QString &encodedKey)
{
    static const QStringList kKeys = {u"username"_s, u"password"_s,   u"user"_s, u"pass"_s,
                                      u"pin"_s,      u"parent_pin"_s, u"token"_s};
    const QString key = QUrl::fromPercentEncoding(encodedKey.toUtf8()).trimmed();
    return kKeys.contains(key, Qt::CaseInsensitive);
}

QString redactQuery(const QString &query)
{
    QStringList items = query.split(u'&');
    for (QString &item : items) {
        const qsizetype equals = item.indexOf(u'=');
        if (equals > 0 && isSecretKey(item.left(equals)))
            item = item.left(equals + 1) + kMask;
    }
    return items.join(u'&');
}

bool isStreamKind(const QString &segment)
{
    static const QStringList kKinds = {u"live"_s, u"movie"_s, u"series"_s};
    return kKinds.contains(segment, Qt::CaseInsensitive);
}

bool isStreamId(const QString &segment)
{
    static const QRegularExpression kStreamId(u"^\\d+(\\.\\w+)?$"_s);
    return kStreamId.match(segment).hasMatch();
}

// The place of the account name in the path, followed by the password; -1 when the path has
// none. Only these shapes carry an account, any other path is kept whole
// (/live/news/index.m3u8 is a channel):
//   /live|movie|series/USER/PASS/ID[.ext]
//   /timeshift/USER/PASS/MINUTES/START/ID[.ext]
//   /USER/PASS/ID[.ext]
//   .../playlist/USER/PASS[/...]  (an M3U address that activation reads an account from)
qsizetype accountSegment(const QStringList &segments)
{
    const qsizetype last = segments.size() - 1;
    const qsizetype playlist = segments.indexOf(u"playlist"_s);
    if (playlist > 0 && playlist + 2 <= last)
        return playlist + 1;
    if (!isStreamId(segments.at(last)))
        return -1;
    static const QRegularExpression kMinutes(u"^\\d+$"_s);
    if (last >= 6 && segments.at(last - 5).compare(u"timeshift", Qt::CaseInsensitive) == 0 &&
        kMinutes.match(segments.at(last - 2)).hasMatch() && !segments.at(last - 1).isEmpty())
        return last - 4;
    if (last >= 4 && isStreamKind(segments.at(last - 3)))
        return last - 2;
    if (last == 3 && segments.at(0).isEmpty())
        return 1;
    return -1;
}

QString redactPath(const QString &path)
{
    QStringList segments = path.split(u'/');
    const qsizetype user = accountSegment(segments);
    if (user > 0 && !segments.at(user).isEmpty() && !segments.at(user + 1).isEmpty()) {
        segments[user] = kMask;
        segments[user + 1] = kMask;
    }
    return segments.join(u'/');
}

} // namespace

QString redactUrl(const QUrl &url)
{
    if (!url.isValid())
        return u"(unreadable address)"_s;
    QUrl safe = url;
    safe.setUserInfo(QString());
    if (safe.hasQuery())
        safe.setQuery(redactQuery(safe.query(QUrl::FullyEncoded)));
    // Some sites hand tokens back in the fragment, in the same key=value form.
    if (safe.hasFragment())
        safe.setFragment(redactQuery(safe.fragment(QUrl::FullyEncoded)));
    // Back in encoded form: the default mode would escape every "%" of it a second time.
    safe.setPath(redactPath(safe.path(QUrl::FullyEncoded)), QUrl::TolerantMode);
    return safe.toString(QUrl::FullyEncoded);
}

QString redactUrl(const QString &url)
{
    return redactUrl(QUrl(url, QUrl::TolerantMode));
}

QString redactText(const QString &text)
{
    // An address runs to the next blank or quote; trailing punctuation is the sentence's.
    static const QRegularExpression kAddress(
        u"[A-Za-z][A-Za-z0-9+.\\-]*://[^\\s\"'<>]*[^\\s\"'<>.,;:!?)\\]]"_s);
    QString result;
    qsizetype done = 0;
    for (const QRegularExpressionMatch &match : kAddress.globalMatch(text)) {
        result += QStringView(text).mid(done, match.capturedStart() - done);
        result += redactUrl(match.captured());
        done = match.capturedEnd();
    }
    result += QStringView(text).mid(done);
    return result;
}
