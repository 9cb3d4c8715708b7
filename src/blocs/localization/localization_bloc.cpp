#include "blocs/localization/localization_bloc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "shared/config/app_globals.h"
#include "shared/utils/strings.h"

namespace {
// The language object whose "code" is exactly `code` (letter case counts).
std::optional<QJsonObject> findLanguage(const QString &languagesJson, const QString &code)
{
    const QJsonArray languages = QJsonDocument::fromJson(languagesJson.toUtf8()).array();
    for (const auto &entry : languages) {
        const QJsonObject language = entry.toObject();
        if (language.value(u"code").toString() == code)
            return language;
    }
    return std::nullopt;
}
} // namespace

LocalizationBloc::LocalizationBloc(StorageRepository &storage, QObject *parent)
    : Bloc(parent)
    , m_storage(storage)
{}

QCoro::Task<> LocalizationBloc::onSelectLanguage(SelectLanguage event)
{
    if (event.code == appGlobals().languageCode)
        co_return;
    publish(m_state.copyWith({.status = LocalizationProcessStatus::SELECT}));

    const auto language = findLanguage(m_storage.getCoreData(StoreKeys::kLanguages), event.code);
    // The settings offer only codes of the stored tables; anything else is refused before
    // it is stored, so the next start does not look for a language that is not there.
    if (!language)
        co_return;

    m_storage.saveCoreData(StoreKeys::kLanguageCode, event.code);
    appGlobals().languageCode = event.code;
    LanguageStrings::install(language->value(u"words").toObject());
    Q_EMIT languageInstalled();
    publish(m_state.copyWith(
        {.status = LocalizationProcessStatus::SELECTED, .selectedCode = event.code}));
}
