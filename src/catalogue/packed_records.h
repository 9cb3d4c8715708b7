#pragma once

// Memory for the records of a catalogue: hundreds of thousands of records of a few texts
// each. Their texts and the records themselves are packed into blocks instead of a heap
// block each, which saves an allocation, a free and the allocator's overhead per text, and
// with them the memory the catalogue touches. Used by one reader (one thread) at a time;
// what it hands out may be kept and dropped on any thread.

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "catalogue/qt_array_ref.h"
#include "shared/utils/fault_in.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace packed {

// While a reader still hands out from a block (or shares a text), the block's reference
// count is not touched for every text or record handed out (an atomic operation each): it
// holds this bias instead, and the real count is set when the reader is done with it.
inline constexpr int kBias = 1 << 24;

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
            const unsigned point =
                ((lead & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F);
            if (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF) || point == 0xFEFF ||
                (point >= 0xFDD0 && point <= 0xFDEF) || point >= 0xFFFE)
                return -1;
            out[o++] = char16_t(point);
            i += 3;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3))
                return -1;
            const unsigned point = ((lead & 0x07) << 18) | ((in[i + 1] & 0x3F) << 12) |
                                   ((in[i + 2] & 0x3F) << 6) | (in[i + 3] & 0x3F);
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
// another into blocks of 64 KB, and each text holds a reference to its block: the data
// pointer of a QString or QByteArray may point anywhere inside its block (as after a
// prepend), each text ends in a '\0' like any other, and changing a text detaches it as
// usual. A text that outlives the catalogue keeps its block alive.
template<typename Char>
class Blocks
{
public:
    using Text = std::conditional_t<std::is_same_v<Char, char>, QByteArray, QString>;

    Blocks() = default;
    Blocks(const Blocks &) = delete;
    Blocks &operator=(const Blocks &) = delete;
    ~Blocks() { close(); }

    // A text of up to maxChars units that `write` puts at the pointer it is given,
    // returning its length.
    template<typename Write>
    Text write(qsizetype maxChars, Write write)
    {
        Char *out = room(maxChars + 1);
        return hand(out, write(out));
    }

protected:
    static constexpr qsizetype kBlockChars = 64 * 1024 / sizeof(Char) - 16;
    static constexpr qsizetype kOwnBlock = 2048; // longer texts get a block of their own

    Char *room(qsizetype chars)
    {
        if (m_end - m_next < chars)
            open();
        return m_next;
    }

    Text hand(Char *begin, qsizetype size)
    {
        begin[size] = Char(0);
        m_next = begin + size + 1;
        ++m_handed;
        return qtarray::textIn(m_block, begin, size);
    }

private:
    void open()
    {
        close();
        auto [block, data] = QTypedArrayData<Char>::allocate(kBlockChars);
        Q_CHECK_PTR(block);
        qtarray::setReferences(block, kBias);
        faultIn(data, kBlockChars * sizeof(Char));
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
        qtarray::addReferences(m_block, m_handed + 1 - kBias);
        qtarray::dropReference(m_block);
        m_block = nullptr;
        m_next = m_end = nullptr;
    }

    QTypedArrayData<Char> *m_block = nullptr;
    Char *m_next = nullptr;
    Char *m_end = nullptr;
    int m_handed = 0;
};

// Texts as UTF-16, for what screens show and search.
class TextBlocks : public Blocks<char16_t>
{
public:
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

    // The decimal digits of a number, as QString::number() gives them.
    QString number(qint64 value)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return utf8(QByteArrayView(digits, end - digits));
    }
};

// Texts kept as the UTF-8 bytes they came as: addresses, which are mostly ASCII and would
// take twice the room as UTF-16.
class ByteBlocks : public Blocks<char>
{
public:
    QByteArray copy(QByteArrayView bytes)
    {
        const qsizetype size = bytes.size();
        if (size == 0 || size > kOwnBlock)
            return bytes.toByteArray();
        char *out = room(size + 1);
        std::memcpy(out, bytes.data(), size_t(size));
        return hand(out, size);
    }
};

