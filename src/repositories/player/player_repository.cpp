#include "repositories/player/player_repository.h"

#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_locator.h"

PlayerRepository::PlayerRepository()
    : m_util(service<UtilRepository>())
    , m_storage(service<StorageRepository>())
{
}
