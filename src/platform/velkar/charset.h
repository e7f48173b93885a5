#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace kolven::velkar {

// Converts bytes in the charset named by label (as declared after "charset=") to UTF-8.
// Nothing when the label is unknown, or, unless lossy, when any byte sequence is invalid,
// unmapped or cut short at the end; lossy replaces each such sequence by U+FFFD.
std::optional<QByteArray> transcodeCharsetNow(const QByteArray& bytes, const QString& label, bool lossy);

// The same on a worker thread.
QCoro::Task<std::optional<QByteArray>> transcodeCharset(QByteArray bytes, QString label, bool lossy);

} // namespace kolven::velkar
