#pragma once

// The sample provider's live channels: the six of the Xtream account, and the few that only
// the M3U playlist of /m3u/USER/PASS/live.m3u carries, each showing one thing providers do
// to a stream (an archive of some kind, required request headers, a dropping connection).

#include <QByteArray>
#include <QList>
#include <QString>

namespace SampleChannels {

enum class Archive {
    None,
    Default,
    Append,
    Shift,
    Xc
};

struct Channel
{
    int id = 0;
    QString name;
    QString category; // the Xtream category id; its name is the M3U's group-title
    bool xtreamArchive = false;
    QString guideId;   // the XMLTV channel id
    bool tvgId = true; // false: the M3U leaves out tvg-id, the guide matches it by name
    Archive archive = Archive::None; // what the M3U announces
    bool guarded = false; // 403 without kUserAgent and kReferrer (and kCookie for kCookieChannel)
    bool drops = false;   // closes its connection after kDropAfterSeconds of media, then
                          // answers 503 for kDownSeconds
};

inline constexpr int kArchiveDays = 3;
inline constexpr int kLiveSeconds = 60;
inline constexpr int kDropAfterSeconds = 4;
// Longer than an engine's own quick retries of a dropped connection: a player has to notice.
inline constexpr int kDownSeconds = 8;
inline constexpr int kCookieChannel = 108;

inline const QByteArray kUserAgent = "SampleBox/2.1";
inline const QByteArray kReferrer = "http://portal.sample.example/";
inline const QByteArray kCookie = "sample-session=8f2c1d";

// The Xtream account's channels, in its order.
const QList<Channel> &xtreamChannels();
// Every channel of the M3U playlist: the Xtream ones, then those of the M3U only.
const QList<Channel> &m3uChannels();
const Channel *find(int id);
QString groupTitle(const QString &category);

} // namespace SampleChannels
