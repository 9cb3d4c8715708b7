#pragma once

// The known write sequence of the crash test, shared by the writer it kills and the test
// that checks what survived. Operation i depends on i alone. It mixes small values, a few
// hot keys overwritten all the time (so compaction runs often), removals, unicode text,
// batches written with one putAll, and some values of tens of kilobytes.

#include <QString>

using namespace Qt::StringLiterals;

struct CrashOp
{
    QString key;
    bool removal = false;
    QString value;
};

inline constexpr qint64 kCrashBatchEvery = 16;
inline constexpr qint64 kCrashBatchSize = 3;

inline CrashOp crashOp(qint64 i)
{
    if (i % kCrashBatchEvery < kCrashBatchSize)
        return {u"batch%1"_s.arg(i % kCrashBatchEvery), false, u"b%1"_s.arg(i)};
    if (i % 9 == 4)
        return {u"k%1"_s.arg((i / 9) % 40), true, QString()};
    if (i % 97 == 50) {
        const QString unit = u"[big %1 ✓ é]"_s.arg(i);
        return {u"big%1"_s.arg((i / 97) % 3), false, unit.repeated(2000 + int(i % 7) * 500)};
    }
    const QString key = i % 3 == 0 ? u"k%1"_s.arg((i * 7) % 40) : u"hot%1"_s.arg(i % 5);
    return {key, false, u"v%1-é✓-"_s.arg(i) + QString(int(i % 50), u'x')};
}

// Whether operation i starts a batch that the writer sends with one putAll.
inline bool crashBatchStarts(qint64 i)
{
    return i % kCrashBatchEvery == 0;
}
