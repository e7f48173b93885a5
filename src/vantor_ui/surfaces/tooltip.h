#pragma once

#include "platform/runtime/scheduler.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>

namespace vantor_ui {

// Where a tooltip bubble of size w by h goes in an overlay of W by H for a target point: below
// when it fits (or fits nowhere and below is preferred), 24 from the point, 10 from the edges.
[[nodiscard]] QPointF tooltipPosition(const QSizeF& overlay, const QSizeF& bubble, const QPointF& target,
                                      bool preferBelow);

// The bubble: a translucent light (dark themes) or dark grey (light themes) pill of text.
class TooltipBox final : public KitWidget {
    Q_OBJECT
public:
    explicit TooltipBox(QString message, QWidget* parent = nullptr);
    void setMessage(QString message);
    [[nodiscard]] TextStyle textStyle();
    [[nodiscard]] Color fillColor();
    void setOpacity(double opacity);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_message;
    double m_opacity = 1.0;
};

// A short text bubble near a widget while the pointer rests on it or a press is held on it:
// shown on hover at once, kept 100 ms after the pointer leaves, dismissed by a tap; a press held
// 500 ms shows it at the press, kept 1500 ms after the release. An empty message adds nothing.
// The bubble stands on the window and goes with the tooltip.
class Tooltip final : public QObject {
    Q_OBJECT
public:
    // Attaches a tooltip to target; returns null for an empty message.
    static Tooltip* attach(QWidget* target, const QString& message, bool preferBelow = true);
    // The hover tooltip of target with this message from now on: attached on first use, updated
    // after that, removed by an empty message.
    static void set(QWidget* target, const QString& message, bool preferBelow = true);
    // For a widget whose parts carry their own texts: shows message at point while the pointer is
    // on such a part, hides it for an empty message (off every part, or on leaving); a press on
    // the widget dismisses it.
    static void showPart(QWidget* target, const QString& message, const QPointF& point = {});
    // The hover tooltip set on target, or null.
    [[nodiscard]] static Tooltip* of(const QWidget* target);
    [[nodiscard]] QString message() const { return m_message; }
    void setMessage(const QString& message);
    // A tooltip of target that shows only when asked (a long press, a part of the target), with
    // the message and at the point of target given then; it still goes when target hides.
    static Tooltip* manual(QWidget* target, bool preferBelow = true);
    ~Tooltip() override;
    void showAt(const QString& message, const QPointF& point);
    [[nodiscard]] TooltipBox* bubble() const { return m_bubble; }
    [[nodiscard]] bool shown() const { return m_bubble && m_bubble->isVisible(); }
    void showNow();
    void hideNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Tooltip(QWidget* target, QString message, bool preferBelow, bool manual);
    void place();
    QPointer<QWidget> m_target;
    QString m_message;
    bool m_preferBelow;
    bool m_manual;
    QPointer<TooltipBox> m_bubble;
    QPointF m_point;
    kolven::runtime::Timer m_hideTimer;
    kolven::runtime::Timer m_longPress;
    QPointF m_pressAt;
    bool m_longPressed = false;
    SimpleAnimation m_fade;
};

} // namespace vantor_ui
