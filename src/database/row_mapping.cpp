/*
 * Converts between SQL rows and the records for profiles, rules, proxy groups and disabled rules,
 * with a reader and a writer for each. Readers fetch columns by name; writers list the columns
 * with their values, and an upsert is built from that list, so a name has to agree in the reader,
 * the writer and the table's schema. A proxy group is split: some fields have their own columns,
 * and the rest go as one JSON object into definition, to be merged again on reading. A reader
 * throws when a value cannot become a record, and the list reads in row_helpers.h catch that row
 * by row.
 */
#include "database/row_mapping.h"

#include "database/converters.h"
#include "platform/secure/secret_box.h"

#include "util/salvage.h"

namespace kolven::database {

using models::Json;

namespace {
// Nothing is caught here, so how a name outside the table ends is decided by names.parse, and an
// exception from it passes through the row reader to its caller.
template<typename E, std::size_t N>
E enumByName(const QString& name, const models::EnumNames<E, N>& names)
{
    return names.parse(name.toStdString());
}

// NULL stays an empty date instead of turning into 1970. Only whole seconds are stored, so a time
// of 12:00:05.700 written by profileColumns comes back as 12:00:05.
std::optional<QDateTime> dateOf(const std::optional<std::int64_t>& seconds)
{
    if (!seconds)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(*seconds);
}
} // namespace

models::Profile profileFromRow(const sql::Row& row)
{
    models::Profile p;
    p.id = row.integer(QStringLiteral("id"));
    p.type = enumByName(row.text(QStringLiteral("type")), models::kProfileTypeNames);
    p.label = row.text(QStringLiteral("label"));
    p.currentGroupName = row.textOrNull(QStringLiteral("current_group_name"));
    p.url = row.text(QStringLiteral("url"));
    // Stored sealed; a plain value written by an older build still reads.
    const auto key = row.textOrNull(QStringLiteral("age_secret_key"));
    // The record does not tell a missing key from an empty one: NULL reads as an empty string, and
    // profileColumns writes an empty string back as NULL without sealing it.
    p.ageSecretKey = key ? secure::openSecret(*key) : QString();
    p.lastUpdateDate = dateOf(row.integerOrNull(QStringLiteral("last_update_date")));
    p.extendType = enumByName(row.text(QStringLiteral("extend_type")), models::kExtendTypeNames);
    p.scriptId = row.integerOrNull(QStringLiteral("script_id"));
    p.matchTarget = row.textOrNull(QStringLiteral("match_target"));
    // The unit is fixed by the column, so 3600000 reads as one hour; profileColumns casts back to
    // milliseconds before it takes the count.
    p.autoUpdateDuration = std::chrono::milliseconds(row.integer(QStringLiteral("auto_update_duration_millis")));
    p.subscriptionInfo = decodeSubscriptionInfo(row.textOrNull(QStringLiteral("subscription_info")));
    p.autoUpdate = row.boolean(QStringLiteral("auto_update"));
    p.selectedMap = decodeStringMap(row.text(QStringLiteral("selected_map")));
    p.unfoldSet = decodeStringSet(row.text(QStringLiteral("unfold_set")));
    p.order = row.integerOrNull(QStringLiteral("order"));
    // An empty decode result is replaced by default overrides, so users of the record need no test
    // for missing ones.
    p.overrides = decodeOverrides(row.textOrNull(QStringLiteral("overrides"))).value_or(models::ProfileOverrides{});
    return p;
}

Columns profileColumns(const models::Profile& p, std::optional<qint64> order)
{
    // The list has the same names in the same order for every profile, which lets putRows reuse
    // one statement text for a batch. Absent values are listed as NULL and not left out, because
    // an upsert keeps the stored value of a column it is not given: a cleared script id would
    // otherwise survive.
    return {
        {QStringLiteral("id"), std::int64_t(p.id)},
        {QStringLiteral("type"), QString::fromLatin1(models::kProfileTypeNames.name(p.type))},
        {QStringLiteral("label"), p.label},
        {QStringLiteral("current_group_name"), optText(p.currentGroupName)},
        {QStringLiteral("url"), p.url},
        {QStringLiteral("age_secret_key"), p.ageSecretKey.isEmpty() ? sql::null() : sql::Value(secure::sealSecret(p.ageSecretKey))},
        {QStringLiteral("last_update_date"),
         p.lastUpdateDate ? sql::Value(std::int64_t(p.lastUpdateDate->toSecsSinceEpoch())) : sql::null()},
        {QStringLiteral("extend_type"), QString::fromLatin1(models::kExtendTypeNames.name(p.extendType))},
        {QStringLiteral("script_id"), optInt(p.scriptId)},
        {QStringLiteral("match_target"), optText(p.matchTarget)},
        {QStringLiteral("auto_update_duration_millis"),
         std::int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(p.autoUpdateDuration).count())},
        {QStringLiteral("subscription_info"), encodeSubscriptionInfo(p.subscriptionInfo)},
        {QStringLiteral("auto_update"), std::int64_t(p.autoUpdate ? 1 : 0)},
        {QStringLiteral("selected_map"), encodeStringMap(p.selectedMap)},
        {QStringLiteral("unfold_set"), encodeStringSet(p.unfoldSet)},
        {QStringLiteral("order"), optInt(order ? order : p.order)},
        {QStringLiteral("overrides"), encodeOverrides(p.overrides)},
    };
}

