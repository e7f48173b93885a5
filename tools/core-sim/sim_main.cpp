// KOLVENCore, the simulating proxy core: connects to the socket named by its one argument and
// answers the application's calls from the configuration that "config.setup" names.
// KOLVEN_SIM_SCENARIO (comma-separated) makes it misbehave on purpose for tests; KOLVEN_SIM_APPLIED
// names a file that receives every configuration "config.setup" applies, as JSON, and again with
// the runtime settings of each "config.update" laid over it. With the configuration's "mitm"
// section on, the running proxy's HTTPS connections to the hosts it names are intercepted and one
// JSON exchange on each is recorded for "mitm.exchanges", "mitm.exchange" and "mitm.body".
#include "sim_http.h"
#include "sim_yaml.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

using kolven::sim::Json;
using Clock = std::chrono::steady_clock;

namespace {

// Scenario switches by name, filled once by parseScenario before the socket exists and read from
// then on. A switch given without a value holds an empty text, so being on and having a value are
// two separate questions: has() answers the first, scenarioNumber() the second.
std::map<std::string, std::string> g_scenario;

bool has(const std::string& name)
{
    // Counts instead of using operator[], which would insert the name it looks for and so switch
    // that behaviour on. The places that read g_scenario[...] directly test has() first for the
    // same reason.
    return g_scenario.count(name) > 0;
}

long scenarioNumber(const std::string& name, long fallback)
{
    // The fallback serves both an absent switch and one without a value: "connect-late" alone
    // waits the caller's 1000 ms, "connect-late:50" waits 50. A value that is not a number comes
    // out of strtol as 0, not as the fallback.
    auto it = g_scenario.find(name);
    if (it == g_scenario.end() || it->second.empty())
        return fallback;
    return std::strtol(it->second.c_str(), nullptr, 10);
}

void parseScenario()
{
    const char* env = std::getenv("KOLVEN_SIM_SCENARIO");
    if (!env)
        return;
    // Splits at commas, then at the first colon of each item, so a value may hold further colons.
    // "crash-after:3,unknown-ids" becomes {"crash-after": "3", "unknown-ids": ""}. A name given
    // twice keeps its last value, and spaces are not trimmed.
    std::stringstream ss(env);
    std::string item;
    while (std::getline(ss, item, ',')) {
        const auto colon = item.find(':');
        if (colon == std::string::npos)
            g_scenario[item] = "";
        else
            g_scenario[item.substr(0, colon)] = item.substr(colon + 1);
    }
}

std::string readFile(const std::string& path)
{
    // Binary mode matters because the same reader serves sealed configurations, whose bytes must
    // arrive unchanged. Callers count on the exception for an unreadable file: loadConfig turns it
    // into "config_rejected", providerFileCount into a count of 0.
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot read " + path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A file the simulator makes is its user's alone (its downloads land in the application's data
// folder, which no other account may read), and is replaced whole: a test that reads it while it
// is rewritten sees the old text or the new, never an empty one.
void writeFile(const std::string& path, const std::string& data)
{
    // The partial file lies beside its target, so the rename stays within one file system and
    // swaps the text in one step. Failures are not reported to the caller; a failed write leaves
    // the earlier file as it was.
    const std::string partial = path + ".sim-partial";
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    bool written = true;
    // write may take fewer bytes than offered, so the loop goes on from what was really written.
    // An error or a count of 0 ends it with written false, which keeps the partial file from
    // taking the target's place.
    for (std::size_t done = 0; done < data.size() && written;) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        written = n > 0;
        if (written)
            done += std::size_t(n);
    }
    // The order of the tests is the point: close runs in every case, so the descriptor is
    // released, and the rename is reached only when both the close and all writes succeeded. Any
    // failure removes the partial file.
    if (::close(fd) != 0 || !written || ::rename(partial.c_str(), path.c_str()) != 0)
        ::unlink(partial.c_str());
}

std::string base64Decode(const std::string& in)
{
    // The buffer is as long as the input, more than the three bytes that each four characters
    // decode to, so EVP_DecodeBlock cannot run past it.
    std::string out(in.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    if (n < 0)
        throw std::runtime_error("bad base64 key");
    // EVP_DecodeBlock counts padding as decoded zero bytes, so its result is a multiple of three
    // and the padding has to be taken off by hand. "TQ==" gives n = 3 and pad = 2, which leaves
    // the one byte "M". Without this a 32-byte key would come out as 33 bytes and fail
    // openSealed's length check.
    std::size_t pad = 0;
    if (!in.empty() && in.back() == '=')
        ++pad;
    if (in.size() > 1 && in[in.size() - 2] == '=')
        ++pad;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

// Thirteen characters, the 13 that the comparisons with it count; the version byte follows at
// offset 13. A file that does not begin with this text is read as plain YAML.
constexpr char kMagic[] = "KOLVEN-CONFIG";
// How long the machine's applications take to connect again after their connections were closed.
constexpr auto kReconnectAfter = std::chrono::seconds(5);
// The frame limit both ends keep (4-byte length, 64 MiB).
constexpr std::size_t kMaxFrameBytes = 64u * 1024 * 1024;

// Opens a sealed configuration: magic, version 1, nonce, AES-256-GCM ciphertext and tag, with the
// 14-byte header as associated data.
std::string openSealed(const std::string& blob, const std::string& key)
{
    // The length test comes first because the later steps depend on it: blob[13] must exist, and
    // the subtraction for ctLen would wrap around on a shorter blob. The smallest accepted blob is
    // 42 bytes, which opens to an empty text.
    if (blob.size() < 14 + 12 + 16 || blob.compare(0, 13, kMagic) != 0 || blob[13] != 1)
        throw std::runtime_error("not a sealed configuration");
    if (key.size() != 32)
        throw std::runtime_error("sealed configuration but no key from core.init");
    const auto* nonce = reinterpret_cast<const unsigned char*>(blob.data() + 14);
    // Header at 0 to 13, nonce at 14 to 25, ciphertext from 26, tag in the last 16 bytes. A blob
    // of 100 bytes thus has 58 bytes of ciphertext at 26 to 83 and its tag at 84.
    const std::size_t ctLen = blob.size() - 14 - 12 - 16;
    const auto* ct = reinterpret_cast<const unsigned char*>(blob.data() + 26);
    const auto* tag = reinterpret_cast<const unsigned char*>(blob.data() + 26 + ctLen);
    std::string out(ctLen, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    // OpenSSL needs this order: the nonce length before the nonce, the associated data (the call
    // with a null output) before the ciphertext, and the tag before the final step. The chain
    // stops at the first failure but falls through to the one place that frees the context.
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1
        && EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nonce) == 1
        && EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(blob.data()), 14) == 1
        && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len, ct, static_cast<int>(ctLen)) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<unsigned char*>(tag)) == 1;
    int fin = 0;
    // This call compares the tag. Until it returns 1 the text in out is unproven, so it is handed
    // back only afterwards; a wrong key, a changed header and a changed ciphertext all end in the
    // same error.
    ok = ok && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &fin) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        throw std::runtime_error("sealed configuration does not open with the key");
    return out;
}

