#pragma once

// A temporary store folder holding one box, with helpers that read and edit the raw bytes
// of its log, for tests that damage, forge or inspect frames.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "box_store/box.h"
#include "box_store/crc32.h"
#include "box_store/frame_codec.h"

class TempBox
{
public:
    explicit TempBox(QString name = QStringLiteral("test"))
        : m_name(std::move(name))
    {}

    QString folder() const { return m_dir.path(); }
    QString name() const { return m_name; }
    QString path(const QString &suffix) const
    {
        return m_dir.filePath(BoxStore::fileStem(m_name) + suffix);
    }
    QString logPath() const { return path(QStringLiteral(".box")); }
    QString copyPath() const { return path(QStringLiteral(".box-compact")); }

    QByteArray bytes() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void setBytes(const QByteArray &bytes) const { writeFile(logPath(), bytes); }
    void appendRaw(const QByteArray &bytes) const { setBytes(this->bytes() + bytes); }
    void truncateTo(qint64 size) const { QVERIFY(QFile::resize(logPath(), size)); }
    void flipByte(qint64 offset, uchar mask = 0x01) const
    {
        QByteArray data = bytes();
        data[offset] = char(uchar(data[offset]) ^ mask);
        setBytes(data);
    }
    void setByte(qint64 offset, uchar value) const
    {
        QByteArray data = bytes();
        data[offset] = char(value);
        setBytes(data);
    }
    // Recomputes the checksum of the frame at `frameOffset` after an edit of its fields.
    void rewriteChecksum(qint64 frameOffset) const
    {
        QByteArray data = bytes();
        auto p = reinterpret_cast<uchar *>(data.data()) + frameOffset;
        const quint32 length = qFromLittleEndian<quint32>(p);
        qToLittleEndian<quint32>(boxcrc::crc32(p, length - 4), p + length - 4);
        setBytes(data);
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // Frames as the store writes them, and the kinds it never writes but must read.
    static QByteArray textFrame(const QByteArray &key, const QByteArray &value)
    {
        return frame(false, 0, key, boxformat::ValueKind::Text, value);
    }
    static QByteArray removalFrame(const QByteArray &key)
    {
        return frame(false, 0, key, boxformat::ValueKind::Removal, {});
    }
    static QByteArray nullFrame(const QByteArray &key)
    {
        return frame(false, 0, key, boxformat::ValueKind::Null, {});
    }
    static QByteArray numberFrame(quint32 number, const QByteArray &value)
    {
        return frame(true, number, {}, boxformat::ValueKind::Text, value);
    }
    static QByteArray numberRemovalFrame(quint32 number)
    {
        return frame(true, number, {}, boxformat::ValueKind::Removal, {});
    }

    // The offsets at which the good frames of `log` end.
    static QList<qint64> frameEnds(const QByteArray &log)
    {
        QList<qint64> ends;
        boxformat::walkFrames(log,
                              [&](const boxformat::Frame &f) { ends.append(f.offset + f.length); });
        return ends;
    }

    // Live text keys with their values, in the order of their frames.
    static QList<QPair<QString, QString>> snapshot(const Box &box)
    {
        QList<QPair<QString, QString>> pairs;
        for (const QString &key : box.keys())
            pairs.append({key, box.get(key)});
        return pairs;
    }

    static QByteArray frame(bool numberKey, quint32 number, const QByteArray &key,
                            boxformat::ValueKind kind, const QByteArray &value)
    {
        boxformat::Frame f;
        f.numberKey = numberKey;
        f.number = number;
        f.textKey = key;
        f.value = kind;
        f.text = value;
        QByteArray out;
        boxformat::appendFrame(out, f);
        return out;
    }

private:
    QTemporaryDir m_dir;
    QString m_name;
};
