#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kolven::host {

// What decides, before the application object exists, where the support chat's web engine
// will run: the command line, QT_QPA_PLATFORM, XDG_SESSION_TYPE, KOLVEN_SUPPORT_WEB, DISPLAY,
// WAYLAND_DISPLAY and the executable's folder (where the helper and the engine's module are
// looked for).
struct ProcessStart {
    QStringList arguments;
    QByteArray platform;
    QByteArray sessionType;
    QByteArray supportWeb;
    QString executableDir;
    QByteArray display;
    QByteArray waylandDisplay;
};

// False only when the engine surely runs in its helper: the windows are surely X11 ones (named
// so, or nothing named on an X11 session or with an X display and no Wayland one), the helper and
// the module are there and in-process is not asked for. Else it may load into this process,
// which needs the GL share context.
[[nodiscard]] bool supportWebMayRunInProcess(const ProcessStart& start);

// What the process sets before the application object exists (the web engine reads it then).
void prepareProcess(int argc, char** argv);

// Registers the host's native plug-ins on the channel registry, in the host's fixed order.
void registerHostPlugins();

} // namespace kolven::host
