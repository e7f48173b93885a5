/*
 * Hands a scope three facts about the window and answers reads of one fact at a time. Each read
 * passes its aspect's bit to the scope, and install gives the scope changedAspects, which reports
 * a change in the same bits.
 */
#include "vantor_ui/theme/view_scope.h"

#include "vantor_ui/runtime/scope_install.h"

#include <QDebug>

namespace vantor_ui {

namespace {
unsigned bit(ViewScopeAspect a)
{
    return static_cast<unsigned>(a);
}

std::optional<ViewScopeData> read(QWidget* context, bool listen, ViewScopeAspect aspect)
{
    auto v = ViewScope::ScopeType::maybeOf(context, listen, bit(aspect));
    if (!v)
        qWarning() << "ViewScope read without a view scope";
    return v;
}
} // namespace

unsigned ViewScope::changedAspects(const ViewScopeData& a, const ViewScopeData& b)
{
    // Equal values give 0. A change of isMobile alone gives 2, and one of viewSize and
    // windowControls gives 1 | 4 = 5.
    unsigned aspects = 0;
    if (a.viewSize != b.viewSize)
        aspects |= bit(ViewScopeAspect::viewSize);
    if (a.isMobile != b.isMobile)
        aspects |= bit(ViewScopeAspect::isMobile);
    if (a.windowControls != b.windowControls)
        aspects |= bit(ViewScopeAspect::windowControls);
    return aspects;
}

ViewScope::ScopeType* ViewScope::install(QWidget* host, const ViewScopeData& data)
{
    return installScope<ScopeType>(host, data, &ViewScope::changedAspects);
}

bool ViewScope::isMobileOf(QWidget* context, bool listen)
{
    auto v = read(context, listen, ViewScopeAspect::isMobile);
    return v ? v->isMobile : false;
}

QSizeF ViewScope::windowControlsOf(QWidget* context)
{
    auto v = read(context, true, ViewScopeAspect::windowControls);
    // A default QSizeF is invalid, -1 by -1, so callers can tell it from a real size of zero.
    return v ? v->windowControls : QSizeF();
}

QSizeF ViewScope::viewSizeOf(QWidget* context)
{
    auto v = read(context, true, ViewScopeAspect::viewSize);
    return v ? v->viewSize : QSizeF();
}

} // namespace vantor_ui
