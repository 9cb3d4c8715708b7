/*
 * Serves the player screens. It keeps per-playlist favourite, watched and continue-watching lists
 * as comma-joined text in the active playlist's data box, builds play addresses for Xtream and M3U
 * sources (M3U archives through catchUpUrl), steps volume and position on an MpvPlayer, and opens
 * track choosers. Each list method reads the stored text, changes the list in memory and writes it
 * back through `store`, returning false when no playlist box is active. Addresses read the Xtream
 * host and credentials from appGlobals at call time.
 */
#include "repositories/player/player_repository.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QUrl>

#include "models/channel/channel_model.h"
#include "player/mpv_player.h"
#include "repositories/player/catch_up_url.h"
#include "repositories/player/track_choice.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"

namespace {

Q_LOGGING_CATEGORY(lcLists, "vantri.lists")

} // namespace

// Both services are taken from the locator once, at construction.
PlayerRepository::PlayerRepository()
    : m_util(service<UtilRepository>())
    , m_storage(service<StorageRepository>())
{}

bool PlayerRepository::store(const QString &key, const QStringList &items)
{
    Box *box = m_storage.dataHive();
    if (!box) {
        qCWarning(lcLists, "no playlist is active: %s not stored", qPrintable(key));
        return false;
    }
    // Joined with the same comma the readers split on.
    const VoidResult written = box->put(key, items.join(u','));
    // A failed write still returns false, although the warning says the value stays in memory.
    if (!written) {
        qCWarning(lcLists, "%s kept in memory, not yet on disk: %s", qPrintable(key),
                  qPrintable(written.error().message));
        return false;
    }
    return true;
}

bool PlayerRepository::liked(ContentsType kind, const QString &id)
{
    // Toggles: an id already present is removed (first occurrence only), an absent one is appended
    // at the end.
    const QString key = StorageRepository::favoriteKey(kind);
    if (key.isEmpty() || !m_storage.dataHive())
        return false;
    // split() of the empty text gives one empty item, on purpose (see the header).
    QStringList items = m_storage.getStringData(key).split(u',');
    const qsizetype at = items.indexOf(id);
    if (at >= 0)
        items.removeAt(at);
    else
        items.append(id);
    return store(key, items);
}

bool PlayerRepository::watched(ContentsType kind, const QString &id)
{
    const QString key = StorageRepository::watchedKey(kind);
    if (key.isEmpty() || !m_storage.dataHive())
        return false;
    QStringList items = m_storage.getStringData(key).split(u',');
    // An id already marked returns true without writing; a new one goes to the front.
    if (items.contains(id))
        return true;
    items.prepend(id);
    return store(key, items);
}

bool PlayerRepository::saveToContinueWatching(ContentsType kind, const QString &id, double progress)
{
    // Episodes use their own list; every other kind shares the movie list.
    const QString key = kind == ContentsType::episod ? QString(StoreKeys::kContinueWatchEpisods)
                                                     : QString(StoreKeys::kContinueWatchMovies);
    if (!m_storage.dataHive())
        return false;
    QStringList items = m_storage.getStringData(key).split(u',');
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Compares the text before the first dash. For an item without a dash, indexOf gives -1
        // and left() keeps the whole item.
        if (QStringView(items.at(i)).left(items.at(i).indexOf(u'-')) == id) {
            items.removeAt(i);
            break;
        }
    }
    // A finished item (no progress left to keep) only leaves the list.
    if (progress > 0)
        items.prepend(id + u'-' + QString::number(progress, 'f', 2));
    return store(key, items);
}

using namespace Qt::StringLiterals;

namespace {

QString encoded(const QString &part)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(part));
}

} // namespace

QString PlayerRepository::getPlayUrl(const QString &type, const QString &id,
                                     const QString &extension) const
{
    QString ext = extension;
    // Live streams take their extension from the stored format: "1" gives ts, "2" m3u8, anything
    // else the global default. The passed extension applies only to other types.
    if (type == u"live") {
        const QString format = m_storage.getCoreData(StoreKeys::kStreamFormat);
        if (format == u"1")
            ext = QStringLiteral("ts");
        else if (format == u"2")
            ext = QStringLiteral("m3u8");
        else
            ext = appGlobals().streamExtension;
    }
    const AppGlobals &globals = appGlobals();
    // Credentials, id and extension are percent-encoded; the host and type are used as they stand.
    return globals.xtreamHost + u'/' + type + u'/' + encoded(globals.xtreamUsername) + u'/' +
           encoded(globals.xtreamPassword) + u'/' + encoded(id) + u'.' + encoded(ext);
}

QString PlayerRepository::getProgramPlayUrl(const QString &streamId,
                                            const ProgramModel &program) const
{
    bool startOk = false, stopOk = false;
    const qint64 start = program.startTimestamp.toLongLong(&startOk);
    const qint64 stop = program.stopTimestamp.toLongLong(&stopOk);
    if (!startOk || !stopOk)
        return {};
    // The start is written in this machine's local time, unlike catch_up_url, which uses UTC. The
    // duration truncates to whole minutes: 5400 seconds gives 90.
    const QString startText = QDateTime::fromMSecsSinceEpoch(start * 1000)
                                  .toLocalTime()
                                  .toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
    const qint64 minutes = (stop - start) * 1000 / (60 * 1000);
    const AppGlobals &globals = appGlobals();
    return globals.xtreamHost + u"/streaming/timeshift.php?username="_s +
           encoded(globals.xtreamUsername) + u"&password="_s + encoded(globals.xtreamPassword) +
           u"&stream="_s + encoded(streamId) + u"&start="_s + startText + u"&duration="_s +
           QString::number(minutes);
}

