#include "core/core_authorization.h"

#include "core/core_errors.h"
#include "util/common_print.h"

#include <QFile>
#include <QRegularExpression>

#include <sys/capability.h>
#include <unistd.h>

namespace kolven::core {

QString toString(AuthorizeCode code)
{
    switch (code) {
    case AuthorizeCode::none:
        return QStringLiteral("AuthorizeCode.none");
    case AuthorizeCode::success:
        return QStringLiteral("AuthorizeCode.success");
    case AuthorizeCode::error:
        return QStringLiteral("AuthorizeCode.error");
    case AuthorizeCode::cancelled:
        return QStringLiteral("AuthorizeCode.cancelled");
    }
    return QStringLiteral("AuthorizeCode.error");
}

LinuxCoreAuthorizer::LinuxCoreAuthorizer(QString corePath, System::ToolRunner runner)
    : m_corePath(std::move(corePath)), m_runner(std::move(runner))
{
}

bool LinuxCoreAuthorizer::hasTunCapabilities(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    cap_t caps = cap_get_file(native.constData());
    if (!caps)
        return false; // no capabilities, no file, or a file system without them
    bool all = true;
    for (cap_value_t c : {CAP_NET_ADMIN, CAP_NET_BIND_SERVICE, CAP_NET_RAW}) {
        cap_flag_value_t permitted = CAP_CLEAR;
        cap_flag_value_t effective = CAP_CLEAR;
        cap_get_flag(caps, c, CAP_PERMITTED, &permitted);
        cap_get_flag(caps, c, CAP_EFFECTIVE, &effective);
        all = all && permitted == CAP_SET && effective == CAP_SET;
    }
    cap_free(caps);
    return all;
}

QStringList LinuxCoreAuthorizer::grantCommand(const QString& path, bool asRoot)
{
    QStringList command{QStringLiteral("setcap"), kCapabilities, path};
    if (!asRoot)
        command.prepend(QStringLiteral("pkexec"));
    return command;
}

QCoro::Task<AuthorizeCode> LinuxCoreAuthorizer::authorizeCore(ConfirmAuthorization confirm)
{
    const QString path = m_corePath;
    if (hasTunCapabilities(path))
        co_return AuthorizeCode::none;
    const bool confirmed = co_await confirm();
    if (!confirmed)
        co_return AuthorizeCode::cancelled;
    QStringList command = grantCommand(path, ::geteuid() == 0);
    const QString program = command.takeFirst();
    // A tool that cannot start (no polkit agent installed) reaches the caller as an error.
    System::ToolResult result = co_await m_runner(program, command);
    if (result.exitCode != 0) {
        util::logWarning(QStringLiteral("%1 %2 exited with %3: %4")
                             .arg(program, command.first())
                             .arg(result.exitCode)
                             .arg(result.standardError.trimmed()));
        co_return AuthorizeCode::error;
    }
    // Some file systems take no capabilities; setcap may still exit 0 on them.
    co_return hasTunCapabilities(path) ? AuthorizeCode::success : AuthorizeCode::error;
}

namespace macos {

QStringList statArguments(const QString& path)
{
    return {QStringLiteral("-f"), QStringLiteral("%Su:%Sg %Sp"), path};
}

bool isPrivilegedStatOutput(const QString& output)
{
    const QString trimmed = output.trimmed();
    if (!trimmed.startsWith(QStringLiteral("root:admin")))
        return false;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList pieces = trimmed.split(blanks, Qt::SkipEmptyParts);
    const QString mode = pieces.isEmpty() ? QString() : pieces.last();
    if (mode.size() < 10)
        return false;
    if (mode.at(3) != QLatin1Char('s'))
        return false;
    return mode.at(9) != QLatin1Char('x') && mode.at(9) != QLatin1Char('t');
}

bool isAdminGroupsOutput(int exitCode, const QString& output)
{
    if (exitCode != 0)
        return false;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return output.trimmed().split(blanks, Qt::SkipEmptyParts).contains(QStringLiteral("admin"));
}

QString shellEscape(const QString& text)
{
    QString inner = text;
    inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QString elevationShell(const QString& path)
{
    const QString q = shellEscape(path);
    return QStringLiteral("chown root:admin ") + q + QStringLiteral(" && chmod 4750 ") + q;
}

QStringList osascriptArguments(const QString& path)
{
    QString literal = elevationShell(path);
    literal.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    literal.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return {QStringLiteral("-e"),
            QStringLiteral("do shell script \"") + literal + QStringLiteral("\" with administrator privileges")};
}

} // namespace macos

} // namespace kolven::core
