/*
 * Chooses the bottom padding and keyboard inset a page sees and republishes them to its child.
 * refresh() reads the live values above this widget, lets nextHeldInsets choose between them and
 * older ones, and writes the outcome into scopes on the widget itself. Focus moves, a new parent,
 * ScopeChangedEvent and changes of the two watched scopes all lead back to refresh().
 */
#include "vantor_ui/routes/keyboard_inset_hold.h"

#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/pop_scope.h"
#include "vantor_ui/theme/media.h"

#include <QApplication>

#include <cmath>

namespace vantor_ui {

// For example, an inactive page with last {34, 0} keeps {34, 0} when the live value becomes {0,
// 300}, since 300 > 0. Once the live inset is back at 0, an active page returns to live values, an
// inactive one takes the current ones.
std::optional<BottomInsets> nextHeldInsets(bool focusInside, bool active, std::optional<BottomInsets> held,
                                           std::optional<BottomInsets> last, BottomInsets current)
{
    if (focusInside)
        return std::nullopt;
    std::optional<BottomInsets> candidate = held ? held : (!active ? last : std::nullopt);
    // A NaN compares false with >, so it is tested separately; either NaN keeps the candidate.
    if (candidate && (current.viewInset > candidate->viewInset || std::isnan(current.viewInset) ||
                      std::isnan(candidate->viewInset)))
        return candidate;
    if (!active)
        return current;
    return std::nullopt;
}

KeyboardInsetHold::KeyboardInsetHold(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("KeyboardInsetHold"));
    if (child)
        child->setParent(this);
    m_focus = connect(qApp, &QApplication::focusChanged, this, [this] {
        if (m_held && focusInside())
            refresh();
    });
}

KeyboardInsetHold::~KeyboardInsetHold()
{
    disconnect(m_focus);
}

QSize KeyboardInsetHold::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize();
}

void KeyboardInsetHold::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
}

bool KeyboardInsetHold::event(QEvent* e)
{
    // A parent change, or the page's activity it listens to.
    if (e->type() == QEvent::ParentChange || e->type() == ScopeChangedEvent::eventType())
        refresh();
    return QWidget::event(e);
}

void KeyboardInsetHold::watch(ScopeBase* source, QPointer<ScopeBase>& watched, QMetaObject::Connection& connection)
{
    if (source == watched.data())
        return;
    disconnect(connection);
    watched = source;
    connection = source ? connect(source, &ScopeBase::changed, this, [this] { refresh(); }) : QMetaObject::Connection();
}

bool KeyboardInsetHold::focusInside() const
{
    QWidget* focus = QApplication::focusWidget();
    return focus && isAncestorOf(focus);
}

BottomInsets KeyboardInsetHold::seen() const
{
    if (m_held)
        return *m_held;
    return m_last.value_or(BottomInsets{});
}

void KeyboardInsetHold::refresh()
{
    QWidget* above = parentWidget();
    if (!above)
        return;
    // Read from the parent: this widget hosts scopes with the shown values, and reading those
    // would feed a held inset back in as the live one.
    const MediaData media = MediaQuery::of(above, false);
    const QMarginsF insets = ViewInsetsScope::of(above, QMarginsF(), false);
    const BottomInsets current{media.padding.bottom(), insets.bottom()};
    watch(ViewInsetsScope::nearestOf(above), m_insetsSource, m_insetsWatch);
    watch(MediaQuery::ScopeType::nearestOf(above), m_mediaSource, m_mediaWatch);
    Route* route = Route::of(this);
    const bool active = (!route || route->isCurrent()) && BackLayerScope::isPageActive(this);
    m_held = nextHeldInsets(focusInside(), active, m_held, m_last, current);
    // While holding, the held value stays the last one, so the larger live inset cannot become the
    // next candidate.
    m_last = m_held ? m_held : std::optional<BottomInsets>(current);
    // The child reads the held values through its own scopes.
    MediaData shown = media;
    QMarginsF shownInsets = insets;
    if (m_held) {
        shown.padding.setBottom(m_held->padding);
        shownInsets.setBottom(m_held->viewInset);
    }
    MediaQuery::install(this, shown);
    auto* scope = ViewInsetsScope::nearestOf(this);
    if (scope && scope->host() == this)
        scope->setValue(shownInsets);
    else
        new ViewInsetsScope(this, shownInsets);
}

} // namespace vantor_ui
