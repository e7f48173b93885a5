#pragma once

#include "platform/runtime/error.h"

#include "platform/runtime/common_print.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

namespace kolven::core {

using Json = nlohmann::ordered_json;

// The failure of a core call; callers test the code, never the message.
class CoreMethodException final : public runtime::Error {
public:
    CoreMethodException(QString code, QString message, Json details = nullptr);

    [[nodiscard]] const Json& details() const { return m_details; }
    [[nodiscard]] bool isCoreUnavailable() const;
    [[nodiscard]] QString toString() const;
    [[nodiscard]] QString text() const override { return toString(); }

private:
    Json m_details;
};

// An operation used in a state that does not allow it.
class StateError final : public runtime::Error {
public:
    explicit StateError(const QString& message) : runtime::Error(QStringLiteral("state"), message) { }
};

// A wait that ran out of time.
class TimeoutError final : public runtime::Error {
public:
    TimeoutError(const QString& message, std::chrono::milliseconds duration)
        : runtime::Error(QStringLiteral("timeout"), message), m_duration(duration) { }
    [[nodiscard]] std::chrono::milliseconds duration() const { return m_duration; }

private:
    std::chrono::milliseconds m_duration;
};

// A wrong argument, such as an unknown name.
class InvalidArgument final : public runtime::Error {
public:
    InvalidArgument(const QString& name, const QString& message)
        : runtime::Error(QStringLiteral("invalid_argument"), (message + QString::fromUtf8(": ") + name)), m_name(name), m_message(message) { }
    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] const QString& message() const { return m_message; }

private:
    QString m_name;
    QString m_message;
};

// The log level for a failed core call: an absent core is not worth a warning.
[[nodiscard]] runtime::LogLevel coreFailureLogLevel(const std::exception_ptr& e);
// True for a call that the core never answered.
[[nodiscard]] bool isUnansweredCoreError(const std::exception_ptr& e);

} // namespace kolven::core
