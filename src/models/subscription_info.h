#pragma once

#include "models/config_json.h"

#include <QDateTime>

namespace kolven::models {

// Usage figures of a subscription, as its "subscription-userinfo" header reports them.
struct SubscriptionInfo {
    qint64 upload = 0;
    qint64 download = 0;
    qint64 total = 0;
    qint64 expire = 0;

    static SubscriptionInfo fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;

    // Parses a "subscription-userinfo" header value; never fails.
    static SubscriptionInfo formHString(const std::optional<QString>& header);

    // (upload + download) / total clamped to 0..1; nothing without an allowance.
    [[nodiscard]] std::optional<double> usage() const;
    [[nodiscard]] std::optional<QDateTime> expireDate() const;

    friend bool operator==(const SubscriptionInfo&, const SubscriptionInfo&) = default;
};

} // namespace kolven::models
