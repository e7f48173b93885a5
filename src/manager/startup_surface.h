#pragma once

#include "vantor_ui/color/color_scheme.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

namespace kolven::manager {

// The root of the start-up screens: one page over a colour scheme seeded from a colour, light
// or dark as the system is, with a localisation scope. It stands in for the kit's root element
// until the screens move onto it. UI thread only.
class StartupRoot final : public QWidget {
    Q_OBJECT
public:
    StartupRoot(std::uint32_t seed, QWidget* page, QWidget* parent = nullptr);

    [[nodiscard]] const vantor_ui::ColorScheme& scheme() const { return m_scheme; }
    [[nodiscard]] QWidget* page() const { return m_page; }
    // The scheme of the root above a widget (a light scheme of the default seed without one).
    [[nodiscard]] static const vantor_ui::ColorScheme& schemeOf(const QWidget* widget);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    vantor_ui::ColorScheme m_scheme;
    QWidget* m_page;
};

// The glyphs the start-up screens draw.
enum class StartupGlyph { none, warning, clear, copy };
void paintStartupGlyph(QPainter& painter, StartupGlyph glyph, const QRectF& box, const QColor& color);

// A rounded button: filled (emphasised) or tonal, with an optional leading glyph.
class StartupButton final : public QAbstractButton {
    Q_OBJECT
public:
    StartupButton(const QString& text, StartupGlyph glyph, bool filled, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    StartupGlyph m_glyph;
    bool m_filled;
    bool m_hover = false;
};

[[nodiscard]] inline QColor qcolor(const vantor_ui::Color& c)
{
    return c.toQColor();
}

// Fonts of the kit's type scale used here, by size in logical pixels and weight.
[[nodiscard]] QFont startupFont(double pixelSize, int weight = QFont::Normal);

} // namespace kolven::manager
