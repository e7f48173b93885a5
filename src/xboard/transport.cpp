/*
 * Sends JSON requests to one of several panel servers and remembers which one last worked.
 * request() first awaits prepare(), where concurrent callers share one race of probes; the winner
 * goes to m_active and is tried first. A failure without a response, or a status from 502 to 504,
 * clears m_prepared, so that the next request() races again. The free functions derive the HTTP
 * client, the server list and the extra certificates for a URL from the same configuration. The
 * coroutines hold a shared pointer to the transport, so it outlives their suspensions.
 */
#include "xboard/transport.h"

#include "xboard/proxy_adapter.h"
#include "xboard/xboard_errors.h"
#include "util/json_depth.h"

#include <QUrlQuery>

#include <algorithm>
#include <tuple>

namespace kolven::xboard {

// Shared by the probes of one race. settled completes at the first valid answer or when remaining
// reaches 0: with three servers that all fail, remaining goes 3, 2, 1, 0 and the race ends without
// a winner.
struct XBoardTransport::Race {
    std::shared_ptr<Completion> settled = std::make_shared<Completion>();
    int remaining = 0;
};

std::shared_ptr<XBoardHttpClient> createXBoardDio(const XBoardConfig& config, std::function<int(int)> pickProxyStart)
{
    XBoardHttpClient::Options options;
    const QString agent = config.userAgentForPlatform();
    if (!agent.isEmpty())
        options.userAgent = agent;
    options.trustedCaPem = config.extensionText("trustedCaPem").toUtf8();
    options.httpProxy = config.extensionText("httpProxy");
    const XBoardBuiltinProxy proxy = config.builtInProxy();
    if (!proxy.enabled())
        return std::make_shared<XBoardHttpClient>(std::move(options));
    // A random first node (the subscription download) also gets a cache of its own.
    const int count = int(proxy.nodes.size());
    // The picker's result is forced into the node range: with three nodes, 5 becomes 2 and -1
    // becomes 0. Without a picker the route starts at node 0 and uses the shared cache.
    const int start = pickProxyStart ? std::clamp(pickProxyStart(count), 0, count - 1) : 0;
    auto cache = pickProxyStart ? std::make_shared<XBoardFallbackCache>() : XBoardFallbackCache::shared();
    return std::make_shared<XBoardProxyAdapter>(config, proxy, std::move(options), xboardClientRequest(), std::move(cache), start);
}

std::vector<QString> xboardApiServers(const XBoardConfig& config)
{
    std::vector<QString> servers;
    const auto add = [&servers](const QString& server) {
        if (std::find(servers.begin(), servers.end(), server) == servers.end())
            servers.push_back(server);
    };
    // Only the JSON value true drops the base address; the string "true" or the number 1 keeps it.
    if (config.extension("replaceApiUrls") != Json(true))
        add(config.baseUrl);
    const Json urls = config.extension("apiUrls");
    if (urls.is_array())
        for (const auto& url : urls)
            if (url.is_string())
                add(QString::fromStdString(url.get<std::string>()));
    return servers;
}

QList<QSslCertificate> xboardOriginTrust(const XBoardConfig& config, const QUrl& url)
{
    const QByteArray pem = config.extensionText("trustedCaPem").toUtf8();
    if (pem.trimmed().isEmpty() || !url.isValid() || url.host().isEmpty())
        return {};
    const auto origin = [](const QUrl& u) {
        const QString scheme = u.scheme().toLower();
        const int port = u.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
        return std::tuple(scheme, u.host().toLower(), port);
    };
    const auto wanted = origin(url);
    const auto servers = xboardApiServers(config);
    const bool panel = std::any_of(servers.begin(), servers.end(), [&](const QString& server) {
        const QUrl serverUrl(server.trimmed());
        return serverUrl.isValid() && !serverUrl.host().isEmpty() && origin(serverUrl) == wanted;
    });
    return panel ? QSslCertificate::fromData(pem, QSsl::Pem) : QList<QSslCertificate>{};
}

// The constructor is private, so make_shared cannot reach it. A shared_ptr must own the object
// because the coroutines call shared_from_this().
std::shared_ptr<XBoardTransport> XBoardTransport::create(XBoardConfig config, std::shared_ptr<XBoardHttpClient> client)
{
    return std::shared_ptr<XBoardTransport>(new XBoardTransport(std::move(config), std::move(client)));
}

// The default client is built from m_config, not from the parameter, which has been moved from by
// then. This relies on m_config being declared before m_client.
XBoardTransport::XBoardTransport(XBoardConfig config, std::shared_ptr<XBoardHttpClient> client)
    : m_config(std::move(config))
    , m_client(client ? std::move(client) : createXBoardDio(m_config))
{
    m_servers = xboardApiServers(m_config);
    // Counted after duplicates are removed: eight different servers pass, nine throw.
    if (m_servers.size() > kMaxServers)
        throw FormatError(QStringLiteral("Too many API servers"));
    // The resulting URLs are dropped. Building them here makes an invalid address throw at
    // construction instead of in a later request.
    for (const QString& server : m_servers)
        (void)m_config.withServer(server, m_config.apiPrefix).endpoint(QString());
}

QString XBoardTransport::activeServer() const
{
    if (m_active)
        return *m_active;
    // Before any server has won or answered, the first configured one is reported, or a null
    // string when the list is empty.
    return m_servers.empty() ? QString() : m_servers.front();
}

HttpHeaders XBoardTransport::headers(const std::optional<QString>& authorization) const
{
    HttpHeaders out{{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    const QString agent = m_config.userAgentForPlatform();
    if (!agent.isEmpty())
        out.emplace_back("User-Agent", agent.toUtf8());
    if (authorization)
        out.emplace_back("Authorization", authorization->toUtf8());
    return out;
}

Json XBoardTransport::decode(const QString& text) const
{
    QString cleaned = text;
    const QString prefix = m_config.extensionText("obfuscationPrefix");
    if (!prefix.isEmpty())
        cleaned.remove(prefix);
    const std::string bytes = cleaned.toStdString();
    // A deeper tree would be copied recursively by the readers: refused before it is built.
    if (util::scanJsonText(bytes).tooDeep)
        throw FormatError(QStringLiteral("Invalid JSON response"));
    try {
        return Json::parse(bytes);
    } catch (const Json::exception&) {
        throw FormatError(QStringLiteral("Invalid JSON response"));
    }
}

QCoro::Task<void> XBoardTransport::prepare(bool refresh)
{
    if (m_closed)
        co_return;
    // A caller that arrives during a race waits for that race and shares its outcome, even when it
    // asked for a refresh.
    if (m_pending) {
        auto pending = m_pending;
        co_await Completion::wait(pending);
        co_return;
    }
    if (m_prepared && !refresh)
        co_return;
    auto pending = std::make_shared<Completion>();
    m_pending = pending;
    auto self = shared_from_this();
    std::exception_ptr error;
    try {
        co_await race();
    } catch (...) {
        error = std::current_exception();
    }
    // Cleared before the waiters are told, so one that calls prepare() again starts a new race
    // instead of waiting on the finished one.
    if (m_pending == pending)
        m_pending.reset();
    if (error) {
        pending->fail(error);
        std::rethrow_exception(error);
    }
    // Also set when no probe won; request() then goes through the servers in order unless an
    // earlier m_active remains.
    m_prepared = true;
    pending->complete();
}

QCoro::Task<void> XBoardTransport::race()
{
    // A single server leaves nothing to choose, so it is not probed unless the built-in proxy is
    // enabled.
    if (m_closed || (m_servers.size() < 2 && !m_config.builtInProxy().enabled()))
        co_return;
    auto state = std::make_shared<Race>();
    state->remaining = int(m_servers.size());
    auto self = shared_from_this();
    for (const QString& server : m_servers) {
        auto token = std::make_shared<CancelToken>();
        m_raceTokens.push_back(token);
        (void)probe(self, state, server, token); // runs on; the race does not wait for slower probes
    }
    co_await Completion::wait(state->settled);
    // Moved to a local list, so the loop does not depend on the member while cancel() runs. The
    // tokens of finished probes are cancelled along with the slower ones.
    auto tokens = std::move(m_raceTokens);
    m_raceTokens.clear();
    for (const auto& token : tokens)
        token->cancel();
}

QCoro::Task<void> XBoardTransport::probe(std::shared_ptr<XBoardTransport> self, std::shared_ptr<Race> race,
                                         QString server, std::shared_ptr<CancelToken> token)
{
    try {
        XBoardHttpRequest request;
        request.url = self->m_config.withServer(server, self->m_config.apiPrefix).endpoint(QStringLiteral("guest/comm/config"));
        // Probes go to every server, so they carry no authorization.
        request.headers = self->headers(std::nullopt);
        request.receiveTimeout = Millis(5000);
        request.maxBytes = 1048576;
        request.probe = true;
        const XBoardHttpResponse response = co_await self->m_client->send(std::move(request), token);
        const Json value = self->decode(QString::fromUtf8(response.body));
        // An answer alone does not win: it must be an object whose "data" is an object, so
        // {"data": null} drops out.
        if (!race->settled->isCompleted() && value.is_object() && value.contains("data") && value["data"].is_object()) {
            self->m_active = server;
            --race->remaining;
            race->settled->complete();
            co_return;
        }
    } catch (...) {
        // A probe that fails only drops out of the race.
    }
    // A valid answer that arrives after the race is settled also ends here and leaves m_active
    // alone.
    if (--race->remaining == 0 && !race->settled->isCompleted())
        race->settled->complete();
}

QCoro::Task<Json> XBoardTransport::request(QString path, RequestOptions options)
{
    auto self = shared_from_this();
    co_await prepare();
    std::vector<QString> candidates;
    // The active server moves to the front and the others keep their order: servers A, B, C with B
    // active are tried as B, A, C.
    if (m_active)
        candidates.push_back(*m_active);
    for (const QString& server : m_servers)
        if (std::find(candidates.begin(), candidates.end(), server) == candidates.end())
            candidates.push_back(server);
    if (candidates.empty())
        throw StateError(QStringLiteral("No API server"));

    const QString prefix = options.apiPrefix.value_or(m_config.apiPrefix);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const QString server = candidates[i];
        XBoardHttpRequest request;
        request.method = options.method;
        request.url = m_config.withServer(server, prefix).endpoint(path);
        // Strings are sent bare, since dump() would put them in quotes; other values are sent as
        // their JSON text, so 2 becomes "2" and true becomes "true".
        if (options.query && options.query->is_object()) {
            QUrlQuery query;
            for (const auto& [key, value] : options.query->items())
                query.addQueryItem(QString::fromStdString(key),
                    value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump()));
            request.url.setQuery(query);
        }
        if (options.data)
            request.body = QByteArray::fromStdString(options.data->dump());
        request.headers = headers(options.authorization);
        std::exception_ptr failure;
        bool goOn = false;
        try {
            const XBoardHttpResponse response = co_await m_client->send(std::move(request));
            m_active = server;
            m_prepared = true;
            co_return decode(QString::fromUtf8(response.body));
        } catch (const XBoardHttpError& e) {
            failure = std::current_exception();
            // Any other status, such as 404 or 500, counts as the server's real answer and is
            // thrown without touching m_active.
            const bool retryable = !e.hasResponse() || (*e.status() >= 502 && *e.status() <= 504);
            if (retryable) {
                m_prepared = false;
                // Another request may have made a different server active during the wait, and
                // that choice is kept.
                if (m_active == server)
                    m_active.reset();
            }
            // Only a GET marked replay-safe may be sent twice, because the first server may have
            // handled it before the failure. A cancelled call does not move on, nor does one whose
            // transport was closed meanwhile.
            goOn = !m_closed && options.replaySafe && options.method == "GET" && retryable && i + 1 < candidates.size()
                && e.kind() != HttpErrorKind::cancel;
        }
        if (!goOn)
            std::rethrow_exception(failure);
    }
    throw StateError(QStringLiteral("No API server"));
}

void XBoardTransport::close()
{
    // Set before the tokens are cancelled, so a request that fails because of the close does not
    // try another server.
    m_closed = true;
    auto tokens = std::move(m_raceTokens);
    m_raceTokens.clear();
    for (const auto& token : tokens)
        token->cancel();
    m_client->close();
}

} // namespace kolven::xboard
