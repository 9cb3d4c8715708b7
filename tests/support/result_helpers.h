#pragma once

// Helpers for tests of code that returns Result<T>.

#include <optional>
#include <utility>

#include <QString>

#include <qcoro/qcorotask.h>

#include "shared/utils/result.h"

// QCoro::waitFor() for a task whose value has no default constructor, such as Result<T>:
// runs the event loop until the task is done and returns its value.
template<typename T>
T waitForResult(QCoro::Task<T> task)
{
    std::optional<T> value;
    QCoro::waitFor([](QCoro::Task<T> inner, std::optional<T> *out) -> QCoro::Task<> {
        out->emplace(co_await std::move(inner));
    }(std::move(task), &value));
    return std::move(*value);
}

// The error's message, or nothing for a success. QVERIFY2 evaluates its message even when
// the check passes, and error() of a success is undefined.
template<typename T>
QString errorMessage(const Result<T> &result)
{
    return result.ok() ? QString() : result.error().message;
}
