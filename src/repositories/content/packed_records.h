#pragma once

// Memory for the records of a catalogue: hundreds of thousands of records of a few texts
// each. Their texts and the records themselves are packed into blocks instead of a heap
// block each, which saves an allocation, a free and the allocator's overhead per text, and
// with them the memory the catalogue touches. Used by one reader (one thread) at a time;
// what it hands out may be kept and dropped on any thread.

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <QByteArrayView>
#include <QString>

#include "shared/utils/fault_in.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace packed {


// Copies ASCII bytes to UTF-16; false (with out partly written) at the first other byte.
inline bool widenAscii(const char *in, qsizetype size, char16_t *out)
{
#if defined(__SSE2__)
    if (size >= 16) {
        const __m128i zero = _mm_setzero_si128();
        const auto widen16 = [&](qsizetype at) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + at));
            if (_mm_movemask_epi8(chunk) != 0)
                return false;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + at), _mm_unpacklo_epi8(chunk, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + at + 8),
                             _mm_unpackhi_epi8(chunk, zero));
            return true;
        };
        for (qsizetype at = 0; at + 16 <= size; at += 16) {
            if (!widen16(at))
                return false;
        }
        // The last, overlapping 16 bytes instead of a byte loop.
        return widen16(size - 16);
    }
#endif
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = uchar(in[i]);
        if (c >= 0x80)
            return false;
        out[i] = c;
    }
    return true;
}

// Decodes plain, valid UTF-8 to UTF-16 and gives the length, or -1 for anything that
// QString::fromUtf8 might treat in a way of its own (bad or overlong sequences, surrogates,
// byte order marks, noncharacters); the caller then decodes with Qt. Titles with accents
// are common, and Qt's decoder would cost a heap block each.
inline qsizetype decodeUtf8(const char *bytes, qsizetype size, char16_t *out)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes);
    const auto continuation = [&](qsizetype at) { return at < size && (in[at] & 0xC0) == 0x80; };
    qsizetype i = 0;
    qsizetype o = 0;
    while (i < size) {
        const unsigned lead = in[i];
        if (lead < 0x80) {
            out[o++] = char16_t(lead);
            ++i;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            if (!continuation(i + 1))
                return -1;
            out[o++] = char16_t(((lead & 0x1F) << 6) | (in[i + 1] & 0x3F));
            i += 2;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            if (!continuation(i + 1) || !continuation(i + 2))
                return -1;
            const unsigned point = ((lead & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F);
            if (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF) || point == 0xFEFF
                || (point >= 0xFDD0 && point <= 0xFDEF) || point >= 0xFFFE)
                return -1;
            out[o++] = char16_t(point);
            i += 3;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3))
                return -1;
            const unsigned point = ((lead & 0x07) << 18) | ((in[i + 1] & 0x3F) << 12)
                                   | ((in[i + 2] & 0x3F) << 6) | (in[i + 3] & 0x3F);
            if (point < 0x10000 || point > 0x10FFFF || (point & 0xFFFE) == 0xFFFE)
                return -1;
            out[o++] = char16_t(0xD800 + ((point - 0x10000) >> 10));
            out[o++] = char16_t(0xDC00 + ((point - 0x10000) & 0x3FF));
            i += 4;
        } else {
            return -1;
        }
    }
    return o;
}

// A catalogue holds about four texts per entry, two million for a big playlist. A QString of
// its own costs each of them a heap block (its header and the allocator's overhead, about 32
// bytes), an allocation and a free. Instead the texts of one reader are written one after
// another into blocks of 64 KB, and each QString holds a reference to its block: QString's
// data pointer may point anywhere inside its block (as after a prepend), each text ends in a
// '\0' like any other, and changing a text detaches it as usual. A text that outlives the
// catalogue keeps its block alive.
class TextBlocks
{
public:
    TextBlocks() = default;
    TextBlocks(const TextBlocks &) = delete;
    TextBlocks &operator=(const TextBlocks &) = delete;
    ~TextBlocks() { close(); }

    // What QString::fromUtf8 gives for bytes.
    QString utf8(QByteArrayView bytes)
    {
        const qsizetype size = bytes.size();
        if (size == 0 || size > kOwnBlock)
            return QString::fromUtf8(bytes);
        // UTF-8 never needs more UTF-16 units than it has bytes.
        char16_t *out = room(size + 1);
        if (widenAscii(bytes.data(), size, out))
            return hand(out, size);
        if (const qsizetype decoded = decodeUtf8(bytes.data(), size, out); decoded >= 0)
            return hand(out, decoded);
        const QString converted = QString::fromUtf8(bytes);
        std::memcpy(out, converted.utf16(), size_t(converted.size()) * sizeof(char16_t));
        return hand(out, converted.size());
    }

    // A text of up to maxChars UTF-16 units that `write` puts at the pointer it is given,
    // returning its length.
    template<typename Write>
    QString write(qsizetype maxChars, Write write)
    {
        char16_t *out = room(maxChars + 1);
        return hand(out, write(out));
    }

    // The decimal digits of a number, as QString::number() gives them.
    QString number(qint64 value)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return utf8(QByteArrayView(digits, end - digits));
    }

