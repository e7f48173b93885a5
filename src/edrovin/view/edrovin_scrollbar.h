#pragma once

#include "vantor_ui/lists/list_scrollbar.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"

#include "platform/runtime/scheduler.h"

namespace kolven::edrovin {

class EdrovinScrollController;

// The editor's own vertical bar in the kit's looks: a pill thumb over the scroll controller that
// thickens under the pointer or while dragged, shows while the text scrolls and fades out after,
// and pages on a track click. UI thread only.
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

    EdrovinScrollController* m_scroll;
    bool m_hovered = false;
    bool m_dragging = false;
    double m_dragStartOffset = 0;
    double m_dragStartY = 0;
    vantor_ui::SimpleAnimation m_emphasis;
    vantor_ui::SimpleAnimation m_presence;
    runtime::Timer m_fadeTimer;
};

} // namespace kolven::edrovin
