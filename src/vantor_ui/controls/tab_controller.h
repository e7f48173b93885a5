#pragma once

#include "vantor_ui/runtime/animation_controller.h"

#include <QObject>

#include <memory>
#include <optional>

namespace vantor_ui {

// The selected tab of a row of tabs and an unbounded animation in tab-index units that follows
// both taps (animated index changes) and swipes (the offset), so an indicator can track either.
// Listeners hear `changed` when the index changes and again when an animated change ends.
// UI thread only.
class TabController final : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kAnimationDuration = std::chrono::milliseconds(300);

    TabController(int initialIndex, int length, QObject* parent = nullptr);
    ~TabController() override;

    // The animation; nullptr after dispose().
    [[nodiscard]] AnimationController* animation() const { return m_animation.get(); }
    [[nodiscard]] Duration animationDuration() const { return kAnimationDuration; }
    [[nodiscard]] int length() const { return m_length; }
    [[nodiscard]] int index() const { return m_index; }
    [[nodiscard]] int previousIndex() const { return m_previousIndex; }
    // An index change is under way (a tap's animation still running).
    [[nodiscard]] bool indexIsChanging() const { return m_changing > 0; }
    [[nodiscard]] bool isDisposed() const { return m_disposed; }

    // Changes the index over 300 ms on the ease curve.
    void animateTo(int value);
    // Changes the index with no animation; how a swipe reports the page it reached.
    void setIndexImmediately(int value);

    // Animation value minus index; setting a different value moves the animation to index + offset.
    [[nodiscard]] double offset() const;
    void setOffset(double value);

    // Drops the animation; the controller no longer notifies.
    void dispose();

signals:
    void changed();

private:
    void changeIndex(int value, std::optional<Duration> duration = std::nullopt, CurveRef curve = {});
    void notify();

    std::unique_ptr<AnimationController> m_animation;
    int m_length;
    int m_index;
    int m_previousIndex;
    int m_changing = 0;
    bool m_disposed = false;
};

} // namespace vantor_ui
