#pragma once

#include "vantor_ui/runtime/spring.h"

#include <QObject>

#include <memory>

namespace vantor_ui {
class Animation;
class AnimationController;
} // namespace vantor_ui

namespace kolven::ui {

// How the bar search closes back into the bar: into a joined button group, into a single
// magnifier on a desktop bar, as a falling droplet on a compact bar without a leading button,
// or pulled toward the leading button of a compact bar.
enum class SearchReturn { group, morph, droplet, pinch };

// Every value the bar reads while its search opens or closes.
struct SearchFrame {
    double growth = 0;
    double departure = 0;
    double layerOpacity = 0;
    double titleOpacity = 1;
    double actionsOpacity = 1;
    double flankOpacity = 0;
    double fieldOpacity = 0;
    double buttonGlyphOpacity = 1;
    double actionsSwell = 0;
    double leadingOpacity = 1;
    double leadingPull = 0;
    double swell = 0;
    double leadOpacity = 1;
    double pillGlyphOpacity = 0;
    double pillSwell = 0;
    double swellTravel = 0;
    double swellScale = 1;
    double flankScale = 1;

    [[nodiscard]] static SearchFrame closedRest() { return {}; }
    [[nodiscard]] static SearchFrame openRest();
    bool operator==(const SearchFrame&) const = default;
};

// The growth springs (mass 1) of the search pill.
namespace SearchSprings {
[[nodiscard]] const vantor_ui::SpringDescription& open();
[[nodiscard]] const vantor_ui::SpringDescription& morph();
[[nodiscard]] const vantor_ui::SpringDescription& close();
} // namespace SearchSprings

// The spring curve of the opening spring over 0.45 s, for the docked search's own motion.
[[nodiscard]] const vantor_ui::CurveRef& searchCurve();

// One move of the search toward open or closed: a frame for every time t (seconds into the move).
// Only the pill's growth is a spring that carries over to the next move; every other value
// starts from the frame shown when the move began.
class SearchMove final {
public:
    SearchMove(bool open, SearchReturn style, SearchFrame start,
               std::shared_ptr<const vantor_ui::SpringSimulation> growth, double delay);

    [[nodiscard]] bool open() const { return m_open; }
    [[nodiscard]] SearchReturn style() const { return m_style; }
    [[nodiscard]] double delay() const { return m_delay; }
    [[nodiscard]] const SearchFrame& start() const { return m_start; }
    [[nodiscard]] double minimumDuration() const;

    [[nodiscard]] SearchFrame at(double t) const;
    [[nodiscard]] double growthAt(double t) const;
    [[nodiscard]] double growthVelocityAt(double t) const;
    [[nodiscard]] bool growthSettledAt(double t) const;
    [[nodiscard]] bool isDoneAt(double t) const;

private:
    [[nodiscard]] SearchFrame openingAt(double t) const;
    [[nodiscard]] SearchFrame closingAt(double t) const;

    bool m_open;
    SearchReturn m_style;
    SearchFrame m_start;
    std::shared_ptr<const vantor_ui::SpringSimulation> m_growth;
    double m_delay;
};

// The one clock of the search morph: an unbounded controller whose value is the time into the
// current move. The frame is computed once per move and controller value. UI thread only.
class SearchMotion final : public QObject {
    Q_OBJECT
public:
    explicit SearchMotion(QObject* parent = nullptr);
    ~SearchMotion() override;

    [[nodiscard]] const SearchFrame& frame() const;
    [[nodiscard]] bool isAnimating() const;
    [[nodiscard]] const SearchMove& move() const { return *m_move; }
    // The controller: its value changes every tick, its status reports the end of a move.
    [[nodiscard]] vantor_ui::AnimationController& controller() const { return *m_controller; }

    void moveTo(bool open, SearchReturn style);
    // Sets the rest frame of a direction without running anything.
    void jumpTo(bool open);

private:
    std::unique_ptr<vantor_ui::AnimationController> m_controller;
    std::shared_ptr<const SearchMove> m_move;
    mutable std::shared_ptr<const SearchMove> m_cachedMove;
    mutable double m_cachedValue = 0;
    mutable SearchFrame m_cached;
};

} // namespace kolven::ui
