/*
 * Declares the program's shared enumerations inside a Q_NAMESPACE, so each is registered with Qt's
 * meta-object system and reachable from QML, and pulls them into the global namespace with
 * using-declarations. The process-status enumerations mostly pair a request with its completion,
 * such as LOADING then LOADED or LIKE then LIKED. enumText() reads the registered names back at
 * run time, so renaming a value changes the text it gives.
 */
#pragma once

// The shared enumerations. Value names are kept exactly as the rest of the program and
// its stored data know them; enumText() gives the text form "Enumeration.value".

#include <QMetaEnum>
#include <QObject>
#include <QString>

namespace Enums {
// Must come before the Q_ENUM_NS lines; it gives the namespace the static meta-object that
// QMetaEnum::fromType reads.
Q_NAMESPACE

enum class ContentsType {
    movie,
    episod,
    series,
    channel,
    program,
    none,
    m3u
};
Q_ENUM_NS(ContentsType)

enum class PlayerStatus {
    none,
    buffering,
    playing,
    error
};
Q_ENUM_NS(PlayerStatus)

enum class PlayListProcessStatus {
    INIT,
    UPDATE,
    UPDATED,
    SELECTED
};
Q_ENUM_NS(PlayListProcessStatus)

enum class UserProcessStatus {
    INIT,
    EXPIRE_UPDATE,
    EXPIRE_UPDATED
};
Q_ENUM_NS(UserProcessStatus)

enum class LocalizationProcessStatus {
    INIT,
    SELECT,
    SELECTED
};
Q_ENUM_NS(LocalizationProcessStatus)

enum class ThemeProcessStatus {
    INIT,
    SELECT,
    SELECTED
};
Q_ENUM_NS(ThemeProcessStatus)

enum class ContentProcessStatus {
    INIT,
    LOADING,
    LOADED,
    CLEAR,
    CLEARED,
    LIKE,
    LIKED,
    WATCH,
    WATCHED,
    SEARCH,
    SEARCHED,
    SELECTED_CATEGORY,
    SELECTED_CONTENT,
    SELECT_PROGRAM,
    SELECTED_PROGRAM,
    UPDATE_PROGRAMS,
    UPDATED_PROGRAMS
};
Q_ENUM_NS(ContentProcessStatus)

enum class EpisodsProcessStatus {
    INIT,
    LOADING,
    LOADED,
    FAILED,
    LIKE,
    LIKED,
    WATCH,
    WATCHED,
    SEARCH,
    SELECTED_SEASON,
    SELECTED_EPISOD
};
Q_ENUM_NS(EpisodsProcessStatus)

// "ContentsType.movie" for ContentsType::movie.
template<typename E>
QString enumText(E value)
{
    // Needs an enumeration registered with Q_ENUM_NS; a value with no key makes valueToKey return
    // null, and the text then ends at the dot, as in "ContentsType.".
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    return QString::fromLatin1(meta.enumName()) + u'.' +
           QString::fromLatin1(meta.valueToKey(static_cast<int>(value)));
}
} // namespace Enums

using Enums::ContentProcessStatus;
using Enums::ContentsType;
using Enums::EpisodsProcessStatus;
using Enums::LocalizationProcessStatus;
using Enums::PlayerStatus;
using Enums::PlayListProcessStatus;
using Enums::ThemeProcessStatus;
using Enums::UserProcessStatus;
