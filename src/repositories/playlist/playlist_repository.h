#pragma once

// Contract: PlaylistRepository talks to the device portal and activates playlists. It owns
// its HTTP client and shares the storage, utility and scrambling services of the locator,
// which outlive it. UI thread only; failures come back as results, never as exceptions.

#include <QNetworkAccessManager>

class DataEncodeRepository;
class StorageRepository;
class UtilRepository;

class PlaylistRepository
{
public:
    PlaylistRepository();

    StorageRepository &storage() const { return m_storage; }
    UtilRepository &util() const { return m_util; }
    DataEncodeRepository &dataEncode() const { return m_dataEncode; }

private:
    QNetworkAccessManager m_http;
    StorageRepository &m_storage;
    UtilRepository &m_util;
    DataEncodeRepository &m_dataEncode;
};
