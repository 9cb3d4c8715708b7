#pragma once

// Contract: RequestFraming follows the bytes that arrive on one HTTP/1.1 connection, request
// after request, and decides from each request's head alone whether it may be read at all.
// It exists because the HTTP server reads a whole request into memory before anyone sees
// it: a client announcing a body of some gigabytes must be turned away before that.
//
// It frames by Content-Length only. A request whose body length is not announced up front
// (Transfer-Encoding) is refused; no client of the portal sends one. It does not parse
// anything else: the HTTP server still does the real parsing of what it lets through.
// Plain value type; one per connection.

#include <QByteArray>
#include <QByteArrayView>

namespace portal {

class RequestFraming
{
public:
    enum class Verdict {
        Continue,       // nothing wrong so far
        BadRequest,     // 400: a Content-Length that is not one number
        LengthRequired, // 411: a body without a declared length
        BodyTooLarge,   // 413
        HeadTooLarge,   // 431
    };

    static constexpr qint64 kMaxBodyBytes = 1024 * 1024;
    static constexpr qsizetype kMaxHeadBytes = 16 * 1024;

    explicit RequestFraming(qint64 maxBodyBytes = kMaxBodyBytes,
                            qsizetype maxHeadBytes = kMaxHeadBytes);

    // The next bytes of the connection. Once a verdict other than Continue is given, the
    // connection is beyond repair and later calls return that same verdict.
    Verdict feed(QByteArrayView bytes);

    // The HTTP status for a verdict (0 for Continue).
    static int statusOf(Verdict verdict);
    // Body bytes of the current request not yet seen.
    qint64 bodyLeft() const { return m_bodyLeft; }
    // Part of a head has arrived, but not its end.
    bool midHead() const { return !m_head.isEmpty(); }
    // The Content-Length of the last complete head, -1 when it had none.
    qint64 declaredLength() const { return m_declared; }

private:
    Verdict judgeHead(QByteArrayView head);

    qint64 m_maxBody;
    qsizetype m_maxHead;
    QByteArray m_head; // the head being received
    qint64 m_bodyLeft = 0;
    qint64 m_declared = -1;
    Verdict m_verdict = Verdict::Continue;
};

} // namespace portal
