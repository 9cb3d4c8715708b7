#include "trusted_proxies.h"

#include <algorithm>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace portal {

namespace {

// A socket of a dual-stack server reports IPv4 clients as ::ffff:a.b.c.d; counted and
// compared, they are the IPv4 address.
QHostAddress plain(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

// A node as proxies write it: 192.0.2.1, 192.0.2.1:4711, 2001:db8::1, [2001:db8::1]:4711,
// any of them in quotes. "unknown", an obfuscated name or anything else gives null.
QHostAddress parseNode(QByteArray node)
{
    node = node.trimmed();
    if (node.size() >= 2 && node.startsWith('"') && node.endsWith('"'))
        node = node.sliced(1, node.size() - 2).trimmed();
    if (node.startsWith('[')) {
        const qsizetype close = node.indexOf(']');
        if (close < 0)
            return {};
        node = node.sliced(1, close - 1);
    } else if (node.count(':') == 1) {
        node.truncate(node.indexOf(':'));
    }
    QHostAddress address;
    if (node.isEmpty() || !address.setAddress(QString::fromLatin1(node)))
        return {};
    return plain(address);
}

// The "for" of each element of a Forwarded header, in order; an element without one
// stands as an empty node, which no walk goes past.
QList<QByteArray> forwardedFor(const QByteArray &value)
{
    QList<QByteArray> nodes;
    for (const QByteArray &element : value.split(',')) {
        QByteArray node;
        for (const QByteArray &pair : element.split(';')) {
            const qsizetype equals = pair.indexOf('=');
            if (equals > 0 && pair.first(equals).trimmed().compare("for", Qt::CaseInsensitive) == 0)
                node = pair.sliced(equals + 1);
        }
        nodes.append(node);
    }
    return nodes;
}

} // namespace

VoidResult TrustedProxies::add(const QString &list)
{
    static const QRegularExpression separators(u"[,\\s]+"_s);
    for (const QString &item : list.split(separators, Qt::SkipEmptyParts)) {
        QPair<QHostAddress, int> range;
        if (item.contains(u'/')) {
            range = QHostAddress::parseSubnet(item);
        } else if (QHostAddress address; address.setAddress(item)) {
            address = plain(address);
            range = {address, address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
        }
        if (range.first.isNull() || range.second < 0)
            return Error{Error::Kind::InvalidArgument,
                         u"--trusted-proxy: \"%1\" is neither an address nor a range like "
                         "10.0.0.0/8"_s.arg(item)};
        m_ranges.append(range);
    }
    return success();
}

bool TrustedProxies::contains(const QHostAddress &address) const
{
    const QHostAddress checked = plain(address);
    return std::any_of(m_ranges.cbegin(), m_ranges.cend(),
                       [&](const auto &range) { return checked.isInSubnet(range); });
}

QHostAddress TrustedProxies::clientAddress(const QHostAddress &peer, const Headers &headers) const
{
    QHostAddress client = plain(peer);
    if (!contains(client))
        return client;
    // Repeated header lines make one list, in the order they came.
    QList<QByteArray> forwarded;
    QList<QByteArray> standard;
    for (const auto &[name, value] : headers) {
        if (name.compare("x-forwarded-for", Qt::CaseInsensitive) == 0)
            forwarded += value.split(',');
        else if (name.compare("forwarded", Qt::CaseInsensitive) == 0)
            standard += forwardedFor(value);
    }
    const QList<QByteArray> &chain = forwarded.isEmpty() ? standard : forwarded;
    for (auto hop = chain.crbegin(); hop != chain.crend(); ++hop) {
        const QHostAddress address = parseNode(*hop);
        // Past an entry that is no address nothing can be traced: the last hop read stays.
        if (address.isNull())
            break;
        client = address;
        if (!contains(address))
            break;
    }
    return client;
}

} // namespace portal
