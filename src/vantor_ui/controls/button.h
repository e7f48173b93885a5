#pragma once

#include "vantor_ui/controls/button_style.h"
#include "vantor_ui/runtime/glyph.h"
#include "vantor_ui/surfaces/press_surface.h"
#include "vantor_ui/surfaces/tooltip.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace vantor_ui {

class GlyphIcon;
class TextLabel;

// The stateful core of every kit button: resolves its look from its own style, the button
// theme's style for its kind and the kind's defaults, for the current interaction states, and
// hands it to the press surface. Any change of the states (hover, focus, press, disabled,
// selected) re-resolves the cascade. A missing onPressed means disabled. UI thread only.
class StyledButton : public PressSurface {
    Q_OBJECT
public:
    struct Config {
        std::optional<ButtonStyle> style;
        // The theme's style for this kind, read from the context.
        std::function<std::optional<ButtonStyle>(QWidget* context)> themeStyle;
        std::function<ButtonStyle(QWidget* context)> defaultStyle;
        std::function<void()> onPressed;
        bool selected = false;
        QString tooltip;
    };

    StyledButton(Config config, QWidget* child, QWidget* parent = nullptr);
    ~StyledButton() override;

    void setOnPressed(std::function<void()> onPressed);
    void setSelected(bool selected);
    void setStyle(std::optional<ButtonStyle> style);
    void setTooltip(const QString& tooltip);
    [[nodiscard]] bool isSelected() const { return m_config.selected; }
    [[nodiscard]] bool isEnabledButton() const { return static_cast<bool>(m_config.onPressed); }
    [[nodiscard]] const InteractionStates& states() const;
    // The cascade as resolved for the current states.
    [[nodiscard]] const ResolvedButtonStyle& resolved() const { return m_resolved; }
    [[nodiscard]] Tooltip* tooltipObject() const { return m_tooltip; }
    // Presses the button as a tap would (tests, shortcuts).
    void click();

protected:
    void contextChanged() override;
    // Called before every resolution so subclasses can refresh their defaults (text scale).
    virtual void aboutToResolve() {}
    [[nodiscard]] const Config& config() const { return m_config; }
    void refreshStyle();

private:
    void writeStates();

    Config m_config;
    WidgetStatesController* m_states;
    ResolvedButtonStyle m_resolved;
    QPointer<Tooltip> m_tooltip;
    QWidget* m_content;
    bool m_resolving = false;
};

enum class LabelButtonKind { filled, outlined, text };

// A button with a label and an optional leading glyph. UI thread only.
class LabelButton : public StyledButton {
    Q_OBJECT
public:
    struct Args {
        QString label;
        const Glyph* icon = nullptr;
        std::function<void()> onPressed;
        std::optional<ButtonStyle> style;
    };

    LabelButton(LabelButtonKind kind, Args args, QWidget* parent = nullptr);
    [[nodiscard]] LabelButtonKind kind() const { return m_kind; }
    void setLabel(const QString& label);
    [[nodiscard]] QString label() const;
    [[nodiscard]] TextLabel* labelWidget() const { return m_label; }
    [[nodiscard]] GlyphIcon* iconWidget() const { return m_icon; }
    // The gap between icon and label: lerp(8, 4, s - 1) for the label's text scale s in 1..2.
    [[nodiscard]] static double iconGap(double scale);
    // The kind's defaults for a context.
    [[nodiscard]] static ButtonStyle defaultsOf(LabelButtonKind kind, bool hasIcon, QWidget* context);

protected:
    void aboutToResolve() override;

private:
    LabelButtonKind m_kind;
    TextLabel* m_label = nullptr;
    GlyphIcon* m_icon = nullptr;
    QWidget* m_gap = nullptr;
};

class FilledButton final : public LabelButton {
    Q_OBJECT
public:
    explicit FilledButton(Args args, QWidget* parent = nullptr) : LabelButton(LabelButtonKind::filled, std::move(args), parent) {}
};

class OutlinedButton final : public LabelButton {
    Q_OBJECT
public:
    explicit OutlinedButton(Args args, QWidget* parent = nullptr) : LabelButton(LabelButtonKind::outlined, std::move(args), parent) {}
};

class TextButton final : public LabelButton {
    Q_OBJECT
public:
    explicit TextButton(Args args, QWidget* parent = nullptr) : LabelButton(LabelButtonKind::text, std::move(args), parent) {}
};

// Padding of filled and outlined buttons at the label's text-scale t: scales 1, 2, 3 give
// (start 16, end 24), (8, 12), (4, 6) with an icon and 24, 12, 6 on both sides without.
[[nodiscard]] double scaledPadding(double p1, double p2, double p3, double t);
[[nodiscard]] QMarginsF filledPaddingOf(bool hasIcon, double t);
[[nodiscard]] QMarginsF textButtonPaddingOf(bool hasIcon, double t);

// The kit's icon button: a glyph (or any icon widget) on a 40 × 40 pill. UI thread only.
class IconButton final : public StyledButton {
    Q_OBJECT
public:
    struct Args {
        const Glyph* glyph = nullptr;
        // Shown instead of the glyph while selected.
        const Glyph* selectedGlyph = nullptr;
        // Replaces the glyph; the button takes ownership.
        QWidget* icon = nullptr;
        std::function<void()> onPressed;
        std::optional<bool> isSelected;
        QString tooltip;
        std::optional<double> iconSize;
        std::optional<QMarginsF> padding;
        std::optional<ButtonStyle> style;
        // Primary fill, onPrimary glyph.
        bool filled = false;
    };

    explicit IconButton(Args args, QWidget* parent = nullptr);
    void setGlyph(const Glyph* glyph);
    void setSelectedGlyph(const Glyph* glyph);
    void setIsSelected(bool selected);
    [[nodiscard]] GlyphIcon* glyphIcon() const { return m_glyphIcon; }
    [[nodiscard]] static ButtonStyle defaultsOf(bool filled, QWidget* context);

protected:
    void aboutToResolve() override;

private:
    void showGlyph();
    Args m_args;
    GlyphIcon* m_glyphIcon = nullptr;
};

// One action of a bar, a row or a menu. Equal when every field is: the glyph by identity, the
// callbacks by presence (functions have no equality).
struct IconButtonData {
    const Glyph* glyph = nullptr;
    std::function<void()> onPressed;
    QString tooltip;
    bool isLoading = false;
    std::optional<bool> isSelected;
    bool operator==(const IconButtonData& o) const
    {
        return glyph == o.glyph && !onPressed == !o.onPressed && tooltip == o.tooltip && isLoading == o.isLoading &&
               isSelected == o.isSelected;
    }
    [[nodiscard]] QString toString() const;
};

} // namespace vantor_ui
