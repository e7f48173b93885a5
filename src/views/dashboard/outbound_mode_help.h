#pragma once

#include "models/patch_clash_config.h"
#include "platform/reactive/provider_container.h"
#include "vantor_ui/runtime/color.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace vantor_ui {
class Glyph;
}

namespace kolven::views::dashboard {

// The guide's detents for a screen of the given height: the first fits the explanations (one
// more with TUN), clamped to 0.38..0.9, then 0.9 unless the first already is 0.9.
[[nodiscard]] std::vector<double> outboundModeHelpDetents(bool unified, double screenHeight);

// A small coloured pill with one word on it.
struct ModeBadgeData {
    QString text;
    vantor_ui::Color background;
    vantor_ui::Color foreground;
};

// One mode: its icon tile, title with badges, and a description that wraps.
class ModeExplanation final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    ModeExplanation(const vantor_ui::Glyph& glyph, QString title, QString description, bool current, bool recommended,
                    QWidget* parent = nullptr);
    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] bool isCurrent() const { return m_current; }
    // The badges as shown, in order ("Recommended", then "Current mode").
    [[nodiscard]] QStringList badgeTexts() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    class TitleRow;
    const vantor_ui::Glyph& m_glyph;
    QString m_title;
    bool m_current;
    bool m_recommended;
    TitleRow* m_row;
    QWidget* m_description;
    std::optional<vantor_ui::Color> m_descriptionColor;
};

// The guide's body: rule, global and, with unified proxy control, TUN, marking the current
// and the recommended mode. Follows the stored mode while it is open.
class OutboundModeHelp final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    OutboundModeHelp(reactive::ProviderContainer& container, bool unified, QWidget* parent = nullptr);
    [[nodiscard]] const std::vector<ModeExplanation*>& explanations() const { return m_explanations; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    void rebuild(models::Mode mode);

    reactive::ProviderContainer& m_container;
    bool m_unified;
    std::vector<ModeExplanation*> m_explanations;
};

// Opens the guide in a bottom sheet over the context's page; returns at once.
void showOutboundModeHelp(reactive::ProviderContainer& container, QWidget* context, bool unified);

} // namespace kolven::views::dashboard
