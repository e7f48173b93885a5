#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace kolven::panelsim {

// The signed identity the panel vouches for a user with, and the support desk checks: a JWT
// (HS256) whose key the panel and the desk share. The key is a setting of the deployment, read
// from a file; none is built in.
class SupportIdentity final {
public:
    static constexpr std::int64_t kLifetimeSeconds = 300;

    explicit SupportIdentity(QByteArray key) : m_key(std::move(key)) {}

    // The key in a file (hexadecimal text); a missing file gets a new random key, readable by its
    // owner only. Throws std::runtime_error when the file cannot be read or written, or holds
    // fewer than 32 bytes of key.
    [[nodiscard]] static QByteArray keyFromFile(const QString& path);

    // A token for the account at the inbox, valid for kLifetimeSeconds from now.
    [[nodiscard]] QString sign(const QString& email, const QString& inboxId, std::int64_t nowSeconds) const;
    // The claims of a token this key signed for the inbox, unexpired at now; none for anything else.
    [[nodiscard]] std::optional<nlohmann::ordered_json> verify(const QByteArray& token, const QString& inboxId,
                                                               std::int64_t nowSeconds) const;

private:
    QByteArray m_key;
};

} // namespace kolven::panelsim
