/*
 * Sends HTTP requests over a choice of routes: nodes of the built-in proxy, reached through a
 * client-request callable, or the direct HTTP client. A send puts the routes in order, tries them
 * in turn when the method may be repeated, and judges the status of the answer only at the end.
 * Two memories steer the order: the last node that worked, kept in the adapter, and a cache with
 * expiring entries, shared by default, which records that the direct route worked. Cancel tokens
 * link the caller, close() and the running attempt, so that either can stop a request between or
 * during routes.
 */
#include "xboard/proxy_adapter.h"

#include "xboard/completion.h"
#include "xboard/xboard_errors.h"

#include "platform/runtime/scheduler.h"
#include "platform/runtime/common_print.h"

#include <QCryptographicHash>

#include <algorithm>

namespace kolven::xboard {

namespace {

// The static is built on first call, so the setter and getter below share one object without
// depending on the order of static initialisation.
XBoardClientRequest& clientRequestBinding()
{
    static XBoardClientRequest binding;
    return binding;
}

std::int64_t adapterWallMs()
{
    return runtime::Scheduler::instance().wallClockMs();
}

XBoardHttpError adapterCancelled(const QUrl& url)
{
    return XBoardHttpError(HttpErrorKind::cancel, QStringLiteral("Request cancelled"), url);
}

// Other 3xx codes such as 304 do not count, so a download answered with one is rejected in send().
bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A POST may have taken effect even when its answer was lost, so only these two methods may be
// sent again over another route. The comparison is case-sensitive: "get" would not count.
bool replayable(const QByteArray& method)
{
    return method == "GET" || method == "HEAD";
}

// Waits for the core's answer, at most `limit`, and no longer than the request stays live.
QCoro::Task<Json> awaitCoreAnswer(XBoardClientRequest call, Json request, std::shared_ptr<CancelToken> token, Millis limit,
    QUrl url)
{
    // Held by shared pointer because the core may answer after a timeout or cancel has already
    // ended this coroutine; the late call must still find valid state.
    struct Outcome {
        std::shared_ptr<Completion> done = std::make_shared<Completion>();
        std::optional<Json> answer;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    // The answer, the timer and the cancel tie compete here and the first one wins. The fields are
    // set before complete(), since completing may resume the waiter that reads them.
    auto finish = [outcome](std::optional<Json> answer, std::exception_ptr error) {
        if (outcome->done->isCompleted())
            return;
        outcome->answer = std::move(answer);
        outcome->error = std::move(error);
        outcome->done->complete();
    };
    runtime::Timer timer;
    timer.start(limit, [finish, url] {
        finish(std::nullopt, std::make_exception_ptr(XBoardHttpError(HttpErrorKind::receiveTimeout,
                                 QStringLiteral("Built-in proxy request timed out"), url)));
    });
    const int tie = token->tie([finish, url] { finish(std::nullopt, std::make_exception_ptr(adapterCancelled(url))); });
    // Everything is passed as a parameter, not captured: a coroutine copies its parameters into
    // its frame, while captures would die with this closure during the suspended call.
    auto runner = [](XBoardClientRequest call, Json request, std::function<void(std::optional<Json>, std::exception_ptr)> finish)
        -> QCoro::Task<void> {
        try {
            Json answer = co_await call(std::move(request));
            finish(std::move(answer), nullptr);
        } catch (...) {
            finish(std::nullopt, std::current_exception());
        }
    };
    // The task is not awaited; the wait below is on the shared completion, so a timeout or cancel
    // returns at once instead of waiting for the core.
    if (call)
        (void)runner(call, std::move(request), finish);
    else
        finish(std::nullopt, std::make_exception_ptr(std::runtime_error("no client request bound")));
    co_await Completion::wait(outcome->done);
    timer.cancel();
    token->untie(tie);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    // The answer is set here, because each finish() call without one passes an exception, which
    // has been rethrown above.
    co_return std::move(*outcome->answer);
}

} // namespace

void setXBoardClientRequest(XBoardClientRequest request)
{
    clientRequestBinding() = std::move(request);
}

XBoardClientRequest xboardClientRequest()
{
    return clientRequestBinding();
}

// ---- the fallback cache ----------------------------------------------------------------------

std::shared_ptr<XBoardFallbackCache> XBoardFallbackCache::shared()
{
    static const auto cache = std::make_shared<XBoardFallbackCache>();
    return cache;
}

// Each lookup first drops all expired entries, so the list holds live ones only. An entry whose
// expiry equals the current time is already gone.
std::optional<XBoardFallbackCache::Entry> XBoardFallbackCache::route(const QString& key)
{
    const std::int64_t now = adapterWallMs();
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [now](const auto& e) { return e.second.expiresAtMs <= now; }),
        m_entries.end());
    for (const auto& [k, entry] : m_entries)
        if (k == key)
            return entry;
    return std::nullopt;
}

