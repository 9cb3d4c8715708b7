#pragma once

// Contract: LanguageTables holds the interface texts that the portal hands to every player
// in its "languages" list: one table per language with its code, the name shown in the
// player's language menu, and "words", a text for every text key the player looks up.
// The tables are data files (one JSON object per language) in a folder, by default the
// ones built into the program. English comes first; the others follow by code. Loaded
// once at start and read-only afterwards.

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include "shared/utils/result.h"

namespace portal {

class LanguageTables
{
public:
    // The tables compiled into the program.
    static QString builtInFolder();

    // Every "*.json" of the folder; an unreadable or malformed file fails the whole load,
    // naming the file.
    static Result<LanguageTables> load(const QString &folder = builtInFolder());

    const QJsonArray &languages() const { return m_languages; }
    QStringList codes() const;

private:
    QJsonArray m_languages;
};

} // namespace portal
