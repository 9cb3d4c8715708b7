/*
 * Converts the compile-time UTF-8 strings of BuildSettings to QString on every call; nothing is
 * cached.
 */
#include "shared/config/app_config.h"

#include "shared/config/build_settings.h"

QString AppConfig::portalBootstrapUrl() const
{
    return QString::fromUtf8(BuildSettings::kPortalBootstrapUrl);
}

QStringList AppConfig::portalFallbackUrls() const
{
    // Entries are comma-separated; empty ones, such as from a trailing comma, are dropped.
    return QString::fromUtf8(BuildSettings::kPortalFallbackUrls).split(u',', Qt::SkipEmptyParts);
}

QString AppConfig::defaultPin() const
{
    return QString::fromUtf8(BuildSettings::kDefaultPin);
}

QString AppConfig::scrambleAlphabet() const
{
    return QString::fromUtf8(BuildSettings::kScrambleAlphabet);
}

// Finishes at once, since nothing is loaded.
QCoro::Task<> AppConfig::initialize()
{
    co_return;
}
