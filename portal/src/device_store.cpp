/*
 * Keeps devices and their playlists in the portal's SQL tables through PortalDatabase, which the
 * store holds by reference. Lookups go through deviceWhere, which selects kDeviceColumns in the
 * order deviceFrom reads them back. findOrCreate looks a device up by its app_device_id and
 * otherwise calls create, which inserts the device and copies of the default seed playlists in one
 * transaction, redrawing the identity from m_identities when the insert fails. Playlist writes
 * share insertPlaylist, so the seed copies and addPlaylist store the same fields; addPlaylist adds
 * a count check inside its own transaction.
 */
#include "device_store.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSqlQuery>

#include "portal_database.h"

using namespace Qt::StringLiterals;

namespace portal {

namespace {

// This order is the order deviceFrom reads by index, so moving a column means changing both.
const QString kDeviceColumns =
    u"id, app_device_id, app_type, mac_address, device_key, parent_pin"_s;

// Expects a row selected with kDeviceColumns: indexes 0 to 5 map to the Device fields in
// declaration order.
Device deviceFrom(const QSqlQuery &row)
{
    return Device{row.value(0).toLongLong(), row.value(1).toString(), row.value(2).toString(),
                  row.value(3).toString(),   row.value(4).toString(), row.value(5).toString()};
}

// Qt SQL binds a null QString as NULL; the columns hold texts, empty ones included.
QString text(const QString &value)
{
    // Example: a playlist with a default-constructed username stores an empty text rather than
    // NULL.
    return value.isNull() ? u""_s : value;
}

qint64 now()
{
    // Milliseconds since the epoch, written into each created_at.
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

DeviceStore::DeviceStore(PortalDatabase &database, DeviceDefaults defaults,
                         IdentitySource identities)
    : m_database(database)
    , m_defaults(std::move(defaults))
    , m_identities(std::move(identities))
{}

DeviceIdentity DeviceStore::randomIdentity()
{
    // These are credentials: they come from the system's secure generator.
    auto *random = QRandomGenerator::system();
    QStringList pairs;
    for (int i = 0; i < 6; ++i) {
        quint32 byte = random->bounded(256u);
        // Example: a drawn 0xb7 keeps its upper six bits, 0xb4, and gets bit 1 set, giving 0xb6.
        if (i == 0)
            byte = (byte & 0xfcu) | 0x02u; // unicast, locally administered: never a real card
        // Each byte becomes two lowercase hex digits, zero-padded, so 0x0a gives "0a" and the
        // joined address has 17 characters.
        pairs.append(u"%1"_s.arg(uint(byte), 2, 16, QChar(u'0')));
    }
    return {pairs.join(u':'), QString::number(100000 + random->bounded(900000))};
}

Result<std::optional<Device>> DeviceStore::deviceWhere(const QString &condition,
                                                       const QVariant &value)
{
    // The condition is a column name spliced into the SQL text, so callers pass only fixed names;
    // the value itself is bound.
    auto row = m_database.query(
        u"SELECT %1 FROM devices WHERE %2 = ?"_s.arg(kDeviceColumns, condition), {value});
    if (!row)
        return row.error();
    // No row means no such device: a success holding an empty optional, not an error.
    if (!row->next())
        return std::optional<Device>();
    return std::optional<Device>(deviceFrom(*row));
}

Result<std::optional<Device>> DeviceStore::byMac(const QString &macAddress)
{
    return deviceWhere(u"mac_address"_s, macAddress);
}

Result<std::optional<Device>> DeviceStore::byId(qint64 id)
{
    return deviceWhere(u"id"_s, id);
}

Result<Device> DeviceStore::findOrCreate(const QString &appDeviceId, const QString &appType)
{
    auto found = deviceWhere(u"app_device_id"_s, appDeviceId);
    // A failed lookup returns its error without trying to create, so a database fault never leads
    // to an insert.
    if (!found)
        return found.error();
    if (*found)
        return **found;
    return create(appDeviceId, appType);
}

Result<Device> DeviceStore::create(const QString &appDeviceId, const QString &appType)
{
    Error last{Error::Kind::Io, u"no device was created"_s};
    // Each attempt draws a new identity, so a MAC or key that is already taken costs only one
    // attempt.
    for (int attempt = 0; attempt < kIdentityAttempts; ++attempt) {
        const DeviceIdentity identity = m_identities();
        Device device{
            0, appDeviceId, appType, identity.macAddress, identity.deviceKey, m_defaults.parentPin};
        auto created = m_database.transaction([&]() -> VoidResult {
            auto row = m_database.query(
                u"INSERT INTO devices (app_device_id, app_type, mac_address, device_key, "
                "parent_pin, created_at) VALUES (?, ?, ?, ?, ?, ?) RETURNING id"_s,
                {appDeviceId, appType, device.macAddress, device.deviceKey, device.parentPin,
                 now()});
            if (!row)
                return row.error();
            if (!row->next())
                return Error{Error::Kind::Io, u"the new device has no id"_s};
            // The id is set inside the transaction, before the seeds, because each seed playlist
            // is stored under it.
            device.id = row->value(0).toLongLong();
            for (const Playlist &seed : m_defaults.seedPlaylists) {
                if (auto added = insertPlaylist(device.id, seed); !added)
                    return added.error();
            }
            return success();
        });
        if (created)
            return device;
        // Kept so that the final error reports the kind and message of the last failed attempt.
        last = created.error();
        // Either another portal on the same database created this device a moment ago,
        // or the identity drawn is taken: the first is found now, the second redrawn.
        auto found = deviceWhere(u"app_device_id"_s, appDeviceId);
        // A failed lookup here is not returned; the loop goes on to the next attempt.
        if (found && *found)
            return **found;
    }
    // Reached only after every attempt failed with no row found for appDeviceId.
    return Error{last.kind, u"cannot create a device: "_s + last.message};
}

Result<QList<Playlist>> DeviceStore::playlists(qint64 deviceId)
{
    auto rows =
        m_database.query(u"SELECT id, playlist_name, playlist_type, url, username, password "
                         "FROM playlists WHERE device_id = ? ORDER BY id"_s,
                         {deviceId});
    if (!rows)
        return rows.error();
    QList<Playlist> list;
    while (rows->next()) {
        list.append(Playlist{rows->value(0).toLongLong(), rows->value(1).toString(),
                             rows->value(2).toString(), rows->value(3).toString(),
                             rows->value(4).toString(), rows->value(5).toString()});
    }
    return list;
}

Result<qint64> DeviceStore::insertPlaylist(qint64 deviceId, const Playlist &playlist)
{
    auto row = m_database.query(
        u"INSERT INTO playlists (device_id, playlist_name, playlist_type, url, username, "
        "password, created_at) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id"_s,
        {deviceId, text(playlist.name), text(playlist.type), text(playlist.url),
         text(playlist.username), text(playlist.password), now()});
    if (!row)
        return row.error();
    if (!row->next())
        return Error{Error::Kind::Io, u"the new playlist has no id"_s};
    return row->value(0).toLongLong();
}

Result<qint64> DeviceStore::addPlaylist(qint64 deviceId, const Playlist &playlist)
{
    qint64 id = 0;
    auto added = m_database.transaction([&]() -> VoidResult {
        auto count =
            m_database.query(u"SELECT COUNT(*) FROM playlists WHERE device_id = ?"_s, {deviceId});
        if (!count)
            return count.error();
        // Example: with 100 playlists stored the count equals kMaxPlaylistsPerDevice and the
        // insert is refused; at 99, the 100th goes in. Counting in the same transaction as the
        // insert keeps the check and the write together.
        if (count->next() && count->value(0).toInt() >= kMaxPlaylistsPerDevice)
            return Error{Error::Kind::InvalidArgument,
                         u"A device can hold at most %1 playlists."_s.arg(kMaxPlaylistsPerDevice)};
        auto inserted = insertPlaylist(deviceId, playlist);
        if (!inserted)
            return inserted.error();
        // Carried out of the lambda by reference; returned only when the transaction succeeded.
        id = *inserted;
        return success();
    });
    if (!added)
        return added.error();
    return id;
}

Result<bool> DeviceStore::removePlaylist(qint64 deviceId, qint64 playlistId)
{
    // The device is part of the condition: an id alone never reaches another device's list.
    auto done = m_database.query(u"DELETE FROM playlists WHERE id = ? AND device_id = ?"_s,
                                 {playlistId, deviceId});
    if (!done)
        return done.error();
    // Zero rows means either no such playlist or one that belongs to another device; both give
    // false.
    return done->numRowsAffected() > 0;
}

VoidResult DeviceStore::setParentPin(qint64 deviceId, const QString &pin)
{
    auto done =
        m_database.query(u"UPDATE devices SET parent_pin = ? WHERE id = ?"_s, {pin, deviceId});
    return done ? success() : VoidResult(done.error());
}

} // namespace portal
