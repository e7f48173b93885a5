#pragma once

#include "vantor_ui/runtime/animation.h"
#include "vantor_ui/surfaces/switchers.h"

#include <QPointer>
#include <QVariantList>
#include <QWidget>

#include <functional>

namespace vantor_ui {

// Builds its one child once and keeps it: a new builder alone does not rebuild. The kept child
// is dropped and built again when a scope the builder read through this context changes, or
// when the dependencies are replaced by a list that is not element-wise equal. UI thread only.
class MemoBuilder final : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* context)>;
    MemoBuilder(QVariantList dependencies, Builder builder, QWidget* parent = nullptr);

    void setDependencies(QVariantList dependencies, Builder builder);
    [[nodiscard]] QWidget* child() const { return m_child; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuild();
    QVariantList m_dependencies;
    Builder m_builder;
    QPointer<QWidget> m_child;
};

// What a width-keyed builder keeps: the width it was built for and the builder that built it.
// Reuse is exact: the same width (no tolerance) and the very same builder.
class WidthMemo final {
public:
    using BuilderId = const void*;
    // True when the kept build stands for this width and builder; otherwise keeps the new pair.
    [[nodiscard]] bool reuse(double width, BuilderId builder);
    void forget() { m_kept = false; }

private:
    bool m_kept = false;
    double m_width = 0.0;
    BuilderId m_builder = nullptr;
};

// Builds its child from the width it is given and builds it again only when that width changes,
// so height changes and re-layouts keep the subtree. UI thread only.
class WidthBuilder final : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* context, double width)>;
    explicit WidthBuilder(Builder builder, QWidget* parent = nullptr);

    // A different builder object builds again at the next layout.
    void setBuilder(Builder builder);
    [[nodiscard]] QWidget* child() const { return m_child; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void layoutFor(double width);
    std::shared_ptr<const Builder> m_builder;
    WidthMemo m_memo;
    QPointer<QWidget> m_child;
};

// Holds a page that asks to be kept alive while its host switches away: the host hides it
// instead of deleting it, so its state (scroll offsets, fields) survives. The child is shown
// unchanged.
class KeepScope final : public QWidget {
    Q_OBJECT
public:
    explicit KeepScope(QWidget* child, QWidget* parent = nullptr);
    [[nodiscard]] QWidget* child() const { return m_child; }
    [[nodiscard]] bool wantsKeepAlive() const { return true; }
    // The keep scope at or above the context, if any.
    [[nodiscard]] static KeepScope* of(const QWidget* context);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QPointer<QWidget> m_child;
};

// The dragged row's look at a drag value: eased progress and its scale (1.0 to 1.02).
struct ProxyDecorationLook {
    double progress = 0.0;
    double scale = 1.0;
    bool operator==(const ProxyDecorationLook&) const = default;
};
[[nodiscard]] ProxyDecorationLook proxyDecorationAt(double animationValue);

// The decoration of the dragged row of a reorderable list: the row in a plain surface (no clip,
// no elevation, hits pass through), scaled by the drag's progress and marked as the dragged
// proxy so the row takes its corner radius from it. Follows the animation until it is deleted.
class ProxyDecorated final : public QWidget {
    Q_OBJECT
public:
    ProxyDecorated(QWidget* row, Animation* animation, QWidget* parent = nullptr);
    [[nodiscard]] QWidget* row() const { return m_row; }
    [[nodiscard]] ProxyDecorationLook look() const { return m_look; }

private:
    void follow();
    QPointer<Animation> m_animation;
    QWidget* m_surface = nullptr;
    QWidget* m_row;
    SwitchEffect* m_effect = nullptr;
    ProxyDecorationLook m_look;
};

[[nodiscard]] QWidget* commonProxyDecorator(QWidget* row, Animation* animation, QWidget* parent = nullptr);

} // namespace vantor_ui
