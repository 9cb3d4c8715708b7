#include "request_framing.h"

#include <QList>

namespace portal {

namespace {

constexpr QByteArrayView kHeadEnd("\r\n\r\n");

// The value of a decimal Content-Length, or -1 when it is not one.
qint64 parseLength(QByteArrayView text)
{
    text = text.trimmed();
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

RequestFraming::RequestFraming(qint64 maxBodyBytes, qsizetype maxHeadBytes)
    : m_maxBody(maxBodyBytes)
    , m_maxHead(maxHeadBytes)
{}

RequestFraming::Verdict RequestFraming::feed(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && m_verdict == Verdict::Continue) {
        if (m_bodyLeft > 0) {
            const qint64 taken = std::min<qint64>(m_bodyLeft, bytes.size());
            m_bodyLeft -= taken;
            bytes = bytes.sliced(taken);
            continue;
        }
        const qsizetype before = m_head.size();
        // One byte past the limit is enough to know that the head is too large.
        m_head.append(bytes.first(std::min(bytes.size(), m_maxHead + 1 - before)));
        // The end can only be in the new bytes or straddle the three before them.
        const qsizetype end = m_head.indexOf(kHeadEnd, std::max<qsizetype>(0, before - 3));
        if (end < 0) {
            if (m_head.size() > m_maxHead)
                m_verdict = Verdict::HeadTooLarge;
            return m_verdict;
        }
        const qsizetype headLength = end + kHeadEnd.size();
        m_verdict = judgeHead(QByteArrayView(m_head).first(headLength));
        m_head.clear();
        bytes = bytes.sliced(headLength - before);
    }
    return m_verdict;
}

RequestFraming::Verdict RequestFraming::judgeHead(QByteArrayView head)
{
    m_declared = -1;
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue; // the request line, or the blank line at the end
        const QByteArray name = line.first(colon).trimmed().toLower();
        const QByteArrayView value = QByteArrayView(line).sliced(colon + 1);
        if (name == "transfer-encoding")
            return Verdict::LengthRequired;
        if (name != "content-length")
            continue;
        const qint64 length = parseLength(value);
        // Two different lengths are a request smuggling attempt, not a typo.
        if (length < 0 || (m_declared >= 0 && length != m_declared))
            return Verdict::BadRequest;
        m_declared = length;
    }
    if (m_declared > m_maxBody)
        return Verdict::BodyTooLarge;
    m_bodyLeft = std::max<qint64>(m_declared, 0);
    return Verdict::Continue;
}

int RequestFraming::statusOf(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Continue:
        return 0;
    case Verdict::BadRequest:
        return 400;
    case Verdict::LengthRequired:
        return 411;
    case Verdict::BodyTooLarge:
        return 413;
    case Verdict::HeadTooLarge:
        return 431;
    }
    return 400;
}

} // namespace portal
