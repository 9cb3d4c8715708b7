#include "repositories/util/util_repository.h"

#include <algorithm>
#include <utility>

#include <QLocale>
#include <QStringDecoder>
#include <QSysInfo>

#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/pin_prompt.h"
#include "shared/config/app_config.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"
#include "shared/utils/strings.h"

namespace {
constexpr double kStartHeight = 720;
constexpr double kDefaultSubtitleSize = 20;

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}
} // namespace

TimeFormatter::TimeFormatter(bool twentyFourHour)
    // "HH" is the 24-hour hour even when the AM/PM marker follows, which is the intent.
    : m_pattern(twentyFourHour ? QStringLiteral("HH:mm AP") : QStringLiteral("hh:mm AP"))
{}

QString TimeFormatter::format(const QDateTime &time) const
{
    return QLocale().toString(time, m_pattern);
}

UtilRepository::UtilRepository()
    : UtilRepository(service<StorageRepository>(), service<DataEncodeRepository>())
{}

UtilRepository::UtilRepository(StorageRepository &storage, DataEncodeRepository &dataEncode)
    : m_storage(storage)
    , m_dataEncode(dataEncode)
{}

QString UtilRepository::getText(const QString &key, const QString &fallback)
{
    if (LanguageStrings::contains(key))
        return LanguageStrings::value(key);
    return fallback;
}

bool UtilRepository::getDeviceId()
{
    auto &globals = appGlobals();
    globals.macAddress = m_storage.getCoreData(StoreKeys::kMacAddress);
    const QString stored = m_storage.getCoreData(StoreKeys::kWindowsDeviceId);
    if (!stored.isEmpty()) {
        globals.deviceId = stored;
        return true;
    }
    globals.deviceId = QStringLiteral("WINDOWS-") + machineIdentifier();
    m_storage.saveCoreData(StoreKeys::kWindowsDeviceId, globals.deviceId);
    return true;
}

QString UtilRepository::machineIdentifier()
{
    // The machine id the OS keeps for the life of the installation.
    QString id = QString::fromLatin1(QSysInfo::machineUniqueId());
    id.remove(u'{').remove(u'}');
    return id;
}

void UtilRepository::showToast(const QString &message, double bottomPadding, double width)
{
    m_toasts.show(message, bottomPadding, width);
}

QString UtilRepository::lockAlertTitle()
{
    return getText(QStringLiteral("parent_control"), QStringLiteral("Parent control"))
        .remove(u':')
        .toUpper();
}

void UtilRepository::showLockAlert(std::function<void()> onDone)
{
    auto *prompt = new PinPrompt(getLockCode(), std::move(onDone));
    m_dialogs.showLockAlert(prompt, kLockAlertHeight, lockAlertTitle(), kLockAlertWidth);
}

bool UtilRepository::isAdult(const QString &name)
{
    const QString lower = name.toLower();
    return lower.contains(u"adult") || lower.contains(u"xxx") || lower.contains(u"porn");
}

QString UtilRepository::getLockCode() const
{
    const QString stored = m_storage.getCoreData(StoreKeys::kLockCode);
    if (!stored.isEmpty())
        return stored;
    return AppConfig().defaultPin();
}

TimeFormatter UtilRepository::getTimeFormat() const
{
    return TimeFormatter(m_storage.getCoreData(StoreKeys::kTimeFormat) == u"24-hour");
}

Result<QString> UtilRepository::getProgramTime(const QString &seconds) const
{
    bool ok = false;
    const qint64 value = seconds.toLongLong(&ok);
    if (!ok)
        return Error{Error::Kind::Parse, QStringLiteral("not a number of seconds: ") + seconds};
    return getTimeFormat().format(QDateTime::fromSecsSinceEpoch(value).toLocalTime());
}

QString UtilRepository::getTimeStrFromSeconds(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    const qint64 m = seconds % 3600 / 60;
    const qint64 s = seconds % 60;
    QString text;
    if (h > 0)
        text = twoDigits(h) + QStringLiteral(" : ");
    return text + twoDigits(m) + QStringLiteral(" : ") + twoDigits(s);
}

Result<QString> UtilRepository::decodeBase64(const QString &text)
{
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!ascii || !decoded)
        return Error{Error::Kind::Parse, QStringLiteral("not Base64")};
    QStringDecoder toUtf16(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = toUtf16.decode(*decoded);
    if (toUtf16.hasError())
        return Error{Error::Kind::Parse, QStringLiteral("not UTF-8")};
    return result;
}

QString UtilRepository::programTitle(const QString &base64)
{
    const Result<QString> decoded = decodeBase64(base64);
    return decoded ? *decoded : base64;
}

QString UtilRepository::getDayStr(const QString &seconds)
{
    bool ok = false;
    const qint64 value = seconds.toLongLong(&ok);
    if (!ok)
        return {};
    return dayText(QDateTime::fromSecsSinceEpoch(value).toLocalTime().date());
}

QString UtilRepository::dayText(const QDate &date)
{
    // The C locale names months in English.
    return QLocale::c().toString(date, QStringLiteral("dd MMM, yyyy"));
}

Result<double> UtilRepository::getSubtitleSize() const
{
    const QString stored = m_storage.getCoreData(StoreKeys::kSubtitleSize);
    if (stored.isEmpty())
        return kDefaultSubtitleSize;
    bool ok = false;
    const double size = stored.toDouble(&ok);
    if (!ok)
        return Error{Error::Kind::Parse, QStringLiteral("not a number: ") + stored};
    return size;
}

bool UtilRepository::isFullScreen(double viewHeight)
{
    return viewHeight > kStartHeight;
}
