#pragma once

#include <QString>

#include <stdexcept>

namespace kolven::edrovin {

// Text that does not have the form its reader expects (for example bytes that are not UTF-8).
class EditorFormatError final : public std::runtime_error {
public:
    explicit EditorFormatError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) { }
    [[nodiscard]] const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// An operation called in a state that does not allow it.
class EditorStateError final : public std::logic_error {
public:
    explicit EditorStateError(const QString& message) : std::logic_error(message.toStdString()) { }
};

// An index outside its valid range; names the argument and the range.
class EditorRangeError final : public std::out_of_range {
public:
    EditorRangeError(const QString& name, long long value, long long min, long long max)
        : std::out_of_range(QStringLiteral("Invalid value for %1: %2 not in inclusive range %3..%4")
                                .arg(name).arg(value).arg(min).arg(max).toStdString())
        , m_name(name)
    {
    }
    [[nodiscard]] const QString& name() const noexcept { return m_name; }

private:
    QString m_name;
};

} // namespace kolven::edrovin
