#pragma once

// Contract: TrustedProxies is the list of addresses and ranges (CIDR) of the reverse proxies
// in front of the portal, and the rule that finds a request's client from it. For a
// connection from one of them the client is read from X-Forwarded-For, or, when there is
// none, from the "for=" of the standard Forwarded header: every proxy appends the address
// it was reached from, so only the entries at the right end, written by our own proxies,
// can be believed; the client is the right-most entry that is not itself a trusted proxy.
// For any other connection those headers are ignored entirely, so that a client cannot
// choose the address it is counted under. An empty list trusts nobody. A value; any thread.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

#include "shared/utils/result.h"

namespace portal {

class TrustedProxies
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // Adds "192.0.2.7", "10.0.0.0/8", "2001:db8::/32" or several of them separated by
    // commas or spaces; an empty text adds nothing.
    VoidResult add(const QString &list);
    bool isEmpty() const { return m_ranges.isEmpty(); }
    bool contains(const QHostAddress &address) const;

    // The client of a request that came over a connection from `peer` with `headers`.
    QHostAddress clientAddress(const QHostAddress &peer, const Headers &headers) const;

private:
    QList<QPair<QHostAddress, int>> m_ranges;
};

} // namespace portal
