#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>

namespace kolven::core {

// System operations the core set-up needs. The privileged-core parts of the desktop integration
// may join this class; UI thread only.
class System final {
public:
    struct ToolResult {
        int exitCode = 0;
        QString standardError;
        QString standardOutput;
    };
    // Runs a tool without a shell or terminal and with our environment.
    using ToolRunner = std::function<QCoro::Task<ToolResult>(const QString& program, const QStringList& arguments)>;

    // Arguments of "chmod" that give the user inherited full access to the directory (macOS ACL).
    [[nodiscard]] static QStringList aclArguments(const QString& directory, const QString& user);

    // Lets the user reach files a privileged core writes into the data directory. Only macOS runs
    // the core set-uid root; elsewhere the core runs as the user (file capabilities at most), so
    // its files are the user's already and nothing is run. Never fails.
    static QCoro::Task<void> grantHomeDirAccess(const QString& directory);
    // The grant itself with a given runner; failures are logged at warning. Never fails.
    static QCoro::Task<void> grantHomeDirAccessWith(const QString& directory, ToolRunner runner);

    // Whether this platform needs the grant at all.
    [[nodiscard]] static bool homeDirGrantNeeded();
    [[nodiscard]] static ToolRunner processRunner();
};

} // namespace kolven::core
