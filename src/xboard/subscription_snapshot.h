#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <optional>

namespace kolven::xboard {

using Json = nlohmann::ordered_json;

enum class XBoardSubscriptionStatus { noPlan, expired, exhausted, active };

[[nodiscard]] QString xboardSubscriptionStatusName(XBoardSubscriptionStatus status);

// Whole 24-hour days from `nowUs` to `instantUs` (microseconds since the epoch), a part of a day
// counted as one; 0 once the instant is reached; none without an instant.
[[nodiscard]] std::optional<std::int64_t> subscriptionDaysUntil(std::optional<std::int64_t> instantUs, std::int64_t nowUs);

// The account's plan and traffic as "user/getSubscribe" reports them. Times are milliseconds
// since the epoch. Immutable.
struct XBoardSubscription {
    std::optional<QString> subscribeUrl;
    std::optional<QString> planName;
    std::optional<std::int64_t> planId;
    std::int64_t upload = 0;
    std::int64_t download = 0;
    std::int64_t transferEnable = 0;
    std::optional<std::int64_t> expiresAtMs;
    std::optional<std::int64_t> nextResetAtMs;

    bool operator==(const XBoardSubscription&) const = default;

    // XBoardException(response) for malformed values.
    [[nodiscard]] static XBoardSubscription fromJson(const Json& data);
    // fromJson with the keys a real status answer always carries.
    [[nodiscard]] static XBoardSubscription fromStatusResponse(const Json& data);
    [[nodiscard]] Json toJson() const;

    [[nodiscard]] XBoardSubscriptionStatus statusAt(std::int64_t nowMs) const;
    [[nodiscard]] bool trafficAlmostUsed() const;
    [[nodiscard]] std::optional<std::int64_t> remainingDaysAt(std::int64_t nowUs) const;
    // Expiry strictly ahead and less than 72 hours away.
    [[nodiscard]] bool expiresSoonAt(std::int64_t nowUs) const;
};

struct XBoardSubscriptionSnapshot {
    XBoardSubscription data;
    std::int64_t updatedAtMs = 0;

    bool operator==(const XBoardSubscriptionSnapshot&) const = default;

    [[nodiscard]] Json toJson() const;
    // None for anything that is not a snapshot taken in the past (`nowMs`).
    [[nodiscard]] static std::optional<XBoardSubscriptionSnapshot> tryDecode(const Json& value, std::int64_t nowMs);
};

// The signed-in account. Immutable; compared by value.
struct XBoardSession {
    QString panel;
    QString email;
    QString authorization;
    std::int64_t profileId = 0;
    std::optional<XBoardSubscriptionSnapshot> subscription;

    bool operator==(const XBoardSession&) const = default;

    // The stored text; a given snapshot replaces the session's own.
    [[nodiscard]] QString encode(const std::optional<XBoardSubscriptionSnapshot>& snapshot = std::nullopt) const;
    // FormatError "Invalid stored session" when a required field is missing or of the wrong type.
    [[nodiscard]] static XBoardSession decode(const QString& text, std::int64_t nowMs);
};

} // namespace kolven::xboard
