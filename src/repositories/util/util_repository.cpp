/*
 * Utilities shared across the UI. They cover translated text, the device id, toasts and the PIN
 * prompt, the parental PIN change on the portal, time and date formatting, Base64 programme titles
 * and the subtitle size. Stored settings are read from the core box through StorageRepository, and
 * portal requests go through this object's own HttpClient. The dialog and toast objects are
 * members, so the root view draws what these calls request.
 */
#include "repositories/util/util_repository.h"

#include <algorithm>
#include <utility>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

using namespace Qt::StringLiterals;

namespace {
constexpr double kStartHeight = 720;
constexpr double kDefaultSubtitleSize = 20;

// value as a JSON string, quotes included.
QString jsonString(const QString &value)
{
    // Wrapping the value in a one-element array makes QJsonDocument escape it; the compact output
    // ["a\"b"] then loses its brackets, leaving "a\"b" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString twoDigits(qint64 value)
{
    // Pads to at least two digits: 5 gives "05", and 123 stays "123".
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

UtilRepository::UtilRepository(StorageRepository &storage, DataEncodeRepository &dataEncode,
                               HttpLimits limits)
    : m_http(limits)
    , m_storage(storage)
    , m_dataEncode(dataEncode)
{}

HttpLimits UtilRepository::portalLimits()
{
    HttpLimits limits;
    // Portal requests may go 30 s without data and 90 s in total, and a reply may be at most 4
    // MiB.
    limits.inactivityMs = 30'000;
    limits.deadlineMs = 90'000;
    limits.maxBytes = 4 * 1024 * 1024;
    return limits;
}

QString UtilRepository::getText(const QString &key, const QString &fallback)
{
    if (LanguageStrings::contains(key))
        return LanguageStrings::value(key);
    return fallback;
}

bool UtilRepository::getDeviceId()
{
    auto &globals = appGlobals();
    // The MAC address is copied to the globals on every call, even if it is empty.
    globals.macAddress = m_storage.getCoreData(StoreKeys::kMacAddress);
    const QString stored = m_storage.getCoreData(StoreKeys::kWindowsDeviceId);
    if (!stored.isEmpty()) {
        globals.deviceId = stored;
        return true;
    }
    // Once stored, the id is reused on later runs instead of being derived again. If the core box
    // is not open the save is dropped, so the id is derived afresh each time. The function always
    // returns true.
    globals.deviceId = QStringLiteral("WINDOWS-") + machineIdentifier();
    m_storage.saveCoreData(StoreKeys::kWindowsDeviceId, globals.deviceId);
    return true;
}

QString UtilRepository::machineIdentifier()
{
    // The machine id the OS keeps for the life of the installation.
    QString id = QString::fromLatin1(QSysInfo::machineUniqueId());
    // For example, "{ab-12}" becomes "ab-12".
    id.remove(u'{').remove(u'}');
    return id;
}

void UtilRepository::showToast(const QString &message, double bottomPadding, double width)
{
    m_toasts.show(message, bottomPadding, width);
}

QString UtilRepository::lockAlertTitle()
{
    // A translated "Parent control:" becomes "PARENT CONTROL".
    return getText(QStringLiteral("parent_control"), QStringLiteral("Parent control"))
        .remove(u':')
        .toUpper();
}

void UtilRepository::showLockAlert(std::function<void()> onDone)
{
    // The PIN is read once, here, and every attempt in this prompt is checked against that value.
    auto *prompt = new PinPrompt(getLockCode(), std::move(onDone));
    m_dialogs.showLockAlert(prompt, kLockAlertHeight, lockAlertTitle(), kLockAlertWidth);
}

bool UtilRepository::isAdult(const QString &name)
{
    // Matches substrings without regard to case, so "My XXX TV" counts as adult.
    const QString lower = name.toLower();
    return lower.contains(u"adult") || lower.contains(u"xxx") || lower.contains(u"porn");
}

QString UtilRepository::getLockCode() const
{
    const QString stored = m_storage.getCoreData(StoreKeys::kLockCode);
    if (!stored.isEmpty())
        return stored;
    // With no stored code, the default PIN of a newly built AppConfig is used.
    return AppConfig().defaultPin();
}

QCoro::Task<bool> UtilRepository::changePinCode(QString pin)
{
    const AppGlobals &globals = appGlobals();
    // The portal reads the members in this order; QJsonObject would sort them.
    const QString request = u"{\"mac_address\":"_s + jsonString(globals.macAddress) +
                            u",\"app_type\":\"windows\",\"pin_code\":"_s + jsonString(pin) + u'}';
    const QByteArray body =
        QJsonDocument(QJsonObject{{u"data"_s, m_dataEncode.customEncode(request)}})
            .toJson(QJsonDocument::Compact);
    const auto response =
        co_await m_http.postJson(QUrl(globals.apiUrl + u"/changeParentPin"_s), body);
    // The result is false when the request fails, the answer is not an object, "data" is missing
    // or not a string, or customDecode rejects it.
    if (!response)
        co_return false;
    const QJsonDocument answer = QJsonDocument::fromJson(response->body);
    if (!answer.isObject() || !answer.object().contains(u"data"))
        co_return false;
    // The answer carries nothing that is used, but it must read back.
    const QJsonValue data = answer.object().value(u"data");
    co_return data.isString() && bool(m_dataEncode.customDecode(data.toString()));
}

TimeFormatter UtilRepository::getTimeFormat() const
{
    // Only the exact stored text "24-hour" chooses the 24-hour pattern; anything else, including
    // no value, gives 12-hour.
    return TimeFormatter(m_storage.getCoreData(StoreKeys::kTimeFormat) == u"24-hour");
}

Result<QString> UtilRepository::getProgramTime(const QString &seconds) const
{
    bool ok = false;
    const qint64 value = seconds.toLongLong(&ok);
    if (!ok)
        return Error{Error::Kind::Parse, QStringLiteral("not a number of seconds: ") + seconds};
    // The value is read as seconds since the Unix epoch and shown in local time.
    return getTimeFormat().format(QDateTime::fromSecsSinceEpoch(value).toLocalTime());
}

QString UtilRepository::getTimeStrFromSeconds(qint64 seconds)
{
    // 3725 gives h=1, m=2, s=5, so "01 : 02 : 05". 125 has no hours and gives "02 : 05".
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
    // The ASCII check rejects text that toLatin1 would otherwise narrow to other bytes before
    // decoding.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!ascii || !decoded)
        return Error{Error::Kind::Parse, QStringLiteral("not Base64")};
    // A stateless decoder with hasError() makes invalid UTF-8 an error instead of replacement
    // characters; "aGk=" decodes to "hi".
    QStringDecoder toUtf16(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = toUtf16.decode(*decoded);
    if (toUtf16.hasError())
        return Error{Error::Kind::Parse, QStringLiteral("not UTF-8")};
    return result;
}

QString UtilRepository::programTitle(const QString &base64)
{
    const Result<QString> decoded = decodeBase64(base64);
    // Text that is not Base64 or not UTF-8 is shown as it was received.
    return decoded ? *decoded : base64;
}

QString UtilRepository::programTitle(const ProgramModel &program)
{
    // Titles marked plain are shown as they are and never go through Base64 decoding.
    return program.plainTitle ? program.title : programTitle(program.title);
}

QString UtilRepository::getDayStr(const QString &seconds)
{
    bool ok = false;
    const qint64 value = seconds.toLongLong(&ok);
    // Text that is not a number gives an empty day, not an error.
    if (!ok)
        return {};
    return dayText(QDateTime::fromSecsSinceEpoch(value).toLocalTime().date());
}

// The day and year come out as two and four digits, with an English short month between them.
QString UtilRepository::dayText(const QDate &date)
{
    // The C locale names months in English.
    return QLocale::c().toString(date, QStringLiteral("dd MMM, yyyy"));
}

Result<double> UtilRepository::getSubtitleSize() const
{
    const QString stored = m_storage.getCoreData(StoreKeys::kSubtitleSize);
    // With no stored value the default of 20 is used; a stored value that does not parse is
    // returned as an error, not replaced by the default.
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
    // Only heights above the 720 start height count; exactly 720 does not.
    return viewHeight > kStartHeight;
}
