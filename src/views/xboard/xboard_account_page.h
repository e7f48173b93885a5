#pragma once

#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace vantor_ui {
class DecorationListItem;
class FilledButton;
class LabelButton;
class TextEditingController;
class TextLabel;
} // namespace vantor_ui

namespace kolven::ui {
class FormPage;
class Scaffold;
} // namespace kolven::ui

namespace kolven::xboard {
class XBoardController;
struct XBoardSession;
} // namespace kolven::xboard

namespace kolven::views::xboard {

class XBoardFollower;
class XBoardRefreshNotice;

// Opens a page of the account in a snap sheet of its own on the navigator that holds sheets: one
// stop at 0.9 of the screen, sized to its content; pages the sheet's page pushes stay inside it.
vantor_ui::RouteFuture showXBoardAccountSheet(QWidget* context, std::function<QWidget*()> page);

// Sign-out: a pill for a page's bar (compact) or a full-width row. It asks first, and signs out only
// while nothing else runs on the controller and the account asked about is still the one signed in.
// A session that could not be forgotten is said in a banner.
class XBoardLogoutItem final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    XBoardLogoutItem(std::shared_ptr<kolven::xboard::XBoardController> controller, bool compact,
                     std::function<void()> beforeLogout = {}, QWidget* parent = nullptr);
    ~XBoardLogoutItem() override;

    [[nodiscard]] bool compact() const { return m_compact; }
    [[nodiscard]] bool enabledNow() const;
    // The full form's row (none for the pill).
    [[nodiscard]] vantor_ui::DecorationListItem* listItem() const { return m_row; }
    void logout();

private:
    void refresh();

    std::shared_ptr<kolven::xboard::XBoardController> m_controller;
    bool m_compact;
    std::function<void()> m_beforeLogout;
    bool m_busy = false;
    vantor_ui::LabelButton* m_pill = nullptr;
    vantor_ui::DecorationListItem* m_row = nullptr;
    vantor_ui::TextLabel* m_rowText = nullptr;
    runtime::LifetimeScope m_scope;
};

// "Change password": the current password, the new one and its repetition, then Save changes. It
// checks before it sends (a current password, at least 8 characters, the same twice), sends one
// change at a time, cannot be closed while the change runs, and closes with true once the panel
// has taken it. The account changing under it closes it without a result.
class XBoardChangePasswordForm final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    XBoardChangePasswordForm(std::shared_ptr<kolven::xboard::XBoardController> controller,
                             std::shared_ptr<const kolven::xboard::XBoardSession> session, QWidget* parent = nullptr);

    [[nodiscard]] vantor_ui::TextEditingController* currentPassword() const { return m_current; }
    [[nodiscard]] vantor_ui::TextEditingController* newPassword() const { return m_next; }
    [[nodiscard]] vantor_ui::TextEditingController* confirmPassword() const { return m_confirm; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] bool busy() const { return m_busy; }
    void submit();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void setError(std::optional<QString> error);
    void setBusy(bool busy);
    void closeForm(std::optional<bool> result);

    std::shared_ptr<kolven::xboard::XBoardController> m_controller;
    std::shared_ptr<const kolven::xboard::XBoardSession> m_session;
    vantor_ui::TextEditingController* m_current;
    vantor_ui::TextEditingController* m_next;
    vantor_ui::TextEditingController* m_confirm;
    ui::FormPage* m_page = nullptr;
    vantor_ui::FilledButton* m_save = nullptr;
    std::optional<QString> m_error;
    bool m_busy = false;
    runtime::LifetimeScope m_scope;
};

// "My account": the account, plan, traffic, expiry, time left and next reset; renewal (and the
// traffic-reset package once most of the traffic is used); the password change and sign-out. Its
// bar updates the node information.
class XBoardAccountDetailsPage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    XBoardAccountDetailsPage(reactive::ProviderContainer& container,
                             std::shared_ptr<kolven::xboard::XBoardController> controller, QWidget* parent = nullptr);
    ~XBoardAccountDetailsPage() override;

    // The values of the six rows in order: account, plan, traffic, expiry, time left, next reset.
    [[nodiscard]] QStringList values() const;
    [[nodiscard]] bool offersReset() const;
    void changePassword();

private:
    void rebuild();
    void refresh();
    void closeSheet();

    reactive::ProviderContainer& m_container;
    std::shared_ptr<kolven::xboard::XBoardController> m_controller;
    QVBoxLayout* m_layout;
    ui::Scaffold* m_scaffold = nullptr;
    XBoardRefreshNotice* m_notice = nullptr;
    std::vector<QWidget*> m_rows;
    QWidget* m_renewRow = nullptr;
    QWidget* m_resetRow = nullptr;
    runtime::LifetimeScope m_scope;
};

// The fourth destination, "General settings": the account's details, orders, invitations and
// support; the language, theme and system settings with the panel's community and web links; and
// sign-out in the bar. The pages open in sheets of their own.
class XBoardAccountPage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit XBoardAccountPage(reactive::ProviderContainer& container, QWidget* parent = nullptr);

    void openDetails();
    void openOrders();
    void openInvite();
    [[nodiscard]] ui::Scaffold* scaffold() const { return m_scaffold; }

private:
    enum class Shown { loading, failed, signedOut, account };
    void rebuild();
    void refresh();

    reactive::ProviderContainer& m_container;
    Shown m_shown = Shown::loading;
    QVBoxLayout* m_layout;
    XBoardFollower* m_follower;
    std::shared_ptr<kolven::xboard::XBoardController> m_built;
    QWidget* m_body = nullptr;
    ui::Scaffold* m_scaffold = nullptr;
    XBoardRefreshNotice* m_notice = nullptr;
};

} // namespace kolven::views::xboard
