#pragma once

#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/theme/kit_widget.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vantor_ui {

class AlertDialog;

// A dialog with one field that completes its route with the entered text when the value
// validates and is submitted (the Submit action or the field's submit key), with the reset
// value for Reset, and with nothing for Cancel or dismissal. Reset replaces Cancel while a reset
// value is given and the text differs from it. The content of a floating dialog route; the
// dialog owns its text controller. UI thread only.
class InputDialog final : public KitWidget {
    Q_OBJECT
public:
    struct Args {
        QString title;
        QString value;
        // Shown after the text while the field is not empty.
        std::optional<QString> suffixText;
        // The hint when there is no hintText.
        std::optional<QString> labelText;
        std::optional<QString> resetValue;
        std::optional<QString> hintText;
        std::function<std::optional<QString>(const QString&)> validator;
        AutovalidateMode autovalidateMode = AutovalidateMode::onUserInteraction;
        // A masked field with the reveal button.
        bool obscureText = false;
        std::optional<int> maxLength;
        std::vector<TextInputFormatter> inputFormatters;
        // None: the URL keyboard.
        std::optional<KeyboardType> keyboardType;
        // The initial text starts selected and the field takes focus.
        bool selectAll = false;
    };

    explicit InputDialog(Args args, QWidget* parent = nullptr);
    ~InputDialog() override;

    // Opens the dialog on the navigator around context; the entered text, the reset value or none.
    static QCoro::Task<std::optional<QString>> show(Args args, QWidget* context);

    [[nodiscard]] const Args& args() const { return m_args; }
    [[nodiscard]] TextEditingController* controller() const { return m_controller; }
    [[nodiscard]] TextFormField* field() const { return m_field; }
    [[nodiscard]] AlertDialog* dialog() const { return m_dialog; }
    // Cancel, or Reset while the text differs from the reset value.
    [[nodiscard]] QWidget* secondAction() const { return m_second; }
    [[nodiscard]] QWidget* submitAction() const { return m_submit; }
    [[nodiscard]] bool offersReset() const;

    // What the actions do; a popped route takes the value.
    void submit();
    void resetOrCancel();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;
    void scopeChanged(const QByteArray& key) override;

private:
    void pop(std::optional<QString> value);
    void refreshSecondAction();
    void applyFillTheme();

    Args m_args;
    TextEditingController* m_controller;
    QWidget* m_form = nullptr;
    TextFormField* m_field = nullptr;
    QWidget* m_second = nullptr;
    QWidget* m_submit = nullptr;
    AlertDialog* m_dialog = nullptr;
};

} // namespace vantor_ui
