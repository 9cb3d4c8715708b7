/*
 * Issues and checks the signed, time-stamped tokens placed in the login form. open makes sure the
 * database holds one shared key. make writes "time.nonce.signature" with an HMAC-SHA256 over the
 * first two parts. age checks the signature before the time, so isValid and isFresh both accept
 * only tokens signed with this key.
 */
#include "login_form_tokens.h"

#include <QMessageAuthenticationCode>
#include <QSqlQuery>

#include "portal_database.h"
#include "session_store.h"

using namespace Qt::StringLiterals;

namespace portal {

namespace {

constexpr auto kEncoding = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
const QString kKeyName = u"login-form-key"_s;

} // namespace

Result<LoginFormTokens> LoginFormTokens::open(PortalDatabase &database, PortalClock clock)
{
    // Portals starting together may both try to store a key: the first one stored is the
    // one that every portal reads back.
    auto stored = database.query(u"INSERT INTO portal_secrets (name, value) VALUES (?, ?) "
                                 "ON CONFLICT (name) DO NOTHING"_s,
                                 {kKeyName, QString::fromLatin1(SessionStore::randomToken())});
    if (!stored)
        return stored.error();
    auto row = database.query(u"SELECT value FROM portal_secrets WHERE name = ?"_s, {kKeyName});
    if (!row)
        return row.error();
    // A key shorter than 32 characters is treated as damaged data rather than used.
    if (!row->next() || row->value(0).toString().size() < 32)
        return Error{Error::Kind::Corrupt, u"the database holds no usable login form key"_s};
    return LoginFormTokens(row->value(0).toString().toLatin1(), std::move(clock));
}

LoginFormTokens::LoginFormTokens(QByteArray key, PortalClock clock)
    : m_key(std::move(key))
    , m_clock(std::move(clock))
{}

QByteArray LoginFormTokens::signature(const QByteArray &timeAndNonce) const
{
    // The purpose goes into what is signed, so that the key can never vouch for anything
    // else.
    return QMessageAuthenticationCode::hash("login-form." + timeAndNonce, m_key,
                                            QCryptographicHash::Sha256)
        .toBase64(kEncoding);
}

QByteArray LoginFormTokens::make() const
{
    const QByteArray timeAndNonce =
        QByteArray::number(m_clock()) + '.' + SessionStore::randomToken();
    return timeAndNonce + '.' + signature(timeAndNonce);
}

std::optional<qint64> LoginFormTokens::age(const QByteArray &token) const
{
    const qsizetype lastDot = token.lastIndexOf('.');
    const qsizetype firstDot = token.indexOf('.');
    // At least two dots are needed, with a time before the first: ".x.y" and "1.y" both fail here.
    if (firstDot <= 0 || lastDot == firstDot)
        return std::nullopt;
    // Everything before the last dot is signed, so the signature is checked before the time is
    // parsed.
    const QByteArray timeAndNonce = token.first(lastDot);
    if (!SessionStore::sameToken(token.sliced(lastDot + 1), signature(timeAndNonce)))
        return std::nullopt;
    bool numeric = false;
    const qint64 madeAt = token.first(firstDot).toLongLong(&numeric);
    const qint64 age = m_clock() - madeAt;
    // A time slightly ahead of this clock still passes, up to kClockSkewMs.
    if (!numeric || age > kLifetimeMs || age < -kClockSkewMs)
        return std::nullopt;
    return age;
}

bool LoginFormTokens::isValid(const QByteArray &token) const
{
    return age(token).has_value();
}

bool LoginFormTokens::isFresh(const QByteArray &token) const
{
    const auto since = age(token);
    // Fresh means younger than half the lifetime; an older token can still be valid.
    return since && *since < kLifetimeMs / 2;
}

} // namespace portal
