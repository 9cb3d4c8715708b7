#pragma once

#include <optional>
#include <utility>

#include <QString>

// Why an operation failed. The message is for diagnostics, never shown raw to the user.
struct Error
{
    enum class Kind {
        Network,
        HttpStatus,
        Timeout,
        Parse,
        Corrupt,
        Io,
        Locked,
        InvalidArgument
    };
    Kind kind = Kind::Io;
    QString message;
};

// A value or the reason there is none. Services return this where the caller needs the
// reason; exceptions never cross a service boundary.
template<typename T>
class [[nodiscard]] Result
{
public:
    Result(T value)
        : m_value(std::move(value))
    {}
    Result(Error error)
        : m_error(std::move(error))
    {}

    explicit operator bool() const { return m_value.has_value(); }
    bool ok() const { return m_value.has_value(); }
    T &operator*() { return *m_value; }
    const T &operator*() const { return *m_value; }
    T *operator->() { return &*m_value; }
    const T *operator->() const { return &*m_value; }
    const Error &error() const { return *m_error; }

private:
    std::optional<T> m_value;
    std::optional<Error> m_error;
};

// For operations that only succeed or fail.
struct Done
{};
using VoidResult = Result<Done>;

inline VoidResult success()
{
    return Done{};
}
