#pragma once

// The ids of M3U entries. An id is twelve hex digits of a fixed hash of the entry's stream
// address (streamHash), so that favourites and resume points survive an edited playlist; a
// repeated address gets "_2", "_3", ... in file order, counted by IdCounts. Ids are stored in
// the personal lists: changing the hash or the id text moves every mark.

#include <bit>
#include <cstring>
#include <vector>

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QtEndian>

namespace m3u {

inline constexpr quint64 kPrime1 = 0x9E3779B185EBCA87ULL;
inline constexpr quint64 kPrime2 = 0xC2B2AE3D27D4EB4FULL;

inline constexpr int kIdHexDigits = 12;
inline constexpr quint64 kIdMask = (quint64(1) << (4 * kIdHexDigits)) - 1;
inline constexpr qsizetype kIdMaxChars = kIdHexDigits + 11; // "_" and up to ten digits

inline quint64 rotl(quint64 x, int r)
{
    return (x << r) | (x >> (64 - r));
}

// A fixed word-at-a-time hash (little-endian words, so it gives the same value on every
// machine). Inline: the reader hashes every address it keeps.
inline quint64 streamHash(QByteArrayView bytes)
{
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    quint64 h = kPrime2 ^ quint64(left);
    while (left >= 8) {
        const quint64 word = qFromLittleEndian<quint64>(p);
        h = rotl(h ^ (word * kPrime1), 31) * kPrime2;
        p += 8;
        left -= 8;
    }
    if (left > 0) {
        uchar tail[8] = {};
        std::memcpy(tail, p, size_t(left));
        h = rotl(h ^ (qFromLittleEndian<quint64>(tail) * kPrime1), 31) * kPrime2;
    }
    // splitmix64's finaliser spreads every input bit over the low bits the id keeps.
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBULL;
    h ^= h >> 31;
    return h;
}

// Writes the id text of a hash (masked with kIdMask) and its occurrence to out (room for
// kIdMaxChars) and gives its length.
qsizetype writeIdText(char16_t *out, quint64 id, quint32 occurrence);

QString idText(quint64 id, quint32 occurrence);

// "0" to "99", the season numbers, as texts without a heap block.
const QString &seasonText(int season);

// Counts how often each id was handed out. The table is made for the number of entries at
// once, and the slot of an entry a few places ahead is fetched into the cache while the
// current one is counted: half a million lookups in a table of several MB would otherwise
// each wait for memory. A slot holds the id and, above it, its count; counts past what fits
// there (an address repeated 65535 times) go on in a side table.
class IdCounts
{
public:
    explicit IdCounts(size_t entries)
    {
        size_t size = 1024;
        while (size < entries * 2)
            size *= 2;
        m_shift = 64 - std::countr_zero(size);
        m_slots.assign(size, 0);
    }

    void prefetch(quint64 id) const { __builtin_prefetch(&m_slots[home(id)]); }

    // How often the id has been handed out, this time included.
    quint32 take(quint64 id)
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = home(id);; i = (i + 1) & mask) {
            const quint64 slot = m_slots[i];
            if (slot == 0) {
                m_slots[i] = kOne | id;
                return 1;
            }
            if ((slot & kIdMask) == id) {
                const auto count = quint32(slot >> kCountShift);
                if (count < kFullCount) {
                    m_slots[i] = slot + kOne;
                    return count + 1;
                }
                quint32 &more = m_more[id];
                if (more == 0)
                    more = kFullCount;
                return ++more;
            }
        }
    }

private:
    static constexpr int kCountShift = 4 * kIdHexDigits;
    static constexpr quint64 kOne = quint64(1) << kCountShift;
    static constexpr quint32 kFullCount = 0xFFFF;

    size_t home(quint64 id) const { return size_t((id * kPrime1) >> m_shift); }

    std::vector<quint64> m_slots; // 0 for a free slot
    QHash<quint64, quint32> m_more;
    int m_shift = 0;
};

} // namespace m3u