// Records a direct success without prolonging the memory: a live entry's expiry comes first, then
// that of the caller's snapshot, and only then a full new lifetime. An entry expiring at 10000 and
// confirmed at 9000 still ends at 10000, after which the nodes are tried first again.
void XBoardFallbackCache::remember(const QString& key, const std::optional<Entry>& seen)
{
    const std::int64_t now = adapterWallMs();
    const std::optional<Entry> current = route(key);
    const std::int64_t expires = current ? current->expiresAtMs : seen ? seen->expiresAtMs : now + kLifetimeMs;
    // The snapshot may have run out while the request was under way; storing it would only add a
    // dead entry.
    if (expires <= now)
        return;
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&key](const auto& e) { return e.first == key; });
    // Updates happen in place and new keys go to the back, so the front is the entry added
    // earliest. Only a new key can push one out.
    if (it == m_entries.end() && int(m_entries.size()) >= kMaxEntries)
        m_entries.erase(m_entries.begin());
    const Entry next{expires, ++m_revision};
    // Searched again because the erase above may have invalidated the iterator.
    it = std::find_if(m_entries.begin(), m_entries.end(), [&key](const auto& e) { return e.first == key; });
    if (it == m_entries.end())
        m_entries.emplace_back(key, next);
    else
        it->second = next;
}

// Removes the entry only if it still equals the snapshot taken before the request, so a failure
// cannot wipe out a success that a parallel request recorded meanwhile. Without a snapshot nothing
// is removed.
void XBoardFallbackCache::forget(const QString& key, const std::optional<Entry>& seen)
{
    if (!seen)
        return;
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&key](const auto& e) { return e.first == key; });
    if (it != m_entries.end() && it->second == *seen)
        m_entries.erase(it);
}

// ---- the adapter -------------------------------------------------------------------------------

XBoardProxyAdapter::XBoardProxyAdapter(XBoardConfig config, XBoardBuiltinProxy proxy, XBoardHttpClient::Options options,
    XBoardClientRequest clientRequest, std::shared_ptr<XBoardFallbackCache> cache, int start)
    : XBoardHttpClient(options)
    , m_config(std::move(config))
    , m_proxy(std::move(proxy))
    , m_direct(std::make_unique<XBoardHttpClient>(std::move(options)))
    , m_clientRequest(std::move(clientRequest))
    , m_cache(cache ? std::move(cache) : XBoardFallbackCache::shared())
    , m_start(start)
{
    // Adapters with equal values here share cache entries, and a change to any of them starts
    // afresh. The JSON array keeps the field borders apart, so "ab","c" and "a","bc" give
    // different keys; the hash makes the key 64 hex digits whatever the input size.
    const Json key = Json::array({m_config.baseUrl.toStdString(), m_config.apiPrefix.toStdString(), m_proxy.mode.toStdString(),
        m_proxy.nodes, m_config.extension("apiUrls"), m_config.extension("httpProxy"), m_config.extension("trustedCaPem")});
    m_routeKey = QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(key.dump()), QCryptographicHash::Sha256).toHex());
}

XBoardProxyAdapter::~XBoardProxyAdapter()
{
    close();
}

