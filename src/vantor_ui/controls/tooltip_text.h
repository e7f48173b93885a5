#pragma once

#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>

#include <optional>

namespace vantor_ui {

class TextLabel;
class Tooltip;

// A text that offers its full content as a tooltip only while it is cut off. Reports of the cut
// are applied after the frame, several in one frame collapsing into the last. UI thread only.
class TooltipText final : public KitWidget {
    Q_OBJECT
public:
    explicit TooltipText(const QString& text, TextStyle style = {}, int maxLines = 1, QWidget* parent = nullptr);
    ~TooltipText() override;
    [[nodiscard]] TextLabel* label() const { return m_label; }
    [[nodiscard]] bool cut() const { return m_cut; }
    [[nodiscard]] Tooltip* tooltip() const { return m_tooltip; }
    // The cut flag as measured now (before the after-frame report is applied).
    void handleCut(bool cut);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // A text of several lines is as tall as its lines at the width it is given.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void measure();
    TextLabel* m_label;
    bool m_cut = false;
    std::optional<bool> m_pendingCut;
    QPointer<Tooltip> m_tooltip;
    kolven::runtime::LifetimeScope m_scope; // last: it goes first
};

// The usual form: an ellipsised text of one style, with its full text as a tooltip while cut.
using TooltipLabel = TooltipText;

// A tooltip around a child that is only made when the pointer first enters, so rows that carry
// many of them stay cheap. Until then the message is only the child's accessible description;
// once made, the tooltip stays for the life of the widget. UI thread only.
class HoverTooltip final : public QWidget {
    Q_OBJECT
public:
    HoverTooltip(const QString& message, QWidget* child, QWidget* parent = nullptr);
    [[nodiscard]] QWidget* child() const { return m_child; }
    [[nodiscard]] bool hovered() const { return m_hovered; }
    [[nodiscard]] Tooltip* tooltip() const { return m_tooltip; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QString m_message;
    QPointer<QWidget> m_child;
    bool m_hovered = false;
    QPointer<Tooltip> m_tooltip;
};

} // namespace vantor_ui
