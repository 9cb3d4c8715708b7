/*
 * Holds the sample provider's fixed live channel table and lookups over it. xtreamChannels() is
 * the Xtream account's list, and m3uChannels() appends the playlist-only channels to it. find()
 * and groupTitle() answer from those lists, and every list is built on first call and kept for the
 * run.
 */
#include "live_channels.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace SampleChannels {

// Fields in order: id, name, category, xtreamArchive, guideId, tvgId, archive, guarded, drops;
// members left out keep the defaults from the header.
const QList<Channel> &xtreamChannels()
{
    // Four of the six announce an Xtream archive and show one M3U catch-up kind each; 106 leaves
    // out tvg-id, so the guide lists it by lowercased name.
    static const QList<Channel> list{
        {101, u"Sample News"_s, u"1"_s, true, u"news.sample"_s, true, Archive::Default},
        {102, u"Sample Weather"_s, u"1"_s, true, u"weather.sample"_s, true, Archive::Append},
        {103, u"Sample Sport"_s, u"2"_s, true, u"sport.sample"_s, true, Archive::Shift},
        {104, u"Sample Racing"_s, u"2"_s, false, u"racing.sample"_s, true, Archive::Xc},
        {105, u"Sample Kids"_s, u"3"_s, false, u"kids.sample"_s},
        {106, u"Sample Cartoons"_s, u"3"_s, false, u"cartoons.sample"_s, false},
    };
    return list;
}

const QList<Channel> &m3uChannels()
{
    // Built once from the Xtream list, so the first six entries and their order are the same in
    // both lists.
    static const QList<Channel> list =
        xtreamChannels() + QList<Channel>{
                               {107, u"Sample Premium"_s, u"4"_s, false, u"premium.sample"_s, true,
                                Archive::None, true},
                               {kCookieChannel, u"Sample Music"_s, u"4"_s, false, u"music.sample"_s,
                                true, Archive::None, true},
                               {109, u"Sample Relay"_s, u"1"_s, false, u"relay.sample"_s, true,
                                Archive::None, false, true},
                           };
    // A reference into a static list, so the pointers that find() returns stay valid for the whole
    // run.
    return list;
}

// Looks through the M3U list, so it finds the playlist-only channels too; an unknown id gives
// null.
const Channel *find(int id)
{
    for (const Channel &channel : m3uChannels()) {
        if (channel.id == id)
            return &channel;
    }
    return nullptr;
}

QString groupTitle(const QString &category)
{
    // An id with no entry gives an empty group-title.
    static const QHash<QString, QString> groups{
        {u"1"_s, u"News"_s}, {u"2"_s, u"Sport"_s}, {u"3"_s, u"Kids"_s}, {u"4"_s, u"Premium"_s}};
    return groups.value(category);
}

} // namespace SampleChannels