std::string base64Encode(const std::string& in)
{
    // Four characters for each started group of three bytes, and one more for the terminating NUL
    // that EVP_EncodeBlock writes. Five bytes need 4 * (7 / 3) + 1 = 9; the resize then drops the
    // NUL and leaves 8.
    std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string sha256Hex(const std::string& data)
{
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : md) {
        // High half first, so the byte 0xa7 is written "a7" and the whole digest comes to 64
        // lower-case characters.
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::string isoNow()
{
    // UTC in whole seconds, which is what the literal Z at the end promises. The text takes 20
    // characters and its NUL, well within the buffer.
    const std::time_t t = std::time(nullptr);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
    return buf;
}

int stableHash(const std::string& s)
{
    // The same text gives the same number in every run, which std::hash does not promise, so
    // made-up addresses, ports and delays can be expected by a test. The arithmetic is unsigned
    // because it is meant to wrap around.
    unsigned h = 2166136261u;
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    // Dropping the top bit keeps the int from being negative, so callers can take a remainder
    // directly: 1 + stableHash(host) % 254 stays within 1 to 254.
    return static_cast<int>(h & 0x7fffffff);
}

// A failure with a code of its own for the caller. It does not derive from std::exception, so
// handlers for that type let it pass, and respond has a separate catch that copies the code into
// the answer; any std::exception that reaches respond is reported as "internal".
struct CoreError {
    std::string code;
    std::string message;
};

// Serves one connected socket from a single loop. run cuts the incoming bytes into requests,
// respond applies the scenario's misbehaviour around each one, and dispatch does the work on the
// state kept here and returns the result or throws. Calls are handled one after the other, so
// events sent while a call is worked on reach the application before its answer. The state
// outlives a single call: "core.init" supplies home folder and key, "config.setup" the
// configuration, and "listener.start" fills the connection list from it.
class Sim {
public:
    // Takes a socket that is already connected. The class never closes it; the descriptor lives
    // until the process ends.
    explicit Sim(int fd) : m_fd(fd) { }

    void run();

private:
    void sendRaw(const std::string& payload);
    void sendFrame(const Json& message, long delayMs = 0);
    void event(const std::string& type, Json data);
    Json clientRequest(const std::string& url, const std::string& proxy, const Json& request);
    std::string dialerLoop() const;
    void fetchProviderFiles();
    void respond(const Json& request);
    Json dispatch(const std::string& method, const Json& args);
    Json loadConfig(const Json& args);
    Json readConfigFile(const std::string& path);
    Json proxyList() const;
    std::vector<std::string> groupMembers(const Json& group) const;
    void flushDue();

    int m_fd;
    // Bytes received but not yet used up as whole frames. It may end in the middle of a frame, or
    // even of a frame's length, between two reads.
    std::string m_in;
    // Answers held back until their time, already turned into text, so changes of state in the
    // meantime do not show in them. The queue is in order of arrival, not of due time.
    std::deque<std::pair<Clock::time_point, std::string>> m_late;
    bool m_initialized = false;
    // Empty until "core.init" names it. An empty value means there is nowhere to put spill files,
    // so respond then sends its answers directly.
    std::string m_home;
    // The decoded key for sealed configurations. It stays empty when "core.init" brings none,
    // which matters only once a sealed file is read.
    std::string m_key;
    Json m_config = Json::object();
    bool m_configured = false;
    // Group name to chosen member. A group without an entry uses its first member. "config.setup"
    // replaces the whole map with what its call carries, and "proxy.select" adds to it.
    std::map<std::string, std::string> m_selected;
    bool m_logs = false;
    // Goes up by one with each applied configuration, so the application can tell that routes it
    // learned earlier belong to an older one.
    std::int64_t m_routeVersion = 1;
    // Totals for "traffic.total". Client requests and "traffic.current" add to them; the growing
    // counters in "connection.list" do not.
    std::int64_t m_up = 0;
    std::int64_t m_down = 0;
    // The open connections in the form "connection.list" returns them. Both the running proxy and
    // client requests append here, and an entry stays until a close call or "listener.stop"
    // removes it.
    Json m_connections = Json::array();
    long m_connectionNumber = 0;
    // Counts every request that reaches respond. "crash-after" compares against it, and
    // "profile.build" puts it in file names so that builds within one run do not overwrite each
    // other.
    int m_calls = 0;
    // The inbound listener: the mixed port bound while the proxy runs.
    int m_listener = -1;
    // The port from the last "config.update"; 0 means none, and the configuration's own port
    // counts. "config.setup" sets it back to 0.
    std::int64_t m_updatedMixedPort = 0;
    // When the machine's applications, their connections closed under a running proxy, connect
    // again (through the proxies selected by then).
    std::optional<Clock::time_point> m_reconnectAt;

    Json startListener();
    void stopListener();
    std::int64_t mixedPort() const;
    // The traffic a running proxy carries: a few connections routed by the profile's rules.
    void openRunningConnections();
    Json routeOf(const std::string& host) const;
    std::vector<std::string> chainOf(const std::string& target) const;
    // Interception: with the configuration's "mitm" section on, a TLS connection to a host it
    // names is opened by the core, and each HTTP exchange on it is recorded.
    bool intercepts(const std::string& host, const std::string& port) const;
    void captureExchange(const std::string& connection, const std::string& host, const std::string& time);
    Json mitmExchanges(const std::string& connection) const;
    const Json* exchangeOf(std::int64_t id) const;
    // The recorded exchanges, each with its two bodies under "sim-bodies" (not sent as such).
    Json m_exchanges = Json::array();
    // Keeps counting when "config.setup" drops the recorded exchanges, so an id the application
    // still remembers finds nothing and not another exchange.
    std::int64_t m_exchangeNumber = 0;
    // When capture began (the configuration that turned interception on was set up).
    std::string m_captureSince;
};

bool Sim::intercepts(const std::string& host, const std::string& port) const
{
    const Json mitm = m_config.contains("mitm") ? m_config["mitm"] : Json();
    // The is_object test has to come before value(), which throws on anything that is not an
    // object, such as the null used when there is no section.
    if (port != "443" || !mitm.is_object() || mitm.value("enable", false) != true || !mitm.contains("hostname")
        || !mitm["hostname"].is_array())
        return false;
    // Order among the entries does not matter for exclusions: a hit on a "-" entry returns false
    // at once, even after another entry matched. With ["*.github.com", "-api.github.com"] the host
    // api.github.com first sets matched, then meets the exclusion and is left alone. So the loop
    // must look at the whole list before it can say yes.
    bool matched = false;
    for (const auto& entry : mitm["hostname"]) {
        if (!entry.is_string())
            continue;
        std::string name = entry.get<std::string>();
        const bool excluded = !name.empty() && name[0] == '-';
        if (excluded)
            name = name.substr(1);
        bool hit = name == "*" || name == host;
        if (!hit && name.rfind("*.", 0) == 0) {
            // The suffix keeps its dot: "*.github.com" becomes ".github.com", which takes
            // api.github.com but neither github.com itself nor notgithub.com. The strict size test
            // also keeps the offset for compare from wrapping around.
            const std::string suffix = name.substr(1);
            hit = host.size() > suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0;
        }
        if (hit && excluded)
            return false;
        matched = matched || hit;
    }
    return matched;
}

// One JSON request the client on the connection made, answered by the server.
void Sim::captureExchange(const std::string& connection, const std::string& host, const std::string& time)
{
    // The body's length goes into both "response-size" and the Content-Length header, so the three
    // agree: for api.github.com it is 39. The bodies are stored in the same entry because
    // "mitm.body" asks for them later by id.
    const std::string url = "https://" + host + "/api/status";
    const std::string response = "{\"status\":\"ok\",\"host\":\"" + host + "\"}";
    Json exchange{{"id", ++m_exchangeNumber}, {"start", time}, {"pending", false}, {"duration", 84}, {"ttfb", 61},
        {"method", "GET"}, {"url", url}, {"original-url", ""}, {"proto", "HTTP/1.1"}, {"status", 200},
        {"request-size", 0}, {"response-size", response.size()}, {"error", ""}, {"connection", connection},
        {"request-header", Json{{"Host", Json::array({host})}, {"Accept", Json::array({"application/json"})},
            {"User-Agent", Json::array({"curl/8.5.0"})}}},
        {"response-header", Json{{"Content-Type", Json::array({"application/json"})},
            {"Content-Length", Json::array({std::to_string(response.size())})}}},
        {"actions", Json::array()}, {"sim-bodies", Json{{"request", ""}, {"response", response}}}};
    m_exchanges.push_back(std::move(exchange));
}

// "mitm.exchanges": what is recorded on one connection, and whether it is still open.
Json Sim::mitmExchanges(const std::string& connection) const
{
    // An id with nothing recorded is not an error: the list is empty. "closed" follows from the
    // connection list alone, so exchanges stay readable after their connection has gone, and an
    // unknown id counts as closed.
    const Json mitm = m_config.contains("mitm") ? m_config["mitm"] : Json();
    const bool capturing = mitm.is_object() && mitm.value("enable", false) == true;
    Json list = Json::array();
    for (const auto& e : m_exchanges)
        if (e.value("connection", "") == connection)
            list.push_back(Json{{"id", e["id"]}, {"start", e["start"]}, {"pending", e["pending"]},
                {"duration", e["duration"]}, {"method", e["method"]}, {"url", e["url"]}, {"status", e["status"]},
                {"request-size", e["request-size"]}, {"response-size", e["response-size"]}, {"error", e["error"]}});
    bool open = false;
    for (const auto& c : m_connections)
        open = open || c.value("id", "") == connection;
    return Json{{"capturing", capturing}, {"since", m_captureSince.empty() ? Json() : Json(m_captureSince)},
        {"exchanges", list}, {"closed", !open}};
}

const Json* Sim::exchangeOf(std::int64_t id) const
{
    // The pointer leads into m_exchanges and holds only until that array changes. Callers use it
    // within the same call, before another exchange can be added.
    for (const auto& e : m_exchanges)
        if (e.value("id", std::int64_t(0)) == id)
            return &e;
    return nullptr;
}

std::int64_t Sim::mixedPort() const
{
    // A runtime port wins over the configuration's "mixed-port", and 7890 stands in when that is
    // absent or not an integer. An update that sends 0 thereby returns to the configured port.
    if (m_updatedMixedPort > 0)
        return m_updatedMixedPort;
    const Json port = m_config.contains("mixed-port") ? m_config["mixed-port"] : Json();
    return port.is_number_integer() ? port.get<std::int64_t>() : 7890;
}

// Binds the mixed port on the loopback address; a port in use is the core's mixed_start_failed.
// With TUN enabled, KOLVEN_SIM_SCENARIO "tun-fails" makes the device fail to start.
Json Sim::startListener()
{
    // Checked before the old listener is closed, so a TUN failure leaves a running proxy running.
    const Json tun = m_config.contains("tun") ? m_config["tun"] : Json();
    if (has("tun-fails") && tun.is_object() && tun.value("enable", false) == true)
        throw CoreError{"tun_start_failed", "the TUN device could not be created"};
    // A listener moved to another port keeps the connections it carries.
    const bool wasRunning = m_listener >= 0;
    // The old port has to be released first, or starting again on the same port would fail with
    // the address in use. If the new bind fails, the proxy is therefore stopped, not back on its
    // old port.
    stopListener();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(mixedPort()));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        // The reason is taken before close, which may overwrite errno.
        const std::string reason = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        throw CoreError{"mixed_start_failed", "listen 127.0.0.1:" + std::to_string(mixedPort()) + ": " + reason};
    }
    m_listener = fd;
    if (!wasRunning)
        openRunningConnections();
    return nullptr;
}

