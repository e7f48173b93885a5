#pragma once

#include "vantor_ui/runtime/scope.h"
#include "vantor_ui/theme/kit_widget.h"

namespace vantor_ui {

// Keeps the key-driven focus record listening while it lives and publishes whether a
// remote-control mode is on (never, in this application).
class RemoteFocusAdapter final : public LayerWidget {
    Q_OBJECT
public:
    explicit RemoteFocusAdapter(bool remote = false, QWidget* parent = nullptr);
    ~RemoteFocusAdapter() override;

    void setRemote(bool remote);
    [[nodiscard]] bool remote() const;

    struct Tag {};
    using ScopeType = Scope<bool, Tag>;
    // False without an adapter above.
    [[nodiscard]] static bool isEnabledOf(QWidget* context);

private:
    ScopeType* m_scope;
};

} // namespace vantor_ui
