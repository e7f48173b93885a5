#pragma once

#include "platform/runtime/error.h"

#include "models/format_error.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace kolven::l10n {
class AppLocalizations;
}

namespace kolven::xboard {

// Documents, addresses and payloads of the wrong form; the message is one of the fixed
// English texts that callers never compare.
using models::FormatError;

// A configuration value of the wrong JSON type.
class TypeError : public runtime::Error {
public:
    explicit TypeError(const QString& what) : runtime::Error(QStringLiteral("type"), ("type error: " + what)) { }
};

// A programming error of the caller, e.g. "Invalid credential key".
class ArgumentError : public runtime::Error {
public:
    explicit ArgumentError(const QString& message) : runtime::Error(QStringLiteral("argument"), message) { }
};

// The operation cannot run in the current state, e.g. "No API server".
class StateError : public runtime::Error {
public:
    explicit StateError(const QString& message) : runtime::Error(QStringLiteral("state"), message) { }
};

// What went wrong with a panel operation, as the screens tell it apart.
enum class XBoardFailure { credentials, unauthorized, network, response, storage, profile, uncertain };

[[nodiscard]] QString xboardFailureName(XBoardFailure failure);

// Every panel operation fails with one of these; the message is a short text from the panel.
class XBoardException : public runtime::Error {
public:
    explicit XBoardException(XBoardFailure failure, std::optional<QString> message = std::nullopt);
    [[nodiscard]] XBoardFailure failure() const noexcept { return m_failure; }
    [[nodiscard]] const std::optional<QString>& message() const noexcept { return m_message; }

private:
    XBoardFailure m_failure;
    std::optional<QString> m_message;
};

// The user-facing text of a failure kind.
[[nodiscard]] QString xboardFailureLabel(const l10n::AppLocalizations& l10n, XBoardFailure failure);

} // namespace kolven::xboard
