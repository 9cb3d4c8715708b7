#pragma once

// Contract: ContentRepository loads the catalogue of the active playlist and its guide.
// It owns its HTTP client and shares the storage and utility services of the locator,
// which outlive it. UI thread only; failures come back as empty results.

#include <QNetworkAccessManager>

class StorageRepository;
class UtilRepository;

class ContentRepository
{
public:
    ContentRepository();

    StorageRepository &storage() const { return m_storage; }
    UtilRepository &util() const { return m_util; }

private:
    QNetworkAccessManager m_http;
    StorageRepository &m_storage;
    UtilRepository &m_util;
};
