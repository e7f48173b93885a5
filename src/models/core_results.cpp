/*
 * Decodes the core's answers into records, taking care not to copy the large JSON trees some of
 * them carry. For ProfileBase and ProxiesData the field table only checks that the tree is an
 * object and reads the smaller fields; readTakingTree then moves the tree out of the answer. The
 * remaining records are read and written by their tables alone, apart from subscription info,
 * whose keys need a reader of their own.
 */
#include "models/core_results.h"

#include "models/record_fields.h"

#include <utility>

namespace kolven::models {

namespace {

using fieldtable::Need;

// The configuration map is taken by the readers below, copied or moved: here it is only checked.
Json checkedObject(const Json& o, const char* key)
{
    (void)json::requiredObject(o, key);
    return Json::object();
}

// Here config and digest must be present, while the rule and proxy fields may be absent.
const fieldtable::LazyRecordFields<ProfileBase> kProfileBaseFields {[] {
    return fieldtable::RecordFields<ProfileBase> {"ProfileBase", "profileBase", {
        {"config", &ProfileBase::config, [](const Json& o) { return checkedObject(o, "config"); }},
        {"digest", &ProfileBase::digest, Need::required},
        {"match-rules", &ProfileBase::matchRules},
        {"proxies", &ProfileBase::proxies},
        {"proxy-groups", &ProfileBase::proxyGroups},
        {"rules", &ProfileBase::rules},
    }};
}};

const fieldtable::LazyRecordFields<ProxiesData> kProxiesDataFields {[] {
    return fieldtable::RecordFields<ProxiesData> {"ProxiesData", "proxiesData", {
        {"proxies", &ProxiesData::proxies, [](const Json& o) { return checkedObject(o, "proxies"); }},
        {"all", &ProxiesData::all, Need::required},
    }};
}};

const fieldtable::LazyRecordFields<ExternalProvider> kExternalProviderFields {[] {
    return fieldtable::RecordFields<ExternalProvider> {"ExternalProvider", "provider", {
        {"name", &ExternalProvider::name, Need::required},
        {"type", &ExternalProvider::type, Need::required},
        {"path", &ExternalProvider::path},
        {"count", &ExternalProvider::count, Need::required},
        {"subscription-info", &ExternalProvider::subscriptionInfo,
            [](const Json& o) { return subscriptionInfoFormCore(json::at(o, "subscription-info")); }},
        {"vehicle-type", &ExternalProvider::vehicleType, Need::required},
        {"update-at", &ExternalProvider::updateAt, Need::required},
    }};
}};

const fieldtable::LazyRecordFields<ChangeProxyResult> kChangeProxyResultFields {[] {
    return fieldtable::RecordFields<ChangeProxyResult> {"ChangeProxyResult", "changeProxyResult", {
        {"message", &ChangeProxyResult::message},
        {"changed", &ChangeProxyResult::changed},
    }};
}};

// The value may be missing from an answer, but the name and the URL may not.
const fieldtable::LazyRecordFields<Delay> kDelayFields {[] {
    return fieldtable::RecordFields<Delay> {"Delay", "delay", {
        {"name", &Delay::name, Need::required},
        {"url", &Delay::url, Need::required},
        {"value", &Delay::value},
    }};
}};

const fieldtable::LazyRecordFields<CoreMemoryStats> kCoreMemoryStatsFields {[] {
    return fieldtable::RecordFields<CoreMemoryStats> {"CoreMemoryStats", "coreMemoryStats", {
        {"rss", &CoreMemoryStats::rss},
        {"heap-inuse", &CoreMemoryStats::heapInuse},
        {"heap-idle", &CoreMemoryStats::heapIdle},
        {"stack-inuse", &CoreMemoryStats::stackInuse},
        {"runtime-other", &CoreMemoryStats::runtimeOther},
    }};
}};

// The fields, then the one large tree the table only checked, moved out of the answer.
template<typename R>
R readTakingTree(const fieldtable::LazyRecordFields<R>& fields, Json&& o, Json R::*tree, const char* key)
{
    // The order matters: reading first proves that the key exists and holds an object, so the find
    // below cannot miss. It also has to finish before the move, which leaves that entry of o
    // without its content.
    R r = fields.read(o);
    r.*tree = std::move(*o.find(key));
    return r;
}

} // namespace

// Copies the whole answer so that the caller's value stays intact; pass an rvalue to avoid the
// copy when the answer is no longer needed.
ProfileBase ProfileBase::fromJson(const Json& o) { return fromJson(Json(o)); }

ProfileBase ProfileBase::fromJson(Json&& o)
{
    return readTakingTree(kProfileBaseFields, std::move(o), &ProfileBase::config, "config");
}

KOLVEN_RECORD_WRITTEN_BY_FIELDS(ProfileBase, kProfileBaseFields)

bool operator==(const ProfileBase& a, const ProfileBase& b)
{
    // The small fields are compared first, so the deep walk over the configuration runs only when
    // all of them match. A new field has to be added here by hand, as this comparison is not
    // defaulted.
    return a.digest == b.digest && a.matchRules == b.matchRules && a.proxies == b.proxies
        && a.proxyGroups == b.proxyGroups && a.rules == b.rules && json::deepEquals(a.config, b.config);
}

ProxiesData ProxiesData::fromJson(const Json& o) { return fromJson(Json(o)); }

ProxiesData ProxiesData::fromJson(Json&& o)
{
    return readTakingTree(kProxiesDataFields, std::move(o), &ProxiesData::proxies, "proxies");
}

KOLVEN_RECORD_WRITTEN_BY_FIELDS(ProxiesData, kProxiesDataFields)

bool operator==(const ProxiesData& a, const ProxiesData& b)
{
    return a.all == b.all && json::deepEquals(a.proxies, b.proxies);
}

std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json& value)
{
    // No information is a normal answer and gives none, not a record of zeros; any other value
    // that is not an object fails.
    if (value.is_null())
        return std::nullopt;
    json::requireObject(value, "subscription-info");
    SubscriptionInfo info;
    // These keys start with a capital, unlike the lower-case ones in the tables above, and the
    // spelling has to stay as it is for the values to be found.
    info.upload = json::integer(value, "Upload");
    info.download = json::integer(value, "Download");
    info.total = json::integer(value, "Total");
    info.expire = json::integer(value, "Expire");
    return info;
}

KOLVEN_RECORD_BY_FIELDS(ExternalProvider, kExternalProviderFields)

KOLVEN_RECORD_BY_FIELDS(ChangeProxyResult, kChangeProxyResultFields)

KOLVEN_RECORD_BY_FIELDS(Delay, kDelayFields)

KOLVEN_RECORD_BY_FIELDS(CoreMemoryStats, kCoreMemoryStatsFields)

} // namespace kolven::models
