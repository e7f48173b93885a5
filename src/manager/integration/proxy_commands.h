#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace kolven::manager::integration {

// One command line: an executable and its arguments, fixed once built. Always started without
// a shell, so no argument is ever interpreted.
class ProxyCommand final {
public:
    ProxyCommand(QString executable, QStringList arguments)
        : m_executable(std::move(executable))
        , m_arguments(std::move(arguments))
    {
    }
    [[nodiscard]] const QString& executable() const { return m_executable; }
    [[nodiscard]] const QStringList& arguments() const { return m_arguments; }
    bool operator==(const ProxyCommand&) const = default;

private:
    QString m_executable;
    QStringList m_arguments;
};

// The macOS "networksetup" command lines of the system proxy; pure functions.
namespace MacosProxyCommands {
inline constexpr const char* kNetworksetup = "/usr/sbin/networksetup";
[[nodiscard]] std::vector<ProxyCommand> buildStart(const QString& service, int port, const QStringList& bypass);
[[nodiscard]] std::vector<ProxyCommand> buildStop(const QString& service);
[[nodiscard]] ProxyCommand buildProxyBypass(const QString& service, const QStringList& domains);
// The enabled services of "-listallnetworkservices", in order.
[[nodiscard]] QStringList parseNetworkServices(const QString& output);
} // namespace MacosProxyCommands

// The GNOME settings the system proxy changes, as "gsettings" schema and key pairs.
struct GnomeProxyKey {
    QString schema;
    QString key;
    bool operator==(const GnomeProxyKey&) const = default;
};

// The "gsettings" command lines of the GNOME proxy settings; pure functions.
namespace GnomeProxyCommands {
inline constexpr const char* kSchema = "org.gnome.system.proxy";
// Every key switching on touches, in the order they are saved and restored.
[[nodiscard]] const std::vector<GnomeProxyKey>& keys();
[[nodiscard]] ProxyCommand get(const GnomeProxyKey& key);
// value is in GVariant text form ("'manual'", "7890", "['a', 'b']").
[[nodiscard]] ProxyCommand set(const GnomeProxyKey& key, const QString& value);
// The values switching on writes, one per key of keys().
[[nodiscard]] QStringList startValues(int port, const QStringList& bypass);
// GVariant text of a string and of a list of strings, quotes and backslashes escaped.
[[nodiscard]] QString variantString(const QString& text);
[[nodiscard]] QString variantStringList(const QStringList& items);
} // namespace GnomeProxyCommands

// The "kwriteconfig5" command lines of the KDE proxy settings (kioslaverc); pure functions.
namespace KdeProxyCommands {
[[nodiscard]] std::vector<ProxyCommand> buildStart(int port, const QStringList& bypass);
[[nodiscard]] std::vector<ProxyCommand> buildStop();
} // namespace KdeProxyCommands

// The shell line the copy-proxy-environment action puts on the clipboard.
[[nodiscard]] QString proxyEnvCommand(int port);

} // namespace kolven::manager::integration
