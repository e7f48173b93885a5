#pragma once

#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace vantor_ui {

// How a child of a switcher is shown at a moment of its transition.
struct SwitchVisual {
    double opacity = 1.0;
    double scale = 1.0;
    // A painting-only shift, in logical pixels.
    double dy = 0.0;
    [[nodiscard]] bool isIdentity() const { return opacity >= 1.0 && scale == 1.0 && dy == 0.0; }
    bool operator==(const SwitchVisual&) const = default;
};

// Paints a live widget at an opacity and a scale about its centre; on at rest it draws directly.
class SwitchEffect final : public QGraphicsEffect {
public:
    explicit SwitchEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}
    void setVisual(const SwitchVisual& v);
    [[nodiscard]] const SwitchVisual& visual() const { return m_visual; }
    // Grown about the centre when scaled up or shifted, so the picture is not cut at the widget.
    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    SwitchVisual m_visual;
};

// The fade-through pieces, shared by every switcher.
namespace FadeThrough {
// The incoming content: opacity 0 then up along legacy decelerate; scale 0.92 to 1 likewise.
[[nodiscard]] double fadeInOpacity(double t);
[[nodiscard]] double scaleIn(double t);
// The outgoing content: opacity down along legacy accelerate within the first 30 %.
[[nodiscard]] double fadeOutOpacity(double t);
// A fade-through of a child by its primary (incoming) and secondary (outgoing) animations.
[[nodiscard]] SwitchVisual visualOf(const Animation& primary, const Animation& secondary);
} // namespace FadeThrough

// The common part of the switchers: one live child (it alone takes input and focus, so both stay
// right during the motion) and the snapshots of children that are leaving, each with its own
// animations. UI thread only.
class SwitcherBase : public KitWidget {
    Q_OBJECT
public:
    // Shows child under key: the same key updates the shown content in place, another one
    // switches. Takes ownership.
    void setChild(QWidget* child, const QVariant& key = {});
    [[nodiscard]] QWidget* currentChild() const;
    [[nodiscard]] QVariant currentKey() const;
    // Entries on screen, oldest first, the live one last.
    [[nodiscard]] int entryCount() const { return int(m_entries.size()); }
    [[nodiscard]] SwitchVisual visualAt(int index) const;
    [[nodiscard]] bool isSnapshot(int index) const { return !m_entries[std::size_t(index)]->widget; }
    void setAlignment(Qt::Alignment a);
    // Every child fills the switcher instead of taking its own size.
    void setStretch(bool stretch);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    struct Entry {
        QPointer<QWidget> widget;
        QWidget* wrapper = nullptr;
        QPixmap snapshot;
        QRect geometry;
        QVariant key;
        std::unique_ptr<AnimationController> primary;
        std::unique_ptr<AnimationController> secondary;
        std::unique_ptr<CurvedAnimation> curved;
        SwitchEffect* effect = nullptr;
        ~Entry();
    };
    explicit SwitcherBase(QWidget* parent = nullptr);
    // Subclass hooks: build the animations of a new entry, start the leave of the replaced one,
    // and give the visual of an entry.
    virtual void makeAnimations(Entry& e, bool animated) = 0;
    virtual void startLeaving(Entry& e) = 0;
    [[nodiscard]] virtual SwitchVisual visualOf(const Entry& e) const = 0;
    // Called with each new live child's wrapper (the place for scopes such as the presence).
    virtual void wrapLive(Entry& e) { (void)e; }
    // A child kept by the owner is taken back (hidden, parented to the switcher) instead of
    // being deleted when it leaves.
    [[nodiscard]] virtual bool keepsChild(QWidget* child) const { (void)child; return false; }
    void watch(Entry& e, Animation* a, std::function<bool()> done);
    // Runs the new entry's primary animation in (or sets it in at once) and drops the entry once
    // that animation has run back out.
    void enter(Entry& e, bool animated);
    void refresh();

    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void add(QWidget* child, const QVariant& key, bool animated);
    void layoutLive();
    [[nodiscard]] QRect placeOf(const QSize& hint) const;
    void drop(Entry* e);

    std::vector<std::unique_ptr<Entry>> m_entries;
    Entry* m_current = nullptr;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    bool m_stretch = false;
};

// The entry-based switcher: every entry has a primary animation bringing it in and a secondary
// one taking it out, both of one duration; a replaced entry keeps its secondary running until it
// completes, so several can be on screen when content changes fast.
class PageTransitionSwitcher : public SwitcherBase {
    Q_OBJECT
public:
    using Transition = std::function<SwitchVisual(const Animation& primary, const Animation& secondary)>;
    PageTransitionSwitcher(Duration duration, Transition transition, QWidget* parent = nullptr);

protected:
    void makeAnimations(Entry& e, bool animated) override;
    void startLeaving(Entry& e) override;
    SwitchVisual visualOf(const Entry& e) const override;

private:
    Duration m_duration;
    Transition m_transition;
};

// The keyed switcher: the new child runs 0 to 1 along the switch-in curve, every previous one
// back to 0 along the switch-out curve and is dropped there.
class AnimatedSwitcher : public SwitcherBase {
    Q_OBJECT
public:
    using Transition = std::function<SwitchVisual(double animation)>;
    struct Settings {
        Duration duration;
        Duration reverseDuration;
        CurveRef switchIn;
        CurveRef switchOut;
        Transition transition;
        // Hands each child's animation to activity indicators inside it.
        bool presence = false;
    };
    explicit AnimatedSwitcher(Settings settings, QWidget* parent = nullptr);

protected:
    void makeAnimations(Entry& e, bool animated) override;
    void startLeaving(Entry& e) override;
    SwitchVisual visualOf(const Entry& e) const override;
    void wrapLive(Entry& e) override;
    Settings m_settings;
};

// Fade-through: out quickly, then in while growing from 92 %; aligned centre-left by default.
class FadeThroughBox final : public PageTransitionSwitcher {
    Q_OBJECT
public:
    explicit FadeThroughBox(QWidget* parent = nullptr, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
};

// A plain cross-fade that hands each child's animation to activity indicators inside it.
class FadeBox final : public AnimatedSwitcher {
    Q_OBJECT
public:
    explicit FadeBox(QWidget* parent = nullptr, Qt::Alignment alignment = Qt::AlignCenter);
};

// Fade with a scale from 40 % and a slight overshoot, for badges and small buttons; centre-right.
class FadeScaleBox final : public AnimatedSwitcher {
    Q_OBJECT
public:
    explicit FadeScaleBox(QWidget* parent = nullptr);
};

} // namespace vantor_ui
