#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace vantor_ui {

// Applies a theme to its host again whenever what it is made from may have changed: once the host
// is placed (parent change, polish, show) and when a scope above it changes, except the theme's
// own scope, which applying installs. One per host and name, owned by the host; installing again
// replaces the apply. UI thread only.
class ScopeRefresher final : public QObject {
public:
    using Apply = std::function<void(QWidget* host)>;
    static void install(QWidget* host, const QString& name, QByteArray ownKey, Apply apply);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    ScopeRefresher(QWidget* host, const QString& name);

    QByteArray m_ownKey;
    Apply m_apply;
    bool m_applying = false;
};

} // namespace vantor_ui
