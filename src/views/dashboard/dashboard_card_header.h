#pragma once

#include "vantor_ui/runtime/color.h"
#include "vantor_ui/theme/kit_widget.h"

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;

namespace vantor_ui {
class Glyph;
class GlyphMark;
class IconButton;
class TextLabel;
} // namespace vantor_ui

namespace kolven::views::dashboard {

// A card's header row: glyph, title and what follows it; the trailing part and the chevron at
// the end.
class DashboardCardHeader final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    DashboardCardHeader(const vantor_ui::Glyph& glyph, QString title, std::vector<QWidget*> titleTrailing = {},
                        std::vector<QWidget*> trailing = {}, bool chevron = false, QWidget* parent = nullptr);
    // Where the title starts: after the glyph and its gap.
    static constexpr double kTitleStart = 26;
    static constexpr double kHeight = 26;
    static constexpr double kMarkSize = 18;
    static constexpr int kGap = 8;
    [[nodiscard]] QString title() const;
    void setTitle(const QString& title);
    [[nodiscard]] bool hasChevron() const { return m_chevron; }
    // Shows or hides the chevron made at construction (a header made without one keeps none).
    void setChevronShown(bool shown);
    // Whether the whole title and a trailing part of trailingWidth fit on one header line of width.
    [[nodiscard]] static bool fitsBeside(QWidget* context, const QString& title, double trailingWidth, bool chevron,
                                         double width);
    // The row that holds the title's followers (chips that come and go).
    [[nodiscard]] QHBoxLayout* titleTrailingLayout() const { return m_titleTrailing; }
    [[nodiscard]] QHBoxLayout* trailingLayout() const { return m_trailing; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    vantor_ui::GlyphMark* m_glyph;
    vantor_ui::GlyphMark* m_chevronMark = nullptr;
    std::optional<vantor_ui::Color> m_markColor;
    vantor_ui::TextLabel* m_title;
    QHBoxLayout* m_titleTrailing;
    QHBoxLayout* m_trailing;
    bool m_chevron;
};

// A 32-pixel icon button in the on-surface-variant colour, for a header's or sheet's actions.
[[nodiscard]] vantor_ui::IconButton* makeDashboardIconButton(const vantor_ui::Glyph& glyph, const QString& tooltip,
                                                            std::function<void()> onPressed,
                                                            QWidget* parent = nullptr);

} // namespace kolven::views::dashboard
