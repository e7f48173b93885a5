#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>

namespace kolven::xboard {

using Json = nlohmann::ordered_json;

// What the panel asks of a new account, from the "data" of "guest/comm/config". Immutable.
struct XBoardAuthSettings {
    bool emailVerify = false;
    bool inviteForce = false;
    bool captcha = false;
    QStringList emailSuffixes;
    std::optional<QString> termsUrl;

    bool operator==(const XBoardAuthSettings&) const = default;

    [[nodiscard]] static XBoardAuthSettings fromJson(const Json& data);
};

// The authorization text of a sign-in answer's "data": not blank, no line breaks, untrimmed;
// XBoardException(response) otherwise.
[[nodiscard]] QString xboardAuthorizationOf(const Json& data);

} // namespace kolven::xboard
