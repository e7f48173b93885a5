#pragma once

#include "vantor_ui/surfaces/border_side.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/theme/kit_widget.h"

namespace vantor_ui {

class Glyph;

// A pill-shaped card with a label, an optional delete mark and a selected look, 36 high.
// With a delete mark the whole chip deletes when pressed and never looks selected.
class Chip final : public QWidget {
    Q_OBJECT
public:
    Chip(QString label, std::function<void()> onDeleted, std::function<void()> onPressed, bool selected,
         QWidget* parent = nullptr);
    [[nodiscard]] Card* card() const { return m_card; }
    [[nodiscard]] bool selectedLook() const { return m_selectedLook; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    Card* m_card;
    bool m_selectedLook;
    std::function<void()> m_recolour;
};

// The width of a label in the tonal chip's style (emphasised caption 1), measured with the
// measurer above the context.
[[nodiscard]] double chipLabelWidth(QWidget* context, const QString& label);

// Vertical offset that puts the band from the baseline up to the cap height (70 % of the scaled
// font size) in the middle of a box of that height.
[[nodiscard]] double capCenteredOffset(double boxHeight, double capHeight, double baseline);
[[nodiscard]] inline double capHeightOf(double fontSize, double textScale) { return fontSize * textScale * 0.7; }

// A small tinted label centred on its cap height; pressable with an ink when given an action.
class TonalChip final : public KitWidget {
    Q_OBJECT
public:
    TonalChip(QString label, Color color, Color foregroundColor, std::function<void()> onPressed = {},
              QWidget* parent = nullptr);
    // chipLabelWidth plus the 6-pixel padding on each side.
    [[nodiscard]] static double widthOf(QWidget* context, const QString& label);
    [[nodiscard]] PressSurface* pressSurface() const { return m_press; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QString m_label;
    Color m_color;
    Color m_foreground;
    PressSurface* m_press = nullptr;
    QWidget* m_text;
};

// A tiny metadata label on the raised surface colour.
class MetaChip final : public KitWidget {
    Q_OBJECT
public:
    explicit MetaChip(QString label, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_label;
};

// The check mark of a selected row: filled, 24, primary.
class SelectionCheck final : public KitWidget {
    Q_OBJECT
public:
    explicit SelectionCheck(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// The mark of one choice among several: a filled dot in its ring when chosen, the empty ring
// otherwise; 20, primary when chosen, outline colour when not.
class RadioMark final : public KitWidget {
    Q_OBJECT
public:
    explicit RadioMark(bool selected, QWidget* parent = nullptr);
    [[nodiscard]] bool selected() const { return m_selected; }
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_selected;
};

// The accent along the leading edge of a chosen option: a rounded primary strip, 4 wide.
class AccentBar final : public KitWidget {
    Q_OBJECT
public:
    explicit AccentBar(QWidget* parent = nullptr);
    static constexpr int kWidth = 4;
    QSize sizeHint() const override { return {kWidth, 16}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// A circular badge with a glyph marking a selected or marked item.
class SelectionBadge final : public KitWidget {
    Q_OBJECT
public:
    SelectionBadge(double size, const Glyph& glyph, bool subdued, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_size;
    const Glyph* m_glyph;
    bool m_subdued;
};

// A hairline (thickness 0: one device pixel) or thin rule centred in its own height.
class Divider final : public KitWidget {
    Q_OBJECT
public:
    explicit Divider(double height = 16, double thickness = 0, QWidget* parent = nullptr);
    [[nodiscard]] static Color colorOf(QWidget* context);
    [[nodiscard]] static BorderSide createBorderSide(QWidget* context);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_height;
    double m_thickness;
};

} // namespace vantor_ui
