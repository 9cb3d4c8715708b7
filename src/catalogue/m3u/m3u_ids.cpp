/*
 * Writes the text forms of catalogue ids and season numbers. An id is the 48 bits kept by kIdMask
 * written as 12 lower-case hex digits, followed by '_' and the occurrence when that is above 1.
 * Season numbers come from a table built once.
 */
#include "catalogue/m3u/m3u_ids.h"

#include <array>

#include "catalogue/m3u_parser.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace m3u {

qsizetype writeIdText(char16_t *out, quint64 id, quint32 occurrence)
{
#if defined(__SSE2__)
    static_assert(kIdHexDigits == 12);
    // The six bytes of the id, most significant first, split into nibbles, each turned into
    // its digit: '0' + n, and 39 more for 'a' to 'f'.
    const quint64 bytes = qToBigEndian(id << 16);
    // After the shift and byte swap, the six id bytes lead in memory, most significant first;
    // unpacking splits each into its high then low nibble, so the first 12 of the 16 lanes are the
    // digits.
    const __m128i word = _mm_cvtsi64_si128(qint64(bytes));
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i nibbles =
        _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(word, 4), low), _mm_and_si128(word, low));
    const __m128i letters =
        _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
    const __m128i text = _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
    const __m128i zero = _mm_setzero_si128();
    // Widening with zero makes UTF-16: the first store writes 8 characters and the 64-bit second
    // store the remaining 4, 12 in all.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(text, zero));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(text, zero));
#else
    static constexpr char16_t digits[] = u"0123456789abcdef";
    for (int i = kIdHexDigits - 1; i >= 0; --i) {
        out[i] = digits[id & 0xF];
        id >>= 4;
    }
#endif
    qsizetype size = kIdHexDigits;
    if (occurrence > 1) {
        out[size++] = u'_';
        char number[10];
        int n = 0;
        // Digits come out lowest first and are written back reversed: id 0xabc with occurrence 12
        // gives "000000000abc_12".
        for (; occurrence > 0; occurrence /= 10)
            number[n++] = char('0' + occurrence % 10);
        while (n > 0)
            out[size++] = char16_t(number[--n]);
    }
    return size;
}

QString idText(quint64 id, quint32 occurrence)
{
    char16_t buffer[kIdMaxChars];
    return QString(reinterpret_cast<const QChar *>(buffer), writeIdText(buffer, id, occurrence));
}

const QString &seasonText(int season)
{
    // The storage is static, so the raw-data strings point at memory that stays. season must be 0
    // to 99, e.g. 7 gives "7" and 12 gives "12".
    static const std::array<QString, 100> texts = [] {
        static char16_t storage[100][3];
        std::array<QString, 100> result;
        for (int i = 0; i < 100; ++i) {
            qsizetype size = 0;
            if (i >= 10)
                storage[i][size++] = char16_t(u'0' + i / 10);
            storage[i][size++] = char16_t(u'0' + i % 10);
            storage[i][size] = u'\0';
            result[size_t(i)] =
                QString::fromRawData(reinterpret_cast<const QChar *>(storage[i]), size);
        }
        return result;
    }();
    return texts[size_t(season)];
}

} // namespace m3u

QString m3uStreamId(QByteArrayView url)
{
    // Occurrence 1 gives the bare 12 digits, the id a first occurrence keeps.
    return m3u::idText(m3u::streamHash(url) & m3u::kIdMask, 1);
}