// The chain a connection to a target takes, the exit first and the rule's group last, as the
// core reports it: each group passes on to the member it has selected.
std::vector<std::string> Sim::chainOf(const std::string& target) const
{
    std::vector<std::string> chain;
    std::string at = target;
    // Walks from the rule's target towards the exit and puts each step in front. If Proxy has
    // selected Auto and Auto's first member is node1, the result is [node1, Auto, Proxy]. The walk
    // ends at a name that is no group, since next then stays empty, or at one already in the
    // chain, which stops groups that select each other from looping forever.
    while (!at.empty() && std::find(chain.begin(), chain.end(), at) == chain.end()) {
        chain.insert(chain.begin(), at);
        std::string next;
        if (m_config.contains("proxy-groups") && m_config["proxy-groups"].is_array())
            for (const auto& g : m_config["proxy-groups"])
                if (g.is_object() && g.value("name", "") == at) {
                    const auto sel = m_selected.find(at);
                    const auto members = groupMembers(g);
                    next = sel != m_selected.end() ? sel->second : (members.empty() ? "" : members.front());
                }
        at = next;
    }
    // Only an empty target leaves the chain empty, as the first name is added before anything is
    // looked up.
    return chain.empty() ? std::vector<std::string>{"DIRECT"} : chain;
}

// The first of the profile's rules that takes the host, in the core's names for rule types;
// without one the connection goes direct.
Json Sim::routeOf(const std::string& host) const
{
    const auto endsWith = [&host](const std::string& suffix) {
        // Matches the name itself or a name below it. With "github.com" the host api.github.com
        // matches, while notgithub.com does not, because the character before the suffix must be a
        // dot.
        return host == suffix || (host.size() > suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0
                                  && host[host.size() - suffix.size() - 1] == '.');
    };
    if (m_config.contains("rules") && m_config["rules"].is_array())
        for (const auto& r : m_config["rules"]) {
            if (!r.is_string())
                continue;
            std::vector<std::string> parts;
            std::stringstream ss(r.get<std::string>());
            for (std::string part; std::getline(ss, part, ',');)
                parts.push_back(part);
            // MATCH has no payload and so only two parts, which is why it is tested before shorter
            // rules are skipped. Rules are tried in profile order and the first hit returns, so
            // whatever follows a MATCH is never reached.
            if (parts.size() == 2 && parts[0] == "MATCH")
                return Json{{"rule", "Match"}, {"payload", ""}, {"target", parts[1]}};
            // Rule types other than the three below fall through to the next rule. Further fields
            // after the target are ignored.
            if (parts.size() < 3)
                continue;
            const std::string& type = parts[0];
            const std::string& payload = parts[1];
            if (type == "DOMAIN-SUFFIX" && endsWith(payload))
                return Json{{"rule", "DomainSuffix"}, {"payload", payload}, {"target", parts[2]}};
            if (type == "DOMAIN" && host == payload)
                return Json{{"rule", "Domain"}, {"payload", payload}, {"target", parts[2]}};
            if (type == "DOMAIN-KEYWORD" && host.find(payload) != std::string::npos)
                return Json{{"rule", "DomainKeyword"}, {"payload", payload}, {"target", parts[2]}};
        }
    return Json{{"rule", "Match"}, {"payload", ""}, {"target", "DIRECT"}};
}

void Sim::openRunningConnections()
{
    // One host under the profile's first domain-suffix rule that goes through a proxy, so a
    // rule of its own shows too.
    std::string suffixHost;
    if (m_config.contains("rules") && m_config["rules"].is_array())
        for (const auto& r : m_config["rules"])
            if (suffixHost.empty() && r.is_string() && r.get<std::string>().rfind("DOMAIN-SUFFIX,", 0) == 0) {
                const std::string rest = r.get<std::string>().substr(14);
                const std::string target = rest.substr(rest.find(',') + 1);
                if (rest.find(',') != std::string::npos && target != "DIRECT" && target != "REJECT")
                    suffixHost = "www." + rest.substr(0, rest.find(','));
            }
    struct Seed {
        std::string host, network, port, process;
        std::int64_t up, down;
    };
    // The udp entry shows that interception is for TCP alone. The host from the profile goes in
    // front when there is one, so a start opens three or four connections.
    std::vector<Seed> seeds{{"www.wikipedia.org", "tcp", "443", "firefox", 18432, 734003},
        {"api.github.com", "tcp", "443", "git", 6144, 92160}, {"time.cloudflare.com", "udp", "123", "chronyd", 96, 96}};
    if (!suffixHost.empty())
        seeds.insert(seeds.begin(), Seed{suffixHost, "tcp", "443", "curl", 2048, 40960});
    const std::string time = isoNow();
    for (const Seed& s : seeds) {
        // The route is worked out from the rules again even for the host taken from a suffix rule,
        // since an earlier rule may claim it first.
        const Json route = routeOf(s.host);
        const std::string id = "sim-conn-" + std::to_string(++m_connectionNumber);
        const bool intercepted = s.network == "tcp" && intercepts(s.host, s.port);
        // The chain is fixed when the connection opens. A later "proxy.select" changes the route
        // of new connections but leaves this entry as it is.
        m_connections.push_back(Json{{"id", id}, {"upload", s.up}, {"download", s.down}, {"start", time},
            {"metadata", Json{{"network", s.network}, {"host", s.host},
                {"destinationIP", "198.51.100." + std::to_string(1 + stableHash(s.host) % 254)},
                {"destinationPort", s.port}, {"sourceIP", "127.0.0.1"},
                {"sourcePort", std::to_string(50000 + stableHash(id) % 10000)}, {"process", s.process},
                {"mitm", intercepted}}},
            {"chains", chainOf(route["target"].get<std::string>())}, {"rule", route["rule"]},
            {"rulePayload", route["payload"]}});
        if (intercepted)
            captureExchange(id, s.host, time);
    }
}

