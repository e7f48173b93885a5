/*
 * Reads a proxy's core map through typed accessors and ties its type to its account fields. name,
 * type, server and port look up exact keys and treat a null value like a missing one, while
 * valueAt walks nested maps through keyIn, ignoring case. fields picks a list by type, and
 * accountKeys narrows that list to the credentials. The field tables at the end drive the JSON and
 * text forms of CustomProxy and Proxy.
 */
#include "models/custom_proxy.h"

#include "models/record_fields.h"

#include <map>

namespace kolven::models {

std::optional<std::string> keyIn(const Json& map, const QString& key)
{
    const std::string exact = key.toStdString();
    if (map.contains(exact))
        return exact;
    const QString lower = key.toLower();
    // Reached only without an exact match, so with both "UUID" and "uuid" present each is found
    // under its own spelling; "Uuid" takes whichever of them the map yields first.
    for (const auto& [k, v] : map.items()) {
        if (QString::fromStdString(k).toLower() == lower)
            return k;
    }
    return std::nullopt;
}

std::optional<Json> CustomProxy::valueAt(const QStringList& path) const
{
    // Steps by pointer, so only the value found at the end is copied. An empty path gives the
    // whole definition, a step into something that is not an object gives nothing, and a null at
    // the end comes back as a JSON null, not as nullopt.
    const Json* current = &definition;
    for (const QString& key : path) {
        if (!current->is_object())
            return std::nullopt;
        const auto k = keyIn(*current, key);
        if (!k)
            return std::nullopt;
        current = &current->at(*k);
    }
    return *current;
}

QString CustomProxy::name() const
{
    auto it = definition.find("name");
    return it == definition.end() || it->is_null() ? QString() : textOf(*it);
}

QString CustomProxy::type() const
{
    auto it = definition.find("type");
    return it == definition.end() || it->is_null() ? QString() : textOf(*it);
}

std::optional<QString> CustomProxy::server() const
{
    auto it = definition.find("server");
    if (it == definition.end() || it->is_null())
        return std::nullopt;
    return textOf(*it);
}

std::optional<qint64> CustomProxy::port() const
{
    auto it = definition.find("port");
    if (it == definition.end() || it->is_null())
        return std::nullopt;
    if (it->is_number_integer() || it->is_number_unsigned())
        return it->get<qint64>();
    // A port not held as an integer is parsed from its text, and toLongLong must accept all of it:
    // "443" gives 443, "443/tcp" gives nothing. The range is not checked here.
    bool ok = false;
    const qint64 v = textOf(*it).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::vector<ProxyField> CustomProxy::fields() const
{
    using F = ProxyField;
    // Built on the first call and shared afterwards. The look-up is by exact type text, so "SS" or
    // an unlisted type gives an empty list.
    static const std::map<QString, std::vector<F>> byType = [] {
        std::map<QString, std::vector<F>> m;
        m["ss"] = { F::cipher, F::password };
        m["ssr"] = { F::cipher, F::protocol, F::obfs, F::password };
        m["vmess"] = { F::cipher, F::alterId, F::uuid };
        m["vless"] = { F::uuid };
        m["tuic"] = { F::uuid, F::password };
        for (const char* t : { "trojan", "anytls", "hysteria2" })
            m[t] = { F::password };
        m["hysteria"] = { F::up, F::down, F::authStr };
        m["snell"] = { F::psk };
        m["sudoku"] = { F::key };
        for (const char* t : { "wireguard", "masque" })
            m[t] = { F::privateKey, F::publicKey };
        m["mieru"] = { F::transport, F::username, F::password };
        for (const char* t : { "socks5", "http", "ssh", "shadowquic", "trusttunnel", "gost-relay", "openvpn" })
            m[t] = { F::username, F::password };
        return m;
    }();
    auto it = byType.find(type());
    return it == byType.end() ? std::vector<F> {} : it->second;
}

std::vector<ProxyField> CustomProxy::accountKeys() const
{
    using F = ProxyField;
    std::vector<F> out;
    for (F f : fields()) {
        // Keeps the order of fields: vmess goes from cipher, alterId, uuid to uuid alone, and
        // wireguard keeps privateKey but not publicKey. A new credential field must be listed
        // here, or default drops it.
        switch (f) {
        case F::username:
        case F::password:
        case F::uuid:
        case F::psk:
        case F::key:
        case F::privateKey:
        case F::authStr:
            out.push_back(f);
            break;
        default:
            break;
        }
    }
    return out;
}

QString ProxyDialer::toString() const
{
    return text::Record("ProxyDialer").add("profileId", profileId).add("proxyId", proxyId).add("target", target).str();
}

namespace {

// Either of the two missing or not a text is one error, as the core reports it.
QString proxyText(const Json& o, const char* key)
{
    const Json* name = json::field(o, "name");
    const Json* type = json::field(o, "type");
    if (!name || !name->is_string() || !type || !type->is_string())
        throw FormatError(QStringLiteral("Invalid proxy: name and type must be texts"));
    // key must be "name" or "type", since only these two were checked for presence above.
    return json::qtext(*json::field(o, key));
}

// The empty options are stored by their names and shown as a set.
const fieldtable::LazyRecordFields<CustomProxy> kCustomProxyFields {[] {
    return fieldtable::RecordFields<CustomProxy> {"CustomProxy", "custom proxy", {
        {"id", &CustomProxy::id},
        {"definition", "definition", {}, [](const CustomProxy& p) { return p.definition; },
            [](const CustomProxy& p) { return textOf(p.definition); }},
        {"order", &CustomProxy::order},
        {"emptyOptions", "emptyOptions", {},
            [](const CustomProxy& p) {
                Json options = Json::array();
                for (ProxyField f : p.emptyOptions)
                    options.push_back(proxyFieldNames().name(f));
                return options;
            },
            [](const CustomProxy& p) {
                QStringList options;
                for (ProxyField f : p.emptyOptions)
                    options << proxyFieldText(f);
                return QLatin1Char('{') + options.join(QStringLiteral(", ")) + QLatin1Char('}');
            }},
    }};
}};

const fieldtable::LazyRecordFields<Proxy> kProxyFields {[] {
    return fieldtable::RecordFields<Proxy> {"Proxy", "proxy", {
        {"name", &Proxy::name, [](const Json& o) { return proxyText(o, "name"); }},
        {"type", &Proxy::type, [](const Json& o) { return proxyText(o, "type"); }},
        {"now", &Proxy::now},
        {"provider-name", &Proxy::providerName},
    }};
}};

} // namespace

// CustomProxy declares no fromJson and so gets the writing side only; Proxy is also read.
KOLVEN_RECORD_WRITTEN_BY_FIELDS(CustomProxy, kCustomProxyFields)
KOLVEN_RECORD_BY_FIELDS(Proxy, kProxyFields)

} // namespace kolven::models
