#pragma once

// The in-memory side of a box: the live value of every key, where its frame lies in the
// log, and how many frames the log holds. Owned by one Box (or by a read-only walk in
// vantri-boxtool and the fuzz target); single-threaded; it does no I/O and cannot fail.
//
// Values read from the log are kept as UTF-8 in the buffer they were read from and turned
// into QString on first read, so opening a box costs no decoding; the buffer is released
// when no undecoded value needs it any more. A box on disk settles its values after
// opening: large ones are left in the log only (`onDisk`, read back by the box when asked
// for), the others get a buffer of their own.
//
// Obsolete frames are every frame that a compaction would drop: frames superseded by a
// later frame of their key, and removal frames themselves. So obsolete == frames - live.

#include <optional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include "box_store/frame_codec.h"

class BoxContents
{
public:
    struct Entry
    {
        qint64 offset = 0;    // of its frame in the log
        quint32 length = 0;   // of its frame
        bool isNull = false;  // a null value: reads as empty text
        bool pending = false; // text still undecoded in `source`
        QByteArray source;
        qsizetype rawPos = 0;
        qsizetype rawSize = 0;
        QString text;
        bool onDisk = false;    // the text is only in the log, rawSize bytes ...
        qint64 textInFrame = 0; // ... from here in its frame
    };

    // Applies one good frame whose views point into `source`.
    void apply(const boxformat::Frame &frame, const QByteArray &source);

    bool contains(const QString &key) const { return m_text.contains(key); }
    const Entry *find(const QString &key) const; // nullptr when absent
    // Empty when absent or onDisk (the box reads those from its log).
    QString text(const QString &key) const;
    QByteArray bytes(const QString &key) const; // UTF-8

    // Sets or removes a text key; the previous entry, if any, is returned for undo.
    // After the frames of a log were applied from the buffer holding the whole log: values
    // of at least `diskFrom` bytes are marked onDisk, the others copied out, so that the
    // buffer can go.
    void settle(qsizetype diskFrom);

    std::optional<Entry> set(const QString &key, Entry entry);
    std::optional<Entry> take(const QString &key);
    void restore(const QString &key, const std::optional<Entry> &previous);

    qint64 frames() const { return m_frames; }
    void setFrames(qint64 frames) { m_frames = frames; }
    qint64 live() const { return m_text.size() + m_numbers.size(); }
    qint64 obsolete() const { return m_frames - live(); }
    void clear();

    QStringList textKeysInOrder() const;

    // Every live entry, in the order of its frame (number keys as isNumber with number set).
    struct Live
    {
        bool isNumber = false;
        quint32 number = 0;
        QString key;
        Entry *entry = nullptr;
    };
    QList<Live> liveInOrder();

    static QString decode(Entry &entry);

    // Rebuilds the frame of a live entry the way it lies in the log.
    static qint64 encode(QByteArray &out, const Live &live);

private:
    mutable QHash<QString, Entry> m_text;
    QHash<quint32, Entry> m_numbers;
    qint64 m_frames = 0;
};