void Sim::stopListener()
{
    // Frees the port only. The connection list is left alone because startListener comes through
    // here when it moves the port; "listener.stop" empties the list itself. Calling it again does
    // nothing, as -1 marks a closed listener.
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

void Sim::sendRaw(const std::string& payload)
{
    // The length goes in front, highest byte first, and counts the payload without these four
    // bytes: 300 bytes give 00 00 01 2c. run reads the same form.
    unsigned char header[4] = {static_cast<unsigned char>(payload.size() >> 24), static_cast<unsigned char>(payload.size() >> 16),
        static_cast<unsigned char>(payload.size() >> 8), static_cast<unsigned char>(payload.size())};
    std::string out(reinterpret_cast<char*>(header), 4);
    out += payload;
    std::size_t off = 0;
    while (off < out.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return where SIGPIPE would kill the
        // process. Apart from an interrupted call, a failed send means nobody is left to answer,
        // so the simulator ends with exit code 0.
        const ssize_t n = ::send(m_fd, out.data() + off, out.size() - off, MSG_NOSIGNAL);
        if (n <= 0) {
            if (errno == EINTR)
                continue;
            std::exit(0);
        }
        off += static_cast<std::size_t>(n);
    }
}

void Sim::sendFrame(const Json& message, long delayMs)
{
    // The message becomes text now, not when it is due, so it shows the state at the time of the
    // call.
    if (delayMs > 0)
        m_late.emplace_back(Clock::now() + std::chrono::milliseconds(delayMs), message.dump());
    else
        sendRaw(message.dump());
}

void Sim::event(const std::string& type, Json data)
{
    // The null id marks a message that answers no request. Without a delay it goes out at once,
    // ahead of the answer to the call being handled.
    sendFrame(Json{{"id", nullptr}, {"method", "message"}, {"arguments", Json{{"type", type}, {"data", std::move(data)}}}});
}

// The chain name of a client request's node: a share link as given, a node map by its name.
std::string simProxyName(const Json& args)
{
    // An empty result means no proxy was asked for, and clientRequest then reports the chain as
    // DIRECT. A node map without a text name is shown as its JSON, so the chain still has
    // something to show.
    if (!args.is_object() || !args.contains("proxy"))
        return {};
    const Json& proxy = args["proxy"];
    if (proxy.is_string())
        return proxy.get<std::string>();
    if (proxy.is_object() && proxy.contains("name") && proxy["name"].is_string())
        return proxy["name"].get<std::string>();
    return proxy.is_null() ? std::string() : proxy.dump();
}

// A request through the core is resolved, tracked as a connection and counted, with the events a
// real core sends for each step, so connection and DNS views have something to show.
Json Sim::clientRequest(const std::string& url, const std::string& proxy, const Json& request)
{
    std::string host = url;
    if (const auto scheme = host.find("://"); scheme != std::string::npos)
        host = host.substr(scheme + 3);
    host = host.substr(0, host.find_first_of("/:?#"));
    if (host.empty())
        throw CoreError{"invalid_request", "client.request needs a url with a host"};
    const std::string time = "2024-01-01T00:00:00.000Z";
    const std::string ip = "198.51.100." + std::to_string(1 + stableHash(host) % 254);
    event("dns", Json{{"domain", host}, {"type", "A"}, {"initiator", "proxy"}, {"upstream", "sim"}, {"cached", false},
        {"answers", Json::array({ip})}, {"rcode", "NOERROR"}, {"error", ""}, {"delay", 3}, {"time", time}});
    // Numbered by a counter, so a closed connection's number is never handed out again.
    const std::string id = "sim-conn-" + std::to_string(++m_connectionNumber);
    Json connection{{"id", id}, {"upload", 128}, {"download", 512}, {"start", time},
        {"metadata", Json{{"network", "tcp"}, {"host", host}, {"destinationIP", ip}, {"destinationPort", "443"},
            {"sourceIP", "127.0.0.1"}, {"sourcePort", "50000"}, {"process", "KOLVEN"}}},
        {"chains", Json::array({proxy.empty() ? std::string("DIRECT") : proxy})}, {"rule", "Match"}, {"rulePayload", ""}};
    // Listed, announced and counted before the request is made, so one that fails shows up just
    // the same. The entry stays in the list until it is closed.
    m_connections.push_back(connection);
    event("request", connection);
    event("requestTraffic", Json::array({Json{{"id", id}, {"upload", 128}, {"download", 512}}}));
    m_up += 128;
    m_down += 512;
    // Loopback servers (test stand-ins) are asked for real, so a routed panel fetch is answered by
    // its server; names under ".invalid" never resolve; other hosts, which the simulator cannot
    // reach, get the simulated empty answer.
    const bool loopback = host == "localhost" || host.rfind("127.", 0) == 0;
    const bool invalid = host.size() >= 8 && host.compare(host.size() - 8, 8, ".invalid") == 0;
    // Names under ".invalid" do not return here but go on to the real request, whose failure the
    // application is meant to see.
    if (!loopback && !invalid)
        return Json{{"status", 200}, {"headers", Json::object()}, {"body", ""}};
    try {
        return simHttpRequest(request);
    } catch (const SimHttpError& e) {
        // Hands the kind on as the error's code. SimHttpError is a std::runtime_error, so without
        // this respond would report it as "internal" and the kind would be lost.
        throw CoreError{e.kind, e.what()};
    }
}

// What a provider holds, as its file tells: the entries of its "proxies" or "payload" list; none
// while the file is missing or does not parse.
std::int64_t providerFileCount(const std::string& path, bool proxies)
{
    try {
        // Read anew on each call, so content from a download or from "provider.sideLoad" shows in
        // the next provider list.
        const Json doc = kolven::sim::parseYaml(readFile(path));
        const char* list = proxies ? "proxies" : "payload";
        return doc.is_object() && doc.contains(list) && doc[list].is_array() ? std::int64_t(doc[list].size()) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// An http provider's file is downloaded to its path when it has none yet, as a core does before it
// loads the provider. Only loopback addresses (test stand-ins) are asked; a host the simulator
// cannot reach gives, as client.request does, the simulated answer: here the smallest document
// of the provider's kind, so the provider has a text file like a downloaded one. Names under
// ".invalid" never resolve and leave the provider without a file.
void Sim::fetchProviderFiles()
{
    for (const char* key : {"proxy-providers", "rule-providers"}) {
        if (!m_config.contains(key) || !m_config[key].is_object())
            continue;
        for (auto& [name, def] : m_config[key].items()) {
            if (!def.is_object() || def.value("type", "") != "http" || !def.contains("url") || !def.contains("path"))
                continue;
            const std::string url = def.value("url", "");
            const std::string path = def.value("path", "");
            struct stat st {};
            // A file that exists is left alone whatever it holds, so content from an earlier run
            // or a side-load survives a new "config.setup".
            if (path.empty() || ::stat(path.c_str(), &st) == 0)
                continue;
            const bool loopback = url.rfind("http://127.", 0) == 0 || url.rfind("http://localhost", 0) == 0;
            const std::string host = url.substr(0, url.find_first_of("/?#:", url.find("://") + 3));
            const bool invalid = host.size() >= 8 && host.compare(host.size() - 8, 8, ".invalid") == 0;
            if (!loopback && (invalid || url.rfind("http", 0) != 0))
                continue;
            // Each provider has its own try: one that cannot be fetched is noted on stderr, and
            // neither the others nor the "config.setup" call fail with it.
            try {
                std::string body;
                if (loopback) {
                    const Json answer = simHttpRequest(Json{{"url", url}, {"method", "GET"}, {"timeoutMs", 3000}});
                    // Any other status leaves the provider without a file, so the next
                    // "config.setup" asks again.
                    if (answer.value("status", 0) != 200)
                        continue;
                    body = base64Decode(answer.value("body", ""));
                } else {
                    body = std::string(key) == "rule-providers" ? "payload: []\n" : "proxies: []\n";
                }
                const std::string folder = path.substr(0, path.find_last_of('/'));
                std::string partial;
                // Makes the folders one level at a time, as mkdir creates only the last part of a
                // path. It starts at 1 to step over the leading slash: "/a/b" first gives "/a",
                // then find returns npos and partial is the whole "/a/b". Results are ignored
                // because folders that exist report an error too; if one is really missing,
                // writeFile has nowhere to write.
                for (std::size_t at = 1; at != std::string::npos && at <= folder.size();) {
                    at = folder.find('/', at);
                    partial = folder.substr(0, at);
                    ::mkdir(partial.c_str(), 0700);
                    if (at != std::string::npos)
                        ++at;
                }
                writeFile(path, body);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "sim: provider %s not fetched: %s\n", name.c_str(), e.what());
            }
        }
    }
}

// The first chain of "dialer-proxy" references that comes back to a proxy already on it,
// written "a -> b -> a"; empty when there is none.
std::string Sim::dialerLoop() const
{
    // Maps each proxy to the one it dials through. Proxies without "dialer-proxy" are absent, so a
    // walk that reaches one ends there without a loop.
    std::map<std::string, std::string> next;
    if (m_config.contains("proxies") && m_config["proxies"].is_array())
        for (const auto& p : m_config["proxies"])
            if (p.is_object() && p.contains("name") && p.contains("dialer-proxy") && p["dialer-proxy"].is_string())
                next[p.value("name", "")] = p["dialer-proxy"].get<std::string>();
    for (const auto& [start, _] : next) {
        std::vector<std::string> chain{start};
        // Each step either ends the walk or adds a name, and the names in the map are finite, so a
        // walk that does not end must repeat one. With a to b and b to a, the chain grows a, b, a
        // and is reported as "a -> b -> a".
        for (auto it = next.find(start); it != next.end(); it = next.find(chain.back())) {
            const std::string& to = it->second;
            chain.push_back(to);
            // The last element is the name just added and is left out of the search, or every step
            // would find itself.
            if (std::find(chain.begin(), chain.end() - 1, to) != chain.end() - 1) {
                std::string text;
                for (const auto& n : chain)
                    text += (text.empty() ? "" : " -> ") + n;
                return text;
            }
        }
    }
    return {};
}

void Sim::flushDue()
{
    const auto now = Clock::now();
    // Only the front is looked at, so held-back answers leave in the order they were queued: one
    // due sooner waits behind an earlier one that is due later. Answers without a delay do not
    // pass through the queue and may overtake it.
    while (!m_late.empty() && m_late.front().first <= now) {
        sendRaw(m_late.front().second);
        m_late.pop_front();
    }
}

void Sim::run()
{
    std::vector<char> buf(1 << 16);
    for (;;) {
        // revents starts at 0 and the result of poll is not looked at: after a timeout or an
        // interruption it is still 0, and the loop simply goes round. The timeout is what lets
        // timed work happen on a quiet socket, so it is 10 ms while answers wait and 200 ms
        // otherwise.
        pollfd p{m_fd, POLLIN, 0};
        ::poll(&p, 1, m_late.empty() ? 200 : 10);
        flushDue();
        if (m_reconnectAt && Clock::now() >= *m_reconnectAt) {
            // Cleared before the connections are opened, so one closing brings them back once.
            // Nothing is opened if the listener has stopped meanwhile.
            m_reconnectAt.reset();
            if (m_listener >= 0)
                openRunningConnections();
        }
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        // A hang-up also leads here, because bytes sent before it may still be waiting. Only when
        // read returns 0 is the peer really done; run then returns and the process ends normally.
        const ssize_t n = ::read(m_fd, buf.data(), buf.size());
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return;
        }
        m_in.append(buf.data(), static_cast<std::size_t>(n));
        // One read may bring several frames or a part of one. Whole frames are handled in order,
        // and a remainder stays in m_in until more bytes arrive.
        while (m_in.size() >= 4) {
            const auto* h = reinterpret_cast<const unsigned char*>(m_in.data());
            const std::size_t len = (std::size_t(h[0]) << 24) | (std::size_t(h[1]) << 16) | (std::size_t(h[2]) << 8) | h[3];
            if (m_in.size() < 4 + len)
                break;
            // Copied out before the erase, which moves the bytes that h points to. Removing the
            // frame before it is parsed also keeps the stream in step when the payload is bad.
            const std::string payload = m_in.substr(4, len);
            m_in.erase(0, 4 + len);
            Json request;
            try {
                request = Json::parse(payload);
            } catch (const std::exception& e) {
                // Without a readable request there is no id to answer to, so the frame is dropped
                // with a note and the next one is handled as usual.
                std::fprintf(stderr, "sim: bad request: %s\n", e.what());
                continue;
            }
            respond(request);
        }
    }
}

void Sim::respond(const Json& request)
{
    // Counted before the crash test, so "crash-after:3" handles three calls and crashes on the
    // fourth. Without a number it crashes on the first.
    ++m_calls;
    const std::string method = request.value("method", "");
    const Json id = request.contains("id") ? request["id"] : Json();
    const Json args = request.contains("arguments") ? request["arguments"] : Json();
    if (method == "core.crash" || (has("crash-on") && g_scenario["crash-on"] == method)
        || (has("crash-after") && m_calls > scenarioNumber("crash-after", 0))) {
        // _exit skips destructors and the flushing of streams, so the line is flushed by hand to
        // be sure it appears. Exit code 3 tells this crash apart from main's codes 0, 1 and 2.
        std::fprintf(stderr, "sim: crashing on %s\n", method.c_str());
        std::fflush(stderr);
        ::_exit(3);
    }
    // Returns before dispatch, so the unanswered calls have no effect and send no events either.
    // "core.initialized" is still answered, so the core looks alive but stuck.
    if (has("never-answer") && method != "core.initialized")
        return;
    Json response{{"id", id}};
    try {
        response["result"] = dispatch(method, args);
    } catch (const CoreError& e) {
        response["result"] = nullptr;
        response["error"] = Json{{"code", e.code}, {"message", e.message}, {"details", nullptr}};
    } catch (const std::exception& e) {
        response["result"] = nullptr;
        response["error"] = Json{{"code", "internal"}, {"message", e.what()}, {"details", nullptr}};
    }
    // Only the answer's own id is changed: "7" becomes "unknown-7". The spill answers further down
    // are built with the id of the request.
    if (has("unknown-ids"))
        response["id"] = "unknown-" + (id.is_string() ? id.get<std::string>() : std::string("null"));
    if (has("bad-frames")) {
        // Three frames with a correct length but bad content, sent ahead of the real answer:
        // broken JSON, a string that is not valid UTF-8, and valid JSON that is not an object. A
        // reader has to get past each to find the answer.
        sendRaw("{not json");
        sendRaw(std::string("{\"id\":\"1\",\"result\":\"\xff\xfe\"}"));
        sendRaw("[1,2,3]");
    }
    const bool spillIn = has("spill-inside") && method == g_scenario["spill-inside"];
    const bool spillOut = has("spill-outside") && method == g_scenario["spill-outside"];
    if ((spillIn || spillOut) && !m_home.empty()) {
        // The one difference between the two switches is the folder: "spill-inside" writes to
        // "responses" below the home folder, "spill-outside" to the home folder itself. In both
        // cases the answer then has a null result and names the file.
        const std::string dir = spillIn ? m_home + "/responses" : m_home;
        ::mkdir(dir.c_str(), 0700);
        const std::string path = dir + "/spill-" + (id.is_string() ? id.get<std::string>() : std::string("x")) + ".json";
        writeFile(path, response.dump());
        response = Json{{"id", id}, {"result", nullptr}, {"file", path}};
    }
    // "answer-late" delays every answer. The method named by "slow-method" gets its own delay in
    // its place, 2000 ms unless "slow-ms" says otherwise. Only the answer waits: the call has
    // already done its work and sent its events.
    long delay = scenarioNumber("answer-late", 0);
    if (has("slow-method") && g_scenario["slow-method"] == method)
        delay = scenarioNumber("slow-ms", 2000);
    std::string text = response.dump();
    // An answer too large for one frame goes through a spill file, as the core's own do.
    if (text.size() > kMaxFrameBytes && !m_home.empty()) {
        const std::string dir = m_home + "/responses";
        ::mkdir(dir.c_str(), 0700);
        const std::string path = dir + "/spill-" + (id.is_string() ? id.get<std::string>() : std::string("x")) + ".json";
        writeFile(path, text);
        text = Json{{"id", id}, {"result", nullptr}, {"file", path}}.dump();
    }
    if (delay > 0)
        m_late.emplace_back(Clock::now() + std::chrono::milliseconds(delay), std::move(text));
    else
        sendRaw(text);
}

Json Sim::readConfigFile(const std::string& path)
{
    // Sealed and plain files are told apart by their first bytes, so callers need not know which
    // they have. Text shorter than the magic simply compares unequal and goes to the YAML parser.
    std::string text = readFile(path);
    if (text.compare(0, 13, kMagic) == 0)
        text = openSealed(text, m_key);
    Json doc = kolven::sim::parseYaml(text);
    // An empty document is what the application writes with no profile: a core with no proxies.
    if (doc.is_null())
        return Json::object();
    if (!doc.is_object())
        throw CoreError{"config_rejected", "configuration is not a mapping: " + path};
    return doc;
}

Json Sim::loadConfig(const Json& args)
{
    Json doc;
    try {
        // Two ways to name a configuration: a "base" with a path and an optional overlay, or,
        // without it, config.yaml in the home folder. The result is returned and not stored, so a
        // failed load leaves the running configuration untouched.
        if (args.is_object() && args.contains("base") && args["base"].is_object()) {
            doc = readConfigFile(args["base"].value("path", ""));
            const std::string overlay = args["base"].value("overlay", "");
            if (!overlay.empty()) {
                Json over = kolven::sim::parseYaml(overlay);
                if (over.is_object())
                    for (auto& [k, v] : over.items())
                        doc[k] = v;
            }
        } else {
            if (m_home.empty())
                throw CoreError{"config_rejected", "core.init has not been called"};
            doc = readConfigFile(m_home + "/config.yaml");
        }
    } catch (const CoreError&) {
        throw;
    } catch (const std::exception& e) {
        throw CoreError{"config_rejected", e.what()};
    }
    return doc;
}

std::vector<std::string> Sim::groupMembers(const Json& group) const
{
    // Only names listed directly under "proxies" count, in their order; the first of them is the
    // group's default choice.
    std::vector<std::string> out;
    if (group.contains("proxies") && group["proxies"].is_array())
        for (const auto& p : group["proxies"])
            if (p.is_string())
                out.push_back(p.get<std::string>());
    return out;
}

Json Sim::proxyList() const
{
    Json proxies = Json::object();
    Json all = Json::array();
    // The ordered tree's operator[] scans its keys; a list of many proxies is built through an index.
    std::unordered_map<std::string, std::size_t> places;
    auto entry = [&](const std::string& name) -> Json& {
        // Remembers positions and not references, because the entries lie in one growing sequence
        // and move when it does. The reference handed back is therefore good only until the next
        // new name is added. A name seen before returns its old place, so a later definition
        // replaces the earlier one there.
        Json::object_t::Container& entries = proxies.get_ref<Json::object_t&>();
        auto [it, added] = places.emplace(name, entries.size());
        if (added)
            entries.emplace_back(name, Json());
        return entries[it->second].second;
    };
    auto typeName = [](const std::string& t) {
        if (t == "select")
            return std::string("Selector");
        if (t == "url-test")
            return std::string("URLTest");
        if (t == "fallback")
            return std::string("Fallback");
        if (t == "load-balance")
            return std::string("LoadBalance");
        if (t.empty())
            return std::string("Unknown");
        // Other types just get a capital first letter: "vmess" becomes "Vmess".
        std::string c = t;
        c[0] = static_cast<char>(std::toupper(c[0]));
        return c;
    };
    std::vector<std::string> groupNames;
    if (m_config.contains("proxy-groups") && m_config["proxy-groups"].is_array()) {
        for (const auto& g : m_config["proxy-groups"]) {
            const std::string name = g.value("name", "");
            const auto members = groupMembers(g);
            auto sel = m_selected.find(name);
            // A stored choice is reported as it stands, without a check that it is still a member.
            // With no choice and no members it is an empty text.
            const std::string now = sel != m_selected.end() ? sel->second : (members.empty() ? "" : members.front());
            Json& group = entry(name);
            group = Json{{"name", name}, {"type", typeName(g.value("type", "select"))}, {"all", members}, {"now", now},
                {"udp", true}, {"history", Json::array()}};
            if (g.contains("icon"))
                group["icon"] = g["icon"];
            // The real core reports every group's hidden flag, false unless the group sets it.
            group["hidden"] = g.value("hidden", false);
            all.push_back(name);
            groupNames.push_back(name);
        }
    }
    if (m_config.contains("proxies") && m_config["proxies"].is_array()) {
        for (const auto& p : m_config["proxies"]) {
            const std::string name = p.value("name", "");
            entry(name) = Json{{"name", name}, {"type", typeName(p.value("type", ""))}, {"udp", p.value("udp", false)},
                {"history", Json::array()}};
            all.push_back(name);
        }
    }
    // Entered after the profile's own proxies, so a profile entry with one of these names is
    // replaced by the built-in one.
    for (const char* builtin : {"DIRECT", "REJECT"}) {
        entry(builtin) = Json{{"name", builtin}, {"type", builtin == std::string("DIRECT") ? "Direct" : "Reject"},
            {"udp", true}, {"history", Json::array()}};
        all.push_back(builtin);
    }
    auto sel = m_selected.find("GLOBAL");
    // Made last because its members are all names gathered so far. Without a choice it uses the
    // first of them: the first group, else the first proxy, else DIRECT.
    entry("GLOBAL") = Json{{"name", "GLOBAL"}, {"type", "Selector"}, {"all", all},
        {"now", sel != m_selected.end() ? sel->second : (all.empty() ? "DIRECT" : all.front().get<std::string>())},
        {"udp", true}, {"history", Json::array()}};
    Json ordered = Json::array({"GLOBAL"});
    for (auto& n : all)
        ordered.push_back(n);
    Json list = Json::object();
    list["proxies"] = std::move(proxies);
    list["all"] = std::move(ordered);
    return list;
}

Json Sim::dispatch(const std::string& method, const Json& args)
{
    // A missing argument reads as an empty text. One of the wrong type makes value() throw, which
    // reaches the caller as an "internal" error.
    auto argText = [&args](const char* key) { return args.is_object() ? args.value(key, std::string()) : std::string(); };
    if (method == "core.initialized")
        return m_initialized;
    if (method == "core.init") {
        m_home = argText("home-dir");
        // A call without the key keeps the one from an earlier call.
        if (args.is_object() && args.contains("config-encryption-key"))
            m_key = base64Decode(args["config-encryption-key"].get<std::string>());
        m_initialized = true;
        return nullptr;
    }
    if (method == "core.gc")
        return nullptr;
    if (method == "core.memory")
        return Json{{"rss", 48 << 20}, {"heap-inuse", 12 << 20}, {"heap-idle", 4 << 20}, {"stack-inuse", 1 << 20},
            {"runtime-other", 2 << 20}};
    if (method == "config.setup") {
        // Has to be read before m_config is replaced, since the comparison below needs the old
        // state. loadConfig throws before the assignment, so a rejected configuration changes
        // nothing here.
        const bool wasCapturing = m_config.contains("mitm") && m_config["mitm"].is_object()
            && m_config["mitm"].value("enable", false) == true;
        m_config = loadConfig(args);
        m_configured = true;
        // Capture starts when interception is turned on; what was recorded before is dropped.
        const bool capturing = m_config.contains("mitm") && m_config["mitm"].is_object()
            && m_config["mitm"].value("enable", false) == true;
        // Loading again with interception still on keeps the recorded exchanges and the time
        // capture began; only the step from off to on starts afresh.
        if (capturing && !wasCapturing) {
            m_exchanges = Json::array();
            m_captureSince = isoNow();
        }
        // For end-to-end tests: what reached the core, readable without the sealing key.
        if (const char* applied = std::getenv("KOLVEN_SIM_APPLIED"); applied && *applied)
            writeFile(applied, m_config.dump(2));
        // Runtime port and choices belong to the configuration they were made under. The choices
        // now come from this call's "selected-map" alone, and one that is missing there is gone.
        m_updatedMixedPort = 0;
        m_selected.clear();
        if (args.is_object() && args.contains("selected-map") && args["selected-map"].is_object())
            for (auto& [g, p] : args["selected-map"].items())
                if (p.is_string())
                    m_selected[g] = p.get<std::string>();
        ++m_routeVersion;
        event("log", Json{{"LogLevel", "info"}, {"Payload", "Configuration applied"}});
        // Comes before the "loaded" events, so an application that opens a provider's file when it
        // hears of it finds the download in place.
        fetchProviderFiles();
        for (const char* key : {"proxy-providers", "rule-providers"})
            if (m_config.contains(key) && m_config[key].is_object())
                for (auto& [name, _] : m_config[key].items())
                    event("loaded", name);
        event("routeChanged", Json{{"core-epoch", 1}, {"route-version", m_routeVersion}});
        if (m_config.value("geo-auto-update", false) == true)
            // No network here: the update is due but skipped.
            event("geoUpdate", Json{{"type", "GeoIp"}, {"updating", false}, {"skipped", true}, {"error", nullptr}});
        if (const std::string loop = dialerLoop(); !loop.empty())
            event("dialerLoop", loop);
        return nullptr;
    }
    if (method == "config.clear") {
        // Drops the configuration only: choices, recorded exchanges and a running listener stay.
        // Interception counts as off from here on, so a later set-up that turns it on begins a new
        // capture.
        m_config = Json::object();
        m_configured = false;
        return nullptr;
    }
    if (method == "config.update") {
        // Of the settings sent, the port alone changes the simulator, and it is bound at the next
        // "listener.start", not here.
        if (args.is_object() && args.contains("mixed-port") && args["mixed-port"].is_number_integer())
            m_updatedMixedPort = args["mixed-port"].get<std::int64_t>();
        // What the core now runs with: the set-up configuration with the runtime settings over it.
        if (const char* applied = std::getenv("KOLVEN_SIM_APPLIED"); applied && *applied && args.is_object()) {
            // Works on a copy and leaves m_config as it was set up, so the file shows this update
            // over the configuration and not the sum of earlier updates.
            Json running = m_config;
            for (auto& [key, value] : args.items())
                if (key != "options")
                    running[key] = value;
            writeFile(applied, running.dump(2));
        }
        return nullptr;
    }
    if (method == "listener.start")
        return startListener();
    if (method == "listener.stop") {
        stopListener();
        // A stopped proxy carries nothing.
        m_connections = Json::array();
        // Without this, a proxy stopped and started again within the waiting time would open its
        // connections at the start and a second set when the old time came.
        m_reconnectAt.reset();
        return nullptr;
    }
    if (method == "config.validate" || method == "config.read" || method == "profile.base" || method == "profile.outbounds") {
        Json doc;
        try {
            std::string text = readFile(argText("path"));
            if (text.compare(0, 13, kMagic) == 0)
                text = openSealed(text, m_key);
            doc = kolven::sim::parseYaml(text);
        } catch (const std::exception& e) {
            // "config.validate" gives its finding as a result: a text says what is wrong and null
            // means valid. The other three calls cannot go on without a document and answer with
            // an error.
            if (method == "config.validate")
                return std::string(e.what());
            throw CoreError{"config_rejected", e.what()};
        }
        if (!doc.is_object() || (!doc.contains("proxies") && !doc.contains("proxy-groups") && !doc.contains("proxy-providers"))) {
            if (method == "config.validate")
                return std::string("configuration has no proxies");
            throw CoreError{"config_rejected", "configuration has no proxies"};
        }
        if (method == "config.validate")
            return nullptr;
        if (method == "config.read")
            return doc;
        auto count = [&doc](const char* key) { return doc.contains(key) && doc[key].is_array() ? doc[key].size() : 0; };
        if (method == "profile.outbounds") {
            Json names = Json::array();
            if (doc.contains("proxies"))
                for (const auto& p : doc["proxies"])
                    names.push_back(p.value("name", ""));
            return Json{{"proxies", names}};
        }
        Json matches = Json::array();
        if (doc.contains("rules") && doc["rules"].is_array())
            for (const auto& r : doc["rules"])
                if (r.is_string() && r.get<std::string>().rfind("MATCH", 0) == 0)
                    matches.push_back(r);
        // The digest is taken over the parsed document, so comments and layout in the file do not
        // affect it, while the order of keys does.
        return Json{{"config", doc}, {"digest", sha256Hex(doc.dump())}, {"match-rules", matches}, {"proxies", count("proxies")},
            {"proxy-groups", count("proxy-groups")}, {"rules", count("rules")}};
    }
    if (method == "config.decrypt")
        throw CoreError{"decrypt_failed", "age decryption is not available in the simulating core"};
    if (method == "profile.build") {
        // Wrapped as "base" so that path and overlay go through the same loading as in
        // "config.setup". The running configuration is not touched; the caller receives the path
        // of the built file. That file is JSON text, which YAML readers accept.
        Json doc = loadConfig(Json{{"base", args}});
        if (m_home.empty())
            throw CoreError{"not_initialized", "core.init has not been called"};
        const std::string dir = m_home + "/responses";
        ::mkdir(dir.c_str(), 0700);
        const std::string path = dir + "/build-" + std::to_string(m_calls) + ".yaml";
        writeFile(path, doc.dump(2));
        return path;
    }
    if (method == "profile.clearEffect" || method == "dns.clearCache" || method == "network.changed")
        return nullptr;
    if (method == "provider.sideLoad") {
        // The provider takes the content; its file holds it from now on.
        const std::string name = argText("name");
        for (const char* key : {"proxy-providers", "rule-providers"})
            if (m_config.contains(key) && m_config[key].is_object() && m_config[key].contains(name)) {
                // A provider without a path still accepts the content, but there is no file to
                // hold it. Proxy providers are searched first, and the first one with the name is
                // the only one changed.
                const std::string path = m_config[key][name].value("path", "");
                if (!path.empty())
                    writeFile(path, argText("data"));
                std::fprintf(stderr, "sim: provider %s side-loaded (%zu bytes)\n", name.c_str(), argText("data").size());
                return nullptr;
            }
        throw CoreError{"provider_not_found", "no provider " + name};
    }
    if (method == "client.request")
        return clientRequest(argText("url"), simProxyName(args), args);
    if (method == "proxy.list")
        return proxyList();
    if (method == "proxy.select") {
        const std::string group = argText("group-name");
        const std::string proxy = argText("proxy-name");
        // Checked against the same list the application sees, so GLOBAL can be chosen for as well.
        // A name without "all", such as DIRECT, is no group. Refusals come back as a message in
        // the result, not as an error.
        const Json list = proxyList();
        if (!list["proxies"].contains(group) || !list["proxies"][group].contains("all"))
            return Json{{"message", "group " + group + " not found"}, {"changed", false}};
        bool member = false;
        for (const auto& m : list["proxies"][group]["all"])
            member = member || m == proxy;
        if (!member)
            return Json{{"message", proxy + " is not in " + group}, {"changed", false}};
        // Compared with what the list reports, which includes the default. In a group of A and B
        // without a choice, selecting A gives changed = false, yet the choice is stored.
        const bool changed = list["proxies"][group]["now"] != proxy;
        m_selected[group] = proxy;
        // Said where a test reading the application's log sees that the core took the choice.
        std::fprintf(stderr, "sim: %s now uses %s\n", group.c_str(), proxy.c_str());
        std::fflush(stderr);
        return Json{{"message", ""}, {"changed", changed}};
    }
    if (method == "proxy.testDelay") {
        const std::string name = argText("proxy-name");
        const std::string url = argText("test-url");
        // Between 20 and 299 and always the same for a name, so a test can expect it. REJECT gets
        // null, the value for no answer. The event and the result carry the same object.
        Json value = name == "REJECT" ? Json(nullptr) : Json(20 + stableHash(name) % 280);
        Json delay{{"name", name}, {"url", url}, {"value", value}};
        event("delay", delay);
        return delay;
    }
    if (method == "proxy.convert") {
        Json doc = kolven::sim::parseYaml(readFile(argText("path")));
        if (doc.is_array())
            return doc;
        return Json::array();
    }
    if (method == "shareLink.decode") {
        Json out = Json::array();
        for (const auto& line : args["lines"]) {
            const std::string s = line.get<std::string>();
            const auto sep = s.find("://");
            const auto hash = s.find('#');
            if (sep == std::string::npos)
                out.push_back(Json::array());
            else
                out.push_back(Json::array({Json{{"name", hash == std::string::npos ? s.substr(0, sep) : s.substr(hash + 1)},
                    {"type", s.substr(0, sep)}}}));
        }
        return out;
    }
    if (method == "filter.validate") {
        Json out = Json::array();
        int i = 0;
        for (const auto& f : args["filters"]) {
            if (!f.is_string() || f.get<std::string>().empty())
                out.push_back(Json{{"index", i}, {"message", "empty filter"}});
            // Advances for good filters too, so an index refers to the list that was sent. An
            // empty result means no complaints.
            ++i;
        }
        return out;
    }
    if (method == "provider.list" || method == "provider.get" || method == "provider.update") {
        Json list = Json::array();
        for (const char* key : {"proxy-providers", "rule-providers"}) {
            if (!m_config.contains(key) || !m_config[key].is_object())
                continue;
            for (auto& [name, def] : m_config[key].items()) {
                const bool proxies = std::string(key) == "proxy-providers";
                list.push_back(Json{{"name", name}, {"type", proxies ? "Proxy" : "Rule"},
                    {"path", def.value("path", "")}, {"count", providerFileCount(def.value("path", ""), proxies)},
                    {"vehicle-type", def.value("type", "http") == "file" ? "File" : "HTTP"}, {"update-at", isoNow()}});
            }
        }
        if (method == "provider.list")
            return list;
        // The list is built for all three calls and searched here by name. An unknown name is null
        // for "provider.get" but an error for "provider.update", which otherwise only announces
        // the provider as loaded.
        const std::string name = argText("name");
        for (const auto& p : list) {
            if (p["name"] == name) {
                if (method == "provider.update") {
                    event("loaded", name);
                    return nullptr;
                }
                return p;
            }
        }
        if (method == "provider.update")
            throw CoreError{"provider_not_found", "no provider " + name};
        return nullptr;
    }
    if (method == "ruleSet.dump")
        return std::string("payload:\n");
    if (method == "ruleSet.compile")
        return Json{{"behavior", "domain"}, {"format", "mrs"}};
    if (method == "traffic.current") {
        // Each reading adds to the totals, so they grow with the polling and not with the clock:
        // three readings add 3072 up and 12288 down.
        m_up += 1024;
        m_down += 4096;
        return Json{{"up", 1024}, {"down", 4096}};
    }
    if (method == "traffic.total")
        return Json{{"up", m_up}, {"down", m_down}};
    if (method == "traffic.reset") {
        m_up = m_down = 0;
        return nullptr;
    }
    if (method == "connection.list") {
        // Traffic flows while a connection is open: every read finds each one a step further.
        for (auto& c : m_connections) {
            // Each at a pace of its own, so the speeds differ as a real list's do.
            const std::int64_t pace = 1 + stableHash(c.value("id", "")) % 8;
            c["upload"] = c.value("upload", std::int64_t(0)) + 256 * pace;
            c["download"] = c.value("download", std::int64_t(0)) + 4096 * pace;
        }
        return Json{{"connections", m_connections}};
    }
    if (method == "connection.count")
        return m_connections.size();
    // Must stand before the general case below: a "connection.close" without a text id falls
    // through to it and closes everything. An id that is not in the list changes nothing.
    if (method == "connection.close" && args.is_object() && args.contains("id") && args["id"].is_string()) {
        const std::string closing = args["id"].get<std::string>();
        Json open = Json::array();
        for (const auto& c : m_connections) {
            if (c.value("id", "") != closing)
                open.push_back(c);
            else
                // Said where a test reading the application's log sees that the close arrived.
                std::fprintf(stderr, "sim: closed the connection to %s\n",
                             c.contains("metadata") ? c["metadata"].value("host", "").c_str() : "");
        }
        std::fflush(stderr);
        m_connections = std::move(open);
        return nullptr;
    }
    if (method == "connection.close" || method == "connection.closeAll" || method == "connection.reset") {
        std::fprintf(stderr, "sim: closed all %zu connections\n", m_connections.size());
        std::fflush(stderr);
        m_connections = Json::array();
        // Each such call sets the time anew, so the wait counts from the last closing. A stopped
        // proxy gets no time, as it would have nothing to carry.
        if (m_listener >= 0)
            m_reconnectAt = Clock::now() + kReconnectAfter;
        return nullptr;
    }
    if (method == "log.start" || method == "log.stop") {
        m_logs = method == "log.start";
        if (m_logs)
            event("log", Json{{"LogLevel", "info"}, {"Payload", "Log stream started"}});
        return nullptr;
    }
    if (method == "route.watch")
        return Json{{"core-epoch", 1}, {"route-version", m_routeVersion}};
    if (method == "route.check") {
        // One true for each route asked about, in the same number, so the caller can match them by
        // position; the routes themselves are not examined.
        Json held = Json::array();
        if (args.is_object() && args.contains("routes"))
            for (std::size_t i = 0; i < args["routes"].size(); ++i)
                held.push_back(true);
        return Json{{"core-epoch", 1}, {"route-version", m_routeVersion}, {"held", held}};
    }
    if (method == "probe.outboundIp")
        return Json{{"url", args["urls"].empty() ? "" : args["urls"][0]}, {"body", "{\"ip\":\"203.0.113.7\"}"}, {"delay", 42},
            {"chains", Json::array({argText("proxy-name")})}, {"error", nullptr}, {"core-epoch", 1},
            {"route-version", m_routeVersion}, {"hits", Json::array()}, {"node-hits", Json::array()}};
    if (method == "probe.services") {
        Json out = Json::array();
        for (const auto& n : args["names"])
            out.push_back(Json{{"name", n}, {"status", "available"}, {"region", "US"}, {"delay", 80},
                {"chains", Json::array({argText("proxy-name")})}, {"checked-at", 0}, {"core-epoch", 1},
                {"route-version", m_routeVersion}, {"hits", Json::array()}});
        return out;
    }
    if (method == "mitm.exchanges")
        return mitmExchanges(argText("id"));
    if (method == "mitm.exchange" || method == "mitm.body") {
        const Json* e = args.is_object() && args.contains("id") && args["id"].is_number_integer()
            ? exchangeOf(args["id"].get<std::int64_t>())
            : nullptr;
        // A cleared or unknown exchange has no result.
        if (!e)
            return nullptr;
        if (method == "mitm.body") {
            const bool response = args.value("response", false) == true;
            return Json{{"data", base64Encode((*e)["sim-bodies"].value(response ? "response" : "request", ""))},
                {"truncated", false}, {"encoding", ""}};
        }
        // Works on a copy: the bodies are taken out of the answer but stay with the stored
        // exchange for "mitm.body".
        Json out = *e;
        out.erase("sim-bodies");
        return out;
    }
    throw CoreError{"unsupported_method", "the simulating core does not implement " + method};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: KOLVENCore <socket path>\n");
        return 2;
    }
    // First, because each of the steps below asks for a scenario switch. SIGTERM is set to be
    // ignored before any waiting starts, so it already has no effect during a delayed or refused
    // connection.
    parseScenario();
    if (has("ignore-sigterm"))
        std::signal(SIGTERM, SIG_IGN);
    if (has("stderr-split")) {
        // A two-byte character split across two writes.
        std::fputs("Sim core ready: \xC3", stderr);
        std::fflush(stderr);
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        std::fputs("\xA9t\xC3\xA9\n", stderr);
        std::fflush(stderr);
    }
    if (has("never-connect")) {
        // pause returns after a handled signal, so the loop is needed to keep waiting.
        for (;;)
            ::pause();
    }
    if (has("connect-late"))
        std::this_thread::sleep_for(std::chrono::milliseconds(scenarioNumber("connect-late", 1000)));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; addr was zeroed, so the path always ends
    // in a NUL.
    std::strncpy(addr.sun_path, argv[1], sizeof addr.sun_path - 1);
    bool connected = false;
    // Up to 50 tries, 100 ms apart, so the simulator may be started about five seconds before the
    // application listens.
    for (int attempt = 0; attempt < 50 && !connected; ++attempt) {
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (!connected)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!connected) {
        std::fprintf(stderr, "sim: cannot connect to %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    Sim sim(fd);
    // Returns when the application closes the socket, which is the normal end and gives exit code
    // 0.
    sim.run();
    return 0;
}
