/*
 * Collects, from XMLTV documents fed through the sink callbacks, the programmes of a fixed list of
 * playlist targets. For each document, beginDocument() clears the routing state, and channel()
 * records the declared guide ids and the first name match of each target. The first programme()
 * calls route(), which settles which targets each guide channel id feeds. Each kept programme adds
 * one record per routed target, and all of them share one copy of the text in the pooled pieces.
 * endDocument() marks the targets that were fed as taken so that later documents skip them, and
 * take() sorts the records and hands everything over.
 */
#include "catalogue/xmltv/guide_builder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Text pool pieces: appended to in place, never grown by copying.
constexpr qsizetype kPieceBytes = 4 * 1024 * 1024;
// The largest value that fits the quint16 titleBytes and descBytes fields.
constexpr qsizetype kMaxTextBytes = std::numeric_limits<quint16>::max();

// Cuts UTF-8 to at most kMaxTextBytes without splitting a character.
qsizetype cutUtf8(const QByteArray &utf8)
{
    qsizetype size = std::min(utf8.size(), kMaxTextBytes);
    if (size < utf8.size()) {
        // utf8[size] is the first byte left out: while it is a continuation byte (10xxxxxx), the
        // cut moves back to the lead byte of that character. For a 70,000-byte text whose byte
        // 65,535 continues a 3-byte character starting at 65,534, the size becomes 65,534.
        while (size > 0 && (uchar(utf8[size]) & 0xC0) == 0x80)
            --size;
    }
    return size;
}

} // namespace

QList<GuideTarget> GuideTarget::fromChannels(const QList<ChannelPtr> &channels)
{
    QList<GuideTarget> targets;
    targets.reserve(channels.size());
    for (const ChannelPtr &channel : channels) {
        GuideTarget target;
        target.channelId = channel->id;
        target.name = channel->title;
        if (channel->extras) {
            target.tvgId = QString::fromUtf8(channel->extras->tvgId).trimmed();
            // For example, a tvgShiftHours of 2.5 gives 9,000 seconds; a NaN or a shift beyond
            // 604,800 seconds leaves shiftSeconds at 0.
            const double shift = channel->extras->tvgShiftHours * 3600.0;
            // A shift beyond a few days is nonsense; it must not overflow the times either.
            if (std::isfinite(shift) && std::abs(shift) <= 7 * 86400)
                target.shiftSeconds = std::llround(shift);
        }
        targets.append(std::move(target));
    }
    return targets;
}

GuideBuilder::GuideBuilder(QList<GuideTarget> targets, qint64 keepFrom)
    : m_targets(std::move(targets))
    , m_keepFrom(keepFrom)
    , m_taken(size_t(m_targets.size()), false)
    , m_gotNow(size_t(m_targets.size()), false)
{
    for (qsizetype i = 0; i < m_targets.size(); ++i) {
        // ids is filled in target order, so a target's index is also its index in m_guide.ids,
        // which take() and writeGuideFile rely on.
        m_guide.ids.append(m_targets.at(i).channelId.toUtf8());
        // Targets with the same trimmed, case-folded name share one list, so one display name can
        // match them all; targets with an empty name are never matched by name.
        const QString name = m_targets.at(i).name.trimmed().toCaseFolded();
        if (!name.isEmpty())
            m_byName[name].append(quint32(i));
    }
}

void GuideBuilder::beginDocument()
{
    m_routed = false;
    m_declared.clear();
    m_nameMatch.clear();
    m_routes.clear();
    std::fill(m_gotNow.begin(), m_gotNow.end(), false);
}

void GuideBuilder::endDocument()
{
    for (size_t i = 0; i < m_gotNow.size(); ++i) {
        if (m_gotNow[i])
            m_taken[i] = true;
    }
    beginDocument();
}

void GuideBuilder::channel(const XmltvChannel &channel)
{
    if (m_routed)
        return;
    m_declared.insert(channel.id);
    for (const QString &name : channel.displayNames) {
        const auto found = m_byName.constFind(name.toCaseFolded());
        if (found == m_byName.cend())
            continue;
        // The contains() check keeps only the first guide channel whose display name matched the
        // target.
        for (const quint32 target : *found) {
            if (!m_nameMatch.contains(target))
                m_nameMatch.insert(target, channel.id);
        }
    }
}

void GuideBuilder::route()
{
    m_routed = true;
    // The order of preference is a declared tvg-id, then a name match, then an undeclared tvg-id.
    // Several targets can share one guide id, so each route holds a list, and targets fed by an
    // earlier document get no route at all.
    for (qsizetype i = 0; i < m_targets.size(); ++i) {
        if (m_taken[size_t(i)])
            continue;
        const QString &tvgId = m_targets.at(i).tvgId;
        if (!tvgId.isEmpty() && m_declared.contains(tvgId))
            m_routes[tvgId].append(quint32(i));
        else if (const auto named = m_nameMatch.constFind(quint32(i)); named != m_nameMatch.cend())
            m_routes[*named].append(quint32(i));
        else if (!tvgId.isEmpty())
            m_routes[tvgId].append(quint32(i));
    }
    // channel() ignores everything once m_routed is set, so these sets are no longer needed for
    // this document.
    m_declared.clear();
    m_nameMatch.clear();
}

