#include "manager/integration/proxy_commands.h"

namespace kolven::manager::integration {

namespace {

// Uses the tool's absolute path, so the search path has no say in which executable is started.
ProxyCommand networksetup(QStringList arguments)
{
    return ProxyCommand(QString::fromLatin1(MacosProxyCommands::kNetworksetup), std::move(arguments));
}

ProxyCommand kwriteconfig(const QString& key, const QString& value)
{
    return ProxyCommand(QStringLiteral("kwriteconfig5"),
                        {QStringLiteral("--file"), QStringLiteral("kioslaverc"), QStringLiteral("--group"),
                         QStringLiteral("Proxy Settings"), QStringLiteral("--key"), key, value});
}

} // namespace

namespace MacosProxyCommands {

std::vector<ProxyCommand> buildStart(const QString& service, int port, const QStringList& bypass)
{
    const QString host = QStringLiteral("127.0.0.1");
    const QString p = QString::number(port);
    // One port serves the web, secure web and SOCKS entries. The service name is a single
    // argument, so a name with spaces needs no quoting.
    return {
        networksetup({QStringLiteral("-setwebproxy"), service, host, p}),
        networksetup({QStringLiteral("-setsecurewebproxy"), service, host, p}),
        networksetup({QStringLiteral("-setsocksfirewallproxy"), service, host, p}),
        buildProxyBypass(service, bypass),
        networksetup({QStringLiteral("-setwebproxystate"), service, QStringLiteral("on")}),
        networksetup({QStringLiteral("-setsecurewebproxystate"), service, QStringLiteral("on")}),
        networksetup({QStringLiteral("-setsocksfirewallproxystate"), service, QStringLiteral("on")}),
    };
}

// Also turns off automatic proxy configuration, which buildStart does not touch, and clears the
// bypass list. The host and port entries stay stored but disabled.
std::vector<ProxyCommand> buildStop(const QString& service)
{
    const QString off = QStringLiteral("off");
    return {
        networksetup({QStringLiteral("-setautoproxystate"), service, off}),
        networksetup({QStringLiteral("-setwebproxystate"), service, off}),
        networksetup({QStringLiteral("-setsecurewebproxystate"), service, off}),
        networksetup({QStringLiteral("-setsocksfirewallproxystate"), service, off}),
        buildProxyBypass(service, {}),
    };
}

ProxyCommand buildProxyBypass(const QString& service, const QStringList& domains)
{
    QStringList arguments{QStringLiteral("-setproxybypassdomains"), service};
    // networksetup takes the word "Empty" as the request to clear the list; an argument list that
    // ended after the service would name no domains at all.
    if (domains.isEmpty())
        arguments << QStringLiteral("Empty");
    else
        arguments << domains;
    return networksetup(std::move(arguments));
}

QStringList parseNetworkServices(const QString& output)
{
    QStringList services;
    for (const QString& raw : output.split(QLatin1Char('\n'))) {
        // Skips the explanatory heading and the disabled services, which are marked with a leading
        // asterisk. A heading followed by "Wi-Fi" and "*Thunderbolt Bridge" yields just "Wi-Fi".
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('*')) || line.startsWith(QLatin1String("An asterisk ")))
            continue;
        services << line;
    }
    return services;
}

} // namespace MacosProxyCommands

namespace GnomeProxyCommands {

const std::vector<GnomeProxyKey>& keys()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid. The
    // order is a contract with startValues: inserting or moving a key here needs the same change
    // there.
    static const std::vector<GnomeProxyKey> all = [] {
        const QString base = QString::fromLatin1(kSchema);
        return std::vector<GnomeProxyKey>{
            {base + QStringLiteral(".http"), QStringLiteral("host")},
            {base + QStringLiteral(".http"), QStringLiteral("port")},
            {base + QStringLiteral(".https"), QStringLiteral("host")},
            {base + QStringLiteral(".https"), QStringLiteral("port")},
            {base + QStringLiteral(".socks"), QStringLiteral("host")},
            {base + QStringLiteral(".socks"), QStringLiteral("port")},
            {base, QStringLiteral("ignore-hosts")},
            // Last, so the desktop switches over once every address is in place.
            {base, QStringLiteral("mode")},
        };
    }();
    return all;
}

// gsettings prints the value as GVariant text, the form that set takes, so a saved value can be
// written back once the trailing newline is removed.
ProxyCommand get(const GnomeProxyKey& key)
{
    return ProxyCommand(QStringLiteral("gsettings"), {QStringLiteral("get"), key.schema, key.key});
}

ProxyCommand set(const GnomeProxyKey& key, const QString& value)
{
    return ProxyCommand(QStringLiteral("gsettings"), {QStringLiteral("set"), key.schema, key.key, value});
}

QStringList startValues(int port, const QStringList& bypass)
{
    const QString host = variantString(QStringLiteral("127.0.0.1"));
    const QString p = QString::number(port);
    return {host, p, host, p, host, p, variantStringList(bypass), variantString(QStringLiteral("manual"))};
}

QString variantString(const QString& text)
{
    QString escaped = text;
    // Backslashes go first; in the other order the backslash added before a quote would itself be
    // doubled. The text it's becomes 'it\'s'.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString variantStringList(const QStringList& items)
{
    // A bare [] carries no element type in GVariant text, so the empty list is spelled with its
    // type, array of strings.
    if (items.isEmpty())
        return QStringLiteral("@as []");
    QStringList quoted;
    for (const QString& item : items)
        quoted << variantString(item);
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace GnomeProxyCommands

namespace KdeProxyCommands {

std::vector<ProxyCommand> buildStart(int port, const QStringList& bypass)
{
    const QString address = QStringLiteral("127.0.0.1 ") + QString::number(port);
    return {
        kwriteconfig(QStringLiteral("httpProxy"), QStringLiteral("http://") + address),
        kwriteconfig(QStringLiteral("httpsProxy"), QStringLiteral("http://") + address),
        kwriteconfig(QStringLiteral("socksProxy"), QStringLiteral("socks://") + address),
        kwriteconfig(QStringLiteral("NoProxyFor"), bypass.join(QLatin1Char(','))),
        // 1: manually given proxies.
        kwriteconfig(QStringLiteral("ProxyType"), QStringLiteral("1")),
    };
}

std::vector<ProxyCommand> buildStop()
{
    // Type 0 means no proxy. The addresses stay in the file and are overwritten by the next
    // buildStart.
    return {kwriteconfig(QStringLiteral("ProxyType"), QStringLiteral("0"))};
}

} // namespace KdeProxyCommands

QString proxyEnvCommand(int port)
{
    return QStringLiteral("export all_proxy=") + QStringLiteral("http://127.0.0.1:") + QString::number(port);
}

} // namespace kolven::manager::integration
