#pragma once

#include "platform/runtime/error.h"

#include <QString>

#include <stdexcept>

namespace kolven::edrovin {

// Text that does not have the form its reader expects (for example bytes that are not UTF-8).
class EditorFormatError final : public runtime::Error {
public:
    explicit EditorFormatError(const QString& message) : runtime::Error(QStringLiteral("editor_format"), message) { }
};

// An operation called in a state that does not allow it.
class EditorStateError final : public runtime::Error {
public:
    explicit EditorStateError(const QString& message) : runtime::Error(QStringLiteral("editor_state"), message) { }
};

// An index outside its valid range; names the argument and the range.
class EditorRangeError final : public runtime::Error {
public:
    EditorRangeError(const QString& name, long long value, long long min, long long max)
        : runtime::Error(QStringLiteral("editor_range"), QStringLiteral("Invalid value for %1: %2 not in inclusive range %3..%4")
                                .arg(name).arg(value).arg(min).arg(max))
        , m_name(name)
    {
    }
    [[nodiscard]] const QString& name() const noexcept { return m_name; }

private:
    QString m_name;
};

} // namespace kolven::edrovin
