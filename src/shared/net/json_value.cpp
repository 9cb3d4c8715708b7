#include "shared/net/json_value.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

Result<QJsonValue> parseJsonValue(const QByteArray &utf8)
{
    // Checked apart from the parser so that the message names the real fault.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder.decode(utf8);
    if (decoder.hasError())
        return Error{Error::Kind::Parse, u"bad UTF-8 in JSON text"_s};

    // QJsonDocument only takes an object or an array, so the text is parsed as the single
    // element of an array. Text that is not exactly one value cannot give one element:
    // "1,2" gives two, "" none, and a stray bracket leaves garbage behind the array.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson('[' + utf8 + ']', &error);
    if (error.error != QJsonParseError::NoError)
        return Error{Error::Kind::Parse, u"bad JSON: "_s + error.errorString()};
    const QJsonArray wrapper = document.array();
    if (wrapper.size() != 1)
        return Error{Error::Kind::Parse, u"bad JSON: not exactly one value"_s};
    return wrapper.first();
}

QByteArray jsonValueText(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}
