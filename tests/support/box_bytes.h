#pragma once

// Bytes of damaged boxes, for the tests of what the program does with one.

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include "box_store/crc32.h"
#include "box_store/frame_codec.h"

// The one text frame of `key` and `text` with its byte at `at` set to `byte` and its checksum
// made good again: a log that opens past the checksum test but cannot be read.
inline QByteArray unreadableLog(const QByteArray &key, const QString &text, qsizetype at, char byte)
{
    QByteArray frame;
    bool lossy = false;
    boxformat::appendTextFrame(frame, key, text, &lossy);
    frame[at] = byte;
    auto *p = reinterpret_cast<uchar *>(frame.data());
    qToLittleEndian<quint32>(boxcrc::crc32(p, std::size_t(frame.size() - 4)), p + frame.size() - 4);
    return frame;
}
