#pragma once

// Contract: PlayerRepository builds stream addresses and runs the player's small
// operations. It shares the utility and storage services of the locator, which outlive
// it. UI thread only.

class StorageRepository;
class UtilRepository;

class PlayerRepository
{
public:
    PlayerRepository();

    UtilRepository &util() const { return m_util; }
    StorageRepository &storage() const { return m_storage; }

private:
    UtilRepository &m_util;
    StorageRepository &m_storage;
};
