/*
 * Asks several public services what kind of address an IP is and reduces their answers to one
 * IpQuality. lookupIpQuality builds a LookupState, whose launch starts the sources wave by wave;
 * each one runs through querySource, which turns its answer or failure into an Outcome for
 * answered. The first stated type ends the lookup, an assumed one is kept as a fallback, and a
 * failure is noted. The next wave starts when the timer fires or nothing is in flight any more.
 * After the last wave settle picks the fallback or an exception, and complete wakes the coroutine
 * waiting in LookupAwaiter.
 */
#include "config/ip_quality_lookup.h"

#include "platform/runtime/scheduler.h"
#include "util/json_depth.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <coroutine>

namespace kolven::config {

namespace {

using Json = nlohmann::ordered_json;
using models::IpQualitySource;
using models::IpType;

// A missing key and a value that is no map both give an empty object, so nested reads need no
// checks between them. The result refers into o and is valid only as long as o is.
const Json& member(const Json& o, const char* key)
{
    static const Json kEmpty = Json::object();
    if (!o.is_object())
        return kEmpty;
    auto it = o.find(key);
    return it == o.end() ? kEmpty : *it;
}
const Json& object(const Json& o, const char* key)
{
    static const Json kEmpty = Json::object();
    const Json& v = member(o, key);
    return v.is_object() ? v : kEmpty;
}
// Only a JSON true counts: a missing key, the text "true" and the number 1 all read as false.
bool flag(const Json& o, const char* key) { return member(o, key) == Json(true); }
// Empty text counts as absent, so that firstOf moves on to the next candidate.
std::optional<QString> text(const Json& o, const char* key)
{
    const Json& v = member(o, key);
    if (v.is_string() && !v.get<std::string>().empty())
        return QString::fromStdString(v.get<std::string>());
    return std::nullopt;
}
// Takes an integer as it is and the first run of digits from text, so "AS64500 Example" gives
// 64500. Text without digits gives nothing.
std::optional<qint64> asnOf(const Json& o, const char* key)
{
    const Json& v = member(o, key);
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_string()) {
        static const QRegularExpression kDigits(QStringLiteral("\\d+"));
        const auto m = kDigits.match(QString::fromStdString(v.get<std::string>()));
        if (m.hasMatch())
            return m.captured(0).toLongLong();
    }
    return std::nullopt;
}
// Matches the lower-case words exactly. An unknown word gives nothing instead of a guess, which
// lets the caller try another field or end in noType.
std::optional<IpType> declaredType(const Json& o, const char* key)
{
    const auto t = text(o, key);
    if (!t)
        return std::nullopt;
    if (*t == QLatin1String("isp"))
        return IpType::residential;
    if (*t == QLatin1String("business") || *t == QLatin1String("education") || *t == QLatin1String("government")
        || *t == QLatin1String("banking"))
        return IpType::business;
    if (*t == QLatin1String("hosting"))
        return IpType::hosting;
    return std::nullopt;
}
template<typename T>
std::optional<T> firstOf(std::optional<T> a, std::optional<T> b)
{
    return a ? a : b;
}

// For sources that name the type themselves: without a type the whole reading is dropped as
// noType, even if the organization or the flags were found.
IpQualityReading stated(std::optional<IpType> type, models::IpQuality q)
{
    if (!type)
        throw IpQualitySourceFailure(IpQualitySourceStatus::noType);
    q.type = *type;
    return IpQualityReading{false, std::move(q)};
}

} // namespace

QString ipQualitySourceDisplayName(IpQualitySource source)
{
    static constexpr models::EnumNames<IpQualitySource, 6> names {
        {"ident.me", "ip-api.com", "IPQuery", "IPLocate", "proxycheck.io", "ipapi.is"}};
    return names.text(source);
}

QString toString(IpQualitySourceStatus status)
{
    return models::enumText("IpQualitySourceStatus", kIpQualitySourceStatusNames, status);
}

QString toString(IpQualityLevel level)
{
    return models::enumText("IpQualityLevel", kIpQualityLevelNames, level);
}

// Tor and abuse outweigh the type, so a residential address with isTor set is risky. The proxy and
// VPN flags do not change the level. Nothing is returned only for a type outside the listed ones.
std::optional<IpQualityLevel> ipQualityLevel(const models::IpQuality& q)
{
    if (q.isTor || q.isAbuser)
        return IpQualityLevel::risky;
    switch (q.type) {
    case IpType::residential:
    case IpType::mobile:
    case IpType::business:
        return IpQualityLevel::good;
    case IpType::hosting:
        return IpQualityLevel::normal;
    }
    return std::nullopt;
}

