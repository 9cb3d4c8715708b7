/*
 * Holds the owned box store and two non-owning pointers into it: one for the device's core box and
 * one for the data box of the active playlist. Every getter and setter checks its pointer, so a
 * box that is not open reads as empty text and drops writes. Call initBoxStore first, then
 * initCoreStorage, then initDataStroage for each playlist that is activated.
 */
#include "repositories/storage/storage_repository.h"

#include "repositories/storage/store_keys.h"

StorageRepository::StorageRepository() = default;
StorageRepository::~StorageRepository() = default;

void StorageRepository::initBoxStore(const QString &folder)
{
    // Both pointers are cleared before the store is replaced, since the old ones refer to boxes of
    // the store that make_unique is about to destroy.
    m_coreHive = nullptr;
    m_dataHive = nullptr;
    m_store = std::make_unique<BoxStore>(folder);
}

VoidResult StorageRepository::initCoreStorage()
{
    if (!m_store)
        return Error{Error::Kind::InvalidArgument, QStringLiteral("the box store has no folder")};
    // On failure m_coreHive keeps its previous value, which is null after initBoxStore.
    auto box = m_store->open(StoreKeys::kCoreBoxName);
    if (!box)
        return box.error();
    m_coreHive = *box;
    return success();
}

VoidResult StorageRepository::initDataStroage(const QString &playlistId)
{
    if (!m_store)
        return Error{Error::Kind::InvalidArgument, QStringLiteral("the box store has no folder")};
    // Its contents can be fetched and marked again; a playlist that never starts cannot.
    auto box = m_store->openSettingAside(setBoxName(playlistId));
    if (!box)
        return box.error();
    // The new box becomes current. A previously current data box stays open in the store and is
    // only no longer the target of the data-box calls.
    m_dataHive = *box;
    return success();
}

QString StorageRepository::setBoxName(const QString &playlistId)
{
    // For example, playlist id "42" gives the box name "vantri-42".
    return StoreKeys::kDataBoxPrefix + playlistId;
}

void StorageRepository::closeDataStorage(const QString &playlistId)
{
    if (!m_store)
        return;
    const QString name = setBoxName(playlistId);
    // The box is looked up before it is closed so that the current pointer can be cleared first;
    // closing it while m_dataHive still pointed at it would leave that pointer dangling.
    Box *box = m_store->find(name);
    if (!box)
        return;
    if (box == m_dataHive)
        m_dataHive = nullptr;
    m_store->close(name);
}

QString StorageRepository::getCoreData(const QString &key) const
{
    return m_coreHive ? m_coreHive->get(key) : QString();
}

void StorageRepository::saveCoreData(const QString &key, const QString &value)
{
    if (m_coreHive)
        (void)m_coreHive->put(key, value);
}

VoidResult StorageRepository::clearCoreData()
{
    if (!m_coreHive)
        return Error{Error::Kind::InvalidArgument, QStringLiteral("the core box is not open")};
    return m_coreHive->clear();
}

QString StorageRepository::getStringData(const QString &key) const
{
    return m_dataHive ? m_dataHive->get(key) : QString();
}

void StorageRepository::saveStringData(const QString &key, const QString &text)
{
    if (m_dataHive)
        (void)m_dataHive->put(key, text);
}

QByteArray StorageRepository::getBytesData(const QString &key) const
{
    return m_dataHive ? m_dataHive->getBytes(key) : QByteArray();
}

BoxValueReader StorageRepository::getBytesReader(const QString &key) const
{
    return m_dataHive ? m_dataHive->bytesReader(key) : BoxValueReader();
}

void StorageRepository::saveBytesData(const QString &key, const QByteArray &utf8)
{
    if (m_dataHive)
        (void)m_dataHive->putBytes(key, utf8);
}

QStringList StorageRepository::splitList(const QString &text)
{
    // The empty check is needed because QString::split on empty text returns one empty item. With
    // it, "" gives [], "a,b" gives ["a","b"], and ",a" gives ["", "a"].
    if (text.isEmpty())
        return {};
    return text.split(u',');
}

QStringList StorageRepository::getLockedCategories(ContentsType kind) const
{
    // Movies, series and channels all read the same kLockedChannels list. Episodes and any other
    // kind have no locked list and get an empty one without touching the box.
    switch (kind) {
    case ContentsType::movie:
    case ContentsType::series:
    case ContentsType::channel:
        return splitList(getStringData(StoreKeys::kLockedChannels));
    default:
        return {};
    }
}

QString StorageRepository::watchedKey(ContentsType kind)
{
    switch (kind) {
    case ContentsType::movie:
        return StoreKeys::kWatchedMovies;
    case ContentsType::episod:
        return StoreKeys::kWatchedEpisods;
    case ContentsType::series:
        return StoreKeys::kWatchedSeries;
    case ContentsType::channel:
        return StoreKeys::kWatchedChannels;
    default:
        return {};
    }
}

QString StorageRepository::favoriteKey(ContentsType kind)
{
    switch (kind) {
    case ContentsType::movie:
        return StoreKeys::kFavoriteMovies;
    case ContentsType::episod:
        return StoreKeys::kFavoriteEpisods;
    case ContentsType::series:
        return StoreKeys::kFavoriteSeries;
    case ContentsType::channel:
        return StoreKeys::kFavoriteChannels;
    default:
        return {};
    }
}

QStringList StorageRepository::getWatchedContents(ContentsType kind) const
{
    const QString key = watchedKey(kind);
    // For a kind whose key is empty, the box is never read.
    return key.isEmpty() ? QStringList() : splitList(getStringData(key));
}

QStringList StorageRepository::getFavoriteContents(ContentsType kind) const
{
    const QString key = favoriteKey(kind);
    return key.isEmpty() ? QStringList() : splitList(getStringData(key));
}
