#pragma once

// Contract: the stored guide of one M3U playlist, a file of its own beside the playlist's
// data box (layout in GUIDE_FORMAT.md). The data box keeps every value in memory; a guide
// holds up to millions of programmes, so it lives here and is read by mapping the file.
//
// writeGuideFile() replaces the file atomically (a temporary file renamed over it): a
// reader sees the old guide or the new one, never a mix. GuideFile::open() checks the
// whole file (checksums, every size and offset) before handing it out; a file that is
// missing, cut or damaged in any byte opens as nothing and is never read past its end.
// After that, lookups take no further checks and may run on any thread.
//
// Opening reads the whole file once for its checksum: do it on a worker for large guides.

#include <memory>
#include <optional>

#include <QByteArrayView>
#include <QFile>
#include <QString>

#include "catalogue/xmltv/guide_builder.h"

namespace guideformat {

inline constexpr char kMagic[8] = {'V', 'T', 'G', 'U', 'I', 'D', 'E', '\n'};
inline constexpr quint32 kVersion = 1;
inline constexpr qint64 kHeaderBytes = 64;
inline constexpr qint64 kChannelBytes = 16;
inline constexpr qint64 kProgrammeBytes = 20;
// Start times beyond this many seconds from the epoch (some 34,000 years) are not times.
inline constexpr qint64 kMaxAbsTime = qint64(1) << 40;

// The file of a data box's guide, in the box store's folder.
QString guidePath(const QString &folder, const QString &boxName);

} // namespace guideformat

// The checksum of a playlist's guide addresses, kept in the file so that a playlist whose
// addresses changed does not use the guide of the old ones.
quint32 guideSourcesKey(const QList<QByteArray> &urls);

// Writes `guide` (emptied on the way) to `path`. False on any failure, with `error` set;
// the file then stays as it was.
bool writeGuideFile(const QString &path, BuiltGuide &guide, qint64 builtAt, quint32 sources,
                    QString *error = nullptr);

class GuideFile
{
public:
    struct Programme
    {
        qint64 start = 0;
        qint64 stop = 0;
        QByteArrayView title; // UTF-8, into the mapped file
        QByteArrayView desc;
    };
    struct Range
    {
        quint32 first = 0;
        quint32 count = 0;
    };

    // Nothing when the file is absent, cut or damaged (`why` says which).
    static std::shared_ptr<const GuideFile> open(const QString &path, QString *why = nullptr);
    // Checks a whole guide file's bytes as open() does.
    static bool verify(QByteArrayView bytes, QString *why = nullptr);

    qint64 builtAt() const { return m_builtAt; }
    quint32 sources() const { return m_sources; }
    quint32 channelCount() const { return m_channels; }
    quint32 programmeCount() const { return m_programmes; }
    qint64 fileBytes() const { return m_bytes.size(); }

    // The programmes of a playlist channel, sorted by start; empty when it has none.
    Range find(QByteArrayView channelId) const;
    Programme programme(quint32 index) const;
    QByteArrayView channelId(quint32 index) const;
    Range channelRange(quint32 index) const;

    GuideFile(const GuideFile &) = delete;
    GuideFile &operator=(const GuideFile &) = delete;
    ~GuideFile();

private:
    GuideFile() = default;

    QFile m_file;
    QByteArrayView m_bytes;
    qint64 m_builtAt = 0;
    quint32 m_sources = 0;
    quint32 m_channels = 0;
    quint32 m_programmes = 0;
    qint64 m_poolAt = 0;
};

using GuideFilePtr = std::shared_ptr<const GuideFile>;
