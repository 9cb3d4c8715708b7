/*
 * Computes the reflected CRC-32 on an inverted running register, in one of two ways: an 8-way
 * table path that works everywhere, and, on x86-64 GCC or Clang builds, a carry-less
 * multiplication folding path used when the CPU reports pclmul and SSE4.1. crc32Update inverts the
 * incoming sum and lets the folding path take the largest multiple of 16 bytes when at least 64
 * are given. It then finishes the rest with the tables and inverts again, so sums can be chained
 * across buffers.
 */
#include "box_store/crc32.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define BOXCRC_CLMUL 1
#endif

namespace boxcrc {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

// t[0][i] is byte i run through eight one-bit steps of the reflected polynomial. Each t[s] pushes
// t[s-1] through one more zero byte, so t[s][i] is what byte i contributes when s more bytes
// follow it in an 8-byte block.
constexpr Tables makeTables()
{
    Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (c >> 1) ^ kPolynomial : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t i = 0; i < 256; ++i) {
        for (std::size_t s = 1; s < 8; ++s)
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFFu];
    }
    return t;
}

constexpr Tables kTables = makeTables();

// Both paths work on the register (the inverted running sum).
std::uint32_t tableUpdate(std::uint32_t reg, const unsigned char *p, std::size_t n)
{
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes are loaded as one little-endian word, with the register XORed into its low
        // four bytes. Byte k of the word has 7-k bytes after it, so it is looked up in table 7-k.
        // Big-endian builds go straight to the bytewise loop.
        while (n >= 8) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            v ^= reg;
            reg = kTables[7][v & 0xFF] ^ kTables[6][(v >> 8) & 0xFF] ^
                  kTables[5][(v >> 16) & 0xFF] ^ kTables[4][(v >> 24) & 0xFF] ^
                  kTables[3][(v >> 32) & 0xFF] ^ kTables[2][(v >> 40) & 0xFF] ^
                  kTables[1][(v >> 48) & 0xFF] ^ kTables[0][v >> 56];
            p += 8;
            n -= 8;
        }
    }
    while (n-- > 0)
        reg = kTables[0][(reg ^ *p++) & 0xFFu] ^ (reg >> 8);
    return reg;
}

#ifdef BOXCRC_CLMUL
// Folding with carry-less multiplication (the method of Gopal et al., "Fast CRC computation
// for generic polynomials using PCLMULQDQ"), constants for the reflected IEEE polynomial.
#define BOXCRC_TARGET __attribute__((target("pclmul,sse4.1")))

BOXCRC_TARGET inline __m128i load16(const unsigned char *q)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
}

// x * k (both 64-bit halves), added to the next 16 bytes.
BOXCRC_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// Takes n >= 64 and a multiple of 16.
BOXCRC_TARGET std::uint32_t clmulUpdate(std::uint32_t reg, const unsigned char *p, std::size_t n)
{
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124LL);
    const __m128i poly = _mm_set_epi64x(0x1f7011641LL, 0x1db710641LL);
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

    // The incoming register is XORed into the first four bytes, just as the table path XORs it
    // into the first word.
    __m128i x1 = _mm_xor_si128(load16(p), _mm_cvtsi32_si128(int(reg)));
    __m128i x2 = load16(p + 16);
    __m128i x3 = load16(p + 32);
    __m128i x4 = load16(p + 48);
    p += 64;
    n -= 64;
    // Four 16-byte accumulators are each folded forward 64 bytes per step. They are then merged
    // into x1, and any remaining whole 16-byte blocks are folded in one at a time.
    for (; n >= 64; p += 64, n -= 64) {
        x1 = fold(x1, k1k2, load16(p));
        x2 = fold(x2, k1k2, load16(p + 16));
        x3 = fold(x3, k1k2, load16(p + 32));
        x4 = fold(x4, k1k2, load16(p + 48));
    }
    x1 = fold(x1, k3k4, x2);
    x1 = fold(x1, k3k4, x3);
    x1 = fold(x1, k3k4, x4);
    for (; n >= 16; p += 16, n -= 16)
        x1 = fold(x1, k3k4, load16(p));

    // 128 -> 64 bits, then Barrett reduction to 32 bits.
    __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x = _mm_xor_si128(_mm_srli_si128(x, 4),
                      _mm_clmulepi64_si128(_mm_and_si128(x, low32), k5, 0x00));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
    return std::uint32_t(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

bool haveClmul()
{
    // A function-local static, so the CPU check runs once, with thread-safe initialisation.
    static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return have;
}
#endif

} // namespace

std::uint32_t crc32Portable(std::uint32_t crc, const void *data, std::size_t size)
{
    return ~tableUpdate(~crc, static_cast<const unsigned char *>(data), size);
}

std::uint32_t crc32Update(std::uint32_t crc, const void *data, std::size_t size)
{
    auto p = static_cast<const unsigned char *>(data);
    std::uint32_t reg = ~crc;
#ifdef BOXCRC_CLMUL
    if (size >= 64 && haveClmul()) {
        // The mask rounds down to a multiple of 16, e.g. size 100 gives chunk 96 by folding and 4
        // bytes by table. Size 63 goes entirely through the tables.
        const std::size_t chunk = size & ~std::size_t(15);
        reg = clmulUpdate(reg, p, chunk);
        p += chunk;
        size -= chunk;
    }
#endif
    return ~tableUpdate(reg, p, size);
}

std::uint32_t crc32(const void *data, std::size_t size)
{
    // Starting from 0 means the register begins as all ones after the inversion in crc32Update.
    return crc32Update(0, data, size);
}

} // namespace boxcrc
