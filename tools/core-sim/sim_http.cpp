/*
 * Carries out one HTTP/1.1 exchange described by a JSON object and returns status, headers and a
 * Base64 body as JSON. simHttpRequest parses the address, connects, wraps the socket in TLS for
 * https, writes the whole request and reads until the declared length or the end of the stream.
 * The sockets are non-blocking, and each poll gets only what is left of one deadline set at the
 * start, so the steps share a single time budget. Failures leave as SimHttpError with a short code
 * such as dns, tls or timeout.
 */
#include "sim_http.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// The pieces of an address that connecting and the request line need. The host is stored without
// IPv6 brackets, and the target starts with a slash and has no fragment.
struct SimUrl {
    bool tls = false;
    std::string host;
    int port = 0;
    std::string target = "/";
};

SimUrl parseSimUrl(const std::string& url)
{
    SimUrl out;
    std::string rest;
    if (url.rfind("https://", 0) == 0) {
        out.tls = true;
        rest = url.substr(8);
    } else if (url.rfind("http://", 0) == 0) {
        rest = url.substr(7);
    } else {
        throw SimHttpError("bad_request", "client.request needs an http or https url");
    }
    // The authority ends at the first of the three characters, because a query or fragment may
    // follow the host with no path between.
    const auto slash = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, slash);
    if (slash != std::string::npos) {
        out.target = rest.substr(slash);
        if (out.target[0] != '/')
            out.target = "/" + out.target;
        // A fragment is never sent to a server. Without one, find gives npos and substr keeps the
        // whole target.
        out.target = out.target.substr(0, out.target.find('#'));
    }
    // Only the authority is searched, so an @ in the path or query is allowed.
    if (authority.find('@') != std::string::npos)
        throw SimHttpError("bad_request", "client.request refuses user info");
    std::string port;
    // Colons inside the brackets belong to the IPv6 address, so the port is looked for only after
    // the closing one: [::1]:8080 gives host ::1 and port 8080.
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        out.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':')
            port = authority.substr(close + 2);
    } else {
        const auto colon = authority.rfind(':');
        out.host = authority.substr(0, colon);
        if (colon != std::string::npos)
            port = authority.substr(colon + 1);
    }
    if (out.host.empty())
        throw SimHttpError("bad_request", "client.request needs a url with a host");
    // An empty port, also after a bare colon, takes the default of the scheme. atoi gives 0 for
    // text that does not start with a number, which the range check then refuses.
    out.port = port.empty() ? (out.tls ? 443 : 80) : std::atoi(port.c_str());
    if (out.port <= 0 || out.port > 65535)
        throw SimHttpError("bad_request", "client.request has a bad port");
    return out;
}

// Encodes or decodes standard Base64 in one call. Empty input returns early as empty output; input
// that OpenSSL cannot decode raises bad_request.
std::string simBase64(const std::string& in, bool decode)
{
    if (in.empty())
        return {};
    // Encoding needs 4 characters per started group of 3 bytes, plus one for the NUL that
    // EVP_EncodeBlock appends: 5 bytes need 8 + 1. Decoded data is shorter than its input, so the
    // input size is enough there.
    std::string out(decode ? in.size() : 4 * ((in.size() + 2) / 3) + 1, '\0');
    const int n = decode ? EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(in.data()), int(in.size()))
                         : EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(in.data()), int(in.size()));
    if (n < 0)
        throw SimHttpError("bad_request", "client.request body is not Base64");
    // The returned count leaves out the NUL, so this also cuts it off.
    out.resize(std::size_t(n));
    if (decode) {
        // EVP_DecodeBlock counts the padding as zero bytes.
        std::size_t pad = 0;
        // For aGk= the decoder reports 3 bytes; one padding sign brings that down to the 2 real
        // ones. The min below keeps the subtraction from wrapping around.
        for (auto it = in.rbegin(); it != in.rend() && *it == '='; ++it)
            ++pad;
        out.resize(out.size() - std::min(pad, out.size()));
    }
    return out;
}

// Held at zero or above because poll takes a negative timeout as waiting without limit. At zero,
// poll just reports what is ready now.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::max<long long>(0, left));
}

// Returns when the descriptor has any event, errors and hang-ups included. The events are not
// examined here; the caller's next socket call reports what happened.
void waitFor(int fd, short events, Clock::time_point deadline)
{
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, remainingMs(deadline));
    if (r == 0)
        throw SimHttpError("timeout", "client.request timed out");
    if (r < 0)
        throw SimHttpError("connection", std::string("poll: ") + std::strerror(errno));
}

