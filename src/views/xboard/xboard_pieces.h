#pragma once

#include "platform/reactive/provider_container.h"

#include "vantor_ui/theme/app_text_style.h"

#include <QWidget>

#include <cstdint>
#include <functional>

namespace vantor_ui {
class FilledButton;
class TextLabel;
}

class QScrollArea;
class QVBoxLayout;

namespace kolven::views::xboard {

// The widest a panel page's column grows.
inline constexpr int kXBoardColumnWidth = 560;

// The application's wall clock (the one the panel client dates its answers by).
[[nodiscard]] std::int64_t nowMs();
// A label of the type scale, muted in the secondary text colour when asked.
[[nodiscard]] vantor_ui::TextLabel* textLine(QWidget* parent, vantor_ui::AppTextStyle role, bool emphasized = false,
                                             int lines = 2, bool muted = false);
// A kit card around a column, added to into; returns the column. A card with an action is
// pressable; a selected one shows so.
QVBoxLayout* cardColumn(QWidget* parent, QVBoxLayout* into, const QString& name, bool selected = false,
                        std::function<void()> onPressed = {});
// The scrolling body of a page: one column, at most kXBoardColumnWidth wide, centred.
[[nodiscard]] QScrollArea* centredColumn(QVBoxLayout*& column);
// Makes child the whole of page.
void addToPage(QWidget* page, QWidget* child);
// A screen's main action: a filled button at the forms' height, named for the tests (disabled
// without an action).
[[nodiscard]] vantor_ui::FilledButton* xboardMainButton(const QString& label, std::function<void()> onPressed,
                                                        const char* name, QWidget* parent = nullptr);

// The panel screens' error banner: the message on the error container, with an optional action
// (a Retry) at its end.
struct XBoardErrorBanner {
    QWidget* box = nullptr;
    vantor_ui::TextLabel* label = nullptr;
    QWidget* actions = nullptr; // a row at the end the caller may fill
};
[[nodiscard]] XBoardErrorBanner makeErrorBanner(QWidget* parent);

// The language menu of the sign-in page: "Default" and the seven locales, the chosen one ticked;
// a choice becomes the application's language setting.
[[nodiscard]] QWidget* makeLanguageMenu(reactive::ProviderContainer& container, QWidget* parent);

} // namespace kolven::views::xboard
