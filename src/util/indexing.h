#pragma once

#include "platform/runtime/error.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace kolven::util {

// A malformed order key or a pair of keys in the wrong order; what() carries the message.
class OrderKeyError final : public runtime::Error {
public:
    explicit OrderKeyError(const std::string& what) : runtime::Error(QStringLiteral("order_key"), QString::fromStdString(what)) { }
    explicit OrderKeyError(const QString& what) : runtime::Error(QStringLiteral("order_key"), what) { }
    explicit OrderKeyError(const char* what) : runtime::Error(QStringLiteral("order_key"), QString::fromUtf8(what)) { }
};

// Fractional order keys: texts that sort in the wanted order under plain comparison, such that a
// key always fits between two neighbours. Stateless; any thread.
class Indexing final {
public:
    // A key strictly between a and b; a absent means before b, b absent after a.
    [[nodiscard]] QString generateKeyBetween(const std::optional<QString>& a,
                                             const std::optional<QString>& b) const;
    // n ascending keys between a and b.
    [[nodiscard]] QStringList generateNKeysBetween(const std::optional<QString>& a,
                                                   const std::optional<QString>& b, int n) const;
    // n ascending keys from scratch: a0, a1, ...
    [[nodiscard]] QStringList generateNKeys(int n) const { return generateNKeysBetween({}, {}, n); }
};

[[nodiscard]] const Indexing& indexing();

} // namespace kolven::util
