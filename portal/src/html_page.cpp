/*
 * Fills page templates kept as resources by replacing their {{key}} and {{{key}}} holes with the
 * caller's values, escaping the first kind through escape. templateText loads each template once
 * into a static cache that render then reads from.
 */
#include "html_page.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace portal {

namespace {

QString templateText(const QString &name)
{
    // Templates are resources: read once, never changed.
    static QHash<QString, QString> cache;
    auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    QFile file(u":/portal/web/templates/"_s + name);
    const QString text =
        file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    // A missing resource asserts in debug builds; otherwise the empty text is cached and renders
    // as an empty page.
    Q_ASSERT_X(!text.isEmpty(), "HtmlPage", "missing template");
    cache.insert(name, text);
    return text;
}

} // namespace

namespace HtmlPage {

QString escape(const QString &text)
{
    QString out = text.toHtmlEscaped();
    // toHtmlEscaped leaves single quotes as they are, so they are replaced here too.
    out.replace(u'\'', u"&#39;"_s);
    return out;
}

QString render(const QString &name, const Values &values)
{
    const QString text = templateText(name);
    QString out;
    out.reserve(text.size() * 2);
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u"{{"_s, at);
        if (open < 0)
            break;
        // Example: "{{{menu}}}" is raw and closes at "}}}", while "{{ name }}" is escaped and its
        // key trims to "name".
        const bool raw = text.mid(open, 3) == u"{{{";
        const QString closing = raw ? u"}}}"_s : u"}}"_s;
        const qsizetype nameStart = open + (raw ? 3 : 2);
        const qsizetype close = text.indexOf(closing, nameStart);
        // An unclosed hole ends the scan; the rest, braces included, is copied as it stands.
        if (close < 0)
            break;
        out += QStringView(text).sliced(at, open - at);
        const QString value = values.value(text.sliced(nameStart, close - nameStart).trimmed());
        out += raw ? value : escape(value);
        at = close + closing.size();
    }
    out += QStringView(text).sliced(at);
    return out;
}

} // namespace HtmlPage

} // namespace portal