IpQualityLookupException::IpQualityLookupException(std::vector<Failure> failures)
    : runtime::Error(QStringLiteral("ip_quality_lookup"), QStringLiteral("no IP quality source answered"))
    , m_failures(std::move(failures))
{
    // Failures are collected in the order they arrived; sorting by enum value makes the list
    // independent of network timing.
    std::stable_sort(m_failures.begin(), m_failures.end(),
                     [](const Failure& a, const Failure& b) { return int(a.first) < int(b.first); });
}

QUrl ipQualitySourceUrl(IpQualitySource source, const QString& ip)
{
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(ip));
    switch (source) {
    case IpQualitySource::identMe: return QUrl(QStringLiteral("https://ident.me/json"));
    case IpQualitySource::ipApiCom:
        // The fields parameter limits the answer to what readIpQualitySource reads for this
        // source; a field newly read there has to be added here too.
        return QUrl(QStringLiteral("http://ip-api.com/json/%1?fields=status,isp,org,as,mobile,proxy,hosting").arg(encoded));
    case IpQualitySource::ipQuery: return QUrl(QStringLiteral("https://api.ipquery.io/%1?format=json").arg(encoded));
    case IpQualitySource::ipLocate: return QUrl(QStringLiteral("https://iplocate.io/api/lookup/%1").arg(encoded));
    case IpQualitySource::proxyCheck: return QUrl(QStringLiteral("https://proxycheck.io/v3/%1").arg(encoded));
    case IpQualitySource::ipApiIs: return QUrl(QStringLiteral("https://api.ipapi.is/?q=%1").arg(encoded));
    }
    return {};
}

// Two sources have only flags to tell the type by, so residential is what remains when no flag is
// set, and it is returned as assumed. The others name a type and go through stated.
IpQualityReading readIpQualitySource(IpQualitySource source, const QString& ip, const Json& o)
{
    models::IpQuality q;
    q.ip = ip;
    q.source = source;
    switch (source) {
    case IpQualitySource::identMe: {
        // The answer is about the address the request came from, which need not be the one asked
        // about. The comparison is by text, and a missing "ip" reads as empty.
        if (text(o, "ip").value_or(QString()) != ip)
            throw IpQualitySourceFailure(IpQualitySourceStatus::ipMismatch);
        q.organization = text(o, "aso");
        q.asn = asnOf(o, "asn");
        return stated(declaredType(o, "type"), q);
    }
    case IpQualitySource::ipApiCom: {
        if (text(o, "status").value_or(QString()) != QLatin1String("success"))
            throw IpQualitySourceFailure(IpQualitySourceStatus::failed);
        // Hosting wins over mobile. With hosting false and mobile true the type is mobile and
        // counts as stated; with both false it is residential and assumed.
        q.type = flag(o, "hosting") ? IpType::hosting : flag(o, "mobile") ? IpType::mobile : IpType::residential;
        q.organization = firstOf(text(o, "org"), text(o, "isp"));
        q.asn = asnOf(o, "as");
        q.isProxy = flag(o, "proxy");
        return IpQualityReading{q.type == IpType::residential, q};
    }
    case IpQualitySource::ipQuery: {
        const Json& risk = object(o, "risk");
        const Json& isp = object(o, "isp");
        q.type = flag(risk, "is_datacenter") ? IpType::hosting : flag(risk, "is_mobile") ? IpType::mobile : IpType::residential;
        q.organization = firstOf(text(isp, "org"), text(isp, "isp"));
        q.asn = asnOf(isp, "asn");
        q.isProxy = flag(risk, "is_proxy");
        q.isVpn = flag(risk, "is_vpn");
        q.isTor = flag(risk, "is_tor");
        return IpQualityReading{q.type == IpType::residential, q};
    }
    case IpQualitySource::ipLocate:
    case IpQualitySource::ipApiIs: {
        const Json& company = object(o, "company");
        const Json& asn = object(o, "asn");
        // The company's type is more specific than that of the network announcing the address, so
        // the latter only fills in.
        auto type = firstOf(declaredType(company, "type"), declaredType(asn, "type"));
        q.organization = firstOf(text(company, "name"),
                                 source == IpQualitySource::ipLocate ? text(asn, "name") : text(asn, "org"));
        q.asn = asnOf(asn, "asn");
        // The two services differ in where the flags lie: one keeps them under "privacy", the
        // other at the top level.
        const Json& flags = source == IpQualitySource::ipLocate ? object(o, "privacy") : o;
        // A flag overrides the declared type and also supplies a missing one: a company of type
        // "isp" with is_hosting set ends as hosting.
        if (source == IpQualitySource::ipLocate) {
            if (flag(flags, "is_hosting"))
                type = IpType::hosting;
        } else if (flag(o, "is_datacenter")) {
            type = IpType::hosting;
        } else if (flag(o, "is_mobile")) {
            type = IpType::mobile;
        }
        q.isProxy = flag(flags, "is_proxy");
        q.isVpn = flag(flags, "is_vpn");
        q.isTor = flag(flags, "is_tor");
        q.isAbuser = flag(flags, "is_abuser");
        return stated(type, q);
    }
    case IpQualitySource::proxyCheck: {
        const auto status = text(o, "status").value_or(QString());
        if (status == QLatin1String("denied"))
            throw IpQualitySourceFailure(IpQualitySourceStatus::rateLimited);
        // A "warning" answer is read like an "ok" one.
        if (status != QLatin1String("ok") && status != QLatin1String("warning"))
            throw IpQualitySourceFailure(IpQualitySourceStatus::failed);
        // The answer is keyed by the address itself. If that key is missing, the reads below find
        // nothing and the result is noType.
        const Json& entry = object(o, ip.toStdString().c_str());
        const Json& network = object(entry, "network");
        const Json& detections = object(entry, "detections");
        const auto typeText = text(network, "type").value_or(QString());
        std::optional<IpType> type;
        if (typeText == QLatin1String("Residential"))
            type = IpType::residential;
        else if (typeText == QLatin1String("Business"))
            type = IpType::business;
        // The hosting detection outranks the type text, so "Business" with hosting set becomes
        // hosting. Other type texts leave the type empty.
        if (flag(detections, "hosting") || typeText == QLatin1String("Hosting"))
            type = IpType::hosting;
        else if (typeText == QLatin1String("Wireless"))
            type = IpType::mobile;
        q.organization = text(network, "organisation");
        q.asn = asnOf(network, "asn");
        q.isProxy = flag(detections, "proxy");
        q.isVpn = flag(detections, "vpn");
        q.isTor = flag(detections, "tor");
        return stated(type, q);
    }
    }
    // Reached only with a source value outside the enum, as each case above returns or throws.
    throw IpQualitySourceFailure(IpQualitySourceStatus::failed);
}

