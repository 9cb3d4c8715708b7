#pragma once

// Contract: UtilRepository is the service of small operations every screen uses:
// translated texts, the toast, the two dialog frames, the parental PIN prompt, the adult
// test, the PIN lookup,
// time formats, Base64 text, the subtitle size and the large-window test, and the report
// of a changed PIN to the portal. It owns its HTTP client (the program's one helper, with
// the portal's limits), the toast queue and the dialog host, and shares the storage and
// scrambling services of the locator, which outlive it. UI thread only. Operations that
// can fail on bad input return a Result instead of throwing.

#include <functional>

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include "models/program/program_model.h"
#include "repositories/util/dialog_host.h"
#include "repositories/util/toast_queue.h"
#include "shared/net/http_client.h"
#include "shared/utils/result.h"

class DataEncodeRepository;
class StorageRepository;

// Formats times with the clock the user chose, in the default locale.
class TimeFormatter
{
public:
    explicit TimeFormatter(bool twentyFourHour);
    QString pattern() const { return m_pattern; }
    QString format(const QDateTime &time) const;

private:
    QString m_pattern;
};

class UtilRepository
{
public:
    UtilRepository();
    // For tests and tools that wire services by hand.
    UtilRepository(StorageRepository &storage, DataEncodeRepository &dataEncode,
                   HttpLimits limits = portalLimits());

    // A portal answer is small; a silent portal must not keep a request open for good.
    static HttpLimits portalLimits();

    static QString getText(const QString &key, const QString &fallback);

    // Fixes the device identity: the stored one, or "WINDOWS-" + the machine identifier,
    // stored once. Also takes the stored MAC-style identifier. Always true.
    bool getDeviceId();
    // The operating system's stable machine identifier, braces removed.
    static QString machineIdentifier();

    void showToast(const QString &message, double bottomPadding = -1,
                   double width = ToastQueue::kDefaultWidth);
    ToastQueue &toasts() { return m_toasts; }
    DialogHost &dialogs() { return m_dialogs; }

    // The title of the parental PIN prompt.
    static QString lockAlertTitle();
    static constexpr double kLockAlertHeight = 230;
    static constexpr double kLockAlertWidth = 400;
    // Opens the PIN prompt in the dark dialog frame; onDone runs after a correct PIN.
    void showLockAlert(std::function<void()> onDone);

    static bool isAdult(const QString &name);
    QString getLockCode() const;
    // Tells the portal the device's new PIN. True when the portal answered with "data";
    // false for any failure, which is never raised.
    QCoro::Task<bool> changePinCode(QString pin);

    TimeFormatter getTimeFormat() const;
    Result<QString> getProgramTime(const QString &seconds) const;
    static QString getTimeStrFromSeconds(qint64 seconds);
    static Result<QString> decodeBase64(const QString &text);
    // A guide title for display: decoded, or the text as it came when it does not decode.
    static QString programTitle(const QString &base64);
    // The title of a programme for display, whichever guide it came from.
    static QString programTitle(const ProgramModel &program);
    // The day of a time given in seconds since the epoch, as "05 Mar, 2024" (local time,
    // English months); empty when the text is not a number.
    static QString getDayStr(const QString &seconds);
    static QString dayText(const QDate &date);
    Result<double> getSubtitleSize() const;
    static bool isFullScreen(double viewHeight);

    StorageRepository &storage() const { return m_storage; }

private:
    HttpClient m_http;
    StorageRepository &m_storage;
    DataEncodeRepository &m_dataEncode;
    ToastQueue m_toasts;
    DialogHost m_dialogs;
};
