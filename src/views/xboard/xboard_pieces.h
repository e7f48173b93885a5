#pragma once

#include "platform/reactive/provider_container.h"

#include <QWidget>

namespace vantor_ui {
class TextLabel;
}

namespace kolven::views::xboard {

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
