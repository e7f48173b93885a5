#pragma once

#include "vantor_ui/controls/input_decoration.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QPlainTextEdit;

namespace vantor_ui {

// The number of user-perceived characters (grapheme clusters) of a text.
[[nodiscard]] int graphemeCount(const QString& text);
// The first n grapheme clusters of a text.
[[nodiscard]] QString graphemePrefix(const QString& text, int n);

// A selection as base and extent in UTF-16 units; -1 for none.
struct TextSelection {
    int base = -1;
    int extent = -1;
    [[nodiscard]] static TextSelection collapsed(int offset) { return {offset, offset}; }
    [[nodiscard]] bool isValid() const { return base >= 0 && extent >= 0; }
    [[nodiscard]] bool isCollapsed() const { return base == extent; }
    [[nodiscard]] int start() const { return std::min(base, extent); }
    [[nodiscard]] int end() const { return std::max(base, extent); }
    bool operator==(const TextSelection&) const = default;
};

struct TextEditingValue {
    QString text;
    TextSelection selection;
    // Whether an input method is composing (its preedit is not part of the text yet).
    bool composing = false;
    bool operator==(const TextEditingValue&) const = default;
};

// A formatter sees the value before and after an edit and answers the value to keep.
using TextInputFormatter = std::function<TextEditingValue(const TextEditingValue& oldValue, const TextEditingValue& newValue)>;

// The length limit of the kit's fields: counts grapheme clusters and lets a composition run
// over the limit, cutting only once it ends. An edit at a full field with a collapsed caret
// keeps the old value; otherwise the new text is cut to the limit.
[[nodiscard]] TextInputFormatter lengthLimitingFormatter(int maxLength);
// Keeps the old value when an edit brings in anything but the decimal digits 0-9.
[[nodiscard]] TextInputFormatter digitsOnlyFormatter();
// The formatters followed by a length limit, unchanged without one.
[[nodiscard]] std::vector<TextInputFormatter> limitedFormatters(std::vector<TextInputFormatter> formatters,
                                                                std::optional<int> maxLength);

// The text, selection and composing state of a field, shared between the field and its owner.
// Setting the text by code puts the caret at its end. UI thread only.
class TextEditingController final : public QObject {
    Q_OBJECT
public:
    explicit TextEditingController(QString text = {}, QObject* parent = nullptr);
    // An empty controller owned by parent.
    explicit TextEditingController(QObject* parent) : TextEditingController(QString(), parent) {}

    [[nodiscard]] const QString& text() const { return m_value.text; }
    void setText(const QString& text);
    [[nodiscard]] TextSelection selection() const { return m_value.selection; }
    void setSelection(TextSelection selection);
    [[nodiscard]] const TextEditingValue& value() const { return m_value; }
    void setValue(TextEditingValue value);
    void clear() { setText(QString()); }
    void selectAll() { setSelection({0, static_cast<int>(m_value.text.size())}); }

signals:
    void changed();

private:
    TextEditingValue m_value;
};

enum class TextInputAction { none, done, go, search, send, next, newline };
enum class TextCapitalization { none, words, sentences, characters };
enum class KeyboardType { text, multiline, number, phone, email, url, visiblePassword };

// The kit's text input: a QLineEdit (one line) or QPlainTextEdit (more lines) inside the kit's
// decorator, which paints the look; the editor is the field's focus proxy, so input methods,
// preedit and candidate windows are Qt's own. The context menu holds the kit's items only.
// A secret field's text is never copied or cut out of it. UI thread only.
class TextField : public KitWidget {
    Q_OBJECT
public:
    struct Options {
        // Required; the caller owns it.
        TextEditingController* controller = nullptr;
        std::optional<InputDecoration> decoration;
        std::optional<KeyboardType> keyboardType;
        TextInputAction textInputAction = TextInputAction::none;
        TextCapitalization textCapitalization = TextCapitalization::none;
        std::optional<TextStyle> style;
        Qt::Alignment textAlign = Qt::AlignLeft;
        std::optional<Qt::Alignment> textAlignVertical;
        bool readOnly = false;
        std::optional<bool> showCursor;
        bool autofocus = false;
        bool obscureText = false;
        bool autocorrect = true;
        bool enableSuggestions = true;
        // None: unlimited.
        std::optional<int> maxLines = 1;
        std::optional<int> minLines;
        // With more than one line: fill the height given instead of fitting the lines; the
        // editor scrolls what does not fit.
        bool expands = false;
        std::optional<int> maxLength;
        std::function<void(const QString&)> onChanged;
        // Enter in a one-line field; with the next action the focus moves on first.
        std::function<void(const QString&)> onSubmitted;
        std::vector<TextInputFormatter> inputFormatters;
        std::optional<bool> enabled;
        std::optional<Qt::CursorShape> mouseCursor;
        // None switches autofill off.
        std::optional<QStringList> autofillHints = QStringList();
        bool enableInteractiveSelection = true;
        // False for secrets: no copy, cut or drag of the text, revealed or not.
        bool copyable = true;
    };

    explicit TextField(Options options, QWidget* parent = nullptr);
    ~TextField() override;

