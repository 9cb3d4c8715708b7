#pragma once

#include <cstdint>
#include <cstring>

#include <QByteArrayView>
#include <QtGlobal>

// Equality of two short byte runs of the same size (member names, category ids), compared
// a word at a time in line: for a few bytes the call to memcmp costs more than the compare,
// and a catalogue makes millions of them.
Q_ALWAYS_INLINE bool sameBytes(const char *a, const char *b, qsizetype size)
{
    for (; size >= 8; a += 8, b += 8, size -= 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return false;
    }
    for (; size > 0; ++a, ++b, --size) {
        if (*a != *b)
            return false;
    }
    return true;
}

// Equality of two short byte runs of any sizes.
Q_ALWAYS_INLINE bool sameBytes(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && sameBytes(a.data(), b.data(), a.size());
}
