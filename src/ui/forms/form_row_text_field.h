#pragma once

#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/theme/kit_widget.h"

#include <functional>
#include <optional>
#include <vector>

namespace vantor_ui {
class IconButton;
} // namespace vantor_ui

namespace kolven::ui {

// The field of a form row's control slot: borderless and collapsed, its text and hint aligned to
// the end, shifted 3 pixels towards the end edge. It keeps no state: the value is the caller's
// controller, or the initial value when there is none. UI thread only.
class FormRowTextField final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static constexpr double kEndShift = 3;

    struct Args {
        vantor_ui::TextEditingController* controller = nullptr;
        // Ignored when a controller is given.
        std::optional<QString> initialValue;
        std::optional<QString> hint;
        std::optional<vantor_ui::KeyboardType> keyboardType;
        vantor_ui::TextInputAction textInputAction = vantor_ui::TextInputAction::none;
        std::vector<vantor_ui::TextInputFormatter> inputFormatters;
        // The four flags have no defaults of their own: every caller says what it wants.
        bool obscureText;
        bool autofocus;
        bool autocorrect;
        bool enableSuggestions;
        std::function<void(const QString&)> onChanged;
        std::function<void(const QString&)> onFieldSubmitted;
        // Secrets are never copied or cut out of the field.
        bool copyable = true;
    };

    explicit FormRowTextField(Args args, QWidget* parent = nullptr);

    [[nodiscard]] vantor_ui::TextFormField* field() const { return m_field; }
    [[nodiscard]] vantor_ui::TextEditingController* controller() const;
    [[nodiscard]] QString text() const;
    void setObscureText(bool obscure);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    vantor_ui::TextFormField* m_field = nullptr;
};

// A form row's secret field: the text hidden behind bullets until the eye button beside it shows
// it ("Show password"), and hidden again by the crossed-out eye ("Hide password"). It starts
// hidden; no autocorrection or suggestions. UI thread only.
class FormRowSecretTextField final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    struct Args {
        vantor_ui::TextEditingController* controller = nullptr;
        std::optional<QString> hint;
        vantor_ui::TextInputAction textInputAction = vantor_ui::TextInputAction::none;
        std::vector<vantor_ui::TextInputFormatter> inputFormatters;
        std::function<void(const QString&)> onChanged;
        std::function<void(const QString&)> onFieldSubmitted;
    };

    explicit FormRowSecretTextField(Args args, QWidget* parent = nullptr);

    [[nodiscard]] bool obscured() const { return m_obscured; }
    void toggleObscured();
    [[nodiscard]] FormRowTextField* field() const { return m_field; }
    [[nodiscard]] vantor_ui::IconButton* toggle() const { return m_toggle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    bool m_obscured = true;
    FormRowTextField* m_field = nullptr;
    vantor_ui::IconButton* m_toggle = nullptr;
};

} // namespace kolven::ui
