#pragma once

#include <QString>

#include <stdexcept>

namespace kolven::models {

// A stored or received value that does not have the shape its reader expects.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    [[nodiscard]] const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// A value of the wrong kind where a document's layout fixes the kind.
[[noreturn]] inline void throwTypeError(const QString& what)
{
    throw FormatError(QStringLiteral("type error: ") + what);
}

} // namespace kolven::models
