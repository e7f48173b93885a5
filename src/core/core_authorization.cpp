/*
 * Grants the Linux core executable its TUN capabilities and supplies the command texts and output
 * checks for the macOS way. On Linux, authorizeCore() drives the rest: it reads the file's
 * capabilities, has the path judged, asks the user, builds the command, hands it to the tool
 * runner and reads the capabilities back, since that last reading decides success. Refusals by the
 * user and failed tools come back as codes, while an unprotected file is thrown. The macOS
 * functions run nothing themselves; they only build arguments and interpret output passed to them.
 */
#include "core/core_authorization.h"

#include "core/core_errors.h"
#include "models/enum_names.h"
#include "platform/runtime/common_print.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <sys/capability.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolven::core {

QString toString(AuthorizeCode code)
{
    static constexpr models::EnumNames<AuthorizeCode, 4> names {{"none", "success", "error", "cancelled"}};
    return models::enumText("AuthorizeCode", names, code);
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
        // Both flags start as clear, so a query that fails counts as a missing capability. One
        // capability absent from either set makes the whole answer false.
        cap_flag_value_t permitted = CAP_CLEAR;
        cap_flag_value_t effective = CAP_CLEAR;
        cap_get_flag(caps, c, CAP_PERMITTED, &permitted);
        cap_get_flag(caps, c, CAP_EFFECTIVE, &effective);
        all = all && permitted == CAP_SET && effective == CAP_SET;
    }
    cap_free(caps);
    return all;
}

namespace {

// Tools are called by their system paths: a folder early in PATH must not stand in for them.
QString systemTool(std::initializer_list<const char*> candidates)
{
    // The first executable candidate wins; an empty result means that none was found, which
    // grantCommand() turns into an empty command.
    for (const char* candidate : candidates) {
        const QString path = QString::fromLatin1(candidate);
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return {};
}

// Gives the reason for a refusal, or nothing when the entry passes. lstat does not follow links,
// so a link itself fails the type test; callers pass resolved paths.
std::optional<QString> ownedByRootAlone(const QString& path, bool folder)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + path;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return (folder ? QStringLiteral("not a folder: ") : QStringLiteral("not a regular file: ")) + path;
    if (st.st_uid != 0)
        return QStringLiteral("not owned by root: ") + path;
    // Mode 0755 passes, while 0775 is refused for its group write bit.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("writable by other accounts: ") + path;
    return std::nullopt;
}

} // namespace

UnprotectedCoreError::UnprotectedCoreError(QString path, QString reason)
    : runtime::Error(QStringLiteral("unprotected_core"), QStringLiteral("The core cannot be granted TUN rights (%1)").arg(reason))
    , m_path(std::move(path))
    , m_reason(std::move(reason))
{
}

QStringList LinuxCoreAuthorizer::grantCommand(const QString& path, bool asRoot)
{
    const QString setcap = systemTool({"/usr/sbin/setcap", "/sbin/setcap"});
    const QString pkexec = systemTool({"/usr/bin/pkexec", "/bin/pkexec"});
    if (setcap.isEmpty() || (!asRoot && pkexec.isEmpty()))
        return {};
    QStringList command{setcap, kCapabilities, path};
    // The program stands first in either form: "pkexec setcap capabilities path", or the same
    // without pkexec for root. authorizeCore() relies on this when it splits the program off.
    if (!asRoot)
        command.prepend(pkexec);
    return command;
}

std::optional<QString> LinuxCoreAuthorizer::unprotectedReason(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty())
        return QStringLiteral("missing: ") + path;
    if (auto why = ownedByRootAlone(resolved, false))
        return why;
    // Each parent counts because whoever can write to a folder can replace what lies in it. For
    // /opt/app/core this checks /opt/app, /opt and then /, which is checked itself before it ends
    // the loop.
    for (QString folder = QFileInfo(resolved).absolutePath();; folder = QFileInfo(folder).absolutePath()) {
        if (auto why = ownedByRootAlone(folder, true))
            return why;
        if (folder == QStringLiteral("/"))
            return std::nullopt;
    }
}

