#include "repositories/content/content_repository.h"

#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_locator.h"

ContentRepository::ContentRepository()
    : m_storage(service<StorageRepository>())
    , m_util(service<UtilRepository>())
{
}
