#pragma once

#include "vantor_ui/theme/kit_widget.h"

class QPainter;

namespace vantor_ui {

struct ColorScheme;

// What a status chip says about its state: nothing in particular, good, or needing a look.
enum class ChipTone { neutral, success, warning };

struct StatusChipStyle {
    double height = 24;
    double padding = 10;
    double dotSize = 6;
    // From the dot's start to the label's.
    double dotAdvance = 12;

    // The taller chip that stands beside large figures.
    [[nodiscard]] static StatusChipStyle large() { return {28, 12, 6, 12}; }
};

// A pill with a short state text (emphasised caption 1, tabular figures) in its tone's container
// colours, optionally after a dot. The painter draws the same chip without a widget, for cards
// that paint their content. UI thread only.
class StatusChip final : public KitWidget {
    Q_OBJECT
public:
    struct Colors {
        Color fill;
        Color foreground;
    };

    StatusChip(QString label, ChipTone tone, bool dot = false, StatusChipStyle style = {}, QWidget* parent = nullptr);
    void set(const QString& label, ChipTone tone);
    [[nodiscard]] const QString& label() const { return m_label; }
    [[nodiscard]] ChipTone tone() const { return m_tone; }
    void setDot(bool dot);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    [[nodiscard]] static Colors colorsOf(ChipTone tone, const ColorScheme& scheme);
    [[nodiscard]] static double widthOf(QWidget* context, const QString& label, bool dot, const StatusChipStyle& style = {});
    // Draws the chip into a box, vertically centred in it.
    static void paint(QPainter& p, QWidget* context, const QRectF& box, const QString& label, ChipTone tone, bool dot,
                      const StatusChipStyle& style = {});

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_label;
    ChipTone m_tone;
    bool m_dot;
    StatusChipStyle m_style;
};

} // namespace vantor_ui
