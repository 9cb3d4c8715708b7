#pragma once

// Registers the program's services in the locator with the box store in a temporary
// folder, and resets the locator and the process-wide record on destruction.

#include <QTemporaryDir>

#include "repositories/register_services.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"
#include "shared/utils/strings.h"

class TestServices
{
public:
    TestServices()
    {
        ServiceLocator::instance().reset();
        appGlobals() = AppGlobals{};
        LanguageStrings::clear();
        QCoro::waitFor(setUpServices());
    }
    ~TestServices()
    {
        ServiceLocator::instance().reset();
        appGlobals() = AppGlobals{};
        LanguageStrings::clear();
    }

    // A StorageRepository with its core box open in the temporary folder.
    StorageRepository &openStorage()
    {
        auto &storage = service<StorageRepository>();
        storage.initBoxStore(m_dir.path());
        if (!storage.initCoreStorage())
            qFatal("cannot open the core box in %s", qPrintable(m_dir.path()));
        return storage;
    }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