QCoro::Task<AuthorizeCode> LinuxCoreAuthorizer::authorizeCore(ConfirmAuthorization confirm)
{
    const QString path = m_corePath;
    if (hasTunCapabilities(path))
        co_return AuthorizeCode::none;
    // Resolved once and kept, so the later check and the grant use the same file even if a link at
    // the original path is changed while the question is open.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (auto why = unprotectedReason(path))
        throw UnprotectedCoreError(path, *why);
    const bool confirmed = co_await confirm();
    if (!confirmed)
        co_return AuthorizeCode::cancelled;
    // Again after the question, which may have been open a long while.
    if (auto why = unprotectedReason(resolved))
        throw UnprotectedCoreError(path, *why);
    QStringList command = grantCommand(resolved, ::geteuid() == 0);
    if (command.isEmpty()) {
        runtime::logWarning(QStringLiteral("setcap or pkexec is not installed at its system path"));
        co_return AuthorizeCode::error;
    }
    // From here on the command holds the arguments alone, as the runner takes the program
    // separately.
    const QString program = command.takeFirst();
    // A tool that cannot start (no polkit agent installed) reaches the caller as an error.
    System::ToolResult result = co_await m_runner(program, command);
    // A dismissed pkexec dialog also exits non-zero, so it is reported as an error and not as
    // cancelled.
    if (result.exitCode != 0) {
        runtime::logWarning(QStringLiteral("%1 %2 exited with %3: %4")
                             .arg(program, command.first())
                             .arg(result.exitCode)
                             .arg(result.standardError.trimmed()));
        co_return AuthorizeCode::error;
    }
    // Some file systems take no capabilities; setcap may still exit 0 on them.
    co_return hasTunCapabilities(resolved) ? AuthorizeCode::success : AuthorizeCode::error;
}

namespace macos {

QStringList statArguments(const QString& path)
{
    // The format yields owner, group and symbolic mode, such as "root:admin -rwsr-x---", which
    // isPrivilegedStatOutput() reads.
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
    // Position 3 is the owner's execute place: "s" means set-uid and executable, while "S" lacks
    // the execute bit and is refused.
    if (mode.at(3) != QLatin1Char('s'))
        return false;
    // Position 9 is the execute place of other accounts, which must be closed: "-rwsr-x---" passes
    // and "-rwsr-xr-x" does not.
    return mode.at(9) != QLatin1Char('x') && mode.at(9) != QLatin1Char('t');
}

bool isAdminGroupsOutput(int exitCode, const QString& output)
{
    if (exitCode != 0)
        return false;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Compares whole group names, so "_lpadmin" does not count as "admin".
    return output.trimmed().split(blanks, Qt::SkipEmptyParts).contains(QStringLiteral("admin"));
}

QString shellEscape(const QString& text)
{
    QString inner = text;
    // A quote cannot be escaped inside single quotes, so the text is closed, an escaped quote
    // added and the text reopened: it's becomes 'it'\''s'.
    inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QString elevationShell(const QString& path)
{
    const QString q = shellEscape(path);
    // The owner is changed first because chown can clear the set-uid bit, and a failed chown stops
    // the chmod.
    return QStringLiteral("chown root:admin ") + q + QStringLiteral(" && chmod 4750 ") + q;
}

QStringList osascriptArguments(const QString& path)
{
    QString literal = elevationShell(path);
    // Backslashes are doubled before quotes are escaped. In the other order the backslash added
    // for a quote would itself be doubled, and the quote would end the AppleScript string early.
    literal.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    literal.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return {QStringLiteral("-e"),
            QStringLiteral("do shell script \"") + literal + QStringLiteral("\" with administrator privileges")};
}

} // namespace macos

} // namespace kolven::core
