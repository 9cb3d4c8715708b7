/*
 * Stores a chosen theme name in the core box and publishes SELECT, then SELECTED with the new
 * theme.
 */
#include "blocs/theme/theme_bloc.h"

#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"

ThemeBloc::ThemeBloc(StorageRepository &storage, QObject *parent)
    : Bloc(parent)
    , m_storage(storage)
{}

QCoro::Task<> ThemeBloc::onSelectTheme(SelectTheme event)
{
    // Both states are published synchronously; the handler never suspends before its co_return.
    publish(m_state.copyWith({.status = ThemeProcessStatus::SELECT}));
    m_storage.saveCoreData(StoreKeys::kTheme, event.theme);
    publish(m_state.copyWith({.status = ThemeProcessStatus::SELECTED, .theme = event.theme}));
    co_return;
}
