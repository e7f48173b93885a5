#pragma once

#include <QString>

namespace kolven::engine {
class ChannelRegistry;
} // namespace kolven::engine

namespace kolven::host {

// Launch at login as an XDG autostart entry: "kolven.desktop" in the autostart directory of
// the user's configuration ($XDG_CONFIG_HOME, else ~/.config). UI thread only.
class LaunchAtStartup final {
public:
    // program: the executable the entry starts.
    explicit LaunchAtStartup(QString program);

    [[nodiscard]] static QString autostartDirectory();
    [[nodiscard]] QString entryPath() const;
    // The entry exists and is neither hidden nor switched off.
    [[nodiscard]] bool isEnabled() const;
    // Writes the entry atomically, or removes it; false when the file could not be changed.
    bool setEnabled(bool enabled) const;
    // The entry's text for the program.
    [[nodiscard]] static QString entryText(const QString& program);
    // The program as the Exec key takes it: quoted where needed, then escaped as a string value.
    [[nodiscard]] static QString execArgument(const QString& program);

private:
    QString m_program;
};

// The host half of "launch_at_startup", registered before the plug-ins.
void registerLaunchAtStartup(engine::ChannelRegistry& registry);

} // namespace kolven::host
