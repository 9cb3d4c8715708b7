#pragma once

// Byte helpers of the M3U reader: trimming, prefixes and the scanners that find a line end,
// the end of a field of an "#EXTINF" line and a closing quote. The reader runs them several
// times per entry over texts of up to 100 MB, so they are inline (most of them forced: with
// literal prefixes a comparison becomes a load and a compare instead of a call) and take 16
// or 32 bytes a step with SSE2 where the machine has it.

#include <bit>
#include <cstring>
#include <string_view>

#include <QByteArrayView>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace m3u {

Q_ALWAYS_INLINE bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

Q_ALWAYS_INLINE QByteArrayView trimmed(QByteArrayView bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
    return bytes.sliced(begin, end - begin);
}

Q_ALWAYS_INLINE bool startsWith(QByteArrayView bytes, std::string_view prefix)
{
    return size_t(bytes.size()) >= prefix.size() &&
           std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// The first '\r' or '\n' at or after p, or end: one pass finds both line ends, so CRLF,
// LF and lone CR files cost the same as a memchr for '\n'. Lines run to a few hundred
// bytes, so the loop takes 32 bytes a step.
inline const char *findLineEnd(const char *p, const char *end)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const auto ends = [&](const char *at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        return unsigned(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
    };
    while (end - p >= 32) {
        if (const unsigned mask = ends(p) | ends(p + 16) << 16; mask != 0)
            return p + std::countr_zero(mask);
        p += 32;
    }
    if (end - p >= 16) {
        if (const unsigned mask = ends(p); mask != 0)
            return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

// The end of a duration or an unquoted value at or after p: a blank or a ',' (with
// kKey also a '=', the end of an attribute's name), or end.
template<bool kKey>
Q_ALWAYS_INLINE const char *findFieldEnd(const char *p, const char *end)
{
    const auto isEnd = [](char c) { return isBlank(c) || c == ',' || (kKey && c == '='); };
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                                 _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))),
                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')));
        if constexpr (kKey)
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('=')));
        if (const auto mask = unsigned(_mm_movemask_epi8(hits)); mask != 0)
            return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    while (p < end && !isEnd(*p))
        ++p;
    return p;
}

// The closing quote at or after p, or end. Values are short: inline rather than memchr.
Q_ALWAYS_INLINE const char *findQuote(const char *p, const char *end)
{
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        if (const auto mask =
                unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'))));
            mask != 0)
            return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    while (p < end && *p != '"')
        ++p;
    return p;
}

} // namespace m3u
