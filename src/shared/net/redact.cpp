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
    static const QStringList kKinds = {u"live"_s, u"movie"_s, u"series"_s, u"timeshift"_s};
    return kKinds.contains(segment, Qt::CaseInsensitive);
}

QString redactPath(const QString &path)
{
    QStringList segments = path.split(u'/');
    for (qsizetype i = 0; i + 2 < segments.size(); ++i) {
        if (isStreamKind(segments.at(i))) {
            segments[i + 1] = kMask;
            segments[i + 2] = kMask;
            return segments.join(u'/');
        }
    }
    // Providers also serve live channels as /USER/PASS/ID with no kind in front.
    static const QRegularExpression kStreamId(u"^\\d+(\\.\\w+)?$"_s);
    if (segments.size() == 4 && !segments.at(1).isEmpty() && !segments.at(2).isEmpty() &&
        kStreamId.match(segments.at(3)).hasMatch()) {
        segments[1] = kMask;
        segments[2] = kMask;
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
    safe.setPath(redactPath(safe.path(QUrl::FullyEncoded)));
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
