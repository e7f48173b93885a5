/*
 * Maps the application-wide custom proxies and the per-profile dialer links to table rows, and
 * reads, stores, renames and replaces them. Writes build their columns here, pass them to the
 * shared row helpers and record the touched table in the update sink. Lists of proxies are ordered
 * by a text key, while a dialer link is identified by its profile and proxy together.
 */
#include "database/custom_proxy_rows.h"

#include "database/converters.h"
#include "database/row_mapping.h"

#include "util/indexing.h"

namespace kolven::database {

models::CustomProxy customProxyFromRow(const sql::Row& row)
{
    models::CustomProxy p;
    p.id = row.integer(QStringLiteral("id"));
    // A damaged definition throws and so costs the whole row, whereas damaged empty options,
    // decoded below, fall back to an empty set and leave the proxy readable.
    p.definition = decodeJsonMap(row.text(QStringLiteral("definition")));
    p.order = row.textOrNull(QStringLiteral("order"));
    if (const auto options = row.textOrNull(QStringLiteral("empty_options"))) {
        for (const auto& name : decodeStringSet(*options))
            if (const auto field = models::proxyFieldNames().find(name))
                p.emptyOptions.insert(*field);
    }
    return p;
}

Columns customProxyColumns(const models::CustomProxy& p, std::optional<QString> order)
{
    models::StringSet options;
    for (const auto field : p.emptyOptions)
        options.insert(models::proxyFieldNames().text(field));
    // With neither a given key nor one of the proxy's own, the order column becomes NULL, and
    // queryCustomProxies lists such proxies after the keyed ones.
    return {{QStringLiteral("id"), std::int64_t(p.id)},
            {QStringLiteral("definition"), encodeJsonMap(p.definition)},
            {QStringLiteral("order"), optText(order ? order : p.order)},
            {QStringLiteral("empty_options"), encodeStringSet(options)}};
}

models::ProxyDialer proxyDialerFromRow(const sql::Row& row)
{
    return {row.integer(QStringLiteral("profile_id")), row.integer(QStringLiteral("proxy_id")), row.text(QStringLiteral("target"))};
}

Columns proxyDialerColumns(const models::ProxyDialer& d)
{
    return {{QStringLiteral("profile_id"), std::int64_t(d.profileId)},
            {QStringLiteral("proxy_id"), std::int64_t(d.proxyId)},
            {QStringLiteral("target"), d.target}};
}

std::vector<models::CustomProxy> queryCustomProxies(sql::Connection& c)
{
    return readable<models::CustomProxy>(c, kCustomProxies, customProxyFromRow, {}, {}, kOrderNullsLast);
}

void putCustomProxy(sql::Connection& c, sql::UpdateSink& sink, const models::CustomProxy& proxy, std::optional<QString> order)
{
    putRow(c, kCustomProxies, kIdKey, customProxyColumns(proxy, std::move(order)));
    sink.add(kCustomProxies, sql::UpdateKind::update);
}

void deleteCustomProxies(sql::Connection& c, sql::UpdateSink& sink, const std::vector<qint64>& ids)
{
    // The links of a removed proxy go with it through the cascade.
    deleteInChunks(c, sink, kCustomProxies, QStringLiteral("id"), integerValues(ids));
}

void putAllCustomProxies(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::CustomProxy>& proxies)
{
    // The lambda is needed because customProxyColumns has a defaulted second parameter, which a
    // plain function pointer would not fill in. proxyDialerColumns takes one argument and can be
    // passed directly.
    putRecords(c, sink, kCustomProxies, kIdKey, proxies, [](const models::CustomProxy& p) { return customProxyColumns(p); });
}

void setAllCustomProxies(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::CustomProxy>& proxies)
{
    // The reader is passed along so that the removal covers the rows it can read.
    removeReadable(c, kCustomProxies, kIdKey, customProxyFromRow);
    sink.add(kCustomProxies, sql::UpdateKind::remove);
    // The keys follow the list position and replace whatever order the proxies carry: for three
    // proxies, the first gets keys[0] and the last keys[2], even if their own keys said otherwise.
    const auto keys = util::indexing().generateNKeys(int(proxies.size()));
    std::vector<Columns> rows;
    rows.reserve(proxies.size());
    for (std::size_t i = 0; i < proxies.size(); ++i)
        rows.push_back(customProxyColumns(proxies[i], keys[qsizetype(i)]));
    putRows(c, kCustomProxies, kIdKey, rows);
    sink.add(kCustomProxies, sql::UpdateKind::update);
}

std::vector<models::ProxyDialer> queryProxyDialers(sql::Connection& c, qint64 profileId)
{
    return readable<models::ProxyDialer>(c, kProxyDialers, proxyDialerFromRow, QStringLiteral("profile_id = ?"),
                                         {std::int64_t(profileId)});
}

void setProxyDialer(sql::Connection& c, sql::UpdateSink& sink, qint64 profileId, qint64 proxyId,
                    const std::optional<QString>& target)
{
    // No target means no row, not a row with an empty target. The removal is reported even when
    // there was no link to remove.
    if (!target) {
        removeWhere(c, kProxyDialers, QStringLiteral("profile_id = ? AND proxy_id = ?"),
                    {std::int64_t(profileId), std::int64_t(proxyId)});
        sink.add(kProxyDialers, sql::UpdateKind::remove);
        return;
    }
    // The key is the pair of profile and proxy, so the same proxy can dial through different
    // targets in different profiles.
    putRow(c, kProxyDialers, kProxyDialerKey, proxyDialerColumns({profileId, proxyId, *target}));
    sink.add(kProxyDialers, sql::UpdateKind::update);
}

void renameDialerTarget(sql::Connection& c, sql::UpdateSink& sink, qint64 profileId, const QString& newName,
                        const QString& oldName)
{
    // The comparison takes the whole target, so renaming "A" leaves a link to "A 2" alone. The
    // sink is told only when at least one row changed.
    if (c.execute(QStringLiteral("UPDATE proxy_dialers SET target = ? WHERE profile_id = ? AND target = ?"),
                  {newName, std::int64_t(profileId), oldName})
        > 0)
        sink.add(kProxyDialers, sql::UpdateKind::update);
}

std::map<qint64, std::set<QString>> dialerTargetsNaming(sql::Connection& c, const std::set<QString>& names)
{
    return namesByProfile(c, QStringLiteral("SELECT DISTINCT profile_id, target FROM proxy_dialers WHERE target IN (%1)"),
                          QStringLiteral("target"), names);
}

void setProfileDialers(sql::Connection& c, sql::UpdateSink& sink, qint64 profileId, const std::map<qint64, QString>& targets)
{
    // The old links go before the new ones are written, so a proxy missing from targets ends up
    // without a link, and an empty map clears the profile's readable links.
    removeReadable(c, kProxyDialers, kProxyDialerKey, proxyDialerFromRow, QStringLiteral("profile_id = ?"), {std::int64_t(profileId)});
    sink.add(kProxyDialers, sql::UpdateKind::remove);
    std::vector<Columns> rows;
    // The map holds each proxy id once, so no two rows built here share a key.
    for (const auto& [proxyId, target] : targets)
        rows.push_back(proxyDialerColumns({profileId, proxyId, target}));
    putRows(c, kProxyDialers, kProxyDialerKey, rows);
    sink.add(kProxyDialers, sql::UpdateKind::update);
}

void putAllProxyDialers(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::ProxyDialer>& dialers)
{
    putRecords(c, sink, kProxyDialers, kProxyDialerKey, dialers, proxyDialerColumns);
}

void setAllProxyDialers(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::ProxyDialer>& dialers)
{
    removeReadable(c, kProxyDialers, kProxyDialerKey, proxyDialerFromRow);
    sink.add(kProxyDialers, sql::UpdateKind::remove);
    putAllProxyDialers(c, sink, dialers);
}

// The profile id is dropped from the result, so the links should belong to one profile: links of
// the same proxy from two profiles would overwrite each other. Proxy 7 linked to "A" and then to
// "B" gives 7 to "B".
std::map<qint64, QString> dialerMap(const std::vector<models::ProxyDialer>& dialers)
{
    std::map<qint64, QString> out;
    for (const auto& d : dialers)
        out[d.proxyId] = d.target;
    return out;
}

} // namespace kolven::database