models::Rule ruleFromRow(const sql::Row& row)
{
    models::Rule r;
    r.id = row.integer(QStringLiteral("id"));
    r.profileId = row.integerOrNull(QStringLiteral("profile_id"));
    const QString action = row.text(QStringLiteral("rule_action"));
    const auto a = models::ruleActionByName(action);
    // One unknown action makes the whole row unreadable. readable() then logs and skips it, and
    // removeReadable() keeps it in the table, so a rule that could not be shown is not deleted by
    // writing the list back.
    if (!a)
        throw models::FormatError(QStringLiteral("Unknown rule action: %1").arg(action));
    r.ruleAction = *a;
    r.content = row.textOrNull(QStringLiteral("content"));
    r.ruleTarget = row.textOrNull(QStringLiteral("rule_target"));
    r.ruleProvider = row.textOrNull(QStringLiteral("rule_provider"));
    r.subRule = row.textOrNull(QStringLiteral("sub_rule"));
    r.noResolve = row.boolean(QStringLiteral("no_resolve"));
    r.src = row.boolean(QStringLiteral("src"));
    r.order = row.textOrNull(QStringLiteral("order"));
    return r;
}

Columns ruleColumns(const models::Rule& r, std::optional<qint64> profileId)
{
    // A rule of profile 3 written with 7 is stored under 7. With neither id the column becomes
    // NULL, which makes the rule application-wide.
    const auto owner = profileId ? profileId : r.profileId;
    return {
        {QStringLiteral("id"), std::int64_t(r.id)},
        {QStringLiteral("profile_id"), optInt(owner)},
        {QStringLiteral("rule_action"), models::ruleActionName(r.ruleAction)},
        {QStringLiteral("content"), optText(r.content)},
        {QStringLiteral("rule_target"), optText(r.ruleTarget)},
        {QStringLiteral("rule_provider"), optText(r.ruleProvider)},
        {QStringLiteral("sub_rule"), optText(r.subRule)},
        {QStringLiteral("no_resolve"), std::int64_t(r.noResolve ? 1 : 0)},
        {QStringLiteral("src"), std::int64_t(r.src ? 1 : 0)},
        {QStringLiteral("order"), optText(r.order)},
    };
}

QString proxyGroupDefinition(const models::ProxyGroup& group)
{
    // These are the JSON keys that proxyGroupFromRow fills from columns, and the two lists have to
    // match. A key that is listed here but not filled there would be lost on writing; a key
    // missing here would be stored twice, with the column winning on reading.
    static const char* const kColumnKeys[] = {"profileId", "id", "name", "type", "proxies", "use", "order"};
    Json out = Json::object();
    const Json full = group.toJson();
    // With id 5, one option set to 1 and another set to null, only the option set to 1 reaches the
    // result. A null option is simply absent from the stored text.
    for (const auto& [key, value] : full.items()) {
        if (value.is_null() || std::find_if(std::begin(kColumnKeys), std::end(kColumnKeys),
                                            [&](const char* k) { return key == k; }) != std::end(kColumnKeys))
            continue;
        out[key] = value;
    }
    return compactJson(out);
}