namespace {

// The status has a meaning only while reading is empty.
struct Outcome {
    std::optional<IpQualityReading> reading;
    IpQualitySourceStatus status = IpQualitySourceStatus::failed;
};

// Standard exceptions end here as a status, so that answered gets an outcome for them too. The
// client is held by reference and must outlive the request; the other arguments are copies kept by
// the coroutine.
QCoro::Task<Outcome> querySource(HttpClient& client, IpQualitySource source, QString ip,
                                 std::shared_ptr<CancelToken> cancel, QUrl url)
{
    Outcome out;
    try {
        HttpRequestOptions options;
        options.timeoutMs = kIpQualitySourceTimeoutMs;
        // Lets a 429 come back as an answer, so that it can be told apart as rateLimited below.
        options.acceptAnyStatus = true;
        options.followRedirects = false;
        auto task = client.get(url, std::move(options), cancel);
        const HttpResponse response = co_await std::move(task);
        if (response.status == 429)
            throw IpQualitySourceFailure(IpQualitySourceStatus::rateLimited);
        if (response.status != 200)
            throw IpQualitySourceFailure(IpQualitySourceStatus::failed);
        const std::string body = response.body.toStdString();
        // The nesting is checked on the raw text, before a parse builds a tree from it.
        if (util::scanJsonText(body).tooDeep)
            throw IpQualitySourceFailure(IpQualitySourceStatus::failed);
        // Parsing without exceptions gives a discarded value for malformed text, which the object
        // check then rejects.
        const Json answer = Json::parse(body, nullptr, false);
        if (!answer.is_object())
            throw IpQualitySourceFailure(IpQualitySourceStatus::failed);
        out.reading = readIpQualitySource(source, ip, answer);
    } catch (const IpQualitySourceFailure& e) {
        out.status = e.status();
    } catch (const HttpRequestError& e) {
        // The three timeout kinds become one status; every other kind, cancel included, counts as
        // failed.
        const bool timeout = e.kind() == HttpErrorKind::connectionTimeout || e.kind() == HttpErrorKind::sendTimeout
            || e.kind() == HttpErrorKind::receiveTimeout;
        out.status = timeout ? IpQualitySourceStatus::timeout : IpQualitySourceStatus::failed;
    } catch (const std::exception&) {
        out.status = IpQualitySourceStatus::failed;
    }
    co_return out;
}

// Sources of one wave are asked together, later waves only while no type was stated. With no
// answers at all the waves start at about 0, 1000, 2000 and 3000 ms, so the 8000 ms limit of the
// last ends near 11000 ms. A source missing here is never asked.
const std::vector<std::vector<IpQualitySource>> kWaves = {
    {IpQualitySource::identMe, IpQualitySource::ipApiCom, IpQualitySource::ipQuery},
    {IpQualitySource::ipLocate},
    {IpQualitySource::ipApiIs},
    {IpQualitySource::proxyCheck},
};

// Shared by the awaiter, the timer and the request callbacks, each holding a shared pointer, so it
// lives until the last late answer is in. The client is not owned. Once done is set, exactly one
// of result and error is filled.
struct LookupState : std::enable_shared_from_this<LookupState> {
    HttpClient* client = nullptr;
    QString ip;
    std::shared_ptr<CancelToken> cancel;
    std::vector<IpQualityLookupException::Failure> failures;
    // The first assumed reading to arrive, not the first in source order.
    std::optional<models::IpQuality> fallback;
    std::size_t nextWave = 0;
    int inFlight = 0;
    runtime::Timer waveTimer;
    bool done = false;
    std::optional<models::IpQuality> result;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    QObject context;
    IpQualityUrlFor urlFor;

