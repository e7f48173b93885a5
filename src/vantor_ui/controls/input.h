#pragma once

#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/runtime/glyph.h"

#include <QPointer>

#include <optional>
#include <vector>

namespace vantor_ui {


// A form field for passwords and keys: hidden behind bullets until the eye button at its end
// reveals it (one line while hidden, maxLines while shown); revealing keeps text and selection.
// The hidden text can never be copied or cut, and it is never logged. UI thread only.
class SecretTextFormField final : public TextFormField {
    Q_OBJECT
public:
    struct Args {
        TextEditingController* controller = nullptr;
        InputDecoration decoration;
        // Used while revealed; none grows without limit.
        std::optional<int> maxLines = 1;
        std::optional<int> maxLength;
        std::vector<TextInputFormatter> inputFormatters;
        TextInputAction textInputAction = TextInputAction::none;
        std::function<void(const QString&)> onFieldSubmitted;
        std::function<std::optional<QString>(const QString&)> validator;
        bool autofocus = false;
    };

    explicit SecretTextFormField(Args args, QWidget* parent = nullptr);
    [[nodiscard]] bool obscured() const { return m_obscured; }
    void setObscured(bool obscured);
    [[nodiscard]] IconButton* revealButton() const { return m_reveal; }

private:
    [[nodiscard]] InputDecoration decorationFor(const InputDecoration& base);
    void refreshReveal();
    bool m_obscured = true;
    std::optional<int> m_revealedLines;
    QPointer<IconButton> m_reveal;
};

// The capsule search input: a leading glyph, a hint, a clear button while it holds text and a
// 256-character limit. The controller and focus belong to the caller. UI thread only.
class SearchField final : public KitWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 256;
    struct Args {
        std::function<void(const QString&)> onChanged;
        TextEditingController* controller = nullptr;
        bool autofocus = false;
        // None: 44, the bar size of tonal buttons.
        std::optional<double> height;
        const Glyph* glyph = nullptr;
        std::optional<QString> hintText;
        std::function<void()> onSubmitted;
        // Shown before the clear button; the field takes ownership.
        QWidget* trailing = nullptr;
    };

    explicit SearchField(Args args, QWidget* parent = nullptr);
    ~SearchField() override;
    [[nodiscard]] TextField* field() const { return m_field; }
    [[nodiscard]] bool clearShown() const;
    void clear();
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    [[nodiscard]] InputDecoration decoration();
    void refresh();
    Args m_args;
    TextField* m_field = nullptr;
    QPointer<class SearchSuffix> m_suffix;
    bool m_lastEmpty = true;
    bool m_lastRing = false;
    std::vector<QMetaObject::Connection> m_listening;
    bool m_built = false;
};

} // namespace vantor_ui
