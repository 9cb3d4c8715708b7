#pragma once

// Contract: DeviceStore is the portal's record of devices and their playlists, over a
// PortalDatabase it does not own (the database must outlive it). A device is created the
// first time its app_device_id is seen, with a MAC-style identifier and a 6-digit device
// key, both unique and never changed afterwards, the default parental PIN and the seed
// playlists, all in one transaction. Every operation is one statement or one transaction;
// when it reports success the change is on disk. Failures come back as results; nothing
// here logs. One thread only, like the database.

#include <functional>
#include <optional>

#include <QList>
#include <QString>

#include "shared/utils/result.h"

namespace portal {

class PortalDatabase;

struct Device
{
    qint64 id = 0;
    QString appDeviceId;
    QString appType;
    QString macAddress;
    QString deviceKey;
    QString parentPin;
};

struct Playlist
{
    qint64 id = 0;
    QString name;
    QString type; // "general" for an address, "xc" for an Xtream account
    QString url;  // the address, or the Xtream server
    QString username;
    QString password;
};

struct DeviceIdentity
{
    QString macAddress;
    QString deviceKey;
};

struct DeviceDefaults
{
    QString parentPin;
    QList<Playlist> seedPlaylists; // ids are ignored
};

class DeviceStore
{
public:
    using IdentitySource = std::function<DeviceIdentity()>;

    static constexpr int kMaxPlaylistsPerDevice = 100;
    static constexpr int kIdentityAttempts = 20;

    DeviceStore(PortalDatabase &database, DeviceDefaults defaults,
                IdentitySource identities = &DeviceStore::randomIdentity);

    // A fresh random identity: a unicast, locally administered MAC-style address (the
    // second hex digit is 2, 6, a or e) and a key from 100000 to 999999.
    static DeviceIdentity randomIdentity();

    Result<Device> findOrCreate(const QString &appDeviceId, const QString &appType);
    Result<std::optional<Device>> byMac(const QString &macAddress);
    Result<std::optional<Device>> byId(qint64 id);

    // In the order they were added.
    Result<QList<Playlist>> playlists(qint64 deviceId);
    // The new playlist's id; InvalidArgument when the device already has the most it may.
    Result<qint64> addPlaylist(qint64 deviceId, const Playlist &playlist);
    // False when the device has no playlist of that id.
    Result<bool> removePlaylist(qint64 deviceId, qint64 playlistId);
    VoidResult setParentPin(qint64 deviceId, const QString &pin);

private:
    Result<std::optional<Device>> deviceWhere(const QString &condition, const QVariant &value);
    Result<qint64> insertPlaylist(qint64 deviceId, const Playlist &playlist);
    Result<Device> create(const QString &appDeviceId, const QString &appType);

    PortalDatabase &m_database;
    DeviceDefaults m_defaults;
    IdentitySource m_identities;
};

} // namespace portal
