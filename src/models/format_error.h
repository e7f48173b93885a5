#pragma once

#include "platform/runtime/error.h"

#include <QString>

#include <stdexcept>

namespace kolven::models {

// A stored or received value that does not have the shape its reader expects.
class FormatError : public runtime::Error {
public:
    explicit FormatError(const QString& message)
        : runtime::Error(QStringLiteral("format"), message)
        
    {
    }
};

// A value of the wrong kind where a document's layout fixes the kind.
[[noreturn]] inline void throwTypeError(const QString& what)
{
    throw FormatError(QStringLiteral("type error: ") + what);
}

} // namespace kolven::models