// Slices of one large text as QByteArrays that share its memory instead of copying it: an
// M3U playlist's addresses stay where they are in the playlist's text, which then lives as
// long as one of them does. Such a slice does not end in '\0' (use its size, as with
// QByteArray::fromRawData()). A text without memory of its own (raw data) is copied.
class SharedSlices
{
public:
    explicit SharedSlices(const QByteArray &whole)
        : m_whole(qtarray::blockOf(whole))
        , m_begin(whole.constData())
        , m_end(whole.constData() + whole.size())
    {
        if (m_whole)
            qtarray::addReferences(m_whole, kBias);
    }
    SharedSlices(const SharedSlices &) = delete;
    SharedSlices &operator=(const SharedSlices &) = delete;
    ~SharedSlices() { settle(); }

    // `slice` must lie inside the whole text, unless it is empty.
    QByteArray slice(QByteArrayView slice)
    {
        if (slice.isEmpty())
            return QByteArray();
        Q_ASSERT(slice.data() >= m_begin && slice.data() + slice.size() <= m_end);
        if (!m_whole)
            return m_copies.copy(slice);
        if (m_handed == kBias - 1) {
            settle();
            qtarray::addReferences(m_whole, kBias);
        }
        ++m_handed;
        return qtarray::textIn(m_whole, const_cast<char *>(slice.data()), slice.size());
    }

private:
    void settle()
    {
        if (!m_whole)
            return;
        // The whole text is still held by its owner, so the count cannot reach zero here.
        qtarray::addReferences(m_whole, m_handed - kBias);
        m_handed = 0;
    }

    QTypedArrayData<char> *m_whole;
    const char *m_begin;
    const char *m_end;
    int m_handed = 0;
    ByteBlocks m_copies;
};

// The records of one reader, packed into blocks of 64 KB: a pointer bump each instead of a
// malloc and, later, a free for each of half a million records.
//
// Blocks are cut from slabs of 2 MB, aligned to their size, so that a record finds its block
// from its own address: the allocator stored beside each record's shared_ptr count is then
// empty instead of a pointer. After a reader's first slab (a small catalogue touches only
// the blocks it uses), slabs ask for huge pages: one page fault per 2 MB instead of 512.
// A slab goes when the last record of its last block goes, so the few records that outlive
// their catalogue (the channel playing, say) keep 2 MB each.
struct RecordBlock
{
    std::atomic<int> live; // records, plus a bias while the block is filled
    std::atomic<int> slab; // in a slab's first block: its live blocks, plus a bias while cut
};

class RecordBlocks
{
public:
    RecordBlocks() = default;
    RecordBlocks(const RecordBlocks &) = delete;
    RecordBlocks &operator=(const RecordBlocks &) = delete;
    ~RecordBlocks()
    {
        closeBlock();
        closeSlab();
    }

    // A new record in a block.
    template<typename T>
    std::shared_ptr<T> make();

    void *take(size_t bytes)
    {
        bytes = (bytes + 7) & ~size_t(7);
        Q_ASSERT(size_t(m_end - m_next) >= bytes);
        void *record = m_next;
        m_next += bytes;
        ++m_handed;
        return record;
    }

    // The block a record handed out by take() lies in.
    static RecordBlock *blockOf(const void *record)
    {
        return reinterpret_cast<RecordBlock *>(reinterpret_cast<uintptr_t>(record) &
                                               ~(kBlockBytes - 1));
    }

    static void release(RecordBlock *block)
    {
        if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1)
            releaseSlab(reinterpret_cast<RecordBlock *>(reinterpret_cast<uintptr_t>(block) &
                                                        ~(kSlabBytes - 1)));
    }

    // The reader that make() is filling on this thread, for the allocator.
    static inline thread_local RecordBlocks *filling = nullptr;

