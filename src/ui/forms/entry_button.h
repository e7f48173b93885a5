#pragma once

#include "vantor_ui/theme/wrapper_widget.h"

#include <functional>

namespace vantor_ui {
class IconButton;
} // namespace vantor_ui

namespace kolven::ui {

// The add or remove control in front of a form row's label: a plus or a minus in a circle,
// "Add" or "Remove" as its tooltip, with the kit's elastic press. UI thread only.
class EntryButton final : public vantor_ui::WrapperWidget {
    Q_OBJECT
public:
    EntryButton(std::function<void()> onPressed, bool isAdd, QWidget* parent = nullptr);

    [[nodiscard]] bool isAdd() const { return m_isAdd; }
    [[nodiscard]] vantor_ui::IconButton* button() const { return m_button; }
    [[nodiscard]] QString tooltip() const;

private:
    bool m_isAdd;
    vantor_ui::IconButton* m_button = nullptr;
};

} // namespace kolven::ui
