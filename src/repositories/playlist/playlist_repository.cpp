#include "repositories/playlist/playlist_repository.h"

#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_locator.h"

PlaylistRepository::PlaylistRepository()
    : m_storage(service<StorageRepository>())
    , m_util(service<UtilRepository>())
    , m_dataEncode(service<DataEncodeRepository>())
{
}
