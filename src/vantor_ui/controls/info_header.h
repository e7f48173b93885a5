#pragma once

#include "vantor_ui/theme/kit_widget.h"

#include <QMarginsF>

#include <vector>

namespace vantor_ui {

class GlyphIcon;
class TooltipText;
class Glyph;

// Where an info card's heading places its parts: insets (the vertical ones give up the action
// gap a when there are actions), the line height h and the height of the action strip.
struct InfoHeaderMetrics {
    QMarginsF insets;
    double lineHeight = 0.0;
    double actionsHeight = 0.0; // h + 2a with actions, else 0
    [[nodiscard]] double height() const
    {
        return insets.top() + std::max(lineHeight, actionsHeight) + insets.bottom();
    }
};
[[nodiscard]] InfoHeaderMetrics infoHeaderMetricsOf(const QMarginsF& baseInsets, double actionGap, double lineHeight,
                                                    bool hasGlyph, bool hasActions);

// The heading of an info card: an optional glyph, the title on one line (its full text in a
// tooltip while cut) and trailing tonal actions, 4 apart. UI thread only.
class InfoHeader final : public KitWidget {
    Q_OBJECT
public:
    struct Info {
        QString title;
        const Glyph* glyph = nullptr;
    };
    // Takes ownership of the actions.
    InfoHeader(Info info, std::vector<QWidget*> actions = {}, QWidget* parent = nullptr);

    [[nodiscard]] InfoHeaderMetrics metrics();
    [[nodiscard]] TooltipText* title() const { return m_title; }
    [[nodiscard]] const std::vector<QWidget*>& actions() const { return m_actions; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void scopeChanged(const QByteArray& key) override;

private:
    void restyle();
    Info m_info;
    GlyphIcon* m_glyph = nullptr;
    TooltipText* m_title;
    std::vector<QWidget*> m_actions;
};

} // namespace vantor_ui
