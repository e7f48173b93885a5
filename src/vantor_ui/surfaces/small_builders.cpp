/*
 * Wraps a single child and decides when it is built, kept or scaled. MemoBuilder and WidthBuilder
 * delete their child and call the builder again when what they are keyed on changes; they and
 * KeepScope stretch the child over their whole area. ProxyDecorated instead puts a dragged row in
 * a surface and turns an animation's value into a scale effect and a progress published to the
 * row.
 */
#include "vantor_ui/surfaces/small_builders.h"

#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/runtime/scope.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/runtime/assign.h"

#include <QResizeEvent>
#include <QVBoxLayout>

namespace vantor_ui {

namespace {
void smallBuildersFill(QWidget* host, QWidget* child)
{
    if (child)
        child->setGeometry(host->rect());
}
} // namespace

MemoBuilder::MemoBuilder(QVariantList dependencies, Builder builder, QWidget* parent)
    : QWidget(parent), m_dependencies(std::move(dependencies)), m_builder(std::move(builder))
{
    rebuild();
}

void MemoBuilder::setDependencies(QVariantList dependencies, Builder builder)
{
    // The builder is stored even when equal dependencies keep the child, so a rebuild after a
    // later scope change uses the newest one.
    m_builder = std::move(builder);
    if (assignIfChanged(m_dependencies, std::move(dependencies)))
        rebuild();
}

void MemoBuilder::rebuild()
{
    delete m_child.data();
    m_child = m_builder ? m_builder(this) : nullptr;
    if (!m_child)
        return;
    m_child->setParent(this);
    smallBuildersFill(this, m_child);
    // A child added to a parent already on screen stays hidden until it is shown explicitly.
    m_child->show();
    updateGeometry();
}

bool MemoBuilder::event(QEvent* e)
{
    if (e->type() == ScopeChangedEvent::eventType()) {
        rebuild();
        return true;
    }
    return QWidget::event(e);
}

void MemoBuilder::resizeEvent(QResizeEvent*)
{
    smallBuildersFill(this, m_child);
}

QSize MemoBuilder::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize();
}

QSize MemoBuilder::minimumSizeHint() const
{
    return m_child ? m_child->minimumSizeHint() : QSize();
}

bool WidthMemo::reuse(double width, BuilderId builder)
{
    // Going from 300 by 100 to 300 by 200 keeps the build; a width of 301 does not.
    if (m_kept && width == m_width && builder == m_builder)
        return true;
    m_kept = true;
    m_width = width;
    m_builder = builder;
    return false;
}

WidthBuilder::WidthBuilder(Builder builder, QWidget* parent)
    : QWidget(parent), m_builder(std::make_shared<const Builder>(std::move(builder)))
{
}

void WidthBuilder::setBuilder(Builder builder)
{
    // The new object is allocated while the old one is still held, so its address differs and the
    // layout below always rebuilds, even for an equivalent function.
    m_builder = std::make_shared<const Builder>(std::move(builder));
    layoutFor(width());
}

void WidthBuilder::resizeEvent(QResizeEvent* e)
{
    layoutFor(e->size().width());
}

void WidthBuilder::layoutFor(double w)
{
    // reuse() comes first because it also records the new pair on a miss. A missing child forces a
    // build despite a match, so a builder that returned null is asked again at every layout.
    if (!m_memo.reuse(w, m_builder.get()) || !m_child) {
        delete m_child.data();
        m_child = *m_builder ? (*m_builder)(this, w) : nullptr;
        if (m_child) {
            m_child->setParent(this);
            m_child->show();
        }
    }
    // Done for kept children too, since a change of height alone still has to reach them.
    smallBuildersFill(this, m_child);
}

KeepScope::KeepScope(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("KeepScope"));
    if (m_child)
        m_child->setParent(this);
}

KeepScope* KeepScope::of(const QWidget* context)
{
    // The search starts at the context itself, so a KeepScope passed in finds itself; the
    // innermost one wins.
    for (const QWidget* w = context; w; w = w->parentWidget())
        if (auto* k = qobject_cast<KeepScope*>(const_cast<QWidget*>(w)))
            return k;
    return nullptr;
}

QSize KeepScope::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize();
}

void KeepScope::resizeEvent(QResizeEvent*)
{
    smallBuildersFill(this, m_child);
}

ProxyDecorationLook proxyDecorationAt(double animationValue)
{
    // Clamping first keeps an animation that overshoots from scaling past the limits. An eased
    // progress of 0.5 gives a scale of 1.01.
    const double t = Curves::easeInOut()->transform(std::clamp(animationValue, 0.0, 1.0));
    return {t, 1.0 + 0.02 * t};
}

ProxyDecorated::ProxyDecorated(QWidget* row, Animation* animation, QWidget* parent)
    : QWidget(parent), m_animation(animation), m_row(row)
{
    auto* surface = new Surface(Surface::Args{.clipBehavior = ClipBehavior::none, .elevation = 0.0,
                                              .absorbsHits = false},
                                row, this);
    m_surface = surface;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_surface);
    m_effect = new SwitchEffect(this);
    setGraphicsEffect(m_effect);
    // The provider must exist before follow() runs at the end of the constructor, because follow()
    // looks it up to publish the progress.
    new ProxyDecoratorProvider(this, ProxyDecoration{true, 0.0});
    if (m_animation)
        connect(m_animation, &Animation::valueChanged, this, &ProxyDecorated::follow);
    follow();
}

void ProxyDecorated::follow()
{
    // Without an animation, or once it has been deleted, the row takes the full look: progress 1
    // and scale 1.02.
    m_look = proxyDecorationAt(m_animation ? m_animation->value() : 1.0);
    // The nearest provider could belong to an enclosing widget, so only one hosted here is written
    // to.
    if (auto* scope = ProxyDecoratorProvider::nearestOf(this); scope && scope->host() == this)
        scope->setValue(ProxyDecoration{true, m_look.progress});
    m_effect->setVisual(SwitchVisual{1.0, m_look.scale, 0.0});
    // At rest the row paints directly: no offscreen pass for a scale of one.
    m_effect->setEnabled(m_look.scale != 1.0);
    update();
}

QWidget* commonProxyDecorator(QWidget* row, Animation* animation, QWidget* parent)
{
    return new ProxyDecorated(row, animation, parent);
}

} // namespace vantor_ui