// Nodes are given by index and the direct route by -1. With three nodes, start 1, last good node
// 2, nothing remembered and direct allowed, the order is 2, 1, 0, -1; with direct remembered it is
// -1, 2, 1, 0.
std::vector<int> XBoardProxyAdapter::routeOrder(bool remembered, QByteArray method) const
{
    std::vector<int> order;
    // A route keeps its earliest place, so the preferred ones added first are not tried twice.
    const auto add = [&order](int route) {
        if (std::find(order.begin(), order.end(), route) == order.end())
            order.push_back(route);
    };
    if (remembered)
        add(-1);
    if (m_lastGood)
        add(*m_lastGood);
    const int count = int(m_proxy.nodes.size());
    for (int i = 0; i < count; ++i)
        add((m_start + i) % count);
    // In this mode an empty node list leaves no route at all, which send() reports as a connection
    // error.
    if (m_proxy.mode != QLatin1String("proxy-only"))
        add(-1);
    // A method that must not be repeated gets the best candidate only.
    if (!replayable(method) && order.size() > 1)
        order.resize(1);
    return order;
}

// A probe must show that the expected service answered: a login or block page with status 200 is
// not a JSON object holding a "data" object, so it fails here.
bool XBoardProxyAdapter::validProbe(const QByteArray& body, int status) const
{
    if (status != 200)
        return false;
    QString text = QString::fromUtf8(body);
    const QString prefix = m_config.extensionText("obfuscationPrefix");
    // Removes every occurrence of the prefix, not just a leading one; text without it is parsed as
    // it is.
    if (!prefix.isEmpty())
        text.remove(prefix);
    try {
        const Json value = Json::parse(text.toStdString());
        return value.is_object() && value.contains("data") && value["data"].is_object();
    } catch (...) {
        return false;
    }
}

QCoro::Task<XBoardHttpResponse> XBoardProxyAdapter::viaNode(int node, const XBoardHttpRequest& request,
    std::shared_ptr<CancelToken> token)
{
    // Keyed by name, so a header given twice keeps its last value.
    Json headers = Json::object();
    for (const auto& [name, value] : request.headers)
        headers[name.toStdString()] = value.toStdString();
    if (!headers.contains("User-Agent"))
        headers["User-Agent"] = options().userAgent.toStdString();
    // The body travels as Base64 because JSON strings must be valid UTF-8 and a body may hold any
    // bytes. The timeout goes to the core and also to the local timer, which ends the wait even if
    // the core stays silent.
    const Json call{{"url", request.url.toString(QUrl::FullyEncoded).toStdString()}, {"method", request.method.toStdString()},
        {"headers", headers}, {"body", request.body ? request.body->toBase64().toStdString() : std::string()},
        {"proxy", m_proxy.nodes[std::size_t(node)]}, {"trustedCaPem", m_config.extensionText("trustedCaPem").toStdString()},
        {"timeoutMs", kNodeTimeout.count()}};
    const Json answer = co_await awaitCoreAnswer(m_clientRequest, call, token, kNodeTimeout, request.url);
    if (!answer.is_object() || !answer.contains("status") || !answer["status"].is_number_integer())
        throw std::runtime_error("Malformed client request answer");
    XBoardHttpResponse response;
    response.status = answer["status"].get<int>();
    response.url = request.url;
    if (answer.contains("headers") && answer["headers"].is_object())
        for (const auto& [name, values] : answer["headers"].items()) {
            // Lowercased to match the "location" lookup in send(). Each value becomes its own
            // pair, so repeated headers stay visible and several locations can be refused.
            const QByteArray lower = QByteArray::fromStdString(name).toLower();
            if (values.is_array())
                for (const auto& v : values)
                    if (v.is_string())
                        response.headers.emplace_back(lower, QByteArray::fromStdString(v.get<std::string>()));
        }
    const std::string body = answer.contains("body") && answer["body"].is_string() ? answer["body"].get<std::string>() : std::string();
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(body), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw std::runtime_error("Malformed client request body");
    // The limit applies to the decoded bytes; the Base64 text is about a third longer.
    if (decoded.decoded.size() > request.maxBytes)
        throw FormatError(QStringLiteral("Response too large"));
    response.body = decoded.decoded;
    co_return response;
}

