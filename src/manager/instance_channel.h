#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QLocalServer;

namespace kolven::manager {

// The private runtime directory of this user: "KOLVEN" in $XDG_RUNTIME_DIR, else
// "kolven-<uid>" in the temporary directory. It is made with mode 0700 and refused when it is
// a symbolic link, belongs to someone else or is open to others. None when it cannot be had.
[[nodiscard]] std::optional<QString> privateRuntimeDir(QString* error = nullptr);

// The local socket of the instance that owns a data directory, inside the private runtime
// directory; named after the data directory so copies on other data directories never meet.
[[nodiscard]] std::optional<QString> instanceSocketPath(const QString& dataDir, QString* error = nullptr);

// The channel between the instance that owns the data directory and later launches: a later
// launch sends its deep links and an "activate", one per line, and exits. The owner listens
// from the moment it holds the lock. UI thread only.
class InstanceChannel final : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Listens at socketPath; a socket file left there by an ended owner is removed first (the
    // caller holds the lock, so no live owner can be behind it). False when listening failed.
    bool listen(const QString& socketPath);
    [[nodiscard]] bool isListening() const;

    // Sends the links and then "activate" to the owner; true when everything was written.
    // Blocking, at most about timeoutMs: a launch that forwards exits right after.
    static bool forward(const QString& socketPath, const QStringList& links, int timeoutMs = 2000);

    // The longest line the owner accepts; a longer one closes that connection.
    static constexpr int kMaxLineBytes = 64 * 1024;

signals:
    void linkReceived(const QString& link);
    void activateRequested();

private:
    void acceptConnections();

    std::unique_ptr<QLocalServer> m_server;
};

// The deep links among a launch's command-line arguments (the program name excluded): every
// argument that parses as an absolute URI with a scheme.
[[nodiscard]] QStringList deepLinksInArguments(const QStringList& arguments);

} // namespace kolven::manager
