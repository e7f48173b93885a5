#include "models/ntp.h"

#include "util/salvage.h"

#include "models/config_yaml.h"

namespace kolven::models {

Ntp Ntp::fromJson(const Json& json)
{
    json::requireObject(json, "ntp");
    Ntp n;
    n.enable = json::boolean(json, "enable", false);
    n.server = json::text(json, "server", n.server);
    n.port = json::integer(json, "port", 123);
    n.interval = json::integer(json, "interval", 30);
    n.dialerProxy = json::text(json, "dialer-proxy", {});
    n.writeToSystem = json::boolean(json, "write-to-system", false);
    return n;
}

Ntp safeNtpFromJson(const Json& json)
{
    return util::decodeSalvaging(QStringLiteral("ntp config"), json, &Ntp::fromJson);
}

Json Ntp::toJson() const
{
    Json j = Json::object();
    j["enable"] = enable;
    j["server"] = server.toStdString();
    j["port"] = port;
    j["interval"] = interval;
    j["dialer-proxy"] = dialerProxy.toStdString();
    j["write-to-system"] = writeToSystem;
    return j;
}

QString Ntp::toString() const
{
    return text::Record("Ntp")
        .add("enable", enable)
        .add("server", server)
        .add("port", port)
        .add("interval", interval)
        .add("dialerProxy", dialerProxy)
        .add("writeToSystem", writeToSystem)
        .str();
}

Json Ntp::overrideJson(const KeySet<NtpOverrideKey>& keys) const
{
    return models::overrideJson(toJson(), keys);
}

QString Ntp::overrideYaml(const KeySet<NtpOverrideKey>& keys) const
{
    return writeYamlJson(overrideJson(keys));
}

Ntp::Applied Ntp::applyOverrideYaml(const QString& yaml) const
{
    Json target = toJson();
    auto keys = models::applyOverrideYaml<NtpOverrideKey>(yaml, target, QStringLiteral("NTP"));
    if (!keys)
        return { {}, *this };
    return { *keys, Ntp::fromJson(target) };
}

} // namespace kolven::models