QCoro::Task<XBoardHttpResponse> XBoardProxyAdapter::viaDirect(const XBoardHttpRequest& request, bool remembered,
    std::shared_ptr<CancelToken> token)
{
    XBoardHttpRequest copy = request;
    copy.connectTimeout = Millis(4000);
    // A remembered direct route is tried first with other routes behind it, so it gets less time,
    // and the timer below also caps the whole attempt at 5 seconds.
    copy.receiveTimeout = remembered ? Millis(5000) : Millis(8000);
    // Every status is let through and the download check is dropped, because send() judges both in
    // the same way for node and direct answers.
    copy.acceptStatus = [](int) { return true; };
    copy.validateDownload = nullptr;
    // A separate token lets the deadline stop this attempt alone; cancelling the request's own
    // token would also rule out the remaining routes.
    auto local = std::make_shared<CancelToken>();
    const int tie = token->tie([local] { local->cancel(); });
    bool overdue = false;
    runtime::Timer whole;
    if (remembered)
        whole.start(Millis(5000), [local, &overdue] {
            overdue = true;
            local->cancel();
        });
    std::exception_ptr failure;
    XBoardHttpResponse response;
    try {
        response = co_await m_direct->send(std::move(copy), local);
    } catch (...) {
        failure = std::current_exception();
    }
    whole.cancel();
    token->untie(tie);
    // The deadline reaches the client as a cancel, so it is turned into a timeout here, unless the
    // request itself was cancelled.
    if (overdue && !token->isCancelled())
        throw XBoardHttpError(HttpErrorKind::receiveTimeout, QStringLiteral("Receive timeout"), request.url);
    if (failure)
        std::rethrow_exception(failure);
    co_return response;
}