QString PlayerRepository::getItemPlayUrl(const QString &type, const QString &id,
                                         const QString &extension, const QByteArray &m3uUrl) const
{
    // M3U playlists play the item's own address unchanged.
    if (appGlobals().isM3u)
        return QString::fromUtf8(m3uUrl);
    return getPlayUrl(type, id, extension);
}

QString PlayerRepository::getCatchUpPlayUrl(const ChannelModel &channel,
                                            const ProgramModel *program) const
{
    // Reads the clock here; the overload taking `now` does the work.
    return getCatchUpPlayUrl(channel, program, QDateTime::currentSecsSinceEpoch());
}

QString PlayerRepository::getCatchUpPlayUrl(const ChannelModel &channel,
                                            const ProgramModel *program, qint64 now) const
{
    // Xtream sources use the timeshift address, empty without a programme. For M3U, the channel's
    // own address is the answer whenever there is no programme or extras, the times do not read,
    // or the archive is unavailable or cannot be built.
    if (!appGlobals().isM3u)
        return program ? getProgramPlayUrl(channel.id, *program) : QString();
    const QString own = QString::fromUtf8(channel.m3uUrl);
    if (!program || !channel.extras)
        return own;
    bool startOk = false, stopOk = false;
    const CatchUpTimes times{program->startTimestamp.toLongLong(&startOk),
                             program->stopTimestamp.toLongLong(&stopOk), now};
    const CatchUp &catchUp = channel.extras->catchUp;
    if (!startOk || !stopOk || !catchUpAvailable(catchUp, times))
        return own;
    const QString archive = catchUpUrl(channel.m3uUrl, catchUp, times);
    return archive.isEmpty() ? own : archive;
}

namespace {
// Microseconds, so 30 seconds.
constexpr qint64 kSeekStepUs = 30'000'000;
constexpr double kVolumeStep = 10;
} // namespace

void PlayerRepository::volumUp(MpvPlayer &player)
{
    player.setVolume(player.volume() + kVolumeStep);
}

void PlayerRepository::volumDown(MpvPlayer &player)
{
    player.setVolume(player.volume() - kVolumeStep);
}

void PlayerRepository::seekForward(MpvPlayer &player)
{
    const qint64 position = player.position();
    const qint64 duration = player.duration();
    // Clamped to the end: at 100 s of a 110 s item, the seek goes to 110 s.
    player.seek(position <= duration - kSeekStepUs ? position + kSeekStepUs : duration);
}

void PlayerRepository::seekPreview(MpvPlayer &player)
{
    const qint64 position = player.position();
    // Clamped to zero when less than one step has played.
    player.seek(position >= kSeekStepUs ? position - kSeekStepUs : 0);
}

// "no" and "auto" entries are kept once each by id; other tracks once per language, the first
// winning. Tracks eng(1), eng(2), fre(3), no, no give eng(1), fre(3), no. An empty language counts
// as one language too.
QList<PlayerTrack> PlayerRepository::offeredTracks(const QList<PlayerTrack> &tracks)
{
    QList<PlayerTrack> offered;
    QStringList ids;
    QStringList languages;
    for (const PlayerTrack &track : tracks) {
        if (track.id == u"no" || track.id == u"auto") {
            if (!ids.contains(track.id))
                offered.append(track);
        } else if (!languages.contains(track.language)) {
            offered.append(track);
            languages.append(track.language);
        }
        ids.append(track.id);
    }
    return offered;
}

// True when any track is more than the "no" or "auto" entries.
bool PlayerRepository::hasRealTracks(const QList<PlayerTrack> &tracks)
{
    return std::any_of(tracks.cbegin(), tracks.cend(), [](const PlayerTrack &track) {
        return track.id != u"no" && track.id != u"auto";
    });
}

bool PlayerRepository::setSubtitle(MpvPlayer &player,
                                   std::function<void(const PlayerTrack &)> onSelected)
{
    return openChooser(player.subtitleTracks(), player.currentSubtitleTrack(),
                       UtilRepository::getText(u"subtitle"_s, u"Subtitle"_s),
                       UtilRepository::getText(u"no_subtitles_exists"_s, u"No Subtitles exists"_s),
                       std::move(onSelected));
}

bool PlayerRepository::setAutioTrack(MpvPlayer &player,
                                     std::function<void(const PlayerTrack &)> onSelected)
{
    return openChooser(
        player.audioTracks(), player.currentAudioTrack(),
        UtilRepository::getText(u"audio_track"_s, u"Audio Track"_s),
        UtilRepository::getText(u"no_audio_track_exists"_s, u"No Audio Track exists"_s),
        std::move(onSelected));
}

bool PlayerRepository::openChooser(const QList<PlayerTrack> &tracks, const PlayerTrack &current,
                                   const QString &title, const QString &nothingText,
                                   std::function<void(const PlayerTrack &)> onSelected)
{
    if (!hasRealTracks(tracks)) {
        m_util.showToast(nothingText);
        return false;
    }
    QList<PlayerTrack> offered = offeredTracks(tracks);
    // Gives -1 when the current track was dropped, e.g. a second track of a language already
    // offered.
    const int selected = int(offered.indexOf(current));
    const double height = chooserHeight(offered.size());
    auto *choice = new TrackChoice(std::move(offered), selected, std::move(onSelected));
    m_util.dialogs().showTrackChooser(choice, height, title);
    return true;
}

double PlayerRepository::chooserHeight(qsizetype count)
{
    // 50 per row plus 200, capped at 600: 3 tracks give 350, 8 or more give 600.
    return qMin(50.0 * double(count) + 200, 600.0);
}
