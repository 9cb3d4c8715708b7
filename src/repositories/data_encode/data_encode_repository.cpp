#include "repositories/data_encode/data_encode_repository.h"

#include <algorithm>

#include <QRandomGenerator>
#include <QSet>

#include "shared/config/app_config.h"
#include "shared/net/json_value.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kMarkers = 2;

Error parseError(const QString &message)
{
    return Error{Error::Kind::Parse, message};
}

} // namespace

DataEncodeRepository::DataEncodeRepository()
    : DataEncodeRepository(AppConfig().scrambleAlphabet())
{}

DataEncodeRepository::DataEncodeRepository(QString alphabet)
    : m_alphabet(std::move(alphabet))
{
    // The build refuses a bad setting, so only a test can get here with one.
    Q_ASSERT(isValidAlphabet(m_alphabet));
}

QString DataEncodeRepository::customEncode(const QString &jsonText) const
{
    return encode(jsonText.toUtf8(), Form::Request);
}

QString DataEncodeRepository::encode(const QByteArray &json, Form form) const
{
    auto *random = QRandomGenerator::global();
    const int split = kMinSplit + int(random->bounded(kMaxSplit - kMinSplit + 1));
    const int fill = int(random->bounded(kMaxFill + 1));
    return scramble(m_alphabet, json, split, randomString(fill), form);
}

Result<std::optional<QJsonValue>> DataEncodeRepository::customDecode(const QString &payload) const
{
    return unscramble(m_alphabet, payload, Form::Reply);
}

Result<std::optional<QJsonValue>>
DataEncodeRepository::customDecodeRequest(const QString &payload) const
{
    return unscramble(m_alphabet, payload, Form::Request);
}

QString DataEncodeRepository::randomString(int count) const
{
    QString letters;
    if (count <= 0 || m_alphabet.isEmpty())
        return letters;
    letters.reserve(count);
    auto *random = QRandomGenerator::global();
    for (int i = 0; i < count; ++i)
        letters += m_alphabet.at(random->bounded(int(m_alphabet.size())));
    return letters;
}

QString DataEncodeRepository::scramble(const QString &alphabet, const QByteArray &json, int split,
                                       const QString &filler, Form form)
{
    if (alphabet.size() < kAlphabetSize)
        return {};
    const QString base64 = QString::fromLatin1(json.toBase64());
    // Real requests are far longer than the largest cut. A short one is cut before its
    // last letter, so that the tail is not empty and the value still reads back.
    split = std::clamp(split, 0, std::min(std::max(int(base64.size()) - 1, 0), kMaxFill));
    const QString fillerUsed = filler.left(kMaxFill);
    const QString markers = QString(alphabet.at(split)) + alphabet.at(int(fillerUsed.size()));
    const QString body = base64.left(split) + fillerUsed + base64.mid(split);
    return form == Form::Request ? markers + body : body + markers;
}

Result<std::optional<QJsonValue>>
DataEncodeRepository::unscramble(const QString &alphabet, const QString &payload, Form form)
{
    const qsizetype length = payload.size();
    if (length < kMarkers)
        return parseError(u"payload shorter than its markers"_s);

    const qsizetype markerAt = form == Form::Request ? 0 : length - kMarkers;
    const qsizetype split = alphabet.indexOf(payload.at(markerAt));
    const qsizetype fill = alphabet.indexOf(payload.at(markerAt + 1));
    if (split < 0 || fill < 0)
        return parseError(u"payload marker outside the alphabet"_s);

    const QStringView body = form == Form::Request ? QStringView(payload).mid(kMarkers)
                                                   : QStringView(payload).left(length - kMarkers);
    // The filler must fit in full: a payload cut short inside it or before it is damaged,
    // while one whose head or tail is merely empty is the portal's way of sending nothing.
    if (split + fill > body.size())
        return parseError(u"payload shorter than its cut and filler"_s);
    const QStringView head = body.left(split);
    const QStringView tail = body.mid(split + fill);
    if (head.isEmpty() || tail.isEmpty())
        return std::optional<QJsonValue>();

    QString base64;
    base64.reserve(head.size() + tail.size());
    base64.append(head).append(tail);
    // toLatin1() would turn letters beyond Latin-1 into '?', which Base64 refuses anyway;
    // checking first keeps the message exact. Four letters carry three bytes, so a
    // remainder of one letter can never be valid.
    const bool ascii =
        std::all_of(base64.cbegin(), base64.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii || base64.size() % 4 == 1)
        return parseError(u"payload is not Base64"_s);
    const auto decoded = QByteArray::fromBase64Encoding(
        base64.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return parseError(u"payload is not Base64"_s);

    auto value = parseJsonValue(decoded.decoded);
    if (!value)
        return parseError(u"payload: "_s + value.error().message);
    return std::optional<QJsonValue>(std::move(*value));
}

bool DataEncodeRepository::isValidAlphabet(const QString &alphabet)
{
    if (alphabet.size() != kAlphabetSize)
        return false;
    QSet<QChar> seen;
    for (const QChar c : alphabet) {
        const bool letterOrDigit =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!letterOrDigit || seen.contains(c))
            return false;
        seen.insert(c);
    }
    return true;
}
