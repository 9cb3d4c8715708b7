#pragma once

// Contract: PlayerRepository builds stream addresses and runs the player's small
// operations, among them the writers of the personal lists of the active playlist. It
// shares the utility and storage services of the locator, which outlive it. UI thread only.
//
// The personal lists are comma-joined texts in the playlist's data box. A writer reads,
// changes and stores its list in one step (no waiting point), so two writers of the same
// key never interleave. The stored forms are kept exactly as earlier versions wrote them:
// a list split from the empty text holds one empty item, which is why the first favourite
// is stored as ",12" and the first watched item as "12,".

#include <functional>

#include <QString>

#include "models/program/program_model.h"
#include "models/stream/stream_extras.h"
#include "shared/utils/enums.h"

class MpvPlayer;
struct ChannelModel;
class StorageRepository;
class UtilRepository;
struct PlayerTrack;

class PlayerRepository
{
public:
    PlayerRepository();

    UtilRepository &util() const { return m_util; }
    StorageRepository &storage() const { return m_storage; }

    // The address of an Xtream stream: type is "live", "movie" or "series". A live stream
    // takes its extension from the stream-format setting ("1" ts, "2" m3u8, otherwise the
    // account's own); the others keep `extension`. The account name and password are
    // percent-encoded, so that a "/" or "?" in them cannot change the address.
    QString getPlayUrl(const QString &type, const QString &id, const QString &extension) const;
    // The catch-up address of a past programme of channel `streamId`: its start in local
    // time ("yyyy-MM-dd:HH-mm") and its length in whole minutes. Empty when the
    // programme's times do not read.
    QString getProgramPlayUrl(const QString &streamId, const ProgramModel &program) const;

    // Which address an item plays, the rule of every player: with an M3U playlist active,
    // the entry's own `m3uUrl` as it is; otherwise the Xtream address of `type` ("live",
    // "movie", "series"). Only the playlist's kind decides: an Xtream server may send an
    // "m3u_url" member of its own.
    QString getItemPlayUrl(const QString &type, const QString &id, const QString &extension,
                           const QByteArray &m3uUrl) const;
    // A past programme of `channel`: its catch-up address. With an M3U playlist active, the
    // address its catch-up attributes build (catchUpUrl) while the archive holds the
    // programme, otherwise the channel's own address. Empty without a programme on an
    // Xtream account.
    QString getCatchUpPlayUrl(const ChannelModel &channel, const ProgramModel *program) const;
    // The same at a given time (seconds since the epoch).
    QString getCatchUpPlayUrl(const ChannelModel &channel, const ProgramModel *program,
                              qint64 now) const;
    // The headers a record's stream is opened with (MpvPlayer::open): an M3U entry's own or
    // its playlist's; none for anything else.
    static StreamHeaders streamHeaders(const StreamExtrasPtr &extras)
    {
        return extras ? extras->headers : StreamHeaders();
    }

    // One volume step of 10 (the player keeps the volume within 0..200).
    static void volumUp(MpvPlayer &player);
    static void volumDown(MpvPlayer &player);
    // 30 seconds forward (to the end at most; to 0 while the duration is unknown) or back.
    static void seekForward(MpvPlayer &player);
    static void seekPreview(MpvPlayer &player);

    // The tracks a chooser offers, in the engine's order: "no" and "auto" once each, then
    // the first track of each language (tracks without one count as one language).
    static QList<PlayerTrack> offeredTracks(const QList<PlayerTrack> &tracks);
    // The track choosers: with nothing to choose a toast says so and false is returned;
    // otherwise the chooser dialog opens over the current track, and `onSelected` gets the
    // track the user confirms (the caller applies it).
    bool setSubtitle(MpvPlayer &player, std::function<void(const PlayerTrack &)> onSelected);
    bool setAutioTrack(MpvPlayer &player, std::function<void(const PlayerTrack &)> onSelected);

    // Whether the engine's list has any real track to choose.
    static bool hasRealTracks(const QList<PlayerTrack> &tracks);
    // The chooser's height for `count` offered tracks.
    static double chooserHeight(qsizetype count);

    // Toggles `id` in the favourites of `kind` (removes its first occurrence, or appends
    // it). False when the list could not be stored or `kind` has no favourites.
    bool liked(ContentsType kind, const QString &id);
    // Puts `id` at the front of the watched list of `kind` unless it is there already.
    bool watched(ContentsType kind, const QString &id);
    // Puts "id-0.45" at the front of the continue-watching list, replacing the first entry
    // of `id`; a progress of 0 (a finished item) only takes that entry out. For episods `id`
    // is "series id:episode id"; every other kind counts as movie.
    bool saveToContinueWatching(ContentsType kind, const QString &id, double progress);

private:
    bool openChooser(const QList<PlayerTrack> &tracks, const PlayerTrack &current,
                     const QString &title, const QString &nothingText,
                     std::function<void(const PlayerTrack &)> onSelected);
    bool store(const QString &key, const QStringList &items);

    UtilRepository &m_util;
    StorageRepository &m_storage;
};
