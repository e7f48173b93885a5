/*
 * Turns panel answers and stored text into subscription and session values and back, and derives
 * status, traffic and expiry from them. fromStatusResponse() insists on the fields a full answer
 * has and then leaves the conversion to fromJson(); tryDecode() takes the same path, so a stored
 * snapshot must satisfy the same rules as a fresh answer. Times arrive in seconds, are kept in
 * milliseconds and are compared in microseconds where days are counted. Bad panel data throws
 * XBoardException, while a bad stored snapshot is just left out of the session.
 */
#include "xboard/subscription_snapshot.h"

#include "models/enum_names.h"
#include "xboard/json_readers.h"
#include "xboard/xboard_errors.h"


#include <cmath>

#include <limits>

namespace kolven::xboard {

namespace {

constexpr std::int64_t kMaxEpochSeconds = 8'640'000'000'000;
constexpr std::int64_t kDayUs = 86'400'000'000;
constexpr std::int64_t kSoonUs = 259'200'000'000;

[[noreturn]] void badSubscription()
{
    throw XBoardException(XBoardFailure::response);
}

std::int64_t nonNegative(const Json& data, const char* key)
{
    // Missing and null both count as 0; a negative value or one that gives no integer refuses the
    // whole answer.
    if (!data.contains(key) || data[key].is_null())
        return 0;
    const auto n = xboardIntegerOf(data[key]);
    if (!n || *n < 0)
        badSubscription();
    return *n;
}

std::optional<QString> optionalText(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return std::nullopt;
    badSubscription();
}

Json nullable(const std::optional<std::int64_t>& v)
{
    return v ? Json(*v) : Json();
}

} // namespace

QString xboardSubscriptionStatusName(XBoardSubscriptionStatus status)
{
    static constexpr models::EnumNames<XBoardSubscriptionStatus, 4> names {{"noPlan", "expired", "exhausted", "active"}};
    return models::enumText("XBoardSubscriptionStatus", names, status);
}

std::optional<std::int64_t> subscriptionDaysUntil(std::optional<std::int64_t> instantUs, std::int64_t nowUs)
{
    if (!instantUs)
        return std::nullopt;
    if (*instantUs <= nowUs)
        return 0;
    const std::int64_t diff = *instantUs - nowUs;
    // Part days round up: 25 hours left give one full day and a remainder, so 2.
    return diff / kDayUs + (diff % kDayUs != 0 ? 1 : 0);
}

XBoardSubscription XBoardSubscription::fromJson(const Json& data)
{
    if (!data.is_object())
        badSubscription();
    XBoardSubscription out;
    out.upload = nonNegative(data, "u");
    out.download = nonNegative(data, "d");
    out.transferEnable = nonNegative(data, "transfer_enable");
    const std::int64_t expired = nonNegative(data, "expired_at");
    if (expired > kMaxEpochSeconds)
        badSubscription();

    const Json plan = data.contains("plan") ? data["plan"] : Json();
    Json planId = data.contains("plan_id") ? data["plan_id"] : Json();
    // The id inside plan is used only when plan_id is missing or null.
    if (planId.is_null() && plan.is_object() && plan.contains("id"))
        planId = plan["id"];
    if (!planId.is_null()) {
        const auto id = xboardIntegerOf(planId);
        if (!id || *id < 0)
            badSubscription();
        out.planId = id;
    }
    out.subscribeUrl = optionalText(data.contains("subscribe_url") ? data["subscribe_url"] : Json());
    if (plan.is_object())
        out.planName = optionalText(plan.contains("name") ? plan["name"] : Json());

    if (data.contains("next_reset_at") && !data["next_reset_at"].is_null()) {
        const auto reset = xboardIntegerOf(data["next_reset_at"]);
        // More lenient than expired_at: a reset time out of range is left unset and the rest of
        // the answer is kept.
        if (reset && *reset >= 1 && *reset <= kMaxEpochSeconds)
            out.nextResetAtMs = *reset * 1000;
    }
    // The variable already reads 0 for a missing or null field, so presence is tested again;
    // otherwise a plan without expiry would count as expired since 1970.
    if (data.contains("expired_at") && !data["expired_at"].is_null())
        out.expiresAtMs = expired * 1000;
    return out;
}

XBoardSubscription XBoardSubscription::fromStatusResponse(const Json& data)
{
    if (!data.is_object())
        badSubscription();
    for (const char* key : {"u", "d", "transfer_enable"})
        if (!data.contains(key) || data[key].is_null())
            badSubscription();
    // The key must be there but may be null, which means no expiry.
    if (!data.contains("expired_at"))
        badSubscription();
    if (data.contains("plan") && !data["plan"].is_null() && !data["plan"].is_object())
        badSubscription();
    XBoardSubscription out = fromJson(data);
    // An explicit plan_id, even null, is enough here. When the key is absent, plan itself must
    // supply an id of at least 1 or a name that is not blank.
    if (!data.contains("plan_id") && !(out.planId && *out.planId >= 1)
        && !(out.planName && !out.planName->trimmed().isEmpty()))
        badSubscription();
    return out;
}

Json XBoardSubscription::toJson() const
{
    // Written under the field names fromJson() reads, with null for absent values, so that
    // fromStatusResponse() finds the keys it requires when the snapshot is loaded.
    return Json{{"subscribe_url", subscribeUrl ? Json(subscribeUrl->toStdString()) : Json()},
        {"plan_id", nullable(planId)},
        {"plan", planName ? Json{{"name", planName->toStdString()}} : Json()}, {"u", upload}, {"d", download},
        {"transfer_enable", transferEnable},
        {"next_reset_at", nextResetAtMs ? Json(*nextResetAtMs / 1000) : Json()},
        {"expired_at", expiresAtMs ? Json(*expiresAtMs / 1000) : Json()}};
}

XBoardSubscriptionStatus XBoardSubscription::statusAt(std::int64_t nowMs) const
{
    if (!(planId && *planId >= 1) && !(planName && !planName->isEmpty()))
        return XBoardSubscriptionStatus::noPlan;
    // Expiry is tested before traffic, so a plan that is both reads as expired; the exact expiry
    // millisecond already counts.
    if (expiresAtMs && *expiresAtMs <= nowMs)
        return XBoardSubscriptionStatus::expired;
    // Sums beyond 64 bits cannot be below any quota.
    if (upload <= std::numeric_limits<std::int64_t>::max() - download && upload + download < transferEnable)
        return XBoardSubscriptionStatus::active;
    // Also reached when use equals the quota: 60 up and 40 down of 100 is exhausted, while 99 in
    // all is active.
    return XBoardSubscriptionStatus::exhausted;
}

bool XBoardSubscription::trafficAlmostUsed() const
{
    if (transferEnable < 1)
        return false;
    // Floating point, since the sum and the factor 100 could overflow 64 bits. With a quota of
    // 100, 95 used compares 9500 with 9500 and gives true; 94 gives false.
    const long double used = static_cast<long double>(upload) + static_cast<long double>(download);
    return used * 100 >= static_cast<long double>(transferEnable) * 95;
}

std::optional<std::int64_t> XBoardSubscription::remainingDaysAt(std::int64_t nowUs) const
{
    return subscriptionDaysUntil(expiresAtMs ? std::optional<std::int64_t>(*expiresAtMs * 1000) : std::nullopt, nowUs);
}

bool XBoardSubscription::expiresSoonAt(std::int64_t nowUs) const
{
    if (!expiresAtMs)
        return false;
    const std::int64_t diff = *expiresAtMs * 1000 - nowUs;
    // Both ends are open: already expired is not soon, nor is exactly three days left.
    return diff > 0 && diff < kSoonUs;
}

Json XBoardSubscriptionSnapshot::toJson() const
{
    return Json{{"updatedAt", updatedAtMs}, {"data", data.toJson()}};
}

std::optional<XBoardSubscriptionSnapshot> XBoardSubscriptionSnapshot::tryDecode(const Json& value, std::int64_t nowMs)
{
    try {
        if (!value.is_object() || !value.contains("updatedAt") || !value["updatedAt"].is_number_integer()
            || !value.contains("data"))
            return std::nullopt;
        const std::int64_t at = value["updatedAt"].get<std::int64_t>();
        // A stamp ahead of the given clock is refused, so a snapshot cannot claim to come from the
        // future.
        if (at <= 0 || at > nowMs)
            return std::nullopt;
        return XBoardSubscriptionSnapshot{XBoardSubscription::fromStatusResponse(value["data"]), at};
    } catch (...) {
        return std::nullopt;
    }
}

QString XBoardSession::encode(const std::optional<XBoardSubscriptionSnapshot>& snapshot) const
{
    Json out{{"panel", panel.toStdString()}, {"email", email.toStdString()}, {"authorization", authorization.toStdString()},
        {"profileId", profileId}};
    // A snapshot passed in wins over the one the session holds.
    const auto& chosen = snapshot ? snapshot : subscription;
    if (chosen)
        out["subscription"] = chosen->toJson();
    return QString::fromStdString(out.dump());
}

XBoardSession XBoardSession::decode(const QString& text, std::int64_t nowMs)
{
    Json value;
    try {
        value = Json::parse(text.toStdString());
    } catch (const Json::exception&) {
        throw FormatError(QStringLiteral("Invalid stored session"));
    }
    if (!value.is_object())
        throw FormatError(QStringLiteral("Invalid stored session"));
    for (const char* key : {"panel", "email", "authorization"})
        if (!value.contains(key) || !value[key].is_string())
            throw FormatError(QStringLiteral("Invalid stored session"));
    if (!value.contains("profileId") || !value["profileId"].is_number_integer())
        throw FormatError(QStringLiteral("Invalid stored session"));
    XBoardSession out;
    out.panel = QString::fromStdString(value["panel"].get<std::string>());
    out.email = QString::fromStdString(value["email"].get<std::string>()).trimmed();
    out.authorization = QString::fromStdString(value["authorization"].get<std::string>());
    out.profileId = value["profileId"].get<std::int64_t>();
    if (value.contains("subscription"))
        out.subscription = XBoardSubscriptionSnapshot::tryDecode(value["subscription"], nowMs);
    return out;
}

} // namespace kolven::xboard