// Returns the first usable answer. A failed route, a status from 502 to 504 or a bad probe leads
// to the next route only for GET and HEAD; on the last route an error is thrown, while an answer
// is still handed to the final status check.
QCoro::Task<XBoardHttpResponse> XBoardProxyAdapter::send(XBoardHttpRequest request, std::shared_ptr<CancelToken> cancel)
{
    (void)XBoardConfig::secureUri(request.url.toString(QUrl::FullyEncoded));
    if (m_adapterClosed || (cancel && cancel->isCancelled()))
        throw adapterCancelled(request.url);
    auto self = this;
    auto token = std::make_shared<CancelToken>();
    m_inFlight.insert(token);
    // The weak pointer keeps the caller's token from extending the life of this request's token.
    const int callerTie = cancel ? cancel->tie([weak = std::weak_ptr<CancelToken>(token)] {
        if (auto t = weak.lock())
            t->cancel();
    })
                                 : 0;
    // Also guards what is learnt about routes: a failure caused by cancelling or closing says
    // nothing about the route.
    const auto live = [self, token] { return !self->m_adapterClosed && !token->isCancelled(); };

    std::exception_ptr failure;
    std::optional<XBoardHttpResponse> result;
    try {
        const bool download = static_cast<bool>(request.validateDownload);
        // Downloads have their own cache entry, so direct success with ordinary requests does not
        // put direct first for downloads, nor the reverse.
        const QString key = download ? QStringLiteral("download:") + m_routeKey : m_routeKey;
        const std::optional<XBoardFallbackCache::Entry> seen
            = m_proxy.mode == QLatin1String("fallback") ? m_cache->route(key) : std::nullopt;
        const std::vector<int> order = routeOrder(seen.has_value(), request.method);
        if (request.body && request.body->size() > kMaxRequestBody)
            throw FormatError(QStringLiteral("Response too large"));
        if (order.empty())
            throw XBoardHttpError(HttpErrorKind::connectionError, QStringLiteral("No available client route"), request.url);
        const bool retry = replayable(request.method);
        for (std::size_t i = 0; i < order.size() && !result; ++i) {
            if (!live())
                throw adapterCancelled(request.url);
            const int route = order[i];
            const bool last = i + 1 == order.size();
            bool routeFailed = false;
            std::exception_ptr routeError;
            XBoardHttpResponse answer;
            try {
                answer = route < 0 ? co_await viaDirect(request, seen.has_value(), token) : co_await viaNode(route, request, token);
                if (download && isRedirectStatus(answer.status)) {
                    // The redirect is checked but not followed here; the answer goes back to the
                    // caller with its 3xx status. A relative location is resolved against the
                    // request address.
                    const auto locations = answer.headerValues("location");
                    if (locations.size() != 1 || locations.front().trimmed().isEmpty())
                        throw FormatError(QStringLiteral("Missing download redirect location"));
                    const QUrl target = request.url.resolved(QUrl(QString::fromUtf8(locations.front().trimmed())));
                    (void)XBoardConfig::secureUri(target.toString(QUrl::FullyEncoded));
                } else if (download && (answer.status < 200 || answer.status > 299)) {
                    // For a download a 404 counts as a failed route and the next one is tried; for
                    // an ordinary request it is an answer and ends the loop.
                    throw FormatError(QStringLiteral("Download request was rejected"));
                } else if (download) {
                    co_await request.validateDownload(answer.body);
                }
            } catch (...) {
                routeFailed = true;
                routeError = std::current_exception();
            }
            if (routeFailed) {
                if (live()) {
                    if (m_lastGood == route)
                        m_lastGood.reset();
                    if (route < 0)
                        m_cache->forget(key, seen);
                }
                if (!last && live() && retry)
                    continue;
                // Rethrown to sort by type: HTTP and format errors reach the caller unchanged,
                // while other standard exceptions are logged and replaced by a connection error.
                try {
                    std::rethrow_exception(routeError);
                } catch (const XBoardHttpError&) {
                    throw;
                } catch (const FormatError&) {
                    throw;
                } catch (const std::exception& e) {
                    runtime::logDebug(QStringLiteral("Built-in proxy route failed: %1").arg(QString::fromUtf8(e.what())));
                }
                throw XBoardHttpError(HttpErrorKind::connectionError, QStringLiteral("Built-in proxy request failed"), request.url);
            }
            // These gateway statuses count against the route; a 500 is taken as the server's own
            // answer and returned.
            const bool unavailable = answer.status >= 502 && answer.status <= 504;
            const bool invalidProbe = request.probe && !validProbe(answer.body, answer.status);
            if (live()) {
                if (unavailable) {
                    if (m_lastGood == route)
                        m_lastGood.reset();
                    if (route < 0)
                        m_cache->forget(key, seen);
                } else if (!invalidProbe) {
                    if (route >= 0) {
                        m_lastGood = route;
                        // Needed when the direct answer failed only the probe, which leaves its
                        // entry in place: once a node succeeds, the entry goes and later requests
                        // start with that node.
                        if (seen && m_cache->route(key) == seen)
                            m_cache->forget(key, seen);
                    } else if (retry) {
                        m_cache->remember(key, seen);
                    }
                }
            }
            if ((unavailable || invalidProbe) && retry && !last)
                continue;
            result = std::move(answer);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Errors were caught above, so this cleanup runs on success and failure alike before anything
    // is rethrown.
    m_inFlight.erase(token);
    if (cancel)
        cancel->untie(callerTie);
    if (failure)
        std::rethrow_exception(failure);
    if (!result)
        throw XBoardHttpError(HttpErrorKind::connectionError, QStringLiteral("No available client route"), request.url);
    const bool accepted = request.acceptStatus ? request.acceptStatus(result->status) : result->status >= 200 && result->status <= 299;
    // A download's redirect passes even if the status check refuses it, since the caller needs its
    // location.
    if (!accepted && !(request.validateDownload && isRedirectStatus(result->status)))
        throw XBoardHttpError(HttpErrorKind::badResponse, QStringLiteral("Bad response status %1").arg(result->status),
            request.url, result->status, result->body, result->headers);
    co_return std::move(*result);
}

void XBoardProxyAdapter::close()
{
    if (m_adapterClosed)
        return;
    // Set before the tokens are cancelled, so a send resumed by the cancel sees the adapter closed
    // and tries no further route.
    m_adapterClosed = true;
    // A copy, because a resumed send erases its token from m_inFlight, which would break a loop
    // over the set itself.
    auto tokens = m_inFlight;
    for (const auto& token : tokens)
        token->cancel();
    m_direct->close();
    XBoardHttpClient::close();
}

} // namespace kolven::xboard
