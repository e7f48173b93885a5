#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace kolven::engine {
class ChannelRegistry;
} // namespace kolven::engine

namespace kolven::host {

// A key-store operation failed; code is the errno value the library receives as details.
class ConfigKeyError : public std::runtime_error {
public:
    explicit ConfigKeyError(int code);
    [[nodiscard]] int code() const noexcept { return m_code; }

private:
    int m_code;
};

// The user's local configuration key: 32 random bytes created once and kept in
// "<support dir>/<bundle id>.kolven-keys/config-key.v1" (directory 0700, file 0600), readable
// only by the user. Served over "com.zuvazaze.marvok/config-key"; every request runs on one
// private serial worker and is answered on the main thread. No instances.
class ConfigKey final {
public:
    ConfigKey() = delete;

    static constexpr const char* kChannel = "com.zuvazaze.marvok/config-key";
    static constexpr const char* kBundleIdentifier = "com.zuvazaze.marvok";
    static constexpr const char* kKeyFileName = "config-key.v1";
    static constexpr int kKeyLength = 32;

    struct Location {
        QString supportDirectory; // the user's data location, outside the app's data directory
        QString bundleIdentifier = QString::fromLatin1(kBundleIdentifier);
        // Tests only: runs after the pending file is written, just before it is linked.
        std::function<void()> beforeLink;
        [[nodiscard]] QString keyDirectory() const;
    };
    [[nodiscard]] static Location defaultLocation();

    // Answers "getOrCreate" on the channel; other methods are not implemented.
    static void registerOn(engine::ChannelRegistry& registry, Location location = defaultLocation());

    // The stored key, creating it when none exists; throws ConfigKeyError. Safe against other
    // processes doing the same: exactly one key is ever linked into place.
    [[nodiscard]] static QByteArray getOrCreate(const Location& location);
};

} // namespace kolven::host
