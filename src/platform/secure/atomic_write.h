#pragma once

#include <QByteArray>
#include <QString>

namespace kolven::secure {

// The shared atomic write (runtime::writeAtomically), with its failure as std::system_error
// carrying the errno, as this layer's callers expect.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// The whole file; std::system_error when it cannot be read.
[[nodiscard]] QByteArray readWholeFile(const QString& path);

} // namespace kolven::secure
