#pragma once

#include "vantor_ui/lists/decoration_list_item.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace vantor_ui {
class TooltipText;
} // namespace vantor_ui

namespace kolven::ui {

// A row of a form section: the label on the left (at most two lines, cut with an ellipsis and
// offered whole as a tooltip) and the control on the right. With a control the label takes at
// most half of the row's width less 16, and the control the rest; without one the label takes
// the whole width. The invalid flag draws the row in the error look. UI thread only.
class FormRow final : public vantor_ui::DecorationListItem {
    Q_OBJECT
public:
    static constexpr double kGap = 16;

    struct Args {
        QString title;
        // Laid over the row's label style.
        std::optional<vantor_ui::TextStyle> titleStyle;
        // An EntryButton in front of the label (owned).
        QWidget* leading = nullptr;
        // The control on the right (owned): a text field, a switch, a value text, a row of controls.
        QWidget* trailing = nullptr;
        bool invalid = false;
        std::function<void()> onPressed;
    };

    explicit FormRow(Args args, QWidget* parent = nullptr);

    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] bool invalid() const { return m_invalid; }
    void setInvalid(bool invalid);
    [[nodiscard]] vantor_ui::TooltipText* label() const;
    [[nodiscard]] QWidget* trailing() const;

    // The label's width and the control's box in a content width (for tests and layout).
    struct Split {
        double label = 0;
        double trailing = 0;
    };
    [[nodiscard]] static Split splitWidth(double width, double labelWidth, bool hasTrailing,
                                          std::optional<double> trailingWidth);

private:
    class Content;
    void applyOptions();

    QString m_title;
    bool m_invalid = false;
    bool m_hasTrailing = false;
    std::function<void()> m_onPressed;
    Content* m_content = nullptr;
};

} // namespace kolven::ui
