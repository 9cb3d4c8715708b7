#pragma once

// Contract: the one process-wide table of translated interface texts, text key to text.
// Empty at start; replaced as a whole when the portal's language table is installed or
// the user picks another language. UI thread only.

#include <QHash>
#include <QJsonObject>
#include <QString>

class LanguageStrings
{
public:
    // Replaces the table with the text entries of a language's "words" object.
    static void install(const QJsonObject &words);
    static void clear();
    static const QHash<QString, QString> &table();
    static bool contains(const QString &key);
    static QString value(const QString &key);
};