models::ProxyGroup proxyGroupFromRow(const sql::Row& row)
{
    const QString label = QStringLiteral("proxy group options");
    const auto id = row.integer(QStringLiteral("id"));
    const auto profileId = row.integer(QStringLiteral("profile_id"));
    const QString name = row.text(QStringLiteral("name"));
    const QString type = row.text(QStringLiteral("type"));
    const auto proxiesText = row.textOrNull(QStringLiteral("proxies"));
    const auto useText = row.textOrNull(QStringLiteral("use"));
    const auto order = row.textOrNull(QStringLiteral("order"));
    const QString definition = row.text(QStringLiteral("definition"));

    // The first function parses the stored text and throws when it is unusable; the second
    // supplies an empty object as the default. Damage in definition is thus handled apart from the
    // columns, which have been read above.
    Json options = util::decodeOrRestoreDefault(
        label,
        [&] {
            Json j = Json::parse(definition.toStdString());
            // Valid JSON may also be an array, a number or null. The text [1] parses, but keys
            // cannot be laid over it further down, so it is rejected like broken text.
            if (!j.is_object())
                throw std::runtime_error("expected a JSON object");
            return j;
        },
        [] { return Json::object(); });

    Json columns = Json::object();
    columns["profileId"] = profileId;
    columns["id"] = id;
    columns["name"] = name.toStdString();
    columns["type"] = type.toStdString();
    // A NULL column becomes JSON null while a stored list is decoded, so "no list" and "empty
    // list" stay different. proxyGroupColumns keeps the same difference when writing.
    columns["proxies"] = proxiesText ? Json(models::json::strList(decodeStringList(*proxiesText))) : Json();
    columns["use"] = useText ? Json(models::json::strList(decodeStringList(*useText))) : Json();
    columns["order"] = order ? Json(order->toStdString()) : Json();

    // The column values are put over a copy of whatever options are passed in, so each decoding
    // attempt has the id, name and type. They also replace equal keys in definition, which makes
    // the columns the authority.
    return util::decodeSalvaging(label, options, [&](const Json& opts) {
        Json j = opts;
        for (const auto& [k, v] : columns.items())
            j[k] = v;
        return models::ProxyGroup::fromJson(j);
    });
}

Columns proxyGroupColumns(const models::ProxyGroup& g, std::optional<qint64> profileId, std::optional<QString> order)
{
    // The precedence is the reverse of ruleColumns: a group of profile 3 written with 7 stays with
    // 3, and the argument only fills a gap.
    const auto owner = g.profileId ? g.profileId : profileId;
    // The profile_id column is NOT NULL, so a group without an owner is stopped here, before any
    // statement is run.
    if (!owner)
        throw std::invalid_argument("Null check operator used on a null value: proxy group without profile");
    return {
        {QStringLiteral("id"), std::int64_t(g.id)},
        {QStringLiteral("profile_id"), std::int64_t(*owner)},
        {QStringLiteral("name"), g.name},
        {QStringLiteral("type"), models::groupTypeStored(g.type)},
        {QStringLiteral("proxies"), g.proxies ? sql::Value(encodeStringList(*g.proxies)) : sql::null()},
        {QStringLiteral("use"), g.use ? sql::Value(encodeStringList(*g.use)) : sql::null()},
        {QStringLiteral("definition"), proxyGroupDefinition(g)},
        {QStringLiteral("order"), optText(order ? order : g.order)},
    };
}

models::DisabledRule disabledRuleFromRow(const sql::Row& row)
{
    // The fields are filled by position and both are integers, so exchanging the two values would
    // still compile and would silently mix up the ids.
    return {row.integer(QStringLiteral("profile_id")), row.integer(QStringLiteral("rule_id"))};
}

Columns disabledRuleColumns(const models::DisabledRule& r)
{
    // These two columns are also the whole primary key, so writing the same pair twice leaves one
    // row.
    return {{QStringLiteral("profile_id"), std::int64_t(r.profileId)}, {QStringLiteral("rule_id"), std::int64_t(r.ruleId)}};
}

} // namespace kolven::database
