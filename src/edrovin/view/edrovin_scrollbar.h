#pragma once

#include "vantor_ui/lists/list_scrollbar.h"
#include "vantor_ui/lists/scrollbar_hint.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"

#include "platform/runtime/scheduler.h"

#include <functional>
#include <memory>

namespace kolven::edrovin {

class EdrovinScrollController;

// The editor's own vertical bar in the kit's looks: a pill thumb over the scroll controller that
// thickens under the pointer or while dragged, shows while the text scrolls and fades out after,
// pages on a track click, and names the place in a pill beside the thumb while it is dragged.
// UI thread only.
class EdrovinScrollbar final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    EdrovinScrollbar(EdrovinScrollController& scroll, QWidget* parent);

    // The text scrolled: the thumb shows and its fade-out is scheduled again.
    void contentScrolled();
    [[nodiscard]] vantor_ui::ScrollbarThumb thumb() const;
    [[nodiscard]] bool isDragging() const { return m_dragging; }
    [[nodiscard]] double presence() const { return m_presence.value(); }
    [[nodiscard]] QSize sizeHint() const override { return {14, 0}; }
    // The pill's text for the place scrolled to now; none: no pill.
    void setLabelBuilder(std::function<QString()> builder);
    [[nodiscard]] QString hintLabel() const { return m_labelBuilder ? m_labelBuilder() : QString(); }
    [[nodiscard]] bool hintShown() const { return m_hint && m_hint->isShown(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void show(bool shown);
    void updateEmphasis();
    void showHint(bool shown);
    void placeHint();

    EdrovinScrollController* m_scroll;
    bool m_hovered = false;
    bool m_dragging = false;
    double m_dragStartOffset = 0;
    double m_dragStartY = 0;
    vantor_ui::SimpleAnimation m_emphasis;
    vantor_ui::SimpleAnimation m_presence;
    runtime::Timer m_fadeTimer;
    std::function<QString()> m_labelBuilder;
    std::unique_ptr<vantor_ui::ScrollbarHint> m_hint;
};

} // namespace kolven::edrovin
