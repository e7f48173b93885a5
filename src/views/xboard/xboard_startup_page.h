#pragma once

#include "vantor_ui/theme/kit_widget.h"

#include <QString>

#include <functional>
#include <optional>

namespace vantor_ui {
class TextButton;
class TextLabel;
} // namespace vantor_ui

namespace kolven::views::xboard {

// The side of the brand's logo, in logical pixels.
inline constexpr double kBrandLogoSize = 88;

// The product's mark: the application logo at kBrandLogoSize and the name in the emphasised
// large title.
class XBoardBrand final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit XBoardBrand(QString name, QWidget* parent = nullptr);
};

// The panel's start-up screen: the brand over an activity indicator and a message ("Starting…"
// without one), or over the message and a Retry button when a retry action is given. UI thread
// only.
class XBoardStartupPage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit XBoardStartupPage(std::optional<QString> message = std::nullopt, std::function<void()> onRetry = {},
                               QWidget* parent = nullptr);
    [[nodiscard]] QString messageText() const;
    [[nodiscard]] bool offersRetry() const { return static_cast<bool>(m_onRetry); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    void retext();

    std::optional<QString> m_message;
    std::function<void()> m_onRetry;
    vantor_ui::TextLabel* m_label = nullptr;
    vantor_ui::TextButton* m_retry = nullptr;
};

// The minimal application shown before the start sequence has run: the start-up screen alone,
// themed from the seed 0xFF007AFF, in the system's mode and language.
[[nodiscard]] QWidget* buildXBoardStartupApp();

} // namespace kolven::views::xboard
