#pragma once

#include "util/common_print.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

namespace kolven::core {

using Json = nlohmann::ordered_json;

// The failure of a core call; callers test the code, never the message.
class CoreMethodException final : public std::exception {
public:
    CoreMethodException(QString code, QString message, Json details = nullptr);

    [[nodiscard]] const QString& code() const { return m_code; }
    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] const Json& details() const { return m_details; }
    [[nodiscard]] bool isCoreUnavailable() const;
    [[nodiscard]] QString toString() const;
    [[nodiscard]] const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_code;
    QString m_message;
    Json m_details;
    std::string m_what;
};

// An operation used in a state that does not allow it.
class StateError final : public std::runtime_error {
public:
    explicit StateError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) { }
    [[nodiscard]] const QString& message() const { return m_message; }

private:
    QString m_message;
};

// A wait that ran out of time.
class TimeoutError final : public std::runtime_error {
public:
    TimeoutError(const QString& message, std::chrono::milliseconds duration)
        : std::runtime_error(message.toStdString()), m_message(message), m_duration(duration) { }
    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] std::chrono::milliseconds duration() const { return m_duration; }

private:
    QString m_message;
    std::chrono::milliseconds m_duration;
};

// A wrong argument, such as an unknown name.
class InvalidArgument final : public std::invalid_argument {
public:
    InvalidArgument(const QString& name, const QString& message)
        : std::invalid_argument((message + QString::fromUtf8(": ") + name).toStdString()), m_name(name), m_message(message) { }
    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] const QString& message() const { return m_message; }

private:
    QString m_name;
    QString m_message;
};

// Text of any caught failure, for logs and error details.
[[nodiscard]] QString errorText(const std::exception_ptr& e);

// The log level for a failed core call: an absent core is not worth a warning.
[[nodiscard]] util::LogLevel coreFailureLogLevel(const std::exception_ptr& e);
// True for a call that the core never answered.
[[nodiscard]] bool isUnansweredCoreError(const std::exception_ptr& e);

} // namespace kolven::core
