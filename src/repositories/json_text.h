#pragma once

// Reading loosely typed JSON from servers.

#include <QJsonValue>
#include <QString>

// A text or a number as text (a whole number gives its digits); anything else is empty.
inline QString jsonText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number == double(qint64(number)))
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    return {};
}
