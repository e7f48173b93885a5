#pragma once

#include <QString>

#include <optional>

namespace kolven::util {

// A folder for this user's sockets that no other account can create, reach or plant files in:
// "<XDG_RUNTIME_DIR>/<name>" while the runtime directory is set and private, else "<name>-run" in
// the user's own cache folder (a shared temporary folder would let another account take the name
// first). Made 0700 when missing; one that is not a folder of this user, or is open to others,
// is refused with the reason in error.
[[nodiscard]] std::optional<QString> privateRuntimeDirectory(const QString& name, QString* error = nullptr);

} // namespace kolven::util
