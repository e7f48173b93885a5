#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

// A request the simulated core makes on behalf of the application ("client.request"). It goes
// to the address directly (the simulator has no outbound proxies): HTTP or HTTPS with the
// system roots plus the caller's PEM bundle, within the caller's time limit.
struct SimHttpError : std::runtime_error {
    // "timeout", "dns", "tls", "connection" or "bad_response"
    SimHttpError(std::string kind, const std::string& message) : std::runtime_error(message), kind(std::move(kind)) { }
    std::string kind;
};

// {"url", "method", "headers" (name to text), "body" (Base64), "trustedCaPem", "timeoutMs"} to
// {"status", "headers" (name to list of texts), "body" (Base64)}; throws SimHttpError.
nlohmann::ordered_json simHttpRequest(const nlohmann::ordered_json& request);
