#pragma once

// Reading one share of an M3U playlist into records. The text is cut at "#EXTINF" lines
// (nextEntryStart) into shares, one per thread, and each share is read on its own into
// finished records, with ids that assume every address is new. What depends on the entries
// of earlier shares (repeated addresses, categories in order of first appearance, runs of
// series) is settled afterwards in file order by the Assembler, from the small per-entry
// notes a Share keeps beside its records.
//
// Records are filled field by field rather than through a record map and fromJson: every
// value is a text or a flag the reader made itself, so no conversion can fail, and the map
// would double the cost of a 500k-entry playlist. The fields and defaults are those that
// fromJson gives the same map (tst_m3u_parser checks that they agree).

#include <memory>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "catalogue/m3u/m3u_extras.h"
#include "catalogue/m3u_parser.h"
#include "catalogue/packed_records.h"

namespace m3u {

enum class Kind : quint8 {
    Movie,
    Episod,
    Channel
};

enum class Skip : quint8 {
    NoAddress,
    NotHttp
};

// The category texts of one group, converted once per distinct group of a share.
struct GroupTexts
{
    QString full;      // the category of movies
    QString shortText; // of series and channels: up to the first comma, without quotes
    bool listed[3] = {};
};

// An entry that became a record, for the count of repeated addresses.
struct IdNote
{
    quint64 hashAndKind; // the address hash the id shows, the kind above bit 48
    void *record;        // ContentModel, EpisodModel or ChannelModel by kind
};

struct EpisodNote
{
    EpisodPtr episod;
    QByteArrayView seriesName; // the name before the season marker
    const GroupTexts *group;
    int season;
};

// What one thread read of its share of the text.
struct Share
{
    qsizetype entries = 0; // "#EXTINF" lines
    qsizetype withHeaders = 0;
    std::vector<std::pair<qsizetype, Skip>> skipped;
    std::vector<IdNote> ids;
    QList<ContentPtr> movies;
    QList<ChannelPtr> channels;
    std::vector<EpisodNote> episods;
    std::vector<const GroupTexts *> firstUse[3]; // groups in order of first use, by kind
    std::vector<std::unique_ptr<GroupTexts>> groups;
};

// Where the share after `from` starts: the start of the next line that begins (after blanks)
// with "#EXTINF", or the end. A cut there splits no entry, whatever the line ends are.
qsizetype nextEntryStart(QByteArrayView text, qsizetype from);

bool marked(const QSet<QString> &marks, const QString &id);
const QString &unknownTitle();
// The personal marks of a record, looked up under its id.
void markMovie(ContentModel &movie, const M3uMarks &marks);
void markChannel(ChannelModel &channel, const M3uMarks &marks);
void markEpisod(EpisodModel &episod, const M3uMarks &marks);

class ShareReader
{
public:
    // `whole` is the playlist's text, which holds every share that is read.
    // `defaults` are the extras of the playlist's "#EXTM3U" line (null when it has none).
    ShareReader(const M3uMarks &marks, Share &share, const QByteArray &whole,
                const StreamExtrasPtr &defaults);

    // Reads text, which starts at an "#EXTINF" line or holds none.
    void read(QByteArrayView text);

private:
    void entry(QByteArrayView extInfLine, QByteArrayView extGrp, QByteArrayView url);
    const GroupTexts &groupTexts(QByteArrayView bytes, Kind kind);
    const QString &seriesId(QByteArrayView name);

    const M3uMarks &m_marks;
    Share &m_share;
    packed::RecordBlocks m_records;
    packed::TextBlocks m_texts;
    // Addresses stay in the playlist's text, which the records then keep.
    packed::SharedSlices m_addresses;
    ExtrasBuilder m_extras;
    std::vector<QByteArrayView> m_directives; // of the entry being read
    QHash<QByteArray, GroupTexts *> m_groups;
    QByteArrayView m_lastGroupBytes;
    GroupTexts *m_lastGroup = nullptr;
    QByteArrayView m_lastSeriesName;
    QString m_lastSeriesId;
};

} // namespace m3u
