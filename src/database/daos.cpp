/*
 * Reads and writes profiles, proxy groups, rules and the per-profile list of disabled rules, over
 * a connection the caller passes in. Model lists are read through readable, which takes a row
 * reader and skips the rows it cannot read. Writes turn models into column lists for the shared
 * row helpers, then record in the update sink which table changed and how. Where a name sits
 * inside JSON or rule content, SQL only narrows the candidates and the decoded value decides.
 */
#include "database/daos.h"

#include "database/converters.h"

#include "util/indexing.h"
#include "models/renaming.h"

namespace kolven::database {

namespace {
// Reads the first column of each row. std::get throws on another type, NULL included, so the
// statement must select an integer that is never NULL.
std::vector<qint64> intColumn(sql::Connection& c, const QString& statement, const std::vector<sql::Value>& params = {})
{
    std::vector<qint64> out;
    for (const auto& row : c.query(statement, params))
        out.push_back(std::get<std::int64_t>(row.at(0)));
    return out;
}

// Rule i with the i-th fresh order key, so the stored order is the list order.
std::vector<Columns> keyedRuleRows(const std::vector<models::Rule>& rules, std::optional<qint64> profileId)
{
    const auto keys = util::indexing().generateNKeys(int(rules.size()));
    std::vector<Columns> rows;
    rows.reserve(rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        rows.push_back(ruleColumns(rules[i], profileId));
        // Overwrites the last column, so this relies on ruleColumns putting the order key last. A
        // column added after it there would receive the key instead.
        rows.back().back().second = keys[qsizetype(i)];
    }
    return rows;
}

// The profile's rules that ruleFromRow cannot read: a text action it knows, the texts text or
// NULL, the flags 0 or 1. Must select exactly the rows it throws on.
std::int64_t unreadableRuleCount(sql::Connection& c, qint64 profileId)
{
    // Built once, on the first call. The action names come from the enum's own table, so an action
    // added there is accepted here as well.
    static const QString statement = [] {
        QStringList names;
        for (std::size_t i = 0; i < models::kRuleActionCount; ++i)
            names << QLatin1Char('\'') + models::ruleActionName(static_cast<models::RuleAction>(i)) + QLatin1Char('\'');
        // The typeof tests are what make NULL count as unreadable. For a NULL rule_action the IN
        // test alone yields NULL, and NOT of that is NULL too, so the row would be missed; typeof
        // gives 'null', which makes the whole AND false and the NOT true. The flags work the same
        // way. A change to what ruleFromRow accepts must be repeated here.
        return QStringLiteral(
                   "SELECT COUNT(*) FROM rules WHERE profile_id = ? AND NOT (typeof(id) = 'integer' AND "
                   "typeof(rule_action) = 'text' AND rule_action IN (%1) AND typeof(content) IN ('text', 'null') AND "
                   "typeof(rule_target) IN ('text', 'null') AND typeof(rule_provider) IN ('text', 'null') AND "
                   "typeof(sub_rule) IN ('text', 'null') AND typeof(\"order\") IN ('text', 'null') AND "
                   "typeof(no_resolve) = 'integer' AND no_resolve IN (0, 1) AND typeof(src) = 'integer' AND src IN (0, 1))")
            .arg(names.join(QStringLiteral(", ")));
    }();
    return intColumn(c, statement, {std::int64_t(profileId)}).front();
}
} // namespace

// Profiles ------------------------------------------------------------------------------------

std::vector<models::Profile> queryProfiles(sql::Connection& c)
{
    // The id settles equal and missing order values, which gives the sequence that compareProfiles
    // defines in memory.
    return readable<models::Profile>(c, kProfiles, profileFromRow, {}, {}, kOrderNullsLast + QStringLiteral(", id ASC"));
}

std::optional<models::Profile> getProfile(sql::Connection& c, qint64 id)
{
    // A stored profile that cannot be read yields no row, so the caller sees the same result as
    // for an unknown id.
    auto rows = readable<models::Profile>(c, kProfiles, profileFromRow, QStringLiteral("id = ?"), {std::int64_t(id)});
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

std::vector<qint64> customProfileIds(sql::Connection& c)
{
    // Looks at the type column alone, so a custom profile counts even if the rest of its row
    // cannot be read.
    return intColumn(c, QStringLiteral("SELECT id FROM profiles WHERE type = 'custom'"));
}

// Sorts by order, then profiles without one, then by id; keep it in step with queryProfiles. Order
// 1 with id 9 comes before order 1 with id 12, and both come before id 3 without an order.
int compareProfiles(const models::Profile& a, const models::Profile& b)
{
    if (a.order && b.order && *a.order != *b.order)
        return *a.order < *b.order ? -1 : 1;
    if (a.order && !b.order)
        return -1;
    if (!a.order && b.order)
        return 1;
    return a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
}

void putProfile(sql::Connection& c, sql::UpdateSink& sink, const models::Profile& p, std::optional<qint64> order)
{
    putRow(c, kProfiles, kIdKey, profileColumns(p, order));
    sink.add(kProfiles, sql::UpdateKind::update);
}

void putAllProfiles(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::Profile>& profiles)
{
    putRecords(c, sink, kProfiles, kIdKey, profiles, [](const models::Profile& p) { return profileColumns(p); });
}

void setAllProfiles(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::Profile>& profiles)
{
    std::vector<Columns> rows;
    std::vector<qint64> keep;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        // The list position becomes the stored order, whatever order the profile carries.
        rows.push_back(profileColumns(profiles[i], qint64(i)));
        keep.push_back(profiles[i].id);
    }
    // One transaction, so readers do not find the new rows beside the ones due for removal. The
    // removal spares the listed ids: storing profiles 5 and 2 gives them orders 0 and 1, and a
    // readable profile 7 is removed.
    c.transaction([&] {
        putRows(c, kProfiles, kIdKey, rows);
        removeReadable(c, kProfiles, kIdKey, profileFromRow, QStringLiteral("id NOT IN (%1)").arg(placeholders(keep.size())),
                       integerValues(keep));
    });
    // Reported after the transaction returns, so an exception out of it leaves the sink untouched.
    sink.add(kProfiles, sql::UpdateKind::update);
    sink.add(kProfiles, sql::UpdateKind::remove);
}

// Proxy groups --------------------------------------------------------------------------------

std::vector<models::ProxyGroup> queryProxyGroups(sql::Connection& c, qint64 profileId)
{
    return readable<models::ProxyGroup>(c, kProxyGroups, proxyGroupFromRow, QStringLiteral("profile_id = ?"),
                                        {std::int64_t(profileId)}, kOrderNullsLast);
}

std::int64_t profileGroupsCount(sql::Connection& c, qint64 profileId)
{
    return countRows(c, kProxyGroups, QStringLiteral("profile_id = ?"), {std::int64_t(profileId)});
}

QStringList groupNames(sql::Connection& c, std::optional<qint64> except)
{
    QStringList out;
    const auto rows = except ? c.query(QStringLiteral("SELECT DISTINCT name FROM proxy_groups WHERE profile_id != ?"),
                                       {std::int64_t(*except)})
                             : c.query(QStringLiteral("SELECT DISTINCT name FROM proxy_groups"));
    for (const auto& r : rows)
        out << std::get<QString>(r.at(0));
    return out;
}

std::set<qint64> profileIdsUsing(sql::Connection& c, const QString& providerName)
{
    std::set<qint64> out;
    // The column holds a JSON list, so it is decoded and compared by whole names; a text search
    // for "ab" would also hit "abc". A damaged list reads as empty and names no provider.
    for (const auto& r : c.query(QStringLiteral("SELECT profile_id, use FROM proxy_groups WHERE use IS NOT NULL"))) {
        if (decodeStringList(r.text(QStringLiteral("use"))).contains(providerName))
            out.insert(r.integer(QStringLiteral("profile_id")));
    }
    return out;
}

void renameUse(sql::Connection& c, sql::UpdateSink& sink, const std::vector<qint64>& profileIds, const QString& newName,
               const QString& oldName)
{
    if (profileIds.empty())
        return;
    // Groups without a use list are left out at once, as there is nothing in them to rename.
    const auto rows = c.query(
        QStringLiteral("SELECT * FROM proxy_groups WHERE profile_id IN (%1) AND use IS NOT NULL").arg(placeholders(profileIds.size())),
        integerValues(profileIds));
    for (const auto& row : rows) {
        QStringList use = decodeStringList(row.text(QStringLiteral("use")));
        if (!use.contains(oldName))
            continue;
        const auto group = proxyGroupFromRow(row);
        // Each occurrence is replaced in place, so the order of the list stays as it was.
        for (auto& u : use)
            if (u == oldName)
                u = newName;
        std::optional<QString> definition;
        // The definition can name providers a second time, as the keys of use-position. It is
        // touched only if the old name is among them.
        const auto position = group.usePosition;
        if (position && position->contains(oldName)) {
            // Works on the stored definition text instead of rebuilding it from the group, so its
            // other keys keep their values and, with an ordered JSON type, their places.
            Json def = Json::parse(row.text(QStringLiteral("definition")).toStdString());
            Json moved = Json::object();
            // Copies the entries under their keys, with the old name swapped for the new one. If
            // the new name is already a key, the later of the two entries wins.
            for (const auto& [k, v] : *position)
                moved[(k == oldName ? newName : k).toStdString()] = v;
            def["use-position"] = moved;
            definition = compactJson(def);
        }
        // Only the columns that changed are written, in a single statement, so the list and the
        // positions cannot end up under different names.
        if (definition)
            c.execute(QStringLiteral("UPDATE proxy_groups SET use = ?, definition = ? WHERE id = ?"),
                      {encodeStringList(use), *definition, row.integer(QStringLiteral("id"))});
        else
            c.execute(QStringLiteral("UPDATE proxy_groups SET use = ? WHERE id = ?"),
                      {encodeStringList(use), row.integer(QStringLiteral("id"))});
        sink.add(kProxyGroups, sql::UpdateKind::update);
    }
}

void putProxyGroup(sql::Connection& c, sql::UpdateSink& sink, const models::ProxyGroup& g, std::optional<qint64> profileId,
                   std::optional<QString> order)
{
    putRow(c, kProxyGroups, kIdKey, proxyGroupColumns(g, profileId, std::move(order)));
    sink.add(kProxyGroups, sql::UpdateKind::update);
}

void deleteProxyGroups(sql::Connection& c, sql::UpdateSink& sink, const std::vector<qint64>& list)
{
    deleteInChunks(c, sink, kProxyGroups, QStringLiteral("id"), integerValues(list));
}

void setProfileGroups(sql::Connection& c, sql::UpdateSink& sink, qint64 profileId, const std::vector<models::ProxyGroup>& groups)
{
    removeReadable(c, kProxyGroups, kIdKey, proxyGroupFromRow, QStringLiteral("profile_id = ?"), {std::int64_t(profileId)});
    sink.add(kProxyGroups, sql::UpdateKind::remove);
    // The given profile is passed for each group, whatever profile the group carries. No order is
    // passed, unlike in putAllProxyGroups, which hands out fresh keys.
    putRecords(c, sink, kProxyGroups, kIdKey, groups, [profileId](const models::ProxyGroup& g) { return proxyGroupColumns(g, profileId); });
}

void putAllProxyGroups(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::ProxyGroup>& groups)
{
    // One run of keys covers the whole list, across profiles. Each profile still keeps its own
    // sequence: groups A1, B1, A2 get the first, second and third key, and profile A reads back
    // A1, A2.
    const auto keys = util::indexing().generateNKeys(int(groups.size()));
    for (std::size_t i = 0; i < groups.size(); ++i)
        putRow(c, kProxyGroups, kIdKey, proxyGroupColumns(groups[i], std::nullopt, keys[qsizetype(i)]));
    sink.add(kProxyGroups, sql::UpdateKind::update);
}

void setAllProxyGroups(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::ProxyGroup>& groups)
{
    removeReadable(c, kProxyGroups, kIdKey, proxyGroupFromRow);
    sink.add(kProxyGroups, sql::UpdateKind::remove);
    putAllProxyGroups(c, sink, groups);
}

// Rules ---------------------------------------------------------------------------------------

std::vector<models::Rule> queryRulesOwnedBy(sql::Connection& c, std::optional<qint64> profileId)
{
    // Two conditions are needed because "profile_id = NULL" matches no row in SQL; the rules
    // without a profile have to be asked for with IS NULL.
    if (profileId)
        return readable<models::Rule>(c, kRules, ruleFromRow, QStringLiteral("profile_id = ?"), {std::int64_t(*profileId)},
                                      kOrderNullsLast);
    return readable<models::Rule>(c, kRules, ruleFromRow, QStringLiteral("profile_id IS NULL"), {}, kOrderNullsLast);
}

std::vector<models::Rule> queryAddedRules(sql::Connection& c, qint64 profileId)
{
    // The profile id is bound twice, once for ownership and once for the disabled list.
    // "profile_id IS NULL" sorts as 0 or 1, so the profile's own rules come first and the
    // application-wide ones after them, each block by its order key.
    return readable<models::Rule>(
        c, kRules, ruleFromRow,
        QStringLiteral("(profile_id IS NULL OR profile_id = ?) AND id NOT IN (SELECT rule_id FROM disabled_rules WHERE profile_id = ?)"),
        {std::int64_t(profileId), std::int64_t(profileId)}, QStringLiteral("profile_id IS NULL ASC, ") + kOrderNullsLast);
}

std::vector<qint64> queryDisabledRuleIds(sql::Connection& c, qint64 profileId)
{
    return intColumn(c, QStringLiteral("SELECT rule_id FROM disabled_rules WHERE profile_id = ?"), {std::int64_t(profileId)});
}

QStringList ruleSetNamesOf(const models::Rule& rule)
{
    return models::RuleReferences::ruleSets(rule);
}

// Finds the custom profiles with rules that refer to the rule set, directly or nested in the
// content of a logical or sub-rule. The join leaves out application-wide rules and profiles of
// other types.
std::set<qint64> profileIdsUsingRuleProvider(sql::Connection& c, const QString& ruleSet)
{
    // The name is bound, never spliced into the statement: it is user text.
    const auto rows = c.query(QStringLiteral(
        "SELECT DISTINCT r.profile_id, r.rule_action, r.content, r.rule_provider FROM rules r "
        "INNER JOIN profiles p ON p.id = r.profile_id WHERE p.type = 'custom' AND "
        "((r.rule_action = 'RULE_SET' AND r.rule_provider = ?) OR "
        "(r.rule_action IN ('AND', 'OR', 'NOT', 'SUB_RULE') AND r.content LIKE '%' || ? || '%'))"),
        {ruleSet, ruleSet});
    std::set<qint64> out;
    for (const auto& row : rows) {
        // A partial rule, filled with just the columns selected above, to run through
        // ruleSetNamesOf. The id was not selected, so it gets a dummy value.
        models::Rule r;
        r.id = -1;
        const auto action = models::ruleActionByName(row.text(QStringLiteral("rule_action")));
        if (!action)
            continue;
        r.ruleAction = *action;
        r.content = row.textOrNull(QStringLiteral("content"));
        r.ruleProvider = row.textOrNull(QStringLiteral("rule_provider"));
        // LIKE finds substrings, so this check decides: a search for "ads" also fetches content
        // naming only "ads-extra", which is dropped here. A % or _ in the name merely widens what
        // LIKE fetches.
        if (ruleSetNamesOf(r).contains(ruleSet))
            out.insert(row.integer(QStringLiteral("profile_id")));
    }
    return out;
}

// Renames in two passes. Direct RULE_SET rules are changed by one UPDATE; rules that may hold the
// name inside their content are read, checked and rewritten one by one.
int renameRuleProvider(sql::Connection& c, sql::UpdateSink& sink, const std::vector<qint64>& profileIds, const QString& newName,
                       const QString& oldName)
{
    if (profileIds.empty())
        return 0;
    // The values must follow the placeholders: for profiles 3 and 8 they are the new name, 3, 8,
    // the old name.
    std::vector<sql::Value> params{newName};
    for (const auto& v : integerValues(profileIds))
        params.push_back(v);
    params.push_back(oldName);
    int count = c.execute(QStringLiteral("UPDATE rules SET rule_provider = ? WHERE profile_id IN (%1) AND rule_action = 'RULE_SET' "
                                         "AND rule_provider = ?")
                              .arg(placeholders(profileIds.size())),
                          params);
    std::vector<sql::Value> nested = integerValues(profileIds);
    nested.push_back(oldName);
    const auto rules = readable<models::Rule>(
        c, kRules, ruleFromRow,
        QStringLiteral("profile_id IN (%1) AND rule_action IN ('AND', 'OR', 'NOT', 'SUB_RULE') AND content LIKE '%' || ? || '%'")
            .arg(placeholders(profileIds.size())),
        nested);
    models::Renames renames;
    renames.insert(oldName, newName);
    for (const auto& r : rules) {
        // Drops the rules that LIKE matched only by substring, so they are neither written nor
        // counted.
        if (!ruleSetNamesOf(r).contains(oldName))
            continue;
        const auto renamed = models::RuleReferences::renamedRuleSets(r, renames);
        // Writes the content alone, so the rule's other columns, its order key among them, stay as
        // stored.
        c.execute(QStringLiteral("UPDATE rules SET content = ? WHERE id = ?"), {optText(renamed.content), std::int64_t(r.id)});
        ++count;
    }
    if (count > 0)
        sink.add(kRules, sql::UpdateKind::update);
    // The two passes select different actions, so no rule is counted twice.
    return count;
}

void renameRuleTarget(sql::Connection& c, sql::UpdateSink& sink, qint64 profileId, const QString& newName, const QString& oldName)
{
    // Matches the whole target within this profile; application-wide rules have a NULL profile_id
    // and are not touched. The sink hears of it only if a row changed.
    if (c.execute(QStringLiteral("UPDATE rules SET rule_target = ? WHERE profile_id = ? AND rule_target = ?"),
                  {newName, std::int64_t(profileId), oldName})
        > 0)
        sink.add(kRules, sql::UpdateKind::update);
}

void putRule(sql::Connection& c, sql::UpdateSink& sink, const models::Rule& rule, std::optional<qint64> profileId)
{
    putRow(c, kRules, kIdKey, ruleColumns(rule, profileId));
    sink.add(kRules, sql::UpdateKind::update);
}

void orderRule(sql::Connection& c, sql::UpdateSink& sink, const QString& order, qint64 ruleId)
{
    // The column name is quoted because ORDER is an SQL keyword.
    c.execute(QStringLiteral("UPDATE rules SET \"order\" = ? WHERE id = ?"), {order, std::int64_t(ruleId)});
    sink.add(kRules, sql::UpdateKind::update);
}

void deleteRules(sql::Connection& c, sql::UpdateSink& sink, const std::vector<qint64>& list)
{
    deleteInChunks(c, sink, kRules, QStringLiteral("id"), integerValues(list));
}

void putDisabled(sql::Connection& c, sql::UpdateSink& sink, qint64 profileId, qint64 ruleId)
{
    putRow(c, kDisabledRules, kDisabledRuleKey, disabledRuleColumns({profileId, ruleId}));
    sink.add(kDisabledRules, sql::UpdateKind::update);
}

void deleteDisabled(sql::Connection& c, sql::UpdateSink& sink, qint64 profileId, qint64 ruleId)
{
    // Removes only the mark that disables the rule in this profile; the rule itself and the marks
    // of other profiles stay.
    removeWhere(c, kDisabledRules, QStringLiteral("profile_id = ? AND rule_id = ?"), {std::int64_t(profileId), std::int64_t(ruleId)});
    sink.add(kDisabledRules, sql::UpdateKind::remove);
}

void setProfileRules(sql::Connection& c, sql::UpdateSink& sink, qint64 profileId, const std::vector<models::Rule>& rules)
{
    // Reading every stored rule to find the ones to keep was most of a large batch's own work:
    // they are counted first, and only read when there are any.
    if (unreadableRuleCount(c, profileId) == 0)
        removeWhere(c, kRules, QStringLiteral("profile_id = ?"), {std::int64_t(profileId)});
    else
        removeReadable(c, kRules, kIdKey, ruleFromRow, QStringLiteral("profile_id = ?"), {std::int64_t(profileId)});
    sink.add(kRules, sql::UpdateKind::remove);
    // Fresh keys replace the order of the given rules, so the list order is what queryRulesOwnedBy
    // returns. An empty list leaves the profile without readable rules.
    putRows(c, kRules, kIdKey, keyedRuleRows(rules, profileId));
    sink.add(kRules, sql::UpdateKind::update);
}

void putAllRules(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::Rule>& rules,
                 const std::vector<models::DisabledRule>& disabled)
{
    // The rules go in before the disabled entries, which point to them by id. The keys run across
    // the whole list, so rules of different profiles share one sequence and each profile keeps its
    // relative order.
    putRows(c, kRules, kIdKey, keyedRuleRows(rules, std::nullopt));
    for (const auto& d : disabled)
        putRow(c, kDisabledRules, kDisabledRuleKey, disabledRuleColumns(d));
    sink.add(kRules, sql::UpdateKind::update);
    sink.add(kDisabledRules, sql::UpdateKind::update);
}

void setAllRules(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::Rule>& rules,
                 const std::vector<models::DisabledRule>& disabled)
{
    // The disabled entries are deleted outright, without a reader to spare some, and before the
    // rules they refer to.
    c.execute(QStringLiteral("DELETE FROM disabled_rules"));
    removeReadable(c, kRules, kIdKey, ruleFromRow);
    sink.add(kDisabledRules, sql::UpdateKind::remove);
    sink.add(kRules, sql::UpdateKind::remove);
    // Runs after both removals, so the new rows are not caught by them; it reports the updates
    // itself.
    putAllRules(c, sink, rules, disabled);
}

} // namespace kolven::database
