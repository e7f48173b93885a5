#pragma once

#include "xboard/subscription_snapshot.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <memory>

namespace kolven::xboard {

using Json = nlohmann::ordered_json;

// The chat tokens the support page holds for one account and support inbox.
struct XBoardSupportTokens {
    QString visitorToken;
    QString sessionToken;
    bool isSigned = false;

    // XBoardException(response) for a token over 4096 characters or with a character outside
    // U+0021 to U+007E.
    XBoardSupportTokens(QString visitor, QString session, bool isSigned = false);
    bool operator==(const XBoardSupportTokens&) const = default;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] bool empty() const { return visitorToken.isEmpty() && sessionToken.isEmpty(); }
};

// One sign-in of one account at one panel, at one support desk and inbox: the tokens are
// stored under its key, so they never outlive the authorization they were made for.
struct XBoardSupportScope {
    std::shared_ptr<const XBoardSession> session;
    QString baseUrl; // the desk's origin
    QString inboxId;

    // SHA-256 hex of the JSON array [panel, email, authorization, origin, inbox].
    [[nodiscard]] QString key() const;
    [[nodiscard]] bool owns(const XBoardSession* other) const;
};

} // namespace kolven::xboard
