#pragma once

// Reading loosely typed JSON from servers.

#include <cmath>

#include <QJsonValue>
#include <QString>

// A text or a number as text (a whole number gives its digits); anything else is empty.
inline QString jsonText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Only a whole number inside qint64's range may be cast: 2^63 itself is not.
        constexpr double kLimit = 9223372036854775808.0; // 2^63
        if (number >= -kLimit && number < kLimit && number == std::trunc(number))
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    return {};
}
