#pragma once

#include "core/core_protocol.h"

#include <qcoro/qcorotask.h>

namespace kolven::core {

// Spill files: the core may write a whole answer into a file directly inside "responses" of the
// data directory and send only its path. Files anywhere else are never read or deleted.
[[nodiscard]] bool isSpillFile(const QString& path);

// Reads the whole response from the named spill file on a worker, then deletes the file.
// Never throws: failures become a "spill_error" response with the frame's id.
QCoro::Task<CoreMethodResponse> resolveSpilledResponse(const CoreMethodResponse& frame, CoreMethod method);
// Deletes the spill files an unmatched response names ("file", and "result" when it is a text).
void discardSpilledResponse(const CoreMethodResponse& response);
// Deletes value's file when value is a text naming a spill file.
void discardSpilledFile(const Json& value);
// Reads a spilled text (opened with the local configuration key when sealed) and deletes it.
QCoro::Task<QString> readSpilledText(const QString& spillPath);

} // namespace kolven::core