// Owns one descriptor and closes it when the scope ends, on exceptions too; -1 means nothing is
// owned. Do not copy a filled one, as both copies would close the same descriptor.
struct SimFd {
    int fd = -1;
    ~SimFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Tries the resolved addresses in order and returns the first connected, still non-blocking
// socket, which the caller then owns. If none works, the error names the last recorded reason.
int connectSim(const SimUrl& url, Clock::time_point deadline)
{
    // The zeroed family admits both IPv4 and IPv6 results.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(url.host.c_str(), std::to_string(url.port).c_str(), &hints, &found) != 0 || !found)
        throw SimHttpError("dns", "cannot resolve " + url.host);
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, ::freeaddrinfo);
    std::string last = "no address";
    for (addrinfo* a = found; a; a = a->ai_next) {
        // Non-blocking, so that connect returns at once and the wait can be bounded by the
        // deadline.
        SimFd s{::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol)};
        if (s.fd < 0)
            continue;
        if (::connect(s.fd, a->ai_addr, a->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                last = std::strerror(errno);
                continue;
            }
            // A timeout here throws out of the loop: the deadline is shared, so no time would be
            // left for another address.
            waitFor(s.fd, POLLOUT, deadline);
            // Writable only means that the attempt is over. SO_ERROR tells whether it succeeded.
            int error = 0;
            socklen_t len = sizeof error;
            ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &len);
            if (error != 0) {
                last = std::strerror(error);
                continue;
            }
        }
        // Takes the descriptor out of its owner, which would otherwise close it on return.
        const int fd = s.fd;
        s.fd = -1;
        return fd;
    }
    throw SimHttpError("connection", "cannot connect to " + url.host + ": " + last);
}

// One connection, plain or TLS, with every wait bounded by the deadline.
class SimStream {
public:
    // Takes ownership of the descriptor. The stream starts out plain and stays so unless startTls
    // is called.
    SimStream(int fd, Clock::time_point deadline) : m_fd{fd}, m_deadline(deadline) { }
    ~SimStream()
    {
        // SSL_set_fd leaves the descriptor open on SSL_free, so m_fd closes it, after this body
        // has run.
        if (m_ssl)
            SSL_free(m_ssl);
        if (m_ctx)
            SSL_CTX_free(m_ctx);
    }

    // Performs the client handshake, checking the certificate chain and the host. Call it once,
    // before any data is written or read, because a set m_ssl is what switches writeAll and
    // readSome to TLS.
    void startTls(const SimUrl& url, const std::string& caPem)
    {
        m_ctx = SSL_CTX_new(TLS_client_method());
        // The certificates in caPem are added to the system's trusted ones and do not replace
        // them.
        SSL_CTX_set_default_verify_paths(m_ctx);
        if (!caPem.empty()) {
            std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(caPem.data(), int(caPem.size())), BIO_free);
            X509_STORE* store = SSL_CTX_get_cert_store(m_ctx);
            // Reads certificates until the PEM text has no more. The store takes its own
            // reference, so the local one is released each time.
            while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
                X509_STORE_add_cert(store, cert);
                X509_free(cert);
            }
            // The loop ends on a failed read that leaves an entry in OpenSSL's error queue.
            // SSL_get_error looks at that queue, so a leftover could be taken for a handshake
            // failure.
            ERR_clear_error();
        }
        SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
        m_ssl = SSL_new(m_ctx);
        SSL_set_fd(m_ssl, m_fd.fd);
        in6_addr ip6;
        in_addr ip4;
        // An address literal is matched against the certificate's IP entries and sends no server
        // name, as that extension carries only DNS names. A host name is both sent and matched.
        const bool literal = ::inet_pton(AF_INET, url.host.c_str(), &ip4) == 1 || ::inet_pton(AF_INET6, url.host.c_str(), &ip6) == 1;
        X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl);
        if (literal) {
            X509_VERIFY_PARAM_set1_ip_asc(param, url.host.c_str());
        } else {
            SSL_set_tlsext_host_name(m_ssl, url.host.c_str());
            X509_VERIFY_PARAM_set1_host(param, url.host.c_str(), 0);
        }
        // On a non-blocking socket the handshake stops whenever it needs the peer. The same call
        // is repeated after waiting for the direction it asked for.
        for (;;) {
            const int r = SSL_connect(m_ssl);
            if (r == 1)
                return;
            const int e = SSL_get_error(m_ssl, r);
            if (e == SSL_ERROR_WANT_READ)
                waitFor(m_fd.fd, POLLIN, m_deadline);
            else if (e == SSL_ERROR_WANT_WRITE)
                waitFor(m_fd.fd, POLLOUT, m_deadline);
            else
                throw SimHttpError("tls", "TLS handshake failed: " + std::string(X509_verify_cert_error_string(SSL_get_verify_result(m_ssl))));
        }
    }

    // Sends all the data, as one call may take only part of it. On a retry done has not moved, so
    // SSL_write gets the same arguments again, which OpenSSL requires.
    void writeAll(const std::string& data)
    {
        std::size_t done = 0;
        while (done < data.size()) {
            long n = 0;
            if (m_ssl) {
                n = SSL_write(m_ssl, data.data() + done, int(data.size() - done));
                if (n <= 0) {
                    const int e = SSL_get_error(m_ssl, int(n));
                    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
                        // A TLS write may have to read first, so the direction to wait for comes
                        // from the error and not from the operation.
                        waitFor(m_fd.fd, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, m_deadline);
                        continue;
                    }
                    throw SimHttpError("connection", "TLS write failed");
                }
            } else {
                // MSG_NOSIGNAL turns a write to a closed connection into an error return instead
                // of a SIGPIPE that would end the process.
                n = ::send(m_fd.fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK) {
                        waitFor(m_fd.fd, POLLOUT, m_deadline);
                        continue;
                    }
                    throw SimHttpError("connection", std::string("send: ") + std::strerror(errno));
                }
            }
            done += std::size_t(n);
        }
    }

    // Appends what arrives; false at the end of the stream.
    bool readSome(std::string& into)
    {
        char buffer[16384];
        for (;;) {
            if (m_ssl) {
                const int n = SSL_read(m_ssl, buffer, sizeof buffer);
                if (n > 0) {
                    into.append(buffer, std::size_t(n));
                    return true;
                }
                const int e = SSL_get_error(m_ssl, n);
                // The peer has closed the TLS session in the proper way with close_notify.
                if (e == SSL_ERROR_ZERO_RETURN)
                    return false;
                if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
                    waitFor(m_fd.fd, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, m_deadline);
                    continue;
                }
                // A peer that closes without close_notify ends the stream too.
                return false;
            }
            const long n = ::recv(m_fd.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                into.append(buffer, std::size_t(n));
                return true;
            }
            if (n == 0)
                return false;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                waitFor(m_fd.fd, POLLIN, m_deadline);
                continue;
            }
            throw SimHttpError("connection", std::string("recv: ") + std::strerror(errno));
        }
    }

