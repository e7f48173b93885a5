/*
 * Turns launch at login on and off by writing or deleting one autostart entry, so the file itself
 * is the state and no copy of it is kept in memory. The channel handler builds a LaunchAtStartup
 * for each call and has it read or change the entry. Reading and writing both go through
 * entryPath, and the program's path passes through two layers of escaping before it lands in the
 * text.
 */
#include "launch_at_startup_plugin.h"

#include "platform/engine/method_channel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace kolven::host {

namespace {

constexpr const char* kEntryFile = "kolven.desktop";

} // namespace

LaunchAtStartup::LaunchAtStartup(QString program)
    : m_program(std::move(program))
{
}

QString LaunchAtStartup::autostartDirectory()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset: the value "conf" gives .config/autostart under
    // the home directory, not a folder that depends on the working directory.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString LaunchAtStartup::entryPath() const
{
    return autostartDirectory() + QLatin1Char('/') + QString::fromLatin1(kEntryFile);
}

bool LaunchAtStartup::isEnabled() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Keys count only inside [Desktop Entry], so a Hidden=true in another group leaves the result
    // alone. Either disabling line is enough, and no later line switches the result back on.
    bool inEntry = false;
    bool enabled = true;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        if (line == QLatin1String("Hidden=true") || line == QLatin1String("X-GNOME-Autostart-enabled=false"))
            enabled = false;
    }
    return enabled;
}

bool LaunchAtStartup::setEnabled(bool enabled) const
{
    const QString path = entryPath();
    // An entry that is already absent counts as success, so switching off twice returns true both
    // times.
    if (!enabled)
        return !QFile::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(autostartDirectory()))
        return false;
    // The text goes to a temporary file that replaces the entry only on commit. A failed write
    // makes commit return false, and the old entry stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(entryText(m_program).toUtf8());
    return file.commit();
}

QString LaunchAtStartup::execArgument(const QString& program)
{
    // Reserved characters make the argument quoted; inside quotes ", `, $ and \ are escaped.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (QChar c : program)
        quote = quote || reserved.contains(c);
    QString arg = program;
    if (quote) {
        QString escaped;
        for (QChar c : program) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                escaped += QLatin1Char('\\');
            escaped += c;
        }
        arg = QLatin1Char('"') + escaped + QLatin1Char('"');
    }
    // Field codes start with %; then the string-value escaping of backslashes.
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // Has to follow the quoting, so that the backslashes added there are doubled too: /opt/a $b
    // becomes "/opt/a \$b" and then "/opt/a \\$b". A single backslash in the path ends up as four.
    arg.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return arg;
}

QString LaunchAtStartup::entryText(const QString& program)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=KOLVEN\n"
                          "Comment=Start the KOLVEN proxy client when you log in\n"
                          "Exec=")
        + execArgument(program)
        + QStringLiteral("\n"
                         "Terminal=false\n"
                         "X-GNOME-Autostart-enabled=true\n");
}

void registerLaunchAtStartup(engine::ChannelRegistry& registry)
{
    engine::MethodChannel channel(QStringLiteral("launch_at_startup"), &registry);
    channel.setMethodCallHandler([](const engine::MethodCall& call, engine::MethodResult result) {
        // Switching on writes the path of the executable running now, replacing whatever path an
        // earlier entry held.
        const LaunchAtStartup launch(QCoreApplication::applicationFilePath());
        if (call.method == QLatin1String("launchAtStartupIsEnabled")) {
            result.success(engine::Value(launch.isEnabled()));
            return;
        }
        if (call.method == QLatin1String("launchAtStartupSetEnabled")) {
            if (const engine::Value* value = call.arguments.find(QStringLiteral("setEnabledValue"))) {
                if (value->isBool() && !launch.setEnabled(value->toBool())) {
                    result.error(QStringLiteral("autostart_failed"), QStringLiteral("The autostart entry could not be changed: ")
                                                                         + launch.entryPath());
                    return;
                }
            }
            result.success();
            return;
        }
        result.notImplemented();
    });
}

} // namespace kolven::host
