#pragma once

#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/runtime/glyph.h"
#include "vantor_ui/surfaces/switchers.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPainterPath>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;

namespace vantor_ui {

// The subject of an empty state: the glyph in the middle and whether it reports a failure.
class Illustration {
public:
    virtual ~Illustration() = default;
    [[nodiscard]] virtual const Glyph& glyph() const = 0;
    [[nodiscard]] virtual bool isError() const { return false; }
};
// The usual illustration: one glyph of a catalogue. Kept for as long as the empty states that show it.
class GlyphIllustration final : public Illustration {
public:
    explicit GlyphIllustration(const Glyph& glyph, bool error = false) : m_glyph(glyph), m_error(error) {}
    [[nodiscard]] const Glyph& glyph() const override { return m_glyph; }
    [[nodiscard]] bool isError() const override { return m_error; }

private:
    const Glyph& m_glyph;
    bool m_error;
};
// The magnifier of the no-results state.
[[nodiscard]] const Illustration& searchIllustration();

// The generated illustration: poses of its entrances and its painting, free of widgets.
namespace IllustrationArt {
enum class Entrance { spin, morph, orbit };
enum class AccentKind { dot, ring, tile, plus, dash, wave };
[[nodiscard]] QString entranceName(Entrance e); // "_Entrance.spin"
[[nodiscard]] QString accentName(AccentKind k);  // "_Accent.dot"

struct Accent {
    AccentKind kind;
    double x, y, size, rotation;
};
[[nodiscard]] const std::array<std::vector<Accent>, 8>& accentSets();
// The four shapes, each with a serial (its index) under which its path and its morph from the
// circle are cached.
constexpr int kShapeCount = 4;
[[nodiscard]] const QPainterPath& shapePath(int serial);
[[nodiscard]] QPainterPath morphPath(int serial, double progress);

struct ShapePose {
    double morph, scale, rotation;
};
struct GlyphPose {
    double opacity, fill, lift, scale;
};
struct AccentPose {
    double distance, angleShift, appear, turn;
};
// P(start, end, curve) of t.
[[nodiscard]] double phase(double t, double start, double end, const CurveRef& curve = nullptr);
[[nodiscard]] ShapePose shapePose(Entrance e, double t);
[[nodiscard]] GlyphPose glyphPose(Entrance e, double t);
[[nodiscard]] AccentPose accentPose(Entrance e, double t, int index, int count);

void paint(QPainter& p, const QRectF& square, int shapeSerial, const Glyph& glyph, const Color& color, int accentSet,
           Entrance entrance, double t);
} // namespace IllustrationArt

// 160 when the view is at least 560 high, else 120.
[[nodiscard]] double illustrationDimensionOf(QWidget* context);
// Whether content below skips its entrance: animations off, or a route carrying it still arriving.
[[nodiscard]] bool skipsEntrance(QWidget* context);
// Fade in over the first quarter, rise 12 pixels along emphasized decelerate over the whole run.
[[nodiscard]] SwitchVisual fadeSlideEnter(double t);

// A square illustration whose shape, accents and entrance are chosen at random once; the 900 ms
// entrance plays once, when the widget is first shown, unless entrances are skipped.
class EmptyIllustration final : public KitWidget {
    Q_OBJECT
public:
    EmptyIllustration(const Illustration& illustration, double dimension, QWidget* parent = nullptr);
    ~EmptyIllustration() override;
    void setIllustration(const Illustration& illustration);
    [[nodiscard]] IllustrationArt::Entrance entrance() const { return m_entrance; }
    [[nodiscard]] int shapeSerial() const { return m_shape; }
    [[nodiscard]] int accentSet() const { return m_accents; }
    [[nodiscard]] double progress() const { return m_controller->value(); }
    // For pictures and tests: fix the random choices.
    void choose(IllustrationArt::Entrance entrance, int shape, int accents);
    // For pictures made the same in every run: the illustrations made from now on choose from a
    // generator seeded so; none: from the process-wide unseeded one again.
    static void seedChoices(std::optional<quint32> seed);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    const Illustration* m_illustration;
    double m_dimension;
    IllustrationArt::Entrance m_entrance;
    int m_shape;
    int m_accents;
    std::unique_ptr<AnimationController> m_controller;
    bool m_decided = false;
};

// One part of an empty state that waits `delay`, then fades and rises into place in 300 ms.
class EnterItem final : public KitWidget {
    Q_OBJECT
public:
    EnterItem(Duration delay, QWidget* child, QWidget* parent = nullptr);
    ~EnterItem() override;
    [[nodiscard]] bool skipping() const { return m_skip.value_or(false); }
    [[nodiscard]] double animationValue() const;
    [[nodiscard]] Duration delay() const { return m_delay; }
    [[nodiscard]] QWidget* child() const { return m_child; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

protected:
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void apply();
    Duration m_delay;
    QWidget* m_child;
    std::unique_ptr<AnimationController> m_controller;
    std::optional<bool> m_skip;
    SwitchEffect* m_effect;
};

// The kit's empty state: an illustration, an optional title, message and action in a narrow
// centred column (at most 320 wide) whose parts enter one after another, 40 % of the free
// height above it.
class NullStatus final : public KitWidget {
    Q_OBJECT
public:
    NullStatus(const Illustration& illustration, std::optional<QString> title = std::nullopt,
               std::optional<QString> message = std::nullopt, QWidget* action = nullptr, QWidget* parent = nullptr);
    [[nodiscard]] EmptyIllustration* illustration() const { return m_illustration; }
    // The parts in order: illustration, then title, message and action as given.
    [[nodiscard]] const std::vector<EnterItem*>& items() const { return m_items; }
    [[nodiscard]] QWidget* column() const { return m_column; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void build();
    const Illustration* m_illustrationSubject;
    std::optional<QString> m_title;
    std::optional<QString> m_message;
    QWidget* m_action;
    QScrollArea* m_scroll;
    QWidget* m_page;
    QWidget* m_column;
    EmptyIllustration* m_illustration = nullptr;
    std::vector<EnterItem*> m_items;
    std::vector<QWidget*> m_gaps;
};

} // namespace vantor_ui
