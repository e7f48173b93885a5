#pragma once

#include "platform/runtime/error.h"

#include "core/system.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kolven::core {

// The outcome of making the core privileged for TUN: already privileged (nothing run), made
// privileged just now, failed, or declined by the user at the application's own confirmation.
enum class AuthorizeCode { none, success, error, cancelled };
// "AuthorizeCode." + member name.
[[nodiscard]] QString toString(AuthorizeCode code);

// The core file may not receive privileges: an account other than root could change it, or a
// folder above it, and so swap in another program that would then run with them.
class UnprotectedCoreError final : public runtime::Error {
public:
    UnprotectedCoreError(QString path, QString reason);
    [[nodiscard]] const QString& path() const { return m_path; }
    [[nodiscard]] const QString& reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// Asks the user before anything privileged runs; true to go on.
using ConfirmAuthorization = std::function<QCoro::Task<bool>()>;

// Makes the core executable able to open the TUN device. UI thread only.
class CoreAuthorizer {
public:
    virtual ~CoreAuthorizer() = default;
    virtual QCoro::Task<AuthorizeCode> authorizeCore(ConfirmAuthorization confirm) = 0;
};

// Linux: the core gets the file capabilities it needs for TUN through "pkexec setcap" (setcap
// directly when already root), both called by their full paths; it is never made set-uid root.
// Only a file that root alone can change is granted (checked before the question and again
// right before the grant; otherwise UnprotectedCoreError). The state is read from the file each
// time, so a grant holds for later sessions until the core file is replaced.
class LinuxCoreAuthorizer final : public CoreAuthorizer {
public:
    static inline const QString kCapabilities = QStringLiteral("cap_net_admin,cap_net_bind_service,cap_net_raw+ep");

    explicit LinuxCoreAuthorizer(QString corePath, System::ToolRunner runner = System::processRunner());

    QCoro::Task<AuthorizeCode> authorizeCore(ConfirmAuthorization confirm) override;

    // Whether the file holds the three capabilities in its permitted and effective sets.
    [[nodiscard]] static bool hasTunCapabilities(const QString& path);
    // The program and arguments that grant them; pkexec unless the process runs as root. Empty
    // when a tool is not installed at its system path.
    [[nodiscard]] static QStringList grantCommand(const QString& path, bool asRoot);
    // Why the file may not be granted: not a regular file, or it or one of the folders up to the
    // root is owned by another account than root or writable by group or others; none when safe.
    // The path is resolved first, so a link is judged by what it names.
    [[nodiscard]] static std::optional<QString> unprotectedReason(const QString& path);

private:
    QString m_corePath;
    System::ToolRunner m_runner;
};

// The macOS steps, kept as pure functions: the core is made set-uid root by an AppleScript with
// administrator privileges, after a check of the file's owner and mode and of the admin group.
namespace macos {
[[nodiscard]] QStringList statArguments(const QString& path);
[[nodiscard]] bool isPrivilegedStatOutput(const QString& output);
// "id -Gn" output: the user may become administrator.
[[nodiscard]] bool isAdminGroupsOutput(int exitCode, const QString& output);
[[nodiscard]] QString shellEscape(const QString& text);
[[nodiscard]] QString elevationShell(const QString& path);
// "-e" and the AppleScript that runs the elevation with administrator privileges.
[[nodiscard]] QStringList osascriptArguments(const QString& path);
} // namespace macos

} // namespace kolven::core
