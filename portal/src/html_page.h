#pragma once

// The website's pages are templates built into the program (web/templates). A template
// names its holes {{key}} for text, which is HTML-escaped, and {{{key}}} for a fragment of
// markup that the caller has built from escaped parts. A hole without a value stays empty.

#include <QHash>
#include <QString>

namespace portal {

namespace HtmlPage {

using Values = QHash<QString, QString>;

// The template `name` ("login.html") filled with `values`.
QString render(const QString &name, const Values &values);
// Text made safe for element content and for double-quoted attributes.
QString escape(const QString &text);

} // namespace HtmlPage

} // namespace portal