    [[nodiscard]] TextEditingController* controller() const { return m_options.controller; }
    [[nodiscard]] const Options& options() const { return m_options; }
    void setDecoration(std::optional<InputDecoration> decoration);
    void setObscureText(bool obscure);
    void setMaxLines(std::optional<int> maxLines);
    void setEnabledOption(std::optional<bool> enabled);
    void setReadOnly(bool readOnly);
    void setOnChanged(std::function<void(const QString&)> onChanged) { m_options.onChanged = std::move(onChanged); }

    // The editor (a QLineEdit or a QPlainTextEdit).
    [[nodiscard]] QWidget* editor() const;
    [[nodiscard]] QLineEdit* lineEdit() const { return m_line; }
    [[nodiscard]] QPlainTextEdit* plainTextEdit() const { return m_plain; }
    [[nodiscard]] InputDecorator* decorator() const { return m_decorator; }

    [[nodiscard]] bool isFieldEnabled() const;
    [[nodiscard]] int currentLength() const;
    [[nodiscard]] bool hasIntrinsicError() const;
    [[nodiscard]] bool hasError() const;
    [[nodiscard]] bool isComposing() const { return m_composing; }
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    // The decoration with enabled state, counter and intrinsic error applied.
    [[nodiscard]] InputDecoration effectiveDecoration() const;
    [[nodiscard]] Color cursorColor();
    [[nodiscard]] TextStyle textStyle();

    // The items of the context menu as it would open now, in order.
    [[nodiscard]] std::vector<QString> contextMenuItemIds() const;
    // Opens the kit's selection menu at a point of the field.
    void showSelectionMenu(const QPoint& at);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void focusChanged(bool focused);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void scopeChanged(const QByteArray& key) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildEditor();
    void wireEditor();
    void submitted();
    void fitPlainHeight();
    void alignMaskedLine();
    void applyEditorLook();
    void pullFromEditor();
    void pushToEditor();
    void applyFormatters(const TextEditingValue& before);
    void refreshDecorator();
    [[nodiscard]] TextEditingValue editorValue() const;

    Options m_options;
    // The controller is often its form's: a form torn down with the focus in this field may let
    // go of it first, and the focus leaving then must not read it.
    QPointer<TextEditingController> m_controllerAlive;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_plain = nullptr;
    InputDecorator* m_decorator = nullptr;
    TextEditingValue m_lastValue;
    bool m_syncing = false;
    bool m_composing = false;
    bool m_hovering = false;
};

enum class AutovalidateMode { disabled, always, onUserInteraction };

// The form around form fields: validates them together. Installed on a host widget and found by
// the fields below it. UI thread only.
class Form final : public QObject {
    Q_OBJECT
public:
    static Form* install(QWidget* host, AutovalidateMode mode = AutovalidateMode::disabled);
    [[nodiscard]] static Form* of(QWidget* context);
    [[nodiscard]] AutovalidateMode mode() const { return m_mode; }
    // Validates every field; true when none reports an error.
    bool validate();

private:
    friend class TextFormField;
    explicit Form(QWidget* host, AutovalidateMode mode);
    AutovalidateMode m_mode;
    std::vector<QPointer<class TextFormField>> m_fields;
};

// A text field inside a form: the validator's message shows as the decoration's error text.
// It owns a controller when none is given. UI thread only.
class TextFormField : public TextField {
    Q_OBJECT
public:
    struct FormOptions {
        TextEditingController* controller = nullptr;
        InputDecoration decoration;
        std::optional<KeyboardType> keyboardType;
        bool autocorrect = true;
        bool autofocus = false;
        bool enableSuggestions = true;
        std::optional<QString> initialValue;
        std::vector<TextInputFormatter> inputFormatters;
        std::optional<int> maxLines = 1;
        std::optional<int> minLines;
        bool obscureText = false;
        std::function<void(const QString&)> onChanged;
        std::function<void(const QString&)> onFieldSubmitted;
        Qt::Alignment textAlign = Qt::AlignLeft;
        TextInputAction textInputAction = TextInputAction::none;
        std::function<std::optional<QString>(const QString&)> validator;
        std::optional<QStringList> autofillHints;
        // Used when no form is above the field.
        AutovalidateMode autovalidateMode = AutovalidateMode::disabled;
        std::optional<int> maxLength;
        bool copyable = true;
    };

    explicit TextFormField(FormOptions options, QWidget* parent = nullptr);
    ~TextFormField() override;

    [[nodiscard]] const QString& formValue() const { return m_formValue; }
    [[nodiscard]] const std::optional<QString>& errorText() const { return m_error; }
    // Runs the validator and shows its message; true when valid.
    bool validate();
    void didChange(const QString& value);
    void setBaseDecoration(InputDecoration decoration);
    [[nodiscard]] const InputDecoration& baseDecoration() const { return m_baseDecoration; }

private:
    void showError();
    [[nodiscard]] AutovalidateMode effectiveMode();

    TextEditingController* m_ownController = nullptr;
    InputDecoration m_baseDecoration;
    std::function<std::optional<QString>(const QString&)> m_validator;
    std::function<void(const QString&)> m_onChanged;
    QString m_formValue;
    std::optional<QString> m_error;
    bool m_interacted = false;
    AutovalidateMode m_mode;
};

} // namespace vantor_ui
