#pragma once

#include <QByteArray>
#include <QString>

namespace kolven::secure {

// Replaces path with bytes through a temporary file next to it ("<path>.<pid>.tmp"), flushed
// and renamed over the target, creating parent directories. On failure the temporary file is
// removed, the old file stays as it was, and std::system_error carries the errno.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// The whole file; std::system_error when it cannot be read.
[[nodiscard]] QByteArray readWholeFile(const QString& path);

} // namespace kolven::secure
