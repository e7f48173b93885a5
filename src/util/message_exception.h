#pragma once

#include "platform/runtime/error.h"

#include <QString>

#include <exception>

namespace kolven::util {

// A failure that carries only its message text, already localised where the user sees it; a
// layer that knows what failed gives its own code.
class MessageException : public runtime::Error {
public:
    explicit MessageException(const QString& message) : runtime::Error(QStringLiteral("message"), message) { }
    MessageException(QString code, const QString& message) : runtime::Error(std::move(code), message) { }
    [[nodiscard]] QString toString() const { return message(); }
};

} // namespace kolven::util
