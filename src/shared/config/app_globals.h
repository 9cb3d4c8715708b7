#pragma once

// Contract: the process-wide record of run-time values (device identity, portal
// addresses, the active Xtream account, stream extension, M3U flag, server clock offset,
// language code). Plain fields, written and read on the UI thread only; nothing locks
// them and none of them is persisted here. Values start empty, 0 or false.

#include <QString>

struct AppGlobals
{
    QString appVersion;
    QString localDataPath;
    QString deviceId;
    QString macAddress;
    QString deviceKey;
    QString apiUrl;
    QString mainUrl;
    QString languageCode;
    QString xtreamHost;
    QString xtreamUsername;
    QString xtreamPassword;
    QString xtreamApiUrl;
    QString streamExtension;
    bool isM3u = false;
    qint64 serverTimeOffset = 0;

    static AppGlobals &instance();
};

inline AppGlobals &appGlobals()
{
    return AppGlobals::instance();
}
