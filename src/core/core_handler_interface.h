#pragma once

#include "platform/runtime/error.h"

#include "core/core_errors.h"
#include "core/core_method.h"
#include "models/core_event.h"
#include "models/core_results.h"
#include "models/dns_query.h"
#include "models/mitm_exchange.h"
#include "models/probe_records.h"
#include "models/tracker_info.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kolven::core {

// The outer time-out for calls that carry a time budget of their own: ms x factor, plus 5 s.
[[nodiscard]] std::chrono::milliseconds coreGuardFor(std::int64_t ms, int budgetFactor = 2);

// A result of the wrong shape.
class CoreResultTypeError final : public runtime::Error {
public:
    explicit CoreResultTypeError(const std::string& what) : runtime::Error(QStringLiteral("core_result_type"), QString::fromStdString(what)) { }
    explicit CoreResultTypeError(const QString& what) : runtime::Error(QStringLiteral("core_result_type"), what) { }
    explicit CoreResultTypeError(const char* what) : runtime::Error(QStringLiteral("core_result_type"), QString::fromUtf8(what)) { }
};

// The one interface through which the application talks to the proxy core: one operation per
// core method, each choosing its arguments, time-out and result decoder.
class CoreHandlerInterface {
public:
    virtual ~CoreHandlerInterface() = default;

    // Sends one call and gives its raw result.
    virtual QCoro::Task<Json> callCore(CoreMethod method, const Json& arguments, std::optional<std::chrono::milliseconds> timeout) = 0;
    // The same call, handed arguments it may consume: a large tree then goes to the wire without
    // a copy. By default it keeps them alive for callCore.
    virtual QCoro::Task<Json> callCoreOwned(CoreMethod method, Json arguments, std::optional<std::chrono::milliseconds> timeout);

    QCoro::Task<void> init(Json initParams, QByteArray key = {});
    QCoro::Task<bool> isInit();
    QCoro::Task<void> forceGc();
    QCoro::Task<models::CoreMemoryStats> getMemoryStats();
    QCoro::Task<void> setupConfig(Json setupParams);
    QCoro::Task<void> clearRuntimeConfig();
    QCoro::Task<void> updateConfig(Json updateParams);
    QCoro::Task<std::optional<QString>> validateConfig(QString path);
    QCoro::Task<QString> decryptConfig(QString path, QString ageSecretKey);
    QCoro::Task<Json> readConfig(QString path);
    QCoro::Task<models::ProfileBase> getProfileBase(QString path);
    QCoro::Task<Json> getProfileOutbounds(QString path);
    QCoro::Task<QString> buildProfile(Json setupBase);
    QCoro::Task<void> clearEffect(std::int64_t profileId);
    QCoro::Task<Json> clientRequest(Json request);
    QCoro::Task<models::ProxiesData> getProxies();
    QCoro::Task<models::ChangeProxyResult> changeProxy(Json changeProxyParams);
    QCoro::Task<models::Delay> testDelay(Json testDelayParams);
    QCoro::Task<std::vector<Json>> convertProxies(QString path);
    QCoro::Task<std::vector<std::vector<Json>>> decodeShareLinks(QStringList lines);
    QCoro::Task<std::map<int, QString>> validateFilters(QStringList filters);
    QCoro::Task<std::vector<models::ExternalProvider>> getExternalProviders();
    QCoro::Task<std::optional<models::ExternalProvider>> getExternalProvider(QString name);
    QCoro::Task<void> updateExternalProvider(QString name);
    QCoro::Task<void> sideLoadExternalProvider(QString data, QString name);
    QCoro::Task<QString> dumpRuleSet(QString path);
    // (behavior, format): behavior one of domain, ipcidr, classical; format one of yaml, text, mrs.
    QCoro::Task<std::pair<QString, QString>> compileRuleSet(QString name, QString url = {});
    QCoro::Task<models::Traffic> getTraffic(bool onlyProxy);
    QCoro::Task<models::Traffic> getTotalTraffic(bool onlyProxy);
    QCoro::Task<void> resetTraffic();
    QCoro::Task<std::vector<models::TrackerInfo>> getConnections();
    QCoro::Task<std::int64_t> getConnectionCount();
    QCoro::Task<void> closeConnection(QString id);
    QCoro::Task<void> closeConnections();
    QCoro::Task<void> resetConnections();
    QCoro::Task<void> clearDnsCache();
    QCoro::Task<void> reportNetworkChange();
    QCoro::Task<void> startLog();
    QCoro::Task<void> stopLog();
    QCoro::Task<void> startListener();
    QCoro::Task<void> stopListener();
    QCoro::Task<models::RouteSnapshot> watchRoute(bool watch);
    QCoro::Task<models::RouteCheck> checkRoutes(models::CheckRoutesParams params);
    QCoro::Task<models::OutboundIpResult> outboundIp(Json outboundIpParams);
    QCoro::Task<std::vector<models::ServiceCheckItem>> serviceCheck(Json serviceCheckParams);
    QCoro::Task<models::MitmExchangeList> getMitmExchanges(QString connectionId);
    QCoro::Task<std::optional<models::MitmExchange>> getMitmExchange(std::int64_t id);
    QCoro::Task<std::optional<models::MitmBody>> getMitmBody(std::int64_t id, bool response);

    // Result decoders, shared with the composite operations.
    [[nodiscard]] static Json asObject(const Json& value);
    [[nodiscard]] static std::vector<Json> asObjectList(const Json& value);
    [[nodiscard]] static std::map<int, QString> asIssues(const Json& value);
    [[nodiscard]] static QString asText(const Json& value);

protected:
    // Arguments by value and moved along: the one tree of a large request reaches the wire.
    QCoro::Task<Json> query(CoreMethod method, Json arguments = nullptr, std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<Json> find(CoreMethod method, Json arguments = nullptr);
    QCoro::Task<void> command(CoreMethod method, Json arguments = nullptr);
    QCoro::Task<void> commandUnobserved(CoreMethod method);
    // Decodes with decode, on a worker when the result is large.
    template<typename T>
    QCoro::Task<T> queryAs(CoreMethod method, Json arguments, std::optional<std::chrono::milliseconds> timeout,
        T (*decode)(const Json&));
    // The same for a decoder that takes the large parts out of the result instead of copying them.
    template<typename T>
    QCoro::Task<T> queryAs(CoreMethod method, Json arguments, std::optional<std::chrono::milliseconds> timeout,
        T (*decode)(Json&&));
    template<typename T>
    QCoro::Task<std::optional<T>> findAs(CoreMethod method, Json arguments, T (*decode)(const Json&));
};

} // namespace kolven::core
