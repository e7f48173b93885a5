#pragma once

#include "database/row_helpers.h"

#include "models/custom_proxy.h"

#include <map>
#include <set>

namespace kolven::database {

inline const QString kCustomProxies = QStringLiteral("custom_proxies");
inline const QString kProxyDialers = QStringLiteral("proxy_dialers");
inline const QStringList kProxyDialerKey{QStringLiteral("profile_id"), QStringLiteral("proxy_id")};

// A custom proxy row; a definition that is not a JSON object makes the row unreadable. Empty
// options that name no field are dropped.
[[nodiscard]] models::CustomProxy customProxyFromRow(const sql::Row& row);
// Every column; order: the given key wins over the proxy's own. No empty options store "[]".
[[nodiscard]] Columns customProxyColumns(const models::CustomProxy& proxy, std::optional<QString> order = std::nullopt);

[[nodiscard]] models::ProxyDialer proxyDialerFromRow(const sql::Row& row);
[[nodiscard]] Columns proxyDialerColumns(const models::ProxyDialer& dialer);

// The application-wide custom proxies ordered by key (keyed first); unreadable rows skipped.
[[nodiscard]] std::vector<models::CustomProxy> queryCustomProxies(sql::Connection& c);
void putCustomProxy(sql::Connection& c, sql::UpdateSink& sink, const models::CustomProxy& proxy,
                    std::optional<QString> order = std::nullopt);
void deleteCustomProxies(sql::Connection& c, sql::UpdateSink& sink, const std::vector<qint64>& ids);
// Each proxy with its own order key.
void putAllCustomProxies(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::CustomProxy>& proxies);
// Every stored proxy removed; proxy i stored with the i-th fresh order key.
void setAllCustomProxies(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::CustomProxy>& proxies);

// The dialer links of a profile, in table order; unreadable rows skipped.
[[nodiscard]] std::vector<models::ProxyDialer> queryProxyDialers(sql::Connection& c, qint64 profileId);
// Links the proxy to target in the profile, or removes its link for none.
void setProxyDialer(sql::Connection& c, sql::UpdateSink& sink, qint64 profileId, qint64 proxyId,
                    const std::optional<QString>& target);
void renameDialerTarget(sql::Connection& c, sql::UpdateSink& sink, qint64 profileId, const QString& newName,
                        const QString& oldName);
// Per profile, those of names that some dialer link targets.
[[nodiscard]] std::map<qint64, std::set<QString>> dialerTargetsNaming(sql::Connection& c, const std::set<QString>& names);
// Replaces the profile's links by one per entry.
void setProfileDialers(sql::Connection& c, sql::UpdateSink& sink, qint64 profileId, const std::map<qint64, QString>& targets);
void putAllProxyDialers(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::ProxyDialer>& dialers);
void setAllProxyDialers(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::ProxyDialer>& dialers);

// The proxy id to target map of a set of links; a later link of the same proxy wins.
[[nodiscard]] std::map<qint64, QString> dialerMap(const std::vector<models::ProxyDialer>& dialers);

} // namespace kolven::database