private:
    SimFd m_fd;
    Clock::time_point m_deadline;
    // Both stay null on a plain connection.
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
};

std::string lowerSim(std::string s)
{
    // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
    // above 127 can be as plain char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string trimSim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    const auto e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Joins the chunks of a body. For 4, CRLF, Wiki, CRLF, 0, CRLF it reads size 4, copies Wiki, skips
// the CRLF behind it and returns at the zero size. Anything after the zero chunk's line, such as
// trailers, is ignored. A body that ends before the zero chunk is an error, not a short result.
std::string dechunk(const std::string& body)
{
    std::string out;
    std::size_t at = 0;
    for (;;) {
        const auto line = body.find("\r\n", at);
        if (line == std::string::npos)
            throw SimHttpError("bad_response", "truncated chunked body");
        char* end = nullptr;
        const std::string sizeText = body.substr(at, line - at);
        // Sizes are hexadecimal. Parsing stops at the first other character, so a chunk extension
        // after a semicolon is skipped.
        const unsigned long size = std::strtoul(sizeText.c_str(), &end, 16);
        if (end == sizeText.c_str())
            throw SimHttpError("bad_response", "bad chunk size");
        at = line + 2;
        if (size == 0)
            return out;
        // The 2 is the CRLF that closes each chunk's data.
        if (at + size + 2 > body.size())
            throw SimHttpError("bad_response", "truncated chunk");
        out.append(body, at, size);
        at += size + 2;
    }
}

} // namespace

