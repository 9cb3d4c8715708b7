#pragma once

// Reading and writing one JSON value as UTF-8 text. Unlike QJsonDocument these accept any
// value at the top level (a bare string, number, true, false or null), which the portal
// and the stream providers do send.

#include <QByteArray>
#include <QJsonValue>

#include "shared/utils/result.h"

// The value of a complete JSON text. Bad UTF-8 and bad JSON are Kind::Parse errors.
[[nodiscard]] Result<QJsonValue> parseJsonValue(const QByteArray &utf8);

// Compact UTF-8 JSON text of any value; parseJsonValue() gives the value back.
[[nodiscard]] QByteArray jsonValueText(const QJsonValue &value);
