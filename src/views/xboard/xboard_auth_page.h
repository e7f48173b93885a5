#pragma once

#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"
#include "vantor_ui/theme/kit_widget.h"
#include "xboard/auth_settings.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace vantor_ui {
class Checkbox;
class LabelButton;
class SecretTextFormField;
class TextButton;
class TextEditingController;
class TextFormField;
class TextLabel;
} // namespace vantor_ui

namespace kolven::xboard {
class XBoardController;
}

namespace kolven::views::xboard {

// The door to the panel account: the full-window sign-in page, and, opened from it as form
// sheets, the registration and password-reset forms. Checks input before anything is sent,
// drives the controller's sign-in operations, shows their failures, runs the 60-second resend
// countdown of the e-mail code, follows panels that take only some e-mail domains and fills in
// a remembered login. It follows every change of the controller. UI thread only.
class XBoardAuthPage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    enum class Mode { login, registration, reset };

    XBoardAuthPage(reactive::ProviderContainer& container, std::shared_ptr<kolven::xboard::XBoardController> controller,
                   Mode mode, QString email, QWidget* parent = nullptr);
    ~XBoardAuthPage() override;

    [[nodiscard]] Mode mode() const { return m_mode; }
    [[nodiscard]] const std::optional<QString>& errorText() const { return m_error; }
    [[nodiscard]] const std::optional<QString>& infoText() const { return m_info; }
    [[nodiscard]] bool blocked() const;
    [[nodiscard]] int countdown() const { return m_countdown; }
    [[nodiscard]] bool rememberChecked() const { return m_remember; }
    [[nodiscard]] vantor_ui::TextEditingController* emailController() const { return m_email; }
    [[nodiscard]] vantor_ui::TextEditingController* passwordController() const { return m_password; }
    [[nodiscard]] vantor_ui::TextEditingController* confirmController() const { return m_confirm; }
    [[nodiscard]] vantor_ui::TextEditingController* codeController() const { return m_code; }
    [[nodiscard]] vantor_ui::TextEditingController* inviteController() const { return m_invite; }
    [[nodiscard]] const std::optional<QString>& selectedSuffix() const { return m_suffix; }
    [[nodiscard]] const std::optional<kolven::xboard::XBoardAuthSettings>& settings() const { return m_settings; }

    // The address the forms send: the trimmed text, with the chosen domain when it has no "@".
    [[nodiscard]] QString addressInUse() const;
    // The first failing local check, none when everything may be sent.
    [[nodiscard]] std::optional<QString> localCheck() const;
    void submit();
    void sendCode();
    void toggleRemember();
    void chooseSuffix(const QString& domain);
    void setTermsAccepted(bool accepted);
    // Opens the registration or reset form over the sign-in page.
    void openForm(Mode mode);

    // A form's whole height, so the sheet it stands in shows all of it (its scroll area alone
    // reports none); the sign-in page fills its window and asks for nothing.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return m_mode != Mode::login; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void build();
    void refresh();
    void setError(std::optional<QString> text);
    void setInfo(std::optional<QString> text);
    void readSuffixFromText();
    void loadRemembered();
    void loadSettings();
    void tick();
    [[nodiscard]] QString failureText(const std::exception_ptr& error) const;

    reactive::ProviderContainer& m_container;
    std::shared_ptr<kolven::xboard::XBoardController> m_controller;
    Mode m_mode;

    vantor_ui::TextEditingController* m_email;
    vantor_ui::TextEditingController* m_password;
    vantor_ui::TextEditingController* m_confirm;
    vantor_ui::TextEditingController* m_code;
    vantor_ui::TextEditingController* m_invite;

    std::optional<kolven::xboard::XBoardAuthSettings> m_settings;
    std::optional<QString> m_suffix;
    int m_countdown = 0;
    runtime::Timer m_countdownTimer;
    bool m_settingsLoading = false;
    bool m_submitting = false;
    bool m_terms = false;
    bool m_rememberedLoading = false;
    bool m_forgetting = false;
    bool m_remember = false;
    bool m_rememberedFound = false;
    bool m_edited = false;
    bool m_settingsFailed = false;
    std::optional<QString> m_error;
    std::optional<QString> m_info;
    bool m_rewriting = false;

    // What the current state shows; rebuilt when the form's shape changes.
    QVBoxLayout* m_column = nullptr;
    QWidget* m_body = nullptr;
    // The form's column inside the body's scroll area.
    QWidget* m_formContent = nullptr;
    vantor_ui::TextLabel* m_errorLabel = nullptr;
    QWidget* m_errorBox = nullptr;
    vantor_ui::TextLabel* m_infoLabel = nullptr;
    vantor_ui::LabelButton* m_submit = nullptr;
    QWidget* m_submitBusy = nullptr;
    vantor_ui::LabelButton* m_register = nullptr;
    vantor_ui::LabelButton* m_forgot = nullptr;
    vantor_ui::LabelButton* m_sendCode = nullptr;
    vantor_ui::LabelButton* m_suffixButton = nullptr;
    vantor_ui::Checkbox* m_rememberBox = nullptr;
    vantor_ui::Checkbox* m_termsBox = nullptr;
    QWidget* m_initializing = nullptr;
    QWidget* m_unavailable = nullptr;
    QString m_shape;
    // Last, so that it goes first: the page's tasks end with it.
    runtime::LifetimeScope m_scope;
};

} // namespace kolven::views::xboard