Json simHttpRequest(const Json& request)
{
    // A missing or non-string field reads as empty. A request that is not an object therefore has
    // an empty url and is refused by parseSimUrl, before request.contains is called further down.
    const auto text = [&request](const char* key) {
        return request.is_object() && request.contains(key) && request[key].is_string() ? request[key].get<std::string>() : std::string();
    };
    // An integer is clamped to 1 through 120000, so 0 becomes 1. Anything else, even a number
    // written as a string, gives 30000.
    const long long timeoutMs = request.is_object() && request.contains("timeoutMs") && request["timeoutMs"].is_number_integer()
        ? std::clamp<long long>(request["timeoutMs"].get<long long>(), 1, 120000)
        : 30000;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const SimUrl url = parseSimUrl(text("url"));
    std::string method = text("method");
    if (method.empty())
        method = "GET";
    // Decoded before connecting, so a malformed body fails without any network traffic.
    const std::string body = simBase64(text("body"), true);

    SimStream stream(connectSim(url, deadline), deadline);
    if (url.tls)
        stream.startTls(url, text("trustedCaPem"));

    std::string head = method + " " + url.target + " HTTP/1.1\r\n";
    bool hasHost = false;
    if (request.contains("headers") && request["headers"].is_object())
        for (const auto& [name, value] : request["headers"].items()) {
            // These three are dropped because this function frames the message itself: its own
            // length and Connection: close are added below, and a second value could contradict
            // them.
            const std::string lower = lowerSim(name);
            if (lower == "content-length" || lower == "connection" || lower == "transfer-encoding")
                continue;
            hasHost = hasHost || lower == "host";
            // Values that are not strings are sent as their JSON text, so the number 5 becomes 5.
            const std::string v = value.is_string() ? value.get<std::string>() : value.dump();
            // A line break would end the header early and let the rest of the value pass as
            // another header; a colon in the name would move the split between name and value.
            if (name.find_first_of("\r\n:") != std::string::npos || v.find_first_of("\r\n") != std::string::npos)
                throw SimHttpError("bad_request", "client.request header with a line break");
            head += name + ": " + v + "\r\n";
        }
    if (!hasHost)
        head += "Host: " + url.host + ":" + std::to_string(url.port) + "\r\n";
    // Asking the peer to close lets a response without a length end with the stream.
    head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    stream.writeAll(head + body);

    std::string raw;
    std::size_t headerEnd = std::string::npos;
    // -1 means that no Content-Length was seen.
    long long contentLength = -1;
    bool chunked = false;
    while (true) {
        const bool more = stream.readSome(raw);
        if (headerEnd == std::string::npos) {
            headerEnd = raw.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                // Lowercased because header names ignore case. Searching with the leading CRLF
                // matches only at the start of a line, and 17 is the length of that CRLF plus the
                // name and colon.
                const std::string headers = lowerSim(raw.substr(0, headerEnd));
                if (const auto at = headers.find("\r\ncontent-length:"); at != std::string::npos)
                    contentLength = std::atoll(headers.c_str() + at + 17);
                chunked = headers.find("\r\ntransfer-encoding: chunked") != std::string::npos;
            }
        }
        // The 4 covers the blank line's CRLF pairs: with headerEnd at 40 and a length of 10,
        // reading stops at 54 bytes without waiting for the peer to close.
        if (headerEnd != std::string::npos && contentLength >= 0
            && raw.size() >= headerEnd + 4 + std::size_t(contentLength))
            break;
        if (!more)
            break;
        // Bounds the memory that a response can take, headers included, to about 64 MiB.
        if (raw.size() > 64u * 1024 * 1024)
            throw SimHttpError("bad_response", "response too large");
    }
    if (headerEnd == std::string::npos || raw.rfind("HTTP/1.", 0) != 0)
        throw SimHttpError("bad_response", "no HTTP response");
    const auto firstLine = raw.find("\r\n");
    const std::string statusLine = raw.substr(0, firstLine);
    const auto space = statusLine.find(' ');
    // Reads the number after the first space: HTTP/1.1 204 No Content gives 204. A line without a
    // space gives 0 and is refused next.
    const int status = space == std::string::npos ? 0 : std::atoi(statusLine.c_str() + space + 1);
    if (status < 100 || status > 999)
        throw SimHttpError("bad_response", "bad status line");
    Json headers = Json::object();
    // Without any headers firstLine equals headerEnd, so this starts beyond it and the loop does
    // not run.
    std::size_t at = firstLine + 2;
    while (at < headerEnd) {
        auto end = raw.find("\r\n", at);
        if (end == std::string::npos || end > headerEnd)
            end = headerEnd;
        const std::string line = raw.substr(at, end - at);
        const auto colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            throw SimHttpError("bad_response", "bad header line");
        const std::string name = lowerSim(trimSim(line.substr(0, colon)));
        // Each name maps to an array, so a repeated header such as Set-Cookie keeps every value in
        // order of arrival.
        if (!headers.contains(name))
            headers[name] = Json::array();
        headers[name].push_back(trimSim(line.substr(colon + 1)));
        at = end + 2;
    }
    std::string payload = raw.substr(headerEnd + 4);
    // Chunked framing takes precedence over a declared length, which would count the encoded
    // bytes.
    if (chunked)
        payload = dechunk(payload);
    else if (contentLength >= 0) {
        // The stream may have ended early, so a short body is an error. Bytes past the declared
        // length are cut off below.
        if (payload.size() < std::size_t(contentLength))
            throw SimHttpError("bad_response", "truncated body");
        payload.resize(std::size_t(contentLength));
    }
    // The body is Base64 because it may hold bytes that are not valid UTF-8, which a JSON string
    // cannot carry. The headers are reported as received, so transfer-encoding is still listed
    // although the chunks are already joined.
    return Json{{"status", status}, {"headers", headers}, {"body", simBase64(payload, false)}};
}
