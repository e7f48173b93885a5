#pragma once

#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/elastic_press.h"
#include "vantor_ui/runtime/glyph.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>

#include <optional>
#include <vector>

namespace vantor_ui {

// Extents of tonal buttons and the bars built from them.
enum class TonalButtonSize { bar, docked, section, compact };
[[nodiscard]] double extentOf(TonalButtonSize size);
[[nodiscard]] double iconSizeOf(TonalButtonSize size);

// Makes every icon and filled button below a host a square or pill of one size on a tonal
// background, pressed without the buttons' tint. Glass is asked for by the app bar; inside a
// container (contained) the container draws the background.
class TonalButtonTheme final {
public:
    static void install(QWidget* host, TonalButtonSize size, bool contained = false, bool glass = false);
    // Whether the buttons below use the glass look.
    [[nodiscard]] static bool glassOf(QWidget* context);
    // The icon and filled styles the theme installs, for a context.
    [[nodiscard]] static ButtonThemeData stylesFor(QWidget* context, TonalButtonSize size, bool contained, bool glass);
};

// A soft pill that slides between the buttons of a group under the mouse.
class HoverMark final {
public:
    explicit HoverMark(std::function<void()> repaint);
    // The mouse entered a slot (a rectangle in the group's coordinates).
    void enter(QWidget* slot, QRectF rect);
    void leave(QWidget* slot);
    [[nodiscard]] bool hidden() const { return m_fade.value() < 0.01; }
    [[nodiscard]] double fade() const { return m_fade.value(); }
    [[nodiscard]] double slide() const { return m_slide.value(); }
    [[nodiscard]] QWidget* currentSlot() const { return m_slot; }
    // The rectangle to paint now (remembered as the last painted one); none when hidden.
    std::optional<QRectF> rect();

private:
    SpringValue m_slide;
    SpringValue m_fade;
    QPointer<QWidget> m_slot;
    std::optional<QRectF> m_target;
    std::optional<QRectF> m_start;
    std::optional<QRectF> m_lastPainted;
};

// Several tonal buttons on one shared pill with the hover mark. Takes ownership of the buttons.
class TonalButtonGroup final : public KitWidget {
    Q_OBJECT
public:
    TonalButtonGroup(TonalButtonSize size, std::vector<QWidget*> children, QWidget* parent = nullptr);
    ~TonalButtonGroup() override;
    [[nodiscard]] HoverMark* hoverMark() const { return m_mark.get(); }
    [[nodiscard]] const std::vector<QWidget*>& buttons() const { return m_children; }
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    TonalButtonSize m_size;
    std::vector<QWidget*> m_children;
    std::unique_ptr<HoverMark> m_mark;
};

// A single labelled tonal pill inside the elastic press (which swells only while it can be
// pressed).
class TonalButton final : public ElasticPress {
    Q_OBJECT
public:
    TonalButton(TonalButtonSize size, const Glyph* glyph, const QString& label, std::function<void()> onPressed,
                QWidget* parent = nullptr);
    [[nodiscard]] FilledButton* button() const { return m_button; }

private:
    FilledButton* m_button;
};

} // namespace vantor_ui
