#pragma once

// Contract: GuideBuilder keeps, from one or more XMLTV documents read in order, the
// programmes of a playlist's channels, and hands them over sorted for GuideFile.
//
// Matching, per document: a playlist channel takes the guide channel whose id equals its
// tvg-id; failing that, the first guide channel with a <display-name> equal to its name,
// letter case ignored; failing that, programmes that name its tvg-id directly (guides that
// never declare their channels). The matching is settled at a document's first
// <programme>, so <channel> elements after it are not matched by name (XMLTV puts them
// all first). A channel that got programmes from a document takes none from later ones.
//
// Kept: programmes that end after `keepFrom` (seconds since the epoch), with the channel's
// tvg-shift added to their times, title and description as they came (UTF-8, each cut to
// 65,535 bytes). Memory: 24 bytes per kept programme plus its text.
//
// Not thread-safe; one thread at a time (a worker). The records it was built from need not
// outlive it: it copies what it needs.

#include <deque>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "catalogue/xmltv/xmltv_reader.h"
#include "models/channel/channel_model.h"

struct GuideTarget
{
    QString channelId; // the playlist's channel id, which the stored guide is keyed by
    QString tvgId;
    QString name;
    qint64 shiftSeconds = 0;

    // The playlist's channels as targets, on the thread that owns the records.
    static QList<GuideTarget> fromChannels(const QList<ChannelPtr> &channels);
};

struct KeptProgramme
{
    qint64 start = 0;
    quint32 duration = 0; // seconds
    quint32 text = 0;     // offset of the title in the text pool; the description follows
    quint32 target = 0;
    quint16 titleBytes = 0;
    quint16 descBytes = 0;
};

// What a builder kept, ready to be stored.
struct BuiltGuide
{
    QList<QByteArray> ids;                // of every target, as UTF-8
    std::deque<KeptProgramme> programmes; // by channel id (byte order), then start
    std::vector<QByteArray> text;         // the text pool, in pieces
    quint64 textBytes = 0;
    qsizetype channels = 0; // targets with at least one programme

    // Bytes the kept programmes take here (records and text).
    quint64 memoryBytes() const
    {
        return quint64(programmes.size()) * sizeof(KeptProgramme) + textBytes;
    }
};

class GuideBuilder : public XmltvSink
{
public:
    GuideBuilder(QList<GuideTarget> targets, qint64 keepFrom);

    // Around each document, in the order they are read.
    void beginDocument();
    void endDocument();

    void channel(const XmltvChannel &channel) override;
    void programme(const XmltvProgramme &programme) override;

    // Reads one whole document held in memory, between beginDocument() and endDocument().
    // A damaged document keeps what came before the damage; gives false then, with `error`
    // set, and false too for bytes that are no guide at all.
    bool readDocument(QByteArrayView bytes, QString *error = nullptr);

    qsizetype keptProgrammes() const { return qsizetype(m_guide.programmes.size()); }
    // Sorts and hands over what was kept; the builder is empty afterwards.
    BuiltGuide take();

private:
    void route();
    quint32 keepText(const QString &title, const QString &desc, quint16 *titleBytes,
                     quint16 *descBytes);

    QList<GuideTarget> m_targets;
    qint64 m_keepFrom = 0;
    QHash<QString, QList<quint32>> m_byName; // case-folded name -> targets
    std::vector<bool> m_taken;               // got programmes from an earlier document
    std::vector<bool> m_gotNow;              // got programmes from this document

    // The document being read.
    bool m_routed = false;
    QSet<QString> m_declared;
    QHash<quint32, QString> m_nameMatch; // target -> guide channel id
    QHash<QString, QList<quint32>> m_routes;

    BuiltGuide m_guide;
};
