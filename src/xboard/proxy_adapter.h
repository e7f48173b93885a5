#pragma once

#include "xboard/builtin_proxy.h"
#include "xboard/xboard_config.h"
#include "xboard/xboard_http_client.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace kolven::xboard {

// The proxy core's client request: the core performs the request through the given node.
using XBoardClientRequest = std::function<QCoro::Task<Json>(Json request)>;

// Installs the core's client request for every panel client made afterwards (the application
// binds it once the core is up); none makes the node routes fail so fallback goes direct.
void setXBoardClientRequest(XBoardClientRequest request);
[[nodiscard]] XBoardClientRequest xboardClientRequest();

// Remembers, per route key, that the direct route worked, for at most 3 hours from the first
// success; at most 32 keys, the oldest dropped first. UI thread only.
class XBoardFallbackCache final {
public:
    static constexpr int kMaxEntries = 32;
    static constexpr std::int64_t kLifetimeMs = 3LL * 60 * 60 * 1000;

    struct Entry {
        std::int64_t expiresAtMs = 0;
        std::int64_t revision = 0;
        bool operator==(const Entry&) const = default;
    };

    [[nodiscard]] static std::shared_ptr<XBoardFallbackCache> shared();

    [[nodiscard]] std::optional<Entry> route(const QString& key);
    void remember(const QString& key, const std::optional<Entry>& seen);
    void forget(const QString& key, const std::optional<Entry>& seen);
    [[nodiscard]] std::size_t size() const { return m_entries.size(); }

private:
    std::vector<std::pair<QString, Entry>> m_entries;
    std::int64_t m_revision = 0;
};

// The panel HTTP client when a built-in proxy is enabled: each request tries its routes in
// order (the direct route remembered to work, the last good node, every node from the start
// index, then direct unless proxy-only), moving on only for GET and HEAD when a route fails or
// answers like an unreachable gateway. UI thread only.
class XBoardProxyAdapter final : public XBoardHttpClient {
public:
    static constexpr qint64 kMaxRequestBody = 1048576;
    static constexpr Millis kNodeTimeout{5000};

    XBoardProxyAdapter(XBoardConfig config, XBoardBuiltinProxy proxy, XBoardHttpClient::Options options,
        XBoardClientRequest clientRequest, std::shared_ptr<XBoardFallbackCache> cache, int start);
    ~XBoardProxyAdapter() override;

    [[nodiscard]] QCoro::Task<XBoardHttpResponse> send(XBoardHttpRequest request,
        std::shared_ptr<CancelToken> cancel = nullptr) override;
    void close() override;

    // -1 is the direct route; node routes are node indexes.
    [[nodiscard]] std::vector<int> routeOrder(bool remembered, QByteArray method) const;
    [[nodiscard]] const QString& routeKey() const { return m_routeKey; }
    [[nodiscard]] std::optional<int> lastGood() const { return m_lastGood; }
    [[nodiscard]] int start() const { return m_start; }

private:
    struct Attempt;
    [[nodiscard]] QCoro::Task<XBoardHttpResponse> viaNode(int node, const XBoardHttpRequest& request,
        std::shared_ptr<CancelToken> token);
    [[nodiscard]] QCoro::Task<XBoardHttpResponse> viaDirect(const XBoardHttpRequest& request, bool remembered,
        std::shared_ptr<CancelToken> token);
    [[nodiscard]] bool validProbe(const QByteArray& body, int status) const;

    XBoardConfig m_config;
    XBoardBuiltinProxy m_proxy;
    std::unique_ptr<XBoardHttpClient> m_direct;
    XBoardClientRequest m_clientRequest;
    std::shared_ptr<XBoardFallbackCache> m_cache;
    int m_start = 0;
    QString m_routeKey;
    std::set<std::shared_ptr<CancelToken>> m_inFlight;
    std::optional<int> m_lastGood;
    bool m_adapterClosed = false;
};

} // namespace kolven::xboard