    // Setting done first makes late answers and launches do nothing. The waiter is taken out, so
    // it is resumed once at most, and through a microtask, so the caller's code does not run
    // inside answered. It is empty when the lookup ends before the coroutine suspends.
    void complete()
    {
        done = true;
        waveTimer.cancel();
        if (auto h = std::exchange(waiter, {}))
            runtime::Scheduler::instance().microtask([h] { h.resume(); });
    }

    void launch()
    {
        // Launch is also called by answered, so a pending timer must go or it would start a
        // further wave too early.
        waveTimer.cancel();
        if (done)
            return;
        if (nextWave >= kWaves.size()) {
            settle();
            return;
        }
        const auto& wave = kWaves[nextWave++];
        auto self = shared_from_this();
        for (IpQualitySource source : wave) {
            // Counted before the request starts, as its outcome lowers the count again.
            ++inFlight;
            QCoro::connect(querySource(*client, source, ip, cancel, urlFor ? urlFor(source, ip) : ipQualitySourceUrl(source, ip)), &context,
                           [self, source](Outcome outcome) { self->answered(source, std::move(outcome)); });
        }
        // After the last wave no timer runs; the remaining answers alone bring the lookup to its
        // end.
        if (nextWave < kWaves.size())
            waveTimer.start(runtime::Millis(kIpQualityWaveMs), [self] { self->launch(); });
    }

    void answered(IpQualitySource source, Outcome outcome)
    {
        --inFlight;
        if (done) {
            return;
        }
        if (!outcome.reading) {
            failures.emplace_back(source, outcome.status);
        } else if (outcome.reading->assumed) {
            if (!fallback)
                fallback = outcome.reading->quality;
        } else {
            result = outcome.reading->quality;
            // Completing comes before cancelling: cancelled requests may report back as failures,
            // and answered must already see done, or it would record them and launch another wave.
            complete();
            cancel->cancel(); // stops the requests still in flight
            return;
        }
        // Does not wait for the timer when nothing is left to answer: if the first wave has failed
        // after 300 ms, the second starts then and not at 1000 ms.
        if (inFlight == 0)
            launch();
    }

    void settle()
    {
        // Requests still in flight may yet state a type; the last of them leads back here through
        // launch.
        if (inFlight > 0)
            return;
        if (fallback)
            result = fallback;
        else
            error = std::make_exception_ptr(IpQualityLookupException(failures));
        complete();
    }
};

struct LookupAwaiter {
    std::shared_ptr<LookupState> state;
    // True when the lookup ended within launch; nobody would resume a coroutine that suspended
    // after that.
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
    models::IpQuality await_resume()
    {
        if (state->error)
            std::rethrow_exception(state->error);
        return *state->result;
    }
};

} // namespace

QCoro::Task<models::IpQuality> lookupIpQuality(HttpClient& client, QString ip, std::shared_ptr<CancelToken> cancel,
                                               IpQualityUrlFor urlFor)
{
    auto state = std::make_shared<LookupState>();
    state->client = &client;
    state->ip = std::move(ip);
    // A stated answer cancels this token, the caller's own included, so a token serves one lookup
    // and nothing else should be tied to it.
    state->cancel = cancel ? std::move(cancel) : std::make_shared<CancelToken>();
    state->urlFor = std::move(urlFor);
    state->launch();
    co_return co_await LookupAwaiter{state};
}

} // namespace kolven::config

namespace kolven::models {

QString toString(IpQualitySource source)
{
    return enumText("IpQualitySource", kIpQualitySourceNames, source);
}

} // namespace kolven::models
