#include "models/search/title_search.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The first place of `needle` in [begin, end), or nullptr. Sixteen places at a time are
// tested on the needle's first and last bytes, and only where both agree is the rest
// compared: several times as fast as memmem over a catalogue's titles.
const char *findBytes(const char *begin, const char *end, QByteArrayView needle)
{
    const auto size = size_t(needle.size());
    if (size == 1)
        return static_cast<const char *>(std::memchr(begin, needle[0], size_t(end - begin)));
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[qsizetype(size) - 1]);
    // Both loads stay inside the range.
    for (; size_t(end - begin) >= size - 1 + 16; begin += 16) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i *>(begin));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i *>(begin + size - 1));
        auto mask = unsigned(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, last))));
        for (; mask != 0; mask &= mask - 1) {
            const char *candidate = begin + std::countr_zero(mask);
            if (std::memcmp(candidate + 1, needle.data() + 1, size - 2) == 0)
                return candidate;
        }
    }
#endif
    return static_cast<const char *>(memmem(begin, size_t(end - begin), needle.data(), size));
}

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Valid UTF-16 as UTF-8, written straight into the buffer (toUtf8() would allocate a copy
// of every such title).
void appendUtf8(QByteArray &out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + 3 * text.size()); // the most UTF-8 that one UTF-16 unit needs
    auto *dst = reinterpret_cast<uchar *>(out.data() + start);
    const char16_t *src = text.utf16();
    const char16_t *const end = src + text.size();
    while (src < end) {
        char32_t u = *src++;
        if (u < 0x80) {
            *dst++ = uchar(u);
        } else if (u < 0x800) {
            *dst++ = uchar(0xC0 | (u >> 6));
            *dst++ = uchar(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u)) { // valid text: a low one follows
            u = QChar::surrogateToUcs4(char16_t(u), *src++);
            *dst++ = uchar(0xF0 | (u >> 18));
            *dst++ = uchar(0x80 | ((u >> 12) & 0x3F));
            *dst++ = uchar(0x80 | ((u >> 6) & 0x3F));
            *dst++ = uchar(0x80 | (u & 0x3F));
        } else {
            *dst++ = uchar(0xE0 | (u >> 12));
            *dst++ = uchar(0x80 | ((u >> 6) & 0x3F));
            *dst++ = uchar(0x80 | (u & 0x3F));
        }
    }
    out.resize(reinterpret_cast<char *>(dst) - out.constData());
}

} // namespace

TitleSearch::TitleSearch(const QList<QString> &titles)
{
    qsizetype bytes = 0;
    for (const QString &title : titles)
        bytes += title.size() + 1;
    m_text.reserve(bytes + bytes / 8);
    m_ends.reserve(titles.size());
    for (const QString &title : titles) {
        if (isAscii(title)) {
            // Most titles: lower-cased straight into the buffer, without a copy of each.
            const qsizetype start = m_text.size();
            m_text.resize(start + title.size());
            char *out = m_text.data() + start;
            for (const QChar c : title) {
                const char16_t u = c.unicode();
                *out++ = char(u >= u'A' && u <= u'Z' ? u + (u'a' - u'A') : u);
            }
        } else {
            const QString lowered = title.toLower();
            if (lowered.isValidUtf16()) {
                appendUtf8(m_text, lowered);
            } else {
                m_irregular.append(m_ends.size());
                m_irregularTitles.append(lowered);
                m_text.append(lowered.toUtf8());
            }
        }
        m_ends.append(m_text.size());
        m_text.append('\0');
    }
    m_text.squeeze();
}

QByteArrayView TitleSearch::titleAt(qsizetype index) const
{
    const qsizetype start = index == 0 ? 0 : m_ends[index - 1] + 1;
    return QByteArrayView(m_text.constData() + start, m_ends[index] - start);
}

bool TitleSearch::matchesUtf8(qsizetype index, QByteArrayView needle) const
{
    const QByteArrayView title = titleAt(index);
    return needle.isEmpty() ||
           memmem(title.data(), size_t(title.size()), needle.data(), size_t(needle.size()));
}

bool TitleSearch::matches(qsizetype index, QStringView loweredText) const
{
    if (index < 0 || index >= size())
        return false;
    const auto irregular = std::lower_bound(m_irregular.cbegin(), m_irregular.cend(), index);
    if (irregular != m_irregular.cend() && *irregular == index)
        return m_irregularTitles[irregular - m_irregular.cbegin()].contains(loweredText);
    // Half a surrogate pair matches half of a pair in the title, which UTF-8 cannot show.
    if (!loweredText.isValidUtf16())
        return QString::fromUtf8(titleAt(index)).contains(loweredText);
    return matchesUtf8(index, loweredText.toUtf8());
}

QList<qsizetype> TitleSearch::find(QStringView text) const
{
    QList<qsizetype> found;
    if (text.isEmpty()) {
        found.resize(size());
        std::iota(found.begin(), found.end(), qsizetype(0));
        return found;
    }
    const QString lowered = text.toString().toLower();
    const QByteArray needle = lowered.toUtf8();
    // Rare texts take the exact path item by item: unpaired surrogates, and a zero
    // character, which could match across the zero byte between two titles.
    if (!lowered.isValidUtf16() || needle.contains('\0')) {
        for (qsizetype i = 0; i < size(); ++i) {
            if (matches(i, lowered))
                found.append(i);
        }
        return found;
    }

    const char *const data = m_text.constData();
    const char *const end = data + m_text.size();
    qsizetype from = 0;
    qsizetype item = 0;
    while (item < size()) {
        const char *hit = findBytes(data + from, end, needle);
        if (!hit)
            break;
        const qsizetype at = hit - data;
        // The item holding the hit: usually the current one, else found by halving.
        if (m_ends[item] <= at)
            item = std::upper_bound(m_ends.cbegin() + item, m_ends.cend(), at) - m_ends.cbegin();
        const bool exact = m_irregular.isEmpty() ||
                           !std::binary_search(m_irregular.cbegin(), m_irregular.cend(), item) ||
                           matches(item, lowered);
        if (exact)
            found.append(item);
        // One hit is enough: go on with the next title.
        from = m_ends[item] + 1;
        ++item;
    }
    return found;
}

QList<qsizetype> TitleSearch::find(QStringView text, const QList<qsizetype> &among) const
{
    if (text.isEmpty())
        return among;
    QList<qsizetype> found;
    const QString lowered = text.toString().toLower();
    const QByteArray needle = lowered.toUtf8();
    if (!m_irregular.isEmpty() || !lowered.isValidUtf16() || needle.contains('\0')) {
        for (const qsizetype item : among) {
            if (matches(item, lowered))
                found.append(item);
        }
        return found;
    }
    for (const qsizetype item : among) {
        const QByteArrayView title = titleAt(item);
        if (title.size() >= needle.size() &&
            findBytes(title.data(), title.data() + title.size(), needle))
            found.append(item);
    }
    return found;
}
