#pragma once

#include <QString>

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

// The text of any caught exception, for log lines and banners.
[[nodiscard]] QString errorText(const std::exception& e);
[[nodiscard]] QString errorText(std::exception_ptr e);

} // namespace kolven::util
