#pragma once

#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QMarginsF>
#include <QPointer>

#include <optional>

namespace vantor_ui {
class GlyphIcon;
class TextLabel;
} // namespace vantor_ui

namespace kolven::ui {

// The inline banner on top of a form: the one problem of the form in the error-container
// colours, or nothing. A message that comes or goes grows or shrinks the banner's space over
// 300 ms instead of jumping. The message is plain text and wraps in full. UI thread only.
class ErrorBanner final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static constexpr vantor_ui::Duration kDuration = std::chrono::milliseconds(300);

    // action: a text button beside the message (owned); margin: none takes the default (the list
    // header's top padding above, 16 below, none at the sides).
    explicit ErrorBanner(std::optional<QString> message = std::nullopt, QWidget* action = nullptr,
                         std::optional<QMarginsF> margin = std::nullopt, QWidget* parent = nullptr);

    // Animated unless instant; the same message changes nothing.
    void setMessage(std::optional<QString> message, bool animated = true);
    [[nodiscard]] const std::optional<QString>& message() const { return m_message; }
    [[nodiscard]] QWidget* action() const { return m_action; }
    [[nodiscard]] vantor_ui::TextLabel* label() const { return m_label; }
    [[nodiscard]] bool animating() const { return m_height.animating(); }
    // The margin in effect.
    [[nodiscard]] QMarginsF margin();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scopeChanged(const QByteArray& key) override;

private:
    // The height of the banner at rest for a width (0 without a message).
    [[nodiscard]] double restingHeight(double width) const;
    [[nodiscard]] double bodyHeight(double innerWidth) const;
    void place();

    std::optional<QString> m_message;
    std::optional<QMarginsF> m_margin;
    QPointer<QWidget> m_action;
    vantor_ui::GlyphIcon* m_glyph = nullptr;
    vantor_ui::TextLabel* m_label = nullptr;
    vantor_ui::SimpleAnimation m_height;
    double m_from = 0;
};

} // namespace kolven::ui
