#pragma once

#include "platform/runtime/lifetime_scope.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <vector>

namespace kolven::manager::integration {

// The connectivity kinds the platform's monitor reports.
enum class ConnectivityKind { none, wifi, ethernet, mobile, vpn, bluetooth, other };
[[nodiscard]] QString connectivityKindName(ConnectivityKind kind);

// The kind of one NetworkManager active connection by its "Type".
[[nodiscard]] ConnectivityKind connectivityKindOfNmType(const QString& type);
// The kinds of a set of active connection types, each once, in a fixed order; [none] for none.
[[nodiscard]] std::vector<ConnectivityKind> connectivityKindsOf(const QStringList& activeTypes);

// Follows the host's connectivity through NetworkManager on the system bus: reports the kinds
// of the active connections on every change (and only when they changed). Without
// NetworkManager it reports [none] once. UI thread only.
class ConnectivityMonitor final : public QObject {
    Q_OBJECT
public:
    explicit ConnectivityMonitor(QObject* parent = nullptr);
    ~ConnectivityMonitor() override;

    // The process monitor, started on first use.
    [[nodiscard]] static ConnectivityMonitor& instance();

    // Reads the current kinds.
    [[nodiscard]] QCoro::Task<std::vector<ConnectivityKind>> checkConnectivity();
    // Starts following the changes; the first read is reported too.
    void start();
    [[nodiscard]] const std::vector<ConnectivityKind>& last() const { return m_last; }

signals:
    void changed(const std::vector<kolven::manager::integration::ConnectivityKind>& kinds);

private slots:
    void networkChanged();

private:
    QCoro::Task<void> refresh();

    std::vector<ConnectivityKind> m_last;
    bool m_started = false;
    bool m_reported = false;
    bool m_refreshing = false;
    bool m_again = false;
    kolven::runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::manager::integration