private:
    static constexpr uintptr_t kBlockBytes = 64 * 1024;
    static constexpr uintptr_t kSlabBytes = 2 * 1024 * 1024;
    static constexpr size_t kHeader = (sizeof(RecordBlock) + 15) & ~size_t(15);

    // Room for `bytes` in the current block.
    void reserve(size_t bytes)
    {
        if (size_t(m_end - m_next) < bytes)
            openBlock();
    }

    void openBlock()
    {
        closeBlock();
        if (m_slabNext == m_slabEnd)
            openSlab();
        char *memory = m_slabNext;
        m_slabNext += kBlockBytes;
        faultIn(memory, kBlockBytes);
        m_block = reinterpret_cast<RecordBlock *>(memory);
        m_block->live.store(kBias, std::memory_order_relaxed);
        ++m_blocksCut;
        m_next = memory + kHeader;
        m_end = memory + kBlockBytes;
        m_handed = 0;
    }

    void openSlab()
    {
        closeSlab();
        void *memory = std::aligned_alloc(kSlabBytes, kSlabBytes);
        if (!memory)
            throw std::bad_alloc();
        if (m_slabsCut++ > 0)
            adviseHugePages(memory, kSlabBytes);
        m_slab = static_cast<RecordBlock *>(memory);
        // The first block's header is written by openBlock(); its slab count starts here.
        new (m_slab) RecordBlock{{0}, {kBias}};
        m_slabNext = static_cast<char *>(memory);
        m_slabEnd = m_slabNext + kSlabBytes;
        m_blocksCut = 0;
    }

    void closeBlock()
    {
        if (!m_block)
            return;
        m_block->live.fetch_add(m_handed + 1 - kBias, std::memory_order_acq_rel);
        release(m_block);
        m_block = nullptr;
        m_next = m_end = nullptr;
    }

    void closeSlab()
    {
        if (!m_slab)
            return;
        // A huge page may have brought in the blocks never cut.
        releasePages(m_slabNext, size_t(m_slabEnd - m_slabNext));
        m_slab->slab.fetch_add(m_blocksCut + 1 - kBias, std::memory_order_acq_rel);
        releaseSlab(m_slab);
        m_slab = nullptr;
        m_slabNext = m_slabEnd = nullptr;
    }

    static void releaseSlab(RecordBlock *slab)
    {
        if (slab->slab.fetch_sub(1, std::memory_order_acq_rel) == 1)
            std::free(slab);
    }

    RecordBlock *m_block = nullptr;
    char *m_next = nullptr;
    char *m_end = nullptr;
    int m_handed = 0;
    RecordBlock *m_slab = nullptr;
    char *m_slabNext = nullptr;
    char *m_slabEnd = nullptr;
    int m_blocksCut = 0;
    int m_slabsCut = 0;
};

// For std::allocate_shared: the record and its shared_ptr count go into the block of the
// reader that make() fills; they find their block again by their address. Empty, so that
// shared_ptr keeps no copy of it beside the record.
template<typename T>
class RecordAllocator
{
public:
    using value_type = T;

    RecordAllocator() = default;
    template<typename U>
    RecordAllocator(const RecordAllocator<U> &)
    {}

    T *allocate(size_t n) { return static_cast<T *>(RecordBlocks::filling->take(n * sizeof(T))); }
    void deallocate(T *record, size_t) { RecordBlocks::release(RecordBlocks::blockOf(record)); }
    friend bool operator==(const RecordAllocator &, const RecordAllocator &) { return true; }
};

template<typename T>
std::shared_ptr<T> RecordBlocks::make()
{
    // Room for the record and for the count that shared_ptr keeps beside it.
    static_assert(sizeof(T) + 64 < kBlockBytes - kHeader);
    reserve(sizeof(T) + 64);
    filling = this;
    return std::allocate_shared<T>(RecordAllocator<T>());
}

} // namespace packed