private:
    static constexpr qsizetype kBlockChars = 32 * 1024 - 16;
    static constexpr qsizetype kOwnBlock = 2048; // longer texts get a block of their own
    // While a block is being filled, its reference count is not touched for every text handed
    // out (an atomic operation each): it holds this bias instead, and the real count is set
    // when the block is closed.
    static constexpr int kBias = 1 << 24;

    char16_t *room(qsizetype chars)
    {
        if (m_end - m_next < chars)
            open();
        return m_next;
    }

    QString hand(char16_t *begin, qsizetype size)
    {
        begin[size] = u'\0';
        m_next = begin + size + 1;
        ++m_handed;
        return QString(QStringPrivate(m_block, begin, size));
    }

    void open()
    {
        close();
        auto [block, data] = QTypedArrayData<char16_t>::allocate(kBlockChars);
        Q_CHECK_PTR(block);
        block->ref_.storeRelaxed(kBias);
        faultIn(data, kBlockChars * sizeof(char16_t));
        m_block = block;
        m_next = data;
        m_end = data + kBlockChars;
        m_handed = 0;
    }

    // The block's count becomes one per text handed out (minus those already dropped), plus
    // ours, which goes at once.
    void close()
    {
        if (!m_block)
            return;
        m_block->ref_.fetchAndAddOrdered(m_handed + 1 - kBias);
        if (!m_block->deref())
            QTypedArrayData<char16_t>::deallocate(m_block);
        m_block = nullptr;
        m_next = m_end = nullptr;
    }

    QTypedArrayData<char16_t> *m_block = nullptr;
    char16_t *m_next = nullptr;
    char16_t *m_end = nullptr;
    int m_handed = 0;
};

// The records of one reader, packed into blocks of 64 KB: a pointer bump each instead of a
// malloc and, later, a free for each of half a million records. A block goes when its last
// record goes; one record that outlives the catalogue keeps its block.
class RecordBlocks;

struct RecordBlock
{
    std::atomic<int> live;
    RecordBlocks *filler; // used only while the block is being filled
};

class RecordBlocks
{
public:
    RecordBlocks() = default;
    RecordBlocks(const RecordBlocks &) = delete;
    RecordBlocks &operator=(const RecordBlocks &) = delete;
    ~RecordBlocks() { close(); }

    // A new record in a block.
    template<typename T>
    std::shared_ptr<T> make();

    // The block that has room for a record of up to `bytes` (its shared_ptr count included).
    RecordBlock *blockFor(size_t bytes)
    {
        if (size_t(m_end - m_next) < bytes)
            open();
        return m_block;
    }

    void *take(size_t bytes)
    {
        bytes = (bytes + 7) & ~size_t(7);
        Q_ASSERT(size_t(m_end - m_next) >= bytes);
        void *record = m_next;
        m_next += bytes;
        ++m_handed;
        return record;
    }

    static void release(RecordBlock *block)
    {
        if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            block->~RecordBlock();
            std::free(block);
        }
    }

private:
    static constexpr size_t kBlockBytes = 64 * 1024 - 64;
    // The block's count holds this bias while it is filled, as in TextBlocks.
    static constexpr int kBias = 1 << 24;

    void open()
    {
        close();
        void *memory = std::malloc(kBlockBytes);
        if (!memory)
            throw std::bad_alloc();
        faultIn(memory, kBlockBytes);
        m_block = new (memory) RecordBlock{kBias, this};
        m_next = static_cast<char *>(memory) + ((sizeof(RecordBlock) + 15) & ~size_t(15));
        m_end = static_cast<char *>(memory) + kBlockBytes;
        m_handed = 0;
    }

    void close()
    {
        if (!m_block)
            return;
        m_block->live.fetch_add(m_handed + 1 - kBias, std::memory_order_acq_rel);
        release(m_block);
        m_block = nullptr;
        m_next = m_end = nullptr;
    }

    RecordBlock *m_block = nullptr;
    char *m_next = nullptr;
    char *m_end = nullptr;
    int m_handed = 0;
};

// For std::allocate_shared: the record and its shared_ptr count go into the block that
// blockFor() gave; the allocator kept with them knows where to give them back.
template<typename T>
class RecordAllocator
{
public:
    using value_type = T;

    explicit RecordAllocator(RecordBlock *block)
        : m_block(block)
    {}
    template<typename U>
    RecordAllocator(const RecordAllocator<U> &other)
        : m_block(other.block())
    {}

    T *allocate(size_t n) { return static_cast<T *>(m_block->filler->take(n * sizeof(T))); }
    void deallocate(T *, size_t) { RecordBlocks::release(m_block); }
    RecordBlock *block() const { return m_block; }
    friend bool operator==(const RecordAllocator &a, const RecordAllocator &b)
    {
        return a.m_block == b.m_block;
    }

private:
    RecordBlock *m_block;
};

template<typename T>
std::shared_ptr<T> RecordBlocks::make()
{
    // Room for the record and for the count that shared_ptr keeps beside it.
    RecordBlock *block = blockFor(sizeof(T) + 64);
    return std::allocate_shared<T>(RecordAllocator<T>(block));
}

} // namespace packed
