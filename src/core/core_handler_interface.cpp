/*
 * Turns core operations into method calls with JSON arguments and reads the JSON answers into
 * typed results. The public methods build the arguments and choose a wrapper: command() ignores
 * the answer, queryAs() refuses a null one, findAs() turns null into an empty optional, and
 * commandUnobserved() logs a failure instead of passing it on. All of them reach callCore()
 * through callCoreOwned(). Decoders check the shape of an answer before reading it and throw
 * CoreResultTypeError on a mismatch; large answers are decoded on a worker thread.
 */
#include "core/core_handler_interface.h"

#include "core/core_protocol.h"
#include "platform/runtime/task.h"
#include "platform/runtime/common_print.h"

namespace kolven::core {

namespace {

std::string utf8(const QString& s)
{
    return s.toStdString();
}

Json textList(const QStringList& list)
{
    Json a = Json::array();
    for (const auto& s : list)
        a.push_back(s.toStdString());
    return a;
}

} // namespace

// The wait allowed for a call that has a time budget of its own: the budget times the factor, plus
// five seconds. A budget of 2000 with factor 3 gives 11000 ms, and a budget of 0 still leaves 5000
// ms.
std::chrono::milliseconds coreGuardFor(std::int64_t ms, int budgetFactor)
{
    return std::chrono::milliseconds(ms * budgetFactor + 5000);
}

Json CoreHandlerInterface::asObject(const Json& value)
{
    if (!value.is_object())
        throw CoreResultTypeError(std::string("expected an object, got ") + value.type_name());
    // Returns a copy of the whole tree, which is why queryAs() recognises this decoder and moves
    // the result instead.
    return value;
}

// Strict: a single element that is not an object fails the whole list.
std::vector<Json> CoreHandlerInterface::asObjectList(const Json& value)
{
    if (!value.is_array())
        throw CoreResultTypeError(std::string("expected a list, got ") + value.type_name());
    std::vector<Json> out;
    out.reserve(value.size());
    for (const auto& e : value)
        out.push_back(asObject(e));
    return out;
}

// Lenient about entries, unlike asObjectList(): one without a numeric "index" and a text "message"
// is skipped, and only a value that is not a list throws. When an index repeats, the last message
// wins.
std::map<int, QString> CoreHandlerInterface::asIssues(const Json& value)
{
    if (!value.is_array())
        throw CoreResultTypeError(std::string("expected a list, got ") + value.type_name());
    std::map<int, QString> out;
    for (const auto& e : value) {
        if (!e.is_object())
            continue;
        auto i = e.find("index");
        auto m = e.find("message");
        if (i == e.end() || !i->is_number() || m == e.end() || !m->is_string())
            continue;
        // An index outside int's range (or not finite) names no entry; converting it is undefined.
        const double index = i->get<double>();
        // Written as a negated range so that NaN, which fails both comparisons, is skipped too.
        // The limits lie one beyond int's range, and the cast drops a fraction, so 2.9 is stored
        // under 2.
        if (!(index > -2147483649.0 && index < 2147483648.0))
            continue;
        out[static_cast<int>(index)] = QString::fromStdString(m->get<std::string>());
    }
    return out;
}

QString CoreHandlerInterface::asText(const Json& value)
{
    if (!value.is_string())
        throw CoreResultTypeError(std::string("expected a text, got ") + value.type_name());
    return QString::fromStdString(value.get<std::string>());
}

QCoro::Task<Json> CoreHandlerInterface::callCoreOwned(CoreMethod method, Json args, std::optional<std::chrono::milliseconds> timeout)
{
    // The arguments live in this coroutine's frame until the call has finished, so callers can
    // hand over temporaries even though callCore() may read them across suspensions.
    const Json arguments = std::move(args);
    Json result = co_await callCore(method, arguments, timeout);
    co_return result;
}

// For calls that must answer with something: a null result becomes a CoreMethodException with the
// code "empty_result", so decoders behind it never see null.
QCoro::Task<Json> CoreHandlerInterface::query(CoreMethod method, Json args, std::optional<std::chrono::milliseconds> timeout)
{
    Json result = co_await callCoreOwned(method, std::move(args), timeout);
    if (result.is_null())
        throw CoreMethodException(QString::fromUtf8("empty_result"), QString::fromUtf8("Core answered ") + wireText(method) + QString::fromUtf8(" with nothing"));
    co_return result;
}

// Hands a null result through, leaving findAs() to read it as "not found".
QCoro::Task<Json> CoreHandlerInterface::find(CoreMethod method, Json args)
{
    Json result = co_await callCoreOwned(method, std::move(args), std::nullopt);
    co_return result;
}

// The answer's content is dropped, but the call is still awaited, so its failure reaches whoever
// awaits this task.
QCoro::Task<void> CoreHandlerInterface::command(CoreMethod method, Json args)
{
    (void)co_await callCoreOwned(method, std::move(args), std::nullopt);
}

// For calls whose failure should not disturb the caller. The task ends normally either way, so
// awaiting it does not tell whether the core obeyed.
QCoro::Task<void> CoreHandlerInterface::commandUnobserved(CoreMethod method)
{
    try {
        (void)co_await callCoreOwned(method, Json(), std::nullopt);
    } catch (...) {
        // Kept as a pointer because both the text and the log level are worked out from it; a core
        // that is unavailable or timed out is logged at debug level.
        const auto e = std::current_exception();
        runtime::CommonPrint::instance().log(wireText(method) + QString::fromUtf8(" failed: ") + runtime::errorText(e), coreFailureLogLevel(e));
    }
}

namespace {

// Decodes a large result on a worker, where its tree is also freed; the UI thread only moves
// pointers. Results travel in shared pointers, so nothing is copied out of the worker's future.
template<typename T>
QCoro::Task<T> decodeResult(Json raw, T (*decode)(const Json&))
{
    // A small tree is decoded in place, which is cheaper than a trip to the worker and back.
    if (!jsonAtLeastBytes(raw, kWorkerJsonBytes))
        co_return decode(raw);
    // The lambda captures by value and its call is const, so the tree is held through a pointer:
    // the pointer is const inside the job, but what it points to can still be moved from.
    auto tree = std::make_shared<Json>(std::move(raw));
    auto job = [tree, decode] {
        // Takes the tree out of shared ownership. Whichever side drops the pointer last then frees
        // only an emptied value.
        const Json local = std::move(*tree);
        return std::make_shared<T>(decode(local));
    };
    std::shared_ptr<T> out = co_await runtime::runInWorker(std::move(job));
    co_return std::move(*out);
}

template<typename T>
QCoro::Task<T> takeResult(Json raw, T (*decode)(Json&&))
{
    // Same threshold as decodeResult(); the difference is that this decoder receives an rvalue and
    // may take strings and subtrees out of it.
    if (!jsonAtLeastBytes(raw, kWorkerJsonBytes))
        co_return decode(std::move(raw));
    auto tree = std::make_shared<Json>(std::move(raw));
    auto job = [tree, decode] {
        Json local = std::move(*tree); // what the decoder leaves is freed here, on the worker
        return std::make_shared<T>(decode(std::move(local)));
    };
    std::shared_ptr<T> out = co_await runtime::runInWorker(std::move(job));
    co_return std::move(*out);
}

} // namespace

template<typename T>
QCoro::Task<T> CoreHandlerInterface::queryAs(CoreMethod method, Json args, std::optional<std::chrono::milliseconds> timeout,
    T (*decode)(const Json&))
{
    Json r = co_await query(method, std::move(args), timeout);
    // The comparison below compiles only when T is Json, because otherwise decode has another
    // function type; hence if constexpr rather than a plain if.
    if constexpr (std::is_same_v<T, Json>) {
        // An object result is the tree itself: checked and moved, never copied.
        if (decode == &CoreHandlerInterface::asObject) {
            if (!r.is_object())
                throw CoreResultTypeError(std::string("expected an object, got ") + r.type_name());
            co_return r;
        }
    }
    T out = co_await decodeResult<T>(std::move(r), decode);
    co_return out;
}

template<typename T>
QCoro::Task<T> CoreHandlerInterface::queryAs(CoreMethod method, Json args, std::optional<std::chrono::milliseconds> timeout,
    T (*decode)(Json&&))
{
    // This overload is chosen by the decoder's signature: one taking Json&&, such as takeModel,
    // lands here, and one taking const Json& lands in the overload above.
    Json r = co_await query(method, std::move(args), timeout);
    T out = co_await takeResult<T>(std::move(r), decode);
    co_return out;
}

template<typename T>
QCoro::Task<std::optional<T>> CoreHandlerInterface::findAs(CoreMethod method, Json args, T (*decode)(const Json&))
{
    Json r = co_await find(method, std::move(args));
    std::optional<T> out;
    // The decoder runs only on an actual value. An answer of the wrong shape still throws, so an
    // empty optional always means the core answered null.
    if (!r.is_null())
        out = co_await decodeResult<T>(std::move(r), decode);
    co_return out;
}

namespace {

bool decodeBool(const Json& r)
{
    if (!r.is_boolean())
        throw CoreResultTypeError(std::string("expected a boolean, got ") + r.type_name());
    return r.get<bool>();
}

// Keeps the nesting of the answer: one inner list for each outer element, in order. An element
// that is not a list of objects fails the whole decode.
std::vector<std::vector<Json>> decodeShareLinkLists(const Json& r)
{
    if (!r.is_array())
        throw CoreResultTypeError(std::string("expected a list, got ") + r.type_name());
    std::vector<std::vector<Json>> out;
    for (const auto& line : r)
        out.push_back(CoreHandlerInterface::asObjectList(line));
    return out;
}

std::pair<QString, QString> decodeRuleSet(const Json& r)
{
    const Json o = CoreHandlerInterface::asObject(r);
    // Accepts only the listed names. A missing or non-text member is handled as an unknown name,
    // so it throws InvalidArgument as well; a behavior of "ip" gives the text "Unknown behavior:
    // ip".
    auto member = [&o](const char* key, std::initializer_list<const char*> allowed) {
        auto it = o.find(key);
        const std::string v = it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
        for (const char* a : allowed)
            if (v == a)
                return QString::fromStdString(v);
        throw InvalidArgument(QString::fromStdString(v), QString::fromUtf8("Unknown %1").arg(QString::fromLatin1(key)));
    };
    // Braced initialisers are evaluated left to right, so behavior is checked first and is the one
    // reported when both are wrong.
    return {member("behavior", {"domain", "ipcidr", "classical"}), member("format", {"yaml", "text", "mrs"})};
}

std::int64_t decodeCount(const Json& r)
{
    if (!r.is_number())
        throw CoreResultTypeError(std::string("expected a number, got ") + r.type_name());
    // Must come before the integer test, which is also true for unsigned values:
    // 9223372036854775808 is one above int64's maximum and would otherwise turn negative in the
    // conversion.
    if (r.is_number_unsigned() && r.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        throw CoreResultTypeError("expected a count, got " + r.dump());
    if (r.is_number_integer())
        return r.get<std::int64_t>();
    // Through a double only within int64's range: converting 1e300 or NaN is undefined.
    const double d = r.get<double>();
    // The bounds are two to the power of 63, the first double that no longer fits. NaN fails the
    // comparison and is refused; an accepted value loses its fraction, so 3.7 becomes 3.
    if (!(d > -9.2233720368547758e18 && d < 9.2233720368547758e18))
        throw CoreResultTypeError("expected a count, got " + r.dump());
    return static_cast<std::int64_t>(d);
}

template<typename T>
T decodeModel(const Json& r)
{
    if (!r.is_object())
        throw CoreResultTypeError(std::string("expected an object, got ") + r.type_name());
    return T::fromJson(r);
}

// The same, the model taking its large parts out of the result.
template<typename T>
T takeModel(Json&& r)
{
    // Checked while the tree is still whole, so the error can name the type that was received.
    if (!r.is_object())
        throw CoreResultTypeError(std::string("expected an object, got ") + r.type_name());
    return T::fromJson(std::move(r));
}

// Builds the models in the order of the list, and one element of the wrong type fails the whole
// call rather than being left out.
template<typename T>
std::vector<T> decodeModels(const Json& r)
{
    if (!r.is_array())
        throw CoreResultTypeError(std::string("expected a list, got ") + r.type_name());
    std::vector<T> out;
    out.reserve(r.size());
    for (const auto& e : r)
    {
        if (!e.is_object())
            throw CoreResultTypeError(std::string("expected an object, got ") + e.type_name());
        out.push_back(T::fromJson(e));
    }
    return out;
}

// Accepts either an object or a bare list. A list is wrapped as {"connections": list}, so both
// shapes are read by the same function.
std::vector<models::TrackerInfo> decodeTrackerInfos(const Json& r)
{
    // A spilled snapshot may already be the list itself.
    if (r.is_array())
        return models::trackerInfosOf(Json{{"connections", r}});
    if (!r.is_object())
        throw CoreResultTypeError(std::string("expected an object, got ") + r.type_name());
    return models::trackerInfosOf(r);
}

// Builds an argument object with one member; methods that need more add them to the returned
// object.
Json oneArg(const char* key, Json value)
{
    Json o = Json::object();
    o[key] = std::move(value);
    return o;
}

Json pathArgs(const QString& path)
{
    return oneArg("path", utf8(path));
}

constexpr std::chrono::milliseconds kClientRequestTimeout{35'000};
constexpr std::chrono::milliseconds kTestDelayTimeout{30'000};
// Stays empty, which leaves the choice of a timeout to callCore().
const std::optional<std::chrono::milliseconds> kDefault;

} // namespace

QCoro::Task<void> CoreHandlerInterface::init(Json initParams, QByteArray key)
{
    // Raw bytes cannot be stored in JSON text, so the key travels as Base64. With an empty key the
    // member is not added and the parameters go out as given.
    if (!key.isEmpty())
        initParams["config-encryption-key"] = key.toBase64().toStdString();
    return command(CoreMethod::coreInit, std::move(initParams));
}

QCoro::Task<bool> CoreHandlerInterface::isInit()
{
    // The nullptr becomes a JSON null, the form used here for calls without arguments.
    return queryAs<bool>(CoreMethod::coreInitialized, nullptr, kDefault, decodeBool);
}

QCoro::Task<void> CoreHandlerInterface::forceGc()
{
    return command(CoreMethod::coreGc);
}

QCoro::Task<models::CoreMemoryStats> CoreHandlerInterface::getMemoryStats()
{
    return queryAs<models::CoreMemoryStats>(CoreMethod::coreMemory, nullptr, kDefault, decodeModel<models::CoreMemoryStats>);
}

QCoro::Task<void> CoreHandlerInterface::setupConfig(Json setupParams)
{
    return command(CoreMethod::configSetup, std::move(setupParams));
}

QCoro::Task<void> CoreHandlerInterface::clearRuntimeConfig()
{
    return command(CoreMethod::configClear);
}

QCoro::Task<void> CoreHandlerInterface::updateConfig(Json updateParams)
{
    return command(CoreMethod::configUpdate, std::move(updateParams));
}

QCoro::Task<std::optional<QString>> CoreHandlerInterface::validateConfig(QString path)
{
    // A null answer means there is nothing to report, so the optional is empty for a valid file
    // and holds the core's text otherwise.
    return findAs<QString>(CoreMethod::configValidate, pathArgs(path), asText);
}

QCoro::Task<QString> CoreHandlerInterface::decryptConfig(QString path, QString ageSecretKey)
{
    Json args = pathArgs(path);
    args["age-secret-key"] = utf8(ageSecretKey);
    return queryAs<QString>(CoreMethod::configDecrypt, std::move(args), kDefault, asText);
}

QCoro::Task<Json> CoreHandlerInterface::readConfig(QString path)
{
    // Naming asObject here selects the path in queryAs() that moves the tree. Another decoder
    // returning Json would go through decodeResult().
    return queryAs<Json>(CoreMethod::configRead, pathArgs(path), kDefault, asObject);
}

QCoro::Task<models::ProfileBase> CoreHandlerInterface::getProfileBase(QString path)
{
    // takeModel lets the model take its large parts out of the answer instead of copying them.
    return queryAs<models::ProfileBase>(CoreMethod::profileBase, pathArgs(path), kDefault, takeModel<models::ProfileBase>);
}

QCoro::Task<Json> CoreHandlerInterface::getProfileOutbounds(QString path)
{
    return queryAs<Json>(CoreMethod::profileOutbounds, pathArgs(path), kDefault, asObject);
}

QCoro::Task<QString> CoreHandlerInterface::buildProfile(Json setupBase)
{
    return queryAs<QString>(CoreMethod::profileBuild, std::move(setupBase), kDefault, asText);
}

QCoro::Task<void> CoreHandlerInterface::clearEffect(std::int64_t profileId)
{
    return command(CoreMethod::profileClearEffect, oneArg("profile-id", profileId));
}

QCoro::Task<Json> CoreHandlerInterface::clientRequest(Json request)
{
    // Uses its own 35 second limit rather than the default.
    return queryAs<Json>(CoreMethod::clientRequest, std::move(request), kClientRequestTimeout, asObject);
}

QCoro::Task<models::ProxiesData> CoreHandlerInterface::getProxies()
{
    return queryAs<models::ProxiesData>(CoreMethod::proxyList, nullptr, kDefault, takeModel<models::ProxiesData>);
}

QCoro::Task<models::ChangeProxyResult> CoreHandlerInterface::changeProxy(Json changeProxyParams)
{
    return queryAs<models::ChangeProxyResult>(CoreMethod::proxySelect, std::move(changeProxyParams), kDefault, decodeModel<models::ChangeProxyResult>);
}

QCoro::Task<models::Delay> CoreHandlerInterface::testDelay(Json testDelayParams)
{
    // The limit of 30 seconds is fixed and does not follow any timeout inside the parameters.
    return queryAs<models::Delay>(CoreMethod::proxyTestDelay, std::move(testDelayParams), kTestDelayTimeout, decodeModel<models::Delay>);
}

QCoro::Task<std::vector<Json>> CoreHandlerInterface::convertProxies(QString path)
{
    return queryAs<std::vector<Json>>(CoreMethod::proxyConvert, pathArgs(path), kDefault, asObjectList);
}

QCoro::Task<std::vector<std::vector<Json>>> CoreHandlerInterface::decodeShareLinks(QStringList lines)
{
    return queryAs<std::vector<std::vector<Json>>>(CoreMethod::shareLinkDecode, oneArg("lines", textList(lines)), kDefault,
        decodeShareLinkLists);
}

QCoro::Task<std::map<int, QString>> CoreHandlerInterface::validateFilters(QStringList filters)
{
    // The keys of the result are the "index" values from the core's answer, so filters the core
    // did not mention are absent, and an empty map means no usable issue was returned.
    return queryAs<std::map<int, QString>>(CoreMethod::filterValidate, oneArg("filters", textList(filters)), kDefault, asIssues);
}

QCoro::Task<std::vector<models::ExternalProvider>> CoreHandlerInterface::getExternalProviders()
{
    return queryAs<std::vector<models::ExternalProvider>>(CoreMethod::providerList, nullptr, kDefault, decodeModels<models::ExternalProvider>);
}

QCoro::Task<std::optional<models::ExternalProvider>> CoreHandlerInterface::getExternalProvider(QString name)
{
    // A null answer for the name gives an empty optional, so callers can tell an absent provider
    // from a failed call.
    return findAs<models::ExternalProvider>(CoreMethod::providerGet, oneArg("name", utf8(name)), decodeModel<models::ExternalProvider>);
}

QCoro::Task<void> CoreHandlerInterface::updateExternalProvider(QString name)
{
    return command(CoreMethod::providerUpdate, oneArg("name", utf8(name)));
}

QCoro::Task<void> CoreHandlerInterface::sideLoadExternalProvider(QString data, QString name)
{
    // Both parameters are QString and data comes first in the signature, so swapped arguments
    // would compile; the member names here decide which is which.
    Json args = oneArg("name", utf8(name));
    args["data"] = utf8(data);
    return command(CoreMethod::providerSideLoad, std::move(args));
}

QCoro::Task<QString> CoreHandlerInterface::dumpRuleSet(QString path)
{
    return queryAs<QString>(CoreMethod::ruleSetDump, pathArgs(path), kDefault, asText);
}

QCoro::Task<std::pair<QString, QString>> CoreHandlerInterface::compileRuleSet(QString name, QString url)
{
    Json args = oneArg("name", utf8(name));
    args["url"] = utf8(url);
    // The pair holds behavior first and format second. Both are QString, so callers have to keep
    // that order in mind.
    return queryAs<std::pair<QString, QString>>(CoreMethod::ruleSetCompile, std::move(args), kDefault, decodeRuleSet);
}

QCoro::Task<models::Traffic> CoreHandlerInterface::getTraffic(bool onlyProxy)
{
    return queryAs<models::Traffic>(CoreMethod::trafficCurrent, oneArg("only-proxy", onlyProxy), kDefault, decodeModel<models::Traffic>);
}

QCoro::Task<models::Traffic> CoreHandlerInterface::getTotalTraffic(bool onlyProxy)
{
    return queryAs<models::Traffic>(CoreMethod::trafficTotal, oneArg("only-proxy", onlyProxy), kDefault, decodeModel<models::Traffic>);
}

QCoro::Task<void> CoreHandlerInterface::resetTraffic()
{
    // A failed reset is only logged, so a caller must not assume the counters are at zero once
    // this completes.
    return commandUnobserved(CoreMethod::trafficReset);
}

QCoro::Task<std::vector<models::TrackerInfo>> CoreHandlerInterface::getConnections()
{
    return queryAs<std::vector<models::TrackerInfo>>(CoreMethod::connectionList, nullptr, kDefault, decodeTrackerInfos);
}

QCoro::Task<std::int64_t> CoreHandlerInterface::getConnectionCount()
{
    // decodeCount also accepts a count written as a floating-point number, as long as it fits in
    // 64 bits.
    return queryAs<std::int64_t>(CoreMethod::connectionCount, nullptr, kDefault, decodeCount);
}

QCoro::Task<void> CoreHandlerInterface::closeConnection(QString id)
{
    return command(CoreMethod::connectionClose, oneArg("id", utf8(id)));
}

QCoro::Task<void> CoreHandlerInterface::closeConnections()
{
    return command(CoreMethod::connectionCloseAll);
}

QCoro::Task<void> CoreHandlerInterface::resetConnections()
{
    return command(CoreMethod::connectionReset);
}

QCoro::Task<void> CoreHandlerInterface::clearDnsCache()
{
    return command(CoreMethod::dnsClearCache);
}

QCoro::Task<void> CoreHandlerInterface::reportNetworkChange()
{
    return command(CoreMethod::networkChanged);
}

QCoro::Task<void> CoreHandlerInterface::startLog()
{
    // Like stopLog(), it reports no failure to the caller; a refused or unanswered call shows up
    // only in the application's own log.
    return commandUnobserved(CoreMethod::logStart);
}

QCoro::Task<void> CoreHandlerInterface::stopLog()
{
    return commandUnobserved(CoreMethod::logStop);
}

QCoro::Task<void> CoreHandlerInterface::startListener()
{
    return command(CoreMethod::listenerStart);
}

QCoro::Task<void> CoreHandlerInterface::stopListener()
{
    return command(CoreMethod::listenerStop);
}

QCoro::Task<models::RouteSnapshot> CoreHandlerInterface::watchRoute(bool watch)
{
    // A snapshot is expected for both values of watch: switching the watch off with a null answer
    // would throw "empty_result".
    return queryAs<models::RouteSnapshot>(CoreMethod::routeWatch, oneArg("watch", watch), kDefault, decodeModel<models::RouteSnapshot>);
}

QCoro::Task<models::RouteCheck> CoreHandlerInterface::checkRoutes(models::CheckRoutesParams params)
{
    // The parameters are not consulted for a time limit; the budget is a fixed ten seconds, to
    // which coreGuardFor() adds its margin.
    return queryAs<models::RouteCheck>(CoreMethod::routeCheck, params.toJson(), coreGuardFor(10'000), decodeModel<models::RouteCheck>);
}

QCoro::Task<models::OutboundIpResult> CoreHandlerInterface::outboundIp(Json params)
{
    // Read before params is moved, because function arguments have no fixed evaluation order. A
    // missing "timeout" counts as 0. This method is not a coroutine, so a "timeout" of the wrong
    // type throws at the call itself, before there is a task to await.
    const std::int64_t budget = params.value("timeout", std::int64_t(0));
    return queryAs<models::OutboundIpResult>(CoreMethod::probeOutboundIp, std::move(params), coreGuardFor(budget), decodeModel<models::OutboundIpResult>);
}

QCoro::Task<std::vector<models::ServiceCheckItem>> CoreHandlerInterface::serviceCheck(Json params)
{
    const std::int64_t budget = params.value("timeout", std::int64_t(0));
    // The factor of 6 stretches the wait beyond a single budget: a "timeout" of 5000 allows 5000 *
    // 6 + 5000 = 35000 ms for the whole answer.
    return queryAs<std::vector<models::ServiceCheckItem>>(CoreMethod::probeServices, std::move(params), coreGuardFor(budget, 6), decodeModels<models::ServiceCheckItem>);
}

QCoro::Task<models::MitmExchangeList> CoreHandlerInterface::getMitmExchanges(QString connectionId)
{
    // Here null is an error, unlike in the two lookups below, where it stands for an entry that
    // was not found.
    return queryAs<models::MitmExchangeList>(CoreMethod::mitmExchanges, oneArg("id", utf8(connectionId)), kDefault, decodeModel<models::MitmExchangeList>);
}

QCoro::Task<std::optional<models::MitmExchange>> CoreHandlerInterface::getMitmExchange(std::int64_t id)
{
    return findAs<models::MitmExchange>(CoreMethod::mitmExchange, oneArg("id", id), decodeModel<models::MitmExchange>);
}

QCoro::Task<std::optional<models::MitmBody>> CoreHandlerInterface::getMitmBody(std::int64_t id, bool response)
{
    Json args = oneArg("id", id);
    args["response"] = response;
    // An empty optional means the core answered null for this id and side; a failed call throws
    // instead.
    return findAs<models::MitmBody>(CoreMethod::mitmBody, std::move(args), decodeModel<models::MitmBody>);
}

} // namespace kolven::core
