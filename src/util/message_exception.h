#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace kolven::util {

// An error that carries only a message text, already localised where the user sees it.
class MessageException : public std::runtime_error {
public:
    explicit MessageException(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    [[nodiscard]] const QString& message() const noexcept { return m_message; }
    [[nodiscard]] QString toString() const { return m_message; }

private:
    QString m_message;
};

// The short text of any caught exception, for log lines and banners: a registered formatter's
// text when one recognises the error (the HTTP layer registers its failures), else the message.
[[nodiscard]] QString errorText(const std::exception& e);
[[nodiscard]] QString errorText(std::exception_ptr e);
[[nodiscard]] inline QString compactError(const std::exception& e) { return errorText(e); }

// A formatter gives the short text of the errors it knows and nothing for the others.
using ErrorFormatter = std::function<std::optional<QString>(const std::exception&)>;
void registerErrorFormatter(ErrorFormatter formatter);

} // namespace kolven::util
