#include "shared/utils/strings.h"

namespace {
QHash<QString, QString> &words()
{
    static QHash<QString, QString> table;
    return table;
}
} // namespace

void LanguageStrings::install(const QJsonObject &source)
{
    QHash<QString, QString> next;
    next.reserve(source.size());
    for (auto it = source.begin(); it != source.end(); ++it) {
        // An entry that is not text would break every screen that shows it; the key then
        // falls back to its English text instead.
        if (it.value().isString())
            next.insert(it.key(), it.value().toString());
    }
    words() = std::move(next);
}

void LanguageStrings::clear()
{
    words().clear();
}

const QHash<QString, QString> &LanguageStrings::table()
{
    return words();
}

bool LanguageStrings::contains(const QString &key)
{
    return words().contains(key);
}

QString LanguageStrings::value(const QString &key)
{
    return words().value(key);
}
