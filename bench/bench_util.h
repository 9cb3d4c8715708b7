#pragma once

// Small pieces the benchmarks share.

#include <QByteArray>
#include <QFile>
#include <QString>

inline double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// VmRSS of this process in KiB, -1 when it cannot be read.
inline qint64 residentKiB(const char *field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
