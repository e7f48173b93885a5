/*
 * Keeps rule lists and disabled rule ids in memory and writes each edit to the database in the
 * background. An edit copies value(), changes the copy and hands it to optimistic together with a
 * job that does the matching SQL work. Jobs capture what they need by value, since they may run
 * after the method has returned. The build methods set the profile id that later edits use, so
 * they have to run first. Rules are sorted by text keys, which lets a move or an insert write just
 * the rules concerned.
 */
#include "database/rule_notifiers.h"

#include "database/list_order.h"

#include "util/indexing.h"

namespace kolven::database {

namespace {
// A static inside a function is ready at its first use, whatever the order in which other static
// objects start. The reference to the pointer lets setDatabase replace it.
AppDatabase*& installedDatabase()
{
    static AppDatabase* database = nullptr;
    return database;
}

} // namespace

AppDatabase& RuleListNotifier::database()
{
    return installedDatabase() ? *installedDatabase() : AppDatabase::instance();
}

// The pointer is stored without taking ownership, so the database has to outlive its use here.
// Passing null brings back the application's own database.
void RuleListNotifier::setDatabase(AppDatabase* d)
{
    installedDatabase() = d;
}

sql::Database& notifierDatabase()
{
    return RuleListNotifier::database().sql();
}

void RuleListNotifier::start(std::optional<qint64> profileId)
{
    m_profileId = profileId;
    // The query captures this copy and not the notifier, so it does not depend on the notifier's
    // lifetime.
    const auto id = m_profileId;
    OptimisticNotifier::start(kRules, [id](sql::Connection& c) { return queryRulesOwnedBy(c, id); });
}

void RuleListNotifier::put(const models::Rule& rule)
{
    auto list = value();
    // The key of the first rule is read before the list changes, because autoOrder works from it;
    // an empty list gives it no key.
    const std::optional<QString> first = list.empty() ? std::nullopt : list.front().order;
    const auto ordered = rule.autoOrder(first);
    auto it = std::find_if(list.begin(), list.end(), [&](const models::Rule& r) { return r.id == ordered.id; });
    if (it != list.end())
        *it = ordered;
    else
        list.insert(list.begin(), ordered);
    // A profile's list writes under its id; the application-wide list keeps the rule's own (none).
    const auto id = m_profileId;
    optimistic(std::move(list), [ordered, id](sql::Connection& c, sql::UpdateSink& s) { putRule(c, s, ordered, id); });
}

void RuleListNotifier::putAll(const std::vector<models::Rule>& rules)
{
    if (rules.empty())
        return;
    auto list = value();
    const std::optional<QString> first = list.empty() ? std::nullopt : list.front().order;
    // The lower end is open and the upper end is the first rule's key, so three added rules get
    // three keys that sort before the present list. In an empty list both ends are open.
    const auto keys = util::indexing().generateNKeysBetween(std::nullopt, first, int(rules.size()));
    std::vector<models::Rule> added = rules;
    for (std::size_t i = 0; i < added.size(); ++i)
        added[i].order = keys[qsizetype(i)];
    std::vector<models::Rule> next = added;
    next.insert(next.end(), list.begin(), list.end());
    const auto id = m_profileId;
    optimistic(std::move(next), [added, id](sql::Connection& c, sql::UpdateSink& s) {
        // One transaction covers the batch, so its rules are stored together.
        c.transaction([&] {
            for (const auto& r : added)
                putRule(c, s, r, id);
        });
    });
}

void RuleListNotifier::insertAfterEach(const std::map<qint64, models::Rule>& inserts)
{
    auto [next, inserted] = insertAfterEachOf(value(), inserts);
    // With nothing inserted, neither a new list is published nor a write started.
    if (inserted.empty())
        return;
    const auto id = m_profileId;
    optimistic(std::move(next), [inserted = std::move(inserted), id](sql::Connection& c, sql::UpdateSink& s) {
        c.transaction([&] {
            for (const auto& r : inserted)
                putRule(c, s, r, id);
        });
    });
}

void RuleListNotifier::delAll(const std::vector<qint64>& ids)
{
    auto list = value();
    std::erase_if(list, [&](const models::Rule& r) { return std::find(ids.begin(), ids.end(), r.id) != ids.end(); });
    optimistic(std::move(list), [ids](sql::Connection& c, sql::UpdateSink& s) { deleteRules(c, s, ids); });
}

void RuleListNotifier::order(int oldPosition, int newPosition)
{
    auto list = value();
    // The move comes first because the new key depends on the neighbours at the new place. Moving
    // position 0 to 2 in A, B, C, D gives B, C, A, D, and A needs a key between those of C and D.
    if (!moveWithin(list, oldPosition, newPosition))
        return;
    // The result refers into list, so the key and the id are copied out before the list is moved
    // into optimistic.
    const models::Rule& rule = keyBetweenNeighbours(list, std::size_t(newPosition));
    const QString key = *rule.order;
    const qint64 ruleId = rule.id;
    optimistic(std::move(list), [key, ruleId](sql::Connection& c, sql::UpdateSink& s) { orderRule(c, s, key, ruleId); });
}

void ProfileRules::setAll(const std::vector<models::Rule>& rules)
{
    const auto keys = util::indexing().generateNKeys(int(rules.size()));
    auto next = rules;
    for (std::size_t i = 0; i < next.size(); ++i) {
        next[i].order = keys[qsizetype(i)];
        next[i].profileId = m_profileId;
    }
    // Reading the id without a test relies on build, which sets it from the provider's argument.
    const qint64 id = *m_profileId;
    optimistic(std::move(next), [rules, id](sql::Connection& c, sql::UpdateSink& s) { setProfileRules(c, s, id, rules); });
}

void ProfileDisabledRuleIds::build(reactive::Ref& ref)
{
    m_profileId = ref.argument<qint64>();
    const qint64 id = m_profileId;
    start(kDisabledRules, [id](sql::Connection& c) { return queryDisabledRuleIds(c, id); });
}

void ProfileDisabledRuleIds::put(qint64 ruleId)
{
    auto list = value();
    if (std::find(list.begin(), list.end(), ruleId) == list.end())
        list.insert(list.begin(), ruleId);
    const qint64 id = m_profileId;
    optimistic(std::move(list), [id, ruleId](sql::Connection& c, sql::UpdateSink& s) { putDisabled(c, s, id, ruleId); });
}

void ProfileDisabledRuleIds::del(qint64 ruleId)
{
    // An id that is not in the list leaves it unchanged, but the delete is still sent to the
    // database.
    auto list = value();
    std::erase(list, ruleId);
    const qint64 id = m_profileId;
    optimistic(std::move(list), [id, ruleId](sql::Connection& c, sql::UpdateSink& s) { deleteDisabled(c, s, id, ruleId); });
}

} // namespace kolven::database