quint32 GuideBuilder::keepText(const QString &title, const QString &desc, quint16 *titleBytes,
                               quint16 *descBytes)
{
    const QByteArray titleUtf8 = title.toUtf8();
    const QByteArray descUtf8 = desc.toUtf8();
    const qsizetype titleSize = cutUtf8(titleUtf8);
    const qsizetype descSize = cutUtf8(descUtf8);
    *titleBytes = quint16(titleSize);
    *descBytes = quint16(descSize);
    // The offset counts bytes across all pieces, not within the current one; the title starts
    // there and the description starts titleBytes later.
    const auto offset = quint32(m_guide.textBytes);
    const qsizetype size = titleSize + descSize;
    if (m_guide.text.empty() || m_guide.text.back().size() + size > kPieceBytes) {
        m_guide.text.emplace_back();
        // The size is at most 2 × 65,535 bytes, well under a piece, so the reserve means these
        // appends never reallocate a piece.
        m_guide.text.back().reserve(std::max(kPieceBytes, size));
    }
    m_guide.text.back().append(titleUtf8.constData(), titleSize);
    m_guide.text.back().append(descUtf8.constData(), descSize);
    m_guide.textBytes += quint64(size);
    return offset;
}

void GuideBuilder::programme(const XmltvProgramme &programme)
{
    if (!m_routed)
        route();
    const auto routed = m_routes.constFind(programme.channel);
    if (routed == m_routes.cend() || programme.stop < programme.start)
        return;
    // The stored offsets are 32-bit; a guide beyond that is cut rather than wrapped.
    const quint64 room = std::numeric_limits<quint32>::max();
    // Twice kMaxTextBytes is the most text one programme can add, so this check keeps every text
    // offset within 32 bits.
    if (m_guide.textBytes + 2 * quint64(kMaxTextBytes) > room ||
        m_guide.programmes.size() + size_t(routed->size()) > room)
        return;
    const qint64 duration = programme.stop - programme.start;
    if (duration > std::numeric_limits<quint32>::max())
        return;

    bool textKept = false;
    KeptProgramme kept;
    kept.duration = quint32(duration);
    for (const quint32 target : *routed) {
        const qint64 start = programme.start + m_targets.at(target).shiftSeconds;
        // Each target applies its own shift before the check, so a programme can be kept for one
        // target and dropped for another. A programme that ends exactly at keepFrom is dropped.
        if (start + duration <= m_keepFrom)
            continue;
        // The text is stored only once at least one target keeps the programme, and every later
        // record reuses the same offset and sizes.
        if (!textKept) {
            kept.text =
                keepText(programme.title, programme.desc, &kept.titleBytes, &kept.descBytes);
            textKept = true;
        }
        kept.start = start;
        kept.target = target;
        m_guide.programmes.push_back(kept);
        m_gotNow[target] = true;
    }
}

bool GuideBuilder::readDocument(QByteArrayView bytes, QString *error)
{
    // Fed in pieces, as a download would be: the reader then never holds more than a piece.
    constexpr qsizetype kPiece = 1024 * 1024;
    beginDocument();
    XmltvReader reader(*this);
    for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
        // A false result from feed() stops feeding, but finish() still decides whether the
        // document was whole.
        if (!reader.feed(bytes.sliced(at, std::min(kPiece, bytes.size() - at))))
            break;
    }
    const bool whole = reader.finish();
    // endDocument() runs even for a damaged document, so the programmes kept before the damage
    // count and mark their targets as taken.
    endDocument();
    if (!whole && error)
        *error = reader.error();
    return whole;
}

BuiltGuide GuideBuilder::take()
{
    // Channels in the byte order of their ids, so that a reader can search the index.
    std::vector<quint32> rank(size_t(m_targets.size()));
    {
        std::vector<quint32> order(rank.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = quint32(i);
        std::sort(order.begin(), order.end(),
                  [this](quint32 a, quint32 b) { return m_guide.ids.at(a) < m_guide.ids.at(b); });
        // rank[target] is the position of the target's id in byte order; for example, ids
        // ["b","a"] give rank [1,0].
        for (size_t i = 0; i < order.size(); ++i)
            rank[order[i]] = quint32(i);
    }
    // The text offset keeps programmes of equal start in the order they came.
    std::sort(m_guide.programmes.begin(), m_guide.programmes.end(),
              [&rank](const KeptProgramme &a, const KeptProgramme &b) {
                  if (a.target != b.target)
                      return rank[a.target] < rank[b.target];
                  if (a.start != b.start)
                      return a.start < b.start;
                  return a.text < b.text;
              });
    // The records are now grouped by target, so counting the changes of target between neighbours
    // counts the targets that have programmes.
    qsizetype channels = 0;
    for (size_t i = 0; i < m_guide.programmes.size(); ++i) {
        if (i == 0 || m_guide.programmes[i].target != m_guide.programmes[i - 1].target)
            ++channels;
    }
    m_guide.channels = channels;
    BuiltGuide taken = std::move(m_guide);
    m_guide = BuiltGuide();
    // The ids are put back so that the same targets can keep being fed after the hand-over.
    m_guide.ids = taken.ids;
    return taken;
}
